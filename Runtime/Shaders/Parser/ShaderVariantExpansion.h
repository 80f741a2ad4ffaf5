#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel
{
// A shader file writes each program of a pass once per stage and device language, with
// the keyword sets it is compiled for; the data builder expands it into the text a Shader
// asset stores, one sub-program per keyword set (the format: Runtime/Shaders/Parser/README.md,
// "Program blocks in shader files"). Inside a program block, a sub-program may open with
// the builder's clauses, before any item:
//   Keywords { "A" "B" } { "A" } { }   the keyword sets it serves ("{ }": none), in order;
//   Defines { "A" "HDR" }             what each variant's text gets as "#define NAME 1": a
//                                     name that is a keyword of the sub-program where the
//                                     variant has it, any other name in every variant;
//   Body "name"                        names its items (parameter lines and text); with no
//                                     items, it repeats those of the earlier one of that name.
// A sub-program without clauses is one variant, stored as written.

// One sub-program as the file writes it.
struct ShaderTemplateSubProgram
{
    std::string lead;     // the white space before it in the file
    std::string platform; // what stands between the word "SubProgram" and its brace
    std::vector<std::vector<std::string>> keywordSets; // at least one (the empty set)
    std::vector<std::string> defines;
    // Its items as written: from the end of the builder's clauses to its closing brace,
    // which they include; codeBegin and codeEnd delimit its text (the quotes excluded).
    std::string items;
    size_t codeBegin = 0;
    size_t codeEnd = 0;
    bool hasCode = false;
    bool metal = false;
    int32_t line = 0;
};

// One program block ("Program "vp" { ... }") of the file.
struct ShaderTemplateProgram
{
    std::string type;
    size_t begin = 0;       // the word "Program"
    size_t open = 0;        // its opening brace
    size_t close = 0;       // its closing brace
    std::string closingSpace; // the white space before the closing brace
    int32_t line = 0;
    std::vector<ShaderTemplateSubProgram> subPrograms;
};

// The program blocks of a shader file, in order, with every Body repetition resolved.
// False with a message naming the line for a text the builder cannot expand.
bool ReadShaderTemplates(const std::string& source, std::vector<ShaderTemplateProgram>& programs,
                         std::string& error);

// The names defined in the variant of a sub-program for one of its keyword sets, in the
// order their lines are written.
std::vector<std::string> DefinesOfVariant(const ShaderTemplateSubProgram& subProgram,
                                          const std::vector<std::string>& keywords);
// The variant's text: the sub-program's text with a "#define NAME 1" line for each name,
// after the GLSL's "#version" line (or first, without one) or after the Metal text's
// "#include <metal_stdlib>" and "using namespace metal;" lines.
std::string CodeOfVariant(const ShaderTemplateSubProgram& subProgram, const std::vector<std::string>& keywords);

// The stored text of a shader file. The file's text outside program blocks is kept as it
// is; each block holds its GLSL sub-programs (each variant after its sub-program's white
// space), then its Metal ones in the order of the GLSL ones' keyword sets, each on a line
// of its own at eight spaces after a blank one (the first directly after the white space
// that closes the block in the file), and the block's brace at the start of the next line:
// the layout player data has always stored. False with a message for a text that cannot be
// expanded or whose expansion would pass kMaxExpandedShaderBytes.
bool ExpandShaderVariants(const std::string& source, std::string& stored, std::string& error);

constexpr size_t kMaxExpandedShaderBytes = 64u << 20;

// A shader file read and expanded; false with a message when it cannot be read or expanded.
bool ReadShaderFileExpanded(const std::string& path, std::string& stored, std::string& error);
} // namespace Vantrel
