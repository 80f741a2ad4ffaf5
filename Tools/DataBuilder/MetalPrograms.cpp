#include "Tools/DataBuilder/MetalPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Graphics/GpuProgramParameters.h"

namespace metal_programs
{
namespace
{
// The vertex stage's matrix, on every pass.
const Constant kMvp{"glstate_matrix_mvp", "mat4"};

// ---- The game's passes -------------------------------------------------------------------------

const char kColourUvVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                                 "    float2 uv;\n};\n";
const char kUvVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float2 uv;\n};\n";
const char kColourVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n};\n";
const char kPositionVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n};\n";
const char kClipVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                             "    float2 uv;\n    float2 clipUV;\n};\n";
const char kCanvasVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                               "    float2 uv;\n    float2 canvasPosition;\n};\n";
const char kShadowVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float2 uv;\n"
                               "    float3 ray;\n};\n";

const char kColourUvVertex[] = "    TalvoVaryings output;\n"
                               "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                               "    output.colour = half4(input.color);\n"
                               "    output.uv = input.texcoord0.xy;\n"
                               "    return output;\n";
const char kColourVertex[] = "    TalvoVaryings output;\n"
                             "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                             "    output.colour = half4(input.color);\n"
                             "    return output;\n";
const char kPositionVertex[] = "    TalvoVaryings output;\n"
                               "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                               "    return output;\n";
const char kUvVertex[] = "    TalvoVaryings output;\n"
                         "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                         "    output.uv = input.texcoord0.xy;\n"
                         "    return output;\n";
const char kScaledUvColourVertex[] = "    TalvoVaryings output;\n"
                                     "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                                     "    output.colour = half4(input.color);\n"
                                     "    output.uv = input.texcoord0 * constants._MainTex_ST.xy + "
                                     "constants._MainTex_ST.zw;\n"
                                     "    return output;\n";
const char kClipVertex[] = "    TalvoVaryings output;\n"
                           "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                           "    output.colour = half4(input.color);\n"
                           "    output.uv = input.texcoord0 * constants._MainTex_ST.xy + constants._MainTex_ST.zw;\n"
                           "    output.clipUV = (constants._GUIClipTextureMatrix * (constants.glstate_matrix_modelview0 "
                           "* input.vertex)).xy;\n"
                           "    return output;\n";
const char kCanvasVertex[] = "    TalvoVaryings output;\n"
                             "    output.colour = half4(input.color * constants._Color);\n"
                             "    output.uv = input.texcoord0.xy;\n"
                             "    output.canvasPosition = input.vertex.xy;\n"
                             "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                             "    return output;\n";
const char kShadowVertex[] = "    TalvoVaryings output;\n"
                             "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                             "    output.uv = input.texcoord0.xy;\n"
                             "    output.ray = input.normal;\n"
                             "    return output;\n";

// The canvas's clip rectangle and the alpha clip of mask shapes, shared by the UI passes.
const char kCanvasClip[] = "    if (constants._UseClipRect > 0.5)\n"
                           "    {\n"
                           "        float2 inside = step(constants._ClipRect.xy, input.canvasPosition) *\n"
                           "                        step(input.canvasPosition, constants._ClipRect.zw);\n"
                           "        colour.a *= half(inside.x * inside.y);\n"
                           "    }\n"
                           "#if defined(TALVO_UI_ALPHACLIP)\n"
                           "    if (colour.a < 0.001h)\n"
                           "        discard_fragment();\n"
                           "#endif\n"
                           "    return colour;\n";

// The screen-space shadow collection up to the lit fraction, shared by both filters.
const char kShadowCascades[] =
    "    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, input.uv).r;\n"
    "    float linear01 = 1.0 / (constants._ZBufferParams.x * depth + constants._ZBufferParams.y);\n"
    "    float3 viewPosition = input.ray * linear01;\n"
    "    float4 world = constants._CameraToWorld * float4(viewPosition, 1.0);\n"
    "    float4 weights;\n"
    "    if (constants.talvo_ShadowFadeCenterAndType.w > 0.5)\n"
    "    {\n"
    "        float3 p = world.xyz;\n"
    "        float4 distances = float4(distance_squared(p, constants.talvo_ShadowSplitSpheres0.xyz),\n"
    "                                  distance_squared(p, constants.talvo_ShadowSplitSpheres1.xyz),\n"
    "                                  distance_squared(p, constants.talvo_ShadowSplitSpheres2.xyz),\n"
    "                                  distance_squared(p, constants.talvo_ShadowSplitSpheres3.xyz));\n"
    "        weights = float4(distances < constants.talvo_ShadowSplitSqRadii);\n"
    "        weights.yzw = saturate(weights.yzw - weights.xyz);\n"
    "    }\n"
    "    else\n"
    "    {\n"
    "        float4 z = float4(viewPosition.z);\n"
    "        weights = float4(z >= constants._LightSplitsNear) * float4(z < constants._LightSplitsFar);\n"
    "    }\n"
    "    float4 coord = (constants._World2Shadow * world) * weights.x + (constants._World2Shadow1 * world) * weights.y "
    "+\n"
    "                   (constants._World2Shadow2 * world) * weights.z + (constants._World2Shadow3 * world) * "
    "weights.w;\n";
