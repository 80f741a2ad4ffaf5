// Skinned renderers drawn on the recording device: the skinned buffer as stream 0 beside
// the mesh's other streams, the frame's job synced before the draw, the mesh drawn as it
// is when nothing deforms it, the render node every queue (depth, replacement, shadow
// casters) gathers; and the renderer's life cycle against fakes of the animation module,
// the device's pose buffers and the cloth: bones per vertex from the quality level, the
// request array's stack limit, animator skeletons and their event, device skinning and the
// cloth's copy.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace meshes_test;

namespace skinned_draw_test
{
// The animator the renderer looks for above it (its class ID), with a fence of its own.
class FakeAnimator : public Behaviour
{
    TALVO_OBJECT_CLASS(FakeAnimator, Behaviour, SkinnedMeshRenderer::kAnimatorClassID, false)

public:
    FakeAnimator(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // GetAnimatorSkinningData hands out this fence's address, and jobs are chained onto it. A test
    // that binds to the animator syncs it before its fakes go out of scope.
    JobFence fence;
};

// A skeleton of named nodes: each hash is looked up in `skeleton`; every call is noted.
// Skin matrices move bone node i by (0, i + 1, 0), relative to the root node.
class FakeAnimation : public IAnimation
{
public:
    bool GetBoneSkeletonIndices(Behaviour& animator, const uint32_t* hashes, size_t count, uint16_t* out) override
    {
        // The request is noted before any lookup, so refused requests count as well; the test of
        // repeated refusals relies on this.
        calls.push_back(std::vector<uint32_t>(hashes, hashes + count));
        for (size_t i = 0; i < count; ++i)
        {
            // The result is the hash's position in the skeleton. With {33, 11, 22}, the hashes 11
            // and 22 give 1 and 2. The first unknown hash ends the call with false, and indices
            // written before it stay in the output.
            const auto found = std::find(skeleton.begin(), skeleton.end(), hashes[i]);
            if (found == skeleton.end())
                return false;
            out[i] = static_cast<uint16_t>(found - skeleton.begin());
        }
        return true;
    }
    const AnimatorSkinningData* GetAnimatorSkinningData(Behaviour& animator) override
    {
        // One data block serves every animator. Each call points it at the fence of the animator
        // asked about, so the caller must be done with it before asking about another.
        data.jobFence = &static_cast<FakeAnimator&>(animator).fence;
        return &data;
    }
    // The skinning hook, installed beside the module.
    static void Skin(const AnimatorSkinJobData& job) { s_Current->ComputeSkinMatrices(job); }
    // The hook is a plain function with no object attached, so the active fake is kept in a static
    // pointer. Install must run before the frame update that is to use it; the fixture's TearDown
    // unhooks both the module and the function.
    void Install()
    {
        s_Current = this;
        SetIAnimation(this);
        SetAnimatorSkinningHook(&Skin);
    }
    void ComputeSkinMatrices(const AnimatorSkinJobData& job)
    {
        ++computed;
        // These fields are written from within the skinning job, so a test reads them after it has
        // synced the animator's fence and the renderers.
        lastWorldOnly = job.worldOnly;
        lastRoot = job.rootIndex;
        for (int32_t i = 0; i < job.boneCount; ++i)
        {
            job.output[i] = Matrix4x4f::identity;
            // The output follows the renderer's bone order, while the distance follows the
            // skeleton node: a bone bound to node 2 is raised by 3. This makes a wrong binding
            // visible in the vertices.
            job.output[i].Get(1, 3) = float(job.boneIndices[i] + 1);
        }
    }

    static inline FakeAnimation* s_Current = nullptr;
    AnimatorSkinningData data{};
    std::vector<uint32_t> skeleton;
    std::vector<std::vector<uint32_t>> calls;
    int computed = 0;
    int lastWorldOnly = -1;
    int lastRoot = -1;
};

// A cloth on the other side of the physics module: what it was handed, and its bounds.
class FakeClothPhysics : public IPhysics
{
public:
    void UpdateClothFromSkinnedMesh(Object& cloth, const void* vertices, const void* normals, const void* tangents,
                                    int32_t stride, bool writeBack) override
    {
        ++updates;
        // The addresses are kept as they come, without copying what they point to, so that a test
        // can compare them with the renderer's own copy.
        handedVertices = vertices;
        handedNormals = normals;
        handedTangents = tangents;
        handedStride = stride;
        const float* first = static_cast<const float*>(vertices);
        // The first position is read during the call itself, so it shows what the cloth was given
        // at that moment even if the buffer is written again later.
        firstPosition = Vector3f(first[0], first[1], first[2]);
    }
    bool GetClothWorldBounds(Object& cloth, Vector3f& center, Vector3f& extents) override
    {
        // Bounds are reported in world space and are available on every call, so the renderer has
        // to do the conversion to its root bone's space.
        center = boundsCenter;
        extents = boundsExtents;
        return true;
    }

