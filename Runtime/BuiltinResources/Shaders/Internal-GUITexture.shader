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
" } }
			Program "fp" { SubProgram { "" } }
		}
	}
}
