/*
 * Deforms the vertices of skinned meshes by bones, blend shapes or both, and draws the result in
 * place of the mesh's stream 0. Active renderers sit in one process-wide ring; UpdateSkinnedMeshes
 * walks it, PrepareSkin turns a renderer's mesh, bones and weights into a SkinMeshInfo, and
 * DispatchSkinning gives that record to the device or to a processor job. Cloth renderers instead
 * deform into a processor copy, which UploadClothVertices later moves to the device. m_DrawSkinned
 * tells Render whether to use the renderer's own buffer. Running jobs read mesh data and bone
 * indices and write that buffer, so code that replaces or frees these first waits on the job
 * handle or m_SkinMatrixFence.
 */
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Simd/MatrixKernels.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

const char* const SkinnedMeshRenderer::kBoneInfluencesMismatch = "Bone influences do not match bones.";
const char* const SkinnedMeshRenderer::kBonesBindposeMismatch = "Bones do not match bindpose.";
// Both placeholders are signed, so SetBlendShapeWeight casts its unsigned index and channel count
// to int before formatting.
const char* const SkinnedMeshRenderer::kBlendShapeIndexOutOfBounds = "Array index (%d) is out of bounds (size=%d)";

namespace
{
// The list head: an empty list points to itself.
struct SkinnedRendererListHead
{
    // Null while no renderer is registered. Otherwise the links form a ring, so the last member is
    // first->m_ListPrevious and no tail pointer is needed.
    SkinnedMeshRenderer* first = nullptr;
    // Kept in step by JoinList and LeaveList; UpdateSkinnedMeshes reserves its arrays from it.
    size_t count = 0;
};
// No lock guards the ring, so joining, leaving and the frame's walk must not run at the same time.
SkinnedRendererListHead g_SkinnedRenderers;

// 0 means "follow the quality level", as GetEffectiveBonesPerVertex reads it. 3 is not a supported
// count.
bool IsValidBonesPerVertex(int32_t count)
{
    return count == 0 || count == 1 || count == 2 || count == 4;
}

// The current quality level's bones per vertex; without quality settings (tools, tests)
// every influence of the mesh counts.
int32_t QualityBonesPerVertex()
{
    const QualitySettings* settings = FindQualitySettings();
    if (settings == nullptr)
        return 4;
    const int32_t weights = settings->GetCurrent().blendWeights;
    // Rounds to a supported count: 0 and 1 give 1, 2 and 3 give 2, and 4 or more gives 4.
    return weights <= 1 ? 1 : weights >= 4 ? 4 : 2;
}

// The channels of a vertex layout that live in stream 0.
uint32_t StreamZeroChannels(const VertexData& vertices)
{
    // Bit c stands for channel c. With channels 0 and 1 in stream 0 and channel 2 in stream 1, the
    // mask is 1 | 2 = 3; a channel of dimension 0 is absent and sets no bit.
    uint32_t mask = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = vertices.GetChannel(c);
        if (channel.dimension != 0 && channel.stream == 0)
            mask |= 1u << c;
    }
    return mask;
}

// A renderer's vertices are deformed this frame only when bones or blend shapes change
// them; a plain copy of the mesh is drawn from the mesh itself.
bool DeformsVertices(const SkinMeshInfo& info)
{
    // Cloth is not considered here: PrepareSkin tests m_Cloth beside this call, because a cloth
    // needs its own buffer even when neither bones nor shapes move it.
    return info.boneCount > 0 || (info.activeBlendShapes > 0 && info.blendShapes != nullptr);
}
} // namespace

// Life cycle ------------------------------------------------------------------------------------

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererType), m_MeshNode(this), m_Bones(label), m_AnimatorBoneIndices(label),
      m_BlendShapeWeights(label), m_CPUCopy(label)
{
}

// Repeats the releases of PrepareForDestroy; where that has run, the binding, the ring links and
// the device buffers are already null and are passed over. The animator binding goes first because
// its event registration holds a raw pointer to this object.
SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    ClearCachedAnimatorBinding();
    LeaveList();
    m_MeshNode.Unlink();
    ReleaseDeviceResources();
}

// Changed bounds and changed contents need the same refresh, so they share a handler. Deletion has
// its own because the cached pointer must be dropped.
void SkinnedMeshRenderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidModifyMeshBounds, &SkinnedMeshRenderer::MeshChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &SkinnedMeshRenderer::MeshChanged, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &SkinnedMeshRenderer::MeshDeleted, 0);
}

void SkinnedMeshRenderer::MeshChanged(Object* receiver, int32_t, MessagePayload&)
{
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    // A job still deforming reads the mesh's blend shapes, which the change may touch.
    renderer.SyncSkinningJob();
    // Only the cached count follows the mesh here. m_BlendShapeWeights keeps its size, and
    // PrepareSkin passes the mesh's channel count along with it when it counts the active shapes.
    if (renderer.m_CachedMesh != nullptr)
        renderer.m_BlendShapeChannelCount =
            static_cast<uint32_t>(renderer.m_CachedMesh->GetBlendShapeData().channels.size());
    // UpdateLocalAABB can take its box from the mesh, so a changed mesh makes the renderer's
    // bounds stale as well.
    renderer.SetTransformDirty();
    renderer.SetDirty();
}

void SkinnedMeshRenderer::MeshDeleted(Object* receiver, int32_t, MessagePayload&)
{
    // The dying mesh has emptied its user list already.
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(receiver);
    // SkinMeshInfo::blendShapes points into the mesh without a reference of its own, so the job
    // has to end before the mesh does.
    renderer.SyncSkinningJob();
    renderer.m_CachedMesh = nullptr;
    renderer.m_BlendShapeChannelCount = 0;
    renderer.m_DrawSkinned = false;
    // With no mesh nothing is drawn in the root bone's space, so the placement returns to the
    // renderer's own transform.
    renderer.SetRootBoneSpace(false);
}

// The base class comes last: by then the renderer is out of the ring, its jobs have ended and its
// buffers are gone.
void SkinnedMeshRenderer::PrepareForDestroy()
{
    ClearCachedAnimatorBinding();
    LeaveList();
    m_MeshNode.Unlink();
    ReleaseDeviceResources();
    Renderer::PrepareForDestroy();
}

