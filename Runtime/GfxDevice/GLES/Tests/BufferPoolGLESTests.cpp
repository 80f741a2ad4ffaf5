// Buffer objects, the buffer pool and uniform buffer sets against the recording GL: reuse
// rules, fences and the frame delay, idle collection, and the uploads a set makes.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace gles_test
{
namespace
{
// Each test gets its own recording GL, table and pool. The table is made current for the whole
// test, because the pool is constructed without one.
struct BufferPoolFixture : ::testing::Test
{
    void SetUp() override
    {
        ResetGraphicsCaps();
        // Skipping here leaves the test body out, but TearDown still runs, so it has to cope with
        // a table that was never initialised.
        if (!ClaimProcessForGLSetup("recording-es3"))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        // The driver has to be configured before Init, which detects capabilities from what the
        // driver reports.
        ConfigureES3Driver(gl);
        table.Init(2);
        ContextDefaultsGLES context;
        table.ResetState(context);
        SetCurrentFunctionTableGLES(&table);
        // Drops the calls made by setup, so that tests count and compare only their own.
        gl.ClearCalls();
    }
    void TearDown() override
    {
        // The pool is destroyed while the table is still current, before the pointer to it is
        // cleared.
        pool.reset();
        SetCurrentFunctionTableGLES(nullptr);
        ResetGraphicsCaps();
    }
    // Every sync made so far signals.
    void SignalAllSyncs()
    {
        // Marks every value from 1 up to the next name without asking which ones are syncs. A sync
        // made after this call stays unsignalled, which the fence test relies on.
        const uint32_t next = gl.NextName();
        for (uintptr_t sync = 1; sync < next; ++sync)
            gl.signaledSyncs.insert(sync);
    }
    void AdvanceTo(uint32_t frame)
    {
        // Steps frame by frame, so the pool's work for each frame in between is done. A frame
        // already reached is left as it is.
        while (pool->GetCurrentFrame() < frame)
            pool->AdvanceFrame();
    }

    RecordingGL gl;
    FunctionTableGLES table{gl.Platform()};
    // Declared last, so even without TearDown it would be destroyed before the table and the GL it
    // may use.
    std::unique_ptr<BufferPoolGLES> pool = std::make_unique<BufferPoolGLES>();
};

TEST_F(BufferPoolFixture, AFreeBufferServesRequestsUpToTwoThirdsOfItsSize)
{
    // The buffer is never recorded as rendered, so its release makes it available at once, with no
    // frame in between.
    DataBufferGLES* medium = pool->AcquireBuffer(1400, 8, false);
    pool->ReleaseBuffer(medium);
    EXPECT_EQ(pool->AcquireBuffer(1000, 8, false), medium) << "1400 < 1000 * 1.5";
    EXPECT_EQ(medium->GetSize(), 1400);
    pool->ReleaseBuffer(medium);

    // Another usage's free list does not serve.
    DataBufferGLES* vertex = pool->AcquireBuffer(1000, 0, false);
    EXPECT_NE(vertex, medium);
    pool->ReleaseBuffer(vertex);

    // A second pool is needed because the 1400-byte buffer is free in the first one and would
    // serve the request for 1000.
    auto other = std::make_unique<BufferPoolGLES>();
    DataBufferGLES* large = other->AcquireBuffer(1600, 8, false);
    other->ReleaseBuffer(large);
    DataBufferGLES* fresh = other->AcquireBuffer(1000, 8, false);
    EXPECT_NE(fresh, large) << "1600 is not below 1000 * 1.5";
    EXPECT_EQ(other->GetFreeCount(), 1u);
    other->ReleaseBuffer(fresh);
    // The free buffers now hold 1600 and 1000 bytes, both below 2000, so a third buffer has to be
    // made.
    DataBufferGLES* small = other->AcquireBuffer(2000, 8, false);
    EXPECT_NE(small, fresh) << "a smaller buffer never serves a larger request";
    EXPECT_NE(small, large);
    other->ReleaseBuffer(small);
}

TEST_F(BufferPoolFixture, WithoutFencesABufferIsReusedFourFramesAfterItsLastUse)
{
    GetGraphicsCaps().gles.isNotES2 = 0; // no fence sync
    AdvanceTo(10);
    DataBufferGLES* buffer = pool->AcquireBuffer(256, 8, false);
    buffer->RecordRender();
    pool->ReleaseBuffer(buffer);
    EXPECT_EQ(pool->GetPendingCount(), 1u);
    // Released in frame 10, the buffer is 1, 2 and 3 frames old in this loop and stays pending.
    // The step to frame 14 makes it 4 frames old and frees it.
    for (uint32_t frame = 11; frame < 14; ++frame)
    {
        pool->AdvanceFrame();
        EXPECT_EQ(pool->GetPendingCount(), 1u) << frame;
        EXPECT_NE(pool->AcquireBuffer(256, 8, false), buffer);
    }
    pool->AdvanceFrame();
    EXPECT_EQ(pool->GetCurrentFrame(), 14u);
    EXPECT_EQ(pool->GetPendingCount(), 0u);
    EXPECT_EQ(pool->AcquireBuffer(256, 8, false), buffer);
    EXPECT_EQ(gl.CallsStartingWith("glFenceSync").size(), 0u);
}

TEST_F(BufferPoolFixture, WithFencesABufferWaitsForItsFrameToSignal)
{
    DataBufferGLES* buffer = pool->AcquireBuffer(256, 8, false);
    buffer->RecordRender();
    pool->ReleaseBuffer(buffer);
    // Each step issues one fence, and none has signalled, so even eight frames do not release the
    // buffer. With fences the frame delay does not apply.
    for (int i = 0; i < 8; ++i)
        pool->AdvanceFrame();
    EXPECT_EQ(pool->GetPendingCount(), 1u) << "no fence signalled: the GPU may still read it";
    EXPECT_EQ(pool->GetCompletedFrame(), 0u);
    EXPECT_EQ(gl.CallsStartingWith("glFenceSync").size(), 8u);
    SignalAllSyncs();
    pool->AdvanceFrame();
    // A new pool starts at frame 4, so the eight signalled fences stand for frames 4 to 11. This
    // ninth step leaves frame 12 open, because its fence was made after the signalling.
    EXPECT_EQ(pool->GetCompletedFrame(), 11u);
    EXPECT_EQ(pool->GetPendingCount(), 0u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteSync").size(), 8u);
    // The 256-byte buffer serves a request for 200 because 256 is below 200 * 1.5 = 300.
    EXPECT_EQ(pool->AcquireBuffer(200, 8, false), buffer);
}

TEST_F(BufferPoolFixture, IdleBuffersAreFreedLargeOnesSooner)
{
    GetGraphicsCaps().gles.isNotES2 = 0;
    DataBufferGLES* small = pool->AcquireBuffer(600, 8, false);
    DataBufferGLES* large = pool->AcquireBuffer(300000, 8, false);
    // Null data gives both buffers storage with undefined contents, which is enough here because
    // only their deletion is counted.
    small->Upload(0, 600, nullptr);
    large->Upload(0, 300000, nullptr);
    AdvanceTo(11);
    // Both ages count from this use in frame 11, not from the creation in frame 4.
    small->RecordRender();
    large->RecordRender();
    pool->ReleaseBuffer(small);
    pool->ReleaseBuffer(large);
    AdvanceTo(20); // age 9: the large one goes
    EXPECT_EQ(pool->GetFreeCount(), 1u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteBuffers").size(), 1u);
    // The two checks bracket the small buffer's limit: it is still kept at age 49 and gone by age
    // 59. The large one was already gone at age 9.
    AdvanceTo(60); // age 49
    EXPECT_EQ(pool->GetFreeCount(), 1u);
    AdvanceTo(70); // age 59
    EXPECT_EQ(pool->GetFreeCount(), 0u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteBuffers").size(), 2u);
}

TEST_F(BufferPoolFixture, AWholeUploadWithoutStorageIsOneBufferData)
{
    DataBufferGLES* buffer = pool->AcquireBuffer(64, 8, false);
    uint8_t data[64] = {};
    // Cleared after the acquire, so the counts below belong to the uploads alone.
    gl.ClearCalls();
    buffer->Upload(0, 64, data);
    EXPECT_EQ(gl.CallsStartingWith("glBufferData").size(), 1u);
    EXPECT_EQ(gl.CallsStartingWith("glBufferSubData").size(), 0u);
    EXPECT_EQ(buffer->GetLastUpdate(), 0u) << "only the creation frame is recorded";
    EXPECT_EQ(buffer->GetCreationFrame(), 4u);
    // The storage now exists, so a partial write of bytes 16 to 23 goes through glBufferSubData
    // and allocates nothing.
    buffer->Upload(16, 8, data);
    EXPECT_EQ(gl.CallsStartingWith("glBufferSubData").size(), 1u);
    // A range past the storage never reaches GL.
    buffer->Upload(60, 8, data);
    // 60 + 8 = 68 exceeds the 64 bytes of storage, so the count stays at the one earlier update.
    EXPECT_EQ(gl.CallsStartingWith("glBufferSubData").size(), 1u);
    pool->ReleaseBuffer(buffer);
}

TEST_F(BufferPoolFixture, AnInvalidUsageIsReportedAndTakesDynamicDraw)
{
    // The capture has to exist before the acquire, which is where the error is printed.
    ConsoleCapture console;
    DataBufferGLES* buffer = pool->AcquireBuffer(64, 12, false);
    EXPECT_NE(console.Get().find("ERROR: Invalid DataBufferGLES usage: 12"), std::string::npos) << console.Get();
    EXPECT_EQ(buffer->GetGLUsage(), static_cast<uint32_t>(GL_DYNAMIC_DRAW));
    pool->ReleaseBuffer(buffer); // freed at once: no free list for it
    EXPECT_EQ(pool->GetFreeCount(), 0u);
}

TEST_F(BufferPoolFixture, DeletingABufferUnbindsItsUniformSlot)
{
    DataBufferGLES* buffer = pool->AcquireBuffer(64, 8, false);
    buffer->Upload(0, 64, nullptr);
    table.BindUniformBuffer(5, buffer->GetName());
    // DeleteBuffer overwrites the variable it is given with 0xFFFFFFFF. Passing a copy leaves the
    // buffer object still holding the deleted name.
    uint32_t name = buffer->GetName();
    gl.ClearCalls();
    table.DeleteBuffer(name);
    // The upload left the buffer bound to the copy-write target, so that binding is cleared along
    // with uniform slot 5 before the delete. The table's cached bindings therefore never refer to
    // a dead name.
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0u), C("glBindBufferBase", GL_UNIFORM_BUFFER, 5u, 0u),
                                    C("glDeleteBuffers", 1, static_cast<const GLuint*>(nullptr))}));
    EXPECT_EQ(table.GetBoundUniformBuffer(5), 0u);
    EXPECT_EQ(name, 0xFFFFFFFFu);
    // The GL object is already gone, so the wrapper has to drop its name before going back to the
    // pool, or the name could be used or deleted again.
    buffer->ForgetName();
    pool->ReleaseBuffer(buffer);
}

TEST_F(BufferPoolFixture, BufferWrappersBindTheUploadTargetAndCopyThroughCopyRead)
{
    // Copies 32 bytes from offset 8 of buffer 3 to offset 16 of buffer 4. The destination is bound
    // first, then the source.
    table.CopyBufferSubData(3, 4, 8, 16, 32);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_COPY_WRITE_BUFFER, 4u), C("glBindBuffer", GL_COPY_READ_BUFFER, 3u),
                                    C("glCopyBufferSubData", GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 8L, 16L, 32L)}));
    // Copy-read is cached like the rest.
    gl.ClearCalls();
    table.CopyBufferSubData(3, 5, 0, 0, 4);
    // Buffer 3 is still bound for reading, so only the new destination, buffer 5, needs a bind.
    EXPECT_EQ(gl.CallsStartingWith("glBindBuffer").size(), 1u);

    // Without clear-buffer support the range is mapped for writing with range invalidation
    // (write 2 | invalidate range 4: invalidating the whole buffer would lose the bytes
    // outside the range) and unmapped; the recording driver maps nothing, so nothing is
    // written.
    gl.ClearCalls();
    table.ClearBufferSubData(5, kGLBufferArray, 0, 64);
    // No glBindBuffer is expected, because the copy just above left buffer 5 on the copy-write
    // target.
    EXPECT_EQ(gl.Calls(), (CallList{C("glMapBufferRange", GL_COPY_WRITE_BUFFER, 0L, 64L, 6u),
                                    C("glUnmapBuffer", GL_COPY_WRITE_BUFFER)}));

    // The unbind-after-update workaround unbinds the upload target after each update.
    GetGraphicsCaps().gles.unbindBufferAfterUpdate = 1;
    // The flag sits in the global caps, and TearDown resets them, so it does not leak into later
    // tests.
    gl.ClearCalls();
    uint8_t bytes[4] = {};
    table.UploadBufferSubData(6, kGLBufferArray, 0, 4, bytes);
    EXPECT_EQ(gl.Calls(), (CallList{C("glBindBuffer", GL_COPY_WRITE_BUFFER, 6u),
                                    C("glBufferSubData", GL_COPY_WRITE_BUFFER, 0L, 4L, static_cast<const void*>(bytes)),
                                    C("glBindBuffer", GL_COPY_WRITE_BUFFER, 0u)}));
}

