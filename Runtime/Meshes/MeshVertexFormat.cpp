/*
 * Turns the channel layout of a mesh into the vertex declaration a device needs to draw it, and
 * caches the result at two levels. The manager keeps one format per distinct layout, and each
 * format keeps a sorted list of declarations, keyed by the requested channels and an optional
 * second format. On a cache miss, BuildLayout merges both layouts and fills gaps with default
 * streams. Its stream numbers hold only if the streams are bound in the same order, which
 * AppendMeshStreams and its caller provide.
 */
#include "Runtime/Meshes/MeshVertexFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
LazyStaticHolder<MeshVertexFormatManager> gMeshVertexFormatManager(kMemDefault, 16, kLazyStaticCreateAtInit, 0,
                                                                     "Managers", "MeshVertexFormatManager");

// A channel counts as present when its dimension is not zero; format, stream and offset play no
// part.
uint32_t ChannelsOf(const ChannelInfo* layout)
{
    uint32_t mask = 0;
    for (int i = 0; i < kVertexChannelCount; ++i)
    {
        if (layout[i].dimension != 0)
            mask |= 1u << i;
    }
    return mask;
}

// One past the highest stream the present channels use (1 when none is present, so the
// default streams still follow stream 0).
int32_t NextStream(const ChannelInfo* layout, uint32_t available)
{
    int32_t highest = -1;
    for (int i = 0; i < kVertexChannelCount && (available >> i) != 0; ++i)
    {
        if ((available & (1u << i)) != 0)
            highest = std::max<int32_t>(highest, layout[i].stream);
    }
    return highest < 0 ? 1 : highest + 1;
}
} // namespace

// MeshVertexFormat ---------------------------------------------------------------------------

MeshVertexFormat::MeshVertexFormat(int32_t id, const ChannelInfo* layout, bool useRenderThreadDevice)
    : m_ID(id), m_Declarations(kMemGeometry), m_UseRenderThreadDevice(useRenderThreadDevice)
{
    std::memcpy(m_Layout, layout, sizeof(m_Layout));
    m_AvailableChannels = ChannelsOf(m_Layout);
}

// Works out where each needed channel is read from. The second mesh's streams are renumbered
// behind this one's: if this mesh uses streams 0 and 1, the other's stream 0 becomes 2 and the
// first default stream is 3.
void MeshVertexFormat::BuildLayout(uint32_t needed, const MeshVertexFormat* additionalFormat, ChannelInfo* out) const
{
    int32_t next = NextStream(m_Layout, m_AvailableChannels);
    ChannelInfo additional[kVertexChannelCount] = {};
    uint32_t additionalChannels = 0;
    if (additionalFormat != nullptr)
    {
        std::memcpy(additional, additionalFormat->m_Layout, sizeof(additional));
        additionalChannels = additionalFormat->m_AvailableChannels;
        int32_t highest = -1;
        for (int i = 0; i < kVertexChannelCount; ++i)
        {
            if ((additionalChannels & (1u << i)) == 0)
                continue;
            highest = std::max<int32_t>(highest, additional[i].stream);
            additional[i].stream = static_cast<uint8_t>(additional[i].stream + next);
        }
        next += 1 + std::max<int32_t>(highest, 0);
    }

    for (int i = 0; i < kVertexChannelCount; ++i)
        out[i] = ChannelInfo();
    // One stream number per default slot, given out when a channel first needs it, so channels of
    // the same slot share a stream and unused slots take no number.
    int32_t slotStream[2] = {-1, -1};
    const ChannelInfo* lastTexCoord = nullptr;
    for (int i = 0; i < kVertexChannelCount && (needed >> i) != 0; ++i)
    {
        const uint32_t bit = 1u << i;
        const bool fromAdditional = (additionalChannels & bit) != 0;
        // Where both meshes have a channel, the additional mesh wins.
        const ChannelInfo& source = fromAdditional ? additional[i] : m_Layout[i];
        const bool present = source.dimension != 0;
        const bool texCoord = (kVertexChannelMaskTexCoords & bit) != 0;
        // Noted before the needed test, so a set that was not asked for can still stand in for a
        // missing higher one.
        if (texCoord && present)
            lastTexCoord = &source;
        if ((needed & bit) == 0)
            continue;
        if (present)
        {
            out[i] = source;
        }
        else if (texCoord && lastTexCoord != nullptr)
        {
            // A missing higher set reads the last lower set that is there.
            out[i] = *lastTexCoord;
        }
        else if ((kDefaultStreamChannelMask & bit) != 0)
        {
            int32_t& stream = slotStream[DefaultStreamSlot(i)];
            if (stream < 0)
                stream = next++;
            out[i].stream = static_cast<uint8_t>(stream);
            // The tangent sits 4 bytes into its default stream's element, while the other default
            // channels start at 0.
            out[i].offset = i == kVertexChannelTangent ? 4 : 0;
            out[i].format = kVertexFormatColor;
            out[i].dimension = 4;
        }
    }
}

