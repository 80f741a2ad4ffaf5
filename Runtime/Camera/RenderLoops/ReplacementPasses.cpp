/*
 * Draws a set of renderers either with a replacement shader chosen by tag (ReplacementPass) or
 * with shadow caster passes for depth (DepthPass). Both go through the same steps: a front end
 * creates the pass, a Prepare method filters renderer and material pairs into small records plus a
 * queue of render nodes, and Kick sorts the records and hands Execute to the graphics device.
 * Records hold indices into the pass's own queue, so queue and records must stay together until
 * Execute clears the queue. Prepare must come before Kick, and the front ends leave the pass alone
 * after Kick, which gives up their reference.
 */
#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Camera/RenderLoops/PassDrawHelpers.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
// Maps a renderer to its index in the pass's node queue, so that a renderer with several materials
// gets one node shared by several records. It lives only as long as one Prepare call.
typedef std::map<BaseRenderer*, uint32_t, std::less<BaseRenderer*>,
                 StlAllocator<std::pair<BaseRenderer* const, uint32_t>, kMemTempAlloc>>
    RendererNodeMap;

// View-space z of the bounds' centre: the third row of the world-to-camera matrix.
float ViewDepth(const Matrix4x4f& worldToCamera, const VisibleRenderer& node)
{
    const Vector3f c = node.worldAABB.GetCenter();
    return worldToCamera.Get(2, 0) * c.x + worldToCamera.Get(2, 1) * c.y + worldToCamera.Get(2, 2) * c.z +
           worldToCamera.Get(2, 3);
}

// Read while preparing and stored in the pass, since Execute runs later, when another camera may
// be current. Without a render manager or a current camera the identity is used, which makes view
// depth the plain world z.
Matrix4x4f CurrentWorldToCamera()
{
    const RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
}

// Looks the renderer up, adding its node the first time; UINT32_MAX when it adds none.
uint32_t FindOrAddNode(RenderNodeQueue& queue, RendererNodeMap& nodes, const VisibleRenderer& visible,
                       int32_t tagID)
{
    BaseRenderer* renderer = visible.renderer;
    const auto found = nodes.find(renderer);
    // A hit returns the index from an earlier material of the same renderer, so its node is
    // neither added nor filled in twice.
    if (found != nodes.end())
        return found->second;
    const int32_t index = renderer->AddAsRenderNode(queue, -1, -1, tagID);
    if (index < 0)
        return UINT32_MAX;
    // The visible set is the authority on where the renderer is this render.
    RenderNode& node = queue.GetNode(static_cast<size_t>(index));
    node.worldMatrix = visible.worldMatrix;
    node.transformType = visible.transformType;
    // Only a successful add is remembered. A renderer that returned a negative index is asked
    // again for its next material.
    nodes.emplace(renderer, static_cast<uint32_t>(index));
    return static_cast<uint32_t>(index);
}

// Records carry a material index, not a pointer, so the material is looked up again at draw time.
// An empty slot falls back to the default material, the same choice ReplacementPass::AddObject
// makes when it builds the key.
Talvo::Material* ResolveMaterial(const RenderNode& node, int32_t materialIndex)
{
    Object* object = node.renderer != nullptr ? node.renderer->GetMaterial(materialIndex) : nullptr;
    Talvo::Material* material = ObjectCast<Talvo::Material>(object);
    return material != nullptr ? material : Talvo::Material::GetDefaultMaterial();
}

// Out-of-range material indices give subset 0 instead of reading past the node's subset array,
// which has materialCount entries.
int32_t SubsetOf(const RenderNodeQueue& queue, const RenderNode& node, int32_t materialIndex)
{
    if (materialIndex < 0 || materialIndex >= node.materialCount)
        return 0;
    return queue.GetSubsetIndices(node)[materialIndex];
}

