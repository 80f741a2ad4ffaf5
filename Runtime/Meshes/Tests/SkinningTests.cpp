// CPU skinning against the scalar reference (kernels for packed layouts, generic loops
// for others), blend-shape frames and their interpolation with damaged data skipped,
// and skinned renderers on the recording device: checks and messages, the job writing
// into the renderer's buffer, and the previous job synced before the next.
#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Simd/KernelReferences.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"

using namespace meshes_test;

namespace
{
// One combination of influences per vertex and vertex channels. SkinFixture derives the stride,
// the influence array and the record's flags from these two numbers.
struct SkinCase
{
    // 1, 2 or 4. SkinFixture::Influences() hands out the four-influence array for anything but 1
    // and 2, so another value would silently get that one.
    int bones;
    int channels; // 1 P, 2 PN, 3 PNT
};

// The full cross product of 1, 2 and 4 influences with the three channel sets.
const SkinCase kSkinCases[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {4, 1}, {4, 2}, {4, 3}};

// Random bone matrices, packed vertices and influences for one case.
struct SkinFixture
{
    // Bone indices are drawn from 0 to 4, so an influence always names a matrix that exists.
    static constexpr int kBoneCount = 5;
    static constexpr int kVertexCount = 9;

    explicit SkinFixture(const SkinCase& c) : skinCase(c)
    {
        // The seed differs for each case, e.g. 4 bones with 3 channels gives 43, and is the same
        // on each run, so a failure can be reproduced.
        std::mt19937 random(static_cast<uint32_t>(c.bones * 10 + c.channels));
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (Matrix4x4f& m : bones)
        {
            for (int k = 0; k < 16; ++k)
                m[k] = value(random);
            // Must follow the loop above, which fills all 16 elements. Setting these four to 0, 0,
            // 0, 1 makes the matrix affine, so a skinned position needs no divide by w.
            m.Get(3, 0) = m.Get(3, 1) = m.Get(3, 2) = 0.0f;
            m.Get(3, 3) = 1.0f;
        }
        // Packed floats: position 3 (12 bytes), normal 3 more (24), tangent 4 more (40).
        stride = c.channels == 1 ? 12 : c.channels == 2 ? 24 : 40;
        vertices.resize(size_t(stride) * kVertexCount);
        for (int v = 0; v < kVertexCount; ++v)
        {
            // Channels are filled as plain floats, so normals and tangents are arbitrary vectors
            // and not unit length.
            float* f = reinterpret_cast<float*>(vertices.data() + size_t(v) * stride);
            for (int k = 0; k < stride / 4; ++k)
                f[k] = value(random);
        }
        std::uniform_int_distribution<int> bone(0, kBoneCount - 1);
        for (int v = 0; v < kVertexCount; ++v)
        {
            one.push_back(bone(random));
            BoneInfluence2 two;
            // Runs from 0.25 at vertex 0 to about 0.69 at vertex 8. The second weight is the rest
            // up to 1, so each pair sums to 1 but blends differently.
            two.weight[0] = 0.25f + 0.5f * float(v) / kVertexCount;
            two.weight[1] = 1.0f - two.weight[0];
            // Both draws may give the same bone, so a vertex naming one bone twice is valid input
            // here.
            two.boneIndex[0] = bone(random);
            two.boneIndex[1] = bone(random);
            pairs.push_back(two);
            BoneInfluence four;
            for (int k = 0; k < 4; ++k)
            {
                four.weight[k] = 0.1f + 0.2f * float(k);
                four.boneIndex[k] = bone(random);
            }
            quads.push_back(four);
        }
    }
    // The element type is lost in the returned pointer: whoever reads it must go by the bone count
    // of the case, 1 for int32_t, 2 for BoneInfluence2, 4 for BoneInfluence. It points into this
    // fixture's vectors, which do not change after construction.
    const void* Influences() const
    {
        return skinCase.bones == 1 ? static_cast<const void*>(one.data())
               : skinCase.bones == 2 ? static_cast<const void*>(pairs.data())
                                     : static_cast<const void*>(quads.data());
    }
    std::vector<uint8_t> Reference() const
    {
        // The result has the packed layout of the input, so it can be compared float by float with
        // any output of the same stride.
        std::vector<uint8_t> out(vertices.size());
        ReferenceSkinVertices(skinCase.bones, skinCase.channels, bones, vertices.data(),
                              vertices.data() + vertices.size(), Influences(), out.data());
        return out;
    }
    // A record over these vertices; the caller releases it.
    SkinMeshInfo* Info(uint8_t* output) const
    {
        SkinMeshInfo* info = SkinMeshInfo::Create(kBoneCount, 0);
        // Copies all five matrices in one go, which is why the record is created for kBoneCount
        // bones. The matrices are the record's own copy, unlike the influences and vertices below.
        std::memcpy(static_cast<void*>(info->skinMatrices), bones, sizeof(bones));
        info->boneCount = kBoneCount;
        info->bonesPerVertex = skinCase.bones;
        // The record borrows the influences and the vertices, so the fixture must outlive it.
        info->influences = Influences();
        info->input = vertices.data();
        info->output = output;
        info->inStride = info->outStride = stride;
        info->hasNormals = skinCase.channels >= 2;
        info->hasTangents = skinCase.channels == 3;
        // Offsets are filled in for each case, even when the channel is absent; the two flags
        // above tell whether they mean anything. Tests with another layout overwrite them.
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->vertexCount = kVertexCount;
        // The tests go on using the record after deforming and release it themselves, so the
        // deform call must not free it.
        info->freeAfterSkinning = false;
        return info;
    }

