// One colour ("_Color"), unlit, both sides, drawn over everything: the GI debug drawing's
// outlines and overlay border.
Shader "Unlit/Color" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
}
SubShader {
  Tags { "RenderType"="Opaque" }
  Pass {
    Cull Off ZWrite Off ZTest Always
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
uniform lowp vec4 _Color;
out lowp vec4 fragColor;
void main() {
  fragColor = _Color;
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
