/*
 * Holds mesh vertices in one block divided into streams, each interleaving its channels at a fixed
 * stride. UpdateStreams turns channel masks and formats into offsets, strides and a total size
 * without touching the bytes, so its callers allocate, move or check the data to match.
 * CopyChannels carries vertices from one layout to another and converts formats that differ. For
 * stored data, ApplyStoredChannels rebuilds the layout and CheckStoredDataSize then measures the
 * bytes against it. An ownership flag decides whether the block is freed here or belongs to the
 * caller.
 */
#include "Runtime/Graphics/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/MeshBuffers.h"

namespace
{
// Bytes per component, indexed by format. A channel takes this times its dimension, so three
// floats take 12 bytes.
constexpr uint8_t kVertexFormatSizes[kVertexFormatCount] = {4, 2, 1, 1, 4};
// Added to each allocation behind the vertex data and kept zero; m_DataSize does not count these
// bytes.
constexpr size_t kVertexDataSpareBytes = 16;
constexpr size_t kVertexDataAlignment = 32;

uint32_t AlignStreamOffset(uint64_t offset)
{
    // Rounds up to a multiple of 16: 36 becomes 48 and 48 stays 48. The sum is done in 64 bits, so
    // adding 15 cannot wrap at the 32-bit limit.
    return static_cast<uint32_t>((offset + 15) & ~uint64_t(15));
}

// The value written into component 3 of a widened channel, in the destination format:
// 1 for positions (w), 0 for everything else.
void WriteFill(uint8_t* destination, uint32_t format, bool one)
{
    switch (format)
    {
    case kVertexFormatFloat:
    {
        const float v = one ? 1.0f : 0.0f;
        std::memcpy(destination, &v, 4);
        break;
    }
    case kVertexFormatColor:
        // 255 is what 1.0 becomes in this format, matching the division by 255 when it is read
        // back as float.
        destination[0] = one ? 255 : 0;
        break;
    case kVertexFormatByte:
        // 127 stands for 1.0 in the signed byte format, as in the conversions below.
        destination[0] = one ? 127 : 0;
        break;
    default:
        std::memset(destination, 0, GetVertexFormatSize(format));
        break;
    }
}

uint8_t FloatToColorByte(float x)
{
    // Written as a negated test so that NaN gives 0 along with zero and the negative values.
    if (!(x > 0.0f))
        return 0;
    if (x >= 1.0f)
        return 255;
    // Adding a half rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(static_cast<int>(x * 255.0f + 0.5f));
}

int8_t FloatToSignedByte(float x)
{
    // Has to come before the clamp, which lets NaN through; casting NaN to an integer is
    // undefined.
    if (std::isnan(x))
        return 0;
    x = std::clamp(x, -1.0f, 1.0f);
    if (x >= 1.0f)
        return 127;
    // Floor after adding a half rounds negative values to nearest too: -1 gives floor(-126.5) =
    // -127, so -128 is never produced. 0.5 gives 64.
    return static_cast<int8_t>(std::floor(x * 127.0f + 0.5f));
}

// One channel converted component by component; the conversion is a template argument so
// each pair gets its own tight loop.
struct ChannelCopy
{
    const uint8_t* src;
    uint32_t srcStride;
    uint8_t* dst;
    uint32_t dstStride;
    uint32_t vertexCount;
    uint32_t common;       // components converted
    uint32_t dstDimension; // components written
    uint32_t dstFormat;
    bool fillOne;
};

// Both pointers advance by their own stride, so the other channels interleaved between the records
// stay untouched. With three common components and a destination of four, k runs 0 to 2 through
// the conversion and k = 3 gets the fill value, which is 1 only there and only when fillOne is
// set.
template <uint32_t kSrcSize, uint32_t kDstSize, class Convert>
void ConvertChannel(const ChannelCopy& copy, Convert convert)
{
    const uint8_t* src = copy.src;
    uint8_t* dst = copy.dst;
    for (uint32_t v = 0; v < copy.vertexCount; ++v, src += copy.srcStride, dst += copy.dstStride)
    {
        for (uint32_t k = 0; k < copy.common; ++k)
            convert(src + k * kSrcSize, dst + k * kDstSize);
        for (uint32_t k = copy.common; k < copy.dstDimension; ++k)
            WriteFill(dst + k * kDstSize, copy.dstFormat, copy.fillOne && k == 3);
    }
}

// False when the pair has no conversion rule.
bool ConvertChannelFormats(uint32_t from, uint32_t to, const ChannelCopy& copy)
{
    // Each supported pair has float on one side; two different packed formats have no direct rule.
    // Equal formats do not reach this function, because CopyChannels copies them as bytes. The
    // size arguments of the template have to agree with the bytes the lambda reads and writes.
    if (to == kVertexFormatFloat && from == kVertexFormatFloat16)
    {
        ConvertChannel<2, 4>(copy,
                             [](const uint8_t* s, uint8_t* d)
                             {
                                 uint16_t half;
                                 // Goes through memcpy because a component inside a vertex need
                                 // not be aligned for its type.
                                 std::memcpy(&half, s, 2);
                                 const float v = HalfToFloat(half);
                                 std::memcpy(d, &v, 4);
                             });
        return true;
    }
    if (to == kVertexFormatFloat && from == kVertexFormatColor)
    {
        ConvertChannel<1, 4>(copy,
                             [](const uint8_t* s, uint8_t* d)
                             {
                                 const float v = static_cast<float>(s[0]) / 255.0f;
                                 std::memcpy(d, &v, 4);
                             });
        return true;
    }
    if (to == kVertexFormatFloat && from == kVertexFormatByte)
    {
        ConvertChannel<1, 4>(copy,
                             [](const uint8_t* s, uint8_t* d)
                             {
                                 // The cast restores the sign before scaling. 127 gives 1 and -127
                                 // gives -1, while a stored -128 ends slightly below -1.
                                 const float v = static_cast<float>(static_cast<int8_t>(s[0])) * (1.0f / 127.0f);
                                 std::memcpy(d, &v, 4);
                             });
        return true;
    }
    if (from == kVertexFormatFloat && to == kVertexFormatColor)
    {
        ConvertChannel<4, 1>(copy,
                             [](const uint8_t* s, uint8_t* d)
                             {
                                 float v;
                                 std::memcpy(&v, s, 4);
                                 d[0] = FloatToColorByte(v);
                             });
        return true;
    }
    if (from == kVertexFormatFloat && to == kVertexFormatByte)
    {
        ConvertChannel<4, 1>(copy,
                             [](const uint8_t* s, uint8_t* d)
                             {
                                 float v;
                                 std::memcpy(&v, s, 4);
                                 d[0] = static_cast<uint8_t>(FloatToSignedByte(v));
                             });
        return true;
    }
    // Nothing has been written at this point, so the destination channel keeps its contents.
    return false;
}
} // namespace

