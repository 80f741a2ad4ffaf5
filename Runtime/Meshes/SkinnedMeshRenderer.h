#pragma once

// A renderer whose mesh follows a skeleton of bone transforms and a set of blend shapes.
// Once per frame UpdateSkinnedMeshes computes every registered renderer's skin matrices
// (from its bone transforms, or from the skeleton of the animator above it through the
// animation module) and hands the deformation either to the device, which skins into the
// renderer's own vertex buffer when it made the renderer a pose buffer, or to a CPU
// geometry job that writes straight into that buffer. The renderer draws stream 0 from
// that buffer and the mesh's other streams and indices, in every pass that draws mesh
// renderers. A renderer that feeds a cloth is deformed into a copy of its own, which the
// cloth reads before its step and which is uploaded after it.
//
// Stored form: the Renderer fields, m_BonesPerVertex (int: 0 follows the
// quality level, else 1, 2 or 4), m_Mesh (PPtr<Mesh>), m_Bones (array of PPtr<Transform>,
// in bind-pose order), m_BlendShapeWeights (array of float), m_RootBone (PPtr<Transform>),
// m_LocalBounds (AABB, in the root bone's space; empty: the mesh's bounds).

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshUsers.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class Behaviour;
class JobBatchDispatcher;
struct AnimatorSkinJobData;
struct GeometryJobRequest;

class SkinnedMeshRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint8_t kRendererType = 3;
    // The animator a renderer without bone transforms takes its skeleton from.
    static constexpr int32_t kAnimatorClassID = 95;

    // Preparation flags.
    enum : int32_t
    {
        kPrepareKeepVertexBuffer = 1,
        kPrepareIntoCPUCopy = 2,
        kPrepareAllowGPU = 8,
    };

    SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Deactivate(int32_t mode) override;
    // Bones per vertex outside 0, 1, 2 and 4 become 0; weights that are not finite 0.
    void CheckConsistency() override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;

    // The render-facing side: stream 0 from the skinned buffer when this frame's skinning
    // wrote it, else the mesh as it is.
    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex, int32_t tagId) override;
    intptr_t GetMeshHandle() const override;

    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_CachedMesh; }
    // The stored reference, resolved or not.
    PPtr<Mesh> GetMeshReference() const { return m_Mesh; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones) { m_Bones = bones; }
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetRootBone(Transform* root) { m_RootBone = PPtr<Transform>(root != nullptr ? root->GetInstanceID() : 0); }
    // The root bone when it is loaded, otherwise the renderer's own transform; never loads.
    Transform& GetRootBoneTransform() const;
    // 0 follows the quality level's blend weights, else 1, 2 or 4 (anything else is 0).
    void SetBonesPerVertex(int32_t count);
    int32_t GetBonesPerVertex() const { return m_BonesPerVertex; }
    // The bones per vertex this frame's skinning uses.
    int32_t GetEffectiveBonesPerVertex() const;
    void SetLocalBounds(const AABB& bounds);
    const AABB& GetLocalBounds() const { return m_LocalBounds; }

    // Logs "Array index (%d) is out of bounds (size=%d)" for an index past the channels;
    // a weight that is not finite is stored as 0.
    void SetBlendShapeWeight(uint32_t index, float weight);
    float GetBlendShapeWeight(uint32_t index) const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetBlendShapeChannelCount() const { return m_BlendShapeChannelCount; }

    // The cloth fed by this renderer (set and cleared by the cloth), or null.
    void SetCloth(Object* cloth) { m_Cloth = cloth; }
    Object* GetCloth() const { return m_Cloth; }

    // This frame's deformation record, or null when there is nothing to deform (no mesh,
    // no sub-meshes, influences naming missing bones, bones that do not resolve).
    SkinMeshInfo* PrepareSkin(int32_t flags, JobBatchDispatcher* batch);
    SkinMeshInfo* PrepareSkinForFrame(int32_t flags, JobBatchDispatcher* batch);
    // A processor-only record for an outside user with its own root matrix (the particle
    // shape module): bones per vertex, influences and skin matrices, no vertices. Null
    // when the mesh has no bind poses, no influences for every vertex, influences naming
    // missing bones, or no skeleton. Release with SkinMeshInfo::Release.
    SkinMeshInfo* PrepareSkinWithRootMatrix(const Matrix4x4f& root);
    // out[i] = rootWorldToLocal x boneWorld[i] x bindPose[i]; false when count is not
    // between 1 and the bone transforms or no bone resolves (a missing one is the identity).
    bool CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, size_t count);
    bool CanUseGPUSkinning() const;

    // Binds the skeleton of the animator above the renderer by the mesh's bone-name
    // hashes; logs "Bones do not match bindpose." (the mesh as context) when the hashes
    // and bind poses differ in number. False while the renderer stays unbound.
    bool CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    Behaviour* GetCachedAnimator() const { return m_CachedAnimator; }
    const dynamic_array<uint16_t>& GetAnimatorBoneIndices() const { return m_AnimatorBoneIndices; }
    int32_t GetAnimatorRootIndex() const { return m_AnimatorRootIndex; }
    // The record of the animator's skin-matrix job (binding first when unbound); null when
    // unbound or without an animation module. Freed by AnimatorSkinMatrixJob.
    AnimatorSkinJobData* CreateAnimatorSkinJobData(Matrix4x4f* out, int32_t count, bool withMeshData, bool worldOnly);

    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    GPUSkinPoseBuffer GetGPUPoseBuffer() const { return m_GPUPoseBuffer; }
    uint32_t GetGeometryJobHandle() const { return m_GeometryJobHandle; }
    // Whether the skinned buffer holds this frame's vertices (drawn instead of stream 0).
    bool DrawsSkinnedBuffer() const { return m_DrawSkinned; }
    const dynamic_array<uint8_t>& GetCPUCopy() const { return m_CPUCopy; }
    // Cleared once a cloth has set the bounds.
    bool IsBoundsPending() const { return m_BoundsPending; }
    // Waits for this renderer's CPU skinning job (its buffer is then unmapped).
    void SyncSkinningJob();

    // Skins every registered renderer of a kind (1: those without cloth, once a frame from
    // the player loop; 0: those with cloth, into their copies, handed to the cloth).
    static void UpdateSkinnedMeshes(int32_t kind, dynamic_array<SkinnedMeshRenderer*>* processed);
    // After the cloth step: the copies go into the renderers' buffers and their bounds
    // follow the cloth.
    static void UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& processed);
    // Syncs the renderer's previous job, then skins on the device or queues a CPU job
    // writing into its buffer.
    static void DispatchSkinning(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool lastThisFrame,
                                 GfxDevice& device, GeometryJobRequest* requests, int32_t& requestCount);
    static void PassSkinnedVerticesToCloth(SkinnedMeshRenderer& renderer, const SkinMeshInfo& info);
    // Whether the device requests of this many renderers stay on the stack.
    static bool RequestsFitOnStack(size_t rendererCount);
    static size_t GetRegisteredCount();

    static const char* const kBoneInfluencesMismatch;
    static const char* const kBonesBindposeMismatch;
    static const char* const kBlendShapeIndexOutOfBounds;

