// Lens flare elements: additive quads tinted by their vertex colour, sampling the flare's
// atlas ("_FlareTexture"), drawn over everything. The geometry is built in view space.
Shader "Hidden/Internal-Flare" {
SubShader {
  Tags { "RenderType"="Overlay" }
  Pass {
    ZWrite Off ZTest Always Cull Off
    Fog { Mode Off }
    Blend One One
    ColorMask RGB
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
out lowp vec4 v_Color;
out highp vec2 v_TexCoord;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_Color = _glesColor;
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _FlareTexture;
in lowp vec4 v_Color;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  fragColor = texture(_FlareTexture, v_TexCoord) * v_Color;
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
    float4 texcoord0 [[attribute(2)]];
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
SetTexture 0 [_FlareTexture] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _FlareTexture [[texture(0)]], sampler _FlareTextureSampler [[sampler(0)]])
{
    return _FlareTexture.sample(_FlareTextureSampler, input.uv) * input.colour;
}
" } }
  }
}
}
