/*
 * Turns lights into shader state and decides, per object, how each light is applied.
 * AssignForwardLights splits an object's lights, which its fades expect in falling order of
 * importance, into a main light, per-pixel lights, vertex lights and spherical harmonics, and
 * appends the result to a byte array as a ForwardLightBlock followed by light pointers.
 * SetupForwardBaseLights reads such a block and writes its main and vertex lights to the device's
 * built-in values. SetupLight does this for a single light and SetupVertexLights for up to eight.
 * Light textures are bound under the name that InitLightTexturePropertyName prepares.
 */
#include "Runtime/Camera/Lights/LightSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
FastPropertyName g_LightTexture0Name;

// Built-in value indices of the device's block (names in BuiltinShaderParamNames).
constexpr int kLightColorParam0 = 0;
// Colors, positions, spot directions and attenuations take eight consecutive slots each, with
// light i at base + i. A ninth light would write its color over the first position.
constexpr int kLightPositionParam0 = 8;
constexpr int kSpotDirectionParam0 = 16;
constexpr int kLightAttenParam0 = 24;
constexpr int kVertexLightParamsParam = 32;
constexpr int kWorldSpaceLightPos0Param = 34;
constexpr int kLightColor0Param = 35;
constexpr int k4LightPosXParam = 75;
constexpr int k4LightPosYParam = 76;
constexpr int k4LightPosZParam = 77;
constexpr int k4LightAttenParam = 78;
constexpr int kLightMatrix0Param = 14;

constexpr int kMaxVertexLitLights = 8;
constexpr int kMaxForwardVertexLights = 4;
// A light is faded only when the importances of its two neighbours differ by less than this.
// GetLightImportanceBonus shifts by the same amount, which tends to keep lights of different
// render modes from fading into each other.
constexpr float kImportanceFadeLimit = 1000.0f;

// A list of one object's lights: assignment runs once per object and frame, so the
// usual handful lives on the stack and only a longer list takes temporary memory.
template <class T>
class ObjectLightList
{
public:
    // The capacity is a hard limit, because the push methods do not check it. Up to 16 entries
    // stay in m_Inline; 17 or more size the heap array once, so m_Data never moves afterwards.
    explicit ObjectLightList(size_t capacity) : m_Heap(kMemTempAlloc)
    {
        if (capacity > kInline)
        {
            m_Heap.resize_uninitialized(capacity);
            m_Data = m_Heap.data();
        }
    }
    // A copy would take over m_Data and so point into the inline storage of its source.
    ObjectLightList(const ObjectLightList&) = delete;
    ObjectLightList& operator=(const ObjectLightList&) = delete;

    void PushBack(const T& value) { m_Data[m_Size++] = value; }
    // The room for one more was asked for at construction.
    void PushFront(const T& value)
    {
        // The ranges overlap, so memcpy would not do. Moving raw bytes also requires a trivially
        // copyable T.
        std::memmove(m_Data + 1, m_Data, sizeof(T) * m_Size);
        m_Data[0] = value;
        ++m_Size;
    }
    void Truncate(size_t size) { m_Size = std::min(m_Size, size); }
    size_t Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    const T* Data() const { return m_Data; }

private:
    static constexpr size_t kInline = 16;
    T m_Inline[kInline];
    dynamic_array<T> m_Heap;
    T* m_Data = m_Inline;
    size_t m_Size = 0;
};

BuiltinShaderParamValues& BuiltinValues()
{
    return GetGfxDevice().GetBuiltinParamValues();
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

float ClampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// The keywords persist in the context, so those of the previous light have to go before a new one
// is enabled.
void ClearLightKeywords(ShaderPassContext& context)
{
    context.keywords.Disable(kKeywordSpot);
    context.keywords.Disable(kKeywordDirectional);
    context.keywords.Disable(kKeywordDirectionalCookie);
    context.keywords.Disable(kKeywordPoint);
    context.keywords.Disable(kKeywordPointCookie);
}

void SetWorldSpaceLightPosition(const SharedLightData& light)
{
    // The w component tells the two cases apart: 0 marks a direction, negated so that it points
    // towards the light, and 1 marks a position.
    const Vector4f position = light.m_Type == kLightDirectional ? Vector4f(-light.GetWorldForward(), 0.0f)
                                                                  : Vector4f(light.GetWorldPosition(), 1.0f);
    BuiltinValues().SetVectorParam(kWorldSpaceLightPos0Param, position);
}
} // namespace

