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
" } }
			Program "fp" { SubProgram { "" } }
		}
	}
}
