#pragma once

#include <string>
#include <vector>

// The Metal side of the game's shaders. Every pass's GLSL program has a Metal vertex and
// fragment program of ours beside it: the table gives, per pass, the vertex inputs, each
// stage's constants in the GLSL program's declaration order (with their GLSL types), its
// textures, and the Metal statements of each stage. The builder lays the constants out
// (16-byte aligned, matrices 64 bytes) into one constant buffer per stage, writes the
// Metal text (the entry "xlatMtlMain", the constants as a struct at buffer 0, textures
// and samplers by unit) and the parameter lines the shader language reads, and adds one
// Metal sub-program per keyword set beside the GLSL ones. Nothing on Linux compiles the
// Metal text: the device's layer finds the entry by name, so the text is checked only
// for what the device reads of it.
namespace metal_programs
{
// A constant as the GLSL program declares it: "float", "vec2", "vec3", "vec4" or "mat4".
// `keywords` (names separated by spaces) keeps it to the keyword sets holding one of them,
// as the GLSL's "#if defined(A) || defined(B)" does; null for every set.
struct Constant
{
    const char* name;
    const char* type;
    const char* keywords = nullptr;
};
// A texture by its property name and its Metal type ("texture2d<half>", "depth2d<float>",
// "texturecube<float>": the parameters bind cube types as cube maps, the others as 2D);
// `keywords` as for constants. A name may stand twice, once per type, for sets apart.
struct Texture
{
    const char* name;
    const char* type;
    const char* keywords = nullptr;
};
// A vertex input: the channel the mesh feeds it from (as Bind names it: "vertex", "color",
// "normal", "texcoord", "texcoord1" ...) and its Metal type; the member is named after
// the channel ("vertex", "color", "normal", "texcoord0", "texcoord1", ...).
struct Input
{
    const char* channel;
    const char* type;
};
struct Stage
{
    std::vector<Constant> constants;
    std::vector<Texture> textures;
    // The function's statements; "input" is the stage's input, "constants" its constants.
    const char* body;
};
struct PassPrograms
{
    const char* shaderFile; // as in Game/Assets/Shaders
    int pass;               // the pass's place among the file's passes; -1 for every pass
    std::vector<Input> inputs;
    // The struct TalvoVaryings the vertex stage returns and the fragment stage reads.
    const char* varyings;
    Stage vertex;
    Stage fragment;
};

// Every pass of the game's shaders, by file.
const std::vector<PassPrograms>& GetPassPrograms();
// The programs of one pass of a file; null when the table has none.
const PassPrograms* FindPassPrograms(const std::string& shaderFile, int pass);

// The Metal text of a stage for a keyword set (each keyword becomes a define; the stage's
// constants and textures are those the set keeps).
std::string VertexText(const PassPrograms& pass, const std::vector<std::string>& keywords);
std::string FragmentText(const PassPrograms& pass, const std::vector<std::string>& keywords);
// The shader-language lines of a stage's parameters (bindings, constant buffer and its
// values, textures) that go before its text in a sub-program of the keyword set.
std::string VertexParameters(const PassPrograms& pass, const std::vector<std::string>& keywords = {});
std::string FragmentParameters(const PassPrograms& pass, const std::vector<std::string>& keywords = {});
// Bytes of a stage's constant buffer: each constant on a 16-byte boundary, matrices 64.
int ConstantBufferSize(const std::vector<Constant>& constants);

// The shader text with a Metal sub-program beside the GLSL ones of every pass, one per
// keyword set, in both program blocks. False with a message when a pass of the file has
// no entry in the table.
bool AddMetalSubPrograms(const std::string& shaderFile, const std::string& text, std::string& out,
                         std::string& error);
// What the table says differently from the GLSL programs of the shader text: for every
// pass, each GLSL sub-program's vertex inputs, and each stage's uniforms (constants in
// declaration order with their types, samplers in order; the lines the GLSL's conditions
// keep with the sub-program's defines) against the pass's entry for the sub-program's
// keywords. Empty when they agree. The builder refuses a shader that disagrees.
std::vector<std::string> CompareWithGlsl(const std::string& shaderFile, const std::string& text);
} // namespace metal_programs
