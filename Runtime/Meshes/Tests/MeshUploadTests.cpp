// A mesh's upload to the device: one upload per change, triangle lists behind strips and
// quads, the CPU copy given up by meshes that are not readable, format widening, skin
// buffers, and what a draw collects (declarations, default streams, the stream limit).
#include <cstring>
#include <random>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/Tests/MeshFixtures.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"

using namespace meshes_test;

namespace
{
class MeshUploadTest : public MeshRenderingTest
{
protected:
    static std::vector<uint16_t> IndexBytes(const IndexBuffer* buffer)
    {
        // The cast holds because the buffers come from the recording device, which keeps the
        // uploaded bytes in processor memory.
        const auto& bytes = static_cast<const RecordingGfxDevice::RecordingIndexBuffer*>(buffer)->bytes;
        // Indices are 16 bits wide, so two bytes make one entry.
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
        return out;
    }
};
} // namespace

TEST_F(MeshUploadTest, EachChangeIsUploadedOnceWhenADrawAsks)
{
    Mesh* mesh = NewGrid(3);
    // Building the grid may already have reached the device. The call list is emptied so that the
    // counts below cover the requests made from here on.
    device.ClearCalls();
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    EXPECT_EQ(2u, device.CountCalls("UpdateBuffer")) << "one vertex stream and the indices";
    EXPECT_EQ(1, buffers.streamCount);
    EXPECT_EQ(24, buffers.streams[0].stride);
    ASSERT_NE(nullptr, buffers.indexBuffer);

    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    // The counts add up over the whole test, since the list is not cleared again: still 2 means
    // that this request uploaded nothing.
    EXPECT_EQ(2u, device.CountCalls("UpdateBuffer")) << "nothing changed";

    const Vector3f moved[9] = {};
    mesh->SetVertices(moved, 9);
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    // New vertices mark the vertex data as changed and leave the indices alone, so the total goes
    // from 2 to 3 and not to 4.
    EXPECT_EQ(3u, device.CountCalls("UpdateBuffer")) << "the vertices again, the indices not";
    EXPECT_EQ(1u, device.CountCalls("CreateVertexBuffer")) << "the stream's buffer is reused";
}

TEST_F(MeshUploadTest, StripsAndQuadsGetTriangleListsBehindTheIndices)
{
    Mesh* mesh = NewGrid(3);
    mesh->SetSubMeshCount(3, false);
    const uint32_t strip[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(strip, 4, 0, kPrimitiveTriangleStrip));
    const uint32_t quads[8] = {0, 1, 4, 3, 1, 2, 5, 4};
    ASSERT_TRUE(mesh->SetTriangles(quads, 8, 1, kPrimitiveQuads));
    // The strip's three windows are (0, 1, 2), (1, 2, 2) and (2, 2, 3). The last two repeat an
    // index, so one triangle survives.
    const uint32_t degenerate[5] = {0, 1, 2, 2, 3};
    ASSERT_TRUE(mesh->SetTriangles(degenerate, 5, 2, kPrimitiveTriangleStrip));
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));

    const std::vector<uint16_t> uploaded = IndexBytes(buffers.indexBuffer);
    // The stored indices come first, 4 + 8 + 5 = 17 of them, followed by the lists made from them
    // in sub-mesh order. The strip's second triangle (1, 2, 3) is written as 2, 1, 3 to keep its
    // winding, and a quad 0, 1, 4, 3 splits into 0, 1, 4 and 0, 4, 3.
    const std::vector<uint16_t> expected = {0, 1, 2, 3,              // strip
                                            0, 1, 4, 3, 1, 2, 5, 4,  // quads
                                            0, 1, 2, 2, 3,           // strip with a repeated index
                                            0, 1, 2, 2, 1, 3,        // the strip's triangles
                                            0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4,
                                            0, 1, 2};                // only the first triangle is not degenerate
    EXPECT_EQ(expected, uploaded);

    // Drawing uses the converted list and not the stored quads. It starts after the 17 stored
    // indices and the first strip's 6, so at index 23, and two quads give 12 indices.
    const SubMeshDrawRange quadRange = mesh->GetSubMeshForDrawing(1, false);
    EXPECT_EQ(kPrimitiveTriangles, quadRange.topology);
    EXPECT_EQ(2u * 23u, quadRange.firstByte);
    EXPECT_EQ(12u, quadRange.indexCount);
    const SubMeshDrawRange stripRange = mesh->GetSubMeshForDrawing(2, true);
    // The third sub-mesh's list follows the quads' list: 23 + 12 = 35, times two bytes.
    EXPECT_EQ(2u * 35u, stripRange.firstByte);
    EXPECT_EQ(3u, stripRange.indexCount);
}

