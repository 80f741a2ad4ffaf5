/*
 * Tests the reader and the writer of binary GPU program blobs. SampleBlob assembles the common
 * input with BlobBuilder, KeywordIndex and KeywordName translate between keyword names and mask
 * bits, and ExpectSamePrograms compares two parsed programs. The tests check the parsed parts, the
 * refusal of damaged input, the seed corpus and the way from a program to bytes and back. A
 * program that the reader returns belongs to the test, which frees it with
 * DestroyParsedGpuProgram.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
using Bytes = std::vector<uint8_t>;

struct BlobBuilder
{
    Bytes bytes;
    // Copies the value in the machine's own byte order and adds no padding, so a caller that
    // appended single bytes has to fill up to four before the next word.
    void Word(uint32_t value)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &value, 4);
    }
    // Stores the unpadded length, then the characters, then zeros until the whole blob is a
    // multiple of 4 long. "FOG_ON" takes 4 + 6 + 2 = 12 bytes, while the eight characters of
    // "$Globals" need no padding.
    void Text(const std::string& text)
    {
        Word(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
};

// The two usable indexes lie in different words of the keyword mask: 3 in the first, and 70 in the
// second as bit 70 - 64 = 6. Index 500 lies beyond both words and -1 stands for an unknown name.
int32_t KeywordIndex(const char* name)
{
    if (std::strcmp(name, "FOG_ON") == 0)
        return 3;
    if (std::strcmp(name, "SHADOWS") == 0)
        return 70;
    if (std::strcmp(name, "TOO_HIGH") == 0)
        return 500;
    return -1;
}

// A program of type 5 with two keywords, 6 code bytes, two channel bindings, a global
// constant buffer and a named one, and one binding of each kind.
Bytes SampleBlob(int32_t targetRegister = 3)
{
    BlobBuilder b;
    b.Word(kGpuProgramDataMagic);
    b.Word(5);
    b.Word(0);
    b.Word(0);
    b.Word(0);
    // The keyword count, which has to match the names that follow. The third name maps to 500, and
    // the blob must still parse without it.
    b.Word(3);
    b.Text("FOG_ON");
    b.Text("SHADOWS");
    b.Text("TOO_HIGH");
    b.Word(6);
    for (uint8_t i = 0; i < 6; ++i)
        b.bytes.push_back(i + 1);
    // The code length above stays 6; these two zeros only bring the code to 8 bytes so that the
    // next word is aligned.
    b.bytes.push_back(0);
    b.bytes.push_back(0);
    // The starting mask of used source channels, then the number of bindings, each a source
    // channel and a target register. The first binds source 0 to targetRegister, the second names
    // source 2 with target -1.
    b.Word(0x100);
    b.Word(2);
    b.Word(0);
    b.Word(static_cast<uint32_t>(targetRegister));
    b.Word(2);
    b.Word(0xFFFFFFFFu);
    // The number of constant buffers. Each has a name, a size and a parameter count before its
    // parameters, and the reader turns the first one's parameters into global ones.
    b.Word(2);
    b.Text("$Globals");
    b.Word(64);
    b.Word(2);
    b.Text("_Color");
    // The third word is the data type and the last the index, so _Color gets index 16 here and
    // _Tint below gets data type 3.
    for (uint32_t w : {1u, 0u, 0u, 0u, 9u, 16u})
        b.Word(w);
    b.Text("_Matrix");
    for (uint32_t w : {4u, 4u, 0u, 1u, 9u, 32u})
        b.Word(w);
    b.Text("PerDraw");
    b.Word(80);
    b.Word(1);
    b.Text("_Tint");
    for (uint32_t w : {1u, 0u, 3u, 0u, 0u, 0u})
        b.Word(w);
    // The number of bindings. Each is a name and three words, the first of which selects the kind:
    // 0 is a texture, 1 a constant buffer and 2 a buffer.
    b.Word(4);
    b.Text("_MainTex");
    b.Word(0);
    b.Word(2);
    // Two values in one word: the low byte gives sampler 5, and the one-bits above it read as
    // dimension -1.
    b.Word(0xFFFFFF05u);
    b.Text("PerDraw");
    b.Word(1);
    b.Word(1);
    b.Word(0);
    b.Text("_Buffer");
    b.Word(2);
    b.Word(4);
    b.Word(0);
    b.Text("_Ignored");
    // No kind has this number. The blob still has to parse, and the lists checked in the first
    // test hold one entry each, without _Ignored.
    b.Word(9);
    b.Word(0);
    b.Word(0);
    return b.bytes;
}
} // namespace

TEST(GpuProgramDataTest, ParsesEveryPartOfTheBlob)
{
    const Bytes blob = SampleBlob();
    EXPECT_EQ(PeekGpuProgramType(blob.data(), blob.data() + blob.size()), 5u);
    ParsedGpuProgram* program = ReadGpuProgramData(blob.data(), blob.data() + blob.size(), &KeywordIndex);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->programType, 5u);
    EXPECT_EQ(program->blobIndex, -1);
    EXPECT_TRUE(program->HasKeyword(3));
    EXPECT_TRUE(program->HasKeyword(70));
    // Comparing the whole word also shows that TOO_HIGH left no stray bit in it.
    EXPECT_EQ(program->keywordMask[1], uint64_t(1) << 6);
    ASSERT_EQ(program->code.size(), 6u);
    EXPECT_EQ(program->code[5], 6);
    // Register 3 takes its data from source channel 0, and a register without a source holds -1.
    EXPECT_EQ(program->vertexChannels[3], 0);
    EXPECT_EQ(program->vertexChannels[0], -1);
    EXPECT_EQ(program->boundRegisterMask, 1u << 3);
    // 0x100 comes from the blob itself; 1 and 4 are the bits of source channels 0 and 2. Channel 2
    // counts as used although it has no register.
    EXPECT_EQ(program->usedSourceChannelMask, 0x100u | 1u | 4u);
    // The first constant buffer's parameters are global.
    ASSERT_EQ(program->globalValues.size(), 1u);
    EXPECT_STREQ(program->globalValues[0].name.c_str(), "_Color");
    EXPECT_EQ(program->globalValues[0].index, 16);
    ASSERT_EQ(program->globalMatrices.size(), 1u);
    EXPECT_EQ(program->globalMatrices[0].columnCount, 4);
    EXPECT_EQ(program->globalMatrices[0].index, 32);
    ASSERT_EQ(program->constantBuffers.size(), 1u);
    EXPECT_STREQ(program->constantBuffers[0].name.c_str(), "PerDraw");
    EXPECT_EQ(program->constantBuffers[0].size, 80);
    ASSERT_EQ(program->constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(program->constantBuffers[0].values[0].dataType, 3);
    ASSERT_EQ(program->textures.size(), 1u);
    EXPECT_EQ(program->textures[0].sampler, 5);
    EXPECT_EQ(program->textures[0].dimension, -1);
    EXPECT_EQ(program->textures[0].index, 2);
    ASSERT_EQ(program->constantBufferBindings.size(), 1u);
    EXPECT_EQ(program->constantBufferBindings[0].index, 1);
    ASSERT_EQ(program->buffers.size(), 1u);
    EXPECT_STREQ(program->buffers[0].name.c_str(), "_Buffer");
    DestroyParsedGpuProgram(program);
}

TEST(GpuProgramDataTest, MalformedBlobsYieldNothing)
{
    const Bytes blob = SampleBlob();
    // Every truncation fails without reading past the end (sanitizers watch).
    for (size_t size = 0; size < blob.size(); ++size)
    {
        // A copy of exactly the cut length, so that a read past the end leaves the allocation and
        // a sanitizer can notice it. A shorter range over the full blob would hide such a read.
        Bytes cut(blob.begin(), blob.begin() + size);
        EXPECT_EQ(ReadGpuProgramData(cut.data(), cut.data() + cut.size(), &KeywordIndex), nullptr) << size;
    }
    // A register outside the 28-entry table is refused, as is a wrong magic.
    for (int32_t target : {28, -2, 1000})
    {
        // 28 is the first index past the table and -2 the first value below the permitted -1.
        const Bytes bad = SampleBlob(target);
        EXPECT_EQ(ReadGpuProgramData(bad.data(), bad.data() + bad.size(), &KeywordIndex), nullptr) << target;
    }
    Bytes wrongMagic = blob;
    wrongMagic[0] ^= 1;
    EXPECT_EQ(ReadGpuProgramData(wrongMagic.data(), wrongMagic.data() + wrongMagic.size()), nullptr);
    // A code length beyond the blob.
    Bytes longCode = blob;
    // Six words reach through the keyword count (24 bytes), then each of the three names takes 4
    // bytes of length and 8 of padded text, so the code length is at 60. A change to the start of
    // SampleBlob has to be followed here, or the test damages another field.
    const size_t codeLengthAt = 24 + 4 + 8 + 4 + 8 + 4 + 8;
    // Still positive as a signed 32-bit number, so a check for negative lengths would not catch
    // it; the length has to be compared with the bytes left.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(longCode.data() + codeLengthAt, &huge, 4);
    EXPECT_EQ(ReadGpuProgramData(longCode.data(), longCode.data() + longCode.size()), nullptr);
    // Target -1 only marks the source channel.
    const Bytes unbound = SampleBlob(-1);
    ParsedGpuProgram* program = ReadGpuProgramData(unbound.data(), unbound.data() + unbound.size());
    ASSERT_NE(program, nullptr);
    // Both bindings now have target -1, so no register bit is set, while source channel 0 still
    // sets bit 0 of the other mask.
    EXPECT_EQ(program->boundRegisterMask, 0u);
    EXPECT_EQ(program->usedSourceChannelMask & 1u, 1u);
    DestroyParsedGpuProgram(program);
}

TEST(GpuProgramDataTest, PeekAndAlignedStrings)
{
    // Room for the magic and three of the type's four bytes. Peek answers 0 instead of forming a
    // type from a partial word.
    Bytes seven = {0, 0, 0, 0, 5, 0, 0};
    std::memcpy(seven.data(), &kGpuProgramDataMagic, 4);
    EXPECT_EQ(PeekGpuProgramType(seven.data(), seven.data() + seven.size()), 0u);

    BlobBuilder b;
    b.Text("abcde");
    // 4 bytes of length, 5 characters and 3 zeros.
    EXPECT_EQ(b.bytes.size(), 12u);
    const uint8_t* cursor = b.bytes.data();
    EngineString text;
    ASSERT_TRUE(ReadAlignedString(cursor, b.bytes.data() + b.bytes.size(), text));
    EXPECT_STREQ(text.c_str(), "abcde");
    EXPECT_EQ(cursor, b.bytes.data() + 12);
    // The successful read moved the cursor past the padding, so it goes back to the start for the
    // failing reads.
    cursor = b.bytes.data();
    // Eleven bytes hold all five characters but lack the last padding byte, which is enough to
    // fail. Three bytes do not even hold the length.
    EXPECT_FALSE(ReadAlignedString(cursor, b.bytes.data() + 11, text));
    EXPECT_FALSE(ReadAlignedString(cursor, b.bytes.data() + 3, text));
}

// The seed corpus of the GPU program fuzz entry (Tests/Fuzz/Corpus/GpuProgram;
// rewritten with TALVO_WRITE_FUZZ_SEEDS).
TEST(GpuProgramDataTest, SeedCorpusParsesAndIsWritten)
{
    FuzzSeeds seeds("Runtime/Serialize/SerializedFile", "GpuProgram");
    const Bytes blob = SampleBlob();
    // Parsed before it is added, so that the corpus is given a blob the reader accepts.
    ParsedGpuProgram* program = ReadGpuProgramData(blob.data(), blob.data() + blob.size(), &KeywordIndex);
    ASSERT_NE(program, nullptr);
    DestroyParsedGpuProgram(program);
    seeds.Add("sample", blob);
    EXPECT_TRUE(seeds.WriteIfAsked());
}

namespace
{
// The reverse of KeywordIndex for the two bits that can be set from the sample. Null tells the
// writer that a bit has no name, and the keyword is then left out.
const char* KeywordName(int32_t index)
{
    switch (index)
    {
    case 3: return "FOG_ON";
    case 70: return "SHADOWS";
    default: return nullptr;
    }
}

void ExpectSamePrograms(const ParsedGpuProgram& a, const ParsedGpuProgram& b)
{
    EXPECT_EQ(a.programType, b.programType);
    EXPECT_EQ(a.keywordMask[0], b.keywordMask[0]);
    EXPECT_EQ(a.keywordMask[1], b.keywordMask[1]);
    EXPECT_EQ(std::string(a.code.begin(), a.code.end()), std::string(b.code.begin(), b.code.end()));
    EXPECT_EQ(a.boundRegisterMask, b.boundRegisterMask);
    EXPECT_EQ(a.usedSourceChannelMask, b.usedSourceChannelMask);
    for (int i = 0; i < ParsedGpuProgram::kVertexRegisterCount; ++i)
        EXPECT_EQ(a.vertexChannels[i], b.vertexChannels[i]) << i;
    // Lists are compared as text, so that a failed check prints the parameters themselves.
    auto values = [](const dynamic_array<ParsedGpuProgram::ValueParameter>& list) {
        std::vector<std::string> out;
        for (const auto& v : list)
            out.push_back(std::string(v.name.c_str()) + "/" + std::to_string(v.rowCount) + "/" +
                          std::to_string(v.index) + "/" + std::to_string(v.dataType));
        return out;
    };
    // The sample's matrix becomes "_Matrix/4x4@32".
    auto matrices = [](const dynamic_array<ParsedGpuProgram::MatrixParameter>& list) {
        std::vector<std::string> out;
        for (const auto& m : list)
            out.push_back(std::string(m.name.c_str()) + "/" + std::to_string(m.rowCount) + "x" +
                          std::to_string(m.columnCount) + "@" + std::to_string(m.index));
        return out;
    };
    EXPECT_EQ(values(a.globalValues), values(b.globalValues));
    EXPECT_EQ(matrices(a.globalMatrices), matrices(b.globalMatrices));
    // The sizes have to agree before the loop indexes both lists. A failed ASSERT returns from
    // this function only, so the caller still goes on to free its programs.
    ASSERT_EQ(a.constantBuffers.size(), b.constantBuffers.size());
    for (size_t i = 0; i < a.constantBuffers.size(); ++i)
    {
        EXPECT_STREQ(a.constantBuffers[i].name.c_str(), b.constantBuffers[i].name.c_str());
        EXPECT_EQ(a.constantBuffers[i].size, b.constantBuffers[i].size);
        EXPECT_EQ(values(a.constantBuffers[i].values), values(b.constantBuffers[i].values));
        EXPECT_EQ(matrices(a.constantBuffers[i].matrices), matrices(b.constantBuffers[i].matrices));
    }
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (size_t i = 0; i < a.textures.size(); ++i)
    {
        EXPECT_STREQ(a.textures[i].name.c_str(), b.textures[i].name.c_str());
        EXPECT_EQ(a.textures[i].index, b.textures[i].index);
        EXPECT_EQ(a.textures[i].sampler, b.textures[i].sampler);
        EXPECT_EQ(a.textures[i].dimension, b.textures[i].dimension);
    }
    ASSERT_EQ(a.constantBufferBindings.size(), b.constantBufferBindings.size());
    ASSERT_EQ(a.buffers.size(), b.buffers.size());
    for (size_t i = 0; i < a.buffers.size(); ++i)
        EXPECT_EQ(a.buffers[i].index, b.buffers[i].index);
}
} // namespace

TEST(GpuProgramDataTest, WrittenBlobReadsBackTheSameProgram)
{
    // A program read from a blob survives writing and reading again unchanged.
    const Bytes blob = SampleBlob();
    ParsedGpuProgram* first = ReadGpuProgramData(blob.data(), blob.data() + blob.size(), &KeywordIndex);
    ASSERT_NE(first, nullptr);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteGpuProgramData(*first, written, &KeywordName);
    EXPECT_EQ(written.size() % 4, 0u);
    EXPECT_EQ(PeekGpuProgramType(written.data(), written.data() + written.size()), 5u);
    ParsedGpuProgram* second = ReadGpuProgramData(written.data(), written.data() + written.size(), &KeywordIndex);
    ASSERT_NE(second, nullptr);
    // Programs are compared and not bytes: TOO_HIGH and _Ignored were dropped by the first read,
    // so the written blob cannot match the sample.
    ExpectSamePrograms(*first, *second);
    DestroyParsedGpuProgram(second);
    DestroyParsedGpuProgram(first);

    // A program built in memory: odd code length, a texture of any dimension, a register
    // bound next to a channel used without one, a keyword with no name.
    ParsedGpuProgram built;
    built.programType = 4;
    const char code[] = "#version 300 es\nvoid main(){}";
    // Leaves out the terminating zero of the literal: 30 bytes in the array give 29 bytes of code.
    built.code.assign(code, code + sizeof(code) - 1);
    built.keywordMask[0] = (uint64_t(1) << 3) | (uint64_t(1) << 9);
    ASSERT_TRUE(built.AddVertexChannelBinding(3, 5));
    ASSERT_TRUE(built.AddVertexChannelBinding(7, -1));
    built.AddValueParameter(EngineString("_Tint"), 1, 0, 0);
    built.AddMatrixParameter(EngineString("_M"), 4, 16, 4);
    built.AddTextureParameter(EngineString("_MainTex"), 1, 2, -1);
    built.AddTextureParameter(EngineString("_Cube"), 2, 3, 4);
    // The parameter calls name no buffer, so their order matters: _Tint and _M come before any
    // constant buffer exists, _InBlock after Block has been added.
    built.AddConstantBuffer(EngineString("Block"), 48);
    built.AddValueParameter(EngineString("_InBlock"), 2, 16, 1);
    built.AddConstantBufferBinding(EngineString("Block"), 1);
    built.AddBufferParameter(EngineString("_Buf"), 6);
    written.clear();
    WriteGpuProgramData(built, written, &KeywordName);
    ParsedGpuProgram* read = ReadGpuProgramData(written.data(), written.data() + written.size(), &KeywordIndex);
    ASSERT_NE(read, nullptr);
    built.keywordMask[0] = uint64_t(1) << 3; // keyword 9 has no name and so no bit
    ExpectSamePrograms(built, *read);
    DestroyParsedGpuProgram(read);

    // Without a name table no keyword is written.
    written.clear();
    WriteGpuProgramData(built, written, nullptr);
    read = ReadGpuProgramData(written.data(), written.data() + written.size(), &KeywordIndex);
    ASSERT_NE(read, nullptr);
    // Bit 3 is still set in built, so the zero comes from the missing name table and not from an
    // empty mask.
    EXPECT_EQ(read->keywordMask[0], 0u);
    DestroyParsedGpuProgram(read);
}
