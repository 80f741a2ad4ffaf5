// The camera's depth-normals texture, drawn as a replacement shader by "RenderType": opaque
// objects write their view-space normal (z towards the viewer) folded into two channels (x
// and y over 1 + z, scaled into 0..1) and their linear depth, a fraction of the far
// distance, spread over the other two as 8-bit steps. Objects of other render types are
// not drawn.
Shader "Hidden/Camera-DepthNormalTexture" {
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp vec4 _ProjectionParams;
out highp vec3 v_Normal;
out highp float v_Depth;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    mat4 toView = _WorldToCamera * _Object2World;
    v_Normal = mat3(toView) * _glesNormal;
    v_Depth = (toView * _glesVertex).z * _ProjectionParams.w;
}
#endif

#ifdef FRAGMENT
precision highp float;
in highp vec3 v_Normal;
in highp float v_Depth;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    // The camera's matrix looks down +z: normals facing it point to -z.
    vec3 n = normalize(v_Normal) * vec3(1.0, 1.0, -1.0);
    vec2 folded = n.xy / ((n.z + 1.0) * 1.7777) * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(v_Depth, 0.0, 0.9999));
    depth.x -= depth.y / 255.0;
    o_Color = vec4(folded, depth);
}
#endif
"
			}
			SubProgram {
Bind "vertex" ATTR0
Bind "normal" ATTR1
ConstBuffer "TalvoConstants" 208
Matrix 0 [glstate_matrix_mvp]
Matrix 64 [_Object2World]
Matrix 128 [_WorldToCamera]
Vector 192 [_ProjectionParams]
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
    alignas(16) float4 _ProjectionParams;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 normal;
    float depth;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    float4x4 toView = constants._WorldToCamera * constants._Object2World;
    output.normal = (toView * float4(input.normal, 0.0)).xyz;
    output.depth = (toView * input.vertex).z * constants._ProjectionParams.w;
    return output;
}
" }
		}
		Program "fp" { SubProgram { "" }
			SubProgram {
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    float3 normal;
    float depth;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]])
{
    float3 viewNormal = input.normal;
    float linearDepth = input.depth;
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
