/*
 * Holds a scene's ambient, fog, halo, flare and reflection settings and pushes them into state
 * shared by the whole renderer: the shader pass context, the device's built-in parameters, the
 * reflection probes and the lights. Values arrive through Transfer, are clamped by
 * CheckConsistency and take effect in ApplyRenderSettings, which runs on load for the settings in
 * the manager slot and again when another scene becomes active. Because that state is global, the
 * settings applied last win. The ambient colour constants go out separately, through SetupAmbient.
 * InitializeClass has to run before settings are applied, since it sets up the property names used
 * there.
 */
#include "Runtime/Camera/RenderSettings.h"

// The scene manager's header first: it keeps the loading declarations in order.
#include "Runtime/Scene/RuntimeSceneManager.h"

#include <cmath>

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
FastPropertyName g_LightTextureB0;
FastPropertyName g_HaloFalloff;

// Null for an empty manager slot and for an object of another class, so callers need only one null
// check before using the result.
RenderSettings* AsRenderSettings(Object* object)
{
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), RenderSettings::kClassID))
        return nullptr;
    return static_cast<RenderSettings*>(object);
}

// Fetches the texture itself, so it belongs in ApplyRenderSettings and not in the constructor's
// path. Null until the built-in resources are initialized.
Texture2D* GetSoftTexture()
{
    if (!AreBuiltinResourcesInitialized())
        return nullptr;
    return GetBuiltinResourceManager().GetResource<Texture2D>("Soft.psd");
}

// The same texture by reference only: settings are also made on the loading thread, where
// nothing may be loaded (it would be a recursive load of the scene's file).
PPtr<Texture2D> SoftTextureReference()
{
    if (!AreBuiltinResourcesInitialized())
        return PPtr<Texture2D>();
    return PPtr<Texture2D>(GetBuiltinResourceManager().GetResourceInstanceID(Texture2D::kClassID, "Soft.psd"));
}

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

// r, g and b to linear light when the engine renders in linear space; alpha unchanged.
ColorRGBAf ToActiveColorSpace(const ColorRGBAf& color)
{
    if (!IsLinearColorSpace())
        return color;
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// Alpha is scaled along with r, g and b: an opaque colour at scale 0.5 ends with alpha 0.5.
ColorRGBAf Scaled(const ColorRGBAf& color, float scale)
{
    return ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
}

Vector4f AsVector(const ColorRGBAf& color)
{
    return Vector4f(color.r, color.g, color.b, color.a);
}

// Without a graphics device the value is dropped, not stored for later, so settings applied before
// the device exists must be applied again to reach it.
void SetBuiltinVector(int32_t index, const Vector4f& value)
{
    if (HasGfxDevice())
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}
} // namespace

RenderSettings::RenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    SetDefaults();
}

// Shared by the constructor and Reset. It must only assign values and references, because the
// constructor may run on the loading thread.
void RenderSettings::SetDefaults()
{
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // Only the reference is stored here; ApplyRenderSettings reads it and falls back to
    // GetSoftTexture when it gives no texture.
    m_SpotCookie = SoftTextureReference();
    // An empty reference selects the built-in halo texture when the settings are applied.
    m_HaloTexture = PPtr<Texture2D>();
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection = PPtr<Cubemap>();
    m_GeneratedSkyboxReflection = PPtr<Cubemap>();
}

