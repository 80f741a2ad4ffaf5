#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class GfxDevice;
struct MeshBuffers;

// Per-vertex attributes: eight channels interleaved into up to four streams of one
// data block. Bit i of a channel mask stands for channel i.
enum VertexChannel : int32_t
{
    kVertexChannelPosition = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTexCoord2 = 5,
    kVertexChannelTexCoord3 = 6,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

enum VertexChannelMask : uint32_t
{
    kVertexChannelMaskPosition = 1u << kVertexChannelPosition,
    kVertexChannelMaskNormal = 1u << kVertexChannelNormal,
    kVertexChannelMaskColor = 1u << kVertexChannelColor,
    kVertexChannelMaskTexCoord0 = 1u << kVertexChannelTexCoord0,
    kVertexChannelMaskTexCoord1 = 1u << kVertexChannelTexCoord1,
    kVertexChannelMaskTexCoord2 = 1u << kVertexChannelTexCoord2,
    kVertexChannelMaskTexCoord3 = 1u << kVertexChannelTexCoord3,
    kVertexChannelMaskTangent = 1u << kVertexChannelTangent,
    kVertexChannelMaskTexCoords = 0x78u,
    kVertexChannelMaskAll = 0xFFu,
};

// Component type of a channel.
enum VertexFormat : uint8_t
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatColor = 2, // unsigned byte normalised to [0, 1]
    kVertexFormatByte = 3,  // signed byte normalised to [-1, 1]
    kVertexFormatUInt32 = 4,
    kVertexFormatCount = 5,
};

constexpr int kMaxVertexStreams = 4;

// Bytes per component; 0 for a code outside the table.
uint8_t GetVertexFormatSize(uint32_t format);

// Format and component count of one channel.
struct ChannelFormat
{
    uint8_t format;
    uint8_t dimension;

    friend bool operator==(const ChannelFormat& a, const ChannelFormat& b)
    {
        return a.format == b.format && a.dimension == b.dimension;
    }
};
using ChannelFormats = std::array<ChannelFormat, kVertexChannelCount>;
// One channel mask per stream.
using VertexStreamsLayout = std::array<uint32_t, kMaxVertexStreams>;

inline constexpr ChannelFormats kDefaultChannelFormats = {{
    {kVertexFormatFloat, 3}, // position
    {kVertexFormatFloat, 3}, // normal
    {kVertexFormatColor, 4}, // colour: one ColorRGBA32
    {kVertexFormatFloat, 2}, // texture coordinates 0 to 3
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 4}, // tangent
}};
inline constexpr VertexStreamsLayout kDefaultStreamLayout = {{0xFFu, 0u, 0u, 0u}};
// Position, normal and tangent in stream 0 (what skinning rewrites), the rest in stream 1.
inline constexpr VertexStreamsLayout kSkinningStreamLayout = {{0x83u, 0x7Cu, 0u, 0u}};

// Where one channel lives; an absent channel is all zero (dimension 0).
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    friend bool operator==(const ChannelInfo& a, const ChannelInfo& b)
    {
        return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
    }
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0; // of the stream's first vertex in the data block
    uint8_t stride = 0;

    friend bool operator==(const StreamInfo& a, const StreamInfo& b)
    {
        return a.channelMask == b.channelMask && a.offset == b.offset && a.stride == b.stride;
    }
};

// Walks one channel through interleaved data.
template <class T>
class StrideIterator
{
public:
    StrideIterator() : m_Pointer(nullptr), m_Stride(1) {}
    StrideIterator(void* pointer, uint64_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride) {}

    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t index) const { return *reinterpret_cast<T*>(m_Pointer + index * m_Stride); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t count) const { return StrideIterator(m_Pointer + count * m_Stride, m_Stride); }
    bool operator==(const StrideIterator& other) const { return m_Pointer == other.m_Pointer; }
    bool operator!=(const StrideIterator& other) const { return m_Pointer != other.m_Pointer; }

    T* GetPointer() const { return reinterpret_cast<T*>(m_Pointer); }
    uint8_t* GetBytes() const { return m_Pointer; }
    uint64_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Pointer;
    uint64_t m_Stride;
};

// The container of a mesh's vertices. Invariants after every operation: a channel is in
// the current mask exactly when its dimension is not 0 and its stream's mask holds it;
// inside a stream the channels lie in ascending order back to back; stream offsets are
// multiples of 16; the block has 16 spare bytes after the data, so 16-byte vector loads
// at any vertex stay inside it.
class VertexData
{
public:
    VertexData();
    // A copy holding `channels` with the source's vertex count, stream masks and formats.
    VertexData(const VertexData& source, uint32_t channels);
    VertexData(const VertexData& source) : VertexData(source, source.m_CurrentChannels) {}
    // A view over a caller's array holding one channel in stream 0 at offset 0. The view
    // never frees the array.
    VertexData(void* data, uint32_t vertexCount, VertexChannel channel, ChannelFormat format);
    ~VertexData();

    VertexData& operator=(const VertexData&) = delete;

    // Frees the block and clears the pointer (a view only forgets it).
    void Deallocate();