    int updates = 0;
    const void* handedVertices = nullptr;
    const void* handedNormals = nullptr;
    const void* handedTangents = nullptr;
    int32_t handedStride = 0;
    Vector3f firstPosition;
    Vector3f boundsCenter = Vector3f(4, 5, 6);
    Vector3f boundsExtents = Vector3f(1, 2, 3);
};

// The recording device with the streams of every draw, and pose buffers when asked.
class SkinDrawDevice : public LayoutRecordingDevice
{
public:
    // Holds plain pointers to buffers owned elsewhere. They are meant for comparing addresses
    // while the mesh and renderer still exist.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        std::vector<GfxBuffer*> streams;
    };

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override
    {
        // The buffer pointers are copied out because the stream array belongs to the caller. The
        // call is then passed on, so the base device still records its layouts and call list.
        Draw draw{indexBuffer, {}};
        for (int32_t i = 0; i < streamCount; ++i)
            draw.streams.push_back(streams[i].buffer);
        draws.push_back(draw);
        LayoutRecordingDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                           bindings);
    }
    GPUSkinPoseBuffer CreateGPUSkinPoseBuffer() override
    {
        Note("CreateGPUSkinPoseBuffer()");
        ++poseBuffersAsked;
        // The address of a member serves as a handle that is not null and has nothing behind it.
        // Null stands for a device without pose buffers, on which the renderer must skin on the
        // processor.
        return makesPoseBuffers ? &poseBufferToken : nullptr;
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer) override { Note("DeleteGPUSkinPoseBuffer()"); }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count) override
    {
        Note("UpdateSkinPoseBuffer(" + std::to_string(count) + ")");
    }
    void SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer) override
    {
        Note("SkinMeshOnGPU(" + std::to_string(info.vertexCount) + ", " + std::to_string(info.bonesPerVertex) +
             ", " + std::to_string(info.channelMask) + ", " + std::to_string(info.lastThisFrame) + ")");
        // The description is stored by value, so a test can look at it after the call has
        // returned.
        skinnings.push_back(info);
    }

    bool makesPoseBuffers = false;
    int poseBufferToken = 0;
    int poseBuffersAsked = 0;
    std::vector<Draw> draws;
    std::vector<GPUSkinningInfo> skinnings;
};

class SkinnedMeshDraw : public SkinnedRenderingTest
{
protected:
    void SetUp() override
    {
        // The capability is global, so its value is saved before the base set-up and restored in
        // TearDown. Tests are then free to switch it.
        savedCaps = GetGraphicsCaps().hasTransformFeedback;
        SkinnedRenderingTest::SetUp();
        // Meshes made from here on go up to this device, which also draws.
        SetGfxDevice(&skinDevice);
    }
    void TearDown() override
    {
        // The slots and module pointers are cleared before the base class destroys the remaining
        // objects, the managers among them. The animation and cloth fakes are locals of the test
        // bodies and already gone by now, so these lines just forget their addresses.
        SetGameManager(kPlayerSettingsManagerSlot, nullptr);
        SetGameManager(kQualitySettingsManagerSlot, nullptr);
        SetIAnimation(nullptr);
        SetAnimatorSkinningHook(nullptr);
        SetIPhysics(nullptr);
        GetGraphicsCaps().hasTransformFeedback = savedCaps;
        SkinnedRenderingTest::TearDown();
    }
    void RegisterMoreClasses() override
    {
        // The base registrations are kept; the fake animator and the two settings managers are
        // added to them.
        SkinnedRenderingTest::RegisterMoreClasses();
        RegisterClassCallbacks(FakeAnimator::kClassID, &RegisterClass<FakeAnimator>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(PlayerSettings::kClassID, &RegisterClass<PlayerSettings>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(QualitySettings::kClassID, &RegisterClass<QualitySettings>, nullptr, nullptr,
                               nullptr);
    }

    // Three vertices along x with normals (stream 0) and colours (stream 1), each skinned to
    // bone `influence` of two bones with identity bind poses; one triangle.
    static Mesh* NewArmMesh(int32_t influence, bool skinned = true)
    {
        Mesh* mesh = NewMesh("arm");
        if (skinned)
        {
            // With identity bind poses, a bone's skin matrix is just its placement relative to the
            // root. Expected positions can then be read off the bone's position directly.
            const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
            mesh->SetBindPose(poses, 2);
            BoneInfluence skin[3];
            for (BoneInfluence& s : skin)
            {
                // All the weight is on one bone, so each vertex moves rigidly with it and no
                // blending enters the expected numbers.
                s.weight[0] = 1.0f;
                s.boneIndex[0] = influence;
            }
            mesh->SetBoneWeights(skin, 3);
        }
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
        const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
        const ColorRGBAf colours[3] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1)};
        mesh->SetVertices(positions, 3);
        mesh->SetNormals(normals, 3);
        mesh->SetColors(colours, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }

    // A renderer on a new object (or on `go`) with two bone transforms, bone 1 at `bone`.
    SkinnedMeshRenderer* NewRenderer(Mesh* mesh, const Vector3f& bone, bool withBones = true, GameObject* go = nullptr)
    {
        if (go == nullptr)
            go = CreateGameObject("body", "Transform", nullptr);
        auto* renderer =
            static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
        renderer->SetMaterialCount(1);
        // Without bones the list stays empty and is still passed to the renderer, which then has
        // nothing to skin to.
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (int i = 0; withBones && i < 2; ++i)
        {
            GameObject* boneObject = CreateGameObject("bone", "Transform", nullptr);
            Transform* transform = boneObject->QueryComponent<Transform>();
            // The bone objects have no parent, so their local position is also their world
            // position. Bone 0 stays at the origin, which makes it easy to tell when the wrong
            // bone was used.
            transform->SetLocalPosition(i == 1 ? bone : Vector3f(0, 0, 0));
            bones.push_back(PPtr<Transform>(transform->GetInstanceID()));
        }
        renderer->SetMesh(mesh);
        renderer->SetBones(bones);
        // Waking comes last, when mesh and bones are already in place.
        renderer->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        return renderer;
    }

    // The mesh's own vertex buffers (stream order) and index buffer.
    static std::vector<GfxBuffer*> MeshStreams(Mesh& mesh)
    {
        MeshBuffers buffers;
        // Asking for just the channels the mesh has keeps default streams out of the list. The
        // request also uploads the mesh if that is still due.
        mesh.GetMeshBuffers(buffers, mesh.GetAvailableChannels());
        std::vector<GfxBuffer*> out;
        for (int32_t i = 0; i < buffers.streamCount; ++i)
            out.push_back(buffers.streams[i].buffer);
        return out;
    }

    static const float* SkinnedFloats(const SkinnedMeshRenderer& renderer)
    {
        // The cast relies on the buffer coming from a recording device. The result points into its
        // recorded bytes, so it has to be fetched again after another upload. The arm mesh has six
        // floats per vertex in stream 0, which puts the positions at floats 0, 6 and 12.
        const auto* buffer =
            static_cast<const RecordingGfxDevice::RecordingVertexBuffer*>(renderer.GetSkinnedVertexBuffer());
        return buffer != nullptr && !buffer->bytes.empty() ? reinterpret_cast<const float*>(buffer->bytes.data())
                                                           : nullptr;
    }

    PlayerSettings* InstallPlayerSettings(bool gpuSkinning)
    {
        auto* settings = static_cast<PlayerSettings*>(
            CreateObjectOfClass(PlayerSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->gpuSkinning = gpuSkinning;
        // The slot refers to the newest settings object. Earlier ones stay in the object model
        // until tear-down destroys them.
        SetGameManager(kPlayerSettingsManagerSlot, settings);
        return settings;
    }

    SkinDrawDevice skinDevice;
    uint8_t savedCaps = 0;
};

const uint32_t kArmChannels = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) | (1u << kVertexChannelColor);

TEST_F(SkinnedMeshDraw, TheDrawBindsTheSkinnedBufferAsStreamZeroAndTheMeshsOtherStreams)
{
    Mesh* mesh = NewArmMesh(1);
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, Vector3f(0, 5, 0));
    ASSERT_EQ(24u, mesh->GetVertexData().GetStream(0).stride) << "position and normal in stream 0";
    // With 1 as first argument this is the render path, which skips renderers that have a cloth;
    // the cloth test uses 0.
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // Fetched for comparison: entry 0 is the undeformed stream that the draw must replace, entry 1
    // the colours that it must take over as they are.
    const std::vector<GfxBuffer*> own = MeshStreams(*mesh);
    ASSERT_EQ(2u, own.size()) << "colours in a stream of their own";

    // The renderer's own draw, and the draw of its render node (what every queue holds).
    skinDevice.draws.clear();
    renderer->Render(0, Bindings(kArmChannels));
    RenderNodeQueue queue;
    const int32_t index = renderer->AddAsRenderNode(queue, -1, -1, -1);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNode(size_t(index));
    EXPECT_EQ(SkinnedMeshRenderer::kRendererType, node.rendererType);
    EXPECT_EQ(nullptr, node.renderBatch) << "skinned nodes are drawn one by one";
    ASSERT_NE(nullptr, node.renderNode);
    // The draw goes through the function stored in the node, just as a queue would do it, and must
    // bind the same buffers as the renderer's own draw.
    node.renderNode(queue, index, Bindings(kArmChannels), 0);
    ASSERT_EQ(2u, skinDevice.draws.size());
    for (const SkinDrawDevice::Draw& draw : skinDevice.draws)
    {
        ASSERT_GE(draw.streams.size(), 2u);
        EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), draw.streams[0]);
        EXPECT_NE(own[0], draw.streams[0]);
        EXPECT_EQ(own[1], draw.streams[1]) << "colours from the mesh";
        EXPECT_EQ(mesh->GetSharedMeshRenderingData().m_GfxIndexBuffer, draw.indexBuffer);
    }
    // The nodes are released while the renderer and mesh that they were gathered from still exist.
    queue.Clear();

    // A buffer the device maps anew each frame (mode 2 on a device of renderer type 0,
    // else 1), which holds the moved vertices.
    const auto* buffer =
        static_cast<const RecordingGfxDevice::RecordingVertexBuffer*>(renderer->GetSkinnedVertexBuffer());
    EXPECT_EQ(skinDevice.GetRenderer() == 0 ? 2 : 1, buffer->mode);
    const float* skinned = SkinnedFloats(*renderer);
    ASSERT_NE(nullptr, skinned);
    // Vertex 0 starts at the origin and follows bone 1 up by 5. Float 12 is the x of vertex 2,
    // which keeps its 2.
    EXPECT_EQ(5.0f, skinned[1]);
    EXPECT_EQ(2.0f, skinned[12]);
}

