/*
 * Runs realtime global illumination on top of the Enlighten kit: it loads baked system and probe
 * data for a scene, registers it with the kit's update manager, and once a frame sends changes in
 * materials, environment and lights before collecting the solved output. Changes are found by
 * hashing: the wanted set of hashes is compared with the registered set, and just the difference
 * is sent. SyncGIData brings data and registrations in line with the scene, while Update drives
 * the frame. The kit works through queued commands and keeps pointers into memory owned here, so
 * commands are flushed before data is unloaded. Light probes read the solved coefficients straight
 * from the manager's output array, which is withdrawn from them before it is resized or destroyed.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Containers/Hash128Text.h"
#include "Runtime/Core/Containers/SpookyHash.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
// Doubles as the module's "is running" flag: start-up returns early when it is set, and shutdown
// when it is null.
EnlightenRuntimeManager* g_Manager = nullptr;
// When set, Update flushes the kit's commands right after starting the solve instead of letting it
// run on past the frame.
bool g_SolvesWithinTheirFrame = false;

// The kit's allocations go under the GI label.
class GIKitAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char*) override
    {
        // An empty request gets no block. Alignment is raised to at least 16, so a request for 4
        // gets 16 while 64 stays 64.
        return size > 0 ? TALVO_MALLOC_ALIGNED(kMemGI, size, alignment < 16 ? 16 : alignment) : nullptr;
    }
    void Free(void* block, const char*) override { TALVO_FREE(kMemGI, block); }
};
GIKitAllocator* g_KitAllocator = nullptr;

// The same 128 bits serve as hash here and as guid in the kit, which lets a light be removed later
// from its hash alone.
Geo::GeoGuid GuidOf(const Hash128& hash)
{
    return Geo::GeoGuid::Create(hash.u64[0], hash.u64[1]);
}

// Folds the raw bytes of a value into the running hash, which is both seed and result, so the
// order of calls matters. Padding bytes would be hashed too, so pass types without padding.
template <class T>
void HashValue(Hash128& running, const T& value)
{
    SpookyHash::Hash128(&value, sizeof(T), running);
}

// Turns a value into whole thousandths so that tiny float noise does not change a hash: 1.0 and
// 1.0001 both give 1000, while 1.002 gives 1002.
int32_t Quantise(float value)
{
    return static_cast<int32_t>(value * 1000.0f + 0.5f);
}

// Falls back to default settings when the scene has no lightmap settings, so callers never deal
// with null.
const GISettings& CurrentGISettings()
{
    static const GISettings kDefaults;
    const LightmapSettings* settings = FindLightmapSettings();
    return settings != nullptr ? settings->GetGISettings() : kDefaults;
}

// With realtime lightmaps on, mode 0 is always realtime; another mode counts as realtime only
// while baked lightmaps are off. With realtime lightmaps off the answer is false whatever the
// mode.
bool IsEnvironmentRealtime(const GISettings& settings)
{
    return settings.m_EnableRealtimeLightmaps &&
           (settings.m_EnvironmentLightingMode == 0 || !settings.m_EnableBakedLightmaps);
}

// Null when the light has no game object; callers then fall back to a default direction or
// position.
Transform* TransformOf(const Light& light)
{
    GameObject* go = light.GetGameObjectPtr();
    return go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
}

// Goes through the global pointer rather than a captured one, so a call after shutdown does
// nothing.
void FrameUpdateHook()
{
    if (g_Manager != nullptr)
        g_Manager->Update();
}

void ShutdownCallback()
{
    ShutdownEnlightenModule();
}

// Started by the start-up registry; the engine's first clean-up list (or the registry's
// clean-up, whichever comes first) shuts it down.
InitCleanupRegistration s_EnlightenRegistration(&InitializeEnlightenModule, [](void*) { ShutdownEnlightenModule(); },
                                                0);
} // namespace

// ---- Module -------------------------------------------------------------------------------------------

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return g_Manager;
}

bool IsGIAvailable()
{
    return g_Manager != nullptr;
}

// A second call while the manager exists does nothing. The allocator is installed before the
// manager is created, so that kit allocations made by the manager already go through it.
void InitializeEnlightenModule(void*)
{
    if (g_Manager != nullptr)
        return;
    g_KitAllocator = TALVO_NEW(GIKitAllocator, kMemGI)();
    Geo::SetMemoryAllocator(g_KitAllocator);
    g_Manager = TALVO_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(g_Manager);
    GetEngineEventCallbacks().event13.Register(&ShutdownCallback);
    // The solve runs once a frame after the particles and before skinning.
    GetPlayerLoopHooks().giUpdate = &FrameUpdateHook;
}

// Undoes the start-up in reverse. It can be reached from the event callback and from the
// registry's clean-up, and the second arrival returns at the null check.
void ShutdownEnlightenModule()
{
    if (g_Manager == nullptr)
        return;
    GetEngineEventCallbacks().event13.Unregister(&ShutdownCallback);
    // The hook and the interface pointer are cleared only if they are still ours, so a replacement
    // set by someone else survives.
    if (GetPlayerLoopHooks().giUpdate == &FrameUpdateHook)
        GetPlayerLoopHooks().giUpdate = nullptr;
    if (GetIEnlighten() == g_Manager)
        SetIEnlighten(nullptr);
    // The manager goes before the allocator because its destructor releases kit objects, whose
    // memory is returned through that allocator.
    TALVO_DELETE(g_Manager, kMemGI);
    g_Manager = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    TALVO_DELETE(g_KitAllocator, kMemGI);
    g_KitAllocator = nullptr;
}

void EnlightenFrameUpdate()
{
    FrameUpdateHook();
}

void SetGISolvesWithinTheirFrame(bool within)
{
    g_SolvesWithinTheirFrame = within;
}

// ---- Manager ------------------------------------------------------------------------------------------

EnlightenRuntimeManager::EnlightenRuntimeManager()
{
    // At least one processor is assumed, so the thread count is never worked out from zero.
    m_ProcessorCount = std::max(1, GetMachineProcessorCount());
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // No light probe may keep reading the output array once it is gone.
    HandProbeOutputTo(nullptr);
    // Clear still needs the update manager to process removals, so it runs before the manager is
    // stopped and released.
    Clear();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // Records still in use when cleared are gone with their systems now.
    for (auto& entry : m_Atlases)
        ReleaseAtlasTextures(*entry.second);
    m_Atlases.clear();
    // The environment buffer and the falloff table go last: their addresses were handed to the
    // kit, so the update manager has to be gone first.
    TALVO_FREE(kMemGI, m_EnvironmentBuffer);
    m_EnvironmentBuffer = nullptr;
    TALVO_DELETE(m_FalloffTable, kMemGI);
    m_FalloffTable = nullptr;
}

// Takes a percentage of the processors, rounded down and never below one: 8 processors at 25 give
// 2, 6 at 25 give 1.5 and so 1, and a usage of 150 is clamped to 100.
int32_t EnlightenRuntimeManager::ComputeWorkerThreadCount(int32_t processorCount, int32_t runtimeCPUUsage)
{
    const float share = std::clamp(static_cast<float>(runtimeCPUUsage) / 100.0f, 0.0f, 1.0f);
    int32_t count = static_cast<int32_t>(static_cast<float>(processorCount) * share);
    count = std::min(count, processorCount);
    return count < 2 ? 1 : count;
}

// Puts a "GI" folder beside the scene file and drops the extension: "Levels/Cave.unity" gives
// "Levels/GI/Cave", and "Cave.unity" gives "GI/Cave". Just the last dot of the file name counts,
// so dots in folder names are left alone. Null is treated as an empty path.
EngineString EnlightenRuntimeManager::GetGIFolderOfScenePath(const char* scenePath)
{
    std::string path(scenePath != nullptr ? scenePath : "");
    const size_t slash = path.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::string folder = parent.empty() ? std::string("GI/") + name : parent + "/GI/" + name;
    return EngineString(folder.c_str());
}

// Maps a kit guid back to the hash its data is stored under. An unregistered guid gives the
// default hash.
Hash128 EnlightenRuntimeManager::GetSystemDataHash(const Geo::GeoGuid& guid) const
{
    auto found = m_GuidToHash.find(guid);
    return found != m_GuidToHash.end() ? found->second : Hash128();
}

// Built on first use and then kept, since light records carry a pointer to it.
const float* EnlightenRuntimeManager::GetFalloffTable()
{
    if (m_FalloffTable == nullptr)
    {
        m_FalloffTable = TALVO_NEW(GIFalloffTable, kMemGI)();
        Enlighten::InitialiseFalloffTable(m_FalloffTable->values);
        // Entries 2 to 14 are replaced by the engine's own attenuation, and the rest stay as the
        // kit set them. The sample point falls as k rises: k = 2 samples 13/28, about 0.464, and k
        // = 14 samples 1/196, about 0.005.
        for (int k = 2; k <= 14; ++k)
            m_FalloffTable->values[k] =
                LightAttenuationForRange(static_cast<float>(15 - k) / (14.0f * static_cast<float>(k)), 1.0f);
    }
    return m_FalloffTable->values;
}

// Keeps the queue sorted and free of duplicates, so a system asked for several times in a frame is
// handled once. Adding 3 to {2, 5} gives {2, 3, 5}; adding 5 changes nothing.
void EnlightenRuntimeManager::QueuePending(std::vector<Geo::GeoGuid>& queue, const Geo::GeoGuid& guid)
{
    auto at = std::lower_bound(queue.begin(), queue.end(), guid);
    if (at == queue.end() || *at != guid)
        queue.insert(at, guid);
}

// Writes the colour into the renderer's system at once and queues that system, so the next Update
// that gets as far as the albedo queue sends it to the kit. Returns false when the renderer has no
// system, or when the system's data is not loaded.
bool EnlightenRuntimeManager::SetRendererEmission(Object& renderer, const float color[4])
{
    LightmapSettings* settings = FindLightmapSettings();
    if (settings == nullptr)
        return false;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.FindRendererInformation(renderer.GetInstanceID());
    // The system id indexes the mapping's list below, so it is range checked first.
    if (record == nullptr || record->systemId < 0 || record->systemId >= mapping.GetSystemCount())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[record->systemId];
    RadiosityData* data = m_RadiosityData.FindSystemData(system.radiositySystemHash);
    if (!SetSystemMaterialEmission(record->instanceHash, data, color))
        return false;
    // Two hashes are in play: data is stored under the radiosity system hash, while the queues
    // hold guids. The input system hash must equal the guid the kit reports for the system, or
    // GetSystemDataHash will not find it.
    QueuePending(m_PendingAlbedoSystems, GuidOf(system.inputSystemHash));
    return true;
}

// Only queues the system; the materials are read when Update empties the queue. False means the
// renderer belongs to no known system.
bool EnlightenRuntimeManager::UpdateRendererMaterials(int32_t rendererInstanceID)
{
    LightmapSettings* settings = FindLightmapSettings();
    if (settings == nullptr)
        return false;
    const Hash128 hash = settings->GetEnlightenSceneMapping().GetInputSystemHashOfRenderer(rendererInstanceID);
    if (!hash.IsValid())
        return false;
    QueuePending(m_PendingMaterialSystems, GuidOf(hash));
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const auto& entry : m_SystemsByGuid)
        QueuePending(m_PendingMaterialSystems, entry.first);
}

// Finds the scene's path and syncs to the GI folder beside it. A build index of -1 means the path
// comes from the scene itself; otherwise it is looked up in the build's scene list.
void EnlightenRuntimeManager::LoadSceneGI(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    LoadedScene* scene = scenes != nullptr ? scenes->FindScene(sceneHandle) : nullptr;
    if (scene == nullptr)
        return;
    EngineString path;
    const int32_t buildIndex = scene->GetBuildIndex();
    if (buildIndex == -1)
        path = scene->GetPath();
    else if (BuildSettings* build = GetBuildSettingsPtr())
    {
        const auto& list = build->GetScenes();
        if (buildIndex >= 0 && static_cast<size_t>(buildIndex) < list.size())
            path = list[static_cast<size_t>(buildIndex)];
    }
    SyncGIData(GetGIFolderOfScenePath(path.c_str()).c_str());
}

// Copies the lightmap settings to the kit when one of them changed. Force is for a newly created
// update manager, which has received no parameters yet although the cached ones may look current.
void EnlightenRuntimeManager::PushParameters(bool force)
{
    float bounce = 1.0f, indirect = 1.0f, coherence = 1.0f;
    if (const LightmapSettings* settings = FindLightmapSettings())
    {
        bounce = settings->GetGISettings().m_BounceScale;
        indirect = settings->GetGISettings().m_IndirectOutputScale;
        coherence = settings->GetGISettings().m_TemporalCoherenceThreshold;
    }
    // Exact float comparison works here because the cached values are plain copies of the
    // settings, not results of arithmetic.
    if (!force && bounce == m_UpdateParameters.m_BounceScale && indirect == m_UpdateParameters.m_IndirectOutputScale &&
        coherence == m_UpdateParameters.m_TemporalCoherenceThreshold && !m_ParametersDirty &&
        m_UpdateParameters.m_MaxUpdatesInFlight == 2)
        return;
    m_UpdateParameters.m_FixedValue = 0.2f;
    m_ParametersDirty = false;
    m_UpdateParameters.m_BounceScale = bounce;
    m_UpdateParameters.m_IndirectOutputScale = indirect;
    m_UpdateParameters.m_TemporalCoherenceThreshold = coherence;
    // Update reads this limit back to decide whether to skip a frame.
    m_UpdateParameters.m_MaxUpdatesInFlight = 2;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetUpdateParameters(m_UpdateParameters);
        m_UpdateManager->SetSystemsToUpdate(-1);
    }
}

// Builds a fresh update manager, replacing a running one, and registers the loaded data with it
// again. Update calls this when the number of worker threads has to change, since that number is
// fixed when the manager is created.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    // Without release, the loaded data stays in memory, so RegisterLoadedData below can register
    // it again without reading files.
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->Stop();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // The new manager knows no lights and no environment. Forgetting what the old one was sent
    // makes the next comparison see everything as changed and send it again.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    const LightmapSettings* settings = FindLightmapSettings();
    // A scene without lightmap settings uses 25 percent of the processors. Update works out the
    // count with the same default; if the two differed, the manager would be rebuilt every frame.
    m_WorkerThreadCount =
        ComputeWorkerThreadCount(m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = &m_TextureAllocator;
    properties.m_IrradianceOutputFormat = 6;
    properties.m_CubemapOutputFormat = 6;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = 1;
    properties.m_CubeMapFormat = 4;
    properties.m_CubeMapSetting = 0;
    properties.m_ThreadGroup = HLRTThreadGroup::Create(m_WorkerThreadCount);
    properties.m_WorkerThreadAffinity = -1;
    m_UpdateManager = HLRTManager::Create(properties);
    PushParameters(true);
    RegisterLoadedData();
}

// Syncing to an empty set removes whatever is registered. Release decides whether the data is
// unloaded as well.
void EnlightenRuntimeManager::RemoveAll(bool release)
{
    SortedHashSet<Hash128> none;
    SyncSystems(none, release);
    SyncProbeSets(none, release);
}

// Makes the registered sets match what is loaded. When they already do, both syncs return at once,
// so repeated calls cost little.
void EnlightenRuntimeManager::RegisterLoadedData()
{
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    SyncSystems(m_RadiosityData.GetLoadedSystems(), true);
    SyncProbeSets(m_RadiosityData.GetLoadedProbeSets(), true);
}

// Makes the kit's systems match the desired set. Removals come first, then additions. An addition
// that fails is left out of m_SystemSet, so the sets still differ and the next sync tries it
// again.
void EnlightenRuntimeManager::SyncSystems(const SortedHashSet<Hash128>& desired, bool release)
{
    if (m_SystemSet.SameContent(desired))
        return;
    std::vector<Hash128> added;
    std::vector<GuidEntry> removed;
    DiffSortedSets(desired, m_SystemSet, added, removed);
    // The removed entries are copies, so taking them out of the set inside the loop does not
    // disturb the iteration.
    for (const GuidEntry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(entry.guid);
        m_GuidToHash.erase(entry.guid);
        m_SystemsByGuid.erase(entry.guid);
        m_SystemSet.Remove(entry.hash);
    }
    bool changed = !removed.empty();
    for (const Hash128& hash : added)
    {
        const EngineString digits = Hash128ToString(hash);
        RadiosityData* data = m_RadiosityData.FindSystemData(hash);
        // The core is the part a system cannot be created without, so a missing one skips just
        // this hash and the others still go in.
        if (data == nullptr || data->systemCore == nullptr)
        {
            WarningString(FormatString("Error adding Enlighten system data: %s. RadiosityData is missing.", digits.c_str()));
            continue;
        }
        if (m_UpdateManager == nullptr)
            continue;
        Enlighten::CpuSystem* system =
            m_UpdateManager->CreateSystem(data->systemCore, data->inputWorkspace, data->visibilityData, 1);
        if (system == nullptr)
        {
            ErrorString(FormatString("Error adding Enlighten system %s: Failed to allocate system.", digits.c_str()));
            continue;
        }
        // Read before AddSystem because the failure path needs it to remove the system, and the
        // success path uses it as the key of the maps.
        const Geo::GeoGuid guid = system->GetGuid();
        if (!m_UpdateManager->AddSystem(system))
        {
            m_UpdateManager->RemoveSystem(guid);
            ErrorString(
                FormatString("Error adding Enlighten system %s: Failed to add system to manager.", digits.c_str()));
            continue;
        }
        // Ties the system to the manager's single environment guid, so later environment changes
        // reach it without a new command per system.
        m_UpdateManager->EnqueueCommand(Enlighten::SetParameterCommand<Enlighten::BaseSystem, Geo::GeoGuid>(
            guid, &Enlighten::BaseSystem::SetEnvironment, m_EnvironmentGuid));
        m_SystemSet.Add(GuidEntry{hash, guid});
        // An unchecked cast: the systems made by this update manager must be of type
        // AtlasedSystem, because UploadOutputs calls CopyFinishedOutputs on them.
        m_SystemsByGuid[guid] = static_cast<AtlasedSystem*>(system);
        m_GuidToHash[guid] = hash;
        // A new system has no albedo in the kit yet. Queueing its materials makes the next Update
        // fill and send it.
        QueuePending(m_PendingMaterialSystems, guid);
        changed = true;
    }
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->SetSystemsToUpdate(-1);
    // The data is unloaded last, after a flush, because queued commands or a running solve may
    // still refer to it.
    if (release && !removed.empty())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        for (const GuidEntry& entry : removed)
            m_RadiosityData.UnloadSystem(entry.hash);
    }
}

// Follows the same pattern as SyncSystems, but a probe set also needs a place in the output array.
// m_ProbeSHOutput and the probe mapping must therefore be up to date before this runs with sets to
// add.
void EnlightenRuntimeManager::SyncProbeSets(const SortedHashSet<Hash128>& desired, bool release)
{
    if (m_ProbeSetSet.SameContent(desired))
        return;
    std::vector<Hash128> added;
    std::vector<GuidEntry> removed;
    DiffSortedSets(desired, m_ProbeSetSet, added, removed);
    for (const GuidEntry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(entry.guid);
        m_GuidToHash.erase(entry.guid);
        m_ProbeSetsByGuid.erase(entry.guid);
        m_ProbeSetSet.Remove(entry.hash);
    }
    bool changed = !removed.empty();
    for (const Hash128& hash : added)
    {
        const EngineString digits = Hash128ToString(hash);
        ProbeSetData* data = m_RadiosityData.FindProbeSetData(hash);
        if (data == nullptr || data->core == nullptr || data->positions == nullptr)
        {
            WarningString(FormatString("Error adding Enlighten probeset %s: Data not available.", digits.c_str()));
            continue;
        }
        // The hashes and first probe indices are parallel arrays, so the position found here
        // indexes both. A set the scene's light probes do not know is skipped without a message.
        auto mapped = std::find(m_ProbeMappingHashes.begin(), m_ProbeMappingHashes.end(), hash);
        if (mapped == m_ProbeMappingHashes.end() || m_UpdateManager == nullptr)
            continue;
        const int32_t first = m_ProbeMapping[static_cast<size_t>(mapped - m_ProbeMappingHashes.begin())];
        const size_t probeCount = data->positions->GetCount();
        // The whole range must fit, because the kit writes there directly. A set of 8 probes
        // starting at 10 needs at least 18 records.
        if (first < 0 || static_cast<size_t>(first) + probeCount > m_ProbeSHOutput.size())
            continue;
        static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "the kit writes 27 floats a probe");
        // The kit receives an address inside m_ProbeSHOutput, so the array must not be resized
        // while a probe set is registered. SyncGIData removes the sets before it does so.
        Enlighten::BaseProbeSet* probeSet = m_UpdateManager->CreateProbeSet(
            data->core, data->positions->values.data(), data->positions->GetCount(), 9,
            reinterpret_cast<float*>(m_ProbeSHOutput.data() + first));
        if (probeSet == nullptr)
        {
            ErrorString(
                FormatString("Error adding Enlighten probe set: Failed to allocate probe set %s.", digits.c_str()));
            continue;
        }
        const Geo::GeoGuid guid = probeSet->GetGuid();
        // On failure the set is destroyed through its pointer, as the manager did not take it in.
        if (!m_UpdateManager->AddProbeSet(probeSet))
        {
            m_UpdateManager->DestroyProbeSet(probeSet);
            ErrorString(FormatString(
                "Error adding Enlighten probe set: Failed to add probe set %s to update manager.", digits.c_str()));
            continue;
        }
        m_UpdateManager->EnqueueCommand(Enlighten::SetParameterCommand<Enlighten::BaseProbeSet, Geo::GeoGuid>(
            guid, &Enlighten::BaseProbeSet::SetEnvironment, m_EnvironmentGuid));
        m_ProbeSetsByGuid[guid] = probeSet;
        m_GuidToHash[guid] = hash;
        m_ProbeSetSet.Add(GuidEntry{hash, guid});
        changed = true;
    }
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->SetSystemsToUpdate(-1);
    if (release && !removed.empty())
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        for (const GuidEntry& entry : removed)
            m_RadiosityData.UnloadProbeSet(entry.hash);
    }
}

// Brings loaded data, kit registrations, probe output and renderer textures in line with the
// current scene. The order matters: load the files, size the output array, rebuild the probe
// mapping, register, drop what is no longer wanted, then publish. A null folder is treated as
// empty.
void EnlightenRuntimeManager::SyncGIData(const char* folder)
{
    if (folder == nullptr)
        folder = "";
    // Pending commands may refer to data or output locations that change below, so they are
    // finished first.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    LightmapSettings* settings = FindLightmapSettings();
    SortedHashSet<Hash128> desiredSystems;
    SortedHashSet<Hash128> desiredProbeSets;
    if (settings != nullptr)
    {
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (const EnlightenSystemInformation& system : mapping.GetSystems())
            desiredSystems.Add(system.radiositySystemHash);
        for (const Hash128& hash : mapping.GetProbesets())
            desiredProbeSets.Add(hash);
    }
    LightProbeData* probes = GetSceneLightProbes();
    // Must precede the FindProbeSetFirstProbe calls below, which read this mapping.
    if (probes != nullptr)
        probes->RebuildProbeSetMapping();

    // Nothing can be read from an empty folder: an unload only removes.
    if (folder[0] != '\0')
    {
        for (const Hash128& hash : desiredSystems.Sorted())
        {
            // Data that is already loaded is kept, so syncing the same scene twice reads no system
            // files the second time.
            if (m_RadiosityData.FindSystemData(hash) != nullptr)
                continue;
            bool ok = m_RadiosityData.LoadInputWorkspace(folder, hash);
            // The call stands left of "&& ok", so each part is still attempted after an earlier
            // one failed.
            ok = m_RadiosityData.LoadVisibilityData(folder, hash) && ok;
            ok = m_RadiosityData.LoadSystemCore(folder, hash) && ok;
            ok = m_RadiosityData.LoadMaterialData(folder, hash) && ok;
            if (!ok)
                ErrorString(FormatString("Failed loading Enlighten system data for hash: 0x%s",
                                         Hash128ToString(hash).c_str()));
        }
        for (const Hash128& hash : desiredProbeSets.Sorted())
        {
            if (m_RadiosityData.FindProbeSetData(hash) == nullptr)
                m_RadiosityData.LoadProbeSet(folder, hash);
        }
    }

    // The output array has one record per light probe of the scene.
    const size_t probeCount = probes != nullptr ? static_cast<size_t>(std::max(probes->GetProbeCount(), 0)) : 0;
    SortedHashSet<Hash128> loadedProbeSets = m_RadiosityData.GetLoadedProbeSets();
    // Rebuilt when the number of probes changed or the loaded probe sets are not exactly the
    // wanted ones.
    if (probeCount != m_ProbeSHOutput.size() || !desiredProbeSets.SameContent(loadedProbeSets))
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        // Probe sets keep output locations in the array: register them again around it,
        // and no light probe reads it while it moves.
        HandProbeOutputTo(nullptr);
        SortedHashSet<Hash128> none;
        // Only the registrations are dropped; the probe data stays loaded and is registered again
        // further down.
        SyncProbeSets(none, false);
        m_ProbeSHOutput.assign(probeCount, SphericalHarmonicsL2());
    }
    // SyncProbeSets looks up output positions here, so the mapping must be rebuilt before the sets
    // are registered.
    m_ProbeMapping.clear();
    m_ProbeMappingHashes.clear();
    if (probes != nullptr)
    {
        for (const Hash128& hash : desiredProbeSets.Sorted())
        {
            const int32_t first = probes->FindProbeSetFirstProbe(hash);
            // A negative index means the light probes do not contain this set. It gets no mapping,
            // and SyncProbeSets then passes over it.
            if (first < 0)
                continue;
            m_ProbeMappingHashes.push_back(hash);
            m_ProbeMapping.push_back(first);
        }
    }

    // Creating the manager registers loaded data straight away, which is why it waits until files,
    // output array and mapping are ready.
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();
    SyncSystems(desiredSystems, true);
    SyncProbeSets(desiredProbeSets, true);
    m_RadiosityData.CommitNewData();
    // The syncs above unload just what had been registered. This also drops data that was loaded
    // but never made it into the kit.
    m_RadiosityData.RemoveSystemsNotIn(desiredSystems);
    m_RadiosityData.RemoveProbeSetsNotIn(desiredProbeSets);
    RegisterLoadedData();
    // Given back last, once the array has its final size and the probe sets write to it.
    HandProbeOutputTo(probes);

    // Publish the atlases' textures to the renderers.
    if (settings == nullptr)
        return;
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::vector<LightmapTextureIDTriple> triples;
    // One triple is added per atlas, even for an atlas without a valid system, so positions in the
    // list match atlas indices. Slots without a texture stay black.
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        LightmapTextureIDTriple triple;
        for (TextureID& id : triple.ids)
            id = GetBlackTextureID();
        if (atlas.firstSystemId >= 0 && atlas.firstSystemId < mapping.GetSystemCount())
        {
            // The first system stands for the whole atlas, since the textures belong to the atlas
            // record and not to one system.
            const EnlightenSystemInformation& system = mapping.GetSystems()[atlas.firstSystemId];
            for (int32_t i = 0; i < 3; ++i)
            {
                // Just a missing first texture is reported; the other two quietly stay black.
                if (Texture2D* texture = GetSystemAtlasTexture(system.radiositySystemHash, i))
                    triple.ids[i] = texture->GetTextureID();
                else if (i == 0)
                    WarningString(FormatString("GI output for inputsystem: %s (%s) is missing.",
                                               Hash128ToString(system.inputSystemHash).c_str(),
                                               Hash128ToString(system.radiositySystemHash).c_str()));
            }
        }
        triples.push_back(triple);
    }
    settings->SetRealtimeLightmapTextureIDs(triples.data(), static_cast<int32_t>(triples.size()));
}

// Goes from data hash to guid, to system, to its atlas, and then looks the texture up by instance
// ID. Null if a step fails, which includes an index outside 0 to 2.
Texture2D* EnlightenRuntimeManager::GetSystemAtlasTexture(const Hash128& radiositySystemHash, int32_t index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    const GuidEntry* entry = m_SystemSet.Find(radiositySystemHash);
    if (entry == nullptr)
        return nullptr;
    auto system = m_SystemsByGuid.find(entry->guid);
    if (system == m_SystemsByGuid.end() || system->second->GetAtlas() == nullptr)
        return nullptr;
    const int32_t id = system->second->GetAtlas()->textures[index];
    return id != 0 ? dynamic_cast<Texture2D*>(FindObjectInMap(id)) : nullptr;
}

// Gives a value that changes when the texture's content may have changed, so callers can compare
// hashes instead of pixels. The counters are shared by the systems: an albedo update of one system
// changes the albedo and emission hashes of the others too. Other types depend on guid and type
// alone.
Hash128 EnlightenRuntimeManager::GetSystemTextureHash(const Geo::GeoGuid& guid, int32_t type) const
{
    Hash128 running(guid.A, guid.B);
    HashValue(running, type);
    if (type == kGITextureAlbedo || type == kGITextureEmission)
        HashValue(running, m_AlbedoUpdateCount);
    else if (type == kGITextureIrradiance || type == kGITextureDirectionality || type == kGITextureInputLighting)
        HashValue(running, m_OutputUpdateCount);
    return running;
}

// Queues a command that points the kit at the system's albedo and emission buffers. The record
// holds addresses, not copies, so the data has to stay loaded until the command has run. Returns
// false if a buffer is missing.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Geo::GeoGuid& guid)
{
    RadiosityData* data = m_RadiosityData.FindSystemData(GetSystemDataHash(guid));
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emission = data->GetEmissionBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emission == nullptr || workspace == nullptr || data->materialData == nullptr)
        return false;
    const Enlighten::SystemAlbedoData record{nullptr, nullptr, albedo, emission, nullptr, 1};
    m_UpdateManager->EnqueueCommand(Enlighten::SetParameterCommand<Enlighten::BaseSystem, Enlighten::SystemAlbedoData>(
        guid, &Enlighten::BaseSystem::SetAlbedo, record));
    return true;
}

// One frame of work: adjust the thread count, gather changes, start a solve, then upload finished
// output. It does nothing while realtime lightmaps are off or before the first SyncGIData has
// created a manager.
void EnlightenRuntimeManager::Update()
{
    if (!CurrentGISettings().m_EnableRealtimeLightmaps || m_UpdateManager == nullptr)
        return;
    const LightmapSettings* settings = FindLightmapSettings();
    const int32_t threads =
        ComputeWorkerThreadCount(m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : 25);
    if (threads != m_WorkerThreadCount)
        CreateUpdateManager();
    // With two solves already under way the frame is skipped. The queues are left as they are, so
    // the changes go out in a later frame.
    if (m_UpdateManager->GetNumUpdatesInFlight() >= m_UpdateParameters.m_MaxUpdatesInFlight)
        return;

    std::vector<Geo::GeoGuid> materials;
    // Swapped into a local list, so a system queued during the loop waits for the next frame and
    // does not disturb the iteration.
    materials.swap(m_PendingMaterialSystems);
    for (const Geo::GeoGuid& guid : materials)
    {
        // A true result moves the system on to the albedo queue, which is emptied further down in
        // this same call.
        if (UpdateSystemAlbedoAndEmission(guid, CurrentGISettings().m_EnableRealtimeLightmaps, false))
            QueuePending(m_PendingAlbedoSystems, guid);
    }

    UpdateEnvironment();
    UpdateLights();
    PushParameters(false);

    if (!m_PendingAlbedoSystems.empty())
    {
        for (const Geo::GeoGuid& guid : m_PendingAlbedoSystems)
        {
            // A failed system is reported but not kept: the queue is cleared after the loop, and
            // the system has to be queued again to get another attempt.
            if (!IssueAlbedoUpdate(guid))
                ErrorString("Failed to issue albedo update.");
        }
        // Goes up once per batch, however many systems were in it; GetSystemTextureHash mixes it
        // in.
        ++m_AlbedoUpdateCount;
        m_PendingAlbedoSystems.clear();
    }

    m_UpdateManager->Update();
    if (g_SolvesWithinTheirFrame)
        m_UpdateManager->FlushCommands();
    ++m_UpdateCount;
    UploadOutputs();

    // Atlas records are released here once no system uses them and nothing is pending. The loop
    // steps forward by hand because erase already returns the next entry.
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        if (it->second->useCount.load() == 0 && it->second->pendingCount == 0)
        {
            ReleaseAtlasTextures(*it->second);
            it = m_Atlases.erase(it);
        }
        else
            ++it;
    }
}

void EnlightenRuntimeManager::UploadOutputs()
{
    // The kit may be solving again already: what is uploaded is the last finished solve,
    // copied into the atlas images here.
    for (auto& entry : m_SystemsByGuid)
        entry.second->CopyFinishedOutputs();
    bool uploaded = false;
    for (auto& entry : m_Atlases)
    {
        SystemAtlasTextures& record = *entry.second;
        for (int32_t i = 0; i < 3; ++i)
        {
            // Reads and clears the mark in one atomic step, so a mark set after this moment is
            // kept for the next frame rather than lost.
            if (record.changed[i].exchange(0) == 0)
                continue;
            // Looked up by instance ID, so a texture that no longer exists gives null and is
            // skipped.
            Texture2D* texture =
                record.textures[i] != 0 ? dynamic_cast<Texture2D*>(FindObjectInMap(record.textures[i])) : nullptr;
            if (texture == nullptr)
                continue;
            texture->UploadTexture(false);
            uploaded = true;
        }
    }
    // TakeOutputUpdated stands left of the "or", so it is called for every probe set. The other
    // way round, the first true would skip the rest and leave their marks standing.
    bool probeOutput = false;
    for (auto& entry : m_ProbeSetsByGuid)
        probeOutput = entry.second->TakeOutputUpdated() || probeOutput;
    // The scene's light probes read the solved coefficients from the output array.
    if (probeOutput)
        HandProbeOutputTo(GetSceneLightProbes());
    // Counts texture uploads only; new probe output alone does not change the texture hashes.
    if (uploaded)
        ++m_OutputUpdateCount;
}

// Lets at most one light probe object read the output array, and remembers it by instance ID. A
// different or null argument first takes the array away from the previous holder. Passing the
// current holder again just hands over the same array once more.
void EnlightenRuntimeManager::HandProbeOutputTo(LightProbeData* probes)
{
    if (m_ProbeOutputHolder != 0 && (probes == nullptr || probes->GetInstanceID() != m_ProbeOutputHolder))
    {
        // The previous holder may have been destroyed meanwhile; the lookup by ID then gives null
        // and there is nothing to take back.
        if (LightProbeData* previous = dynamic_cast<LightProbeData*>(FindObjectInMap(m_ProbeOutputHolder)))
            previous->SetRealtimeCoefficients(nullptr);
        m_ProbeOutputHolder = 0;
    }
    if (probes == nullptr)
        return;
    // An array of another size is refused (the probes keep none).
    if (probes->SetRealtimeCoefficients(&m_ProbeSHOutput))
        m_ProbeOutputHolder = probes->GetInstanceID();
    else
        probes->SetRealtimeCoefficients(nullptr);
}

// Returns to an empty state but keeps the update manager, so a later sync can use it again.
void EnlightenRuntimeManager::Clear()
{
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
    {
        // One more update and a flush carry the removals through, which lets systems give up their
        // atlases before the use counts are read below.
        m_UpdateManager->Update();
        m_UpdateManager->FlushCommands();
    }
    m_PendingMaterialSystems.clear();
    m_PendingAlbedoSystems.clear();
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        // A record whose systems the kit still holds keeps its textures until they go.
        if (it->second->useCount.load() > 0)
        {
            ++it;
            continue;
        }
        ReleaseAtlasTextures(*it->second);
        it = m_Atlases.erase(it);
    }
    // Forgotten so that the next Update sends lights and environment again in full.
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    m_RadiosityData.UnloadAll();
}

// ---- Change detection ---------------------------------------------------------------------------------

namespace
{
void HashSunDirection(Hash128& running, const RenderSettings& settings)
{
    // The direction used when there is no sun or the sun has no transform; it keeps the hash
    // stable in that case.
    Vector3f forward(0.0f, 0.0f, -1.0f);
    if (Light* sun = settings.GetSun())
    {
        if (Transform* transform = TransformOf(*sun))
            forward = transform->GetLocalToWorldMatrixNoScale().GetAxisZ();
    }
    Hash128 sunHash;
    const int32_t quantised[3] = {Quantise(forward.x), Quantise(forward.y), Quantise(forward.z)};
    // Hashed on its own first, then folded in as one value. The thousandth steps keep tiny sun
    // movements from refilling the environment.
    SpookyHash::Hash128(quantised, sizeof(quantised), sunHash);
    HashValue(running, sunHash);
}

// Intensity is applied before the conversion to linear space, so a colour of 0.5 at intensity 2
// hashes as the linear value of 1.0. Alpha is scaled but not converted.
void HashLinearColour(Hash128& running, const ColorRGBAf& colour, float intensity)
{
    const float values[4] = {GammaToLinearSpace(colour.r * intensity), GammaToLinearSpace(colour.g * intensity),
                             GammaToLinearSpace(colour.b * intensity), colour.a * intensity};
    SpookyHash::Hash128(values, sizeof(values), running);
}
} // namespace

// Sums up the inputs that shape the ambient environment. The default hash means there should be
// none: the environment is not realtime, there are no render settings, or the intensity is not
// above zero.
Hash128 ComputeEnvironmentHash()
{
    if (!IsEnvironmentRealtime(CurrentGISettings()))
        return Hash128();
    const RenderSettings* settings = FindRenderSettings();
    // Written as a negated comparison so that a NaN intensity is turned away too.
    if (settings == nullptr || !(settings->m_AmbientIntensity > 0.0f))
        return Hash128();
    const float intensity = settings->m_AmbientIntensity;
    const int32_t linear = GetActiveColorSpace() == 1 ? 1 : 0;
    const int32_t kConstant = 0xC02C18A;
    Hash128 running;
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox && settings->GetSkyboxMaterial() != nullptr)
    {
        // The skybox's colours and textures, not its identity: an edited skybox refills.
        running = ComputeMaterialHash(*settings->GetSkyboxMaterial());
        HashSunDirection(running, *settings);
        HashValue(running, linear);
    }
    else if (settings->m_AmbientMode == 1)
    {
        HashLinearColour(running, settings->m_AmbientSkyColor, intensity);
        HashLinearColour(running, settings->m_AmbientEquatorColor, intensity);
        HashLinearColour(running, settings->m_AmbientGroundColor, intensity);
        HashValue(running, linear);
    }
    else
    {
        const ColorRGBAf& sky = settings->m_AmbientSkyColor;
        // A black sky adds no colour to the hash, but intensity and the constant are still mixed
        // in below, so the result does not stay at its default.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
        {
            HashLinearColour(running, sky, intensity);
            HashValue(running, linear);
        }
    }
    HashValue(running, intensity);
    HashValue(running, kConstant);
    return running;
}

// Refills and sends the environment when its hash changed; an unchanged hash returns without
// touching the kit. Update has already checked that the update manager exists.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 hash = ComputeEnvironmentHash();
    if (hash == m_EnvironmentHash)
        return;
    if (hash.IsValid())
    {
        // In bytes: a resolution of 8 needs 8 * 8 * 96 = 6144. The buffer is reallocated only when
        // this size changes.
        const size_t size = static_cast<size_t>(m_EnvironmentResolution) * m_EnvironmentResolution * 96;
        if (m_EnvironmentBufferSize != size)
        {
            TALVO_FREE(kMemGI, m_EnvironmentBuffer);
            m_EnvironmentBuffer = static_cast<float*>(TALVO_MALLOC_ALIGNED(kMemGI, size, 16));
            // A failed allocation records size 0, so the next change of environment tries to
            // allocate again.
            m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? size : 0;
        }
        if (FillEnvironmentBuffer(m_EnvironmentResolution, m_EnvironmentBuffer))
            m_UpdateManager->SetEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentBuffer);
        else
            m_UpdateManager->RemoveEnvironment(m_EnvironmentGuid);
    }
    else
    {
        m_UpdateManager->RemoveEnvironment(m_EnvironmentGuid);
    }
    m_UpdateManager->ApplyEnvironmentChanges();
    // Stored even if the fill failed and the environment was removed, so the attempt is not
    // repeated until an input changes.
    m_EnvironmentHash = hash;
}

// Collects enabled lights on active objects whose mode bits all lie within the mask. With mask 4,
// modes 4 and 0 pass and mode 2 does not; with mask 0 just mode 0 passes.
void GatherRealtimeLights(int32_t mask, std::vector<Light*>& out)
{
    LightManager* lights = GetLightManager();
    if (lights == nullptr)
        return;
    for (Light& light : *lights)
    {
        if (light.IsPersistent() || !light.GetEnabled() || light.GetGameObjectPtr() == nullptr ||
            !light.GetGameObjectPtr()->IsActive())
            continue;
        // Type 3 counts as mode 2 whatever its own setting, so UpdateLights, which asks for mask 4
        // or 0, never receives one.
        const int32_t mode = light.GetType() == 3 ? 2 : light.GetLightData().m_Lightmapping;
        if (mode == (mask & mode))
            out.push_back(&light);
    }
}

// The hash is also the light's identity in the kit, so a property that affects the converted light
// must be part of it. Leave one out, and a change to it goes unnoticed until something else
// changes.
Hash128 ComputeLightHash(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    Hash128 running;
    HashValue(running, data.m_Type);
    Matrix4x4f world;
    if (Transform* transform = TransformOf(light))
        world = transform->GetLocalToWorldMatrix();
    // A directional light looks the same from everywhere, so its position is blanked and moving it
    // without turning it causes no update.
    if (data.m_Type == 1)
    {
        world.Get(0, 3) = 0.0f;
        world.Get(1, 3) = 0.0f;
        world.Get(2, 3) = 0.0f;
        world.Get(3, 3) = 1.0f;
    }
    int32_t quantised[16];
    // A light that drifts from 1.0 to 1.0001 keeps its hash and is not sent again.
    for (int i = 0; i < 16; ++i)
        quantised[i] = Quantise(world.m_Data[i]);
    Hash128 matrixHash;
    SpookyHash::Hash128(quantised, sizeof(quantised), matrixHash);
    HashValue(running, matrixHash);
    HashValue(running, data.m_Range);
    HashValue(running, data.m_SpotAngle);
    HashValue(running, data.m_Color);
    HashValue(running, data.m_Intensity);
    HashValue(running, light.GetBounceIntensity());
    HashValue(running, data.m_Shadows.m_Type);
    const int32_t zeroA = 0, zeroB = 0;
    const int64_t zeroC = 0;
    HashValue(running, zeroA);
    HashValue(running, zeroB);
    HashValue(running, zeroC);
    return running;
}

// A changed light has a new hash, so it shows up as one removal under the old hash and one
// addition under the new. Nothing is edited in place.
void EnlightenRuntimeManager::UpdateLights()
{
    std::vector<Light*> lights;
    GatherRealtimeLights(CurrentGISettings().m_EnableRealtimeLightmaps ? 4 : 0, lights);
    SortedHashSet<LightEntry> desired;
    for (Light* light : lights)
        desired.Add(LightEntry{ComputeLightHash(*light), light->GetInstanceID()});
    if (desired.SameContent(m_Lights))
        return;
    std::vector<Hash128> added;
    std::vector<LightEntry> removed;
    DiffSortedSets(desired, m_Lights, added, removed);
    for (const LightEntry& entry : removed)
    {
        m_UpdateManager->RemoveLight(GuidOf(entry.hash));
        m_Lights.Remove(entry.hash);
    }
    for (const Hash128& hash : added)
    {
        const LightEntry* entry = desired.Find(hash);
        // Recorded before the conversion and whatever its result, so a light that yields no kit
        // light, such as one with zero bounce, is not tried again every frame.
        m_Lights.Add(*entry);
        Light* light = dynamic_cast<Light*>(FindObjectInMap(entry->instanceID));
        BuildEnlightenLightUpdate(hash, light, *m_UpdateManager, GetFalloffTable());
    }
}

// ---- Light conversion ---------------------------------------------------------------------------------

Vector4f GetLightDirection(const Light& light)
{
    if (light.GetType() == 2)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f forward(0.0f, 0.0f, 1.0f);
    if (Transform* transform = TransformOf(light))
        forward = transform->GetLocalToWorldMatrixNoScale().GetAxisZ();
    return Vector4f(forward.x, forward.y, forward.z, 0.0f);
}

// Intensity and bounce scale the colour before it is converted to linear space, so doubling the
// intensity does not simply double the result.
Vector4f GetLightBounceColor(const Light& light)
{
    const ColorRGBAf& colour = light.GetColor();
    const float s = light.GetIntensity() * light.GetBounceIntensity();
    return Vector4f(GammaToLinearSpace(colour.r * s), GammaToLinearSpace(colour.g * s),
                    GammaToLinearSpace(colour.b * s), colour.a * s);
}

namespace
{
// A template because the kit's command is typed by the concrete light record. The guid comes from
// the light's hash, which is what UpdateLights passes to RemoveLight later.
template <class KitLight>
void PostLight(Enlighten::MultithreadCpuUpdateManager& manager, const KitLight& record, const Hash128& hash,
               bool directional)
{
    manager.EnqueueCommand(Enlighten::UpdateLightCommandGeneric<KitLight>(record, GuidOf(hash), directional, true, 0, 1));
}
} // namespace

// Converts an engine light to the kit's record and queues it. Fills the fields shared by the types
// first, then copies them into the concrete type. Returns false and queues nothing for null, for
// types outside 0 to 2, and for a light without bounce.
bool BuildEnlightenLightUpdate(const Hash128& lightHash, const Light* light,
                               Enlighten::MultithreadCpuUpdateManager& manager, const float* falloffTable)
{
    if (light == nullptr)
        return false;
    const int32_t type = light->GetType();
    if (type < 0 || type > 2 || light->GetBounceIntensity() == 0.0f)
        return false;
    Enlighten::InputLightBase record;
    record.m_Type = type == 0 ? Enlighten::kSpotLight : type == 1 ? Enlighten::kDirectionalLight : Enlighten::kPointLight;
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (Transform* transform = TransformOf(*light))
        position = transform->GetLocalToWorldMatrix().GetPosition();
    const Vector4f direction = GetLightDirection(*light);
    const Vector4f colour = GetLightBounceColor(*light);
    // Directional lights skip this part: position, range and falloff keep the record's defaults.
    if (type != 1)
    {
        record.m_Position[0] = position.x;
        record.m_Position[1] = position.y;
        record.m_Position[2] = position.z;
        record.m_Position[3] = 1.0f;
        record.m_Range = light->GetRange();
        record.m_FalloffTable = falloffTable;
    }
    if (type != 2)
    {
        record.m_Direction[0] = direction.x;
        record.m_Direction[1] = direction.y;
        record.m_Direction[2] = direction.z;
        record.m_Direction[3] = 0.0f;
    }
    record.m_Colour[0] = colour.x;
    record.m_Colour[1] = colour.y;
    record.m_Colour[2] = colour.z;
    record.m_Colour[3] = colour.w;
    record.m_Shadowing = type == 1 ? -1 : 0;
    if (type == 0)
    {
        const float spotAngle = light->GetLightData().m_SpotAngle;
        // The full cone angle in radians: 90 degrees gives about 1.571.
        record.m_OuterAngle = spotAngle * 2.0f * 3.14159265f / 360.0f;
        const float half = spotAngle * 0.5f * 3.14159265f / 180.0f;
        // Scales the tangent of the half angle, not the angle, so the inner cone's radius is
        // 0.71875 of the outer one at every distance. For 90 degrees: tan 45 is 1, atan 0.71875 is
        // about 0.623, so the inner angle is about 1.246, or 71.4 degrees.
        record.m_InnerAngle = 2.0f * static_cast<float>(std::atan(0.71875 * std::tan(static_cast<double>(half))));
        Enlighten::Spotlight spot;
        // Copies the shared base part only; fields that belong to the spotlight type itself keep
        // their defaults.
        static_cast<Enlighten::InputLightBase&>(spot) = record;
        PostLight(manager, spot, lightHash, false);
    }
    else if (type == 1)
    {
        Enlighten::DirectionalLight directional;
        static_cast<Enlighten::InputLightBase&>(directional) = record;
        PostLight(manager, directional, lightHash, true);
    }
    else
    {
        Enlighten::PointLight point;
        static_cast<Enlighten::InputLightBase&>(point) = record;
        PostLight(manager, point, lightHash, false);
    }
    return true;
}

// ---- Albedo and emission ------------------------------------------------------------------------------

bool SetSystemMaterialEmission(const Hash128& materialGuid, RadiosityData* data, const float colour[4])
{
    if (data == nullptr)
        return false;
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    uint8_t* texels = data->GetEmissionTextureData();
    Enlighten::EmissiveBuffer* emission = data->GetEmissionBuffer();
    if (workspace == nullptr || texels == nullptr || emission == nullptr || data->materialData == nullptr)
        return false;
    // The three colour channels are converted to linear space, and the fourth is passed through.
    const float linear[4] = {GammaToLinearSpace(colour[0]), GammaToLinearSpace(colour[1]), GammaToLinearSpace(colour[2]),
                             colour[3]};
    const uint32_t lookupSize = Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData);
    // Scratch memory shared by the two calls below, with its size taken from the system's material
    // data.
    void* lookup = Geo::GeoAlloc(lookupSize, "Enlighten::CalcMaterialGuidsLookupWorkspaceSize (radData->materialData) 16");
    const Geo::GeoGuid guid = GuidOf(materialGuid);
    const Geo::GeoGuid mask = Geo::GeoGuid::Create(~0ull, ~0ull);
    bool ok = Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, data->materialData, guid, mask, mask, lookup);
    // The call stands left of "&& ok", so it runs even if the first one failed.
    ok = Enlighten::SetMaterialEmissiveColour(workspace, data->materialData, guid, mask, mask, linear, lookup) && ok;
    // Freed before the result is tested, so the early return below cannot leak it.
    Geo::GeoFree(lookup, "emissiveWorkspaceMemory");
    int32_t width = 0, height = 0;
    if (!ok || !data->GetAlbedoTextureSize(width, height))
        return false;
    // The emission texels share the albedo texture's dimensions. Rows are width * 4 bytes long, so
    // a width of 64 gives 256.
    const Enlighten::InputTextureSamplePars texture{texels, width, height, width * 4};
    return Enlighten::InitialiseEmissiveBufferFromTexture(data->inputWorkspace, workspace, data->materialData, texture, 1,
                                                          emission, 97.0f);
}
