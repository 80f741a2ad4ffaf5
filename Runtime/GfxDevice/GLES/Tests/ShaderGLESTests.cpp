// Shader and program services, the uniform cache and the blit program: failure output on
// llvmpipe, exact calls against the recording GL, and a blit read back from a framebuffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/UniformCacheGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/LlvmpipeTableGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GLES/Tests/BlitTestDeviceGLES.h"

namespace gles_test
{
namespace
{
// Runs the table's shader, program, uniform and blit calls in two ways. Tests on a real ES 3
// context compile, link and draw, then read results back from GL; they must call Start first,
// which makes the context and table, and skip when it returns false. Tests on
// RecordedShaderFixture get a reset table from SetUp and compare the list of GL calls made. Shader
// and program names are passed by reference and come back as 0xFFFFFFFF once the object is
// deleted, so the tests check the variable as well as GL.
constexpr const char* kGoodVertex = "#version 300 es\nin vec4 p;\nvoid main()\n{\n    gl_Position = p;\n}\n";
constexpr const char* kGoodFragment =
    "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main()\n{\n    c = vec4(1.0);\n}\n";

struct ShaderFixture : LlvmpipeTableFixture
{
};

// The three sources differ in their line endings, yet one list of expected lines serves them all:
// the printed source carries no carriage returns and does not depend on a final newline.
TEST_F(ShaderFixture, FailedCompilesPrintTheSourceLineByLineAndLeaveTheHolderAtMinusOne)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // Six entries, with no empty seventh for the text after a final newline.
    const std::vector<std::string> lines = {"#version 300 es", "in vec4 p;", "void main()", "{",
                                            "    gl_Position = p", "}"};
    struct Case
    {
        const char* name;
        std::string source;
        int32_t stage;
        const char* stageName;
    };
    const Case cases[] = {
        {"missing semicolon", "#version 300 es\nin vec4 p;\nvoid main()\n{\n    gl_Position = p\n}\n", 0,
         "vertex shader"},
        {"carriage returns", "#version 300 es\r\nin vec4 p;\r\nvoid main()\r\n{\r\n    gl_Position = p\r\n}\r\n", 0,
         "vertex shader"},
        {"no final newline", "#version 300 es\nin vec4 p;\nvoid main()\n{\n    gl_Position = p\n}", 0,
         "vertex shader"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t shader = table->CreateShader(c.stage, c.source.c_str());
        ASSERT_NE(shader, 0u);
        // Capturing starts after CreateShader, so the exact comparison below covers the output of
        // CheckShader alone.
        ConsoleCapture console;
        EXPECT_FALSE(table->CheckShader(shader));
        EXPECT_EQ(console.Get(), ShaderFailureOutput(lines, c.stageName));
        EXPECT_EQ(shader, 0xFFFFFFFFu);
    }

    // GLSL ES has no implicit conversion from int to vec4, so assigning 1 fails to compile. The
    // source ends without a newline, and its last line still has to be printed as the fourth.
    uint32_t fragment = table->CreateShader(4, "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = 1; }");
    ConsoleCapture console;
    EXPECT_FALSE(table->CheckShader(fragment));
    EXPECT_EQ(console.Get(), ShaderFailureOutput({"#version 300 es", "precision mediump float;", "out vec4 c;",
                                            "void main() { c = 1; }"},
                                           "fragment evaluation shader"));

    uint32_t good = table->CreateShader(0, kGoodVertex);
    // The capture still holds the fragment shader's failure text, which would break the comparison
    // with an empty string.
    console.Clear();
    EXPECT_TRUE(table->CheckShader(good));
    EXPECT_EQ(console.Get(), "");
    table->DeleteShader(good);
    EXPECT_EQ(good, 0xFFFFFFFFu);
}

// Takes two programs through binding and deletion, one that fails to link and one that links, and
// compares GL's current program with the cache's own record after each.
TEST_F(ShaderFixture, ALinkFailureLogsTheLinkTextAndDeletingTheBoundProgramResetsTheCache)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // The vertex stage writes nothing the fragment stage reads, but the fragment stage
    // reads a varying the vertex stage lacks: the link fails.
    uint32_t vs = table->CreateShader(0, kGoodVertex);
    uint32_t fs = table->CreateShader(
        4, "#version 300 es\nprecision mediump float;\nin vec4 missing;\nout vec4 c;\nvoid main()\n{\n    c = missing;\n}\n");
    ASSERT_TRUE(table->CheckShader(vs));
    ASSERT_TRUE(table->CheckShader(fs));
    uint32_t program = table->CreateProgram(vs, 0, 0, 0, fs);
    table->LinkProgram(program);
    GLint logLength = 0;
    table->glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    // One byte more than the reported length keeps the text terminated even when GL reports a
    // length of 0.
    std::vector<char> log(static_cast<size_t>(logLength) + 1, '\0');
    // The log has to be copied now: CheckProgram deletes a program that failed to link, and its
    // log goes with it.
    table->glGetProgramInfoLog(program, logLength, nullptr, log.data());
    ASSERT_GT(std::strlen(log.data()), 0u);
    table->UseProgram(program, false);