TEST_F(SkinnedMeshDraw, TheFramesJobIsSyncedBeforeTheFirstDraw)
{
    SkinnedMeshRenderer* renderer = NewRenderer(NewArmMesh(1), Vector3f(0, 2, 0));
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // Read before the draw, because syncing sets the handle back to 0, the value for no job.
    const uint32_t handle = renderer->GetGeometryJobHandle();
    ASSERT_NE(0u, handle);
    // Clearing here leaves just the calls of the two draws in the list, so the positions compared
    // below belong to them.
    skinDevice.ClearCalls();
    renderer->Render(0, Bindings(kArmChannels));
    renderer->Render(0, Bindings(kArmChannels));
    const std::vector<std::string>& calls = skinDevice.Calls();
    const auto sync = std::find(calls.begin(), calls.end(), "SyncAsyncJob(" + std::to_string(handle) + ")");
    const auto draw =
        std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("DrawBuffers", 0) == 0; });
    ASSERT_NE(calls.end(), sync);
    ASSERT_NE(calls.end(), draw);
    // Drawing first would read a vertex buffer that the job might still be writing.
    EXPECT_LT(sync - calls.begin(), draw - calls.begin());
    EXPECT_EQ(1u, skinDevice.CountCalls("SyncAsyncJob")) << "once: the second draw finds it done";
    EXPECT_EQ(0u, renderer->GetGeometryJobHandle());
}