void SkinnedMeshRenderer::ReleaseDeviceResources()
{
    // The deformation can depend on the matrix job, so the two are waited for in that order. The
    // buffers are deleted only afterwards, since a job may still be writing into the mapped vertex
    // buffer.
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);
    SyncSkinningJob();
    DeleteSkinnedVertexBuffer();
    DeleteGPUPoseBuffer();
    // Without its own buffer the renderer falls back to the mesh's stream 0.
    m_DrawSkinned = false;
}

// Repairs bad values instead of rejecting the object. It runs after loading and again whenever the
// local bounds are written, from SetLocalBounds or from the cloth.
void SkinnedMeshRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    if (!IsValidBonesPerVertex(m_BonesPerVertex))
        m_BonesPerVertex = 0;
    // A NaN or infinite weight would spread into the vertices its shape moves; 0 switches that
    // shape off and leaves the others alone.
    for (float& weight : m_BlendShapeWeights)
    {
        if (!std::isfinite(weight))
            weight = 0.0f;
    }
    // One component that is not finite resets the whole box. A zero extent is also what
    // UpdateLocalAABB takes as "no stored bounds", so a damaged box ends in the mesh's own bounds.
    const Vector3f& center = m_LocalBounds.GetCenter();
    const Vector3f& extent = m_LocalBounds.GetExtent();
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z) ||
        !std::isfinite(extent.x) || !std::isfinite(extent.y) || !std::isfinite(extent.z))
        m_LocalBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::AwakeAfterLoad(int32_t mode)
{
    CheckConsistency();
    Renderer::AwakeAfterLoad(mode);
    // Resolves the serialized reference into m_CachedMesh, the pointer the drawing and skinning
    // code works with. JoinList ignores a renderer that is already a member, so waking twice does
    // not register it twice.
    UpdateCachedMesh(m_Mesh);
    // Registered while its game object is active.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        JoinList();
}

void SkinnedMeshRenderer::Deactivate(int32_t mode)
{
    // Only ring membership ends here. The cached mesh, the animator binding and the device buffers
    // are kept for a later activation.
    LeaveList();
    Renderer::Deactivate(mode);
}

void SkinnedMeshRenderer::JoinList()
{
    // A non-null m_ListNext is the membership test; even a lone member has one, because it links
    // to itself.
    if (m_ListNext != nullptr)
        return;
    if (g_SkinnedRenderers.first == nullptr)
    {
        m_ListNext = m_ListPrevious = this;
        g_SkinnedRenderers.first = this;
    }
    else
    {
        // Inserts between the last and the first member. With A and B in the ring, adding C gives
        // B.next = C, C.previous = B, C.next = A and A.previous = C, so the walk order is the
        // order of joining.
        SkinnedMeshRenderer* first = g_SkinnedRenderers.first;
        SkinnedMeshRenderer* last = first->m_ListPrevious;
        last->m_ListNext = this;
        m_ListPrevious = last;
        m_ListNext = first;
        first->m_ListPrevious = this;
    }
    ++g_SkinnedRenderers.count;
}

void SkinnedMeshRenderer::LeaveList()
{
    if (m_ListNext == nullptr)
        return;
    // Once out of the ring the renderer is no longer visited by UpdateSkinnedMeshes, so its last
    // job is finished here.
    SyncSkinningJob();
    if (m_ListNext == this)
        g_SkinnedRenderers.first = nullptr;
    else
    {
        m_ListPrevious->m_ListNext = m_ListNext;
        m_ListNext->m_ListPrevious = m_ListPrevious;
        // The head must not keep pointing at a member that left; its successor takes over.
        if (g_SkinnedRenderers.first == this)
            g_SkinnedRenderers.first = m_ListNext;
    }
    // Null links mark the renderer as not registered, which both JoinList and LeaveList test.
    m_ListNext = m_ListPrevious = nullptr;
    --g_SkinnedRenderers.count;
}

size_t SkinnedMeshRenderer::GetRegisteredCount()
{
    return g_SkinnedRenderers.count;
}

// Mesh, bones and weights -------------------------------------------------------------------------

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    // The stored reference holds an instance id, 0 for no mesh, while the code below works with
    // the cached pointer. The two have to change together.
    m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh(mesh);
}

void SkinnedMeshRenderer::UpdateCachedMesh(Mesh* mesh)
{
    // The block runs only for a different mesh. The refresh after it runs either way, since the
    // same mesh may come back with other shapes or bounds.
    if (mesh != m_CachedMesh)
    {
        SyncSkinningJob();
        // The skeleton was bound by the old mesh's bone names.
        ClearCachedAnimatorBinding();
        m_MeshNode.Unlink();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshNode);
        m_CachedMesh = mesh;
        // The buffer still holds the old mesh's vertices, so the new mesh is drawn undeformed
        // until the next dispatch.
        m_DrawSkinned = false;
    }
    m_BlendShapeChannelCount = mesh != nullptr ? static_cast<uint32_t>(mesh->GetBlendShapeData().channels.size()) : 0;
    SetTransformDirty();
    SetDirty();
}

void SkinnedMeshRenderer::SetBonesPerVertex(int32_t count)
{
    m_BonesPerVertex = IsValidBonesPerVertex(count) ? count : 0;
}

int32_t SkinnedMeshRenderer::GetEffectiveBonesPerVertex() const
{
    // The renderer's own count wins in both directions: 4 stays 4 at a quality level of 1, and 0
    // takes whatever the level gives.
    return m_BonesPerVertex != 0 ? m_BonesPerVertex : QualityBonesPerVertex();
}

