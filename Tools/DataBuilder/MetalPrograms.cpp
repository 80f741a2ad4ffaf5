/*
 * Generates Metal sub-programs from a table of shader passes, splices them into shader texts, and
 * checks the table against the GLSL those texts already hold. A table entry gives a pass's inputs,
 * varyings and, for each stage, constants, textures and a body; the text functions wrap a body in
 * declarations while the parameter functions write the binding lines that go with it. Both filter
 * the lists by the same keyword set and number what is left in list order, so the order of a list
 * decides offsets, attributes and texture units. The splicing and the comparison share one small
 * tokeniser, and both count passes by their "vp" blocks. The table is built on first use from
 * constants at namespace scope, so it must not be asked for before those are initialised.
 */
#include "Tools/DataBuilder/MetalPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace metal_programs
{
namespace
{
// The vertex stage's matrix, on every pass.
const Constant kMvp{"glstate_matrix_mvp", "mat4"};

// ---- The game's passes -------------------------------------------------------------------------

const char kColourUvVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                                 "    float2 uv;\n};\n";
// VertexText and FragmentText both paste the pass's varyings text, so the two stages agree on the
// struct by construction. A body may touch just the members its varyings text declares: a body
// writing output.colour would not compile with this one.
const char kUvVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float2 uv;\n};\n";
// For passes whose fragment stage needs the vertex colour alone, such as the burn stroke and the
// clear.
const char kColourVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n};\n";
// The position member cannot be dropped even when nothing else is handed on: the vertex stage must
// output it, and fragment bodies may read it back as the pixel's place on the target.
const char kPositionVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n};\n";
// clipUV addresses the GUI clip texture and is separate from uv, which addresses the main texture,
// because the two are transformed differently.
const char kClipVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                             "    float2 uv;\n    float2 clipUV;\n};\n";
// canvasPosition carries the vertex position before any matrix is applied; kCanvasClip compares it
// with _ClipRect, so the rectangle has to be in the same space as the canvas's vertices.
const char kCanvasVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    half4 colour;\n"
                               "    float2 uv;\n    float2 canvasPosition;\n};\n";
// The ray is interpolated across the screen quad, which gives each pixel its own view direction
// for rebuilding a position from depth.
const char kShadowVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float2 uv;\n"
                               "    float3 ray;\n};\n";

// Bodies are the inside of xlatMtlMain: VertexText adds the signature and the closing brace, and
// the names `input` and `constants` come from there. Taking .xy of the texture coordinate lets
// this body serve passes that declare it as float2 as well as those that declare float4.
const char kColourUvVertex[] = "    TalvoVaryings output;\n"
                               "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                               "    output.colour = half4(input.color);\n"
                               "    output.uv = input.texcoord0.xy;\n"
                               "    return output;\n";
// Needs a "color" input and the matrix constant, and varyings that have a colour member; it reads
// no texture coordinate, so passes without one can use it.
const char kColourVertex[] = "    TalvoVaryings output;\n"
                             "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                             "    output.colour = half4(input.color);\n"
                             "    return output;\n";
// The smallest vertex body: it needs nothing but the vertex and the matrix, so it suits fragments
// that return a constant colour or find their texel from the pixel position.
const char kPositionVertex[] = "    TalvoVaryings output;\n"
                               "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                               "    return output;\n";
// Passes the first texture coordinate on unscaled. A pass that wants _MainTex_ST applied needs a
// body that does so and must list that constant too.
const char kUvVertex[] = "    TalvoVaryings output;\n"
                         "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                         "    output.uv = input.texcoord0.xy;\n"
                         "    return output;\n";
// The texture coordinate is multiplied by a float2 without a swizzle, so the pass must declare
// "texcoord" as float2; with float4 the Metal text would not compile. With _MainTex_ST of (2, 2,
// 0.5, 0), a coordinate of (0.25, 0.5) becomes (1, 1).
const char kScaledUvColourVertex[] = "    TalvoVaryings output;\n"
                                     "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                                     "    output.colour = half4(input.color);\n"
                                     "    output.uv = input.texcoord0 * constants._MainTex_ST.xy + "
                                     "constants._MainTex_ST.zw;\n"
                                     "    return output;\n";
// The clip coordinate goes through the model-view matrix first and the clip texture's matrix
// second. Swapping them would place the clip texture in the wrong space, and all four constants
// named here have to be in the pass's vertex list.
const char kClipVertex[] = "    TalvoVaryings output;\n"
                           "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                           "    output.colour = half4(input.color);\n"
                           "    output.uv = input.texcoord0 * constants._MainTex_ST.xy + constants._MainTex_ST.zw;\n"
                           "    output.clipUV = (constants._GUIClipTextureMatrix * (constants.glstate_matrix_modelview0 "
                           "* input.vertex)).xy;\n"
                           "    return output;\n";
// The tint _Color is multiplied in here, per vertex, so the canvas fragment stages do not list
// that constant. canvasPosition is taken from the raw vertex, before the matrix turns it into a
// clip-space position.
const char kCanvasVertex[] = "    TalvoVaryings output;\n"
                             "    output.colour = half4(input.color * constants._Color);\n"
                             "    output.uv = input.texcoord0.xy;\n"
                             "    output.canvasPosition = input.vertex.xy;\n"
                             "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                             "    return output;\n";
// The normal channel holds a ray, not a surface normal. The fragment stage multiplies it by the
// linear depth fraction, so the ray has to reach the point where that fraction is 1; normalising
// it here would give wrong positions.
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
// Continues a body that has already set weights, world, viewPosition and lit. When no cascade took
// the pixel, all weights are 0 and the shadow coordinate is meaningless, so lit is forced to 1. A
// _LightShadowData.x of 0.4 and a lit fraction of 0.5 give a shadow of 0.7; a fade of 0.5 then
// lifts it to 0.85, and at a fade of 1 the shadow is gone.
const char kShadowFade[] =
    "    if (dot(weights, float4(1.0)) < 0.5)\n"
    "        lit = 1.0;\n"
    "    float shadow = mix(constants._LightShadowData.x, 1.0, lit);\n"
    "    float fadeDistance = constants.talvo_ShadowFadeCenterAndType.w > 0.5\n"
    "                             ? length(world.xyz - constants.talvo_ShadowFadeCenterAndType.xyz)\n"
    "                             : viewPosition.z;\n"
    "    float fade = saturate(fadeDistance * constants._LightShadowData.z + constants._LightShadowData.w);\n"
    "    return half4(mix(shadow, 1.0, fade));\n";

// One comparison per pixel, so the edge is as sharp as the sampler makes it. The middle piece must
// declare `lit`, because kShadowFade reads and may overwrite it.
const std::string kHardShadow = std::string(kShadowCascades) +
                                "    float lit = _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, coord.xy, "
                                "coord.z);\n" +
                                kShadowFade;
// Averages a 5 by 5 grid of comparisons, each one shadow-map texel apart, hence the division by
// 25: 10 lit samples give 0.4. Changing the loop's range means changing the divisor as well. The
// texel size is read from the bound map, so no constant is needed for it.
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

// Constants the screen-space passes share.
const Constant kZBufferParams{"_ZBufferParams", "vec4"};
// Multiplied with a w of 1, since it turns view-space positions into world positions and the
// translation has to take part.
const Constant kCameraToWorld{"_CameraToWorld", "mat4"};
// Used for positions, with w of 1, and for normals, with w of 0, where the translation must not
// take part.
const Constant kWorldToCamera{"_WorldToCamera", "mat4"};
// The vertex stages apply this before _WorldToCamera to reach view space, which the combined
// matrix of kMvp cannot give because it already includes the projection.
const Constant kObjectToWorld{"_Object2World", "mat4"};
// The vec3 takes a whole 16-byte slot like a vec4 does; its parameter line ends with the component
// count 3.
const Constant kCameraPosition{"_WorldSpaceCameraPos", "vec3"};
// As the bodies use it: x is the light left in full shadow, and z and w scale and offset the
// distance into the fade. With x of 0.3 a fully shadowed pixel keeps 0.3 of the light.
const Constant kLightShadowData{"_LightShadowData", "vec4"};
// Kept for every keyword set, as the first cascade's matrix. The light passes need the same name
// for SHADOWS_DEPTH alone, so they list it separately with that keyword.
const Constant kWorldToShadow{"_World2Shadow", "mat4"};
// Declared as a plain float texture and not as depth2d, because the bodies read the stored depth
// from .r and do not compare it.
const Texture kCameraDepth{"_CameraDepthTexture", "texture2d<float>"};