TEST_F(SkinnedMeshDraw, WhatNothingDeformsIsDrawnFromTheMeshAndBlendShapesAloneFromTheBlendedCopy)
{
    // A mesh without influences: no job, no buffer of the renderer's own.
    Mesh* plain = NewArmMesh(0, false);
    // This renderer does have two bones, one of them moved. It is the mesh's lack of influences
    // that leaves nothing to deform.
    SkinnedMeshRenderer* still = NewRenderer(plain, Vector3f(0, 3, 0));
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    EXPECT_EQ(0u, still->GetGeometryJobHandle());
    EXPECT_FALSE(still->DrawsSkinnedBuffer());
    skinDevice.draws.clear();
    still->Render(0, Bindings(kArmChannels));
    ASSERT_EQ(1u, skinDevice.draws.size());
    EXPECT_EQ(MeshStreams(*plain)[0], skinDevice.draws[0].streams[0]);

    // Blend shapes without bones: the blended copy.
    Mesh* shaped = NewArmMesh(0, false);
    BlendShapeData shapes;
    BlendShapeVertex record;
    // One record raises vertex 2 by 4 at the full weight of 100. The weight of 50 set below
    // applies half of it, so the vertex goes from (2, 0, 0) to (2, 2, 0).
    record.vertex = Vector3f(0, 4, 0);
    record.index = 2;
    shapes.vertices.push_back(record);
    MeshBlendShape frame;
    frame.firstVertex = 0;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    // The channel refers to frames by position: its single frame is entry 0, which in turn covers
    // the single vertex record.
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shaped->GetBlendShapeData() = shapes;
    SkinnedMeshRenderer* blended = NewRenderer(shaped, Vector3f(0, 0, 0), false);
    blended->SetBlendShapeWeight(0, 50.0f);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    skinDevice.draws.clear();
    blended->Render(0, Bindings(kArmChannels));
    ASSERT_EQ(1u, skinDevice.draws.size());
    EXPECT_EQ(blended->GetSkinnedVertexBuffer(), skinDevice.draws[0].streams[0]);
    const float* copy = SkinnedFloats(*blended);
    ASSERT_NE(nullptr, copy);
    // Two vertices of 24 bytes come before the third, so its x is float 12.
    const size_t third = 2 * shaped->GetVertexData().GetStream(0).stride / sizeof(float);
    EXPECT_EQ(2.0f, copy[third]);
    EXPECT_EQ(2.0f, copy[third + 1]) << "half of the shape";
    // Its vertices stay in the mesh's space: the renderer's own transform places them.
    GameObject& object = blended->GetGameObject();
    object.QueryComponent<Transform>()->SetLocalScale(Vector3f(3, 3, 3));
    AABB bounds;
    blended->GetWorldAABB(bounds);
    // The vertices span x from 0 to 2 with their centre at 1, and the scale of 3 takes it to 3.
    // Without bones, the renderer's own transform must be applied to them.
    EXPECT_NEAR(3.0f, bounds.GetCenter().x, 1e-5f);
}

TEST_F(SkinnedMeshDraw, TheQueuesNodeCarriesTheDeformationAndTheRenderersShadowSettings)
{
    // Depth, replacement and shadow-caster passes gather renderers through their render
    // node; the node draws what the frame's skinning wrote, at the root bone.
    SkinnedMeshRenderer* renderer = NewRenderer(NewArmMesh(1), Vector3f(0, 5, 0));
    GameObject* rootObject = CreateGameObject("root", "Transform", nullptr);
    Transform* root = rootObject->QueryComponent<Transform>();
    root->SetPosition(Vector3f(7, 0, 0));
    // The scale is there to show that it is left out. If it counted, the skinned x would be -3.5
    // rather than -7.
    root->SetLocalScale(Vector3f(2, 2, 2));
    renderer->SetRootBone(root);
    // Two-sided casting is a setting of the renderer that shadow passes see through the node's
    // flags, so it has to be copied when the node is made.
    renderer->SetCastShadows(kShadowCastingTwoSided);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    RenderNodeQueue queue;
    const int32_t index = renderer->AddAsRenderNode(queue, -1, -1, -1);
    ASSERT_GE(index, 0);
    const RenderNode& node = queue.GetNode(size_t(index));
    EXPECT_NE(0, node.flags & RenderNode::kFlagTwoSidedShadows);
    EXPECT_EQ(0, node.flags & RenderNode::kFlagCanRenderBatched);
    // The placement takes the root bone's position and drops its scale, so the vertices have to be
    // stored relative to the root by the same rule.
    EXPECT_EQ(7.0f, node.worldMatrix.Get(0, 3)) << "placed at the root bone";
    EXPECT_EQ(1.0f, node.worldMatrix.Get(0, 0)) << "without its scale";
    skinDevice.draws.clear();
    node.renderNode(queue, index, Bindings(kArmChannels), 0);
    ASSERT_EQ(1u, skinDevice.draws.size());
    EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), skinDevice.draws[0].streams[0]);
    // Skinned relative to the root: bone 1 at (0, 5, 0) is (-7, 5, 0) from the root.
    const float* skinned = SkinnedFloats(*renderer);
    ASSERT_NE(nullptr, skinned);
    EXPECT_EQ(-7.0f, skinned[0]);
    EXPECT_EQ(5.0f, skinned[1]);
    queue.Clear();
}

