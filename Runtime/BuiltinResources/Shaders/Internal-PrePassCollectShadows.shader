// The screen-space shadow mask of the main directional light: for every pixel of the
// camera's depth texture, its world position (the quad's corners carry the view-space ray
// to the far plane), the cascade that covers it (by the split spheres when the quality
// level fits shadows to spheres, else by the split distances), the shadow map's depth
// comparison, the light's strength and the fade towards the shadow distance. The result
// is in every channel. The programs are for OpenGL ES 3 devices, whose samplers always
// compare depth themselves. The second sub-shader filters soft shadows over 5 x 5 texels.
Shader "Hidden/Internal-PrePassCollectShadows" {
Properties { _ShadowMapTexture ("Shadow map", any) = "" {} }
SubShader {
	Tags { "ShadowmapFilter"="HardShadow" }
	Pass {
		ZWrite Off ZTest Always Cull Off
		Program "vp" {
			SubProgram {
"#version 300 es

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_UV;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_UV = _glesMultiTexCoord0.xy;
    v_Ray = _glesNormal;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 talvo_ShadowSplitSpheres0;
uniform highp vec4 talvo_ShadowSplitSpheres1;
uniform highp vec4 talvo_ShadowSplitSpheres2;
uniform highp vec4 talvo_ShadowSplitSpheres3;
uniform highp vec4 talvo_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 talvo_ShadowFadeCenterAndType;
in highp vec2 v_UV;
in highp vec3 v_Ray;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    float depth = texture(_CameraDepthTexture, v_UV).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 viewPosition = v_Ray * linear01;
    vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    vec4 weights;
    if (talvo_ShadowFadeCenterAndType.w > 0.5)
    {
        vec4 distances = vec4(dot(world.xyz - talvo_ShadowSplitSpheres0.xyz, world.xyz - talvo_ShadowSplitSpheres0.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres1.xyz, world.xyz - talvo_ShadowSplitSpheres1.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres2.xyz, world.xyz - talvo_ShadowSplitSpheres2.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres3.xyz, world.xyz - talvo_ShadowSplitSpheres3.xyz));
        weights = vec4(lessThan(distances, talvo_ShadowSplitSqRadii));
        weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
    }
    else
    {
        vec4 z = vec4(viewPosition.z);
        weights = vec4(greaterThanEqual(z, _LightSplitsNear)) * vec4(lessThan(z, _LightSplitsFar));
    }
    vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                 (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
    float lit = texture(_ShadowMapTexture, coord.xyz);
    if (dot(weights, vec4(1.0)) < 0.5)
        lit = 1.0;
    float shadow = mix(_LightShadowData.x, 1.0, lit);
    float fadeDistance = talvo_ShadowFadeCenterAndType.w > 0.5
                             ? length(world.xyz - talvo_ShadowFadeCenterAndType.xyz)
                             : viewPosition.z;
    float fade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    o_Color = vec4(mix(shadow, 1.0, fade));
}
#endif
"
			}
			SubProgram { Body "screen quad vertex Metal"
Bind "vertex" ATTR0
Bind "normal" ATTR1
Bind "texcoord" ATTR2
ConstBuffer "TalvoConstants" 64
Matrix 0 [glstate_matrix_mvp]
BindCB "TalvoConstants" 0
"#include <metal_stdlib>
using namespace metal;
struct TalvoVertexInput
{
    float4 vertex [[attribute(0)]];
    float3 normal [[attribute(1)]];
    float4 texcoord0 [[attribute(2)]];
};
struct TalvoConstants
{
    alignas(16) float4x4 glstate_matrix_mvp;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
    float3 ray;
};
vertex TalvoVaryings xlatMtlMain(TalvoVertexInput input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]])
{
    TalvoVaryings output;
    output.position = constants.glstate_matrix_mvp * input.vertex;
    output.uv = input.texcoord0.xy;
    output.ray = input.normal;
    return output;
}
" }
		}
		Program "fp" {
			SubProgram { "" }
			SubProgram {
ConstBuffer "TalvoConstants" 480
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Matrix 80 [_World2Shadow]
Matrix 144 [_World2Shadow1]
Matrix 208 [_World2Shadow2]
Matrix 272 [_World2Shadow3]
Vector 336 [_LightSplitsNear]
Vector 352 [_LightSplitsFar]
Vector 368 [talvo_ShadowSplitSpheres0]
Vector 384 [talvo_ShadowSplitSpheres1]
Vector 400 [talvo_ShadowSplitSpheres2]
Vector 416 [talvo_ShadowSplitSpheres3]
Vector 432 [talvo_ShadowSplitSqRadii]
Vector 448 [_LightShadowData]
Vector 464 [talvo_ShadowFadeCenterAndType]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_ShadowMapTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float4x4 _World2Shadow;
    alignas(16) float4x4 _World2Shadow1;
    alignas(16) float4x4 _World2Shadow2;
    alignas(16) float4x4 _World2Shadow3;
    alignas(16) float4 _LightSplitsNear;
    alignas(16) float4 _LightSplitsFar;
    alignas(16) float4 talvo_ShadowSplitSpheres0;
    alignas(16) float4 talvo_ShadowSplitSpheres1;
    alignas(16) float4 talvo_ShadowSplitSpheres2;
    alignas(16) float4 talvo_ShadowSplitSpheres3;
    alignas(16) float4 talvo_ShadowSplitSqRadii;
    alignas(16) float4 _LightShadowData;
    alignas(16) float4 talvo_ShadowFadeCenterAndType;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    depth2d<float> _ShadowMapTexture [[texture(1)]], sampler _ShadowMapTextureSampler [[sampler(1)]])
{
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, input.uv).r;
    float linear01 = 1.0 / (constants._ZBufferParams.x * depth + constants._ZBufferParams.y);
    float3 viewPosition = input.ray * linear01;
    float4 world = constants._CameraToWorld * float4(viewPosition, 1.0);
    float4 weights;
    if (constants.talvo_ShadowFadeCenterAndType.w > 0.5)
    {
        float3 p = world.xyz;
        float4 distances = float4(distance_squared(p, constants.talvo_ShadowSplitSpheres0.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres1.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres2.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres3.xyz));
        weights = float4(distances < constants.talvo_ShadowSplitSqRadii);
        weights.yzw = saturate(weights.yzw - weights.xyz);
    }
    else
    {
        float4 z = float4(viewPosition.z);
        weights = float4(z >= constants._LightSplitsNear) * float4(z < constants._LightSplitsFar);
    }
    float4 coord = (constants._World2Shadow * world) * weights.x + (constants._World2Shadow1 * world) * weights.y +
                   (constants._World2Shadow2 * world) * weights.z + (constants._World2Shadow3 * world) * weights.w;
    float lit = _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, coord.xy, coord.z);
    if (dot(weights, float4(1.0)) < 0.5)
        lit = 1.0;
    float shadow = mix(constants._LightShadowData.x, 1.0, lit);
    float fadeDistance = constants.talvo_ShadowFadeCenterAndType.w > 0.5
                             ? length(world.xyz - constants.talvo_ShadowFadeCenterAndType.xyz)
                             : viewPosition.z;
    float fade = saturate(fadeDistance * constants._LightShadowData.z + constants._LightShadowData.w);
    return half4(mix(shadow, 1.0, fade));
}
" }
		}
	}
}
SubShader {
	Tags { "ShadowmapFilter"="PCF_5x5" }
	Pass {
		ZWrite Off ZTest Always Cull Off
		Program "vp" {
			SubProgram {
"#version 300 es

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_UV;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_UV = _glesMultiTexCoord0.xy;
    v_Ray = _glesNormal;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp mat4 _World2Shadow;
uniform highp mat4 _World2Shadow1;
uniform highp mat4 _World2Shadow2;
uniform highp mat4 _World2Shadow3;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 talvo_ShadowSplitSpheres0;
uniform highp vec4 talvo_ShadowSplitSpheres1;
uniform highp vec4 talvo_ShadowSplitSpheres2;
uniform highp vec4 talvo_ShadowSplitSpheres3;
uniform highp vec4 talvo_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp vec4 talvo_ShadowFadeCenterAndType;
in highp vec2 v_UV;
in highp vec3 v_Ray;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    float depth = texture(_CameraDepthTexture, v_UV).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 viewPosition = v_Ray * linear01;
    vec4 world = _CameraToWorld * vec4(viewPosition, 1.0);
    vec4 weights;
    if (talvo_ShadowFadeCenterAndType.w > 0.5)
    {
        vec4 distances = vec4(dot(world.xyz - talvo_ShadowSplitSpheres0.xyz, world.xyz - talvo_ShadowSplitSpheres0.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres1.xyz, world.xyz - talvo_ShadowSplitSpheres1.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres2.xyz, world.xyz - talvo_ShadowSplitSpheres2.xyz),
                              dot(world.xyz - talvo_ShadowSplitSpheres3.xyz, world.xyz - talvo_ShadowSplitSpheres3.xyz));
        weights = vec4(lessThan(distances, talvo_ShadowSplitSqRadii));
        weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
    }
    else
    {
        vec4 z = vec4(viewPosition.z);
        weights = vec4(greaterThanEqual(z, _LightSplitsNear)) * vec4(lessThan(z, _LightSplitsFar));
    }
    vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                 (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
    // Twenty-five comparisons, one texel apart, averaged.
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    float lit = 0.0;
    for (int y = -2; y <= 2; ++y)
    {
        for (int x = -2; x <= 2; ++x)
            lit += texture(_ShadowMapTexture, vec3(coord.xy + vec2(float(x), float(y)) * texel, coord.z));
    }
    lit /= 25.0;
    if (dot(weights, vec4(1.0)) < 0.5)
        lit = 1.0;
    float shadow = mix(_LightShadowData.x, 1.0, lit);
    float fadeDistance = talvo_ShadowFadeCenterAndType.w > 0.5
                             ? length(world.xyz - talvo_ShadowFadeCenterAndType.xyz)
                             : viewPosition.z;
    float fade = clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    o_Color = vec4(mix(shadow, 1.0, fade));
}
#endif
"
			}
			SubProgram { Body "screen quad vertex Metal" }
		}
		Program "fp" {
			SubProgram { "" }
			SubProgram {
ConstBuffer "TalvoConstants" 480
Vector 0 [_ZBufferParams]
Matrix 16 [_CameraToWorld]
Matrix 80 [_World2Shadow]
Matrix 144 [_World2Shadow1]
Matrix 208 [_World2Shadow2]
Matrix 272 [_World2Shadow3]
Vector 336 [_LightSplitsNear]
Vector 352 [_LightSplitsFar]
Vector 368 [talvo_ShadowSplitSpheres0]
Vector 384 [talvo_ShadowSplitSpheres1]
Vector 400 [talvo_ShadowSplitSpheres2]
Vector 416 [talvo_ShadowSplitSpheres3]
Vector 432 [talvo_ShadowSplitSqRadii]
Vector 448 [_LightShadowData]
Vector 464 [talvo_ShadowFadeCenterAndType]
BindCB "TalvoConstants" 0
SetTexture 0 [_CameraDepthTexture] 2D 0
SetTexture 1 [_ShadowMapTexture] 2D 1
"#include <metal_stdlib>
using namespace metal;
struct TalvoConstants
{
    alignas(16) float4 _ZBufferParams;
    alignas(16) float4x4 _CameraToWorld;
    alignas(16) float4x4 _World2Shadow;
    alignas(16) float4x4 _World2Shadow1;
    alignas(16) float4x4 _World2Shadow2;
    alignas(16) float4x4 _World2Shadow3;
    alignas(16) float4 _LightSplitsNear;
    alignas(16) float4 _LightSplitsFar;
    alignas(16) float4 talvo_ShadowSplitSpheres0;
    alignas(16) float4 talvo_ShadowSplitSpheres1;
    alignas(16) float4 talvo_ShadowSplitSpheres2;
    alignas(16) float4 talvo_ShadowSplitSpheres3;
    alignas(16) float4 talvo_ShadowSplitSqRadii;
    alignas(16) float4 _LightShadowData;
    alignas(16) float4 talvo_ShadowFadeCenterAndType;
};
struct TalvoVaryings
{
    float4 position [[position]];
    float2 uv;
    float3 ray;
};
fragment half4 xlatMtlMain(TalvoVaryings input [[stage_in]],
    constant TalvoConstants& constants [[buffer(0)]],
    texture2d<float> _CameraDepthTexture [[texture(0)]], sampler _CameraDepthTextureSampler [[sampler(0)]],
    depth2d<float> _ShadowMapTexture [[texture(1)]], sampler _ShadowMapTextureSampler [[sampler(1)]])
{
    float depth = _CameraDepthTexture.sample(_CameraDepthTextureSampler, input.uv).r;
    float linear01 = 1.0 / (constants._ZBufferParams.x * depth + constants._ZBufferParams.y);
    float3 viewPosition = input.ray * linear01;
    float4 world = constants._CameraToWorld * float4(viewPosition, 1.0);
    float4 weights;
    if (constants.talvo_ShadowFadeCenterAndType.w > 0.5)
    {
        float3 p = world.xyz;
        float4 distances = float4(distance_squared(p, constants.talvo_ShadowSplitSpheres0.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres1.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres2.xyz),
                                  distance_squared(p, constants.talvo_ShadowSplitSpheres3.xyz));
        weights = float4(distances < constants.talvo_ShadowSplitSqRadii);
        weights.yzw = saturate(weights.yzw - weights.xyz);
    }
    else
    {
        float4 z = float4(viewPosition.z);
        weights = float4(z >= constants._LightSplitsNear) * float4(z < constants._LightSplitsFar);
    }
    float4 coord = (constants._World2Shadow * world) * weights.x + (constants._World2Shadow1 * world) * weights.y +
                   (constants._World2Shadow2 * world) * weights.z + (constants._World2Shadow3 * world) * weights.w;
    float2 texel = 1.0 / float2(_ShadowMapTexture.get_width(), _ShadowMapTexture.get_height());
    float lit = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            lit += _ShadowMapTexture.sample_compare(_ShadowMapTextureSampler, coord.xy + float2(x, y) * texel, coord.z);
    lit /= 25.0;
    if (dot(weights, float4(1.0)) < 0.5)
        lit = 1.0;
    float shadow = mix(constants._LightShadowData.x, 1.0, lit);
    float fadeDistance = constants.talvo_ShadowFadeCenterAndType.w > 0.5
                             ? length(world.xyz - constants.talvo_ShadowFadeCenterAndType.xyz)
                             : viewPosition.z;
    float fade = saturate(fadeDistance * constants._LightShadowData.z + constants._LightShadowData.w);
    return half4(mix(shadow, 1.0, fade));
}
" }
		}
	}
}
}
