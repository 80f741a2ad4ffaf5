// The depth-normals texture of the lighting paths, combined from the camera's depth and the
// world normals the geometry pass wrote ("_CameraNormalsTexture", 0..1): the normal turned
// into view space and the linear depth encoded as the camera's depth-normals shader does.
// Pixels without an object (depth at the far plane) keep the cleared value.
Shader "Hidden/Internal-CombineDepthNormals" {
SubShader {
	Pass {
		ZWrite Off ZTest Always Cull Off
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
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
in highp vec2 v_UV;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    float depth = texture(_CameraDepthTexture, v_UV).r;
    if (depth >= 1.0)
        discard;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 world = texture(_CameraNormalsTexture, v_UV).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(_WorldToCamera) * world) * vec3(1.0, 1.0, -1.0);
    vec2 folded = n.xy / ((n.z + 1.0) * 1.7777) * 0.5 + 0.5;
    vec2 encoded = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.9999));
    encoded.x -= encoded.y / 255.0;
    o_Color = vec4(folded, encoded);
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
ConstBuffer "TalvoConstants" 80
Vector 0 [_ZBufferParams]
Matrix 16 [_WorldToCamera]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraNormalsTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _WorldToCamera;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraNormalsTexture [[texture(1)]], sampler _CameraNormalsTextureSampler [[sampler(1)]])
{
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, input.uv).r;
    if (depth >= 1.0)
        discard_fragment();
    float linearDepth = 1.0 / (constants._ZBufferParams.x * depth + constants._ZBufferParams.y);
    float3 world = _CameraNormalsTexture.sample(_CameraNormalsTextureSampler, input.uv).xyz * 2.0 - 1.0;
    float3 viewNormal = (constants._WorldToCamera * float4(world, 0.0)).xyz;
    float3 n = normalize(viewNormal) * float3(1.0, 1.0, -1.0);
    float2 folded = n.xy / ((n.z + 1.0) * 1.7777) * 0.5 + 0.5;
    float2 encoded = fract(float2(1.0, 255.0) * clamp(linearDepth, 0.0, 0.9999));
    encoded.x -= encoded.y / 255.0;
    return half4(float4(folded, encoded));
}
" } }
	}
}
}
