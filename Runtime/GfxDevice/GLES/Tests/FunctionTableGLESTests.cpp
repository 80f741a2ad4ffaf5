// Loading the entry points, extension queries, labels, Submit and debug output, against
// the recording GL.
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/DebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
namespace
{
// Tests in this fixture load tables and some write straight into the process-wide
// GetGraphicsCaps(), for example isTegra and hasKHRDebug. Resetting on both sides keeps such a
// flag from steering the next test, whatever order they run in.
struct FunctionTableFixture : ::testing::Test
{
    void SetUp() override { ResetGraphicsCaps(); }
    void TearDown() override { ResetGraphicsCaps(); }
};

// Which recorded name a slot ends up calling, or "" when the slot is empty.
template <class Slot, class... Args>
std::string CalledName(RecordingGL& gl, Slot slot, Args... args)
{
    // An empty slot must be caught before the call below, which would otherwise go through a null
    // function pointer. The "" returned here is what a case lists when it expects no fall-back.
    if (slot == nullptr)
        return "";
    // Dropping earlier entries makes back() below the call made through this slot and not a
    // leftover.
    gl.ClearCalls();
    slot(args...);
    const std::string call = gl.Calls().empty() ? "" : gl.Calls().back();
    // A recorded call is its name, then its arguments in parentheses, so cutting at the first '('
    // leaves the name. If nothing was recorded, find() gives npos and substr() returns the empty
    // string unchanged.
    return call.substr(0, call.find('('));
}
} // namespace