uint8_t GetVertexFormatSize(uint32_t format)
{
    // An unknown format counts as 0 bytes, so it adds nothing to a stride; stored formats are
    // therefore checked separately before use.
    return format < kVertexFormatCount ? kVertexFormatSizes[format] : 0;
}

uint8_t* AllocateVertexData(size_t size)
{
    void* block = TALVO_MALLOC_ALIGNED(kMemVertexData, size + kVertexDataSpareBytes, kVertexDataAlignment);
    // Clears the spare bytes as well. Resize depends on the zeros, because it copies only the
    // vertices and channels both layouts have. A size of 0 still gives a block, made of the spare
    // bytes alone.
    std::memset(block, 0, size + kVertexDataSpareBytes);
    return static_cast<uint8_t*>(block);
}

void FreeVertexData(uint8_t* data)
{
    TALVO_FREE(kMemVertexData, data);
}

// Starts as an owner without a block, which Deallocate accepts, so the other constructors can
// build on this state.
VertexData::VertexData()
    : m_Channels{}, m_Streams{}, m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0),
      m_DataSize(0), m_OwnsData(true)
{
}

VertexData::VertexData(const VertexData& source, uint32_t channels) : VertexData()
{
    // Uses the source's streams and formats with only the requested channels. One that is in none
    // of the source's streams is dropped, and the remaining channels close up inside their stream.
    UpdateStreams(source.m_VertexCount, channels, 0, source.GetStreamMasks(), source.GetChannelFormats());
    // Both must be 0 to stop here: vertices without any channel still get a block of spare bytes.
    if (m_DataSize == 0 && m_VertexCount == 0)
        return;
    m_Data = AllocateVertexData(m_DataSize);
    if (m_DataSize == source.m_DataSize && source.m_Data != nullptr)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_VertexCount, channels, source, *this);
}

