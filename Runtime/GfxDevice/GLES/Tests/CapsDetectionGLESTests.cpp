// Capability detection against the recording GL: levels, vendors, clamping, the rules,
// the log and the render-texture probes.
#include <gtest/gtest.h>

#include <random>

#include "Runtime/GfxDevice/GLES/CapsDetectionGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
namespace
{
// What one detection run leaves behind: the caps, the level as detection left it, which may be
// below the requested one, and the console text.
struct DetectionResult
{
    GraphicsCaps caps;
    int32_t level;
    std::string log;
};

// Detection on a table that only loaded its entry points (no translation tables).
DetectionResult Detect(RecordingGL& gl, int32_t level)
{
    // Detection fills this result's own caps and not the global ones, so runs can be compared side
    // by side and need no process of their own.
    DetectionResult result;
    ConsoleCapture console;
    FunctionTableGLES table(gl.Platform());
    // Entry points are loaded for the requested level. Detection comes after that, since it
    // queries the driver through them.
    table.Load(level);
    DetectCapsGLES(table, result.caps, level);
    // Read after detection, which may have lowered the variable.
    result.level = level;
    result.log = console.Get();
    return result;
}

// Every extension any rule of the detection asks about.
const std::vector<std::string> kEveryExtension = {
    "GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1", "GL_CHROMIUM_texture_compression_dxt3",
    "GL_CHROMIUM_texture_compression_dxt5", "GL_EXT_texture_compression_s3tc", "GL_IMG_texture_compression_pvrtc",
    "GL_AMD_compressed_ATC_texture", "GL_KHR_texture_compression_astc_ldr", "GL_OES_compressed_ETC1_RGB8_texture",
    "GL_ARB_ES3_compatibility", "GL_EXT_geometry_shader", "GL_EXT_tessellation_shader", "GL_EXT_texture_norm16",
    "GL_EXT_debug_label", "GL_EXT_sRGB_write_control", "GL_EXT_multisampled_render_to_texture",
    "GL_EXT_draw_elements_base_vertex", "GL_EXT_disjoint_timer_query", "GL_KHR_blend_equation_advanced",
    "GL_EXT_texture_filter_anisotropic", "GL_EXT_buffer_storage", "GL_OES_texture_float"};
} // namespace

TEST(CapsDetectionGLES, ADesktopLevelIsLoweredToWhatTheVersionAllows)
{
    struct Case
    {
        // The level asked for, the version the driver reports, then the level and shader caps
        // expected. For example, 13 on a 4.1 driver comes down to 9 with shader caps 41, while
        // level 2 on 3.2 stays at 2.
        int32_t requested, major, minor, level, shaderCaps;
    };
    const Case cases[] = {
        {13, 4, 1, 9, 41}, {13, 3, 1, 6, 40}, {13, 3, 3, 7, 40}, {13, 4, 5, 13, 50},
        {13, 4, 6, 13, 50}, // never raised past the request
        {9, 4, 5, 9, 41},   {13, 5, 0, 13, 50}, {2, 3, 2, 2, 40}, {3, 3, 1, 3, 50}, {1, 3, 2, 1, 30},
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        ConfigureES3Driver(gl);
        // Set after ConfigureES3Driver, so that the case's version replaces the one configured
        // there.
        gl.integers[GL_MAJOR_VERSION] = c.major;
        gl.integers[GL_MINOR_VERSION] = c.minor;
        const DetectionResult result = Detect(gl, c.requested);
        EXPECT_EQ(result.level, c.level) << c.requested << " on " << c.major << "." << c.minor;
        EXPECT_EQ(result.caps.gles.level, c.level);
        EXPECT_EQ(result.caps.shaderCaps, c.shaderCaps) << c.level;
        // ES 2.0 is taken as version 2.0 whatever the driver says.
        EXPECT_EQ(result.caps.gles.glMajorVersion, c.requested == 1 ? 2 : c.major);
    }
}