TEST_F(FunctionTableFixture, FallBacksFillOnlyEmptySlotsInTheirOrder)
{
    // One row describes a driver (level, extensions it reports, entry points it lacks) and the
    // name that must end up in one slot. Slots have different function types, so each row carries
    // a small function that calls its own slot with fitting arguments.
    struct Case
    {
        const char* what;
        int32_t level;
        std::vector<std::string> extensions;
        // Names the driver does not provide. Later candidates stay available, which is what proves
        // an order: with the core and EXT multisample names missing, IMG and APPLE are both still
        // there, and IMG must win.
        std::vector<std::string> missing;
        std::function<std::string(RecordingGL&, FunctionTableGLES&)> called;
        const char* expected;
    };
    // Rows with an empty extension list show fall-backs taken on the strength of the entry point
    // alone, such as tessellation. In the first row nothing is missing and the EXT name is still
    // expected, so that slot is overwritten, not merely filled when empty.
    const Case cases[] = {
        {"the EXT multisample renderbuffer replaces the core one", 2, {}, {},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glRenderbufferStorageMultisample, GL_RENDERBUFFER, 4, GL_RGBA8, 1, 1); },
         "glRenderbufferStorageMultisampleEXT"},
        {"without the EXT one, IMG fills the empty slot before APPLE", 1, {}, {"glRenderbufferStorageMultisample", "glRenderbufferStorageMultisampleEXT"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glRenderbufferStorageMultisample, GL_RENDERBUFFER, 4, GL_RGBA8, 1, 1); },
         "glRenderbufferStorageMultisampleIMG"},
        {"a core entry point is kept although the extension is there", 1, {"GL_EXT_texture_storage"}, {},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glTexStorage2D, GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1); },
         "glTexStorage2D"},
        {"an empty slot takes the extension's entry point", 1, {"GL_EXT_texture_storage"}, {"glTexStorage2D"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glTexStorage2D, GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1); },
         "glTexStorage2DEXT"},
        {"no extension, no fall-back", 1, {}, {"glTexStorage2D"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glTexStorage2D, GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1); },
         ""},
        {"EXT draw buffers before NV", 1, {"GL_NV_draw_buffers", "GL_EXT_draw_buffers"}, {"glDrawBuffers"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glDrawBuffers, 0, nullptr); },
         "glDrawBuffersEXT"},
        {"NV draw buffers when EXT is absent", 1, {"GL_NV_draw_buffers"}, {"glDrawBuffers"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glDrawBuffers, 0, nullptr); },
         "glDrawBuffersNV"},
        {"discard fills the invalidate slot", 1, {"GL_EXT_discard_framebuffer"}, {"glInvalidateFramebuffer"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glInvalidateFramebuffer, GL_FRAMEBUFFER, 0, nullptr); },
         "glDiscardFramebufferEXT"},
        {"OES vertex arrays on ES 2.0", 1, {"GL_OES_vertex_array_object"}, {"glBindVertexArray"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glBindVertexArray, 1); },
         "glBindVertexArrayOES"},
        {"tessellation: OES when the core name is missing", 2, {}, {"glPatchParameteri"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glPatchParameteri, GL_PATCH_VERTICES, 3); },
         "glPatchParameteriOES"},
        {"tessellation: EXT last", 2, {}, {"glPatchParameteri", "glPatchParameteriOES"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glPatchParameteri, GL_PATCH_VERTICES, 3); },
         "glPatchParameteriEXT"},
        {"ES levels take the KHR debug names", 2, {}, {},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glPopDebugGroup); },
         "glPopDebugGroupKHR"},
        {"desktop levels take the plain debug names", 9, {}, {},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glPopDebugGroup); },
         "glPopDebugGroup"},
        {"ARB debug names after KHR", 2, {}, {"glDebugMessageInsertKHR"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glDebugMessageInsert, 0, 0, 0, 0, 0, nullptr); },
         "glDebugMessageInsertARB"},
        {"timer queries: NV after EXT", 2, {}, {"glQueryCounter", "glQueryCounterEXT"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glQueryCounter, 0, 0); },
         "glQueryCounterNV"},
        {"unmap: OES before EXT with map-buffer-range", 1, {"GL_EXT_map_buffer_range"}, {"glUnmapBuffer"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glUnmapBuffer, GL_ARRAY_BUFFER); },
         "glUnmapBufferOES"},
        {"base vertex: OES before EXT", 1, {"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex"}, {"glDrawElementsBaseVertex"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glDrawElementsBaseVertex, GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr, 1); },
         "glDrawElementsBaseVertexOES"},
        {"blend barrier: NV when KHR is absent", 2, {"GL_NV_blend_equation_advanced"}, {"glBlendBarrier"},
         [](RecordingGL& gl, FunctionTableGLES& t) { return CalledName(gl, t.glBlendBarrier); },
         "glBlendBarrierNV"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new recording GL for each row, so missing names and extensions do not carry over to
        // the next one.
        RecordingGL gl;
        gl.extensions = c.extensions;
        // The missing names have to be in place before Load(), because that is when the table
        // looks up its entry points.
        gl.missing.insert(c.missing.begin(), c.missing.end());
        FunctionTableGLES table(gl.Platform());
        table.Load(c.level);
        EXPECT_EQ(c.called(gl, table), c.expected);
    }
}

TEST_F(FunctionTableFixture, AFallBackIsNotEvenLookedUpWhileItsSlotIsFilled)
{
    RecordingGL gl;
    gl.extensions = {"GL_EXT_texture_storage", "GL_OES_vertex_array_object"};
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    // This is a copy, so the loop below walks a fixed list even if gl.Lookup() adds to the record
    // while it runs.
    const std::vector<std::string> lookups = gl.Lookups();
    // No name is missing here, so the core entry points fill both slots. The extensions are
    // reported, yet their names must not be requested at all.
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glTexStorage2DEXT"), 0);
    EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glBindVertexArrayOES"), 0);
    // Every name the loader asked for is one the recording GL knows, so these tests see
    // every fall-back the loader can take.
    for (const std::string& name : lookups)
        EXPECT_NE(gl.Lookup(name.c_str()), nullptr) << name;
}

