// A blurred level of a cube map: "_MainTex" read at the level "_Level" over a square of
// directions around the face quad's direction, "_Radius" texels ("_Texel" each, scaled by
// "_Scale") to every side, weighted towards the centre.
Shader "Hidden/CubeBlur" {
Properties {
	_MainTex ("", Cube) = "" {}
	_Level ("", Float) = 0
	_Texel ("", Float) = 0
	_Scale ("", Float) = 1
	_Radius ("", Float) = 3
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
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec3 direction = normalize(v_Direction);
    vec3 side = normalize(cross(abs(direction.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), direction));
    vec3 up = cross(direction, side);
    float step = 2.0 * _Texel * _Scale;
    int radius = int(_Radius);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -radius; y <= radius; ++y)
    {
        for (int x = -radius; x <= radius; ++x)
        {
            float weight = 1.0 / (1.0 + float(x * x + y * y));
            vec3 offset = (side * float(x) + up * float(y)) * step;
            sum += textureLod(_MainTex, direction + offset, _Level) * weight;
            total += weight;
        }
    }
    o_Color = sum / total;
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
ConstBuffer "TalvoConstants" 64
Float 0 [_Level]
Float 16 [_Texel]
Float 32 [_Scale]
Float 48 [_Radius]
BindCB "TalvoConstants" 0
SetTexture 0 [_MainTex] CUBE 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float _Level;
    alignas(16) float _Texel;
    alignas(16) float _Scale;
    alignas(16) float _Radius;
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
    float3 direction = normalize(input.direction);
    float3 side = normalize(cross(abs(direction.y) < 0.999 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0),
                                  direction));
    float3 up = cross(direction, side);
    float spacing = 2.0 * constants._Texel * constants._Scale;
    int radius = int(constants._Radius);
    float4 sum = float4(0.0);
    float total = 0.0;
    for (int y = -radius; y <= radius; ++y)
    {
        for (int x = -radius; x <= radius; ++x)
        {
            float weight = 1.0 / (1.0 + float(x * x + y * y));
            float3 offset = (side * float(x) + up * float(y)) * spacing;
            sum += _MainTex.sample(_MainTexSampler, direction + offset, level(constants._Level)) * weight;
            total += weight;
        }
    }
    return half4(sum / total);
}
" } }
	}
}
}
