Shader "Hidden/InternalErrorShader" {
SubShader {
  Pass {
    Program "vp" { SubProgram { "#version 300 es
uniform highp mat4 talvo_MatrixMVP;
in highp vec4 _glesVertex;
void main() { gl_Position = talvo_MatrixMVP * _glesVertex; }
" } }
    Program "fp" { SubProgram { "#version 300 es
out lowp vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
" } }
  }
}
}
