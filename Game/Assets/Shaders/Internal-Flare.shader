// Lens flare elements: additive quads tinted by their vertex colour, sampling the flare's
// atlas ("_FlareTexture"), drawn over everything. The geometry is built in view space.
Shader "Hidden/Internal-Flare" {
SubShader {
	Tags { "RenderType"="Overlay" }
	ZWrite Off ZTest Always Cull Off
	Fog { Mode Off }
	Blend One One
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
uniform lowp sampler2D _FlareTexture;
in lowp vec4 v_Color;
in highp vec2 v_TexCoord;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    o_Color = texture(_FlareTexture, v_TexCoord) * v_Color;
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
uniform lowp sampler2D _FlareTexture;
varying lowp vec4 v_Color;
varying highp vec2 v_TexCoord;
void main()
{
    gl_FragData[0] = texture2D(_FlareTexture, v_TexCoord) * v_Color;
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
