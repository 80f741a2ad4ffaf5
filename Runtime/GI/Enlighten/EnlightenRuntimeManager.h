#pragma once

// The engine's single driver of the real-time lighting kit: it loads the scenes' GI data,
// registers one kit system per precomputed system and one probe set per probe set, feeds
// the kit the realtime lights, the ambient environment and the surfaces' albedo and
// emission, lets it solve on its worker threads once per frame, uploads the atlas textures
// it wrote and hands the probe output to the scene's light probes. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/EnlightenSystems.h"
#include "Runtime/GI/Enlighten/RadiosityDataStore.h"

class Cubemap;
class ImageReference;
class Light;
class Texture2D;
namespace Talvo
{
class Material;
}

struct GuidEntry
{
    Hash128 hash;
    Geo::GeoGuid guid;
};
struct LightEntry
{
    Hash128 hash;
    int32_t instanceID;
    int32_t pad = 0;
};

// The light falloff table of the kit, filled from the engine's point-light attenuation.
struct GIFalloffTable
{
    float values[Enlighten::kFalloffTableSize];
};

class LightProbeData;

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;

    // IEnlighten
    bool SetRendererEmission(Object& renderer, const float color[4]) override;
    bool UpdateRendererMaterials(int32_t rendererInstanceID) override;
    void LoadSceneGI(int32_t sceneHandle) override;
    void SyncGIData(const char* folder) override;
    void UpdateAllMaterials() override;

    // The player loop's GI step.
    void Update();

    // Lookups of the other GI code.
    Hash128 GetSystemDataHash(const Geo::GeoGuid& guid) const;
    const float* GetFalloffTable();
    RadiosityDataStore& GetRadiosityData() { return m_RadiosityData; }
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    std::map<Hash128, std::unique_ptr<SystemAtlasTextures>>& GetAtlases() { return m_Atlases; }
    const std::map<Geo::GeoGuid, AtlasedSystem*>& GetSystemsByGuid() const { return m_SystemsByGuid; }
    const SortedHashSet<GuidEntry>& GetSystemSet() const { return m_SystemSet; }
    const SortedHashSet<GuidEntry>& GetProbeSetSet() const { return m_ProbeSetSet; }
    const SortedHashSet<LightEntry>& GetLights() const { return m_Lights; }
    // One record of 27 floats per light probe (9 coefficients of red, then green, then blue).
    const dynamic_array<SphericalHarmonicsL2>& GetProbeSHOutput() const { return m_ProbeSHOutput; }
    const std::map<Geo::GeoGuid, Enlighten::BaseProbeSet*>& GetProbeSetsByGuid() const { return m_ProbeSetsByGuid; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    uint32_t GetAlbedoUpdateCount() const { return m_AlbedoUpdateCount; }
    uint32_t GetOutputUpdateCount() const { return m_OutputUpdateCount; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const Enlighten::UpdateManagerParameters& GetUpdateParameters() const { return m_UpdateParameters; }
    // The texture of a registered system's atlas (index 0, 1 or 2), or null.
    Texture2D* GetSystemAtlasTexture(const Hash128& radiositySystemHash, int32_t index) const;
    // Change hash of a system's texture of a type (for the debug views).
    Hash128 GetSystemTextureHash(const Geo::GeoGuid& guid, int32_t type) const;
    // A new texture of a system's GI data of a type (1 albedo, 2 emission, 3 irradiance,
    // 4 directionality, 7 input lighting), named "Talvo GI textype:<type> (<w>x<h>)"; null
    // for any other type, a size of 0 or above 4096 a side, or a system not in the scene.
    Texture2D* GetSystemTexture(const Geo::GeoGuid& guid, int32_t type);

    // Steps, public for the tests of each.
    void UpdateEnvironment();
    void UpdateLights();
    bool IssueAlbedoUpdate(const Geo::GeoGuid& guid);
    void PushParameters(bool force);
    void CreateUpdateManager();
    void SyncSystems(const SortedHashSet<Hash128>& desired, bool release);
    void SyncProbeSets(const SortedHashSet<Hash128>& desired, bool release);
    void Clear();

    static int32_t ComputeWorkerThreadCount(int32_t processorCount, int32_t runtimeCPUUsage);
    // Parent directory, then "GI", then the last component without its extension.
    static EngineString GetGIFolderOfScenePath(const char* scenePath);

private:
    void RegisterLoadedData();
    void QueuePending(std::vector<Geo::GeoGuid>& queue, const Geo::GeoGuid& guid);
    void RemoveAll(bool release);
    void UploadOutputs();
    // Gives the scene's light probes the output array (null: takes it back from whichever
    // light probes have it).
    void HandProbeOutputTo(LightProbeData* probes);

    std::vector<Geo::GeoGuid> m_PendingMaterialSystems;
    std::vector<Geo::GeoGuid> m_PendingAlbedoSystems;
    uint32_t m_AlbedoUpdateCount = 0;
    uint32_t m_OutputUpdateCount = 0;
    RadiosityDataStore m_RadiosityData;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerParameters m_UpdateParameters;
    bool m_ParametersDirty = false;
    TalvoGPUTextureAllocator m_TextureAllocator;
    std::map<Geo::GeoGuid, Hash128> m_GuidToHash;
    std::map<Geo::GeoGuid, AtlasedSystem*> m_SystemsByGuid;
    std::map<Hash128, std::unique_ptr<SystemAtlasTextures>> m_Atlases;
    SortedHashSet<LightEntry> m_Lights;
    std::map<Geo::GeoGuid, Enlighten::BaseProbeSet*> m_ProbeSetsByGuid;
    dynamic_array<SphericalHarmonicsL2> m_ProbeSHOutput{kMemDynamicArray};
    // The light probes holding m_ProbeSHOutput as their realtime coefficients (0: none).
    int32_t m_ProbeOutputHolder = 0;
    SortedHashSet<GuidEntry> m_SystemSet;
    SortedHashSet<GuidEntry> m_ProbeSetSet;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentBuffer = nullptr;
    size_t m_EnvironmentBufferSize = 0;
    Geo::GeoGuid m_EnvironmentGuid = Geo::GeoGuid::Create(0, 8);
    uint64_t m_UpdateCount = 0;
    int32_t m_ProcessorCount = 1;
    GIFalloffTable* m_FalloffTable = nullptr;
    std::vector<int32_t> m_ProbeMapping; // first probe of each probe set, by hash below
    std::vector<Hash128> m_ProbeMappingHashes;
};

EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool IsGIAvailable();

// The module's start-up and shutdown (registered with the start-up registry): the start
// puts the per-frame step into the player loop's GI point, the end takes it out.
void InitializeEnlightenModule(void* userData = nullptr);
void ShutdownEnlightenModule();
void EnlightenFrameUpdate();
// Whether each frame's solve is finished before the frame takes the solved lighting (a run
// on a stepped clock: what a frame shows must not depend on how fast the workers were).
// Otherwise a frame takes what the workers have finished by then, as on a device.
void SetGISolvesWithinTheirFrame(bool within);

// sRGB conversions of light, ambient and environment colours: the engine's.
#include "Runtime/Graphics/ShaderPropertySheet.h"

// Lights (a realtime light's state hash and its conversion to a kit light update).
Hash128 ComputeLightHash(const Light& light);
Vector4f GetLightDirection(const Light& light);
Vector4f GetLightBounceColor(const Light& light);
bool BuildEnlightenLightUpdate(const Hash128& lightHash, const Light* light, Enlighten::MultithreadCpuUpdateManager& manager,
                               const float* falloffTable);
void GatherRealtimeLights(int32_t mask, std::vector<Light*>& out);

// Environment.
Hash128 ComputeEnvironmentHash();
// The six faces of size x size linear texels (four floats each) from the render settings:
// the skybox rendered into six views (ambient mode 0 with a skybox), three colours (mode 1)
// or the flat sky colour.
bool FillEnvironmentBuffer(int32_t size, float* buffer);
// An ARGB32 or four-float (ARGB) image into one face, red, green and blue scaled and made
// linear, alpha 1; any other format leaves the face alone.
void ConvertEnvironmentFace(const ImageReference& image, float scale, float* face);
// A material's change hash: its saved properties (sorted hashes) and its lightmap flags.
Hash128 ComputeMaterialHash(const Talvo::Material& material);

// A GI cube map of that face size ("Talvo GI cubemap", hide flags 61, zeroed); null when it
// could not be made.
Cubemap* CreateGICubemap(int32_t size, bool mipmaps);

// Albedo and emission.
bool UpdateSystemAlbedoAndEmission(const Geo::GeoGuid& guid, bool renderEmission, bool emission);
bool SetSystemMaterialEmission(const Hash128& materialGuid, RadiosityData* data, const float colour[4]);
