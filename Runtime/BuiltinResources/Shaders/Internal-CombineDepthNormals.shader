// The depth-normals texture of the lighting paths, combined from the camera's depth and the
// world normals the geometry pass wrote ("_CameraNormalsTexture", 0..1): the normal turned
// into view space and the linear depth encoded as the camera's depth-normals shader does.
// Pixels without an object (depth at the far plane) keep the cleared value.
Shader "Hidden/Internal-CombineDepthNormals" {
SubShader {
	Pass {
		ZWrite Off ZTest Always Cull Off
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_UV;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_UV = _glesMultiTexCoord0.xy;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _WorldToCamera;
in highp vec2 v_UV;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    float depth = texture(_CameraDepthTexture, v_UV).r;
    if (depth >= 1.0)
        discard;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 world = texture(_CameraNormalsTexture, v_UV).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(_WorldToCamera) * world) * vec3(1.0, 1.0, -1.0);
    vec2 folded = n.xy / ((n.z + 1.0) * 1.7777) * 0.5 + 0.5;
    vec2 encoded = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.9999));
    encoded.x -= encoded.y / 255.0;
    o_Color = vec4(folded, encoded);
}
#endif
"
			}
		}
		Program "fp" { SubProgram { "" } }
	}
}
}
