/*
 * Keeps one lightmap list for all loaded scenes, along with the range each scene occupies in it
 * and the texture IDs looked up by lightmap index. The scene callbacks drive it: an additive load
 * offsets the new renderers' indices and appends the scene's lightmaps, an unload removes the
 * range and moves later indices down, and a change of active scene copies the merged state to the
 * new scene's settings. Any change to the lightmap list must be followed by
 * RebuildLightmapTextureIDs, or indices would reach the wrong textures. Probe queries are passed
 * on to the referenced light-probe asset.
 */
#include "Runtime/Lighting/LightmapSettings.h"

// The scene manager's header first: it keeps the loading declarations in order.
#include "Runtime/Scene/RuntimeSceneManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

namespace
{
constexpr int32_t kLoadModeAdditive = 1;

// A missing texture yields the black texture's ID, so a table entry exists even when its texture
// does not.
TextureID TextureIDOrBlack(const PPtr<Texture2D>& reference)
{
    Texture2D* texture = reference;
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

LightmapSettings* AsLightmapSettings(Object* object)
{
    // The class ID test is what makes the static_cast below valid, and it lets callers pass
    // whatever a manager slot holds.
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), LightmapSettings::kClassID))
        return nullptr;
    return static_cast<LightmapSettings*>(object);
}

// Moves an index that points at or behind a removed run; the two "no lightmap" values stay.
uint16_t ShiftIndex(uint16_t index, const LightmapIndexShift& shift)
{
    // With a delta of -3 and a threshold of 5, index 7 becomes 4 while index 4 stays as it is.
    if (!shift.MovesAnything() || index >= LightmapSettings::kNoLightmapA || index < shift.threshold)
        return index;
    return static_cast<uint16_t>(index + shift.delta);
}

uint16_t OffsetIndex(uint16_t index, int32_t offset)
{
    // Values from kNoLightmapA upwards mean that there is no lightmap; an offset would turn them
    // into other values. With 4 lightmaps already present, a loaded index of 1 becomes 5.
    if (offset == 0 || index >= LightmapSettings::kNoLightmapA)
        return index;
    return static_cast<uint16_t>(index + offset);
}
} // namespace

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_LightmapTextureIDs(kMemDefault), m_RealtimeLightmapTextureIDs(kMemDefault),
      m_Lightmaps(kMemDefault), m_LightmapRanges(kMemDefault)
{
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // The ID table is not stored, so it is derived from the lightmaps that were just read.
    RebuildLightmapTextureIDs();
}

