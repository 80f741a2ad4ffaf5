// A mesh's lightmap UVs drawn as positions in "_Color": the realtime lightmap UVs with
// talvo_DynamicLightmapST, or the static ones with talvo_LightmapST when "_StaticUV1" is
// set. The GI debug overlay draws a renderer's UV layout with it, in wireframe.
Shader "Hidden/GIDebug/UV1sAsPositions" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
  _StaticUV1 ("Static UVs", Float) = 0
}
SubShader {
  Pass {
    Cull Off ZWrite Off ZTest Always
    Blend SrcAlpha OneMinusSrcAlpha
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 talvo_LightmapST;
uniform highp vec4 talvo_DynamicLightmapST;
uniform highp float _StaticUV1;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
void main() {
  highp vec2 position = _StaticUV1 > 0.5
      ? _glesMultiTexCoord1.xy * talvo_LightmapST.xy + talvo_LightmapST.zw
      : _glesMultiTexCoord2.xy * talvo_DynamicLightmapST.xy + talvo_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);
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