void InitLightTexturePropertyName()
{
    if (!g_LightTexture0Name.IsValid())
        FastPropertyName::Init(g_LightTexture0Name, "_LightTexture0");
}

bool IsLightValid(const SharedLightData& light)
{
    // Rejects zero and negative ranges, since ComputeLightMatrix and LightAttenuationForRange
    // divide by the range. A NaN range fails the comparison as well. Types without a case here
    // count as valid.
    switch (light.m_Type)
    {
    case kLightPoint:
        return light.m_Range >= 1e-8f;
    case kLightSpot:
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    default:
        return true;
    }
}

bool IsLightValid(const Light& light)
{
    return IsLightValid(light.GetLightData());
}

float LightAttenuationForRange(float squaredDistance, float range)
{
    // Falls from 1 at the light to 1/26, about 0.038, at the full range, so it does not reach zero
    // there. With range 10 and distance 5 it is 1 / (0.25 * 25 + 1), about 0.138. The range must
    // not be zero.
    return 1.0f / (25.0f / (range * range) * squaredDistance + 1.0f);
}

float GetLightImportanceBonus(int renderMode)
{
    // Indexed by render mode: mode 1 is lifted and mode 2 lowered by 1000 against mode 0. Values
    // outside the table get no bonus instead of reading past it.
    static const float kBonus[3] = {0.0f, 1000.0f, -1000.0f};
    return renderMode >= 0 && renderMode < 3 ? kBonus[renderMode] : 0.0f;
}

// Single-light set-up ----------------------------------------------------------------------

void ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f& worldToLocal = light.m_WorldToLocal;
    switch (light.m_Type)
    {
    case kLightPoint:
    {
        // Scales light space so that the range becomes length 1: with range 10, a point 5 units
        // from the light ends up at length 0.5.
        const float s = 1.0f / light.m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        out = scale * worldToLocal;
        break;
    }
    case kLightDirectional:
    {
        // Without a cookie there is nothing to project, and out keeps its former contents.
        if (light.m_HasCookie == 0)
            break;
        // Maps one cookie tile to 0..1 around the light's axis: with size 10, local x = -5 gives 0
        // and x = 5 gives 1. The z scale of 0 drops the depth, as the cookie is the same at any
        // distance.
        const float s = 1.0f / light.m_CookieSize;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, 0.0f));
        out = translate * scale * worldToLocal;
        break;
    }
    case kLightSpot:
    {
        const float s = 1.0f / light.m_Range;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        Matrix4x4f projection;
        // Makes w grow with depth, w = 2z / cotangent. At the cone's edge x is z / cotangent, so
        // the division by w gives 0.5 there at any depth, and the cone spans -0.5 to 0.5.
        projection.Get(3, 2) = 2.0f / light.m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        out = projection * scale * worldToLocal;
        break;
    }
    default:
        break;
    }
}

void SetLightKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ClearLightKeywords(context);
    const bool cookie = light.m_HasCookie != 0;
    switch (light.m_Type)
    {
    case kLightPoint:
        context.keywords.Enable(cookie ? kKeywordPointCookie : kKeywordPoint);
        break;
    case kLightDirectional:
        context.keywords.Enable(cookie ? kKeywordDirectionalCookie : kKeywordDirectional);
        break;
    case kLightSpot:
        // Spot lights use one keyword with or without a cookie, unlike the other two types.
        context.keywords.Enable(kKeywordSpot);
        break;
    default:
        break;
    }
}