TEST_F(FunctionTableFixture, NoExtensionsSwitchAnswersFalseAndLeavesGatedFallBacksEmpty)
{
    RecordingGL gl;
    gl.extensions = {"GL_OES_texture_3D", "GL_EXT_texture_storage", "GL_EXT_discard_framebuffer"};
    // With the core names gone, the three slots can only be filled through the extensions listed
    // above, so a null slot shows that the gate was closed.
    gl.missing = {"glTexImage3D", "glTexStorage2D", "glInvalidateFramebuffer"};
    {
        // The switch applies for the length of this block. The table after the block is loaded
        // from the same recording GL without it, which ties the difference in results to the
        // switch alone.
        CommandLineScope commandLine({"-No-Extensions"});
        FunctionTableGLES table(gl.Platform());
        table.Load(1);
        EXPECT_FALSE(table.QueryExtension("GL_OES_texture_3D"));
        EXPECT_EQ(table.glTexImage3D, nullptr);
        EXPECT_EQ(table.glTexStorage2D, nullptr);
        EXPECT_EQ(table.glInvalidateFramebuffer, nullptr);
        // Fall-backs that no extension gates are still taken.
        EXPECT_NE(table.glRenderbufferStorageMultisample, nullptr);
    }
    // Same driver, no switch: the query now answers true and glTexImage3D is filled although its
    // core name is still missing.
    FunctionTableGLES table(gl.Platform());
    table.Load(1);
    EXPECT_TRUE(table.QueryExtension("GL_OES_texture_3D"));
    EXPECT_NE(table.glTexImage3D, nullptr);
}

TEST_F(FunctionTableFixture, ExtensionQueriesOnES2MatchTheFirstOccurrenceOnly)
{
    struct Case
    {
        const char* extensionString;
        const char* name;
        bool es2;   // level 1: the string, first occurrence
        bool es3;   // level 2: the indexed list, exact names
    };
    // In the first row the search finds "GL_EXT_foo" at offset 0, where '_' follows it, and the
    // exact name at offset 15 is not tried, so level 1 answers false. In the fifth row "EXT_foo"
    // matches at offset 3 and runs to the end of the string, so level 1 answers true while no list
    // entry has exactly that name.
    const Case cases[] = {
        {"GL_EXT_foo_bar GL_EXT_foo", "GL_EXT_foo", false, true},  // first occurrence is a longer name
        {"GL_EXT_foo GL_EXT_foo_bar", "GL_EXT_foo", true, true},
        {"GL_A GL_EXT_foo", "GL_EXT_foo", true, true},              // the end of the string follows
        {"GL_EXT_foobar", "GL_EXT_foo", false, false},
        {"GL_EXT_foo", "EXT_foo", true, false},                     // a substring that ends at a space or the end
        {"", "GL_EXT_foo", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.extensionString) + " / " + c.name);
        RecordingGL gl;
        gl.strings[GL_EXTENSIONS] = c.extensionString;
        std::string list = c.extensionString;
        // Splits the same text into the indexed list, so both levels describe one driver. For
        // "GL_A GL_EXT_foo" the first pass takes 0 to 4, the second takes 5 to 15, and start
        // becomes 16, which ends the loop. An empty string adds no entry.
        for (size_t start = 0; start < list.size();)
        {
            size_t end = list.find(' ', start);
            end = end == std::string::npos ? list.size() : end;
            gl.extensions.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        FunctionTableGLES es2(gl.Platform());
        es2.Load(1);
        EXPECT_EQ(es2.QueryExtension(c.name), c.es2);
        FunctionTableGLES es3(gl.Platform());
        es3.Load(2);
        EXPECT_EQ(es3.QueryExtension(c.name), c.es3);
    }
    // A driver without an extension string answers false.
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(1);
    EXPECT_FALSE(table.QueryExtension("GL_EXT_foo"));
    EXPECT_EQ(table.GetExtensionString(), "");
}