TEST_F(SkinnedMeshDraw, BonesPerVertexFollowTheQualityLevelFromOneFrameToTheNext)
{
    auto* quality = static_cast<QualitySettings*>(
        CreateObjectOfClass(QualitySettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    QualitySettings::Levels levels;
    // Levels 0, 1 and 2 allow 1, 2 and 4 bones per vertex.
    for (int32_t weights : {1, 2, 4})
    {
        QualitySetting level;
        level.blendWeights = weights;
        levels.push_back(level);
    }
    quality->SetLevels(levels);
    SetGameManager(kQualitySettingsManagerSlot, quality);
    SkinnedMeshRenderer* renderer = NewRenderer(NewArmMesh(1), Vector3f(0, 1, 0));
    const struct
    {
        int32_t level;
        int32_t setting;
        int32_t expected;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}, {0, 4, 4}, {2, 1, 1}, {1, 3, 2}, {2, -1, 4}};
    for (const auto& c : cases)
    {
        // The level changes between two preparations of the same renderer, so a count remembered
        // from the previous frame would show up here.
        quality->SetCurrentIndex(c.level);
        renderer->SetBonesPerVertex(c.setting);
        SkinMeshInfo* info = renderer->PrepareSkin(SkinnedMeshRenderer::kPrepareAllowGPU, nullptr);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(c.expected, info->bonesPerVertex) << "level " << c.level << ", setting " << c.setting;
        // The influences are the mesh's own cached form for that width, not a copy. They belong to
        // the mesh, while the info itself is released by the caller.
        EXPECT_EQ(renderer->GetMesh()->GetBoneWeights(c.expected), info->influences);
        SkinMeshInfo::Release(info);
    }
    EXPECT_EQ(0, renderer->GetBonesPerVertex()) << "3 and -1 are no setting";
}

TEST_F(SkinnedMeshDraw, TheRequestArrayStaysOnTheStackUpToTwentyFourRenderers)
{
    // Both sides of the limit are checked, 24 and 25, because an error of one would write past the
    // array.
    for (const auto& c : {std::pair<size_t, bool>{1, true}, {24, true}, {25, false}, {100, false}})
        EXPECT_EQ(c.second, SkinnedMeshRenderer::RequestsFitOnStack(c.first)) << c.first;
    // Past the stack every renderer still gets its job.
    std::vector<SkinnedMeshRenderer*> renderers;
    Mesh* mesh = NewArmMesh(1);
    // All renderers share one mesh, and bone 1 of renderer i sits at height i. A job that used
    // another renderer's matrices or buffer would give a different height.
    for (int i = 0; i < 25; ++i)
        renderers.push_back(NewRenderer(mesh, Vector3f(0, float(i), 0)));
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, &processed);
    EXPECT_EQ(25u, processed.size());
    for (int i = 0; i < 25; ++i)
    {
        // The vertices are written by a job, so each renderer is synced before its buffer is read.
        renderers[size_t(i)]->SyncSkinningJob();
        const float* skinned = SkinnedFloats(*renderers[size_t(i)]);
        ASSERT_NE(nullptr, skinned);
        // Float 7 is the y of vertex 1, which rests at 0, so it equals the height of the bone.
        EXPECT_EQ(float(i), skinned[7]) << "renderer " << i;
    }
}

TEST_F(SkinnedMeshDraw, AnimatorSkeletonsBindByHashUnbindOnTheEventAndRebindNextFrame)
{
    FakeAnimation animation;
    animation.Install();
    Mesh* mesh = NewArmMesh(1);
    // The bone hashes are listed in the mesh's bone order, so bone 1 is hash 22. The root's hash
    // is kept apart from them.
    mesh->GetBoneNameHashes() = {11u, 22u};
    mesh->SetRootBoneNameHash(33u);
    animation.skeleton = {33u, 11u, 22u};

    // On the animator's own object: root index 0, only the bones are looked up.
    GameObject* own = CreateGameObject("rig", "Transform", nullptr);
    auto* animator = static_cast<FakeAnimator*>(AddComponent(*own, FakeAnimator::kClassID, nullptr, nullptr));
    // No bone transforms are given: the matrices must come from the animator's skeleton.
    SkinnedMeshRenderer* onAnimator = NewRenderer(mesh, Vector3f(0, 0, 0), false, own);
    // On a child: the root bone's hash first.
    GameObject* child = CreateGameObject("sleeve", "Transform", nullptr);
    child->QueryComponent<Transform>()->SetParent(own->QueryComponent<Transform>());
    SkinnedMeshRenderer* onChild = NewRenderer(mesh, Vector3f(0, 0, 0), false, child);

    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // The renderer on the animator's object asks once, for its bones. The child asks twice, for
    // the root and then for its bones.
    ASSERT_EQ(3u, animation.calls.size());
    EXPECT_EQ(std::vector<uint32_t>({11u, 22u}), animation.calls[0]) << "no root lookup on the animator's object";
    EXPECT_EQ(std::vector<uint32_t>({33u}), animation.calls[1]);
    EXPECT_EQ(std::vector<uint32_t>({11u, 22u}), animation.calls[2]);
    EXPECT_EQ(animator, onAnimator->GetCachedAnimator());
    EXPECT_EQ(0, onAnimator->GetAnimatorRootIndex());
    // Both root indices are 0 for different reasons: the first renderer does no lookup, while the
    // child found hash 33 at the skeleton's first node.
    EXPECT_EQ(0, onChild->GetAnimatorRootIndex());
    EXPECT_EQ(dynamic_array<uint16_t>({1, 2}), onAnimator->GetAnimatorBoneIndices());
    // The skin-matrix job took over the animator's fence; the deformation waited for it.
    EXPECT_FALSE(animator->fence.IsEmpty());
    // The matrix jobs end before the renderers are synced and the fake's counters are read.
    SyncFence(animator->fence);
    onAnimator->SyncSkinningJob();
    onChild->SyncSkinningJob();
    // One matrix computation for each of the two renderers.
    EXPECT_EQ(2, animation.computed);
    EXPECT_EQ(0, animation.lastWorldOnly);
    const float* skinned = SkinnedFloats(*onAnimator);
    ASSERT_NE(nullptr, skinned);
    EXPECT_EQ(3.0f, skinned[1]) << "bone 1 is skeleton node 2";

    // Kind 3: both renderers let the skeleton go; the next frame binds again.
    animator->InvokeEvent(kAnimatorEvent);
    EXPECT_EQ(nullptr, onAnimator->GetCachedAnimator());
    EXPECT_TRUE(onChild->GetAnimatorBoneIndices().empty());
    animation.calls.clear();
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    // Nothing of the old binding may be reused after the event, so all three lookups are made
    // again.
    EXPECT_EQ(3u, animation.calls.size());
    EXPECT_EQ(animator, onChild->GetCachedAnimator());

    // A hash the skeleton lacks leaves the renderer unbound and not skinned.
    animation.skeleton = {33u, 11u};
    animator->InvokeEvent(kAnimatorEvent);
    animation.calls.clear();
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    EXPECT_FALSE(onAnimator->DrawsSkinnedBuffer());
    EXPECT_TRUE(onAnimator->GetAnimatorBoneIndices().empty());
    // The refused skeleton is not asked again frame after frame (each refusal is logged),
    // only once the animator has rebound.
    const size_t asked = animation.calls.size();
    // The first renderer's bone lookup fails on hash 22. The child's root lookup still succeeds,
    // and its bone lookup then fails, which makes three requests.
    EXPECT_EQ(3u, asked);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    EXPECT_EQ(asked, animation.calls.size());
    animation.skeleton = {33u, 11u, 22u};
    // Restoring the skeleton is not enough, because the refusal is remembered; the event is what
    // permits another attempt.
    animator->InvokeEvent(kAnimatorEvent);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    EXPECT_EQ(dynamic_array<uint16_t>({1, 2}), onAnimator->GetAnimatorBoneIndices());
    // The fake and its skeleton are locals that a running matrix job would still use, so the last
    // frame's jobs must finish before the test returns.
    SyncFence(animator->fence);
}