void RenderSettings::Reset()
{
    Super::Reset();
    // The skybox material and the sun stay: they belong to the scene, not to the defaults.
    SetDefaults();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // fmax returns its other argument for a NaN, so a damaged density becomes 0 instead of
    // spreading into the fog parameters.
    m_FogDensity = std::fmin(std::fmax(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::fmin(std::fmax(m_HaloStrength, 0.0f), 1.0f);
    if (m_DefaultReflectionResolution <= 2)
        m_DefaultReflectionResolution = 2;
    // Only a reversed range is repaired: start 50 with end 20 gives end 50.01. Equal values pass
    // through unchanged, which is why ApplyFog checks the range again before dividing.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    if (m_ReflectionBounces < 1)
        m_ReflectionBounces = 1;
    if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

// Only the settings in the manager slot apply themselves here. Others loaded beside them would
// overwrite the global render state, so they wait until OnActiveSceneChanged picks them up.
void RenderSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == kAwakeFromLoadDefault && FindRenderSettings() == this)
        ApplyRenderSettings();
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Fog, "m_Fog", kMetaIntegerAsBool);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kMetaIntegerAsBool);
    transfer.Transfer(m_FogMode, "m_FogMode", kMetaIntegerAsBool);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kMetaIntegerAsBool);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kMetaIntegerAsBool);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kMetaIntegerAsBool);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kMetaIntegerAsBool);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kMetaIntegerAsBool);
    // This is the stored probe. m_AmbientProbeRuntime is not serialized; UpdateAmbientProbe
    // rebuilds it from this probe or from the ambient colours.
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kMetaIntegerAsBool);
    transfer.Transfer(m_Sun, "m_Sun");
    // The conversion asks for the stored version and for a field that is not in the current
    // layout, so it is compiled in only for readers that have a type tree.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        ConvertOldVersions(transfer);
}

// Runs after all current fields are read and fixes them up in place. The steps go from the oldest
// version upward and build on each other: a version 1 file passes through all three, and the mode
// set by the first decides what the later ones do.
template <class TransferFunction>
void RenderSettings::ConvertOldVersions(TransferFunction& transfer)
{
    if (transfer.IsStoredVersionAtMost(1))
    {
        // The first layout had one ambient colour.
        ColorRGBAf ambient = m_AmbientSkyColor;
        transfer.Transfer(ambient, "m_AmbientLight");
        // When the file has no such field, the sky colour already read is kept and is then spread
        // to the equator and ground.
        if (transfer.DidReadLastField())
            m_AmbientSkyColor = ambient;
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientFlat;
    }
    // Flat files up to version 4 have their colour in the equator field, while flat ambient is now
    // read from the sky colour. After the version 1 step both are equal, so the copy changes
    // nothing there.
    if (transfer.IsStoredVersionAtMost(4) && m_AmbientMode == kAmbientFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (transfer.IsStoredVersionAtMost(5))
    {
        // Intensities used to be stored as linear values.
        if (m_AmbientMode != kAmbientTrilight && IsLinearColorSpace())
            m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void RenderSettings::ApplyRenderSettings()
{
    // The pass context must already exist; it is used without a null check, here and in ApplyFog.
    ShaderPassContext& context = *g_ShaderPassContext;
    context.properties.SetTexture(g_LightTextureB0, GetAttenuationTexture());
    // Replaces a cookie that does not resolve, including the default reference made during
    // construction. This writes the member itself, so GetSpotCookie and a later Transfer see the
    // replacement.
    if (static_cast<Texture2D*>(m_SpotCookie) == nullptr)
        m_SpotCookie = GetSoftTexture();
    UpdateAmbientProbe();
    ApplyFog();
    Texture2D* halo = m_HaloTexture;
    context.properties.SetTexture(g_HaloFalloff, halo != nullptr ? halo : GetHaloTexture());
    // Comes after the halo texture is bound, so lights set up their halos and flares with the new
    // texture in place.
    ApplyLightEffects();
    if (ReflectionProbes* probes = GetReflectionProbes())
    {
        // Mode 0 takes the generated skybox cubemap and every other value the custom one. The
        // probes receive an instance ID, not a pointer.
        const int32_t texture = m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.GetInstanceID()
                                                             : m_CustomReflection.GetInstanceID();
        probes->SetDefaultReflection(texture, m_ReflectionIntensity);
    }
}

// Chooses the source of the runtime probe. Custom mode, and skybox mode with a material, copy the
// stored probe; the remaining cases build one from the ambient colours. Skybox mode without a
// material is treated like flat mode and uses the sky colour alone.
void RenderSettings::UpdateAmbientProbe()
{
    const bool hasSkybox = static_cast<Talvo::Material*>(m_SkyboxMaterial) != nullptr;
    if ((m_AmbientMode == kAmbientSkybox && hasSkybox) || m_AmbientMode == kAmbientCustom)
    {
        m_AmbientProbeRuntime = m_AmbientProbe;
        return;
    }
    const float intensity = m_AmbientIntensity;
    // Intensity is multiplied in before the conversion to linear light, so doubling it more than
    // doubles the linear result. The conversion happens in either colour space, unlike in
    // ToActiveColorSpace.
    auto linear = [intensity](const ColorRGBAf& color)
    {
        return ColorRGBAf(GammaToLinearSpace(color.r * intensity), GammaToLinearSpace(color.g * intensity),
                          GammaToLinearSpace(color.b * intensity), 1.0f);
    };
    ColorRGBAf sky = linear(m_AmbientSkyColor);
    ColorRGBAf equator = linear(m_AmbientEquatorColor);
    ColorRGBAf ground = linear(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientSkybox || m_AmbientMode == kAmbientFlat)
        equator = ground = sky;
    m_AmbientProbeRuntime.SetZero();
    // The equator colour is the base from all directions, and the two lights add only the
    // difference towards sky and ground. A difference may be negative: by default the ground's red
    // 0.035 lies below the equator's 0.114 and darkens the probe from below. In flat mode both
    // differences are zero and only the base remains.
    m_AmbientProbeRuntime.AddAmbient(equator);
    m_AmbientProbeRuntime.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), sky - equator);
    m_AmbientProbeRuntime.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), ground - equator);
}