TEST(CapsDetectionGLES, DriverStringsVendorsAndTheLog)
{
    // The major version is read only after an "OpenGL ES " prefix and is otherwise 0. The driver
    // text is what follows the version number, or "n/a" when nothing does. A string that does not
    // begin with "OpenGL" gets that word put in front, so an empty one becomes "OpenGL ". A number
    // too large for 32 bits stops at INT32_MAX.
    struct Case
    {
        const char* version;
        int32_t glesMajor;
        const char* driver;
        const char* fullVersion;
    };
    const Case cases[] = {
        {"OpenGL ES 3.2 Mesa 22.3.6", 3, "Mesa 22.3.6", "OpenGL ES 3.2 Mesa 22.3.6"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"OpenGL ES 3.0 Apple A7 GPU - 75.9.3", 3, "Apple A7 GPU - 75.9.3", "OpenGL ES 3.0 Apple A7 GPU - 75.9.3"},
        {"4.1 NVIDIA 390.1", 0, "n/a", "OpenGL 4.1 NVIDIA 390.1"},
        {"OpenGL ES", 0, "n/a", "OpenGL ES"},
        {"OpenGL ES 99999999999999", INT32_MAX, "n/a", "OpenGL ES 99999999999999"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        ConfigureES3Driver(gl);
        gl.strings[GL_VERSION] = c.version;
        // The level is 2 for every string, desktop ones included, so the differences come from
        // parsing the string alone.
        const DetectionResult result = Detect(gl, 2);
        EXPECT_EQ(result.caps.gles.glesMajorFromString, c.glesMajor) << c.version;
        EXPECT_EQ(result.caps.driverString, c.driver) << c.version;
        EXPECT_EQ(result.caps.fullVersionString, c.fullVersion) << c.version;
    }

    RecordingGL gl;
    ConfigureES3Driver(gl);
    gl.strings[GL_RENDERER] = "Mali-T628";
    // Names two vendors at once to show that the vendor checks are independent: both flags are
    // set, and Mali is added from the renderer string.
    gl.strings[GL_VENDOR] = "NVIDIA Vivante";
    const DetectionResult result = Detect(gl, 2);
    const GraphicsCapsGLES& gles = result.caps.gles;
    EXPECT_TRUE(gles.isMali && gles.maliFlag && gles.isNVIDIA && gles.isVivante && gles.vivanteFlag);
    EXPECT_TRUE(gles.isPowerVR && gles.isPowerVROrMali); // this platform's GPUs are PowerVR
    EXPECT_FALSE(gles.isAdreno || gles.isTegra || gles.isIntel || gles.isAMD);
    // Vivante with resolve blits draws through the draw-framebuffer target.
    EXPECT_EQ(gles.drawFramebufferTarget, static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));
    // The log is compared whole, so the order of its lines, the padding after the labels and the
    // space before each extension all count.
    EXPECT_EQ(result.log, "Renderer: Mali-T628\nVendor:   NVIDIA Vivante\nVersion:  OpenGL ES 3.0 Recorder 7\n"
                          "GLES:     3\n GL_EXT_sRGB_write_control GL_EXT_debug_label GL_OES_vertex_array_object\n");

    // No extensions: the failure line, and every extension rule is false.
    gl.extensions.clear();
    // Only the extension list changed, so the first four lines of the log stay the same and just
    // the last one differs. The debug label support seen in the first run came from that list.
    const DetectionResult bare = Detect(gl, 2);
    EXPECT_EQ(bare.log, "Renderer: Mali-T628\nVendor:   NVIDIA Vivante\nVersion:  OpenGL ES 3.0 Recorder 7\n"
                        "GLES:     3\nglGetString(GL_EXTENSIONS) - failure\n");
    EXPECT_FALSE(bare.caps.gles.hasDebugLabel);
}

TEST(CapsDetectionGLES, DriverStringsOfAnyShapeAreTakenApartSafely)
{
    // Driver strings are the platform's text: take random ones apart without faults.
    std::mt19937 random(46);
    // The generator has a fixed seed and its raw output is used, so a failing round comes back
    // with the same strings on every platform. The pieces favour near misses of real version
    // strings, with tabs, line breaks, dots and digits.
    const char pieces[] = "OpenGL ES 3.2 Mesa \t\n.-0123456789";
    for (int round = 0; round < 300; ++round)
    {
        std::string version;
        // Lengths run from 0 to 47, so empty strings are covered too.
        const int length = static_cast<int>(random() % 48);
        // The array's size includes the terminating null, and subtracting 1 keeps it out of the
        // strings.
        for (int i = 0; i < length; ++i)
            version += pieces[random() % (sizeof(pieces) - 1)];
        RecordingGL gl;
        ConfigureES3Driver(gl);
        gl.strings[GL_VERSION] = version;
        gl.strings[GL_RENDERER] = version;
        const DetectionResult result = Detect(gl, 2);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. It holds for any input because "OpenGL " is put in front where the word is
        // missing.
        EXPECT_EQ(result.caps.fullVersionString.rfind("OpenGL", 0), 0u) << version;
        // Text without a driver part yields "n/a", so the string is never empty.
        EXPECT_FALSE(result.caps.driverString.empty()) << version;
    }
}