TEST_F(SkinnedMeshDraw, DeviceSkinningOnlyWithoutActiveBlendShapesAndWithThePoseBuffer)
{
    // Device skinning needs the player setting, the device capability and a pose buffer all at
    // once. The test grants the three here and later takes away the setting and the pose buffer in
    // turn.
    InstallPlayerSettings(true);
    GetGraphicsCaps().hasTransformFeedback = 1;
    skinDevice.makesPoseBuffers = true;
    Mesh* mesh = NewArmMesh(1);
    BlendShapeData shapes;
    BlendShapeVertex record;
    record.index = 0;
    record.vertex = Vector3f(0, 0, 1);
    shapes.vertices.push_back(record);
    MeshBlendShape frame;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    // Full weight is 1 in this shape, so the weight of 0.5 used below is a real deformation of
    // half its offset.
    shapes.fullWeights.push_back(1.0f);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    mesh->GetBlendShapeData() = shapes;
    SkinnedMeshRenderer* renderer = NewRenderer(mesh, Vector3f(0, 2, 0));

    const struct
    {
        float weight;
        bool device;
    } cases[] = {{0.0f, true}, {0.00005f, true}, {0.5f, false}};
    for (const auto& c : cases)
    {
        renderer->SetBlendShapeWeight(0, c.weight);
        skinDevice.ClearCalls();
        skinDevice.skinnings.clear();
        // The counters run on, so they are copied before and after the update and just the
        // difference is checked.
        const GfxDeviceStats::DrawStats before = skinDevice.GetFrameStats().GetCounters().draws;
        SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
        const GfxDeviceStats::DrawStats after = skinDevice.GetFrameStats().GetCounters().draws;
        EXPECT_TRUE(renderer->DrawsSkinnedBuffer());
        if (c.device)
        {
            ASSERT_EQ(1u, skinDevice.skinnings.size()) << c.weight;
            const GPUSkinningInfo& info = skinDevice.skinnings[0];
            EXPECT_EQ(renderer->GetSkinnedVertexBuffer(), info.destination);
            // The device reads the undeformed stream of the mesh and writes to the renderer's own
            // buffer. The two must differ, since other renderers share the mesh.
            EXPECT_EQ(MeshStreams(*mesh)[0], info.source.buffer);
            EXPECT_EQ(24, info.source.stride);
            EXPECT_EQ(mesh->GetSkinBuffer(4), info.weightBuffer);
            // The colours are missing from the mask because they live in stream 1, which is not
            // deformed.
            EXPECT_EQ(0x3u, info.channelMask) << "position and normal";
            EXPECT_TRUE(info.lastThisFrame);
            EXPECT_EQ(1u, skinDevice.CountCalls("UpdateSkinPoseBuffer"));
            // There is no job to wait for: the work was handed to the device during the update.
            EXPECT_EQ(0u, renderer->GetGeometryJobHandle());
            EXPECT_EQ(before.calls + 1, after.calls);
            EXPECT_EQ(before.batches + 1, after.batches);
            // The skinning pass itself is counted as a draw: one call and one batch, with three
            // primitives for the three vertices and not one for the mesh's triangle.
            EXPECT_EQ(before.primitives + 3, after.primitives);
            EXPECT_EQ(before.vertices + 3, after.vertices);
            EXPECT_EQ(before.fifth + 3, after.fifth);
        }
        else
        {
            EXPECT_TRUE(skinDevice.skinnings.empty()) << "blend shapes force the processor";
            // An active shape moves the whole deformation to a job on the processor, which leaves
            // the device's draw counters as they were.
            EXPECT_NE(0u, renderer->GetGeometryJobHandle());
            EXPECT_EQ(before.calls, after.calls);
        }
        // Any job is finished before the next case changes the weight and starts another frame.
        renderer->SyncSkinningJob();
    }
    // The pose buffer is kept from frame to frame, so three updates asked for it once.
    EXPECT_EQ(1, skinDevice.poseBuffersAsked) << "asked once";

    // Without the player setting, or on a device that makes no pose buffer: the processor.
    for (const auto& setting : {std::pair<bool, bool>{false, true}, {true, false}})
    {
        InstallPlayerSettings(setting.first);
        skinDevice.makesPoseBuffers = setting.second;
        // A new renderer is used for each case, because the first one already holds a pose buffer
        // and would not ask for another.
        SkinnedMeshRenderer* other = NewRenderer(NewArmMesh(1), Vector3f(0, 1, 0));
        skinDevice.skinnings.clear();
        SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
        EXPECT_FALSE(other->CanUseGPUSkinning());
        EXPECT_NE(0u, other->GetGeometryJobHandle());
        other->SyncSkinningJob();
        // Removed at once, so that the next case does not update this renderer as well.
        DestroyObjectImmediate(&other->GetGameObject(), true);
    }
    renderer->SetBlendShapeWeight(0, 0.0f);
    skinDevice.ClearCalls();
    DestroyObjectImmediate(&renderer->GetGameObject(), true);
    // The two renderers destroyed above had no pose buffer, and the list was cleared just before,
    // so the single deletion belongs to this one.
    EXPECT_EQ(1u, skinDevice.CountCalls("DeleteGPUSkinPoseBuffer")) << "with the renderer";
}

