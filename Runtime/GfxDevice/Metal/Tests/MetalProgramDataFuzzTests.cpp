// The Metal program data's fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS) and a bounded run of mutated inputs, every one of which must make
// its program, bind it and draw without writing outside the constant ring's block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalProgramDataFuzzTarget.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Both sources name their function xlatMtlMain; the no-entry-point seed is made from a source
// without that name.
constexpr char kVertexCode[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                               "vertex float4 xlatMtlMain(uint id [[vertex_id]]) { return float4(0.0); }\n";
constexpr char kFragmentCode[] = "#include <metal_stdlib>\nusing namespace metal;\n"
                                 "fragment half4 xlatMtlMain() { return half4(1.0h); }\n";

// Lays out one fuzz input: the choices byte first, then the serialized program from offset 1.
// SeedsMakeProgramsAndDrawAndAreWritten skips that byte when it parses a blob, and the mutation
// test counts its words from offset 1, so a longer prefix means changing both.
std::vector<uint8_t> Input(uint8_t choices, const ParsedGpuProgram& program)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    WriteGpuProgramData(program, blob, nullptr);
    std::vector<uint8_t> input;
    input.reserve(1 + blob.size());
    input.push_back(choices);
    input.insert(input.end(), blob.begin(), blob.end());
    return input;
}

// Copies the source by its strlen, so the program's code holds no terminating zero and its size is
// exactly the text's length. Bindings, buffers and parameters are left for the caller to add.
ParsedGpuProgram Program(uint32_t type, const char* code)
{
    ParsedGpuProgram program;
    program.programType = type;
    program.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
    return program;
}

// Builds the named inputs that both tests share. Some describe consistent programs, others break
// one rule on purpose, so mutation starts close to the edge cases.
FuzzSeeds MetalProgramDataSeeds()
{
    FuzzSeeds seeds("Runtime/GfxDevice/Metal", "MetalProgramData");
    {
        ParsedGpuProgram vertex = Program(kGpuProgramMetalVS, kVertexCode);
        vertex.AddVertexChannelBinding(0, 12);
        vertex.AddVertexChannelBinding(2, 13);
        vertex.AddVertexChannelBinding(1, 14); // the normal, which the mesh lacks
        vertex.AddConstantBuffer("TalvoConstants", 80);
        // The matrix takes bytes 0 to 63 and _Color bytes 64 to 79, which fills the 80-byte buffer
        // exactly.
        vertex.AddMatrixParameter("glstate_matrix_mvp", 4, 0, 4);
        vertex.AddValueParameter("_Color", 4, 64, 0);
        seeds.Add("vertex-constants", Input(0x40, vertex));
    }
    {
        ParsedGpuProgram fragment = Program(kGpuProgramMetalFS, kFragmentCode);
        fragment.AddConstantBuffer("TalvoConstants", 48);
        fragment.AddValueParameter("_TextureSampleAdd", 4, 0, 0);
        fragment.AddValueParameter("_ClipRect", 4, 16, 0);
        // A single float at 32 ends at byte 36, so this 48-byte buffer has a tail that no
        // parameter covers.
        fragment.AddValueParameter("_UseClipRect", 1, 32, 0);
        fragment.AddTextureParameter("_MainTex", 0, 0, 2);
        fragment.AddTextureParameter("_SurfaceTex", 1, 1, 2);
        seeds.Add("fragment-textures", Input(0x41, fragment));
    }
    {
        ParsedGpuProgram values = Program(kGpuProgramMetalVS, kVertexCode);
        values.AddVertexChannelBinding(0, 12);
        values.AddConstantBuffer("TalvoConstants", 160);
        values.AddValueParameter("_Halves", 4, 0, 3);
        values.AddValueParameter("_Shorts", 4, 16, 4);
        values.AddValueParameter("_Flags", 4, 32, 2);
        values.AddValueParameter("_Counts", 4, 48, 1);
        // The offsets depend on the element size: sixteen half values take 32 bytes, 64 to 95, and
        // the float matrix after them takes 96 to 159, the end of the 160-byte buffer.
        values.AddMatrixParameter("_HalfMatrix", 4, 64, 4, 3);
        values.AddMatrixParameter("glstate_matrix_modelview0", 4, 96, 4);
        seeds.Add("every-data-type", Input(0x02, values));
    }
    {
        ParsedGpuProgram huge = Program(kGpuProgramMetalVS, kVertexCode);
        huge.AddConstantBuffer("TalvoConstants", 600000);
        // The value lies within its own buffer, 599984 + 16 = 600000, so it is the buffer's size
        // that is put to the test here, not the parameter's offset.
        huge.AddValueParameter("_Far", 4, 599984, 0);
        seeds.Add("buffer-past-the-ring", Input(0x10, huge));
    }
    {
        ParsedGpuProgram outside = Program(kGpuProgramMetalFS, kFragmentCode);
        outside.AddConstantBuffer("TalvoConstants", 64);
        // Four floats from byte 60 end at 76, and the matrix from 32 ends at 96. Both start inside
        // the 64-byte buffer and run past its end, which a check of the start offset alone would
        // let through.
        outside.AddValueParameter("_Across", 4, 60, 0);
        outside.AddMatrixParameter("glstate_matrix_mvp", 4, 32, 4);
        seeds.Add("values-outside-their-buffer", Input(0x21, outside));
    }
    {
        ParsedGpuProgram units = Program(kGpuProgramMetalFS, kFragmentCode);
        units.AddTextureParameter("_Far", 40, 40, 2);
        seeds.Add("texture-unit-outside-the-table", Input(0x01, units));
    }
    // The vertex function is called main0, so a lookup of xlatMtlMain finds nothing; the entry
    // must still return 0 for it.
    seeds.Add("no-entry-point", Input(0x00, Program(kGpuProgramMetalVS, "vertex float4 main0() {}")));
    seeds.Add("no-constants", Input(0x01, Program(kGpuProgramMetalFS, kFragmentCode)));
    return seeds;
}

