// Immediate-mode GUI text: glyph coverage (alpha of the font texture) in the text colour,
// confined to the current GUI clip rectangle by the clip texture.
Shader "Hidden/Internal-GUITextureClipText" {
	Properties { _MainTex ("Font Texture", 2D) = "white" {} _GUIClipTexture ("Clip", 2D) = "white" {} _Color ("Text Color", Color) = (1,1,1,1) }
	SubShader {
		Tags { "ForceSupported" = "True" }
		Lighting Off
		Blend SrcAlpha OneMinusSrcAlpha
		Cull Off
		ZWrite Off
		ZTest Always
		Pass {
			Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
in highp vec4 _glesVertex;
in mediump vec2 _glesMultiTexCoord0;
out mediump vec2 uv;
out highp vec2 clipUV;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  uv = _glesMultiTexCoord0;
  clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform lowp vec4 _Color;
in mediump vec2 uv;
in highp vec2 clipUV;
out lowp vec4 fragColor;
void main() {
  fragColor = vec4(_Color.rgb, _Color.a * texture(_MainTex, uv).a * texture(_GUIClipTexture, clipUV).a);
}
#endif
" }
				SubProgram {
Bind "vertex" ATTR0
Bind "texcoord" ATTR1
ConstBuffer "TalvoConstants" 192
Matrix 0 [glstate_matrix_mvp]
Matrix 64 [glstate_matrix_modelview0]
Matrix 128 [_GUIClipTextureMatrix]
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
    alignas(16) float4x4 glstate_matrix_modelview0;
    alignas(16) float4x4 _GUIClipTextureMatrix;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
    float2 clipUV;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.uv = input.texcoord0;
    output.clipUV = (constants._GUIClipTextureMatrix * (constants.glstate_matrix_modelview0 * input.vertex)).xy;
    return output;
}
" } }
			Program "fp" { SubProgram { "" }
				SubProgram {
ConstBuffer "TalvoConstants" 16
Vector 0 [_Color]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] 2D 0
SetTexture 1 [_GUIClipTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _Color;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
    float2 clipUV;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]],
    texture2d<half> _GUIClipTexture [[texture(1)]], sampler _GUIClipTextureSampler [[sampler(1)]])
{
    half4 tint = half4(constants._Color);
    return half4(tint.rgb, tint.a * _MainTex.sample(_MainTexSampler, input.uv).a *
                           _GUIClipTexture.sample(_GUIClipTextureSampler, input.clipUV).a);
}
" } }
		}
	}
}