// Offsets follow from this order: _ZBufferParams at 0, _CameraToWorld at 16, _World2Shadow at 80,
// _World2Shadow1 at 144, and so on to a total of 480 bytes. The GLSL must declare its uniforms in
// the same order, since CompareStage compares the lists element by element.
const std::vector<Constant> kShadowConstants = {
    kZBufferParams,
    kCameraToWorld,
    kWorldToShadow,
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
    kLightShadowData,
    {"talvo_ShadowFadeCenterAndType", "vec4"},
};
// The camera depth gets unit 0 and the shadow map unit 1. The map has to be a depth2d here because
// both filters call sample_compare on it.
const std::vector<Texture> kShadowTextures = {kCameraDepth, {"_ShadowMapTexture", "depth2d<float>"}};
// ---- The lighting paths' passes ----

template <typename T>
std::vector<T> Joined(std::vector<T> first, const std::vector<T>& second)
{
    // `first` is a copy, so the caller's list stays as it was. The second list goes behind the
    // first, which lets a pass put its own textures on the low units and the light's textures
    // after them.
    first.insert(first.end(), second.begin(), second.end());
    // Returning the by-value parameter moves it out, so the joined list is not copied again.
    return first;
}

// PixelPosition needs exactly these two members: the pixel's position for the screen UV and the
// ray for the view position.
const char kRayVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float3 ray;\n};\n";
// For the passes over cube maps: the interpolated direction is what they sample with.
const char kDirectionVaryings[] = "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float3 direction;\n};\n";

// The place in the list is the attribute number: the vertex is attribute 0 and the normal
// attribute 1, in the struct of the Metal text and in the Bind lines alike.
const std::vector<Input> kPositionNormal = {{"vertex", "float4"}, {"normal", "float3"}};
// The coordinate is declared as float4, so bodies used with it have to take .xy themselves.
const std::vector<Input> kPositionUv = {{"vertex", "float4"}, {"texcoord", "float4"}};
// The texture coordinate is a float3 here because it holds the direction into a cube map.
const std::vector<Input> kPositionDirection = {{"vertex", "float4"}, {"texcoord", "float3"}};

// A light's volume (or, with _LightAsQuad, the screen quad whose normals hold the ray)
// hands on the view-space ray towards its pixel.
const std::vector<Constant> kLightVertexConstants = {kMvp, kObjectToWorld, kWorldToCamera, {"_LightAsQuad", "float"}};
// _LightAsQuad blends between two sources: at 0 the ray is the vertex's own view-space position,
// at 1 it is the quad's normal. The length of the ray does not matter, since the fragment stage
// rescales it until its z equals the eye depth.
const char kLightVertex[] =
    "    TalvoVaryings output;\n"
    "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
    "    float3 viewPosition = (constants._WorldToCamera * (constants._Object2World * input.vertex)).xyz;\n"
    "    output.ray = mix(viewPosition, input.normal, constants._LightAsQuad);\n"
    "    return output;\n";
// For a pass that is drawn as a screen quad in every case, so it needs none of the matrices and no
// switch that kLightVertex reads.
const char kRayVertex[] = "    TalvoVaryings output;\n"
                          "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                          "    output.ray = input.normal;\n"
                          "    return output;\n";
// Assigns the coordinate without a swizzle, so it must be paired with a float3 "texcoord" input.
const char kDirectionVertex[] = "    TalvoVaryings output;\n"
                                "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
                                "    output.direction = input.texcoord0;\n"
                                "    return output;\n";

// One light's constants and textures; the cookie and the shadow map change type with the
// light's keywords.
const std::vector<Constant> kLightConstants = {kZBufferParams,
                                               kCameraToWorld,
                                               kCameraPosition,
                                               {"_LightPos", "vec4"},
                                               {"_LightDir", "vec4"},
                                               {"_LightColor", "vec4"},
                                               {"_LightMatrix0", "mat4"},
                                               kLightShadowData,
                                               {"_World2Shadow", "mat4", "SHADOWS_DEPTH"},
                                               {"_LightPositionRange", "vec4", "SHADOWS_CUBE"}};
// Entries with the same name but different types must exclude each other by keyword, or the Metal
// function would get two parameters of one name. A list of several keywords means any one of them.
// Units are counted after filtering: in the pre-pass, SPOT with SHADOWS_DEPTH puts _LightTextureB0
// on unit 2, _LightTexture0 on 3 and _ShadowMapTexture on 4, behind the pass's own two.
const std::vector<Texture> kLightTextures = {{"_LightTextureB0", "texture2d<float>"},
                                             {"_LightTexture0", "texturecube<float>", "POINT_COOKIE"},
                                             {"_LightTexture0", "texture2d<float>", "SPOT DIRECTIONAL_COOKIE"},
                                             {"_ShadowMapTexture", "texture2d<float>", "SHADOWS_SCREEN"},
                                             {"_ShadowMapTexture", "depth2d<float>", "SHADOWS_DEPTH"},
                                             {"_ShadowMapTexture", "texturecube<float>", "SHADOWS_CUBE"}};

// The pixel's screen UV (over the size of a full-screen texture), and its view and world
// positions from the camera's depth along the ray.
std::string PixelPosition(const char* screenTexture)
{
    // The texture named here must be as large as the render target and must be among the pass's
    // textures, because its size turns the pixel position into a UV. The ray is scaled so that its
    // z equals the eye depth: a ray of (1, 2, 4) at eye depth 8 gives the view position (2, 4, 8).
    // Later pieces of a body rely on the names uv, viewPosition and world that this one declares.
    const std::string t = screenTexture;
    return "    float2 uv = input.position.xy / float2(" + t + ".get_width(), " + t + ".get_height());\n"
           "    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;\n"
           "    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);\n"
           "    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);\n"
           "    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;\n";
}

// The light's direction, its attenuation (distance, cookie) and shadow at the pixel.
const char kLightAtPixel[] =
    "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
    "    float3 toLight = -constants._LightDir.xyz;\n"
    "    float attenuation = 1.0;\n"
    "#if defined(DIRECTIONAL_COOKIE)\n"
    "    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, "
    "1.0)).xy).w;\n"
    "#endif\n"
    "#else\n"
    "    float3 fromLight = world - constants._LightPos.xyz;\n"
    "    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;\n"
    "    float3 toLight = -normalize(fromLight);\n"
    "    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;\n"
    "#if defined(SPOT)\n"
    "    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);\n"
    "    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;\n"
    "#elif defined(POINT_COOKIE)\n"
    "    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, "
    "1.0)).xyz).w;\n"
    "#endif\n"
    "#endif\n"
    "    float shadow = 1.0;\n"
    "#if defined(SHADOWS_SCREEN)\n"
    "    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);\n"
    "    shadow = mix(constants._LightShadowData.x, 1.0,\n"
    "                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,\n"
    "                                                  shadowCoord.z / shadowCoord.w));\n"
    "#elif defined(SHADOWS_CUBE)\n"
    "    float3 fromShadowLight = world - constants._LightPositionRange.xyz;\n"
    "    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),\n"
    "                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));\n"
    "    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? "
    "constants._LightShadowData.x : 1.0;\n"
    "#endif\n";

// The light pre-pass: diffuse light in rgb, the specular term in a, from the normals buffer.
const std::string kPrePassLight =
    PixelPosition("_CameraNormalsTexture") +
    "    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);\n"
    "    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);\n" +
    kLightAtPixel +
    "    float lit = attenuation * shadow;\n"
    "    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;\n"
    "    float specular = 0.0;\n"
    "    if (normalSpec.w > 0.0)\n"
    "    {\n"
    "        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));\n"
    "        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *\n"
    "                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));\n"
    "    }\n";
