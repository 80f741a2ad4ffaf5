/*
 * Feeds arbitrary bytes into the serialized fields of a mesh renderer, a mesh filter or a sprite
 * renderer, then wakes and draws the result. The initialize function must run first: it registers
 * the classes, installs a recording device and fills the globals that each later input reads. Each
 * input then builds a fresh object, loads one component from the bytes, optionally repairs its
 * references, renders a bounded number of subsets and destroys the object again.
 */
#include "Runtime/Meshes/Tests/Fuzz/MeshComponentsFieldsFuzzTarget.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Sprites/Sprite.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The position in this array is the "kind" used throughout: it selects the class, its type tree
// and the partner component, so the order must match the kind tests in the input function.
constexpr int32_t kMeshComponentsFieldsClasses[3] = {MeshRenderer::kClassID, MeshFilter::kClassID,
                                                     SpriteRenderer::kClassID};
// Indexed by kind; filled once during initialization and reused for each input that reads through
// a tree.
TypeTree* g_MeshComponentsTrees[3] = {};
RecordingGfxDevice* g_MeshComponentsDevice = nullptr;
Mesh* g_MeshComponentsQuad = nullptr;
Talvo::Material* g_MeshComponentsMaterial = nullptr;

void RegisterTransformForMeshComponentsFuzzing()
{
    Transform::RegisterClassAndHooks();
}

// The reader value picks the decoding path: 2 goes through the type tree stored for this kind, 1
// through the byte-swapped stream, and anything else through the plain stream. The same payload
// can thus reach a component in three ways.
void ReadMeshComponentFields(Object& component, int kind, uint8_t reader, const uint8_t* bytes, size_t size)
{
    // The read helpers take a dynamic_array, so the raw range is copied; it may be empty when the
    // input held just its two control bytes.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    if (reader == 2)
        ReadFieldsWithTree(component, *g_MeshComponentsTrees[kind], copy);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(component, copy);
    else
        ReadFields<StreamReadTransfer>(component, copy);
}

// Four vertices in two sub-meshes of one triangle each.
Mesh* MakeMeshComponentsQuad()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    // Both sub-meshes must exist before the SetTriangles calls below address them as 0 and 1.
    mesh->SetSubMeshCount(2, false);
    // The triangles share the diagonal from vertex 0 to vertex 2 and together cover the unit
    // square; their counter-clockwise winding about +z agrees with the normals.
    const uint32_t first[3] = {0, 1, 2};
    const uint32_t second[3] = {0, 2, 3};
    mesh->SetTriangles(first, 3, 0, kPrimitiveTriangles);
    mesh->SetTriangles(second, 3, 1, kPrimitiveTriangles);
    return mesh;
}
} // namespace

void MeshComponentsFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    // The callback slots are register, initialize, post-initialize and cleanup, as the Renderer
    // entry shows with all four set; null means the class has none.
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForMeshComponentsFuzzing, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterClass<Talvo::Material>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MeshFilter::kClassID, &RegisterMeshFilterClass, &MeshFilter::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, &MeshRenderer::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(Sprite::kClassID, &RegisterSpriteClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SpriteRenderer::kClassID, &RegisterSpriteRendererClass, &SpriteRenderer::InitializeClass,
                           nullptr, &SpriteRenderer::CleanupClass);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    // The table is created before the class initializers run and built after them, with
    // post-initialization last. Keep this sequence when adding classes.
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RunClassPostInitCallbacks();
    CreateRendererScene();
    // The device is in place before the quad is made and stays installed for all inputs, so draws
    // are recorded as calls.
    g_MeshComponentsDevice = new RecordingGfxDevice();
    SetGfxDevice(g_MeshComponentsDevice);
    InstallDynamicBatchVertexCopy();

    g_MeshComponentsQuad = MakeMeshComponentsQuad();
    g_MeshComponentsMaterial = static_cast<Talvo::Material*>(
        CreateObjectOfClass(Talvo::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // One object each: an object holds one renderer.
    for (int kind = 0; kind < 3; ++kind)
    {
        GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
        Object* component = AddComponent(*probe, kMeshComponentsFieldsClasses[kind], nullptr, nullptr);
        // The tree describes the fields of a default component, so the probe object can go as soon
        // as the tree is built.
        g_MeshComponentsTrees[kind] = new TypeTree();
        BuildObjectTypeTree(*component, *g_MeshComponentsTrees[kind], 0);
        DestroyObjectImmediate(probe, true);
    }
}

// The first byte selects kind and reader, the second holds repair flags, and the rest is the field
// data. Inputs shorter than two bytes are ignored, which also keeps the size - 2 below from
// wrapping.
int MeshComponentsFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Dividing by 3 leaves the remainder free for the reader. For example, 5 gives kind 1 (5 / 3)
    // and reader 2 (5 % 3): a mesh filter read through its type tree.
    const int kind = (data[0] / 3) % 3;
    const uint8_t references = data[1];
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    // The partner the loaded component meets on its object: a filter naming the quad for
    // the mesh renderer, a renderer with two materials for the filter.
    if (kind == 1)
    {
        auto* partner = static_cast<MeshRenderer*>(AddComponent(*owner, MeshRenderer::kClassID, nullptr, nullptr));
        // Two slots, one for each sub-mesh of the quad.
        partner->SetMaterialCount(2);
        partner->SetMaterial(0, g_MeshComponentsMaterial);
        partner->SetMaterial(1, g_MeshComponentsMaterial);
    }
    else if (kind == 0)
    {
        auto* partner = static_cast<MeshFilter*>(AddComponent(*owner, MeshFilter::kClassID, nullptr, nullptr));
        partner->SetSharedMesh(g_MeshComponentsQuad->GetInstanceID());
    }
    Object* component = AddComponent(*owner, kMeshComponentsFieldsClasses[kind], nullptr, nullptr);
    // Destroying the owner also disposes of the partner already added to it.
    if (component == nullptr)
    {
        DestroyObjectImmediate(owner, true);
        return 0;
    }
    ReadMeshComponentFields(*component, kind, data[0] % 3, data + 2, size - 2);
    // The stored owner reference is the scene's business: the component stays on its object.
    static_cast<Component*>(component)->SetGameObjectInternal(owner);

    // Bit 0 puts the real material into every slot the loaded data declared, since references made
    // of arbitrary bytes rarely name a live object.
    if (auto* renderer = ObjectCast<Renderer>(component); renderer != nullptr && (references & 1) != 0)
    {
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
            renderer->SetMaterial(i, g_MeshComponentsMaterial);
    }
    // Bit 1 supplies the quad only if the loaded reference resolves to no mesh, so a reference
    // that does resolve is kept.
    if (auto* filter = ObjectCast<MeshFilter>(component); filter != nullptr && (references & 2) != 0 &&
                                                           filter->GetSharedMesh() == nullptr)
        filter->SetSharedMesh(g_MeshComponentsQuad->GetInstanceID());

    // The loaded values pass the consistency check before the component wakes with them.
    component->CheckConsistency();
    component->AwakeAfterLoad(kAwakeFromLoadDefault);

    // Every sub-mesh the renderer on the object names, as the render loop draws them.
    VertexChannelBindings bindings;
    bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
    bindings.Bind(kVertexChannelNormal, kVertexCompNormal);
    // For kind 1 this finds the partner renderer, which draws with the loaded filter; otherwise it
    // is the loaded component itself.
    Renderer* renderer = owner->QueryComponent<Renderer>();
    if (renderer != nullptr)
    {
        // The material count can come from the input, so the limit of 8 bounds the drawing work
        // per run.
        for (int32_t i = 0; i < renderer->GetMaterialCount() && i < 8; ++i)
            renderer->Render(renderer->GetSubsetIndex(i), bindings);
    }
    // The device outlives the input, so its record is emptied to keep it from growing from run to
    // run.
    g_MeshComponentsDevice->ClearCalls();
    DestroyObjectImmediate(owner, true);
    // Runs after the owner is gone, so that pending renderer work is handled before the next input
    // starts.
    Renderer::ProcessPendingRenderers(true);
    return 0;
}
