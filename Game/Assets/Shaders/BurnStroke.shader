Shader "Game/Burn Stroke" {
Properties {
  _MainTex ("Burn", 2D) = "white" {}
}
SubShader {
  Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
  Pass {
    Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
out lowp vec4 colour;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
}
#endif
#ifdef FRAGMENT
in lowp vec4 colour;
out lowp vec4 fragColor;
void main() {
  // The colour is the burn level's, from the vertices alone: every stroke vertex has the
  // same texture coordinate, so nothing across the ribbon can be read from it.
  fragColor = colour;
}
#endif
" }
      SubProgram {
Bind "vertex" ATTR0
Bind "color" ATTR1
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 color [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.colour = half4(input.color);
    return output;
}
" } }
    Program "fp" { SubProgram { "" }
      SubProgram {
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]])
{
    return input.colour;
}
" } }
  }
}
}
