// CPU skinning of 10,000 vertices with 1, 2 and 4 bones per vertex and position only,
// position and normal, or position, normal and tangent: the deformation the skinned
// renderers run (the vector kernels) against the generic loops it falls back to and
// against Eigen. Arguments: bones, channels (1 P, 2 PN, 3 PNT). Read ratios, not times.
//
// One frame of the skinned renderers: 100 renderers of a 1,000-vertex mesh (position,
// normal and tangent, four bones a vertex of 32) through SkinnedMeshRenderer::
// UpdateSkinnedMeshes (preparation, skin matrices from the bone transforms, dispatch through
// the recording device's geometry jobs, run on the calling thread), against the same bone
// matrices read from the transforms, the same matrix products and the same deformation
// written with Eigen. No job worker runs, so both sides do the whole frame on one thread.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Bench/BenchMain.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Two setups are timed. SkinInputs builds a SkinMeshInfo by hand around its own arrays, and the
// same object serves the vector kernels, the generic loop and the Eigen loop. SkinnedFrameWorld is
// built once with real objects, and its two benchmarks read the same mesh, bones and renderers. On
// both Eigen sides the bone matrices are blended by weight first and the vertex is then
// transformed once by the result. Fixed seeds give the compared sides equal input.
constexpr int kVertices = 10000;
constexpr int kBones = 32;

// Owns the arrays that info points into, and info itself. The vectors must not be resized after
// construction, and the struct must not be copied: the copy would point at the original's arrays
// and release the same info again.
struct SkinInputs
{
    int bones;
    int channels;
    int stride;
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(kBones);
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    // One array per influence layout. All three are filled whatever the bone count, so runs with
    // the same channels and a different bone count still get the same matrices and vertices.
    std::vector<int32_t> one;
    std::vector<BoneInfluence2> two;
    std::vector<BoneInfluence> four;
    SkinMeshInfo* info;

    SkinInputs(int boneCount, int channelCount) : bones(boneCount), channels(channelCount)
    {
        // Position is 12 bytes, a normal adds 12 and a tangent 16, its fourth float included: 12,
        // 24 or 40.
        stride = channels == 1 ? 12 : channels == 2 ? 24 : 40;
        // A local generator with a fixed seed, so two benchmarks built with the same arguments
        // deform identical data.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kBones - 1);
        for (Matrix4x4f& m : matrices)
        {
            // Elements 3, 7 and 11 are drawn too and then overwritten below. The translation sits
            // in 12 to 14, and the last row is set to 0, 0, 0, 1 to make the matrix affine.
            for (int k = 0; k < 12; ++k)
                m[k] = value(random);
            m[12] = value(random);
            m[13] = value(random);
            m[14] = value(random);
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
        }
        in.resize(size_t(stride) * kVertices);
        out.resize(in.size());
        for (size_t i = 0; i < in.size() / 4; ++i)
            reinterpret_cast<float*>(in.data())[i] = value(random);
        for (int v = 0; v < kVertices; ++v)
        {
            one.push_back(bone(random));
            BoneInfluence2 pair;
            // The weights add up to 1 here and in the four-bone case, so a blend of affine
            // matrices stays affine. The bone indices are drawn independently and may repeat
            // within a vertex.
            pair.weight[0] = 0.7f;
            pair.weight[1] = 0.3f;
            pair.boneIndex[0] = bone(random);
            pair.boneIndex[1] = bone(random);
            two.push_back(pair);
            BoneInfluence quad;
            const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (int k = 0; k < 4; ++k)
            {
                quad.weight[k] = weights[k];
                quad.boneIndex[k] = bone(random);
            }
            four.push_back(quad);
        }
        info = SkinMeshInfo::Create(kBones, 0);
        // The matrices are copied into storage that belongs to info, unlike the vertices and
        // influences, which are only pointed at.
        std::memcpy(static_cast<void*>(info->skinMatrices), matrices.data(), sizeof(Matrix4x4f) * kBones);
        info->boneCount = kBones;
        info->bonesPerVertex = bones;
        // An untyped pointer: bonesPerVertex alone tells the reader whether it leads to int32_t,
        // BoneInfluence2 or BoneInfluence, so the two have to be set together.
        info->influences = bones == 1 ? static_cast<const void*>(one.data())
                           : bones == 2 ? static_cast<const void*>(two.data())
                                        : static_cast<const void*>(four.data());
        info->input = in.data();
        info->output = out.data();
        info->inStride = info->outStride = stride;
        // The offsets below are set for every layout, so these flags must be right. With positions
        // only, the stride is 12 and offset 12 would already be the next vertex.
        info->hasNormals = channels >= 2;
        info->hasTangents = channels == 3;
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->vertexCount = kVertices;
        // The same info is deformed over and over and released by the destructor, so the skinning
        // must not free it.
        info->freeAfterSkinning = false;
    }
    ~SkinInputs() { SkinMeshInfo::Release(info); }
};

