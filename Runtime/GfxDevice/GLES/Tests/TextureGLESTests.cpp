// Texture and sampler services: mip-chain rules and deletion against the recording GL,
// uploads read back through a framebuffer and sampler states on llvmpipe.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/BlitTestDeviceGLES.h"
#include "Runtime/Graphics/Image/HalfFloat.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/GfxDevice/GLES/TextureGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/LlvmpipeTableGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

namespace gles_test
{
namespace
{
// Each test gets an ES 3 function table initialised over a recording GL, so expectations compare
// GL calls as recorded instead of rendered output.
struct RecordedTextureFixture : ::testing::Test
{
    void SetUp() override
    {
        // The graphics caps are global state, so they are reset both before the table fills them
        // and again in TearDown.
        ResetGraphicsCaps();
        // When the process cannot be claimed for this kind of GL setup, the skip returns from
        // SetUp and the test body does not run. TearDown still runs.
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        // The driver's answers have to be in place before Init, which runs against them.
        ConfigureES3Driver(gl);
        gl.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        table.Init(2);
        ContextDefaultsGLES context;
        table.ResetState(context);
        // Drops the calls made by Init and ResetState, so a test sees just the calls it causes
        // itself.
        gl.ClearCalls();
    }
    void TearDown() override { ResetGraphicsCaps(); }

    RecordingGL gl;
    // Built from gl's platform, so gl must stay declared above it: members are constructed in
    // declaration order and destroyed in reverse.
    FunctionTableGLES table{gl.Platform()};
};

// TextureStorage returns the number of levels it really allocates. Halving stops at the format's
// minimum edge: 512 with a minimum of 16 gives 512, 256, 128, 64, 32, 16, so 6 of the 10 requested
// levels remain. A request that is already short enough, such as 1 level at 64, comes back
// unchanged.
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
    // Guards the premise of the next check: the minimum of 4 is tied to the ETC flag, so a record
    // without it would test another rule.
    ASSERT_NE(table.GetEnumTables().GetFormatDesc(etc2).flags & kGLFormatETCFamily, 0u);
    uint32_t name = table.GenTexture();
    // 256, 128, 64, 32, 16, 8 and 4 make 7 levels; the requested 2 x 2 and 1 x 1 levels are
    // dropped.
    EXPECT_EQ(table.TextureStorage(name, kTexDim2D, etc2, 9, 1, 256, 256, 1), 7);
}

// Texture 5 sits on units 0 and 3 while unit 2 holds texture 6 and is active, so one deletion
// shows which units are touched, which are left alone and which unit is active afterwards.
TEST_F(RecordedTextureFixture, DeletingATextureUnbindsItFromEveryUnitAndKeepsTheActiveUnit)
{
    table.BindTexture(0, 5, kTexDim2D);
    table.BindTexture(3, 5, kTexDim2D);
    table.BindTexture(2, 6, kTexDim2D);
    table.ActivateTextureUnit(2);
    gl.ClearCalls();
    uint32_t name = 5;
    table.DeleteTexture(name);
    // Units are visited in ascending order and unit 2 gets no bind call, since it holds another
    // texture. Unit 2 is made active again before the delete call.
    EXPECT_EQ(gl.Calls(), (CallList{C("glActiveTexture", GL_TEXTURE0), C("glBindTexture", GL_TEXTURE_2D, 0u),
                                    C("glActiveTexture", GL_TEXTURE0 + 3), C("glBindTexture", GL_TEXTURE_2D, 0u),
                                    C("glActiveTexture", GL_TEXTURE0 + 2), C("glDeleteTextures", 1, static_cast<const GLuint*>(nullptr))}));
    // DeleteTexture takes the name by reference and overwrites it with the invalid marker, so the
    // caller cannot go on using a name that GL may hand out again.
    EXPECT_EQ(name, 0xFFFFFFFFu);
    EXPECT_EQ(table.GetActiveTextureUnit(), 2);
    EXPECT_EQ(table.GetBoundTexture(2), 6u);
}

// The two calls differ just in the sixth argument: 2 must emit no compare-mode parameter at all,
// while 1 must set it to GL_NONE.
TEST_F(RecordedTextureFixture, ShadowModeTwoLeavesTheCompareModeAlone)
{
    table.SetTextureParams(kTexDim2D, 1, 1, 0, false, 2, 0.0f, 2);
    // Recorded calls are text with enums as decimal numbers, so the search is for the number of
    // GL_TEXTURE_COMPARE_MODE in each string.
    for (const std::string& call : gl.Calls())
        EXPECT_EQ(call.find(std::to_string(GL_TEXTURE_COMPARE_MODE)), std::string::npos) << call;
    gl.ClearCalls();
    // The counterpart shows that the compare mode does appear in the recording when it is written,
    // as the last glTexParameteri call, which keeps the search above meaningful.
    table.SetTextureParams(kTexDim2D, 1, 1, 0, false, 1, 0.0f, 2);
    EXPECT_EQ(gl.CallsStartingWith("glTexParameteri").back(),
              C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE));
}