    ConsoleCapture console;
    EXPECT_FALSE(table->CheckProgram(program));
    // The log's wording belongs to the driver, so the expected message is built from the copy read
    // above and searched for in the output.
    EXPECT_NE(console.Get().find(std::string("-------- GLSL link error: ") + log.data() + "\n\n"), std::string::npos)
        << console.Get();
    EXPECT_EQ(program, 0xFFFFFFFFu);
    // The failed program was bound: nothing is bound now, in GL and in the cache.
    EXPECT_EQ(Get(GL_CURRENT_PROGRAM), 0);
    // The cache keeps its own record of the bound program, and a stale name left there would make
    // a later UseProgram of the same name do nothing.
    EXPECT_EQ(table->GetCurrentProgram(), 0u);

    // A good program, bound and deleted: the cache forgets it, so binding the next program
    // with the recycled name reaches GL.
    uint32_t good = table->CreateProgram(vs, 0, 0, 0, table->CreateShader(4, kGoodFragment));
    table->LinkProgram(good);
    ASSERT_TRUE(table->CheckProgram(good));
    table->UseProgram(good, false);
    ASSERT_EQ(Get(GL_CURRENT_PROGRAM), static_cast<GLint>(good));
    const uint32_t goodName = good;
    table->DeleteProgram(good);
    EXPECT_EQ(good, 0xFFFFFFFFu);
    EXPECT_EQ(table->GetCurrentProgram(), 0u);
    // GL keeps a deleted program current until another one is bound, so reading 0 shows that
    // DeleteProgram also unbound it.
    EXPECT_EQ(Get(GL_CURRENT_PROGRAM), 0);
    (void)goodName;
    // GL does not delete shaders along with the programs they were attached to, and this one
    // served both programs.
    table->DeleteShader(vs);
    table->DeleteShader(fs);
}

// Reads the uniforms back from the program with glGetUniformiv, so the checks see what reached GL
// and not what the cache believes.
TEST_F(ShaderFixture, IntegerUniformsTruncateTowardZeroAndEqualValuesStayCached)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    uint32_t vs = table->CreateShader(0, kGoodVertex);
    // The output depends on n, f and u, which keeps them active: GL gives location -1 for a
    // uniform the linker has dropped.
    uint32_t fs = table->CreateShader(4, "#version 300 es\nprecision mediump float;\nuniform ivec2 n;\nuniform vec4 f;\n"
                                         "uniform uvec2 u;\nout vec4 c;\nvoid main()\n{\n"
                                         "    c = f * float(n.x + n.y) * float(u.x + u.y);\n}\n");
    uint32_t program = table->CreateProgram(vs, 0, 0, 0, fs);
    table->LinkProgram(program);
    ASSERT_TRUE(table->CheckProgram(program));
    table->UseProgram(program, false);
    const GLint n = table->glGetUniformLocation(program, "n");
    const GLint f = table->glGetUniformLocation(program, "f");
    ASSERT_GE(n, 0);
    ASSERT_GE(f, 0);
    // An entry holds location, rows, columns and array size, so n is a 1 x 2 row and f a 1 x 4
    // row.
    const UniformParamGLES params[] = {{n, 1, 2, 1}, {f, 1, 4, 1}};
    UniformCacheGLES cache;
    cache.Init(params, 2);
    // Truncation gives 2 and -2, where rounding down would give 2 and -3 and rounding to nearest 3
    // and -3.
    const float values[2] = {2.9f, -2.9f};
    SetUniform2(*table, cache, kUniformValueInt, n, values);
    GLint read[2] = {};
    table->glGetUniformiv(program, n, read);
    EXPECT_EQ(read[0], 2);
    EXPECT_EQ(read[1], -2);
    // The cache holds the values sent: set behind its back, the same request is not repeated.
    const GLint other[2] = {7, 7};
    table->glUniform2iv(n, 1, other);
    SetUniform2(*table, cache, kUniformValueInt, n, values);
    table->glGetUniformiv(program, n, read);
    // A repeated upload would have put 2 back here.
    EXPECT_EQ(read[0], 7);

