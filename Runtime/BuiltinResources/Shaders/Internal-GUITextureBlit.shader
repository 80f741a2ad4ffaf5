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
" } }
			Program "fp" { SubProgram { "" } }
		}
	}
}
