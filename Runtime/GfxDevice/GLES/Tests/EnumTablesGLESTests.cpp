// The GL format records and translation tables.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
namespace
{
// Capabilities as an ES 3.0 device with texture storage has them; the once-per-process
// tables come out the same as the recording ES 3.0 driver's.
GraphicsCaps ES3Caps()
{
    GraphicsCaps caps;
    caps.has3DTextures = 1;
    caps.gles.hasTextureStorage = 1;
    caps.gles.hasSRGB = 1;
    caps.gles.bgraSupport = 2;
    caps.gles.hasPackedDepthStencil = 1;
    caps.gles.hasDepth24 = 1;
    caps.gles.hasFramebufferBlit = 1;
    caps.gles.hasMultisampleResolveBlit = 1;
    return caps;
}

// An ES 2.0 device without storage, sRGB or BGRA.
GraphicsCaps ES2Caps()
{
    GraphicsCaps caps;
    return caps;
}

// Builds the tables for one pair of capabilities and level. In these tests level 1 goes with ES
// 2.0, level 2 with ES 3.0 and level 6 with desktop GL.
EnumTablesGLES MakeTables(const GraphicsCaps& caps, int32_t level)
{
    EnumTablesGLES tables;
    tables.Init(caps, level);
    return tables;
}

// Building tables fixes the once-per-process part, so these tests share the set-up of the
// recording ES 3.0 driver and build an ES 3.0 device's tables first.
struct EnumTablesFixture : ::testing::Test
{
    void SetUp() override
    {
        // A process can be set up for just one recording driver, because part of the tables is
        // fixed once per process. When the claim fails the tests are skipped, since they would
        // otherwise check tables fixed by a different set-up.
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        // The result is dropped on purpose. The call matters for its side effect: it fixes the
        // once-per-process part from ES 3.0 capabilities before a test builds ES 2.0 tables.
        MakeTables(ES3Caps(), 2);
    }
};

// Compares the fields a GL upload or storage call depends on. The bytes field is not compared
// here, so a test that cares about it has to check it separately.
void ExpectDesc(const GLFormatDesc& desc, uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t flags,
                uint32_t swizzle)
{
    EXPECT_EQ(desc.internalFormat, internalFormat);
    EXPECT_EQ(desc.format, format);
    EXPECT_EQ(desc.type, type);
    EXPECT_EQ(desc.flags, flags);
    EXPECT_EQ(desc.swizzle, swizzle);
}
} // namespace

TEST_F(EnumTablesFixture, RGBA32FollowsTheLevelStorageAndSRGBCapabilities)
{
    const EnumTablesGLES es2 = MakeTables(ES2Caps(), 1);
    // A texture format and an sRGB flag select a record index: linear RGBA32 is record 3 and its
    // sRGB twin is record 4. The index stays the same across devices; the contents of the record
    // follow the capabilities.
    EXPECT_EQ(es2.GetFormatIndex(kTexFormatRGBA32, false), 3u);
    ExpectDesc(es2.GetFormatDesc(kTexFormatRGBA32, false), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0, kGLSwizzleRGBA);
    // Without sRGB the twin is the linear format, unsized on ES 2.0 without storage.
    EXPECT_EQ(es2.GetFormatIndex(kTexFormatRGBA32, true), 4u);
    ExpectDesc(es2.GetFormatDesc(kTexFormatRGBA32, true), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 0, kGLSwizzleRGBA);

    GraphicsCaps es2SRGBCaps = ES2Caps();
    es2SRGBCaps.gles.hasSRGB = 1;
    const EnumTablesGLES es2SRGB = MakeTables(es2SRGBCaps, 1);
    // With the ES 2.0 sRGB extension the internal format and the pixel format must be the same
    // enum, so both columns hold the unsized sRGB value. The ES 3.0 tables below pair a sized sRGB
    // internal format with plain GL_RGBA instead.
    ExpectDesc(es2SRGB.GetFormatDesc(kTexFormatRGBA32, true), GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0,
               kGLSwizzleRGBA);
    ExpectDesc(es2SRGB.GetFormatDesc(kTexFormatRGB24, true), GL_SRGB_EXT, GL_SRGB_EXT, GL_UNSIGNED_BYTE, 0, kGLSwizzleRGB);

    const EnumTablesGLES es3 = MakeTables(ES3Caps(), 2);
    ExpectDesc(es3.GetFormatDesc(kTexFormatRGBA32, false), GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kGLFormatImmutable,
               kGLSwizzleRGBA);
    ExpectDesc(es3.GetFormatDesc(kTexFormatRGBA32, true), GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, kGLFormatImmutable,
               kGLSwizzleRGBA);
    // Alpha8 has no sRGB twin.
    EXPECT_EQ(es3.GetFormatIndex(kTexFormatAlpha8, true), 13u);
    // ES 3.0 keeps alpha in a red texture, while ES 2.0 has a real GL_ALPHA format. Both records
    // carry the alpha swizzle, so code that looks at the swizzle sees the same kind of texture on
    // either device.
    ExpectDesc(es3.GetFormatDesc(kTexFormatAlpha8, false), GL_R8, GL_RED, GL_UNSIGNED_BYTE, kGLFormatImmutable,
               kGLSwizzleAlpha);
    ExpectDesc(es2.GetFormatDesc(kTexFormatAlpha8, false), GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0, kGLSwizzleAlpha);
    // Values outside the table have no GL format.
    EXPECT_EQ(es3.GetFormatIndex(62, false), 0u);
    // A negative value must not index the table, and the sRGB flag must not move the empty answer
    // on to a twin. Index 0 is the empty record, whose internal format is 0.
    EXPECT_EQ(es3.GetFormatIndex(-1, true), 0u);
    EXPECT_EQ(es3.GetFormatDesc(1000, false).internalFormat, 0u);
}