// The missing entry points must be noticed before the first GL call, so a failed creation leaves
// the texture's state untouched.
TEST_F(RecordedTextureFixture, SparseTexturesWithoutTheirEntryPointsFailWithoutCalls)
{
    // ES 3.0 loads no glGetInternalformativ nor glTexPageCommitment.
    int32_t tileW = 0, tileH = 0, nonSparse = 0;
    EXPECT_FALSE(table.CreateSparseTexture(kTexDim2D, 3, 4, 256, 256, tileW, tileH, nonSparse));
    EXPECT_EQ(gl.Calls(), CallList{});
}

// Builds its own recorder and table instead of using the fixture, because the sparse extension has
// to be listed before Init loads the entry points.
TEST(RecordedSparseTextures, SizesMustBeWholeTilesAndTheMipTailIsCommittedAtOnce)
{
    ResetGraphicsCaps();
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    RecordingGL gl;
    ConfigureES3Driver(gl);
    gl.extensions.push_back("GL_EXT_sparse_texture");
    FunctionTableGLES table{gl.Platform()};
    table.Init(2);
    ContextDefaultsGLES context;
    table.ResetState(context);
    const uint32_t rgba8 = table.GetEnumTables().GetFormatIndex(kTexFormatRGBA32, false);
    const uint32_t internalFormat = table.GetEnumTables().GetFormatDesc(rgba8).internalFormat;
    // These are the recorder's answers to the queries in CreateSparseTexture: a tile of 128 x 64
    // and 3 levels that can be sparse.
    gl.internalformatValues = {{GL_VIRTUAL_PAGE_SIZE_X_EXT, 128}, {GL_VIRTUAL_PAGE_SIZE_Y_EXT, 64}};
    gl.textureParameters = {{GL_NUM_SPARSE_LEVELS_EXT, 3}};
    int32_t tileW = 0, tileH = 0, nonSparse = 0;

    ConsoleCapture console;
    gl.ClearCalls();
    // The width of 256 is two whole tiles, but the height of 96 is one and a half tiles of 64, so
    // one bad dimension is enough to refuse the size.
    EXPECT_FALSE(table.CreateSparseTexture(kTexDim2D, rgba8, 5, 256, 96, tileW, tileH, nonSparse));
    EXPECT_NE(console.Get().find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format "
                                 "is 128x64; trying to create texture of size 256x96"),
              std::string::npos)
        << console.Get();
    // The refusal comes before allocation. Immutable storage could not be resized afterwards.
    EXPECT_EQ(gl.CallsStartingWith("glTexStorage2D").size(), 0u);

    gl.ClearCalls();
    // 512 x 256 is 4 x 4 tiles. Level 2 is 128 x 64, exactly one tile, and level 3 is 64 x 32,
    // smaller than a tile, which is where the mip tail begins.
    EXPECT_TRUE(table.CreateSparseTexture(kTexDim2D, rgba8, 5, 512, 256, tileW, tileH, nonSparse));
    EXPECT_EQ(tileW, 128);
    EXPECT_EQ(tileH, 64);
    EXPECT_EQ(nonSparse, 3);
    // The order matters to GL: the sparse flag must be set before glTexStorage2D makes the texture
    // immutable, and the number of sparse levels is read once storage exists. The tail is then
    // committed with a single call at level 3, sized 512 >> 3 by 256 >> 3, that is 64 x 32; no
    // separate call follows for level 4.
    EXPECT_EQ(gl.Calls(),
              (CallList{C("glGetInternalformativ", GL_TEXTURE_2D, internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1),
                        C("glGetInternalformativ", GL_TEXTURE_2D, internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1),
                        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SPARSE_EXT, 1),
                        C("glTexStorage2D", GL_TEXTURE_2D, 5, internalFormat, 512, 256),
                        C("glGetTexParameteriv", GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_EXT),
                        C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 3, 0, 0, 0, 64, 32, 1, GL_TRUE)}));

    // A tile size of -1 accepts any size; with every level sparse nothing is committed.
    // (The EXT extension fills the slot with its suffixed entry point.)
    gl.internalformatValues = {{GL_VIRTUAL_PAGE_SIZE_X_EXT, -1}, {GL_VIRTUAL_PAGE_SIZE_Y_EXT, -1}};
    // All 5 levels are now sparse, so the first non-sparse level equals the level count and there
    // is no tail to commit.
    gl.textureParameters = {{GL_NUM_SPARSE_LEVELS_EXT, 5}};
    gl.ClearCalls();
    EXPECT_TRUE(table.CreateSparseTexture(kTexDim2D, rgba8, 5, 300, 7, tileW, tileH, nonSparse));
    EXPECT_EQ(gl.CallsStartingWith("glTexPageCommitment").size(), 0u);
    // Mip, offsets and extents reach GL in the order given, and false becomes GL_FALSE, which
    // releases the pages instead of committing them.
    table.CommitTexturePages(kTexDim2D, 1, 0, 128, 0, 128, 64, 1, false);
    EXPECT_EQ(gl.CallsStartingWith("glTexPageCommitment"),
              CallList{C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 1, 0, 128, 0, 128, 64, 1, GL_FALSE)});
    // There is no TearDown here, so the test resets the global caps itself.
    ResetGraphicsCaps();
}