    SkinCase skinCase;
    Matrix4x4f bones[kBoneCount];
    int stride = 0;
    std::vector<uint8_t> vertices;
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> pairs;
    std::vector<BoneInfluence> quads;
};

// Takes a count of floats, not bytes. The tolerance grows with the expected value: 1e-4 at 0, 1e-3
// at 9. The assertion leaves this function at the first mismatch, but the calling test carries on.
void ExpectFloatsNear(const uint8_t* expected, const uint8_t* actual, size_t floats, const std::string& what)
{
    const float* e = reinterpret_cast<const float*>(expected);
    const float* a = reinterpret_cast<const float*>(actual);
    for (size_t i = 0; i < floats; ++i)
        ASSERT_NEAR(e[i], a[i], 1e-4f * (1.0f + std::fabs(e[i]))) << what << " float " << i;
}
} // namespace

TEST(Skinning, KernelsAndGenericLoopsMatchTheScalarReference)
{
    for (const SkinCase& c : kSkinCases)
    {
        const std::string what = std::to_string(c.bones) + " bones, channels " + std::to_string(c.channels);
        SkinFixture fixture(c);
        const std::vector<uint8_t> expected = fixture.Reference();

        // Packed: the kernels take it.
        std::vector<uint8_t> fast(fixture.vertices.size() + 16, 0xCD);
        SkinMeshInfo* info = fixture.Info(fast.data());
        DeformSkinnedMesh(*info);
        ExpectFloatsNear(expected.data(), fast.data(), fixture.vertices.size() / 4, what + " (kernels)");
        // The buffer is 16 bytes longer than the vertices, so a small overrun stays inside owned
        // memory and shows as a changed marker. With a stride of 12 the byte looked at is 9 * 12 =
        // 108.
        EXPECT_EQ(0xCD, fast[fixture.vertices.size()]) << what << ": nothing written past the output";
        // The generic loops on the same layout agree.
        std::vector<uint8_t> generic(fixture.vertices.size());
        // The same record is run again with just the output changed. The fresh buffer is zeroed,
        // so results left by the first run cannot pass for this one.
        info->output = generic.data();
        SkinMeshGeneric(*info);
        ExpectFloatsNear(expected.data(), generic.data(), fixture.vertices.size() / 4, what + " (generic)");
        SkinMeshInfo::Release(info);

        // A wider stride with the channels moved: the kernels decline, the generic loops
        // deform every channel in place and copy the padding.
        const int wide = fixture.stride + 8;
        std::vector<uint8_t> padded(size_t(wide) * SkinFixture::kVertexCount, 0);
        for (int v = 0; v < SkinFixture::kVertexCount; ++v)
        {
            uint8_t* out = padded.data() + size_t(v) * wide;
            const uint8_t* in = fixture.vertices.data() + size_t(v) * fixture.stride;
            std::memcpy(out, in, 12);
            // Everything after the position moves up by 4 bytes. With positions alone the size is
            // 0 and nothing is copied. The last 4 bytes of each wide vertex stay zero.
            std::memcpy(out + 16, in + 12, size_t(fixture.stride - 12));
            std::memcpy(out + 12, "pad!", 4);
        }
        std::vector<uint8_t> paddedOut(padded.size());
        SkinMeshInfo* wideInfo = fixture.Info(paddedOut.data());
        wideInfo->input = padded.data();
        wideInfo->inStride = wideInfo->outStride = wide;
        // Both offsets are the packed ones plus the 4 padding bytes: 12 becomes 16 and 24 becomes
        // 28.
        wideInfo->normalOffset = 16;
        wideInfo->tangentOffset = 28;
        // Asked directly first, so that the deform call below is known to reach its result without
        // the kernels.
        EXPECT_FALSE(SkinMeshOptimized(*wideInfo)) << what;
        DeformSkinnedMesh(*wideInfo);
        for (int v = 0; v < SkinFixture::kVertexCount; ++v)
        {
            const uint8_t* out = paddedOut.data() + size_t(v) * wide;
            const uint8_t* ref = expected.data() + size_t(v) * fixture.stride;
            ExpectFloatsNear(ref, out, 3, what + " (padded position)");
            EXPECT_EQ(0, std::memcmp(out + 12, "pad!", 4)) << what;
            // Compares 0, 3 or 7 floats for the three channel sets, skipping the padding that the
            // reference does not have.
            ExpectFloatsNear(ref + 12, out + 16, size_t(fixture.stride - 12) / 4, what + " (padded rest)");
        }
        SkinMeshInfo::Release(wideInfo);
    }
}

