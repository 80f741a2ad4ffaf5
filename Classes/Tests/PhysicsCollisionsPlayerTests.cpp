// 3D physics in the player, over its real start-up: player data with the physics settings
// and a test assembly, a scene whose mesh asks for collision meshes, and a body with a
// box turned 30 degrees that falls onto a static box. A script on the body receives
// OnCollisionEnter with a managed Collision and later casts a ray down at it. The only
// thing the test brings is the collider class of the physics tests (no concrete collider
// class is registered in this engine); it installs no hook.
//
// Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/ManagedImages.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PhysicsCollisionsProbe.h"
#include "Classes/Tests/PhysicsPlayerReport.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
constexpr const char* kProbeAssembly = "PhysicsCollisions.dll";
constexpr int64_t kCrateMesh = 3;

void RegisterProbeImage()
{
    aot::RegisterImage(kProbeAssembly, {&physics_collisions::CollisionProbeClass, &physics_collisions::JointBreakProbeClass});
}

// Runs inside the start-up registry's inits, like any engine source's registration.
void RegisterCollisionTestClasses(void*)
{
    RegisterClassCallbacks(physics_test::TestCollider::kClassID, &RegisterClass<physics_test::TestCollider>, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(physics_test::TestJoint::kClassID, &RegisterClass<physics_test::TestJoint>, nullptr,
                           nullptr, nullptr);
}

// The second scene holds a crate mesh whose usage flags want both collision meshes, shown by
// a model's filter. Loading a scene alone unloads the assets nothing uses once it has loaded
// (in the same frame when the loading budget allows, as it does in the release build), so an
// unused mesh would be gone before it is looked at.
void WriteCrateScene(SerializedFileWriter& scene)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("crate");
    Vector3f corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    mesh->SetVertices(corners, 8);
    const uint32_t triangles[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                    2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    mesh->SetTriangles(triangles, 36, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetMeshUsageFlags(kMeshUsageConvexCollision | kMeshUsageTriangleCollision);
    if (!scene.AddObject(kCrateMesh, *mesh))
        _exit(21);
    GameObject* model = CreateGameObject("CrateModel", "Transform", "MeshFilter", nullptr);
    model->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    std::vector<DataReference> references = {{mesh, 0, kCrateMesh}, {model, 0, kCrateMesh + 1}};
    for (int32_t i = 0; i < model->GetComponentCount(); ++i)
        references.push_back({&model->GetComponentAtIndex(i), 0, kCrateMesh + 2 + i});
    for (const DataReference& reference : references)
        if (reference.object != mesh)
            AddObjectWithReferences(scene, reference.pathID, *const_cast<Object*>(reference.object), references);
}

GameObject* MakeObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    static_cast<Transform*>(go->GetTransform())->SetPositionAndRotation(position, rotation);
    return go;
}

physics_test::TestCollider* AddBoxCollider(GameObject* go, const Vector3f& halfExtents)
{
    physics_test::TestCollider::NextGeometry() = physx::PxGeometry::box(physx::PxVec3(halfExtents.x, halfExtents.y, halfExtents.z));
    physics_test::TestCollider::NextIsTrigger() = false;
    EngineString error;
    return static_cast<physics_test::TestCollider*>(
        AddComponent(*go, physics_test::TestCollider::kClassID, nullptr, &error));
}

std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", std::fabs(value) < 0.005f ? 0.0f : value);
    return text;
}

