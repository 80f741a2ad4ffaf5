#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// Fuzz entry of the reader against a stored type tree (see cmake/TalvoFuzz.cmake).
//
// Input: one byte of transfer options (bit 0: the stream and tree are byte-swapped),
// a type tree in its stored blob form, then the object's bytes. The object is read
// into a TypeTreeFuzzRecord, whose fields cover every kind of value the reader knows.

struct TypeTreeFuzzEntry
{
    static const char* GetTypeName() { return "FuzzEntry"; }
    EngineString label;
    int32_t weight = 0;
    std::vector<float> samples;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Align();
        transfer.Transfer(weight, "weight");
        transfer.Transfer(samples, "samples");
    }
};

struct TypeTreeFuzzRecord
{
    static const char* GetTypeName() { return "FuzzRecord"; }
    int32_t count = 0;
    float scale = 0;
    double precise = 0;
    bool enabled = false;
    uint8_t flags = 0;
    int16_t small = 0;
    uint64_t wide = 0;
    EngineString name;
    Vector3f position;
    Quaternionf rotation;
    ColorRGBAf tint;
    Rectf area;
    AABB bounds;
    Matrix4x4f transform;
    std::vector<int32_t> numbers;
    std::vector<EngineString> names;
    std::vector<TypeTreeFuzzEntry> entries;
    std::map<int32_t, EngineString> lookup;
    std::vector<uint8_t> blob;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(count, "count");
        transfer.Transfer(scale, "scale");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(enabled, "enabled");
        transfer.Transfer(flags, "flags");
        transfer.Align();
        transfer.Transfer(small, "small");
        transfer.Align();
        transfer.Transfer(wide, "wide");
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(tint, "tint");
        transfer.Transfer(area, "area");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(transform, "transform");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(names, "names");
        transfer.Transfer(entries, "entries");
        transfer.Transfer(lookup, "lookup");
        int32_t blobSize = static_cast<int32_t>(blob.size());
        transfer.TransferTypeless(blobSize, "blob");
        if constexpr (TransferFunction::IsReading())
            blob.resize(static_cast<size_t>(blobSize));
        transfer.TransferTypelessData(blobSize, blob.data());
    }
};

void TypeTreeReadFuzzInitialize();
int TypeTreeReadFuzzOneInput(const uint8_t* data, size_t size);
