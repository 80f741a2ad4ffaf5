#pragma once

// The light component and the render data it shares with culling, the render loops and
// the render thread. The main thread never writes shared data that someone else holds:
// every writer first makes the light the sole holder (copy on write).

#include <cstdint>

#include "Runtime/Camera/Lights/LightManager.h"
#include "Runtime/Camera/RenderLoops/RenderingCommandBuffer.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Settings/GraphicsSettings.h"

class Texture;
class Transform;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode : int32_t
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

// Values of m_Lightmapping.
enum LightmappingMode : int32_t
{
    kLightmappingRealtimeOnly = 1,
    kLightmappingBakedOnly = 2,
    kLightmappingAuto = 4,
};

struct ShadowSettings
{
    int32_t m_Type = 0;        // 0: no shadows
    int32_t m_Resolution = -1; // -1: the quality level's shadow resolution
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    void Reset() { *this = ShadowSettings(); }
};

template <>
struct FieldTraits<ShadowSettings>
{
    static const char* GetTypeName() { return "ShadowSettings"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 24; }
    template <class TransferFunction>
    static void Transfer(ShadowSettings& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Type, "m_Type", kMetaIntegerAsBool);
        transfer.Transfer(data.m_Resolution, "m_Resolution");
        transfer.Transfer(data.m_Strength, "m_Strength");
        transfer.Transfer(data.m_Bias, "m_Bias");
        transfer.Transfer(data.m_NormalBias, "m_NormalBias");
        transfer.Transfer(data.m_NearPlane, "m_NearPlane");
    }
};

// What the render loops read of a light for per-vertex lighting.
struct LightRenderData
{
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};      // directional: the forward axis, w 0
    Vector4f spotDirection{0.0f, 0.0f, 1.0f, 1.0f}; // spot: the forward axis, w 0
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float attenuationFactor = 0.0f; // 25 / range² for spot and point lights
    float spotAngle = 0.0f;         // -1 for lights without a cone
    int32_t type = kLightDirectional;
};

// Lens flares are a class of the render settings' side: found by name.
struct FlareReferenceKind
{
    static constexpr int32_t kClassID = -1;
    static constexpr const char* kClassName = "Flare";
    static constexpr const char* kTypeName = "PPtr<Flare>";
};
using FlareReference = ClassReference<FlareReferenceKind>;

// The fields of a light's shared data (a plain record, so that copy on write copies
// them all at once).
struct LightDataFields
{
    int32_t m_Owner = 0; // instance ID of the light; context of its messages
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 3.7320508f;
    float m_InvCosHalfSpotAngle = 1.0352762f;
    int32_t m_RenderMode = kLightRenderModeAuto;
    int32_t m_Lightmapping = kLightmappingAuto;
    uint8_t m_HasCookie = 0;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    FlareReference m_Flare;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    LightRenderData m_RenderData;
    // m_Intensity x m_Color with r, g, b converted to linear whatever the colour space.
    ColorRGBAf m_LinearColor{1.0f, 1.0f, 1.0f, 1.0f};
    // The transform's world position and rotation, without scale, and its inverse.
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
};

// Everything rendering reads about a light, shared by reference count. Released under
// the VertexData label, with which it is allocated.
class SharedLightData : public ThreadSharedObject, public LightDataFields
{
public:
    SharedLightData() = default;
    // The copy of copy on write: every field, with a reference count of its own and copies
    // of the command buffers.
    explicit SharedLightData(const SharedLightData& source) : ThreadSharedObject(), LightDataFields(source)
    {
        m_CommandBuffers.CopyFrom(source.m_CommandBuffers);
    }
    SharedLightData& operator=(const SharedLightData&) = delete;

    void Reset();
    void CheckConsistency();
    void UpdateTransform(Transform& transform);
    void Precalc();
    void ComputeRenderData();
    void Release() const { ThreadSharedObject::Release(kMemVertexData); }

    // The cookie when the reference resolves to a texture.
    Texture* GetCookie() const;
    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }
    Vector3f GetWorldForward() const { return m_LocalToWorld.GetAxisZ(); }

    // The light's command buffers: before and after its shadow map, before and after its
    // screen-space shadow mask.
    CommandBufferEventLists& GetCommandBuffers() { return m_CommandBuffers; }
    const CommandBufferEventLists& GetCommandBuffers() const { return m_CommandBuffers; }
    void ClearCommandBuffers() { m_CommandBuffers.Clear(); }

private:
    CommandBufferEventLists m_CommandBuffers{kLightCommandBufferEventCount};
};



class Light : public Behaviour, public ListElement
{
    TALVO_OBJECT_CLASS(Light, Behaviour, 108, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kSerializedVersion = 6;

    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;

    // The transform-changed handler, the former name of the bounce intensity and the
    // animation binding; clean-up frees the binding.
    static void InitializeClass();
    static void CleanupClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void OnTransformChanged();

    // Makes the light the sole holder of its shared data.
    void UnshareLightData();
    // The data, for reading; writers unshare first through GetWritableLightData.
    const SharedLightData& GetLightData() const { return *m_SharedLightData; }
    SharedLightData& GetWritableLightData();
    // The shared data with one more reference for the caller, which releases it.
    SharedLightData* AcquireLightData() const;

    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_SharedLightData->m_Color; }
    // Clamped to [0, 8].
    void SetIntensity(float intensity);
    float GetIntensity() const { return m_SharedLightData->m_Intensity; }
    int32_t GetType() const { return m_SharedLightData->m_Type; }
    float GetRange() const { return m_SharedLightData->m_Range; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    void Precalc();
    void SetupHalo();
    void SetupFlare();

private:
    bool IsLitAndActive() const;
    void UnlinkFromManager();

    SharedLightData* m_SharedLightData = nullptr;
    float m_BounceIntensity = 1.0f;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// The shadow-map resolution setting of the light; -1 takes the current quality level's.
int32_t GetLightShadowResolution(const SharedLightData& light);

extern const char* const kSpotCookieNotSquareError;
extern const char* const kUnsupportedLightTypeError;