    // Unsigned uniforms refuse the signed call: they take the unsigned one, negative values
    // saturating at zero.
    const GLint u = table->glGetUniformLocation(program, "u");
    ASSERT_GE(u, 0);
    // glGetError hands out one recorded error at a time, so older ones are drained first;
    // otherwise the check below could blame SetUniform2 for them.
    while (table->glGetError() != GL_NO_ERROR)
    {
    }
    // C++ leaves the conversion of a negative float to an unsigned integer undefined, so the
    // setter has to clamp first: 3.7 becomes 3 and -5.0 becomes 0.
    const float unsignedValues[2] = {3.7f, -5.0f};
    SetUniform2(*table, cache, kUniformValueUInt, u, unsignedValues);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), table->glGetError());
    table->glGetUniformiv(program, u, read);
    EXPECT_EQ(read[0], 3);
    EXPECT_EQ(read[1], 0);
    table->DeleteProgram(program);
    table->DeleteShader(vs);
    table->DeleteShader(fs);
}

// ---- Recording GL -------------------------------------------------------------------------
struct RecordedShaderFixture : ::testing::Test
{
    // The driver is configured before Init runs on it. ResetState then makes the state cache
    // valid, and ClearCalls drops what both have recorded, so a test's list begins with its own
    // first call.
    void SetUp() override
    {
        ResetGraphicsCaps();
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ConfigureES3Driver(gl);
        table.Init(2);
        ContextDefaultsGLES context;
        table.ResetState(context);
        gl.ClearCalls();
    }
    // Tests write to the shared caps, useProgramCache for one, and the next test must not inherit
    // that.
    void TearDown() override { ResetGraphicsCaps(); }

    RecordingGL gl;
    // Built from gl, which therefore has to stay declared above it: members are initialised in
    // declaration order and destroyed in reverse.
    FunctionTableGLES table{gl.Platform()};
};

// Both 0 and 0xFFFFFFFF stand for no object. The variable keeps the value it had, so a 0 is not
// turned into 0xFFFFFFFF.
TEST_F(RecordedShaderFixture, DeletingNoShaderOrProgramCallsNothing)
{
    for (uint32_t none : {0u, 0xFFFFFFFFu})
    {
        uint32_t shader = none;
        uint32_t program = none;
        table.DeleteShader(shader);
        table.DeleteProgram(program);
        EXPECT_EQ(shader, none);
        EXPECT_EQ(program, none);
    }
    EXPECT_EQ(gl.Calls(), CallList{});
}

