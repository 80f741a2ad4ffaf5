#pragma once

// The shader text of the particle frames: vertex colours through the view, with the pass
// state given (blending, depth), so that particles look as they are without a texture.
#include <string>

namespace player_frames
{
inline std::string VertexColourShaderText(const char* name, const char* tags, const char* passState)
{
    return std::string("Shader \"") + name + "\" {\nSubShader {\n" + tags + "  Pass {\n    " + passState +
           "\n    Cull Off\n"
           "    Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\n"
           "uniform highp mat4 glstate_matrix_mvp;\n"
           "in highp vec4 _glesVertex;\n"
           "in lowp vec4 _glesColor;\n"
           "out lowp vec4 colour;\n"
           "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; colour = _glesColor; }\n"
           "#endif\n#ifdef FRAGMENT\n"
           "in lowp vec4 colour;\n"
           "out lowp vec4 fragColor;\n"
           "void main() { fragColor = colour; }\n"
           "#endif\n\" } }\n"
           "    Program \"fp\" { SubProgram { \"\" } }\n  }\n}\n}\n";
}
} // namespace player_frames
