/*
 * Turns a byte string into a mesh, a skinned renderer and a cloth, steps the cloth for a few
 * frames and destroys everything again. ClothMeshFuzzInitialize has to run first, since it
 * registers the classes and installs the physics manager that each input relies on. One Reader
 * then feeds the whole run, so the mesh, the coefficients, the settings and the frames take their
 * bytes from a single stream in that order, and a long early part leaves less for the later ones.
 */
#include "Runtime/Physics/Tests/Fuzz/ClothMeshFuzzTarget.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysXServices.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Scene/Transform.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
constexpr int kFrames = 3;

// Reads the input front to back; past its end every read gives zeros.
struct Reader
{
    const uint8_t* data;
    size_t size;
    // Never exceeds size, so the subtraction size - at cannot wrap around.
    size_t at = 0;
    template <class T>
    T Get()
    {
        T value{};
        if (size - at >= sizeof(T))
        {
            // Copied bytewise because a value can start at an address that is not aligned for its
            // type.
            std::memcpy(&value, data + at, sizeof(T));
            at += sizeof(T);
        }
        else
        {
            // A value that does not fit uses up the rest. With 3 bytes left, reading a float gives
            // 0, and even a one-byte read after it gives 0.
            at = size;
        }
        return value;
    }
    size_t Left() const { return size - at; }
};

void RegisterTransform()
{
    Transform::RegisterClassAndHooks();
}
} // namespace

void ClothMeshFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransform, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Collider::kClassID, &RegisterClass<Collider>, &Collider::InitializeClass, nullptr, nullptr);
    // This entry carries the start and shutdown of physics, on which the SDK check in
    // ClothMeshFuzzOneInput depends.
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterClass<PhysicsManager>, &InitializePhysics, nullptr,
                           &CleanupPhysics);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, &Mesh::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                           &Renderer::PostInitializeClass, &Renderer::CleanupClass);
    RegisterClassCallbacks(Talvo::Material::kClassID, &RegisterClass<Talvo::Material>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass,
                           &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(Cloth::kClassID, &RegisterClothClass, nullptr, nullptr, nullptr);
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    // The class callbacks are all registered before this point, and the dispatch table is built
    // only after the init callbacks, because those are where classes register their message
    // handlers.
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    // Made last, once its class is ready, and put in the slot for the physics manager.
    Object* manager = CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    SetGameManager(kPhysicsManagerManagerSlot, static_cast<GameManager*>(manager));
}

int ClothMeshFuzzOneInput(const uint8_t* data, size_t size)
{
    if (GetPhysXSDK() == nullptr)
        return 0;
    Reader in{data, size};
    const uint32_t claimedVertices = in.Get<uint16_t>();
    const uint32_t claimedIndices = in.Get<uint16_t>();
    const uint8_t flags = in.Get<uint8_t>();
    // Only as many as the bytes left can hold.
    const uint32_t vertexCount = std::min<uint32_t>(claimedVertices, uint32_t(in.Left() / (3 * sizeof(float))));
    std::vector<Vector3f> positions(vertexCount);
    for (Vector3f& p : positions)
        p = Vector3f(in.Get<float>(), in.Get<float>(), in.Get<float>());
    // Rounded down to whole triangles. If 100 vertices are claimed with 29 bytes left, 2 vertices
    // are read, 5 bytes remain, they hold 2 indices, and 2 / 3 * 3 gives 0.
    const uint32_t indexCount = std::min<uint32_t>(claimedIndices, uint32_t(in.Left() / sizeof(uint16_t))) / 3 * 3;
    std::vector<uint32_t> indices(indexCount);
    for (uint32_t& index : indices)
        index = in.Get<uint16_t>();
    // Leaves before any engine object exists, so there is nothing to destroy.
    if (vertexCount == 0 || indexCount == 0)
        return 0;

    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetVertices(positions.data(), vertexCount);
    // The input holds no normals, so every vertex gets the same upward one, here and in each frame
    // below.
    std::vector<Vector3f> normals(vertexCount, Vector3f(0.0f, 1.0f, 0.0f));
    mesh->SetNormals(normals.data(), vertexCount);
    mesh->SetTriangles(indices.data(), indexCount, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();

    GameObject* go = CreateGameObject("Cloth", "Transform", nullptr);
    EngineString error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*go, SkinnedMeshRenderer::kClassID, nullptr, &error));
    if (renderer != nullptr)
    {
        renderer->SetMesh(mesh);
        auto* cloth = static_cast<Cloth*>(AddComponent(*go, Cloth::kClassID, nullptr, &error));
        if (cloth != nullptr)
        {
            dynamic_array<ClothConstrainCoefficients> coefficients(kMemTempAlloc);
            // Stops at the last whole pair, so there can be fewer coefficients than vertices.
            for (uint32_t i = 0; i < vertexCount && in.Left() >= 2 * sizeof(float); ++i)
                coefficients.push_back({in.Get<float>(), in.Get<float>()});
            cloth->SetCoefficients(coefficients);
            cloth->SetUseVirtualParticles((flags & 1) != 0);
            cloth->SetUseTethers((flags & 2) != 0);
            // Floats are taken bit for bit and can be negative, infinite or NaN. Once the input
            // has run out they are 0.
            cloth->SetDamping(in.Get<float>());
            cloth->SetBendingStiffness(in.Get<float>());
            cloth->SetSolverFrequency(in.Get<uint8_t>());
            cloth->InitializeCloth();
            if ((flags & 4) != 0)
            {
                // A capsule pair naming the renderer (no sphere collider) and nothing.
                dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
                pairs.push_back({renderer->GetInstanceID(), 0});
                cloth->SetSphereColliders(pairs);
            }
            // Frames of the input's skinned vertices, as the renderer's cloth pass hands them.
            std::vector<float> skinned(size_t(vertexCount) * 6, 0.0f);
            // Each vertex takes six floats, position then normal: vertex 2 has its position at
            // index 12 and its normal at 15.
            for (int frame = 0; frame < kFrames; ++frame)
            {
                for (uint32_t v = 0; v < vertexCount; ++v)
                {
                    // With fewer than 12 bytes left the vertex keeps its mesh position instead of
                    // collapsing to zero, so short inputs still give usable frames.
                    const Vector3f p = in.Left() >= 3 * sizeof(float)
                                           ? Vector3f(in.Get<float>(), in.Get<float>(), in.Get<float>())
                                           : positions[v];
                    std::memcpy(&skinned[size_t(v) * 6], &p, sizeof(p));
                    std::memcpy(&skinned[size_t(v) * 6 + 3], &normals[v], sizeof(Vector3f));
                }
                // Both pointers lead into one interleaved buffer with a stride of 24 bytes. It is
                // sized once before the loop, so its address stays the same in all frames.
                cloth->UpdateFromSkinnedMesh(skinned.data(), skinned.data() + 3, 6 * sizeof(float));
                // The wait matters: the step has to be finished before the cloth's result is
                // written back.
                if (physx::PxScene* scene = GetOrCreateClothScene())
                    GetClothSceneCompletionTask().SimulateAndWait(*scene, 1.0f / 60.0f);
                cloth->WriteBackToSkinnedMesh();
                Vector3f center, extents;
                // The result is not used; the call is made so that the bounds are also computed
                // from whatever the step produced.
                cloth->GetWorldBounds(center, extents);
            }
        }
    }
    // Reached even when a component could not be added. The object goes first, because its
    // renderer refers to the mesh.
    DestroyGameObjectHierarchy(*go);
    DestroyObject(mesh);
    return 0;
}
