/*
 * Feeds arbitrary bytes to a mesh's field readers, then puts the result through upload, skin
 * buffers, bounds, triangle collection and writing back. Initialization has to run before the
 * first input: it registers the mesh class, installs the recording device and builds the type tree
 * that one of the three readers walks. Device and tree stay in globals between inputs, while each
 * non-empty input creates and destroys its own mesh.
 */
#include "Runtime/Meshes/Tests/Fuzz/MeshFuzzTarget.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshBuffers.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* g_FuzzMeshTree = nullptr;
// The upload goes to a device that keeps what it is sent.
RecordingGfxDevice* g_FuzzDevice = nullptr;

// The cache is declared before the transfer, so it is destroyed after the transfer that reads from
// it. Each branch ends its cached reader while both still exist.
void ReadMeshFields(Mesh& mesh, uint8_t reader, const uint8_t* bytes, size_t size)
{
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(g_FuzzMeshTree->Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        mesh.ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        mesh.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        mesh.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}
} // namespace

void MeshFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    InitializeEngineClasses();
    RunClassInitCallbacks();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    BuildMessageDispatchTable();
    g_FuzzDevice = new RecordingGfxDevice();
    SetGfxDevice(g_FuzzDevice);
    // A temporary mesh serves as the pattern for the tree; the tree is kept for reader 2 and the
    // mesh is destroyed.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzMeshTree = new TypeTree();
    BuildObjectTypeTree(*mesh, *g_FuzzMeshTree, 0);
    DestroyObject(mesh);
}

int MeshFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The remainder maps every first byte to a reader: 7 selects reader 1. A one-byte input leaves
    // zero field bytes.
    ReadMeshFields(*mesh, data[0] % 3, data + 1, size - 1);
    mesh->AwakeAfterLoad(kAwakeFromLoadDefault);
    // The upload (with the triangle lists of strips and quads) and what a draw collects.
    MeshBuffers buffers;
    mesh->GetMeshBuffers(buffers, kVertexChannelMaskAll);
    for (int bones : {4, 2, 1})
        mesh->GetSkinBuffer(bones);
    // The device outlives this input, so the calls recorded by the upload are dropped here instead
    // of piling up.
    g_FuzzDevice->ClearCalls();
    // What loading, rendering and the scripts ask of a loaded mesh.
    mesh->RecalculateBounds();
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh->GetAllTriangles(triangles);
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(*mesh, writer, 0);
    DestroyObject(mesh);
    return 0;
}