TEST(Skinning, TangentsWithoutNormalsSkinPositionsOnly)
{
    // The one-channel case makes the fixture and its reference hold bare 12-byte positions, which
    // are then spread into the wider layout below.
    SkinFixture fixture({4, 1});
    // Position then a 4-float tangent, no normal: 28 bytes.
    const int stride = 28;
    std::vector<uint8_t> in(size_t(stride) * SkinFixture::kVertexCount);
    for (int v = 0; v < SkinFixture::kVertexCount; ++v)
    {
        std::memcpy(in.data() + size_t(v) * stride, fixture.vertices.data() + size_t(v) * 12, 12);
        const float tangent[4] = {1.0f, 2.0f, 3.0f, -1.0f};
        std::memcpy(in.data() + size_t(v) * stride + 12, tangent, 16);
    }
    std::vector<uint8_t> out(in.size());
    SkinMeshInfo* info = fixture.Info(out.data());
    info->input = in.data();
    info->inStride = info->outStride = stride;
    info->hasNormals = false;
    // Tangents flagged without normals is the combination under test. The offset is 12 because the
    // tangent directly follows the position.
    info->hasTangents = true;
    info->tangentOffset = 12;
    EXPECT_FALSE(SkinMeshOptimized(*info));
    DeformSkinnedMesh(*info);
    const std::vector<uint8_t> positions = fixture.Reference();
    for (int v = 0; v < SkinFixture::kVertexCount; ++v)
    {
        ExpectFloatsNear(positions.data() + size_t(v) * 12, out.data() + size_t(v) * stride, 3, "position");
        // Compared bit for bit and with the input, not the reference: the tangent has to be passed
        // through, not transformed by the bones.
        EXPECT_EQ(0, std::memcmp(in.data() + size_t(v) * stride + 12, out.data() + size_t(v) * stride + 12, 16));
    }
    SkinMeshInfo::Release(info);
}