TEST_F(FunctionTableFixture, ExtensionStringAndTheProfileFilter)
{
    RecordingGL gl;
    gl.extensions = {"GL_EXT_texture_compression_s3tc", "GL_OES_depth24", "GL_IMG_texture_compression_pvrtc"};
    // The double space and the trailing space are deliberate. Without a profile level 1 must
    // return this text unchanged, while the filtered string further down is rebuilt with single
    // spaces and none at the end.
    gl.strings[GL_EXTENSIONS] = "GL_EXT_texture_compression_s3tc GL_OES_depth24  GL_IMG_texture_compression_pvrtc ";
    FunctionTableGLES es2(gl.Platform());
    es2.Load(1);
    EXPECT_EQ(es2.GetExtensionString(), gl.strings[GL_EXTENSIONS]);
    FunctionTableGLES es3(gl.Platform());
    es3.Load(2);
    // At level 2 the string is put together from the indexed list with a space in front of each
    // name, hence the leading space.
    EXPECT_EQ(es3.GetExtensionString(), " GL_EXT_texture_compression_s3tc GL_OES_depth24 GL_IMG_texture_compression_pvrtc");

    // The iOS-class profile lets through only what such a device has.
    const CapsProfileGLES& profile = GetIOSES3CapsProfile();
    FunctionTableGLES filtered2(gl.Platform(&profile));
    filtered2.Load(1);
    EXPECT_EQ(filtered2.GetExtensionString(), "GL_OES_depth24 GL_IMG_texture_compression_pvrtc");
    // The filter has to cover queries as well as the string; otherwise code asking by name would
    // still see an extension the profile hides.
    EXPECT_FALSE(filtered2.QueryExtension("GL_EXT_texture_compression_s3tc"));
    EXPECT_TRUE(filtered2.QueryExtension("GL_OES_depth24"));
    FunctionTableGLES filtered3(gl.Platform(&profile));
    filtered3.Load(2);
    EXPECT_EQ(filtered3.GetExtensionString(), " GL_OES_depth24 GL_IMG_texture_compression_pvrtc");

    // Limits are clamped, never raised.
    gl.integers[GL_MAX_TEXTURE_SIZE] = 16384;
    gl.integers[GL_MAX_VERTEX_ATTRIBS] = 8;
    // The driver's 16384 is cut to the profile's 4096, while 8 passes through because it is below
    // the profile's limit. The values were set after Load(), so GetLimit() has to read them when
    // it is called.
    EXPECT_EQ(filtered3.GetLimit(GL_MAX_TEXTURE_SIZE), 4096);
    EXPECT_EQ(filtered3.GetLimit(GL_MAX_VERTEX_ATTRIBS), 8);
    EXPECT_EQ(es3.GetLimit(GL_MAX_TEXTURE_SIZE), 16384);

    // The flag is needed because a null profile has two meanings: "driver" is a known name that
    // selects no profile, while "android" is not known at all. Both return nullptr.
    bool known = false;
    EXPECT_EQ(FindCapsProfileGLES("ios-es3", known), &profile);
    EXPECT_TRUE(known);
    EXPECT_EQ(FindCapsProfileGLES("driver", known), nullptr);
    EXPECT_TRUE(known);
    EXPECT_EQ(FindCapsProfileGLES("android", known), nullptr);
    EXPECT_FALSE(known);
}

TEST_F(FunctionTableFixture, SubmitFlushesOrFinishesAndNothingElse)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    table.Submit(0);
    table.Submit(1);
    table.Submit(2);
    table.Submit(-1);
    // The exact comparison covers all four Submit() calls, which together leave one glFlush and
    // then one glFinish. The list was not cleared first, so it also requires Load() to record no
    // call.
    EXPECT_EQ(gl.Calls(), (CallList{C("glFlush"), C("glFinish")}));
    // No renderer or other string has been set yet, and the missing string comes back as nullptr,
    // not as "". EXPECT_STREQ accepts null on both sides.
    EXPECT_STREQ(table.GetDriverString(2), nullptr);
    gl.strings[GL_RENDERER] = "Recording GPU";
    EXPECT_STREQ(table.GetDriverString(1), "Recording GPU");
}

