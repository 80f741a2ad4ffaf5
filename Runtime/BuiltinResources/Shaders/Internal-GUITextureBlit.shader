// Immediate-mode GUI textures drawn without blending, confined to the current GUI clip
// rectangle by the clip texture.
Shader "Hidden/Internal-GUITextureBlit" {
	Properties { _MainTex ("Texture", 2D) = "white" {} _GUIClipTexture ("Clip", 2D) = "white" {} }
	SubShader {
		Tags { "ForceSupported" = "True" }
		Lighting Off
		Cull Off
		ZWrite Off
		ZTest Always
		Pass {
			Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 glstate_matrix_modelview0;
uniform highp mat4 _GUIClipTextureMatrix;
uniform highp vec4 _MainTex_ST;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec2 _glesMultiTexCoord0;
out lowp vec4 colour;
out mediump vec2 uv;
out highp vec2 clipUV;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
  uv = _glesMultiTexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
  clipUV = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
in lowp vec4 colour;
in mediump vec2 uv;
in highp vec2 clipUV;
out lowp vec4 fragColor;
void main() {
  lowp vec4 c = colour * texture(_MainTex, uv);
  fragColor = vec4(c.rgb * texture(_GUIClipTexture, clipUV).a, c.a);
}
#endif
" }
				SubProgram {
Bind "vertex" ATTR0
Bind "color" ATTR1
Bind "texcoord" ATTR2
ConstBuffer "TalvoConstants" 208
Matrix 0 [glstate_matrix_mvp]
Matrix 64 [glstate_matrix_modelview0]
Matrix 128 [_GUIClipTextureMatrix]
Vector 192 [_MainTex_ST]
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
    alignas(16) float4x4 glstate_matrix_modelview0;
    alignas(16) float4x4 _GUIClipTextureMatrix;
    alignas(16) float4 _MainTex_ST;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
    float2 clipUV;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.colour = half4(input.color);
    output.uv = input.texcoord0 * constants._MainTex_ST.xy + constants._MainTex_ST.zw;
    output.clipUV = (constants._GUIClipTextureMatrix * (constants.glstate_matrix_modelview0 * input.vertex)).xy;
    return output;
}
" } }
			Program "fp" { SubProgram { "" }
				SubProgram {
SetTexture 0 [_MainTex] 2D 0
SetTexture 1 [_GUIClipTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
    float2 clipUV;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]],
    texture2d<half> _GUIClipTexture [[texture(1)]], sampler _GUIClipTextureSampler [[sampler(1)]])
{
    half4 c = input.colour * _MainTex.sample(_MainTexSampler, input.uv);
    return half4(c.rgb * _GUIClipTexture.sample(_GUIClipTextureSampler, input.clipUV).a, c.a);
}
" } }
		}
	}
}
