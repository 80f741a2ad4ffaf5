// The deferred reflections: pass 0 renders, for every pixel of the G-buffer, the scene's
// default reflection cube map seen along the view ray mirrored about the pixel's normal,
// times its specular colour (G-buffer target 1); pass 1 adds that texture into the light
// buffer, as exp2(-reflection) multiplied into it without HDR, added with HDR
// (TALVO_HDR_ON). The loop draws both as a screen quad whose normals carry the view-space
// ray, and sets the blend factors.
Shader "Hidden/Internal-DeferredReflections" {
Properties {
	_SrcBlend ("", Float) = 1
	_DstBlend ("", Float) = 0
}
SubShader {
	Pass {
		Name "REFLECTIONS"
		ZWrite Off ZTest Always Cull Off Blend [_SrcBlend] [_DstBlend]
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_Ray = _glesNormal;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
uniform highp samplerCube talvo_SpecCube0;
uniform highp vec4 talvo_SpecCube0_HDR;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 mirrored = reflect(normalize(world - _WorldSpaceCameraPos), normal);
    vec4 probe = texture(talvo_SpecCube0, mirrored);
    vec3 reflection = probe.rgb * talvo_SpecCube0_HDR.x * specular.rgb;
    o_Color = vec4(reflection, 0.0);
}
#endif
"
			}
			SubProgram {
Bind "vertex" ATTR0
Bind "normal" ATTR1
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float3 normal [[attribute(1)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.ray = input.normal;
    return output;
}
" }
		}
		Program "fp" { SubProgram { "" }
			SubProgram {
ConstBuffer "TalvoConstants" 112
Vector 0 [talvo_SpecCube0_HDR]
Vector 16 [_ZBufferParams]
Matrix 32 [_CameraToWorld]
Vector 96 [_WorldSpaceCameraPos] 3
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_CameraGBufferTexture1] 2D 1
SetTexture 2 [_CameraGBufferTexture2] 2D 2
SetTexture 3 [talvo_SpecCube0] CUBE 3
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 talvo_SpecCube0_HDR;
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float3 _WorldSpaceCameraPos;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    texture2d<float> _CameraGBufferTexture1 [[texture(1)]], sampler _CameraGBufferTexture1Sampler [[sampler(1)]],
    texture2d<float> _CameraGBufferTexture2 [[texture(2)]], sampler _CameraGBufferTexture2Sampler [[sampler(2)]],
    texturecube<float> talvo_SpecCube0 [[texture(3)]], sampler talvo_SpecCube0Sampler [[sampler(3)]])
{
    float2 uv = input.position.xy / float2(_CameraGBufferTexture2.get_width(), _CameraGBufferTexture2.get_height());
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, uv).r;
    float eyeDepth = 1.0 / (constants._ZBufferParams.z * depth + constants._ZBufferParams.w);
    float3 viewPosition = input.ray * (eyeDepth / input.ray.z);
    float3 world = (constants._CameraToWorld * float4(viewPosition, 1.0)).xyz;
    float3 normal = normalize(_CameraGBufferTexture2.sample(_CameraGBufferTexture2Sampler, uv).xyz * 2.0 - 1.0);
    float4 specular = _CameraGBufferTexture1.sample(_CameraGBufferTexture1Sampler, uv);
    float3 mirrored = reflect(normalize(world - constants._WorldSpaceCameraPos), normal);
    float4 probe = talvo_SpecCube0.sample(talvo_SpecCube0Sampler, mirrored);
    return half4(float4(probe.rgb * constants.talvo_SpecCube0_HDR.x * specular.rgb, 0.0));
}
" } }
	}
	Pass {
		Name "BLEND"
		ZWrite Off ZTest Always Cull Off Blend [_SrcBlend] [_DstBlend]
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraReflectionsTexture;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec3 reflection = texture(_CameraReflectionsTexture, gl_FragCoord.xy /
                                                          vec2(textureSize(_CameraReflectionsTexture, 0))).rgb;
    o_Color = exp2(-vec4(reflection, 0.0));
}
#endif
"
			}
			SubProgram { Keywords { "TALVO_HDR_ON" }
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraReflectionsTexture;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    o_Color = vec4(texture(_CameraReflectionsTexture, gl_FragCoord.xy /
                                                       vec2(textureSize(_CameraReflectionsTexture, 0))).rgb, 0.0);
}
#endif
"
			}
			SubProgram { Keywords { } { "TALVO_HDR_ON" } Defines { "TALVO_HDR_ON" }
Bind "vertex" ATTR0
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    return output;
}
" }
		}
		Program "fp" { SubProgram { Keywords { } { "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { } { "TALVO_HDR_ON" } Defines { "TALVO_HDR_ON" }
SetTexture 0 [_CameraReflectionsTexture] 2D 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVaryings
{
    float4 position [[position]];
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    texture2d<float> _CameraReflectionsTexture [[texture(0)]], sampler _CameraReflectionsTextureSampler [[sampler(0)]])
{
    float3 reflection = _CameraReflectionsTexture.sample(_CameraReflectionsTextureSampler,
        input.position.xy / float2(_CameraReflectionsTexture.get_width(), _CameraReflectionsTexture.get_height())).rgb;
#if defined(TALVO_HDR_ON)
    return half4(float4(reflection, 0.0));
#else
    return half4(exp2(-float4(reflection, 0.0)));
#endif
}
" } }
	}
}
}
