/*
 * Sets up one parse context with its root state scope and empty shader, runs the grammar over the
 * scanner, and hands the finished tree to the caller, or null on failure.
 */
#include "Runtime/Shaders/Parser/ShaderParser.h"

#include "Runtime/Shaders/Parser/ShaderParseContext.h"

namespace Vantrel
{
namespace ParseTree
{
std::unique_ptr<ParsedShader> ParseShaderSource(const char* text, size_t length, int32_t renderer,
                                                ShaderErrors& errors, std::string* declaredName)
{
    if (declaredName != nullptr)
        declaredName->clear();
    if (text == nullptr)
        length = 0;
    if (length >= 3 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
        static_cast<uint8_t>(text[2]) == 0xBF)
    {
        text += 3;
        length -= 3;
    }

    ShaderParseContext context(errors, renderer);
    context.scopes.push_back(ParserStateScope::MakeRoot());
    context.shader = std::make_unique<ParsedShader>();

    // Starts as a failure, so a scan that could not begin returns null without running the
    // grammar.
    int result = 1;
    if (BeginShaderScan(context, text, length))
    {
        result = RunShaderGrammar(context);
        EndShaderScan(context);
    }
    if (declaredName != nullptr)
        *declaredName = context.shader->name;
    // A scanner failure fails the shader even where the grammar could stop.
    if (result != 0 || context.scannerFailed)
        return nullptr;
    // A member of a local is not moved implicitly, so std::move is needed.
    return std::move(context.shader);
}
} // namespace ParseTree
} // namespace Vantrel