TEST(CapsDetectionGLES, ForceClampedUsesOnlyWhatTheLevelGuarantees)
{
    RecordingGL gl;
    ConfigureES3Driver(gl);
    gl.extensions = kEveryExtension;
    // The unclamped run on the same driver is the baseline: what is missing from the second result
    // is missing because of the option alone.
    const DetectionResult open = Detect(gl, 2);
    DetectionResult clamped;
    {
        // The option holds only inside these braces, so it is in force for the second detection
        // and gone before the checks.
        CommandLineScope commandLine({"-force-clamped"});
        clamped = Detect(gl, 2);
    }
    const uint8_t* supported = clamped.caps.supportsTextureFormat;
    EXPECT_TRUE(clamped.caps.gles.isClamped);
    // Each format has to be present in the open run and absent in the clamped one. The first check
    // keeps the second from passing merely because the driver never offered the format.
    for (int format : {10, 11, 12, 30, 31, 32, 33, 35, 36, 48, 53, 59})
    {
        EXPECT_TRUE(open.caps.supportsTextureFormat[format]) << format;
        EXPECT_FALSE(supported[format]) << format;
    }
    for (int format : {34, 41, 45, 47})
        EXPECT_TRUE(supported[format]) << format; // ETC and ETC2 stay
    EXPECT_FALSE(clamped.caps.hasS3TC);
    EXPECT_FALSE(clamped.caps.gles.hasGeometryShaders || clamped.caps.gles.hasTessellation);
    EXPECT_FALSE(clamped.caps.hasMultisampleAutoResolve);
    EXPECT_FALSE(clamped.caps.gles.hasDrawBaseVertex || clamped.caps.gles.hasBufferStorage);
    // The driver lists the anisotropy extension, yet the clamped limit is 1, which means no
    // anisotropic filtering.
    EXPECT_EQ(clamped.caps.maxAnisotropy, 1);
    // Rules without "unless clamped" still hold.
    EXPECT_TRUE(clamped.caps.gles.hasDebugLabel);
    EXPECT_TRUE(clamped.caps.supportsTextureFormat[9]); // R16 needs only the norm16 extension and swizzles
    EXPECT_TRUE(open.caps.gles.hasGeometryShaders && open.caps.gles.hasTessellation && open.caps.hasS3TC);
}

TEST(CapsDetectionGLES, AdrenoOnES2)
{
    RecordingGL gl;
    ConfigureES2Driver(gl);
    gl.strings[GL_RENDERER] = "Adreno (TM) 320";
    // The extension makes uniform buffers available, but on this renderer they are still not used,
    // so the two flags have to differ.
    gl.extensions.push_back("GL_ARB_uniform_buffer_object");
    const DetectionResult without = Detect(gl, 1);
    const GraphicsCapsGLES& gles = without.caps.gles;
    EXPECT_TRUE(gles.isAdreno && gles.adrenoFlag && gles.isPowerVR);
    EXPECT_TRUE(gles.hasUniformBuffers);
    EXPECT_FALSE(gles.useUniformBuffers);
    EXPECT_FALSE(without.caps.hasStencilWithDepthTextures);
    EXPECT_FALSE(without.caps.hasDepthStencilTextures);
    EXPECT_EQ(gles.shaderApiNameCount, 1);
    EXPECT_STREQ(gles.shaderApiNames[0], "gles ");
    // ES 2.0 states its uniform limit in vectors of four components, so 128 vectors are stored as
    // 512 components.
    EXPECT_EQ(gles.maxVertexUniformComponents, 4 * 128);
    EXPECT_EQ(gles.maxTransformFeedbackBuffers, 0);

    // This single extension turns both depth-stencil answers from false to true on the same
    // renderer.
    gl.extensions.push_back("GL_OES_depth_texture_cube_map");
    const DetectionResult with = Detect(gl, 1);
    EXPECT_TRUE(with.caps.hasStencilWithDepthTextures);
    EXPECT_TRUE(with.caps.hasDepthStencilTextures);

    // Elsewhere on ES 2.0 depth textures carry stencil.
    gl.strings[GL_RENDERER] = "PowerVR SGX 543";
    // Takes away the cube map extension just added, so the result below depends on the renderer
    // name and not on the extension.
    gl.extensions.pop_back();
    EXPECT_TRUE(Detect(gl, 1).caps.hasStencilWithDepthTextures);
}

