// The engine's default material shader ("Standard"): the main texture tinted by "_Color",
// with "_EmissionColor" added, unlit. Its Meta pass renders the surface for real-time GI:
// placed by the realtime lightmap UVs (or the static ones when talvo_MetaVertexControl.x
// is set), it writes the albedo (boosted, capped at talvo_MaxOutputValue) or the emission,
// as talvo_MetaFragmentControl asks, with alpha 1 where the surface covers a texel.
Shader "Standard" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
  _MainTex ("Albedo", 2D) = "white" {}
  _EmissionColor ("Emission", Color) = (0,0,0,1)
}
SubShader {
  Tags { "RenderType"="Opaque" }
  Pass {
    Tags { "LightMode"="ForwardBase" }
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 v_TexCoord;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform lowp vec4 _EmissionColor;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  fragColor = vec4(texture(_MainTex, v_TexCoord).rgb * _Color.rgb + _EmissionColor.rgb, 1.0);
}
#endif
" }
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
" } }
    Program "fp" { SubProgram { "" }
      SubProgram {
ConstBuffer "TalvoConstants" 32
Vector 0 [_Color]
Vector 16 [_EmissionColor]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _Color;
    alignas(16) float4 _EmissionColor;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    half3 albedo = _MainTex.sample(_MainTexSampler, input.uv).rgb * half3(constants._Color.rgb);
    return half4(albedo + half3(constants._EmissionColor.rgb), 1.0h);
}
" } }
  }
  Pass {
    Name "META"
    Tags { "LightMode"="Meta" }
    Cull Off ZWrite Off ZTest Always
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 talvo_LightmapST;
uniform highp vec4 talvo_DynamicLightmapST;
uniform highp vec4 talvo_MetaVertexControl;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
out highp vec2 v_TexCoord;
void main() {
  highp vec2 position = talvo_MetaVertexControl.x > 0.0
      ? _glesMultiTexCoord1.xy * talvo_LightmapST.xy + talvo_LightmapST.zw
      : _glesMultiTexCoord2.xy * talvo_DynamicLightmapST.xy + talvo_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform lowp vec4 _EmissionColor;
uniform highp vec4 talvo_MetaFragmentControl;
uniform highp float talvo_OneOverOutputBoost;
uniform highp float talvo_MaxOutputValue;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  lowp vec4 result = vec4(0.0);
  if (talvo_MetaFragmentControl.x > 0.0) {
    highp vec3 albedo = texture(_MainTex, v_TexCoord).rgb * _Color.rgb;
    albedo = pow(max(albedo, vec3(0.0)), vec3(talvo_OneOverOutputBoost));
    result = vec4(min(albedo, vec3(talvo_MaxOutputValue)), 1.0);
  }
  if (talvo_MetaFragmentControl.y > 0.0)
    result = vec4(_EmissionColor.rgb, 1.0);
  fragColor = result;
}
#endif
" }
      SubProgram {
Bind "vertex" ATTR0
Bind "texcoord" ATTR1
Bind "texcoord1" ATTR2
Bind "texcoord2" ATTR3
ConstBuffer "TalvoConstants" 112
Matrix 0 [glstate_matrix_mvp]
Vector 64 [talvo_LightmapST]
Vector 80 [talvo_DynamicLightmapST]
Vector 96 [talvo_MetaVertexControl]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 texcoord0 [[attribute(1)]];
    float4 texcoord1 [[attribute(2)]];
    float4 texcoord2 [[attribute(3)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
    alignas(16) float4 talvo_LightmapST;
    alignas(16) float4 talvo_DynamicLightmapST;
    alignas(16) float4 talvo_MetaVertexControl;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    float2 position = constants.talvo_MetaVertexControl.x > 0.0
        ? input.texcoord1.xy * constants.talvo_LightmapST.xy + constants.talvo_LightmapST.zw
        : input.texcoord2.xy * constants.talvo_DynamicLightmapST.xy + constants.talvo_DynamicLightmapST.zw;
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * float4(position, 0.0, 1.0);
    output.uv = input.texcoord0.xy;
    return output;
}
" } }
    Program "fp" { SubProgram { "" }
      SubProgram {
ConstBuffer "TalvoConstants" 80
Vector 0 [_Color]
Vector 16 [_EmissionColor]
Vector 32 [talvo_MetaFragmentControl]
Float 48 [talvo_OneOverOutputBoost]
Float 64 [talvo_MaxOutputValue]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _Color;
    alignas(16) float4 _EmissionColor;
    alignas(16) float4 talvo_MetaFragmentControl;
    alignas(16) float talvo_OneOverOutputBoost;
    alignas(16) float talvo_MaxOutputValue;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    float4 result = float4(0.0);
    if (constants.talvo_MetaFragmentControl.x > 0.0)
    {
        float3 albedo = _MainTex.sample(_MainTexSampler, input.uv).rgb * constants._Color.rgb;
        albedo = pow(max(albedo, float3(0.0)), float3(constants.talvo_OneOverOutputBoost));
        result = float4(min(albedo, float3(constants.talvo_MaxOutputValue)), 1.0);
    }
    if (constants.talvo_MetaFragmentControl.y > 0.0)
        result = float4(constants._EmissionColor.rgb, 1.0);
    return half4(result);
}
" } }
  }
}
}
