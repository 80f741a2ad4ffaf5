// Two cube maps blended into a third, face by face and level by level: "_TexA" and
// "_TexB" read at the level "_Level" along the face quad's direction, mixed by "_value".
Shader "Hidden/CubeBlend" {
Properties {
	_TexA ("", Cube) = "" {}
	_TexB ("", Cube) = "" {}
	_value ("", Float) = 0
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
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
uniform highp float _Level;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    o_Color = mix(textureLod(_TexA, v_Direction, _Level), textureLod(_TexB, v_Direction, _Level), _value);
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
ConstBuffer "TalvoConstants" 32
Float 0 [_value]
Float 16 [_Level]
BindCB "TalvoConstants" 0
SetTexture 0 [_TexA] CUBE 0
SetTexture 1 [_TexB] CUBE 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float _value;
    alignas(16) float _Level;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 direction;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texturecube<float> _TexA [[texture(0)]], sampler _TexASampler [[sampler(0)]],
    texturecube<float> _TexB [[texture(1)]], sampler _TexBSampler [[sampler(1)]])
{
    float4 a = _TexA.sample(_TexASampler, input.direction, level(constants._Level));
    float4 b = _TexB.sample(_TexBSampler, input.direction, level(constants._Level));
    return half4(mix(a, b, constants._value));
}
" } }
	}
}
}
