/*
 * Keeps each renderer component's scene node in step with its enabled state, game object, bounds,
 * layer and LOD group. Leaving the scene is immediate, while joining goes through the g_Pending
 * list, which ProcessPendingRenderers drains by calling UpdateSceneMembership. That call adds the
 * node and then fills it in. Changes made while the renderer is in the scene are written to its
 * node or mark the node's bounds dirty. The lists and the fallback transform are file-wide state,
 * set up and dropped by the static class functions.
 */
#include "Runtime/Camera/Renderer.h"

#include "Runtime/Camera/Culling/LODGroup.h"
#include "Runtime/Camera/RendererAnimationBinding.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
constexpr int32_t kVisibilityMessagesBit = 16;

// Renderers whose scene membership must be settled before the next cull, and those that
// queued themselves again during a pass.
Renderer::List g_Pending;
Renderer::List g_HeldOver;

// Not owned here. Both are null until PostInitializeClass has run and again after CleanupClass.
GameObject* g_FallbackGameObject = nullptr;
Transform* g_FallbackTransform = nullptr;

void TransformChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    // Two flags are needed: this one makes UpdateTransformInfo recompute the matrix, while
    // SetDirty covers the bounds and the scene node.
    renderer.SetTransformDirty();
    renderer.SetDirty();
}

void LayersChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    Renderer& renderer = *static_cast<Renderer*>(receiver);
    // A renderer outside the scene needs nothing here, because RefreshSceneNode reads the layer
    // when it joins.
    if (renderer.IsInScene())
        GetRendererScene().GetNode(renderer.GetSceneHandle()).layer = renderer.GetLayer();
}

void TellSceneHandle(BaseRenderer& renderer, SceneHandle handle)
{
    // Only renderer components join the scene through this class; bare render records of
    // other owners keep no handle.
    if (Renderer* component = dynamic_cast<Renderer*>(&renderer))
        component->SetSceneHandle(handle);
}
} // namespace

Renderer::Renderer(MemoryLabel label, ObjectCreationMode mode, uint8_t rendererType)
    : Component(label, mode), BaseRenderer(rendererType), m_Materials(label), m_SubsetIndices(label)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = 1;
}

// List and scene membership are not undone here, so PrepareForDestroy or Deactivate must have run
// before. The LOD removal repeats the one in PrepareForDestroy for a renderer that still has a
// group set.
Renderer::~Renderer()
{
    if (m_LODGroup != nullptr)
        RemoveRendererFromLODList(*m_LODGroup, *this);
    ClearPropertyBlock();
}

void Renderer::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &TransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &LayersChangedHandler, 0);
    SetSceneHandleChangedFunction(&TellSceneHandle);
    RegisterRendererAnimationBindings();
}

