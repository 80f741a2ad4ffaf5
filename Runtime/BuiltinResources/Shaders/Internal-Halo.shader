// The glow around lights with a halo: additive, read-only depth, faded by the halo falloff
// texture the render settings set ("_HaloFalloff"). The geometry is built in view space.
Shader "Hidden/Internal-Halo" {
SubShader {
	Tags { "RenderType"="Overlay" }
	ZWrite Off Cull Off
	Fog { Color (0,0,0,0) }
	Blend OneMinusDstColor One
	AlphaTest Greater 0
	ColorMask RGB
	Pass {
		Program "vp" {
			SubProgram "gles3" {
"#version 300 es

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
uniform highp mat4 glstate_matrix_mvp;
out lowp vec4 v_Color;
out highp vec2 v_TexCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_Color = in_COLOR0;
    v_TexCoord = in_TEXCOORD0;
}
#endif

#ifdef FRAGMENT
precision mediump float;
uniform lowp sampler2D _HaloFalloff;
in lowp vec4 v_Color;
in highp vec2 v_TexCoord;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    lowp float falloff = texture(_HaloFalloff, v_TexCoord).a;
    o_Color = v_Color * falloff;
}
#endif
"
			}
			SubProgram "gles" {
"#ifdef VERTEX
attribute highp vec4 _glesVertex;
attribute lowp vec4 _glesColor;
attribute highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
varying lowp vec4 v_Color;
varying highp vec2 v_TexCoord;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_Color = _glesColor;
    v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif

#ifdef FRAGMENT
uniform lowp sampler2D _HaloFalloff;
varying lowp vec4 v_Color;
varying highp vec2 v_TexCoord;
void main()
{
    gl_FragData[0] = v_Color * texture2D(_HaloFalloff, v_TexCoord).a;
}
#endif
"
			}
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
" }
		}
		Program "fp" {
			SubProgram "gles3" { "" }
			SubProgram "gles" { "" }
			SubProgram {
SetTexture 0 [_HaloFalloff] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
    float2 uv;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<half> _HaloFalloff [[texture(0)]], sampler _HaloFalloffSampler [[sampler(0)]])
{
    return input.colour * _HaloFalloff.sample(_HaloFalloffSampler, input.uv).a;
}
" }
		}
	}
}
}
