// The GL layer on real OpenGL ES: Mesa's llvmpipe through EAGL, headless. Detection at
// level 1, level 2 and under the iOS-class profile, the render-texture probes, and the state
// cache read back from GL after sequences of cached setters and after resets. Each set-up
// runs in a process of its own (CTest runs every test apart).
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/GLES/CapsDetectionGLES.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
namespace
{
// Five tests share one fixture. Start makes a real ES context current and runs Init on a
// FunctionTableGLES, which leaves the detected capabilities in the global GraphicsCaps. Three
// tests compare those capabilities with fixed expectations for one API, level and profile. The
// other two drive the table's cached setters and resets, then ask GL for the same state through
// raw calls that go around the cache. Since the caps are global and the GL state belongs to the
// context, the order is claim the process, Start, reset, set, read back, and TearDown clears it
// all again.
constexpr int32_t kDisplayWidth = 64;
constexpr int32_t kDisplayHeight = 32;

// Holds one context and the table that runs on it. The helpers below dereference the table without
// a check, so Start has to come first in a test body.
struct LlvmpipeFixture : ::testing::Test
{
    // Makes a context of the API current and initialises a table at the level.
    void Start(int64_t api, int32_t level, const CapsProfileGLES* profile)
    {
        // The capabilities are global, so values from an earlier set-up are cleared before Init
        // detects new ones.
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(api);
        ASSERT_TRUE(context->IsCurrent()) << eagl::UnavailableReason();
        PlatformGLES platform;
        // A null profile leaves detection to the driver's own capabilities. The iOS test passes a
        // profile that narrows them.
        platform.capsProfile = profile;
        table = std::make_unique<FunctionTableGLES>(platform);
        // The capture has to exist before Init, because the tests look for the renderer line and
        // the extension list in what Init prints.
        ConsoleCapture console;
        effectiveLevel = table->Init(level);
        log = console.Get();
        // This comes after Init because the framebuffer is made through the table's GL entry
        // points. The resets later bind it for drawing, and RunSetterSequence ends its drawing
        // binding on it.
        defaults.defaultFramebuffer = context->MakeDisplayFramebuffer(*table, kDisplayWidth, kDisplayHeight);
    }
    void TearDown() override
    {
        // The table goes before the context it was initialised on, the reverse of the order in
        // Start.
        table.reset();
        context.reset();
        ResetGraphicsCaps();
    }

    GLint Get(GLenum name) const
    {
        // GL leaves the output untouched when it rejects a query, so -1 survives and fails the
        // comparison instead of passing for a real 0.
        GLint value = -1;
        table->glGetIntegerv(name, &value);
        return value;
    }
    GLint GetIndexed(GLenum name, GLuint index) const
    {
        // The same -1 convention as Get, for state that GL keeps per slot, such as the uniform
        // buffer bindings.
        GLint value = -1;
        table->glGetIntegeri_v(name, index, &value);
        return value;
    }