// The order of these calls, with the Align among them, sets the stored layout. The adjustments for
// older data must follow the transfers, which would otherwise overwrite them.
template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // The version tests overlap: data of version 1 passes both and gets the mode as well as
        // the two GI switches.
        if (transfer.IsStoredVersionAtMost(3))
            m_LightmapsMode = 1;
        if (transfer.IsStoredVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::RebuildLightmapTextureIDs()
{
    // The table has one pair per lightmap in list order, so the same index serves both. A lightmap
    // without textures still takes its place, or the indices behind it would be off by one.
    m_LightmapTextureIDs.clear();
    m_LightmapTextureIDs.reserve(m_Lightmaps.size());
    for (const LightmapData& data : m_Lightmaps)
        m_LightmapTextureIDs.push_back({TextureIDOrBlack(data.m_Lightmap), TextureIDOrBlack(data.m_IndirectLightmap)});
}

// A negative index or one past the end gets the fallback pair. The reference otherwise points into
// the table and holds only until the next rebuild.
const LightmapTextureIDPair& LightmapSettings::GetLightmapTextureIDs(int32_t lightmapIndex) const
{
    if (lightmapIndex < 0 || lightmapIndex >= static_cast<int32_t>(m_LightmapTextureIDs.size()))
        return m_FallbackPair;
    return m_LightmapTextureIDs[static_cast<size_t>(lightmapIndex)];
}

const LightmapTextureIDTriple& LightmapSettings::GetRealtimeLightmapTextureIDs(int32_t realtimeLightmapIndex) const
{
    if (realtimeLightmapIndex < 0 || realtimeLightmapIndex >= static_cast<int32_t>(m_RealtimeLightmapTextureIDs.size()))
        return m_FallbackTriple;
    return m_RealtimeLightmapTextureIDs[static_cast<size_t>(realtimeLightmapIndex)];
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapTextureIDTriple* triples, int32_t count)
{
    // The triples are copied. A null pointer or a count of zero or less simply empties the table,
    // after which lookups return the fallback triple.
    m_RealtimeLightmapTextureIDs.clear();
    if (triples != nullptr && count > 0)
        m_RealtimeLightmapTextureIDs.assign(triples, triples + count);
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    if (m_LightProbes.IsNull())
        return nullptr;
    // Resolving may load the asset, so the probe queries below can trigger a load too.
    return ResolveLightProbeData(m_LightProbes.GetInstanceID());
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedronCount() > 0;
}

// This counts probes, whereas HasLightProbeTetrahedra counts cells. An asset with positions but no
// cells passes here and still interpolates to zero.
bool LightmapSettings::HasLightProbeData() const
{
    LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeDataCount() > 0;
}

void LightmapSettings::InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronHint,
                                              SphericalHarmonicsL2& out) const
{
    // Without a probe asset neither the hint nor the result is written, so the caller must have
    // given them values beforehand.
    if (LightProbes* probes = GetLightProbes())
        probes->InterpolateLightProbe(position, tetrahedronHint, out, m_GISettings.m_IndirectOutputScale);
}

void LightmapSettings::GetLightProbeSH(int32_t probeIndex, SphericalHarmonicsL2& out) const
{
    if (LightProbes* probes = GetLightProbes())
        probes->GetLightProbeSH(probeIndex, out, m_GISettings.m_IndirectOutputScale);
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // The first lightmap decides the decoding for the whole list. When the list is empty or that
    // texture is missing, format 0 without the linear flag is used.
    Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (first == nullptr)
        return GetTextureHDRDecodeValues(0, false);
    const bool linear = GetActiveColorSpace() == 1 && first->GetStoredColorSpace() != 0;
    return GetTextureHDRDecodeValues(first->GetLightmapFormat(), linear);
}

Vector4f GetDynamicLightmapDecodeValues()
{
    // The two cases differ in the second component only.
    return GetActiveColorSpace() == 0 ? Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
}

// The append is all or nothing: over the limit, neither the list nor the ranges change. An empty
// input records no range, so a later removal for that scene finds nothing.
void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int64_t count = static_cast<int64_t>(lightmaps.size());
    if (count <= 0)
        return;
    if (static_cast<int64_t>(m_Lightmaps.size()) + count > kMaxLightmaps)
    {
        ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ",
                                 static_cast<int>(count), kMaxLightmaps));
        return;
    }
    // Read before the insert, while the size is still the index of the first new entry.
    const int32_t first = static_cast<int32_t>(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_LightmapRanges.push_back({sceneHandle, first, static_cast<int32_t>(count)});
    RebuildLightmapTextureIDs();
}