TEST_F(RecordedShaderFixture, ProgramsAttachTheStagesThatExistInOrder)
{
    // The second stage is 0 and the third 0xFFFFFFFF, both meaning absent, so 5, 7 and 9 are
    // attached in argument order.
    const uint32_t program = table.CreateProgram(5, 0, 0xFFFFFFFFu, 7, 9);
    EXPECT_EQ(gl.Calls(), (CallList{C("glCreateProgram"), C("glAttachShader", program, 5u),
                                    C("glAttachShader", program, 7u), C("glAttachShader", program, 9u)}));
    gl.ClearCalls();
    // With the program cache on, the program is marked as retrievable right after its creation. GL
    // applies that hint at the next link, so it has to be set before LinkProgram.
    GetGraphicsCaps().gles.useProgramCache = 1;
    const uint32_t cached = table.CreateProgram(5, 0, 0, 0, 0);
    EXPECT_EQ(gl.Calls(), (CallList{C("glCreateProgram"), C("glProgramParameteri", cached, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1),
                                    C("glAttachShader", cached, 5u)}));
}

TEST_F(RecordedShaderFixture, AFailedShaderWithALogButNoSourcePrintsNothingAndIsDeleted)
{
    // The recording driver answers 0 for every query: no log, so the error is logged.
    uint32_t shader = table.CreateShader(0, "x");
    gl.ClearCalls();
    ConsoleCapture console;
    // The compile status reads 0 as well, which is GL_FALSE, so the check fails whatever the
    // source says.
    EXPECT_FALSE(table.CheckShader(shader));
    EXPECT_NE(console.Get().find("GLSL compilation failed, no infolog provided"), std::string::npos) << console.Get();
    EXPECT_EQ(gl.CallsStartingWith("glDeleteShader").size(), 1u);
    EXPECT_EQ(shader, 0xFFFFFFFFu);
    uint32_t program = table.CreateProgram();
    console.Clear();
    EXPECT_FALSE(table.CheckProgram(program));
    EXPECT_NE(console.Get().find("-------- GLSL link failed, no info log provided."), std::string::npos);
    EXPECT_EQ(program, 0xFFFFFFFFu);
}