TEST_F(FunctionTableFixture, LabelsNeedTheExtensionAndSkipAMissingEntryPoint)
{
    // Tests that go through Init() instead of Load() claim the process first, and are skipped when
    // the claim is refused.
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    RecordingGL gl;
    ConfigureES3Driver(gl);
    // Both spellings of the KHR label functions are taken away, but the EXT ones remain. That
    // allows the EXT path to be checked first and the empty KHR slots afterwards with the same
    // table.
    gl.missing = {"glObjectLabel", "glObjectLabelKHR", "glGetObjectLabel", "glGetObjectLabelKHR"};
    FunctionTableGLES table(gl.Platform());
    table.Init(2);
    GraphicsCaps& caps = GetGraphicsCaps();
    // An assertion that stops the test, since the calls expected below depend on Init() having
    // found the label extension.
    ASSERT_TRUE(caps.gles.hasDebugLabel);
    char label[128] = {};
    int32_t length = 0;

    gl.ClearCalls();
    table.ObjectLabel(kGLObjectTexture, 7, 0, "wood");
    table.GetObjectLabel(kGLObjectBuffer, 3, 128, &length, label);
    // The table's own object kinds are translated for the EXT functions: a buffer becomes
    // GL_BUFFER_OBJECT_EXT, a texture GL_TEXTURE. Name, length and pointers are passed on as
    // given.
    EXPECT_EQ(gl.Calls(), (CallList{C("glLabelObjectEXT", GL_TEXTURE, 7, 0, "wood"),
                                    C("glGetObjectLabelEXT", GL_BUFFER_OBJECT_EXT, 3, 128, &length, label)}));

    // The KHR path with its entry points missing: the capabilities and the slots disagree,
    // and nothing is called.
    caps.gles.hasKHRDebug = 1;
    gl.ClearCalls();
    table.ObjectLabel(kGLObjectTexture, 7, 0, "wood");
    table.GetObjectLabel(kGLObjectTexture, 7, 128, &length, label);
    EXPECT_TRUE(gl.Calls().empty());

    // Without the extension nothing is labelled.
    caps.gles.hasDebugLabel = 0;
    // The call list was just found empty, so it needs no clearing before this check.
    table.ObjectLabel(kGLObjectTexture, 7, 0, "wood");
    EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(FunctionTableFixture, DebugOutputInstallsItsCallbackAndPrintsOneLinePerMessage)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    DebugOutputGLES& debug = table.GetDebugOutput();

    // The entry points are already loaded, yet Insert() must stay silent until Enable() has run.
    debug.Insert("before");
    EXPECT_TRUE(gl.Calls().empty());

    debug.Enable();
    EXPECT_TRUE(debug.IsEnabled());
    // The order of the two control calls matters: the first turns every message on, the second
    // mutes low-severity "other" messages. Swapped, the broad call would undo the narrow one. The
    // debug object is passed as user data, which is how the static callback gets back to its call
    // site.
    EXPECT_EQ(gl.Calls(),
              (CallList{C("glEnable", GL_DEBUG_OUTPUT_SYNCHRONOUS),
                        C("glDebugMessageCallbackKHR", &DebugOutputGLES::Callback, static_cast<const void*>(&debug)),
                        C("glDebugMessageControlKHR", GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, static_cast<const GLuint*>(nullptr), GL_TRUE),
                        C("glDebugMessageControlKHR", GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, static_cast<const GLuint*>(nullptr), GL_FALSE)}));
    gl.ClearCalls();
    debug.Insert("marker");
    // The marker has the type and severity that Enable() muted, so the program's own markers are
    // not echoed back through the callback.
    EXPECT_EQ(gl.Calls(), (CallList{C("glDebugMessageInsertKHR", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                      GL_DEBUG_SEVERITY_LOW, 0, "marker")}));

    ConsoleCapture console;
    // The call site is kept in the debug object and printed with the messages that follow, so it
    // has to be set before the call it describes.
    debug.SetCallSite("glDrawElements", "Draw.cpp", 42);
    // The callback is called directly in place of a driver. The length passed is 0 and the whole
    // text is still printed, so the message is read up to its terminating null.
    DebugOutputGLES::Callback(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1280, GL_DEBUG_SEVERITY_HIGH, 0, "bad enum", &debug);
    debug.SetCallSite(nullptr, nullptr, 0);
    DebugOutputGLES::Callback(0x1234, 0x1234, 7, 0x1234, 0, "odd", &debug);
    // Unknown source, type and severity values print as empty text, and so do a null function and
    // file name. The line itself is still printed, with its id and message.
    EXPECT_EQ(console.Get(), "OPENGL DEBUG: OpenGL: error(high) 1280: bad enum (Draw.cpp:42, glDrawElements)\n"
                             "OPENGL DEBUG: : () 7: odd (:0, )\n");

    // A Tegra's notice about clears is dropped, for glClear only.
    console.Clear();
    GetGraphicsCaps().gles.isTegra = 1;
    debug.SetCallSite("glClear", "Clear.cpp", 1);
    DebugOutputGLES::Callback(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PERFORMANCE, 131222, GL_DEBUG_SEVERITY_MEDIUM, 0, "x", &debug);
    debug.SetCallSite("glDrawArrays", "Draw.cpp", 2);
    // The same message with the same id as before; only the call site differs. One printed line
    // therefore shows that the drop depends on glClear and not on the id alone.
    DebugOutputGLES::Callback(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PERFORMANCE, 131222, GL_DEBUG_SEVERITY_MEDIUM, 0, "x", &debug);
    EXPECT_EQ(console.Get(), "OPENGL DEBUG: OpenGL: performance(medium) 131222: x (Draw.cpp:2, glDrawArrays)\n");
}

