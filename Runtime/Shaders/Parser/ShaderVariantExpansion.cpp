/*
 * Expands a shader's source into its stored form, in which each sub-program is written once per
 * keyword set, with the set's define lines inserted into its program text. A reader first parses
 * the program blocks into templates that hold offsets into the source. The expansion then walks
 * those templates in order, copies the text between blocks unchanged and writes the variants in
 * place of each block's contents. GLSL variants go out as they are met, while Metal ones are held
 * back until the block ends and are then ordered to follow the GLSL keyword sets. A failure at any
 * step returns false with a message, and the output may then hold a partial result.
 */
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "Runtime/Shaders/Parser/ShaderBaking.h"

namespace Vantrel
{
namespace
{
bool IsWordChar(char c)
{
    // The cast matters: the character functions are undefined for negative values, which a plain
    // char can hold for bytes above 127.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Reads a shader file's program blocks. Positions only move forward, so the line of a
// position is counted from the last one asked for.
class TemplateReader
{
public:
    explicit TemplateReader(const std::string& text) : m_Text(text) {}

    bool Read(std::vector<ShaderTemplateProgram>& programs, std::string& error);

private:
    int32_t LineAt(size_t position)
    {
        // An error may point back to the start of the block or sub-program being read, behind the
        // last position counted. The count then starts over from the top of the text.
        if (position < m_LinePosition)
        {
            m_LinePosition = 0;
            m_Line = 1;
        }
        const size_t end = std::min(position, m_Text.size());
        m_Line += static_cast<int32_t>(std::count(m_Text.begin() + static_cast<std::ptrdiff_t>(m_LinePosition),
                                                  m_Text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
        m_LinePosition = end;
        return m_Line;
    }
    // Returns false so that a caller can record the message and leave in a single return
    // statement.
    bool Fail(size_t position, const std::string& message)
    {
        m_Error = "line " + std::to_string(LineAt(position)) + ": " + message;
        return false;
    }
    size_t SkipSpace(size_t at) const
    {
        while (at < m_Text.size() && IsSpace(m_Text[at]))
            ++at;
        return at;
    }
    // Past a comment starting at `at` (block comments nest, as the scanner reads them);
    // `at` itself when none starts there. npos for a block comment that never ends.
    size_t SkipComment(size_t at) const
    {
        // The position must not exceed the text's size, since compare throws beyond it; exactly at
        // the end it matches nothing. A line comment ends at its line break, which is left for the
        // caller to skip as white space.
        if (m_Text.compare(at, 2, "//") == 0)
        {
            const size_t end = m_Text.find('\n', at);
            return end == std::string::npos ? m_Text.size() : end;
        }
        if (m_Text.compare(at, 2, "/*") != 0)
            return at;
        int32_t depth = 0;
        while (at < m_Text.size())
        {
            if (m_Text.compare(at, 2, "/*") == 0)
            {
                ++depth;
                at += 2;
            }
            else if (m_Text.compare(at, 2, "*/") == 0)
            {
                at += 2;
                if (--depth == 0)
                    return at;
            }
            else
                ++at;
        }
        return std::string::npos;
    }
    // An unterminated comment yields the end of the text rather than npos, so the callers'
    // ordinary bounds test covers that case too.
    size_t SkipSpaceAndComments(size_t at) const
    {
        for (;;)
        {
            at = SkipSpace(at);
            const size_t past = SkipComment(at);
            if (past == at || past == std::string::npos)
                return past == std::string::npos ? m_Text.size() : at;
            at = past;
        }
    }
    // The shader language's words are not case-sensitive.
    bool WordAt(size_t at, const char* word) const
    {
        // The word passed in must be lower case, as only the text's side is lowered. Both
        // neighbours are tested, so "program" is not found inside "SubProgram" or "programs".
        const size_t length = std::strlen(word);
        if (at + length > m_Text.size() || (at > 0 && IsWordChar(m_Text[at - 1])))
            return false;
        for (size_t i = 0; i < length; ++i)
            if (std::tolower(static_cast<unsigned char>(m_Text[at + i])) != word[i])
                return false;
        return at + length == m_Text.size() || !IsWordChar(m_Text[at + length]);
    }
    // The closing quote of the string opening at `at`; false (with the message) without one.
    bool StringEnd(size_t at, size_t& end)
    {
        // There are no escapes: the next quote ends the string, even after a backslash.
        end = m_Text.find('"', at + 1);
        return end != std::string::npos || Fail(at, "a quoted text without its closing quote");
    }
    bool ReadProgram(size_t begin, size_t open, ShaderTemplateProgram& program);
    bool ReadSubProgram(size_t lead, size_t word, ShaderTemplateSubProgram& sub, size_t& end);
    bool ReadNameGroup(size_t& at, std::vector<std::string>& names);

    // Held by reference, so the source must outlive the reader.
    const std::string& m_Text;
    std::string m_Error;
    size_t m_LinePosition = 0;
    int32_t m_Line = 1;
    // What a named sub-program leaves for later ones to repeat: its items and where the code lies
    // within them. The offsets are relative to the items, not to the file, which is why they stay
    // valid in another sub-program.
    struct Named
    {
        std::string items;
        size_t codeBegin, codeEnd;
        bool hasCode;
    };
    // Kept for the whole read, so a name is unique across all blocks of the source and a block can
    // repeat a body from an earlier one. Names are matched with their case.
    std::map<std::string, Named> m_Bodies;
};

// Looks for the word "program", a quoted type and an opening brace, and hands each such block to
// ReadProgram. Other text is passed over without complaint. On failure the list may end with a
// half-filled block.
bool TemplateReader::Read(std::vector<ShaderTemplateProgram>& programs, std::string& error)
{
    programs.clear();
    size_t at = 0;
    while (at < m_Text.size())
    {
        const size_t past = SkipComment(at);
        if (past == std::string::npos)
            break; // an unterminated comment hides the rest, as it does from the scanner
        if (past != at)
        {
            at = past;
            continue;
        }
        const char c = m_Text[at];
        if (c == '"')
        {
            size_t end = 0;
            if (!StringEnd(at, end))
            {
                error = m_Error;
                return false;
            }
            // Quoted text is stepped over whole, so a "program" inside it does not start a block.
            at = end + 1;
            continue;
        }
        if (!IsWordChar(c))
        {
            ++at;
            continue;
        }
        const size_t word = at;
        while (at < m_Text.size() && IsWordChar(m_Text[at]))
            ++at;
        if (!WordAt(word, "program"))
            continue;
        size_t type = SkipSpaceAndComments(at);
        if (type >= m_Text.size() || m_Text[type] != '"')
            continue;
        size_t typeEnd = 0;
        if (!StringEnd(type, typeEnd))
        {
            error = m_Error;
            return false;
        }
        const size_t open = SkipSpaceAndComments(typeEnd + 1);
        if (open >= m_Text.size() || m_Text[open] != '{')
            continue;
        ShaderTemplateProgram& program = programs.emplace_back();
        program.type = m_Text.substr(type + 1, typeEnd - type - 1);
        if (!ReadProgram(word, open, program))
        {
            error = m_Error;
            return false;
        }
        at = program.close + 1;
    }
    return true;
}

// Reads sub-programs until the closing brace, where each call starts at the position the previous
// one left. The white space before each sub-program and before the closing brace is kept, since
// the expansion writes it out again.
bool TemplateReader::ReadProgram(size_t begin, size_t open, ShaderTemplateProgram& program)
{
    program.begin = begin;
    program.open = open;
    program.line = LineAt(begin);
    size_t at = open + 1;
    for (;;)
    {
        const size_t next = SkipSpace(at);
        if (next >= m_Text.size())
            return Fail(begin, "a program block without its closing brace");
        if (m_Text[next] == '}')
        {
            program.closingSpace = m_Text.substr(at, next - at);
            program.close = next;
            return true;
        }
        // The gap before a sub-program becomes its lead, which is repeated with each GLSL variant;
        // a comment there is therefore refused, not copied several times.
        if (!WordAt(next, "subprogram"))
            return Fail(next, SkipComment(next) != next
                                  ? "only white space may stand between the sub-programs of a program block"
                                  : "a program block holds sub-programs only");
        ShaderTemplateSubProgram& sub = program.subPrograms.emplace_back();
        // The position is passed twice: by value as the start of the lead, and by reference to
        // receive the end. The latter is written only after the lead has been taken.
        if (!ReadSubProgram(at, next, sub, at))
            return false;
    }
}

// On success the position moves past the closing brace; on failure it stays put. An empty pair of
// braces is accepted and adds no names, which is how a variant without keywords is spelled.
bool TemplateReader::ReadNameGroup(size_t& at, std::vector<std::string>& names)
{
    // `at` is at the opening brace.
    size_t i = at + 1;
    for (;;)
    {
        i = SkipSpace(i);
        if (i >= m_Text.size())
            return Fail(at, "a list of names without its closing brace");
        if (m_Text[i] == '}')
        {
            at = i + 1;
            return true;
        }
        if (m_Text[i] != '"')
            return Fail(i, "a list of names holds quoted names only");
        size_t end = 0;
        if (!StringEnd(i, end))
            return false;
        names.push_back(m_Text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
}

// Works in three steps: the header and its clauses, then a scan of the items to the matching
// brace, then the lookup or registration of a named body. The end is set only once the closing
// brace is found.
bool TemplateReader::ReadSubProgram(size_t lead, size_t word, ShaderTemplateSubProgram& sub, size_t& end)
{
    sub.lead = m_Text.substr(lead, word - lead);
    sub.line = LineAt(word);
    size_t open = SkipSpaceAndComments(word + std::strlen("subprogram"));
    if (open < m_Text.size() && m_Text[open] == '"')
    {
        size_t platformEnd = 0;
        if (!StringEnd(open, platformEnd))
            return false;
        open = SkipSpaceAndComments(platformEnd + 1);
    }
    if (open >= m_Text.size() || m_Text[open] != '{')
        return Fail(word, "a sub-program without its opening brace");
    // Everything between the word and the brace is kept verbatim, spaces included, so VariantText
    // can rebuild the header by putting it between the two.
    sub.platform = m_Text.substr(word + std::strlen("subprogram"), open - word - std::strlen("subprogram"));

    // The builder's clauses, before any item.
    size_t at = open + 1;
    bool keywords = false, defines = false;
    std::string bodyName;
    bool named = false;
    // The clauses may come in any order, each taken once. Anything else, including a clause
    // already seen, ends the loop and begins the items. The clauses are not part of the items, so
    // they do not reach the stored text.
    for (;;)
    {
        const size_t clause = SkipSpace(at);
        if (WordAt(clause, "keywords") && !keywords)
        {
            keywords = true;
            size_t group = SkipSpace(clause + std::strlen("keywords"));
            if (group >= m_Text.size() || m_Text[group] != '{')
                return Fail(clause, "Keywords without a set of names");
            // Each brace group is one variant: Keywords { } { "A" } { "A" "B" } gives three sets,
            // the first of them empty. The position stops right after the last group, leaving the
            // white space that follows to the items.
            while (group < m_Text.size() && m_Text[group] == '{')
            {
                std::vector<std::string>& set = sub.keywordSets.emplace_back();
                if (!ReadNameGroup(group, set))
                    return false;
                at = group;
                group = SkipSpace(group);
            }
        }
        else if (WordAt(clause, "defines") && !defines)
        {
            defines = true;
            size_t group = SkipSpace(clause + std::strlen("defines"));
            if (group >= m_Text.size() || m_Text[group] != '{')
                return Fail(clause, "Defines without a set of names");
            if (!ReadNameGroup(group, sub.defines))
                return false;
            at = group;
        }
        else if (WordAt(clause, "body") && !named)
        {
            named = true;
            const size_t name = SkipSpace(clause + std::strlen("body"));
            size_t nameEnd = 0;
            if (name >= m_Text.size() || m_Text[name] != '"')
                return Fail(clause, "Body without its quoted name");
            if (!StringEnd(name, nameEnd))
                return false;
            bodyName = m_Text.substr(name + 1, nameEnd - name - 1);
            at = nameEnd + 1;
        }
        else
            break;
    }
    // Without a Keywords clause there is one empty set, so the sub-program is still written once.
    if (sub.keywordSets.empty())
        sub.keywordSets.emplace_back();

    // The items, to the sub-program's closing brace: its text is the last quoted text
    // that stands as an item of its own (not the name of a binding or constant buffer,
    // nor inside a keyword list), as the grammar takes it.
    const size_t items = at;
    int32_t depth = 0;
    std::string previousWord;
    size_t close = std::string::npos;
    while (close == std::string::npos)
    {
        if (at >= m_Text.size())
            return Fail(word, "a sub-program without its closing brace");
        const char c = m_Text[at];
        const size_t past = SkipComment(at);
        if (past == std::string::npos)
            return Fail(at, "a comment without its end");
        if (past != at)
            at = past;
        else if (c == '"')
        {
            size_t stringEnd = 0;
            if (!StringEnd(at, stringEnd))
                return false;
            // A later match overwrites an earlier one, which makes the last text win. White space
            // and comments leave the previous word in place, so a name after "Bind" is recognised
            // across them; other punctuation clears it.
            if (depth == 0 && previousWord != "bind" && previousWord != "constbuffer" && previousWord != "bindcb")
            {
                // Offsets count from the start of the items and leave out the quotes: for items of
                // ' "abc" }' they are 2 and 5.
                sub.codeBegin = at + 1 - items;
                sub.codeEnd = stringEnd - items;
                sub.hasCode = true;
            }
            previousWord.clear();
            at = stringEnd + 1;
        }
        else if (IsWordChar(c))
        {
            const size_t wordBegin = at;
            while (at < m_Text.size() && IsWordChar(m_Text[at]))
                ++at;
            previousWord = m_Text.substr(wordBegin, at - wordBegin);
            for (char& letter : previousWord)
                letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        }
        else
        {
            // The brace that closes the sub-program is the one met at depth 0. With "{ } }" the
            // first closing brace takes the depth from 1 to 0, and the second ends the scan.
            if (c == '{')
                ++depth;
            else if (c == '}' && depth-- == 0)
                close = at;
            if (!IsSpace(c))
                previousWord.clear();
            ++at;
        }
    }
    // The closing brace is included, so a writer of the items must not add another.
    sub.items = m_Text.substr(items, close + 1 - items);
    end = close + 1;

    if (named)
    {
        // A named sub-program holding nothing but white space repeats an earlier body, while one
        // with items defines it. The repeat takes over only the items and code offsets and keeps
        // its own platform, keywords and defines.
        const bool empty = SkipSpace(items) == close;
        if (empty)
        {
            auto found = m_Bodies.find(bodyName);
            if (found == m_Bodies.end())
                return Fail(word, "Body \"" + bodyName + "\" repeats no earlier sub-program of that name");
            sub.items = found->second.items;
            sub.codeBegin = found->second.codeBegin;
            sub.codeEnd = found->second.codeEnd;
            sub.hasCode = found->second.hasCode;
        }
        else if (!m_Bodies.emplace(bodyName, Named{sub.items, sub.codeBegin, sub.codeEnd, sub.hasCode}).second)
            return Fail(word, "a second sub-program named \"" + bodyName + "\"");
    }
    // Decided after the body is resolved, so that a repeat is judged by the text it took over.
    if (sub.hasCode)
        sub.metal = IsMetalProgramText(sub.items.data() + sub.codeBegin, sub.codeEnd - sub.codeBegin);
    // Define lines are inserted into the program text, so without one they would have nowhere to
    // go.
    if (!sub.defines.empty() && !sub.hasCode)
        return Fail(word, "Defines for a sub-program without its text");
    return true;
}

// For A and B this gives ' Keywords { "A" "B" }'. An empty set gives no clause at all.
std::string KeywordsClause(const std::vector<std::string>& keywords)
{
    if (keywords.empty())
        return std::string();
    std::string clause = " Keywords {";
    for (const std::string& keyword : keywords)
        clause += " \"" + keyword + "\"";
    return clause + " }";
}

// Where a variant's define lines go in a text.
size_t DefineInsertionPoint(const std::string& code, bool metal)
{
    // For Metal the defines go after the line that includes the standard library, and after the
    // using line if it comes directly next. Without that include the search starts at the top of
    // the text.
    if (metal)
    {
        static const char kInclude[] = "#include <metal_stdlib>";
        static const char kUsing[] = "using namespace metal;\n";
        size_t at = code.find(kInclude);
        at = at == std::string::npos ? 0 : code.find('\n', at);
        at = at == std::string::npos ? code.size() : at + 1;
        if (code.compare(at, sizeof(kUsing) - 1, kUsing) == 0)
            at += sizeof(kUsing) - 1;
        return at;
    }
    // GLSL lets no statement precede "#version", so the defines go on the line after it: for
    // "#version 300 es\nvoid" that is offset 16. Text that does not begin with it takes them at
    // the very start.
    if (code.compare(0, 8, "#version") != 0)
        return 0;
    const size_t line = code.find('\n');
    return line == std::string::npos ? code.size() : line + 1;
}

// Appends to out unless the stored text would pass its limit.
bool AppendBounded(std::string& out, const std::string& piece, std::string& error)
{
    // Compares with the room left instead of adding the sizes, so the sum cannot overflow, and the
    // clamp keeps the subtraction from wrapping. A piece that exactly fills the room is accepted;
    // on refusal the output is unchanged.
    if (piece.size() > kMaxExpandedShaderBytes - std::min(out.size(), kMaxExpandedShaderBytes))
    {
        error = "the expanded shader would pass " + std::to_string(kMaxExpandedShaderBytes) + " bytes";
        return false;
    }
    out += piece;
    return true;
}

std::string VariantText(const ShaderTemplateSubProgram& sub, const std::vector<std::string>& keywords)
{
    std::string text = "SubProgram" + sub.platform + "{" + KeywordsClause(keywords);
    if (!sub.hasCode)
        return text + sub.items;
    // The text before and after the code is copied as it stands, and the tail brings the closing
    // brace with it.
    return text + sub.items.substr(0, sub.codeBegin) + CodeOfVariant(sub, keywords) + sub.items.substr(sub.codeEnd);
}
} // namespace

// The offsets in the result refer to this source, so they must be used with the same unchanged
// string.
bool ReadShaderTemplates(const std::string& source, std::vector<ShaderTemplateProgram>& programs, std::string& error)
{
    TemplateReader reader(source);
    return reader.Read(programs, error);
}

// Picks a variant's names in two groups: its own keywords that Defines lists, then the listed
// names that are in no keyword set and so apply to each variant. With Keywords { "A" } { "A" "B" }
// and Defines { "C" "B" }, the first set gives C and the second gives B, C.
std::vector<std::string> DefinesOfVariant(const ShaderTemplateSubProgram& subProgram,
                                          const std::vector<std::string>& keywords)
{
    std::vector<std::string> names;
    const auto defined = [&](const std::string& name)
    { return std::find(subProgram.defines.begin(), subProgram.defines.end(), name) != subProgram.defines.end(); };
    for (const std::string& keyword : keywords)
        if (defined(keyword) && std::find(names.begin(), names.end(), keyword) == names.end())
            names.push_back(keyword);
    for (const std::string& name : subProgram.defines)
    {
        bool keyword = false;
        for (const auto& set : subProgram.keywordSets)
            keyword = keyword || std::find(set.begin(), set.end(), name) != set.end();
        // A listed name that belongs only to other sets is left out here, which is what makes the
        // variants differ. Repeated names are added once, so no define line is doubled.
        if (!keyword && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

std::string CodeOfVariant(const ShaderTemplateSubProgram& subProgram, const std::vector<std::string>& keywords)
{
    std::string code = subProgram.hasCode ? subProgram.items.substr(subProgram.codeBegin,
                                                                    subProgram.codeEnd - subProgram.codeBegin)
                                          : std::string();
    const std::vector<std::string> names = DefinesOfVariant(subProgram, keywords);
    if (names.empty())
        return code;
    std::string lines;
    for (const std::string& name : names)
        lines += "#define " + name + " 1\n";
    size_t at = DefineInsertionPoint(code, subProgram.metal);
    // The insertion point can be the end of a line without a line break, as when "#version" is the
    // whole text. A break is added first, or the first define would be joined to that line.
    if (at > 0 && code[at - 1] != '\n')
    {
        code.insert(at, "\n");
        ++at;
    }
    code.insert(at, lines);
    return code;
}

bool ExpandShaderVariants(const std::string& source, std::string& stored, std::string& error)
{
    stored.clear();
    error.clear();
    std::vector<ShaderTemplateProgram> programs;
    if (!ReadShaderTemplates(source, programs, error))
        return false;
    // Marks how much of the source has been dealt with. Each block advances it past its closing
    // brace, so the next copy picks up the text in between.
    size_t copied = 0;
    for (const ShaderTemplateProgram& program : programs)
    {
        if (!AppendBounded(stored, source.substr(copied, program.open + 1 - copied), error))
            return false;
        // These lists point into the templates, which must not change while the block is being
        // written.
        std::vector<const std::vector<std::string>*> glslSets;
        struct MetalVariant
        {
            const ShaderTemplateSubProgram* sub;
            const std::vector<std::string>* keywords;
            size_t rank;
        };
        std::vector<MetalVariant> metal;
        for (const ShaderTemplateSubProgram& sub : program.subPrograms)
        {
            for (const std::vector<std::string>& keywords : sub.keywordSets)
            {
                if (sub.metal)
                {
                    metal.push_back({&sub, &keywords, 0});
                    continue;
                }
                // GLSL variants are written at once and Metal ones after the loop, so a later GLSL
                // sub-program would change places with the Metal ones before it. Such an order is
                // refused.
                if (!metal.empty())
                {
                    error = "line " + std::to_string(sub.line) +
                            ": a GLSL sub-program after the Metal ones of its block (the Metal ones come last)";
                    return false;
                }
                glslSets.push_back(&keywords);
                if (!AppendBounded(stored, sub.lead + VariantText(sub, keywords), error))
                    return false;
            }
        }
        // The Metal variants follow the GLSL ones' keyword sets; a set the GLSL lacks
        // keeps its place after them.
        for (MetalVariant& variant : metal)
        {
            // The rank is the index of the first equal GLSL set, or the number of sets when none
            // matches. The comparison respects order: { "A" "B" } does not match { "B" "A" }. With
            // GLSL sets { } and { "A" }, Metal sets { "A" }, { "B" }, { } rank 1, 2, 0 and are
            // written as { }, { "A" }, { "B" }.
            variant.rank = glslSets.size();
            for (size_t i = 0; i < glslSets.size() && variant.rank == glslSets.size(); ++i)
                if (*glslSets[i] == *variant.keywords)
                    variant.rank = i;
        }
        // The sort must be stable: several Metal programs of one keyword set share a rank and have
        // to keep their source order.
        std::stable_sort(metal.begin(), metal.end(),
                         [](const MetalVariant& a, const MetalVariant& b) { return a.rank < b.rank; });
        for (size_t i = 0; i < metal.size(); ++i)
        {
            // Metal variants get a uniform lead instead of their own. The first follows the
            // block's closing white space, and the others are set apart by a blank line.
            const std::string lead = (i == 0 ? program.closingSpace : std::string("\n")) + "\n        ";
            if (!AppendBounded(stored, lead + VariantText(*metal[i].sub, *metal[i].keywords), error))
                return false;
        }
        // The closing white space has already been used before the first Metal variant, so with
        // any present the brace simply goes on a new line.
        if (!AppendBounded(stored, metal.empty() ? program.closingSpace + "}" : std::string("\n}"), error))
            return false;
        copied = program.close + 1;
    }
    // The rest after the last block, or the whole source when it has no blocks; the size limit
    // applies either way.
    return AppendBounded(stored, source.substr(copied), error);
}

bool ReadShaderFileExpanded(const std::string& path, std::string& stored, std::string& error)
{
    // Binary mode keeps the bytes as they are on disk, with no translation of line endings on
    // Windows. If the file cannot be opened, the output string is left untouched.
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read the shader '" + path + "'";
        return false;
    }
    std::stringstream whole;
    whole << in.rdbuf();
    if (!ExpandShaderVariants(whole.str(), stored, error))
    {
        // Puts the path in front of the message, which otherwise gives at most a line number.
        error = "the shader '" + path + "': " + error;
        return false;
    }
    return true;
}
} // namespace Vantrel
