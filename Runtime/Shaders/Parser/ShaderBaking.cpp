/*
 * Numbers the sub-programs of a shader text and packs the data of each into a binary blob under
 * its number. The text is first scanned and marked without a parser; the marked text is then
 * parsed, and the index in each parsed record leads back to its mark. Types are settled per pass,
 * because an empty program borrows from the vertex program beside it. The blob is put together
 * last, when all entries and their sizes are known, so a failed bake leaves it empty.
 */
#include "Runtime/Shaders/Parser/ShaderBaking.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace Vantrel
{
namespace
{
bool IsIdentifierChar(char c)
{
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined
    // behavior.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Only the text is lowered, so word must be given in lower case. The word has to end there too:
// "SubProgram {" matches "subprogram", "SubPrograms {" does not. What stands before at is left to
// the caller.
bool MatchesWord(const char* at, const char* end, const char* word)
{
    const size_t length = std::strlen(word);
    // Has to come first, since the loop reads length characters without looking at end.
    if (static_cast<size_t>(end - at) < length)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        if (std::tolower(static_cast<unsigned char>(at[i])) != word[i])
            return false;
    }
    return at + length == end || !IsIdentifierChar(at[length]);
}

// Returns the first position that is neither white space nor comment, or end; an unclosed block
// comment runs to end. MarkSubPrograms uses it both to step along and to look ahead from the
// keyword to its brace.
const char* SkipSpaceAndComments(const char* at, const char* end)
{
    while (at < end)
    {
        if (std::isspace(static_cast<unsigned char>(*at)) != 0)
            ++at;
        else if (end - at >= 2 && at[0] == '/' && at[1] == '/')
        {
            while (at < end && *at != '\n' && *at != '\r')
                ++at;
        }
        else if (end - at >= 2 && at[0] == '/' && at[1] == '*')
        {
            // Block comments nest, as the scanner reads them.
            int depth = 0;
            while (at < end)
            {
                if (end - at >= 2 && at[0] == '/' && at[1] == '*')
                {
                    ++depth;
                    at += 2;
                }
                else if (end - at >= 2 && at[0] == '*' && at[1] == '/')
                {
                    at += 2;
                    if (--depth == 0)
                        break;
                }
                else
                    ++at;
            }
        }
        else
            break;
    }
    return at;
}

// Copies text to out with " GpuProgramIndex N" after the opening brace of every
// sub-program; returns how many were marked.
int32_t MarkSubPrograms(const char* text, const char* end, std::string& out)
{
    int32_t marked = 0;
    const char* at = text;
    // How far the input has been written to out. Text is appended when a mark is made and once at
    // the end, so what lies between marks passes through unchanged.
    const char* copied = text;
    while (at < end)
    {
        const char* next = SkipSpaceAndComments(at, end);
        if (next != at)
        {
            at = next;
            continue;
        }
        // Quoted text is stepped over whole, so braces and words inside program source are not
        // taken for shader syntax. A quote ends at the next '"', with no escapes; without one, the
        // rest of the text counts as quoted.
        if (*at == '"')
        {
            const char* close = static_cast<const char*>(std::memchr(at + 1, '"', static_cast<size_t>(end - at - 1)));
            at = close != nullptr ? close + 1 : end;
            continue;
        }
        if (IsIdentifierChar(*at))
        {
            const bool wordStart = at == text || !IsIdentifierChar(at[-1]);
            if (wordStart && MatchesWord(at, end, "subprogram"))
            {
                // Looks ahead without moving at, so a keyword with no brace after it is skipped
                // below like another word.
                const char* brace = SkipSpaceAndComments(at + std::strlen("subprogram"), end);
                if (brace < end && *brace == '"')
                {
                    // The platform name.
                    const char* close =
                        static_cast<const char*>(std::memchr(brace + 1, '"', static_cast<size_t>(end - brace - 1)));
                    brace = close != nullptr ? SkipSpaceAndComments(close + 1, end) : end;
                }
                if (brace < end && *brace == '{')
                {
                    // Numbers start at 0 and follow the order in the text. Scanning goes on just
                    // inside the brace.
                    out.append(copied, brace + 1);
                    out += " GpuProgramIndex " + std::to_string(marked++) + " ";
                    copied = brace + 1;
                    at = brace + 1;
                    continue;
                }
            }
            while (at < end && IsIdentifierChar(*at))
                ++at;
            continue;
        }
        ++at;
    }
    out.append(copied, end);
    return marked;
}

// Each error starts with a line break, so the result can follow a heading directly; it is empty
// when there are no errors.
std::string ParseMessages(const ShaderErrors& errors)
{
    std::string message;
    for (const ShaderError& each : errors)
        message += "\n  line " + std::to_string(each.line) + ": " + each.message;
    return message;
}

// Turns an empty name into null, so the writer meets one form for an index without a name.
const char* KeywordNameOrNull(int32_t index)
{
    const char* name = GetShaderKeywordName(index);
    return name != nullptr && name[0] != '\0' ? name : nullptr;
}

constexpr size_t kVertexSlot = 1;

// The slot decides the stage of Metal text: slot 1 gives the vertex type, the others the fragment
// type. Other code is judged as GLSL, whatever its slot.
int32_t TypeOfCode(const ParseTree::ParsedSubProgram& program, size_t slot)
{
    const char* code = reinterpret_cast<const char*>(program.code.data());
    if (IsMetalProgramText(code, program.code.size()))
        return slot == kVertexSlot ? kGpuProgramMetalVS : kGpuProgramMetalFS;
    return GlslProgramTypeOf(code, program.code.size());
}

void AppendWord(dynamic_array<uint8_t>& out, uint32_t value)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &value, 4);
}
} // namespace

