/*
 * Reads a skinned renderer's fields from arbitrary bytes, repairs its references from a small
 * fixture and runs it through one frame of skinning, drawing and cloth copying. Initialization
 * builds what the inputs share: three meshes, three bones, a recording device, a cloth receiver
 * and the renderer's type tree, all held in globals. Each input of two bytes or more then creates
 * its own game object and renderer, and destroys them at the end. The order within an input
 * matters: fields are read first, then the owner and references are put right, and only then is
 * the renderer checked, woken and used.
 */
#include "Runtime/Meshes/Tests/Fuzz/SkinnedMeshRendererFieldsFuzzTarget.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshTypes.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* g_SkinnedFieldsTree = nullptr;
RecordingGfxDevice* g_SkinnedFieldsDevice = nullptr;
// Indexed by the low two bits of the reference byte: 0 skinned with blend shapes, 1 blend shapes
// without bones, 2 skinned with one influence beyond the bind poses. The value 3 has no entry and
// means no mesh.
Mesh* g_SkinnedFieldsMeshes[3] = {};
Transform* g_SkinnedFieldsBones[3] = {};

// A cloth on the other side of the physics module that reads what it is handed.
class SkinnedFieldsCloth : public IPhysics
{
public:
    void UpdateClothFromSkinnedMesh(Object&, const void* vertices, const void* normals, const void*, int32_t stride,
                                    bool) override
    {
        // A vertex position takes three floats, 12 bytes, so a smaller stride is not read as one.
        // Adding to the sum makes the handed pointer actually get dereferenced.
        if (vertices != nullptr && stride >= 12)
            sum += static_cast<const float*>(vertices)[0];
        if (normals != nullptr)
            sum += static_cast<const float*>(normals)[0];
    }
    // Reports fixed bounds and success, so the renderer gets an answer that does not depend on the
    // vertices it sent.
    bool GetClothWorldBounds(Object&, Vector3f& center, Vector3f& extents) override
    {
        center = Vector3f(1, 2, 3);
        extents = Vector3f(1, 1, 1);
        return true;
    }
    float sum = 0.0f;
};
SkinnedFieldsCloth* g_SkinnedFieldsCloth = nullptr;

void RegisterTransformForSkinnedFieldsFuzzing()
{
    Transform::RegisterClassAndHooks();
}

// The bytes are copied into an array first because the shared field-reading helpers take an array,
// not a pointer and a size.
void ReadSkinnedRendererFields(SkinnedMeshRenderer& renderer, uint8_t reader, const uint8_t* bytes, size_t size)
{
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    if (reader == 2)
        ReadFieldsWithTree(renderer, *g_SkinnedFieldsTree, copy);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(renderer, copy);
    else
        ReadFields<StreamReadTransfer>(renderer, copy);
}

// Three vertices, two bones (bind poses identity and x - 1), influences on both; with a
// two-frame blend shape; `badInfluence` names bone 5.
Mesh* MakeSkinnedFieldsMesh(bool bones, bool badInfluence)
{
    // The mesh is woken as one created from code before anything is set on it; its contents then
    // arrive through the setters below.
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    if (bones)
    {
        const Matrix4x4f poses[2] = {Matrix4x4f::identity, Matrix4x4f().SetTranslate(Vector3f(-1, 0, 0))};
        mesh->SetBindPose(poses, 2);
        BoneInfluence skin[3];
        for (int v = 0; v < 3; ++v)
        {
            // The two weights add up to 1. The first influences name bones 0, 1, 0 and the second
            // ones bone 1, so vertex 1 depends on bone 1 alone. With `badInfluence`, vertex 2
            // names bone 5 although there are just two bind poses.
            skin[v].weight[0] = 0.75f;
            skin[v].weight[1] = 0.25f;
            skin[v].boneIndex[0] = v % 2;
            skin[v].boneIndex[1] = badInfluence && v == 2 ? 5 : 1;
        }
        mesh->SetBoneWeights(skin, 3);
    }
    BlendShapeData shapes;
    for (uint32_t frame = 0; frame < 2; ++frame)
    {
        // Each frame owns one record, at the position equal to its number: frame 0 moves vertex 0
        // and has full weight 50, frame 1 moves vertex 1 and has full weight 100.
        BlendShapeVertex record;
        record.index = frame;
        record.vertex = Vector3f(0, 1, 0);
        record.normal = Vector3f(0, 0, 1);
        shapes.vertices.push_back(record);
        MeshBlendShape shape;
        shape.firstVertex = frame;
        shape.vertexCount = 1;
        shape.hasNormals = true;
        shapes.shapes.push_back(shape);
        shapes.fullWeights.push_back(50.0f * float(frame + 1));
    }
    // One channel spans both frames. Its first frame and count have to stay within the shapes and
    // full weights pushed above, which are parallel arrays.
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    mesh->GetBlendShapeData() = shapes;
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)};
    const Vector3f normals[3] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    const Vector4f tangents[3] = {Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1), Vector4f(1, 0, 0, 1)};
    mesh->SetVertices(positions, 3);
    mesh->SetNormals(normals, 3);
    mesh->SetTangents(tangents, 3);
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
    mesh->GetBoneNameHashes() = {1u, 2u};
    return mesh;
}
} // namespace

