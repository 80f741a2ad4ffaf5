/*
 * Checks that the GLSL and Metal programs in a shader text agree, and returns messages for the
 * differences. The text is cut into passes of keyword variants, and each sub-program's items are
 * tokenised to collect its parameter lines. A GLSL program holds both stages, so it is
 * preprocessed once with VERTEX and once with FRAGMENT defined, and the declarations left are
 * compared with the parameter lines of the Metal programs that have the same keywords. Each Metal
 * program is then compared with the declarations in its own text. Order counts in these
 * comparisons.
 */
#include "Runtime/Shaders/Parser/ShaderProgramAgreement.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"

namespace Vantrel
{
namespace
{
// ---- The shader text as tokens ---------------------------------------------------------------

struct AgreementToken
{
    // A word is a run of letters, digits and underscores, so numbers are words as well: "2D" and
    // "64" are one token each, while "1.5" makes three.
    enum Kind
    {
        kWord,
        kString,
        kOpen,
        kClose,
        kOther,
    };
    Kind kind;
    size_t begin, end; // the token's bytes (a string's without its quotes)
};

// One pass over the text with no error result: an unclosed comment or string simply runs to the
// end. Comments leave no token and a string is taken whole, so braces or slashes inside either
// cannot disturb the block matching later.
std::vector<AgreementToken> TokeniseShaderText(const std::string& text)
{
    std::vector<AgreementToken> tokens;
    size_t at = 0;
    while (at < text.size())
    {
        const char c = text[at];
        if (std::isspace(static_cast<unsigned char>(c)) != 0)
            ++at;
        else if (text.compare(at, 2, "//") == 0)
            at = std::min(text.find('\n', at), text.size());
        else if (text.compare(at, 2, "/*") == 0)
        {
            const size_t close = text.find("*/", at + 2);
            at = close == std::string::npos ? text.size() : close + 2;
        }
        else if (c == '"')
        {
            // There are no escapes: the next quote ends the string. Without one, end is the text's
            // size and at becomes one more than that, which still ends the loop.
            const size_t close = text.find('"', at + 1);
            const size_t end = close == std::string::npos ? text.size() : close;
            tokens.push_back({AgreementToken::kString, at + 1, end});
            at = end + 1;
        }
        else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_')
        {
            const size_t begin = at;
            while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_'))
                ++at;
            tokens.push_back({AgreementToken::kWord, begin, at});
        }
        else
        {
            tokens.push_back({c == '{'   ? AgreementToken::kOpen
                              : c == '}' ? AgreementToken::kClose
                                         : AgreementToken::kOther,
                              at, at + 1});
            ++at;
        }
    }
    return tokens;
}

// Reads tokens by index. It keeps references only, so the text and the token list must outlive it.
// WordAt, OtherAt and NumberAt answer false past the end, but KindAt, TextAt and NumberValue do
// not check, so callers test the index first.
class TokenReader
{
public:
    TokenReader(const std::string& text, const std::vector<AgreementToken>& tokens) : m_Text(text), m_Tokens(tokens) {}

