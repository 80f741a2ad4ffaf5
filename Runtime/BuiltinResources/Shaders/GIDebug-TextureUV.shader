// A GI texture as the debug overlay shows it: RGBM decoded with "_Decode_HDR" (x the range,
// y the exponent of alpha; x below 0 shows the texels as they are), then made gamma when
// "_ConvertToLinearSpace" is set (the texture holds linear values, the screen is gamma).
Shader "Hidden/GIDebug/TextureUV" {
Properties {
  _MainTex ("Texture", 2D) = "white" {}
  _Decode_HDR ("Decode", Vector) = (-1,1,0,0)
  _ConvertToLinearSpace ("To gamma", Float) = 0
  _StaticUV1 ("Static UVs", Float) = 0
}
SubShader {
  Pass {
    Cull Off ZWrite Off ZTest Always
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
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
in highp vec2 v_TexCoord;
out lowp vec4 fragColor;
void main() {
  highp vec4 texel = texture(_MainTex, v_TexCoord);
  highp vec3 colour = _Decode_HDR.x > 0.0 ? texel.rgb * (_Decode_HDR.x * pow(texel.a, _Decode_HDR.y)) : texel.rgb;
  if (_ConvertToLinearSpace > 0.5)
    colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
  fragColor = vec4(colour, 1.0);
}
#endif
" } }
    Program "fp" { SubProgram { "" } }
  }
}
}
