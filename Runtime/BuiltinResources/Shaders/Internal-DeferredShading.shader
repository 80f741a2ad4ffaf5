// The deferred shading shader. Pass 0 adds one light into the light buffer (G-buffer target
// 3): each pixel's position comes from the camera's depth (the volume's vertices, or the
// screen quad's normals, carry the view-space ray with depth forward), its albedo, its
// specular colour and power and its normal from the first three G-buffer targets. Without
// HDR the light goes in as exp2(-light), multiplied into a buffer the objects' deferred
// passes filled with exp2(-ambient); with HDR (TALVO_HDR_ON) it is added. The loop sets the
// blend factors ("_SrcBlend", "_DstBlend"), the stencil, cull and depth test. Spot lights
// take their cookie through _LightMatrix0, point and spot lights fade with the attenuation
// texture; directional shadows come from the screen-space mask, spot shadows from their
// map and point shadows from their cube of distances. Pass 1 writes the lit picture,
// -log2 of the light buffer, over the pixels objects covered (stencil bit 7).
Shader "Hidden/Internal-DeferredShading" {
Properties {
	_LightTexture0 ("", any) = "" {}
	_LightTextureB0 ("", 2D) = "" {}
	_ShadowMapTexture ("", any) = "" {}
	_SrcBlend ("", Float) = 1
	_DstBlend ("", Float) = 1
}
SubShader {
	Pass {
		Name "LIGHTING"
		ZWrite Off Blend [_SrcBlend] [_DstBlend]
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL" "TALVO_HDR_ON" }
"#version 300 es
#define DIRECTIONAL 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
"#version 300 es
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" }
"#version 300 es
#define DIRECTIONAL_COOKIE 1
#define SHADOWS_SCREEN 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" "TALVO_HDR_ON" }
"#version 300 es
#define POINT 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" }
"#version 300 es
#define POINT 1
#define SHADOWS_CUBE 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" "TALVO_HDR_ON" }
"#version 300 es
#define POINT_COOKIE 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" }
"#version 300 es
#define POINT_COOKIE 1
#define SHADOWS_CUBE 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" "TALVO_HDR_ON" }
"#version 300 es
#define SPOT 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
#endif
}
#endif
"
			}
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" }
"#version 300 es
#define SPOT 1
#define SHADOWS_DEPTH 1
#define TALVO_HDR_ON 1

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
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;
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
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture2, 0));
    float depth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    vec3 viewPosition = v_Ray * (eyeDepth / v_Ray.z);
    vec3 world = (_CameraToWorld * vec4(viewPosition, 1.0)).xyz;
    vec4 albedo = texture(_CameraGBufferTexture0, uv);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);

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

    vec3 light = _LightColor.rgb * (attenuation * shadow);
    vec3 colour = albedo.rgb * light * max(0.0, dot(normal, toLight));
    if (specular.a > 0.0)
    {
        vec3 halfway = normalize(toLight + normalize(_WorldSpaceCameraPos - world));
        colour += specular.rgb * light * pow(max(0.0, dot(normal, halfway)), specular.a * 128.0);
    }
#if defined(TALVO_HDR_ON)
    o_Color = vec4(colour, 0.0);
#else
    o_Color = exp2(-vec4(colour, 0.0));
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
			SubProgram { Keywords { "DIRECTIONAL" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "DIRECTIONAL_COOKIE" "SHADOWS_SCREEN" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "POINT" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "POINT" "SHADOWS_CUBE" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "POINT_COOKIE" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "POINT_COOKIE" "SHADOWS_CUBE" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "SPOT" "TALVO_HDR_ON" } "" }
			SubProgram { Keywords { "SPOT" "SHADOWS_DEPTH" "SHADOWS_NATIVE" "TALVO_HDR_ON" } "" }
		}
	}
	Pass {
		Name "FINAL"
		ZWrite Off ZTest Always Cull Off
		Stencil {
			Ref [_StencilNonBackground]
			ReadMask [_StencilNonBackground]
			Comp Equal
			Pass Keep
		}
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
uniform highp sampler2D _LightBuffer;
in highp vec2 v_UV;
layout(location = 0) out lowp vec4 o_Color;
void main()
{
    o_Color = vec4(-log2(max(texture(_LightBuffer, v_UV).rgb, vec3(1.0 / 256.0))), 1.0);
}
#endif
"
			}
		}
		Program "fp" { SubProgram { "" } }
	}
}
}