TEST_F(SkinnedMeshDraw, TheClothGetsTheSkinnedCopyAndItsBoundsFollowTheClothAfterTheUpload)
{
    FakeClothPhysics physics;
    SetIPhysics(&physics);
    SkinnedMeshRenderer* renderer = NewRenderer(NewArmMesh(1), Vector3f(0, 4, 0));
    GameObject* clothObject = CreateGameObject("cloth", "Transform", nullptr);
    renderer->SetCloth(clothObject);
    GameObject* rootObject = CreateGameObject("root", "Transform", nullptr);
    rootObject->QueryComponent<Transform>()->SetPosition(Vector3f(1, 1, 1));
    renderer->SetRootBone(rootObject->QueryComponent<Transform>());

    // The render path leaves a cloth's renderer alone.
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, &processed);
    // With 1 nothing is processed, and the same call with 0 picks the renderer up, so one frame
    // does not skin it twice.
    EXPECT_TRUE(processed.empty());
    SkinnedMeshRenderer::UpdateSkinnedMeshes(0, &processed);
    ASSERT_EQ(1u, processed.size());
    ASSERT_EQ(1, physics.updates);
    const dynamic_array<uint8_t>& copy = renderer->GetCPUCopy();
    // Three vertices of 24 bytes, position then normal, which is why the normals begin 12 bytes
    // in. The mesh has no tangents, so the cloth is given null for them.
    ASSERT_EQ(72u, copy.size());
    // The cloth works on the renderer's own array and not on a duplicate, so whatever it writes
    // there is what gets uploaded.
    EXPECT_EQ(copy.data(), physics.handedVertices);
    EXPECT_EQ(copy.data() + 12, physics.handedNormals);
    EXPECT_EQ(nullptr, physics.handedTangents);
    EXPECT_EQ(24, physics.handedStride);
    // Vertex 0 follows bone 1 to (0, 4, 0), and taking away the root's (1, 1, 1) leaves (-1, 3,
    // -1).
    EXPECT_EQ(Vector3f(-1, 3, -1), physics.firstPosition) << "skinned, relative to the root";
    // The cloth's bounds are not taken over yet; the mark stays until UploadClothVertices has run.
    EXPECT_TRUE(renderer->IsBoundsPending());

    SkinnedMeshRenderer::UploadClothVertices(processed);
    const float* uploaded = SkinnedFloats(*renderer);
    ASSERT_NE(nullptr, uploaded);
    // The upload passes the copy on byte for byte. Until then the renderer's vertex buffer does
    // not hold the cloth's result.
    EXPECT_EQ(0, std::memcmp(uploaded, copy.data(), copy.size()));
    EXPECT_TRUE(renderer->DrawsSkinnedBuffer());
    EXPECT_FALSE(renderer->IsBoundsPending());
    // The cloth reports its centre at (4, 5, 6) in the world, and the root at (1, 1, 1) makes that
    // (3, 4, 5). The root is neither turned nor scaled, so the extents stay the same.
    EXPECT_EQ(Vector3f(3, 4, 5), renderer->GetLocalBounds().GetCenter()) << "in the root bone's space";
    EXPECT_EQ(Vector3f(1, 2, 3), renderer->GetLocalBounds().GetExtent());
    // The cloth is detached while the physics fake still exists.
    renderer->SetCloth(nullptr);
}
TEST_F(SkinnedMeshDraw, StoredFieldsReadBackAndBadValuesAreBroughtInRange)
{
    Mesh* mesh = NewArmMesh(1);
    // A single channel is enough for the stored weight at position 0, and it makes weights at
    // positions 1 and 2 lie past the end.
    mesh->GetBlendShapeData().channels.resize(1);
    SkinnedMeshRenderer* source = NewRenderer(mesh, Vector3f(0, 2, 0));
    GameObject* rootObject = CreateGameObject("root", "Transform", nullptr);
    source->SetRootBone(rootObject->QueryComponent<Transform>());
    source->SetBonesPerVertex(2);
    source->SetLocalBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    source->SetBlendShapeWeight(0, 25.0f);
    // The same bytes are read in every case; the bad values are put into the copy afterwards.
    const dynamic_array<uint8_t> bytes = WriteFields(*source);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        int32_t bonesPerVertex;
        std::vector<float> weights;
        std::vector<float> expected;
        int32_t active;
    } cases[] = {
        {"as written", 2, {25.0f}, {25.0f}, 1},
        {"three bones a vertex is none", 3, {25.0f}, {25.0f}, 1},
        {"negative bones a vertex is none", -8, {25.0f}, {25.0f}, 1},
        {"weights that are not finite count as 0", 4, {nan, inf}, {0.0f, 0.0f}, 0},
        {"weights past the channels are ignored", 1, {0.0f, 60.0f, 70.0f}, {0.0f, 60.0f, 70.0f}, 0},
    };
    for (const auto& c : cases)
    {
        GameObject* go = CreateGameObject("copy", "Transform", nullptr);
        auto* copy =
            static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
        ASSERT_TRUE(ReadFields(*copy, bytes)) << c.name;
        // The owner is set by hand after the read, so the copy is attached to its new object
        // before the checks and the waking run.
        copy->SetGameObjectInternal(go);
        copy->SetBonesPerVertex(c.bonesPerVertex);
        // The cast goes round the setter to place raw values such as NaN in the array, as stored
        // data might contain them. CheckConsistency has to cope with them.
        dynamic_array<float>& weights = const_cast<dynamic_array<float>&>(copy->GetBlendShapeWeights());
        weights.assign(c.weights.begin(), c.weights.end());
        copy->CheckConsistency();
        copy->AwakeAfterLoad(kAwakeFromLoadDefault);
        EXPECT_EQ(mesh, copy->GetMesh()) << c.name;
        EXPECT_EQ(2u, copy->GetBones().size());
        // The references resolve to the very transforms the source uses, so reading restores links
        // and does not duplicate bones.
        EXPECT_EQ(rootObject->QueryComponent<Transform>(), &copy->GetRootBoneTransform());
        EXPECT_EQ(Vector3f(4, 5, 6), copy->GetLocalBounds().GetExtent());
        EXPECT_EQ(1u, copy->GetBlendShapeChannelCount());
        // The widths 1, 2 and 4 are kept as they are; 3 and -8 fall back to 0.
        const int32_t expectedBones = c.bonesPerVertex == 1 || c.bonesPerVertex == 2 || c.bonesPerVertex == 4
                                          ? c.bonesPerVertex
                                          : 0;
        EXPECT_EQ(expectedBones, copy->GetBonesPerVertex()) << c.name;
        ASSERT_EQ(c.expected.size(), copy->GetBlendShapeWeights().size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.expected[i], copy->GetBlendShapeWeights()[i]) << c.name;
        SkinMeshInfo* info = copy->PrepareSkin(SkinnedMeshRenderer::kPrepareKeepVertexBuffer, nullptr);
        ASSERT_NE(nullptr, info) << c.name;
        // Surplus weights stay in the array but are not counted: with {0, 60, 70} and one channel,
        // channel 0 is at rest and the other two have no channel, so nothing is active.
        EXPECT_EQ(c.active, info->activeBlendShapes) << c.name;
        SkinMeshInfo::Release(info);
        DestroyObjectImmediate(go, true);
    }

    // References that resolve to nothing: identity bones and the renderer's own transform.
    GameObject* go = CreateGameObject("dangling", "Transform", nullptr);
    auto* dangling =
        static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
    dangling->SetMesh(mesh);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    // No object has this ID, so the first bone does not resolve, while the second one does.
    // Keeping the entry preserves the order that the influences refer to.
    bones.push_back(PPtr<Transform>(123456));
    bones.push_back(PPtr<Transform>(source->GetBones()[1].GetInstanceID()));
    dangling->SetBones(bones);
    dangling->SetRootBone(nullptr);
    // Without a root bone, the renderer falls back to its own transform and does not fail.
    EXPECT_EQ(go->QueryComponent<Transform>(), &dangling->GetRootBoneTransform());
    SkinMeshInfo* info = dangling->PrepareSkin(SkinnedMeshRenderer::kPrepareKeepVertexBuffer, nullptr);
    ASSERT_NE(nullptr, info);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(Matrix4x4f::identity[k], info->skinMatrices[0][k]) << "the missing bone";
    // The bone that does exist is still applied: the source's bone 1 stands at height 2, so a
    // missing neighbour does not disturb it.
    EXPECT_EQ(2.0f, info->skinMatrices[1].Get(1, 3));
    SkinMeshInfo::Release(info);
}

