/*
 * Draws sub-meshes through a table of function pointers, so this code needs no knowledge of how a
 * mesh stores its data. A draw runs from DrawMeshWithMatrix, which sets the matrices, to DrawMesh,
 * which has the buffers prepared, and on to DrawMeshBuffers, which picks the index range and calls
 * the device. SetMeshDrawServices has to run first; until then the draws return without effect.
 */
#include "Runtime/Graphics/MeshDraws.h"

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
MeshDrawServices g_MeshDrawServices;
} // namespace

void SetMeshDrawServices(const MeshDrawServices& services)
{
    g_MeshDrawServices = services;
}

const MeshDrawServices& GetMeshDrawServices()
{
    return g_MeshDrawServices;
}

bool GetSubMeshDrawRange(const Mesh& mesh, int32_t subMeshIndex, bool tessellating, DrawBuffersRange& range)
{
    const MeshDrawServices& services = g_MeshDrawServices;
    if (services.getSubMeshCount == nullptr || services.getSubMeshRange == nullptr)
        return false;
    const int32_t count = services.getSubMeshCount(mesh);
    if (count <= 0)
        return false;
    // With 3 sub-meshes, index 7 becomes 2 and index -5 becomes 0. An empty mesh has already
    // returned, so count - 1 is a valid index.
    if (subMeshIndex >= count)
        subMeshIndex = count - 1;
    if (subMeshIndex < 0)
        subMeshIndex = 0;
    const MeshSubsetDrawRange subMesh = services.getSubMeshRange(mesh, subMeshIndex);
    range = subMesh.range;
    // One topology is replaced per call: strips while tessellating, quads otherwise. The vertex
    // range stays as it was, because the triangle list indexes the same vertices.
    const PrimitiveTopology replaced = tessellating ? kPrimitiveTriangleStrip : kPrimitiveQuads;
    if (range.topology == replaced)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangleListFirstIndexByte;
        range.indexCount = subMesh.triangleListIndexCount;
    }
    return true;
}

void DrawMeshBuffers(const MeshBuffers& buffers, const Mesh& mesh, const VertexChannelBindings& bindings,
                     int32_t subMeshIndex)
{
    GfxDevice& device = GetGfxDevice();
    const bool tessellating = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    DrawBuffersRange range;
    if (!GetSubMeshDrawRange(mesh, subMeshIndex, tessellating, range) || range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &range, 1, buffers.declaration,
                       bindings);
}

void DrawMesh(const VertexChannelBindings& bindings, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams)
{
    if (g_MeshDrawServices.prepareBuffers == nullptr)
        return;
    MeshBuffers buffers;
    // The record starts empty on each call, and the bindings' channel mask tells the mesh code
    // which vertex channels to supply.
    if (!g_MeshDrawServices.prepareBuffers(mesh, buffers, bindings.usedChannels, additionalStreams))
        return;
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffers(buffers, mesh, bindings, subMeshIndex);
}

void DrawMeshWithMatrix(const VertexChannelBindings& bindings, Mesh& mesh, const Matrix4x4f& matrix,
                        int32_t subMeshIndex, int32_t transformType)
{
    GfxDevice& device = GetGfxDevice();
    // Both matrices are held by value, so the setters below cannot change what is restored at the
    // end.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f cameraView;
    if (g_MeshDrawServices.getCurrentCameraView != nullptr && g_MeshDrawServices.getCurrentCameraView(cameraView))
        device.SetViewMatrix(cameraView);
    device.SetWorldMatrixAndType(matrix, transformType);
    if (subMeshIndex == -1)
    {
        // A missing count entry gives zero sub-meshes, so the loop is skipped but the matrices are
        // still put back.
        const int32_t count = g_MeshDrawServices.getSubMeshCount != nullptr ? g_MeshDrawServices.getSubMeshCount(mesh) : 0;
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
    constexpr int32_t kMeshClassID = 43;
    // ID 0 stands for no object and is answered without a lookup.
    Object* object = instanceID != 0 ? FindObjectInMap(instanceID) : nullptr;
    // Mesh derives from Object alone, so the object's address is the mesh's.
    return object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), kMeshClassID)
               ? reinterpret_cast<Mesh*>(object)
               : nullptr;
}