bool IsMetalProgramText(const char* code, size_t length)
{
    static const char kHead[] = "#include <metal_stdlib>";
    size_t at = 0;
    while (at < length && std::isspace(static_cast<unsigned char>(code[at])) != 0)
        ++at;
    // at never passes length, so the subtraction cannot wrap. The compared size leaves out the
    // literal's closing zero.
    return length - at >= sizeof(kHead) - 1 && std::memcmp(code + at, kHead, sizeof(kHead) - 1) == 0;
}

int32_t GlslProgramTypeOf(const char* code, size_t length)
{
    const char* at = code;
    const char* end = code + length;
    while (at < end && std::isspace(static_cast<unsigned char>(*at)) != 0)
        ++at;
    if (at == end)
        return kGpuProgramNone;
    // A short head saves copying the whole source. rfind from position 0 tests only the start, so
    // the version line has to be the first thing after white space.
    const std::string head(at, static_cast<size_t>(std::min<ptrdiff_t>(end - at, 32)));
    if (head.rfind("#version 310 es", 0) == 0)
        return kGpuProgramGLES31;
    if (head.rfind("#version 300 es", 0) == 0)
        return kGpuProgramGLES3;
    return kGpuProgramGLES;
}

bool BakeShaderPrograms(const char* text, size_t length, std::string& bakedText, dynamic_array<uint8_t>& blob,
                        std::string& error)
{
    bakedText.clear();
    blob.clear();
    error.clear();
    const int32_t marked = MarkSubPrograms(text, text + length, bakedText);

    ShaderErrors errors;
    std::unique_ptr<ParseTree::ParsedShader> parse =
        ParseTree::ParseShaderSource(bakedText.data(), bakedText.size(), kGfxRendererNull, errors);
    if (parse == nullptr || errors.HasErrors())
    {
        error = "the shader does not parse" + ParseMessages(errors);
        return false;
    }

    std::vector<ParseTree::ParsedSubProgram*> byIndex(static_cast<size_t>(marked), nullptr);
    // An empty sub-program beside a GLSL one (the other stages live in the vertex
    // program's source) is an empty program of that GLSL type, not an unknown one.
    std::vector<int32_t> types(static_cast<size_t>(marked), kGpuProgramNone);
    for (const auto& subShader : parse->subShaders)
    {
        for (const auto& basePass : subShader->passes)
        {
            if (basePass->kind != ParseTree::kParserPassNormal)
                continue;
            const auto& pass = static_cast<const ParseTree::ParserPass&>(*basePass);
            const ParseTree::ParsedProgram* vertex = pass.programs[kVertexSlot].get();
            for (size_t slot = 0; slot < pass.programs.size(); ++slot)
            {
                const auto& program = pass.programs[slot];
                if (program == nullptr)
                    continue;
                for (size_t position = 0; position < program->subPrograms.size(); ++position)
                {
                    const auto& sub = program->subPrograms[position];
                    const int32_t index = sub->blobIndex;
                    // Each number has to be claimed exactly once. An index already written in the
                    // input can show up here as out of range or as a repeat.
                    if (index < 0 || index >= marked || byIndex[static_cast<size_t>(index)] != nullptr)
                    {
                        error = "a sub-program carries an index of its own (" + std::to_string(index) + ")";
                        return false;
                    }
                    byIndex[static_cast<size_t>(index)] = sub.get();
                    int32_t type = TypeOfCode(*sub, slot);
                    // Variants are paired by position. If the vertex program has fewer, its last
                    // one stands in: with two of them, position 2 uses min(2, 1) = 1.
                    if (type == kGpuProgramNone && vertex != nullptr && !vertex->subPrograms.empty())
                    {
                        const size_t at = std::min(position, vertex->subPrograms.size() - 1);
                        type = TypeOfCode(*vertex->subPrograms[at], kVertexSlot);
                        // Beside a Metal vertex program an empty one is nothing of its own.
                        if (type == kGpuProgramMetalVS)
                            type = kGpuProgramNone;
                    }
                    types[static_cast<size_t>(index)] = type;
                }
            }
        }
    }

    std::vector<dynamic_array<uint8_t>> entries;
    entries.reserve(byIndex.size());
    for (size_t i = 0; i < byIndex.size(); ++i)
    {
        if (byIndex[i] == nullptr)
        {
            error = "sub-program " + std::to_string(i) + " is outside any pass";
            return false;
        }
        // The parse tree is ours: the sub-program takes its baked type in place.
        ParseTree::ParsedSubProgram& program = *byIndex[i];
        program.programType = static_cast<uint32_t>(types[i]);
        dynamic_array<uint8_t>& entry = entries.emplace_back(kMemTempAlloc);
        WriteGpuProgramData(program, entry, &KeywordNameOrNull);
    }

    AppendWord(blob, static_cast<uint32_t>(entries.size()));
    // Offsets count from the start of the blob, past the count and the table. Two entries of 100
    // and 60 bytes give a header of 4 + 16 = 20, the pairs (20, 100) and (120, 60), and 180 bytes
    // in all.
    uint64_t offset = 4 + 8 * static_cast<uint64_t>(entries.size());
    for (const auto& entry : entries)
    {
        // Tested in 64 bits before narrowing, since the table stores 32-bit words.
        if (offset + entry.size() > UINT32_MAX)
        {
            error = "the programs do not fit a blob";
            blob.clear();
            return false;
        }
        AppendWord(blob, static_cast<uint32_t>(offset));
        AppendWord(blob, static_cast<uint32_t>(entry.size()));
        offset += entry.size();
    }
    // Same order as the table and no padding, which the offsets rely on.
    for (const auto& entry : entries)
    {
        const size_t at = blob.size();
        blob.resize_uninitialized(at + entry.size());
        if (!entry.empty())
            std::memcpy(blob.data() + at, entry.data(), entry.size());
    }
    return true;
}
} // namespace Vantrel