void Renderer::PostInitializeClass()
{
    // The placement of statically batched renderers whose root is gone: an identity pose
    // nobody sees or saves.
    g_FallbackGameObject =
        static_cast<GameObject*>(CreateObjectOfClass(kClassIDGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    g_FallbackTransform =
        static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (g_FallbackGameObject == nullptr || g_FallbackTransform == nullptr)
        return;
    g_FallbackGameObject->Reset();
    g_FallbackTransform->Reset();
    g_FallbackGameObject->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    g_FallbackTransform->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    g_FallbackGameObject->AppendComponentNoNotify(g_FallbackTransform);
    g_FallbackGameObject->SetHideFlags(61);
}

void Renderer::CleanupClass()
{
    SetSceneHandleChangedFunction(nullptr);
    CleanupRendererAnimationBindings();
    // Forgotten, not destroyed: the object model's shutdown frees every object.
    g_FallbackGameObject = nullptr;
    g_FallbackTransform = nullptr;
    // Going through Remove also clears each renderer's own links, so a later Deactivate or
    // PrepareForDestroy does not find it on a list.
    while (g_Pending.first != nullptr)
        g_Pending.Remove(*g_Pending.first);
    while (g_HeldOver.first != nullptr)
        g_HeldOver.Remove(*g_HeldOver.first);
}

Transform* Renderer::GetFallbackTransform()
{
    return g_FallbackTransform;
}

// Pending list -----------------------------------------------------------------------------

void Renderer::List::Append(Renderer& renderer)
{
    // The renderer must be off every list, since its old links are overwritten without being
    // unhooked.
    renderer.m_OnList = this;
    renderer.m_ListPrevious = last;
    renderer.m_ListNext = nullptr;
    if (last != nullptr)
        last->m_ListNext = &renderer;
    else
        first = &renderer;
    last = &renderer;
}

void Renderer::List::Remove(Renderer& renderer)
{
    // Without this test, removing a renderer that sits on another list could overwrite this list's
    // first and last.
    if (renderer.m_OnList != this)
        return;
    if (renderer.m_ListPrevious != nullptr)
        renderer.m_ListPrevious->m_ListNext = renderer.m_ListNext;
    else
        first = renderer.m_ListNext;
    if (renderer.m_ListNext != nullptr)
        renderer.m_ListNext->m_ListPrevious = renderer.m_ListPrevious;
    else
        last = renderer.m_ListPrevious;
    renderer.m_OnList = nullptr;
    renderer.m_ListPrevious = renderer.m_ListNext = nullptr;
}

// Order is kept. Renderers move one at a time because each one's m_OnList has to name its new
// list. The two lists must differ, or the loop would never run out.
void Renderer::List::AppendAll(List& other)
{
    while (other.first != nullptr)
    {
        Renderer& renderer = *other.first;
        other.Remove(renderer);
        Append(renderer);
    }
}

void Renderer::LinkPending(bool active)
{
    // IsOnPendingList is true for any list, so a renderer that is held over or still waiting in
    // the current pass is not queued a second time.
    if (IsOnPendingList() == active)
        return;
    if (active)
        g_Pending.Append(*this);
    else
        m_OnList->Remove(*this);
}

// A renderer that queues itself again during its own update ends up on g_HeldOver and waits for a
// call with all set. If B is pending and A is held over, a call with false updates B alone, and
// one with true updates B, then A.
void Renderer::ProcessPendingRenderers(bool all)
{
    if (all)
        g_Pending.AppendAll(g_HeldOver);
    // This pass works on the list as it stands; what queues itself meanwhile is held over.
    List work;
    work.AppendAll(g_Pending);
    while (work.first != nullptr)
    {
        Renderer& renderer = *work.first;
        // Taken off before the update, so the renderer can queue itself again. The loop rereads
        // work.first each time, so others may leave the list during an update.
        work.Remove(renderer);
        renderer.UpdateSceneMembership();
    }
    g_HeldOver.AppendAll(g_Pending);
}

// Enabling and scene membership ---------------------------------------------------------------

bool Renderer::IsActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return m_Enabled != 0 && m_SecondaryEnabled != 0 && gameObject != nullptr && gameObject->IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled ? 1 : 0;
    // Passing the secondary switch its present value reruns the membership check below with the
    // new m_Enabled.
    SetSecondaryEnabled(m_SecondaryEnabled != 0);
}

void Renderer::SetSecondaryEnabled(bool enabled)
{
    m_SecondaryEnabled = enabled ? 1 : 0;
    const bool active = IsActive();
    // A renderer disabled while still waiting to join returns here and stays queued;
    // UpdateSceneMembership then finds it inactive and adds nothing.
    if (IsInScene() == active)
        return;
    if (!active)
    {
        RemoveFromScene();
        if (m_OnList != nullptr)
            m_OnList->Remove(*this);
        InvokeEvent(1);
    }
    else if (!IsOnPendingList())
    {
        // Joining waits for the next pass, so several switches before a cull cost one scene
        // update.
        g_Pending.Append(*this);
    }
}

void Renderer::UpdateSceneMembership()
{
    if (!IsActive())
    {
        RemoveFromScene();
        return;
    }
    AddToScene();
    RefreshSceneNode();
}

void Renderer::AddToScene()
{
    RendererScene* scene = GetRendererScenePtr();
    // The handle test keeps a renderer from being added twice. The result may still be invalid,
    // which is why RefreshSceneNode checks again.
    if (m_SceneHandle == kInvalidSceneHandle && scene != nullptr)
        m_SceneHandle = scene->TryAddRenderer(*this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == kInvalidSceneHandle)
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    // The handle is dropped before the callbacks below, so code they reach already sees the
    // renderer as out of the scene.
    m_SceneHandle = kInvalidSceneHandle;
    // No later culling result will cover a removed node, so a visible renderer is told here.
    if (IsVisibleInScene())
        BecameInvisible();
}

void Renderer::RefreshSceneNode()
{
    RendererScene* scene = GetRendererScenePtr();
    if (!IsInScene() || scene == nullptr)
        return;
    AABB bounds;
    GetWorldAABB(bounds);
    scene->SetNodeBounds(m_SceneHandle, bounds);
    SceneNode& node = scene->GetNode(m_SceneHandle);
    GameObject* gameObject = GetGameObjectPtr();
    // Read afresh on joining, because SupportedMessagesChanged updates the node only while the
    // renderer is in the scene.
    node.wantsWillRenderObject =
        gameObject != nullptr && (gameObject->GetSupportedMessages() & kVisibilityMessagesBit) != 0 ? 1 : 0;
    node.layer = GetLayer();
    ApplyLODToSceneNode();
}

void Renderer::SetLODGroup(LODGroup* group)
{
    m_LODGroup = group;
    // Outside the scene this writes nothing; the stored group is applied when RefreshSceneNode
    // runs.
    ApplyLODToSceneNode();
}

void Renderer::ApplyLODToSceneNode()
{
    RendererScene* scene = GetRendererScenePtr();
    if (!IsInScene() || scene == nullptr)
        return;
    SceneNode& node = scene->GetNode(m_SceneHandle);
    // Outside any group (or in a group that owns no record): record 0, shown always.
    RendererLODMask lod;
    if (m_LODGroup != nullptr)
        lod = CalculateRendererLODMask(*m_LODGroup, *this);
    const LODGroupManager* manager = GetLODGroupManager();
    // A record index without a mask, or without a manager to give the slot, counts as no group.
    // Index 3 with mask 0 therefore ends as the default record. Past this line a positive index
    // implies a manager, which the next statement relies on.
    if (lod.recordIndex <= 0 || lod.mask == 0 || manager == nullptr)
        lod = RendererLODMask();
    node.lodGroupManagerIndex = lod.recordIndex > 0 ? static_cast<uint16_t>(manager->GetSlot()) : 0;
    node.lodGroupIndex = static_cast<uint16_t>(lod.recordIndex);
    node.lodMask = lod.mask;
}

void Renderer::SupportedMessagesChanged(int32_t mask)
{
    if (RendererScene* scene = GetRendererScenePtr(); scene != nullptr && IsInScene())
        scene->GetNode(m_SceneHandle).wantsWillRenderObject = (mask & kVisibilityMessagesBit) != 0 ? 1 : 0;
}

// Object slots -------------------------------------------------------------------------------

void Renderer::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    if ((mode & 1) == 0)
        SetSecondaryEnabled(m_SecondaryEnabled != 0);
    if ((mode & (0x1 | 0x4 | 0x8)) != 0)
    {
        const TagManager* tags = GetTagManager();
        // The stored ID is turned into the layer's current value, or 0 without a tag manager. It
        // must precede the sorting key below, which is built from it.
        m_SortingLayerValue = static_cast<int16_t>(
            tags != nullptr ? tags->SortingLayerValueFromUniqueID(static_cast<uint32_t>(m_SortingLayerID)) : 0);
    }
    GameObject* gameObject = GetGameObjectPtr();
    // Unlike SetSecondaryEnabled, this also queues a renderer already in the scene, so newly
    // loaded data reaches its node through RefreshSceneNode.
    LinkPending(gameObject != nullptr && gameObject->IsActive() && IsActive());
    m_SortingKey = ComputeSortingKey(m_SortingLayerValue, m_SortingOrder);
}