    // Every value the cache shadows, read back from GL.
    void ExpectGLMatchesTheCache();
    // The values a reset sets that the cache does not shadow.
    void ExpectResetValues();
    // A linked program that draws nothing in particular.
    GLuint MakeProgram();
    // A run of cached setters, each twice, over real objects.
    void RunSetterSequence();

    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    // Start fills in only defaultFramebuffer. The same object is handed to each ResetState call,
    // so later resets go back to the same defaults.
    ContextDefaultsGLES defaults;
    // What Init returned, which the tests compare with the level they asked for.
    int32_t effectiveLevel = 0;
    std::string log;
    GfxStencilState stencil;
};

// Reads state with raw gl calls and compares it with the cache's getters. It must leave GL as it
// found it, because the tests go on using the cached setters afterwards and the cache doesn't see
// raw changes.
void LlvmpipeFixture::ExpectGLMatchesTheCache()
{
    FunctionTableGLES& gl = *table;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // With separate draw and read targets the two cache slots can differ. At level 1 both slots
    // map to GL_FRAMEBUFFER, and the draw and read queries do not exist in ES 2.0.
    const bool separateFramebuffers = gl.GetEnumTables().GetFramebufferTarget(0) != gl.GetEnumTables().GetFramebufferTarget(1);

    // Each pair ties a bit position in the enabled-caps mask to the GL name of the same switch. In
    // the loop the shift binds tighter than the mask: with bit 2 set, 0b100 >> 2 & 1 gives 1.
    const std::pair<GLCapability, GLenum> enables[] = {
        {kGLCapBlend, GL_BLEND},          {kGLCapCullFace, GL_CULL_FACE},
        {kGLCapDepthTest, GL_DEPTH_TEST}, {kGLCapDither, GL_DITHER},
        {kGLCapScissorTest, GL_SCISSOR_TEST}, {kGLCapStencilTest, GL_STENCIL_TEST},
        {kGLCapPolygonOffsetFill, GL_POLYGON_OFFSET_FILL}, {kGLCapSampleAlphaToCoverage, GL_SAMPLE_ALPHA_TO_COVERAGE}};
    for (const auto& [cap, name] : enables)
        EXPECT_EQ(gl.glIsEnabled(name) == GL_TRUE, (gl.GetEnabledCaps() >> cap & 1) != 0) << "enable " << name;
    // GL_FRAMEBUFFER_SRGB is not a core ES enum. Asking for it without the extension would raise
    // an error that the last check of this method reports.
    if (caps.gles.hasSRGBWriteControl)
    {
        EXPECT_EQ(gl.glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE, (gl.GetEnabledCaps() >> kGLCapFramebufferSRGB & 1) != 0);
    }

    EXPECT_EQ(static_cast<uint32_t>(Get(GL_CURRENT_PROGRAM)), gl.GetCurrentProgram());
    if (separateFramebuffers)
    {
        EXPECT_EQ(static_cast<uint32_t>(Get(GL_DRAW_FRAMEBUFFER_BINDING)), gl.GetBoundFramebuffer(0));
        EXPECT_EQ(static_cast<uint32_t>(Get(GL_READ_FRAMEBUFFER_BINDING)), gl.GetBoundFramebuffer(1));
    }
    else
    {
        // ES 2.0 has one framebuffer binding, so after a bind through either slot the cache has to
        // hold the same name in both.
        EXPECT_EQ(static_cast<uint32_t>(Get(GL_FRAMEBUFFER_BINDING)), gl.GetBoundFramebuffer(0));
        EXPECT_EQ(gl.GetBoundFramebuffer(1), gl.GetBoundFramebuffer(0));
    }

    // Units: read each behind the cache, then put the active unit back.
    const int32_t active = gl.GetActiveTextureUnit();
    // The active unit is checked before the loop, since the loop moves it.
    EXPECT_EQ(Get(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + active);
    for (int32_t unit = 0; unit < caps.maxTextureUnits; ++unit)
    {
        gl.glActiveTexture(GL_TEXTURE0 + unit);
        // A unit has a separate binding for each texture target, so the query has to follow the
        // dimension the cache recorded. Asking for the 2D binding of a unit whose last bind was a
        // cube map would give an unrelated name.
        const GLenum binding = gl.GetBoundTextureDimension(unit) == kTexDimCube ? GL_TEXTURE_BINDING_CUBE_MAP
                                                                                  : GL_TEXTURE_BINDING_2D;
        EXPECT_EQ(static_cast<uint32_t>(Get(binding)), gl.GetBoundTexture(unit)) << "unit " << unit;
        // kUnknownBinding means the cache makes no claim about the slot, so there is nothing to
        // compare. The sampler query answers for the active unit, which is why it sits inside this
        // loop.
        if (caps.gles.hasSamplerObjects && gl.GetBoundSampler(unit) != FunctionTableGLES::kUnknownBinding)
        {
            EXPECT_EQ(static_cast<uint32_t>(Get(GL_SAMPLER_BINDING)), gl.GetBoundSampler(unit)) << "unit " << unit;
        }
    }
    // The loop went behind the cache, so without this line the next cached bind could land on the
    // last unit visited.
    gl.glActiveTexture(GL_TEXTURE0 + active);

    const std::pair<int32_t, GLenum> buffers[] = {{kGLBufferArray, GL_ARRAY_BUFFER_BINDING},
                                                  {kGLBufferElementArray, GL_ELEMENT_ARRAY_BUFFER_BINDING},
                                                  {kGLBufferCopyRead, GL_COPY_READ_BUFFER_BINDING},
                                                  {kGLBufferCopyWrite, GL_COPY_WRITE_BUFFER_BINDING},
                                                  {kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER_BINDING}};
    for (const auto& [target, name] : buffers)
    {
        if (gl.GetBoundBuffer(target) != FunctionTableGLES::kUnknownBinding)
        {
            EXPECT_EQ(static_cast<uint32_t>(Get(name)), gl.GetBoundBuffer(target)) << "buffer target " << target;
        }
    }
    // The capability test is part of the loop condition, so without uniform buffers the body does
    // not run and no indexed query is made.
    for (int32_t slot = 0; caps.gles.hasUniformBuffers && slot < caps.gles.maxUniformBufferBindings; ++slot)
    {
        if (gl.GetBoundUniformBuffer(slot) != FunctionTableGLES::kUnknownBinding)
        {
            EXPECT_EQ(static_cast<uint32_t>(GetIndexed(GL_UNIFORM_BUFFER_BINDING, slot)), gl.GetBoundUniformBuffer(slot));
        }
    }
    if (caps.gles.hasVertexArrayObject)
    {
        EXPECT_EQ(static_cast<uint32_t>(Get(GL_VERTEX_ARRAY_BINDING)), gl.GetBoundVertexArray());
    }

    for (int32_t attrib = 0; attrib < caps.gles.maxVertexAttribs; ++attrib)
    {
        GLint enabled = -1;
        gl.glGetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        // One bit per attribute: a mask of 0b011 means attributes 0 and 1 are enabled and 2 is
        // not. The record is compared only for enabled attributes.
        const bool cached = (gl.GetEnabledVertexAttribs() >> attrib & 1) != 0;
        EXPECT_EQ(enabled == GL_TRUE, cached) << "attribute " << attrib;
        if (!cached)
            continue;
        const VertexAttribRecordGLES& record = gl.GetVertexAttribRecord(attrib);
        GLint buffer = -1, stride = -1, size = -1;
        gl.glGetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        gl.glGetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
        gl.glGetVertexAttribiv(attrib, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
        void* pointer = nullptr;
        gl.glGetVertexAttribPointerv(attrib, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(static_cast<uint32_t>(buffer), record.buffer);
        EXPECT_EQ(stride, record.stride);
        // Bits 2 and 3 of the packed format hold the component count less one, which covers 1 to
        // 4. For a three-component attribute the field is 2, and 2 + 1 matches the size GL
        // reports.
        EXPECT_EQ(static_cast<uint32_t>(size), ((record.format >> 2) & 3) + 1);
        // With a buffer bound, GL treats the attribute pointer as a byte offset into that buffer,
        // so it can be compared with the recorded offset as an integer.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), record.offset);
    }

    // Only modes 1 and 2 name a face. For other modes the face left in GL is not compared here;
    // the enable check above still covers GL_CULL_FACE.
    if (gl.GetCullMode() == 1 || gl.GetCullMode() == 2)
    {
        EXPECT_EQ(Get(GL_CULL_FACE_MODE), gl.GetCullMode() == 1 ? GL_FRONT : GL_BACK);
    }
    // GL keeps an error until it is read, so this also catches a setter or raw call that failed
    // before this method was entered.
    EXPECT_EQ(gl.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void LlvmpipeFixture::ExpectResetValues()
{
    // Several values here differ from what a new context starts with: GL's own defaults are
    // GL_LESS, depth writes on, counter-clockwise front faces and an alignment of 4. Matching them
    // shows that the reset really wrote the state.
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_NEVER);
    EXPECT_EQ(Get(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(Get(GL_BLEND_SRC_RGB), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST_RGB), GL_ZERO);
    EXPECT_EQ(Get(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(Get(GL_BLEND_DST_ALPHA), GL_ZERO);
    EXPECT_EQ(Get(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
    EXPECT_EQ(Get(GL_BLEND_EQUATION_ALPHA), GL_FUNC_ADD);
    // GL keeps stencil state separately for front and back faces, so a reset that reached only one
    // face would fail here.
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        const bool front = face == GL_FRONT;
        EXPECT_EQ(Get(front ? GL_STENCIL_FUNC : GL_STENCIL_BACK_FUNC), GL_ALWAYS);
        EXPECT_EQ(Get(front ? GL_STENCIL_REF : GL_STENCIL_BACK_REF), 0);
        EXPECT_EQ(Get(front ? GL_STENCIL_VALUE_MASK : GL_STENCIL_BACK_VALUE_MASK), 0xFF);
        EXPECT_EQ(Get(front ? GL_STENCIL_FAIL : GL_STENCIL_BACK_FAIL), GL_KEEP);
        EXPECT_EQ(Get(front ? GL_STENCIL_PASS_DEPTH_FAIL : GL_STENCIL_BACK_PASS_DEPTH_FAIL), GL_KEEP);
        EXPECT_EQ(Get(front ? GL_STENCIL_PASS_DEPTH_PASS : GL_STENCIL_BACK_PASS_DEPTH_PASS), GL_KEEP);
        EXPECT_EQ(Get(front ? GL_STENCIL_WRITEMASK : GL_STENCIL_BACK_WRITEMASK), 0xFF);
    }
    EXPECT_EQ(Get(GL_FRONT_FACE), GL_CW);
    EXPECT_EQ(Get(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(Get(GL_UNPACK_ALIGNMENT), 1);
    // Row length is core in ES 3.0 but comes from an extension in ES 2.0. This check runs at level
    // 1 too, so the driver has to accept the query there; a rejected one would leave -1.
    EXPECT_EQ(Get(GL_UNPACK_ROW_LENGTH), 0);
    // The context's framebuffer is bound for drawing, whatever the level.
    EXPECT_EQ(table->GetBoundFramebuffer(0), defaults.defaultFramebuffer);
    // GL_FRAMEBUFFER_BINDING has the same value as GL_DRAW_FRAMEBUFFER_BINDING, so one query
    // serves both levels.
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_FRAMEBUFFER_BINDING)), defaults.defaultFramebuffer);
    EXPECT_EQ(table->GetCurrentProgram(), 0u);
    EXPECT_EQ(table->GetEnabledVertexAttribs(), 0u);
}

GLuint LlvmpipeFixture::MakeProgram()
{
    FunctionTableGLES& gl = *table;
    // Without a #version line these are GLSL ES 1.00 sources, which ES 2.0 and ES 3.x contexts
    // both accept.
    const char* vertex = "attribute vec4 position;\nvoid main() { gl_Position = position; }\n";
    const char* fragment = "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const GLuint program = gl.glCreateProgram();
    for (const auto& [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}})
    {
        const GLuint shader = gl.glCreateShader(type);
        gl.glShaderSource(shader, 1, &source, nullptr);
        gl.glCompileShader(shader);
        gl.glAttachShader(program, shader);
        // A shader that is still attached is only marked for deletion. GL frees it when the
        // program goes, so no shader names need to be kept.
        gl.glDeleteShader(shader);
    }
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// Needs a started fixture whose table has been reset once. It leaves the objects it made deleted
// and the state reset.
void LlvmpipeFixture::RunSetterSequence()
{
    FunctionTableGLES& gl = *table;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLuint programs[2] = {MakeProgram(), MakeProgram()};
    // The sampler stays 0 where sampler objects are missing, and the clean-up tests for that
    // before deleting.
    GLuint textures[3] = {}, buffers[3] = {}, framebuffer = 0, sampler = 0;
    gl.glGenTextures(3, textures);
    if (caps.gles.hasSamplerObjects)
        gl.glGenSamplers(1, &sampler);
    gl.glGenBuffers(3, buffers);
    gl.glGenFramebuffers(1, &framebuffer);
    const uint8_t data[64] = {};

    stencil.stencilEnable = 1;
    stencil.readMask = 0x3F;
    stencil.writeMask = 0x0F;
    stencil.stencilFuncFront = 5;
    stencil.stencilPassOpFront = 2;
    stencil.stencilFuncBack = 3;
    stencil.stencilFailOpBack = 5;

    // The second round repeats binds whose values the cache may already hold, so a setter that
    // wrongly skips or wrongly records a call shows up in the read-back.
    for (int round = 0; round < 2; ++round)
    {
        gl.Enable(kGLCapBlend);
        gl.Enable(kGLCapDepthTest);
        gl.Disable(kGLCapDither);
        gl.Enable(kGLCapScissorTest);
        gl.Disable(kGLCapScissorTest);
        gl.Enable(kGLCapSampleAlphaToCoverage);
        // Round 0 sets programs[0] twice, a plain repeat. Round 1 sets programs[1] and then
        // programs[0], a real change and back. Both rounds end on programs[0].
        gl.UseProgram(programs[round], false);
        gl.UseProgram(programs[0], false);
        // The units are visited out of order so the active unit has to move. A texture takes its
        // type from its first bind, so each name must keep its dimension in both rounds or GL
        // raises an error.
        gl.BindTexture(2, textures[0], kTexDim2D);
        gl.BindTexture(3, textures[1], kTexDimCube);
        gl.BindTexture(0, textures[2], kTexDim2D);
        gl.BindTextureCurrentUnit(textures[2], kTexDim2D);
        gl.BindBuffer(buffers[0], kGLBufferArray);
        // This raw upload needs a buffer bound to the chosen target. With none bound GL raises an
        // error, which the check at the end of ExpectGLMatchesTheCache would report.
        gl.glBufferData(gl.GetEnumTables().GetBufferTarget(caps.gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray),
                        sizeof(data), data, GL_STATIC_DRAW);
        gl.BindElementArrayBuffer(buffers[1]);
        gl.EnableVertexAttrib(0, buffers[0], 0, 3, kGLVertexFloat, 12, 0);
        gl.EnableVertexAttrib(1, buffers[0], 1, 4, kGLVertexUnsignedByte, 16, 4);
        gl.EnableVertexAttrib(2, buffers[2], 0, 2, kGLVertexFloat, 8, 8);
        // Attribute 2 is enabled and then disabled, so the mask ends as 0b011 and the read-back
        // must find it off.
        gl.DisableVertexAttrib(2);
        // Drawing ends on the display's framebuffer, which has the stencil bits that the
        // stencil reference read back below is clamped to.
        gl.BindFramebuffer(0, framebuffer);
        // With separate targets, reading stays on this framebuffer while drawing moves to the
        // display's, so the two slots end up different. With a single binding the last bind wins
        // for both.
        gl.BindFramebuffer(1, framebuffer);
        gl.BindFramebuffer(0, defaults.defaultFramebuffer);
        // Mode 1 selects the front face, and mode 3 then has to leave that face alone: the checks
        // below expect cull mode 3 in the cache with GL_FRONT still in GL.
        gl.SetCullMode(1);
        gl.SetCullMode(3);
        gl.SetStencilState(&stencil, 7);
        if (caps.gles.hasUniformBuffers)
        {
            gl.BindUniformBuffer(1, buffers[2]);
            gl.BindUniformBuffer(0, buffers[0]);
        }
        if (caps.gles.hasSamplerObjects)
            gl.BindSampler(2, sampler);
        // Ends on a unit that none of the binds above named, so the active-unit check cannot pass
        // merely because of the last texture bind. Round 1 also starts from here.
        gl.ActivateTextureUnit(1);
    }
    ExpectGLMatchesTheCache();
    // The stencil fields hold the engine's own numbering, so the expected GL enums come from the
    // translation table. The reference and the masks are plain numbers and are compared directly.
    const StencilStateGLES translated = EnumTablesGLES::TranslateStencilState(stencil);
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_STENCIL_FUNC)), translated.frontFunc);
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_STENCIL_PASS_DEPTH_PASS)), translated.frontPass);
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_STENCIL_BACK_FUNC)), translated.backFunc);
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_STENCIL_BACK_FAIL)), translated.backFail);
    EXPECT_EQ(Get(GL_STENCIL_REF), 7);
    EXPECT_EQ(Get(GL_STENCIL_VALUE_MASK), 0x3F);
    EXPECT_EQ(Get(GL_STENCIL_WRITEMASK), 0x0F);
    EXPECT_EQ(gl.GetCullMode(), 3);
    EXPECT_EQ(Get(GL_CULL_FACE_MODE), GL_FRONT);

    // A reset puts everything back and the cache stays true to GL.
    gl.ResetState(defaults);
    ExpectGLMatchesTheCache();
    ExpectResetValues();
    // Deleting what is bound unbinds it in GL; a reset makes the cache agree again.
    gl.glDeleteTextures(3, textures);
    gl.glDeleteBuffers(3, buffers);
    gl.glDeleteFramebuffers(1, &framebuffer);
    if (sampler != 0)
        gl.glDeleteSamplers(1, &sampler);
    // The first reset left no program current, so both programs are freed at once. A program in
    // use would only be marked for deletion.
    gl.glDeleteProgram(programs[0]);
    gl.glDeleteProgram(programs[1]);
    gl.ResetState(defaults);
    ExpectGLMatchesTheCache();
}
} // namespace