// Wraps the caller's array as a single stream with one channel, without copying it. The array has
// to outlive this object, since it is neither copied nor freed here. Ten vertices of three floats
// give a stride of 12 and a size of 120.
VertexData::VertexData(void* data, uint32_t vertexCount, VertexChannel channel, ChannelFormat format) : VertexData()
{
    const uint32_t stride = GetVertexFormatSize(format.format) * uint32_t(format.dimension);
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_Streams[0] = StreamInfo{1u << channel, 0, static_cast<uint8_t>(stride)};
    m_VertexSize = stride;
    m_Data = static_cast<uint8_t*>(data);
    // A dimension of 0 means there is no channel, so no bit is set.
    m_CurrentChannels = format.dimension != 0 ? 1u << channel : 0;
    m_VertexCount = vertexCount;
    m_DataSize = vertexCount * stride;
    m_OwnsData = false;
}

VertexData::~VertexData()
{
    Deallocate();
}

void VertexData::Deallocate()
{
    // A view only forgets the pointer. Clearing it in both cases makes a second call harmless.
    if (m_OwnsData && m_Data != nullptr)
        FreeVertexData(m_Data);
    m_Data = nullptr;
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    // The flag has to travel with the pointer; otherwise a caller's array would be freed or an
    // owned block lost.
    std::swap(m_OwnsData, other.m_OwnsData);
}

ChannelFormats VertexData::GetChannelFormats() const
{
    ChannelFormats formats{};
    for (int i = 0; i < kVertexChannelCount; ++i)
        formats[i] = ChannelFormat{m_Channels[i].format, m_Channels[i].dimension};
    return formats;
}

VertexStreamsLayout VertexData::GetStreamMasks() const
{
    VertexStreamsLayout masks{};
    for (int s = 0; s < kMaxVertexStreams; ++s)
        masks[s] = m_Streams[s].channelMask;
    return masks;
}

void VertexData::UpdateStreams(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                               const VertexStreamsLayout& streamLayout, const ChannelFormats& formats)
{
    // Removal comes first, so a channel named in both masks stays and takes the new format.
    const uint32_t newChannels = (m_CurrentChannels & ~removeChannels) | addChannels;
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t runningOffset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        stream = StreamInfo{};
        // A channel wanted but listed in no stream disappears here, because m_CurrentChannels is
        // rebuilt from these masks.
        const uint32_t mask = streamLayout[s] & newChannels;
        stream.channelMask = mask;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        uint32_t stride = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = static_cast<uint8_t>(s);
            // Channels are packed in ascending channel number with no padding between them.
            // SwapEndianess and GetChannelsStride walk the same order, so a change here has to be
            // made there too.
            channel.offset = static_cast<uint8_t>(stride);
            // Only added channels read the formats argument; those that were already present keep
            // their own format and dimension.
            if ((addChannels & (1u << c)) != 0)
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            stride += GetVertexFormatSize(channel.format) * uint32_t(channel.dimension);
        }
        // Each stream in use starts on a 16-byte boundary. Three vertices with a 12-byte stride
        // end at 36, so the next stream starts at 48. The last stream gets no padding behind it.
        runningOffset = AlignStreamOffset(runningOffset);
        stream.offset = static_cast<uint32_t>(runningOffset);
        // The field is one byte wide, so a stream's vertex has to fit in 255 bytes.
        stream.stride = static_cast<uint8_t>(stride);
        runningOffset += uint64_t(stride) * vertexCount;
        m_VertexSize += stride;
    }
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // Absent channels return to the default record, so no leftovers disturb the layout
        // comparison in Resize.
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo{};
    }
    m_DataSize = static_cast<uint32_t>(runningOffset);
}