// The pointer serves as an identity in DepthPassState, to tell whether two records share material
// data. An index outside the node's materials gives null.
const void* MaterialDataOf(const RenderNodeQueue& queue, const RenderNode& node, int32_t materialIndex)
{
    if (materialIndex < 0 || materialIndex >= node.materialCount)
        return nullptr;
    return queue.GetMaterials(node)[materialIndex].sharedMaterialData;
}

// Returns raw memory with no constructor run; the front ends construct the pass in it with
// placement new. The label here has to match the one SortAndExecute passes to Release.
template <class Pass>
Pass* NewPass()
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(Pass), 16);
    return static_cast<Pass*>(memory);
}

// Sorts the records on this thread (sub-jobs may take parts), then lets the device run
// the drawing after the sort's fence.
template <class PassType, class Record, class Less>
void SortAndExecute(PassType& pass, dynamic_array<Record>& records, JobFence& fence, Less less)
{
    // The sort may still be running when this returns, so the records must not be changed or
    // resized from here on. The same fence is given to ExecuteAsync, which keeps drawing from
    // starting on half-sorted records.
    ParallelSortAsync(records.data(), records.data() + records.size(), less, fence);
    GetGfxDevice().ExecuteAsync(&PassType::Execute, &pass, fence);
    // The creator's reference; the pass was allocated under the job allocator's label.
    pass.Release(kMemTempJobAlloc);
}

// Orders by the renderer's sorting key first, then by the packed key, both ascending. Only when
// both are equal does the secondary order decide, and there the higher value draws first: of two
// otherwise equal records with orders 5 and 2, the one with 5 comes first.
struct ReplacementLess
{
    bool operator()(const ReplacementPassData& a, const ReplacementPassData& b) const
    {
        if (a.sortingKey != b.sortingKey)
            return a.sortingKey < b.sortingKey;
        if (a.key != b.key)
            return a.key < b.key;
        return a.secondaryOrder > b.secondaryOrder;
    }
};

// Depth records have no sorting key or secondary order, so only the packed key counts and records
// with equal keys have no defined order between them.
struct DepthLess
{
    bool operator()(const DepthPassData& a, const DepthPassData& b) const { return a.key < b.key; }
};
} // namespace

// Returns the index of the subshader to draw with, or a negative value, on which both AddObject
// methods drop the material. The index refers to the replacement shader when there is one and
// otherwise to the material's own shader, so the caller must store the matching shader beside it.
int32_t ChooseReplacementSubShader(const Shader* shader, const ShaderReplaceData& data, int32_t materialTagValue)
{
    if (data.shader == nullptr)
        return shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    // Without a tag there is nothing to match, so every material uses the replacement shader's
    // first subshader.
    if (data.tagID == -1)
        return 0;
    int32_t value = materialTagValue;
    // A value set on the material wins. Only when it has none (-1) is the tag read from the active
    // subshader of its own shader, and a shader lacking the tag is left out of the pass.
    if (value == -1)
    {
        const Vantrel::SubShader* active = shader != nullptr ? shader->GetActiveSubShader() : nullptr;
        if (active == nullptr)
            return -1;
        const auto tag = active->tags.find(data.tagID);
        if (tag == active->tags.end())
            return -1;
        value = tag->second;
    }
    return data.shader->GetSubShaderWithTagValue(data.tagID, value);
}

