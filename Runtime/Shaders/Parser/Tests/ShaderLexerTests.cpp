/*
 * Runs the shader lexer over short texts and compares what it gives with tables of expected
 * tokens, final line numbers and messages. The tests go through Scan, which opens a scan, pulls
 * tokens until the end code 0, copies their values to text and closes the scan again. The caller
 * owns the error list and passes it in, so that it can check afterwards that the list is empty or
 * holds exactly the expected messages. The last test also limits the processor time spent on long
 * runs of bytes.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <string>
#include <vector>

#include "Runtime/Shaders/Parser/ShaderParseContext.h"
#include "Runtime/Shaders/Parser/Tests/ShaderParserTestSupport.h"
#include "ShaderGrammar.hpp"

using namespace Vantrel::ParseTree;

namespace
{
// A copy of one lexer result that outlives the scan. Two tokens match only if both code and text
// match, so a wrong mask or enum value fails a case even when the token kind is right.
struct Token
{
    int code;
    // The value of valued tokens as text: integers and numbers printed, texts as they are.
    std::string value;

    bool operator==(const Token& other) const { return code == other.code && value == other.value; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as Token.
void PrintTo(const Token& token, std::ostream* out)
{
    *out << "{" << token.code << ", \"" << token.value << "\"}";
}

// Leaving out the value expects an empty one, which is what Scan records for keywords.
Token T(int code, std::string value = "")
{
    return Token{code, std::move(value)};
}
Token C(char c)
{
    // Where char is signed, '\xC3' is -61. The cast makes it 195, the positive code expected for
    // that byte.
    return Token{static_cast<unsigned char>(c), ""};
}

struct ScanResult
{
    std::vector<Token> tokens;
    int32_t line;
};

// Scans the whole text with a context of its own and returns the tokens without the final 0.
// Messages go to the caller's errors.
ScanResult Scan(const std::string& text, Vantrel::ShaderErrors& errors)
{
    ShaderParseContext context(errors, 0);
    ScanResult result;
    // The length is passed along, so a NUL byte inside the text does not cut it short. A failure
    // here is recorded but does not stop the function, because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(BeginShaderScan(context, text.data(), text.size()));
    // Bounds the loop so that a lexer that never returns 0 gives a failed comparison instead of a
    // hang. A test text must yield fewer than 1000 tokens for its end to be reached.
    for (int guard = 0; guard < 1000; ++guard)
    {
        // Cleared for every call, so a token that sets no value cannot show the one of the token
        // before it.
        ShaderTokenValue value{};
        const int code = ShaderLex(&value, context);
        if (code == 0)
            break;
        std::string printed;
        switch (code)
        {
            case TOK_IDENTIFIER:
            case TOK_STRING:
            // Assigning to a std::string copies the characters now, before the next ShaderLex call
            // or EndShaderScan.
            case TOK_BRACKETED: printed = value.text; break;
            // PrintToString gives the short form the tables use, such as "-0.5" and "-3";
            // std::to_string would give "-0.500000".
            case TOK_NUMBER: printed = testing::PrintToString(value.number); break;
            case TOK_COLORMASK:
            case TOK_CULL_MODE:
            case TOK_BLEND_FACTOR:
            case TOK_BLEND_OPERATION:
            case TOK_TEXTURE_DIMENSION:
            case TOK_COMBINER_SOURCE:
            case TOK_FOG_MODE:
            case TOK_STENCIL_OPERATION:
            case TOK_COMPARE_FUNCTION:
            case TOK_CHANNEL:
            case TOK_COLOR_MATERIAL_MODE:
            case TOK_TEXGEN_MODE:
            case TOK_COLOR_MASK: printed = std::to_string(value.integer); break;
            // Codes not listed above keep an empty text, so their values are not compared. A new
            // token kind that carries a value needs a case here before a table can check it.
            default: break;
        }
        result.tokens.push_back(Token{code, printed});
    }
    // Read after the last token and before the context is closed, so it is the line on which
    // scanning stopped.
    result.line = context.line;
    EndShaderScan(context);
    return result;
}

struct LexCase
{
    const char* name;
    std::string text;
    std::vector<Token> tokens;
};

TEST(ShaderLexer, TokensOfEachStartCondition)
{
    // Many cases end with a word whose token depends on the condition the lexer is in, which shows
    // whether the earlier words left that condition. In the mask cases TOK_COLORMASK is the
    // keyword and TOK_COLOR_MASK the mask: RGB gives 14 and gbA0 gives 7, so R counts 8, A counts
    // 1, G and B together 6, and the 0 adds nothing. For numbers, "5.5.5" splits into 5.5 and .5,
    // and "1e5" into 1 and the identifier e5.
    const LexCase cases[] = {
        {"keywords ignore case; a longer word is an identifier", "PASS Pass pass Passx",
         {T(TOK_PASS), T(TOK_PASS), T(TOK_PASS), T(TOK_IDENTIFIER, "Passx")}},
        {"One and ConstantColor are blend factors outside a texture block", "One ConstantColor OneMinusConstantAlpha",
         {T(TOK_BLEND_FACTOR, "1"), T(TOK_BLEND_FACTOR, "1"), T(TOK_BLEND_FACTOR, "0")}},
        {"inside a SetTexture block they are stage words until the brace",
         "SetTexture [_T] { One ConstantColor texture alpha previous } One",
         {T(TOK_SETTEXTURE), T(TOK_BRACKETED, "_T"), C('{'), T(TOK_ONE_MINUS), T(TOK_CONSTANTCOLOR),
          T(TOK_COMBINER_SOURCE, "5"), T(TOK_COMBINER_SOURCE, "0"), C('}'), T(TOK_BLEND_FACTOR, "1")}},
        {"numbers: sign and point, no exponent, a second point starts a new number", "-.5 1e5 5.5.5 -3",
         {T(TOK_NUMBER, "-0.5"), T(TOK_NUMBER, "1"), T(TOK_IDENTIFIER, "e5"), T(TOK_NUMBER, "5.5"),
          T(TOK_NUMBER, "0.5"), T(TOK_NUMBER, "-3")}},
        {"bracketed references; empty brackets are two characters", "[_MainTex] [] [a.b (c), d]",
         {T(TOK_BRACKETED, "_MainTex"), C('['), C(']'), T(TOK_BRACKETED, "a.b (c), d")}},
        {"colour-mask words", "ColorMask RGB ColorMask 0 ColorMask gbA0",
         {T(TOK_COLORMASK, "0"), T(TOK_COLOR_MASK, "14"), T(TOK_COLORMASK, "0"), T(TOK_COLOR_MASK, "0"),
          T(TOK_COLORMASK, "0"), T(TOK_COLOR_MASK, "7")}},
        {"a longer identifier beats the colour-mask word", "ColorMask rgbx",
         {T(TOK_COLORMASK, "0"), T(TOK_IDENTIFIER, "rgbx")}},
        {"a bracketed colour mask leaves its condition in place", "ColorMask [_M] SetTexture",
         {T(TOK_COLORMASK, "0"), T(TOK_BRACKETED, "_M"), T(TOK_IDENTIFIER, "SetTexture")}},
        {"a bracketed depth test leaves the compare condition: SetTexture is then a name",
         "ZTest [_ZTest] ZWrite On SetTexture",
         {T(TOK_ZTEST), T(TOK_BRACKETED, "_ZTest"), T(TOK_ZWRITE), T(TOK_ON), T(TOK_IDENTIFIER, "SetTexture")}},
        {"Blend returns to the initial condition", "ZTest [_Z] Blend SetTexture",
         {T(TOK_ZTEST), T(TOK_BRACKETED, "_Z"), T(TOK_BLEND), T(TOK_SETTEXTURE)}},
        {"a compare word returns too", "ZTest LEqual SetTexture",
         {T(TOK_ZTEST), T(TOK_COMPARE_FUNCTION, "4"), T(TOK_SETTEXTURE)}},
        {"fog block", "Fog { Mode Global Color (1) } One",
         {T(TOK_FOG), C('{'), T(TOK_MODE), T(TOK_FOG_MODE, "-1"), T(TOK_COLOR), C('('), T(TOK_NUMBER, "1"), C(')'),
          C('}'), T(TOK_BLEND_FACTOR, "1")}},
        {"stencil block", "Stencil { Pass Replace Comp Always ZFailBack Zero } Pass",
         {T(TOK_STENCIL), C('{'), T(TOK_STENCIL_PASS), T(TOK_STENCIL_OPERATION, "2"), T(TOK_COMP),
          T(TOK_COMPARE_FUNCTION, "8"), T(TOK_STENCIL_ZFAILBACK), T(TOK_STENCIL_OPERATION, "1"), C('}'),
          T(TOK_PASS)}},
        {"channel names after Bind", "Bind \"Vertex\", vertex Bind \"a\", texcoord7 Bind \"b\", attr15 Bind \"c\", Color",
         {T(TOK_BIND), T(TOK_STRING, "Vertex"), C(','), T(TOK_CHANNEL, "0"), T(TOK_BIND), T(TOK_STRING, "a"), C(','),
          T(TOK_CHANNEL, "11"), T(TOK_BIND), T(TOK_STRING, "b"), C(','), T(TOK_CHANNEL, "27"), T(TOK_BIND),
          T(TOK_STRING, "c"), C(','), T(TOK_CHANNEL, "1")}},
        {"colour material skips everything but its two words", "ColorMaterial (junk)\n AmbientAndDiffuse Pass",
         {T(TOK_COLORMATERIAL), T(TOK_COLOR_MATERIAL_MODE, "2"), T(TOK_PASS)}},
        {"blend operations at both ends of the table", "BlendOp LogicalOrInverted, HSLLuminosity",
         {T(TOK_BLENDOP), T(TOK_BLEND_OPERATION, "20"), C(','), T(TOK_BLEND_OPERATION, "35")}},
        {"texture dimensions enter the texture block", "2D Matrix Cube Any",
         {T(TOK_TEXTURE_DIMENSION, "2"), T(TOK_MATRIX), T(TOK_TEXTURE_DIMENSION, "4"),
          T(TOK_TEXTURE_DIMENSION, "5")}},
        {"TexGen modes go back to the texture block", "SetTexture TexGen CubeReflect One",
         {T(TOK_SETTEXTURE), T(TOK_TEXGEN), T(TOK_TEXGEN_MODE, "0"), T(TOK_ONE_MINUS)}},
        {"comments nest", "/* a /* b */ c */ Pass // Shader\nPass",
         {T(TOK_PASS), T(TOK_PASS)}},
        {"#line5 is an identifier", "#line5 #errorx", {T(TOK_IDENTIFIER, "#line5"), T(TOK_IDENTIFIER, "#errorx")}},
        {"any other byte is its own token", "= * \xC3", {C('='), C('*'), C('\xC3')}},
    };
    for (const LexCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        const ScanResult scanned = Scan(c.text, errors);
        EXPECT_EQ(scanned.tokens, c.tokens) << c.name;
        EXPECT_TRUE(errors.IsEmpty()) << c.name << ": " << FirstMessage(errors);
    }
}