void SkinnedMeshRenderer::SetLocalBounds(const AABB& bounds)
{
    m_LocalBounds = bounds;
    CheckConsistency();
    SetDirty();
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    // The limit is asked of the mesh itself. Without a mesh it is 0, so every index is refused and
    // weights cannot be set in advance.
    const uint32_t channels =
        m_CachedMesh != nullptr ? static_cast<uint32_t>(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    if (index >= channels)
    {
        ErrorStringObject(FormatString(kBlendShapeIndexOutOfBounds, static_cast<int>(index), static_cast<int>(channels)),
                          GetInstanceID());
        return;
    }
    // Grows to the full channel count at once. With 10 channels and an empty array, setting index
    // 3 makes 10 entries, nine of them 0, and later indices need no further growth.
    if (m_BlendShapeWeights.size() < size_t(index) + 1)
        m_BlendShapeWeights.resize(channels, 0.0f);
    // No wait is needed: PrepareSkin copies the weights into its record, so a running job does not
    // see this change.
    m_BlendShapeWeights[index] = std::isfinite(weight) ? weight : 0.0f;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    // A weight that was never set may have no entry and reads as 0. Unlike the setter, an index
    // out of range is not reported.
    return index < m_BlendShapeWeights.size() ? m_BlendShapeWeights[index] : 0.0f;
}

Transform& SkinnedMeshRenderer::GetRootBoneTransform() const
{
    // Only an object already loaded counts: skinning never loads.
    if (Transform* root = ObjectCast<Transform>(FindObjectInMap(m_RootBone.GetInstanceID())))
        return *root;
    // Reached when the root bone is unset as well as when it is not loaded, so callers get a
    // usable transform in either case.
    return GetEffectiveTransform();
}

// Placement and bounds --------------------------------------------------------------------------------

void SkinnedMeshRenderer::SetRootBoneSpace(bool rootSpace)
{
    // The root bone moves without telling the renderer: while the vertices are in its
    // space the placement is refreshed every frame.
    if (rootSpace || rootSpace != m_RootBoneSpace)
    {
        m_RootBoneSpace = rootSpace;
        SetTransformDirty();
        SetDirty();
    }
}

void SkinnedMeshRenderer::UpdateLocalAABB()
{
    // Stored bounds are relative to the root bone, so they count only while the vertices are in
    // that space. Otherwise, or with a zero extent, the mesh's bounds are used, and an empty box
    // without a mesh.
    const bool stored = m_LocalBounds.GetExtent() != Vector3f(0, 0, 0);
    if (m_RootBoneSpace && stored)
        m_LocalAABB = m_LocalBounds;
    else
        m_LocalAABB = m_CachedMesh != nullptr ? m_CachedMesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::UpdateTransformInfo()
{
    if (!m_RootBoneSpace)
    {
        Renderer::UpdateTransformInfo();
        return;
    }
    // Skinned vertices are in the root bone's position-and-rotation space.
    Vector3f position;
    Quaternionf rotation;
    GetRootBoneTransform().GetPositionAndRotation(position, rotation);
    // Scale is left out because PrepareSkin removes exactly this position and rotation from the
    // bone matrices. With the root at y = 2 and unrotated, a vertex skinned to world y = 3 is
    // stored as 1, and this matrix puts it back at 3. Adding the root's scale here would apply it
    // a second time.
    m_WorldMatrix.SetTR(position, rotation);
    m_TransformType = kNoScaleTransform;
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Recomputed on each call, even when the local box is unchanged, because the root bone may
    // have moved.
    m_WorldAABB = TransformAABB(m_LocalAABB, m_WorldMatrix);
}

// Drawing -------------------------------------------------------------------------------------------------

void SkinnedMeshRenderer::SyncSkinningJob()
{
    // Without a device there is nobody to wait on, and the handle is simply forgotten.
    if (m_GeometryJobHandle != 0 && HasGfxDevice())
        GetGfxDevice().SyncAsyncJob(m_GeometryJobHandle);
    // 0 means no job is pending, so repeated calls cost nothing.
    m_GeometryJobHandle = 0;
}

void SkinnedMeshRenderer::Render(int32_t subsetIndex, const VertexChannelBindings& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // The frame's skinning job has written the buffer and the device unmapped it.
    SyncSkinningJob();
    GfxDevice& device = GetGfxDevice();
    if (m_CustomProperties != nullptr)
        device.ApplyShaderPropertiesCopy(*static_cast<ShaderPropertySheet*>(m_CustomProperties));
    MeshBuffers buffers;
    const bool ok = mesh->GetMeshBuffers(buffers, channels.usedChannels);
    // Drawing repeats every frame, so the message is logged once per renderer and the flag keeps
    // it quiet afterwards.
    if (buffers.streamsDropped && !m_ReportedTooManyStreams)
    {
        m_ReportedTooManyStreams = true;
        ErrorStringObject(kTooManyVertexStreamsMessage, GetInstanceID());
    }
    if (!ok || buffers.indexBuffer == nullptr || buffers.streamCount == 0)
        return;
    // Only stream 0 is exchanged. PrepareSkin gives the deformed vertices the stride of the mesh's
    // stream 0, so the layout and the other streams still fit.
    if (m_DrawSkinned && m_SkinnedVertexBuffer != nullptr)
        buffers.streams[0].buffer = m_SkinnedVertexBuffer;
    DrawMeshBuffers(buffers, *mesh, channels, subsetIndex);
}

int32_t SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex,
                                             int32_t tagId)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    // The mesh's device buffers are brought up to date before FillMeshRenderNode reads the mesh.
    if (mesh->GetVerticesDirty() || mesh->GetIndicesDirty())
        mesh->CreateMesh();
    SyncSkinningJob();
    const int32_t index = Renderer::AddAsRenderNode(queue, listIndex, nodeIndex, tagId);
    // The renderer's buffer is passed only when a deformation was dispatched for it, the same
    // choice Render makes. The job was waited for above, so the node does not refer to a buffer
    // still being written.
    FillMeshRenderNode(queue, index, *mesh, nullptr, GetInstanceID(),
                       m_DrawSkinned ? m_SkinnedVertexBuffer : nullptr, kRendererType, false);
    return index;
}

intptr_t SkinnedMeshRenderer::GetMeshHandle() const
{
    return m_CachedMesh != nullptr ? static_cast<intptr_t>(m_CachedMesh->GetMeshHandle()) : 0;
}

// Skin matrices ---------------------------------------------------------------------------------------------

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, size_t count)
{
    // Combines three matrices per bone: bind pose, then bone to world, then world to root. With a
    // bind pose moving y by -2, a bone at y = 3 and a root at y = 1, a vertex at y = 2.5 goes to
    // 0.5, then 3.5, then 2.5. False means the matrices must not be used.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || count < 1 || count > mesh->GetBindPose().size())
        return false;
    if (m_Bones.empty())
    {
        // The animator's skeleton: its bones' world matrices, computed at once.
        AnimatorSkinJobData* job = CreateAnimatorSkinJobData(out, static_cast<int32_t>(count), false, true);
        if (job == nullptr)
            return false;
        // Called directly because the matrices are needed on return; the call also frees the
        // record. The job was asked for world matrices only, since the root and the bind poses are
        // applied at the end of this method.
        AnimatorSkinMatrixJob(job);
    }
    else
    {
        if (count > m_Bones.size())
            return false;
        // One bone that resolves is enough to go on; the missing ones get the identity in place of
        // a world matrix. If none resolves the method fails, and the frame update then draws the
        // mesh undeformed.
        bool anyResolved = false;
        for (size_t i = 0; i < count; ++i)
        {
            Transform* bone = m_Bones[i];
            if (bone != nullptr)
            {
                out[i] = bone->GetLocalToWorldMatrix();
                anyResolved = true;
            }
            else
            {
                out[i] = Matrix4x4f::identity;
            }
        }
        if (!anyResolved)
            return false;
    }
    // Works in place: out supplies the bones' world matrices and receives the finished products.
    MultiplyMatrixArrayWithBase4x4(&rootWorldToLocal, out, mesh->GetBindPose().data(), out, count);
    return true;
}