TEST_F(FunctionTableFixture, DebugOutputWithKHRSupportSilencesNotifications)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    // This must be set before Enable(), which picks its sequence of calls by it: eight calls here
    // against four without the flag.
    GetGraphicsCaps().gles.hasKHRDebug = 1;
    table.GetDebugOutput().Enable();
    const CallList calls = gl.Calls();
    // The size is asserted because the checks below index the list up to 7 and would read past the
    // end of a shorter one.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0], C("glEnable", GL_DEBUG_OUTPUT));
    EXPECT_EQ(calls[5], C("glDebugMessageControlKHR", GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, 0,
                          static_cast<const GLuint*>(nullptr), GL_FALSE));
    EXPECT_EQ(calls[7], C("glDebugMessageControlKHR", GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP,
                          GL_DEBUG_SEVERITY_NOTIFICATION, 0, static_cast<const GLuint*>(nullptr), GL_FALSE));
    gl.ClearCalls();
    table.GetDebugOutput().Insert("note");
    // With KHR support Insert() uses notification severity instead of low, matching the pair muted
    // by calls[5].
    EXPECT_EQ(gl.Calls(), (CallList{C("glDebugMessageInsertKHR", GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0,
                                      GL_DEBUG_SEVERITY_NOTIFICATION, 0, "note")}));
}

TEST_F(FunctionTableFixture, TheTableRecordsTheContextAndBecomesCurrentAtInit)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    RecordingGL gl;
    ConfigureES3Driver(gl);
    {
        FunctionTableGLES table(gl.Platform());
        EXPECT_EQ(table.GetNativeContext(), &gl);
        // Constructing a table records its context but does not make it current; that happens in
        // Init(), which also returns the level it settled on.
        EXPECT_EQ(GetCurrentFunctionTableGLES(), nullptr);
        EXPECT_EQ(table.Init(2), 2);
        EXPECT_EQ(GetCurrentFunctionTableGLES(), &table);
        EXPECT_EQ(GetGraphicsCaps().gles.level, 2);
    }
    // The inner block ends the table's life before this check. Its destruction must clear the
    // current pointer, or later users would reach a dead table.
    EXPECT_EQ(GetCurrentFunctionTableGLES(), nullptr);
}
} // namespace gles_test
