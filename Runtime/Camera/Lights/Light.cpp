/*
 * Implements the light component and the data block that rendering reads from it. The block is
 * reference-counted and copied on write: a change first calls UnshareLightData, so a frame that
 * holds a reference keeps its old values. Setters then call Precalc, which renews the derived
 * values, the halo and the flare. AddToManager takes the transform, lists the light and sets up
 * both effects, and RemoveFromManager undoes the listing and the effects. PrepareForDestroy lets
 * go of the block, after which its pointer is null.
 */
#include "Runtime/Camera/Lights/Light.h"

#include <cmath>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Lights/LightAnimationBinding.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Settings/QualitySettings.h"

const char* const kSpotCookieNotSquareError = "Spotlight cookies must be square (width and height must be equal)";
const char* const kUnsupportedLightTypeError = "Unsupported light type";

namespace
{
void LightTransformChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    // The handler is registered for the light's class ID, which is what makes this cast valid.
    static_cast<Light*>(receiver)->OnTransformChanged();
}

float ClampLightValue(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Layers 1 and 2 never hide a flare.
constexpr uint32_t kFlareIgnoreLayers = 6;
} // namespace

int32_t GetLightShadowResolution(const SharedLightData& light)
{
    // -1 means that the light has no resolution of its own and follows the current quality level;
    // without quality settings the answer is 0.
    if (light.m_Shadows.m_Resolution != -1)
        return light.m_Shadows.m_Resolution;
    const QualitySettings* quality = FindQualitySettings();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

// Shared data -----------------------------------------------------------------------------

Texture* SharedLightData::GetCookie() const
{
    return m_Cookie;
}

void SharedLightData::Reset()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // The cotangent and inverse cosine of 15 degrees, half the default spot angle. They have to
    // change together with that default.
    m_CotanHalfSpotAngle = 3.7320508f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_RenderMode = kLightRenderModeAuto;
    m_Lightmapping = kLightmappingAuto;
    m_HasCookie = 0;
    m_DrawHalo = false;
    m_Shadows.Reset();
    m_LinearColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

void SharedLightData::CheckConsistency()
{
    if (Texture* cookie = GetCookie())
    {
        // A point light takes only a cubemap and the other types take only a texture that is not
        // one; a mismatch drops the cookie without a message.
        const bool isCubemap = cookie->GetCachedClassID() == Cubemap::kClassID;
        if (m_Type == kLightPoint ? !isCubemap : isCubemap)
        {
            m_Cookie = PPtr<Texture>();
        }
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject(kSpotCookieNotSquareError, m_Owner);
            m_Cookie = PPtr<Texture>();
        }
    }

    if (m_Type < kLightSpot)
        m_Type = kLightSpot;
    else if (m_Type > kLightArea)
        m_Type = kLightArea;

    const uint32_t mode = static_cast<uint32_t>(m_Lightmapping);
    if (mode != kLightmappingRealtimeOnly && mode != kLightmappingBakedOnly && mode != kLightmappingAuto)
        m_Lightmapping = kLightmappingAuto;

    if (m_Range < 0.0f)
        m_Range = 0.0f;
    // The half angle stays between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // Precalc divides by can be zero.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;

    m_Shadows.m_Bias = ClampLightValue(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = ClampLightValue(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // The lower limit follows the range, which has to be clamped by now: range 5 gives 0.05, and
    // from range 10 upwards it stays at 0.1.
    const float nearest = std::min(0.01f * m_Range, 0.1f);
    if (m_Shadows.m_NearPlane < nearest)
        m_Shadows.m_NearPlane = nearest;
    else if (m_Shadows.m_NearPlane > 10.0f)
        m_Shadows.m_NearPlane = 10.0f;
}

void SharedLightData::UpdateTransform(Transform& transform)
{
    // Both matrices leave scale out, so scaling the object or its parents does not reach the
    // light. They are taken together to stay inverses of each other.
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void SharedLightData::Precalc()
{
    m_HasCookie = GetCookie() != nullptr ? 1 : 0;

    // Intensity is multiplied in before the conversion, which is not linear, so doubling it does
    // not simply double the result. Alpha is not converted.
    m_LinearColor.r = GammaToLinearSpace(m_Intensity * m_Color.r);
    m_LinearColor.g = GammaToLinearSpace(m_Intensity * m_Color.g);
    m_LinearColor.b = GammaToLinearSpace(m_Intensity * m_Color.b);
    m_LinearColor.a = m_Intensity * m_Color.a;

    // Half the spot angle in radians: 90 degrees gives 0.785, a cotangent of 1 and an inverse
    // cosine of about 1.414.
    const float halfAngle = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.1415927f;
    m_CotanHalfSpotAngle = std::cos(halfAngle) / std::sin(halfAngle);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(halfAngle);

    ComputeRenderData();
}

void SharedLightData::ComputeRenderData()
{
    LightRenderData& data = m_RenderData;
    ColorRGBAf color = m_Color * m_Intensity;
    // Unlike m_LinearColor, which is always converted, this colour is converted only in colour
    // space 1; otherwise it stays as authored.
    if (GetActiveColorSpace() == 1)
    {
        color.r = GammaToLinearSpace(color.r);
        color.g = GammaToLinearSpace(color.g);
        color.b = GammaToLinearSpace(color.b);
    }
    data.color = color;
    data.range = m_Range;
    data.type = m_Type;

    // Range 10 gives 0.25. A range of 0 gives infinity instead of a division by zero.
    const float attenuation = m_Range > 0.0f ? 25.0f / (m_Range * m_Range) : INFINITY;
    switch (m_Type)
    {
    case kLightSpot:
        data.position = Vector4f(GetWorldPosition(), 1.0f);
        data.spotDirection = Vector4f(GetWorldForward(), 0.0f);
        data.attenuationFactor = attenuation;
        data.spotAngle = m_SpotAngle;
        break;
    case kLightDirectional:
        // The position field carries a direction here, told apart by w: 0 for a direction, 1 for a
        // point as in the spot and point cases.
        data.position = Vector4f(GetWorldForward(), 0.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.attenuationFactor = 0.0f;
        // A negative angle means no cone, and the factor of 0 above means no falloff with
        // distance.
        data.spotAngle = -1.0f;
        break;
    case kLightPoint:
        data.position = Vector4f(GetWorldPosition(), 1.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.attenuationFactor = attenuation;
        data.spotAngle = -1.0f;
        break;
    case kLightArea:
        break;
    default:
        ErrorStringObject(kUnsupportedLightTypeError, m_Owner);
        break;
    }
}

// Light ------------------------------------------------------------------------------------

Light::Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The light holds one reference to its block from here until PrepareForDestroy or the
    // destructor.
    m_SharedLightData = TALVO_NEW(SharedLightData, kMemVertexData)();
}

Light::~Light()
{
    // The light has to leave the manager's list before its memory goes.
    UnlinkFromManager();
    // Normally released by PrepareForDestroy; an object freed without it still lets go.
    if (m_SharedLightData != nullptr)
        m_SharedLightData->Release();
    m_SharedLightData = nullptr;
}

void Light::InitializeClass()
{
    // Lets data stored under the first name load into m_BounceIntensity.
    RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterMessageHandler(kClassID, kOnTransformChanged, &LightTransformChangedHandler, 0);
    RegisterLightAnimationBinding();
    InitLightTexturePropertyName();
}

void Light::CleanupClass()
{
    CleanupLightAnimationBinding();
}

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);

    bool storedBeforeCookieSize = false;
    bool storedWithHalfIntensity = false;
    // Must come before data is bound below: a later copy would leave that reference on the old
    // block, and reading would overwrite values a frame may be using.
    if constexpr (TransferFunction::IsReading())
        UnshareLightData();
    if constexpr (TransferFunction::IsRemapping())
    {
        if (transfer.IsWritingBack())
            UnshareLightData();
    }
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // The stored version is noted here; the conversions wait until the fields they work on
        // have been read.
        storedBeforeCookieSize = transfer.IsStoredVersionAtMost(2);
        storedWithHalfIntensity = transfer.IsStoredVersionAtMost(5);
    }

    SharedLightData& data = *m_SharedLightData;
    // Names and order make up the stored layout, so a change here affects data already saved.
    transfer.Transfer(data.m_Type, "m_Type", kMetaIntegerAsBool);
    transfer.Transfer(data.m_Color, "m_Color", kMetaIntegerAsBool);
    transfer.Transfer(data.m_Intensity, "m_Intensity");
    transfer.Transfer(data.m_Range, "m_Range", kMetaIntegerAsBool);
    transfer.Transfer(data.m_SpotAngle, "m_SpotAngle", kMetaIntegerAsBool);
    transfer.Transfer(data.m_CookieSize, "m_CookieSize");
    transfer.Transfer(data.m_Shadows, "m_Shadows");
    transfer.Transfer(data.m_Cookie, "m_Cookie");
    transfer.Transfer(data.m_DrawHalo, "m_DrawHalo", kMetaIntegerAsBool);
    transfer.Transfer(data.m_ActuallyLightmapped, "m_ActuallyLightmapped", kMetaBit23 | kMetaHidden);
    transfer.Align();
    transfer.Transfer(data.m_Flare, "m_Flare");
    transfer.Transfer(data.m_RenderMode, "m_RenderMode");
    // The mask travels in a temporary wrapper, so after reading it has to be copied back into the
    // block.
    BitField cullingMask{data.m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(data.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");

    if constexpr (TransferFunction::IsReading())
        data.m_CullingMask = cullingMask.m_Bits;
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Derived from the spot angle read above: 30 degrees gives a cookie size of 60.
        if (storedBeforeCookieSize)
            data.m_CookieSize = 2.0f * data.m_SpotAngle;
        // Older lights stored half the intensity, authored in the project's colour space.
        if (storedWithHalfIntensity)
        {
            // A stored 0.5 becomes 1. The doubling comes before the gamma conversion, and swapping
            // the two would give another value.
            data.m_Intensity *= 2.0f;
            if (GetActiveColorSpace() == 1)
                data.m_Intensity = LinearToGammaSpace(data.m_Intensity);
        }
    }
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Light)

void Light::UnshareLightData()
{
    // A count of 1 means that this light is the sole holder and may write in place.
    if (m_SharedLightData == nullptr || m_SharedLightData->GetRefCount() == 1)
        return;
    // The copy is made before the release, while this light's reference still keeps the source
    // alive. Other holders go on with the old block.
    SharedLightData* copy = TALVO_NEW(SharedLightData, kMemVertexData)(*m_SharedLightData);
    m_SharedLightData->Release();
    m_SharedLightData = copy;
}

SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    // Derived values are not renewed here, so a caller that changes their inputs has to run
    // Precalc. The reference should not be kept, as a later unshare may replace the block.
    return *m_SharedLightData;
}

SharedLightData* Light::AcquireLightData() const
{
    // The caller owns this reference and has to release it; until then the light's next change
    // goes to a copy. Must not be called after PrepareForDestroy, when the pointer is null.
    m_SharedLightData->AddRef();
    return m_SharedLightData;
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_SharedLightData->Reset();
    m_BounceIntensity = 1.0f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_SharedLightData->CheckConsistency();
}

void Light::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    UnshareLightData();
    // The block reports its errors against this instance ID.
    m_SharedLightData->m_Owner = GetInstanceID();
    // A disabled or inactive light skips this and takes its transform in AddToManager.
    if ((mode & 1) == 0 && GetEnabled() && IsActive())
    {
        if (Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform()))
            m_SharedLightData->UpdateTransform(*transform);
    }
    Precalc();
}