void RenderSettings::ApplyFog()
{
    // m_FogMode is left alone while fog is off, so switching fog back on restores the chosen mode.
    const int32_t mode = m_Fog ? m_FogMode : kFogNone;
    // With fog off these values are still sent, with zero density and parameters, so that no
    // values of earlier fog stay in the device.
    float start = 10000.0f;
    float end = 20000.0f;
    float density = 0.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != kFogNone)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        params = Vector4f(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
        const float range = end - start;
        // Start equal to end would divide by zero: such fog has no linear ramp.
        if (mode == kFogLinear && std::fabs(range) > 0.0001f)
        {
            // Together they form the ramp distance * z + w. With the default start 0 and end 300,
            // z is -1/300 and w is 1, which gives 1 at distance 0, 0.5 at 150 and 0 at 300.
            params.z = -1.0f / range;
            params.w = end / range;
        }
    }
    SetBuiltinVector(kShaderVecFogStart, Vector4f(start, start, start, start));
    SetBuiltinVector(kShaderVecFogEnd, Vector4f(end, end, end, end));
    SetBuiltinVector(kShaderVecFogDensity, Vector4f(density, density, density, density));
    SetBuiltinVector(kShaderVecFogColor, AsVector(ToActiveColorSpace(m_FogColor)));
    SetBuiltinVector(kShaderVecFogParams, params);

    ShaderKeywordSet& keywords = g_ShaderPassContext->keywords;
    static const char* const kFogKeywords[3] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};
    // All three are cleared first because the keyword set is shared and keeps the previous choice;
    // otherwise two fog variants could be enabled together.
    for (const char* name : kFogKeywords)
        keywords.Disable(GetShaderKeywordIndex(name));
    // The index relies on the modes from kFogLinear to kFogExp2 being numbered 1 to 3 in the order
    // of the table. Any other mode leaves all fog keywords off.
    if (mode >= kFogLinear && mode <= kFogExp2)
        keywords.Enable(GetShaderKeywordIndex(kFogKeywords[mode - 1]));
}

