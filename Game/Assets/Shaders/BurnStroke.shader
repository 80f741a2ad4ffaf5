Shader "Game/Burn Stroke" {
Properties {
  _MainTex ("Burn", 2D) = "white" {}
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
out lowp vec4 colour;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  colour = _glesColor;
}
#endif
#ifdef FRAGMENT
in lowp vec4 colour;
out lowp vec4 fragColor;
void main() {
  // The colour is the burn level's, from the vertices alone: every stroke vertex has the
  // same texture coordinate, so nothing across the ribbon can be read from it.
  fragColor = colour;
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