// ---- llvmpipe ---------------------------------------------------------------------------
struct TextureFixture : LlvmpipeTableFixture
{
    // Attaches level 0 of a 2D texture to a framebuffer and reads its first pixel as RGBA8.
    std::vector<uint8_t> ReadTexture(uint32_t texture, int32_t width, int32_t height)
    {
        // The temporary framebuffer is unbound in favour of the default one before it is deleted,
        // so later reads go to the display again. The result holds the whole width x height
        // rectangle at 4 bytes a pixel.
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

// Draws a texture over the display with the blit program (alpha kept) and reads the
// display back.
struct TextureDrawer
{
    // Dereferences the fixture's table, so Start must have succeeded first. Callers must check ok
    // before drawing, because a constructor cannot report that the blit program failed to build.
    TextureDrawer(LlvmpipeTableFixture& fixture) : f(fixture), device(*fixture.table)
    {
        device.SetViewport(RectInt(0, 0, LlvmpipeTableFixture::kWidth, LlvmpipeTableFixture::kHeight));
        ok = blit.Create(device, *f.table, 1, false);
    }
    // The blit program is released through the fixture's table, so a drawer must not outlive it. A
    // local in the test body meets this, as it is destroyed before TearDown.
    ~TextureDrawer() { blit.Destroy(*f.table); }
    std::vector<uint8_t> Draw(uint32_t texture)
    {
        // Point sampling of level 0 only, whatever the upload allocated.
        f.table->BindTexture(0, texture, kTexDim2D);
        // Sampling parameters belong to the texture object bound to the target, which is why the
        // bind comes first.
        f.table->SetTextureParams(kTexDim2D, 0, 1, 0, false, 2, 0.0f, 2);
        // The blit addresses textures by TextureID; slot 1 of the test device maps TextureID(1) to
        // this GL name.
        device.textures[1] = texture;
        // Clearing to zero with zero alpha keeps pixels of an earlier case from passing for the
        // result of this one.
        f.table->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        blit.Blit(device, *f.table, TextureID(1));
        return f.ReadPixels(LlvmpipeTableFixture::kWidth, LlvmpipeTableFixture::kHeight);
    }
    LlvmpipeTableFixture& f;
    BlitTestDevice device;
    BlitProgramGLES blit;
    bool ok = false;
};

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& texel, int count)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < count; ++i)
        data.insert(data.end(), texel.begin(), texel.end());
    return data;
}

// Four half floats in native byte order, 8 bytes a texel, as kTexFormatRGBAHalf expects them in
// memory.
std::vector<uint8_t> HalfTexel(float r, float g, float b, float a)
{
    std::vector<uint8_t> bytes(8);
    const uint16_t halves[4] = {FloatToHalfRounding(r), FloatToHalfRounding(g), FloatToHalfRounding(b), FloatToHalfRounding(a)};
    std::memcpy(bytes.data(), halves, 8);
    return bytes;
}

