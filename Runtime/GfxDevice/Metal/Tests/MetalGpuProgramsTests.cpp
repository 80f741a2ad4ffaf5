// GPU programs from Metal shader text: the entry point, compile errors, the layouts the ring
// can hold, the program's stage bookkeeping on the device, and the half-float conversion
// its half constants go through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/GpuProgram.h"

namespace
{
// Adds nothing to the device fixture; a type of its own gives these tests their own suite name.
class MetalGpuPrograms : public MetalDeviceTest
{
};

// The function has to be called xlatMtlMain, since that is the entry point a program looks up
// after compiling.
constexpr const char* kVertexText = "#include <metal_stdlib>\nusing namespace metal;\n"
                                    "vertex float4 xlatMtlMain(uint id [[vertex_id]]) { return float4(0.0); }\n";

TEST_F(MetalGpuPrograms, TheEntryPointIsFoundInTheCompiledText)
{
    GpuProgramMetal* vertex = Program(kGpuProgramMetalVS, kVertexText);
    GpuProgramMetal* fragment = Program(kGpuProgramMetalFS, "fragment half4 xlatMtlMain() { return half4(1.0h); }");
    ASSERT_NE(vertex->GetFunction(), nullptr);
    EXPECT_EQ("xlatMtlMain", vertex->GetFunction()->Name());
    EXPECT_TRUE(vertex->IsSupported());
    EXPECT_EQ(1, vertex->GetKind());
    EXPECT_EQ(1, vertex->GetProgramKind());
    EXPECT_EQ(kShaderVertex, vertex->GetStage());
    EXPECT_EQ(2, fragment->GetKind());
    EXPECT_EQ(kShaderFragment, fragment->GetStage());
    EXPECT_TRUE(fragment->IsSupported());
    EXPECT_EQ(Console().find("Metal:"), std::string::npos) << Console();
    // The factory makes nothing of other types.
    GpuProgramCreateOutput output;
    // The text is the one accepted above for a vertex program, so only the program type can be the
    // cause of the null result.
    EXPECT_EQ(nullptr, CreateGpuProgramMetal(kGpuProgramGLES3, kVertexText, output));
}

TEST_F(MetalGpuPrograms, AMissingEntryPointIsLoggedAndFails)
{
    Console().clear();
    // This text compiles but names its function differently, which separates a failed lookup from
    // a failed compile.
    GpuProgramMetal* program = Program(kGpuProgramMetalVS, "vertex float4 vertexMain() { return float4(0.0); }");
    EXPECT_EQ(nullptr, program->GetFunction());
    EXPECT_FALSE(program->IsSupported());
    EXPECT_TRUE(program->HasFailed());
    EXPECT_EQ("Metal: Failed to get shader entry point 'xlatMtlMain'\n", Console());
}

TEST_F(MetalGpuPrograms, ACompileErrorPrintsTheErrorAndTheWholeSource)
{
    mtl::Device::SetLibraryCompilesFail(true);
    Console().clear();
    GpuProgramMetal* program = Program(kGpuProgramMetalFS, kVertexText);
    EXPECT_FALSE(program->IsSupported());
    // A failed compile logs twice: first the error with its reason and the source, then the entry
    // point that could not be found in the missing library.
    EXPECT_EQ(std::string("Compilation failed\ncompiler unavailable\n\n") + kVertexText +
                  "\nMetal: Failed to get shader entry point 'xlatMtlMain'\n",
              Console());
    // Empty text fails to compile as well.
    mtl::Device::SetLibraryCompilesFail(false);
    Console().clear();
    // Compiles are allowed again here, so the failure comes from the empty text itself.
    EXPECT_FALSE(Program(kGpuProgramMetalVS, "")->IsSupported());
    // Finding the text at position 0 means that nothing was logged ahead of it.
    EXPECT_EQ(0u, Console().find("Compilation failed\nempty source\n\n")) << Console();
}

TEST_F(MetalGpuPrograms, LayoutsTheRingCannotHoldAreRefused)
{
    struct Case
    {
        const char* what;
        int32_t size;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*fill)(GpuProgramParameters&);
        bool fits;
    };
    // A value must start at 0 or later and end within the buffer, with the end itself allowed.
    // Four floats at 52 reach 68 and miss 64, while four halves at 48 end at exactly 56. One float
    // at -4 would end at 0, so the start needs its own check. The 4x4 matrix at 16 reaches 80. The
    // buffer limit is inclusive at 524288, and texture and sampler units run from 0 to 31.
    const Case cases[] = {
        {"an empty buffer", 0, [](GpuProgramParameters&) {}, true},
        {"values inside", 64,
         [](GpuProgramParameters& p)
         {
             // Four floats at offset 48 take 16 bytes and end at 64, which is exactly the buffer
             // size.
             p.AddVectorParam("_A", 48, 0, 4, 0, nullptr);
             p.AddMatrixParam("_M", 0, 0, 4, 3, 0, nullptr);
         },
         true},
        {"the largest buffer", 524288, [](GpuProgramParameters&) {}, true},
        {"a buffer past the ring's", 524289, [](GpuProgramParameters&) {}, false},
        {"a vector reaching past the end", 64, [](GpuProgramParameters& p) { p.AddVectorParam("_A", 52, 0, 4, 0, nullptr); },
         false},
        {"a negative offset", 64, [](GpuProgramParameters& p) { p.AddVectorParam("_A", -4, 0, 1, 0, nullptr); }, false},
        {"half values fit where floats would not", 56,
         [](GpuProgramParameters& p) { p.AddVectorParam("_A", 48, 3, 4, 0, nullptr); }, true},
        {"an unknown data type", 64, [](GpuProgramParameters& p) { p.AddVectorParam("_A", 0, 9, 4, 0, nullptr); },
         false},
        {"a built-in matrix past the end", 64,
         [](GpuProgramParameters& p) { p.AddMatrixParam("glstate_matrix_mvp", 16, 0, 4, 4, 0, nullptr); }, false},
        {"a global value", 64, [](GpuProgramParameters& p) { p.AddVectorParam("_A", 0, 0, 4, -1, nullptr); }, false},
        {"a texture unit outside the table", 0,
         [](GpuProgramParameters& p) { p.AddTextureParam("_T", 32, 0, kTexDim2D, nullptr); }, false},
        {"a sampler outside the table", 0,
         [](GpuProgramParameters& p) { p.AddTextureParam("_T", 0, -1, kTexDim2D, nullptr); }, false},
        {"a texture inside", 0, [](GpuProgramParameters& p) { p.AddTextureParam("_T", 31, 31, kTexDim2D, nullptr); },
         true},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new layout, because fill adds to what a layout already holds.
        GpuProgramParameters& layout = Layout(c.size);
        c.fill(layout);
        EXPECT_EQ(c.fits, CheckMetalParameterLayout(layout).empty()) << c.what;
        GpuProgramMetal* program = Program(kGpuProgramMetalVS, kVertexText);
        program->SetParameterLayout(&layout);
        // The console is cleared after the layout is set, so the refusal searched for below has to
        // be logged by IsSupported itself.
        Console().clear();
        EXPECT_EQ(c.fits, program->IsSupported()) << c.what;
        // Comparing with fits tests both directions: a good layout must log no refusal, and a bad
        // one must log it.
        EXPECT_EQ(c.fits, Console().find("refused") == std::string::npos) << c.what << ": " << Console();
    }
}

