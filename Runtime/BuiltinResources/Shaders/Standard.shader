// The engine's default material shader ("Standard"): the main texture tinted by "_Color",
// with "_EmissionColor" added, unlit. Its Meta pass renders the surface for real-time GI:
// placed by the realtime lightmap UVs (or the static ones when talvo_MetaVertexControl.x
// is set), it writes the albedo (boosted, capped at talvo_MaxOutputValue) or the emission,
// as talvo_MetaFragmentControl asks, with alpha 1 where the surface covers a texel.
Shader "Standard" {
Properties {
  _Color ("Color", Color) = (1,1,1,1)
  _MainTex ("Albedo", 2D) = "white" {}
  _EmissionColor ("Emission", Color) = (0,0,0,1)
}
SubShader {
  Tags { "RenderType"="Opaque" }
  Pass {
    Tags { "LightMode"="ForwardBase" }
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
out highp vec2 v_TexCoord;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform lowp vec4 _EmissionColor;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  fragColor = vec4(texture(_MainTex, v_TexCoord).rgb * _Color.rgb + _EmissionColor.rgb, 1.0);
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
  Pass {
    Name "META"
    Tags { "LightMode"="Meta" }
    Cull Off ZWrite Off ZTest Always
    Program "vp" { SubProgram { "#version 300 es
#ifdef VERTEX
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 talvo_LightmapST;
uniform highp vec4 talvo_DynamicLightmapST;
uniform highp vec4 talvo_MetaVertexControl;
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
in highp vec4 _glesMultiTexCoord1;
in highp vec4 _glesMultiTexCoord2;
out highp vec2 v_TexCoord;
void main() {
  highp vec2 position = talvo_MetaVertexControl.x > 0.0
      ? _glesMultiTexCoord1.xy * talvo_LightmapST.xy + talvo_LightmapST.zw
      : _glesMultiTexCoord2.xy * talvo_DynamicLightmapST.xy + talvo_DynamicLightmapST.zw;
  gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);
  v_TexCoord = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
uniform lowp sampler2D _MainTex;
uniform lowp vec4 _Color;
uniform lowp vec4 _EmissionColor;
uniform highp vec4 talvo_MetaFragmentControl;
uniform highp float talvo_OneOverOutputBoost;
uniform highp float talvo_MaxOutputValue;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  lowp vec4 result = vec4(0.0);
  if (talvo_MetaFragmentControl.x > 0.0) {
    highp vec3 albedo = texture(_MainTex, v_TexCoord).rgb * _Color.rgb;
    albedo = pow(max(albedo, vec3(0.0)), vec3(talvo_OneOverOutputBoost));
    result = vec4(min(albedo, vec3(talvo_MaxOutputValue)), 1.0);
  }
  if (talvo_MetaFragmentControl.y > 0.0)
    result = vec4(_EmissionColor.rgb, 1.0);
  fragColor = result;
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