// The seed corpus of the skinned renderer's fields entry (Tests/Fuzz/Corpus/
// SkinnedMeshRendererFields; rewritten with TALVO_WRITE_FUZZ_SEEDS): renderers with and
// without bones and weights, through the stream and the tree readers.
TEST_F(SkinnedMeshDraw, FuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Meshes", "SkinnedMeshRendererFields");
    Mesh* mesh = NewArmMesh(1);
    mesh->GetBlendShapeData().channels.resize(1);
    const struct
    {
        const char* name;
        bool bones;
        float weight;
        int32_t bonesPerVertex;
        uint8_t references;
    } kinds[] = {
        {"bones", true, 0.0f, 0, 0x0C},
        {"bones-and-weight", true, 40.0f, 2, 0x1C},
        {"weight-only", false, 75.0f, 4, 0x01},
        {"bad-influences", true, 0.0f, 1, 0x0E},
    };
    for (const auto& kind : kinds)
    {
        SkinnedMeshRenderer* renderer = NewRenderer(mesh, Vector3f(0, 1, 0), kind.bones);
        renderer->SetBonesPerVertex(kind.bonesPerVertex);
        // For a kind without a weight the setter is not called, so its seed covers a renderer
        // whose weights were left untouched.
        if (kind.weight > 0.0f)
            renderer->SetBlendShapeWeight(0, kind.weight);
        const dynamic_array<uint8_t> bytes = WriteFields(*renderer);
        GameObject* go = CreateGameObject("copy", "Transform", nullptr);
        auto* copy =
            static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
        // Each seed is read back before it is stored, which shows that its bytes are a valid
        // starting point for the fuzzer.
        ASSERT_TRUE(ReadFields(*copy, bytes)) << kind.name;
        copy->SetGameObjectInternal(go);
        EXPECT_EQ(renderer->GetBones().size(), copy->GetBones().size());
        EXPECT_EQ(kind.bonesPerVertex, copy->GetBonesPerVertex());
        // Each kind is stored once per reader, so four kinds give eight seeds, named for example
        // bones-0 and bones-2.
        for (uint8_t reader : {0, 2})
        {
            // Two leading bytes, the reader and then the references, come before the fields. The
            // fuzz entry has to take them off in this order, so a change to the layout needs the
            // seeds written again.
            std::vector<uint8_t> input = {reader, kind.references};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(kind.name) + "-" + std::to_string(reader), input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace skinned_draw_test