std::vector<uint8_t> FloatTexel(float r, float g, float b, float a)
{
    std::vector<uint8_t> bytes(16);
    const float floats[4] = {r, g, b, a};
    std::memcpy(bytes.data(), floats, 16);
    return bytes;
}

// The tolerance is inclusive. A size mismatch leaves this helper at once, before any element is
// indexed, but does not stop the calling test.
void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_LE(std::abs(int(actual[i]) - int(expected[i])), tolerance) << "channel " << i << " is " << int(actual[i]);
}

TEST_F(TextureFixture, UploadsPerFormatFamilyDrawBackTheirTexels)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    TextureDrawer drawer(*this);
    ASSERT_TRUE(drawer.ok);
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> texel; // repeated over 4 x 4
        std::vector<uint8_t> expected;
    };
    // Texels are given in memory order and expectations as RGBA. ARGB32 stores alpha first, so 40,
    // 10, 20, 30 reads back as 10, 20, 30, 40. The RGB16 bytes 0x00, 0xF8 form 0xF800, full red in
    // the top five bits, with alpha read as 255. Half 0.5 is 127.5 of 255, hence 128 with a
    // tolerance of 1.
    const Case cases[] = {
        {kTexFormatRGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {kTexFormatRGB16, {0x00, 0xF8}, {255, 0, 0, 255}},
        {kTexFormatAlpha8, {128}, {0, 0, 0, 128}},
        {kTexFormatRGBAHalf, HalfTexel(1.0f, 0.5f, 0.25f, 1.0f), {255, 128, 64, 255}},
        {kTexFormatRGBAFloat, FloatTexel(0.0f, 0.25f, 1.0f, 0.5f), {0, 64, 255, 128}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        // A format the device does not report is passed over here; decoding on upload has its own
        // test for compressed formats.
        if (!GetGraphicsCaps().supportsTextureFormat[c.format])
            continue;
        const std::vector<uint8_t> data = Repeat(c.texel, 16);
        uint32_t name = table->GenTexture();
        // The return value is the size in the format actually uploaded, which may differ from the
        // source format, so the expectation goes through GetUploadFormat.
        EXPECT_EQ(UploadTextureImage(*table, name, kTexDim2D, c.format, data.data(), static_cast<int64_t>(data.size()),
                                     0, 4, 4, 1, 1, false),
                  CalculateImageSize(4, 4, GetUploadFormat(c.format)));
        const std::vector<uint8_t> pixels = drawer.Draw(name);
        ExpectNear(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), c.expected, 1);
        table->DeleteTexture(name);
    }
}