    // Rebuilds the channel and stream tables; touches no data.
    void UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                       const VertexStreamsLayout& streamLayout, const ChannelFormats& formats);
    // New layout and data, keeping what the old and new layouts share; new vertices and
    // new channels read as zero.
    void Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                const VertexStreamsLayout& streamLayout, const ChannelFormats& formats);
    // Colour bytes 0xFF (opaque white), every other listed channel 0, over the range.
    void InitChannels(uint32_t firstVertex, uint32_t count, uint32_t channels);
    // Reverses the bytes of every float and half component.
    void SwapEndianess();
    void Swap(VertexData& other);

    ChannelFormats GetChannelFormats() const;
    VertexStreamsLayout GetStreamMasks() const;

    // Null with stride 1 for channel -1, no data or an absent channel.
    template <class T>
    StrideIterator<T> MakeStrideIterator(int channel, uint32_t vertexIndex = 0) const
    {
        if (channel < 0 || channel >= kVertexChannelCount || m_Data == nullptr || !m_Channels[channel].IsValid())
            return StrideIterator<T>(nullptr, 1);
        const ChannelInfo& info = m_Channels[channel];
        const StreamInfo& stream = m_Streams[info.stream];
        return StrideIterator<T>(m_Data + stream.offset + info.offset + uint64_t(vertexIndex) * stream.stride,
                                 stream.stride);
    }

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    bool HasChannel(int channel) const { return (m_CurrentChannels & (1u << channel)) != 0; }
    // The stride of the stream that holds the channel.
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    // Byte offset of the channel's element of the vertex in the data block.
    uint64_t GetChannelOffset(int channel, uint32_t vertex = 0) const
    {
        const ChannelInfo& info = m_Channels[channel];
        const StreamInfo& stream = m_Streams[info.stream];
        return stream.offset + info.offset + uint64_t(vertex) * stream.stride;
    }
    uint64_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }

    // Stored as the type "VertexData" (see VertexDataTransfer.h).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeName() { return "VertexData"; }

    // Reading stored data (see VertexDataTransfer.h). The stored table of 0, 6 or 8
    // channels rebuilds the layout; false, with the error logged, when the table cannot
    // describe data (stream or format out of range, a channel past its vertex).
    bool ApplyStoredChannels(const ChannelInfo* stored, size_t count);
    // Whether dataSize stored bytes hold every vertex of the layout; logs when not.
    bool CheckStoredDataSize(uint64_t dataSize) const;
    // Bytes the layout needs for its vertices, computed without truncation.
    uint64_t GetRequiredDataSize() const;
    // No vertices, no channels, no data.
    void MakeEmpty();
    // Replaces the block by a zeroed one of size bytes.
    void AllocateStoredData(uint32_t size);

private:
    ChannelInfo m_Channels[kVertexChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    bool m_OwnsData;
};

// A zeroed block of size bytes plus the 16 spare ones, 32-byte aligned, label VertexData.
uint8_t* AllocateVertexData(size_t size);
void FreeVertexData(uint8_t* data);

// Sum of format size x dimension over the channels of the mask; each channel's running
// offset goes to `offsets` when given.
uint32_t GetChannelsStride(uint32_t channels, const ChannelFormats& formats, uint32_t* offsets = nullptr);
// Stream 0 layout of the channels of the mask in order; other entries are left as they
// are. Answers the stride (0 for an empty mask).
uint32_t CalculateInterleavedChannelLayout(uint32_t channels, const ChannelFormats& formats, ChannelInfo* out);
// The same over both masks, a channel taking its format from `formats` when it is in
// `channels` and from `moreFormats` otherwise.
uint32_t CalculateInterleavedChannelLayout(uint32_t channels, const ChannelFormats& formats, uint32_t moreChannels,
                                           const ChannelFormats& moreFormats, ChannelInfo* out);

// Copies or converts each listed channel of the first vertexCount vertices from the
// source's layout to the destination's. Pairs without a conversion rule log
// "Unsupported conversion of vertex formats" and leave the destination channel as it was.
// A channel packed on both sides goes in one block, through copyBlock when given (a copy
// suited to where the destination lives), else memcpy.
using BlockCopy = void (*)(void* destination, const void* source, size_t bytes);
void CopyChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination,
                  BlockCopy copyBlock = nullptr);

// Channels the device fills from its default streams when a mesh lacks them: normal,
// colour and tangent.
constexpr uint32_t kDefaultStreamChannelMask = 0x86u;
// The device's default stream of a channel: 0 holds the white colour, 1 the normal and
// tangent bytes.
inline int32_t DefaultStreamSlot(int channel)
{
    return channel == kVertexChannelColor ? 0 : 1;
}
// Appends the device's default streams (stride 8) for channels that are needed, not
// present and in kDefaultStreamChannelMask: slot 0 (colour) and slot 1 (normal and
// tangent) each once, after whatever streams the buffers already hold. Stops at the
// record's four streams.
void SetupDefaultStreams(GfxDevice& device, MeshBuffers& buffers, int32_t vertexCount, uint32_t neededChannels,
                         uint32_t presentChannels);
// How many default streams SetupDefaultStreams would append (0 to 2).
int32_t CountDefaultStreams(uint32_t neededChannels, uint32_t presentChannels);

// Area-weighted vertex normals over index triples.
void CalculateNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, uint32_t vertexCount,
                      uint32_t triangleCount, StrideIterator<Vector3f> normals);
