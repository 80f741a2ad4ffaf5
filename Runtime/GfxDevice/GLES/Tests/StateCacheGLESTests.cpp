// The state cache, draws, vertex attributes and the state reset of FunctionTableGLES,
// against the recording GL: exact call sequences.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/VertexData.h"

namespace gles_test
{
namespace
{
// Drives FunctionTableGLES over a RecordingGL and compares the recorded calls with written-out
// lists, so a missing, extra or reordered call fails. Tests directly on StateCacheFixture build
// their own table and get clean graphics caps around them. ResetTableFixture supplies a table that
// has been through Init and ResetState, so its cache is valid and requests equal to the shadow are
// dropped. Its tests therefore start from the state that ResetSequenceES3 spells out, and a change
// to the reset also changes which calls later setters make.
struct StateCacheFixture : ::testing::Test
{
    void SetUp() override { ResetGraphicsCaps(); }
    void TearDown() override { ResetGraphicsCaps(); }
};

// A recording ES 3.0 driver, a table initialised on it and reset once.
struct ResetTableFixture : StateCacheFixture
{
    // Init has to come before ResetState, and the calls of both are dropped at the end. The base
    // SetUp is called by hand because this override replaces it, and it runs ahead of the skip.
    void SetUp() override
    {
        StateCacheFixture::SetUp();
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ConfigureES3Driver(gl);
        table.Init(2);
        // A name other than 0 lets the tests tell the draw framebuffer, reset to 9, from the read
        // framebuffer, reset to 0.
        context.defaultFramebuffer = 9;
        table.ResetState(context);
        gl.ClearCalls();
    }

