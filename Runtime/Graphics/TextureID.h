#pragma once

#include <cstdint>

// Handle of a texture on the device; 0 means none. Identifiers come from a process-wide
// atomic counter starting at 1 and are never given back, so a stale identifier can never
// name a newer texture.
struct TextureID
{
    int32_t m_ID = 0;

    constexpr TextureID() = default;
    constexpr explicit TextureID(int32_t id) : m_ID(id) {}
    constexpr bool IsValid() const { return m_ID != 0; }
    constexpr bool operator==(const TextureID& other) const { return m_ID == other.m_ID; }
    constexpr bool operator!=(const TextureID& other) const { return m_ID != other.m_ID; }
    constexpr bool operator<(const TextureID& other) const { return m_ID < other.m_ID; }
};

// Compute buffers are named by a second counter of the same kind.
typedef int32_t ComputeBufferID;

// The next identifier of each counter (thread-safe). The device's CreateTextureID and
// CreateComputeBufferID hand these out.
TextureID AllocateTextureID();
ComputeBufferID AllocateComputeBufferID();