void VertexData::Resize(uint32_t vertexCount, uint32_t addChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streamLayout, const ChannelFormats& formats)
{
    // The old layout stays described by `old` (which then owns the old block).
    VertexData old;
    // Has to be saved before UpdateStreams overwrites the tables, since CopyChannels needs the old
    // offsets and strides to find the old vertices.
    std::memcpy(old.m_Channels, m_Channels, sizeof(m_Channels));
    std::memcpy(old.m_Streams, m_Streams, sizeof(m_Streams));
    old.m_VertexSize = m_VertexSize;
    old.m_CurrentChannels = m_CurrentChannels;
    old.m_VertexCount = m_VertexCount;
    old.m_DataSize = m_DataSize;

    UpdateStreams(vertexCount, addChannels, removeChannels, streamLayout, formats);

    // `old` is an owner, so handing it the view's pointer would free the caller's array. With the
    // pointer cleared, the code below finds no old data and starts from a zeroed block.
    if (!m_OwnsData)
    {
        // A view never reallocates the caller's array; it becomes an owner of a new block.
        m_Data = nullptr;
        m_OwnsData = true;
    }
    // From here the destructor of `old` frees the previous block on each way out, unless its
    // pointer is cleared first.
    old.m_Data = m_Data;
    m_Data = nullptr;

    if (vertexCount == 0)
        return; // `old` frees the block

    // Bytes can stay in place only when channels and streams both match. A single stream starts at
    // 0 whatever the vertex count, but the start of a later stream can move with the count, and
    // then the vertices have to be copied across.
    const bool sameLayout = std::equal(std::begin(m_Channels), std::end(m_Channels), std::begin(old.m_Channels)) &&
                            std::equal(std::begin(m_Streams), std::end(m_Streams), std::begin(old.m_Streams));
    if (old.m_Data != nullptr && sameLayout)
    {
        uint8_t* block = static_cast<uint8_t*>(TALVO_REALLOC_ALIGNED(
            kMemVertexData, old.m_Data, size_t(m_DataSize) + kVertexDataSpareBytes, kVertexDataAlignment));
        // Growing clears from the old end through the new spare bytes, which also covers where the
        // old spare bytes were: from 120 to 240 bytes that is 136. Shrinking only has to clear the
        // 16 bytes behind the new end, where vertices used to be.
        if (m_DataSize > old.m_DataSize)
            std::memset(block + old.m_DataSize, 0, m_DataSize - old.m_DataSize + kVertexDataSpareBytes);
        else
            std::memset(block + m_DataSize, 0, kVertexDataSpareBytes);
        // The reallocation has taken over the old block, so `old` must not free it again.
        old.m_Data = nullptr;
        m_Data = block;
        return;
    }
    m_Data = AllocateVertexData(m_DataSize);
    // Copies just the channels present in both layouts, for the vertices both have. Added channels
    // and added vertices keep the zeros of the new block.
    if (old.m_Data != nullptr)
        CopyChannels(std::min(vertexCount, old.m_VertexCount), old.m_CurrentChannels & m_CurrentChannels, old, *this);
}

uint64_t VertexData::GetRequiredDataSize() const
{
    // Walks the streams like UpdateStreams but keeps the total in 64 bits, so a large vertex count
    // gives the full size instead of one cut to 32 bits.
    uint64_t offset = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_Streams[s].channelMask == 0)
            continue;
        offset = (offset + 15) & ~uint64_t(15);
        offset += uint64_t(m_Streams[s].stride) * m_VertexCount;
    }
    return offset;
}

void VertexData::MakeEmpty()
{
    // Must precede setting m_OwnsData, or a view would free the caller's array.
    Deallocate();
    m_OwnsData = true;
    std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
    std::fill(std::begin(m_Streams), std::end(m_Streams), StreamInfo());
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
}