const char kShadowFade[] =
    "    if (dot(weights, float4(1.0)) < 0.5)\n"
    "        lit = 1.0;\n"
    "    float shadow = mix(constants._LightShadowData.x, 1.0, lit);\n"
    "    float fadeDistance = constants.talvo_ShadowFadeCenterAndType.w > 0.5\n"
    "                             ? length(world.xyz - constants.talvo_ShadowFadeCenterAndType.xyz)\n"
    "                             : viewPosition.z;\n"
    "    float fade = saturate(fadeDistance * constants._LightShadowData.z + constants._LightShadowData.w);\n"
    "    return half4(mix(shadow, 1.0, fade));\n";

const std::string kHardShadow = std::string(kShadowCascades) +
                                "    float lit = _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, coord.xy, "
                                "coord.z);\n" +
                                kShadowFade;
const std::string kSoftShadow =
    std::string(kShadowCascades) +
    "    float2 texel = 1.0 / float2(_ShadowMapTexture.get_width(), _ShadowMapTexture.get_height());\n"
    "    float lit = 0.0;\n"
    "    for (int y = -2; y <= 2; ++y)\n"
    "        for (int x = -2; x <= 2; ++x)\n"
    "            lit += _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, coord.xy + float2(x, y) * texel, "
    "coord.z);\n"
    "    lit /= 25.0;\n" +
    kShadowFade;

const std::vector<Constant> kShadowConstants = {
    {"_ZBufferParams", "vec4"},
    {"_CameraToWorld", "mat4"},
    {"_World2Shadow", "mat4"},
    {"_World2Shadow1", "mat4"},
    {"_World2Shadow2", "mat4"},
    {"_World2Shadow3", "mat4"},
    {"_LightSplitsNear", "vec4"},
    {"_LightSplitsFar", "vec4"},
    {"talvo_ShadowSplitSpheres0", "vec4"},
    {"talvo_ShadowSplitSpheres1", "vec4"},
    {"talvo_ShadowSplitSpheres2", "vec4"},
    {"talvo_ShadowSplitSpheres3", "vec4"},
    {"talvo_ShadowSplitSqRadii", "vec4"},
    {"_LightShadowData", "vec4"},
    {"talvo_ShadowFadeCenterAndType", "vec4"},
};
const std::vector<Texture> kShadowTextures = {{"_CameraDepthTexture", "texture2d<float>"},
                                              {"_ShadowMapTexture", "depth2d<float>"}};
const std::vector<Constant> kCanvasFragmentConstants = {
    {"_TextureSampleAdd", "vec4"}, {"_ClipRect", "vec4"}, {"_UseClipRect", "float"}};