TEST(CapsDetectionGLES, OldRadeonsHaveNeitherBGRANorETC2)
{
    RecordingGL gl;
    ConfigureES3Driver(gl);
    gl.strings[GL_RENDERER] = "AMD Radeon HD 4850";
    const DetectionResult result = Detect(gl, 2);
    EXPECT_TRUE(result.caps.gles.isAMD);
    EXPECT_EQ(result.caps.gles.bgraSupport, 0);
    EXPECT_FALSE(result.caps.supportsTextureFormat[kTexFormatBGRA32]);
    // Both ends are included, so seven formats are checked, 41 to 47.
    for (int format = 41; format <= 47; ++format)
        EXPECT_FALSE(result.caps.supportsTextureFormat[format]) << format;
    // Only the renderer name changes here, so the name alone moves BGRA support from 0 to 2.
    gl.strings[GL_RENDERER] = "AMD Radeon R9";
    EXPECT_EQ(Detect(gl, 2).caps.gles.bgraSupport, 2);
}

TEST(CapsDetectionGLES, MultisamplingFollowsTheSampleCount)
{
    RecordingGL gl;
    ConfigureES3Driver(gl);
    // A driver limit of 0 has to come out as 1 sample, since 0 would not be a usable sample count.
    gl.integers[GL_MAX_SAMPLES] = 0;
    const DetectionResult none = Detect(gl, 2);
    EXPECT_FALSE(none.caps.hasMultisampledRenderTextures);
    EXPECT_FALSE(none.caps.hasMultisampleAutoResolve);
    EXPECT_EQ(none.caps.gles.maxAASamples, 1);

    // IMG render-to-texture reads its own limit.
    gl.extensions.push_back("GL_IMG_multisampled_render_to_texture");
    // GL_MAX_SAMPLES is still 0 from above, so a result of 2 can only have come from the
    // extension's own limit.
    gl.integers[GL_MAX_SAMPLES_IMG] = 2;
    const DetectionResult img = Detect(gl, 2);
    EXPECT_TRUE(img.caps.hasMultisampledRenderTextures && img.caps.hasMultisampleAutoResolve);
    EXPECT_EQ(img.caps.gles.maxAASamples, 2);

    // ES 2.0 without any multisampling extension asks for no limit.
    RecordingGL es2;
    ConfigureES2Driver(es2);
    // Recording of queries has to be switched on before detection, because the check on
    // glGetIntegerv below means something only if such calls are recorded.
    es2.recordQueries = true;
    const DetectionResult plain = Detect(es2, 1);
    EXPECT_FALSE(plain.caps.hasMultisampledRenderTextures);
    EXPECT_EQ(plain.caps.gles.maxAASamples, 1);
    // Matches on the start of the call text, so any query of this limit would be found whatever
    // follows the enum.
    EXPECT_TRUE(es2.CallsStartingWith(C("glGetIntegerv", GL_MAX_SAMPLES)).empty());
}

