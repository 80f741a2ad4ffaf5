// TALVO_METAL_RECORD=FILE: each committed command buffer appended to the file as text. The
// switch is read once per process, at the first commit, so each case runs in a new process
// that sets it first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Metal/Metal.h"

namespace
{
namespace fs = std::filesystem;

// An absent or unreadable file gives an empty string, so a record that was never written shows up
// as a plain mismatch against the expected text.
std::string ReadRecord(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The outcome travels as text on stderr, because the exit code is 0 whether the record matched or
// not; the parent tells the two apart by the pattern it expects. _exit runs no static destructors
// or exit handlers and flushes no stdio buffers, hence the fflush just before it.
[[noreturn]] void EndRecordChild(const std::string& difference)
{
    std::fprintf(stderr, "%s\n", difference.empty() ? "ok" : difference.c_str());
    std::fflush(nullptr);
    _exit(0);
}

mtl::Ref<mtl::Texture> MakeRecordTexture(mtl::Device& device, uint32_t format, uint32_t width, uint32_t height,
                                         uint32_t type = mtl::kTextureType2D, uint32_t samples = 1)
{
    mtl::TextureDescriptor d;
    d.textureType = type;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.sampleCount = samples;
    return device.NewTexture(d);
}

// Two buffers committed: a pass with a resolved multisample colour, depth and a draw with
// its state, then a blit with a copy. Both are appended, in order, with every argument.
[[noreturn]] void RecordTwoCommittedBuffers(const fs::path& file)
{
    setenv("TALVO_METAL_RECORD", file.c_str(), 1);
    using namespace mtl;
    Ref<Device> device = uikit::New<Device>();
    Ref<CommandQueue> queue = device->NewCommandQueue();
    // The multisample colour and depth textures share one size and a sample count of 4, as
    // attachments of one pass must. The single-sample colour texture of the same size receives the
    // resolve.
    Ref<Texture> msaa = MakeRecordTexture(*device, kPixelFormatBGRA8Unorm, 8, 4, kTextureType2DMultisample, 4);
    Ref<Texture> colour = MakeRecordTexture(*device, kPixelFormatBGRA8Unorm, 8, 4);
    Ref<Texture> depth = MakeRecordTexture(*device, kPixelFormatDepth32Float, 8, 4, kTextureType2DMultisample, 4);
    Ref<Texture> image = MakeRecordTexture(*device, kPixelFormatRGBA8Unorm, 16, 2);
    // The record names a buffer by its length, so the two lengths differ to show which buffer was
    // logged: 96 in the setVertexBuffer line, 12 in the drawIndexedPrimitives line. Twelve bytes
    // are also just what six 16-bit indices take.
    Ref<Buffer> vertices = device->NewBuffer(96, 0);
    Ref<Buffer> indices = device->NewBuffer(12, 0);
    Error error;
    Ref<Library> library = device->NewLibrary("vertex vprog(); fragment fshader();", &error);
    if (!msaa || !colour || !depth || !image || !vertices || !indices || !library)
        EndRecordChild("the layer made nothing");
    RenderPipelineDescriptor described;
    described.vertexFunction = library->NewFunction("vprog");
    described.fragmentFunction = library->NewFunction("fshader");
    described.colorAttachments[0].pixelFormat = kPixelFormatBGRA8Unorm;
    described.depthAttachmentPixelFormat = kPixelFormatDepth32Float;
    described.sampleCount = 4;
    // This label is what the setRenderPipelineState line of the record shows for the pipeline.
    described.label = "Workshop/Wood";
    Ref<RenderPipelineState> pipeline = device->NewRenderPipelineState(described, &error);
    if (!pipeline)
        EndRecordChild("no pipeline: " + error.description);

    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    pass.colorAttachments[0].loadAction = kLoadActionClear;
    // With this store action and a resolve texture, the color0 line is expected to end in
    // "resolve"; the depth line, which has neither, ends after its store number.
    pass.colorAttachments[0].storeAction = kStoreActionMultisampleResolve;
    pass.colorAttachments[0].resolveTexture = colour;
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = kLoadActionDontCare;
    pass.depthAttachment.storeAction = kStoreActionDontCare;
    Ref<CommandBuffer> first = queue->NewCommandBuffer();
    Ref<RenderCommandEncoder> render = first->NewRenderCommandEncoder(pass);
    render->SetRenderPipelineState(pipeline.Get());
    render->SetVertexBuffer(vertices.Get(), 32, 0);
    render->SetFragmentTexture(image.Get(), 1);
    render->DrawIndexedPrimitives(3, 6, 0, indices.Get(), 0);
    render->DrawPrimitives(4, 0, 4);
    render->EndEncoding();
    first->Commit();

    Ref<CommandBuffer> second = queue->NewCommandBuffer();
    Ref<BlitCommandEncoder> blit = second->NewBlitCommandEncoder();
    // Source and destination are the same buffer, but bytes 0 to 15 and 48 to 63 do not overlap
    // and both lie within its 96.
    blit->CopyFromBuffer(vertices.Get(), 0, vertices.Get(), 48, 16);
    blit->EndEncoding();
    second->Commit();
    second->WaitUntilCompleted();

    // The serial numbers are asked of the buffers, so the expected text does not depend on where
    // numbering starts.
    const std::string one = std::to_string(first->SerialNumber()), two = std::to_string(second->SerialNumber());
    // What an earlier run left stays: the record appends.
    const std::string expected =
        "earlier\n"
        "commandBuffer " +
        one + "\n" +
        " renderPass\n"
        "  color0 8x4 format " +
        std::to_string(kPixelFormatBGRA8Unorm) + " samples 4 level 0 slice 0 load " + std::to_string(kLoadActionClear) +
        " store " + std::to_string(kStoreActionMultisampleResolve) + " resolve\n" + "  depth 8x4 format " +
        std::to_string(kPixelFormatDepth32Float) + " samples 4 level 0 slice 0 load " +
        std::to_string(kLoadActionDontCare) + " store " + std::to_string(kStoreActionDontCare) + "\n" +
        "  setRenderPipelineState Workshop/Wood\n"
        "  setVertexBuffer 96 32 0\n"
        "  setFragmentTexture 16x2 1\n"
        "  drawIndexedPrimitives 3 6 0 12 0\n"
        "  drawPrimitives 4 0 4\n"
        "  endEncoding\n"
        "commandBuffer " +
        two + "\n" +
        " blitPass\n"
        "  copyFromBuffer 0 48 16\n"
        "  endEncoding\n";
    const std::string recorded = ReadRecord(file);
    // The child has to remove its file here, since EndRecordChild does not return.
    fs::remove(file);
    EndRecordChild(recorded == expected ? std::string() : "recorded:\n" + recorded + "expected:\n" + expected);
}

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites.
TEST(MetalLayerRecordDeathTest, CommittedBuffersAreAppendedAsText)
{
    // A new process, started afresh, reads the switch at its first commit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style makes the child run this test body again from the start, so the child
    // computes this path with its own process id. Its file therefore has a different name from the
    // one the parent removes at the end.
    const fs::path file = fs::temp_directory_path() / ("talvo-metal-record-" + std::to_string(getpid()) + ".txt");
    // The temporary stream closes at the end of its statement, so "earlier" is on disk before any
    // commit can append. The pattern wants "ok" as the whole last line: other stderr output may
    // precede it, but a printed difference fails the test despite exit code 0.
    EXPECT_EXIT(
        {
            std::ofstream(file) << "earlier\n";
            RecordTwoCommittedBuffers(file);
        },
        ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    fs::remove(file);
}
} // namespace