TEST_F(BufferPoolFixture, ForgetAllDropsEveryBufferWithoutGLCalls)
{
    DataBufferGLES* a = pool->AcquireBuffer(64, 8, false);
    a->Upload(0, 64, nullptr);
    a->RecordRender();
    DataBufferGLES* b = pool->AcquireBuffer(64, 1, false);
    b->Upload(0, 64, nullptr);
    // This buffer was rendered and no fence signals, so it waits as pending, while the other goes
    // straight to a free list. ForgetAll is thus tested on both kinds, and on the fence that
    // AdvanceFrame makes.
    pool->ReleaseBuffer(a);
    pool->ReleaseBuffer(b);
    pool->AdvanceFrame();
    gl.ClearCalls();
    pool->ForgetAll();
    EXPECT_EQ(gl.Calls(), CallList{});
    EXPECT_EQ(pool->GetFreeCount() + pool->GetPendingCount(), 0u);
}

TEST_F(BufferPoolFixture, AUniformSetUploadsOnlyDirtyBuffers)
{
    // The set draws its buffers from the fixture's pool, so it must be gone before the pool is. As
    // a local it is destroyed before TearDown.
    UniformBufferSetGLES set(*pool);
    set.Add(3, 64);
    set.Add(7, 32);
    set.Add(3, 64); // already there
    ASSERT_EQ(set.GetCount(), 2u);
    // Find returns the index in order of adding, and -1 when nothing matches: ID 7 was added with
    // 32 bytes, not 64.
    EXPECT_EQ(set.Find(3, 0, 64), 0);
    EXPECT_EQ(set.Find(7, 1, 32), 1);
    EXPECT_EQ(set.Find(7, -1, 64), -1);
    gl.ClearCalls();
    // New entries start dirty, so the first update uploads and binds both although no data was
    // set.
    set.Update();
    EXPECT_EQ(gl.CallsStartingWith("glBufferData").size(), 2u);
    EXPECT_EQ(gl.CallsStartingWith("glBindBufferBase").size(), 2u);

    // Same bytes: nothing to upload, nothing to bind again.
    gl.ClearCalls();
    const float zero = 0.0f;
    // The entry's bytes start as zero, so writing 0.0 changes nothing and does not mark it dirty.
    set.SetData(0, 4, &zero, 4);
    EXPECT_FALSE(set.IsDirty(0));
    set.Update();
    EXPECT_EQ(gl.Calls(), CallList{});

    // One changed value: one upload, of that buffer.
    const float one = 1.0f;
    set.SetData(1, 8, &one, 4);
    // Entry 1 has 32 bytes and 30 + 4 = 34, so the whole write is dropped, including the two bytes
    // that would fit.
    set.SetData(1, 30, &one, 4); // past the entry: ignored
    set.Update();
    EXPECT_EQ(gl.CallsStartingWith("glBufferSubData").size(), 1u);
    EXPECT_EQ(gl.CallsStartingWith("glBufferData").size(), 0u);

    // A buffer the GPU still reads is swapped for another before the upload.
    set.RecordRender();
    // Remembered before the update so that the swap can be seen. Entry 0 is not dirty and keeps
    // its buffer, which is why just one buffer ends up pending.
    DataBufferGLES* used = set.GetBuffer(1);
    set.SetData(1, 8, &zero, 4);
    set.Update();
    EXPECT_NE(set.GetBuffer(1), used);
    EXPECT_EQ(pool->GetPendingCount(), 1u);
    set.Clear();
    EXPECT_EQ(set.GetCount(), 0u);
}
} // namespace
} // namespace gles_test
