#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the GI data files (see cmake/TalvoFuzz.cmake): every kind of file parsed
// from the input bytes and released.
//
// Input: one byte choosing the kind (GIDataKind, modulo their count), then the file's bytes.
void GIDataFilesFuzzInitialize();
int GIDataFilesFuzzOneInput(const uint8_t* data, size_t size);

// A stream over bytes in memory, for the fuzz target and the tests.
#include "Platform/Enlighten/GeoCore.h"
class MemoryGeoStream : public Geo::IGeoStream
{
public:
    MemoryGeoStream(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    bool SetPosition(uint64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Position >= m_Size; }
    bool IsOk() const override { return m_Ok; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};
