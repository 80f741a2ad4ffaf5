// GLSL programs of the OpenGL ES back end: the stage split and the source patches as text,
// builds against the recording GL (exact calls, attribute bindings, failures) and on
// llvmpipe (a program drawn and read back; broken shaders reported, never a crash).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/GfxDevice/GLES/Tests/LlvmpipeTableGLES.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace gles_test
{
namespace
{
// Program output that frees what the program made.
struct OwnedOutput : GpuProgramCreateOutput
{
    // The name ends up in the build's failure note. A null name is allowed and is printed there as
    // '<unknown>'.
    explicit OwnedOutput(const char* name) { shaderName = name; }
    // Locals are destroyed in reverse order, so a test that declares its output before the program
    // destroys the program first and frees the parameters and channel bindings after it.
    ~OwnedOutput() { Destroy(); }
};

// ---- Source text ------------------------------------------------------------------------

TEST(GlslSourceGLES, StagesAreCutOutWithTheSharedTextInFront)
{
    struct Case
    {
        const char* name;
        std::string source;
        // Filled by position in the cases below: vertex, fragment, geometry, hull, domain.
        GlslStageSourcesGLES expected;
    };
    // The expected texts follow from plain joining. A block's body starts right after the stage
    // name, so it keeps its leading line feed, and one character after the closing #endif is
    // dropped. For "a #ifdef FRAGMENT\nx...\n#endif\nb" the shared text is "a " plus "b", and the
    // fragment stage is "a b" plus "\nx...". The result is then trimmed at both ends, but not of
    // carriage returns. An optional stage gets the shared text from three body characters on:
    // "\ng" has two and stays alone, "\n\t\n" has three.
    const Case cases[] = {
        {"shared text goes to vertex and fragment only",
         "#version 300 es\nuniform vec4 u;\n#ifdef VERTEX\nvoid v() {}\n#endif\n#ifdef FRAGMENT\nvoid f() {}\n#endif\n",
         {"#version 300 es\nuniform vec4 u;\n\nvoid v() {}", "#version 300 es\nuniform vec4 u;\n\nvoid f() {}", "", "", ""}},
        {"a longer define name is not the stage",
         "#ifdef VERTEXLIGHT\nl\n#endif\n#ifdef VERTEX\nv\n#endif\n",
         {"#ifdef VERTEXLIGHT\nl\n#endif\n\nv", "#ifdef VERTEXLIGHT\nl\n#endif", "", "", ""}},
        {"nested blocks stay in their stage; text after the block is shared",
         "a #ifdef FRAGMENT\nx\n#if A\ny\n#endif\nz\n#endif\nb",
         {"a b", "a b\nx\n#if A\ny\n#endif\nz", "", "", ""}},
        {"several blocks of one stage are joined",
         "#ifdef VERTEX\none\n#endif\ns\n#ifdef VERTEX\ntwo\n#endif\n",
         {"s\n\none\n\ntwo", "s", "", "", ""}},
        {"tiny optional stages get no shared text; longer ones do",
         "s\n#ifdef GEOMETRY\ng#endif\n#ifdef HULL\nhull\n#endif\n#ifdef DOMAIN\n\n#endif\n",
         {"s", "s", "g", "s\n\nhull", ""}},
        {"three characters are enough for the shared text", "s\n#ifdef DOMAIN\n\t\n#endif\n", {"s", "s", "", "", "s"}},
        {"an unterminated block ends the scan and leaves the text shared",
         "s\n#ifdef VERTEX\nv\n", {"s\n#ifdef VERTEX\nv", "s\n#ifdef VERTEX\nv", "", "", ""}},
        {"carriage returns are not trimmed", "\r\n#ifdef FRAGMENT\r\nf\r\n#endif\r\n",
         {"\r", "\r\n\n\r\nf\r", "", "", ""}},
        {"empty", "", {"", "", "", "", ""}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One split yields all five stages. Each is compared, so text that lands in the wrong
        // stage fails there as well as in the stage that lost it.
        const GlslStageSourcesGLES stages = SplitGlslStages(c.source);
        EXPECT_EQ(stages.vertex, c.expected.vertex);
        EXPECT_EQ(stages.fragment, c.expected.fragment);
        EXPECT_EQ(stages.geometry, c.expected.geometry);
        EXPECT_EQ(stages.hull, c.expected.hull);
        EXPECT_EQ(stages.domain, c.expected.domain);
    }
}

TEST(GlslSourceGLES, FragmentSourcesGetAPrecisionAfterTheirDirectivesOnESLevels)
{
    // Shared by all cases. Each case sets both flags again before patching, so nothing carries
    // over from the one before.
    GraphicsCaps caps;
    struct Case
    {
        const char* name;
        // Levels 1 to 4 stand for ES here: a missing precision is added at 1, 2 and 3, and the
        // level 4 case already states one. At 5 and 6 the source has to come back byte for byte,
        // even with the Adreno flag set.
        int32_t level;
        bool highp;
        bool adreno;
        std::string source;
        std::string expected;
    };
    // Insertions go behind the leading directives because #version has to come first in a GLSL
    // source and #extension has to precede other code. If the last directive has no line feed, one
    // is added first, or the inserted line would run into it. A stated precision of either kind
    // suppresses the added one but not the Adreno define.
    const Case cases[] = {
        {"highp after #version and #extension", 2, true, false,
         "#version 300 es\n#extension GL_EXT_x : enable\nout vec4 c;",
         "#version 300 es\n#extension GL_EXT_x : enable\nprecision highp float;\nout vec4 c;"},
        {"mediump without highp fragments", 1, false, false, "\n  #version 100\nvoid main() {}",
         "\n  #version 100\nprecision mediump float;\nvoid main() {}"},
        {"a stated precision is kept", 2, true, false, "#version 300 es\nprecision mediump float;\nout vec4 c;",
         "#version 300 es\nprecision mediump float;\nout vec4 c;"},
        {"a stated highp is kept", 4, false, false, "precision highp float;", "precision highp float;"},
        {"desktop levels compile unchanged", 6, true, true, "#version 150\nout vec4 c;", "#version 150\nout vec4 c;"},
        {"level 5 compiles unchanged", 5, true, false, "out vec4 c;", "out vec4 c;"},
        {"no directives: the line goes first", 3, true, false, "out vec4 c;", "precision highp float;\nout vec4 c;"},
        {"a directive without a line feed is all head", 2, true, false, "#version 300 es",
         "#version 300 es\nprecision highp float;\n"},
        {"carriage returns end a directive", 2, true, false, "#version 300 es\r\nout vec4 c;\r\n",
         "#version 300 es\r\nprecision highp float;\nout vec4 c;\r\n"},
        {"Adreno: the define follows the directives, before the precision", 2, true, true,
         "#version 300 es\nout vec4 c;",
         "#version 300 es\n#define TALVO_ADRENO_ES3 1\nprecision highp float;\nout vec4 c;"},
        {"Adreno with a stated precision", 2, true, true, "#version 300 es\nprecision highp float;",
         "#version 300 es\n#define TALVO_ADRENO_ES3 1\nprecision highp float;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        caps.gles.hasHighpFragment = c.highp ? 1 : 0;
        caps.gles.isAdreno = c.adreno ? 1 : 0;
        EXPECT_EQ(PatchGlslFragmentSource(c.source, c.level, caps), c.expected);
    }

    // This function takes no level, so the caps flag alone decides. With the flag cleared the
    // source is returned unchanged.
    caps.gles.isAdreno = 1;
    EXPECT_EQ(ApplyGlslAdrenoDefine("#version 300 es\nin vec4 p;", caps),
              "#version 300 es\n#define TALVO_ADRENO_ES3 1\nin vec4 p;");
    caps.gles.isAdreno = 0;
    EXPECT_EQ(ApplyGlslAdrenoDefine("#version 300 es\nin vec4 p;", caps), "#version 300 es\nin vec4 p;");
    // The head covers leading blanks and whole directive lines with their line ends: " \t#a\n" is
    // 5 characters and "#b\r\n" is 4, so 9 in all. The "#c" does not count because its line starts
    // with other text.
    EXPECT_EQ(FindGlslDirectiveHeadLength(" \t#a\n#b\r\nx #c"), std::string(" \t#a\n#b\r\n").size());
    EXPECT_EQ(FindGlslDirectiveHeadLength(""), 0u);
}

TEST(GlslSourceGLES, ReflectedNamesMapToTheEnginesProperties)
{
    // Full names must match, since gl_ModelViewMatrix is also the beginning of
    // gl_ModelViewMatrixInverseTranspose. Light names move the index to the end, for 0 to 3; index
    // 4 has no mapping and comes back as it is. Of the comparison prefix the 11 characters
    // "hlslcc_zcmp" are cut and the next underscore stays, which turns "hlslcc_zcmp_ShadowMap"
    // into "_ShadowMap" and the bare prefix into an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
        {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
        {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
        {"_glesLightSource[0].diffuse", "talvo_LightColor0"},
        {"_glesLightSource[2].position", "talvo_LightPosition2"},
        {"_glesLightSource[3].spotDirection", "talvo_SpotDirection3"},
        {"_glesLightSource[1].atten", "talvo_LightAtten1"},
        {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
        {"hlslcc_zcmp_ShadowMap", "_ShadowMap"},
        {"hlslcc_zcmp", ""},
        {"_glesLightSource[4].position", "_glesLightSource[4].position"},
        {"_MainTex", "_MainTex"},
    };
    for (const auto& [glName, property] : cases)
        EXPECT_STREQ(GetGlslRegisteredName(glName), property) << glName;
}

// ---- Against the recording GL ------------------------------------------------------------

struct RecordedProgramFixture : ::testing::Test
{
    // A skip here returns before the table is set up. GoogleTest then leaves out the test body but
    // still runs TearDown, which therefore must not rely on anything set up after the skip.
    void SetUp() override
    {
        ResetGraphicsCaps();
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        // The driver's answers have to be in place before Init runs against them, and Init before
        // ResetState, which works through the table.
        ConfigureES3Driver(gl);
        {
            // Captures what Init prints. The inner scope ends the capture before a test starts its
            // own.
            ConsoleCapture quiet;
            table.Init(2);
        }
        ContextDefaultsGLES context;
        table.ResetState(context);
        // The recording GL compiles and links nothing, so a build reads back whatever status
        // stands here. Success is the default, and tests overwrite these entries to force a
        // failure.
        gl.shaderParameters[GL_COMPILE_STATUS] = 1;
        gl.programParameters[GL_LINK_STATUS] = 1;
        // Drops the calls made during set-up, so that tests can compare the complete call list
        // exactly.
        gl.ClearCalls();
    }
    // The caps are global to the process and several tests change them, so they are put back for
    // the next test.
    void TearDown() override { ResetGraphicsCaps(); }

    // Returns the recorded calls that start with the prefix, in recorded order. The prefix may run
    // into the arguments: "glCreateShader(" followed by a stage's number picks the creations of
    // that stage alone.
    CallList CallsFrom(const std::string& prefix) const
    {
        CallList calls;
        for (const std::string& call : gl.Calls())
        {
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        }
        return calls;
    }

    // Declared before the table, which is constructed from its platform. Members are built in this
    // order and destroyed in reverse, so the recorder also outlives the table.
    RecordingGL gl;
    FunctionTableGLES table{gl.Platform()};
};

TEST_F(RecordedProgramFixture, AttributesBindToTheirLocationsAndChannels)
{
    struct Case
    {
        const char* name;
        std::string source;
        int32_t maxAttribs;
        bool result;
        // The complete GL traffic expected of the call, in order. The first argument, 7, is the
        // made-up program name passed in below.
        CallList calls;
        std::vector<std::pair<int32_t, int32_t>> components; // component, channel
    };
    // Location, component and channel are three different numbers: in_TEXCOORD1 gets location 4,
    // component 5 and channel 4. Calls follow the order of locations, not of the source, so
    // in_COLOR0 comes before in_TEXCOORD4. A tangent has to appear twice, as a declaration and a
    // use. Its location is its component less one: with in_TEXCOORD2 on component 6 it moves to
    // component 7 and location 6, and alone it takes component 6 and location 5. Valid locations
    // lie below maxAttribs, so location 4 fails against a limit of 4, while names bound before
    // that stay bound.
    const Case cases[] = {
        {"legacy and input names of one row both bind",
         "_glesVertex in_POSITION0 in_NORMAL0 _glesMultiTexCoord0 in_TEXCOORD1", 16, true,
         {C("glBindAttribLocation", 7, 0, "_glesVertex"), C("glBindAttribLocation", 7, 0, "in_POSITION0"),
          C("glBindAttribLocation", 7, 2, "in_NORMAL0"), C("glBindAttribLocation", 7, 3, "_glesMultiTexCoord0"),
          C("glBindAttribLocation", 7, 4, "in_TEXCOORD1")},
         {{0, 0}, {2, 1}, {4, 3}, {5, 4}}},
        {"texture coordinates past the fourth have no channel", "in_TEXCOORD4 in_COLOR0", 16, true,
         {C("glBindAttribLocation", 7, 1, "in_COLOR0"), C("glBindAttribLocation", 7, 7, "in_TEXCOORD4")},
         {{1, 2}}},
        {"the unused row reaches no GL call", "_gles_unused__", 16, true, {}, {}},
        {"a tangent declared and used takes the first free component from 6",
         "in vec4 in_TANGENT0; in vec4 in_TEXCOORD2; void main() { x = in_TANGENT0; }", 16, true,
         {C("glBindAttribLocation", 7, 5, "in_TEXCOORD2"), C("glBindAttribLocation", 7, 6, "in_TANGENT0")},
         {{6, 5}, {7, 7}}},
        {"a tangent declared only once is not bound", "in vec4 in_TANGENT0;", 16, true, {}, {}},
        {"the legacy tangent name", "_glesTANGENT _glesTANGENT", 16, true,
         {C("glBindAttribLocation", 7, 5, "_glesTANGENT")}, {{6, 7}}},
        {"the tessellation position", "in vec4 in_INTERNALTESSPOS0; p = in_INTERNALTESSPOS0;", 16, true,
         {C("glBindAttribLocation", 7, 0, "in_INTERNALTESSPOS0")}, {{0, 0}}},
        {"a location past the GPU's attributes stops the binding",
         "in_POSITION0 in_TEXCOORD0 in_TEXCOORD1", 4, false,
         {C("glBindAttribLocation", 7, 0, "in_POSITION0"), C("glBindAttribLocation", 7, 3, "in_TEXCOORD0")},
         {{0, 0}, {4, 3}}},
        {"a tangent past the GPU's attributes stops the binding", "_glesTANGENT _glesTANGENT", 5, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl.ClearCalls();
        // Fresh for each case, since the function adds to the bindings it is given.
        VertexChannelBindings bindings;
        ConsoleCapture console;
        EXPECT_EQ(BindGlslAttributes(table, 7, c.source, bindings, c.maxAttribs), c.result);
        EXPECT_EQ(gl.Calls(), c.calls);
        // Checks both directions: the message must appear when binding fails and must be absent
        // when it succeeds.
        EXPECT_EQ(console.Get().find("Shader uses too many vertex attributes for this platform") != std::string::npos,
                  !c.result)
            << console.Get();
        VertexChannelBindings expected;
        // The expected state is built with Bind itself, so the masks need not be written out by
        // hand. The pairs hold the component first, while Bind takes the channel first.
        for (const auto& [component, channel] : c.components)
            expected.Bind(channel, static_cast<VertexComponent>(component));
        EXPECT_EQ(bindings.boundComponents, expected.boundComponents);
        EXPECT_EQ(bindings.usedChannels, expected.usedChannels);
        for (int32_t component = 0; component < kVertexCompCount; ++component)
            EXPECT_EQ(bindings.channels[component], expected.channels[component]) << component;
    }
}

constexpr const char* kCombined = "#version 300 es\n"
                                  "#ifdef VERTEX\nin vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                  "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

// The output sits outside the inner scope, so the program's destruction can be observed alone
// while the bindings it filled still exist.
TEST_F(RecordedProgramFixture, ABuildCompilesAttachesBindsAndLinksInOrderAndDestructionDeletesAll)
{
    OwnedOutput output("Test/Plain");
    // Copies of the GL names, needed after the scope ends to spell out the expected deletions.
    uint32_t vs = 0;
    uint32_t fs = 0;
    uint32_t name = 0;
    {
        GlslGpuProgramGLES program(table, kCombined, output);
        EXPECT_TRUE(program.IsSupported());
        EXPECT_EQ(program.GetProgramKind(), 6);
        EXPECT_TRUE(program.HasStage(kGlslShaderVertex));
        EXPECT_TRUE(program.HasStage(kGlslShaderFragment));
        EXPECT_FALSE(program.HasStage(kGlslShaderGeometry));
        EXPECT_FALSE(program.HasTessellationStage());
        vs = program.GetGLShader(kGlslShaderVertex);
        fs = program.GetGLShader(kGlslShaderFragment);
        name = program.GetGLProgram();
        EXPECT_NE(name, 0u);
        // Typed nulls fill the pointer places of the expected calls, so this list says nothing
        // about the shader text. The llvmpipe test reads that back from GL.
        const auto source = static_cast<const char* const*>(nullptr);
        const auto lengths = static_cast<const GLint*>(nullptr);
        const auto status = static_cast<GLint*>(nullptr);
        // Three orders matter here. Both shaders are submitted before either status is asked for.
        // The attribute location is set before glLinkProgram, because GL applies it at the next
        // link and not to a program already linked. Reflection comes after the link status, since
        // uniforms and blocks are known only for a linked program.
        const CallList expected = {
            C("glCreateShader", GL_VERTEX_SHADER),
            C("glShaderSource", vs, 1, source, lengths),
            C("glCompileShader", vs),
            C("glCreateShader", GL_FRAGMENT_SHADER),
            C("glShaderSource", fs, 1, source, lengths),
            C("glCompileShader", fs),
            C("glGetShaderiv", vs, GL_COMPILE_STATUS, status),
            C("glGetShaderiv", fs, GL_COMPILE_STATUS, status),
            C("glCreateProgram"),
            C("glAttachShader", name, vs),
            C("glAttachShader", name, fs),
            C("glBindAttribLocation", name, 0, "_glesVertex"),
            C("glLinkProgram", name),
            C("glGetProgramiv", name, GL_LINK_STATUS, status),
            // Reflection: bound, then the blocks and uniforms it has (none here).
            C("glUseProgram", name),
            C("glGetProgramiv", name, GL_ACTIVE_UNIFORM_BLOCKS, status),
            C("glGetProgramiv", name, GL_ACTIVE_UNIFORMS, status),
            C("glGetProgramiv", name, GL_ACTIVE_UNIFORM_MAX_LENGTH, status),
        };
        EXPECT_EQ(gl.Calls(), expected);
        // Fatal, because the next check reads through the pointer.
        ASSERT_NE(output.channelBindings, nullptr);
        EXPECT_EQ(output.channelBindings->channels[kVertexCompVertex], 0);
        // Clears the build's calls, so what is recorded from here to the end of the scope comes
        // from the destructor.
        gl.ClearCalls();
    }
    // The program is still bound: it is unbound before GL deletes it.
    EXPECT_EQ(gl.Calls(), (CallList{C("glDeleteShader", vs), C("glDeleteShader", fs), C("glUseProgram", 0),
                                    C("glDeleteProgram", name)}));

    // An empty source makes an empty program: no GL call, nothing to delete.
    gl.ClearCalls();
    {
        // With nothing built, the parameters and channel bindings stay null, and the program still
        // counts as supported although its GL name is 0. IsSupported alone therefore does not tell
        // that there is something to bind.
        OwnedOutput emptyOutput(nullptr);
        GlslGpuProgramGLES empty(table, "", emptyOutput);
        EXPECT_EQ(emptyOutput.parameters, nullptr);
        EXPECT_EQ(emptyOutput.channelBindings, nullptr);
        EXPECT_TRUE(empty.IsSupported());
        EXPECT_EQ(empty.GetGLProgram(), 0u);
    }
    // Checked after the scope has closed, so it covers construction and destruction together.
    EXPECT_EQ(gl.Calls(), CallList{});
}

TEST_F(RecordedProgramFixture, FailedBuildsReportAndLeaveAnUnsupportedProgramWithoutGLObjects)
{
    struct Case
    {
        const char* name;
        std::string source;
        int32_t compileStatus;
        int32_t linkStatus;
        bool vertexTextures;
        // Has to be found in this order; other text may stand in between.
        std::vector<std::string> messages;
        bool createsVertexShader;
    };
    // Each case breaks a different step. In the attribute case _glesMultiTexCoord0 goes to
    // location 3, past the limit these caps hold, while the location 0 of kCombined fits. In the
    // vertex texture case the vertex stage is reported and left out before glCreateShader, but the
    // build goes on to link. The link status of 0 is what makes it fail, hence the extra link
    // message.
    const Case cases[] = {
        {"compile failure", kCombined, 0, 1, true,
         {"GLSL compilation failed, no infolog provided", "Note: Creation of internal variant of shader 'Test/Broken' failed.\n"},
         true},
        {"link failure", kCombined, 1, 0, true,
         {"-------- GLSL link failed, no info log provided.",
          "Note: Creation of internal variant of shader 'Test/Broken' failed.\n"},
         true},
        {"too many attributes",
         "#ifdef VERTEX\nin vec4 _glesMultiTexCoord0;\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n", 1, 1, true,
         {"Shader uses too many vertex attributes for this platform",
          "Note: Creation of internal variant of shader 'Test/Broken' failed.\n"},
         true},
        {"vertex textures the GPU lacks",
         "#ifdef VERTEX\nuniform sampler2D t;\nvoid main() { gl_Position = texture2D(t, vec2(0.0)); }\n#endif\n"
         "#ifdef FRAGMENT\nvoid main() {}\n#endif\n",
         1, 0, false,
         {"GLES20: vprog textures are used, but not supported.\n", "-------- GLSL link failed, no info log provided.",
          "Note: Creation of internal variant of shader 'Test/Broken' failed.\n"},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl.shaderParameters[GL_COMPILE_STATUS] = c.compileStatus;
        gl.programParameters[GL_LINK_STATUS] = c.linkStatus;
        // Set before the program is constructed, since the whole build, with its capability
        // checks, happens in the constructor.
        GetGraphicsCaps().gles.hasVertexTextures = c.vertexTextures ? 1 : 0;
        gl.ClearCalls();
        ConsoleCapture console;
        {
            OwnedOutput output("Test/Broken");
            GlslGpuProgramGLES program(table, c.source, output);
            EXPECT_FALSE(program.IsSupported());
            EXPECT_EQ(program.GetGLProgram(), 0u);
            EXPECT_FALSE(program.HasStage(kGlslShaderVertex));
            // Search position that moves past each message found, which enforces the order. After
            // a miss it stays put, so the remaining messages are still looked for and reported on
            // their own.
            size_t at = 0;
            for (const std::string& message : c.messages)
            {
                const size_t found = console.Get().find(message, at);
                EXPECT_NE(found, std::string::npos) << message << "\nin\n" << console.Get();
                at = found == std::string::npos ? at : found + message.size();
            }
        }
        // Counted after program and output are gone, so the call list holds the clean-up as well
        // as the build.
        EXPECT_EQ(!CallsFrom("glCreateShader(" + std::to_string(GL_VERTEX_SHADER)).empty(), c.createsVertexShader);
        // Whatever was made is deleted once and the program never survives its failure.
        EXPECT_LE(CallsFrom("glDeleteProgram").size(), 1u);
        // No bind means the build stopped before reflection, and also that there was nothing to
        // unbind before deletion.
        EXPECT_EQ(CallsFrom("glUseProgram").size(), 0u);
    }
}

// The input type is a property of the linked program, so an unsuitable one shows up only after
// compiling and linking have succeeded. The build has to undo a complete program in that case.
TEST_F(RecordedProgramFixture, GeometryStagesGiveTheirInputTopologyOrFailTheBuild)
{
    GetGraphicsCaps().gles.hasGeometryShaders = 1;
    // The geometry block is appended to the combined source, which already has the two stages a
    // plain program needs. The layout text has no effect on the recording GL, which reports the
    // type set for each case.
    const std::string source = std::string(kCombined) + "#ifdef GEOMETRY\nlayout(triangles) in;\nvoid main() {}\n#endif\n";
    struct Case
    {
        int32_t glInput;
        int32_t topology; // -1: the build fails
    };
    // Five input types map to an engine topology. The two adjacency types have none and must fail
    // the build.
    const Case cases[] = {{GL_POINTS, kPrimitivePoints},       {GL_LINES, kPrimitiveLines},
                          {GL_LINE_STRIP, kPrimitiveLineStrip}, {GL_TRIANGLES, kPrimitiveTriangles},
                          {GL_TRIANGLE_STRIP, kPrimitiveTriangleStrip}, {GL_LINES_ADJACENCY, -1},
                          {GL_TRIANGLES_ADJACENCY, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.glInput);
        // The value the build gets when it asks the linked program for its geometry input type.
        gl.programParameters[GL_GEOMETRY_INPUT_TYPE] = c.glInput;
        gl.ClearCalls();
        ConsoleCapture console;
        OwnedOutput output("Test/Geometry");
        GlslGpuProgramGLES program(table, source, output);
        // Holds for failing cases too, because the shader is compiled before its input type can be
        // known.
        EXPECT_EQ(CallsFrom("glCreateShader(" + std::to_string(GL_GEOMETRY_SHADER)).size(), 1u);
        if (c.topology >= 0)
        {
            EXPECT_TRUE(program.IsSupported());
            EXPECT_TRUE(program.HasStage(kGlslShaderGeometry));
            EXPECT_EQ(program.GetGeometryInputTopology(), c.topology);
            EXPECT_EQ(console.Get(), "");
        }
        else
        {
            EXPECT_FALSE(program.IsSupported());
            // Although the link succeeded, the program name is given up: a rejected topology ends
            // like a failed compile.
            EXPECT_EQ(program.GetGLProgram(), 0u);
            EXPECT_FALSE(program.HasStage(kGlslShaderGeometry));
            EXPECT_NE(console.Get().find("GLSL shader program has a geometry shader with unsupported primitive input type"),
                      std::string::npos);
            EXPECT_NE(console.Get().find("Note: Creation of internal variant of shader 'Test/Geometry' failed.\n"),
                      std::string::npos);
        }
    }

    // Without geometry shaders the stage is not compiled, and the program does not have it.
    GetGraphicsCaps().gles.hasGeometryShaders = 0;
    gl.ClearCalls();
    // Needs a new output and program, as those in the loop were destroyed with each pass.
    OwnedOutput output("Test/Geometry");
    GlslGpuProgramGLES program(table, source, output);
    EXPECT_TRUE(program.IsSupported());
    EXPECT_FALSE(program.HasStage(kGlslShaderGeometry));
    EXPECT_EQ(CallsFrom("glCreateShader(" + std::to_string(GL_GEOMETRY_SHADER)).size(), 0u);
}

TEST_F(RecordedProgramFixture, TessellationStagesAttachBetweenVertexAndGeometryAndReadThePatchSize)
{
    GetGraphicsCaps().gles.hasTessellation = 1;
    // The recording GL does not evaluate "layout(vertices = 3)", so the 3 expected from
    // GetPatchVertices can come only from this entry.
    gl.programParameters[GL_TESS_CONTROL_OUTPUT_VERTICES] = 3;
    const std::string source =
        std::string(kCombined) + "#ifdef HULL\nlayout(vertices = 3) out;\n#endif\n#ifdef DOMAIN\nlayout(triangles) in;\n#endif\n";
    OwnedOutput output("Test/Tessellated");
    GlslGpuProgramGLES program(table, source, output);
    // Fatal, since the shader and program names read below mean nothing for a failed build.
    ASSERT_TRUE(program.IsSupported());
    EXPECT_TRUE(program.HasStage(kGlslShaderHull));
    EXPECT_TRUE(program.HasStage(kGlslShaderDomain));
    EXPECT_EQ(program.GetPatchVertices(), 3);
    const uint32_t vertex = program.GetGLShader(kGlslShaderVertex);
    const uint32_t hull = program.GetGLShader(kGlslShaderHull);
    const uint32_t domain = program.GetGLShader(kGlslShaderDomain);
    const uint32_t fragment = program.GetGLShader(kGlslShaderFragment);
    const uint32_t name = program.GetGLProgram();
    // Attachment follows the pipeline: vertex, hull, domain, fragment.
    EXPECT_EQ(CallsFrom("glAttachShader"),
              (CallList{C("glAttachShader", name, vertex), C("glAttachShader", name, hull),
                        C("glAttachShader", name, domain), C("glAttachShader", name, fragment)}));
    // Creation has an order of its own, with vertex and fragment first and the tessellation stages
    // after them. Comparing both lists keeps the two orders from being mixed up.
    EXPECT_EQ(CallsFrom("glCreateShader"),
              (CallList{C("glCreateShader", GL_VERTEX_SHADER), C("glCreateShader", GL_FRAGMENT_SHADER),
                        C("glCreateShader", GL_TESS_CONTROL_SHADER), C("glCreateShader", GL_TESS_EVALUATION_SHADER)}));
}

// ---- On llvmpipe --------------------------------------------------------------------------

struct LlvmpipeProgramFixture : LlvmpipeTableFixture
{
};

// A full-screen triangle from the vertex index; the fragment stage states no precision, so
// it compiles only with the one the build adds.
constexpr const char* kGreenTriangle =
    "#version 300 es\n"
    "uniform vec4 unused;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "void main()\n{\n"
    "    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
    "    gl_Position = vec4(p, 0.0, 1.0) + vec4(in_POSITION0.xyz, 0.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 c;\n"
    "void main()\n{\n"
    "    c = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

TEST_F(LlvmpipeProgramFixture, ACombinedSourceBuildsBindsItsAttributesAndDraws)
{
    // Start has to succeed before the table is used. When it returns false the test is skipped and
    // not failed.
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    OwnedOutput output("Test/Green");
    ConsoleCapture console;
    GlslGpuProgramGLES program(*table, kGreenTriangle, output);
    // The captured text is streamed into the failure, so a driver's compile log is visible when
    // the build breaks.
    ASSERT_TRUE(program.IsSupported()) << console.Get();
    EXPECT_EQ(console.Get(), "");
    EXPECT_EQ(table->glGetAttribLocation(program.GetGLProgram(), "in_POSITION0"), 0);
    EXPECT_EQ(output.channelBindings->channels[kVertexCompVertex], 0);

    // The fragment shader GL compiled carries the added precision after #version.
    const uint32_t fragment = program.GetGLShader(kGlslShaderFragment);
    // Zero-filled and larger than the short fragment source. The length GL could return is not
    // asked for, as the text ends with a null.
    char text[512] = {};
    table->glGetShaderSource(fragment, sizeof(text), nullptr, text);
    // Compares the beginning of the text, not all of it. The empty line before "out" comes from
    // the line feed that ends the shared text and the one that begins the fragment block.
    EXPECT_EQ(std::string(text).rfind("#version 300 es\nprecision highp float;\nuniform vec4 unused;\n\nout vec4 c;", 0),
              0u)
        << text;

    table->UseProgram(program.GetGLProgram(), false);
    table->SetCullMode(0);
    // Red as the background makes a missing draw visible: an uncovered pixel would read 255 in red
    // and 0 in green, the reverse of what is expected.
    table->glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    table->glClear(GL_COLOR_BUFFER_BIT);
    // Vertex indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), a triangle that
    // covers the whole viewport. The test enables no vertex array, so in_POSITION0 reads GL's
    // current value, by default (0, 0, 0, 1), whose xyz moves nothing.
    table->glDrawArrays(GL_TRIANGLES, 0, 3);
    const std::vector<uint8_t> pixels = ReadPixels(kWidth, kHeight);
    // Samples the first pixel, one near the middle and the last. Each pixel has four bytes, with
    // red at 0, green at 1 and alpha at 3.
    for (const size_t pixel : {size_t{0}, size_t{kWidth * kHeight / 2 + 3}, size_t{kWidth * kHeight - 1}})
    {
        EXPECT_EQ(pixels[pixel * 4 + 0], 0);
        EXPECT_EQ(pixels[pixel * 4 + 1], 255);
        EXPECT_EQ(pixels[pixel * 4 + 3], 255);
    }
}

TEST_F(LlvmpipeProgramFixture, BrokenShadersPrintTheirSourceAndLeaveAnUnsupportedProgram)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // Placed in front of the vertex text below, so #version is not at the start of the combined
    // source. Both stages still start with it, because the stage blocks are cut out and the shared
    // text goes first.
    const std::string fragment = "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";
    // The same six lines are expected for all three cases, so neither carriage returns nor a
    // missing final line feed may show in the printed source.
    const std::vector<std::string> lines = {"#version 300 es", "in vec4 in_POSITION0;", "void main()", "{",
                                            "    gl_Position = in_POSITION0", "}"};
    struct Case
    {
        const char* name;
        std::string vertex;
    };
    const Case cases[] = {
        {"missing semicolon",
         "#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0\n}\n#endif\n"},
        {"carriage returns", "#version 300 es\r\n#ifdef VERTEX\r\nin vec4 in_POSITION0;\r\nvoid main()\r\n{\r\n"
                             "    gl_Position = in_POSITION0\r\n}\r\n#endif\r\n"},
        {"no final newline",
         "#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main()\n{\n    gl_Position = in_POSITION0\n}\n#endif"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ConsoleCapture console;
        OwnedOutput output("Test/Broken");
        GlslGpuProgramGLES program(*table, fragment + c.vertex, output);
        EXPECT_FALSE(program.IsSupported());
        EXPECT_EQ(program.GetGLProgram(), 0u);
        // The whole console text is compared, so an additional message or a second report of the
        // same failure breaks the test.
        EXPECT_EQ(console.Get(), ShaderFailureOutput(lines, "vertex shader") +
                                     "Note: Creation of internal variant of shader 'Test/Broken' failed.\n");
    }

    // Too many attributes for the GPU: reported, and the program is not used.
    GetGraphicsCaps().gles.maxVertexAttribs = 4;
    ConsoleCapture console;
    // A null shader name, to see it printed as '<unknown>' in the note.
    OwnedOutput output(nullptr);
    GlslGpuProgramGLES program(*table,
                               "#version 300 es\n#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD1;\n"
                               "void main() { gl_Position = in_POSITION0 + in_TEXCOORD1; }\n#endif\n" + fragment,
                               output);
    EXPECT_FALSE(program.IsSupported());
    EXPECT_EQ(program.GetGLProgram(), 0u);
    EXPECT_NE(console.Get().find("Shader uses too many vertex attributes for this platform"), std::string::npos)
        << console.Get();
    EXPECT_NE(console.Get().find("Note: Creation of internal variant of shader '<unknown>' failed.\n"), std::string::npos);
}
} // namespace
} // namespace gles_test

namespace gles_test
{
namespace
{
// ---- Reflection and uploads on llvmpipe ------------------------------------------------------

int32_t NameID(const char* text)
{
    // The name table is created on first use, so tests can call this in any order. Build and the
    // factory test also call it with a throwaway name just for this effect, before reflection
    // needs the table.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    return GetPropertyNameID(text).index;
}

// GL reports active uniforms only, so each uniform here feeds a result, or the compiler could drop
// it. The computed index into big keeps the whole array in use. The light array is read in a
// single member, and big has one element more than the 99 that can be named. The block states no
// layout, which leaves its size and offsets for GL to report.
constexpr const char* kReflected =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform mat4 _Matrix;\n"
    "uniform mat3 _Rotation;\n"
    "uniform vec4 colors[3];\n"
    "uniform vec4 big[100];\n"
    "struct LightSource { vec4 diffuse; vec4 position; };\n"
    "uniform LightSource _glesLightSource[4];\n"
    "uniform Globals { vec4 _Tint; mat4 _Bones[2]; };\n"
    "void main()\n{\n"
    "    vec4 c = colors[0] + colors[1] + colors[2] + big[int(in_POSITION0.w)] + _glesLightSource[2].position\n"
    "           + _Tint + _Bones[1][0] + _Bones[0][1];\n"
    "    gl_Position = _Matrix * in_POSITION0 + vec4(_Rotation * c.xyz, 0.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 c;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform highp sampler2DShadow hlslcc_zcmp_ShadowMap;\n"
    "uniform samplerCube _Cube;\n"
    "uniform ivec2 _Count;\n"
    "uniform float _Scale;\n"
    "void main()\n{\n"
    "    c = texture(_MainTex, vec2(0.5)) * texture(hlslcc_zcmp_ShadowMap, vec3(0.5)) * texture(_Cube, vec3(1.0))\n"
    "        * float(_Count.x + _Count.y) * _Scale;\n"
    "}\n"
    "#endif\n";

struct ReflectionFixture : LlvmpipeTableFixture
{
    // Needs a built program. GL returns -1 for a name that is not active.
    GLint Location(const char* name) const { return table->glGetUniformLocation(program->GetGLProgram(), name); }
    const GpuProgramParameters::ValueParameter* Value(const char* name) const
    {
        // Looks up by property name, not by GL name, and gives null if no parameter was registered
        // under it.
        return output.parameters->FindValueParam(NameID(name));
    }
    // The back end never reads uniforms back; the test looks the entry point up itself.
    void GetUniformfv(uint32_t name, GLint location, GLfloat* values) const
    {
        auto get = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(DefaultGetProcAddressGLES("glGetUniformfv"));
        // ASSERT macros return from the function they stand in, which is why this returns void and
        // fills a buffer. On a failure the caller carries on with its values untouched.
        ASSERT_NE(get, nullptr);
        get(name, location, values);
    }
    int32_t IndexOf(const char* name) const
    {
        const GpuProgramParameters::ValueParameter* param = Value(name);
        // Parameter buffers name a value by its position in the value list, which the distance
        // from the first element gives. A missing name yields -1, which in a buffer would read as
        // the end of the list.
        return param != nullptr ? static_cast<int32_t>(param - output.parameters->GetValueParams().data()) : -1;
    }
    // Returns whether the program is usable and has parameters. The build's messages are kept in
    // console, where the caller can check them after the capture has ended.
    bool Build(const char* source = kReflected)
    {
        // The name table must exist before the constructor reflects the uniforms, because their
        // names become property IDs.
        NameID("_Init");
        ConsoleCapture capture;
        program = std::make_unique<GlslGpuProgramGLES>(*table, source, output);
        console = capture.Get();
        return program->IsSupported() && output.parameters != nullptr;
    }
    void TearDown() override
    {
        // The program deletes its GL objects through the table, so it has to go before the base
        // class takes the context down. After a skip it is null and this does nothing.
        program.reset();
        LlvmpipeTableFixture::TearDown();
    }

    // Declared before the program, so the program is destroyed first even without the reset in
    // TearDown.
    OwnedOutput output{"Test/Reflect"};
    std::unique_ptr<GlslGpuProgramGLES> program;
    std::string console;
};

TEST_F(ReflectionFixture, UniformsBlocksAndSamplersBecomeTheProgramsParameters)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    ASSERT_TRUE(Build()) << console;
    // The only message: the array GL cannot name past 99 elements.
    EXPECT_EQ(console, "GLSL: array sizes larger than 99 not supported\n");
    const GpuProgramParameters& params = *output.parameters;
    EXPECT_TRUE(params.IsReady());

    struct Expected
    {
        const char* name;
        const char* glName;
        // A vector is one row with its components as columns, so an ivec2 is 1 by 2 and a float 1
        // by 1.
        int32_t dataType, rows, columns;
        bool isMatrix;
    };
    // An array is registered once as a whole and once per element with the index joined on, so
    // colors[2] is also colors2. Of big's 100 elements the last one named is big98, the 99th.
    const Expected values[] = {
        {"_Matrix", "_Matrix", kGlslDataFloat, 4, 4, true},
        {"_Rotation", "_Rotation", kGlslDataFloat, 3, 3, true},
        {"_Count", "_Count", kGlslDataInt, 1, 2, false},
        {"_Scale", "_Scale", kGlslDataFloat, 1, 1, false},
        {"colors", "colors", kGlslDataFloat, 1, 4, false},
        {"colors0", "colors[0]", kGlslDataFloat, 1, 4, false},
        {"colors2", "colors[2]", kGlslDataFloat, 1, 4, false},
        {"big98", "big[98]", kGlslDataFloat, 1, 4, false},
        {"talvo_LightPosition2", "_glesLightSource[2].position", kGlslDataFloat, 1, 4, false},
    };
    for (const Expected& e : values)
    {
        SCOPED_TRACE(e.name);
        const GpuProgramParameters::ValueParameter* param = Value(e.name);
        ASSERT_NE(param, nullptr);
        // For a uniform outside a block the index is its GL location.
        EXPECT_EQ(param->index, Location(e.glName));
        EXPECT_GE(param->index, 0);
        EXPECT_EQ(param->dataType, e.dataType);
        EXPECT_EQ(param->rows, e.rows);
        EXPECT_EQ(param->columns, e.columns);
        EXPECT_EQ(param->isMatrix != 0, e.isMatrix);
    }
    EXPECT_EQ(Value("colors3"), nullptr);
    EXPECT_EQ(Value("big99"), nullptr);
    // A mapped uniform can be found under its engine name alone, not also under the GL one.
    EXPECT_EQ(Value("_glesLightSource[2].position"), nullptr);

    // Samplers: units in reflection order, each set once in GL; the comparison prefix is
    // not part of the property name.
    ASSERT_EQ(params.GetTextureParams().size(), 3u);
    // Keyed by name ID because GL chooses the order in which it lists uniforms.
    std::map<int32_t, const GpuProgramParameters::TextureParameter*> textures;
    for (const GpuProgramParameters::TextureParameter& texture : params.GetTextureParams())
        textures[texture.nameID] = &texture;
    // A shadow sampler counts as an ordinary 2D texture, since comparison is not part of the
    // dimension.
    const std::pair<const char*, TextureDimension> samplers[] = {
        {"_MainTex", kTexDim2D}, {"_ShadowMap", kTexDim2D}, {"_Cube", kTexDimCube}};
    const char* const glSamplers[] = {"_MainTex", "hlslcc_zcmp_ShadowMap", "_Cube"};
    int32_t unitMask = 0;
    for (size_t i = 0; i < std::size(samplers); ++i)
    {
        SCOPED_TRACE(samplers[i].first);
        ASSERT_EQ(textures.count(NameID(samplers[i].first)), 1u);
        const GpuProgramParameters::TextureParameter& texture = *textures[NameID(samplers[i].first)];
        EXPECT_EQ(texture.dimension, samplers[i].second);
        EXPECT_EQ(texture.samplerIndex, -1);
        GLint unit = -1;
        // Reads the unit from GL itself, which proves that the sampler uniform was set and not
        // just noted in the parameters.
        table->glGetUniformiv(program->GetGLProgram(), Location(glSamplers[i]), &unit);
        EXPECT_EQ(unit, texture.unit);
        unitMask |= 1 << texture.unit;
    }
    // Three samplers on units 0, 1 and 2 give the bits 1 + 2 + 4 = 7. Two samplers on one unit
    // would leave a bit missing.
    EXPECT_EQ(unitMask, 7);

    // The block: its size as GL reports it, bound at its own index, members at offsets.
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const GpuProgramParameters::ConstantBuffer& globals = params.GetConstantBuffers()[0];
    EXPECT_EQ(globals.nameID, NameID("Globals"));
    const GLuint block = table->glGetUniformBlockIndex(program->GetGLProgram(), "Globals");
    GLint size = 0;
    GLint binding = -1;
    table->glGetActiveUniformBlockiv(program->GetGLProgram(), block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    table->glGetActiveUniformBlockiv(program->GetGLProgram(), block, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(globals.size, size);
    EXPECT_EQ(binding, static_cast<GLint>(block));
    // Inside a block the index of a member is its byte offset and not a uniform location, although
    // the structure is the same.
    std::map<int32_t, const GpuProgramParameters::ValueParameter*> members;
    for (const GpuProgramParameters::ValueParameter& member : globals.values)
        members[member.nameID] = &member;
    ASSERT_EQ(members.count(NameID("_Tint")), 1u);
    ASSERT_EQ(members.count(NameID("_Bones0")), 1u);
    ASSERT_EQ(members.count(NameID("_Bones1")), 1u);
    EXPECT_EQ(members[NameID("_Tint")]->index, 0);
    EXPECT_EQ(members[NameID("_Bones0")]->isMatrix, 1);
    // Matrix elements lie a whole matrix apart.
    EXPECT_EQ(members[NameID("_Bones1")]->index - members[NameID("_Bones0")]->index, 64);

    // One cache slot per location up to the highest plain vector's.
    int32_t highest = -1;
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.isMatrix == 0 && param.arraySize == 1)
            highest = std::max(highest, param.index);
    }
    EXPECT_EQ(program->GetUniformCache().count, highest + 1);
}

TEST_F(ReflectionFixture, MoreSamplersThanTextureUnitsMakeTheProgramUnsupported)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // Set before Build, which counts the samplers against it. kReflected has three, one too many.
    GetGraphicsCaps().maxTextureUnits = 2;
    EXPECT_FALSE(Build());
    EXPECT_NE(console.find("Warning: Shader 'Test/Reflect' exceeds the number of texture image units, marking as "
                           "unsupported.\n"),
              std::string::npos)
        << console;
    // Unlike a failed compile or link, this program keeps its GL object, so a nonzero name does
    // not mean that the program may be used.
    EXPECT_NE(program->GetGLProgram(), 0u);
}

// Appends raw values to a parameter buffer.
struct ParamBufferWriter
{
    std::vector<uint8_t> bytes;
    template <class T>
    void Put(const T& value)
    {
        // Copies the object's bytes as they lie in memory, so T has to be a plain value type
        // without pointers or ownership.
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    // Takes 20 bytes however wide the uniform is: the index and four floats, with unused
    // components left at zero.
    void Vector(int32_t index, float x, float y = 0.0f, float z = 0.0f, float w = 0.0f)
    {
        Put(index);
        for (float v : {x, y, z, w})
            Put(v);
    }
    // Takes 68 bytes, the index and 16 floats, even for a mat3. The values count up from first, so
    // a transposed or shifted upload shows in the result.
    void Matrix(int32_t index, float first)
    {
        Put(index);
        for (int i = 0; i < 16; ++i)
            Put(first + static_cast<float>(i));
    }
};

TEST_F(ReflectionFixture, ParameterBuffersUploadMatricesAndVectorsThroughTheValueCache)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    ASSERT_TRUE(Build()) << console;
    const uint32_t name = program->GetGLProgram();
    const auto& members = output.parameters->GetConstantBuffers()[0].values;
    // A member is named by its position in its own block's list, not in the program's value list.
    // GL decides that order, so it is searched for.
    int32_t tint = -1;
    for (size_t i = 0; i < members.size(); ++i)
    {
        if (members[i].nameID == NameID("_Tint"))
            tint = static_cast<int32_t>(i);
    }
    ASSERT_GE(tint, 0);
    // The order is fixed: the program's values up to a -1, the block's values up to a -1, the
    // number of textures, then the buffers up to a -1. This one is 20 + 20 + 68 + 68 + 4 bytes for
    // the first list, 20 + 4 for the second and 4 + 4 for the rest, 212 in all.
    auto write = [&](float scale) {
        ParamBufferWriter writer;
        writer.Vector(IndexOf("_Scale"), scale);
        // Integer uniforms arrive as floats and are cut toward zero: 3.9 becomes 3 and -2.2
        // becomes -2, where rounding down would give -3.
        writer.Vector(IndexOf("_Count"), 3.9f, -2.2f);
        writer.Matrix(IndexOf("_Matrix"), 1.0f);
        writer.Matrix(IndexOf("_Rotation"), 100.0f);
        writer.Put(int32_t{-1});
        // The block's list: one member, passed over without a uniform-buffer set.
        writer.Vector(tint, 7.0f, 7.0f, 7.0f, 7.0f);
        writer.Put(int32_t{-1});
        writer.Put(int32_t{0}); // no textures
        writer.Put(int32_t{-1}); // no buffers
        return writer.bytes;
    };
    std::vector<uint8_t> buffer = write(2.5f);
    // Returns the number of bytes read. Equality with the size shows that every list ended where
    // the next one was expected.
    EXPECT_EQ(program->ApplyValues(*output.parameters, buffer.data(), buffer.size(), nullptr, nullptr), buffer.size());
    EXPECT_EQ(table->GetCurrentProgram(), name);

    GLfloat scale = 0.0f;
    GetUniformfv(name, Location("_Scale"), &scale);
    EXPECT_EQ(scale, 2.5f);
    GLint count[2] = {};
    table->glGetUniformiv(name, Location("_Count"), count);
    EXPECT_EQ(count[0], 3);
    EXPECT_EQ(count[1], -2);
    GLfloat matrix[16] = {};
    GetUniformfv(name, Location("_Matrix"), matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix[i], 1.0f + static_cast<float>(i)) << i;
    GLfloat rotation[9] = {};
    GetUniformfv(name, Location("_Rotation"), rotation);
    // A mat3 is taken from the upper left of the sent 4 by 4 matrix. Every fourth value is passed
    // over, so 103 and 107 are missing, and the last column is not used.
    const float upperLeft[9] = {100, 101, 102, 104, 105, 106, 108, 109, 110};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rotation[i], upperLeft[i]) << i;

    // An unchanged value costs no GL call: a value set behind the cache's back survives.
    const float nine = 9.0f;
    // Acts on the current program, which the earlier ApplyValues left bound. The cache still holds
    // 2.5 while GL now has 9.
    table->glUniform1fv(Location("_Scale"), 1, &nine);
    program->ApplyValues(*output.parameters, buffer.data(), buffer.size(), nullptr, nullptr);
    GetUniformfv(name, Location("_Scale"), &scale);
    EXPECT_EQ(scale, 9.0f);
    // 4.0 differs from the cached 2.5, so it is uploaded and replaces the 9 in GL.
    buffer = write(4.0f);
    program->ApplyValues(*output.parameters, buffer.data(), buffer.size(), nullptr, nullptr);
    GetUniformfv(name, Location("_Scale"), &scale);
    EXPECT_EQ(scale, 4.0f);

    // Buffers cut short or naming parameters the layout lacks stop the upload where they go
    // wrong.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{10}, buffer.size() - 1})
        EXPECT_LE(program->ApplyValues(*output.parameters, buffer.data(), cut, nullptr, nullptr), cut);
    ParamBufferWriter bad;
    // The size of the list is the first position outside it. The result of 4 means that the index
    // was read and the 16 bytes of floats after it were not.
    bad.Vector(static_cast<int32_t>(output.parameters->GetValueParams().size()), 1.0f);
    EXPECT_EQ(program->ApplyValues(*output.parameters, bad.bytes.data(), bad.bytes.size(), nullptr, nullptr), 4u);
}
TEST_F(ReflectionFixture, TheProgramFactoryMakesGlslProgramsThatRegisterBlocksAndBindTexturesOnTheDevice)
{
    if (!Start())
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    // This test does not go through Build, so it has to create the name table itself.
    NameID("_Init");
    RecordingGfxDevice device;
    // The renderer decides which program kinds can be made: the ES 3.0 kind works here and the ES
    // 3.1 kind is refused further down.
    device.SetRenderer(kGfxRendererOpenGLES3x);
    // The device is a local object behind a global pointer, so the pointer has to be cleared
    // before the test ends.
    SetGfxDevice(&device);
    GpuProgramBackEnds backEnds;
    // The generic factory reaches the GLES program through this pointer. The other back ends stay
    // at their defaults.
    backEnds.createGlsl = &CreateGlslGpuProgramGLES;
    SetGpuProgramBackEnds(backEnds);

    ConsoleCapture console;
    std::unique_ptr<GpuProgram> made(CreateGpuProgram(kGpuProgramGLES3, kReflected, output));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsSupported()) << console.Get();
    EXPECT_EQ(made->GetProgramKind(), 6);
    ASSERT_NE(output.parameters, nullptr);
    const GpuProgramParameters::ConstantBuffer& globals = output.parameters->GetConstantBuffers()[0];
    // Reflecting the one block registers its name and size with the device, exactly once.
    EXPECT_EQ(device.CallsNamed("SetConstantBufferInfo"),
              std::vector<std::string>{"SetConstantBufferInfo(" + std::to_string(globals.nameID) + ", " +
                                       std::to_string(globals.size) + ")"});
    // An ES 3.1 program is not made on an ES 3.0 device.
    OwnedOutput newer("Test/Newer");
    // A kind the device cannot run gives a null pointer, not a program marked as unsupported.
    EXPECT_EQ(CreateGpuProgram(kGpuProgramGLES31, kReflected, newer), nullptr);

    // A parameter buffer's textures go to the device for the fragment stage.
    ParamBufferWriter writer;
    // Both value lists are empty, the program's and the one block's. Then come the texture count,
    // that many bindings, and the -1 that ends the buffers.
    writer.Put(int32_t{-1});
    writer.Put(int32_t{-1});
    writer.Put(int32_t{2});
    writer.Put(GfxTextureBinding{0, -1, 11});
    writer.Put(GfxTextureBinding{1, -1, 12});
    writer.Put(int32_t{-1});
    // Hides the fixture's program, which stays null in this test. The cast holds because the
    // factory was given the GLSL creator and a GLSL kind.
    auto& program = static_cast<GlslGpuProgramGLES&>(*made);
    EXPECT_EQ(program.ApplyValues(*output.parameters, writer.bytes.data(), writer.bytes.size(), &device, nullptr),
              writer.bytes.size());
    const std::vector<std::string> textures = device.CallsNamed("SetTextures");
    ASSERT_EQ(textures.size(), 1u);
    // Both bindings travel in a single call, each written as its first and third value: 0 with 11
    // and 1 with 12.
    EXPECT_NE(textures[0].find("\"0:11 1:12\""), std::string::npos) << textures[0];

    // Destroyed while the table and the registered device still exist. Only then are the globals
    // reset, so later tests do not meet this test's creator or a device that is gone.
    made.reset();
    SetGpuProgramBackEnds(GpuProgramBackEnds());
    SetGfxDevice(nullptr);
}
} // namespace
} // namespace gles_test