TEST(ShaderLexer, LineCounting)
{
    struct LineCase
    {
        const char* name;
        std::string text;
        int32_t line;
    };
    const LineCase cases[] = {
        {"the four line ends each count one line", "a\r\nb\n\rc\rd\ne", 5},
        {"a string counts the line feeds inside it", "\"a\nb\r\nc\" x", 3},
        {"a block comment counts its lines", "/* a\n b\r\n c */ x", 3},
        {"#line sets the number of the next line", "#line 40\nx", 40},
        {"blanks between the digits are skipped", "#line 1 2\nx", 12},
        {"a #line without digits gives line 0", "#line\nx", 0},
        {"a 300-digit #line stays at the largest line", "#line " + std::string(300, '9') + "\nx\n", INT32_MAX},
    };
    for (const LineCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        EXPECT_EQ(Scan(c.text, errors).line, c.line) << c.name;
        EXPECT_TRUE(errors.IsEmpty()) << c.name << ": " << FirstMessage(errors);
    }
}

TEST(ShaderLexer, DirectivesAddMessagesAndScanningGoesOn)
{
    Vantrel::ShaderErrors errors;
    const ScanResult scanned = Scan("Pass\n#warning check\n#error  bad thing\r\nPass", errors);
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(scanned.tokens, (std::vector<Token>{T(TOK_PASS), T(TOK_PASS)}));
    // The error is expected first although the warning stands earlier in the text. The blanks
    // before "bad thing" and the \r after it are not part of the message.
    EXPECT_EQ(Messages(errors), (std::vector<Message>{{"bad thing", 3, false}, {"check", 2, true}}));
}

