// The engine's clear of part of a target (built-in resource 68): ClearRenderTarget draws
// the viewport with pass (flags & 7), one pass per combination of the clear bits: bit 0
// writes the colour (the quad's vertex colour), bit 1 the depth (the quad lies on the far
// plane), bit 2 the stencil (0). Whatever a pass does not clear it leaves as it was.
Shader "Hidden/Internal-Clear" {
  SubShader {
    Tags { "ForceSupported" = "True" }
    ZTest Always Cull Off Lighting Off
    Pass {
      ColorMask 0
      ZWrite Off
      Program "vp" { SubProgram { Body "clear GLSL" "#version 300 es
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
  fragColor = colour;
}
#endif
" }
        SubProgram { Body "clear vertex Metal"
Bind "vertex" ATTR0
Bind "color" ATTR1
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float4 color [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.colour = half4(input.color);
    return output;
}
" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal"
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
    half4 colour;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]])
{
    return input.colour;
}
" } }
    }
    Pass {
      ColorMask RGBA
      ZWrite Off
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask 0
      ZWrite On
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask RGBA
      ZWrite On
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask 0
      ZWrite Off
      Stencil { Ref 0 Comp Always Pass Replace }
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask RGBA
      ZWrite Off
      Stencil { Ref 0 Comp Always Pass Replace }
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask 0
      ZWrite On
      Stencil { Ref 0 Comp Always Pass Replace }
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
    Pass {
      ColorMask RGBA
      ZWrite On
      Stencil { Ref 0 Comp Always Pass Replace }
      Program "vp" { SubProgram { Body "clear GLSL" }
        SubProgram { Body "clear vertex Metal" } }
      Program "fp" { SubProgram { "" }
        SubProgram { Body "clear fragment Metal" } }
    }
  }
}
