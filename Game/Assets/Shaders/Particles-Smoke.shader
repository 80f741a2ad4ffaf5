Shader "Game/Smoke" {
Properties {
  _MainTex ("Particle Texture", 2D) = "white" {}
}
SubShader {
  Tags { "Queue" = "Transparent" "RenderType" = "Transparent" }
  Pass {
    Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in lowp vec4 _glesColor;
in mediump vec2 _glesMultiTexCoord0;
out lowp vec4 colour;
out mediump vec2 uv;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
  uv = _glesMultiTexCoord0;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
in lowp vec4 colour;
in mediump vec2 uv;
out lowp vec4 fragColor;
void main() {
  fragColor = texture(_MainTex, uv) * colour;
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