void VertexData::AllocateStoredData(uint32_t size)
{
    // Releases under the old ownership flag before claiming the new block.
    Deallocate();
    m_OwnsData = true;
    m_Data = size != 0 ? AllocateVertexData(size) : nullptr;
    // Only the block and its size change. Layout and vertex count stay as they were, so this size
    // may differ from what GetRequiredDataSize reports.
    m_DataSize = size;
}

// Takes the records as stored and returns false when they describe no usable layout. The vertex
// count must already be set, because the stream offsets are computed from it; with no records, the
// channel mask must be set too.
bool VertexData::ApplyStoredChannels(const ChannelInfo* stored, size_t count)
{
    ChannelInfo table[kVertexChannelCount];
    std::copy(std::begin(m_Channels), std::end(m_Channels), table);
    if (count == 0)
    {
        // Data older than the channel table: bit 5 was the tangent.
        const uint32_t old = m_CurrentChannels;
        // Bits 0 to 4 keep their meaning and bit 5 moves to the tangent's place: 0x21 becomes
        // channel 0 plus the tangent. The emptied table leaves `present` at 0, which leads to the
        // default layout below.
        m_CurrentChannels = (old & 0x1Fu) | ((old & 0x20u) != 0 ? kVertexChannelMaskTangent : 0u);
        std::fill(std::begin(table), std::end(table), ChannelInfo());
    }
    else if (count == 6)
    {
        // The six-record table has no third and fourth texture coordinate, so its last record is
        // moved to the tangent.
        for (int c = 0; c < 5; ++c)
            table[c] = stored[c];
        table[kVertexChannelTexCoord2] = ChannelInfo();
        table[kVertexChannelTexCoord3] = ChannelInfo();
        table[kVertexChannelTangent] = stored[5];
        // Colour components are one byte each, so the channel then counts as 4 bytes in the stride
        // whatever dimension was stored.
        if (table[kVertexChannelColor].format == kVertexFormatColor)
            table[kVertexChannelColor].dimension = 4;
    }
    else if (count == kVertexChannelCount)
    {
        std::copy(stored, stored + kVertexChannelCount, table);
    }
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }

    uint32_t present = 0;
    VertexStreamsLayout masks{};
    ChannelFormats formats{};
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = table[c];
        formats[c] = ChannelFormat{info.format, info.dimension};
        if (!info.IsValid())
            continue;
        // Has to be checked before the stream number is used as an index into masks.
        if (info.stream >= kMaxVertexStreams)
        {
            ErrorString(FormatString("Vertex data channel %d uses stream %d; streams are 0 to 3", c, info.stream));
            return false;
        }
        // An unknown format has size 0 and would otherwise slip through the stride and offset
        // checks.
        if (info.format >= kVertexFormatCount)
        {
            ErrorString(FormatString("Vertex data channel %d has an unknown format %d", c, info.format));
            return false;
        }
        present |= 1u << c;
        masks[info.stream] |= 1u << c;
    }
    // Strides are bytes: a stream whose channels need more than 255 cannot be described.
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // The sum is taken in 32 bits, before UpdateStreams narrows it to a byte. A failure up to
        // this point leaves the channel and stream tables as they were.
        if (GetChannelsStride(masks[s], formats) > 255)
        {
            ErrorString(FormatString("Vertex data stream %d is wider than 255 bytes", s));
            return false;
        }
    }

    if (present != 0)
    {
        std::copy(std::begin(table), std::end(table), m_Channels);
        // Passing the present channels as added makes UpdateStreams take their formats from the
        // records, and removing the rest drops whatever was there before. Stream offsets and
        // channel offsets are computed anew, so the stored offsets do not survive in m_Channels.
        UpdateStreams(m_VertexCount, present, ~present, masks, formats);
    }
    else
    {
        // No record was valid, so the channels named by the mask get the default streams and
        // formats.
        UpdateStreams(m_VertexCount, m_CurrentChannels, ~m_CurrentChannels, kDefaultStreamLayout,
                      kDefaultChannelFormats);
    }

    // The bytes follow the rebuilt layout; a stored offset that puts a channel past the
    // end of its vertex describes data that is not there.
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // Reads the table, not m_Channels, because only the table still has the stored offsets.
        // Three floats at offset 4 in a 12-byte vertex end at 16 and are refused. The new layout
        // is already in place when this check fails.
        const ChannelInfo& info = table[c];
        if ((present & (1u << c)) == 0)
            continue;
        const uint32_t size = GetVertexFormatSize(info.format) * uint32_t(info.dimension);
        const uint32_t stride = m_Streams[info.stream].stride;
        if (uint32_t(info.offset) + size > stride)
        {
            ErrorString(FormatString("Vertex data channel %d lies past the end of its vertex (offset %d, stride %d)", c,
                                     info.offset, int(stride)));
            return false;
        }
    }
    return true;
}