TEST_F(MetalGpuPrograms, ARefusedProgramIsNotBoundAndWritesNothing)
{
    m_Device->BeginMetalFrame(nullptr, nullptr);
    GpuProgramParameters& outside = Layout(16);
    // Four floats at offset 12 end at 28, past the 16 bytes of the layout, so the vertex program
    // is refused.
    outside.AddVectorParam("_A", 12, 0, 4, 0, nullptr);
    GpuProgramMetal* vertex = Program(kGpuProgramMetalVS, kVertexText);
    // The bare entry point name is text enough for the layer's compiler, which keeps the fragment
    // side valid while the vertex side is refused.
    UsePrograms(vertex, &outside, Program(kGpuProgramMetalFS, "xlatMtlMain"), &Layout(0));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    // A refused program must not reserve room in the ring, or constants would be written for a
    // stage that is not bound.
    EXPECT_EQ(0, m_Device->GetConstantRing().StageSize(kShaderVertex));
    // The pass is ended first, so that no encoder is open when the frame gives up its command
    // buffer.
    m_Device->EndRenderPass();
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}

TEST_F(MetalGpuPrograms, NamesActiveStagesAndDestructionOnTheDevice)
{
    m_Device->BeginMetalFrame(nullptr, nullptr);
    GpuProgramMetal* vertex = Program(kGpuProgramMetalVS, kVertexText);
    GpuProgramMetal* fragment = Program(kGpuProgramMetalFS, "xlatMtlMain");
    m_Device->SetGpuProgramName(fragment, "UI/Default/Default");
    EXPECT_EQ("UI/Default/Default", fragment->GetLabel());
    UsePrograms(vertex, &Layout(0), fragment, &Layout(0));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderGeometry));
    // A value cast from outside the usual stages has to read as inactive.
    EXPECT_FALSE(m_Device->IsShaderActive(static_cast<ShaderType>(7)));
    m_Device->DestroySubProgram(nullptr);
    // The program leaves the fixture's list before it is destroyed, so the list never holds a
    // dangling pointer.
    m_Programs.erase(std::find(m_Programs.begin(), m_Programs.end(), fragment));
    m_Device->DestroyGpuProgram(fragment);
    // Destroying a bound program has to clear its own stage and leave the vertex stage as it was.
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderFragment));
    EXPECT_EQ(nullptr, m_Device->GetActiveProgram(kShaderFragment));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    m_Device->EndRenderPass();
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}