// Pass 0 multiplies exp2(-light) into a buffer cleared to 1; pass 1 adds the light.
const std::string kPrePassLightLdr = kPrePassLight + "    return half4(exp2(-float4(diffuse, specular)));\n";
// Both encodings let lights add up through blending. Here the blend adds the values themselves; in
// the other form products add exponents, so lights of 1 and 2 leave 0.5 * 0.25 = 0.125, which is
// exp2(-3).
const std::string kPrePassLightHdr = kPrePassLight + "    return half4(float4(diffuse, specular));\n";
// The camera's depth is unit 0 and the normals unit 1; the light's textures follow from unit 2, as
// many as the keyword set keeps.
const std::vector<Texture> kPrePassLightTextures =
    Joined({kCameraDepth, {"_CameraNormalsTexture", "texture2d<float>"}}, kLightTextures);

// Deferred shading: the lit colour from the G-buffer's albedo, specular and normal.
const std::string kDeferredLight =
    PixelPosition("_CameraGBufferTexture2") +
    "    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);\n"
    "    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);\n"
    "    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - "
    "1.0);\n" +
    kLightAtPixel +
    "    float3 light = constants._LightColor.rgb * (attenuation * shadow);\n"
    "    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));\n"
    "    if (specular.a > 0.0)\n"
    "    {\n"
    "        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));\n"
    "        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);\n"
    "    }\n"
    "#if defined(TALVO_HDR_ON)\n"
    "    return half4(float4(colour, 0.0));\n"
    "#else\n"
    "    return half4(exp2(-float4(colour, 0.0)));\n"
    "#endif\n";
// Units 0 to 3 are the depth and the three G-buffer textures, and the light's own begin at 4. The
// order has to match the samplers of the GLSL fragment stage, because the comparison reads the
// names in sequence.
const std::vector<Texture> kDeferredLightTextures = Joined({kCameraDepth,
                                                            {"_CameraGBufferTexture0", "texture2d<float>"},
                                                            {"_CameraGBufferTexture1", "texture2d<float>"},
                                                            {"_CameraGBufferTexture2", "texture2d<float>"}},
                                                           kLightTextures);

// The default reflection along the view ray mirrored about the pixel's normal, times its
// specular colour.
const std::string kDeferredReflection =
    PixelPosition("_CameraGBufferTexture2") +
    "    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - "
    "1.0);\n"
    "    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);\n"
    "    float3 mirrored = reflect(normalize(world - constants._WorldSpaceCameraPos), normal);\n"
    "    float4 probe = talvo_SpecCube0.sample(talvo_SpecCube0Sampler, mirrored);\n"
    "    return half4(float4(probe.rgb * constants.talvo_SpecCube0_HDR.x * specular.rgb, 0.0));\n";

// A pass adding one light: the light's volume (or quad) hands on the ray, the fragment
// stage reads the light's constants and the pass's textures.
PassPrograms LightPass(const char* file, int pass, const std::vector<Texture>& textures, const char* body)
{
    // The members are filled by position: file, pass, inputs, varyings, then constants, textures
    // and body of the vertex stage and of the fragment stage. The empty braces are the vertex
    // stage's texture list. `body` is handed on as a pointer, so callers pass text that lives at
    // namespace scope and not a temporary string's c_str().
    return {file, pass, kPositionNormal, kRayVaryings, {kLightVertexConstants, {}, kLightVertex},
            {kLightConstants, textures, body}};
}

// The depth-normals encoding of viewNormal (view space, z away from the viewer) and
// linearDepth (a fraction of the far distance): the normal folded into two channels, the
// depth spread over the other two as 8-bit steps.
const char kDepthNormalsEncoding[] =
    "    float3 n = normalize(viewNormal) * float3(1.0, 1.0, -1.0);\n"
    "    float2 folded = n.xy / ((n.z + 1.0) * 1.7777) * 0.5 + 0.5;\n"
    "    float2 encoded = fract(float2(1.0, 255.0) * clamp(linearDepth, 0.0, 0.9999));\n"
    "    encoded.x -= encoded.y / 255.0;\n"
    "    return half4(float4(folded, encoded));\n";
const std::string kDepthNormalsFragment =
    std::string("    float3 viewNormal = input.normal;\n"
                "    float linearDepth = input.depth;\n") +
    kDepthNormalsEncoding;
// Discards pixels whose depth is 1 or more, where nothing was drawn, so the target keeps what it
// held there. The stored normal is unpacked from 0..1 to -1..1 and rotated into view space with a
// w of 0, so the camera's position does not shift it.
const std::string kCombineDepthNormalsFragment =
    std::string("    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, input.uv).r;\n"
                "    if (depth >= 1.0)\n"
                "        discard_fragment();\n"
                "    float linearDepth = 1.0 / (constants._ZBufferParams.x * depth + constants._ZBufferParams.y);\n"
                "    float3 world = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, input.uv).xyz * 2.0 - "
                "1.0;\n"
                "    float3 viewNormal = (constants._WorldToCamera * float4(world, 0.0)).xyz;\n") +
    kDepthNormalsEncoding;

// Three slots of 16 bytes, 48 in all, with _UseClipRect at 32 although it is a single float.
// kCanvasClip reads the last two, so a body that ends in it needs this list or one that contains
// them.
const std::vector<Constant> kCanvasFragmentConstants = {
    {"_TextureSampleAdd", "vec4"}, {"_ClipRect", "vec4"}, {"_UseClipRect", "float"}};

