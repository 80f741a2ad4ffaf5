Shader "Game/Smoke" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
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
in mediump vec2 _glesMultiTexCoord0;
out lowp vec4 colour;
out mediump vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
  uv = _glesMultiTexCoord0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in lowp vec4 colour;
in mediump vec2 uv;
out lowp vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv) * colour;
}
#endif
" }
      SubProgram {
Bind "vertex" ATTR0
Bind "color" ATTR1
Bind "texcoord" ATTR2
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 color [[attribute(1)]];
    float2 texcoord0 [[attribute(2)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.colour = half4(input.color);
    output.uv = input.texcoord0.xy;
    return output;
}
" } }
    Program "fp" { SubProgram { "" }
      SubProgram {
SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    return _MainTex.sample(_MainTexSampler, input.uv) * input.colour;
}
" } }
  }
}
}