bool SkinnedMeshRenderer::CanUseGPUSkinning() const
{
    // The pose buffer must already exist, which is why PrepareSkin calls EnsureGPUPoseBuffer
    // before asking. A cloth is excluded because it takes its vertices from processor memory.
    if (m_Cloth != nullptr || m_GPUPoseBuffer == nullptr)
        return false;
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr && settings->gpuSkinning && GetGraphicsCaps().hasTransformFeedback != 0;
}

// Animator skeletons -----------------------------------------------------------------------------------------

Behaviour* SkinnedMeshRenderer::FindAnimator() const
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransform()) : nullptr;
    // Starts at the renderer's own object and climbs through the parents, so the nearest animator
    // wins.
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        Component* found = owner != nullptr ? owner->FindComponentOfExactClass(kAnimatorClassID) : nullptr;
        if (Behaviour* animator = dynamic_cast<Behaviour*>(found))
            return animator;
    }
    return nullptr;
}

void SkinnedMeshRenderer::OnAnimatorEvent(void* userData, Object* sender, int32_t kind)
{
    // Kind 3: the animator's skeleton binding became invalid. An animator about to be
    // destroyed must not be kept either.
    if (kind == kAnimatorEvent || kind == kObjectWillBeDestroyed)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearCachedAnimatorBinding();
}

bool SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    // A skeleton that refused the bones is asked again only once the animator rebinds or
    // the mesh changes (both clear the binding): the refusal is logged once, not per frame.
    if (m_AnimatorBindingRefused && m_CachedAnimator != nullptr)
        return false;
    // Drops the old indices and the old event registration first, so that at most one registration
    // per renderer is left behind.
    ClearCachedAnimatorBinding();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return false;
    dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    // Bone i of the skeleton lookup belongs to bind pose i, so the two arrays must have the same
    // length.
    if (hashes.size() != mesh->GetBindPose().size())
    {
        ErrorStringObject(kBonesBindposeMismatch, mesh->GetInstanceID());
        return false;
    }
    // A return from here leaves m_CachedAnimator null, which does not count as a refusal. The
    // search is therefore repeated on the next call and finds an animator added in the meantime.
    Behaviour* animator = FindAnimator();
    IAnimation* animation = GetIAnimation();
    if (animator == nullptr || animation == nullptr)
        return false;
    m_CachedAnimator = animator;
    // The index array is resized below, and a matrix job from an earlier frame may still be
    // reading it.
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);

    // The renderer on the animator's own object is the skeleton's root.
    uint16_t rootIndex = 0;
    if (animator->GetGameObjectPtr() != GetGameObjectPtr())
    {
        uint32_t hash = mesh->GetRootBoneNameHash();
        // A mesh without a root bone hash uses the path from the animator's object to this
        // renderer's. For a path of 8 bytes the hash covers 9, as the terminator is included.
        if (hash == 0)
        {
            Transform* own = static_cast<Transform*>(GetGameObject().GetTransform());
            Transform* top = static_cast<Transform*>(animator->GetGameObject().GetTransform());
            const EngineString path = own != nullptr ? own->CalculateTransformPath(top) : EngineString();
            // The path's bytes with its terminating zero.
            hash = CRC32End(UpdateCRC32(CRC32Begin(), path.c_str(), path.size() + 1));
        }
        // A hash that is still 0 counts as no name and is refused without asking the module.
        if (hash == 0 || !animation->GetBoneSkeletonIndices(*animator, &hash, 1, &rootIndex))
        {
            m_AnimatorBindingRefused = true;
            // This return skips the registration further down. Without an event here, a later
            // rebinding could not clear the refusal, and the lookup would stay blocked.
            animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
            return false;
        }
    }
    m_AnimatorRootIndex = rootIndex;
    m_AnimatorBoneIndices.resize_uninitialized(hashes.size());
    if (!animation->GetBoneSkeletonIndices(*animator, hashes.data(), hashes.size(), m_AnimatorBoneIndices.data()))
    {
        // An empty array is how PrepareSkin and CreateAnimatorSkinJobData recognise that there is
        // no binding, so a failed lookup must not leave its half-filled entries.
        m_AnimatorBoneIndices.clear();
        m_AnimatorBoneIndices.shrink_to_fit();
        m_AnimatorBindingRefused = true;
    }
    // Registered either way: the animator's rebinding lets a refused lookup be tried again.
    animator->AddEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    return !m_AnimatorBoneIndices.empty();
}

void SkinnedMeshRenderer::ClearCachedAnimatorBinding()
{
    m_AnimatorBindingRefused = false;
    if (m_CachedAnimator == nullptr)
        return;
    // Needs the animator to be alive still. OnAnimatorEvent calls this method when the animator is
    // about to be destroyed, so the pointer is not kept beyond that moment.
    m_CachedAnimator->RemoveEvent(&SkinnedMeshRenderer::OnAnimatorEvent, this);
    // The skin-matrix job reads the bone indices.
    if (!m_SkinMatrixFence.IsEmpty())
        SyncFence(m_SkinMatrixFence);
    m_AnimatorBoneIndices.clear();
    m_AnimatorBoneIndices.shrink_to_fit();
    m_AnimatorRootIndex = 0;
    m_CachedAnimator = nullptr;
}

