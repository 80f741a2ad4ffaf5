#pragma once

// State of one parse, shared by the generated scanner and parser. Everything a parse
// touches lives here (nothing global), so shaders may be parsed on any thread at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Shaders/Parser/ShaderParseTree.h"

namespace Vantrel
{
namespace ParseTree
{
// Texts of identifiers, strings and bracketed references for one parse. Texts are taken
// in blocks of 32768 bytes (a longer text gets a block of its own) and all go when the
// parse ends, also those a failed parse left on the parser's stack.
class TempStrings
{
public:
    static constexpr size_t kBlockSize = 32768;
    static constexpr const char* kName = "ALLOC_TEMP_STRINGS";

    TempStrings() = default;
    TempStrings(const TempStrings&) = delete;
    TempStrings& operator=(const TempStrings&) = delete;
    ~TempStrings();

    // A zero-terminated copy of length bytes; null when memory ran out.
    char* Copy(const char* text, size_t length);

private:
    struct Block
    {
        char* data;
        size_t size;
        size_t used;
    };
    std::vector<Block> m_Blocks;
};

// A colour as written: the bracket text when it is one property (texts live in
// TempStrings), else null.
struct ColorLiteral
{
    const char* text;
    PropertyValue components[4];
    int32_t name;
};

// The semantic value of a token or a grammar symbol: plain data only, so the generated
// parser may copy and drop it freely.
union ShaderTokenValue
{
    int32_t integer;
    float number;
    char* text;
    PropertyValue value;
    ColorLiteral color;
    float vector[4];
};

// What a fatal scanner failure throws; the parse reports it and fails.
struct ScannerFailure
{
    const char* message;
};

struct ShaderParseContext
{
    ShaderParseContext(ShaderErrors& errorList, int32_t platformRenderer)
        : errors(errorList), renderer(platformRenderer)
    {
    }

    ShaderErrors& errors;
    int32_t renderer;
    void* scanner = nullptr;
    // Shared with every message of the parse.
    int32_t line = 1;
    // Set by the scanner's end-of-input errors: every later token is the end.
    bool tokenStreamEnded = false;
    // A scanner failure was reported: the parse fails whatever the grammar says.
    bool scannerFailed = false;
    TempStrings strings;

    std::unique_ptr<ParsedShader> shader;
    // The state scopes; the root is [0].
    std::vector<ParserStateScope> scopes;
    // What the blocks being read collect. None of these nest in the grammar.
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    std::array<std::unique_ptr<ParsedProgram>, kProgramSlotCount> programs;
    std::unique_ptr<ParsedProgram> program;
    SubProgramPtr subProgram;
    bool skipSubProgram = false;
    std::unique_ptr<ParserGrabPass> grabPass;
    std::vector<TextureStage> textureStages;
    TextureStage stage;
    ShaderTagMap tagList;
    ChannelBindingSet bindList;
    ParsedProperty property;
    std::vector<std::string> attributes;

    ParserStateScope& Scope() { return scopes.back(); }
    void PushScope() { scopes.push_back(scopes.back()); }
    void PopScope()
    {
        if (scopes.size() > 1)
            scopes.pop_back();
    }
    void AdvanceLines(int64_t count);

    // "Parse error: " + message, an error at the current line.
    void ReportParseError(const char* message);
    void AddError(const std::string& message, int32_t atLine);
    void AddWarning(const std::string& message);
};

// Tokens 1 to 255 are characters; the generated parser's own codes start above.
int ShaderLex(ShaderTokenValue* value, ShaderParseContext& context);
// Runs the generated parser over the scanner already set up in context: 0 accepted,
// 1 syntax error, 2 out of stack.
int RunShaderGrammar(ShaderParseContext& context);
// The scanner over a copy of text; false (reported) when the copy cannot be made.
bool BeginShaderScan(ShaderParseContext& context, const char* text, size_t length);
void EndShaderScan(ShaderParseContext& context);
} // namespace ParseTree
} // namespace Vantrel