TEST(MetalProgramDataFuzz, SeedsMakeProgramsAndDrawAndAreWritten)
{
    MetalProgramDataFuzzInitialize();
    const FuzzSeeds seeds = MetalProgramDataSeeds();
    for (const auto& seed : seeds.Get())
    {
        // Each seed reads back as a program blob.
        ParsedGpuProgram* read = ReadGpuProgramData(seed.second.data() + 1, seed.second.data() + seed.second.size());
        EXPECT_NE(read, nullptr) << seed.first;
        // The parsed program belongs to the test, which has to destroy it before the next seed.
        DestroyParsedGpuProgram(read);
        EXPECT_EQ(MetalProgramDataFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST(MetalProgramDataFuzz, MutatedBlobsNeverWriteOutsideTheRing)
{
    MetalProgramDataFuzzInitialize();
    const FuzzSeeds seeds = MetalProgramDataSeeds();
    // A fixed seed gives the same inputs on every run. The generator is carried from round to
    // round, so repeating a failed round means replaying the ones before it.
    std::mt19937 random(126);
    for (int round = 0; round < 600; ++round)
    {
        // Takes a copy, as the seeds are reused: 600 rounds over eight seeds give each one 75
        // turns.
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        // Change words of the blob (sizes, offsets, counts, types) rather than only bytes.
        for (int i = 0; i < 2; ++i)
        {
            // Picks a whole word after the choices byte. For 101 input bytes the index is 0 to 24,
            // so the last word starts at 97 and ends with the input. The blob must hold at least
            // four bytes, or the modulo would divide by zero.
            const size_t at = 1 + 4 * (random() % ((input.size() - 1) / 4));
            // Every third round writes full 32-bit values, which are mostly far out of range. The
            // others stay below 1024, where a size or offset is plausible enough to get past the
            // first checks.
            const uint32_t word = round % 3 == 0 ? static_cast<uint32_t>(random()) : static_cast<uint32_t>(random() % 1024);
            // The word starts one byte past a multiple of four, so it is copied rather than stored
            // through a uint32_t pointer.
            std::memcpy(input.data() + at, &word, 4);
        }
        // Every fourth round also cuts the input to between 1 byte and its full length, so the
        // choices byte is always kept while the blob may end anywhere, or be gone.
        if (round % 4 == 3)
            input.resize(1 + random() % input.size());
        EXPECT_EQ(MetalProgramDataFuzzOneInput(input.data(), input.size()), 0) << round;
    }
}
} // namespace