bool VertexData::CheckStoredDataSize(uint64_t dataSize) const
{
    const uint64_t required = GetRequiredDataSize();
    // Extra bytes are accepted; only too few are an error.
    if (dataSize >= required)
        return true;
    ErrorString(FormatString("Vertex data holds %llu bytes but its %u vertices need %llu",
                             static_cast<unsigned long long>(dataSize), m_VertexCount,
                             static_cast<unsigned long long>(required)));
    return false;
}

void VertexData::InitChannels(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    // The early return ensures firstVertex is below the vertex count, so the subtraction cannot
    // wrap. With 10 vertices, a start at 8 and a count of 5, two are written.
    count = std::min(count, m_VertexCount - firstVertex);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        // Channels asked for but not present are skipped, since they have no place in the block.
        if ((channels & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const ChannelInfo& info = m_Channels[c];
        const uint32_t size = GetVertexFormatSize(info.format) * uint32_t(info.dimension);
        const uint32_t stride = m_Streams[info.stream].stride;
        // Writes only this channel's bytes and steps by the whole stride, leaving its neighbours
        // in the vertex alone.
        uint8_t* p = m_Data + GetChannelOffset(c, firstVertex);
        const int fill = c == kVertexChannelColor ? 0xFF : 0;
        for (uint32_t v = 0; v < count; ++v, p += stride)
            std::memset(p, fill, size);
    }
}

// Reverses the data in place, so a second call restores it. The layout tables must already be
// valid, as they are read to find the components.
void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0 || m_VertexCount == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + uint64_t(v) * stream.stride;
            uint32_t offset = 0;
            for (int c = 0; c < kVertexChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[c];
                const uint32_t size = GetVertexFormatSize(info.format);
                // Colour and byte components are a single byte and have no order to reverse.
                if (info.format == kVertexFormatFloat || info.format == kVertexFormatFloat16)
                {
                    // Reverses each component on its own; reversing a whole channel would also
                    // swap x with z.
                    for (uint32_t k = 0; k < info.dimension; ++k)
                        std::reverse(vertex + offset + k * size, vertex + offset + (k + 1) * size);
                }
                // Advances for each channel of the stream, swapped or not, so the following
                // channel is found at its packed offset.
                offset += size * info.dimension;
            }
        }
    }
}

uint32_t GetChannelsStride(uint32_t channels, const ChannelFormats& formats, uint32_t* offsets)
{
    uint32_t stride = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        // Entries of channels outside the mask are not written, so the caller must not read them
        // without setting them first.
        if (offsets != nullptr)
            offsets[c] = stride;
        stride += GetVertexFormatSize(formats[c].format) * uint32_t(formats[c].dimension);
    }
    return stride;
}

uint32_t CalculateInterleavedChannelLayout(uint32_t channels, const ChannelFormats& formats, ChannelInfo* out)
{
    // With no second set of channels, the second formats argument is never read.
    return CalculateInterleavedChannelLayout(channels, formats, 0, formats, out);
}

