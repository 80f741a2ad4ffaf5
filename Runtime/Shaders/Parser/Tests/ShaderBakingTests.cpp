/*
 * Bakes shader texts and checks both results: the rewritten text, in which each sub-program
 * carries the index of its entry, and the binary blob that holds the entries. The blob is decoded
 * by hand from its table, so these tests also pin its layout. The baked text is then parsed again
 * to show that text and blob agree on the indices. Texts that do not parse or already carry an
 * index have to be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
using Vantrel::BakeShaderPrograms;

// One decoded entry. The type and code are copies, while the program is a plain pointer that stays
// allocated until Destroy is called on the list.
struct Entry
{
    uint32_t type = 0;
    std::string code;
    ParsedGpuProgram* program = nullptr;
};

// The entries of a baked blob, each decoded; fails the test on a malformed table.
std::vector<Entry> Entries(const dynamic_array<uint8_t>& blob)
{
    std::vector<Entry> entries;
    uint32_t count = 0;
    EXPECT_GE(blob.size(), 4u);
    if (blob.size() < 4)
        return entries;
    // The blob opens with a 32-bit count, then one offset and size pair of 8 bytes per entry;
    // offsets run from the start of the blob. Entry 1 has its offset at byte 12 and its size at
    // byte 16.
    std::memcpy(&count, blob.data(), 4);
    EXPECT_LE(4 + size_t(count) * 8, blob.size());
    // The bound is tested again here because the expectation above does not stop the function: a
    // count too large for the blob ends the loop at the last whole pair.
    for (uint32_t i = 0; i < count && 4 + size_t(i + 1) * 8 <= blob.size(); ++i)
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        std::memcpy(&offset, blob.data() + 4 + i * 8, 4);
        std::memcpy(&size, blob.data() + 8 + i * 8, 4);
        EXPECT_LE(size_t(offset) + size, blob.size()) << i;
        Entry entry;
        entry.program = ReadGpuProgramData(blob.data() + offset, blob.data() + offset + size, &GetShaderKeywordIndex);
        EXPECT_NE(entry.program, nullptr) << i;
        if (entry.program != nullptr)
        {
            entry.type = entry.program->programType;
            entry.code.assign(entry.program->code.begin(), entry.program->code.end());
        }
        // An entry that failed to decode is still added, with a null program, so positions in the
        // list stay equal to blob indices.
        entries.push_back(entry);
    }
    return entries;
}

void Destroy(std::vector<Entry>& entries)
{
    for (Entry& entry : entries)
        DestroyParsedGpuProgram(entry.program);
    entries.clear();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Holds six sub-programs, two in the first pass and four in the second. The word also stands in a
// line comment, in a nested block comment and inside a code string, where it must not count, and
// once in lower case, where it must.
const char kTwoPasses[] =
    "Shader \"Test/Baked\" {\n"
    "// a comment naming SubProgram { is left alone\n"
    "SubShader {\n"
    " Pass { /* nested /* SubProgram { */ still a comment */\n"
    "  Program \"vp\" { SubProgram { \"#version 300 es\n#ifdef VERTEX\nvoid main(){}\n#endif\n\" } }\n"
    "  Program \"fp\" { SubProgram { \"\" } }\n"
    " }\n"
    " Pass {\n"
    "  Program \"vp\" {\n"
    "   subprogram \"gles3\" { \"  #version 310 es\nvoid main(){}\" }\n"
    "   SubProgram \"gles\" { Keywords { \"FOG_LINEAR\" } Bind \"vertex\" vertex Bind \"color\" color"
    " \"void main(){} // SubProgram { in code\" }\n"
    "  }\n"
    "  Program \"fp\" { SubProgram \"gles3\" { \"\" } SubProgram \"gles\" { \"\" } }\n"
    " }\n"
    "}\n"
    "}\n";
} // namespace