TEST_F(EnumTablesFixture, RecordsThatDependOnTheCapabilities)
{
    // One row per capability-dependent record. Each row builds its own tables, so rows can be
    // added or reordered without affecting one another.
    struct Case
    {
        const char* what;
        const GraphicsCaps* caps; // the capabilities are large: the cases point at them
        int32_t level;
        // Index into the format records, not a texture format value; the single-argument
        // GetFormatDesc takes it directly.
        uint32_t record;
        // Initialised in the order internal format, pixel format, type, flags, swizzle, bytes.
        GLFormatDesc expected;
    };
    const GraphicsCaps es2Caps = ES2Caps();
    const GraphicsCaps es3Caps = ES3Caps();
    // Each set below starts from a base device and switches on the capability under test, so a
    // changed record can be traced to that one difference. bgraStorage adds storage to the BGRA
    // set, which changes the internal format from GL_BGRA_EXT to GL_BGRA8_EXT.
    GraphicsCaps bgra = ES2Caps();
    bgra.gles.bgraSupport = 1;
    GraphicsCaps bgraStorage = bgra;
    bgraStorage.gles.hasTextureStorage = 1;
    GraphicsCaps depth24 = ES2Caps();
    depth24.gles.hasDepth24 = 1;
    GraphicsCaps nonlinear = ES2Caps();
    nonlinear.gles.hasDepthNonlinear = 1;
    // Texture storage itself stays available here; the two switches exclude the ETC and S3TC
    // families from it. Their rows therefore expect flags 3 and 1, without the 4 that the
    // storage-capable rows carry.
    GraphicsCaps noETCStorage = ES3Caps();
    noETCStorage.gles.noImmutableStorageETC = 1;
    noETCStorage.gles.noImmutableStorageS3TC = 1;
    GraphicsCaps dxtSRGB = ES3Caps();
    dxtSRGB.gles.hasSRGBFormatsNV = 1;
    dxtSRGB.gles.hasPVRTCSRGB = 1;
    // Flags are sums of bits. Packed depth-stencil on ES 3.0 expects 4 + 8 + 16 = 28; with 24-bit
    // depth but no packed format the same record 30 expects just 8, as both the storage and the
    // stencil bits are gone. Compressed rows have 0 for pixel format and type, because compressed
    // uploads take just the internal format.
    const Case cases[] = {
        {"BGRA on ES 2.0", &bgra, 1, 7, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, kGLSwizzleBGRA, 4}},
        {"BGRA with storage", &bgraStorage, 1, 7, {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4, kGLSwizzleBGRA, 4}},
        {"BGRA on desktop", &bgra, 6, 7, {GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, kGLSwizzleBGRA, 4}},
        {"BGRA by swizzle", &es3Caps, 2, 7, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, kGLSwizzleBGRA, 4}},
        {"packed depth-stencil", &es3Caps, 2, 30,
         {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4 + 8 + 16, kGLSwizzleRGBA, 3}},
        {"depth 24 without stencil", &depth24, 1, 30,
         {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 8, kGLSwizzleRGBA, 3}},
        {"16-bit depth only", &es2Caps, 1, 30,
         {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 8, kGLSwizzleRGBA, 3}},
        {"non-linear depth", &nonlinear, 1, 29,
         {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 8, kGLSwizzleRGBA, 2}},
        {"stencil", &es3Caps, 2, 31, {GL_STENCIL_INDEX8, 0, 0, 4 + 16, kGLSwizzleRGBA, 1}},
        {"half floats on ES 2.0", &es2Caps, 1, 21, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES, 64, kGLSwizzleRGBA, 8}},
        {"half floats on ES 3", &es3Caps, 2, 19, {GL_R16F, GL_RED, GL_HALF_FLOAT, 4 + 64, kGLSwizzleR, 2}},
        {"ETC1 on ES 2.0", &es2Caps, 1, 50, {GL_ETC1_RGB8_OES, 0, 0, 3, kGLSwizzleRGB, 16}},
        {"ETC1 as ETC2 on ES 3", &es3Caps, 2, 50, {GL_COMPRESSED_SRGB8_ETC2, 0, 0, 3 + 4, kGLSwizzleRGB, 16}},
        {"ETC without immutable storage", &noETCStorage, 2, 55, {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 3, kGLSwizzleRGBA, 16}},
        {"S3TC without immutable storage", &noETCStorage, 2, 33, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 1, kGLSwizzleRGB, 8}},
        {"S3TC sRGB", &dxtSRGB, 2, 38, {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 1 + 4, kGLSwizzleRGBA, 16}},
        {"S3TC sRGB unsupported", &es3Caps, 2, 36, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 1 + 4, kGLSwizzleRGBA, 16}},
        {"PVRTC sRGB", &dxtSRGB, 2, 46, {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 0, 0, 5, kGLSwizzleRGBA, 32}},
        {"ASTC sRGB", &es3Caps, 2, 72, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12, 0, 0, 5, kGLSwizzleRGBA, 16}},
        {"integer", &es3Caps, 2, 27, {GL_RG32I, GL_RG_INTEGER, GL_INT, 4 + 128, kGLSwizzleRG, 8}},
        {"R16", &es3Caps, 2, 14, {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 4, kGLSwizzleAlpha, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built afresh for each row, because the records are worked out in Init from the
        // capabilities and the level.
        const EnumTablesGLES tables = MakeTables(*c.caps, c.level);
        const GLFormatDesc& desc = tables.GetFormatDesc(c.record);
        ExpectDesc(desc, c.expected.internalFormat, c.expected.format, c.expected.type, c.expected.flags,
                   c.expected.swizzle);
        // ExpectDesc leaves the size out, so it is compared here.
        EXPECT_EQ(desc.bytes, c.expected.bytes);
    }
    const EnumTablesGLES es3 = MakeTables(es3Caps, 2);
    EXPECT_TRUE(es3.IsDepthStencilFormat(30));
    // Record 30 is not depth-stencil by its index alone: on a device with 24-bit depth and no
    // packed format it holds plain depth, and the query has to follow that.
    EXPECT_FALSE(MakeTables(depth24, 1).IsDepthStencilFormat(30));
    EXPECT_TRUE(es3.IsFloatFormat(19) && es3.IsFloatFormat(25));
    EXPECT_FALSE(es3.IsFloatFormat(3));
    EXPECT_TRUE(es3.IsIntegerFormat(26));
    EXPECT_FALSE(es3.IsIntegerFormat(22));
    EXPECT_EQ(es3.GetTextureTarget(kTexDim2D), static_cast<uint32_t>(GL_TEXTURE_2D));
    EXPECT_EQ(es3.GetTextureTarget(kTexDim3D), static_cast<uint32_t>(GL_TEXTURE_3D));
    EXPECT_EQ(es3.GetTextureTarget(kTexDimCube), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
    // Without 3D texture support there is no target to bind, so the answer is the invalid enum
    // rather than GL_TEXTURE_3D. Callers must be ready for that.
    EXPECT_EQ(MakeTables(es2Caps, 1).GetTextureTarget(kTexDim3D), kInvalidGLEnum);
    EXPECT_EQ(es3.GetTextureTarget(kTexDimAny), kInvalidGLEnum);
}

TEST_F(EnumTablesFixture, FormatMaps)
{
    const EnumTablesGLES tables = MakeTables(ES3Caps(), 2);
    // Pairs of texture format and expected linear record. The RGB and RGBA variants of ASTC 8x8
    // share record 67, since ASTC blocks have one GL format for both. Crunched and reserved values
    // have no GL format of their own and give record 0.
    const std::pair<int32_t, uint32_t> textureFormats[] = {
        {kTexFormatARGB32, 9},   {kTexFormatRGB16, 15},   {kTexFormatBGRA32, 7},      {kTexFormatRGBAFloat, 25},
        {kTexFormatRGBFloat, 24}, {kTexFormatDXT5, 37},   {kTexFormatPVRTC2_RGB, 39}, {kTexFormatPVRTC4_RGBA, 45},
        {kTexFormatETC1_RGB, 49}, {kTexFormatEAC_RG, 59}, {kTexFormatETC2_RGBA, 55},  {kTexFormatASTC_RGB_8x8, 67},
        {kTexFormatASTC_RGBA_8x8, 67}, {kTexFormatCrunchedRGB, 0}, {kTexFormatReserved61, 0}};
    for (const auto& [format, record] : textureFormats)
        EXPECT_EQ(tables.GetFormatIndex(format, false), record) << format;
    // The sRGB flag moves record 55 to its twin, 56.
    EXPECT_EQ(tables.GetFormatIndex(kTexFormatETC2_RGBA, true), 56u);
    EXPECT_EQ(tables.GetFormatIndex(kTexFormatEAC_R, true), 57u); // no twin

    // Render-texture formats are numbered separately from texture formats, so they need a map of
    // their own: value 4 is record 15 here, the record that kTexFormatRGB16 gives above.
    const std::pair<int32_t, uint32_t> renderFormats[] = {{0, 3},   {1, 0},   {2, 21},  {4, 15},  {8, 11},
                                                          {11, 25}, {16, 12}, {17, 28}, {19, 26}, {20, 7}};
    for (const auto& [format, record] : renderFormats)
        EXPECT_EQ(tables.GetRenderFormatIndex(format, false), record) << format;
    EXPECT_EQ(tables.GetRenderFormatIndex(0, true), 4u);
    // Render-texture format 21 has no record: its description is the empty record.
    EXPECT_EQ(tables.GetRenderFormatIndex(21, false), EnumTablesGLES::kNoFormatRecord);
    // The marker for a missing record has to come through unchanged when sRGB is requested; a twin
    // lookup must not turn it into a real index.
    EXPECT_EQ(tables.GetRenderFormatIndex(21, true), EnumTablesGLES::kNoFormatRecord);
    // The description lookup accepts the marker and answers with an empty record, so callers need
    // not test the index first.
    EXPECT_EQ(tables.GetRenderFormatDesc(21, false).internalFormat, 0u);
    EXPECT_EQ(tables.GetRenderFormatIndex(22, false), EnumTablesGLES::kNoFormatRecord);
    // Depth format 0 means no depth and gives the empty record; 1 and 2 select the depth records
    // 29 and 30, whose contents depend on the device.
    EXPECT_EQ(tables.GetDepthFormatIndex(0), 0u);
    EXPECT_EQ(tables.GetDepthFormatIndex(1), 29u);
    EXPECT_EQ(tables.GetDepthFormatIndex(2), 30u);
    EXPECT_EQ(tables.GetBufferTarget(kGLBufferParameter), 0x80EEu);
    EXPECT_EQ(tables.GetBufferTarget(kGLBufferQuery), 0x9192u);
    // The count is one past the last valid value, which makes it the nearest out-of-range input.
    EXPECT_EQ(tables.GetBufferTarget(kGLBufferTargetCount), kInvalidGLEnum);
}

TEST_F(EnumTablesFixture, InternalFormatsMadeOutsideTheEngine)
{
    // The lookup is static and so works without a device's tables. Sized and unsized spellings
    // meet in one record, as GL_ALPHA and GL_ALPHA8 do in 13. GL_RG8 and 0 both give record 3, the
    // same answer as GL_RGBA8, so a caller cannot tell a fallback from a real match.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {GL_ALPHA, 13},       {GL_ALPHA8, 13},          {GL_ALPHA16, 14},
        {GL_RGB8, 1},         {GL_SRGB8, 2},            {GL_SRGB_ALPHA_EXT, 4},
        {GL_BGRA8_EXT, 7},    {GL_R16, 19},             {GL_R16F, 19},
        {GL_RGBA32F, 25},     {GL_DEPTH24_STENCIL8, 30}, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 29},
        {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 34}, {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 44},
        {GL_ETC1_RGB8_OES, 49}, {GL_COMPRESSED_SIGNED_RG11_EAC, 60}, {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6, 66},
        {GL_RGBA8, 3},        {GL_RG8, 3},               {0, 3},
    };
    for (const auto& [internalFormat, record] : cases)
        EXPECT_EQ(EnumTablesGLES::GetFormatIndexFromInternalFormat(internalFormat), record) << internalFormat;
}

