/*
 * Checks that device calls made on a client can be captured as a display list and walked back
 * command by command. A client without a device is opened for recording, calls are made on it, and
 * the finished list is read through its bytes, its patch records and the ids found by a skipping
 * reader. A recording must be begun before calls are captured and ended to get the list, which the
 * caller then releases. The last test turns such recordings, and the main stream of a threaded
 * client, into seeds for the command stream fuzz entry.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/Tests/Fuzz/GfxCommandStreamFuzzTarget.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// The ids of a recorded list, walked by the skipping reader.
std::vector<uint32_t> RecordedCommandIds(const ThreadedDisplayList& list)
{
    // The stream is laid over a copy, so walking moves through private bytes and the const list
    // stays as it was. The vector has to outlive the stream and the reader, which work on its
    // memory.
    std::vector<uint8_t> bytes(list.GetBytes().begin(), list.GetBytes().end());
    ThreadedRingBuffer stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    GfxCommandReader reader(stream);
    std::vector<uint32_t> ids;
    uint32_t last = 0;
    // The cursor is tested first, so the reader is not asked for a command at the end of the
    // bytes. A command that cannot be skipped ends the walk without its id being added, which
    // shows up in the tests as a list that is too short.
    while (stream.GetReadCursor() < bytes.size() && reader.SkipCommand(last))
        ids.push_back(last);
    return ids;
}

// A pass as a camera records it: state, transforms, a viewport and a clear.
void RecordAPass(GfxDeviceClient& client)
{
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = 4;
    // Creating the state leaves no command of its own in the list: the first id the recording test
    // expects is the one that sets it.
    client.SetDepthState(client.CreateDepthState(depth));
    client.SetViewMatrix(Matrix4x4f::identity);
    client.SetWorldMatrix(Matrix4x4f::identity);
    client.SetViewport(RectInt{0, 0, 16, 16});
    client.Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

// Takes a plain function pointer, which both RecordAPass and a lambda without captures convert to.
// The checks inside are EXPECT, because the ASSERT macros return without a value and do not
// compile in a function that returns one.
std::vector<uint8_t> RecordedBytes(void (*record)(GfxDeviceClient&))
{
    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    EXPECT_TRUE(client.BeginDisplayListRecording());
    record(client);
    ThreadedDisplayList* list = nullptr;
    // The result is not checked here. A refused recording leaves the byte vector empty, and the
    // seed test reports an empty seed by its name.
    client.EndDisplayListRecording(&list, nullptr);
    std::vector<uint8_t> bytes;
    if (list != nullptr)
    {
        // The bytes are copied out before Release gives up this function's hold on the list.
        bytes.assign(list->GetBytes().begin(), list->GetBytes().end());
        list->Release();
    }
    return bytes;
}
// What a threaded client without a real device wrote into its main stream.
std::vector<uint8_t> StreamedBytes(void (*write)(GfxDeviceClient&))
{
    // The threaded flag makes this client write its calls to the main stream straight away, with
    // no recording begun or ended around them.
    GfxDeviceClient client(kGfxCreateThreaded | kGfxCreateClientWithoutDevice | kGfxCreateDoNotSetCurrent);
    write(client);
    const ThreadedRingBuffer& stream = client.GetMainCommandBuffer();
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetBuffer());
    // The vector is filled from the start of the buffer up to the write cursor before the local
    // client is destroyed, so the result does not depend on the client's memory.
    return std::vector<uint8_t>(bytes, bytes + stream.GetWriteCursor());
}
} // namespace

TEST(ClientDisplayListRecording, APassIsRecordedAndEndsWithTheEndCommand)
{
    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    // Without the threaded flag the client serializes only while a list is being recorded, so this
    // is false before the recording, true during it and false again after it.
    EXPECT_FALSE(client.IsSerializing());
    ASSERT_TRUE(client.BeginDisplayListRecording());
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_TRUE(client.IsRecordingDisplayList());
    RecordAPass(client);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndDisplayListRecording(&list, nullptr));
    ASSERT_NE(nullptr, list);
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_FALSE(client.IsRecordingDisplayList());
    // One id for each call that RecordAPass makes to set something, in call order, and then the
    // end command, which EndDisplayListRecording adds itself.
    EXPECT_EQ((std::vector<uint32_t>{kCmdSetDepthState, kCmdSetViewMatrix, kCmdSetWorldMatrix, kCmdSetViewport,
                                     kCmdClear, kCmdEndDisplayList}),
              RecordedCommandIds(*list));
    // No shader values were written: the five patch lists are empty.
    const GfxPatchRecords& patches = list->GetPatches();
    EXPECT_TRUE(patches.scalars.empty() && patches.vectors.empty() && patches.matrices.empty() &&
                patches.textures.empty() && patches.buffers.empty());
    list->Release();

    // The context was rewound: a second recording starts from the beginning.
    ASSERT_TRUE(client.BeginDisplayListRecording());
    // One different command is enough: had anything of the first pass stayed in the context, its
    // ids would come before this one.
    client.DisableScissor();
    // The pointer still holds the released list here; the successful call replaces it before it is
    // read again.
    ASSERT_TRUE(client.EndDisplayListRecording(&list, nullptr));
    EXPECT_EQ((std::vector<uint32_t>{kCmdDisableScissor, kCmdEndDisplayList}), RecordedCommandIds(*list));
    list->Release();
}

namespace
{
// A program with an empty back end hook, so the test can bind a stage and look at the recorded
// pointers and values without compiling a shader.
class ListProgram : public GpuProgram
{
public:
    ListProgram() { SetProgramKind(0); }
    void ApplyBackEndState() override {}
};

// Sets up the name table on first use, so a test that needs names works alone or after others, and
// an existing table is not initialized again.
FastPropertyName ListName(const char* text)
{
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    return GetPropertyNameID(text);
}
} // namespace

TEST(ClientDisplayListRecording, APassWithShadersRecordsItsValuesAndWhereTheyLie)
{
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetVector(ListName("_ListColor"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = static_cast<float>(i + 1);
    // The elements run from 1 to 16, so the first one, checked below, differs from memory that was
    // left at zero.
    sheet.SetMatrix(ListName("_ListMatrix"), matrix);
    sheet.SetTextureID(ListName("_ListTex"), TextureID(12), kTexDim2D);
    // The layout uses the same three names as the sheet. That is how a sheet value finds its place
    // in the record, and each name should give one patch entry.
    GpuProgramParameters parameters;
    parameters.AddVectorParam("_ListColor", 0, 0, 4, -1, nullptr);
    parameters.AddMatrixParam("_ListMatrix", 16, 0, 4, 4, -1, nullptr);
    parameters.AddTextureParam("_ListTex", 0, -1, kTexDim2D, nullptr);
    ListProgram program;
    // The layout is handed over by address and that address ends up in the record, so the
    // parameters and the program must stay alive until the list has been played.
    program.SetParameterLayout(&parameters);
    // The slots after the first are filled with null, so only the vertex stage has a program.
    GpuProgram* programs[kShaderTypeCount] = {&program};
    const ShaderPropertySheet* sheets[2] = {&sheet, nullptr};

    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.SetViewport(RectInt{0, 0, 8, 8});
    client.SetShadersMainThread(programs, sheets);
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex));
    EXPECT_FALSE(client.IsShaderActive(kShaderFragment));
    ThreadedDisplayList* list = nullptr;
    // The end of the recording plays the list once with the sheet given to it, which
    // patches the recorded values with that sheet's.
    ASSERT_TRUE(client.EndDisplayListRecording(&list, &sheet));
    ASSERT_NE(nullptr, list);
    EXPECT_TRUE(list->SetsShaders());
    // All the shader values travel inside the one command that sets the shaders; they add no ids
    // of their own.
    EXPECT_EQ((std::vector<uint32_t>{kCmdSetViewport, kCmdSetShaders, kCmdEndDisplayList}), RecordedCommandIds(*list));
    // The record names the program and its layout for the vertex stage only.
    const uint8_t* bytes = list->GetBytes().data();
    uint64_t stagePointers[12];
    // The viewport takes 4 bytes of id and 16 of rectangle, so the next id lies at 20 to 23 and
    // the pointers begin at 24, already a multiple of 8. Twelve 64-bit slots are copied: the
    // program pointers first, then from index 6 the layouts. A change to either command's layout
    // moves this offset.
    std::memcpy(stagePointers, bytes + 24, sizeof(stagePointers)); // viewport 20 bytes, id, rounding
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&program), stagePointers[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&parameters), stagePointers[6]);
    for (int stage = 1; stage < kShaderTypeCount; ++stage)
        EXPECT_EQ(0u, stagePointers[stage]) << stage;

    // The five patch lists: one vector, one matrix, one texture; each points at its value.
    const GfxPatchRecords& patches = list->GetPatches();
    // These are ASSERT because the first element of each of the three lists is read below, and an
    // empty list would be indexed out of range.
    ASSERT_EQ(1u, patches.vectors.size());
    ASSERT_EQ(1u, patches.matrices.size());
    ASSERT_EQ(1u, patches.textures.size());
    EXPECT_TRUE(patches.scalars.empty());
    EXPECT_TRUE(patches.buffers.empty());
    float color[4];
    // A patch offset counts from the start of the list's bytes, not from the command that holds
    // the value. The copy avoids reading a float through a byte pointer that may not be aligned
    // for it.
    std::memcpy(color, bytes + patches.vectors[0].offset, sizeof(color));
    EXPECT_EQ(0.25f, color[0]);
    EXPECT_EQ(1.0f, color[3]);
    float firstMatrixValue = 0.0f;
    std::memcpy(&firstMatrixValue, bytes + patches.matrices[0].offset, 4);
    EXPECT_EQ(1.0f, firstMatrixValue);
    // The patch keeps the index of the name, which lets a later playback look the value up in
    // another sheet.
    EXPECT_EQ(ListName("_ListColor").index, patches.vectors[0].nameID);
    EXPECT_LT(patches.textures[0].offset, static_cast<int32_t>(list->GetBytes().size()));
    list->Release();
    EXPECT_TRUE(client.IsShaderActive(kShaderVertex)) << "playing the list left its stage flags";
}

// A recording that contains a texture upload still has to be ended, but the call returns false and
// hands out no list.
TEST(ClientDisplayListRecording, AnUploadInsideMakesTheListNotReusable)
{
    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    ASSERT_TRUE(client.BeginDisplayListRecording());
    // 2 by 2 pixels of 4 bytes each make the 16 bytes.
    const uint8_t pixels[16] = {};
    client.UploadTexture2D(TextureID(3), kTexDim2D, pixels, sizeof(pixels), 2, 2, 4, 1, 0, 0, 0);
    // The pointer starts as an arbitrary non-null address that is not followed. If it is null
    // afterwards, the refused call itself must have cleared it.
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(&client);
    EXPECT_FALSE(client.EndDisplayListRecording(&list, nullptr));
    EXPECT_EQ(nullptr, list);
}

TEST(ClientDisplayListRecording, NestedRecordingIsRefusedAndChangesNothing)
{
    GfxDeviceClient client(kGfxCreateClientWithoutDevice);
    ASSERT_TRUE(client.BeginDisplayListRecording());
    client.DisableScissor();
    // The cursor is taken after one command was recorded, so a refused call that wrote or rewound
    // anything would make the later comparison fail.
    const uint32_t cursor = client.GetCommandBuffer().GetWriteCursor();
    // The capture starts after the first, accepted call, so the single expected message belongs to
    // the nested one.
    LogCapture log;
    EXPECT_FALSE(client.BeginDisplayListRecording());
    EXPECT_EQ(std::vector<std::string>{kNestedDisplayListError}, LogCapture::Messages());
    EXPECT_EQ(cursor, client.GetCommandBuffer().GetWriteCursor());
    ThreadedDisplayList* list = nullptr;
    // The outer recording is still open and ends normally, with the one command that was made
    // before the refusal.
    EXPECT_TRUE(client.EndDisplayListRecording(&list, nullptr));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ((std::vector<uint32_t>{kCmdDisableScissor, kCmdEndDisplayList}), RecordedCommandIds(*list));
    list->Release();
}

// Builds the seeds, runs each through the fuzz entry once as it is, and then offers them for
// writing.
TEST(GfxCommandStreamFuzz, SeedsWalkAndAreWritten)
{
    FuzzSeeds seeds("Runtime/GfxDevice/Threaded", "GfxCommandStream");
    seeds.Add("pass", RecordedBytes(&RecordAPass));
    seeds.Add("textures-and-immediate", RecordedBytes(
                                        [](GfxDeviceClient& client)
                                        {
                                            const GfxTextureBinding bindings[2] = {{0, 0, 1}, {1, 0, 2}};
                                            client.SetTextures(kShaderFragment, 2, bindings);
                                            client.SetScissorRect(RectInt{1, 2, 3, 4});
                                            client.SetGlobalDepthBias(1.0f, 2.0f);
                                            client.ImmediateBegin(kPrimitiveQuads, nullptr);
                                            client.ImmediateVertex(0, 0, 0);
                                            client.ImmediateEnd();
                                        }));
    // Taken from the main stream and not from a recorded list, so these bytes do not finish with
    // the end command of a list.
    seeds.Add("buffers-and-draw", StreamedBytes(
                                      [](GfxDeviceClient& client)
                                      {
                                          VertexBuffer* vertices = client.CreateVertexBuffer();
                                          const uint8_t data[24] = {1, 2, 3};
                                          client.UpdateBuffer(vertices, 0, 0, sizeof(data), data, 0);
                                          client.SetTextureName(TextureID(2), "grain");
                                          const VertexStreamSource stream{vertices, 12};
                                          const DrawBuffersRange range{};
                                          client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr,
                                                             VertexChannelBindings());
                                          // Deleted last, so the update and the draw come earlier
                                          // in the stream than the deletion of the buffer they
                                          // name.
                                          client.DeleteBuffer(vertices);
                                      }));
    // The id is stored low byte first: 0x27 is 39, and 39 * 256 + 0x6C (108) gives 10092.
    const uint8_t reserved[8] = {0x6C, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // 10092, then garbage
    seeds.Add("reserved-id", std::vector<uint8_t>(reserved, reserved + sizeof(reserved)));
    // Has to run before the first input is given to the entry.
    GfxCommandStreamFuzzInitialize();
    for (const auto& seed : seeds.Get())
    {
        EXPECT_FALSE(seed.second.empty()) << seed.first;
        EXPECT_EQ(0, GfxCommandStreamFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
    // Leaves no console callback set for the tests that run after this one.
    SetConsoleCallback(nullptr);
}