// Packs four fields, from most to least significant: 5 bits of subshader, 8 of static batch, 10 of
// depth, 5 of material, with the low 4 bits zero. Subshader 1, batch 3, depth 2.0 and material ID
// 6 give 0x08000000 + 0x00180000 + 0x00020000 + 0x30 = 0x081A0030.
uint32_t MakeReplacementSortKey(int32_t subShaderIndex, int32_t staticBatchMeshID, float depth,
                                int32_t materialInstanceID)
{
    // The masks let large values wrap: subshader 32 sorts like 0, and batch 257 like 1. That
    // affects order alone, because the records keep the full subshader index for drawing.
    const uint32_t subShader = (static_cast<uint32_t>(subShaderIndex) & 0x1Fu) << 27;
    const uint32_t batch = (static_cast<uint32_t>(staticBatchMeshID) & 0xFFu) << 19;
    // Keeps the float's sign, its exponent and the top mantissa bit, so depth is sorted in coarse
    // steps: 1.0 and 1.4 both give 0x1FC00, 1.5 gives 0x1FE00 and 2.0 gives 0x20000. The sign
    // lands in the top bit of the field, so negative depths sort after positive ones, and among
    // them larger magnitudes come later.
    const uint32_t depthBits = (FloatBitPattern(depth) >> 13) & 0x7FE00u;
    // The lowest bit of the ID is dropped before masking, so IDs 6 and 7 share the value 3, as
    // does 70. The field brings equal materials together but cannot tell all materials apart.
    const uint32_t material = ((static_cast<uint32_t>(materialInstanceID) >> 1) & 0x1Fu) << 4;
    return subShader | batch | depthBits | material;
}

// Decides whether DepthPass::Execute may keep the applied pass for the next record. Property
// blocks are compared by hash, and fades by LODFadesAgree rather than by plain equality.
bool DepthPassState::Equals(const DepthPassState& a, const DepthPassState& b)
{
    if (&a == &b)
        return true;
    if (a.materialData != b.materialData || a.shader != b.shader || a.subShaderIndex != b.subShaderIndex)
        return false;
    return LODFadesAgree(a.lodFade, b.lodFade) && a.propertyBlockHash == b.propertyBlockHash;
}

// ---- Replacement pass ------------------------------------------------------------------------

template <class Map>
void ReplacementPass::AddObject(Talvo::Material* material, int32_t materialIndex, const VisibleRenderer& node,
                                const ShaderReplaceData& data, Map& nodes, float depth)
{
    // An empty material slot is still drawn, with the default material and no tag value of its
    // own, so its subshader is picked through the default shader's tags.
    int32_t value = -1;
    if (material == nullptr)
        material = Talvo::Material::GetDefaultMaterial();
    else
        value = data.tagID >= 0 ? material->GetTag(data.tagID) : -1;
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int32_t subShader = ChooseReplacementSubShader(shader, data, value);
    if (subShader < 0)
        return;
    // The node is added only after a subshader has been found, so renderers with nothing to draw
    // take no space in the queue.
    const uint32_t nodeIndex = FindOrAddNode(m_Queue, nodes, node, data.tagID);
    if (nodeIndex == UINT32_MAX)
        return;
    ReplacementPassData record{};
    record.sortingKey = 0x80008000u;
    record.key = MakeReplacementSortKey(subShader, node.renderer->GetStaticBatchMeshID(), depth,
                                        material->GetInstanceID());
    record.nodeIndex = nodeIndex;
    record.subShaderIndex = subShader;
    record.shader = data.shader != nullptr ? data.shader : shader;
    record.materialIndex = materialIndex;
    record.sortingKey = node.renderer->m_SortingKey;
    record.secondaryOrder = node.renderer->GetSecondarySortOrder();
    record.lodFade = node.lodFade;
    m_Records.push_back(record);
}

// Makes one record per material of each visible renderer. The depth is computed once per renderer
// from the centre of its bounds, so its materials differ in the key only by subshader and
// material.
void ReplacementPass::PrepareFromVisibleNodes(const dynamic_array<VisibleRenderer>& nodes,
                                              const ShaderReplaceData& data)
{
    m_WorldToCamera = CurrentWorldToCamera();
    m_Records.reserve(nodes.size() / 4);
    RendererNodeMap map;
    for (const VisibleRenderer& node : nodes)
    {
        if (node.renderer == nullptr)
            continue;
        const float depth = ViewDepth(m_WorldToCamera, node);
        for (int32_t i = 0; i < node.renderer->GetMaterialCount(); ++i)
            AddObject(ObjectCast<Talvo::Material>(node.renderer->GetMaterial(i)), i, node, data, map, depth);
    }
}

