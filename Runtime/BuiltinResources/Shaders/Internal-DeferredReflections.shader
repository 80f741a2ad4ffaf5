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
		}
		Program "fp" { SubProgram { "" } }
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
		}
		Program "fp" { SubProgram { "" } SubProgram { Keywords { "TALVO_HDR_ON" } "" } }
	}
}
}
