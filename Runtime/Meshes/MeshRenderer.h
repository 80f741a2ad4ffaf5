#pragma once

// The component that draws the mesh its MeshFilter names, one sub-mesh per material,
// optionally with a second mesh whose vertex streams are added to the first.

#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Meshes/Mesh.h"

struct MeshBuffers;

// What a mesh renderer's render node keeps in the queue's blob. Each pointer holds one
// reference of its own, released by the node's clean-up, so the render loop can draw
// while the main thread edits or destroys the mesh.
struct MeshRenderNodeData
{
    SharedMeshData* meshData;
    SharedMeshData* additionalMeshData;
    SharedMeshRenderingData* renderingData;
    SharedMeshRenderingData* additionalRenderingData;
    int32_t rendererInstanceID;
    VertexBuffer* stream0Buffer; // replaces the main mesh's stream 0 when set
};
static_assert(sizeof(MeshRenderNodeData) == 48, "render-node data is six 8-byte slots");

class MeshRenderer : public Renderer
{
    TALVO_OBJECT_CLASS(MeshRenderer, Renderer, 23, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr uint8_t kRendererType = 1;

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void UpdateLocalAABB() override;

    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }
    void SetAdditionalVertexStreams(Mesh* mesh) { m_AdditionalVertexStreams = mesh; }
    void UpdateCachedMesh();
    // The cached mesh is being destroyed.
    void ForgetCachedMesh() { m_CachedMesh = nullptr; }

    // The render-facing side.
    void Render(int32_t subsetIndex, const VertexChannelBindings& channels) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, int32_t listIndex, int32_t nodeIndex, int32_t tagId) override;
    bool CanRenderBatched() const override { return true; }
    void RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels) override;
    int32_t GetStaticBatchMeshID() const override;
    intptr_t GetMeshHandle() const override;

    // The draw's buffers from the cached mesh and the additional streams; a combination
    // that needs more streams than a draw holds is logged once for this renderer.
    bool PrepareMeshBuffers(MeshBuffers& buffers, uint32_t neededChannels);

    // Batched drawing of consecutive instances sharing a pass (renderer or node entries).
    static void RenderMultiple(const BatchRenderingInstances& batch, const VertexChannelBindings& channels,
                               bool copyProperties);
    static void RenderMultipleNodes(RenderNodeQueue& queue, const BatchRenderingInstances& batch,
                                    const VertexChannelBindings& channels, bool copyProperties);

private:
    MeshUserNode<Object> m_MeshNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_ReportedTooManyStreams = false;
};

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kMetaHidden);
}

// The mesh renderer's data of node `index`, just added by BaseRenderer::AddAsRenderNode:
// references to the mesh's and the additional streams' shared data (released by the
// node's clean-up), stream 0 replaced by stream0Buffer when set, and the draws of mesh
// nodes (the batched one only when batchable).
void FillMeshRenderNode(RenderNodeQueue& queue, int32_t index, Mesh& mesh, Mesh* additional,
                        int32_t rendererInstanceID, VertexBuffer* stream0Buffer, uint8_t rendererType, bool batchable);
// The render-node twin of Mesh::GetMeshBuffers.
bool GetMeshBuffersFromNodeData(const MeshRenderNodeData& node, uint32_t neededChannels, MeshBuffers& buffers,
                                bool append);
// A mesh renderer node's single draw: its buffers for the pass's channels, its world
// matrix and custom properties, one sub-mesh (clamped to the last one).
void DrawMeshRenderNode(RenderNodeQueue& queue, int32_t nodeIndex, const VertexChannelBindings& channels,
                        int32_t subMeshIndex);

// The text the renderer logs once when its meshes need more streams than a draw holds.
extern const char* const kTooManyVertexStreamsMessage;

void RegisterMeshRendererClass();