    RecordingGL gl;
    // Takes its platform from gl, so gl must remain the earlier member; it then also outlives the
    // table.
    FunctionTableGLES table{gl.Platform()};
    ContextDefaultsGLES context;
};

// Lists the calls ResetState makes on this driver when no capabilities beyond the reset's own are
// on. A vertex array that GL still knows is queried and kept, otherwise a new one is generated; in
// both cases it is then bound and its attributes are disabled.
CallList ResetSequenceES3(uint32_t vertexArray, bool vertexArrayKnown)
{
    // The order is part of the expectation. Texture units, for instance, are cleared from the
    // highest down, which leaves unit 0 active, as the shadow checks later require.
    CallList calls = {
        C("glDisable", GL_DEPTH_TEST),
        C("glDisable", GL_BLEND),
        C("glDisable", GL_STENCIL_TEST),
        C("glDisable", GL_POLYGON_OFFSET_FILL),
        C("glDisable", GL_SCISSOR_TEST),
        C("glDisable", GL_FRAMEBUFFER_SRGB),
        C("glEnable", GL_DITHER),
        C("glDepthFunc", GL_NEVER),
        C("glDepthMask", GL_FALSE),
        C("glColorMask", GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE),
        C("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        C("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        C("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 0xFF),
        C("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        C("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 0xFF),
        C("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        C("glStencilMask", 0xFF),
        C("glCullFace", GL_BACK),
        C("glEnable", GL_CULL_FACE),
        C("glFrontFace", GL_CW),
        C("glBindSampler", 0, 0),
        C("glBindSampler", 1, 0),
        C("glBindBuffer", GL_ARRAY_BUFFER, 0),
        C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
        C("glBindBuffer", GL_COPY_READ_BUFFER, 0),
        C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
        C("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0),
        C("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 0),
        C("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0),
        C("glUseProgram", 0),
        C("glActiveTexture", GL_TEXTURE1),
        C("glBindTexture", GL_TEXTURE_2D, 0),
        C("glActiveTexture", GL_TEXTURE0),
        C("glBindTexture", GL_TEXTURE_2D, 0),
        C("glPixelStorei", GL_UNPACK_ROW_LENGTH, 0),
        C("glPixelStorei", GL_PACK_ALIGNMENT, 1),
        C("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
        C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 9),
        C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0),
    };
    if (vertexArrayKnown)
        calls.push_back(C("glIsVertexArray", vertexArray));
    else
        calls.push_back(C("glGenVertexArrays", 1));
    calls.push_back(C("glBindVertexArray", vertexArray));
    // Three is the number of vertex attributes this driver has; the attribute tests below rely on
    // the same limit.
    for (int attrib = 0; attrib < 3; ++attrib)
        calls.push_back(C("glDisableVertexAttribArray", attrib));
    return calls;
}

// Vertex layouts and streams for SetupVertexAttributes.
struct MeshLayout
{
    ChannelInfo channels[kVertexChannelCount] = {};
    VertexStreamGLES streams[2];
};

// Records the request and answers with buffer 77 and a stride of 8. The user pointer must be the
// vector of pairs that the cast names, as the callback has no other way to reach the test.
VertexStreamGLES DefaultStreamForTests(void* user, int32_t kind, int32_t vertexCount)
{
    static_cast<std::vector<std::pair<int32_t, int32_t>>*>(user)->push_back({kind, vertexCount});
    return {77, 8};
}
} // namespace

// Without a valid cache, a request equal to the shadow cannot be dropped, because GL's real state
// is not known. Repeated calls and binds to 0 are therefore all issued.
TEST_F(StateCacheFixture, UntilTheFirstResetEverySetterReachesGL)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    // Load by itself leaves the cache invalid; it takes ResetState to validate it.
    table.Load(2);
    EXPECT_FALSE(table.IsStateCacheValid());
    table.Disable(kGLCapBlend); // the shadow says disabled, but it is not known yet
    table.Disable(kGLCapBlend);
    table.Enable(kGLCapDepthTest);
    table.Enable(kGLCapDepthTest);
    table.UseProgram(0, false);
    table.ActivateTextureUnit(0);
    table.BindVertexArray(0);
    EXPECT_EQ(gl.Calls(), (CallList{C("glDisable", GL_BLEND), C("glDisable", GL_BLEND), C("glEnable", GL_DEPTH_TEST),
                                    C("glEnable", GL_DEPTH_TEST), C("glUseProgram", 0), C("glActiveTexture", GL_TEXTURE0),
                                    C("glBindVertexArray", 0)}));
}

// The caps are read at the time of each clear, so one table can show both ways of setting the
// depth value.
TEST_F(StateCacheFixture, ClearSetsOnlyTheValuesItsMaskNeeds)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    // An empty mask leaves out glClear itself as well as the clear values.
    table.Clear(0, color, 1.0f, 0);
    EXPECT_TRUE(gl.Calls().empty());

    GetGraphicsCaps().gles.hasClearDepthf = 1;
    table.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, color, 0.5f, 3);
    // Colour and stencil values are passed here too, but the mask names depth alone, so they are
    // not sent.
    table.Clear(GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    GetGraphicsCaps().gles.hasClearDepthf = 0; // desktop without ES 2 compatibility
    // glClearDepth takes a double, which is why the expected value below is 1.0 and not 1.0f.
    table.Clear(GL_DEPTH_BUFFER_BIT, color, 1.0f, 0);
    EXPECT_EQ(gl.Calls(), (CallList{C("glClearColor", 0.25f, 0.5f, 0.75f, 1.0f), C("glClearDepthf", 0.5f),
                                    C("glClearStencil", 3), C("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                                    C("glClearDepthf", 1.0f), C("glClear", GL_DEPTH_BUFFER_BIT),
                                    C("glClearDepth", 1.0), C("glClear", GL_DEPTH_BUFFER_BIT)}));
}

// Table-driven: a row sets two caps and the draw's base vertex and instance count, and names the
// single GL call expected.
TEST_F(StateCacheFixture, DrawsChooseInstancedBaseVertexAndPatchForms)
{
    RecordingGL gl;
    FunctionTableGLES table(gl.Platform());
    table.Load(2);
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        bool instancing, baseVertex;
        int32_t vertexBase, instances;
        std::string expected;
    };
    // What the caps lack is dropped: without base vertex support the 5 is lost, and without
    // instancing 3 instances become one plain draw. With both supported, a base of 0 and a count
    // of 1 still select the simpler calls.
    const Case cases[] = {
        {false, false, 5, 1, C("glDrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12))}, // base vertex dropped
        {true, false, 5, 3, C("glDrawElementsInstanced", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12), 3)},
        {false, true, 5, 3, C("glDrawElementsBaseVertex", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12), 5)},
        {true, true, 5, 3, C("glDrawElementsInstancedBaseVertex", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12), 3, 5)},
        {true, true, 0, 1, C("glDrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12))},
        {true, true, 0, 2, C("glDrawElementsInstanced", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, Offset(12), 2)},
    };
    for (const Case& c : cases)
    {
        caps.hasInstancing = c.instancing;
        caps.gles.hasDrawBaseVertex = c.baseVertex;
        gl.ClearCalls();
        // The 12 is a byte offset into the index buffer, not an index: with 16-bit indices the
        // draw starts at index 6. It reaches GL as the pointer argument.
        table.DrawElements(kPrimitiveTriangles, 12, 6, c.vertexBase, c.instances);
        EXPECT_EQ(gl.Calls(), (CallList{c.expected}));
    }

    gl.ClearCalls();
    caps.hasInstancing = 1;
    table.DrawArrays(kPrimitiveLineStrip, 2, 5, 1);
    table.DrawArrays(kPrimitivePoints, 0, 4, 2);
    table.DrawArraysIndirect(kPrimitiveTriangles, 16);
    table.UseProgram(8, true); // a program with tessellation draws patches
    // While a tessellation program is current, the primitive asked for gives way to GL_PATCHES in
    // array and indexed draws alike.
    table.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    table.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    table.UseProgram(8, false); // the cache is not valid yet: issued again, tessellation now off
    // Transform feedback captures separate primitives and GL accepts no strip mode for it, so a
    // triangle strip is captured as GL_TRIANGLES while the draw itself stays a strip.
    table.DrawCapture(kPrimitiveTriangleStrip, 4);
    EXPECT_EQ(gl.Calls(), (CallList{C("glDrawArrays", GL_LINE_STRIP, 2, 5), C("glDrawArraysInstanced", GL_POINTS, 0, 4, 2),
                                    C("glDrawArraysIndirect", GL_TRIANGLES, Offset(16)), C("glUseProgram", 8),
                                    C("glDrawArrays", GL_PATCHES, 0, 3),
                                    C("glDrawElements", GL_PATCHES, 3, GL_UNSIGNED_SHORT, Offset(0)),
                                    C("glUseProgram", 8), C("glBeginTransformFeedback", GL_TRIANGLES),
                                    C("glDrawArrays", GL_TRIANGLE_STRIP, 0, 4), C("glEndTransformFeedback")}));
}

// Resets the table three more times: unchanged, with extra capabilities switched on, and with the
// vertex array gone from GL.
TEST_F(ResetTableFixture, ResetStateRunsItsStepsInOrderAndValidatesTheCache)
{
    // SetUp's reset has already made the vertex array and written its name into context, which
    // carries it from one reset to the next.
    const uint32_t vertexArray = table.GetDefaultVertexArray();
    ASSERT_NE(vertexArray, 0u);
    EXPECT_EQ(context.vertexArray, vertexArray);
    EXPECT_TRUE(table.IsStateCacheValid());

    // A second reset keeps the context's vertex array, which GL still knows.
    table.ResetState(context);
    EXPECT_EQ(gl.Calls(), ResetSequenceES3(vertexArray, true));
    EXPECT_EQ(context.vertexArray, vertexArray);

    // The shadows say what the reset set.
    EXPECT_EQ(table.GetEnabledCaps(), (uint64_t(1) << kGLCapDither) | (uint64_t(1) << kGLCapCullFace));
    EXPECT_EQ(table.GetBoundFramebuffer(0), 9u);
    EXPECT_EQ(table.GetBoundFramebuffer(1), 0u);
    EXPECT_EQ(table.GetActiveTextureUnit(), 0);
    // The reset binds 0 to samplers and uniform buffers but leaves their shadows unknown, so the
    // next bind reaches GL whatever its value.
    EXPECT_EQ(table.GetBoundSampler(0), FunctionTableGLES::kUnknownBinding);
    EXPECT_EQ(table.GetBoundUniformBuffer(0), FunctionTableGLES::kUnknownBinding);
    EXPECT_EQ(table.GetBoundBuffer(kGLBufferArray), 0u);
    // The reset does not touch the pixel pack binding, so nothing can be said about it.
    EXPECT_EQ(table.GetBoundBuffer(kGLBufferPixelPack), FunctionTableGLES::kUnknownBinding);
    // Mode 2 is back-face culling, matching the glCullFace(GL_BACK) of the reset.
    EXPECT_EQ(table.GetCullMode(), 2);

    // Capabilities the cache switched on beyond the reset's own are switched off again.
    table.Enable(kGLCapSampleAlphaToCoverage);
    table.Enable(kGLCapRasterizerDiscard);
    // Blend is among the capabilities that the reset disables in any case, so it adds no call to
    // the expected list.
    table.Enable(kGLCapBlend);
    gl.ClearCalls();
    table.ResetState(context);
    CallList withExtraCaps = ResetSequenceES3(vertexArray, true);
    // Position 7 is just after the glEnable for dithering, at index 6. Rasterizer discard comes
    // first although it was enabled last, so the order is not that of the Enable calls.
    withExtraCaps.insert(withExtraCaps.begin() + 7,
                         {C("glDisable", GL_RASTERIZER_DISCARD), C("glDisable", GL_SAMPLE_ALPHA_TO_COVERAGE)});
    EXPECT_EQ(gl.Calls(), withExtraCaps);

    // A vertex array GL does not know is made anew.
    gl.VertexArrays().clear();
    gl.ClearCalls();
    table.ResetState(context);
    EXPECT_NE(context.vertexArray, vertexArray);
    CallList expected = ResetSequenceES3(context.vertexArray, false);
    // The last five calls are glGenVertexArrays, glBindVertexArray and three attribute disables.
    // The query for the old name goes in front of them: it fails first, then a new array is made.
    expected.insert(expected.end() - 5, C("glIsVertexArray", vertexArray));
    EXPECT_EQ(gl.Calls(), expected);
}

// Mixes requests that match the reset state or an earlier request with ones that do not; the list
// at the end holds just the calls that changed something.
TEST_F(ResetTableFixture, RequestsEqualToTheShadowCostNothing)
{
    table.Enable(kGLCapDepthTest);
    table.Enable(kGLCapDepthTest);
    // Blending is off and mode 2 is set after the reset, so this line and the next are silent.
    table.Disable(kGLCapBlend);
    table.SetCullMode(2);
    table.SetCullMode(3); // recorded, changes nothing in GL
    table.SetCullMode(3);
    table.SetCullMode(0);
    // Coming from mode 0, the face is chosen first and culling switched on after it.
    table.SetCullMode(1);
    table.Clear(0, ColorRGBAf(), 1.0f, 0);
    table.BindTexture(0, 5, kTexDim2D);
    table.BindTexture(0, 5, kTexDimCube); // the dimension is not compared
    // Each unit has its own record, so texture 5 on unit 0 does not spare unit 1 its bind. Unit 1
    // stays active, which makes the next line a repeat.
    table.BindTexture(1, 5, kTexDim2D);
    table.BindTextureCurrentUnit(5, kTexDim2D);
    // The sampler shadow is unknown after a reset, so the first bind is issued and the second
    // dropped.
    table.BindSampler(1, 4);
    table.BindSampler(1, 4);
    table.UseProgram(3, false);
    table.UseProgram(3, true);
    EXPECT_FALSE(table.CurrentProgramHasTessellation()); // stored only when the program changes
    table.BindFramebuffer(0, 9);
    table.BindFramebuffer(1, 0);
    // Draw and read bindings are shadowed apart: 9 is already bound for drawing but still has to
    // be bound for reading.
    table.BindFramebuffer(1, 9);
    table.BindVertexArray(table.GetDefaultVertexArray());
    // The reset does not set the patch size, yet the first request is issued and the second is
    // not.
    table.SetPatchVertices(3);
    table.SetPatchVertices(3);
    EXPECT_EQ(gl.Calls(), (CallList{C("glEnable", GL_DEPTH_TEST), C("glDisable", GL_CULL_FACE), C("glCullFace", GL_FRONT),
                                    C("glEnable", GL_CULL_FACE), C("glBindTexture", GL_TEXTURE_2D, 5),
                                    C("glActiveTexture", GL_TEXTURE1), C("glBindTexture", GL_TEXTURE_2D, 5),
                                    C("glBindSampler", 1, 4), C("glUseProgram", 3),
                                    C("glBindFramebuffer", GL_READ_FRAMEBUFFER, 9), C("glPatchParameteri", GL_PATCH_VERTICES, 3)}));
}

// Covers the buffer setters one after another on the same table, so whether a call is expected
// depends on the binds made before it.
TEST_F(ResetTableFixture, BufferBindingsFollowTheUploadTargetAndTheMaliRule)
{
    uint32_t dirty = 0;
    // The table writes through this pointer during later binds, so the variable has to outlive
    // them.
    table.SetVertexInputDirtyBits(&dirty);
    table.BindBuffer(4, kGLBufferArray); // uploads go through copy-write
    // Redirected to copy-write like the line above, where 4 is already bound, so nothing is sent.
    // The index binding is vertex array state in GL and remains unchanged.
    table.BindBuffer(4, kGLBufferElementArray);
    // Binding an index buffer for drawing does use the real target, unlike an upload through
    // BindBuffer.
    table.BindElementArrayBuffer(6);
    table.BindElementArrayBuffer(6);
    table.UnbindBuffer(kGLBufferCopyWrite);
    table.UnbindBuffer(kGLBufferCopyWrite); // unconditional
    table.BindDrawIndirectBuffer(2);
    table.BindDrawIndirectBuffer(2);
    // The index comes first and the buffer second: buffer 6 at binding point 1.
    table.BindUniformBuffer(1, 6);
    table.BindUniformBuffer(1, 6);
    table.BindTransformFeedbackBuffer(0, 3);
    table.BindShaderStorageBuffer(2, 3);
    table.BindAtomicCounterBuffer(1, 3);
    table.BindAtomicCounterBuffer(1, 3);
    GetGraphicsCaps().gles.isMali = 1; // Mali keeps the target asked for
    // The earlier upload went to copy-write, so the array buffer shadow is still 0 from the reset
    // and this bind is issued once.
    table.BindBuffer(4, kGLBufferArray);
    table.BindBuffer(4, kGLBufferArray);
    // The binds above have set the three lowest bits: 1 + 2 + 4.
    EXPECT_EQ(dirty, 7u);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_COPY_WRITE_BUFFER, 4), C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 6),
                                    C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0), C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
                                    C("glBindBuffer", GL_DRAW_INDIRECT_BUFFER, 2),
                                    C("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 6),
                                    C("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 3),
                                    C("glBindBufferBase", GL_SHADER_STORAGE_BUFFER, 2, 3),
                                    C("glBindBufferBase", GL_ATOMIC_COUNTER_BUFFER, 1, 3),
                                    C("glBindBuffer", GL_ARRAY_BUFFER, 4)}));
}

TEST_F(ResetTableFixture, StencilStatesAreComparedByDescriptorAndReference)
{
    // The back-face operations are left at their defaults, which show up as GL_KEEP in the
    // sequence.
    GfxStencilState desc;
    desc.stencilEnable = 1;
    desc.readMask = 0x0F;
    desc.writeMask = 0xF0;
    desc.stencilFuncFront = 3;    // equal
    desc.stencilFailOpFront = 1;  // zero
    desc.stencilZFailOpFront = 2; // replace
    desc.stencilPassOpFront = 6;  // increment, wrapping
    desc.stencilFuncBack = 8;     // always
    // The reference of 5 and the read mask go to both faces, while the write mask is set once for
    // the two.
    const CallList sequence = {C("glEnable", GL_STENCIL_TEST),
                               C("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 5, 0x0F),
                               C("glStencilOpSeparate", GL_FRONT, GL_ZERO, GL_REPLACE, GL_INCR_WRAP),
                               C("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 5, 0x0F),
                               C("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
                               C("glStencilMask", 0xF0)};
    table.SetStencilState(&desc, 5);
    table.SetStencilState(&desc, 5);
    EXPECT_EQ(gl.Calls(), sequence);
    gl.ClearCalls();
    // A new reference alone resends the functions, operations and write mask, not just the two
    // calls that carry the reference.
    table.SetStencilState(&desc, 6);
    EXPECT_EQ(gl.Calls().size(), 5u); // the test stays enabled
    EXPECT_EQ(gl.Calls()[0], C("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 6, 0x0F));
    // A reset sets the stencil state behind the shadow, so the same descriptor applies again.
    table.ResetState(context);
    gl.ClearCalls();
    table.SetStencilState(&desc, 5);
    // The sequence starts with glEnable again because the reset has also disabled the stencil
    // test.
    EXPECT_EQ(gl.Calls(), sequence);
}

TEST_F(ResetTableFixture, VertexAttributesAreBoundOnlyWhenTheirRecordChanges)
{
    // The arguments are attribute, buffer, kind, component count, type, stride and offset. The
    // kind picks the GL call: 0 passes plain values, 1 normalises them and 2 goes through
    // glVertexAttribIPointer to keep them integers.
    table.EnableVertexAttrib(0, 4, 0, 3, kGLVertexFloat, 24, 0);
    table.EnableVertexAttrib(0, 4, 0, 3, kGLVertexFloat, 24, 0);
    // Buffer 4 is still the bound array buffer, so the pointer call needs no bind before it.
    table.EnableVertexAttrib(1, 4, 1, 4, kGLVertexUnsignedByte, 24, 12);
    table.EnableVertexAttrib(2, 5, 2, 1, kGLVertexUnsignedInt, 4, 0);
    // glVertexAttribPointer takes its buffer from the current array binding. Attribute 2 left 5
    // there, so 4 has to be bound again, while the attribute itself is already enabled.
    table.EnableVertexAttrib(0, 4, 0, 3, kGLVertexFloat, 24, 48); // another offset
    table.DisableVertexAttrib(2);
    table.DisableVertexAttrib(2);
    // Attributes 0 and 1 are left: 1 + 2 = 3.
    EXPECT_EQ(table.GetEnabledVertexAttribs(), 3u);
    // The record packs the format into one number: kind 1 in the low two bits, four components
    // stored as 3 from bit 2, and 48 for unsigned bytes, 61 in all.
    EXPECT_EQ(table.GetVertexAttribRecord(1).format, 1u | (3u << 2) | 48u);
    EXPECT_EQ(gl.Calls(), (CallList{C("glEnableVertexAttribArray", 0), C("glBindBuffer", GL_ARRAY_BUFFER, 4),
                                    C("glVertexAttribPointer", 0, 3, GL_FLOAT, GL_FALSE, 24, Offset(0)),
                                    C("glEnableVertexAttribArray", 1),
                                    C("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, Offset(12)),
                                    C("glEnableVertexAttribArray", 2), C("glBindBuffer", GL_ARRAY_BUFFER, 5),
                                    C("glVertexAttribIPointer", 2, 1, GL_UNSIGNED_INT, 4, Offset(0)),
                                    C("glBindBuffer", GL_ARRAY_BUFFER, 4),
                                    C("glVertexAttribPointer", 0, 3, GL_FLOAT, GL_FALSE, 24, Offset(48)),
                                    C("glDisableVertexAttribArray", 2)}));
}

// Makes three set-ups in a row on one table. The later ones emit only differences from the
// attribute records left by the one before, so their order matters.
TEST_F(ResetTableFixture, SetupVertexAttributesMapsComponentsToAttributes)
{
    // Position (float 3) and colour (4 bytes) in stream 0, uv0 (float 2) in stream 1, the
    // normal from the default stream (index 2 = the stream count).
    MeshLayout mesh;
    // A channel is given as stream, byte offset, format and component count.
    mesh.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    mesh.channels[kVertexChannelColor] = {0, 12, kVertexFormatColor, 4};
    mesh.channels[kVertexChannelTexCoord0] = {1, 0, kVertexFormatFloat, 2};
    // Uses the same format as the colour, but the expected calls normalise the colour's bytes and
    // not the normal's.
    mesh.channels[kVertexChannelNormal] = {2, 0, kVertexFormatColor, 4};
    // A stream is a buffer name and a stride: buffer 10 with 16 bytes a vertex.
    mesh.streams[0] = {10, 16};
    mesh.streams[1] = {11, 8};
    VertexChannelBindings bindings;
    bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
    bindings.Bind(kVertexChannelColor, kVertexCompColor);
    bindings.Bind(kVertexChannelTexCoord0, kVertexCompTexCoord0);
    bindings.Bind(kVertexChannelNormal, kVertexCompNormal);
    std::vector<std::pair<int32_t, int32_t>> defaultRequests;
    DefaultVertexStreamGLES defaults{&DefaultStreamForTests, &defaultRequests};

    {
        ConsoleCapture console;
        // The first 2 is the base vertex and is folded into the offsets: 2 * 16 = 32 for position,
        // 2 * 16 + 12 = 44 for colour, and 2 * 8 = 16 in the default stream. The second 2 is the
        // stream count and 6 the vertex count.
        table.SetupVertexAttributes(bindings, mesh.channels, mesh.streams, 2, 2, 6, defaults);
        EXPECT_EQ(console.Get(), "Warning: Exceeds maximum vertex attributes.\n");
    }
    // The normal is the one channel without a stream of its own, so there is a single request, for
    // 6 vertices.
    EXPECT_EQ(defaultRequests, (std::vector<std::pair<int32_t, int32_t>>{{1, 6}}));
    // Texture coordinate 0 goes to attribute 3, past this driver's three attributes.
    EXPECT_EQ(gl.Calls(), (CallList{C("glEnableVertexAttribArray", 0), C("glBindBuffer", GL_ARRAY_BUFFER, 10),
                                    C("glVertexAttribPointer", 0, 3, GL_FLOAT, GL_FALSE, 16, Offset(32)),
                                    C("glEnableVertexAttribArray", 1),
                                    C("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, Offset(44)),
                                    C("glEnableVertexAttribArray", 2), C("glBindBuffer", GL_ARRAY_BUFFER, 77),
                                    C("glVertexAttribPointer", 2, 4, GL_UNSIGNED_BYTE, GL_FALSE, 8, Offset(16))}));

    // Without default data the normal is skipped, and unused attributes but 0 are disabled;
    // the fixed-function texture coordinate is refused with its warning.
    ConsoleCapture console;
    gl.ClearCalls();
    VertexChannelBindings fixedTexCoord;
    fixedTexCoord.Bind(kVertexChannelPosition, kVertexCompVertex);
    fixedTexCoord.Bind(kVertexChannelColor, kVertexCompColor);
    fixedTexCoord.Bind(kVertexChannelNormal, kVertexCompNormal);
    fixedTexCoord.Bind(kVertexChannelTexCoord0, kVertexCompTexCoord);
    // The same default callback is passed, but with a vertex count of 0 no default data is made.
    // Attributes 0 and 1 are still enabled and get new pointers because the base vertex is now 0;
    // buffer 10 is bound again because 77 was the last.
    table.SetupVertexAttributes(fixedTexCoord, mesh.channels, mesh.streams, 0, 2, 0, defaults);
    EXPECT_EQ(console.Get(), "Warning: unspecified texcoord bound\n");
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_ARRAY_BUFFER, 10),
                                    C("glVertexAttribPointer", 0, 3, GL_FLOAT, GL_FALSE, 16, Offset(0)),
                                    C("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, Offset(12)),
                                    C("glDisableVertexAttribArray", 2)}));

    // A generic attribute past the attribute count is refused with its warning.
    console.Clear();
    gl.ClearCalls();
    VertexChannelBindings generic;
    generic.Bind(kVertexChannelPosition, kVertexCompVertex);
    // Generic attribute 5 lies past the three this driver has.
    generic.Bind(kVertexChannelColor, static_cast<VertexComponent>(kVertexCompAttrib0 + 5));
    table.SetupVertexAttributes(generic, mesh.channels, mesh.streams, 0, 2, 0, defaults);
    EXPECT_EQ(console.Get(), "Warning: Exceeds maximum vertex attributes.\n");
    // Position matches its record from the previous call and costs nothing. Colour now has no
    // usable target, so attribute 1 is disabled; attribute 2 was already off.
    EXPECT_EQ(gl.Calls(), (CallList{C("glDisableVertexAttribArray", 1)}));
}

TEST_F(ResetTableFixture, TheVertexArrayWorkaroundBindsADummyArrayFirst)
{
    GetGraphicsCaps().gles.useDummyVertexArray = 1;
    VertexChannelBindings none;
    MeshLayout mesh;
    // Nothing is bound and there are no streams, which keeps attribute calls out of the way of the
    // workaround's own.
    table.SetupVertexAttributes(none, mesh.channels, mesh.streams, 0, 0, 0, DefaultVertexStreamGLES());
    table.SetupVertexAttributes(none, mesh.channels, mesh.streams, 0, 0, 0, DefaultVertexStreamGLES());
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_GE(gl.Calls().size(), 5u);
    EXPECT_EQ(gl.Calls()[0], C("glGenVertexArrays", 1));
    const std::string dummy = gl.Calls()[1];
    // The dummy's name is generated, so only the start of the call is compared; rfind with
    // position 0 matches at the beginning or not at all.
    EXPECT_EQ(dummy.rfind("glBindVertexArray(", 0), 0u);
    EXPECT_EQ(gl.Calls()[2], C("glBindVertexArray", 0));
    EXPECT_EQ(gl.CallsStartingWith("glGenVertexArrays").size(), 1u); // made once
}
} // namespace gles_test

namespace gles_test
{
TEST_F(StateCacheFixture, TheBindBufferWorkaroundRebindsTheArrayBufferAfterIndexBinds)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    RecordingGL gl;
    ConfigureES3Driver(gl);
    // Set before Init. The calls below go through the table's own glBindBuffer, without the cache,
    // so the workaround has to sit in that function itself.
    GetGraphicsCaps().gles.rebindArrayBufferAfterIndexBind = 1;
    FunctionTableGLES table(gl.Platform());
    ConsoleCapture quiet;
    table.Init(2);
    gl.ClearCalls();
    // No array buffer has been bound yet, so 0 is bound after the index buffer. Once 4 has been
    // bound, index buffer 7 is followed by 4 instead, and the copy-write bind is followed by
    // nothing.
    table.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 6);
    table.glBindBuffer(GL_ARRAY_BUFFER, 4);
    table.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 7);
    table.glBindBuffer(GL_COPY_WRITE_BUFFER, 2);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 6), C("glBindBuffer", GL_ARRAY_BUFFER, 0),
                                    C("glBindBuffer", GL_ARRAY_BUFFER, 4), C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 7),
                                    C("glBindBuffer", GL_ARRAY_BUFFER, 4), C("glBindBuffer", GL_COPY_WRITE_BUFFER, 2)}));
    // A reset forgets the remembered array buffer; the cache's index-buffer binds go
    // through the wrapper too.
    ContextDefaultsGLES context;
    table.ResetState(context);
    gl.ClearCalls();
    // An array bind of 4 after this one would mean that the value from before the reset had
    // survived.
    table.BindElementArrayBuffer(9);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 9), C("glBindBuffer", GL_ARRAY_BUFFER, 0)}));
}
} // namespace gles_test
