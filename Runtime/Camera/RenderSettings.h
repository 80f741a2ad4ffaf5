#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Settings/GraphicsSettings.h"

class Light;
class LoadedScene;

// The ambient probe is stored as 27 floats named "sh[ 0]" to "sh[26]".
template <>
struct FieldTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeName() { return "SphericalHarmonicsL2"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4 * SphericalHarmonicsL2::kFloatCount; }
    static constexpr bool IsFieldList() { return true; }
    static const char* GetCoefficientName(int index)
    {
        static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
            "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
            "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
            "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
        return kNames[index];
    }
    template <class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], GetCoefficientName(i));
    }
};

// The sun is a light; lights are their own subsystem, so it is held by class ID.
struct SunLightReferenceKind
{
    static constexpr int32_t kClassID = 108;
    static constexpr const char* kClassName = "Light";
    static constexpr const char* kTypeName = "PPtr<Light>";
};
using SunLightReference = ClassReference<SunLightReferenceKind>;

// The scene's fog, ambient light, skybox, halo and flare strengths, spot cookie and default
// reflection (manager slot 24). Applying them pushes the values into the device's built-in
// shader values, the global pass context and the reflection probes; that happens when a
// scene's settings awake and whenever the active scene changes.
class RenderSettings : public LevelGameManager
{
    TALVO_OBJECT_CLASS(RenderSettings, LevelGameManager, 104, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kSerializedVersion = 6;

    enum AmbientMode : int32_t
    {
        kAmbientSkybox = 0,
        kAmbientTrilight = 1,
        kAmbientFlat = 3,
        kAmbientCustom = 4,
    };
    enum FogMode : int32_t
    {
        kFogNone = 0,
        kFogLinear = 1,
        kFogExp = 2,
        kFogExp2 = 3,
    };

    RenderSettings(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // The older field names, the light manager, the reflection probes and the
    // active-scene callback; post-init makes the built-in textures.
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    static void OnActiveSceneChanged(LoadedScene* previous, LoadedScene* next);

    void ApplyRenderSettings();
    void UpdateAmbientProbe();
    void ApplyFog();
    void SetupAmbient() const;
    void SetUseFog(bool fog);

    // The sky colour times the intensity (all four channels).
    ColorRGBAf GetAmbientLight() const;
    ColorRGBAf GetLightModelAmbient() const;
    // 0 without fog, else 1 - e^-(density * distance)^2.
    float CalculateFogFactor(float distance) const;
    Texture2D* GetSpotCookie() const;
    // The stored sun when it resolves, else the brightest directional light (null when the
    // light subsystem has none to offer).
    Light* GetSun() const;
    Talvo::Material* GetSkyboxMaterial() const { return m_SkyboxMaterial; }

    // Fields read by their users ------------------------------------------------------
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity = 1.0f;
    int32_t m_AmbientMode = kAmbientSkybox;
    SphericalHarmonicsL2 m_AmbientProbeRuntime;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    float m_FlareFadeSpeed = 3.0f;
    bool m_Fog = false;
    int32_t m_FogMode = kFogExp2;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    float m_FogDensity = 0.01f;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Talvo::Material> m_SkyboxMaterial;
    float m_ReflectionIntensity = 1.0f;
    int32_t m_DefaultReflectionMode = 0;
    int32_t m_DefaultReflectionResolution = 128;
    int32_t m_ReflectionBounces = 1;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    SunLightReference m_Sun;

private:
    template <class TransferFunction>
    void ConvertOldVersions(TransferFunction& transfer);
    void SetDefaults();
    // Every light's halo and flare set up again with the strengths now in force.
    void ApplyLightEffects();
};

// What a scene does with settings it has just read: checks them, applies them and asks
// what rendering asks (the fuzz entry and its tests run this).
void UseLoadedRenderSettings(RenderSettings& settings);

// The current scene's settings, or null before any scene's settings exist (code that can
// run that early skips its work).
RenderSettings* FindRenderSettings();
// Only where they are known to exist.
RenderSettings& GetRenderSettings();

// Built-in vector indices the settings write (names in Runtime/Shaders/BuiltinShaderParamNames.cpp).
constexpr int32_t kVertexLightCount = 8;
enum RenderSettingsBuiltinVector : int32_t
{
    kShaderVecVertexLightColor0 = 0,
    kShaderVecLightModelAmbient = 33,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecLightColor0 = 35,
    kShaderVecSHAr = 63,
    kShaderVecSHC = 69,
    kShaderVecPackedLightPosX0 = 75,
    kShaderVecPackedLightAtten0 = 78,
    kShaderVecFogStart = 79,
    kShaderVecFogEnd = 80,
    kShaderVecFogDensity = 81,
    kShaderVecFogColor = 82,
    kShaderVecFogParams = 83,
    kShaderVecAmbientSky = 94,
    kShaderVecAmbientEquator = 95,
    kShaderVecAmbientGround = 96,
};