[[noreturn]] void RunCollisionsInThePlayer(const std::string& data)
{
    RegisterProbeImage();
    InitCleanupRegistry::Add(&RegisterCollisionTestClasses, nullptr, 1);
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    if (GetIPhysics() == nullptr || GetIRaycast() == nullptr || GetPhysicsManagerPtr() == nullptr ||
        GetPlayerLoopHooks().physicsFixedStep == nullptr)
        report += "physics not started; ";

    // The second scene: its mesh bakes both collision meshes while it loads.
    LoadSceneInfo info;
    if (!GetSceneLoadInfo("Forest", -1, info))
        report += "no second scene; ";
    LoadSceneOperation* load = GetRuntimeSceneManager().LoadSceneAsync(info.scenePath.c_str(), info.dataPath.c_str(),
                                                                       info.sharedAssetsPath.c_str(), info.buildIndex,
                                                                       LoadSceneOperation::kModeSingle, false, nullptr);
    const auto loadDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (load != nullptr && !load->IsDone() && std::chrono::steady_clock::now() < loadDeadline)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (load != nullptr)
        load->Release();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindLoadedObjectsOfClass(Mesh::kClassID, meshes, false);
    for (Object* object : meshes)
    {
        const Mesh* mesh = static_cast<Mesh*>(object);
        if (std::string(mesh->GetName()) != "crate")
            continue;
        report += "crate mesh";
        report += mesh->GetCollisionMesh().convexMesh != nullptr ? " convex" : " no convex";
        report += mesh->GetCollisionMesh().triangleMesh != nullptr ? " triangles; " : " no triangles; ";
    }

    // A static floor and a body whose box is turned 30 degrees about z, dropped onto it.
    GameObject* floor = MakeObject("Floor", Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity);
    physics_test::TestCollider* floorCollider = AddBoxCollider(floor, Vector3f(5.0f, 0.5f, 5.0f));
    const float half = 15.0f * 3.14159265f / 180.0f;
    GameObject* crate = MakeObject("Crate", Vector3f(0.0f, 2.5f, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    EngineString error;
    auto* body = static_cast<Rigidbody*>(AddComponent(*crate, Rigidbody::kClassID, nullptr, &error));
    physics_test::TestCollider* crateCollider = AddBoxCollider(crate, Vector3f(0.5f, 0.5f, 0.5f));
    const std::string added = physics_collisions::AddCollisionProbe(GetOrCreateScriptingObject(crate));
    if (body == nullptr || added != "ok")
        report += "set-up failed: " + added + "; ";

    // Frames until the crate has landed and come to rest (the kit puts it to sleep), then
    // the script casts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!physics_collisions::GetCollisionProbeState().cast && std::chrono::steady_clock::now() < deadline)
    {
        const bool resting = body != nullptr && body->GetActor() != nullptr && body->GetActor()->isSleeping();
        if (physics_collisions::GetCollisionProbeState().enters > 0 && resting)
            physics_collisions::RequestCollisionProbeCast();
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    const physics_collisions::CollisionProbeState& state = physics_collisions::GetCollisionProbeState();
    report += state.enters > 0 ? "entered" : "never entered";
    report += state.nullCollision ? " null" : " collision";
    report += state.contacts > 0 ? " with contacts" : " without contacts";
    report += " normal " + Fixed(state.normal[0]) + "," + Fixed(state.normal[1]) + "," + Fixed(state.normal[2]);
    report += state.otherColliderID == floorCollider->GetInstanceID() ? " other floor" : " other not the floor";
    report += state.contactOtherID == floorCollider->GetInstanceID() ? " contact other floor" : " contact other wrong";
    report += state.contactThisID == crateCollider->GetInstanceID() ? " contact this crate" : " contact this wrong";
    report += " named " + state.otherName + "; ";
    report += state.rayHit && state.rayColliderID == crateCollider->GetInstanceID() ? "ray hits the crate" : "ray misses the crate";
    // Resting on a face: one of its axes is upright and its centre half an edge above the floor.
    const Transform* transform = static_cast<Transform*>(crate->GetTransform());
    const Quaternionf q = transform->GetRotation();
    const Vector3f up = RotateVectorByQuat(q, Vector3f(0, 1, 0));
    const Vector3f side = RotateVectorByQuat(q, Vector3f(1, 0, 0));
    const bool upright = std::max(std::fabs(up.y), std::fabs(side.y)) > 0.999f;
    report += upright ? " on a face" : " on an edge";
    report += std::fabs(transform->GetPosition().y - 1.0f) < 0.03f ? " half an edge up" : " at " + Fixed(transform->GetPosition().y);
    report += std::fabs(state.rayDistance - 8.5f) < 0.05f ? " ray meets its top" : " ray " + Fixed(state.rayDistance);
    // The test data is small (no built-in resources, no social classes): only errors of 3D
    // physics count here.
    FinishWithReport(log, {"ollision", "hysic", "Px", "ooked", "ontact", "igidbody", "ollider", "aycast"}, report);
}
// A lamp of 4 kg hangs by a test joint from a beam body held by a second, unbreakable
// joint to the world; the lamp's joint breaks past 50 N, so it holds its 40 N weight until
// the test pushes the lamp down with 40 N more. The lamp's script hears OnJointBreak with
// the force, the joint component is gone after it, the lamp falls and the beam stays.
[[noreturn]] void RunJointBreakInThePlayer(const std::string& data)
{
    RegisterProbeImage();
    InitCleanupRegistry::Add(&RegisterCollisionTestClasses, nullptr, 1);
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    GetPhysicsManagerPtr()->SetGravity(Vector3f(0.0f, -10.0f, 0.0f));
    EngineString error;
    GameObject* beam = MakeObject("Beam", Vector3f(0.0f, 6.0f, 0.0f), Quaternionf::identity);
    auto* beamBody = static_cast<Rigidbody*>(AddComponent(*beam, Rigidbody::kClassID, nullptr, &error));
    AddBoxCollider(beam, Vector3f(1.0f, 0.1f, 0.1f));
    auto* beamJoint = static_cast<physics_test::TestJoint*>(
        AddComponent(*beam, physics_test::TestJoint::kClassID, nullptr, &error));
    GameObject* lamp = MakeObject("Lamp", Vector3f(0.0f, 5.0f, 0.0f), Quaternionf::identity);
    auto* lampBody = static_cast<Rigidbody*>(AddComponent(*lamp, Rigidbody::kClassID, nullptr, &error));
    AddBoxCollider(lamp, Vector3f(0.2f, 0.2f, 0.2f));
    auto* lampJoint = static_cast<physics_test::TestJoint*>(
        AddComponent(*lamp, physics_test::TestJoint::kClassID, nullptr, &error));
    const std::string added = physics_collisions::AddJointBreakProbe(GetOrCreateScriptingObject(lamp));
    if (beamBody == nullptr || lampBody == nullptr || beamJoint == nullptr || lampJoint == nullptr || added != "ok" ||
        !beamJoint->Connect(nullptr, Vector3f::zero, false) ||
        !lampJoint->Connect(beamBody, Vector3f(0.0f, 1.0f, 0.0f), true))
        report += "set-up failed: " + added + "; ";
    const int32_t lampJointID = lampJoint != nullptr ? lampJoint->GetInstanceID() : 0;
    if (lampBody != nullptr)
        lampBody->SetMass(4.0f);
    if (lampJoint != nullptr)
        lampJoint->SetBreakForce(50.0f);

    auto runFrames = [](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            RunPlayerFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    // A second of the player loop: the lamp hangs, its joint holding its weight.
    runFrames(60);
    const physics_collisions::JointBreakProbeState& state = physics_collisions::GetJointBreakProbeState();
    report += state.breaks == 0 && FindObjectInMap(lampJointID) != nullptr ? "holds" : "broke early";
    if (FindObjectInMap(lampJointID) != nullptr)
        report += " at " + std::to_string(std::lround(Magnitude(lampJoint->GetCurrentForce()))) + " N";
    // Pushed down: 40 N on top of the weight's 40 N takes the joint past its 50 N.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state.breaks == 0 && std::chrono::steady_clock::now() < deadline)
    {
        if (lampBody != nullptr && lampBody->GetActor() != nullptr)
            lampBody->GetActor()->addForce(physx::PxVec3(0.0f, -40.0f, 0.0f));
        runFrames(1);
    }
    report += "; breaks " + std::to_string(state.breaks);
    report += state.force > 50.0f && state.force < 200.0f ? " past the limit" : " at " + Fixed(state.force);
    report += FindObjectInMap(lampJointID) == nullptr ? ", the joint is gone" : ", the joint stays";
    runFrames(30);
    const float lampY = static_cast<Transform*>(lamp->GetTransform())->GetPosition().y;
    const float beamY = static_cast<Transform*>(beam->GetTransform())->GetPosition().y;
    report += lampY < 4.5f ? ", the lamp falls" : ", the lamp stays at " + Fixed(lampY);
    report += std::fabs(beamY - 6.0f) < 0.05f ? ", the beam holds" : ", the beam is at " + Fixed(beamY);
    report += "; breaks later " + std::to_string(state.breaks);
    FinishWithReport(log, {"hysic", "Px", "oint", "igidbody", "ollider", "estroy"}, report);
}
} // namespace

TEST(PhysicsCollisionsPlayerDeathTest, AJointBreaksByForceItsScriptHearsItAndTheJointIsGone)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-physics-joint-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kProbeAssembly;
    extras.physicsManager = true;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterProbeImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    EXPECT_EXIT(RunJointBreakInThePlayer(data), ::testing::ExitedWithCode(0),
                "holds at 40 N; breaks 1 past the limit, the joint is gone, the lamp falls, the beam holds; breaks "
                "later 1; physics errors 0\n$");
    std::filesystem::remove_all(root);
}

TEST(PhysicsCollisionsPlayerDeathTest, ScriptsReceiveCollisionsAndMeshesBakeCollisionMeshes)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-physics-collisions-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kProbeAssembly;
    extras.physicsManager = true;
    extras.secondScene = &WriteCrateScene;
    ASSERT_EQ(0, RunInChild([&] {
        RegisterProbeImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    // The floor's top is at 0.5: a crate resting on a face has its centre at 1.0, and the
    // ray from 10 meets its top at 8.5.
    EXPECT_EXIT(RunCollisionsInThePlayer(data), ::testing::ExitedWithCode(0),
                "crate mesh convex triangles; entered collision with contacts normal 0.00,1.00,0.00 other floor "
                "contact other floor contact this crate named Floor; ray hits the crate on a face half an edge up ray "
                "meets its top; physics errors 0\n$");
    std::filesystem::remove_all(root);
}
