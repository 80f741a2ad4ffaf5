// A mesh's lightmap UVs drawn as positions in "_Color": the realtime lightmap UVs with
// talvo_DynamicLightmapST, or the static ones with talvo_LightmapST when "_StaticUV1" is
// set. The GI debug overlay draws a renderer's UV layout with it, in wireframe.
Shader "Hidden/GIDebug/UV1sAsPositions" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
  _StaticUV1 ("Static UVs", Float) = 0
}
SubShader {
  Pass {
    Cull Off ZWrite Off ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 talvo_LightmapST;
uniform highp vec4 talvo_DynamicLightmapST;
uniform highp float _StaticUV1;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
void main() {
  highp vec2 position = _StaticUV1 > 0.5
      ? _glesMultiTexCoord1.xy * talvo_LightmapST.xy + talvo_LightmapST.zw
      : _glesMultiTexCoord2.xy * talvo_DynamicLightmapST.xy + talvo_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 fragColor;
void main() {
  fragColor = _Color;
}
#endif
" }
      SubProgram {
Bind "vertex" ATTR0
Bind "texcoord1" ATTR1
Bind "texcoord2" ATTR2
ConstBuffer "TalvoConstants" 112
Matrix 0 [glstate_matrix_mvp]
Vector 64 [talvo_LightmapST]
Vector 80 [talvo_DynamicLightmapST]
Float 96 [_StaticUV1]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 texcoord1 [[attribute(1)]];
    float4 texcoord2 [[attribute(2)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
    alignas(16) float4 talvo_LightmapST;
    alignas(16) float4 talvo_DynamicLightmapST;
    alignas(16) float _StaticUV1;
};
struct TalvoVaryings
{
    float4 position [[position]];
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    float2 position = constants._StaticUV1 > 0.5
        ? input.texcoord1.xy * constants.talvo_LightmapST.xy + constants.talvo_LightmapST.zw
        : input.texcoord2.xy * constants.talvo_DynamicLightmapST.xy + constants.talvo_DynamicLightmapST.zw;
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * float4(position, 0.0, 1.0);
    return output;
}
" } }
    Program "fp" { SubProgram { "" }
      SubProgram {
ConstBuffer "TalvoConstants" 16
Vector 0 [_Color]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _Color;
};
struct TalvoVaryings
{
    float4 position [[position]];
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    return half4(constants._Color);
}
" } }
  }
}
}