void SetLightColorAndTexture(const SharedLightData& light, ShaderPassContext& context, float fade)
{
    BuiltinValues().SetVectorParam(kLightColor0Param, ToVector(light.m_RenderData.color * fade));
    const Texture* texture = nullptr;
    switch (light.m_Type)
    {
    case kLightPoint:
        texture = light.GetCookie();
        // A point light without a cookie takes the built-in attenuation texture in the same slot.
        if (texture == nullptr)
            texture = GetAttenuationTexture();
        break;
    case kLightDirectional:
        texture = light.GetCookie();
        break;
    case kLightSpot:
        texture = light.GetCookie();
        // Spot lights without a cookie of their own take the render settings'.
        if (texture == nullptr)
            if (const RenderSettings* settings = FindRenderSettings())
                texture = settings->GetSpotCookie();
        break;
    default:
        break;
    }
    // A directional light without a cookie arrives here with null. The property then keeps its
    // earlier texture, and SetLightKeywords has chosen the keyword without a cookie.
    if (texture != nullptr)
        context.properties.SetTexture(g_LightTexture0Name, texture);
}

void SetupLight(const SharedLightData& light, ShaderPassContext& context, float fade)
{
    SetWorldSpaceLightPosition(light);
    // Writes straight into the device's block, so no separate matrix upload follows.
    ComputeLightMatrix(light, BuiltinValues().GetWritableMatrixParam(kLightMatrix0Param));
    SetLightKeywords(light, context);
    SetLightColorAndTexture(light, context, fade);
}

void SetLightScissorRect(const Rectf& lightRect, const Rectf& viewport, int flags, GfxDevice& device)
{
    // Turns fractions into pixels: x 0.25 and width 0.5 in a viewport 800 wide give 200 and 400.
    // If that viewport starts at x = 100, the offset below moves the left edge to 300.
    Rectf r(lightRect.x * viewport.width, lightRect.y * viewport.height, lightRect.width * viewport.width,
            lightRect.height * viewport.height);
    // With bit 0 of flags set, the rectangle stays relative to the viewport's own corner.
    if ((flags & 1) == 0)
    {
        r.x += viewport.x;
        r.y += viewport.y;
    }
    device.SetScissorRect(AdjustRectForTarget(device, RoundRectToRectInt(r)));
}