AnimatorSkinJobData* SkinnedMeshRenderer::CreateAnimatorSkinJobData(Matrix4x4f* out, int32_t count, bool withMeshData,
                                                                    bool worldOnly)
{
    // Returns a record that AnimatorSkinMatrixJob frees, along with the mesh reference it may
    // hold, so each record that is not null must be run exactly once. The memory behind out has to
    // outlive that run.
    if (m_AnimatorBoneIndices.empty())
        CreateCachedAnimatorBinding();
    if (m_AnimatorBoneIndices.empty() || m_CachedAnimator == nullptr || GetIAnimation() == nullptr ||
        m_CachedMesh == nullptr || count < 1)
        return nullptr;
    auto* job = static_cast<AnimatorSkinJobData*>(
        TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorSkinJobData), 16));
    // The memory is raw and no constructor has run, so a field added to the record has to be
    // assigned here too.
    job->animator = m_CachedAnimator;
    // Points into the member array instead of copying it. This is why code that clears or resizes
    // the array waits for m_SkinMatrixFence first.
    job->boneIndices = m_AnimatorBoneIndices.data();
    job->rootIndex = m_AnimatorRootIndex;
    // Never more than there are indices: with a count of 40 and 38 indices the module is asked for
    // 38, and the last two matrices keep the identity set below.
    job->boneCount = std::min(count, static_cast<int32_t>(m_AnimatorBoneIndices.size()));
    // The reference keeps the shared mesh data alive while the job runs, and the job gives it
    // back.
    job->meshData = withMeshData ? m_CachedMesh->AcquireSharedMeshData() : nullptr;
    job->worldOnly = worldOnly ? 1 : 0;
    job->output = out;
    // Matrices the module does not write stay the identity.
    for (int32_t i = 0; i < count; ++i)
        out[i] = Matrix4x4f::identity;
    return job;
}

void AnimatorSkinMatrixJob(void* data)
{
    // Runs on a worker thread or directly on the caller's. Without a skinning hook the output
    // stays at the identity matrices it was filled with, but the record is still freed.
    AnimatorSkinJobData* job = static_cast<AnimatorSkinJobData*>(data);
    if (AnimatorSkinningHook skin = GetAnimatorSkinningHook())
        skin(*job);
    if (job->meshData != nullptr)
        job->meshData->Release(kMemVertexData);
    // The label must be the one CreateAnimatorSkinJobData allocated with.
    TALVO_FREE(kMemTempJobAlloc, job);
}

