/*
 * Draws sub-meshes by joining two things: the vertex and index buffers a mesh prepares for the
 * bound channels, and the draw range its sub-mesh describes. DrawMeshWithMatrix sets the matrices
 * and goes through DrawMesh, which gets the buffers and hands them to DrawMeshBuffers for the
 * device call. A mesh whose buffers cannot be prepared, or which has no index buffer, is passed
 * over without a message.
 */
#include "Runtime/Meshes/MeshDraws.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"

void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& bindings,
                     int32_t subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange range;
    // A sub-mesh without indices has a vertexCount of 0 (UpdateSubMeshVertexRange), so it ends
    // here and no empty draw reaches the device.
    if (!GetSubMeshDrawRange(mesh.GetSharedMeshData(), subMeshIndex, tessellating, range) || range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                       bindings);
}

void DrawMesh(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams)
{
    MeshBuffers buffers;
    if (!mesh.GetMeshBuffers(buffers, bindings.usedChannels, additionalStreams))
        return;
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffers(buffers, mesh, bindings, subMeshIndex);
}

void DrawMeshWithMatrix(const VertexChannelBindings& bindings, Mesh& mesh, const Matrix4x4f& matrix,
                        int32_t subMeshIndex, int32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Both matrices are held by value, so the Set calls below cannot change what is put back at
    // the end.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    device.SetWorldMatrixAndType(matrix, transformType);
    // Only -1 means the whole mesh; another index goes to DrawMesh as it is.
    if (subMeshIndex == -1)
    {
        const int32_t count = static_cast<int32_t>(mesh.GetSubMeshCount());
        for (int32_t i = 0; i < count; ++i)
            DrawMesh(bindings, mesh, i);
    }
    else
    {
        DrawMesh(bindings, mesh, subMeshIndex);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void DrawMeshRaw(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex)
{
    DrawMesh(bindings, mesh, subMeshIndex);
}

Mesh* FindMeshObject(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Mesh>(FindObjectInMap(instanceID)) : nullptr;
}