TEST(ShaderBaking, EverySubProgramGetsAnEntryOfTheTypeItsVersionNames)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    // The size leaves out the array's terminating zero, which is not part of the text.
    ASSERT_TRUE(BakeShaderPrograms(kTwoPasses, sizeof(kTwoPasses) - 1, baked, blob, error)) << error;
    // Comments and strings that spell the word are not sub-programs.
    EXPECT_EQ(Occurrences(baked, "GpuProgramIndex"), 6u) << baked;
    EXPECT_NE(baked.find("// a comment naming SubProgram { is left alone"), std::string::npos);

    std::vector<Entry> entries = Entries(blob);
    ASSERT_EQ(entries.size(), 6u);
    // In text order: entry 2 is typed by its "#version 310 es" despite the leading spaces, and
    // entry 3 has no version line. The empty fragment entries 4 and 5 follow the vertex program of
    // the same platform, giving GLES31 and GLES.
    const uint32_t types[] = {kGpuProgramGLES3, kGpuProgramGLES3, kGpuProgramGLES31, kGpuProgramGLES,
                              kGpuProgramGLES31, kGpuProgramGLES};
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].type, types[i]) << "entry " << i << ": an empty fragment program takes its pass's type";
    EXPECT_EQ(entries[0].code, "#version 300 es\n#ifdef VERTEX\nvoid main(){}\n#endif\n");
    EXPECT_EQ(entries[1].code, "");
    EXPECT_EQ(entries[3].code, "void main(){} // SubProgram { in code");

    // Keywords and channel bindings travel with the entry.
    ASSERT_NE(entries[3].program, nullptr);
    const int32_t fog = GetShaderKeywordIndex("FOG_LINEAR");
    ASSERT_GE(fog, 0);
    EXPECT_TRUE(entries[3].program->HasKeyword(fog));
    EXPECT_EQ(entries[3].program->vertexChannels[0], 0);
    EXPECT_NE(entries[3].program->boundRegisterMask, 0u);
    Destroy(entries);

    // The baked text parses to sub-programs naming those entries, the code kept beside.
    Vantrel::ShaderErrors errors;
    auto parse = Vantrel::ParseTree::ParseShaderSource(baked.data(), baked.size(), kGfxRendererNull, errors);
    ASSERT_NE(parse, nullptr);
    const auto& pass = static_cast<const Vantrel::ParseTree::ParserPass&>(*parse->subShaders[0]->passes[0]);
    ASSERT_NE(pass.programs[1], nullptr);
    // Slot 1 holds the "vp" block and slot 2 the "fp" block, so the indices follow the order in
    // the text.
    EXPECT_EQ(pass.programs[1]->subPrograms[0]->blobIndex, 0);
    EXPECT_EQ(pass.programs[2]->subPrograms[0]->blobIndex, 1);
}

TEST(ShaderBaking, RefusesTextsItCannotMatchToEntries)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The first text is one closing brace short; the second parses but already holds an index.
    const Case cases[] = {
        {"Shader \"X\" { SubShader { Pass { Program \"vp\" { SubProgram { \"a\" } } } }", "the shader does not parse"},
        {"Shader \"X\" { SubShader { Pass { Program \"vp\" { SubProgram { \"a\" GpuProgramIndex 7 } } } } }",
         "a sub-program carries an index of its own"},
    };
    for (const Case& each : cases)
    {
        std::string baked;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        std::string error;
        EXPECT_FALSE(BakeShaderPrograms(each.text, std::strlen(each.text), baked, blob, error)) << each.text;
        // Searching backwards from position 0 can match at the start alone, so this is a prefix
        // test and the message may go on with details.
        EXPECT_EQ(error.rfind(each.message, 0), 0u) << error;
    }

    // A shader without programs bakes to an empty table.
    const char plain[] = "Shader \"Plain\" { SubShader { Pass { Color (1,0,0,1) } } }";
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    ASSERT_TRUE(BakeShaderPrograms(plain, sizeof(plain) - 1, baked, blob, error)) << error;
    EXPECT_EQ(baked, plain);
    // Four bytes are the count by itself, with no pair after it.
    ASSERT_EQ(blob.size(), 4u);
    EXPECT_EQ(blob[0], 0);
}
