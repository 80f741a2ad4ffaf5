// The material every canvas graphic draws with unless it brings its own. The canvas sets
// "_MainTex", "_TextureSampleAdd" (alpha-only textures read as white with their alpha),
// "_UseClipRect" and "_ClipRect" per draw, and "talvo_GUIZTestMode" globally: always for
// overlays, less-or-equal for canvases drawn through cameras. Masks drive the stencil and
// colour-write properties; their variants that write the stencil turn on TALVO_UI_ALPHACLIP
// (and set "_UiAlphaClip"), so fully transparent pixels of a mask shape write nothing.
Shader "UI/Default" {
  Properties {
    _MainTex ("Texture", 2D) = "white" {}
    _Color ("Tint", Color) = (1, 1, 1, 1)
    _TextureSampleAdd ("Sample Add", Vector) = (0, 0, 0, 0)
    _UseClipRect ("Use Clip Rect", Float) = 0
    _ClipRect ("Clip Rect", Vector) = (-32767, -32767, 32767, 32767)
    _StencilCompare ("Stencil Comparison", Float) = 8
    _StencilRef ("Stencil Reference", Float) = 0
    _StencilPass ("Stencil Operation", Float) = 0
    _StencilWriteMask ("Stencil Write Mask", Float) = 255
    _StencilReadMask ("Stencil Read Mask", Float) = 255
    _ColorWriteMask ("Colour Write Mask", Float) = 15
    _UiAlphaClip ("Alpha Clip", Float) = 0
  }
  SubShader {
    Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
    Stencil {
      Ref [_StencilRef]
      Comp [_StencilCompare]
      Pass [_StencilPass]
      ReadMask [_StencilReadMask]
      WriteMask [_StencilWriteMask]
    }
    Cull Off
    Lighting Off
    ZWrite Off
    ZTest [talvo_GUIZTestMode]
    Blend SrcAlpha OneMinusSrcAlpha
    ColorMask [_ColorWriteMask]
    Pass {
      Name "Default"
      Program "vp" {
        SubProgram { "
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
varying highp vec2 v_canvasPosition;
void main() {
  v_color = _glesColor * _Color;
  v_uv = _glesMultiTexCoord0.xy;
  v_canvasPosition = _glesVertex.xy;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform lowp float _UseClipRect;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
varying highp vec2 v_canvasPosition;
void main() {
  lowp vec4 colour = (texture2D(_MainTex, v_uv) + _TextureSampleAdd) * v_color;
  if (_UseClipRect > 0.5) {
    highp vec2 inside = step(_ClipRect.xy, v_canvasPosition) * step(v_canvasPosition, _ClipRect.zw);
    colour.a *= inside.x * inside.y;
  }
  gl_FragColor = colour;
}
#endif
" }
        SubProgram { Keywords { "TALVO_UI_ALPHACLIP" } "
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
attribute vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
uniform lowp vec4 _Color;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
varying highp vec2 v_canvasPosition;
void main() {
  v_color = _glesColor * _Color;
  v_uv = _glesMultiTexCoord0.xy;
  v_canvasPosition = _glesVertex.xy;
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform lowp float _UseClipRect;
varying lowp vec4 v_color;
varying highp vec2 v_uv;
varying highp vec2 v_canvasPosition;
void main() {
  lowp vec4 colour = (texture2D(_MainTex, v_uv) + _TextureSampleAdd) * v_color;
  if (_UseClipRect > 0.5) {
    highp vec2 inside = step(_ClipRect.xy, v_canvasPosition) * step(v_canvasPosition, _ClipRect.zw);
    colour.a *= inside.x * inside.y;
  }
  if (colour.a < 0.001) discard;
  gl_FragColor = colour;
}
#endif
" }
        SubProgram { Keywords { } { "TALVO_UI_ALPHACLIP" } Defines { "TALVO_UI_ALPHACLIP" }
Bind "vertex" ATTR0
Bind "color" ATTR1
Bind "texcoord" ATTR2
ConstBuffer "TalvoConstants" 80
Matrix 0 [glstate_matrix_mvp]
Vector 64 [_Color]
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
    alignas(16) float4 _Color;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
    float2 canvasPosition;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.colour = half4(input.color * constants._Color);
    output.uv = input.texcoord0.xy;
    output.canvasPosition = input.vertex.xy;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    return output;
}
" }
      }
      Program "fp" { SubProgram { Keywords { } { "TALVO_UI_ALPHACLIP" } "" }
        SubProgram { Keywords { } { "TALVO_UI_ALPHACLIP" } Defines { "TALVO_UI_ALPHACLIP" }
ConstBuffer "TalvoConstants" 48
Vector 0 [_TextureSampleAdd]
Vector 16 [_ClipRect]
Float 32 [_UseClipRect]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _TextureSampleAdd;
    alignas(16) float4 _ClipRect;
    alignas(16) float _UseClipRect;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
    float2 canvasPosition;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    half4 colour = (_MainTex.sample(_MainTexSampler, input.uv) + half4(constants._TextureSampleAdd)) * input.colour;
    if (constants._UseClipRect > 0.5)
    {
        float2 inside = step(constants._ClipRect.xy, input.canvasPosition) *
                        step(input.canvasPosition, constants._ClipRect.zw);
        colour.a *= half(inside.x * inside.y);
    }
#if defined(TALVO_UI_ALPHACLIP)
    if (colour.a < 0.001h)
        discard_fragment();
#endif
    return colour;
}
" } }
    }
  }
}