uint32_t Renderer::ComputeSortingKey(int32_t layerValue, int32_t order)
{
    // Adding 0x8000 shifts the signed 16-bit range to start at 0, so unsigned comparison of keys
    // sorts by layer, then by order. Layer -1 with order 5 gives 0x7FFF and 0x8005, so the key is
    // 0x7FFF8005, below the 0x80008000 of layer 0, order 0.
    const uint32_t high = static_cast<uint32_t>(layerValue + 0x8000) & 0xFFFFu;
    const uint32_t low = static_cast<uint32_t>(order + 0x8000) & 0xFFFFu;
    return (high << 16) | low;
}

void Renderer::Deactivate(int32_t mode)
{
    RemoveFromScene();
    if (m_OnList != nullptr)
        m_OnList->Remove(*this);
}

void Renderer::PrepareForDestroy()
{
    if (m_LODGroup != nullptr)
        RemoveRendererFromLODList(*m_LODGroup, *this);
    if (m_OnList != nullptr)
        m_OnList->Remove(*this);
    // Leaving the scene may send OnBecameInvisible through the game object, so it comes before the
    // base class's teardown.
    RemoveFromScene();
    Component::PrepareForDestroy();
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    // Stored subset indices may differ in number from the stored materials; this evens them out.
    ResizeSubsetIndices();
}