TEST_F(MeshUploadTest, RemovingTheLastIndexDeletesTheIndexBuffer)
{
    Mesh* mesh = NewGrid(2);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    ASSERT_NE(nullptr, buffers.indexBuffer);
    device.ClearCalls();
    // A null pointer is accepted along with a count of zero; this is how the last sub-mesh's
    // indices are removed.
    ASSERT_TRUE(mesh->SetTriangles(nullptr, 0, 0, kPrimitiveTriangles));
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition)) << "the vertex stream is still there";
    EXPECT_EQ(nullptr, buffers.indexBuffer);
    EXPECT_EQ(1u, device.CountCalls("DeleteBuffer"));
}

TEST_F(MeshUploadTest, AVertexCountWithoutChannelsDrawsNothing)
{
    Mesh* mesh = NewMesh("counted");
    // The mesh has a vertex count and an empty channel mask. Asking for every channel would tempt
    // the code into making default streams as long as that count, so the test checks that no
    // vertex buffer is created.
    mesh->ResizeVertices(kMeshMaxVertexCount, 0);
    device.ClearCalls();
    MeshBuffers buffers;
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskAll));
    EXPECT_EQ(0u, device.CountCalls("CreateVertexBuffer")) << "no stream and no default stream for the count";
}

TEST_F(MeshUploadTest, AMeshThatIsNotReadableDropsItsCpuCopyAndKeepsDrawing)
{
    Mesh* mesh = NewGrid(3);
    // Passing true gives up the readable state: the data is uploaded first and the processor's
    // copy of vertices and indices is released afterwards.
    mesh->UploadMeshData(true);
    EXPECT_FALSE(mesh->IsReadable());
    EXPECT_EQ(nullptr, mesh->GetVertexData().GetDataPtr());
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    device.ClearCalls();
    MeshBuffers buffers;
    // With its copy gone, the mesh must still return the buffers it made earlier. Nothing may
    // count as changed here, because there is no data left to upload again.
    EXPECT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    EXPECT_NE(nullptr, buffers.indexBuffer);
    EXPECT_EQ(0u, device.CountCalls("UpdateBuffer"));

    // Kept vertices stay; a skinned mesh keeps everything for skinning on the processor.
    Mesh* kept = NewGrid(2, true, "kept");
    // The flag protects the vertices alone; the indices are still released.
    kept->SetKeepVertices(true);
    kept->UploadMeshData(true);
    EXPECT_NE(nullptr, kept->GetVertexData().GetDataPtr());
    EXPECT_TRUE(kept->GetIndexBuffer().empty());
}

TEST_F(MeshUploadTest, WithoutADeviceNothingIsUploadedOrDropped)
{
    // The device is taken away before the grid is built, so no buffer of it exists when the upload
    // is asked for. Dropping the processor's copy at that point would lose the mesh.
    SetGfxDevice(nullptr);
    Mesh* mesh = NewGrid(2);
    mesh->UploadMeshData(true);
    SetGfxDevice(&device);
    EXPECT_NE(nullptr, mesh->GetVertexData().GetDataPtr()) << "the CPU copy is all there is";
    // The change mark stays set, so a later request with a device present still knows that it has
    // to upload.
    EXPECT_TRUE(mesh->GetVerticesDirty());
}

TEST_F(MeshUploadTest, HalfFloatNormalsAreWidenedWhenTheDeviceCannotReadThem)
{
    // The capability is global state read during the upload, so it is set before UploadMeshData
    // and put back to 0 at the end for the tests that follow.
    GetGraphicsCaps().hasHalfVertexFormat = 0;
    Mesh* mesh = NewGrid(2);
    mesh->SetChannelFormat(kVertexChannelNormal, kVertexFormatFloat16, 4);
    mesh->UploadMeshData(false);
    // The conversion rewrites the mesh's own vertex data, not just the uploaded bytes: four half
    // floats become three full floats.
    EXPECT_EQ(kVertexFormatFloat, mesh->GetVertexData().GetChannel(kVertexChannelNormal).format);
    EXPECT_EQ(3, mesh->GetVertexData().GetChannel(kVertexChannelNormal).dimension);

    GetGraphicsCaps().hasHalfVertexFormat = 1;
    Mesh* half = NewGrid(2, true, "half");
    half->SetChannelFormat(kVertexChannelNormal, kVertexFormatFloat16, 4);
    half->UploadMeshData(false);
    EXPECT_EQ(kVertexFormatFloat16, half->GetVertexData().GetChannel(kVertexChannelNormal).format);
    GetGraphicsCaps().hasHalfVertexFormat = 0;
}

