#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/Multiplayer/NetworkTypes.h"

// One serialization pass over a bit stream, reading or writing, optionally delta-coded
// against a previous state. With delta every field but bool is preceded by a changed bit;
// the state produced (plain values, native order) goes to newState for the next pass.
class BitStreamSerializer
{
public:
    static constexpr int kMaxStringLength = 4096;

    BitStreamSerializer(RakNet::BitStream& stream, bool reading);
    BitStreamSerializer(RakNet::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* baseline,
                        int32_t baselineSize, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float precision = 0.0f);
    void Serialize(Vector3f& value, float precision = 0.0f);
    void Serialize(Quaternionf& value, float precision = 0.0f);
    void Serialize(NetworkViewID& value);
    void Serialize(std::string& value);
    // The bytes as they are; the caller puts the length first. Reading fails without
    // touching data when fewer bytes remain.
    void Serialize(uint8_t* data, size_t length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool ReadOK() const { return m_ReadOK; }
    RakNet::BitStream& GetStream() { return m_Stream; }

private:
    bool IsDelta() const { return m_NewState != nullptr; }
    // Takes width bytes from the baseline (zeros past its end) and advances.
    void TakeBaseline(void* out, size_t width);
    void AppendState(const void* data, size_t width);
    template <class T>
    void SerializePlain(T& value);
    template <class T>
    // Reading with delta: value holds the previous state on entry.
    void ReadDelta(T& value);
    void SerializeFloat(float& value, float precision);
    void ReadString(std::string& value, bool& ok);

    RakNet::BitStream& m_Stream;
    int32_t m_BaselineReadPosition = 0;
    const uint8_t* m_Baseline = nullptr;
    int32_t m_BaselineSize = 0;
    std::vector<uint8_t>* m_NewState = nullptr;
    bool m_Changed = false;
    bool m_Reading;
    bool m_ReadOK = true;
};
