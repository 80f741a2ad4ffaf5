#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class BaseRenderer;
class Object;
class SphericalHarmonicsL2;
class RenderNodeQueue;
class ThreadSharedObject;
class Transform;
struct VertexChannelBindings;
struct BatchRenderingInstances;

// One material of a render node: its shared render data and the value of the requested
// shader tag. Nodes carry neither yet (null and -1): the passes take the material, its tags
// and its default from the renderer.
struct RenderNodeMaterial
{
    ThreadSharedObject* sharedMaterialData;
    int32_t tagValue;
};

// The flat per-frame record of one visible renderer. Render loops read only these.
struct RenderNode
{
    enum Flags : uint8_t
    {
        kFlagCanRenderBatched = 1,
        kFlagTwoSidedShadows = 2,
        kFlagReceiveShadows = 4,
    };

    int32_t listIndex;
    int32_t nodeIndex;
    Matrix4x4f worldMatrix;
    int32_t transformType;
    int32_t materialCount;
    int32_t customPropertiesHash;
    int32_t rendererSpecific[2];
    Vector4f lightmapTilingOffset;
    Vector4f lightmapTilingOffsetDynamic;
    uint16_t lightmapIndices[2];
    int32_t reflectionProbeUsage;
    int64_t probeData;
    int32_t probeDataIndex;
    AABB worldAABB;
    uint32_t materialsOffset;
    uint32_t subsetIndicesOffset;
    int32_t rendererDataOffset;
    // Draws one sub-mesh of the node with the pass's channel bindings.
    void (*renderNode)(RenderNodeQueue& queue, int32_t nodeIndex, const VertexChannelBindings& channels,
                       int32_t subMeshIndex);
    // Draws consecutive instances of nodes that share a pass.
    void (*renderBatch)(RenderNodeQueue& queue, const BatchRenderingInstances& batch,
                        const VertexChannelBindings& channels, bool copyProperties);
    // Releases what the node's renderer data in the queue's blob holds.
    void (*cleanup)(RenderNodeQueue& queue, RenderNode& node);
    uint8_t flags;
    int32_t rendererType;
    int32_t reserved;
    BaseRenderer* renderer;
    ThreadSharedObject* customProperties;
};

// One instance of a multi-draw: consecutive draws that share a material pass, as the
// render loops hand them to a renderer type's batched entry.
struct BatchInstanceData
{
    Matrix4x4f worldMatrix;
    union
    {
        BaseRenderer* renderer; // the renderer entry
        uint32_t nodeIndex;     // the render-node entry
    };
    int32_t subMeshIndex;
    uint32_t transformType; // 1 uniform scale, 2 non-uniform scale, 4 odd negative scale
};

struct BatchRenderingInstances
{
    const BatchInstanceData* instances = nullptr;
    uint32_t count = 0;
    uint8_t dynamicBatchingAllowed = 0;
};

// The nodes of one culling-and-render pass, followed by a byte blob holding their
// variable-length arrays. The blob may move while it grows, so nodes address it by
// offset. Both arrays grow by doubling: filling a frame's queue costs a few growths and
// no allocation per node. The queue holds one reference to every shared material data
// and property block its nodes name, released when it is cleared or destroyed.
class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemoryLabel label = kMemTempJobAlloc);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // Appends one uninitialised node (index = the previous size).
    RenderNode& AddNode();
    // Grows the blob by `bytes` (capacity at least doubled) and answers the new block's offset.
    uint32_t ReserveBlob(size_t bytes);
    // Room for this many nodes and blob bytes in all, so that filling a queue of known
    // size does not grow it.
    void Reserve(size_t nodes, size_t blobBytes);

    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetNodeCapacity() const { return m_Nodes.capacity(); }
    RenderNode& GetNode(size_t index) { return m_Nodes[index]; }
    const RenderNode& GetNode(size_t index) const { return m_Nodes[index]; }
    size_t GetBlobSize() const { return m_Blob.size(); }

    template <class T>
    T* GetBlobData(uint32_t offset)
    {
        return reinterpret_cast<T*>(m_Blob.data() + offset);
    }
    const RenderNodeMaterial* GetMaterials(const RenderNode& node) const
    {
        return reinterpret_cast<const RenderNodeMaterial*>(m_Blob.data() + node.materialsOffset);
    }
    const int32_t* GetSubsetIndices(const RenderNode& node) const
    {
        return reinterpret_cast<const int32_t*>(m_Blob.data() + node.subsetIndicesOffset);
    }

    // Releases every held reference, runs the nodes' clean-up and empties both arrays
    // (their storage is kept).
    void Clear();

private:
    dynamic_array<RenderNode> m_Nodes;
    dynamic_array<uint8_t> m_Blob;
};

// The hash of a renderer's property block (a ShaderPropertySheet, as the mesh draws read
// it), which draws that share state compare; 0 without a block.
int32_t GetPropertyBlockHash(const ThreadSharedObject* block);

// How far ahead loops over many renderers ask for the next ones, and the asking: the
// first lines of the renderer's record, where the fields render loops read lie.
constexpr size_t kRendererPrefetchDistance = 8;
inline void PrefetchRenderer(const BaseRenderer* renderer)
{
    const char* bytes = reinterpret_cast<const char*>(renderer);
    for (int line = 0; line < 4; ++line)
        __builtin_prefetch(bytes + 64 * line);
}

// Shadow casting modes.
enum ShadowCastingMode : uint8_t
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3,
};

// The render-facing side of everything that can be drawn: what culling and the render
// loops need, without touching the component.
class BaseRenderer
{
public:
    explicit BaseRenderer(uint8_t rendererType);
    virtual ~BaseRenderer();