TEST_F(MeshUploadTest, SkinBuffersAreMadeOnceAndRebuiltAfterAChange)
{
    Mesh* mesh = NewGrid(2);
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                   {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                   {{0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}}};
    mesh->SetBoneWeights(skin, 4);
    VertexBuffer* two = mesh->GetSkinBuffer(2);
    ASSERT_NE(nullptr, two);
    // The second request returns the same buffer, so the caller does not own it.
    EXPECT_EQ(two, mesh->GetSkinBuffer(2));
    // Each of the four vertices takes 16 bytes in the two-bone form: two weights and two indices
    // of four bytes each.
    EXPECT_EQ(64u, static_cast<RecordingGfxDevice::RecordingVertexBuffer*>(two)->bytes.size());
    EXPECT_EQ(nullptr, mesh->GetSkinBuffer(3));

    const Vector3f positions[4] = {};
    // New positions mark the mesh as changed although the influences are the same. The next
    // request uploads the mesh, which discards the old skin buffer, and so the single creation
    // counted below is its replacement.
    mesh->SetVertices(positions, 4);
    device.ClearCalls();
    VertexBuffer* again = mesh->GetSkinBuffer(2);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(1u, device.CountCalls("CreateVertexBuffer")) << "the old one went with the upload";
}

TEST_F(MeshUploadTest, DeclarationsAreBuiltOncePerFormatAndChannels)
{
    Mesh* first = NewGrid(2, true, "first");
    Mesh* second = NewGrid(3, true, "second");
    MeshBuffers buffers;
    ASSERT_TRUE(first->GetMeshBuffers(buffers, kVertexChannelMaskPosition | kVertexChannelMaskNormal));
    ASSERT_TRUE(second->GetMeshBuffers(buffers, kVertexChannelMaskPosition | kVertexChannelMaskNormal));
    // Formats are shared by channel table, so grids of 4 and 9 vertices end up with the same one,
    // and with it the same cached declarations.
    EXPECT_EQ(first->GetVertexFormat(), second->GetVertexFormat()) << "same channel table, other vertex count";
    EXPECT_EQ(1u, device.layouts.size());
    // Channels the mesh lacks and the device has no default for do not make another key.
    ASSERT_TRUE(first->GetMeshBuffers(buffers, kVertexChannelMaskPosition | kVertexChannelMaskNormal | 0x100));
    EXPECT_EQ(1u, device.layouts.size());
    ASSERT_TRUE(first->GetMeshBuffers(buffers, kVertexChannelMaskPosition));
    // A narrower set of needed channels is a key of its own, which makes the second layout
    // although mesh and format are unchanged.
    EXPECT_EQ(2u, device.layouts.size());
    EXPECT_EQ(2u, first->GetVertexFormat()->GetCachedDeclarationCount());
}

TEST_F(MeshUploadTest, MissingChannelsReadTheDefaultStreamsOrALowerTextureSet)
{
    Mesh* mesh = NewGrid(2);
    const Vector2f uv[4] = {};
    mesh->SetUVs(0, uv, 4);
    MeshBuffers buffers;
    const uint32_t needed = kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskColor |
                            kVertexChannelMaskTexCoord0 | kVertexChannelMaskTexCoord2 | kVertexChannelMaskTangent;
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, needed));
    // The mesh's own stream comes first, followed by one default stream for the colour and another
    // for the tangent, neither of which the mesh has.
    ASSERT_EQ(3, buffers.streamCount);
    EXPECT_EQ(8, buffers.streams[1].stride);
    EXPECT_EQ(8, buffers.streams[2].stride);
    ASSERT_EQ(1u, device.layouts.size());
    const std::vector<ChannelInfo>& layout = device.layouts[0];
    EXPECT_EQ((ChannelInfo{1, 0, kVertexFormatColor, 4}), layout[kVertexChannelColor]);
    EXPECT_EQ((ChannelInfo{2, 4, kVertexFormatColor, 4}), layout[kVertexChannelTangent]);
    EXPECT_EQ(layout[kVertexChannelTexCoord0], layout[kVertexChannelTexCoord2]) << "uv2 reads uv0";
    EXPECT_EQ(0, layout[kVertexChannelTexCoord1].dimension) << "not needed";
}

TEST_F(MeshUploadTest, AdditionalStreamsComeAfterTheMeshAndOverrideItsChannels)
{
    Mesh* mesh = NewGrid(2);
    Mesh* colours = NewMesh("colours");
    const ColorRGBA32 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                  {255, 255, 255, 255}};
    colours->ResizeVertices(4, kVertexChannelMaskColor);
    colours->SetColors32(white, 4);
    MeshBuffers buffers;
    ASSERT_TRUE(colours->GetMeshBuffers(buffers, kVertexChannelMaskColor));
    // The request above, made for the colour mesh alone, recorded a layout too. Clearing the list
    // makes entry 0 the layout of the combined draw.
    device.layouts.clear();
    ASSERT_TRUE(mesh->GetMeshBuffers(buffers, kVertexChannelMaskPosition | kVertexChannelMaskColor, colours));
    EXPECT_EQ(2, buffers.streamCount) << "no default stream: the colour comes from the second mesh";
    ASSERT_EQ(1u, device.layouts.size());
    // Stream 0 belongs to the drawn mesh, so the additional mesh's stream takes number 1.
    EXPECT_EQ(1, device.layouts[0][kVertexChannelColor].stream);
}

