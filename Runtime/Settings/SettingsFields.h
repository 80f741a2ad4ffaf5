#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/AlignedString.h"
#include "Runtime/Serialize/FieldTraits.h"

// Field shapes shared by the settings records.

// Stored enumerations and indices are clamped on every read: files may hold anything.
inline int32_t ClampSetting(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// The lists of the settings records, allocated under the managers' label.
template <class T>
using SettingsVector = std::vector<T, StlAllocator<T, kMemManager>>;

// A table stored as a "map" of (key, value) pairs but held as a vector in stored order,
// so that lookups are binary searches over it.
template <class K, class V>
struct SortedPairTable : SettingsVector<std::pair<K, V>>
{
    using Base = SettingsVector<std::pair<K, V>>;
    using Base::Base;
    using Base::operator=;
};

template <class K, class V>
struct FieldTraits<SortedPairTable<K, V>> : SequenceFieldTraits<SortedPairTable<K, V>, &serialize_detail::MapName>
{
};

// A reference to a texture. The texture classes live with the graphics resources; the
// settings keep the reference as an instance ID under the stored type name.
struct TextureReference
{
    PPtr<Object> object;

    friend bool operator==(const TextureReference& a, const TextureReference& b) { return a.object == b.object; }
};

template <>
struct FieldTraits<TextureReference>
{
    static const char* GetTypeName() { return "PPtr<Texture2D>"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 12; }
    template <class TransferFunction>
    static void Transfer(TextureReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.object);
    }
};