void SkinArguments(benchmark::internal::Benchmark* b)
{
    // Nine combinations. The order in Args matters: the benchmarks read range(0) as bones and
    // range(1) as channels.
    for (int bones : {1, 2, 4})
        for (int channels : {1, 2, 3})
            b->Args({bones, channels});
}

void BM_Skin10000_Kernels(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        // Input and output are separate arrays, so each pass starts from the undeformed vertices
        // and does the same work.
        DeformSkinnedMesh(*inputs.info);
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_Kernels)->Apply(SkinArguments);

void BM_Skin10000_GenericLoop(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        // Takes the very structure the kernels get, so only the deformation loop differs.
        SkinMeshGeneric(*inputs.info);
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_GenericLoop)->Apply(SkinArguments);

void BM_Skin10000_Eigen(benchmark::State& state)
{
    SkinInputs inputs(int(state.range(0)), int(state.range(1)));
    std::vector<Eigen::Matrix4f> bones(kBones);
    // Converted once before timing, as info received its matrices before timing too.
    for (int b = 0; b < kBones; ++b)
        std::memcpy(bones[b].data(), inputs.matrices[b].GetPtr(), 64);
    const int count = inputs.bones;
    for (auto _ : state)
    {
        const uint8_t* src = inputs.in.data();
        uint8_t* dst = inputs.out.data();
        for (int v = 0; v < kVertices; ++v, src += inputs.stride, dst += inputs.stride)
        {
            Eigen::Matrix4f m;
            // With a single bone there is no weight, and the matrix is used as it is.
            if (count == 1)
                m = bones[inputs.one[v]];
            else if (count == 2)
                m = bones[inputs.two[v].boneIndex[0]] * inputs.two[v].weight[0] +
                    bones[inputs.two[v].boneIndex[1]] * inputs.two[v].weight[1];
            else
            {
                const BoneInfluence& q = inputs.four[v];
                m = bones[q.boneIndex[0]] * q.weight[0] + bones[q.boneIndex[1]] * q.weight[1] +
                    bones[q.boneIndex[2]] * q.weight[2] + bones[q.boneIndex[3]] * q.weight[3];
            }
            // The upper 3x3 part is taken once per vertex and reused for normal and tangent, which
            // get no translation.
            const Eigen::Matrix3f upper = m.topLeftCorner<3, 3>();
            Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst)) =
                upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src)) +
                m.topRightCorner<3, 1>();
            if (inputs.channels >= 2)
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 12)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 12));
            if (inputs.channels == 3)
            {
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 24)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 24));
                // The tangent's fourth float is no part of the direction, so it is copied and not
                // transformed.
                std::memcpy(dst + 36, src + 36, 4);
            }
        }
        benchmark::DoNotOptimize(inputs.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_Skin10000_Eigen)->Apply(SkinArguments);

constexpr int kFrameRenderers = 100;
constexpr int kFrameVertices = 1000;
constexpr int kFrameBones = 32;
// Position 12, normal 12 and tangent 16 bytes. The Eigen frame walks the mesh's own vertex data
// with this step, so it must equal the stride the mesh gives its stream 0.
constexpr int kFrameStride = 40;

// The recording device without its call log: mapped writes go to the buffer's bytes.
class QuietSkinningDevice : public RecordingGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        // Casts without looking at the buffer kind, so only vertex buffers may be mapped on this
        // device.
        std::vector<uint8_t>& bytes = static_cast<RecordingVertexBuffer*>(buffer)->bytes;
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        return bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                      uint32_t flags) override
    {
        // Only the size is taken over and the data is ignored. The skinned vertices arrive through
        // BeginBufferWrite instead. Buffers of other kinds are left untouched.
        if (buffer->GetKind() == kGfxBufferKindVertex)
            static_cast<RecordingVertexBuffer*>(buffer)->bytes.resize(size);
    }
    // Both sync calls go straight to the GfxDevice versions, past the overrides of the recording
    // device, so waiting for the jobs adds no recording work.
    void SyncAsyncJob(uint32_t handle) override { GfxDevice::SyncAsyncJob(handle); }
    void SyncAllAsyncJobs() override { GfxDevice::SyncAllAsyncJobs(); }
};

