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
		}
		Program "fp" {
			SubProgram "gles3" { "" }
			SubProgram "gles" { "" }
		}
	}
}
}