// The software decoder supplies the expected colour, and both the native upload and the decoded
// one must match it exactly in the first pixel.
TEST_F(TextureFixture, CompressedFormatsTheDeviceLacksAreDecodedOnUploadWithTheirWarning)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    TextureDrawer drawer(*this);
    ASSERT_TRUE(drawer.ok);
    // One ETC2 block of a single colour (differential mode: base 0x40 0x80 0xC0, table 0,
    // every index 0) and an 8 x 8 PVRTC 4 bpp image (2 x 2 blocks) of one colour.
    const uint8_t etc2[8] = {0x40, 0x80, 0xC2, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> pvrtc(CalculatePVRTCDataSize(false, 8, 8), 0);
    // Blocks are 8 bytes each, and the same one is copied into every position so that blending
    // between neighbouring blocks cannot change the colour.
    for (size_t i = 0; i < pvrtc.size(); i += 8)
    {
        const uint8_t block[8] = {0, 0, 0, 0, 0xFE, 0x7F, 0xFE, 0xFF}; // opaque colours
        std::memcpy(&pvrtc[i], block, 8);
    }
    struct Case
    {
        TextureFormat format;
        const uint8_t* data;
        int64_t size;
        int32_t edge;
        const char* warning;
    };
    const Case cases[] = {
        {kTexFormatETC2_RGB, etc2, 8, 4, "WARNING: ETC2 texture format is not supported, decompressing texture\n"},
        {kTexFormatPVRTC4_RGB, pvrtc.data(), static_cast<int64_t>(pvrtc.size()), 8,
         "WARNING: PVRTC texture format is not supported, decompressing texture\n"},
    };
    // These two checks fix the paths taken below: ETC2 goes through the native upload and then the
    // decoded one, PVRTC through the decoded one alone.
    ASSERT_TRUE(GetGraphicsCaps().supportsTextureFormat[kTexFormatETC2_RGB]) << "llvmpipe has ETC2";
    ASSERT_FALSE(GetGraphicsCaps().supportsTextureFormat[kTexFormatPVRTC4_RGB]) << "llvmpipe lacks PVRTC";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<uint8_t> decoded(static_cast<size_t>(c.edge * c.edge * 4));
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, c.edge, c.edge, c.data, c.edge, c.edge, decoded.data()));
        const std::vector<uint8_t> expected(decoded.begin(), decoded.begin() + 4);

        // Natively where the device has the format.
        if (GetGraphicsCaps().supportsTextureFormat[c.format])
        {
            // This capture ends with the inner block, so the warning of the later upload cannot
            // reach it. A native upload must print nothing and return the compressed size, 8 bytes
            // for ETC2.
            ConsoleCapture console;
            uint32_t name = table->GenTexture();
            EXPECT_EQ(UploadTextureImage(*table, name, kTexDim2D, c.format, c.data, c.size, 0, c.edge, c.edge, 1, 1,
                                         false),
                      c.size);
            EXPECT_EQ(console.Get(), "");
            const std::vector<uint8_t> pixels = drawer.Draw(name);
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), expected);
            table->DeleteTexture(name);
            GetGraphicsCaps().supportsTextureFormat[c.format] = 0; // as a device without it
        }
        // By now the caps report the format as missing in both cases, so the same data has to take
        // the decoding path.
        ConsoleCapture console;
        uint32_t name = table->GenTexture();
        // The decoded image is RGBA8, so the returned size grows to 4 * 4 * 4 = 64 bytes for ETC2
        // and 8 * 8 * 4 = 256 for PVRTC.
        EXPECT_EQ(UploadTextureImage(*table, name, kTexDim2D, c.format, c.data, c.size, 0, c.edge, c.edge, 1, 1, false),
                  c.edge * c.edge * 4);
        EXPECT_EQ(console.Get(), c.warning);
        const std::vector<uint8_t> pixels = drawer.Draw(name);
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), expected);
        table->DeleteTexture(name);
    }
}

TEST_F(TextureFixture, StorageOnAnImmutableTextureChangesNothingAndAnswersTheCount)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const uint32_t rgba8 = table->GetEnumTables().GetFormatIndex(kTexFormatRGBA32, false);
    ASSERT_NE(table->GetEnumTables().GetFormatDesc(rgba8).flags & kGLFormatImmutable, 0u);
    // Puts unit 0 in a known state, so the check after CreateTexture can tell that the new texture
    // did not stay bound.
    table->BindTexture(0, 0, kTexDim2D);
    uint32_t name = table->CreateTexture(kTexDim2D, rgba8, 3, 1, 8, 8, 1);
    EXPECT_EQ(table->GetBoundTexture(0), 0u) << "the unit's texture is bound again";
    EXPECT_EQ(table->TextureStorage(name, kTexDim2D, rgba8, 3, 1, 8, 8, 1), 3);
    // GL answers glTexStorage2D on an immutable texture with GL_INVALID_OPERATION, so a clean
    // error state shows that TextureStorage returned the count without calling it.
    EXPECT_EQ(table->glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "no second allocation was tried";
    // CreateTexture left unit 0 empty, and the query below reads whatever is bound to the target.
    table->BindTexture(0, name, kTexDim2D);
    GLint levels = 0;
    table->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    EXPECT_EQ(levels, 3);
    table->DeleteTexture(name);
}

TEST_F(TextureFixture, SamplerStatesReadBackFromGL)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // The readbacks below pin down the mapping: 1 for the wrap mode is clamp to edge, and filter 1
    // without mips gives GL_LINEAR for minification too, not one of the mipmap filters.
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
    // Bound before the deletion so that the table has an entry for unit 2 to forget; GL itself
    // also resets the binding of a deleted sampler to 0.
    table->BindSampler(2, sampler);
    const uint32_t old = sampler;
    table->DeleteSampler(sampler);
    EXPECT_EQ(sampler, 0xFFFFFFFFu);
    EXPECT_EQ(table->GetBoundSampler(2), 0u) << "the shadow forgets a deleted sampler " << old;
}
} // namespace
} // namespace gles_test