// Here each object already names a single material, and its sortDistance is used as the depth
// instead of a value computed from the bounds.
void ReplacementPass::PrepareFromRenderObjects(const RenderObjectDataList& objects, const ShaderReplaceData& data)
{
    m_WorldToCamera = CurrentWorldToCamera();
    m_Records.reserve(objects.size() / 4);
    RendererNodeMap map;
    for (const RenderObjectData& object : objects)
    {
        if (object.node == nullptr || object.node->renderer == nullptr)
            continue;
        AddObject(ObjectCast<Talvo::Material>(object.node->renderer->GetMaterial(object.materialIndex)),
                  object.materialIndex, *object.node, data, map, object.sortDistance);
    }
}

void ReplacementPass::Kick(const ShaderPassContext& context)
{
    // The drawing happens after the caller has moved on and may have changed its context, so the
    // pass works from its own copy.
    m_Context.CopyFrom(context);
    SortAndExecute(*this, m_Records, m_Fence, ReplacementLess());
}

// Runs through the device once the sort's fence is done. Each record is drawn with every pass of
// its subshader before the next record starts, without batching: three records with two passes
// each make up to six draws.
void ReplacementPass::Execute(void* userData)
{
    ReplacementPass& pass = *static_cast<ReplacementPass*>(userData);
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch;
    batch.AttachRenderNodeQueue(&pass.m_Queue);
    device.SetViewMatrix(pass.m_WorldToCamera);
    for (const ReplacementPassData& record : pass.m_Records)
    {
        const RenderNode& node = pass.m_Queue.GetNode(record.nodeIndex);
        Talvo::Material* material = ResolveMaterial(node, record.materialIndex);
        const Vantrel::ParsedShader* parsed = record.shader != nullptr ? record.shader->GetParsedShader() : nullptr;
        // The index is checked against the shader's parsed subshaders before it is used, and a
        // record that no longer resolves is skipped without ending the pass.
        if (material == nullptr || parsed == nullptr || record.subShaderIndex < 0 ||
            static_cast<size_t>(record.subShaderIndex) >= parsed->subShaders.size())
            continue;
        ApplyLODFade(device, pass.m_Context, record.lodFade);
        // Set for every record, to true or false, because the device keeps the setting. An odd
        // number of negative scale axes mirrors the mesh and reverses its triangle winding, which
        // matters for culling.
        ApplyOddNegativeScale(device, (node.transformType & kTransformTypeOddNegativeScale) != 0);
        const Vantrel::SubShader& subShader = *parsed->subShaders[static_cast<size_t>(record.subShaderIndex)];
        for (int32_t j = 0; j < subShader.GetPassCount(); ++j)
        {
            PassBindings bindings;
            bindings.channels = material->SetPassWithShader(*subShader.GetPass(j), pass.m_Context, record.shader, j);
            if (HasChannelBindings(bindings.channels))
                batch.RenderNodeSingle(static_cast<int32_t>(record.nodeIndex),
                                       SubsetOf(pass.m_Queue, node, record.materialIndex), bindings);
        }
    }
    pass.m_Queue.Clear();
}

// ---- Depth pass ------------------------------------------------------------------------------

template <class Map>
void DepthPass::AddObject(Talvo::Material* material, int32_t materialIndex, const VisibleRenderer& node,
                          const ShaderReplaceData& data, Map& nodes, float depth)
{
    // Unlike the replacement pass, an empty material slot is dropped here, and so are materials
    // whose queue lies beyond the opaque range.
    if (material == nullptr || material->GetRenderQueue() > kLastOpaqueRenderQueue)
        return;
    Shader* own = material->GetShader();
    const int32_t value = data.tagID >= 0 ? material->GetTag(data.tagID) : -1;
    const int32_t subShader = ChooseReplacementSubShader(own, data, value);
    Shader* shader = data.shader != nullptr ? data.shader : own;
    if (subShader < 0 || shader == nullptr)
        return;
    int32_t passIndex = 0;
    // Depth is drawn with the shadow caster pass, so a subshader without one adds no record.
    // Execute looks the pass up again from the shader and subshader index stored in the record.
    if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
        return;
    const uint32_t nodeIndex = FindOrAddNode(m_Queue, nodes, node, data.tagID);
    if (nodeIndex == UINT32_MAX)
        return;
    DepthPassData record{};
    record.key = MakeReplacementSortKey(subShader, node.renderer->GetStaticBatchMeshID(), depth,
                                        material->GetInstanceID());
    record.nodeIndex = nodeIndex;
    record.subShaderIndex = subShader;
    record.shader = shader;
    record.materialIndex = materialIndex;
    record.lodFade = node.lodFade;
    m_Records.push_back(record);
}

