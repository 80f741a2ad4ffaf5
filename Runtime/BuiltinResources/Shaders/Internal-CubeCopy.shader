// One level of a cube map copied into a face: "_MainTex" read at the level "_Level" (a
// fraction blends two levels) along the face quad's direction.
Shader "Hidden/CubeCopy" {
Properties {
	_MainTex ("", Cube) = "" {}
	_Level ("", Float) = 0
}
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_Direction = _glesMultiTexCoord0;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    o_Color = textureLod(_MainTex, v_Direction, _Level);
}
#endif
"
			}
			SubProgram {
Bind "vertex" ATTR0
Bind "texcoord" ATTR1
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float3 texcoord0 [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 direction;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.direction = input.texcoord0;
    return output;
}
" }
		}
		Program "fp" { SubProgram { "" }
			SubProgram {
ConstBuffer "TalvoConstants" 16
Float 0 [_Level]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] CUBE 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float _Level;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 direction;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texturecube<float> _MainTex [[texture(0)]], sampler _MainTexSampler [[sampler(0)]])
{
    return half4(_MainTex.sample(_MainTexSampler, input.direction, level(constants._Level)));
}
" } }
	}
}
}
