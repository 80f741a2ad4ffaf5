#pragma once

// The component base of everything that draws a game object (mesh, sprite and particle
// renderers derive from it): its materials, static-batching subsets, lightmap, shadow,
// probe and sorting settings. It keeps the renderer in the scene exactly while it is
// enabled and its game object is active (applied in one pass before each cull), marks its
// bounds dirty when its transform moves, and turns the culling result into
// "OnBecameVisible" and "OnBecameInvisible". Main thread only.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class LODGroup;
class ShaderPropertySheet;
namespace Talvo
{
class Material;
}
using Talvo::Material;

class Renderer : public Component, public BaseRenderer
{
    TALVO_OBJECT_CLASS(Renderer, Component, 25, true)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Renderer(MemoryLabel label, ObjectCreationMode mode, uint8_t rendererType = 0);
    ~Renderer() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // Object and component slots.
    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetAfterCreation() override;
    void SupportedMessagesChanged(int32_t mask) override;
    void Deactivate(int32_t mode) override;

    // The render-facing side.
    void BecameVisible() override;
    void BecameInvisible() override;
    int32_t GetLayer() const override;
    void UpdateTransformInfo() override;
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    Object* GetMaterial(int32_t index) const override;
    int32_t GetMaterialInstanceID(int32_t index) const final
    {
        return m_Materials[static_cast<size_t>(index)].GetInstanceID();
    }
    void PrefetchMaterialSlots() const final { __builtin_prefetch(m_Materials.data()); }
    int32_t GetSubsetIndex(int32_t index) const override;
    Transform* GetProbeAnchor() const override { return m_ProbeAnchor; }

    // Subclasses compute their local bounds here.
    virtual void UpdateLocalAABB() {}
    virtual void UpdateSceneMembership();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    // Enabling and scene membership -----------------------------------------------------
    bool IsActive() const;
    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled);
    bool GetSecondaryEnabled() const { return m_SecondaryEnabled != 0; }
    void SetSecondaryEnabled(bool enabled);
    SceneHandle GetSceneHandle() const { return m_SceneHandle; }
    void SetSceneHandle(SceneHandle handle) { m_SceneHandle = handle; }
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    bool IsOnPendingList() const { return m_OnList != nullptr; }
    // Each pending renderer's membership is brought up to date; all also takes the
    // renderers held over from earlier passes.
    static void ProcessPendingRenderers(bool all);
    void RefreshSceneNode();

    // Placement and bounds ------------------------------------------------------------------
    Transform& GetEffectiveTransform() const;
    // Bounds dirty; the node is queued for the scene's refresh once.
    void SetDirty();
    void SetTransformDirty() { m_TransformInfoDirty = 1; }

    // Materials and static batching ------------------------------------------------------------
    PPtr<Material> GetMaterialReference(int32_t index) const { return m_Materials[static_cast<size_t>(index)]; }
    // No bounds check: callers size the list first.
    void SetMaterial(int32_t index, PPtr<Material> material) { m_Materials[static_cast<size_t>(index)] = material; }
    void SetMaterialCount(int32_t count);
    // The renderer's own instance of a slot's material (made from the default material for
    // a slot at or past the count, which then grows).
    Material* GetInstantiatedMaterial(int32_t index, bool quiet);
    void SetSubsetIndex(int32_t index, int32_t value);
    void ResizeSubsetIndices();
    void ClearSubsetIndices();
    bool IsStaticBatched() const { return !m_SubsetIndices.empty(); }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void SetStaticBatchRoot(Transform* root) { m_StaticBatchRoot = root; }

    // Property block --------------------------------------------------------------------------
    ShaderPropertySheet* GetWritablePropertyBlock();
    void ClearPropertyBlock();

    // Sorting -----------------------------------------------------------------------------------
    int32_t GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int32_t id) { m_SortingLayerID = id; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }
    uint32_t GetSortingKey() const { return m_SortingKey; }
    static uint32_t ComputeSortingKey(int32_t layerValue, int32_t order);

    // LOD group membership, set by the group. The scene node carries the group's record
    // index and this renderer's level mask while it is in a group, 0 otherwise.
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group);
    void ApplyLODToSceneNode();

    bool IsVisible() const { return IsVisibleInScene(); }
    int32_t GetLightProbeUsage() const { return m_LightProbeUsage; }
    void SetLightProbeUsage(int32_t usage) { m_LightProbeUsage = usage; }

    // The identity transform statically batched renderers without a root are drawn in.
    static Transform* GetFallbackTransform();

    // An intrusive list of renderers; a renderer is on at most one.
    struct List
    {
        Renderer* first = nullptr;
        Renderer* last = nullptr;
        void Append(Renderer& renderer);
        void Remove(Renderer& renderer);
        // Moves every renderer of other to the end of this list.
        void AppendAll(List& other);
    };

private:
    // On the pending list when active, off any list when not.
    void LinkPending(bool active);

    SceneHandle m_SceneHandle = kInvalidSceneHandle;
    dynamic_array<PPtr<Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    PPtr<Transform> m_ProbeAnchor;
    LODGroup* m_LODGroup = nullptr;
    List* m_OnList = nullptr;
    Renderer* m_ListPrevious = nullptr;
    Renderer* m_ListNext = nullptr;
    uint8_t m_Enabled = 1;
    uint8_t m_SecondaryEnabled = 1;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayerValue = 0;
};

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kMetaHidden);
    m_Enabled = enabled ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    bool receiveShadows = m_ReceiveShadows != 0;
    transfer.Transfer(receiveShadows, "m_ReceiveShadows");
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kMetaBit23 | kMetaHidden);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kMetaBit23 | kMetaHidden);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kMetaBit23 | kMetaHidden);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kMetaBit23 | kMetaHidden);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kMetaHidden);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kMetaHidden);
    // Stored as a switch; every transfer leaves the usage at 0 or 1.
    bool useLightProbes = m_LightProbeUsage == 1;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    m_LightProbeUsage = useLightProbes ? 1 : 0;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaHidden);
    transfer.Align();
}