// For passes that take neither colour nor coordinates from the mesh.
const std::vector<Input> kPosition = {{"vertex", "float4"}};
// The coordinate is float2 here, which bodies that multiply it by _MainTex_ST.xy without a swizzle
// depend on.
const std::vector<Input> kPositionColourUv = {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float2"}};
// Same channels in the same order as kPositionColourUv, but with a float4 coordinate;
// kCanvasVertex takes its .xy.
const std::vector<Input> kCanvasInputs = {{"vertex", "float4"}, {"color", "float4"}, {"texcoord", "float4"}};

// The marks' colour is already multiplied by their alpha, so it is added and not scaled again:
// wood of 0.8 under marks of colour 0.1 and alpha 0.5 gives 0.8 * 0.5 + 0.1 = 0.5. With
// TALVO_BARE_WOOD the marks texture is not sampled. Either branch declares `colour`, which the
// shared clip tail goes on to change and return.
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
// _TextureSampleAdd is added to the texel before the tint multiplies, so the added amount is
// tinted as well; zeros leave the texel as it is. The return statement comes from kCanvasClip.
const std::string kCanvasFragment =
    std::string("    half4 colour = (_MainTex.sample(_MainTexSampler, input.uv) + half4(constants._TextureSampleAdd)) * "
                "input.colour;\n") +
    kCanvasClip;
// The same formula over _PictureTex, so the picture is cut by the same clip rectangle and alpha
// clip as other canvas graphics.
const std::string kPictureFragment =
    std::string("    half4 colour = (_PictureTex.sample(_PictureTexSampler, input.uv) + "
                "half4(constants._TextureSampleAdd)) * input.colour;\n") +
    kCanvasClip;

// Entries are keyed by shader file name and pass number, where a pass is the count of "vp" blocks
// before it in the shader text. To add a pass, give the inputs, constants and textures in the
// order the GLSL declares them and write bodies that use just those names. An entry with pass -1
// stands for every pass of its file.
const std::vector<PassPrograms>& Table()
{
    // A local static is initialised once, on the first call, and by then the vectors and strings
    // it draws on have to exist. Some entries work as a pair: a light pass stores exp2(-light),
    // and pass 1 of Internal-DeferredShading.shader undoes it with -log2, so 0.125 becomes 3. Its
    // floor of 1/256 limits the result to 8 and keeps the logarithm away from 0.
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
        {"Camera-DepthNormalTexture.shader",
         0,
         kPositionNormal,
         "struct TalvoVaryings\n{\n    float4 position [[position]];\n    float3 normal;\n    float depth;\n};\n",
         {{kMvp, kObjectToWorld, kWorldToCamera, {"_ProjectionParams", "vec4"}},
          {},
          "    TalvoVaryings output;\n"
          "    output.position = constants.glstate_matrix_mvp * input.vertex;\n"
          "    float4x4 toView = constants._WorldToCamera * constants._Object2World;\n"
          "    output.normal = (toView * float4(input.normal, 0.0)).xyz;\n"
          "    output.depth = (toView * input.vertex).z * constants._ProjectionParams.w;\n"
          "    return output;\n"},
         {{}, {}, kDepthNormalsFragment.c_str()}},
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
        {"Internal-CombineDepthNormals.shader",
         0,
         kPositionUv,
         kUvVaryings,
         {{kMvp}, {}, kUvVertex},
         {{kZBufferParams, kWorldToCamera},
          {kCameraDepth, {"_CameraNormalsTexture", "texture2d<float>"}},
          kCombineDepthNormalsFragment.c_str()}},
        {"Internal-CubeBlend.shader",
         0,
         kPositionDirection,
         kDirectionVaryings,
         {{kMvp}, {}, kDirectionVertex},
         {{{"_value", "float"}, {"_Level", "float"}},
          {{"_TexA", "texturecube<float>"}, {"_TexB", "texturecube<float>"}},
          "    float4 a = _TexA.sample(_TexASampler, input.direction, level(constants._Level));\n"
          "    float4 b = _TexB.sample(_TexBSampler, input.direction, level(constants._Level));\n"
          "    return half4(mix(a, b, constants._value));\n"}},
        {"Internal-CubeBlur.shader",
         0,
         kPositionDirection,
         kDirectionVaryings,
         {{kMvp}, {}, kDirectionVertex},
         {{{"_Level", "float"}, {"_Texel", "float"}, {"_Scale", "float"}, {"_Radius", "float"}},
          {{"_MainTex", "texturecube<float>"}},
          "    float3 direction = normalize(input.direction);\n"
          "    float3 side = normalize(cross(abs(direction.y) < 0.999 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0),\n"
          "                                  direction));\n"
          "    float3 up = cross(direction, side);\n"
          "    float spacing = 2.0 * constants._Texel * constants._Scale;\n"
          "    int radius = int(constants._Radius);\n"
          "    float4 sum = float4(0.0);\n"
          "    float total = 0.0;\n"
          "    for (int y = -radius; y <= radius; ++y)\n"
          "    {\n"
          "        for (int x = -radius; x <= radius; ++x)\n"
          "        {\n"
          "            float weight = 1.0 / (1.0 + float(x * x + y * y));\n"
          "            float3 offset = (side * float(x) + up * float(y)) * spacing;\n"
          "            sum += _MainTex.sample(_MainTexSampler, direction + offset, level(constants._Level)) * weight;\n"
          "            total += weight;\n"
          "        }\n"
          "    }\n"
          "    return half4(sum / total);\n"}},
        {"Internal-CubeCopy.shader",
         0,
         kPositionDirection,
         kDirectionVaryings,
         {{kMvp}, {}, kDirectionVertex},
         {{{"_Level", "float"}},
          {{"_MainTex", "texturecube<float>"}},
          "    return half4(_MainTex.sample(_MainTexSampler, input.direction, level(constants._Level)));\n"}},
        {"Internal-DeferredReflections.shader",
         0,
         kPositionNormal,
         kRayVaryings,
         {{kMvp}, {}, kRayVertex},
         {{{"talvo_SpecCube0_HDR", "vec4"}, kZBufferParams, kCameraToWorld, kCameraPosition},
          {kCameraDepth,
           {"_CameraGBufferTexture1", "texture2d<float>"},
           {"_CameraGBufferTexture2", "texture2d<float>"},
           {"talvo_SpecCube0", "texturecube<float>"}},
          kDeferredReflection.c_str()}},
        {"Internal-DeferredReflections.shader",
         1,
         kPosition,
         kPositionVaryings,
         {{kMvp}, {}, kPositionVertex},
         {{},
          {{"_CameraReflectionsTexture", "texture2d<float>"}},
          "    float3 reflection = _CameraReflectionsTexture.sample(_CameraReflectionsTextureSampler,\n"
          "        input.position.xy / float2(_CameraReflectionsTexture.get_width(), "
          "_CameraReflectionsTexture.get_height())).rgb;\n"
          "#if defined(TALVO_HDR_ON)\n"
          "    return half4(float4(reflection, 0.0));\n"
          "#else\n"
          "    return half4(exp2(-float4(reflection, 0.0)));\n"
          "#endif\n"}},
        LightPass("Internal-DeferredShading.shader", 0, kDeferredLightTextures, kDeferredLight.c_str()),
        {"Internal-DeferredShading.shader",
         1,
         kPositionUv,
         kUvVaryings,
         {{kMvp}, {}, kUvVertex},
         {{},
          {{"_LightBuffer", "texture2d<float>"}},
          "    float3 light = _LightBuffer.sample(_LightBufferSampler, input.uv).rgb;\n"
          "    return half4(float4(-log2(max(light, float3(1.0 / 256.0))), 1.0));\n"}},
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
        LightPass("Internal-PrePassLighting.shader", 0, kPrePassLightTextures, kPrePassLightLdr.c_str()),
        LightPass("Internal-PrePassLighting.shader", 1, kPrePassLightTextures, kPrePassLightHdr.c_str()),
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
    // The table is not changed after it is built, so references to it and pointers to its entries
    // stay valid until the program's static objects are destroyed.
    return table;
}

// ---- Text ------------------------------------------------------------------------------------

int SlotBytes(const char* type)
{
    // Any type but mat4 takes one full 16-byte slot, even a float, because ConstantsStruct aligns
    // every member to 16. If the two disagreed, the parameter lines would name offsets the Metal
    // struct does not use.
    return std::strcmp(type, "mat4") == 0 ? 64 : 16;
}

// Constants keep their GLSL type names in the table so that they can be compared with the GLSL
// text directly; this is where they become Metal types.
const char* MetalType(const char* type)
{
    // A new constant type has to be taught to this function, to SlotBytes and to the parameter
    // lines of StageParameters together.
    if (std::strcmp(type, "mat4") == 0)
        return "float4x4";
    if (std::strcmp(type, "vec4") == 0)
        return "float4";
    if (std::strcmp(type, "vec3") == 0)
        return "float3";
    if (std::strcmp(type, "vec2") == 0)
        return "float2";
    // Reached by "float" and also by any type name not listed above, without an error.
    return "float";
}

// The member of a channel in TalvoVertexInput.
std::string MemberOf(const char* channel)
{
    // Channels carry the names the Bind lines use, while the bodies read struct members; the two
    // differ for the first texture coordinate alone.
    const std::string name = channel;
    // Bodies read input.texcoord0, so "texcoord" gains the 0. "texcoord1" and "texcoord2" already
    // equal their member names and pass through.
    if (name == "texcoord")
        return "texcoord0";
    return name;
}

// The same prologue opens the vertex and the fragment text, so both stages see the same keywords.
std::string Prologue(const std::vector<std::string>& keywords)
{
    // The include has to stay at the very start: IsMetalText recognises Metal by it, and without
    // it the comparison would read generated text as GLSL.
    std::string text = "#include <metal_stdlib>\nusing namespace metal;\n";
    // Each keyword becomes a macro with the value 1, which the "#if defined(...)" lines in the
    // bodies test. They come before the body, so the Metal compiler picks the branches.
    for (const std::string& keyword : keywords)
        text += "#define " + keyword + " 1\n";
    return text;
}

// The constants as a struct whose members lie where the parameter lines place them.
std::string ConstantsStruct(const std::vector<Constant>& constants)
{
    // Without constants there is no struct, and ConstantsArgument and StageParameters leave out
    // the argument and the buffer lines under the same condition. The three have to agree, or the
    // text would name a type it does not declare.
    if (constants.empty())
        return std::string();
    std::string text = "struct TalvoConstants\n{\n";
    // The alignment makes every member start on a 16-byte boundary. A mat4, a float and a vec4 in
    // that order lie at 0, 64 and 80 and fill 96 bytes, which is what summing SlotBytes gives.
    for (const Constant& c : constants)
        text += std::string("    alignas(16) ") + MetalType(c.type) + " " + c.name + ";\n";
    return text + "};\n";
}

std::string ConstantsArgument(const std::vector<Constant>& constants)
{
    // Starts with a comma because it follows the stage_in argument. Index 0 is the one the BindCB
    // line names.
    return constants.empty() ? std::string() : ",\n    constant TalvoConstants& constants [[buffer(0)]]";
}

// Whether a constant or texture kept to `keywords` belongs to the keyword set.
bool KeptFor(const char* keywords, const std::vector<std::string>& set)
{
    // No keyword list means the item belongs to every variant.
    if (keywords == nullptr)
        return true;
    // The list is split at blanks, and one match is enough: "SPOT DIRECTIONAL_COOKIE" is kept for
    // the set {SPOT, SHADOWS_DEPTH} and dropped for {POINT}. The set is compared by whole names,
    // case included.
    std::istringstream names(keywords);
    for (std::string name; names >> name;)
        if (std::find(set.begin(), set.end(), name) != set.end())
            return true;
    // A list that is present but holds no words ends here too, so such an item is dropped for
    // every set.
    return false;
}

// Works for Constant and Texture alike, since each has a `keywords` member, and keeps the order of
// the list. Offsets and units are counted on the result, so a stage's text and its parameters must
// be made with the same set or they will bind the wrong slots.
template <typename T>
std::vector<T> KeptBy(const std::vector<T>& items, const std::vector<std::string>& set)
{
    std::vector<T> kept;
    for (const T& item : items)
        if (KeptFor(item.keywords, set))
            kept.push_back(item);
    return kept;
}

// The dimension the parameters bind a texture of a Metal type as.
const char* DimensionOf(const char* type)
{
    // Compares the first 11 characters, the length of "texturecube", so the element type in angle
    // brackets does not matter. Other types, depth2d among them, are bound as 2D.
    return std::strncmp(type, "texturecube", 11) == 0 ? "CUBE" : "2D";
}

// Expects lists already filtered for one keyword set. For a matrix and a vec4 _Color it writes a
// ConstBuffer line with size 80, "Matrix 0 [glstate_matrix_mvp]", "Vector 64 [_Color]" and the
// BindCB line; with both lists empty the result is empty.
std::string StageParameters(const std::vector<Constant>& constants, const std::vector<Texture>& textures)
{
    std::string text;
    if (!constants.empty())
    {
        // The size is stated before the members, so it is summed in a pass of its own over the
        // same list.
        text += "ConstBuffer \"TalvoConstants\" " + std::to_string(ConstantBufferSize(constants)) + "\n";
        int offset = 0;
        for (const Constant& c : constants)
        {
            // The offset is taken before it grows by this constant's slot, so the line names where
            // the member begins.
            const std::string at = std::to_string(offset);
            const std::string type = c.type;
            // The line's keyword depends on the type. The last branch is for shorter vectors:
            // "vec3" without its first three letters leaves "3", as in "Vector 80
            // [_WorldSpaceCameraPos] 3" for a light pass.
            if (type == "mat4")
                text += "Matrix " + at + " [" + c.name + "]\n";
            else if (type == "float")
                text += "Float " + at + " [" + c.name + "]\n";
            else if (type == "vec4")
                text += "Vector " + at + " [" + c.name + "]\n";
            else
                text += "Vector " + at + " [" + c.name + "] " + type.substr(3) + "\n";
            // Must advance by the same slot size the alignment in ConstantsStruct produces, for
            // each type.
            offset += SlotBytes(c.type);
        }
        // Ties the named buffer to index 0, the index in the Metal function's signature.
        text += "BindCB \"TalvoConstants\" 0\n";
    }
    // The unit is written twice, once for the texture and once for its sampler, since FragmentText
    // gives both the same index: "SetTexture 0 [_MainTex] 2D 0".
    for (size_t unit = 0; unit < textures.size(); ++unit)
        text += "SetTexture " + std::to_string(unit) + " [" + textures[unit].name + "] " +
                DimensionOf(textures[unit].type) + " " + std::to_string(unit) + "\n";
    return text;
}

// ---- Shader text scanning ----------------------------------------------------------------------

struct Token
{
    // The scan tells apart just what it needs to find program blocks: words, quoted strings and
    // braces. Any other character becomes a one-byte token of its own kind.
    enum Kind
    {
        kWord,
        kString,
        kOpen,
        kClose,
        kOther,
    };
    // begin and end are offsets into the scanned text, so a token is of use only together with the
    // very text it came from.
    Kind kind;
    size_t begin, end; // the token's bytes (a string's without its quotes)
};

// Splits a shader text without interpreting it. A program's source is one quoted string and so one
// token, which keeps the braces and words inside the source from being mistaken for the shader
// file's structure. The text `Program "vp" {` gives a word at 0 to 7, a string at 9 to 11 and an
// opening brace at 13.
std::vector<Token> Tokenise(const std::string& text)
{
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < text.size())
    {
        // Each branch moves `at` forward, or to the end of a comment line whose newline the next
        // round skips, so the loop ends for any input.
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
            // The next quote ends the string; there is no escape character. That is why
            // AddMetalSubPrograms refuses Metal code that contains a quote.
            const size_t close = text.find('"', at + 1);
            const size_t end = close == std::string::npos ? text.size() : close;
            tokens.push_back({Token::kString, at + 1, end});
            // Steps over the closing quote. For an unclosed string this goes one past the end of
            // the text, which the loop condition takes as finished.
            at = end + 1;
        }
        else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_')
        {
            // A word may begin with a digit, so numbers come out as words as well.
            const size_t begin = at;
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_'))
                ++at;
            tokens.push_back({Token::kWord, begin, at});
        }
        else
        {
            // Braces get kinds of their own for BlockEnd to count; the rest is kept as kOther, so
            // it still separates the neighbours in the token list.
            tokens.push_back({c == '{' ? Token::kOpen : c == '}' ? Token::kClose : Token::kOther, at, at + 1});
            ++at;
        }
    }
    return tokens;
}