// Preparation ---------------------------------------------------------------------------------------------------

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(int32_t flags, JobBatchDispatcher* batch)
{
    // Null means nothing can be deformed this frame. Otherwise the caller owns the record and must
    // release it or pass it to something that does. Even a null result may leave the animator
    // binding changed.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const VertexData& vertices = mesh->GetVertexData();
    const uint32_t vertexCount = vertices.GetVertexCount();
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    int32_t boneCount = static_cast<int32_t>(mesh->GetBindPose().size());
    const int32_t active =
        CalculateActiveBlendShapeCount(m_BlendShapeWeights.data(), m_BlendShapeWeights.size(), shapes.channels.size());

    if (boneCount >= 1)
    {
        // The influences index the matrix array, so one bone index out of range would read beyond
        // it. The whole preparation fails and the mesh is drawn undeformed.
        if (!mesh->VerifyBoneIndices(boneCount))
        {
            ErrorStringObject(kBoneInfluencesMismatch, GetInstanceID());
            return nullptr;
        }
        // Influences that do not cover every vertex would be read past their end.
        if (mesh->GetSkin().size() < vertexCount || mesh->GetSkin().empty())
            boneCount = 0;
        else if (m_Bones.empty() && m_AnimatorBoneIndices.empty() && !CreateCachedAnimatorBinding())
            boneCount = 0;
    }
    // Unusable bones do not end the preparation: blend shapes or a cloth can still need the
    // record.
    if (boneCount < 1)
        boneCount = 0;
    const bool skinned = boneCount > 0;
    // The device path handles bones only, so one active blend shape keeps the renderer on the
    // processor. The pose buffer is created before CanUseGPUSkinning tests for it.
    if ((flags & kPrepareAllowGPU) != 0 && skinned && active == 0)
        EnsureGPUPoseBuffer();
    const bool gpu = (flags & kPrepareAllowGPU) != 0 && active == 0 && skinned && CanUseGPUSkinning();

    m_SourceChannelMask = vertices.GetChannelMask();
    SkinMeshInfo* info = SkinMeshInfo::Create(boneCount, active);
    info->boneCount = boneCount;
    info->activeBlendShapes = active;
    info->vertexCount = static_cast<int32_t>(vertexCount);
    info->gpuSkinning = gpu;

    if (skinned)
    {
        // The layout of the influences depends on this count, so both must come from the same
        // value.
        info->bonesPerVertex = GetEffectiveBonesPerVertex();
        info->influences = mesh->GetBoneWeights(info->bonesPerVertex);
        Transform& root = GetRootBoneTransform();
        Vector3f rootPosition;
        Quaternionf rootRotation;
        root.GetPositionAndRotation(rootPosition, rootRotation);
        Matrix4x4f rootWorldToLocal;
        // The inverse of the placement UpdateTransformInfo sets. Changing one without the other
        // would shift the drawn mesh.
        rootWorldToLocal.SetTRInverse(rootPosition, rootRotation);
        if (!m_Bones.empty())
        {
            // Fails when no bone resolves or the renderer has fewer bones than the mesh has bind
            // poses.
            if (!CalculateSkinMatrices(rootWorldToLocal, info->skinMatrices, static_cast<size_t>(boneCount)))
            {
                SkinMeshInfo::Release(info);
                return nullptr;
            }
        }
        else
        {
            // The animator's skin matrices come from a job that waits for the animator's
            // last batch; later animator work and the deformation wait for it in turn.
            AnimatorSkinJobData* job = CreateAnimatorSkinJobData(info->skinMatrices, boneCount, true, false);
            if (job == nullptr)
            {
                SkinMeshInfo::Release(info);
                return nullptr;
            }
            const AnimatorSkinningData* skinning = GetIAnimation()->GetAnimatorSkinningData(*m_CachedAnimator);
            JobFence* animatorFence = skinning != nullptr ? skinning->jobFence : nullptr;
            const JobFence dependency = animatorFence != nullptr ? *animatorFence : JobFence();
            // Without a job system the same order is kept by hand: wait for the animator's work,
            // then compute the matrices right here.
            if (!JobSystemExists())
            {
                if (!dependency.IsEmpty() && animatorFence != nullptr)
                    SyncFence(*animatorFence);
                AnimatorSkinMatrixJob(job);
            }
            else
            {
                // A batched job is kicked by UpdateSkinnedMeshes after its walk, before anything
                // there waits on the record's fence.
                if (batch != nullptr)
                    batch->ScheduleJobDepends(m_SkinMatrixFence, &AnimatorSkinMatrixJob, job, dependency);
                else
                    ScheduleJobDepends(m_SkinMatrixFence, &AnimatorSkinMatrixJob, job, dependency);
                // Chains renderers that share an animator: the second one reads the first one's
                // fence as its dependency, so their matrix jobs run one after the other.
                if (animatorFence != nullptr)
                    *animatorFence = m_SkinMatrixFence;
                info->waitFence = m_SkinMatrixFence;
            }
        }
    }
    else if (m_Cloth != nullptr)
    {
        // A cloth without bones: its vertices are scaled into the root bone's space.
        Transform& root = GetRootBoneTransform();
        const Matrix3x3f scale = root.GetWorldScaleMatrix();
        Matrix4x4f& m = info->skinMatrices[0];
        m = Matrix4x4f::identity;
        // Only the upper 3x3 part takes the scale; the translation keeps the zeros of the
        // identity.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = scale.Get(row, column);
    }
    else
    {
        info->skinMatrices = nullptr;
        info->influences = nullptr;
    }
    if (active > 0)
    {
        // The first `active` weights are copied, which means active is used as the length of a
        // leading run and not as a count of scattered shapes. The shape data is only pointed to,
        // so mesh changes must wait for the job.
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + active, info->blendWeights);
        info->blendShapes = &shapes;
    }

    const StreamInfo& stream = vertices.GetStream(0);
    // Null when the mesh has no vertex data in processor memory; otherwise the start of stream 0.
    info->input = vertices.GetDataPtr() != nullptr ? vertices.GetDataPtr() + stream.offset : nullptr;
    info->inStride = info->outStride = static_cast<int32_t>(stream.stride);
    // Only what changes the vertices needs the renderer's own buffer.
    if ((flags & kPrepareKeepVertexBuffer) == 0 && (DeformsVertices(*info) || m_Cloth != nullptr))
        EnsureSkinnedVertexBuffer(vertexCount * stream.stride, gpu);
    // Skinned and cloth vertices end up in the root bone's space, while vertices moved by blend
    // shapes alone stay in the mesh's own. The placement has to switch with them.
    SetRootBoneSpace(skinned || m_Cloth != nullptr);

    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kVertexChannelTangent);
    // Only stream 0 is deformed: channels elsewhere are drawn from the mesh's own buffers.
    info->hasNormals = normal.dimension != 0 && normal.stream == 0;
    info->hasTangents = tangent.dimension != 0 && tangent.stream == 0;
    info->normalOffset = normal.offset;
    info->tangentOffset = tangent.offset;
    if (gpu)
        return info;
    if ((flags & kPrepareIntoCPUCopy) != 0)
    {
        m_CPUCopy.resize_uninitialized(size_t(vertexCount) * size_t(stream.stride));
        // Points into m_CPUCopy, which therefore must not be resized until the deformation and the
        // cloth have used it.
        info->output = m_CPUCopy.data();
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinForFrame(int32_t flags, JobBatchDispatcher* batch)
{
    SkinMeshInfo* info = PrepareSkin(flags, batch);
    if (info != nullptr && info->gpuSkinning && m_CachedMesh != nullptr)
    {
        // Fetched for the record's own count of bones per vertex, the one the device is given as
        // well.
        info->gpuWeightSource = m_CachedMesh->GetSkinBuffer(info->bonesPerVertex);
        // Without the influences on the device the processor skins.
        if (info->gpuWeightSource == nullptr)
        {
            info->gpuSkinning = false;
            // PrepareSkin set the buffer up for device skinning. Its size stays the same, but it
            // needs a mode that the processor's job can write through.
            if ((flags & kPrepareKeepVertexBuffer) == 0)
                EnsureSkinnedVertexBuffer(static_cast<uint32_t>(info->vertexCount) * uint32_t(info->inStride), false);
        }
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinWithRootMatrix(const Matrix4x4f& root)
{
    // Computes matrices against a root given by the caller, and prepares neither a vertex buffer
    // nor a deformation job. It needs usable bones: a mesh with blend shapes alone gives null. The
    // caller owns the returned record.
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    const int32_t boneCount = static_cast<int32_t>(mesh->GetBindPose().size());
    const uint32_t vertexCount = mesh->GetVertexData().GetVertexCount();
    if (boneCount < 1 || mesh->GetSkin().empty() || mesh->GetSkin().size() < vertexCount)
        return nullptr;
    // The user indexes the matrices by the influences: they must name existing bones.
    if (!mesh->VerifyBoneIndices(boneCount))
        return nullptr;
    if (m_Bones.empty() && m_AnimatorBoneIndices.empty() && !CreateCachedAnimatorBinding())
        return nullptr;
    const int32_t active = CalculateActiveBlendShapeCount(m_BlendShapeWeights.data(), m_BlendShapeWeights.size(),
                                                          mesh->GetBlendShapeData().channels.size());
    SkinMeshInfo* info = SkinMeshInfo::Create(boneCount, active);
    info->boneCount = boneCount;
    info->activeBlendShapes = active;
    info->vertexCount = static_cast<int32_t>(vertexCount);
    info->bonesPerVertex = GetEffectiveBonesPerVertex();
    info->influences = mesh->GetBoneWeights(info->bonesPerVertex);
    // A failure leaves matrices the caller still gets; they are never past the block.
    CalculateSkinMatrices(root, info->skinMatrices, static_cast<size_t>(boneCount));
    return info;
}

// Device resources ---------------------------------------------------------------------------------------------------

void SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(uint32_t bytes, bool gpu)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_SkinnedVertexBuffer == nullptr)
    {
        m_SkinnedVertexBuffer = device.CreateVertexBuffer();
        m_SkinnedBufferBytes = 0;
        // Matches none of the modes chosen below, so a new buffer gets its storage on this first
        // call.
        m_SkinnedBufferMode = -1;
        if (m_SkinnedVertexBuffer == nullptr)
            return;
    }
    const int32_t mode = gpu ? 3 : (device.GetRenderer() == 0 ? 2 : 1);
    // Mode counts as well as size: a renderer that changes between device and processor skinning
    // needs the buffer set up again even at the same byte count.
    if (mode != m_SkinnedBufferMode || bytes != m_SkinnedBufferBytes)
    {
        // The last job may still be writing into the storage that is about to be replaced.
        SyncSkinningJob();
        // The buffer's mode is what a device maps by: a static buffer (mode 0) is never
        // mapped, and skinning would write nowhere.
        device.UpdateBuffer(m_SkinnedVertexBuffer, 0, mode, bytes, nullptr, 0);
        m_SkinnedBufferMode = mode;
        m_SkinnedBufferBytes = bytes;
    }
}

void SkinnedMeshRenderer::DeleteSkinnedVertexBuffer()
{
    // Callers finish the skinning job first. The fields return to their starting values, so
    // EnsureSkinnedVertexBuffer can begin afresh.
    if (m_SkinnedVertexBuffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteBuffer(m_SkinnedVertexBuffer);
    m_SkinnedVertexBuffer = nullptr;
    m_SkinnedBufferBytes = 0;
    m_SkinnedBufferMode = -1;
}

void SkinnedMeshRenderer::EnsureGPUPoseBuffer()
{
    if (m_GPUPoseBufferAsked || m_Cloth != nullptr || !HasGfxDevice())
        return;
    // Asked of the device once, and only when device skinning may be used at all.
    const PlayerSettings* settings = FindPlayerSettings();
    if (settings == nullptr || !settings->gpuSkinning || GetGraphicsCaps().hasTransformFeedback == 0)
        return;
    // Set before the answer is known, so a device that returns null is not asked again until
    // DeleteGPUPoseBuffer clears the flag. While the settings rule device skinning out the flag
    // stays down, and enabling it later still works.
    m_GPUPoseBufferAsked = true;
    m_GPUPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
}

void SkinnedMeshRenderer::DeleteGPUPoseBuffer()
{
    if (m_GPUPoseBuffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteGPUSkinPoseBuffer(m_GPUPoseBuffer);
    m_GPUPoseBuffer = nullptr;
    m_GPUPoseBufferAsked = false;
}

// The frame's skinning ----------------------------------------------------------------------------------------------

bool SkinnedMeshRenderer::RequestsFitOnStack(size_t rendererCount)
{
    // The records, with room to align them to 16 bytes.
    return rendererCount * sizeof(GeometryJobRequest) + 15 <= ScopedTempBuffer::kMaxStackBytes;
}

void SkinnedMeshRenderer::DispatchSkinning(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool lastThisFrame,
                                           GfxDevice& device, GeometryJobRequest* requests, int32_t& requestCount)
{
    // The previous frame's job finishes writing (and its buffer is unmapped) first, so one
    // buffer is never written by two jobs.
    if (renderer.m_GeometryJobHandle != 0)
    {
        device.SyncAsyncJob(renderer.m_GeometryJobHandle);
        renderer.m_GeometryJobHandle = 0;
    }
    // Stays down until a deformation is really under way, so the early returns below leave the
    // mesh drawn as it is.
    renderer.m_DrawSkinned = false;
    Mesh* mesh = renderer.m_CachedMesh;
    if (mesh == nullptr || renderer.m_SkinnedVertexBuffer == nullptr || renderer.m_SkinnedBufferBytes == 0)
    {
        // This method takes over the record: each path either releases it or leaves it to the job.
        SkinMeshInfo::Release(info);
        return;
    }
    if (info->gpuSkinning)
    {
        // The matrices are passed to the device on this thread a few steps below, so the job
        // computing them must have finished.
        if (!info->waitFence.IsEmpty())
            SyncFence(info->waitFence);
        const uint32_t streamChannels = StreamZeroChannels(mesh->GetVertexData());
        MeshBuffers buffers;
        if (mesh->GetMeshBuffers(buffers, streamChannels) && buffers.streamCount > 0)
        {
            device.UpdateSkinPoseBuffer(renderer.m_GPUPoseBuffer, info->skinMatrices, info->boneCount);
            GPUSkinningInfo skinning;
            skinning.source = buffers.streams[0];
            skinning.weightBuffer = info->gpuWeightSource;
            skinning.destination = renderer.m_SkinnedVertexBuffer;
            skinning.vertexCount = static_cast<uint32_t>(info->vertexCount);
            skinning.bonesPerVertex = static_cast<uint32_t>(info->bonesPerVertex);
            skinning.channelMask = streamChannels;
            skinning.lastThisFrame = lastThisFrame;
            device.SkinMeshOnGPU(skinning, renderer.m_GPUPoseBuffer);
            // One device skinning pass counts as one draw and one batch. A mesh of 500 vertices
            // adds 500 to the primitives and 500 to the vertices.
            GfxDeviceStats::DrawStats& draws = device.GetFrameStats().GetWritableCounters().draws;
            draws.calls += 1;
            draws.batches += 1;
            draws.primitives += info->vertexCount;
            draws.vertices += info->vertexCount;
            draws.fifth += info->vertexCount;
            renderer.m_DrawSkinned = true;
        }
        SkinMeshInfo::Release(info);
        return;
    }
    // The job reads the mesh's vertices through a reference of its own.
    if (info->meshData == nullptr)
        info->meshData = mesh->AcquireSharedMeshData();
    renderer.m_GeometryJobHandle = device.CreateAsyncJobHandle();
    // Built in raw temporary memory. The index moves only for processor skinning, so the requests
    // stay packed: if the first of three renderers goes to the device, the other two take slots 0
    // and 1.
    GeometryJobRequest& request = *new (&requests[requestCount++]) GeometryJobRequest{};
    request.handle = renderer.m_GeometryJobHandle;
    // Points into the record, which must therefore live on after this method returns.
    request.output = &info->mapped;
    request.vertexBuffer = renderer.m_SkinnedVertexBuffer;
    request.vertexOffset = 0;
    request.vertexSize = static_cast<int32_t>(renderer.m_SkinnedBufferBytes);
    // Set while the job may still be running; Render waits for it before using the buffer.
    renderer.m_DrawSkinned = true;
}

void SkinnedMeshRenderer::PassSkinnedVerticesToCloth(SkinnedMeshRenderer& renderer, const SkinMeshInfo& info)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr || renderer.m_Cloth == nullptr || info.output == nullptr)
        return;
    // Normals and tangents are interleaved with the positions and share their stride. With a
    // normal offset of 12 and a stride of 32, the normal of vertex 2 starts at byte 2 * 32 + 12 =
    // 76.
    const void* normals = info.hasNormals ? info.output + info.normalOffset : nullptr;
    const void* tangents = info.hasTangents ? info.output + info.tangentOffset : nullptr;
    physics->UpdateClothFromSkinnedMesh(*renderer.m_Cloth, info.output, normals, tangents, info.outStride, false);
}

void SkinnedMeshRenderer::UpdateSkinnedMeshes(int32_t kind, dynamic_array<SkinnedMeshRenderer*>* processed)
{
    // Emptied before the early returns, so a caller does not see last frame's renderers.
    if (processed != nullptr)
        processed->clear();
    if (g_SkinnedRenderers.first == nullptr || !HasGfxDevice())
        return;
    // Kind 0 handles the renderers with a cloth and every other kind those without, so one call
    // covers just one of the groups.
    const bool clothKind = kind == 0;
    const int32_t flags = clothKind ? kPrepareIntoCPUCopy : kPrepareAllowGPU;
    const size_t n = g_SkinnedRenderers.count;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> infos(kMemTempAlloc);
    renderers.reserve(n);
    infos.reserve(n);
    JobBatchDispatcher batch;
    SkinnedMeshRenderer* renderer = g_SkinnedRenderers.first;
    SkinMeshInfo* lastGPU = nullptr;
    do
    {
        // Taken before the renderer is prepared, so the walk does not depend on its links
        // afterwards.
        SkinnedMeshRenderer* next = renderer->m_ListNext;
        if ((renderer->m_Cloth != nullptr) == clothKind)
        {
            SkinMeshInfo* info = renderer->PrepareSkinForFrame(flags, &batch);
            if (info != nullptr && !clothKind && !DeformsVertices(*info))
            {
                // Nothing moves the vertices: the mesh is drawn as it is.
                SkinMeshInfo::Release(info);
                info = nullptr;
            }
            if (info == nullptr)
            {
                // A job from an earlier frame may still be writing, even though this frame starts
                // none.
                renderer->SyncSkinningJob();
                renderer->m_DrawSkinned = false;
            }
            else
            {
                // A cloth's record is read again after its job, by PassSkinnedVerticesToCloth, so
                // the job must not free it.
                info->freeAfterSkinning = renderer->m_Cloth == nullptr;
                renderers.push_back(renderer);
                infos.push_back(info);
                // Ends up as the last device-skinned record in walk order: with device, processor,
                // device it is the third. Only that one is dispatched with lastThisFrame set.
                if (info->gpuSkinning)
                    lastGPU = info;
            }
        }
        renderer = next;
    } while (renderer != g_SkinnedRenderers.first && g_SkinnedRenderers.first != nullptr);
    // Must come before the dispatch, which may wait on matrix jobs collected in this batch.
    batch.KickJobs();
    if (processed != nullptr)
        *processed = renderers;
    if (renderers.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    if (!clothKind)
    {
        // One slot per renderer is always enough, since each dispatch adds at most one request and
        // device skinning adds none.
        ScopedTempBuffer requestMemory(renderers.size() * sizeof(GeometryJobRequest));
        GeometryJobRequest* requests = requestMemory.As<GeometryJobRequest>();
        int32_t requestCount = 0;
        for (size_t i = 0; i < renderers.size(); ++i)
            DispatchSkinning(*renderers[i], infos[i], infos[i] == lastGPU, device, requests, requestCount);
        device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, requests, requestCount);
        return;
    }

    // Cloth: deformed into the renderers' copies by plain jobs, then handed to the cloth.
    dynamic_array<JobFence> fences(kMemTempAlloc);
    fences.resize(renderers.size());
    const bool jobs = JobSystemExists();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (jobs)
            batch.ScheduleJobDepends(fences[i], &DeformSkinnedMeshJob, infos[i], JobFence());
        else
            DeformSkinnedMeshJob(infos[i]);
    }
    batch.KickJobs();
    // Waiting starts only after all jobs are scheduled, so they can run side by side. The
    // hand-over to the cloth happens here, on the calling thread.
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (!fences[i].IsEmpty())
            SyncFence(fences[i]);
        PassSkinnedVerticesToCloth(*renderers[i], *infos[i]);
        SkinMeshInfo::Release(infos[i]);
    }
}