uint32_t CalculateInterleavedChannelLayout(uint32_t channels, const ChannelFormats& formats, uint32_t moreChannels,
                                           const ChannelFormats& moreFormats, ChannelInfo* out)
{
    uint32_t offset = 0;
    const uint32_t all = channels | moreChannels;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((all & (1u << c)) == 0)
            continue;
        // A channel in both masks takes its format from the first set and is laid out once.
        const ChannelFormat& format = (channels & (1u << c)) != 0 ? formats[c] : moreFormats[c];
        // Everything goes into stream 0. Records of absent channels are left as the caller had
        // them.
        out[c] = ChannelInfo{0, static_cast<uint8_t>(offset), format.format, format.dimension};
        offset += GetVertexFormatSize(format.format) * uint32_t(format.dimension);
    }
    return offset;
}

namespace
{
template <uint32_t Size>
void CopyFixedRecords(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t count)
{
    // A copy of known size compiles to a few moves instead of a call per vertex.
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        std::memcpy(dst, src, Size);
}

// Copies `copied` bytes of every record and clears the `zeroed` bytes after them.
void CopyStridedRecords(const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, uint32_t count,
                        uint32_t copied, uint32_t zeroed)
{
    if (zeroed == 0)
    {
        // These sizes are one to four 4-byte components, the usual float channels; other sizes
        // take the general loop.
        switch (copied)
        {
        case 4: return CopyFixedRecords<4>(src, srcStride, dst, dstStride, count);
        case 8: return CopyFixedRecords<8>(src, srcStride, dst, dstStride, count);
        case 12: return CopyFixedRecords<12>(src, srcStride, dst, dstStride, count);
        case 16: return CopyFixedRecords<16>(src, srcStride, dst, dstStride, count);
        default: break;
        }
    }
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
    {
        // Widening two floats to three copies 8 bytes and clears 4. Bytes belonging to other
        // channels of the record are not touched.
        std::memcpy(dst, src, copied);
        if (zeroed != 0)
            std::memset(dst + copied, 0, zeroed);
    }
}
} // namespace

void CopyChannels(uint32_t vertexCount, uint32_t channels, const VertexData& source, VertexData& destination,
                  BlockCopy copyBlock)
{
    uint8_t* dstData = destination.GetDataPtr();
    const uint8_t* srcData = source.GetDataPtr();
    // Without data on both sides this does nothing, so the layouts of empty objects can be passed
    // in.
    if (dstData == nullptr || srcData == nullptr)
        return;
    // Limits the count to what both sides hold, so a caller may ask for more than either has.
    vertexCount = std::min({vertexCount, source.GetVertexCount(), destination.GetVertexCount()});
    for (int c = 0; c < kVertexChannelCount && (channels >> c) != 0; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const ChannelInfo& from = source.GetChannel(c);
        const ChannelInfo& to = destination.GetChannel(c);
        // A channel missing on one side is skipped, and the destination keeps what it had.
        if (!from.IsValid() || !to.IsValid())
            continue;
        const uint32_t srcStride = source.GetChannelStride(c);
        const uint32_t dstStride = destination.GetChannelStride(c);
        const uint8_t* src = srcData + source.GetChannelOffset(c);
        uint8_t* dst = dstData + destination.GetChannelOffset(c);
        const uint32_t srcSize = GetVertexFormatSize(from.format);
        const uint32_t dstSize = GetVertexFormatSize(to.format);
        // When the destination has fewer components, the surplus ones of the source are dropped.
        const uint32_t common = std::min(from.dimension, to.dimension);

        if (from.format == to.format)
        {
            const uint32_t copied = srcSize * common;
            const uint32_t zeroed = dstSize * (to.dimension - common);
            // When both strides equal the copied size, nothing lies between the records and the
            // channel is contiguous on both sides. A hundred vertices of three floats then move as
            // one block of 1200 bytes. copyBlock replaces this copy only; strided copies and
            // conversions do not use it.
            if (zeroed == 0 && srcStride == copied && dstStride == copied)
            {
                const size_t bytes = size_t(copied) * vertexCount; // both packed: one block
                if (copyBlock != nullptr)
                    copyBlock(dst, src, bytes);
                else
                    std::memcpy(dst, src, bytes);
            }
            else
                CopyStridedRecords(src, srcStride, dst, dstStride, vertexCount, copied, zeroed);
            continue;
        }

        const ChannelCopy copy{
            src, srcStride, dst, dstStride, vertexCount, common, to.dimension, to.format, c == kVertexChannelPosition};
        // An unsupported pair is logged and leaves its channel unwritten, while the loop carries
        // on with the remaining channels.
        if (!ConvertChannelFormats(from.format, to.format, copy))
            ErrorString("Unsupported conversion of vertex formats");
    }
}