// Removes the scene's lightmaps and returns how the indices behind them move. With ranges of 2, 3
// and 4 lightmaps, removing the middle one erases indices 2 to 4, moves the third range's start
// from 5 to 2, and returns a delta of -3 from threshold 5. A renderer's index 7 then becomes 4,
// still the third lightmap of its scene.
LightmapIndexShift LightmapSettings::RemoveLightmapsOfScene(int32_t sceneHandle)
{
    size_t found = m_LightmapRanges.size();
    for (size_t i = 0; i < m_LightmapRanges.size(); ++i)
    {
        if (m_LightmapRanges[i].sceneHandle == sceneHandle)
        {
            found = i;
            break;
        }
    }
    if (found == m_LightmapRanges.size())
        return LightmapIndexShift::None();
    const LightingSceneRange range = m_LightmapRanges[found];
    // Taken before the erase, which changes the number of ranges. Nothing lies behind the last
    // range, so no index has to move in that case.
    const bool wasLast = found + 1 == m_LightmapRanges.size();
    // Clamped to the list: ranges are built by this class, but the list may have been
    // replaced since.
    const size_t first = std::min<size_t>(static_cast<size_t>(std::max(range.firstIndex, 0)), m_Lightmaps.size());
    const size_t last = std::min<size_t>(first + static_cast<size_t>(std::max(range.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + last);
    m_LightmapRanges.erase(m_LightmapRanges.begin() + found);
    // AppendLightmaps adds ranges in list order, so those after the removed one are exactly the
    // ones whose lightmaps moved down.
    for (size_t i = found; i < m_LightmapRanges.size(); ++i)
        m_LightmapRanges[i].firstIndex -= range.count;
    RebuildLightmapTextureIDs();
    if (wasLast)
        return LightmapIndexShift::None();
    return {-range.count, static_cast<uint32_t>(range.firstIndex + range.count)};
}

void LightmapSettings::InitSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (!m_Lightmaps.empty())
    {
        // After a non-additive load, one range covers the whole list: 6 lightmaps give first index
        // 0 and count 6, and a scene merged later starts at 6.
        m_LightmapRanges.clear();
        m_LightmapRanges.push_back({sceneHandle, 0, static_cast<int32_t>(m_Lightmaps.size())});
    }
}

// Runs on the active settings and takes over what the newly loaded scene brought. The scene's own
// settings object is found among the loaded objects; without one there is nothing to merge.
void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, const AwakeFromLoadQueue& loadedObjects)
{
    LightmapSettings* loaded = nullptr;
    for (int32_t q = 0; q < AwakeFromLoadQueue::kQueueCount && loaded == nullptr; ++q)
    {
        for (const AwakeFromLoadQueue::Item& item : loadedObjects.GetQueue(q))
        {
            // The active settings may be in the queue themselves, and merging them into themselves
            // would double their lightmaps.
            if (item.object != nullptr && item.object != this &&
                IsDerivedFromClassID(item.classID, LightmapSettings::kClassID))
            {
                loaded = static_cast<LightmapSettings*>(item.object);
                break;
            }
        }
    }
    if (loaded == nullptr)
        return;

    const bool hasSystems = loaded->m_EnlightenSceneMapping.GetSystemCount() > 0;
    if (!loaded->m_Lightmaps.empty() || hasSystems)
    {
        // A different mode is only reported; the current one stays in force for the merged list.
        if (loaded->m_LightmapsMode != m_LightmapsMode)
            WarningString(
                FormatString("The loaded level has a different lightmaps mode than the current one. Current: %d. "
                             "Loaded: %d. Will use: %d.",
                             m_LightmapsMode, loaded->m_LightmapsMode, m_LightmapsMode));
        // Both offsets must be read before AppendLightmaps and AddScene, which enlarge what they
        // count.
        const int32_t lightmapOffset = static_cast<int32_t>(m_Lightmaps.size());
        const int32_t atlasOffset = m_EnlightenSceneMapping.GetSystemAtlasCount();
        if (lightmapOffset != 0 || atlasOffset != 0)
        {
            for (int32_t q = 0; q < AwakeFromLoadQueue::kQueueCount; ++q)
            {
                for (const AwakeFromLoadQueue::Item& item : loadedObjects.GetQueue(q))
                {
                    // Only the item's recorded IDs and its pointer value are compared here. The
                    // object itself is not touched until the map confirms that it is still the one
                    // registered under that instance ID.
                    if (item.object == nullptr || !IsDerivedFromClassID(item.classID, Renderer::kClassID) ||
                        FindObjectInMap(item.instanceID) != item.object)
                        continue;
                    if (Renderer* renderer = dynamic_cast<Renderer*>(item.object))
                    {
                        // The two indices point into separate lists, baked lightmaps and system
                        // atlases, so each has its own offset.
                        renderer->m_LightmapIndex = OffsetIndex(renderer->m_LightmapIndex, lightmapOffset);
                        renderer->m_LightmapIndexDynamic = OffsetIndex(renderer->m_LightmapIndexDynamic, atlasOffset);
                    }
                }
            }
        }
        AppendLightmaps(sceneHandle, loaded->m_Lightmaps);
        if (hasSystems)
            m_EnlightenSceneMapping.AddScene(sceneHandle, loaded->m_EnlightenSceneMapping);
    }
    if (LightProbes* probes = loaded->GetLightProbes())
    {
        // A scene without probes leaves the current reference alone; one that has them replaces
        // it, since there is a single probe asset at a time.
        if (probes->GetProbeDataCount() != 0)
            m_LightProbes = loaded->m_LightProbes;
    }
}

