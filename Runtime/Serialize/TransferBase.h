#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

// Members every transfer kind shares. A class's Transfer template sees these names on
// every kind; the kinds override what they give a meaning to.
class TransferBase
{
public:
    int32_t GetFlags() const { return m_Flags; }
    void SetFlags(int32_t flags) { m_Flags = flags; }
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    // References travel as file identifiers of the serialized file.
    bool UsesFileReferences() const { return (m_Flags & kTransferFileReferences) != 0; }
    bool IsCloning() const { return (m_Flags & kTransferCloning) != 0; }

    // Stream kinds always handle the current layout.
    void SetVersion(int32_t) {}
    bool IsStoredVersionCurrent() const { return true; }
    bool IsStoredVersion(int32_t) const { return false; }
    bool IsStoredVersionAtMost(int32_t) const { return false; }

    void Align() {}

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    static constexpr bool IsReadingWithTypeTree() { return false; }

protected:
    int32_t m_Flags = 0;
    void* m_UserData = nullptr;
};

// Byte order reversal of the scalars a stream carries.
template <class T>
inline void ReverseBytes(T& value)
{
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        __builtin_memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        __builtin_memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        __builtin_memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        __builtin_memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        __builtin_memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        __builtin_memcpy(&value, &v, 8);
    }
}

// A stored bool may hold any byte; only 0 and 1 are valid bools, so bytes are
// normalised before the memory is ever read as bool.
inline void NormalizeBoolBytes(void* data, size_t count)
{
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
}