bool WordIs(const std::string& text, const Token& token, const char* word)
{
    // The lengths have to match, which keeps "Program" from matching inside "SubProgram". A quoted
    // string is never equal to a word, whatever it holds.
    if (token.kind != Token::kWord || token.end - token.begin != std::strlen(word))
        return false;
    // Letter case is ignored. The casts to unsigned char are needed because std::tolower is
    // undefined for negative values other than EOF, which a plain char beyond ASCII may be.
    for (size_t i = 0; i < token.end - token.begin; ++i)
        if (std::tolower(static_cast<unsigned char>(text[token.begin + i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

// The token after the block opened at open (its closing brace's index).
size_t BlockEnd(const std::vector<Token>& tokens, size_t open)
{
    // `open` should be the index of an opening brace; it raises the depth to 1, and the brace that
    // brings it back to 0 is the answer. In the tokens { a { b } } the call for index 0 returns 5,
    // not 4.
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i)
    {
        if (tokens[i].kind == Token::kOpen)
            ++depth;
        else if (tokens[i].kind == Token::kClose && --depth == 0)
            return i;
    }
    // The token count means that the block does not close. It serves as a loop bound as it stands,
    // but it must not be used as an index without a check.
    return tokens.size();
}

bool IsMetalText(const std::string& code)
{
    // Leading blanks and line ends are skipped, since the source may start on a new line after its
    // quote. The check for npos covers blank text, and 23 is the length of the include text
    // compared.
    const size_t at = code.find_first_not_of(" \t\r\n");
    return at != std::string::npos && code.compare(at, 23, "#include <metal_stdlib>") == 0;
}

std::string JoinKeywords(const std::vector<std::string>& keywords)
{
    // Each keyword is quoted with a blank in front, so {"SPOT", "SHADOWS_DEPTH"} gives ` "SPOT"
    // "SHADOWS_DEPTH"` and an empty list gives nothing.
    std::string text;
    for (const std::string& k : keywords)
        text += " \"" + k + "\"";
    return text;
}

// The keywords of the sub-program whose block opens at `open` (before `close`), in order.
std::vector<std::string> SubProgramKeywords(const std::string& text, const std::vector<Token>& tokens, size_t open,
                                            size_t close)
{
    std::vector<std::string> keywords;
    // The keyword block counts only when it comes first in the sub-program. Checking open + 2
    // against `close` keeps the lookahead inside the block, and the loop stops at the first token
    // that is not a string, normally the closing brace.
    if (open + 2 < close && WordIs(text, tokens[open + 1], "Keywords") && tokens[open + 2].kind == Token::kOpen)
        for (size_t k = open + 3; k < close && tokens[k].kind == Token::kString; ++k)
            keywords.push_back(text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin));
    // An empty list stands for the sub-program without keywords, which is a variant in its own
    // right.
    return keywords;
}

// One variant of a pass as the shader text holds it. The code contains both stages, and KeptLines
// separates them by the stage's macro.
struct GlslSubProgram
{
    std::vector<std::string> keywords;
    std::string code;
};

// The sub-programs of the "vp" block of each pass, in order.
std::vector<std::vector<GlslSubProgram>> VertexSubPrograms(const std::string& text, const std::vector<Token>& tokens)
{
    // The index in this list is the pass number used to look up the Metal table, so a "vp" block
    // adds an entry even when it holds no sub-program.
    std::vector<std::vector<GlslSubProgram>> passes;
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        // A program block is the word, a quoted kind and an opening brace; the word in any other
        // setting is passed over.
        if (!WordIs(text, tokens[i], "Program") || tokens[i + 1].kind != Token::kString ||
            tokens[i + 2].kind != Token::kOpen)
            continue;
        const bool vertex = text.compare(tokens[i + 1].begin, tokens[i + 1].end - tokens[i + 1].begin, "vp") == 0;
        // For an unclosed block this is the token count, so the scan below simply runs to the end
        // of the text.
        const size_t close = BlockEnd(tokens, i + 2);
        if (vertex)
        {
            // The reference stays good while this block is read, because `passes` next grows when
            // another "vp" block is found.
            std::vector<GlslSubProgram>& subs = passes.emplace_back();
            for (size_t j = i + 3; j < close; ++j)
            {
                if (!WordIs(text, tokens[j], "SubProgram"))
                    continue;
                // A quoted name may stand between the word and the brace; the sub-programs written
                // by MetalSubProgram have none. Both forms lead to the opening brace.
                size_t open = j + 1;
                if (open < close && tokens[open].kind == Token::kString)
                    ++open;
                const size_t end = BlockEnd(tokens, open);
                // Looks for the first string that is not a keyword, which is the source text.
                // Keyword blocks are stepped over whole, otherwise a keyword would be taken for
                // the code.
                for (size_t k = open + 1; k < end; ++k)
                {
                    if (WordIs(text, tokens[k], "Keywords") && k + 1 < end && tokens[k + 1].kind == Token::kOpen)
                        k = BlockEnd(tokens, k + 1);
                    else if (tokens[k].kind == Token::kString)
                    {
                        subs.push_back({SubProgramKeywords(text, tokens, open, end),
                                        text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin)});
                        // One source per sub-program; later strings in the block are not looked
                        // at.
                        break;
                    }
                }
                // Continues behind the sub-program, so nothing inside it is read as another one.
                j = end;
            }
        }
        // Skips the whole block, whether it was a "vp" block or not, before the search goes on.
        i = close;
    }
    return passes;
}

// A preprocessor condition of the forms the game's shaders use: alternatives joined by
// "||" of factors joined by "&&", each "defined(NAME)", "defined NAME" or a number,
// optionally negated by "!". False in `readable` for anything else.
bool ConditionHolds(const std::string& condition, const std::set<std::string>& defined, bool& readable)
{
    // A text of blanks alone gives an empty string; without the check, the npos from the search
    // would reach substr as a position and throw.
    const auto trim = [](const std::string& t) {
        const size_t first = t.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    // Empty parts are kept, so a separator at the end or two in a row yield an empty factor, which
    // is then found unreadable.
    const auto split = [](const std::string& t, const std::string& by) {
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at; (at = t.find(by, from)) != std::string::npos; from = at + by.size())
            parts.push_back(t.substr(from, at - from));
        parts.push_back(t.substr(from));
        return parts;
    };
    // Splitting at "||" before "&&" gives the usual precedence: "defined(A) || defined(B) && 0" is
    // true when A is defined, whatever B is. An alternative begins as true and the whole as false,
    // the neutral values of and and or.
    bool any = false;
    for (const std::string& alternative : split(condition, "||"))
    {
        bool all = true;
        for (std::string factor : split(alternative, "&&"))
        {
            // Grouping parentheses are not understood: "(defined(A) || defined(B))" falls into
            // "(defined(A)" and "defined(B))", neither of which has a readable form.
            factor = trim(factor);
            bool negated = false;
            // Each "!" flips the sign, so two cancel out, and blanks between them are allowed.
            while (!factor.empty() && factor[0] == '!')
            {
                negated = !negated;
                factor = trim(factor.substr(1));
            }
            bool value = false;
            // rfind with position 0 tests whether the factor starts with the word; the 7
            // characters cut off next are its length.
            if (factor.rfind("defined", 0) == 0)
            {
                std::string name = trim(factor.substr(7));
                if (!name.empty() && name.front() == '(' && name.back() == ')')
                    name = trim(name.substr(1, name.size() - 2));
                // What is left after the parentheses must be a bare name. "defined(A) > 1" leaves
                // "(A) > 1", which does not end in a parenthesis, so it is reported and not
                // misread as a test for A.
                const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
                });
                // `readable` is only ever lowered here, so the caller has to set it to true
                // beforehand.
                if (!plain)
                    readable = false;
                // Asks the names collected so far, so a #define counts only for conditions that
                // come after it.
                value = defined.count(name) != 0;
            }
            else if (!factor.empty() && std::all_of(factor.begin(), factor.end(), [](char c) {
                         return std::isdigit(static_cast<unsigned char>(c)) != 0;
                     }))
                value = factor.find_first_not_of('0') != std::string::npos;
            else
                readable = false;
            // Comparing value and negated for inequality applies the sign. There is no early exit
            // once the outcome is settled, so an unreadable factor further on is still noticed.
            all = all && (value != negated);
        }
        any = any || all;
    }
    return any;
}