void LightmapSettings::OnSceneLoaded(int32_t sceneHandle, AwakeFromLoadQueue& loadedObjects, int32_t loadMode)
{
    LightmapSettings* active = FindLightmapSettings();
    if (active == nullptr)
        return;
    // The bit of value 4 is masked out first, so modes 1 and 5 both count as additive.
    if ((loadMode & ~4) == kLoadModeAdditive)
        active->MergeLoadedScene(sceneHandle, loadedObjects);
    else
        active->InitSceneRanges(sceneHandle);
    // Real-time GI loads what the scene maps from the scene's GI folder.
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->LoadSceneGI(sceneHandle);
}

void LightmapSettings::OnSceneUnloaded(int32_t sceneHandle)
{
    LightmapSettings* active = FindLightmapSettings();
    if (active == nullptr)
        return;
    EnlightenSceneMapping& mapping = active->m_EnlightenSceneMapping;
    const int32_t range = mapping.FindSceneRange(sceneHandle);
    // A scene that maps no systems has no range, and its atlas shift is then None.
    const LightmapIndexShift atlasShift = range >= 0 ? mapping.RemoveScene(range) : LightmapIndexShift::None();
    // The removals happen before any renderer is touched, because the shifts they return are what
    // the loop at the end applies.
    const LightmapIndexShift lightmapShift = active->RemoveLightmapsOfScene(sceneHandle);
    // Real-time GI lets go of what the remaining scenes no longer map.
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->SyncGIData("");
    // When neither list moved, for example because the scene was the last one in both, the search
    // through all renderers is skipped.
    if (!atlasShift.MovesAnything() && !lightmapShift.MovesAnything())
        return;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindLoadedObjectsOfClass(Renderer::kClassID, renderers, false);
    for (Object* object : renderers)
    {
        // Persistent renderers keep their indices; the shifts apply to the other loaded ones.
        if (object->IsPersistent())
            continue;
        if (Renderer* renderer = dynamic_cast<Renderer*>(object))
        {
            renderer->m_LightmapIndex = ShiftIndex(renderer->m_LightmapIndex, lightmapShift);
            renderer->m_LightmapIndexDynamic = ShiftIndex(renderer->m_LightmapIndexDynamic, atlasShift);
        }
    }
}

// Copies the merged lighting state to the settings of the scene that becomes active. Without this,
// lookups through the new settings would use its own lists, while renderers hold indices into the
// merged ones.
void LightmapSettings::OnActiveSceneChanged(LoadedScene* previous, LoadedScene* next)
{
    if (previous == nullptr || next == nullptr)
        return;
    LightmapSettings* from =
        AsLightmapSettings(LoadedScene::GetLevelGameManager(*previous, kLightmapSettingsManagerSlot));
    LightmapSettings* to = AsLightmapSettings(LoadedScene::GetLevelGameManager(*next, kLightmapSettingsManagerSlot));
    if (from == nullptr || to == nullptr)
        return;
    to->m_LightProbes = from->m_LightProbes;
    if (from != to)
    {
        to->m_Lightmaps = from->m_Lightmaps;
        // The ranges travel with the list, so that a later unload handled by the new settings
        // still finds each scene's lightmaps.
        to->m_LightmapRanges = from->m_LightmapRanges;
        to->m_EnlightenSceneMapping = from->m_EnlightenSceneMapping;
    }
    // The baked IDs can be derived again from the copied list. The real-time triples have no such
    // source here and are copied.
    to->RebuildLightmapTextureIDs();
    to->m_RealtimeLightmapTextureIDs = from->m_RealtimeLightmapTextureIDs;
}

