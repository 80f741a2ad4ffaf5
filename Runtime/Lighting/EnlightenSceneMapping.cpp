/*
 * Keeps the lighting records in flat arrays that refer to one another by index: a renderer names
 * its system, a system names its run of renderers and its atlas, and atlases and terrain grids
 * name their first system. AddScene appends another mapping and raises the copied indices by the
 * old array sizes; RemoveScene cuts one scene's run out and lowers the indices behind it. Both end
 * in RebuildRendererLookup, since the lookup stores positions in the renderer array. Code that
 * edits the renderers through the non-const getter has to call it too. Pointers returned by the
 * queries point into these arrays and last until the arrays next change.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include <algorithm>
#include <climits>

#include "Runtime/Camera/BaseRenderer.h"

namespace
{
// Fibonacci hashing: instance IDs come in steps of two, which the multiply spreads over
// the table's top bits.
inline size_t RendererSlotOf(int32_t instanceID, uint32_t shift)
{
    // The product wraps at 32 bits and the shift keeps its top bits as the slot. With eight slots
    // the shift is 29, and the IDs 2, 4 and 6 land in slots 1, 3 and 5. The shift has to stay
    // below 32, so callers must not get here while the table is empty.
    return static_cast<size_t>((static_cast<uint32_t>(instanceID) * 0x9E3779B1u) >> shift);
}
} // namespace

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDefault), m_Systems(kMemDefault), m_Probesets(kMemDefault), m_SceneRanges(kMemDefault),
      m_SystemAtlases(kMemDefault), m_TerrainChunks(kMemDefault)
{
}

// The lookup goes together with the records because its entries are positions in m_Renderers. A
// shift of 32 goes with an empty slot table, which FindRendererInformation tests before hashing.
void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
    m_RendererSlots.clear();
    m_RendererSlotShift = 32;
}

// Checks index bounds only: it does not compare a renderer's systemId with the run of the system
// that lists it, and it looks at neither scene ranges nor probe sets. An empty mapping passes.
bool EnlightenSceneMapping::IsConsistent() const
{
    const uint64_t rendererCount = m_Renderers.size();
    const int64_t systemCount = static_cast<int64_t>(m_Systems.size());
    const int64_t atlasCount = static_cast<int64_t>(m_SystemAtlases.size());
    for (const EnlightenRendererInformation& record : m_Renderers)
    {
        if (record.systemId < 0 || record.systemId >= systemCount)
            return false;
    }
    for (const EnlightenSystemInformation& system : m_Systems)
    {
        // Widened to 64 bits so that a huge index plus size cannot wrap round and pass. An empty
        // run may start exactly at the end of the renderers, which is why GetSystemRenderers tests
        // the start again.
        if (static_cast<uint64_t>(system.rendererIndex) + system.rendererSize > rendererCount)
            return false;
        if (system.atlasIndex < 0 || system.atlasIndex >= atlasCount)
            return false;
    }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
    {
        if (atlas.firstSystemId < 0 || atlas.firstSystemId >= systemCount)
            return false;
    }
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId < 0 || chunks.firstSystemId >= systemCount || chunks.numChunksInX < 0 ||
            chunks.numChunksInY < 0)
            return false;
        // The product of two 32-bit counts can exceed 32 bits, so it is formed in 64. A grid with
        // a zero count passes here; GetTerrainChunkST skips such grids.
        const int64_t gridSize = static_cast<int64_t>(chunks.numChunksInX) * chunks.numChunksInY;
        if (chunks.firstSystemId + gridSize > systemCount)
            return false;
    }
    return true;
}

// Builds the sorted list first, then hashes its unique entries into the slot table. Starting from
// scratch makes it valid after any kind of change to m_Renderers.
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back({m_Renderers[i].renderer.GetInstanceID(), static_cast<int32_t>(i)});
    // The sort must be stable: records with equal IDs stay in array order, so the unique step
    // below keeps the one with the lowest index.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                     { return a.instanceID < b.instanceID; });
    // The first record naming a renderer wins.
    m_RendererLookup.erase(std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                       [](const RendererLookupEntry& a, const RendererLookupEntry& b)
                                       { return a.instanceID == b.instanceID; }),
                           m_RendererLookup.end());

    m_RendererSlots.clear();
    m_RendererSlotShift = 32;
    if (m_RendererLookup.empty())
        return;
    // Finds the smallest power of two at least twice the entry count: 5 entries need 10 slots and
    // get 16, so bits is 4 and the shift 28. Starting at 1 keeps the shift at 31 or less, as
    // shifting a 32-bit value by 32 is undefined.
    uint32_t bits = 1;
    while ((size_t{1} << bits) < 2 * m_RendererLookup.size())
        ++bits;
    m_RendererSlotShift = 32 - bits;
    m_RendererSlots.assign(size_t{1} << bits, RendererLookupEntry{0, -1});
    const size_t mask = m_RendererSlots.size() - 1;
    for (const RendererLookupEntry& entry : m_RendererLookup)
    {
        size_t slot = RendererSlotOf(entry.instanceID, m_RendererSlotShift);
        // A taken slot sends the entry to the next one, wrapping at the end through the mask.
        // FindRendererInformation has to walk in the same order, or it would stop at a free slot
        // too early.
        while (m_RendererSlots[slot].recordIndex >= 0)
            slot = (slot + 1) & mask;
        m_RendererSlots[slot] = entry;
    }
}

const EnlightenRendererInformation* EnlightenSceneMapping::FindRendererInformation(int32_t instanceID) const
{
    // Without slots there is nothing to mask, and the shift is still 32.
    if (m_RendererSlots.empty())
        return nullptr;
    const size_t mask = m_RendererSlots.size() - 1;
    // The table is never more than half full, so the walk meets a free slot.
    for (size_t slot = RendererSlotOf(instanceID, m_RendererSlotShift);; slot = (slot + 1) & mask)
    {
        const RendererLookupEntry& entry = m_RendererSlots[slot];
        // A free slot ends the search, because inserting the ID would have filled this slot. The
        // test is on recordIndex since 0 is also a possible instance ID.
        if (entry.recordIndex < 0)
            return nullptr;
        if (entry.instanceID == instanceID)
            return &m_Renderers[static_cast<size_t>(entry.recordIndex)];
    }
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int32_t systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return nullptr;
    const uint32_t first = m_Systems[static_cast<size_t>(systemIndex)].rendererIndex;
    // The pointer is the start of a run whose length comes from GetSystemRendererCount. A system
    // with a count of 0 can still yield a pointer, to a record that is not its own, so read the
    // count before the records.
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    if (systemIndex < 0 || systemIndex >= GetSystemCount())
        return 0;
    return static_cast<int32_t>(m_Systems[static_cast<size_t>(systemIndex)].rendererSize);
}

// Goes from the renderer's record to its system's hash. An unknown renderer or a systemId outside
// the systems gives a default-constructed hash.
Hash128 EnlightenSceneMapping::GetInputSystemHashOfRenderer(int32_t instanceID) const
{
    const EnlightenRendererInformation* record = FindRendererInformation(instanceID);
    if (record == nullptr || record->systemId < 0 || record->systemId >= GetSystemCount())
        return Hash128();
    return m_Systems[static_cast<size_t>(record->systemId)].inputSystemHash;
}

// Replaces the contents of out with one hash per system in system order, so positions match system
// indices and equal hashes are repeated.
void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.clear();
    out.reserve(m_Systems.size());
    for (const EnlightenSystemInformation& system : m_Systems)
        out.push_back(system.radiositySystemHash);
}

void EnlightenSceneMapping::GetProbeSetHashes(dynamic_array<Hash128>& out) const
{
    out.assign(m_Probesets.begin(), m_Probesets.end());
}

// A linear search; when scenes share a hash, the system with the lowest index is found. Returns -1
// when there is none.
int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
    {
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int32_t>(i);
    }
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[static_cast<size_t>(index)] : nullptr;
}

// Accepts null, so that FindSystemAtlas can pass on a failed FindSystem unchecked.
const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || system->atlasIndex >= GetSystemAtlasCount())
        return nullptr;
    return &m_SystemAtlases[static_cast<size_t>(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

// Terrain grids store no renderer of their own; the terrain is recognised by the first record of
// the grid's first system.
int32_t EnlightenSceneMapping::TerrainOfChunks(const EnlightenTerrainChunksInformation& chunks) const
{
    const EnlightenRendererInformation* first = GetSystemRenderers(chunks.firstSystemId);
    return first != nullptr ? first->renderer.GetInstanceID() : 0;
}

// The first matching grid wins. On false the outputs are left as they were, and the two count
// pointers may be null.
bool EnlightenSceneMapping::FindTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystem, int32_t* chunksInX,
                                              int32_t* chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (TerrainOfChunks(chunks) != terrainInstanceID)
            continue;
        firstSystem = chunks.firstSystemId;
        if (chunksInX != nullptr)
            *chunksInX = chunks.numChunksInX;
        if (chunksInY != nullptr)
            *chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Finds which chunk of the terrain the hash belongs to and gives that chunk's share of the whole
// terrain as scale (x, y) and offset (z, w). A grid without the hash does not end the search, as a
// later grid may name the same terrain. On false st is unchanged.
bool EnlightenSceneMapping::GetTerrainChunkST(int32_t terrainInstanceID, Vector4f& st,
                                              const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        const int32_t nx = chunks.numChunksInX;
        const int32_t ny = chunks.numChunksInY;
        if (nx < 1 || ny < 1 || TerrainOfChunks(chunks) != terrainInstanceID)
            continue;
        const int64_t gridSize = static_cast<int64_t>(nx) * ny;
        for (int64_t j = 0; j < gridSize; ++j)
        {
            const int64_t system = chunks.firstSystemId + j;
            if (system >= GetSystemCount())
                break;
            if (m_Systems[static_cast<size_t>(system)].inputSystemHash != inputSystemHash)
                continue;
            const float rx = 1.0f / static_cast<float>(nx);
            const float ry = 1.0f / static_cast<float>(ny);
            // Systems run along X first, then Y. In a grid of 4 by 2, j = 6 is column 2 of row 1,
            // giving scale (0.25, 0.5) and offset (0.5, 0.5).
            st = Vector4f(rx, ry, static_cast<float>(j % nx) * rx, static_cast<float>(j / nx) * ry);
            return true;
        }
    }
    return false;
}

// Compares the hash with the first system of a grid only, so the hash of another chunk in it does
// not match, unlike in GetTerrainChunkST.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& chunksInX,
                                                  int32_t& chunksInY) const
{
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId < 0 || chunks.firstSystemId >= GetSystemCount())
            continue;
        if (m_Systems[static_cast<size_t>(chunks.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        chunksInX = chunks.numChunksInX;
        chunksInY = chunks.numChunksInY;
        return true;
    }
    return false;
}

// Returns the position RemoveScene takes. The -1 for an unknown scene can be passed on, as
// RemoveScene ignores it.
int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Transfer does not carry the scene ranges, so a mapping that was read in needs this before its
// systems can be removed as a scene.
void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        m_SceneRanges.push_back({sceneHandle, 0, GetSystemCount()});
}

void EnlightenSceneMapping::AddScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // A mapping without systems adds no range either, so FindSceneRange will not find that scene.
    if (other.m_Systems.empty())
        return;
    // The sizes before the insertion are what the copied indices must be raised by. With 10
    // renderers, 3 systems and 2 atlases present, an added system with rendererIndex 4 and
    // atlasIndex 0 ends up with 14 and 2, and its renderers' systemId 0 becomes 3.
    const uint32_t a = static_cast<uint32_t>(m_Renderers.size());
    const int32_t b = GetSystemCount();
    const int32_t c = GetSystemAtlasCount();
    m_SceneRanges.push_back({sceneHandle, b, other.GetSystemCount()});

    const size_t firstRenderer = m_Renderers.size();
    const size_t firstSystem = m_Systems.size();
    const size_t firstAtlas = m_SystemAtlases.size();
    const size_t firstChunks = m_TerrainChunks.size();
    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());

    // Each loop starts at the first appended entry; the older ones already hold correct indices.
    for (size_t i = firstRenderer; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += b;
    for (size_t i = firstSystem; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += a;
        m_Systems[i].atlasIndex += c;
    }
    for (size_t i = firstAtlas; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += b;
    for (size_t i = firstChunks; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += b;
    RebuildRendererLookup();
}

// Works out the runs of systems, renderers and atlases to remove while the indices are still
// intact, erases them, then lowers what follows. It relies on a scene's entries lying together in
// each array and in the same scene order, as AddScene appends them.
LightmapIndexShift EnlightenSceneMapping::RemoveScene(int32_t rangeIndex)
{
    if (rangeIndex < 0 || rangeIndex >= static_cast<int32_t>(m_SceneRanges.size()))
        return LightmapIndexShift::None();
    // A copy, because the entry itself is erased further down.
    const LightingSceneRange range = m_SceneRanges[static_cast<size_t>(rangeIndex)];
    const bool wasLast = rangeIndex + 1 == static_cast<int32_t>(m_SceneRanges.size());
    const int64_t s0 = range.firstIndex;
    const int64_t n = range.count;
    const int64_t s1 = s0 + n;
    if (s0 < 0 || n < 1 || s1 > GetSystemCount())
    {
        // A range that does not fit the systems has nothing to cut out.
        m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
        return LightmapIndexShift::None();
    }

    // The renderer run reaches from the first system's start to the last system's end. It must be
    // read before the erasing, since lastSystem refers into m_Systems.
    const uint32_t r0 = m_Systems[static_cast<size_t>(s0)].rendererIndex;
    const EnlightenSystemInformation& lastSystem = m_Systems[static_cast<size_t>(s1 - 1)];
    const uint32_t r1 = std::min<uint32_t>(lastSystem.rendererIndex + lastSystem.rendererSize,
                                           static_cast<uint32_t>(m_Renderers.size()));
    // Collects the atlases used by the range as the half-open span a0 to a1. Starting from the
    // extremes lets the first system set both ends, and the clamp afterwards keeps a1 between a0
    // and the atlas count.
    int32_t a0 = GetSystemAtlasCount();
    int32_t a1 = 0;
    for (int64_t s = s0; s < s1; ++s)
    {
        a0 = std::min(a0, m_Systems[static_cast<size_t>(s)].atlasIndex);
        a1 = std::max(a1, m_Systems[static_cast<size_t>(s)].atlasIndex + 1);
    }
    a1 = std::max(a0, std::min(a1, GetSystemAtlasCount()));
    const uint32_t removedRenderers = r1 > r0 ? r1 - r0 : 0;
    const int32_t removedAtlases = a1 - a0;

    if (removedRenderers > 0)
        m_Renderers.erase(m_Renderers.begin() + r0, m_Renderers.begin() + r1);
    m_Systems.erase(m_Systems.begin() + s0, m_Systems.begin() + s1);
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    if (removedAtlases > 0)
        m_SystemAtlases.erase(m_SystemAtlases.begin() + a0, m_SystemAtlases.begin() + a1);

    // After the erasing, the first entry behind each cut sits where the cut began, so the loops
    // start there. Entries before the cut keep their indices.
    const int32_t systemsRemoved = static_cast<int32_t>(n);
    for (size_t i = r0; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= systemsRemoved;
    for (size_t i = static_cast<size_t>(s0); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= removedRenderers;
        m_Systems[i].atlasIndex -= removedAtlases;
    }
    for (size_t i = static_cast<size_t>(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].firstIndex -= systemsRemoved;
    for (size_t i = static_cast<size_t>(a0); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= systemsRemoved;
    dynamic_array<EnlightenTerrainChunksInformation> keptChunks(kMemDefault);
    for (const EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        // A grid belongs to the scene that holds its first system. Grids before the cut are kept
        // unchanged, and those behind it move down with their systems.
        if (chunks.firstSystemId >= s0 && chunks.firstSystemId < s1)
            continue;
        EnlightenTerrainChunksInformation kept = chunks;
        if (kept.firstSystemId >= s1)
            kept.firstSystemId -= systemsRemoved;
        keptChunks.push_back(kept);
    }
    m_TerrainChunks.swap(keptChunks);
    RebuildRendererLookup();

    if (wasLast)
        return LightmapIndexShift::None();
    // The threshold is in the numbering before the removal. If atlases 1 and 2 of 5 go, the result
    // is delta -2 from threshold 3, so lightmap indices 3 and 4 become 1 and 2. The last scene
    // needs no shift because no atlases follow its own.
    return {-removedAtlases, static_cast<uint32_t>(a1)};
}

// Without a renderer, or with one outside a static batch, the record's value is returned as it is.
Vector4f ComputeDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& record)
{
    const Vector4f& s = record.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetStaticBatchMeshID() == 0)
        return s;
    // The batch's coordinates already carry the renderer's own tiling: undo it.
    const Vector4f& r = renderer->m_LightmapTilingOffsetDynamic;
    // With u' = u * r.x + r.z in the batch, this solves for the ST that maps u' to u * s.x + s.z.
    // For s.x 0.5, s.z 0.25, r.x 2 and r.z 1 it gives scale 0.25 and offset 0. r.x and r.y must
    // not be zero.
    return Vector4f(s.x / r.x, s.y / r.y, s.z - s.x * r.z / r.x, s.w - s.y * r.w / r.y);
}