TEST_F(RecordedShaderFixture, UniformSettersCompareBitsAndTruncateIntegers)
{
    const UniformParamGLES params[] = {{0, 1, 1, 1}, {2, 4, 1, 1}};
    UniformCacheGLES cache;
    cache.Init(params, 2);
    // The count is the highest vector location plus one: 2 + 1 = 3. Location 1 has no parameter of
    // its own but still gets a slot, which the integer call below uses.
    ASSERT_EQ(cache.count, 3);
    const float v4[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    SetUniform4(table, cache, kUniformValueFloat, 2, v4);
    SetUniform4(table, cache, kUniformValueFloat, 2, v4);
    EXPECT_EQ(gl.CallsStartingWith("glUniform4fv").size(), 1u);

    // +0 and -0 are different bits: both reach GL.
    const float zero = 0.0f;
    // The two zeros compare equal as floats, so a cache using == would drop the second call. The
    // first call reaching GL also shows that a fresh cache does not pass for one holding 0.
    const float minusZero = -0.0f;
    SetUniform1(table, cache, kUniformValueFloat, 0, &zero);
    SetUniform1(table, cache, kUniformValueFloat, 0, &minusZero);
    EXPECT_EQ(gl.CallsStartingWith("glUniform1fv").size(), 2u);

    gl.ClearCalls();
    const float ints[3] = {2.9f, -2.9f, 0.5f};
    SetUniform3(table, cache, kUniformValueInt, 1, ints);
    // The expected call is written with a null pointer, so this covers function, location and
    // count but not the values; IntegerUniformsTruncateTowardZeroAndEqualValuesStayCached reads
    // those back.
    EXPECT_EQ(gl.Calls(), CallList{C("glUniform3iv", 1, 1, static_cast<const int*>(nullptr))});
}

TEST_F(RecordedShaderFixture, VectorUniformsBeyondOneColumnParametersAreCachedAndOutsideLocationsGoStraightToGL)
{
    // A row vector (one row, four columns) at the highest location sizes the cache; a matrix
    // and an array do not.
    const UniformParamGLES params[] = {{1, 1, 1, 1}, {6, 1, 4, 1}, {9, 4, 4, 1}, {12, 1, 4, 3}};
    UniformCacheGLES cache;
    cache.Init(params, 4);
    // Location 6 gives 7 entries; counting the matrix at 9 or the array at 12 would have given 10
    // or 13.
    EXPECT_EQ(cache.count, 7);
    const float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    SetUniform4(table, cache, kUniformValueFloat, 6, v);
    SetUniform4(table, cache, kUniformValueFloat, 6, v);
    EXPECT_EQ(gl.CallsStartingWith("glUniform4fv").size(), 1u);
    // Past the cache: every call reaches GL and nothing is written outside it.
    gl.ClearCalls();
    SetUniform4(table, cache, kUniformValueFloat, 40, v);
    SetUniform4(table, cache, kUniformValueFloat, 40, v);
    // GL returns -1 as the location of a uniform it does not know and ignores uploads to it, so
    // the setter may pass it on but must not use it as an index.
    SetUniform2(table, cache, kUniformValueFloat, -1, v);
    EXPECT_EQ(gl.CallsStartingWith("glUniform4fv").size(), 2u);
    EXPECT_EQ(gl.CallsStartingWith("glUniform2fv").size(), 1u);

    // With a count of 0, location 0 is already outside the cache, so the call below goes to GL
    // without touching storage.
    UniformCacheGLES empty;
    empty.Init(nullptr, 0);
    EXPECT_EQ(empty.count, 0);
    SetUniform1(table, empty, kUniformValueInt, 0, v);
    EXPECT_EQ(gl.CallsStartingWith("glUniform1iv").size(), 1u);
}

// ---- The blit program on llvmpipe ------------------------------------------------------------
struct BlitFixture : LlvmpipeTableFixture
{
    // A 2 x 2 RGBA8 texture: red, green (bottom row), blue, white with alpha 128.
    uint32_t MakeTexture()
    {
        const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
        GLuint name = 0;
        table->glGenTextures(1, &name);
        // Bound through the table and not with glBindTexture, so that the cache's record of unit 0
        // stays true for the blits that follow.
        table->BindTexture(0, name, kTexDim2D);
        table->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        // The default minifying filter needs mipmaps, and this texture has one level, so it would
        // be incomplete without this. Nearest filtering also keeps texel colours exact.
        table->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        table->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return name;
    }
    // Expects a readback that is kWidth pixels wide with the bottom row first. Pixel (9, 9) starts
    // at byte (9 * 16 + 9) * 4 = 612.
    static std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
    {
        const size_t at = static_cast<size_t>((y * kWidth + x) * 4);
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

TEST_F(BlitFixture, BlitCoversTheTargetAndBlitRectRestoresViewportAndScissor)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    BlitTestDevice device(*table);
    device.SetViewport(RectInt(0, 0, kWidth, kHeight));
    device.textures[7] = MakeTexture();
    BlitProgramGLES blit;
    ASSERT_TRUE(blit.Create(device, *table, 0, false));
    EXPECT_TRUE(blit.IsValid());

    // Starts from transparent black, which no texel of the texture has, so an undrawn pixel cannot
    // pass for a blitted one.
    table->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    blit.Blit(device, *table, TextureID(7));
    std::vector<uint8_t> pixels = ReadPixels(kWidth, kHeight);
    // The 2 x 2 texture is stretched over 16 x 16 pixels, 8 x 8 for a texel, so the corners show
    // red, green and white.
    EXPECT_EQ(Pixel(pixels, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 15, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(pixels, 15, 15), (std::vector<uint8_t>{255, 255, 255, 255})) << "alpha mode 0 writes 1";

    // The top-right texel into a 4 x 4 corner, with scissoring on around the blit.
    device.SetScissorRect(RectInt(1, 1, 2, 2));
    // Scissoring limits glClear too: left on, it would keep the first blit's white at (12, 12),
    // which is expected to be cleared.
    table->Disable(kGLCapScissorTest);
    table->Clear(GL_COLOR_BUFFER_BIT, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    table->Enable(kGLCapScissorTest);
    // Takes one texel at (1, 1) to x and y 8 to 11, so (9, 9) lies inside and (12, 12) just
    // outside.
    blit.BlitRect(device, *table, TextureID(7), 1, 1, 1, 1, 2, 2, 8, 8, 4, 4);
    pixels = ReadPixels(kWidth, kHeight);
    EXPECT_EQ(Pixel(pixels, 9, 9), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(Pixel(pixels, 12, 12), (std::vector<uint8_t>{0, 0, 0, 0}));
    GLint viewport[4] = {};
    table->glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kWidth, kHeight}));
    EXPECT_TRUE(table->glIsEnabled(GL_SCISSOR_TEST));
    GLint scissor[4] = {};
    table->glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{1, 1, 2, 2}));
    EXPECT_EQ(table->GetBoundBuffer(kGLBufferElementArray), 0u);

    // Alpha mode 1 keeps the texture's alpha; the sRGB variant brightens mid-grey.
    BlitProgramGLES keepAlpha;
    ASSERT_TRUE(keepAlpha.Create(device, *table, 1, true));
    // BlitRect has put scissoring back on, which would confine drawing to the 2 x 2 box.
    table->Disable(kGLCapScissorTest);
    keepAlpha.Blit(device, *table, TextureID(7));
    pixels = ReadPixels(kWidth, kHeight);
    // 0 and 1 map to themselves on the sRGB curve, so the colours stay exact with the conversion
    // on, and the alpha of 128 is what differs from mode 0.
    EXPECT_EQ(Pixel(pixels, 15, 15), (std::vector<uint8_t>{255, 255, 255, 128}));
    EXPECT_EQ(Pixel(pixels, 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));

    // The programs are destroyed while the table and context still exist; TearDown drops both.
    blit.Destroy(*table);
    keepAlpha.Destroy(*table);
    EXPECT_FALSE(blit.IsValid());
    GLuint texture = device.textures[7];
    table->DeleteTexture(texture);
}