TEST_F(LlvmpipeFixture, Level2DetectionOnTheDriversOwnCapabilities)
{
    // The cache test at level 2 claims the same name, since it starts with the same API, level and
    // profile.
    if (!ClaimProcessForGLSetup("llvmpipe-level2"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    Start(eagl::kRenderingAPIOpenGLES3, 2, nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    EXPECT_EQ(effectiveLevel, 2);
    EXPECT_EQ(gles.level, 2);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    EXPECT_EQ(caps.rendererString.rfind("llvmpipe", 0), 0u) << caps.rendererString;
    EXPECT_EQ(caps.driverString.rfind("Mesa ", 0), 0u) << caps.driverString;
    EXPECT_EQ(gles.glesMajorFromString, 3);
    EXPECT_EQ(gles.glMajorVersion, 3);
    // The minor version is left open because a driver may answer an ES 3 request with any
    // compatible 3.x context.
    EXPECT_GE(gles.glMinorVersion, 0);
    EXPECT_EQ(caps.shaderCaps, 40);
    // The flag is expected to be set although the renderer is llvmpipe, so it must not be read as
    // naming the GPU.
    EXPECT_TRUE(gles.isPowerVR);
    EXPECT_STREQ(gles.shaderApiNames[0], "gles3 ");
    EXPECT_EQ(log.rfind("Renderer: llvmpipe", 0), 0u) << log;

    // What llvmpipe offers beyond an iOS-class device.
    EXPECT_TRUE(caps.hasS3TC);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatDXT1]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatR16]);
    EXPECT_TRUE(gles.hasGeometryShaders);
    EXPECT_TRUE(gles.hasTessellation);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[11]); // ARGBFloat
    EXPECT_TRUE(caps.supportsRenderTextureFormat[14]); // RFloat
    EXPECT_EQ(caps.maxTextureSize, 16384);
    // And what both have.
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatPVRTC4_RGBA]);
    for (int format = 41; format <= 47; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatASTC_RGBA_4x4]);
    EXPECT_EQ(gles.maxAASamples, 4);
    // ES 3.0 guarantees at least 16 attributes, so 11 is this layer's own limit. It bounds the
    // attribute loop in ExpectGLMatchesTheCache to indices 0 to 10.
    EXPECT_EQ(gles.maxVertexAttribs, 11);
    EXPECT_EQ(caps.maxTextureUnits, 32);
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_EQ(gles.bgraSupport, 2);
    EXPECT_TRUE(gles.hasTextureStorage && gles.hasSamplerObjects && gles.hasUniformBuffers && gles.hasCopyBuffer);
    EXPECT_TRUE(gles.hasFramebufferBlit && gles.hasInvalidateFramebuffer && gles.hasVertexArrayObject);
    EXPECT_TRUE(gles.hasDebugLabel && gles.hasSRGBWriteControl && gles.hasDrawBaseVertex);
    EXPECT_FALSE(caps.hasComputeShaders); // ES 3.0 does not promise compute
    EXPECT_EQ(gles.maxTransformFeedbackBuffers, 1);
    EXPECT_EQ(gles.defaultRTFormat, 0);
    EXPECT_FALSE(gles.hasPolygonMode);
    EXPECT_TRUE(caps.hasInstancing && caps.has3DTextures && caps.hasDepthStencilTextures);
    // Pairs of render-texture format index and the expected support value. Formats 10 and 21 must
    // be unsupported; 11 and 14 are checked above.
    const std::pair<int, uint8_t> renderFormats[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1},
                                                     {8, 1}, {10, 0}, {12, 1}, {13, 1}, {15, 1}, {16, 1},
                                                     {17, 1}, {18, 1}, {19, 1}, {21, 0}};
    for (const auto& [format, value] : renderFormats)
        EXPECT_EQ(caps.supportsRenderTextureFormat[format], value) << format;
    EXPECT_EQ(table->GetEnumTables().GetFramebufferTarget(0), static_cast<uint32_t>(GL_DRAW_FRAMEBUFFER));
    // The probe runs against the live context, so it needs the table and context that Start made.
    EXPECT_TRUE(TestRenderTextureFormat(*table, 0));
    EXPECT_FALSE(TestRenderTextureFormat(*table, 21)); // no record
}