// Classes are registered before they are initialized, and the message table is created before the
// class callbacks run and built after them. The device, the job system and the cloth receiver are
// installed before the first mesh or renderer is created.
void SkinnedMeshRendererFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForSkinnedFieldsFuzzing, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterClass<Talvo::Material>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                           &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RunClassPostInitCallbacks();
    CreateRendererScene();
    // One processor: the geometry jobs run when their fences are synced.
    CreateJobSystem("SkinnedFieldsJobs", "SkinnedFieldsWorker", 1);
    g_SkinnedFieldsDevice = new RecordingGfxDevice();
    SetGfxDevice(g_SkinnedFieldsDevice);
    InstallDynamicBatchVertexCopy();
    g_SkinnedFieldsCloth = new SkinnedFieldsCloth();
    SetIPhysics(g_SkinnedFieldsCloth);

    // The order is that of the mesh choice in the reference byte; swapping entries would change
    // what existing inputs exercise.
    g_SkinnedFieldsMeshes[0] = MakeSkinnedFieldsMesh(true, false);
    g_SkinnedFieldsMeshes[1] = MakeSkinnedFieldsMesh(false, false);
    g_SkinnedFieldsMeshes[2] = MakeSkinnedFieldsMesh(true, true);
    for (int i = 0; i < 3; ++i)
    {
        GameObject* bone = CreateGameObject("bone", "Transform", nullptr);
        g_SkinnedFieldsBones[i] = bone->QueryComponent<Transform>();
        // The bones stand at (0, 0, 0), (1, 0.5, 0) and (2, 1, 0), so mapping a reference to
        // another bone gives different skin matrices.
        g_SkinnedFieldsBones[i]->SetPosition(Vector3f(float(i), float(i) * 0.5f, 0));
    }
    // The type tree is built from a live renderer, which needs a game object to be added to. Both
    // are destroyed once the tree exists.
    GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponent(*probe, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
    g_SkinnedFieldsTree = new TypeTree();
    BuildObjectTypeTree(*renderer, *g_SkinnedFieldsTree, 0);
    DestroyObjectImmediate(probe, true);
}

int SkinnedMeshRendererFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // Both selector bytes must be present; the field bytes may be empty.
    if (size < 2)
        return 0;
    GameObject* owner = CreateGameObject("skinned", "Transform", nullptr);
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponent(*owner, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
    ReadSkinnedRendererFields(*renderer, data[0] % 3, data + 2, size - 2);
    // The stored owner reference is the scene's business: the renderer stays on its object.
    renderer->SetGameObjectInternal(owner);

    // References of a scene file name objects of that file: here the fixture's.
    const uint8_t references = data[1];
    // The cast also fails for an ID that belongs to an object of another type, so such a reference
    // is replaced as well. A stored ID that does name a mesh is kept.
    if (ObjectCast<Mesh>(FindObjectInMap(renderer->GetMeshReference().GetInstanceID())) == nullptr)
    {
        const int pick = references & 3;
        renderer->SetMesh(pick < 3 ? g_SkinnedFieldsMeshes[pick] : nullptr);
    }
    if ((references & 4) != 0)
    {
        dynamic_array<PPtr<Transform>> bones(renderer->GetBones());
        // The ID is made unsigned before the remainder, since a negative one would give a negative
        // index: -1 becomes 4294967295, which maps to bone 0. The number of bones stays as stored.
        for (PPtr<Transform>& bone : bones)
            bone = g_SkinnedFieldsBones[static_cast<uint32_t>(bone.GetInstanceID()) % 3u];
        renderer->SetBones(bones);
    }
    if ((references & 8) != 0)
        renderer->SetRootBone(g_SkinnedFieldsBones[static_cast<uint32_t>(references >> 4) % 3u]);
    renderer->CheckConsistency();
    renderer->AwakeAfterLoad(kAwakeFromLoadDefault);

    // One frame: the render path, a draw of its node, the particle module's record, and
    // the same renderer as a cloth's.
    SkinnedMeshRenderer::UpdateSkinnedMeshes(1, nullptr);
    VertexChannelBindings bindings;
    bindings.Bind(kVertexChannelPosition, kVertexCompVertex);
    bindings.Bind(kVertexChannelNormal, kVertexCompNormal);
    renderer->Render(0, bindings);
    // The prepared record belongs to the caller, which releases it at once here.
    SkinMeshInfo::Release(renderer->PrepareSkinWithRootMatrix(Matrix4x4f::identity));
    // Any object can stand for the cloth, as the fixture's receiver ignores that argument; the
    // owner is at hand and lives long enough.
    renderer->SetCloth(owner);
    // The second update fills this list and the upload consumes it, so the two calls must stay in
    // this order.
    dynamic_array<SkinnedMeshRenderer*> processed(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateSkinnedMeshes(0, &processed);
    SkinnedMeshRenderer::UploadClothVertices(processed);
    // The cloth link is cleared before its target, the owner, is destroyed.
    renderer->SetCloth(nullptr);
    g_SkinnedFieldsDevice->ClearCalls();
    DestroyObjectImmediate(owner, true);
    return 0;
}
