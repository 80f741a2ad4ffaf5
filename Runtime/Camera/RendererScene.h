#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class BaseRenderer;
class IntermediateRenderers;
class Transform;

// A renderer's place in the scene: its node index, -1 when it is not in the scene.
typedef int32_t SceneHandle;
constexpr SceneHandle kInvalidSceneHandle = -1;

struct SceneNode
{
    BaseRenderer* renderer;
    int32_t layer;
    int32_t scratchIndex;
    uint16_t lodGroupManagerIndex;
    uint16_t lodGroupIndex;
    uint32_t lodMask;
    uint8_t wantsWillRenderObject;
    uint8_t boundsDirty;
    uint8_t removalPending;
    // The renderer's type (fixed when it is made), kept here so that walks over the
    // visible nodes sort them by type without reading the renderers themselves.
    uint8_t rendererType;
};

// Bits of a node's visibility byte.
enum SceneVisibilityBits : uint8_t
{
    kVisibleThisFrame = 1,
    kVisiblePreviousFrame = 2,
    kBecameVisibleSent = 4,
};

// What the scene tells the renderer component: its new handle after a swap-remove. The
// renderer component installs it; without it the renderer is not told.
typedef void (*SceneHandleChangedFunction)(BaseRenderer& renderer, SceneHandle handle);
void SetSceneHandleChangedFunction(SceneHandleChangedFunction function);

// One node for every renderer that is enabled and active, with its world bounds and its
// visibility. While the scene is busy (a walk that calls out to scripts) nodes never
// move: removals are queued on their nodes and applied afterwards.
class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    SceneHandle TryAddRenderer(BaseRenderer& renderer);
    SceneHandle AddRenderer(BaseRenderer& renderer, int32_t layer, const AABB& bounds);
    BaseRenderer* RemoveRenderer(SceneHandle handle);
    void ApplyPendingRemovals();
    // Puts the node's index on the dirty list once; the renderer's bounds are read again
    // before the next cull.
    void SetNodeBoundsDirty(SceneHandle handle);
    // The node's bounds as its renderer has just computed them; the node is clean.
    void SetNodeBounds(SceneHandle handle, const AABB& bounds);
    void UpdateDirtyBounds();
    void SetBusy(bool busy);
    bool IsBusy() const { return m_BusyCount != 0; }

    // The visible-index lists of one cull: absolute indices of the static nodes and
    // indices counted from the first dynamic node.
    void NotifyVisible(const int32_t* staticIndices, int32_t staticCount, const int32_t* dynamicIndices,
                       int32_t dynamicCount);
    void NotifyInvisible();
    // The intermediate renderers every camera sees; cleared (destroyed) once the frame's
    // cameras have rendered and when the scene goes.
    IntermediateRenderers& GetIntermediateRenderers() { return *m_IntermediateRenderers; }
    void ClearIntermediateRenderers();

    int32_t GetNodeCount() const { return static_cast<int32_t>(m_Nodes.size()); }
    int32_t GetStaticNodeCount() const { return 0; }
    int32_t GetDynamicNodeCount() const { return GetNodeCount() - GetStaticNodeCount(); }
    const SceneNode* GetStaticNodes() const { return m_Nodes.data(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticNodeCount(); }
    const AABB* GetStaticBounds() const { return m_Bounds.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticNodeCount(); }
    const void* GetOcclusionData() const { return nullptr; }
    SceneNode& GetNode(SceneHandle handle) { return m_Nodes[handle]; }
    const AABB& GetBounds(SceneHandle handle) const { return m_Bounds[handle]; }
    uint8_t GetVisibility(SceneHandle handle) const { return m_Visibility[handle]; }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }
    // Whether the renderer behind a render node (scene node list 0 or 1 and its index)
    // is leaving the scene: such a renderer may already be gone and is never called.
    // Nodes from elsewhere (list -1) answer false.
    bool IsRemovalPending(int32_t listIndex, int32_t nodeIndex) const;

    // The bounds' centre becomes the anchor's world position when there is an anchor;
    // no reflection probe exists, so the answer is always null.
    static const void* SampleProbeAnchor(Transform* anchor, AABB& bounds);

private:
    BaseRenderer* RemoveRendererNow(SceneHandle handle);

    dynamic_array<int32_t> m_PendingRemovals;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int32_t> m_DirtyList;
    int32_t m_BusyCount = 0;
    IntermediateRenderers* m_IntermediateRenderers;
};

// The one scene, made at start-up (order 0) and destroyed at shutdown.
RendererScene* GetRendererScenePtr();
RendererScene& GetRendererScene();
void CreateRendererScene();
void DestroyRendererScene();

extern const char* const kInvalidSceneHandleError;