// The count is the index of the last active weight plus one, not the number of active weights: {0,
// 0.5, 0} gives 2, because channel 0 still has to be walked to reach channel 1.
TEST(Skinning, ActiveBlendShapesEndAtTheLastWeightAboveTheEpsilon)
{
    const struct
    {
        std::vector<float> weights;
        size_t channels;
        int32_t active;
    } cases[] = {
        {{}, 3, 0},
        {{0.0f, 0.0001f, 0.0f}, 3, 0},
        {{0.0f, 0.5f, 0.0f}, 3, 2},
        {{1.0f, 0.0f, 0.0f, 7.0f}, 3, 1}, // weights past the channels do not count
        {{0.0f, 0.0f, 2.0f}, 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.active, CalculateActiveBlendShapeCount(c.weights.data(), c.weights.size(), c.channels));
}

namespace
{
// Channel 0: one frame (full weight 50) moving vertex 0 by +x. Channel 1: two frames
// (full weights 50 and 100) moving vertex 1 by +1 and +3 along y.
BlendShapeData MakeShapes()
{
    BlendShapeData data;
    // Appends one record, one shape and one full weight per call, so shape i and full weight i
    // describe the same frame. `index` is the vertex the frame moves, not the channel.
    const auto addFrame = [&](uint32_t index, const Vector3f& offset, float fullWeight)
    {
        BlendShapeVertex record;
        record.vertex = offset;
        record.normal = Vector3f(0, 0, 1);
        record.index = index;
        MeshBlendShape shape;
        // Read before the record is pushed, so it is the position that record is about to take.
        shape.firstVertex = static_cast<uint32_t>(data.vertices.size());
        shape.vertexCount = 1;
        shape.hasNormals = true;
        data.vertices.push_back(record);
        data.shapes.push_back(shape);
        data.fullWeights.push_back(fullWeight);
    };
    // The order of these calls fixes the frame numbers: frame 0 belongs to the first channel,
    // frames 1 and 2 to the second. A channel's frames must be adjacent, with full weights rising
    // from 50 to 100.
    addFrame(0, Vector3f(1, 0, 0), 50.0f);
    addFrame(1, Vector3f(0, 1, 0), 50.0f);
    addFrame(1, Vector3f(0, 3, 0), 100.0f);
    MeshBlendShapeChannel one;
    one.frameIndex = 0;
    one.frameCount = 1;
    MeshBlendShapeChannel two;
    // Frames are a range into the shapes: this channel owns 1 and 2, right after the first
    // channel's frame 0.
    two.frameIndex = 1;
    two.frameCount = 2;
    data.channels.push_back(one);
    data.channels.push_back(two);
    return data;
}

// Applies the weights to two PN vertices at the origin; answers (x of 0, y of 1, nz of 0).
Vector3f Blend(const BlendShapeData& data, const std::vector<float>& weights)
{
    // Two vertices of six floats. Starting from zero, what is left in the array is the sum of the
    // weighted offsets alone.
    float vertices[12] = {};
    // Stride 24 with the normal at byte 12; the tangent offset is -1 as there are no tangents. The
    // full number of weights is passed as the active count, so trailing zero weights are handed
    // over too.
    ApplyBlendShapes(data, weights.data(), static_cast<int32_t>(weights.size()),
                     reinterpret_cast<uint8_t*>(vertices), 2, 24, 12, -1, true, false);
    // Float 7 is y of vertex 1 (6 + 1), float 5 is the normal's z of vertex 0.
    return Vector3f(vertices[0], vertices[7], vertices[5]);
}
} // namespace

TEST(Skinning, BlendShapeFramesInterpolateAndClampToTheLastFrame)
{
    const BlendShapeData data = MakeShapes();
    const struct
    {
        // Weights share the scale of the frames' full weights. On channel 0, 25 of 50 gives 0.5.
        // On channel 1, 30 of 50 gives 0.6 of the first frame, and 75 lies midway between 50 and
        // 100, so y is (1 + 3) / 2 = 2.
        float first, second;
        Vector3f expected;
    } cases[] = {
        {25.0f, 0.0f, Vector3f(0.5f, 0.0f, 0.5f)},
        {100.0f, 0.0f, Vector3f(1.0f, 0.0f, 1.0f)}, // twice its full weight: factor 1, not 2
        {0.0f, 30.0f, Vector3f(0.0f, 0.6f, 0.0f)},  // below the first frame
        {0.0f, 75.0f, Vector3f(0.0f, 2.0f, 0.0f)},  // halfway between the frames
        {0.0f, 100.0f, Vector3f(0.0f, 3.0f, 0.0f)},
        {0.0f, 400.0f, Vector3f(0.0f, 3.0f, 0.0f)}, // past the last frame: the last frame
        {0.00005f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        const Vector3f got = Blend(data, {c.first, c.second});
        EXPECT_NEAR(c.expected.x, got.x, 1e-5f) << c.first << " " << c.second;
        EXPECT_NEAR(c.expected.y, got.y, 1e-5f) << c.first << " " << c.second;
        // z follows the first channel alone, since it is read from vertex 0 and the second channel
        // moves vertex 1.
        EXPECT_NEAR(c.expected.z, got.z, 1e-5f) << c.first << " " << c.second;
    }
}

TEST(Skinning, BlendShapeDataThatDoesNotFitIsSkipped)
{
    const struct
    {
        const char* what;
        // Each entry breaks one field of otherwise good data. The lambdas capture nothing, which
        // is what lets them convert to a plain function pointer.
        void (*damage)(BlendShapeData&);
    } cases[] = {
        {"vertex index past the mesh", [](BlendShapeData& d) { d.vertices[0].index = 2; }},
        {"vertex index huge", [](BlendShapeData& d) { d.vertices[0].index = 0xFFFFFFF0u; }},
        {"frames past the shapes", [](BlendShapeData& d) { d.channels[0].frameCount = 9; }},
        {"negative first frame", [](BlendShapeData& d) { d.channels[0].frameIndex = -3; }},
        {"no frames", [](BlendShapeData& d) { d.channels[0].frameCount = 0; }},
        {"missing full weights", [](BlendShapeData& d) { d.fullWeights.resize(0); }},
        {"records past the vertices", [](BlendShapeData& d) { d.shapes[0].firstVertex = 3; }},
        {"record count past the vertices", [](BlendShapeData& d) { d.shapes[0].vertexCount = 0xFFFFFFFFu; }},
    };
    for (const auto& c : cases)
    {
        // Built anew for each case, so one kind of damage does not carry over into the next.
        BlendShapeData data = MakeShapes();
        c.damage(data);
        // Undamaged, a weight of 100 on the first channel would move x to 1. An exact 0 means that
        // the frame left the vertex alone.
        EXPECT_EQ(0.0f, Blend(data, {100.0f, 0.0f}).x) << c.what;
    }
}

// Skinned renderers --------------------------------------------------------------------------------

namespace
{
class SkinnedRendererTest : public SkinnedRenderingTest
{
protected:
    // Three vertices along x skinned to bone `influence` of two bones with identity bind
    // poses, with normals.
    static Mesh* NewSkinnedMesh(int32_t influence)
    {
        Mesh* mesh = NewMesh("skinned");
        // With identity bind poses a bone's skinning matrix is just its own pose, so a vertex
        // moves by exactly its bone's position.
        const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        mesh->SetBindPose(poses, 2);
        BoneInfluence skin[3];
        for (BoneInfluence& s : skin)
        {
            s.weight[0] = 1.0f;
            // Not checked against the two bind poses: passing 2 builds a mesh that names a bone it
            // does not have, which one test relies on.
            s.boneIndex[0] = influence;
        }
        mesh->SetBoneWeights(skin, 3);
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        mesh->SetVertices(positions, 3);
        mesh->SetNormals(normals, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        return mesh;
    }

    // Gives the renderer two bones: bone 0 at the origin and bone 1 at `bonePosition`. A mesh
    // skinned to bone 0 therefore stays put, and one skinned to bone 1 is shifted.
    SkinnedMeshRenderer* NewSkinnedRenderer(Mesh* mesh, const Vector3f& bonePosition)
    {
        GameObject* go = CreateGameObject("body", "Transform", nullptr);
        SkinnedMeshRenderer* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (int i = 0; i < 2; ++i)
        {
            GameObject* boneObject = CreateGameObject("bone", "Transform", nullptr);
            Transform* bone = boneObject->QueryComponent<Transform>();
            bone->SetLocalPosition(i == 1 ? bonePosition : Vector3f(0, 0, 0));
            bones.push_back(PPtr<Transform>(bone->GetInstanceID()));
        }
        renderer->SetMesh(mesh);
        renderer->SetBones(bones);
        // Called last, once the mesh and the bones are in place.
        renderer->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        return renderer;
    }
};
} // namespace

TEST_F(SkinnedRendererTest, TheJobWritesTheSkinnedVerticesIntoTheRenderersBuffer)
{
    SkinnedMeshRenderer* renderer = NewSkinnedRenderer(NewSkinnedMesh(1), Vector3f(0, 5, 0));
    ASSERT_EQ(1u, SkinnedMeshRenderer::GetRegisteredCount());
    // The reads below step six floats per vertex, which holds just for this layout.
    ASSERT_EQ(24u, renderer->GetMesh()->GetVertexData().GetStream(0).stride) << "position and normal in stream 0";
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    const uint32_t first = renderer->GetGeometryJobHandle();
    ASSERT_NE(0u, first);
    // The job fills the buffer asynchronously, so it has to be finished before the bytes are read.
    device.SyncAsyncJob(first);
    const auto* buffer = static_cast<const RecordingGfxDevice::RecordingVertexBuffer*>(renderer->GetSkinnedVertexBuffer());
    ASSERT_NE(nullptr, buffer);
    // Three vertices of 24 bytes.
    ASSERT_EQ(72u, buffer->bytes.size());
    const float* f = reinterpret_cast<const float*>(buffer->bytes.data());
    for (int v = 0; v < 3; ++v)
    {
        // Exact comparison works because small whole numbers are moved by a whole number. Vertex
        // 2, for example, has x = 2 at float 12, y = 5 at float 13 and the normal's z = 1 at float
        // 17.
        EXPECT_EQ(float(v), f[v * 6 + 0]);
        EXPECT_EQ(5.0f, f[v * 6 + 1]) << "moved with its bone";
        EXPECT_EQ(1.0f, f[v * 6 + 5]) << "normal kept";
    }
}

TEST_F(SkinnedRendererTest, EachFrameSyncsTheRenderersPreviousJobBeforeMappingAgain)
{
    SkinnedMeshRenderer* renderer = NewSkinnedRenderer(NewSkinnedMesh(1), Vector3f(0, 1, 0));
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // Kept before the second update, which gives the renderer a new job.
    const uint32_t first = renderer->GetGeometryJobHandle();
    // Drops the first frame's calls, so whatever is found below was made by the second update or
    // later.
    device.ClearCalls();
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, &processed);
    ASSERT_EQ(1u, processed.size());
    const std::vector<std::string>& calls = device.Calls();
    // Matches the handle of the first job exactly; a sync of some other job would not count.
    const auto sync = std::find(calls.begin(), calls.end(), "SyncAsyncJob(" + std::to_string(first) + ")");
    // rfind with position 0 tests for a prefix, so the arguments recorded after the name do not
    // matter.
    const auto map = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& c) { return c.rfind("BeginBufferWrite", 0) == 0; });
    // Both must be found before their positions are compared: a missing map would be the end
    // iterator and make the order check pass by itself.
    ASSERT_NE(calls.end(), sync);
    ASSERT_NE(calls.end(), map);
    EXPECT_LT(sync - calls.begin(), map - calls.begin());
    // The first job's mapping ended before the second began.
    const auto end = std::find_if(calls.begin(), calls.end(),
                                  [](const std::string& c) { return c.rfind("EndBufferWrite", 0) == 0; });
    ASSERT_NE(calls.end(), end);
    // The log starts after the first update, so an end that comes before any begin can belong only
    // to the first job's mapping.
    EXPECT_LT(end - calls.begin(), map - calls.begin());
}

