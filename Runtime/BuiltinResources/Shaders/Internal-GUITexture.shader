// Screen GUI textures: the texture tinted by the vertex colour, doubled so that an
// element's default colour of one half draws the texture as it is (alpha likewise, and
// saturated as a tint of more than one half would be). Drawn over everything. The element
// sets "_MainTex" with the scale that leaves out a padded texture's unused texels.
Shader "Hidden/Internal-GUITexture" {
	Properties { _MainTex ("Texture", 2D) = "white" {} }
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
uniform highp vec4 _MainTex_ST;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec2 _glesMultiTexCoord0;
out lowp vec4 colour;
out mediump vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
  uv = _glesMultiTexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in lowp vec4 colour;
in mediump vec2 uv;
out lowp vec4 fragColor;
void main() {
  fragColor = clamp(2.0 * colour * texture(_MainTex, uv), 0.0, 1.0);
}
#endif
" }
				SubProgram {
Bind "vertex" ATTR0
Bind "color" ATTR1
Bind "texcoord" ATTR2
ConstBuffer "TalvoConstants" 80
Matrix 0 [glstate_matrix_mvp]
Vector 64 [_MainTex_ST]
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
    alignas(16) float4 _MainTex_ST;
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
    half4 colour;
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    return saturate(2.0h * input.colour * _MainTex.sample(_MainTexSampler, input.uv));
}
" } }
		}
	}
}