TEST(ShaderLexer, EndOfInputErrorsEndTheTokenStream)
{
    struct EndCase
    {
        std::string text;
        Message message;
    };
    const EndCase cases[] = {
        {"Pass /* a", {"Parse error: Block comment not closed (EOF in comment)", 1, false}},
        {"Pass /* a /* b */", {"Parse error: Block comment not closed (EOF in comment)", 1, false}},
        {"Pass /* a \r", {"Parse error: Block comment not closed (EOF in comment)", 2, false}},
        {"Pass\n#line 12", {"Parse error: EOF in #LINE directive", 2, false}},
        {"Pass #error", {"Parse error: #error not terminated", 1, false}},
        {"Pass #warning\nPass", {"Parse error: #warning not terminated", 1, false}},
        {"Pass #error text", {"Parse error: #error not terminated", 1, false}},
    };
    for (const EndCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        const ScanResult scanned = Scan(c.text, errors);
        EXPECT_EQ(scanned.tokens, std::vector<Token>{T(TOK_PASS)}) << c.text;
        EXPECT_EQ(Messages(errors), std::vector<Message>{c.message}) << c.text;
    }
}

// Only the difference between two calls on the same thread is meaningful.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A program's text in a string, or a comment, may hold long runs of any byte (a damaged file
// held 64 KiB of NUL bytes in one): flex scans a token it grows again from its start at every
// NUL in it, so strings and line comments are read by hand, in time linear in their length.
// What they give is unchanged: a string's bytes and line feeds, a comment to its line's end,
// an unclosed quote as a character of its own. Measured in the thread's processor time, which
// other work on the machine does not add to; the quadratic scan took seconds here.
TEST(ShaderLexer, LongRunsOfAnyByteInStringsAndCommentsScanInLinearTime)
{
    const size_t kRun = 65536;
    struct RunCase
    {
        const char* name;
        std::string text;
        std::vector<Token> tokens;
        int32_t line;
    };
    const std::string nuls(kRun, '\0');
    std::vector<RunCase> cases = {
        {"NUL bytes in a string", "\"" + nuls + "\" Pass", {T(TOK_STRING, ""), T(TOK_PASS)}, 1},
        {"NUL bytes and line feeds in a string", "\"x" + nuls + "\n\n" + nuls + "\"\nPass",
         {T(TOK_STRING, "x"), T(TOK_PASS)}, 4},
        {"NUL bytes in a comment", "Pass // " + nuls + "\nPass", {T(TOK_PASS), T(TOK_PASS)}, 2},
        {"a comment of NUL bytes to the end", "Pass //" + nuls, {T(TOK_PASS)}, 1},
        {"an unclosed quote before a long word", "Pass \"" + std::string(kRun, 'a'),
         {T(TOK_PASS), C('"'), T(TOK_IDENTIFIER, std::string(kRun, 'a'))}, 1},
        {"an empty string", "\"\" Pass", {T(TOK_STRING, ""), T(TOK_PASS)}, 1},
        {"a string right at the end", "Pass \"", {T(TOK_PASS), C('"')}, 1},
    };
    // Starts at 1 because NUL has its own cases above, where the expected text is shorter than the
    // run.
    for (int byte = 1; byte < 256; ++byte)
    {
        // A quote would end the string early, and the two line-end bytes would end the comment and
        // change the line count. The backslash stays in: a run of them right before the closing
        // quote must not escape it.
        if (byte == '"' || byte == '\n' || byte == '\r')
            continue;
        const std::string run(4096, static_cast<char>(byte));
        cases.push_back({"a string of one byte", "\"" + run + "\"//" + run + "\nPass", {T(TOK_STRING, run), T(TOK_PASS)}, 2});
    }
    // Taken after the table is built, so that building the long strings is not counted.
    const double start = ThreadSeconds();
    for (const RunCase& c : cases)
    {
        Vantrel::ShaderErrors errors;
        const ScanResult scanned = Scan(c.text, errors);
        EXPECT_EQ(scanned.tokens, c.tokens) << c.name;
        EXPECT_EQ(scanned.line, c.line) << c.name;
        EXPECT_TRUE(errors.IsEmpty()) << c.name << ": " << FirstMessage(errors);
    }
    // One limit for all 259 cases together, 7 listed and 252 from the loop, including the
    // comparisons.
    EXPECT_LT(ThreadSeconds() - start, 1.0);
}
} // namespace