// The lines of a GLSL text its preprocessor keeps with `stage` defined, and the names the
// text defines as it goes. False, with the line in `unreadable`, for a condition of
// another form or unbalanced conditions.
bool KeptLines(const std::string& code, const char* stage, std::string& kept, std::string& unreadable)
{
    // One open condition. outerActive says whether the lines around it are kept, taken whether one
    // of its branches has held already, and active whether the current branch is kept.
    struct Level
    {
        bool outerActive, taken, active;
    };
    // Only the stage's name is defined at the start. Variant keywords are not added, so a text
    // testing one sees it as undefined unless it defines the name itself.
    std::set<std::string> defined = {stage};
    std::vector<Level> levels;
    // Looking at the innermost level is enough, because a level's `active` already includes that
    // of the levels around it.
    const auto active = [&levels] { return levels.empty() || levels.back().active; };
    kept.clear();
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t first = line.find_first_not_of(" \t");
        // Ordinary lines are kept or dropped by the current state; blank lines take this way too,
        // since they have no first character to test.
        if (first == std::string::npos || line[first] != '#')
        {
            if (active())
                kept += line + "\n";
            continue;
        }
        // Reading starts behind the "#", so blanks between it and the directive do no harm.
        std::istringstream words(line.substr(first + 1));
        std::string directive, name;
        words >> directive;
        std::string rest;
        std::getline(words, rest);
        bool readable = true;
        // Conditions are opened even inside a dropped branch. Otherwise their #endif would close
        // the enclosing level and the rest of the text would be judged wrongly.
        if (directive == "ifdef" || directive == "ifndef" || directive == "if")
        {
            const bool outer = active();
            bool holds = false;
            if (directive == "if")
                holds = ConditionHolds(rest, defined, readable);
            else
            {
                std::istringstream(rest) >> name;
                // One comparison serves both directives: #ifdef holds when the name is defined,
                // #ifndef when it is not.
                holds = (defined.count(name) != 0) == (directive == "ifdef");
            }
            // `taken` records the condition by itself; `active` also needs the surrounding lines
            // to be kept, so a true condition in a dropped branch keeps nothing.
            levels.push_back({outer, holds, outer && holds});
        }
        else if (directive == "elif" || directive == "else" || directive == "endif")
        {
            // A branch or an end without an open condition cannot be matched up, so it is reported
            // like an unreadable condition.
            if (levels.empty())
                readable = false;
            else if (directive == "endif")
                levels.pop_back();
            else
            {
                Level& level = levels.back();
                // #else holds by itself; the line below makes it effective only if no earlier
                // branch held.
                const bool holds = directive == "else" || ConditionHolds(rest, defined, readable);
                // Has to come before `taken` is updated, or a branch would shut itself out. For
                // #if 0, #elif 1, #else, the second branch finds taken false and is kept; it then
                // sets taken, and the #else is dropped.
                level.active = level.outerActive && !level.taken && holds;
                level.taken = level.taken || holds;
            }
        }
        else if (active() && (directive == "define" || directive == "undef"))
        {
            // Only the name is remembered, not the value, which is all that "defined" and #ifdef
            // ask for. These lines are not copied to the kept text; other directives, such as
            // #version, are.
            std::istringstream(rest) >> name;
            if (directive == "define")
                defined.insert(name);
            else
                defined.erase(name);
        }
        else if (active())
            kept += line + "\n";
        if (!readable)
        {
            // The whole line is handed back for the error message, and the scan stops there,
            // leaving `kept` incomplete.
            unreadable = line;
            return false;
        }
    }
    // A level still open at the end means that the kept lines cannot be relied on, even though
    // each condition was readable.
    if (!levels.empty())
    {
        unreadable = "a condition without its #endif";
        return false;
    }
    return true;
}