void RegisterTransformForSkinningBench()
{
    Transform::RegisterClassAndHooks();
}

// The scene both frame benchmarks share: one skinned mesh, 32 bones and 100 renderers that use
// them. It owns the device its renderers draw on, so it has to live as long as they are used.
struct SkinnedFrameWorld
{
    SkinnedFrameWorld()
    {
        // The order matters. Classes are registered before they are initialised, the message table
        // is created before the class init callbacks and built after them, and the post-init
        // callbacks, which Renderer supplies, come last. The device is made current before any
        // mesh or renderer exists.
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForSkinningBench, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                               &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        RunClassPostInitCallbacks();
        SetGfxDevice(&device);

        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, kFrameBones - 1);
        mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
        std::vector<Matrix4x4f> poses(kFrameBones);
        // The bind poses are pure translations, but they still go through full matrix products on
        // both sides.
        for (Matrix4x4f& pose : poses)
            pose.SetTranslate(Vector3f(value(random), value(random), value(random)));
        mesh->SetBindPose(poses.data(), kFrameBones);
        std::vector<BoneInfluence> skin(kFrameVertices);
        const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
        for (BoneInfluence& influence : skin)
        {
            for (int k = 0; k < 4; ++k)
            {
                influence.weight[k] = weights[k];
                influence.boneIndex[k] = bone(random);
            }
        }
        mesh->SetBoneWeights(skin.data(), kFrameVertices);
        std::vector<Vector3f> positions(kFrameVertices), normals(kFrameVertices);
        std::vector<Vector4f> tangents(kFrameVertices);
        for (int v = 0; v < kFrameVertices; ++v)
        {
            positions[v] = Vector3f(value(random), value(random), value(random));
            normals[v] = Vector3f(value(random), value(random), value(random));
            tangents[v] = Vector4f(value(random), value(random), value(random), 1.0f);
        }
        mesh->SetVertices(positions.data(), kFrameVertices);
        mesh->SetNormals(normals.data(), kFrameVertices);
        mesh->SetTangents(tangents.data(), kFrameVertices);
        std::vector<uint32_t> triangles;
        // Separate triangles over consecutive vertices. The last is 996, 997, 998, so there are
        // 333 triangles, and vertex 999 is skinned without being part of one.
        for (uint32_t v = 0; v + 2 < kFrameVertices; v += 3)
            triangles.insert(triangles.end(), {v, v + 1, v + 2});
        mesh->SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);

        dynamic_array<PPtr<Transform>> boneReferences(kMemTempAlloc);
        for (int b = 0; b < kFrameBones; ++b)
        {
            GameObject* boneObject = CreateGameObject("bone", "Transform", nullptr);
            Transform* transform = boneObject->QueryComponent<Transform>();
            transform->SetLocalPosition(Vector3f(value(random), value(random), value(random)));
            // A rotation about z by 0.1 x b radians, since a quaternion holds half the angle: bone
            // 0 is not turned and bone 31 is turned by 3.1.
            transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(0.05f * b), std::cos(0.05f * b)));
            bones.push_back(transform);
            // The renderers refer to the bones by instance ID, while the raw pointers are kept for
            // the Eigen side.
            boneReferences.push_back(PPtr<Transform>(transform->GetInstanceID()));
        }
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            GameObject* object = CreateGameObject("skinned", "Transform", nullptr);
            // Places the renderers on a 10 x 10 grid; renderer 37 goes to (7, 3). They share mesh
            // and bones, but the different positions give each its own skin matrices.
            object->QueryComponent<Transform>()->SetPosition(Vector3f(float(r % 10), float(r / 10), 0.0f));
            auto* renderer = static_cast<SkinnedMeshRenderer*>(
                AddComponent(*object, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
            renderer->SetMesh(mesh);
            renderer->SetBones(boneReferences);
            renderer->SetBonesPerVertex(4);
            renderers.push_back(renderer);
        }
        // 100 x 1,000 x 40 = 4,000,000 bytes, a separate range for each renderer, so the peer also
        // writes fresh output for each one.
        peerOutput.resize(size_t(kFrameRenderers) * kFrameVertices * kFrameStride);
    }

    QuietSkinningDevice device;
    Mesh* mesh = nullptr;
    std::vector<Transform*> bones;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<uint8_t> peerOutput;
};

SkinnedFrameWorld& FrameWorld()
{
    // The first call builds the whole scene, so both benchmarks call this before their timed loop.
    static SkinnedFrameWorld world;
    // The program's other worlds and benchmarks set devices of their own, in any order.
    SetGfxDevice(&world.device);
    return world;
}