const std::vector<Input> kPosition = {{"vertex", "float4"}};
const std::vector<Input> kPositionColourUv = {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float2"}};
const std::vector<Input> kCanvasInputs = {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float4"}};

const std::string kWorkPieceFragment = std::string("#if defined(TALVO_BARE_WOOD)\n"
                                                   "    half4 colour = half4(_SurfaceTex.sample(_SurfaceTexSampler, "
                                                   "input.uv).rgb, 1.0h) * input.colour;\n"
                                                   "#else\n"
                                                   "    half4 marks = _MainTex.sample(_MainTexSampler, input.uv);\n"
                                                   "    half4 colour = half4(_SurfaceTex.sample(_SurfaceTexSampler, "
                                                   "input.uv).rgb * (1.0h - marks.a) + marks.rgb, 1.0h) * "
                                                   "input.colour;\n"
                                                   "#endif\n") +
                                       kCanvasClip;
const std::string kCanvasFragment =
    std::string("    half4 colour = (_MainTex.sample(_MainTexSampler, input.uv) + half4(constants._TextureSampleAdd)) * "
                "input.colour;\n") +
    kCanvasClip;
const std::string kPictureFragment =
    std::string("    half4 colour = (_PictureTex.sample(_PictureTexSampler, input.uv) + "
                "half4(constants._TextureSampleAdd)) * input.colour;\n") +
    kCanvasClip;

const std::vector<PassPrograms>& Table()
{
    static const std::vector<PassPrograms> table = {
        {"BlitCopy.shader",
         0,
         {{"vertex", "float4"}, {"texcoord", "float2"}},
         kUvVaryings,
         {{kMvp, {"_MainTex_ST", "vec4"}},
          {},
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
          "    output.uv = input.texcoord0 * constants._MainTex_ST.xy + constants._MainTex_ST.zw;\n"
          "    return output;\n"},
         {{}, {{"_MainTex", "texture2d<half>"}}, "    return _MainTex.sample(_MainTexSampler, input.uv);\n"}},
        {"BurnStroke.shader",
         0,
         {{"vertex", "float4"}, {"color", "float4"}},
         kColourVaryings,
         {{kMvp}, {}, kColourVertex},
         {{}, {}, "    return input.colour;\n"}},
        {"Font.shader",
         0,
         kPositionColourUv,
         kColourUvVaryings,
         {{kMvp}, {}, kColourUvVertex},
         {{{"_Color", "vec4"}},
          {{"_MainTex", "texture2d<half>"}},
          "    half4 tint = half4(constants._Color);\n"
          "    return half4(input.colour.rgb * tint.rgb, input.colour.a * tint.a * _MainTex.sample(_MainTexSampler, "
          "input.uv).a);\n"}},
        {"GIDebug-TextureUV.shader",
         0,
         {{"vertex", "float4"}, {"texcoord", "float4"}},
         kUvVaryings,
         {{kMvp}, {}, kUvVertex},
         {{{"_Decode_HDR", "vec4"}, {"_ConvertToLinearSpace", "float"}},
          {{"_MainTex", "texture2d<float>"}},
          "    float4 texel = _MainTex.sample(_MainTexSampler, input.uv);\n"
          "    float3 colour = constants._Decode_HDR.x > 0.0 ? texel.rgb * (constants._Decode_HDR.x * pow(texel.a, "
          "constants._Decode_HDR.y)) : texel.rgb;\n"
          "    if (constants._ConvertToLinearSpace > 0.5)\n"
          "        colour = pow(max(colour, float3(0.0)), float3(1.0 / 2.2));\n"
          "    return half4(half3(colour), 1.0h);\n"}},
        {"GIDebug-UV1sAsPositions.shader",
         0,
         {{"vertex", "float4"}, {"texcoord1", "float4"}, {"texcoord2", "float4"}},
         kPositionVaryings,
         {{kMvp, {"talvo_LightmapST", "vec4"}, {"talvo_DynamicLightmapST", "vec4"}, {"_StaticUV1", "float"}},
          {},
          "    float2 position = constants._StaticUV1 > 0.5\n"
          "        ? input.texcoord1.xy * constants.talvo_LightmapST.xy + constants.talvo_LightmapST.zw\n"
          "        : input.texcoord2.xy * constants.talvo_DynamicLightmapST.xy + constants.talvo_DynamicLightmapST.zw;\n"
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * float4(position, 0.0, 1.0);\n"
          "    return output;\n"},
         {{{"_Color", "vec4"}}, {}, "    return half4(constants._Color);\n"}},
        {"Internal-ErrorShader.shader",
         0,
         kPosition,
         kPositionVaryings,
         {{kMvp}, {}, kPositionVertex},
         {{}, {}, "    return half4(1.0h, 0.0h, 1.0h, 1.0h);\n"}},
        {"Internal-Clear.shader",
         -1,
         {{"vertex", "float4"}, {"color", "float4"}},
         kColourVaryings,
         {{kMvp}, {}, kColourVertex},
         {{}, {}, "    return input.colour;\n"}},
        {"Internal-Flare.shader",
         0,
         {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float4"}},
         kColourUvVaryings,
         {{kMvp}, {}, kColourUvVertex},
         {{}, {{"_FlareTexture", "texture2d<half>"}}, "    return _FlareTexture.sample(_FlareTextureSampler, input.uv) * "
                                                      "input.colour;\n"}},
        {"Internal-GUITexture.shader",
         0,
         kPositionColourUv,
         kColourUvVaryings,
         {{kMvp, {"_MainTex_ST", "vec4"}}, {}, kScaledUvColourVertex},
         {{},
          {{"_MainTex", "texture2d<half>"}},
          "    return saturate(2.0h * input.colour * _MainTex.sample(_MainTexSampler, input.uv));\n"}},
        {"Internal-GUITextureBlit.shader",
         0,
         kPositionColourUv,
         kClipVaryings,
         {{kMvp, {"glstate_matrix_modelview0", "mat4"}, {"_GUIClipTextureMatrix", "mat4"}, {"_MainTex_ST", "vec4"}},
          {},
          kClipVertex},
         {{},
          {{"_MainTex", "texture2d<half>"}, {"_GUIClipTexture", "texture2d<half>"}},
          "    half4 c = input.colour * _MainTex.sample(_MainTexSampler, input.uv);\n"
          "    return half4(c.rgb * _GUIClipTexture.sample(_GUIClipTextureSampler, input.clipUV).a, c.a);\n"}},
        {"Internal-GUITextureClip.shader",
         0,
         kPositionColourUv,
         kClipVaryings,
         {{kMvp, {"glstate_matrix_modelview0", "mat4"}, {"_GUIClipTextureMatrix", "mat4"}, {"_MainTex_ST", "vec4"}},
          {},
          kClipVertex},
         {{},
          {{"_MainTex", "texture2d<half>"}, {"_GUIClipTexture", "texture2d<half>"}},
          "    half4 c = input.colour * _MainTex.sample(_MainTexSampler, input.uv);\n"
          "    c.a *= _GUIClipTexture.sample(_GUIClipTextureSampler, input.clipUV).a;\n"
          "    return c;\n"}},
        {"Internal-GUITextureClipText.shader",
         0,
         {{"vertex", "float4"}, {"texcoord", "float2"}},
         "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float2 uv;\n    float2 clipUV;\n};\n",
         {{kMvp, {"glstate_matrix_modelview0", "mat4"}, {"_GUIClipTextureMatrix", "mat4"}},
          {},
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
          "    output.uv = input.texcoord0;\n"
          "    output.clipUV = (constants._GUIClipTextureMatrix * (constants.glstate_matrix_modelview0 * "
          "input.vertex)).xy;\n"
          "    return output;\n"},
         {{{"_Color", "vec4"}},
          {{"_MainTex", "texture2d<half>"}, {"_GUIClipTexture", "texture2d<half>"}},
          "    half4 tint = half4(constants._Color);\n"
          "    return half4(tint.rgb, tint.a * _MainTex.sample(_MainTexSampler, input.uv).a *\n"
          "                           _GUIClipTexture.sample(_GUIClipTextureSampler, input.clipUV).a);\n"}},
        {"Internal-Halo.shader",
         0,
         {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float2"}},
         kColourUvVaryings,
         {{kMvp}, {}, kColourUvVertex},
         {{},
          {{"_HaloFalloff", "texture2d<half>"}},
          "    return input.colour * _HaloFalloff.sample(_HaloFalloffSampler, input.uv).a;\n"}},
        {"Internal-PrePassCollectShadows.shader",
         0,
         {{"vertex", "float4"}, {"normal", "float3"}, {"texcoord", "float4"}},
         kShadowVaryings,
         {{kMvp}, {}, kShadowVertex},
         {kShadowConstants, kShadowTextures, kHardShadow.c_str()}},
        {"Internal-PrePassCollectShadows.shader",
         1,
         {{"vertex", "float4"}, {"normal", "float3"}, {"texcoord", "float4"}},
         kShadowVaryings,
         {{kMvp}, {}, kShadowVertex},
         {kShadowConstants, kShadowTextures, kSoftShadow.c_str()}},
        {"Particles-Smoke.shader",
         0,
         kPositionColourUv,
         kColourUvVaryings,
         {{kMvp}, {}, kColourUvVertex},
         {{}, {{"_MainTex", "texture2d<half>"}}, "    return _MainTex.sample(_MainTexSampler, input.uv) * "
                                                 "input.colour;\n"}},
        {"Sprites-Default.shader",
         0,
         kPositionColourUv,
         kColourUvVaryings,
         {{kMvp, {"_Color", "vec4"}},
          {},
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
          "    output.colour = half4(input.color * constants._Color);\n"
          "    output.uv = input.texcoord0;\n"
          "    return output;\n"},
         {{},
          {{"_MainTex", "texture2d<half>"}},
          "    half4 c = _MainTex.sample(_MainTexSampler, input.uv) * input.colour;\n"
          "    return half4(c.rgb * c.a, c.a);\n"}},
        {"Standard.shader",
         0,
         {{"vertex", "float4"}, {"texcoord", "float4"}},
         kUvVaryings,
         {{kMvp}, {}, kUvVertex},
         {{{"_Color", "vec4"}, {"_EmissionColor", "vec4"}},
          {{"_MainTex", "texture2d<half>"}},
          "    half3 albedo = _MainTex.sample(_MainTexSampler, input.uv).rgb * half3(constants._Color.rgb);\n"
          "    return half4(albedo + half3(constants._EmissionColor.rgb), 1.0h);\n"}},
        {"Standard.shader",
         1,
         {{"vertex", "float4"}, {"texcoord", "float4"}, {"texcoord1", "float4"}, {"texcoord2", "float4"}},
         kUvVaryings,
         {{kMvp, {"talvo_LightmapST", "vec4"}, {"talvo_DynamicLightmapST", "vec4"}, {"talvo_MetaVertexControl", "vec4"}},
          {},
          "    float2 position = constants.talvo_MetaVertexControl.x > 0.0\n"
          "        ? input.texcoord1.xy * constants.talvo_LightmapST.xy + constants.talvo_LightmapST.zw\n"
          "        : input.texcoord2.xy * constants.talvo_DynamicLightmapST.xy + constants.talvo_DynamicLightmapST.zw;\n"
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * float4(position, 0.0, 1.0);\n"
          "    output.uv = input.texcoord0.xy;\n"
          "    return output;\n"},
         {{{"_Color", "vec4"},
           {"_EmissionColor", "vec4"},
           {"talvo_MetaFragmentControl", "vec4"},
           {"talvo_OneOverOutputBoost", "float"},
           {"talvo_MaxOutputValue", "float"}},
          {{"_MainTex", "texture2d<float>"}},
          "    float4 result = float4(0.0);\n"
          "    if (constants.talvo_MetaFragmentControl.x > 0.0)\n"
          "    {\n"
          "        float3 albedo = _MainTex.sample(_MainTexSampler, input.uv).rgb * constants._Color.rgb;\n"
          "        albedo = pow(max(albedo, float3(0.0)), float3(constants.talvo_OneOverOutputBoost));\n"
          "        result = float4(min(albedo, float3(constants.talvo_MaxOutputValue)), 1.0);\n"
          "    }\n"
          "    if (constants.talvo_MetaFragmentControl.y > 0.0)\n"
          "        result = float4(constants._EmissionColor.rgb, 1.0);\n"
          "    return half4(result);\n"}},
        {"UI-Default.shader",
         0,
         kCanvasInputs,
         kCanvasVaryings,
         {{kMvp, {"_Color", "vec4"}}, {}, kCanvasVertex},
         {kCanvasFragmentConstants, {{"_MainTex", "texture2d<half>"}}, kCanvasFragment.c_str()}},
        {"UI-WorkPiece.shader",
         0,
         kCanvasInputs,
         kCanvasVaryings,
         {{kMvp, {"_Color", "vec4"}}, {}, kCanvasVertex},
         {kCanvasFragmentConstants,
          {{"_MainTex", "texture2d<half>"}, {"_SurfaceTex", "texture2d<half>"}},
          kWorkPieceFragment.c_str()}},
        {"UI-WorkPiecePicture.shader",
         0,
         kCanvasInputs,
         kCanvasVaryings,
         {{kMvp, {"_Color", "vec4"}}, {}, kCanvasVertex},
         {kCanvasFragmentConstants, {{"_PictureTex", "texture2d<half>"}}, kPictureFragment.c_str()}},
        {"Unlit-Color.shader",
         0,
         kPosition,
         kPositionVaryings,
         {{kMvp}, {}, kPositionVertex},
         {{{"_Color", "vec4"}}, {}, "    return half4(constants._Color);\n"}},
    };
    return table;
}

// ---- Text ------------------------------------------------------------------------------------

int SlotBytes(const char* type)
{
    return std::strcmp(type, "mat4") == 0 ? 64 : 16;
}

const char* MetalType(const char* type)
{
    if (std::strcmp(type, "mat4") == 0)
        return "float4x4";
    if (std::strcmp(type, "vec4") == 0)
        return "float4";
    if (std::strcmp(type, "vec3") == 0)
        return "float3";
    if (std::strcmp(type, "vec2") == 0)
        return "float2";
    return "float";
}

// The member of a channel in TalvoVertexInput.
std::string MemberOf(const char* channel)
{
    const std::string name = channel;
    if (name == "texcoord")
        return "texcoord0";
    return name;
}

std::string Prologue(const std::vector<std::string>& keywords)
{
    std::string text = "#include <metal_stdlib>\nusing namespace metal;\n";
    for (const std::string& keyword : keywords)
        text += "#define " + keyword + " 1\n";
    return text;
}

// The constants as a struct whose members lie where the parameter lines place them.
std::string ConstantsStruct(const std::vector<Constant>& constants)
{
    if (constants.empty())
        return std::string();
    std::string text = "struct TalvoConstants\n{\n";
    for (const Constant& c : constants)
        text += std::string("    alignas(16) ") + MetalType(c.type) + " " + c.name + ";\n";
    return text + "};\n";
}

std::string ConstantsArgument(const std::vector<Constant>& constants)
{
    return constants.empty() ? std::string() : ",\n    constant TalvoConstants& constants [[buffer(0)]]";
}

std::string StageParameters(const std::vector<Constant>& constants, const std::vector<Texture>& textures)
{
    std::string text;
    if (!constants.empty())
    {
        text += "ConstBuffer \"TalvoConstants\" " + std::to_string(ConstantBufferSize(constants)) + "\n";
        int offset = 0;
        for (const Constant& c : constants)
        {
            const std::string at = std::to_string(offset);
            const std::string type = c.type;
            if (type == "mat4")
                text += "Matrix " + at + " [" + c.name + "]\n";
            else if (type == "float")
                text += "Float " + at + " [" + c.name + "]\n";
            else if (type == "vec4")
                text += "Vector " + at + " [" + c.name + "]\n";
            else
                text += "Vector " + at + " [" + c.name + "] " + type.substr(3) + "\n";
            offset += SlotBytes(c.type);
        }
        text += "BindCB \"TalvoConstants\" 0\n";
    }
    for (size_t unit = 0; unit < textures.size(); ++unit)
        text += "SetTexture " + std::to_string(unit) + " [" + textures[unit].name + "] 2D " + std::to_string(unit) +
                "\n";
    return text;
}

// ---- Shader text scanning ----------------------------------------------------------------------

struct Token
{
    enum Kind
    {
        kWord,
        kString,
        kOpen,
        kClose,
        kOther,
    };
    Kind kind;
    size_t begin, end; // the token's bytes (a string's without its quotes)
};

std::vector<Token> Tokenise(const std::string& text)
{
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            ++at;
        else if (text.compare(at, 2, "//") == 0)
            at = std::min(text.find('\n', at), text.size());
        else if (text.compare(at, 2, "/*") == 0)
        {
            const size_t close = text.find("*/", at + 2);
            at = close == std::string::npos ? text.size() : close + 2;
        }
        else if (c == '"')
        {
            const size_t close = text.find('"', at + 1);
            const size_t end = close == std::string::npos ? text.size() : close;
            tokens.push_back({Token::kString, at + 1, end});
            at = end + 1;
        }
        else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_')
        {
            const size_t begin = at;
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_'))
                ++at;
            tokens.push_back({Token::kWord, begin, at});
        }
        else
        {
            tokens.push_back({c == '{' ? Token::kOpen : c == '}' ? Token::kClose : Token::kOther, at, at + 1});
            ++at;
        }
    }
    return tokens;
}

bool WordIs(const std::string& text, const Token& token, const char* word)
{
    if (token.kind != Token::kWord || token.end - token.begin != std::strlen(word))
        return false;
    for (size_t i = 0; i < token.end - token.begin; ++i)
        if (std::tolower(static_cast<unsigned char>(text[token.begin + i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The token after the block opened at open (its closing brace's index).
size_t BlockEnd(const std::vector<Token>& tokens, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i)
    {
        if (tokens[i].kind == Token::kOpen)
            ++depth;
        else if (tokens[i].kind == Token::kClose && --depth == 0)
            return i;
    }
    return tokens.size();
}

bool IsMetalText(const std::string& code)
{
    const size_t at = code.find_first_not_of(" \t\r\n");
    return at != std::string::npos && code.compare(at, 23, "#include <metal_stdlib>") == 0;
}

std::string JoinKeywords(const std::vector<std::string>& keywords)
{
    std::string text;
    for (const std::string& k : keywords)
        text += " \"" + k + "\"";
    return text;
}

// The code strings of the sub-programs of the "vp" block of each pass, in order.
std::vector<std::vector<std::string>> VertexProgramCodes(const std::string& text, const std::vector<Token>& tokens)
{
    std::vector<std::vector<std::string>> passes;
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        if (!WordIs(text, tokens[i], "Program") || tokens[i + 1].kind != Token::kString ||
            tokens[i + 2].kind != Token::kOpen)
            continue;
        const bool vertex = text.compare(tokens[i + 1].begin, tokens[i + 1].end - tokens[i + 1].begin, "vp") == 0;
        const size_t close = BlockEnd(tokens, i + 2);
        if (vertex)
        {
            std::vector<std::string>& codes = passes.emplace_back();
            for (size_t j = i + 3; j < close; ++j)
            {
                if (!WordIs(text, tokens[j], "SubProgram"))
                    continue;
                size_t open = j + 1;
                if (open < close && tokens[open].kind == Token::kString)
                    ++open;
                const size_t end = BlockEnd(tokens, open);
                for (size_t k = open + 1; k < end; ++k)
                {
                    if (WordIs(text, tokens[k], "Keywords") && k + 1 < end && tokens[k + 1].kind == Token::kOpen)
                        k = BlockEnd(tokens, k + 1);
                    else if (tokens[k].kind == Token::kString)
                    {
                        codes.push_back(text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
                        break;
                    }
                }
                j = end;
            }
        }
        i = close;
    }
    return passes;
}

// Declarations "<qualifier> [precision] <type> <name>;" of a GLSL block, in order.
std::vector<std::pair<std::string, std::string>> Declarations(const std::string& block,
                                                              const std::vector<std::string>& qualifiers)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string qualifier, type, name;
        words >> qualifier;
        if (std::find(qualifiers.begin(), qualifiers.end(), qualifier) == qualifiers.end())
            continue;
        words >> type;
        if (type == "lowp" || type == "mediump" || type == "highp")
            words >> type;
        words >> name;
        if (!name.empty() && name.back() == ';')
            name.pop_back();
        if (!type.empty() && !name.empty())
            found.emplace_back(type, name);
    }
    return found;
}

// The channel a GLSL vertex input is fed from, as Bind names it.
std::string ChannelOfInput(const std::string& name)
{
    static const std::pair<const char*, const char*> kInputs[] = {
        {"_glesVertex", "vertex"},           {"in_POSITION0", "vertex"},         {"_glesColor", "color"},
        {"in_COLOR0", "color"},              {"_glesNormal", "normal"},          {"in_NORMAL0", "normal"},
        {"_glesMultiTexCoord0", "texcoord"}, {"in_TEXCOORD0", "texcoord"},       {"_glesMultiTexCoord1", "texcoord1"},
        {"in_TEXCOORD1", "texcoord1"},       {"_glesMultiTexCoord2", "texcoord2"}, {"in_TEXCOORD2", "texcoord2"},
        {"_glesMultiTexCoord3", "texcoord3"}, {"in_TEXCOORD3", "texcoord3"},     {"_glesTANGENT", "tangent"},
        {"in_TANGENT0", "tangent"},
    };
    for (const auto& [glsl, channel] : kInputs)
        if (name == glsl)
            return channel;
    return "<" + name + ">";
}

std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return "(" + text + ")";
}

void CompareStage(const std::string& where, const std::string& block, const Stage& stage,
                  std::vector<std::string>& problems)
{
    std::vector<std::string> glslConstants, glslTextures, tableConstants, tableTextures;
    for (const auto& [type, name] : Declarations(block, {"uniform"}))
        (type.rfind("sampler", 0) == 0 ? glslTextures : glslConstants)
            .push_back(type.rfind("sampler", 0) == 0 ? name : type + " " + name);
    for (const Constant& c : stage.constants)
        tableConstants.push_back(std::string(c.type) + " " + c.name);
    for (const Texture& t : stage.textures)
        tableTextures.push_back(t.name);
    if (glslConstants != tableConstants)
        problems.push_back(where + " constants " + Listed(glslConstants) + " but the Metal table has " +
                           Listed(tableConstants));
    if (glslTextures != tableTextures)
        problems.push_back(where + " textures " + Listed(glslTextures) + " but the Metal table has " +
                           Listed(tableTextures));
}

std::string MetalSubProgram(const std::vector<std::string>& keywords, const std::string& parameters,
                            const std::string& code)
{
    std::string text = "\n        SubProgram {";
    if (!keywords.empty())
        text += " Keywords {" + JoinKeywords(keywords) + " }";
    return text + "\n" + parameters + "\"" + code + "\" }\n";
}
} // namespace

const std::vector<PassPrograms>& GetPassPrograms()
{
    return Table();
}

const PassPrograms* FindPassPrograms(const std::string& shaderFile, int pass)
{
    for (const PassPrograms& entry : Table())
        if (shaderFile == entry.shaderFile && (entry.pass == pass || entry.pass == -1))
            return &entry;
    return nullptr;
}

int ConstantBufferSize(const std::vector<Constant>& constants)
{
    int size = 0;
    for (const Constant& c : constants)
        size += SlotBytes(c.type);
    return size;
}

std::string VertexText(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    std::string text = Prologue(keywords);
    text += "struct TalvoVertexInput\n{\n";
    for (size_t i = 0; i < pass.inputs.size(); ++i)
        text += std::string("    ") + pass.inputs[i].type + " " + MemberOf(pass.inputs[i].channel) + " [[attribute(" +
                std::to_string(i) + ")]];\n";
    text += "};\n";
    text += ConstantsStruct(pass.vertex.constants);
    text += pass.varyings;
    text += "vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]]" +
            ConstantsArgument(pass.vertex.constants) + ")\n{\n" + pass.vertex.body + "}\n";
    return text;
}

std::string FragmentText(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    std::string text = Prologue(keywords);
    text += ConstantsStruct(pass.fragment.constants);
    text += pass.varyings;
    text += "fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]]" + ConstantsArgument(pass.fragment.constants);
    for (size_t unit = 0; unit < pass.fragment.textures.size(); ++unit)
    {
        const Texture& t = pass.fragment.textures[unit];
        const std::string at = std::to_string(unit);
        text += std::string(",\n    ") + t.type + " " + t.name + " [[texture(" + at + ")]], sampler " + t.name +
                "Sampler [[sampler(" + at + ")]]";
    }
    text += ")\n{\n" + std::string(pass.fragment.body) + "}\n";
    return text;
}

std::string VertexParameters(const PassPrograms& pass)
{
    std::string text;
    for (size_t i = 0; i < pass.inputs.size(); ++i)
        text += std::string("Bind \"") + pass.inputs[i].channel + "\" ATTR" + std::to_string(i) + "\n";
    return text + StageParameters(pass.vertex.constants, pass.vertex.textures);
}

std::string FragmentParameters(const PassPrograms& pass)
{
    return StageParameters(pass.fragment.constants, pass.fragment.textures);
}

std::vector<std::string> CompareWithGlsl(const std::string& shaderFile, const std::string& text)
{
    std::vector<std::string> problems;
    const std::vector<Token> tokens = Tokenise(text);
    const std::vector<std::vector<std::string>> passes = VertexProgramCodes(text, tokens);
    for (size_t pass = 0; pass < passes.size(); ++pass)
    {
        const std::string where = "pass " + std::to_string(pass) + " of '" + shaderFile + "'";
        const PassPrograms* programs = FindPassPrograms(shaderFile, static_cast<int>(pass));
        if (programs == nullptr)
        {
            problems.push_back(where + " has no Metal programs");
            continue;
        }
        for (const std::string& code : passes[pass])
        {
            if (code.empty() || IsMetalText(code))
                continue;
            const std::string vertex = ExtractDefineBlock("VERTEX", code, nullptr);
            const std::string fragment = ExtractDefineBlock("FRAGMENT", code, nullptr);
            std::vector<std::string> glslInputs, tableInputs;
            for (const auto& [type, name] : Declarations(vertex, {"attribute", "in"}))
                glslInputs.push_back(ChannelOfInput(name));
            for (const Input& input : programs->inputs)
                tableInputs.push_back(input.channel);
            if (glslInputs != tableInputs)
                problems.push_back(where + " reads the inputs " + Listed(glslInputs) + " but the Metal table has " +
                                   Listed(tableInputs));
            CompareStage(where + "'s vertex stage declares the", vertex, programs->vertex, problems);
            CompareStage(where + "'s fragment stage declares the", fragment, programs->fragment, problems);
        }
    }
    return problems;
}

bool AddMetalSubPrograms(const std::string& shaderFile, const std::string& text, std::string& out, std::string& error)
{
    const std::vector<Token> tokens = Tokenise(text);
    // Where each program block closes, and what goes before its closing brace.
    std::vector<std::pair<size_t, std::string>> insertions;
    int pass = -1;
    std::vector<std::vector<std::string>> passKeywordSets;
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        if (!WordIs(text, tokens[i], "Program") || tokens[i + 1].kind != Token::kString ||
            tokens[i + 2].kind != Token::kOpen)
            continue;
        const std::string kind = text.substr(tokens[i + 1].begin, tokens[i + 1].end - tokens[i + 1].begin);
        const bool vertex = kind == "vp";
        if (!vertex && kind != "fp")
            continue;
        const size_t close = BlockEnd(tokens, i + 2);
        if (close >= tokens.size())
        {
            error = "a program block of '" + shaderFile + "' does not close";
            return false;
        }
        if (vertex)
        {
            ++pass;
            // The keyword sets of the pass's sub-programs, each once, in order.
            passKeywordSets.clear();
            std::set<std::vector<std::string>> seen;
            for (size_t j = i + 3; j < close; ++j)
            {
                if (!WordIs(text, tokens[j], "SubProgram"))
                    continue;
                size_t open = j + 1;
                if (open < close && tokens[open].kind == Token::kString)
                    ++open;
                std::vector<std::string> keywords;
                if (open + 2 < close && WordIs(text, tokens[open + 1], "Keywords") && tokens[open + 2].kind == Token::kOpen)
                    for (size_t k = open + 3; k < close && tokens[k].kind == Token::kString; ++k)
                        keywords.push_back(text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
                if (seen.insert(keywords).second)
                    passKeywordSets.push_back(keywords);
                j = BlockEnd(tokens, open);
            }
        }
        const PassPrograms* programs = FindPassPrograms(shaderFile, pass);
        if (programs == nullptr)
        {
            error = "pass " + std::to_string(pass) + " of '" + shaderFile + "' has no Metal programs";
            return false;
        }
        std::string added;
        for (const std::vector<std::string>& keywords : passKeywordSets)
        {
            const std::string code = vertex ? VertexText(*programs, keywords) : FragmentText(*programs, keywords);
            if (code.find('"') != std::string::npos)
            {
                error = "the Metal text of pass " + std::to_string(pass) + " of '" + shaderFile + "' holds a quote";
                return false;
            }
            added += MetalSubProgram(keywords, vertex ? VertexParameters(*programs) : FragmentParameters(*programs),
                                     code);
        }
        insertions.emplace_back(tokens[close].begin, added);
        i = close;
    }
    out.clear();
    size_t copied = 0;
    for (const auto& [at, added] : insertions)
    {
        out.append(text, copied, at - copied);
        out += added;
        copied = at;
    }
    out.append(text, copied, std::string::npos);
    return true;
}
} // namespace metal_programs