// The truncating conversion written out bit by bit, as the tables are meant to do it.
uint16_t ReferenceHalf(float value)
{
    // Copying the bytes reads the float's bits without breaking the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Moves the sign from bit 31 to bit 15, where a half keeps it.
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF);
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity and NaN keep the top ten mantissa bits. A NaN with only low bits set, such as
    // mantissa 1, therefore turns into infinity.
    if (exponent == 255)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa >> 13));
    const int32_t unbiased = exponent - 127;
    // From 65536 = 2^16 on, the result is infinity. The largest float below that still has
    // exponent 15 and truncates to 0x7BFF.
    if (unbiased > 15)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // Rebiasing takes the exponent from 127 to 15: 1.0f has unbiased exponent 0 and gives 15 << 10
    // = 0x3C00. At -14 the field is 1, the smallest a normal half can have.
    if (unbiased >= -14)
        return static_cast<uint16_t>(sign | ((unbiased + 15) << 10) | (mantissa >> 13));
    // At -24 the shift below is 23 and 0x800000 becomes 1, the smallest subnormal half. One
    // exponent lower, nothing but the sign would be left. Zeros and subnormal floats land here
    // too, with an unbiased exponent of -127.
    if (unbiased < -24)
        return sign;
    // A subnormal half: the implicit bit joins the mantissa, shifted down.
    return static_cast<uint16_t>(sign | ((mantissa | 0x800000u) >> (-unbiased - 1)));
}

TEST_F(MetalGpuPrograms, HalfFloatConversionMatchesTheReferenceForEveryExponent)
{
    std::vector<float> values;
    // The eight mantissas surround the cut at 13 bits: 0x1FFF is dropped whole, while 0x2000 is
    // the lowest bit kept. With 256 exponents and two signs this makes 4096 values.
    for (uint32_t exponent = 0; exponent < 256; ++exponent)
        for (uint32_t mantissa : {0u, 1u, 0x1FFFu, 0x2000u, 0x3FFFFFu, 0x400000u, 0x7FFFFFu, 0x2AAAAAu})
            for (uint32_t sign : {0u, 1u})
            {
                // Assembling the bits directly reaches NaNs, infinities and subnormals that are
                // awkward to write as literals.
                const uint32_t bits = (sign << 31) | (exponent << 23) | mantissa;
                float value;
                std::memcpy(&value, &bits, 4);
                values.push_back(value);
            }
    // Odd counts too, so that the tail after any wide steps is converted as well.
    for (size_t count : {values.size(), values.size() - 3, size_t(7), size_t(1)})
    {
        // No expected result equals 0xDEAD, so an element the conversion skips shows up as a
        // mismatch.
        std::vector<uint16_t> halves(count, 0xDEAD);
        FloatToHalfArray(values.data(), halves.data(), count);
        for (size_t i = 0; i < count; ++i)
        {
            // The failure message prints the input's bits, because a NaN or a subnormal would be
            // hard to recognise as a decimal number.
            uint32_t bits;
            std::memcpy(&bits, &values[i], 4);
            EXPECT_EQ(ReferenceHalf(values[i]), halves[i]) << std::hex << bits << " of " << std::dec << count;
        }
    }
}
} // namespace