void Light::AddToManager()
{
    UnshareLightData();
    if (GetGameObjectPtr() != nullptr)
    {
        if (Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform()))
            m_SharedLightData->UpdateTransform(*transform);
    }
    // Without a manager the light stays unlisted, but its halo and flare are still set up.
    if (LightManager* manager = GetLightManager())
        manager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::UnlinkFromManager()
{
    // Makes repeated calls harmless, which matters because removal, PrepareForDestroy and the
    // destructor all come through here.
    if (!IsLinked())
        return;
    if (LightManager* manager = GetLightManager())
        manager->RemoveLight(*this);
    else
        RemoveFromList();
}

void Light::RemoveFromManager()
{
    UnlinkFromManager();
    // No halo is handle 0, while no flare is handle -1. Both are reset even when their manager is
    // gone, so that a later set-up asks for a new one.
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (FlareManager* flares = FindFlareManager())
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::PrepareForDestroy()
{
    Super::PrepareForDestroy();
    // Culling reads every listed light's data: a light about to go leaves the list with it.
    UnlinkFromManager();
    if (m_SharedLightData != nullptr)
    {
        // Done before the release because the block may live on through a frame's reference.
        m_SharedLightData->ClearCommandBuffers();
        m_SharedLightData->Release();
    }
    // Keeps the destructor from releasing the same reference again.
    m_SharedLightData = nullptr;
}

void Light::OnTransformChanged()
{
    // Disabled and inactive lights pick up their transform when they are added again.
    if (!IsActiveAndEnabled() || m_SharedLightData == nullptr)
        return;
    UnshareLightData();
    if (Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform()))
        m_SharedLightData->UpdateTransform(*transform);
    // The render data contains the world position and direction, so it has to be rebuilt after a
    // move.
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_SharedLightData->m_Color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    // Values outside 0 to 8 are stored as the nearest limit: 12 becomes 8.
    m_SharedLightData->m_Intensity = ClampLightValue(intensity, 0.0f, 8.0f);
    Precalc();
}