void SkinnedMeshRenderer::UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& processed)
{
    GfxDevice* device = PeekGfxDevice();
    IPhysics* physics = GetIPhysics();
    for (SkinnedMeshRenderer* renderer : processed)
    {
        if (renderer == nullptr || renderer->m_CPUCopy.empty())
            continue;
        VertexBuffer* buffer = renderer->m_SkinnedVertexBuffer;
        // The copy must fit the buffer. Without a device or a large enough buffer the upload is
        // skipped, but the cloth's bounds are still taken below.
        if (device != nullptr && buffer != nullptr && renderer->m_SkinnedBufferBytes >= renderer->m_CPUCopy.size())
        {
            renderer->SyncSkinningJob();
            if (void* mapped = device->BeginBufferWrite(buffer, 0, 0))
            {
                std::memcpy(mapped, renderer->m_CPUCopy.data(), renderer->m_CPUCopy.size());
                device->EndBufferWrite(buffer, renderer->m_CPUCopy.size());
                // Raised only after the vertices were written; a failed mapping leaves the flag as
                // it was.
                renderer->m_DrawSkinned = true;
            }
        }
        Vector3f center, extents;
        if (physics == nullptr || renderer->m_Cloth == nullptr ||
            !physics->GetClothWorldBounds(*renderer->m_Cloth, center, extents))
            continue;
        // Into the root bone's position-and-rotation space, where the vertices are drawn.
        const Matrix4x4f worldToRoot = renderer->GetRootBoneTransform().GetWorldToLocalMatrixNoScale();
        const Vector3f localCenter = worldToRoot.MultiplyPoint3(center);
        Vector3f localExtents;
        // Absolute values make the rotated box enclose the original. For extents (1, 2, 3) turned
        // by 90 degrees about z, row 0 is (0, -1, 0) up to sign and gives 2, row 1 gives 1 and row
        // 2 gives 3.
        for (int row = 0; row < 3; ++row)
            localExtents[row] = std::fabs(worldToRoot.Get(row, 0)) * extents.x +
                                std::fabs(worldToRoot.Get(row, 1)) * extents.y +
                                std::fabs(worldToRoot.Get(row, 2)) * extents.z;
        // Replaces the stored bounds, which UpdateLocalAABB uses while the vertices are in the
        // root bone's space. The check that follows clears a box that is not finite.
        renderer->m_LocalBounds = AABB(localCenter, localExtents);
        renderer->CheckConsistency();
        renderer->m_BoundsPending = false;
        renderer->SetDirty();
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

void RegisterSkinnedMeshRendererClass()
{
    RegisterClass<SkinnedMeshRenderer>();
}
