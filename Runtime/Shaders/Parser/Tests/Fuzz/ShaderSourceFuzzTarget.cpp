/*
 * Parses one input as shader text under two renderers and judges each outcome: a null tree has to
 * come with an error, and a tree has to pass a walk that bounds its record counts and code sizes
 * by the input's length. The initializer readies the engine, the property name table and the
 * shader keywords, so it has to run before the first input.
 */
#include "Runtime/Shaders/Parser/Tests/Fuzz/ShaderSourceFuzzTarget.h"

#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

using namespace Vantrel::ParseTree;

namespace
{
bool WalkParseTree(const ParsedShader& shader, size_t size)
{
    // Every record comes from at least one byte of text.
    if (shader.properties.size() > size || shader.subShaders.size() > size)
        return false;
    for (const auto& subShader : shader.subShaders)
    {
        if (subShader == nullptr || subShader->passes.size() > size)
            return false;
        for (const auto& pass : subShader->passes)
        {
            // The kind is checked before the cast further down, which is valid for normal passes
            // alone.
            if (pass == nullptr || pass->kind < kParserPassNormal || pass->kind > kParserPassGrab)
                return false;
            if (pass->kind != kParserPassNormal)
                continue;
            const ParserPass& normal = static_cast<const ParserPass&>(*pass);
            for (const auto& program : normal.programs)
            {
                // A slot is null for a program type the pass does not write, so null is no failure
                // here.
                if (program == nullptr)
                    continue;
                for (const auto& subProgram : program->subPrograms)
                {
                    if (subProgram == nullptr || subProgram->code.size() > size)
                        return false;
                }
            }
        }
    }
    return true;
}
} // namespace

bool ParseShaderSourceInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // Renderer 0 filters sub-programs by their platform text; 16 keeps every one.
    for (int32_t renderer : {0, 16})
    {
        Vantrel::ShaderErrors errors;
        std::unique_ptr<ParsedShader> shader = ParseShaderSource(text, size, renderer, errors);
        // Errors beside a tree are accepted, since a text can parse and still be reported on.
        if (shader == nullptr ? !errors.HasErrors() : !WalkParseTree(*shader, size))
            return false;
    }
    return true;
}

void ShaderSourceFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitPropertyNameTable();
    InitShaderKeywords();
}

int ShaderSourceFuzzOneInput(const uint8_t* data, size_t size)
{
    ParseShaderSourceInput(data, size);
    return 0;
}
