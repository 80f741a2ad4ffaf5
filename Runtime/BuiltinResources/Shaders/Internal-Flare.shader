// Lens flare elements: additive quads tinted by their vertex colour, sampling the flare's
// atlas ("_FlareTexture"), drawn over everything. The geometry is built in view space.
Shader "Hidden/Internal-Flare" {
SubShader {
  Tags { "RenderType"="Overlay" }
  Pass {
    ZWrite Off ZTest Always Cull Off
    Fog { Mode Off }
    Blend One One
    ColorMask RGB
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in highp vec4 _glesMultiTexCoord0;
out lowp vec4 v_Color;
out highp vec2 v_TexCoord;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_Color = _glesColor;
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _FlareTexture;
in lowp vec4 v_Color;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  fragColor = texture(_FlareTexture, v_TexCoord) * v_Color;
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