void BM_SkinnedFrame100x1000_Talvo(benchmark::State& state)
{
    SkinnedFrameWorld& world = FrameWorld();
    // One processor: no worker, the jobs run where they are waited for, as the peer runs.
    BenchJobSystemScope oneThread(1);
    for (auto _ : state)
    {
        SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
        // Part of the timed frame: UpdateSkinnedMeshes may leave the deformation waiting in jobs,
        // and without this call their cost would fall outside the measurement.
        world.device.SyncAllAsyncJobs();
        benchmark::DoNotOptimize(world.renderers.back()->GetSkinnedVertexBuffer());
    }
    // Counts vertices, 100,000 per frame, so both frame benchmarks report the same unit.
    state.SetItemsProcessed(state.iterations() * kFrameRenderers * kFrameVertices);
}
BENCHMARK(BM_SkinnedFrame100x1000_Talvo);

void BM_SkinnedFrame100x1000_Eigen(benchmark::State& state)
{
    SkinnedFrameWorld& world = FrameWorld();
    const SharedMeshData& data = world.mesh->GetSharedMeshData();
    // Reads the mesh's stream 0 in place, which relies on position, normal and tangent being
    // interleaved there in that order.
    const uint8_t* source = data.m_VertexData.GetDataPtr() + data.m_VertexData.GetStream(0).offset;
    const BoneInfluence* skin = data.m_Skin.data();
    std::vector<Eigen::Matrix4f> poses(kFrameBones), matrices(kFrameBones);
    for (int b = 0; b < kFrameBones; ++b)
        std::memcpy(poses[b].data(), data.m_BindPose[size_t(b)].GetPtr(), 64);
    for (auto _ : state)
    {
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            // The root's inverse position and rotation, then root x bone world x bind pose.
            Transform& root = world.renderers[size_t(r)]->GetRootBoneTransform();
            Vector3f position;
            Quaternionf rotation;
            root.GetPositionAndRotation(position, rotation);
            // Eigen's quaternion constructor takes w first, whereas Quaternionf is built with x,
            // y, z, w.
            Eigen::Affine3f rootTransform = Eigen::Translation3f(position.x, position.y, position.z) *
                                            Eigen::Quaternionf(rotation.w, rotation.x, rotation.y, rotation.z);
            // The Isometry hint inverts by transposing the rotation. That is correct only because
            // this transform is made of a rotation and a translation; a scale would make it wrong.
            const Eigen::Matrix4f rootInverse = rootTransform.inverse(Eigen::Isometry).matrix();
            for (int b = 0; b < kFrameBones; ++b)
            {
                Eigen::Matrix4f boneWorld;
                // Read again for each renderer, which makes 3,200 reads a frame, so fetching the
                // bone transforms is part of the peer's cost.
                const Matrix4x4f world4 = world.bones[size_t(b)]->GetLocalToWorldMatrix();
                std::memcpy(boneWorld.data(), world4.GetPtr(), 64);
                // Applied from right to left: the bind pose takes a mesh vertex to the bone's
                // space, the bone matrix takes it to the world, and the inverse takes it to the
                // root's space.
                matrices[b] = rootInverse * boneWorld * poses[b];
            }
            const uint8_t* src = source;
            uint8_t* dst = world.peerOutput.data() + size_t(r) * kFrameVertices * kFrameStride;
            for (int v = 0; v < kFrameVertices; ++v, src += kFrameStride, dst += kFrameStride)
            {
                const BoneInfluence& q = skin[v];
                // Uses all four influences of each vertex, as the renderers are set to four bones
                // per vertex.
                const Eigen::Matrix4f m = matrices[q.boneIndex[0]] * q.weight[0] + matrices[q.boneIndex[1]] * q.weight[1] +
                                          matrices[q.boneIndex[2]] * q.weight[2] + matrices[q.boneIndex[3]] * q.weight[3];
                const Eigen::Matrix3f upper = m.topLeftCorner<3, 3>();
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src)) +
                    m.topRightCorner<3, 1>();
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 12)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 12));
                Eigen::Map<Eigen::Vector3f>(reinterpret_cast<float*>(dst + 24)) =
                    upper * Eigen::Map<const Eigen::Vector3f>(reinterpret_cast<const float*>(src + 24));
                std::memcpy(dst + 36, src + 36, 4);
            }
        }
        benchmark::DoNotOptimize(world.peerOutput.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrameRenderers * kFrameVertices);
}
BENCHMARK(BM_SkinnedFrame100x1000_Eigen);
} // namespace