void Renderer::ResetAfterCreation()
{
    SetMaterialCount(1);
}

// Visibility ---------------------------------------------------------------------------------

void Renderer::BecameVisible()
{
    BaseRenderer::BecameVisible();
    InvokeEvent(0);
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(kOnBecameVisible);
}

void Renderer::BecameInvisible()
{
    BaseRenderer::BecameInvisible();
    // The message goes out before event 1 here, while BecameVisible raises event 0 before its
    // message.
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessage(kOnBecameInvisible);
    InvokeEvent(1);
}

int32_t Renderer::GetLayer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
}

// Placement and bounds ----------------------------------------------------------------------

Transform& Renderer::GetEffectiveTransform() const
{
    // Having subset indices is what marks a renderer as batched, so filling or clearing that list
    // also changes which transform places it.
    if (IsStaticBatched())
    {
        if (Transform* root = m_StaticBatchRoot)
            return *root;
        // Needs PostInitializeClass to have made the fallback.
        return *g_FallbackTransform;
    }
    return *static_cast<Transform*>(GetGameObject().GetTransform());
}

void Renderer::UpdateTransformInfo()
{
    Transform& transform = GetEffectiveTransform();
    if (m_TransformInfoDirty)
        m_TransformType = transform.CalculateLocalToWorldMatrix(m_WorldMatrix);
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // Computed on every call, after matrix and local bounds, since either may just have changed.
    m_WorldAABB = TransformAABB(m_LocalAABB, m_WorldMatrix);
}

void Renderer::SetDirty()
{
    m_BoundsDirty = 1;
    // Outside the scene the flag alone is enough, because joining sets the node's bounds.
    if (RendererScene* scene = GetRendererScenePtr(); scene != nullptr && IsInScene())
        scene->SetNodeBoundsDirty(m_SceneHandle);
}

// Materials and static batching ---------------------------------------------------------------

Object* Renderer::GetMaterial(int32_t index) const
{
    return m_Materials[static_cast<size_t>(index)];
}