TEST(CapsDetectionGLES, TextureStorageRules)
{
    // Level 2 has texture storage even when clamped. Level 6 needs the ARB extension and no
    // clamping, and level 11 needs no extension. Level 1 needs the EXT extension together with
    // either the APPLE max-level one or a driver that reports ES 3.
    struct Case
    {
        int32_t level;
        std::vector<std::string> extensions;
        bool clamped;
        const char* version;
        bool expected;
    };
    const Case cases[] = {
        {2, {}, true, "OpenGL ES 3.0", true},
        {6, {"GL_ARB_texture_storage"}, true, "3.2", false},
        {6, {"GL_ARB_texture_storage"}, false, "3.2", true},
        {11, {}, false, "4.3", true},
        {1, {}, false, "OpenGL ES 2.0", false},
        {1, {"GL_EXT_texture_storage", "GL_APPLE_texture_max_level"}, false, "OpenGL ES 2.0", true},
        {1, {"GL_EXT_texture_storage"}, false, "OpenGL ES 2.0", false},
        {1, {"GL_EXT_texture_storage"}, false, "OpenGL ES 3.0", true}, // an ES 3 driver behind an ES 2 context
    };
    for (const Case& c : cases)
    {
        // No driver is configured here, so the extension list and version string are exactly those
        // of the case.
        RecordingGL gl;
        gl.extensions = c.extensions;
        gl.strings[GL_VERSION] = c.version;
        FunctionTableGLES table(gl.Platform());
        table.Load(c.level);
        GraphicsCaps caps;
        // Detection does not run in this test, so the major version it would have parsed is filled
        // in by hand. Desktop strings such as "4.3" get 2 here.
        caps.gles.glesMajorFromString = std::string(c.version).rfind("OpenGL ES 3", 0) == 0 ? 3 : 2;
        EXPECT_EQ(HasTextureStorage(table, caps, c.level, c.clamped), c.expected) << c.level << " " << c.version;
    }
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(1);
    // With no extensions, levels 1 and 5 lack draw buffers, while level 2 has them built in.
    EXPECT_FALSE(HasDrawBuffers(table, 1));
    EXPECT_FALSE(HasDrawBuffers(table, 5));
    EXPECT_TRUE(HasDrawBuffers(table, 2));
    gl.extensions = {"GL_NV_draw_buffers"};
    // One of the two NV extensions is not enough at level 1: both must be listed. The same table
    // sees each change to the list, so the list is not fixed when the table loads.
    EXPECT_FALSE(HasDrawBuffers(table, 1));
    gl.extensions.push_back("GL_NV_fbo_color_attachments");
    EXPECT_TRUE(HasDrawBuffers(table, 1));
    EXPECT_FALSE(HasRGTextures(table, 1, false));
    gl.extensions.push_back("GL_EXT_texture_rg");
    EXPECT_TRUE(HasRGTextures(table, 1, false));
    // At level 1 the extension counts only when not clamped. At level 2 two-channel textures need
    // no extension, so clamping does not remove them.
    EXPECT_FALSE(HasRGTextures(table, 1, true));
    EXPECT_TRUE(HasRGTextures(table, 2, true));
}

TEST(CapsDetectionGLES, RenderTextureFormatsAreProbedWhereTheRulesAllow)
{
    // Init writes the process-wide caps, so the claim comes before anything global is touched.
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    ResetGraphicsCaps();
    RecordingGL gl;
    ConfigureES3Driver(gl);
    gl.extensions.push_back("GL_EXT_color_buffer_half_float"); // half but not float colour buffers
    // Framebuffers with these two formats report as incomplete. The rules still allow them, so
    // they are probed, and it is the probe that has to turn them down.
    gl.incompleteInternalFormats = {GL_RGB10_A2, GL_RG32I};
    ConsoleCapture console;
    FunctionTableGLES table(gl.Platform());
    table.Init(2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Probed in order, each on a 16 x 16 texture of the format's record.
    CallList probed;
    for (const std::string& call : gl.CallsStartingWith("glTexImage2D"))
        probed.push_back(call);
    // Comparing the whole list also proves what was not probed: no 32-bit float target appears,
    // because only the half-float extension was added and the rules rule the others out before any
    // GL call.
    EXPECT_EQ(probed, (CallList{C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB565, 16, 16, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA4, 16, 16, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB5_A1, 16, 16, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_R16F, 16, 16, 0, GL_RED, GL_HALF_FLOAT, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RG16F, 16, 16, 0, GL_RG, GL_HALF_FLOAT, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA16F, 16, 16, 0, GL_RGBA, GL_HALF_FLOAT, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB10_A2, 16, 16, 0, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA32I, 16, 16, 0, GL_RGBA_INTEGER, GL_INT, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_RG32I, 16, 16, 0, GL_RG_INTEGER, GL_INT, Offset(0)),
                                C("glTexImage2D", GL_TEXTURE_2D, 0, GL_R32I, 16, 16, 0, GL_RED_INTEGER, GL_INT, Offset(0))}));
    // Every probe deletes what it made.
    EXPECT_EQ(gl.CallsStartingWith("glDeleteFramebuffers").size(), 10u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteTextures").size(), 10u);
    // Pairs of format index and expected support. A 0 can mean that the probe failed or that the
    // rules never allowed one, and a 1 does not always mean a probe, since there are more
    // supported formats here than the eight probes that succeed.
    const std::pair<int, uint8_t> expected[] = {{0, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 1}, {7, 1},
                                                {8, 0},  {9, 1},  {10, 0}, {11, 0}, {12, 0}, {13, 1}, {14, 0}, {15, 1},
                                                {16, 1}, {17, 1}, {18, 0}, {19, 1}, {20, 0}, {21, 0}};
    for (const auto& [format, value] : expected)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], value) << format;
}
} // namespace gles_test