// Needs no context: GetSources is static and writes plain text into the two buffers.
TEST(BlitProgramSources, EachLevelGetsItsVersionLineAndMacros)
{
    char vertex[1024];
    char fragment[1024];
    BlitProgramGLES::GetSources(1, 0, false, vertex, sizeof(vertex), fragment, sizeof(fragment));
    // Level 1 gets no version line, which makes it GLSL ES 1.00, where vertex inputs are declared
    // with attribute.
    EXPECT_EQ(std::string(vertex).substr(0, 34), "\n#define ATTRIBUTE_IN attribute\n#d");
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = vec4(c.rgb, 1.0);"), std::string::npos);
    BlitProgramGLES::GetSources(2, 1, true, vertex, sizeof(vertex), fragment, sizeof(fragment));
    EXPECT_EQ(std::string(vertex).substr(0, 16), "#version 300 es\n");
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), c.a);"), std::string::npos);
    // The conversion function has to be defined ahead of main, which calls it, so it follows the
    // sampler's declaration.
    EXPECT_NE(std::string(fragment).find("uniform sampler2D tex;\nvec3 LinearToSRGB(vec3 c)\n"), std::string::npos);
    BlitProgramGLES::GetSources(13, 0, true, vertex, sizeof(vertex), fragment, sizeof(fragment));
    EXPECT_EQ(std::string(fragment).substr(0, 13), "#version 150\n");
    EXPECT_NE(std::string(fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"), std::string::npos);
}
} // namespace
} // namespace gles_test
