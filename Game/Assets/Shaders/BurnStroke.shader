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
  // Soft across the ribbon, so that neighbouring pieces blend.
  lowp float edge = 1.0 - abs(uv.y * 2.0 - 1.0);
  fragColor = vec4(colour.rgb, colour.a * smoothstep(0.0, 0.35, edge));
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
