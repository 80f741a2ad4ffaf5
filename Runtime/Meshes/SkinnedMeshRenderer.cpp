#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Simd/MatrixKernels.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"

const char* const SkinnedMeshRenderer::kBoneInfluencesMismatch = "Bone influences do not match bones.";
const char* const SkinnedMeshRenderer::kBonesBindposeMismatch = "Bones do not match bindpose.";
const char* const SkinnedMeshRenderer::kBlendShapeIndexOutOfBounds = "Array index (%d) is out of bounds (size=%d)";

namespace
{
// The list head: an empty list points to itself.
struct ListHead
{
    SkinnedMeshRenderer* first = nullptr;
    size_t count = 0;
};
ListHead g_Renderers;

// Requests for up to this many renderers stay on the stack.
constexpr size_t kStackRequestBytes = 1999;

int32_t QualityBonesPerVertex()
{
    return 4;
}
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(label, mode, kRendererType), m_Bones(label), m_BlendShapeWeights(label)
{
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    LeaveList();
    DeleteSkinnedVertexBuffer();
}

void SkinnedMeshRenderer::PrepareForDestroy()
{
    LeaveList();
    DeleteSkinnedVertexBuffer();
    Renderer::PrepareForDestroy();
}

void SkinnedMeshRenderer::AwakeAfterLoad(int32_t mode)
{
    Renderer::AwakeAfterLoad(mode);
    SetMesh(m_Mesh);
    JoinList();
}

void SkinnedMeshRenderer::JoinList()
{
    if (m_ListNext != nullptr)
        return;
    if (g_Renderers.first == nullptr)
    {
        m_ListNext = m_ListPrevious = this;
        g_Renderers.first = this;
    }
    else
    {
        SkinnedMeshRenderer* first = g_Renderers.first;
        SkinnedMeshRenderer* last = first->m_ListPrevious;
        last->m_ListNext = this;
        m_ListPrevious = last;
        m_ListNext = first;
        first->m_ListPrevious = this;
    }
    ++g_Renderers.count;
}

void SkinnedMeshRenderer::LeaveList()
{
    if (m_ListNext == nullptr)
        return;
    if (m_GeometryJobHandle != 0 && HasGfxDevice())
        GetGfxDevice().SyncAsyncJob(m_GeometryJobHandle);
    m_GeometryJobHandle = 0;
    if (m_ListNext == this)
        g_Renderers.first = nullptr;
    else
    {
        m_ListPrevious->m_ListNext = m_ListNext;
        m_ListNext->m_ListPrevious = m_ListPrevious;
        if (g_Renderers.first == this)
            g_Renderers.first = m_ListNext;
    }
    m_ListNext = m_ListPrevious = nullptr;
    --g_Renderers.count;
}

size_t SkinnedMeshRenderer::GetRegisteredCount()
{
    return g_Renderers.count;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    m_CachedMesh = mesh;
    SetDirty();
}

void SkinnedMeshRenderer::UpdateLocalAABB()
{
    m_LocalAABB = m_CachedMesh != nullptr ? m_CachedMesh->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

Transform& SkinnedMeshRenderer::GetRootBoneTransform() const
{
    // Only an object already loaded counts: skinning never loads.
    if (Object* root = FindObjectInMap(m_RootBone.GetInstanceID()))
        return *static_cast<Transform*>(root);
    return GetEffectiveTransform();
}

void SkinnedMeshRenderer::SetBlendShapeWeight(uint32_t index, float weight)
{
    const uint32_t channels =
        m_CachedMesh != nullptr ? static_cast<uint32_t>(m_CachedMesh->GetBlendShapeData().channels.size()) : 0;
    if (index >= channels)
    {
        ErrorStringObject(FormatString(kBlendShapeIndexOutOfBounds, static_cast<int>(index), static_cast<int>(channels)),
                          GetInstanceID());
        return;
    }
    if (m_BlendShapeWeights.size() < size_t(index) + 1)
        m_BlendShapeWeights.resize(channels, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(uint32_t index) const
{
    return index < m_BlendShapeWeights.size() ? m_BlendShapeWeights[index] : 0.0f;
}

bool SkinnedMeshRenderer::CalculateSkinMatrices(const Matrix4x4f& rootWorldToLocal, Matrix4x4f* out, size_t count)
{
    // Bone matrices of an animator's skeleton come from the animation module, which this
    // engine does not have: a renderer without bone transforms is not skinned.
    if (count < 1 || count > m_Bones.size() || m_CachedMesh == nullptr ||
        count > m_CachedMesh->GetBindPose().size())
        return false;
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
    MultiplyMatrixArrayWithBase4x4(&rootWorldToLocal, out, m_CachedMesh->GetBindPose().data(), out, count);
    return true;
}

bool SkinnedMeshRenderer::CreateCachedAnimatorBinding()
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return false;
    if (mesh->GetBoneNameHashes().size() != mesh->GetBindPose().size())
    {
        ErrorStringObject(kBonesBindposeMismatch, mesh->GetInstanceID());
        return false;
    }
    // The skeleton and its pose come from the animation module, which this engine does
    // not have: the renderer stays unbound.
    return false;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(int32_t flags, JobBatchDispatcher*)
{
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
        if (!mesh->VerifyBoneIndices(boneCount))
        {
            ErrorStringObject(kBoneInfluencesMismatch, GetInstanceID());
            return nullptr;
        }
        // Influences that do not cover every vertex would be read past their end.
        if (mesh->GetSkin().size() < vertexCount || mesh->GetSkin().empty())
            boneCount = 0;
        else if (m_Bones.empty() && !CreateCachedAnimatorBinding())
            boneCount = 0;
    }
    if (boneCount < 1)
        boneCount = 0;
    const bool skinned = boneCount > 0;
    // Device skinning needs the device's pose buffer, which no device here makes.
    const bool gpu = (flags & kPrepareAllowGPU) != 0 && active == 0 && skinned && m_GPUPoseBuffer != nullptr;

    m_SourceChannelMask = vertices.GetChannelMask();
    SkinMeshInfo* info = SkinMeshInfo::Create(boneCount, active);
    info->boneCount = boneCount;
    info->activeBlendShapes = active;
    info->vertexCount = static_cast<int32_t>(vertexCount);
    info->gpuSkinning = gpu;

    if (skinned)
    {
        const int32_t setting = m_BonesPerVertex != 0 ? m_BonesPerVertex : QualityBonesPerVertex();
        info->bonesPerVertex = setting == 1 || setting == 2 ? setting : 4;
        info->influences = mesh->GetBoneWeights(info->bonesPerVertex);
        Transform& root = GetRootBoneTransform();
        Matrix4x4f rootWorldToLocal;
        rootWorldToLocal.SetTRInverse(root.GetPosition(), root.GetRotation());
        if (!CalculateSkinMatrices(rootWorldToLocal, info->skinMatrices, static_cast<size_t>(boneCount)))
        {
            SkinMeshInfo::Release(info);
            return nullptr;
        }
    }
    else
    {
        info->skinMatrices = nullptr;
        info->influences = nullptr;
    }
    if (active > 0)
    {
        std::copy(m_BlendShapeWeights.begin(), m_BlendShapeWeights.begin() + active, info->blendWeights);
        info->blendShapes = &shapes;
    }

    const StreamInfo& stream = vertices.GetStream(0);
    info->input = vertices.GetDataPtr() != nullptr ? vertices.GetDataPtr() + stream.offset : nullptr;
    info->inStride = info->outStride = stream.stride;
    if ((flags & kPrepareKeepVertexBuffer) == 0)
        EnsureSkinnedVertexBuffer(vertexCount * stream.stride, gpu);
    if (gpu)
        return info;

    const ChannelInfo& normal = vertices.GetChannel(kVertexChannelNormal);
    const ChannelInfo& tangent = vertices.GetChannel(kVertexChannelTangent);
    // Only stream 0 is deformed: channels elsewhere are drawn from the mesh's own buffers.
    info->hasNormals = normal.dimension != 0 && normal.stream == 0;
    info->hasTangents = tangent.dimension != 0 && tangent.stream == 0;
    info->normalOffset = normal.offset;
    info->tangentOffset = tangent.offset;
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinForFrame(int32_t flags, JobBatchDispatcher* batch)
{
    SkinMeshInfo* info = PrepareSkin(flags, batch);
    if (info != nullptr && info->gpuSkinning && m_CachedMesh != nullptr)
        info->gpuWeightSource = m_CachedMesh->GetSkinBuffer(info->bonesPerVertex);
    return info;
}

void SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(uint32_t bytes, bool gpu)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_SkinnedVertexBuffer == nullptr)
    {
        m_SkinnedVertexBuffer = device.CreateVertexBuffer();
        m_SkinnedBufferBytes = 0;
        m_SkinnedBufferMode = -1;
        if (m_SkinnedVertexBuffer == nullptr)
            return;
    }
    const int32_t mode = gpu ? 3 : (device.GetRenderer() == 0 ? 2 : 1);
    if (mode != m_SkinnedBufferMode || bytes != m_SkinnedBufferBytes)
    {
        device.UpdateBuffer(m_SkinnedVertexBuffer, mode, 0, bytes, nullptr, 0);
        m_SkinnedBufferMode = mode;
        m_SkinnedBufferBytes = bytes;
    }
}

void SkinnedMeshRenderer::DeleteSkinnedVertexBuffer()
{
    if (m_SkinnedVertexBuffer != nullptr && HasGfxDevice())
        GetGfxDevice().DeleteBuffer(m_SkinnedVertexBuffer);
    m_SkinnedVertexBuffer = nullptr;
    m_SkinnedBufferBytes = 0;
    m_SkinnedBufferMode = -1;
}

void SkinnedMeshRenderer::DispatchSkinning(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool,
                                           GfxDevice& device, GeometryJobRequest* requests, int32_t& requestCount)
{
    // The previous frame's job finishes writing (and its buffer is unmapped) first, so one
    // buffer is never written by two jobs.
    if (renderer.m_GeometryJobHandle != 0)
    {
        device.SyncAsyncJob(renderer.m_GeometryJobHandle);
        renderer.m_GeometryJobHandle = 0;
    }
    if (info->gpuSkinning || renderer.m_SkinnedVertexBuffer == nullptr || renderer.m_SkinnedBufferBytes == 0)
    {
        SkinMeshInfo::Release(info);
        return;
    }
    // The job reads the mesh's vertices through a reference of its own.
    if (info->meshData == nullptr && renderer.m_CachedMesh != nullptr)
        info->meshData = renderer.m_CachedMesh->AcquireSharedMeshData();
    renderer.m_GeometryJobHandle = device.CreateAsyncJobHandle();
    GeometryJobRequest& request = *new (&requests[requestCount++]) GeometryJobRequest{};
    request.handle = renderer.m_GeometryJobHandle;
    request.output = &info->mapped;
    request.vertexBuffer = renderer.m_SkinnedVertexBuffer;
    request.vertexOffset = 0;
    request.vertexSize = static_cast<int32_t>(renderer.m_SkinnedBufferBytes);
}

void SkinnedMeshRenderer::UpdateSkinnedMeshes(int32_t kind, dynamic_array<SkinnedMeshRenderer*>* processed)
{
    // No renderer feeds a cloth on this platform: the cloth kind has nothing to take.
    if (kind != 1 || g_Renderers.first == nullptr || !HasGfxDevice())
        return;
    const size_t n = g_Renderers.count;
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    dynamic_array<SkinMeshInfo*> infos(kMemTempAlloc);
    renderers.reserve(n);
    infos.reserve(n);
    JobBatchDispatcher batch;
    SkinnedMeshRenderer* renderer = g_Renderers.first;
    SkinMeshInfo* lastGPU = nullptr;
    do
    {
        if (SkinMeshInfo* info = renderer->PrepareSkinForFrame(kPrepareAllowGPU, &batch))
        {
            info->freeAfterSkinning = true;
            renderers.push_back(renderer);
            infos.push_back(info);
            if (info->gpuSkinning)
                lastGPU = info;
        }
        renderer = renderer->m_ListNext;
    } while (renderer != g_Renderers.first);
    batch.KickJobs();
    if (renderers.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    const size_t requestBytes = renderers.size() * sizeof(GeometryJobRequest) + 15;
    alignas(16) uint8_t stack[kStackRequestBytes];
    dynamic_array<GeometryJobRequest> heap(kMemTempAlloc);
    GeometryJobRequest* requests = reinterpret_cast<GeometryJobRequest*>(stack);
    if (requestBytes > kStackRequestBytes)
    {
        heap.resize(renderers.size());
        requests = heap.data();
    }
    int32_t requestCount = 0;
    for (size_t i = 0; i < renderers.size(); ++i)
        DispatchSkinning(*renderers[i], infos[i], infos[i] == lastGPU, device, requests, requestCount);
    device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, requests, requestCount);
    if (processed != nullptr)
        *processed = renderers;
}

void RegisterSkinnedMeshRendererClass()
{
    RegisterClass<SkinnedMeshRenderer>();
}