void RestoreScissorRect(bool wasEnabled, const RectInt& rect, GfxDevice& device)
{
    // Both arguments have to be captured before SetLightScissorRect replaces the device's state.
    if (wasEnabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

// Vertex lights ---------------------------------------------------------------------------------

void SetupVertexLitLights(int count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    const int n = std::min(count, kMaxVertexLitLights);
    // Works on copies, because the fade belongs to this frame's ActiveLight while m_RenderData
    // belongs to the shared light and must not be scaled.
    LightRenderData records[kMaxVertexLitLights];
    for (int i = 0; i < n; ++i)
    {
        const ActiveLight& active = *lights[i];
        records[i] = active.sharedData->m_RenderData;
        const ColorRGBAf& c = records[i].color;
        records[i].color = ColorRGBAf(c.r * active.fade, c.g * active.fade, c.b * active.fade, 1.0f);
    }
    SetupVertexLights(n, records, context);
}

void SetupVertexLights(int count, const LightRenderData* records, ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = BuiltinValues();
    // Positions and directions are passed on in view space, so the view matrix has to be current
    // before this is called.
    const Matrix4x4f view = values.GetMatrixParam(kShaderMatView);
    const int n = std::clamp(count, 0, kMaxVertexLitLights);
    bool pointPresent = false;
    bool spotPresent = false;
    for (int i = 0; i < n; ++i)
    {
        const LightRenderData& record = records[i];
        values.SetVectorParam(kLightColorParam0 + i, ToVector(record.color));
        const Vector3f position(record.position.x, record.position.y, record.position.z);
        // For a directional light the record's position holds a direction. It is transformed
        // without translation and negated to point towards the light.
        if (record.type == kLightDirectional)
        {
            values.SetVectorParam(kLightPositionParam0 + i, Vector4f(-view.MultiplyVector3(position), 0.0f));
        }
        else
        {
            values.SetVectorParam(kLightPositionParam0 + i, Vector4f(view.MultiplyPoint3(position), 1.0f));
            pointPresent = true;
        }
        const float rangeSquared = record.range * record.range;
        if (record.spotAngle > 0.0f)
        {
            const Vector3f direction(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z);
            values.SetVectorParam(kSpotDirectionParam0 + i, Vector4f(-view.MultiplyVector3(direction), 0.0f));
            // Converts degrees to radians. The cosines below are those of a half and a quarter of
            // the full angle, the outer edge of the cone and the start of its falloff.
            const float angle = record.spotAngle / 360.0f * 2.0f * 3.1415927f;
            const float c2 = std::cos(angle * 0.5f);
            const float c4 = std::cos(angle * 0.25f);
            // Scales the falloff to run from 0 at c2 to 1 at c4. A 60 degree cone has c2 = 0.866
            // and c4 = 0.966, which gives a spread of about 10. For angles so small that both
            // cosines round to the same value, 1 avoids a division by zero.
            const float spread = c4 == c2 ? 1.0f : 1.0f / (c4 - c2);
            values.SetVectorParam(kLightAttenParam0 + i, Vector4f(c2, spread, record.attenuationFactor, rangeSquared));
            spotPresent = true;
        }
        else
        {
            values.SetVectorParam(kSpotDirectionParam0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            // Every direction has a cosine of at least -1, so this limit describes a light without
            // a cone.
            values.SetVectorParam(kLightAttenParam0 + i, Vector4f(-1.0f, 1.0f, record.attenuationFactor, rangeSquared));
        }
    }
    // The values outlive this call, so slots left over from a longer list are set to black and add
    // no light.
    for (int i = n; i < kMaxVertexLitLights; ++i)
    {
        values.SetVectorParam(kLightColorParam0 + i, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        values.SetVectorParam(kLightPositionParam0 + i, Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
    }
    values.SetVectorParam(kVertexLightParamsParam, Vector4f(static_cast<float>(n), 0.0f, 1.0f, 0.0f));
    ClearLightKeywords(context);
    // Spot lights also set pointPresent, as they are not directional, so spotPresent has to be
    // tested first.
    if (spotPresent)
        context.keywords.Enable(kKeywordSpot);
    else if (pointPresent)
        context.keywords.Enable(kKeywordPoint);
}

void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = BuiltinValues();
    const int n = std::clamp(block.vertexCount, 0, kMaxForwardVertexLights);
    // The per-pixel lights come first in the block's pointer array and are skipped here.
    const ActiveLight* const* lights = block.GetLights() + block.additionalCount;
    float x[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float y[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float z[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Lanes without a light keep an attenuation factor of 1 and a position at the origin.
    float attenuation[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector4f colors[4];
    for (int i = 0; i < n; ++i)
    {
        const SharedLightData& light = *lights[i]->sharedData;
        float weight = 1.0f;
        // When the last per-pixel light fades, entry 0 gets the share it gives up: a fade of 0.667
        // leaves a weight of 0.333. This case comes before that of the last entry, so a single
        // vertex light takes it instead of vertexFade.
        if (i == 0 && block.lastAdditionalFade != 1.0f)
            weight = 1.0f - block.lastAdditionalFade;
        else if (i == n - 1)
            weight = block.vertexFade;
        colors[i] = ToVector(light.m_RenderData.color * weight);
        const Vector3f position = light.GetWorldPosition();
        x[i] = position.x;
        y[i] = position.y;
        z[i] = position.z;
        // The same 25 / range² factor as in LightAttenuationForRange: 0.25 for a range of 10.
        attenuation[i] = 25.0f / (light.m_Range * light.m_Range);
    }
    if (n > 0)
    {
        // Stored by component, so one vector holds the x of all four lights and a shader can work
        // on the four at once.
        values.SetVectorParam(k4LightPosXParam, Vector4f(x[0], x[1], x[2], x[3]));
        values.SetVectorParam(k4LightPosYParam, Vector4f(y[0], y[1], y[2], y[3]));
        values.SetVectorParam(k4LightPosZParam, Vector4f(z[0], z[1], z[2], z[3]));
        values.SetVectorParam(k4LightAttenParam, Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
        // These color slots are shared with SetupVertexLights, so whichever of the two ran last
        // determines their contents.
        for (int i = 0; i < kMaxForwardVertexLights; ++i)
            values.SetVectorParam(kLightColorParam0 + i, colors[i]);
        context.keywords.Enable(kKeywordVertexLightOn);
    }
    else
    {
        // With the keyword off, the position and color slots may keep their old values.
        context.keywords.Disable(kKeywordVertexLightOn);
    }

    if (block.mainLight != nullptr)
    {
        const SharedLightData& light = *block.mainLight->sharedData;
        values.SetVectorParam(kWorldSpaceLightPos0Param, Vector4f(-light.GetWorldForward(), 0.0f));
        ComputeLightMatrix(light, values.GetWritableMatrixParam(kLightMatrix0Param));
        SetLightKeywords(light, context);
        SetLightColorAndTexture(light, context, 1.0f);
    }
    else
    {
        // A black light color cancels the main light of an earlier object. Its position, matrix
        // and keywords are left as they were.
        values.SetVectorParam(kLightColor0Param, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

// Forward assignment ----------------------------------------------------------------------------

void AddLightToSH(const AABB& worldBounds, const SharedLightData& light, ForwardLightBlock& block, float weight)
{
    Vector3f direction;
    ColorRGBAf color;
    if (light.m_Type == kLightDirectional)
    {
        direction = -light.GetWorldForward();
        color = light.m_LinearColor * weight;
    }
    else
    {
        // The whole object is lit as if from its centre, because the harmonics hold one set of
        // values per object.
        const Vector3f toLight = light.GetWorldPosition() - worldBounds.GetCenter();
        const float distanceSquared = SqrMagnitude(toLight);
        const float distance = std::sqrt(distanceSquared);
        // A light at the very centre has no direction, and dividing by a distance near zero would
        // blow up, so the zero vector is passed on.
        direction = distance > 1e-5f ? toLight / distance : Vector3f::zero;
        const float extentSquared = SqrMagnitude(worldBounds.GetExtent());
        const float rangeSquared = light.m_Range * light.m_Range;
        // Distances shorter than the object's extent count as the extent, so a light inside a
        // large object does not light all of it at full strength. With range 10, distance 4 and
        // extent 5 the result is 1 / (1 + 0.25 * 25), about 0.138.
        float attenuation = 1.0f / (1.0f + 25.0f / rangeSquared * std::max(distanceSquared, extentSquared));
        // An object larger than the range is lit only in part, so the light is weakened further:
        // an extent of 20 against a range of 10 leaves a quarter.
        if (extentSquared > rangeSquared)
            attenuation *= rangeSquared / extentSquared;
        color = light.m_LinearColor * (attenuation * weight);
    }
    SphericalHarmonicsL2 sh;
    // Loads the block's sums before adding to them, so calls for several lights accumulate.
    std::memcpy(sh.sh, block.sh, sizeof(block.sh));
    sh.AddDirectionalLight(direction, color);
    std::memcpy(block.sh, sh.sh, sizeof(block.sh));
}

void AssignForwardLights(dynamic_array<uint8_t>& blocks, const LightIndexImportance* lights, int count,
                         const ActiveLights& active, const BaseRenderer& renderer, const AABB& worldBounds,
                         bool offScreenLights, const ForwardLightParams& params)
{
    const uint8_t options = params.options;
    // Without tetrahedra and probe data no renderer uses probes: the renderer, which the
    // loop reaches in sorted order and seldom finds in the cache, is then not read at all
    // unless a main light asks for its layer.
    const bool probes = (options & (kForwardLightProbeTetrahedra | kForwardLightProbeData)) != 0 &&
                        renderer.UsesLightProbes((options & kForwardLightProbeTetrahedra) != 0,
                                                 (options & kForwardLightProbeData) != 0 ? 1 : 0);

    // Off-screen lights only soften the lighting of objects that are themselves near
    // them; the vertex-lit path takes them as they come.
    int t = count > 0 ? count : 0;
    const bool dropOffScreen = (options & kForwardLightVertexLitSubShader) == 0 && offScreenLights;
    ObjectLightList<LightIndexImportance> kept(dropOffScreen ? static_cast<size_t>(t) : 0);
    const LightIndexImportance* list = lights;
    if (dropOffScreen)
    {
        for (int j = 0; j < t; ++j)
        {
            if (active.lights[static_cast<size_t>(lights[j].lightIndex)].offScreen == 0)
                kept.PushBack(lights[j]);
        }
        list = kept.Data();
        t = static_cast<int>(kept.Size());
    }

    // Zeroed whole, padding included: blocks are compared byte for byte.
    ForwardLightBlock block;
    std::memset(&block, 0, sizeof(block));
    block.mainLight = nullptr;
    block.additionalCount = 0;
    block.vertexCount = 0;
    block.lastAdditionalFade = 1.0f;
    block.vertexFade = 1.0f;
    // Each light is pushed here at most once, so t entries are enough.
    ObjectLightList<const ActiveLight*> additional(static_cast<size_t>(t));
    // At most eight vertex-lit lights, or four vertex lights and the faded one.
    ObjectLightList<const ActiveLight*> vertex(kMaxVertexLitLights + 1);

    auto lightAt = [&](int j) -> const ActiveLight& { return active.lights[static_cast<size_t>(list[j].lightIndex)]; };
    auto importance = [&](int j) { return list[j].importance; };

    if ((options & kForwardLightVertexLitSubShader) != 0)
    {
        // The vertex-lit path takes the first eight lights in list order, without a main light,
        // fades or harmonics.
        for (int j = 0; j < std::min(t, kMaxVertexLitLights); ++j)
            vertex.PushBack(&lightAt(j));
    }
    else
    {
        // This overwrites the harmonics, so it has to come before any AddLightToSH. Objects with
        // probes start from zero and get the probe's values at the end.
        if (!probes)
            std::memcpy(block.sh, params.ambientSH, sizeof(block.sh));

        if (active.hasMainLight != 0 && !active.lights.empty())
        {
            // The layer only decides whether the main light reaches the object, and is
            // read only when the light's mask leaves some layer out.
            const ActiveLight& main = active.lights[0];
            const uint32_t mask = static_cast<uint32_t>(main.cullingMask);
            const bool reaches =
                mask == ~0u || (mask & (1u << (static_cast<uint32_t>(renderer.GetLayer()) & 31u))) != 0;
            if (reaches && main.hasCookie == 0 && (!probes || main.lightmapMode != 1))
                block.mainLight = const_cast<ActiveLight*>(&main);
        }

        const bool lightmapped = (options & kForwardLightLightmapped) != 0;
        const bool noAdditional = (options & kForwardLightNoAdditionalLights) != 0;
        int fadeEntry = -1;
        for (int j = 0; j < t; ++j)
        {
            const ActiveLight& a = lightAt(j);
            const int32_t mode = a.renderMode;
            const bool realtimeOnLightmapped = lightmapped && a.lightmapMode == 0;
            if (!realtimeOnLightmapped && &a == block.mainLight)
                continue;
            // If the frame's main light did not qualify, the first suitable directional light in
            // the list takes its place. Entries before it have already been assigned and are not
            // revisited.
            if (block.mainLight == nullptr && mode != kLightRenderModeNotImportant && a.type == kLightDirectional &&
                a.hasCookie == 0 && !realtimeOnLightmapped)
            {
                block.mainLight = const_cast<ActiveLight*>(&a);
                continue;
            }
            const int32_t additionalCount = static_cast<int32_t>(additional.Size());
            // Important lights ignore pixelLightCount but still use it up: with a limit of 2, one
            // important light ahead of the automatic ones leaves room for one of them.
            const bool perPixel =
                (mode == kLightRenderModeImportant && !noAdditional) ||
                (mode == kLightRenderModeAuto && additionalCount < params.pixelLightCount && !noAdditional);
            if (perPixel)
            {
                additional.PushBack(&a);
                // Only an automatic light that fills the last place is marked for fading; an
                // important light keeps its full strength.
                if (mode != kLightRenderModeImportant &&
                    static_cast<int32_t>(additional.Size()) == params.pixelLightCount)
                    fadeEntry = j;
                continue;
            }
            // Lightmapped objects get no lights per vertex or in the harmonics.
            if (lightmapped)
                continue;
            // The four vertex slots store positions, which a directional light lacks. Positional
            // lights beyond the fourth also go to the harmonics, which take any number.
            if (a.type == kLightDirectional || vertex.Size() >= kMaxForwardVertexLights)
                AddLightToSH(worldBounds, *a.sharedData, block, 1.0f);
            else
                vertex.PushBack(&a);
        }

        // The last per-pixel light fades out towards the next light, which takes over
        // per vertex (or in SH).
        bool cutBack = false;
        // Taken before the faded light is inserted, because that light is already counted among
        // the per-pixel ones.
        const int vertexBeforeInsertion = static_cast<int>(vertex.Size());
        // The fade compares both neighbours, so the first and the last entry of the list cannot
        // fade.
        if (fadeEntry >= 1 && fadeEntry < t - 1)
        {
            const float span = importance(fadeEntry - 1) - importance(fadeEntry + 1);
            if (span < kImportanceFadeLimit)
            {
                // Importances of 50, 40 and 20 give 20 / 30.001, about 0.667: the nearer the light
                // comes to its successor, the weaker it gets. The added 0.001 prevents 0 / 0 when
                // all three are equal; the fade is then 0.
                block.lastAdditionalFade =
                    ClampUnit((importance(fadeEntry) - importance(fadeEntry + 1)) / (span + 0.001f));
                if (!lightmapped)
                {
                    const ActiveLight& faded = lightAt(fadeEntry);
                    if (faded.type == kLightDirectional)
                    {
                        AddLightToSH(worldBounds, *faded.sharedData, block, 1.0f - block.lastAdditionalFade);
                    }
                    else
                    {
                        // Goes to the front because SetupForwardBaseLights gives entry 0 the
                        // weight 1 - lastAdditionalFade. If four lights were there already, the
                        // least important one is dropped.
                        vertex.PushFront(&faded);
                        if (vertex.Size() > kMaxForwardVertexLights)
                        {
                            vertex.Truncate(kMaxForwardVertexLights);
                            cutBack = true;
                        }
                    }
                }
            }
        }
        if (!vertex.Empty())
        {
            // Two per-pixel and three vertex lights give m = 4, and a dropped vertex light moves
            // it back by one. Importances of 30, 20 and 10 around m then give a vertexFade of
            // about 0.5.
            const int m = static_cast<int>(additional.Size()) + vertexBeforeInsertion - 1 - (cutBack ? 1 : 0);
            block.vertexFade = 1.0f;
            if (m >= 1 && m < t - 1)
            {
                const float span = importance(m - 1) - importance(m + 1);
                if (span < kImportanceFadeLimit)
                    block.vertexFade = ClampUnit((importance(m) - importance(m + 1)) / (span + 0.001f));
            }
        }

        if (probes)
        {
            SphericalHarmonicsL2 probeSH;
            if (renderer.GetLightProbeSH(worldBounds, probeSH))
            {
                // Adds instead of copying, because lights may already have been summed into the
                // block. If the renderer has no probe result, those sums stand alone.
                for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
                    block.sh[i] += probeSH.sh[i];
            }
        }
    }

    block.additionalCount = static_cast<int32_t>(additional.Size());
    block.vertexCount = static_cast<int32_t>(vertex.Size());
    const size_t offset = blocks.size();
    // Only pointers into active.lights are stored, so the blocks are usable only while that array
    // stays alive and is not reallocated.
    const size_t additionalBytes = sizeof(const ActiveLight*) * additional.Size();
    const size_t vertexBytes = sizeof(const ActiveLight*) * vertex.Size();
    const size_t end = offset + sizeof(ForwardLightBlock) + additionalBytes + vertexBytes;
    // Grown by doubling: the loop reserves a typical block per object, and objects with
    // longer lists must not each copy the whole array.
    if (end > blocks.capacity())
        blocks.reserve(std::max(end, 2 * blocks.capacity()));
    blocks.resize_uninitialized(end);
    // Fetched after the resize, which may have moved the array; callers likewise have to keep
    // offsets, not pointers, while blocks are still being appended.
    uint8_t* out = blocks.data() + offset;
    std::memcpy(out, &block, sizeof(ForwardLightBlock));
    out += sizeof(ForwardLightBlock);
    // The order of header, per-pixel pointers and vertex pointers is what SetupForwardBaseLights
    // relies on when it skips additionalCount entries.
    if (additionalBytes != 0)
        std::memcpy(out, additional.Data(), additionalBytes);
    out += additionalBytes;
    if (vertexBytes != 0)
        std::memcpy(out, vertex.Data(), vertexBytes);
}