private:
    static void OnAnimatorEvent(void* userData, Object* sender, int32_t kind);
    static void MeshChanged(Object* receiver, int32_t, MessagePayload&);
    static void MeshDeleted(Object* receiver, int32_t, MessagePayload&);

    void JoinList();
    void LeaveList();
    void UpdateCachedMesh(Mesh* mesh);
    void EnsureSkinnedVertexBuffer(uint32_t bytes, bool gpu);
    void DeleteSkinnedVertexBuffer();
    void EnsureGPUPoseBuffer();
    void DeleteGPUPoseBuffer();
    void SetRootBoneSpace(bool rootSpace);
    Behaviour* FindAnimator() const;
    void ReleaseDeviceResources();

    // The registered renderers, a circular list whose empty head points to itself.
    SkinnedMeshRenderer* m_ListPrevious = nullptr;
    SkinnedMeshRenderer* m_ListNext = nullptr;

    JobFence m_SkinMatrixFence;
    uint32_t m_GeometryJobHandle = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    MeshUserNode<Object> m_MeshNode;
    dynamic_array<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_AnimatorBoneIndices;
    uint16_t m_AnimatorRootIndex = 0;
    Behaviour* m_CachedAnimator = nullptr;
    // The animator's skeleton refused this mesh's bones (until it rebinds or the mesh changes).
    bool m_AnimatorBindingRefused = false;
    uint32_t m_BlendShapeChannelCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    int32_t m_BonesPerVertex = 0;
    bool m_BoundsPending = true;
    VertexBuffer* m_SkinnedVertexBuffer = nullptr;
    uint32_t m_SkinnedBufferBytes = 0;
    int32_t m_SkinnedBufferMode = -1;
    dynamic_array<uint8_t> m_CPUCopy;
    uint32_t m_SourceChannelMask = 0;
    Object* m_Cloth = nullptr;
    GPUSkinPoseBuffer m_GPUPoseBuffer = nullptr;
    bool m_GPUPoseBufferAsked = false;
    // This frame's skinning wrote the skinned buffer.
    bool m_DrawSkinned = false;
    // The vertices are in the root bone's space (skinned by bones, or a cloth's).
    bool m_RootBoneSpace = false;
    bool m_ReportedTooManyStreams = false;
};

template <class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BonesPerVertex, "m_BonesPerVertex");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_LocalBounds, "m_LocalBounds");
}

// The job that runs the animation module's skin-matrix computation for one renderer,
// then frees its record and the record's mesh-data reference.
void AnimatorSkinMatrixJob(void* data);

void RegisterSkinnedMeshRendererClass();