void DepthPass::PrepareFromVisibleNodes(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data)
{
    m_WorldToCamera = CurrentWorldToCamera();
    m_Records.reserve(nodes.size() / 2);
    RendererNodeMap map;
    for (const VisibleRenderer& node : nodes)
    {
        // Shadows-only renderers are seen by shadow maps, never by depth.
        if (node.renderer == nullptr || node.renderer->GetCastShadows() == kShadowCastingShadowsOnly)
            continue;
        const float depth = ViewDepth(m_WorldToCamera, node);
        for (int32_t i = 0; i < node.renderer->GetMaterialCount(); ++i)
            AddObject(ObjectCast<Talvo::Material>(node.renderer->GetMaterial(i)), i, node, data, map, depth);
    }
}

// Applies the same shadows-only filter as the visible-node form, but takes one material and a
// ready sort distance from each object.
void DepthPass::PrepareFromRenderObjects(const RenderObjectDataList& objects, const ShaderReplaceData& data)
{
    m_WorldToCamera = CurrentWorldToCamera();
    m_Records.reserve(objects.size() / 2);
    RendererNodeMap map;
    for (const RenderObjectData& object : objects)
    {
        if (object.node == nullptr || object.node->renderer == nullptr ||
            object.node->renderer->GetCastShadows() == kShadowCastingShadowsOnly)
            continue;
        AddObject(ObjectCast<Talvo::Material>(object.node->renderer->GetMaterial(object.materialIndex)),
                  object.materialIndex, *object.node, data, map, object.sortDistance);
    }
}

void DepthPass::Kick(const ShaderPassContext& context)
{
    m_Context.CopyFrom(context);
    SortAndExecute(*this, m_Records, m_Fence, DepthLess());
}

// Walks the sorted records and applies a pass only when the state differs from the previous
// record's; records that agree are added to the running batch. Sorting by key is what tends to put
// such records next to each other.
void DepthPass::Execute(void* userData)
{
    DepthPass& pass = *static_cast<DepthPass*>(userData);
    GfxDevice& device = GetGfxDevice();
    BatchRenderer batch;
    batch.AttachRenderNodeQueue(&pass.m_Queue);
    device.SetViewMatrix(pass.m_WorldToCamera);

    DepthPassState previous;
    PassBindings bindings;
    // Stays false until a pass with channel bindings has been applied, and goes back to false on
    // each state change, so nodes are never added with bindings left over from another state.
    bool haveBindings = false;
    for (const DepthPassData& record : pass.m_Records)
    {
        const RenderNode& node = pass.m_Queue.GetNode(record.nodeIndex);
        DepthPassState state;
        state.lodFade = record.lodFade;
        state.materialData = MaterialDataOf(pass.m_Queue, node, record.materialIndex);
        state.shader = record.shader;
        state.subShaderIndex = record.subShaderIndex;
        state.propertyBlockHash = GetPropertyBlockHash(node.customProperties);
        // On a change the pending nodes are flushed first, since they belong to the pass still set
        // on the device. With equal state and batch breaking on, a node with static batch mesh ID
        // 0 also flushes, so it does not join the nodes before it.
        if (!DepthPassState::Equals(state, previous))
        {
            batch.Flush();
            previous = state;
            ApplyLODFade(device, pass.m_Context, record.lodFade);
            ApplyOddNegativeScale(device, (node.transformType & kTransformTypeOddNegativeScale) != 0);
            int32_t passIndex = 0;
            Vantrel::Pass* caster = record.shader->GetShadowCasterPass(record.subShaderIndex, passIndex);
            Talvo::Material* material = ResolveMaterial(node, record.materialIndex);
            // A fresh record per applied pass: draws batch only with the same one.
            bindings = PassBindings();
            haveBindings = false;
            if (caster != nullptr && material != nullptr)
            {
                bindings.channels = material->SetPassWithShader(*caster, pass.m_Context, record.shader, passIndex);
                bindings.flags = kPassFlagCanBatch;
                haveBindings = HasChannelBindings(bindings.channels);
            }
        }
        else if (pass.m_BreakBatches != 0 && node.renderer != nullptr && node.renderer->GetStaticBatchMeshID() == 0)
            batch.Flush();
        if (haveBindings)
            batch.AddNode(static_cast<int32_t>(record.nodeIndex), SubsetOf(pass.m_Queue, node, record.materialIndex),
                          bindings);
    }
    // The last batch has no following state change to flush it. This must come before the queue is
    // cleared, because the pending nodes are indices into that queue.
    batch.Flush();
    pass.m_Queue.Clear();
}

