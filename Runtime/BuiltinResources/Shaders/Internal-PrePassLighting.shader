// The light pre-pass lighting shader: one light a draw, added into the light buffer. Each
// pixel's position comes from the camera's depth (the volume's vertices, or the screen
// quad's normals, carry the view-space ray with depth forward), its normal and specular
// power from the normals buffer. Diffuse light goes into rgb and the specular term into a.
// Pass 0 (LDR) multiplies exp2(-light) into a buffer cleared to 1, so the final pass reads
// -log2 of it; pass 1 (HDR) adds the light into a buffer cleared to 0. Spot lights take
// their cookie through _LightMatrix0, point and spot lights fade with the attenuation
// texture; directional shadows come from the screen-space mask, spot shadows from their
// map and point shadows from their cube of distances. The stencil, cull and depth test
// are set by the loop.
Shader "Hidden/Internal-PrePassLighting" {
SubShader {
	Pass {
		Name "LDR"
		ZWrite Off Blend DstColor Zero
		Program "vp" {
			SubProgram { Keywords { "DIRECTIONAL" }
"#version 300 es
#define DIRECTIONAL 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
"#version 300 es
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1
#define SHADOWS_SCREEN 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" }
"#version 300 es
#define POINT 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" }
"#version 300 es
#define POINT 1
#define SHADOWS_CUBE 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" }
"#version 300 es
#define POINT_COOKIE 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
"#version 300 es
#define POINT_COOKIE 1
#define SHADOWS_CUBE 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" }
"#version 300 es
#define SPOT 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
"#version 300 es
#define SPOT 1
#define SHADOWS_DEPTH 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram { Keywords { "DIRECTIONAL" } "" }
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" } "" }
			SubProgram { Keywords { "POINT" } "" }
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" } "" }
			SubProgram { Keywords { "POINT_COOKIE" } "" }
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } "" }
			SubProgram { Keywords { "SPOT" } "" }
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } "" }
		}
	}
	Pass {
		Name "HDR"
		ZWrite Off Blend One One
		Program "vp" {
			SubProgram { Keywords { "DIRECTIONAL" }
"#version 300 es
#define DIRECTIONAL 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
"#version 300 es
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1
#define SHADOWS_SCREEN 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" }
"#version 300 es
#define POINT 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" }
"#version 300 es
#define POINT 1
#define SHADOWS_CUBE 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" }
"#version 300 es
#define POINT_COOKIE 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" }
"#version 300 es
#define POINT_COOKIE 1
#define SHADOWS_CUBE 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" }
"#version 300 es
#define SPOT 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" }
"#version 300 es
#define SPOT 1
#define SHADOWS_DEPTH 1
#define LIGHT_BUFFER_HDR 1

#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _WorldToCamera;
uniform highp float _LightAsQuad;
out highp vec3 v_Ray;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec3 viewPosition = (_WorldToCamera * (_Object2World * _glesVertex)).xyz;
    v_Ray = mix(viewPosition, _glesNormal, _LightAsQuad);
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp vec4 _ZBufferParams;
uniform highp mat4 _CameraToWorld;
uniform highp vec3 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp mat4 _LightMatrix0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
uniform highp samplerCube _LightTexture0;
#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)
uniform highp sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
uniform highp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
uniform highp sampler2DShadow _ShadowMapTexture;
uniform highp mat4 _World2Shadow;
#elif defined(SHADOWS_CUBE)
uniform highp samplerCube _ShadowMapTexture;
uniform highp vec4 _LightPositionRange;
#endif
in highp vec3 v_Ray;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 normalSpec = texture(_CameraNormalsTexture, uv);
    vec3 normal = normalize(normalSpec.xyz * 2.0 - 1.0);

#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#if defined(DIRECTIONAL_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xy).w;
#endif
#else
    vec3 fromLight = world - _LightPos.xyz;
    float squaredDistance = dot(fromLight, fromLight) * _LightPos.w;
    vec3 toLight = -normalize(fromLight);
    float attenuation = texture(_LightTextureB0, vec2(squaredDistance, squaredDistance)).w;
#if defined(SPOT)
    vec4 cookie = _LightMatrix0 * vec4(world, 1.0);
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0; // in front: w = -z
#elif defined(POINT_COOKIE)
    attenuation *= texture(_LightTexture0, (_LightMatrix0 * vec4(world, 1.0)).xyz).w;
#endif
#endif

    float shadow = 1.0;
#if defined(SHADOWS_SCREEN)
    shadow = texture(_ShadowMapTexture, uv).r;
#elif defined(SHADOWS_DEPTH)
    vec4 shadowCoord = _World2Shadow * vec4(world, 1.0);
    shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w));
#elif defined(SHADOWS_CUBE)
    vec3 fromShadowLight = world - _LightPositionRange.xyz;
    float stored = dot(texture(_ShadowMapTexture, fromShadowLight),
                       vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, 1.0 / 16581375.0));
    shadow = length(fromShadowLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;
#endif

    float lit = attenuation * shadow;
    vec3 diffuse = _LightColor.rgb * max(0.0, dot(normal, toLight)) * lit;
    float specular = 0.0;
    if (normalSpec.w > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        specular = pow(max(0.0, dot(normal, halfway)), normalSpec.w * 128.0) * lit *
                   dot(_LightColor.rgb, vec3(0.22, 0.707, 0.071));
    }
#if defined(LIGHT_BUFFER_HDR)
    o_Color = vec4(diffuse, specular);
#else
    o_Color = exp2(-vec4(diffuse, specular));
#endif
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram { Keywords { "DIRECTIONAL" } "" }
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" } "" }
			SubProgram { Keywords { "POINT" } "" }
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" } "" }
			SubProgram { Keywords { "POINT_COOKIE" } "" }
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" } "" }
			SubProgram { Keywords { "SPOT" } "" }
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" } "" }
		}
	}
}
}
