/*
 * Keeps renderers in parallel arrays of nodes, bounds and visibility bytes, with a SceneHandle as
 * the shared index into the three. Removal fills the gap with the last node, so handles change,
 * and the moved renderer is reported through the installed callback. A busy count freezes the
 * layout while NotifyVisible and NotifyInvisible call into renderers; RemoveRenderer then queues,
 * and ApplyPendingRemovals has to be called once the count is back at zero. Bounds are refreshed
 * lazily through a dirty list that UpdateDirtyBounds drains.
 */
#include "Runtime/Camera/RendererScene.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Scene/Transform.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const char* const kInvalidSceneHandleError = "Invalid SceneHandle";

namespace
{
RendererScene* g_RendererScene = nullptr;
SceneHandleChangedFunction g_SceneHandleChanged = nullptr;

void InitializeRendererSceneCallback(void*)
{
    CreateRendererScene();
}

void CleanupRendererSceneCallback(void*)
{
    DestroyRendererScene();
}

const InitCleanupRegistration s_RendererSceneRegistration(&InitializeRendererSceneCallback,
                                                          &CleanupRendererSceneCallback, 0);
} // namespace

void SetSceneHandleChangedFunction(SceneHandleChangedFunction function)
{
    g_SceneHandleChanged = function;
}

RendererScene::RendererScene()
    : m_PendingRemovals(kMemDynamicArray), m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray),
      m_Visibility(kMemDynamicArray), m_DirtyList(kMemDynamicArray),
      m_IntermediateRenderers(TALVO_NEW(IntermediateRenderers, kMemRenderer)())
{
}

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    TALVO_DELETE(m_IntermediateRenderers, kMemRenderer);
}

// Refuses while the scene is busy, because a push_back could reallocate the arrays under a running
// walk. The caller then holds -1 and has to try again later.
SceneHandle RendererScene::TryAddRenderer(BaseRenderer& renderer)
{
    if (m_BusyCount != 0)
        return kInvalidSceneHandle;
    AABB bounds;
    renderer.GetWorldAABB(bounds);
    return AddRenderer(renderer, renderer.GetLayer(), bounds);
}

// The three arrays grow together, so the old size is the new index in each of them. The caller
// must make sure that the scene is not busy. A visibility of 0 lets the first frame in which the
// node is seen send BecameVisible.
SceneHandle RendererScene::AddRenderer(BaseRenderer& renderer, int32_t layer, const AABB& bounds)
{
    const SceneHandle handle = static_cast<SceneHandle>(m_Nodes.size());
    SceneNode node{};
    node.renderer = &renderer;
    node.layer = layer;
    node.scratchIndex = -1;
    node.rendererType = renderer.GetRendererType();
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
    {
        ErrorString(kInvalidSceneHandleError);
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (m_BusyCount != 0)
    {
        // Queued once; the node stays in place until the scene is no longer busy.
        if (!m_Nodes[handle].removalPending)
        {
            m_PendingRemovals.push_back(handle);
            m_Nodes[handle].removalPending = 1;
        }
        return renderer;
    }
    if (m_Nodes[handle].removalPending)
    {
        // Removed now: its queued entry goes.
        m_PendingRemovals.resize(
            std::remove(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) - m_PendingRemovals.begin());
    }
    return RemoveRendererNow(handle);
}

// Swap-remove: with nodes A, B, C and D, removing handle 1 puts D at 1 and shrinks the arrays to
// three. Removing the last node moves nothing. The handle must be in range, which both callers
// check.
BaseRenderer* RendererScene::RemoveRendererNow(SceneHandle handle)
{
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    const SceneHandle last = GetNodeCount() - 1;
    if (handle != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        SceneNode& moved = m_Nodes[handle];
        // The dirty list knows this node by its old index, which is about to fall out of range, so
        // the new index is added.
        if (moved.boundsDirty)
            m_DirtyList.push_back(handle);
        if (moved.removalPending)
        {
            // A queued removal follows its node, so it still removes that renderer.
            for (int32_t& pending : m_PendingRemovals)
            {
                if (pending == last)
                    pending = handle;
            }
        }
        else if (g_SceneHandleChanged != nullptr)
        {
            // A node with a queued removal takes the branch above instead, since its renderer may
            // already be gone and must not be called.
            g_SceneHandleChanged(*moved.renderer, handle);
        }
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
    return renderer;
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemovals.empty())
        return;
    // The queue is taken over first, so RemoveRendererNow finds it empty and has no entries to
    // relabel during the loop.
    dynamic_array<int32_t> removals(std::move(m_PendingRemovals));
    m_PendingRemovals = dynamic_array<int32_t>(kMemDynamicArray);
    // With 1 and 3 queued among four nodes, 3 goes first and then node 2 moves into 1. In the
    // opposite order node 3 would move into 1, and the entry 3 would point past the end.
    std::sort(removals.begin(), removals.end());
    // From the last to the first, so that no swap moves a node still to be removed.
    for (size_t i = removals.size(); i-- > 0;)
    {
        const SceneHandle handle = removals[i];
        if (handle < 0 || handle >= GetNodeCount())
        {
            ErrorString(kInvalidSceneHandleError);
            continue;
        }
        RemoveRendererNow(handle);
    }
}

void RendererScene::SetNodeBoundsDirty(SceneHandle handle)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    SceneNode& node = m_Nodes[handle];
    if (!node.boundsDirty)
    {
        m_DirtyList.push_back(handle);
        node.boundsDirty = 1;
    }
}