// Declarations "<qualifier> [precision] <type> <name>;" of a GLSL block, in order.
std::vector<std::pair<std::string, std::string>> Declarations(const std::string& block,
                                                              const std::vector<std::string>& qualifiers)
{
    // Works line by line, so it finds one declaration per line, with the qualifier as the first
    // word. "uniform highp vec4 _Color;" gives the pair "vec4" and "_Color".
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string qualifier, type, name;
        words >> qualifier;
        // Lines of code, comments and other declarations end here, because their first word is not
        // one of the qualifiers.
        if (std::find(qualifiers.begin(), qualifiers.end(), qualifier) == qualifiers.end())
            continue;
        words >> type;
        // The precision is optional in GLSL and has no counterpart in the table, so it is dropped.
        if (type == "lowp" || type == "mediump" || type == "highp")
            words >> type;
        words >> name;
        // The semicolon usually sticks to the name; set apart by a blank it would not be part of
        // the word read.
        if (!name.empty() && name.back() == ';')
            name.pop_back();
        // A line that breaks off after the qualifier or the type is left out.
        if (!type.empty() && !name.empty())
            found.emplace_back(type, name);
    }
    return found;
}

// The channel a GLSL vertex input is fed from, as Bind names it.
std::string ChannelOfInput(const std::string& name)
{
    // The GLSL texts use two families of input names, "_gles..." and "in_...", and both lead to
    // the channel names the table uses.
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
    // An unknown name comes back in angle brackets. That equals no channel, so the comparison
    // fails and its message shows the name.
    return "<" + name + ">";
}

// Makes lists readable in messages: two items give "(a, b)" and an empty list "()".
std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return "(" + text + ")";
}

// Compares what one GLSL stage declares with what the table keeps for the same keywords, and adds
// at most one message for constants and one for textures. `where` is the beginning of a sentence,
// which the messages complete.
void CompareStage(const std::string& where, const std::string& block, const Stage& stage,
                  const std::vector<std::string>& keywords, std::vector<std::string>& problems)
{
    std::vector<std::string> glslConstants, glslTextures, tableConstants, tableTextures;
    // Samplers go to the texture list by name alone, since their GLSL type is written differently
    // from Metal's. Other uniforms are recorded as type and name, so a vec3 declared against a
    // vec4 counts as a difference.
    for (const auto& [type, name] : Declarations(block, {"uniform"}))
        (type.rfind("sampler", 0) == 0 ? glslTextures : glslConstants)
            .push_back(type.rfind("sampler", 0) == 0 ? name : type + " " + name);
    // Filtering first matters: an item meant for other keywords would otherwise be reported as
    // missing from this variant's GLSL.
    for (const Constant& c : KeptBy(stage.constants, keywords))
        tableConstants.push_back(std::string(c.type) + " " + c.name);
    for (const Texture& t : KeptBy(stage.textures, keywords))
        tableTextures.push_back(t.name);
    // Vectors are equal only with the same items in the same order, so a mere swap is reported as
    // well.
    if (glslConstants != tableConstants)
        problems.push_back(where + " constants " + Listed(glslConstants) + " but the Metal table has " +
                           Listed(tableConstants));
    // Order counts here because a texture's place among the kept ones is its unit.
    if (glslTextures != tableTextures)
        problems.push_back(where + " textures " + Listed(glslTextures) + " but the Metal table has " +
                           Listed(tableTextures));
}

std::string MetalSubProgram(const std::vector<std::string>& keywords, const std::string& parameters,
                            const std::string& code)
{
    // Begins with a line break because the block is inserted directly before a closing brace. The
    // code goes between plain quotes without escaping, so it must not contain one.
    std::string text = "\n        SubProgram {";
    if (!keywords.empty())
        text += " Keywords {" + JoinKeywords(keywords) + " }";
    return text + "\n" + parameters + "\"" + code + "\" }\n";
}
} // namespace

// Hands out the very table FindPassPrograms searches, so pointers from one and references from the
// other meet in the same objects.
const std::vector<PassPrograms>& GetPassPrograms()
{
    return Table();
}

const PassPrograms* FindPassPrograms(const std::string& shaderFile, int pass)
{
    // The first match wins. An entry with pass -1 fits any number, so an entry for one particular
    // pass of the same file would have to stand before it.
    for (const PassPrograms& entry : Table())
        if (shaderFile == entry.shaderFile && (entry.pass == pass || entry.pass == -1))
            return &entry;
    // Null means that the table does not cover the pass; the callers here turn it into an error or
    // a reported problem.
    return nullptr;
}

int ConstantBufferSize(const std::vector<Constant>& constants)
{
    // Each constant counts with its full slot, so the size is a multiple of 16; the light passes'
    // vertex list of three matrices and a float gives 3 * 64 + 16 = 208. The list has to be
    // filtered beforehand, or dropped constants are counted too.
    int size = 0;
    for (const Constant& c : constants)
        size += SlotBytes(c.type);
    return size;
}

// Builds a complete Metal source: prologue, input struct, constants, varyings, then the function
// around the body. The declarations come first because the function's signature uses their names.
std::string VertexText(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    // The filtered list feeds both the struct and the argument, so they appear or vanish together.
    const std::vector<Constant> constants = KeptBy(pass.vertex.constants, keywords);
    std::string text = Prologue(keywords);
    text += "struct TalvoVertexInput\n{\n";
    // The attribute number is the position in the input list, and VertexParameters writes the same
    // number into the ATTR name of its Bind line.
    for (size_t i = 0; i < pass.inputs.size(); ++i)
        text += std::string("    ") + pass.inputs[i].type + " " + MemberOf(pass.inputs[i].channel) + " [[attribute(" +
                std::to_string(i) + ")]];\n";
    text += "};\n";
    text += ConstantsStruct(constants);
    text += pass.varyings;
    // The body sits between the braces written here and relies on the parameter names `input` and
    // `constants`.
    text += "vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]]" + ConstantsArgument(constants) +
            ")\n{\n" + pass.vertex.body + "}\n";
    return text;
}

// The counterpart of VertexText. It repeats the varyings text as its input type, so that the
// members line up with what the vertex stage returns.
std::string FragmentText(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    const std::vector<Constant> constants = KeptBy(pass.fragment.constants, keywords);
    // Filtering before numbering leaves no gaps in the units, and FragmentParameters filters the
    // same way and so gets the same numbers.
    const std::vector<Texture> textures = KeptBy(pass.fragment.textures, keywords);
    std::string text = Prologue(keywords);
    text += ConstantsStruct(constants);
    text += pass.varyings;
    text += "fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]]" + ConstantsArgument(constants);
    // Each texture brings a sampler named after it with "Sampler" appended, which is the name the
    // bodies use: _MainTex goes with _MainTexSampler, both on the same index.
    for (size_t unit = 0; unit < textures.size(); ++unit)
    {
        const Texture& t = textures[unit];
        const std::string at = std::to_string(unit);
        text += std::string(",\n    ") + t.type + " " + t.name + " [[texture(" + at + ")]], sampler " + t.name +
                "Sampler [[sampler(" + at + ")]]";
    }
    // The signature is closed only now, since the constants and textures added parameters to it.
    text += ")\n{\n" + std::string(pass.fragment.body) + "}\n";
    return text;
}