TEST_F(LlvmpipeFixture, Level1DetectionTakesTheES2Rules)
{
    if (!ClaimProcessForGLSetup("llvmpipe-level1"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    Start(eagl::kRenderingAPIOpenGLES2, 1, nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    EXPECT_EQ(effectiveLevel, 1);
    EXPECT_EQ(gles.glMajorVersion, 2);
    EXPECT_EQ(gles.glMinorVersion, 0);
    EXPECT_TRUE(caps.isES2 && !caps.isNotES2 && caps.isOpenGLES);
    EXPECT_STREQ(gles.shaderApiNames[0], "gles ");
    EXPECT_EQ(caps.shaderCaps, 30);
    // ES 2.0 reads everything from extensions: llvmpipe lists the OES ones.
    EXPECT_TRUE(gles.hasVertexArrayObject);
    EXPECT_TRUE(caps.has3DTextures);
    EXPECT_EQ(caps.npotSupport, 2);
    EXPECT_TRUE(caps.hasDepthTextures && gles.hasPackedDepthStencil && gles.hasDepth24);
    EXPECT_TRUE(gles.hasTextureMaxLevel);
    EXPECT_FALSE(gles.hasTextureStorage); // no GL_EXT_texture_storage
    // A negated chain of ORs demands that each flag is off, just as the ANDed checks demand that
    // each is on.
    EXPECT_FALSE(gles.hasFramebufferBlit || gles.hasMultisampleResolveBlit);
    EXPECT_FALSE(gles.hasUniformBuffers || gles.hasSamplerObjects);
    EXPECT_FALSE(caps.hasMultisampledRenderTextures);
    EXPECT_EQ(gles.maxAASamples, 1);
    EXPECT_EQ(gles.maxTransformFeedbackBuffers, 0);
    EXPECT_EQ(gles.bgraSupport, 1); // BGRA8888 textures, no swizzles
    EXPECT_TRUE(gles.hasHighpFragment);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC1_RGB]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatETC2_RGB]); // ES 2.0 without ES 3 compatibility
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatR16]);
    // These three formats are supported at level 2, so they show the two rule sets apart, while
    // format 4 is supported at both.
    for (int format : {17, 18, 19})
        EXPECT_FALSE(caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(caps.supportsRenderTextureFormat[4]);
    // One framebuffer binding serves drawing and reading; half floats are the OES type.
    EXPECT_EQ(table->GetEnumTables().GetFramebufferTarget(0), static_cast<uint32_t>(GL_FRAMEBUFFER));
    EXPECT_EQ(table->GetEnumTables().GetFramebufferTarget(1), static_cast<uint32_t>(GL_FRAMEBUFFER));
    EXPECT_EQ(table->GetEnumTables().GetVertexType(kGLVertexHalf), static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    // The ES 2.0 extension text is the driver's string.
    EXPECT_EQ(table->GetExtensionString(), table->GetDriverString(3));
}

TEST_F(LlvmpipeFixture, TheIOSProfileNarrowsLlvmpipeToAnES3ClassDevice)
{
    if (!ClaimProcessForGLSetup("llvmpipe-ios-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // The API and level are those of the level 2 detection test, so where the expectations differ,
    // the profile makes the difference.
    Start(eagl::kRenderingAPIOpenGLES3, 2, &GetIOSES3CapsProfile());
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = caps.gles;
    EXPECT_EQ(gles.level, 2);
    EXPECT_EQ(gles.glMajorVersion, 3);
    EXPECT_EQ(gles.glMinorVersion, 0);
    // Gone: S3TC, 16-bit normalised formats, float colour buffers, geometry, tessellation.
    EXPECT_FALSE(caps.hasS3TC);
    for (int format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatR16})
        EXPECT_FALSE(caps.supportsTextureFormat[format]) << format;
    // The level 2 test finds all three of these supported on the same driver.
    for (int format : {11, 12, 14})
        EXPECT_FALSE(caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_FALSE(gles.hasGeometryShaders || gles.hasTessellation);
    EXPECT_FALSE(caps.hasAdvancedBlend || gles.hasBufferStorage || gles.hasDrawBaseVertex);
    EXPECT_FALSE(gles.hasSRGBWriteControl || gles.hasSRGBDecode);
    EXPECT_FALSE(caps.hasTimerQuery || caps.hasMultisampleAutoResolve);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatASTC_RGBA_4x4]);
    // Kept: what ES 3.0 guarantees and the device's extensions that Mesa has too.
    for (int format = 41; format <= 47; ++format)
        EXPECT_TRUE(caps.supportsTextureFormat[format]) << format;
    for (int format : {2, 13, 15}) // half-float colour buffers
        EXPECT_TRUE(caps.supportsRenderTextureFormat[format]) << format;
    EXPECT_TRUE(gles.hasDebugLabel && gles.hasMapBuffer);
    EXPECT_TRUE(caps.hasAnisoFilter);
    EXPECT_EQ(caps.maxAnisotropy, 16);
    // Limits of the device.
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxCubeMapSize, 4096);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(caps.maxMRTs, 4);
    EXPECT_EQ(gles.maxAASamples, 4);
    EXPECT_EQ(gles.maxUniformBufferBindings, 24);
    EXPECT_EQ(gles.maxUniformBlockSize, 16384);
    // The log lists only the profile's extensions.
    EXPECT_EQ(log.find("GL_EXT_texture_compression_s3tc"), std::string::npos);
    // The leading space makes the match begin at the start of a name in the space-separated list.
    EXPECT_NE(log.find(" GL_EXT_debug_label"), std::string::npos);
}