TEST_F(MeshUploadTest, MoreStreamsThanADrawHoldsDrawNothingAndAreLoggedOncePerRenderer)
{
    // Two streams each (skinning layout), and the shader wants colour from a default stream.
    Mesh* mesh = NewGrid(2);
    mesh->ResizeVertices(4, kVertexChannelMaskPosition | kVertexChannelMaskNormal | kVertexChannelMaskTexCoord0, 0,
                         kDefaultChannelFormats, kSkinningStreamLayout);
    Mesh* more = NewGrid(2, true, "more");
    more->ResizeVertices(4, kVertexChannelMaskNormal | kVertexChannelMaskTexCoord1, 0, kDefaultChannelFormats,
                         kSkinningStreamLayout);
    const uint32_t needed = kVertexChannelMaskPosition | kVertexChannelMaskColor;
    MeshBuffers buffers;
    // Two streams from each mesh make four, and the default colour stream would be a fifth. The
    // request is refused as a whole: no streams are returned, not a shortened list.
    EXPECT_FALSE(mesh->GetMeshBuffers(buffers, needed, more));
    EXPECT_TRUE(buffers.streamsDropped);
    EXPECT_EQ(0, buffers.streamCount);

    MeshRenderer* renderer = NewRenderedObject(mesh);
    renderer->SetAdditionalVertexStreams(more);
    device.ClearCalls();
    renderer->Render(0, Bindings(needed));
    renderer->Render(0, Bindings(needed));
    EXPECT_EQ(0u, device.CountCalls("DrawBuffers"));
    // Both draws fail for the same reason, yet the message appears once, so a broken renderer does
    // not fill the log every frame.
    EXPECT_EQ((std::vector<std::string>{kTooManyVertexStreamsMessage}), RenderingLog());
}

// Damaged stored meshes (strip sub-meshes, skins, compressed channels) go up to the device
// without reading or writing past what they hold.
TEST_F(MeshUploadTest, RandomlyDamagedMeshesUploadSafely)
{
    // A fixed seed makes every run apply the same damage, so a failing round can be repeated.
    std::mt19937 random(20261217);
    for (Mesh* (*build)(Mesh*) : {&BuildTriangle, &BuildSkinnedQuad})
    {
        // The undamaged mesh is built with no device installed, so it has nothing uploaded when
        // its fields are written. The device returns before the damaged copies are read.
        SetGfxDevice(nullptr);
        Mesh* source = build(NewMesh());
        SetGfxDevice(&device);
        const dynamic_array<uint8_t> good = WriteFields(*source);
        for (int round = 0; round < 100; ++round)
        {
            dynamic_array<uint8_t> bytes(good);
            // Each round applies one to four changes to a fresh copy of the good bytes, so damage
            // does not pile up between rounds.
            for (int m = 0, mutations = 1 + int(random() % 4); m < mutations && !bytes.empty(); ++m)
            {
                const size_t at = random() % bytes.size();
                if (random() % 3 == 0 && at + 4 <= bytes.size())
                {
                    const uint32_t values[3] = {0xFFFFFFFFu, 0x10000u, uint32_t(random())};
                    // Rounding the position down to a multiple of four hits whole 32-bit values
                    // such as counts and sizes: position 7 overwrites bytes 4 to 7. The check
                    // above, made on the position before rounding, keeps the write inside the
                    // array.
                    std::memcpy(bytes.data() + (at & ~size_t(3)), &values[random() % 3], 4);
                }
                else
                {
                    bytes[at] = uint8_t(random());
                }
            }
            Mesh* read =
                static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            LogCapture log;
            // The result is ignored on purpose. Damaged bytes may be refused, and whatever state
            // the mesh is then in must still survive waking, uploading and destruction.
            ReadFields(*read, bytes);
            read->AwakeAfterLoad(kAwakeFromLoadDefault);
            MeshBuffers buffers;
            read->GetMeshBuffers(buffers, kVertexChannelMaskAll);
            for (int bones : {4, 2, 1})
                read->GetSkinBuffer(bones);
            // The recorded calls are dropped each round so that the list does not grow through all
            // 200 of them.
            device.ClearCalls();
            DestroyObject(read);
            // A fatal failure inside a helper returns from that helper alone, so the loop has to
            // stop itself.
            if (HasFatalFailure())
                return;
        }
    }
}