// Finds the declaration by binary search, or builds it and inserts it at the position found, which
// keeps the list sorted for the next search.
VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t neededChannels,
                                                          const MeshVertexFormat* additionalFormat)
{
    // Channels this format lacks, and that have neither a default stream nor a texture coordinate
    // fallback, are masked out, so requests differing only in them share one entry.
    const uint32_t needed = neededChannels & (m_AvailableChannels | kDefaultStreamChannelMask |
                                              kVertexChannelMaskTexCoords);
    // The channels fill the low 32 bits and the second format's id the high ones, with 0 for no
    // second format. Channels 0x5 with id 3 give 0x300000005.
    const uint64_t key =
        uint64_t(needed) | (uint64_t(additionalFormat != nullptr ? uint32_t(additionalFormat->m_ID) : 0u) << 32);
    auto position = std::lower_bound(m_Declarations.begin(), m_Declarations.end(), key,
                                     [](const std::pair<uint64_t, VertexDeclaration*>& entry, uint64_t value)
                                     { return entry.first < value; });
    if (position != m_Declarations.end() && position->first == key)
        return position->second;

    ChannelInfo layout[kVertexChannelCount];
    BuildLayout(needed, additionalFormat, layout);
    GfxDevice& device = m_UseRenderThreadDevice ? GetRealGfxDevice() : GetGfxDevice();
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    // The position is turned into an index before the insertion, which may move the array.
    const size_t index = static_cast<size_t>(position - m_Declarations.begin());
    m_Declarations.insert(m_Declarations.begin() + index, std::make_pair(key, declaration));
    return declaration;
}

// MeshVertexFormatManager ----------------------------------------------------------------------

MeshVertexFormatManager::MeshVertexFormatManager() = default;

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    for (auto& entry : m_Formats)
        TALVO_DELETE(entry.second, kMemGeometry);
    m_Formats.clear();
}

// The manager owns the returned format and deletes it in its destructor, so callers such as Mesh
// keep a plain pointer.
MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const ChannelInfo* layout)
{
    const VertexLayoutKey key = VertexLayoutKey::FromChannels(layout);
    auto found = m_Formats.find(key);
    if (found != m_Formats.end())
        return found->second;
    // The id is raised before use, so it differs from the ids given earlier and can identify the
    // format in declaration keys.
    MeshVertexFormat* format = TALVO_NEW(MeshVertexFormat, kMemGeometry)(++m_LastID, layout, false);
    m_Formats.emplace(key, format);
    return format;
}

// The formats themselves stay, so pointers held by rendering data remain valid and declarations
// are built again on demand.
void MeshVertexFormatManager::ClearCachedDeclarations()
{
    for (auto& entry : m_Formats)
        entry.second->ClearCachedDeclarations();
}

// Lays the channels of the mask out interleaved in their default formats, then uses the same cache
// as any other layout.
MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(uint32_t channelMask)
{
    ChannelInfo layout[kVertexChannelCount] = {};
    CalculateInterleavedChannelLayout(channelMask, kDefaultChannelFormats, layout);
    return GetMeshVertexFormat(layout);
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *gMeshVertexFormatManager.Get();
}

void ClearMeshVertexFormatDeclarations()
{
    // A manager that was never created has no declarations to clear, so nothing is created here.
    if (MeshVertexFormatManager* manager = gMeshVertexFormatManager.GetIfCreated())
        manager->ClearCachedDeclarations();
}

// Mesh streams ----------------------------------------------------------------------------------

bool AppendMeshStreams(MeshBuffers& buffers, const SharedMeshRenderingData& data, int32_t& appended)
{
    appended = 0;
    for (const SharedMeshRenderingData::Stream& stream : data.m_GfxVertexStreams)
    {
        // The first stream without a buffer ends the run, so what is added has no gaps.
        if (stream.buffer == nullptr)
            break;
        if (buffers.streamCount >= MeshBuffers::kMaxStreams)
            return false;
        buffers.streams[buffers.streamCount] = VertexStreamSource{stream.buffer, stream.stride};
        ++buffers.streamCount;
        ++appended;
    }
    return true;
}