void Light::Precalc()
{
    if (m_SharedLightData == nullptr)
        return;
    // Does nothing when the calling setter has already unshared the block; it matters for callers
    // that come here directly.
    UnshareLightData();
    m_SharedLightData->Precalc();
    SetupHalo();
    SetupFlare();
}

bool Light::IsLitAndActive() const
{
    // The pointer test guards the halo and flare code, which goes on to use the game object for
    // its layer.
    return GetGameObjectPtr() != nullptr && IsActive() && GetEnabled();
}

void Light::SetupHalo()
{
    if (m_SharedLightData == nullptr)
        return;
    const SharedLightData& data = *m_SharedLightData;
    // Three outcomes: a wanted halo is made if needed and then updated, an unwanted one is
    // deleted, and with neither nothing happens. The handle is kept over updates.
    if (data.m_DrawHalo && IsLitAndActive())
    {
        // Without render settings there is no halo strength: they set the halo up when they
        // awake. Halos exist with the render manager.
        const RenderSettings* settings = FindRenderSettings();
        HaloManager* halos = GetHaloManager();
        if (settings == nullptr || halos == nullptr)
            return;
        if (m_HaloHandle == 0)
        {
            m_HaloHandle = halos->AddHalo();
            // No halo was given out; the handle stays 0, so the next set-up tries again.
            if (m_HaloHandle == 0)
                return;
        }
        const float strength = settings->m_HaloStrength;
        // The strength is converted to gamma for the colour, but the size below uses it
        // unconverted: strength 0.5 and range 10 give a size of 5.
        const ColorRGBA32 color =
            ColorRGBA32::FromColorRGBAf(data.m_Color * data.m_Intensity * LinearToGammaSpace(strength));
        // The layer becomes a single bit, so layer 3 gives 8. The remainder keeps the shift below
        // 32.
        const uint32_t layerMask = 1u << (GetGameObject().GetLayer() % 32u);
        halos->UpdateHalo(m_HaloHandle, data.GetWorldPosition(), color, layerMask, this, strength * data.m_Range);
    }
    else if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::SetupFlare()
{
    if (m_SharedLightData == nullptr)
        return;
    const SharedLightData& data = *m_SharedLightData;
    // A flare reference that resolves to nothing counts as no flare, so a handle from before is
    // deleted below.
    Object* flare = data.m_Flare.Resolve();
    if (flare != nullptr && IsLitAndActive())
    {
        // Without render settings there is no flare strength: they set the flare up when
        // they awake.
        const RenderSettings* settings = FindRenderSettings();
        if (settings == nullptr)
            return;
        FlareManager& flares = GetFlareManager();
        const bool directional = data.m_Type == kLightDirectional;
        // A directional light is not at any place, so its forward vector is passed instead, and
        // the directional flag tells the manager how to read it.
        const Vector3f position = directional ? data.GetWorldForward() : data.GetWorldPosition();
        // The flare is added once and then updated under the same handle, so repeated calls from
        // Precalc do not pile up flares.
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const uint32_t layerMask = 1u << (GetGameObject().GetLayer() % 32u);
        flares.UpdateFlare(m_FlareHandle, flare->GetInstanceID(), position, directional, data.m_Color * data.m_Intensity,
                           layerMask, kFlareIgnoreLayers, settings->m_FlareStrength, settings->m_FlareFadeSpeed);
    }
    else if (m_FlareHandle != -1)
    {
        if (FlareManager* flares = FindFlareManager())
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}
