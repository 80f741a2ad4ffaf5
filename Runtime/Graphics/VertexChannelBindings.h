#pragma once

#include <cstdint>
#include <cstring>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

class GfxBuffer;

// The shader channel (the vertex channel number of the mesh's layout) named in a
// shader's Bind statement or found by program reflection. The name is compared in upper
// case: "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3",
// "TANGENT" give 0 to 7, anything else -1.
int32_t GetShaderChannelFromName(const char* name);
constexpr int32_t kShaderChannelCount = 8;

// Vertex-input components a program reads.
enum VertexComponent : int32_t
{
    kVertexCompNone = -1,
    kVertexCompVertex = 0,
    kVertexCompColor = 1,
    kVertexCompNormal = 2,
    kVertexCompTexCoord = 3, // the fixed-function path's texture coordinate
    kVertexCompTexCoord0 = 4, // to kVertexCompTexCoord7 = 11
    kVertexCompAttrib0 = 12,  // to kVertexCompAttrib15 = 27
    kVertexCompCount = 28,
};

// Which shader channel feeds each vertex-input component of a program.
struct VertexChannelBindings
{
    uint32_t boundComponents;  // bit per VertexComponent
    uint32_t usedChannels;     // bit per shader channel
    int8_t channels[kVertexCompCount]; // -1 = none

    VertexChannelBindings() { Clear(); }
    void Clear()
    {
        boundComponents = 0;
        usedChannels = 0;
        std::memset(channels, -1, sizeof(channels));
    }
    // The channel is marked used even when no component takes it (component -1).
    void Bind(int32_t channel, VertexComponent component)
    {
        if (component != kVertexCompNone)
        {
            channels[component] = static_cast<int8_t>(channel);
            boundComponents |= 1u << component;
        }
        if (channel >= 0 && channel < kShaderChannelCount)
            usedChannels |= 1u << channel;
    }
};
static_assert(sizeof(VertexChannelBindings) == 36, "the threaded command stream copies this record");

// One vertex stream of a draw.
struct VertexStreamSource
{
    GfxBuffer* buffer;
    int32_t stride;
};

// One draw of DrawBuffers, laid out like the head of a sub-mesh. A draw without indices
// passes no index buffer and indexCount 0.
struct DrawBuffersRange
{
    PrimitiveTopology topology;
    int32_t firstIndexByte;
    int32_t indexCount;
    int32_t baseVertex;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t passThrough;
};
static_assert(sizeof(DrawBuffersRange) == 28, "the threaded command stream copies this record");

// The vertex layout that keys a declaration: the eight four-byte channel records
// (stream, offset, format, dimension) of a vertex format, compared bytewise.
struct ChannelInfo;
constexpr size_t kVertexLayoutBytes = 32;
struct VertexLayoutKey
{
    uint8_t bytes[kVertexLayoutBytes];

    // channels points at the eight records of a layout.
    static VertexLayoutKey FromChannels(const ChannelInfo* channels)
    {
        VertexLayoutKey key;
        std::memcpy(key.bytes, channels, kVertexLayoutBytes);
        return key;
    }
    bool operator<(const VertexLayoutKey& other) const { return std::memcmp(bytes, other.bytes, kVertexLayoutBytes) < 0; }
};

// A back end's description of a vertex layout; opaque here.
class VertexDeclaration
{
public:
    virtual ~VertexDeclaration() = default;
};

// Base of the back ends' caches of vertex declarations: one declaration per distinct
// layout, made by the back end on first request and kept until Clear.
class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels);
    void Clear();
    size_t GetCount() const { return m_Declarations.size(); }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    typedef std::map<VertexLayoutKey, VertexDeclaration*, std::less<VertexLayoutKey>,
                     StlAllocator<std::pair<const VertexLayoutKey, VertexDeclaration*>, kMemVertexData>>
        DeclarationMap;
    DeclarationMap m_Declarations;
};