TEST_F(SkinnedRendererTest, InfluencesNamingMissingBonesAreLoggedAndNotSkinned)
{
    // Influence 2 with bones 0 and 1: the first index out of range.
    SkinnedMeshRenderer* renderer = NewSkinnedRenderer(NewSkinnedMesh(2), Vector3f(0, 1, 0));
    RenderingLog().clear();
    // No record comes back, so there is none to release here.
    EXPECT_EQ(nullptr, renderer->PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr));
    ASSERT_EQ(1u, RenderingLog().size());
    EXPECT_EQ("Bone influences do not match bones.", RenderingLog()[0]);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // The same refusal on the per-frame path: handle 0 means that no job was started for this
    // renderer.
    EXPECT_EQ(0u, renderer->GetGeometryJobHandle());
}

TEST_F(SkinnedRendererTest, BlendShapeWeightsAreStoredOnlyForChannelsTheMeshHas)
{
    // Skinned to bone 0 at the origin, so the bones move nothing and any displacement at the end
    // comes from the blend shapes.
    Mesh* mesh = NewSkinnedMesh(0);
    // Two channels, which is the limit the weight checks below run into. The shapes move vertices
    // 0 and 1, both within this mesh's three.
    mesh->GetBlendShapeData() = MakeShapes();
    SkinnedMeshRenderer* renderer = NewSkinnedRenderer(mesh, Vector3f(0, 0, 0));
    RenderingLog().clear();
    renderer->SetBlendShapeWeight(1, 30.0f);
    // Setting channel 1 alone makes room for channel 0 as well.
    EXPECT_EQ(2u, renderer->GetBlendShapeWeights().size());
    EXPECT_EQ(30.0f, renderer->GetBlendShapeWeight(1));
    // Index 2 equals the channel count, the first one that must be refused.
    renderer->SetBlendShapeWeight(2, 1.0f);
    ASSERT_EQ(1u, RenderingLog().size());
    EXPECT_EQ("Array index (2) is out of bounds (size=2)", RenderingLog()[0]);

    // Active blend shapes deform on the processor, never on the device.
    SkinMeshInfo* info = renderer->PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr);
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(info->gpuSkinning);
    // Channel 1 is the last active one, so the count is 2 although channel 0 was never given a
    // weight.
    EXPECT_EQ(2, info->activeBlendShapes);
    std::vector<uint8_t> out(size_t(info->outStride) * 3);
    // The caller supplies the output here, sized by the record's own stride, before deforming.
    info->output = out.data();
    DeformSkinnedMesh(*info);
    SkinMeshInfo::Release(info);
    // Float 7 is y of vertex 1. Weight 30 against a first frame of full weight 50 and offset 1
    // gives 0.6.
    EXPECT_NEAR(0.6f, reinterpret_cast<const float*>(out.data())[24 / 4 + 1], 1e-5f);
}