void CalculateNormals(StrideIterator<Vector3f> positions, const uint32_t* triangles, uint32_t vertexCount,
                      uint32_t triangleCount, StrideIterator<Vector3f> normals)
{
    // The normals serve as running sums, so they must start at zero. They must not share memory
    // with the positions, which are read only after this loop.
    for (uint32_t v = 0; v < vertexCount; ++v)
        normals[v] = Vector3f(0.0f, 0.0f, 0.0f);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const uint32_t i0 = triangles[t * 3];
        const uint32_t i1 = triangles[t * 3 + 1];
        const uint32_t i2 = triangles[t * 3 + 2];
        // One index out of range drops the whole triangle before anything is added, so no vertex
        // gets part of it.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f p0 = positions[i0];
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // larger faces weigh more in the shared normal. The order of the indices decides its
        // direction; (0,0,0), (1,0,0), (0,1,0) gives (0,0,1).
        const Vector3f n = Cross(positions[i1] - p0, positions[i2] - p0);
        normals[i0] += n;
        normals[i1] += n;
        normals[i2] += n;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const Vector3f n = normals[v];
        const float sum = n.x * n.x + n.y * n.y + n.z * n.z;
        // Vertices used by no triangle, or whose faces cancel out, keep a zero normal instead of
        // being divided by zero.
        if (sum != 0.0f)
            normals[v] = n * (1.0f / std::sqrt(sum));
    }
}

// Default streams -------------------------------------------------------------------------------

int32_t CountDefaultStreams(uint32_t neededChannels, uint32_t presentChannels)
{
    const uint32_t missing = neededChannels & ~presentChannels & kDefaultStreamChannelMask;
    // Normal and tangent share one stream, so a mesh lacking both and the colour needs two
    // streams, not three.
    return ((missing & kVertexChannelMaskColor) != 0 ? 1 : 0) +
           ((missing & (kVertexChannelMaskNormal | kVertexChannelMaskTangent)) != 0 ? 1 : 0);
}

void SetupDefaultStreams(GfxDevice& device, MeshBuffers& buffers, int32_t vertexCount, uint32_t neededChannels,
                         uint32_t presentChannels)
{
    const uint32_t missing = neededChannels & ~presentChannels & kDefaultStreamChannelMask;
    bool slotUsed[2] = {false, false};
    for (int i = 0; i < kVertexChannelCount && (missing >> i) != 0; ++i)
    {
        if ((missing & (1u << i)) == 0)
            continue;
        const int32_t slot = DefaultStreamSlot(i);
        // The second channel that maps to an already bound slot needs no stream of its own.
        if (slotUsed[slot])
            continue;
        slotUsed[slot] = true;
        // With no stream place left, the remaining defaults are not bound, so room for the number
        // from CountDefaultStreams has to be available beforehand.
        if (buffers.streamCount >= MeshBuffers::kMaxStreams)
            return;
        int32_t stride = 8;
        // Kind 0 holds the white colour, kind 1 the normal and tangent bytes.
        VertexBuffer* buffer = device.GetDefaultVertexBuffer(slot, vertexCount, stride);
        // Appended behind the streams already there, so the mesh's own streams keep their indices.
        buffers.streams[buffers.streamCount].buffer = buffer;
        buffers.streams[buffers.streamCount].stride = stride;
        ++buffers.streamCount;
    }
}