void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0 || count == GetMaterialCount())
        return;
    m_Materials.resize(static_cast<size_t>(count));
    // Keeps a batched renderer's indices as long as its materials. It returns early for an
    // unbatched one, hence the separate SetDirty.
    ResizeSubsetIndices();
    SetDirty();
}

Material* Renderer::GetInstantiatedMaterial(int32_t index, bool quiet)
{
    if (index < 0)
        return nullptr;
    Material* source =
        index < GetMaterialCount() ? static_cast<Material*>(m_Materials[static_cast<size_t>(index)]) : nullptr;
    Material* instance = Material::GetInstantiatedMaterial(source, *this);
    if (instance == nullptr)
        return nullptr;
    // The slot already holds this renderer's own instance, so nothing is written.
    if (index < GetMaterialCount() && instance == source)
        return instance;
    // With 2 materials and index 4 the list grows to 5, and only slot 4 receives the instance.
    if (index >= GetMaterialCount())
        SetMaterialCount(index + 1);
    m_Materials[static_cast<size_t>(index)] = instance;
    return instance;
}

int32_t Renderer::GetSubsetIndex(int32_t index) const
{
    // A list shorter than the materials (stored data not yet checked) maps the rest to themselves.
    if (index < 0 || static_cast<size_t>(index) >= m_SubsetIndices.size())
        return index;
    return static_cast<int32_t>(m_SubsetIndices[static_cast<size_t>(index)]);
}

void Renderer::SetSubsetIndex(int32_t index, int32_t value)
{
    // The first call fills in the identity mapping: with 3 materials, setting index 1 to 7 gives
    // 0, 7, 2. An index out of range writes no value, but the fill has still happened.
    if (m_SubsetIndices.empty())
    {
        for (int32_t i = 0; i < GetMaterialCount(); ++i)
            m_SubsetIndices.push_back(static_cast<uint32_t>(i));
    }
    if (index >= 0 && static_cast<size_t>(index) < m_SubsetIndices.size())
        m_SubsetIndices[static_cast<size_t>(index)] = static_cast<uint32_t>(value);
    SetDirty();
}

void Renderer::ResizeSubsetIndices()
{
    const size_t count = static_cast<size_t>(GetMaterialCount());
    // An empty list stays empty, so a change of material count never turns batching on.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == count)
        return;
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize(count);
    // New entries map to themselves: indices 4, 5 grown to four materials become 4, 5, 2, 3. When
    // shrinking, the loop does not run.
    for (size_t i = old; i < count; ++i)
        m_SubsetIndices[i] = static_cast<uint32_t>(i);
    SetDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear();
    m_SubsetIndices.shrink_to_fit();
    SetDirty();
}

// Property block ----------------------------------------------------------------------------

ShaderPropertySheet* Renderer::GetWritablePropertyBlock()
{
    ShaderPropertySheet* block = static_cast<ShaderPropertySheet*>(m_CustomProperties);
    if (block == nullptr)
    {
        m_CustomProperties = TALVO_NEW(ShaderPropertySheet, kMemShader)(GetMemoryLabel());
        return static_cast<ShaderPropertySheet*>(m_CustomProperties);
    }
    // A count of 1 means this renderer alone holds the block. Callers should ask again before each
    // round of writes instead of keeping the pointer, since the block may have become shared.
    if (block->GetRefCount() == 1)
        return block;
    // Shared with a frame being drawn: write into a copy of our own.
    ShaderPropertySheet* copy = TALVO_NEW(ShaderPropertySheet, kMemShader)(GetMemoryLabel(), *block);
    // Released only after the copy is made, because the copy reads from it.
    block->Release(kMemShader);
    m_CustomProperties = copy;
    return copy;
}

void Renderer::ClearPropertyBlock()
{
    // Gives up this renderer's reference only; a block shared with a frame lives on until that
    // reference goes too.
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release(kMemShader);
    m_CustomProperties = nullptr;
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Renderer)