TEST_F(EnumTablesFixture, ChannelsOfARecordComeFromItsPixelFormat)
{
    const EnumTablesGLES tables = MakeTables(ES3Caps(), 2);
    struct Case
    {
        uint32_t record;
        // Whether the record has a pixel format from which channels can be counted. Depth records
        // are known and have zero colour and alpha channels, which is different from unknown.
        bool known;
        int32_t color, alpha;
    };
    // Record 33 is compressed and record 0 is empty. Neither has a pixel format, so both expect
    // false.
    const Case cases[] = {{3, true, 3, 1},  {1, true, 3, 0},   {20, true, 2, 0}, {12, true, 1, 0}, {28, true, 3, 1},
                          {30, true, 0, 0}, {29, true, 0, 0},  {33, false, 0, 0}, {0, false, 0, 0}};
    for (const Case& c : cases)
    {
        // Starting at -1 shows that a known record really writes both outputs, zeros included.
        int32_t color = -1, alpha = -1;
        EXPECT_EQ(tables.GetFormatChannels(c.record, &color, &alpha), c.known) << c.record;
        // On failure the outputs are not checked, so callers should not rely on them.
        if (c.known)
        {
            EXPECT_EQ(color, c.color) << c.record;
            EXPECT_EQ(alpha, c.alpha) << c.record;
        }
    }
    int32_t color = 0;
    // Record 3 is known, yet the call fails: both output pointers are required.
    EXPECT_FALSE(tables.GetFormatChannels(3, &color, nullptr));
    // Alpha-only on ES 2.0.
    int32_t alpha = 0;
    // Record 13 holds GL_ALPHA on ES 2.0, so it counts as no colour and one alpha channel. The ES
    // 3.0 record for the same format uses GL_RED, which is why the count must come from the
    // device's own tables.
    EXPECT_TRUE(MakeTables(ES2Caps(), 1).GetFormatChannels(13, &color, &alpha));
    EXPECT_EQ(color, 0);
    EXPECT_EQ(alpha, 1);
}