// The Bind lines keep the channel's own name, so the first coordinate is "texcoord" here although
// the struct member is texcoord0. A pass whose second input is "color" gets `Bind "color" ATTR1`.
std::string VertexParameters(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    std::string text;
    for (size_t i = 0; i < pass.inputs.size(); ++i)
        text += std::string("Bind \"") + pass.inputs[i].channel + "\" ATTR" + std::to_string(i) + "\n";
    return text + StageParameters(KeptBy(pass.vertex.constants, keywords), KeptBy(pass.vertex.textures, keywords));
}

std::string FragmentParameters(const PassPrograms& pass, const std::vector<std::string>& keywords)
{
    // Must be called with the keyword set that was given to FragmentText; another set could shift
    // offsets and units against the text.
    return StageParameters(KeptBy(pass.fragment.constants, keywords), KeptBy(pass.fragment.textures, keywords));
}

// Returns one message per difference found. An empty list says that the GLSL sub-programs in the
// text declare what the table says; shader code itself is not compared, and a text without GLSL
// sub-programs of covered passes gives an empty list too.
std::vector<std::string> CompareWithGlsl(const std::string& shaderFile, const std::string& text)
{
    std::vector<std::string> problems;
    const std::vector<Token> tokens = Tokenise(text);
    const std::vector<std::vector<GlslSubProgram>> passes = VertexSubPrograms(text, tokens);
    for (size_t pass = 0; pass < passes.size(); ++pass)
    {
        const std::string where = "pass " + std::to_string(pass) + " of '" + shaderFile + "'";
        const PassPrograms* programs = FindPassPrograms(shaderFile, static_cast<int>(pass));
        // Reported once for the pass, and the other passes are still checked.
        if (programs == nullptr)
        {
            problems.push_back(where + " has no Metal programs");
            continue;
        }
        for (const GlslSubProgram& sub : passes[pass])
        {
            // Metal sub-programs are passed over, so a text that has already been through
            // AddMetalSubPrograms can be compared as well.
            if (sub.code.empty() || IsMetalText(sub.code))
                continue;
            const std::string keyed = where + (sub.keywords.empty() ? "" : " " + Listed(sub.keywords));
            std::string vertex, fragment, unreadable;
            // The one source is read twice, once with each stage's macro defined. If the vertex
            // reading fails, the second is not tried, so `unreadable` holds the line of the first
            // failure.
            if (!KeptLines(sub.code, "VERTEX", vertex, unreadable) ||
                !KeptLines(sub.code, "FRAGMENT", fragment, unreadable))
            {
                problems.push_back(keyed + " has GLSL conditions the comparison cannot read: " + unreadable);
                continue;
            }
            std::vector<std::string> glslInputs, tableInputs;
            // Only the channel is compared for inputs; the GLSL type is left aside, as the table
            // may declare a narrower one.
            for (const auto& [type, name] : Declarations(vertex, {"attribute", "in"}))
                glslInputs.push_back(ChannelOfInput(name));
            for (const Input& input : programs->inputs)
                tableInputs.push_back(input.channel);
            // The order matters as much as the names, because an input's position is its attribute
            // number.
            if (glslInputs != tableInputs)
                problems.push_back(keyed + " reads the inputs " + Listed(glslInputs) + " but the Metal table has " +
                                   Listed(tableInputs));
            CompareStage(keyed + "'s vertex stage declares the", vertex, programs->vertex, sub.keywords, problems);
            CompareStage(keyed + "'s fragment stage declares the", fragment, programs->fragment, sub.keywords,
                         problems);
        }
    }
    return problems;
}

// Writes to `out` the text with Metal sub-programs added at the end of each "vp" and "fp" block.
// `text` and `out` must be different strings, since `out` is cleared before `text` is copied. On
// failure `error` says why and `out` is left as it was.
bool AddMetalSubPrograms(const std::string& shaderFile, const std::string& text, std::string& out, std::string& error)
{
    const std::vector<Token> tokens = Tokenise(text);
    // Where each program block closes, and what goes before its closing brace.
    std::vector<std::pair<size_t, std::string>> insertions;
    // Raised by each "vp" block, so the first is pass 0. An "fp" block takes the number and the
    // keyword sets of the "vp" block before it, which makes their order in the text matter.
    int pass = -1;
    std::vector<std::vector<std::string>> passKeywordSets;
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        if (!WordIs(text, tokens[i], "Program") || tokens[i + 1].kind != Token::kString ||
            tokens[i + 2].kind != Token::kOpen)
            continue;
        const std::string kind = text.substr(tokens[i + 1].begin, tokens[i + 1].end - tokens[i + 1].begin);
        const bool vertex = kind == "vp";
        // Other kinds of program block get no Metal code and do not count as passes.
        if (!vertex && kind != "fp")
            continue;
        const size_t close = BlockEnd(tokens, i + 2);
        // Without a closing brace there is no place to insert at, and `close` would not be a valid
        // index below.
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
            // Several sub-programs may share keywords, and a second Metal variant for the same set
            // would be a duplicate. Sets are compared as lists, so the same keywords in another
            // order count as a different set.
            std::set<std::vector<std::string>> seen;
            for (size_t j = i + 3; j < close; ++j)
            {
                if (!WordIs(text, tokens[j], "SubProgram"))
                    continue;
                // The brace follows directly or after a quoted name, so both forms are accepted
                // here as they are in the comparison.
                size_t open = j + 1;
                if (open < close && tokens[open].kind == Token::kString)
                    ++open;
                const std::vector<std::string> keywords = SubProgramKeywords(text, tokens, open, close);
                if (seen.insert(keywords).second)
                    passKeywordSets.push_back(keywords);
                // Jumps to the end of the sub-program, so its contents are not searched for
                // further ones.
                j = BlockEnd(tokens, open);
            }
        }
        // Looked up after the pass number was raised, so a "vp" block and the "fp" block that
        // follows it get the same entry.
        const PassPrograms* programs = FindPassPrograms(shaderFile, pass);
        if (programs == nullptr)
        {
            error = "pass " + std::to_string(pass) + " of '" + shaderFile + "' has no Metal programs";
            return false;
        }
        std::string added;
        // Both blocks loop over the sets gathered from the "vp" block, so every vertex variant
        // gets a fragment variant with equal keywords. A "vp" block without sub-programs leaves
        // nothing to add.
        for (const std::vector<std::string>& keywords : passKeywordSets)
        {
            const std::string code = vertex ? VertexText(*programs, keywords) : FragmentText(*programs, keywords);
            // A quote would end the string early in the written shader text and turn the rest of
            // the code into structure.
            if (code.find('"') != std::string::npos)
            {
                error = "the Metal text of pass " + std::to_string(pass) + " of '" + shaderFile + "' holds a quote";
                return false;
            }
            added += MetalSubProgram(
                keywords, vertex ? VertexParameters(*programs, keywords) : FragmentParameters(*programs, keywords), code);
        }
        // The offset of the closing brace: the new text goes in front of it, behind the
        // sub-programs that are already there.
        insertions.emplace_back(tokens[close].begin, added);
        i = close;
    }
    // Reached only after every block was handled, so a failure cannot leave a half-written result.
    out.clear();
    size_t copied = 0;
    // The blocks were found from front to back, so the offsets rise and each stretch of the
    // original is copied once, up to the brace, followed by the addition. The brace itself opens
    // the next stretch.
    for (const auto& [at, added] : insertions)
    {
        out.append(text, copied, at - copied);
        out += added;
        copied = at;
    }
    // Copies what follows the last insertion, its closing brace included. With no program blocks
    // this is the whole text, unchanged.
    out.append(text, copied, std::string::npos);
    return true;
}
} // namespace metal_programs
