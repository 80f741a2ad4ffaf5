#pragma once

// The per-scene manager of baked and real-time lighting data (manager slot 25): the
// lightmaps renderers index, the lightmap mode, the scene's light probes, the real-time
// lighting's scene mapping and settings. The active scene's manager accumulates the
// lighting of every scene loaded additively; unloading cuts a scene's part out again and
// moves the renderers' indices; activating another scene hands the data over to it.

#include <cstdint>

#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class AwakeFromLoadQueue;
class LoadedScene;

// The light-probe asset as this manager sees it (LightProbeData implements it).
class LightProbes
{
public:
    static const char* GetClassNameStatic() { return "LightProbes"; }

    virtual ~LightProbes() = default;
    virtual int32_t GetTetrahedronCount() const = 0;
    virtual int32_t GetProbeDataCount() const = 0;
    virtual void InterpolateLightProbe(const Vector3f& position, int32_t& tetrahedronHint, SphericalHarmonicsL2& out,
                                       float realtimeScale) const = 0;
    virtual void GetLightProbeSH(int32_t probeIndex, SphericalHarmonicsL2& out, float realtimeScale) const = 0;
};

struct LightmapData
{
    static const char* GetTypeName() { return "LightmapData"; }

    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

struct GISettings
{
    static const char* GetTypeName() { return "GISettings"; }

    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightmapTextureIDPair
{
    TextureID lightmap;
    TextureID indirectLightmap;
};
struct LightmapTextureIDTriple
{
    TextureID ids[3];
};

class LightmapSettings : public LevelGameManager
{
    TALVO_OBJECT_CLASS(LightmapSettings, LevelGameManager, 157, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kMaxLightmaps = 65533;
    static constexpr uint16_t kNoLightmapA = 0xFFFE;
    static constexpr uint16_t kNoLightmapB = 0xFFFF;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override {}
    void Reset() override;

    // Texture-ID caches ----------------------------------------------------------------
    void RebuildLightmapTextureIDs();
    const LightmapTextureIDPair& GetLightmapTextureIDs(int32_t lightmapIndex) const;
    const LightmapTextureIDTriple& GetRealtimeLightmapTextureIDs(int32_t realtimeLightmapIndex) const;
    void SetRealtimeLightmapTextureIDs(const LightmapTextureIDTriple* triples, int32_t count);
    int32_t GetLightmapTextureIDCount() const { return static_cast<int32_t>(m_LightmapTextureIDs.size()); }

    // Light probes ----------------------------------------------------------------------
    LightProbes* GetLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    bool HasLightProbeData() const;
    // Only when the light probes resolve (out is left alone otherwise); real-time
    // coefficients count m_GISettings m_IndirectOutputScale times.
    void InterpolateLightProbes(const Vector3f& position, int32_t& tetrahedronHint, SphericalHarmonicsL2& out) const;
    void GetLightProbeSH(int32_t probeIndex, SphericalHarmonicsL2& out) const;

    Vector4f GetLightmapDecodeValues() const;

    // Scenes ------------------------------------------------------------------------------
    void AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexShift RemoveLightmapsOfScene(int32_t sceneHandle);
    void InitSceneRanges(int32_t sceneHandle);
    void MergeLoadedScene(int32_t sceneHandle, const AwakeFromLoadQueue& loadedObjects);

    static void OnSceneLoaded(int32_t sceneHandle, AwakeFromLoadQueue& loadedObjects, int32_t loadMode);
    static void OnSceneUnloaded(int32_t sceneHandle);
    static void OnActiveSceneChanged(LoadedScene* previous, LoadedScene* next);
    // The three scene events, registered at start-up and removed at shutdown.
    static void InitializeClass();
    static void CleanupClass();

    // Fields ----------------------------------------------------------------------------------
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    dynamic_array<LightmapData>& GetLightmaps() { return m_Lightmaps; }
    const dynamic_array<LightingSceneRange>& GetLightmapRanges() const { return m_LightmapRanges; }
    int32_t GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode) { m_LightmapsMode = mode; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    int32_t GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    PPtr<LightProbes>& GetLightProbesReference() { return m_LightProbes; }

private:
    dynamic_array<LightmapTextureIDPair> m_LightmapTextureIDs;
    dynamic_array<LightmapTextureIDTriple> m_RealtimeLightmapTextureIDs;
    LightmapTextureIDPair m_FallbackPair{};
    LightmapTextureIDTriple m_FallbackTriple{};
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<LightingSceneRange> m_LightmapRanges;
    int32_t m_LightmapsMode = 1;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage = 25;
};

// The active scene's manager; null when none is loaded.
LightmapSettings* FindLightmapSettings();
LightmapSettings& GetLightmapSettings();

// Whether the active scene's light probes have cells and probe data; false without a
// loaded manager.
bool SceneHasLightProbeTetrahedra();
bool SceneHasLightProbeData();

// The real-time lightmaps' decode values for the active colour space.
Vector4f GetDynamicLightmapDecodeValues();

// Barycentric weights of P in the triangle ABC, solved in the coordinate plane where the
// triangle's normal is largest (P is projected along that axis).
void ComputeTriangleBarycentric(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& p,
                                float weights[3]);

template <class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            // The first layout kept a dynamic-environment switch instead of the mode.
            bool dynamicEnvironment = false;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = transfer.DidReadLastField() && !dynamicEnvironment ? 1u : 0u;
        }
    }
}
