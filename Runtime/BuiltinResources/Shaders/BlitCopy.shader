Shader "Hidden/BlitCopy" {
Properties {
  _MainTex ("Texture", 2D) = "white" {}
}
SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 _MainTex_ST;
in highp vec4 _glesVertex;
in mediump vec2 _glesMultiTexCoord0;
out mediump vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in mediump vec2 uv;
out lowp vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv);
}
#endif
" }
      SubProgram {
Bind "vertex" ATTR0
Bind "texcoord" ATTR1
ConstBuffer "TalvoConstants" 80
Matrix 0 [glstate_matrix_mvp]
Vector 64 [_MainTex_ST]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float2 texcoord0 [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
    alignas(16) float4 _MainTex_ST;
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
    output.uv = input.texcoord0 * constants._MainTex_ST.xy + constants._MainTex_ST.zw;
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
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    return _MainTex.sample(_MainTexSampler, input.uv);
}
" } }
  }
}
}
