#pragma once

// The GLSL the lit-scene frame tests' shaders share: the lit vertex stage, the receiver of
// one added spot or point light with its shadow from the spot's map or the point's cube of
// distances, and the shadow casters. Each test gives the added light its own attenuation.

#include <string>

namespace lit_scene_glsl
{
// World position and normal for the fragment stages.
const char* const kLitVertex = "uniform highp mat4 glstate_matrix_mvp;\n"
                               "uniform highp mat4 _Object2World;\n"
                               "in highp vec4 _glesVertex;\n"
                               "in highp vec3 _glesNormal;\n"
                               "out highp vec3 worldNormal;\n"
                               "out highp vec3 worldPosition;\n"
                               "void main() {\n"
                               "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                               "  worldPosition = (_Object2World * _glesVertex).xyz;\n"
                               "  worldNormal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                               "}\n";

// The main directional light with a little ambient, its shadow from the screen-space mask
// (SHADOW_MASK); a test adds uniforms, shadow declarations and sampling of its own.
inline std::string SunFragment(const std::string& uniforms = "", const std::string& shadowDeclarations = "",
                               const std::string& shadowSampling = "")
{
    return "precision highp float;\n"
           "uniform highp vec4 _WorldSpaceLightPos0;\n"
           "uniform lowp vec4 _LightColor0;\n"
           "uniform lowp vec4 _Color;\n" +
           uniforms +
           "#ifdef SHADOW_MASK\n"
           "uniform highp sampler2D _ShadowMapTexture;\n"
           "uniform highp vec4 _ScreenParams;\n"
           "#endif\n" +
           shadowDeclarations +
           "in highp vec3 worldNormal;\n"
           "in highp vec3 worldPosition;\n"
           "out lowp vec4 fragColor;\n"
           "void main() {\n"
           "  float shadow = 1.0;\n"
           "#ifdef SHADOW_MASK\n"
           "  shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
           "#endif\n" +
           shadowSampling +
           "  float ndl = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz)));\n"
           "  fragColor = vec4(_Color.rgb * (0.15 + _LightColor0.rgb * ndl * shadow), 1.0);\n"
           "}\n";
}

// How an added light fades: the declarations it needs (before and after the shadow's
// strength), the lines that make `attenuation` from `lightSpace` (the position in the
// light's space), and the line the spot's cone multiplies in.
struct AddedLightAttenuation
{
    std::string declarations;
    std::string cookieDeclarations;
    std::string attenuation;
    std::string spotCone;
};

// One spot or point light added, lit by its normal and faded by `fade`; shadowed by the
// spot's map (SHADOW_SPOT) or the point's cube of distances (SHADOW_CUBE).
inline std::string AddedLightFragment(const AddedLightAttenuation& fade)
{
    return "precision highp float;\n"
           "uniform highp vec4 _WorldSpaceLightPos0;\n"
           "uniform lowp vec4 _LightColor0;\n"
           "uniform highp mat4 _LightMatrix0;\n"
           "uniform lowp vec4 _Color;\n" +
           fade.declarations + "uniform highp vec4 _LightShadowData;\n" + fade.cookieDeclarations +
           "#ifdef SHADOW_SPOT\n"
           "uniform highp sampler2DShadow _ShadowMapTexture;\n"
           "uniform highp mat4 _World2Shadow;\n"
           "#endif\n"
           "#ifdef SHADOW_CUBE\n"
           "uniform highp samplerCube _ShadowMapTexture;\n"
           "uniform highp vec4 _LightPositionRange;\n"
           "#endif\n"
           "in highp vec3 worldNormal;\n"
           "in highp vec3 worldPosition;\n"
           "out lowp vec4 fragColor;\n"
           "void main() {\n"
           "  vec4 lightSpace = _LightMatrix0 * vec4(worldPosition, 1.0);\n" +
           fade.attenuation + "#ifdef SPOT\n" + fade.spotCone +
           "#endif\n"
           "  float shadow = 1.0;\n"
           "#ifdef SHADOW_SPOT\n"
           "  vec4 coord = _World2Shadow * vec4(worldPosition, 1.0);\n"
           "  shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz / coord.w));\n"
           "#endif\n"
           "#ifdef SHADOW_CUBE\n"
           "  vec3 fromLight = worldPosition - _LightPositionRange.xyz;\n"
           "  float stored = dot(texture(_ShadowMapTexture, fromLight), vec4(1.0, 1.0 / 255.0, 1.0 / 65025.0, "
           "1.0 / 16581375.0));\n"
           "  shadow = length(fromLight) * _LightPositionRange.w * 0.97 > stored ? _LightShadowData.x : 1.0;\n"
           "#endif\n"
           "  vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - worldPosition);\n"
           "  float ndl = max(0.0, dot(normalize(worldNormal), toLight));\n"
           "  fragColor = vec4(_Color.rgb * _LightColor0.rgb * ndl * attenuation * shadow, 1.0);\n"
           "}\n";
}

// Casters: depth pushed away by the light's bias and the surface moved in along its normal,
// or for a point light (DISTANCE_CASTER) the distance to it kept in the colour's four bytes.
const char* const kCasterVertex = "uniform highp mat4 _Object2World;\n"
                                  "uniform highp mat4 talvo_MatrixVP;\n"
                                  "uniform highp vec4 talvo_LightShadowBias;\n"
                                  "in highp vec4 _glesVertex;\n"
                                  "in highp vec3 _glesNormal;\n"
                                  "out highp vec3 worldPosition;\n"
                                  "void main() {\n"
                                  "  vec4 world = _Object2World * _glesVertex;\n"
                                  "  vec3 normal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                                  "  world.xyz -= normal * talvo_LightShadowBias.z;\n"
                                  "  worldPosition = world.xyz;\n"
                                  "  gl_Position = talvo_MatrixVP * world;\n"
                                  "#ifndef DISTANCE_CASTER\n"
                                  "  gl_Position.z += talvo_LightShadowBias.x;\n"
                                  "#endif\n"
                                  "}\n";
const char* const kCasterFragment =
    "precision highp float;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "in highp vec3 worldPosition;\n"
    "out lowp vec4 fragColor;\n"
    "void main() {\n"
    "#ifdef DISTANCE_CASTER\n"
    "  float lightDistance = min(length(worldPosition - _LightPositionRange.xyz) * _LightPositionRange.w, 0.999);\n"
    "  vec4 bytes = fract(vec4(1.0, 255.0, 65025.0, 16581375.0) * lightDistance);\n"
    "  fragColor = bytes - bytes.yzww * vec4(1.0 / 255.0, 1.0 / 255.0, 1.0 / 255.0, 0.0);\n"
    "#else\n"
    "  fragColor = vec4(0.0);\n"
    "#endif\n"
    "}\n";
} // namespace lit_scene_glsl
