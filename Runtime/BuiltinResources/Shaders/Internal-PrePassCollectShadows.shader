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
		}
		Program "fp" {
			SubProgram { "" }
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
		}
		Program "fp" {
			SubProgram { "" }
		}
	}
}
}