TEST_F(SkinnedRendererTest, WithoutBoneTransformsTheSkeletonIsLookedForAndTheMeshOnlyCopied)
{
    Mesh* mesh = NewSkinnedMesh(1);
    SkinnedMeshRenderer* renderer = NewSkinnedRenderer(mesh, Vector3f(0, 1, 0));
    // Replaces the two bones given at creation with none, while the mesh keeps its two bind poses
    // and its influences.
    renderer->SetBones(dynamic_array<PPtr<Transform>>(kMemTempAlloc));
    const struct
    {
        // Number of bone name hashes on the mesh. With none, the missing bones are reported; with
        // 2, matching the two bind poses, no message is expected. Neither case yields bones.
        size_t hashes;
        size_t messages;
    } cases[] = {{0, 1}, {2, 0}};
    for (const auto& c : cases)
    {
        mesh->GetBoneNameHashes().resize(c.hashes, 7u);
        // Cleared for each case, so the count below covers this PrepareSkin call alone.
        RenderingLog().clear();
        SkinMeshInfo* info = renderer->PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0, info->boneCount) << "no animation module: not skinned";
        EXPECT_EQ(c.messages, RenderingLog().size());
        if (c.messages == 1)
        {
            EXPECT_EQ("Bones do not match bindpose.", RenderingLog()[0]);
        }
        std::vector<uint8_t> out(size_t(info->outStride) * 3);
        info->output = out.data();
        DeformSkinnedMesh(*info);
        // Compares whole vertices, normals included, bit for bit. This has to come before the
        // release, since the input pointer is read from the record.
        EXPECT_EQ(0, std::memcmp(out.data(), info->input, out.size())) << "copied unchanged";
        SkinMeshInfo::Release(info);
    }
}