TEST_F(LlvmpipeFixture, Level2CacheReadsBackTrueAfterSettersAndResets)
{
    if (!ClaimProcessForGLSetup("llvmpipe-level2"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    Start(eagl::kRenderingAPIOpenGLES3, 2, nullptr);
    table->ResetState(defaults);
    // Start does not set vertexArray, so this checks that a real vertex array is in place once the
    // first reset has run. Object 0 would not do at this level.
    ASSERT_NE(defaults.vertexArray, 0u);
    ExpectGLMatchesTheCache();
    ExpectResetValues();
    // The reset binds the display framebuffer for drawing only; reading goes back to framebuffer
    // 0.
    EXPECT_EQ(static_cast<uint32_t>(Get(GL_READ_FRAMEBUFFER_BINDING)), 0u);
    RunSetterSequence();
}

TEST_F(LlvmpipeFixture, Level1CacheReadsBackTrueAfterSettersAndResets)
{
    if (!ClaimProcessForGLSetup("llvmpipe-level1"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    Start(eagl::kRenderingAPIOpenGLES2, 1, nullptr);
    // The reset comes before the first comparison because a new context holds GL's defaults, not
    // the values ExpectResetValues asks for. No separate read binding is checked at this level, as
    // there is only one.
    table->ResetState(defaults);
    ExpectGLMatchesTheCache();
    ExpectResetValues();
    RunSetterSequence();
}
} // namespace gles_test
