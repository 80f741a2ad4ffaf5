// The light pre-pass lighting shader: one light a draw, added into the light buffer. Each
// pixel's position comes from the camera's depth (the volume's vertices, or the screen
// quad's normals, carry the view-space ray with depth forward), its normal and specular
// power from the normals buffer. Diffuse light goes into rgb and the specular term into a.
// Pass 0 (LDR) multiplies exp2(-light) into a buffer cleared to 1, so the final pass reads
// -log2 of it; pass 1 (HDR) adds the light into a buffer cleared to 0. Spot lights take
// their cookie through _LightMatrix0, point and spot lights fade with the attenuation
// texture; directional shadows come from the screen-space mask, spot shadows from their
// map and point shadows from their cube of distances. The stencil, cull and depth test
// are set by the loop.
Shader "Hidden/Internal-PrePassLighting" {
SubShader {
	Pass {
		Name "LDR"
		ZWrite Off Blend DstColor Zero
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
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" }
				Body "lighting GLSL"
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
uniform highp sampler2D _CameraNormalsTexture;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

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

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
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
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
				Body "lighting vertex Metal"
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
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } "" }
			SubProgram { Keywords { "DIRECTIONAL" } { "POINT" } Defines { "DIRECTIONAL" "POINT" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } Defines { "DIRECTIONAL" "SHADOWS_SCREEN" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_ShadowMapTexture] 2D 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _ShadowMapTexture [[texture(3)]], sampler _ShadowMapTextureSampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" } { "SPOT" } Defines { "DIRECTIONAL_COOKIE" "SPOT" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram {
				Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
				Defines { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
SetTexture 4 [_ShadowMapTexture] 2D 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    texture2d<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" } Defines { "POINT" "SHADOWS_CUBE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_ShadowMapTexture] CUBE 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _ShadowMapTexture [[texture(3)]], sampler _ShadowMapTextureSampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram { Keywords { "POINT_COOKIE" } Defines { "POINT_COOKIE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] CUBE 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } Defines { "POINT_COOKIE" "SHADOWS_CUBE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] CUBE 3
SetTexture 4 [_ShadowMapTexture] CUBE 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    texturecube<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
			SubProgram {
				Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
				Defines { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
SetTexture 4 [_ShadowMapTexture] 2D 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    depth2d<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(exp2(-float4(diffuse, specular)));
}
" }
		}
	}
	Pass {
		Name "HDR"
		ZWrite Off Blend One One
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
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" "LIGHT_BUFFER_HDR" }
				Body "lighting GLSL" }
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
				Defines { "DIRECTIONAL" "SHADOWS_SCREEN" "DIRECTIONAL_COOKIE" "POINT" "SHADOWS_CUBE" "POINT_COOKIE" "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
				Body "lighting vertex Metal" }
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
					{ "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } "" }
			SubProgram { Keywords { "DIRECTIONAL" } { "POINT" } Defines { "DIRECTIONAL" "POINT" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } Defines { "DIRECTIONAL" "SHADOWS_SCREEN" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_ShadowMapTexture] 2D 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _ShadowMapTexture [[texture(3)]], sampler _ShadowMapTextureSampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" } { "SPOT" } Defines { "DIRECTIONAL_COOKIE" "SPOT" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram {
				Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
				Defines { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
SetTexture 4 [_ShadowMapTexture] 2D 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    texture2d<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" } Defines { "POINT" "SHADOWS_CUBE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_ShadowMapTexture] CUBE 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _ShadowMapTexture [[texture(3)]], sampler _ShadowMapTextureSampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram { Keywords { "POINT_COOKIE" } Defines { "POINT_COOKIE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] CUBE 3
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } Defines { "POINT_COOKIE" "SHADOWS_CUBE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] CUBE 3
SetTexture 4 [_ShadowMapTexture] CUBE 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texturecube<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    texturecube<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
			SubProgram {
				Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
				Defines { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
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
SetTexture 1 [_CameraNormalsTexture] 2D 1
SetTexture 2 [_LightTextureB0] 2D 2
SetTexture 3 [_LightTexture0] 2D 3
SetTexture 4 [_ShadowMapTexture] 2D 4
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
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]],
    texture2d<float> _LightTextureB0 [[texture(2)]], sampler _LightTextureB0Sampler [[sampler(2)]],
    texture2d<float> _LightTexture0 [[texture(3)]], sampler _LightTexture0Sampler [[sampler(3)]],
    depth2d<float> _ShadowMapTexture [[texture(4)]], sampler _ShadowMapTextureSampler [[sampler(4)]])
{
    float2 uv = input.position.xy / float2(_CameraNormalsTexture.get_width(), _CameraNormalsTexture.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float4 normalSpec = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, uv);
    float3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);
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
    float lit = attenuation * shadow;
    float3 diffuse = constants._LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        float3 halfway = normalize(toLight + normalize(constants._WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(constants._LightColor.rgb, float3(0.22, 0.707, 0.071));
    }
    return half4(float4(diffuse, specular));
}
" }
		}
	}
}
}
