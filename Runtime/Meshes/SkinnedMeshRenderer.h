#pragma once

// A renderer whose mesh follows a skeleton of bone transforms and a set of blend shapes.
// Once per frame UpdateSkinnedMeshes computes every registered renderer's skin matrices
// and hands the deformation to a CPU geometry job that writes straight into the
// renderer's own vertex buffer. Device skinning needs a pose buffer from the device,
// which this platform's device does not make, so the CPU path runs.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning.h"

class GfxDevice;
class JobBatchDispatcher;
struct GeometryJobRequest;

class SkinnedMeshRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137, false)

public:
    static constexpr uint8_t kRendererType = 3;

    // Preparation flags.
    enum : int32_t
    {
        kPrepareKeepVertexBuffer = 1,
        kPrepareIntoCPUCopy = 2,
        kPrepareAllowGPU = 8,
    };

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void UpdateLocalAABB() override;
    // Drawing the skinned buffer belongs to the render loops; nothing here draws.
    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override {}

    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_CachedMesh; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones) { m_Bones = bones; }
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(Transform* root) { m_RootBone = PPtr<Transform>(root != nullptr ? root->GetInstanceID() : 0); }
    // The root bone when it is loaded, otherwise the renderer's own transform; never loads.
    Transform& GetRootBoneTransform() const;
    // 0 follows the quality level (four bones here), else 1, 2 or 4.
    void SetBonesPerVertex(int32_t count) { m_BonesPerVertex = count; }

    // Logs "Array index (%d) is out of bounds (size=%d)" for an index past the channels.
    void SetBlendShapeWeight(uint32_t index, float weight);
    float GetBlendShapeWeight(uint32_t index) const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // This frame's deformation record, or null when there is nothing to deform (no mesh,
    // no sub-meshes, influences naming missing bones, bones that do not resolve).
    SkinMeshInfo* PrepareSkin(int32_t flags, JobBatchDispatcher* batch);
    SkinMeshInfo* PrepareSkinForFrame(int32_t flags, JobBatchDispatcher* batch);
    // out[i] = rootWorldToLocal x boneWorld[i] x bindPose[i]; false when count is not
    // between 1 and the bone transforms or no bone resolves (a missing one is the identity).
    bool CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, size_t count);

    // Binds the skeleton of the animator above the renderer by the mesh's bone-name
    // hashes; logs "Bones do not match bindpose." (the mesh as context) when the hashes
    // and bind poses differ in number. False while the renderer stays unbound.
    bool CreateCachedAnimatorBinding();

    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    uint32_t GetGeometryJobHandle() const { return m_GeometryJobHandle; }

    // Skins every registered renderer of a kind (1: those without cloth, once a frame from
    // the player loop; 0: those with cloth, of which this platform has none).
    static void UpdateSkinnedMeshes(int32_t kind, dynamic_array<SkinnedMeshRenderer*>* processed);
    // Syncs the renderer's previous job, then queues a CPU job writing into its buffer.
    static void DispatchSkinning(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool lastThisFrame,
                                 GfxDevice& device, GeometryJobRequest* requests, int32_t& requestCount);
    static size_t GetRegisteredCount();

    static const char* const kBoneInfluencesMismatch;
    static const char* const kBonesBindposeMismatch;
    static const char* const kBlendShapeIndexOutOfBounds;

private:
    void JoinList();
    void LeaveList();
    void EnsureSkinnedVertexBuffer(uint32_t bytes, bool gpu);
    void DeleteSkinnedVertexBuffer();

    // The registered renderers, a circular list whose empty head points to itself.
    SkinnedMeshRenderer* m_ListPrevious = nullptr;
    SkinnedMeshRenderer* m_ListNext = nullptr;

    uint32_t m_GeometryJobHandle = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<float> m_BlendShapeWeights;
    int32_t m_BonesPerVertex = 0;
    VertexBuffer* m_SkinnedVertexBuffer = nullptr;
    uint32_t m_SkinnedBufferBytes = 0;
    int32_t m_SkinnedBufferMode = -1;
    uint32_t m_SourceChannelMask = 0;
    void* m_GPUPoseBuffer = nullptr;
};

void RegisterSkinnedMeshRendererClass();