ColorRGBAf RenderSettings::GetLightModelAmbient() const
{
    const ColorRGBAf ambient = ToActiveColorSpace(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    // Halved after the colour space conversion, so in linear space it is the linear light that is
    // halved.
    return Scaled(ambient, 0.5f);
}

// ApplyRenderSettings does not call this, so a changed ambient colour or intensity reaches these
// constants only when a caller runs it.
void RenderSettings::SetupAmbient() const
{
    SetBuiltinVector(kShaderVecLightModelAmbient, AsVector(GetLightModelAmbient()));
    SetBuiltinVector(kShaderVecAmbientSky, AsVector(ToActiveColorSpace(Scaled(m_AmbientSkyColor, m_AmbientIntensity))));
    SetBuiltinVector(kShaderVecAmbientEquator,
                     AsVector(ToActiveColorSpace(Scaled(m_AmbientEquatorColor, m_AmbientIntensity))));
    SetBuiltinVector(kShaderVecAmbientGround,
                     AsVector(ToActiveColorSpace(Scaled(m_AmbientGroundColor, m_AmbientIntensity))));
}

// Fog is applied at once so that the keywords and parameters agree with the flag.
void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

// The colour is not converted to the active colour space, unlike the constants SetupAmbient sends.
ColorRGBAf RenderSettings::GetAmbientLight() const
{
    return Scaled(m_AmbientSkyColor, m_AmbientIntensity);
}

// Returns the fogged share, from 0 for none towards 1, on an exponential-squared curve. With
// density 0.01 and distance 25, x is 0.25 and the result is 1 - exp(-0.0625), about 0.06.
float RenderSettings::CalculateFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

Texture2D* RenderSettings::GetSpotCookie() const
{
    return m_SpotCookie;
}

// The fallback light is looked up on each call and not stored in m_Sun, so the answer can change
// as lights come and go.
Light* RenderSettings::GetSun() const
{
    if (Object* sun = m_Sun.Resolve())
        return static_cast<Light*>(sun);
    // The brightest directional light is the sun when the scene names none.
    return FindBrightestDirectionalLight(true);
}

void RenderSettings::ApplyLightEffects()
{
    LightManager* lights = GetLightManager();
    if (lights == nullptr)
        return;
    for (Light& light : *lights)
    {
        light.SetupHalo();
        light.SetupFlare();
    }
}

// When no scene follows, the values applied last stay in effect. The settings are taken from the
// next scene itself and not from the global manager slot.
void RenderSettings::OnActiveSceneChanged(LoadedScene*, LoadedScene* next)
{
    if (next == nullptr)
        return;
    if (RenderSettings* settings = AsRenderSettings(LoadedScene::GetLevelGameManager(*next, kRenderSettingsManagerSlot)))
        settings->ApplyRenderSettings();
}

void RenderSettings::InitializeClass()
{
    // Maps the old field names to the ones the transfer code asks for: m_AmbientLight in
    // ConvertOldVersions and m_AmbientIntensity in Transfer.
    RegisterRenamedField("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterRenamedField("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    FastPropertyName::Init(g_LightTextureB0, "_LightTextureB0");
    FastPropertyName::Init(g_HaloFalloff, "_HaloFalloff");
    LightManager::InitializeClass();
    CreateReflectionProbes();
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // The check keeps a repeated class init from registering the callback twice, which would apply
    // the settings twice for each scene change.
    if (!events.activeSceneChanged.IsRegistered(&OnActiveSceneChanged))
        events.activeSceneChanged.Register(&OnActiveSceneChanged);
}

void RenderSettings::PostInitializeClass()
{
    CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // Unregistered first, so no scene change reaches the settings while the light manager and the
    // probes are being taken down.
    GetEngineEventCallbacks().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    LightManager::CleanupClass();
    DestroyReflectionProbes();
}

// Limits are enforced before anything is pushed out. AwakeAfterLoad applies only settings in the
// manager slot; the explicit call covers settings that are not there, and SetupAmbient adds the
// constants that call leaves out.
void UseLoadedRenderSettings(RenderSettings& settings)
{
    settings.CheckConsistency();
    settings.AwakeAfterLoad(kAwakeFromLoadDefault);
    settings.ApplyRenderSettings();
    settings.SetupAmbient();
    (void)settings.CalculateFogFactor(25.0f);
    (void)settings.GetAmbientLight();
    (void)settings.GetSpotCookie();
    (void)settings.GetSun();
}

RenderSettings* FindRenderSettings()
{
    return AsRenderSettings(FindGameManager(kRenderSettingsManagerSlot));
}

// For callers that know settings exist: the slot must hold them, as the pointer is not checked.
// Use FindRenderSettings where they may be absent.
RenderSettings& GetRenderSettings()
{
    return *FindRenderSettings();
}
