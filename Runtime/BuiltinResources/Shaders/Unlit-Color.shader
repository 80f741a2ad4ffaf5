// One colour ("_Color"), unlit, both sides, drawn over everything: the GI debug drawing's
// outlines and overlay border.
Shader "Unlit/Color" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
}
SubShader {
  Tags { "RenderType"="Opaque" }
  Pass {
    Cull Off ZWrite Off ZTest Always
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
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
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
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