    size_t Count() const { return m_Tokens.size(); }
    AgreementToken::Kind KindAt(size_t i) const { return m_Tokens[i].kind; }
    std::string TextAt(size_t i) const { return m_Text.substr(m_Tokens[i].begin, m_Tokens[i].end - m_Tokens[i].begin); }
    // The shader language's words are not case-sensitive.
    bool WordAt(size_t i, const char* word) const
    {
        if (i >= m_Tokens.size() || m_Tokens[i].kind != AgreementToken::kWord ||
            m_Tokens[i].end - m_Tokens[i].begin != std::strlen(word))
            return false;
        for (size_t k = 0; k < m_Tokens[i].end - m_Tokens[i].begin; ++k)
            if (std::tolower(static_cast<unsigned char>(m_Text[m_Tokens[i].begin + k])) !=
                std::tolower(static_cast<unsigned char>(word[k])))
                return false;
        return true;
    }
    bool OtherAt(size_t i, char c) const
    {
        return i < m_Tokens.size() && m_Tokens[i].kind == AgreementToken::kOther && m_Text[m_Tokens[i].begin] == c;
    }
    bool NumberAt(size_t i) const
    {
        if (i >= m_Tokens.size() || m_Tokens[i].kind != AgreementToken::kWord)
            return false;
        // Word tokens are never empty, so getting through this loop means at least one digit and
        // nothing else; "2D" fails at its second character.
        for (size_t k = m_Tokens[i].begin; k < m_Tokens[i].end; ++k)
            if (std::isdigit(static_cast<unsigned char>(m_Text[k])) == 0)
                return false;
        return true;
    }
    // Call only where NumberAt holds. Digits stop being read once the value reaches 100000000, so
    // the result is at most 999999999 and fits an int: "1234567890" gives 123456789.
    int NumberValue(size_t i) const
    {
        int value = 0;
        for (size_t k = m_Tokens[i].begin; k < m_Tokens[i].end && value < 100000000; ++k)
            value = value * 10 + (m_Text[k] - '0');
        return value;
    }
    // The index of the brace that closes the block opened at open; Count() when it never does.
    size_t BlockEnd(size_t open) const
    {
        // open must index an opening brace, which brings depth to 1. In { a { b } c } the inner
        // closing brace lowers depth from 2 to 1 and the last one to 0, and the index of that last
        // one is returned.
        int depth = 0;
        for (size_t i = open; i < m_Tokens.size(); ++i)
        {
            if (m_Tokens[i].kind == AgreementToken::kOpen)
                ++depth;
            else if (m_Tokens[i].kind == AgreementToken::kClose && --depth == 0)
                return i;
        }
        return m_Tokens.size();
    }

private:
    const std::string& m_Text;
    const std::vector<AgreementToken>& m_Tokens;
};

// ---- Sub-programs and their parameter lines --------------------------------------------------

struct DeclaredConstant
{
    std::string type; // "float", "vec2", "vec3", "vec4" or "mat4"
    std::string name;
    int offset = 0;
};

struct DeclaredTexture
{
    std::string name;
    bool cube = false;
};

struct SubProgramText
{
    std::vector<std::string> keywords;
    // The last string among the items that no parameter line claimed; ReadPasses then replaces it
    // with the variant's own text.
    std::string code;
    // The parameter lines: the channel of each ATTR register, the constant buffer's values
    // in the order written and its size (-1 without one), the textures by unit.
    std::map<int, std::string> bindings;
    std::vector<DeclaredConstant> constants;
    int bufferSize = -1;
    std::map<int, DeclaredTexture> textures;
};

struct PassProgramTexts
{
    std::vector<SubProgramText> vertex, fragment;
};

// The parameter lines of a sub-program's tokens [first, close).
SubProgramText ReadSubProgram(const TokenReader& tokens, size_t first, size_t close)
{
    SubProgramText sub;
    // Each branch that recognises a line moves i to the last token it used, and the loop's ++i
    // goes on from there. Stepping over the strings of Keywords, Bind and ConstBuffer matters, as
    // a string met on its own is taken for the program's code.
    for (size_t i = first; i < close; ++i)
    {
        if (tokens.WordAt(i, "Keywords") && i + 1 < close && tokens.KindAt(i + 1) == AgreementToken::kOpen)
        {
            // The min keeps an unclosed list inside the range: BlockEnd then gives Count(), which
            // may lie past close.
            const size_t end = std::min(tokens.BlockEnd(i + 1), close);
            for (size_t k = i + 2; k < end; ++k)
                if (tokens.KindAt(k) == AgreementToken::kString)
                    sub.keywords.push_back(tokens.TextAt(k));
            i = end;
        }
        else if (tokens.WordAt(i, "Bind") && i + 2 < close && tokens.KindAt(i + 1) == AgreementToken::kString)
        {
            const std::string target = tokens.TextAt(i + 2);
            // Only ATTR registers are kept, with the prefix all in upper or all in lower case. A
            // length under 8 allows at most three digits, so std::stoi cannot overflow. Bind
            // "vertex" ATTR0 stores "vertex" under 0; another target is stepped over without being
            // stored.
            if (target.size() > 4 && (target.compare(0, 4, "ATTR") == 0 || target.compare(0, 4, "attr") == 0) &&
                std::all_of(target.begin() + 4, target.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
                target.size() < 8)
                sub.bindings[std::stoi(target.substr(4))] = tokens.TextAt(i + 1);
            i += 2;
        }
        else if (tokens.WordAt(i, "ConstBuffer") && i + 2 < close && tokens.NumberAt(i + 2))
        {
            sub.bufferSize = tokens.NumberValue(i + 2);
            i += 2;
        }
        else if ((tokens.WordAt(i, "Matrix") || tokens.WordAt(i, "Vector") || tokens.WordAt(i, "Float")) &&
                 i + 4 < close && tokens.NumberAt(i + 1) && tokens.OtherAt(i + 2, '[') && tokens.OtherAt(i + 4, ']'))
        {
            DeclaredConstant constant;
            constant.offset = tokens.NumberValue(i + 1);
            constant.name = tokens.TextAt(i + 3);
            if (tokens.WordAt(i, "Matrix"))
                constant.type = "mat4";
            else if (tokens.WordAt(i, "Float"))
                constant.type = "float";
            else
                constant.type = "vec4";
            i += 4;
            // A vector may state its width after the bracket: Vector 64 [_Color] 3 becomes vec3 at
            // offset 64, and without the number it stays vec4. The ++i takes the width token as
            // well.
            if (constant.type == "vec4" && i + 1 < close && tokens.NumberAt(i + 1))
                constant.type = "vec" + tokens.TextAt(++i);
            sub.constants.push_back(constant);
        }
        else if (tokens.WordAt(i, "SetTexture") && i + 5 < close && tokens.NumberAt(i + 1) &&
                 tokens.OtherAt(i + 2, '[') && tokens.OtherAt(i + 4, ']'))
        {
            // SetTexture 0 [_MainTex] 2D puts _MainTex at unit 0 with cube false. A second line
            // for the same unit replaces the first.
            sub.textures[tokens.NumberValue(i + 1)] = {tokens.TextAt(i + 3), tokens.WordAt(i + 5, "CUBE")};
            i += 5;
        }
        else if (tokens.KindAt(i) == AgreementToken::kString)
            sub.code = tokens.TextAt(i);
    }
    return sub;
}

// The "vp" and "fp" blocks of each pass, in order; a pass starts at its "vp" block. Each
// sub-program of the file is read once and stands for each of its keyword sets, with the
// text that set's variant gets.
bool ReadPasses(const std::string& text, std::vector<PassProgramTexts>& passes, std::string& error)
{
    std::vector<ShaderTemplateProgram> programs;
    if (!ReadShaderTemplates(text, programs, error))
        return false;
    for (const ShaderTemplateProgram& program : programs)
    {
        // Each "vp" block opens a new pass, so an "fp" block joins the latest one, and blocks
        // before the first "vp" are dropped. Reordering the blocks in the text therefore changes
        // the pairing.
        if (program.type == "vp")
            passes.emplace_back();
        if ((program.type != "vp" && program.type != "fp") || passes.empty())
            continue;
        std::vector<SubProgramText>& subs = program.type == "vp" ? passes.back().vertex : passes.back().fragment;
        for (const ShaderTemplateSubProgram& sub : program.subPrograms)
        {
            const std::vector<AgreementToken> itemTokens = TokeniseShaderText(sub.items);
            const TokenReader items(sub.items, itemTokens);
            // The items end with the sub-program's closing brace.
            const SubProgramText read = ReadSubProgram(items, 0, items.Count() > 0 ? items.Count() - 1 : 0);
            for (const std::vector<std::string>& keywords : sub.keywordSets)
            {
                // The reference is valid only until the next emplace_back, which may move the
                // elements, so the variant is finished inside this turn of the loop.
                SubProgramText& variant = subs.emplace_back(read);
                // A Keywords item after other items is no builder clause: the parser reads it.
                if (!(keywords.empty() && sub.keywordSets.size() == 1))
                    variant.keywords = keywords;
                variant.code = CodeOfVariant(sub, keywords);
            }
        }
    }
    return true;
}

// ---- The GLSL's declarations under a stage's defines -------------------------------------------

// A preprocessor condition of the forms the shaders use: alternatives joined by "||" of
// factors joined by "&&", each "defined(NAME)", "defined NAME" or a number, optionally
// negated by "!". False in `readable` for anything else.
bool GlslConditionHolds(const std::string& condition, const std::set<std::string>& defined, bool& readable)
{
    const auto trim = [](const std::string& t)
    {
        const size_t first = t.find_first_not_of(" \t\r");
        return first == std::string::npos ? std::string() : t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    const auto split = [](const std::string& t, const std::string& by)
    {
        // A text without the separator gives one part, itself, and a trailing separator gives an
        // empty last part, which is reported as unreadable below.
        std::vector<std::string> parts;
        size_t from = 0;
        for (size_t at = t.find(by); at != std::string::npos; at = t.find(by, from))
        {
            parts.push_back(t.substr(from, at - from));
            from = at + by.size();
        }
        parts.push_back(t.substr(from));
        return parts;
    };
    bool any = false;
    // Splitting by || first and && second gives && the tighter binding. With only A defined,
    // "defined(A) && defined(B) || !defined(B)" comes to false || true, so it holds.
    for (const std::string& alternative : split(condition, "||"))
    {
        bool all = true;
        for (std::string factor : split(alternative, "&&"))
        {
            factor = trim(factor);
            bool negated = false;
            while (!factor.empty() && factor[0] == '!')
            {
                negated = !negated;
                factor = trim(factor.substr(1));
            }
            bool value = false;
            if (factor.rfind("defined", 0) == 0)
            {
                std::string name = trim(factor.substr(7));
                if (!name.empty() && name.front() == '(' && name.back() == ')')
                    name = trim(name.substr(1, name.size() - 2));
                // What remains must be a bare name. A lost bracket, as in "defined(A", leaves the
                // "(" in the name and makes the condition unreadable.
                const bool plain =
                    !name.empty() &&
                    std::all_of(name.begin(), name.end(),
                                [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; });
                if (!plain)
                    readable = false;
                value = defined.count(name) != 0;
            }
            else if (!factor.empty() &&
                     std::all_of(factor.begin(), factor.end(),
                                 [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
                value = factor.find_first_not_of('0') != std::string::npos;
            else
                readable = false;
            // There is no early exit: each factor is still parsed when the result is settled, so a
            // form that cannot be read is noticed wherever it stands.
            all = all && (value != negated);
        }
        any = any || all;
    }
    return any;
}

// The lines of a GLSL text its preprocessor keeps with `defined` defined, following the
// names the text defines as it goes. False, with the line in `unreadable`, for a condition
// of another form or unbalanced conditions.
bool GlslKeptLines(const std::string& code, std::set<std::string> defined, std::string& kept, std::string& unreadable)
{
    // One open condition. outerActive tells whether the lines around it are kept, taken whether
    // one of its branches has held so far, and active whether the current branch's lines are kept.
    struct Level
    {
        bool outerActive, taken, active;
    };
    std::vector<Level> levels;
    const auto active = [&levels] { return levels.empty() || levels.back().active; };
    kept.clear();
    std::istringstream lines(code);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '#')
        {
            if (active())
                kept += line + "\n";
            continue;
        }
        std::istringstream words(line.substr(first + 1));
        std::string directive, name;
        words >> directive;
        std::string rest;
        std::getline(words, rest);
        bool readable = true;
        if (directive == "ifdef" || directive == "ifndef" || directive == "if")
        {
            // Conditions inside a dropped branch are pushed too, or their #endif would close the
            // outer one. They must also be readable.
            const bool outer = active();
            bool holds = false;
            if (directive == "if")
                holds = GlslConditionHolds(rest, defined, readable);
            else
            {
                std::istringstream(rest) >> name;
                holds = (defined.count(name) != 0) == (directive == "ifdef");
            }
            levels.push_back({outer, holds, outer && holds});
        }
        else if (directive == "elif" || directive == "else" || directive == "endif")
        {
            if (levels.empty())
                readable = false;
            else if (directive == "endif")
                levels.pop_back();
            else
            {
                Level& level = levels.back();
                // At most one branch is kept. After an #if that held, taken is true, so a later
                // #elif or #else stays inactive even if it holds. active has to be computed before
                // taken is updated, or the branch would shut itself out.
                const bool holds = directive == "else" || GlslConditionHolds(rest, defined, readable);
                level.active = level.outerActive && !level.taken && holds;
                level.taken = level.taken || holds;
            }
        }
        else if (active() && (directive == "define" || directive == "undef"))
        {
            std::istringstream(rest) >> name;
            // defined is this call's own copy, so names added for one stage do not reach the
            // other. Defines in a branch that is not kept are ignored.
            if (directive == "define")
                defined.insert(name);
            else
                defined.erase(name);
        }
        else if (active())
            kept += line + "\n";
        if (!readable)
        {
            unreadable = line;
            return false;
        }
    }
    if (!levels.empty())
    {
        unreadable = "a condition without its #endif";
        return false;
    }
    return true;
}

// Declarations "<qualifier> [precision] <type> <name>;" of a GLSL block, in order.
std::vector<std::pair<std::string, std::string>> GlslDeclarations(const std::string& block,
                                                                  const std::vector<std::string>& qualifiers)
{
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(block);
    for (std::string line; std::getline(lines, line);)
    {
        // Only a line whose first word is a qualifier counts, with one declaration per line.
        // "uniform lowp vec4 _Color;" gives (vec4, _Color): the precision is dropped because the
        // Metal parameter lines have none.
        std::istringstream words(line);
        std::string qualifier, type, name;
        words >> qualifier;
        if (std::find(qualifiers.begin(), qualifiers.end(), qualifier) == qualifiers.end())
            continue;
        words >> type;
        if (type == "lowp" || type == "mediump" || type == "highp")
            words >> type;
        words >> name;
        if (!name.empty() && name.back() == ';')
            name.pop_back();
        if (!type.empty() && !name.empty())
            found.emplace_back(type, name);
    }
    return found;
}

// The channel a GLSL vertex input is fed from, as a Bind line names it.
std::string ChannelOfGlslInput(const std::string& name)
{
    static const std::pair<const char*, const char*> kInputs[] = {
        {"_glesVertex", "vertex"},
        {"in_POSITION0", "vertex"},
        {"_glesColor", "color"},
        {"in_COLOR0", "color"},
        {"_glesNormal", "normal"},
        {"in_NORMAL0", "normal"},
        {"_glesMultiTexCoord0", "texcoord"},
        {"in_TEXCOORD0", "texcoord"},
        {"_glesMultiTexCoord1", "texcoord1"},
        {"in_TEXCOORD1", "texcoord1"},
        {"_glesMultiTexCoord2", "texcoord2"},
        {"in_TEXCOORD2", "texcoord2"},
        {"_glesMultiTexCoord3", "texcoord3"},
        {"in_TEXCOORD3", "texcoord3"},
        {"_glesTANGENT", "tangent"},
        {"in_TANGENT0", "tangent"},
    };
    for (const auto& [glsl, channel] : kInputs)
        if (name == glsl)
            return channel;
    // An unknown input is kept in angle brackets, so it stays in the list, differs from the
    // channel names above and shows in the message.
    return "<" + name + ">";
}

// ---- The Metal text's own declarations ---------------------------------------------------------

// The members of `struct <name>` in the Metal text: type and name, each line "[alignas(16)]
// <type> <name>[ [[...]]];".
std::vector<std::pair<std::string, std::string>> MetalStructMembers(const std::string& code, const char* name)
{
    std::vector<std::pair<std::string, std::string>> members;
    // The opening must match exactly, line breaks included. A struct that is absent or laid out
    // differently gives no members, the same as an empty one.
    const std::string opening = std::string("struct ") + name + "\n{\n";
    const size_t begin = code.find(opening);
    if (begin == std::string::npos)
        return members;
    const size_t end = code.find("};", begin);
    std::istringstream lines(code.substr(begin + opening.size(),
                                         end == std::string::npos ? std::string::npos : end - begin - opening.size()));
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string type, member;
        words >> type;
        // "alignas(16) float4 _Color;" gives (float4, _Color). An attribute after the name is a
        // separate word and is never read.
        if (type.rfind("alignas(", 0) == 0)
            words >> type;
        words >> member;
        while (!member.empty() && (member.back() == ';'))
            member.pop_back();
        if (!type.empty() && !member.empty())
            members.emplace_back(type, member);
    }
    return members;
}

// The textures a Metal fragment program takes: "<type> <name> [[texture(N)]]", by N.
std::map<int, DeclaredTexture> MetalTextures(const std::string& code)
{
    std::map<int, DeclaredTexture> textures;
    const std::string marker = " [[texture(";
    for (size_t at = code.find(marker); at != std::string::npos; at = code.find(marker, at + marker.size()))
    {
        // Works backwards from the marker. In "texture2d<float> _MainTex [[texture(0)]]" the name
        // starts after the space before _MainTex, and the type after the separator before that.
        // The second search begins one character earlier than typeEnd, because typeEnd is itself a
        // separator and would end the search at once.
        size_t nameBegin = code.find_last_of(" \n(,", at - 1);
        nameBegin = nameBegin == std::string::npos ? 0 : nameBegin + 1;
        size_t typeEnd = nameBegin > 0 ? nameBegin - 1 : 0;
        size_t typeBegin = code.find_last_of(" \n(,", typeEnd > 0 ? typeEnd - 1 : 0);
        typeBegin = typeBegin == std::string::npos ? 0 : typeBegin + 1;
        const int unit = std::atoi(code.c_str() + at + marker.size());
        textures[unit] = {code.substr(nameBegin, at - nameBegin), code.compare(typeBegin, 11, "texturecube") == 0};
    }
    return textures;
}

std::string MetalTypeOf(const std::string& type)
{
    if (type == "mat4")
        return "float4x4";
    if (type == "vec4")
        return "float4";
    if (type == "vec3")
        return "float3";
    if (type == "vec2")
        return "float2";
    // "float" arrives here, as does any type not listed above, such as the vec1 of a vector with
    // width 1.
    return "float";
}

// ---- Comparison -------------------------------------------------------------------------------

std::string Listed(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return "(" + text + ")";
}

std::vector<std::string> ConstantList(const std::vector<DeclaredConstant>& constants)
{
    std::vector<std::string> list;
    for (const DeclaredConstant& c : constants)
        list.push_back(c.type + " " + c.name);
    return list;
}

std::vector<std::string> TextureList(const std::map<int, DeclaredTexture>& textures)
{
    std::vector<std::string> list;
    for (const auto& [unit, texture] : textures)
        list.push_back(texture.cube ? texture.name + " (cube)" : texture.name);
    return list;
}

// A Metal program's parameter lines against its own text: the constant buffer's rows, the
// inputs and the textures.
void CompareMetalWithItsParameters(const std::string& where, const SubProgramText& metal, bool vertex,
                                   std::vector<std::string>& problems)
{
    int offset = 0;
    for (const DeclaredConstant& c : metal.constants)
    {
        if (c.offset != offset)
            problems.push_back(where + " places " + c.name + " at " + std::to_string(c.offset) +
                               " but its row starts at " + std::to_string(offset));
        // A matrix takes four rows of 16 bytes and each other type one whole row, even a float. A
        // mat4 at 0, a vec4 at 64 and a float at 80 end at 96, the size the buffer must have.
        // Going on from the written offset means one misplaced constant is reported once, not
        // again for each that follows it.
        offset = c.offset + (c.type == "mat4" ? 64 : 16);
    }
    if (!metal.constants.empty() && metal.bufferSize != offset)
        problems.push_back(where + "'s constant buffer is " + std::to_string(metal.bufferSize) +
                           " bytes but its constants take " + std::to_string(offset));
    std::vector<std::string> declared, bound;
    for (const auto& [type, name] : MetalStructMembers(metal.code, "TalvoConstants"))
        declared.push_back(type + " " + name);
    for (const DeclaredConstant& c : metal.constants)
        bound.push_back(MetalTypeOf(c.type) + " " + c.name);
    if (declared != bound)
        problems.push_back(where + "'s text declares the constants " + Listed(declared) + " but its parameters bind " +
                           Listed(bound));
    if (vertex)
    {
        std::vector<std::string> members, channels;
        for (const auto& [type, name] : MetalStructMembers(metal.code, "TalvoVertexInput"))
            members.push_back(name);
        // ATTR numbers have to run from 0 without a gap. With ATTR0 and ATTR2, the second turn
        // expects 1, finds 2 and reports ATTR1; expected has already moved on, hence the - 1 in
        // the message.
        int expected = 0;
        for (const auto& [index, channel] : metal.bindings)
        {
            if (index != expected++)
                problems.push_back(where + " binds no input to ATTR" + std::to_string(expected - 1));
            // The Metal struct names the first set texcoord0, while a Bind line says texcoord.
            channels.push_back(channel == "texcoord" ? "texcoord0" : channel);
        }
        if (members != channels)
            problems.push_back(where + "'s text reads the inputs " + Listed(members) + " but its parameters bind " +
                               Listed(channels));
    }
    const std::vector<std::string> textTextures = TextureList(MetalTextures(metal.code));
    const std::vector<std::string> boundTextures = TextureList(metal.textures);
    if (textTextures != boundTextures)
        problems.push_back(where + "'s text takes the textures " + Listed(textTextures) + " but its parameters bind " +
                           Listed(boundTextures));
}

// The GLSL's stage (its lines under `defines`) against the Metal program of the stage.
void CompareStage(const std::string& where, const std::string& glsl, const SubProgramText& metal,
                  std::vector<std::string>& problems)
{
    // Uniforms are split by type: sampler types go to textures, everything else to constants. The
    // order of declaration has to follow the buffer order for constants and the rising units for
    // textures. "uniform samplerCube _Env;" becomes "_Env (cube)", the form TextureList gives.
    std::vector<std::string> constants, textures;
    for (const auto& [type, name] : GlslDeclarations(glsl, {"uniform"}))
    {
        if (type.rfind("sampler", 0) == 0)
            textures.push_back(type.rfind("samplerCube", 0) == 0 ? name + " (cube)" : name);
        else
            constants.push_back(type + " " + name);
    }
    const std::vector<std::string> metalConstants = ConstantList(metal.constants);
    const std::vector<std::string> metalTextures = TextureList(metal.textures);
    if (constants != metalConstants)
        problems.push_back(where + " declares the constants " + Listed(constants) + " but its Metal program has " +
                           Listed(metalConstants));
    if (textures != metalTextures)
        problems.push_back(where + " declares the textures " + Listed(textures) + " but its Metal program has " +
                           Listed(metalTextures));
}

// The keyword lists must be equal in order too: A, B does not find B, A. The result points into
// subs, so it is valid only while that vector is unchanged; it is null when nothing matches.
const SubProgramText* FindMetal(const std::vector<SubProgramText>& subs, const std::vector<std::string>& keywords)
{
    for (const SubProgramText& sub : subs)
        if (IsMetalProgramText(sub.code.data(), sub.code.size()) && sub.keywords == keywords)
            return &sub;
    return nullptr;
}
} // namespace

// An empty result means no difference was found. A text that cannot be split into programs gives a
// single message; a problem in one program is recorded and the others are still compared.
std::vector<std::string> CompareDevicePrograms(const std::string& shaderName, const std::string& text)
{
    std::vector<std::string> problems;
    std::vector<PassProgramTexts> passes;
    std::string unreadable;
    if (!ReadPasses(text, passes, unreadable))
        return {"'" + shaderName + "' cannot be read: " + unreadable};
    for (size_t pass = 0; pass < passes.size(); ++pass)
    {
        const std::string where = "pass " + std::to_string(pass) + " of '" + shaderName + "'";
        const PassProgramTexts& programs = passes[pass];
        std::set<std::vector<std::string>> glslSets;
        // GLSL is looked for only among the vertex sub-programs, since one GLSL text holds both
        // stages.
        for (const SubProgramText& sub : programs.vertex)
        {
            if (sub.code.empty() || IsMetalProgramText(sub.code.data(), sub.code.size()))
                continue;
            // Recorded before the checks that may skip ahead, so the Metal programs of this set
            // are not also reported as having no GLSL.
            glslSets.insert(sub.keywords);
            const std::string keyed = where + (sub.keywords.empty() ? "" : " " + Listed(sub.keywords));
            const SubProgramText* metalVertex = FindMetal(programs.vertex, sub.keywords);
            const SubProgramText* metalFragment = FindMetal(programs.fragment, sub.keywords);
            if (metalVertex == nullptr || metalFragment == nullptr)
            {
                problems.push_back(keyed + " has no Metal " + (metalVertex == nullptr ? "vertex" : "fragment") +
                                   " program");
                continue;
            }
            // The GLSL text defines its keywords itself, as the device compiles it.
            std::string vertex, fragment, unreadable;
            if (!GlslKeptLines(sub.code, {"VERTEX"}, vertex, unreadable) ||
                !GlslKeptLines(sub.code, {"FRAGMENT"}, fragment, unreadable))
            {
                problems.push_back(keyed + " has GLSL conditions the comparison cannot read: " + unreadable);
                continue;
            }
            // Attribute order in the GLSL has to match the rising ATTR numbers. Here texcoord
            // stays as it is, because ChannelOfGlslInput already uses the Bind spelling.
            std::vector<std::string> glslInputs, metalInputs;
            for (const auto& [type, name] : GlslDeclarations(vertex, {"attribute", "in"}))
                glslInputs.push_back(ChannelOfGlslInput(name));
            for (const auto& [index, channel] : metalVertex->bindings)
                metalInputs.push_back(channel);
            if (glslInputs != metalInputs)
                problems.push_back(keyed + " reads the inputs " + Listed(glslInputs) + " but its Metal program has " +
                                   Listed(metalInputs));
            CompareStage(keyed + "'s vertex stage", vertex, *metalVertex, problems);
            CompareStage(keyed + "'s fragment stage", fragment, *metalFragment, problems);
        }
        // The reverse direction: Metal programs are visited here even when no GLSL matches their
        // keywords, and each is compared with its own text in either case.
        for (const std::vector<SubProgramText>* subs : {&programs.vertex, &programs.fragment})
        {
            const bool vertex = subs == &programs.vertex;
            for (const SubProgramText& sub : *subs)
            {
                if (!IsMetalProgramText(sub.code.data(), sub.code.size()))
                    continue;
                const std::string keyed = where + (sub.keywords.empty() ? "" : " " + Listed(sub.keywords)) +
                                          "'s Metal " + (vertex ? "vertex" : "fragment") + " program";
                if (glslSets.count(sub.keywords) == 0)
                    problems.push_back(keyed + " has no GLSL program of its keywords");
                CompareMetalWithItsParameters(keyed, sub, vertex, problems);
            }
        }
    }
    return problems;
}
} // namespace Vantrel
