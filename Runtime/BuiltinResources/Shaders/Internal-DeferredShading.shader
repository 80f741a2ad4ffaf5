// The deferred shading shader. Pass 0 adds one light into the light buffer (G-buffer target
// 3): each pixel's position comes from the camera's depth (the volume's vertices, or the
// screen quad's normals, carry the view-space ray with depth forward), its albedo, its
// specular colour and power and its normal from the first three G-buffer targets. Without
// HDR the light goes in as exp2(-light), multiplied into a buffer the objects' deferred
// passes filled with exp2(-ambient); with HDR (TALVO_HDR_ON) it is added. The loop sets the
// blend factors ("_SrcBlend", "_DstBlend"), the stencil, cull and depth test. Spot lights
// take their cookie through _LightMatrix0, point and spot lights fade with the attenuation
// texture; directional shadows come from the screen-space mask, spot shadows from their
// map and point shadows from their cube of distances. Pass 1 writes the lit picture,
// -log2 of the light buffer, over the pixels objects covered (stencil bit 7).
Shader "Hidden/Internal-DeferredShading" {
Properties {
	_LightTexture0 ("", any) = "" {}
	_LightTextureB0 ("", 2D) = "" {}
	_ShadowMapTexture ("", any) = "" {}
	_SrcBlend ("", Float) = 1
	_DstBlend ("", Float) = 1
}
SubShader {
	Pass {
		Name "LIGHTING"
		ZWrite Off Blend [_SrcBlend] [_DstBlend]
		Program "vp" {
			SubProgram {
				Keywords { "DIRECTIONAL" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" }
					{ "DIRECTIONAL_COOKIE" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
					{ "POINT" }
					{ "POINT" "SHADOWS_CUBE" }
					{ "POINT_COOKIE" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" }
					{ "SPOT" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
					{ "DIRECTIONAL" "TALVO_HDR_ON" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "POINT" "TALVO_HDR_ON" }
					{ "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "SPOT" "TALVO_HDR_ON" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" "TALVO_HDR_ON" }
"#version 300 es

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram {
				Keywords { "DIRECTIONAL" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" }
					{ "DIRECTIONAL_COOKIE" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
					{ "POINT" }
					{ "POINT" "SHADOWS_CUBE" }
					{ "POINT_COOKIE" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" }
					{ "SPOT" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
					{ "DIRECTIONAL" "TALVO_HDR_ON" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "POINT" "TALVO_HDR_ON" }
					{ "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "SPOT" "TALVO_HDR_ON" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
Bind "vertex" ATTR0
Bind "normal" ATTR1
ConstBuffer "TalvoConstants" 208
Matrix 0 [glstate_matrix_mvp]
Matrix 64 [_Object2World]
Matrix 128 [_WorldToCamera]
Float 192 [_LightAsQuad]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float3 normal [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
    alignas(16) float4x4 _Object2World;
    alignas(16) float4x4 _WorldToCamera;
    alignas(16) float _LightAsQuad;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    float3 viewPosition = (constants._WorldToCamera * (constants._Object2World * input.vertex)).xyz;
    output.ray = mix(viewPosition, input.normal, constants._LightAsQuad);
    return output;
}
" }
		}
		Program "fp" {
			SubProgram {
				Keywords { "DIRECTIONAL" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" }
					{ "DIRECTIONAL_COOKIE" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
					{ "POINT" }
					{ "POINT" "SHADOWS_CUBE" }
					{ "POINT_COOKIE" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" }
					{ "SPOT" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
					{ "DIRECTIONAL" "TALVO_HDR_ON" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
					{ "POINT" "TALVO_HDR_ON" }
					{ "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "TALVO_HDR_ON" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
					{ "SPOT" "TALVO_HDR_ON" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" } "" }
			SubProgram {
				Keywords { "DIRECTIONAL" }
					{ "POINT" }
					{ "DIRECTIONAL" "TALVO_HDR_ON" }
					{ "POINT" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL" "POINT" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 224
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
					{ "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 224
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_ShadowMapTexture] 2D 5
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texture2d<float> _ShadowMapTexture [[texture(5)]], sampler _ShadowMapTextureSampler [[sampler(5)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "DIRECTIONAL_COOKIE" }
					{ "SPOT" }
					{ "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" }
					{ "SPOT" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL_COOKIE" "SPOT" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 224
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_LightTexture0] 2D 5
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texture2d<float> _LightTexture0 [[texture(5)]], sampler _LightTexture0Sampler [[sampler(5)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
					{ "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
				Defines { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 224
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_LightTexture0] 2D 5
SetTexture 6 [_ShadowMapTexture] 2D 6
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texture2d<float> _LightTexture0 [[texture(5)]], sampler _LightTexture0Sampler [[sampler(5)]],
    texture2d<float> _ShadowMapTexture [[texture(6)]], sampler _ShadowMapTextureSampler [[sampler(6)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "POINT" "SHADOWS_CUBE" }
					{ "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
				Defines { "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 240
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
Vector 224 [_LightPositionRange]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_ShadowMapTexture] CUBE 5
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
    alignas(16) float4 _LightPositionRange;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texturecube<float> _ShadowMapTexture [[texture(5)]], sampler _ShadowMapTextureSampler [[sampler(5)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "POINT_COOKIE" }
					{ "POINT_COOKIE" "TALVO_HDR_ON" }
				Defines { "POINT_COOKIE" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 224
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_LightTexture0] CUBE 5
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texturecube<float> _LightTexture0 [[texture(5)]], sampler _LightTexture0Sampler [[sampler(5)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
					{ "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
				Defines { "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 240
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
Vector 224 [_LightPositionRange]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_LightTexture0] CUBE 5
SetTexture 6 [_ShadowMapTexture] CUBE 6
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
    alignas(16) float4 _LightPositionRange;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texturecube<float> _LightTexture0 [[texture(5)]], sampler _LightTexture0Sampler [[sampler(5)]],
    texturecube<float> _ShadowMapTexture [[texture(6)]], sampler _ShadowMapTextureSampler [[sampler(6)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
			SubProgram {
				Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
				Defines { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
ConstBuffer "TalvoConstants" 288
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Vector 80 [_WorldSpaceCameraPos] 3
Vector 96 [_LightPos]
Vector 112 [_LightDir]
Vector 128 [_LightColor]
Matrix 144 [_LightMatrix0]
Vector 208 [_LightShadowData]
Matrix 224 [_World2Shadow]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture0] 2D 1
SetTexture 2 [_CameraGBufferTexture1] 2D 2
SetTexture 3 [_CameraGBufferTexture2] 2D 3
SetTexture 4 [_LightTextureB0] 2D 4
SetTexture 5 [_LightTexture0] 2D 5
SetTexture 6 [_ShadowMapTexture] 2D 6
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
    alignas(16) float4 _LightPos;
    alignas(16) float4 _LightDir;
    alignas(16) float4 _LightColor;
    alignas(16) float4x4 _LightMatrix0;
    alignas(16) float4 _LightShadowData;
    alignas(16) float4x4 _World2Shadow;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler _CameraGBufferTexture0Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler _CameraGBufferTexture1Sampler [[sampler(2)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler _CameraGBufferTexture2Sampler [[sampler(3)]],
    texture2d<float> _LightTextureB0 [[texture(4)]], sampler _LightTextureB0Sampler [[sampler(4)]],
    texture2d<float> _LightTexture0 [[texture(5)]], sampler _LightTexture0Sampler [[sampler(5)]],
    depth2d<float> _ShadowMapTexture [[texture(6)]], sampler _ShadowMapTextureSampler [[sampler(6)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 albedo = _CameraGBufferTexture0.sample(_CameraGBufferTexture0Sampler, uv);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    float3 toLight = -constants._LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xy).w;
#endif
#else
    float3 fromLight = world - constants._LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * constants._LightPos.w;
    float3 toLight = -normalize(fromLight);
    float attenuation = _LightTextureB0.sample(_LightTextureB0Sampler, float2(squaredDistance)).w;
#if defined(SPOT)
    float4 cookie = constants._LightMatrix0 * float4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(_LightTexture0Sampler, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    attenuation *= _LightTexture0.sample(_LightTexture0Sampler, (constants._LightMatrix0 * float4(world, 1.0)).xyz).w;
#endif
#endif
    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = _ShadowMapTexture.sample(_ShadowMapTextureSampler, uv).r;
#elif defined(SHADOWS_DEPTH)
    float4 shadowCoord = constants._World2Shadow * float4(world, 1.0);
    shadow = mix(constants._LightShadowData.x, 1.0,
                 _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, shadowCoord.xy / shadowCoord.w,
                                                  shadowCoord.z / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    float3 fromShadowLight = world - constants._LightPositionRange.xyz;
    float stored = dot(_ShadowMapTexture.sample(_ShadowMapTextureSampler, fromShadowLight),
                       float4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * constants._LightPositionRange.w * 0.97 > stored ? constants._LightShadowData.x : 1.0;
#endif
    float3 light = constants._LightColor.rgb * (attenuation * shadow);
    float3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    return half4(float4(colour, 0.0));
#else
    return half4(exp2(-float4(colour, 0.0)));
#endif
}
" }
		}
	}
	Pass {
		Name "FINAL"
		ZWrite Off ZTest Always Cull Off
		Stencil {
			Ref [_StencilNonBackground]
			ReadMask [_StencilNonBackground]
			Comp Equal
			Pass Keep
		}
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_UV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_UV = _glesMultiTexCoord0.xy;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _LightBuffer;
in highp vec2 v_UV;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    o_Color = vec4(-log2(max(texture(_LightBuffer, v_UV).rgb, vec3(1.0 / 256.0))), 1.0);
}
#endif
"
			}
			SubProgram {
Bind "vertex" ATTR0
Bind "texcoord" ATTR1
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 texcoord0 [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.uv = input.texcoord0.xy;
    return output;
}
" }
		}
		Program "fp" { SubProgram { "" }
			SubProgram {
SetTexture 0 [_LightBuffer] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<float> _LightBuffer [[texture(0)]], sampler _LightBufferSampler [[sampler(0)]])
{
    float3 light = _LightBuffer.sample(_LightBufferSampler, input.uv).rgb;
    return half4(float4(-log2(max(light, float3(1.0 / 256.0))), 1.0));
}
" } }
	}
}
}