TEST_F(EnumTablesFixture, ConstantTables)
{
    using namespace ConstantEnumTablesGLES;
    EXPECT_EQ(GetCompareFunction(0), static_cast<uint32_t>(GL_ALWAYS)); // disabled compares always
    EXPECT_EQ(GetCompareFunction(4), static_cast<uint32_t>(GL_LEQUAL));
    // An index past the end yields the invalid enum instead of reading beyond the table.
    EXPECT_EQ(GetCompareFunction(9), kInvalidGLEnum);
    EXPECT_EQ(GetStencilOp(7), static_cast<uint32_t>(GL_DECR_WRAP));
    EXPECT_EQ(GetBlendFactor(10), static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(GetBlendOp(4), static_cast<uint32_t>(GL_MAX));
    EXPECT_EQ(GetBlendOp(12), kInvalidGLEnum); // logic operations
    // Operations 21 and 35 are advanced blend equations from an extension, unlike the plain GL_MAX
    // at 4. TranslateBlendState reports that difference in its requirements.
    EXPECT_EQ(GetBlendOp(21), static_cast<uint32_t>(GL_MULTIPLY));
    EXPECT_EQ(GetBlendOp(35), static_cast<uint32_t>(GL_HSL_LUMINOSITY));
    EXPECT_EQ(GetShaderStage(4), static_cast<uint32_t>(GL_FRAGMENT_SHADER));
    EXPECT_EQ(FindShaderStage(GL_COMPUTE_SHADER), 5u);
    // The reverse lookup answers with the invalid enum when no stage matches, so the result must
    // be compared with it before being used as an index.
    EXPECT_EQ(FindShaderStage(GL_TEXTURE_2D), kInvalidGLEnum);
    EXPECT_STREQ(GetShaderStageName(3), "geometry evaluation shader");
    EXPECT_STREQ(GetShaderStageName(4), "fragment evaluation shader");
    EXPECT_STREQ(GetShaderStageName(6), "");
    // OpenGL ES has no quad primitive, so quads have to be turned into something else before
    // drawing.
    EXPECT_EQ(GetTopology(kPrimitiveQuads), kInvalidGLEnum);
    EXPECT_EQ(GetTopology(kPrimitivePoints), static_cast<uint32_t>(GL_POINTS));
    EXPECT_EQ(GetColorBuffer(1), kInvalidGLEnum);
    EXPECT_EQ(GetColorBuffer(2), static_cast<uint32_t>(GL_BACK));
    // Index 2 is the back buffer and index 10 is attachment 7, which leaves exactly 3 to 9 for
    // attachments 0 to 6.
    EXPECT_EQ(GetColorBuffer(10), static_cast<uint32_t>(GL_COLOR_ATTACHMENT7));
    // Filter 2 blends between mip levels, so for minification it has no entry when the texture has
    // none. Magnification never uses mip levels in GL, and there the same value means plain
    // linear.
    EXPECT_EQ(GetMinFilter(2, false), kInvalidGLEnum);
    EXPECT_EQ(GetMinFilter(2, true), static_cast<uint32_t>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(GetMagFilter(2), static_cast<uint32_t>(GL_LINEAR));
    EXPECT_EQ(GetWrap(1), static_cast<uint32_t>(GL_CLAMP_TO_EDGE));
    // The mask is a set of bits and is translated bit by bit: 3 selects colour and depth together.
    EXPECT_EQ(GetBlitMask(3), static_cast<uint32_t>(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    EXPECT_EQ(GetCapability(kGLCapScissorTest), static_cast<uint32_t>(GL_SCISSOR_TEST));
    EXPECT_EQ(GetCapability(kGLCapProgramPointSize), 0x8642u);
    EXPECT_EQ(GetCapability(kGLCapabilityCount), kInvalidGLEnum);
    EXPECT_EQ(GetMemoryBarrier(12), static_cast<uint32_t>(GL_SHADER_STORAGE_BARRIER_BIT));
    // The three parts are combined into one value, here 2 | 12 | 32 = 46. They have to occupy
    // separate bits, or two different vertex attributes could end up with the same value.
    EXPECT_EQ(GetVertexAttribKindBits(2) | GetVertexAttribCountBits(4) | GetVertexAttribTypeBits(kGLVertexSignedByte),
              2u | 12u | 32u);
    // Asking for a twin is safe to repeat: 71 gives 72, and 72 gives itself. A record without a
    // twin, such as 13, also gives itself.
    EXPECT_EQ(GetSRGBTwin(71), 72u);
    EXPECT_EQ(GetSRGBTwin(72), 72u);
    EXPECT_EQ(GetSRGBTwin(13), 13u);
    EXPECT_EQ(GetGLSwizzle(kGLSwizzleARGB)[0], static_cast<uint32_t>(GL_ALPHA));
    EXPECT_EQ(GetGLSwizzle(99)[3], static_cast<uint32_t>(GL_ALPHA)); // the identity
}

TEST_F(EnumTablesFixture, TranslatedBlendAndStencilStates)
{
    struct Case
    {
        uint8_t colorOp, alphaOp;
        uint32_t requirements;
    };
    // Requirements combine both operations as bits. Minimum and maximum (3 and 4) contribute 1,
    // and the advanced equations 21 and 35 contribute 2. The row {35, 3} therefore expects 2 | 1 =
    // 3, while 20 and 2 add nothing.
    const Case cases[] = {{0, 0, 0}, {3, 0, 1}, {0, 4, 1}, {0, 21, 2}, {35, 3, 3}, {20, 2, 0}};
    for (const Case& c : cases)
    {
        GfxBlendState blend;
        blend.renderTargetWriteMask = 15;
        // The colour and alpha factors are all different, so a translation that mixed up source
        // and destination, or colour and alpha, would fail below.
        blend.srcBlend = 5;
        blend.dstBlend = 10;
        blend.srcBlendAlpha = 1;
        blend.dstBlendAlpha = 0;
        blend.blendOp = c.colorOp;
        blend.blendOpAlpha = c.alphaOp;
        blend.alphaToMask = 1;
        const BlendStateGLES gles = EnumTablesGLES::TranslateBlendState(blend);
        EXPECT_EQ(gles.requirements, c.requirements) << int(c.colorOp) << " " << int(c.alphaOp);
        EXPECT_EQ(gles.writeMask, 15u);
        EXPECT_EQ(gles.alphaToMask, 1u);
        EXPECT_EQ(gles.srcColor, static_cast<uint32_t>(GL_SRC_ALPHA));
        EXPECT_EQ(gles.dstColor, static_cast<uint32_t>(GL_ONE_MINUS_SRC_ALPHA));
        EXPECT_EQ(gles.srcAlpha, static_cast<uint32_t>(GL_ONE));
        EXPECT_EQ(gles.dstAlpha, static_cast<uint32_t>(GL_ZERO));
    }
    // The back face gets a different value for each operation, so swapped pass, fail and
    // depth-fail entries would show. The front function stays at its default, which must translate
    // to GL_ALWAYS.
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.readMask = 3;
    stencil.writeMask = 4;
    stencil.stencilFuncBack = 6;
    stencil.stencilPassOpBack = 3;
    stencil.stencilFailOpBack = 4;
    stencil.stencilZFailOpBack = 5;
    const StencilStateGLES gles = EnumTablesGLES::TranslateStencilState(stencil);
    EXPECT_EQ(gles.enable, 1);
    EXPECT_EQ(gles.readMask, 3);
    EXPECT_EQ(gles.writeMask, 4);
    EXPECT_EQ(gles.frontFunc, static_cast<uint32_t>(GL_ALWAYS));
    EXPECT_EQ(gles.backFunc, static_cast<uint32_t>(GL_NOTEQUAL));
    EXPECT_EQ(gles.backPass, static_cast<uint32_t>(GL_INCR));
    EXPECT_EQ(gles.backFail, static_cast<uint32_t>(GL_DECR));
    EXPECT_EQ(gles.backDepthFail, static_cast<uint32_t>(GL_INVERT));
}

TEST_F(EnumTablesFixture, FramebufferTargetsVertexTypesAndLabelKindsAreFixedByTheFirstDevice)
{
    // The first device of the process (unless a test of the same set-up came first, with
    // the same capabilities): ES 3.0 with blits, without KHR debug.
    const EnumTablesGLES first = MakeTables(ES3Caps(), 2);
    // Differs from the first device in blits, half-float type and debug labels, so these tables
    // would come out differently if they were worked out again for the second device.
    GraphicsCaps other = ES2Caps();
    other.gles.hasKHRDebug = 1;
    const EnumTablesGLES later = MakeTables(other, 1);
    // Both objects must agree, although their capabilities do not. Code that needs per-device
    // answers must not take them from these tables.
    for (const EnumTablesGLES* tables : {&first, &later})
    {
        EXPECT_EQ(tables->GetFramebufferTarget(0), static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));
        EXPECT_EQ(tables->GetFramebufferTarget(1), static_cast<uint32_t>(GL_READ_FRAMEBUFFER));
        EXPECT_EQ(tables->GetVertexType(kGLVertexHalf), static_cast<uint32_t>(GL_HALF_FLOAT));
        // This is the name from the EXT label extension. The later device has KHR debug, whose
        // name for a buffer is a different enum, and still gets the first device's choice.
        EXPECT_EQ(tables->GetObjectKind(kGLObjectBuffer), static_cast<uint32_t>(GL_BUFFER_OBJECT_EXT));
        EXPECT_EQ(tables->GetObjectKind(kGLObjectFramebuffer), static_cast<uint32_t>(GL_FRAMEBUFFER));
    }
    // The rest follows each device's own capabilities.
    EXPECT_EQ(later.GetFormatDesc(21).type, static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    // The second device has no 3D textures, and this answer is its own rather than the first
    // device's.
    EXPECT_EQ(later.GetTextureTarget(kTexDim3D), kInvalidGLEnum);
}
} // namespace gles_test