void LightmapSettings::InitializeClass()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // The tests let this run more than once. A handler registered twice would merge an additive
    // scene twice, doubling its lightmaps and offsets.
    if (!events.sceneLoaded.IsRegistered(&OnSceneLoaded))
        events.sceneLoaded.Register(&OnSceneLoaded);
    if (!events.sceneUnloaded.IsRegistered(&OnSceneUnloaded))
        events.sceneUnloaded.Register(&OnSceneUnloaded);
    if (!events.activeSceneChanged.IsRegistered(&OnActiveSceneChanged))
        events.activeSceneChanged.Register(&OnActiveSceneChanged);
}

void LightmapSettings::CleanupClass()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoaded.Unregister(&OnSceneLoaded);
    events.sceneUnloaded.Unregister(&OnSceneUnloaded);
    events.activeSceneChanged.Unregister(&OnActiveSceneChanged);
}

// Null when the slot is empty or holds an object of another class.
LightmapSettings* FindLightmapSettings()
{
    return AsLightmapSettings(FindGameManager(kLightmapSettingsManagerSlot));
}

// The result of the search is dereferenced at once, so the settings must exist when this is
// called; FindLightmapSettings suits callers that cannot be sure.
LightmapSettings& GetLightmapSettings()
{
    return *FindLightmapSettings();
}

bool SceneHasLightProbeTetrahedra()
{
    const LightmapSettings* settings = FindLightmapSettings();
    return settings != nullptr && settings->HasLightProbeTetrahedra();
}

bool SceneHasLightProbeData()
{
    const LightmapSettings* settings = FindLightmapSettings();
    return settings != nullptr && settings->HasLightProbeData();
}

// Projects the triangle and p onto a coordinate plane and takes ratios of signed areas there. For
// a = (0, 0), b = (1, 0), c = (0, 1) and p = (0.25, 0.5) in that plane, d is 1 and the weights are
// 0.25, 0.25 and 0.5. A point outside the triangle gets a negative weight.
void ComputeTriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p,
                                float weights[3])
{
    const float nx = (b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y);
    const float ny = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    // Coordinates u, v of each point in the chosen plane, and the normal's component there.
    float pu, pv, au, av, bu, bv, cu, cv, d;
    // Dropping the axis where the normal is largest keeps the projected triangle as big as
    // possible, so the division by d loses the least precision.
    if (ax >= ay && ax >= az)
    {
        pu = p.y, pv = p.z, au = a.y, av = a.z, bu = b.y, bv = b.z, cu = c.y, cv = c.z, d = nx;
    }
    else if (ay >= ax && ay >= az)
    {
        // In the x, z plane the signed area has the opposite sign to ny, hence the minus; without
        // it the first two weights would change sign.
        pu = p.x, pv = p.z, au = a.x, av = a.z, bu = b.x, bv = b.z, cu = c.x, cv = c.z, d = -ny;
    }
    else
    {
        pu = p.x, pv = p.y, au = a.x, av = a.y, bu = b.x, bv = b.y, cu = c.x, cv = c.y, d = nz;
    }
    // A triangle without area has d = 0 and gives weights that are not finite, which
    // LightProbeData::Interpolate tests for before it blends.
    const float r = 1.0f / d;
    weights[0] = ((pu - bu) * (bv - cv) - (pv - bv) * (bu - cu)) * r;
    weights[1] = ((pu - cu) * (cv - av) - (pv - cv) * (cu - au)) * r;
    // Taking the third weight as the remainder makes the three sum to one, up to rounding.
    weights[2] = 1.0f - weights[0] - weights[1];
}
