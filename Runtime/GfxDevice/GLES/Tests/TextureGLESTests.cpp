// Texture and sampler services: mip-chain rules and deletion against the recording GL,
// uploads read back through a framebuffer and sampler states on llvmpipe.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/TextureGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/LlvmpipeTableGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

namespace gles_test
{
namespace
{
struct RecordedTextureFixture : ::testing::Test
{
    void SetUp() override
    {
        ResetGraphicsCaps();
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ConfigureES3Driver(gl);
        gl.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        table.Init(2);
        ContextDefaultsGLES context;
        table.ResetState(context);
        gl.ClearCalls();
    }
    void TearDown() override { ResetGraphicsCaps(); }

    RecordingGL gl;
    FunctionTableGLES table{gl.Platform()};
};

TEST_F(RecordedTextureFixture, StorageShortensTheChainToTheFormatsMinimumMipSize)
{
    struct Case
    {
        uint32_t formatIndex;
        int32_t size;
        int32_t mips;
        int32_t expected;
    };
    // 39: PVRTC 2 bpp (minimum 16); 41: PVRTC 4 bpp (8 on 2D); 3: RGBA8 (1).
    const Case cases[] = {{39, 512, 10, 6}, {41, 512, 10, 7}, {3, 256, 9, 9}, {39, 16, 5, 1}, {3, 64, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.formatIndex);
        uint32_t name = table.GenTexture();
        EXPECT_EQ(table.TextureStorage(name, kTexDim2D, c.formatIndex, c.mips, 1, c.size, c.size, 1), c.expected);
    }
    // ETC2 (a record with the ETC flag): minimum 4.
    const uint32_t etc2 = table.GetEnumTables().GetFormatIndex(kTexFormatETC2_RGB, false);
    ASSERT_NE(table.GetEnumTables().GetFormatDesc(etc2).flags & kGLFormatETCFamily, 0u);
    uint32_t name = table.GenTexture();
    EXPECT_EQ(table.TextureStorage(name, kTexDim2D, etc2, 9, 1, 256, 256, 1), 7);
}

TEST_F(RecordedTextureFixture, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveUnit)
{
    table.BindTexture(0, 5, kTexDim2D);
    table.BindTexture(3, 5, kTexDim2D);
    table.BindTexture(2, 6, kTexDim2D);
    table.ActivateTextureUnit(2);
    gl.ClearCalls();
    uint32_t name = 5;
    table.DeleteTexture(name);
    EXPECT_EQ(gl.Calls(), (CallList{C("glActiveTexture", GL_TEXTURE0), C("glBindTexture", GL_TEXTURE_2D, 0u),
                                    C("glActiveTexture", GL_TEXTURE0 + 3), C("glBindTexture", GL_TEXTURE_2D, 0u),
                                    C("glActiveTexture", GL_TEXTURE0 + 2), C("glDeleteTextures", 1, static_cast<const GLuint*>(nullptr))}));
    EXPECT_EQ(name, 0xFFFFFFFFu);
    EXPECT_EQ(table.GetActiveTextureUnit(), 2);
    EXPECT_EQ(table.GetBoundTexture(2), 6u);
}

TEST_F(RecordedTextureFixture, ShadowModeTwoLeavesTheCompareModeAlone)
{
    table.SetTextureParams(kTexDim2D, 1, 1, 0, false, 2, 0.0f, 2);
    for (const std::string& call : gl.Calls())
        EXPECT_EQ(call.find(std::to_string(GL_TEXTURE_COMPARE_MODE)), std::string::npos) << call;
    gl.ClearCalls();
    table.SetTextureParams(kTexDim2D, 1, 1, 0, false, 1, 0.0f, 2);
    EXPECT_EQ(gl.CallsStartingWith("glTexParameteri").back(),
              C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE));
}

TEST_F(RecordedTextureFixture, SparseTexturesWithoutTheirEntryPointsFailWithoutCalls)
{
    // ES 3.0 loads no glGetInternalformativ nor glTexPageCommitment.
    int32_t tileW = 0, tileH = 0, nonSparse = 0;
    EXPECT_FALSE(table.CreateSparseTexture(kTexDim2D, 3, 4, 256, 256, tileW, tileH, nonSparse));
    EXPECT_EQ(gl.Calls(), CallList{});
}

// ---- llvmpipe ---------------------------------------------------------------------------
struct TextureFixture : LlvmpipeTableFixture
{
    // Attaches level 0 of a 2D texture to a framebuffer and reads its first pixel as RGBA8.
    std::vector<uint8_t> ReadTexture(uint32_t texture, int32_t width, int32_t height)
    {
        GLuint fb = 0;
        table->glGenFramebuffers(1, &fb);
        table->BindFramebuffer(1, fb);
        table->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0);
        table->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        table->BindFramebuffer(1, defaults.defaultFramebuffer);
        table->glDeleteFramebuffers(1, &fb);
        return pixels;
    }
};

TEST_F(TextureFixture, UploadsPerFormatFamilyReadBackThroughAFramebuffer)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> texel; // one texel, repeated over 4 x 4
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {kTexFormatRGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {kTexFormatRGB16, {0x00, 0xF8}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> data;
        for (int i = 0; i < 16; ++i)
            data.insert(data.end(), c.texel.begin(), c.texel.end());
        uint32_t name = table->GenTexture();
        EXPECT_EQ(UploadTextureImage(*table, name, kTexDim2D, c.format, data.data(), static_cast<int64_t>(data.size()),
                                     0, 4, 4, 1, 1, false),
                  CalculateImageSize(4, 4, GetUploadFormat(c.format)));
        const std::vector<uint8_t> pixels = ReadTexture(name, 4, 4);
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), c.expected);
        table->DeleteTexture(name);
    }
}

TEST_F(TextureFixture, SamplerStatesReadBackFromGL)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    uint32_t sampler = table->CreateSampler(1, 1, 0);
    // Read-back only: the back end never queries sampler state, so the table has no slot.
    const auto getSamplerParameteriv =
        reinterpret_cast<PFNGLGETSAMPLERPARAMETERIVPROC>(DefaultGetProcAddressGLES("glGetSamplerParameteriv"));
    ASSERT_NE(getSamplerParameteriv, nullptr);
    GLint value = 0;
    getSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    getSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    getSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    table->BindSampler(2, sampler);
    const uint32_t old = sampler;
    table->DeleteSampler(sampler);
    EXPECT_EQ(sampler, 0xFFFFFFFFu);
    EXPECT_EQ(table->GetBoundSampler(2), 0u) << "the shadow forgets a deleted sampler " << old;
}
} // namespace
} // namespace gles_test