    // Draws one sub-mesh (the material slot's subset) with the pass's channel bindings.
    virtual void Render(int32_t subsetIndex, const VertexChannelBindings& channels) = 0;
    virtual int32_t AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex, int32_t tagId);
    virtual bool CanRenderBatched() const { return false; }
    // Draws consecutive instances sharing a pass (renderers that can be batched).
    virtual void RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels) {}
    virtual void BecameVisible() { m_IsVisibleInScene = 1; }
    virtual void BecameInvisible() { m_IsVisibleInScene = 0; }
    virtual int32_t GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int32_t GetMaterialCount() const = 0;
    virtual Object* GetMaterial(int32_t index) const = 0;
    // The slot's material reference without resolving it; 0 where the renderer keeps no
    // references. Two equal IDs resolve to the same material, so a loop over many
    // renderers resolves it once per run of them.
    virtual int32_t GetMaterialInstanceID(int32_t index) const { return 0; }
    // Asks for the memory GetMaterialInstanceID reads (the slots, a block of their own), so
    // that a loop over many renderers finds it in cache; the renderer itself must be there.
    virtual void PrefetchMaterialSlots() const {}
    virtual int32_t GetSubsetIndex(int32_t index) const { return index; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    // Order among renderers of equal sorting key and distance (canvas batches set theirs).
    virtual uint16_t GetSecondarySortOrder() const { return 0; }
    virtual intptr_t GetMeshHandle() const { return 0; }
    virtual int32_t GetRendererQuery() const { return 0; }
    // Refreshes m_WorldMatrix, m_TransformType, m_WorldAABB and m_LocalAABB.
    virtual void UpdateTransformInfo() = 0;

    void GetWorldAABB(AABB& out);
    void GetLocalAABB(AABB& out);
    // The transform data as of the last refresh, without refreshing: what culling jobs
    // read while the main thread waits.
    const Matrix4x4f& GetCachedWorldMatrix() const { return m_WorldMatrix; }
    const AABB& GetCachedLocalAABB() const { return m_LocalAABB; }
    // Refreshes the transform data when it is dirty, then copies it out.
    void GetTransformInfo(Matrix4x4f& worldMatrix, AABB& worldAABB, AABB& localAABB, int32_t& transformType);
    // Copies the transform data out and returns true when no refresh is due; otherwise
    // writes nothing and returns false. It only reads the renderer, so jobs may call it
    // while the main thread, which alone refreshes, waits.
    bool GetFreshTransformInfo(Matrix4x4f& worldMatrix, AABB& worldAABB, AABB& localAABB,
                               int32_t& transformType) const
    {
        if (m_TransformInfoDirty != 0 || m_BoundsDirty != 0)
            return false;
        worldMatrix = m_WorldMatrix;
        worldAABB = m_WorldAABB;
        localAABB = m_LocalAABB;
        transformType = m_TransformType;
        return true;
    }

    // Sends "OnWillRenderObject" to the renderer's game object (the renderer component
    // does; a bare render record has nobody to tell).
    virtual void SendWillRenderObject() {}

    // The renderer's probe anchor; the concrete renderer resolves its reference.
    virtual Transform* GetProbeAnchor() const { return nullptr; }

    // Whether probes light the renderer: blended probes (usage 1) while tetrahedra exist,
    // or one probe used directly (usage 2) with bit 0 of dataFlags (probe data exists);
    // never for a lightmapped renderer.
    bool UsesLightProbes(bool tetrahedraExist, int32_t dataFlags) const;
    // The probe lighting of a renderer for which UsesLightProbes holds: usage 2 takes the
    // probe m_LastLightProbeTetIndex names; usage 1 interpolates at the probe anchor (else
    // the bounds' centre), starting the walk at the cell found last time and keeping the
    // cell found now. False for any other usage.
    bool GetLightProbeSH(const AABB& worldBounds, SphericalHarmonicsL2& out) const;

    uint8_t GetRendererType() const { return m_RendererType; }
    uint8_t GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(uint8_t mode) { m_CastShadows = mode; }
    bool GetReceiveShadows() const { return m_ReceiveShadows != 0; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive ? 1 : 0; }
    bool IsVisibleInScene() const { return m_IsVisibleInScene != 0; }
    void SetTransformDirty()
    {
        m_TransformInfoDirty = 1;
        m_BoundsDirty = 1;
    }
    // Takes one reference to the block (null removes it).
    void SetPropertyBlock(ThreadSharedObject* block);
    ThreadSharedObject* GetPropertyBlock() const { return m_CustomProperties; }

    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_LightmapIndexDynamic = 0xFFFF;

protected:
    uint8_t m_RendererType;
    uint8_t m_CastShadows = kShadowCastingOn;
    uint8_t m_ReceiveShadows = 1;
    uint8_t m_IsVisibleInScene = 0;

public:
    int32_t m_ReflectionProbeUsage = 0;

protected:
    uint8_t m_TransformInfoDirty = 1;
    uint8_t m_BoundsDirty = 1;
    Matrix4x4f m_WorldMatrix;
    AABB m_WorldAABB;
    AABB m_LocalAABB;
    int32_t m_TransformType = 0;
    ThreadSharedObject* m_CustomProperties = nullptr;

public:
    uint32_t m_SortingKey = 0x80008000u;
    int32_t m_LightProbeUsage = 0;
    // The walk's hint: written by every probe lookup, even of a renderer seen as const.
    mutable int32_t m_LastLightProbeTetIndex = -1;
};
