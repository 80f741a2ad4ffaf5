#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Camera;
struct ActiveLight;
struct ShaderPassContext;
namespace Vantrel
{
class Pass;
}

// One object's forward lights, appended per object to one byte array: the ambient SH with
// SH lights and probes, the base pass's main light, the counts and fades, then the
// additional lights followed by the vertex lights (ActiveLight pointers).
struct ForwardLightBlock
{
    float sh[27];
    ActiveLight* mainLight;
    int32_t additionalCount;
    int32_t vertexCount;
    float lastAdditionalFade;
    float vertexFade;

    ActiveLight* const* GetLights() const { return reinterpret_cast<ActiveLight* const*>(this + 1); }
    size_t GetSize() const
    {
        return sizeof(ForwardLightBlock) + sizeof(ActiveLight*) * static_cast<size_t>(additionalCount + vertexCount);
    }
};

// Option bits of ForwardLightParams.
enum ForwardLightOptions : uint8_t
{
    kForwardLightLightmapped = 1,
    kForwardLightVertexLitSubShader = 2,
    kForwardLightNoAdditionalLights = 4,
    kForwardLightProbeTetrahedra = 8,
    kForwardLightProbeData = 16,
};

// What light assignment is given per object.
struct ForwardLightParams
{
    uint8_t options = 0;
    int32_t pixelLightCount = 0;
    float ambientSH[27] = {};
};

// Pass light modes the forward loop draws.
enum ForwardPassLightMode : int32_t
{
    kForwardLightModeAlways = 0,
    kForwardLightModeVertex = 1,
    kForwardLightModeVertexLM = 2,
    kForwardLightModeVertexLMRGBM = 3,
    kForwardLightModeForwardBase = 4,
    kForwardLightModeForwardAdd = 5,
};

// One usable pass of one object, as the forward loop sorts it.
struct ForwardPassEntry
{
    static constexpr uint32_t kPassIndexMask = 0xFF;
    static constexpr uint32_t kLightModeShift = 8;
    static constexpr uint32_t kFirstPass = 1u << 24;
    static constexpr uint32_t kMultiPass = 1u << 25;

    Vantrel::Pass* pass;
    int32_t objectIndex;
    uint32_t packed;

    int32_t GetPassIndex() const { return static_cast<int32_t>(packed & kPassIndexMask); }
    int32_t GetLightMode() const { return static_cast<int32_t>((packed >> kLightModeShift) & 0xFF); }
    bool IsFirstPass() const { return (packed & kFirstPass) != 0; }
    bool IsMultiPass() const { return (packed & kMultiPass) != 0; }
};

// The shadow values of a receiver: "_World2Shadow", "_ShadowMapTexture" in the pass
// context, "_LightPositionRange" of a point light, "_LightShadowData" and
// "talvo_LightmapFade" from the strength, the camera's far clip and the two distances,
// the four "_ShadowOffsets" half a texel apart.
void SetForwardShadowParams(const ActiveLight& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow,
                            Camera& camera, float shadowDistance, float fadeDistance, ShaderPassContext& context);

// Whether a pass of the object's sub-shader is drawn: its required options (bit 0 soft
// vegetation) are all on, and its light mode fits the sub-shader kind (bit 1 of
// objectOptions: vertex lit), the lightmapping (bit 0), the RGBM flag and the block's
// additional lights.
bool IsForwardPassUsable(uint32_t qualityOptions, const Vantrel::Pass& pass, uint8_t objectOptions, bool rgbm,
                         int32_t additionalLightCount);

// The two entry orders; both are total (the object index decides last).
struct ForwardOpaqueLess
{
    const RenderObjectData* objects;
    bool distanceBuckets;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};
struct ForwardTransparentLess
{
    const RenderObjectData* objects;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

// Sorts [first, last) by ForwardTransparentLess when nearly every entry's object ties with
// the middle entry's on all the fields that order reads (thousands of sprites of one
// material at one distance): those are ordered by their entries alone, mostly already in
// order, and the few others are placed among them by binary search. Returns false, leaving
// the entries in some other order, when more than one entry in eight differs or the list
// is short; the caller then sorts them itself.
bool SortTiedForwardTransparentEntries(ForwardPassEntry* first, ForwardPassEntry* last,
                                       const RenderObjectData* objects);

// The draw state consecutive entries must share to reuse one applied pass.
struct ForwardDrawState
{
    const Talvo::Material* material = nullptr;
    const Shader* shader = nullptr;
    int32_t propertyBlockHash = 0;
    uint16_t subShaderIndex = 0xFFFF;
    uint32_t lightmapIndices = 0xFFFFFFFFu;
    float lodFade = -1.0f;
    const Vantrel::Pass* pass = nullptr;
    const ForwardLightBlock* lights = nullptr;
};
bool ForwardStateEquals(const ForwardDrawState& a, const ForwardDrawState& b);