// ---- Front ends ------------------------------------------------------------------------------

void RenderVisibleWithReplacementID(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data,
                                    ShaderPassContext& context)
{
    ReplacementPass* pass = new (NewPass<ReplacementPass>()) ReplacementPass();
    pass->PrepareFromVisibleNodes(nodes, data);
    pass->Kick(context);
}

void RenderVisibleWithReplacement(const dynamic_array<VisibleRenderer>& nodes, Shader* shader, const char* tag,
                                  ShaderPassContext& context)
{
    ShaderReplaceData data;
    data.shader = shader;
    // A null or empty tag becomes -1, which makes ChooseReplacementSubShader take subshader 0 of
    // the replacement shader for every material.
    data.tagID = tag != nullptr && tag[0] != '\0' ? GetShaderTagID(tag) : -1;
    RenderVisibleWithReplacementID(nodes, data, context);
}

void RenderObjectsWithReplacementID(const RenderObjectDataList& objects, const ShaderReplaceData& data,
                                    ShaderPassContext& context)
{
    ReplacementPass* pass = new (NewPass<ReplacementPass>()) ReplacementPass();
    pass->PrepareFromRenderObjects(objects, data);
    pass->Kick(context);
}

void RenderVisibleDepth(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data,
                        bool breakBatches, ShaderPassContext& context)
{
    DepthPass* pass = new (NewPass<DepthPass>()) DepthPass(breakBatches);
    pass->PrepareFromVisibleNodes(nodes, data);
    pass->Kick(context);
}

void RenderObjectsDepth(const RenderObjectDataList& objects, const ShaderReplaceData& data, bool breakBatches,
                        ShaderPassContext& context)
{
    DepthPass* pass = new (NewPass<DepthPass>()) DepthPass(breakBatches);
    pass->PrepareFromRenderObjects(objects, data);
    pass->Kick(context);
}

// The render loops' forms.
void RenderObjectsDepth(RenderLoopContext& /*context*/, RenderObjectDataList& objects)
{
    // The shader state comes from the global context, which is dereferenced here, so it must be
    // set before a render loop calls this form.
    RenderObjectsDepth(objects, ShaderReplaceData(), false, *g_ShaderPassContext);
}

void RenderObjectsWithReplacement(RenderLoopContext& /*context*/, RenderObjectDataList& objects, Shader* shader,
                                  int32_t tagID)
{
    ShaderReplaceData data;
    data.shader = shader;
    data.tagID = tagID;
    RenderObjectsWithReplacementID(objects, data, *g_ShaderPassContext);
}
