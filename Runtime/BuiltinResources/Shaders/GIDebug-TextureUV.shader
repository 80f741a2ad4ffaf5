// A GI texture as the debug overlay shows it: RGBM decoded with "_Decode_HDR" (x the range,
// y the exponent of alpha; x below 0 shows the texels as they are), then made gamma when
// "_ConvertToLinearSpace" is set (the texture holds linear values, the screen is gamma).
Shader "Hidden/GIDebug/TextureUV" {
Properties {
  _MainTex ("Texture", 2D) = "white" {}
  _Decode_HDR ("Decode", Vector) = (-1,1,0,0)
  _ConvertToLinearSpace ("To gamma", Float) = 0
  _StaticUV1 ("Static UVs", Float) = 0
}
SubShader {
  Pass {
    Cull Off ZWrite Off ZTest Always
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
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  highp vec4 texel = texture(_MainTex, v_TexCoord);
  highp vec3 colour = _Decode_HDR.x > 0.0 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;
  if (_ConvertToLinearSpace > 0.5)
    colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
  fragColor = vec4(colour, 1.0);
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
Vector 0 [_Decode_HDR]
Float 16 [_ConvertToLinearSpace]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _Decode_HDR;
    alignas(16) float _ConvertToLinearSpace;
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
    float4 texel = _MainTex.sample(_MainTexSampler, input.uv);
    float3 colour = constants._Decode_HDR.x > 0.0 ? texel.rgb * (constants._Decode_HDR.x * pow(texel.a, constants._Decode_HDR.y)) : texel.rgb;
    if (constants._ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, float3(0.0)), float3(1.0 / 2.2));
    return half4(half3(colour), 1.0h);
}
" } }
  }
}
}