void RendererScene::SetNodeBounds(SceneHandle handle, const AABB& bounds)
{
    if (handle < 0 || handle >= GetNodeCount())
        return;
    m_Bounds[handle] = bounds;
    // The index may still be on the dirty list; with the flag cleared, UpdateDirtyBounds passes
    // over it and keeps these bounds.
    m_Nodes[handle].boundsDirty = 0;
}

void RendererScene::UpdateDirtyBounds()
{
    for (int32_t index : m_DirtyList)
    {
        // The list can hold stale or repeated indices, because removals and SetNodeBounds leave
        // entries behind. This test and the flag below sort them out: a second entry for a node
        // finds the flag already cleared.
        if (index < 0 || index >= GetNodeCount())
            continue;
        SceneNode& node = m_Nodes[index];
        if (!node.boundsDirty || node.removalPending || node.renderer == nullptr)
            continue;
        node.renderer->GetWorldAABB(m_Bounds[index]);
        node.boundsDirty = 0;
    }
    m_DirtyList.resize(0);
}

// A counter instead of a flag lets busy sections nest, so a true needs its matching false.
// Reaching zero does not apply the queued removals.
void RendererScene::SetBusy(bool busy)
{
    m_BusyCount += busy ? 1 : -1;
}

void RendererScene::NotifyVisible(const int32_t* staticIndices, int32_t staticCount, const int32_t* dynamicIndices,
                                  int32_t dynamicCount)
{
    const int32_t nodeCount = GetNodeCount();
    const int32_t staticNodes = GetStaticNodeCount();
    for (int32_t i = 0; i < staticCount; ++i)
    {
        if (staticIndices[i] >= 0 && staticIndices[i] < nodeCount)
            m_Visibility[staticIndices[i]] |= kVisibleThisFrame;
    }
    for (int32_t i = 0; i < dynamicCount; ++i)
    {
        // Dynamic indices count from the first dynamic node. The raw value is tested for
        // negatives, because adding the static count could hide one.
        const int32_t index = dynamicIndices[i] + staticNodes;
        if (dynamicIndices[i] >= 0 && index < nodeCount)
            m_Visibility[index] |= kVisibleThisFrame;
    }
    SetBusy(true);
    // Nodes cannot move while busy, so the count holds through the callbacks.
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        // The byte equals 1 when the node is seen now, was not seen in the previous frame and has
        // not been told yet. Sending makes it 5, so a second cull in the same frame stays silent.
        if (m_Visibility[i] != kVisibleThisFrame || m_Nodes[i].removalPending || m_Nodes[i].renderer == nullptr)
            continue;
        m_Nodes[i].renderer->BecameVisible();
        m_Visibility[i] |= kBecameVisibleSent;
    }
    SetBusy(false);
}

// A byte of exactly 2 means seen in the previous frame but not in this one. The shift then makes
// this frame's bit the previous frame's and drops the others: 5 and 3 become 2, 2 becomes 0. It
// therefore has to run once per frame, after that frame's NotifyVisible calls.
void RendererScene::NotifyInvisible()
{
    SetBusy(true);
    const int32_t nodeCount = GetNodeCount();
    for (int32_t i = 0; i < nodeCount; ++i)
    {
        if (m_Visibility[i] == kVisiblePreviousFrame && !m_Nodes[i].removalPending && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->BecameInvisible();
        m_Visibility[i] = static_cast<uint8_t>((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
    SetBusy(false);
}

bool RendererScene::IsRemovalPending(int32_t listIndex, int32_t nodeIndex) const
{
    if (listIndex != 0 && listIndex != 1)
        return false;
    const int32_t index = listIndex == 1 ? nodeIndex + GetStaticNodeCount() : nodeIndex;
    // An index out of range counts as leaving, which keeps the caller away from a node that no
    // longer exists.
    if (nodeIndex < 0 || index >= GetNodeCount())
        return true;
    return m_Nodes[index].removalPending != 0;
}

void RendererScene::ClearIntermediateRenderers()
{
    m_IntermediateRenderers->Clear(0);
}

const void* RendererScene::SampleProbeAnchor(Transform* anchor, AABB& bounds)
{
    if (anchor != nullptr)
        bounds.m_Center = anchor->GetPosition();
    return nullptr;
}

RendererScene* GetRendererScenePtr()
{
    return g_RendererScene;
}

// Dereferences without a test, so it is valid only between CreateRendererScene and
// DestroyRendererScene; GetRendererScenePtr gives null outside that span.
RendererScene& GetRendererScene()
{
    return *g_RendererScene;
}

void CreateRendererScene()
{
    if (g_RendererScene == nullptr)
        g_RendererScene = TALVO_NEW(RendererScene, kMemRenderer)();
}

void DestroyRendererScene()
{
    if (g_RendererScene == nullptr)
        return;
    TALVO_DELETE(g_RendererScene, kMemRenderer);
    g_RendererScene = nullptr;
}
