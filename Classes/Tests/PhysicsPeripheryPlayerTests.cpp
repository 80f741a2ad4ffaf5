// Wheels, character controllers and cloth in the player, over its real start-up: the
// controller manager and the vehicle containers exist from start-up and are made again
// with the scene a level load rebuilds (told apart by the adaptive-force setting, which
// only a rebuilt scene takes); a body on four wheel records rests on its
// suspensions on a static box after two seconds of the player loop; and a cloth put on the
// skinned renderer of the loaded scene sags under gravity, its vertices reaching the
// renderer. The test brings what this engine registers no class for: the collider class
// of the physics tests, the cloth class, and wheel records in place of wheel components.
// It installs no hook.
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

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/PhysicsPlayerReport.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SceneFileWriter.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/ControllerSupport.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/WheelSupport.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Time/TimeManager.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
using player_scene_file::SceneFile;

constexpr int kSheetSide = 8;
constexpr float kWheelRadius = 0.35f;

// Runs inside the start-up registry's inits, like any engine source's registration.
void RegisterPeripheryTestClasses(void*)
{
    RegisterClassCallbacks(physics_test::TestCollider::kClassID, &RegisterClass<physics_test::TestCollider>, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(Cloth::kClassID, &RegisterClothClass, nullptr, nullptr, nullptr);
}

// The second scene: a skinned renderer of a flat sheet, one metre a side, three metres up.
void WriteSheetScene(SerializedFileWriter& writer)
{
    SceneFile scene(writer);
    Mesh& mesh = scene.Make<Mesh>(Mesh::kClassID, 4);
    mesh.SetName("Sheet");
    std::vector<Vector3f> positions, normals;
    for (int z = 0; z < kSheetSide; ++z)
        for (int x = 0; x < kSheetSide; ++x)
        {
            positions.push_back(Vector3f(float(x) / float(kSheetSide - 1), 0.0f, float(z) / float(kSheetSide - 1)));
            normals.push_back(Vector3f(0.0f, 1.0f, 0.0f));
        }
    std::vector<uint32_t> triangles;
    for (int z = 0; z + 1 < kSheetSide; ++z)
        for (int x = 0; x + 1 < kSheetSide; ++x)
        {
            const uint32_t i = uint32_t(z * kSheetSide + x), n = uint32_t(kSheetSide);
            triangles.insert(triangles.end(), {i, i + n, i + 1, i + 1, i + n, i + n + 1});
        }
    mesh.SetVertices(positions.data(), uint32_t(positions.size()));
    mesh.SetNormals(normals.data(), uint32_t(normals.size()));
    mesh.SetTriangles(triangles.data(), uint32_t(triangles.size()), 0, kPrimitiveTriangles);
    mesh.RecalculateBounds();
    SkinnedMeshRenderer& renderer = scene.MakeComponent<SkinnedMeshRenderer>(SkinnedMeshRenderer::kClassID, 3, 1);
    renderer.SetMesh(&mesh);
    scene.AddGameObject(1, {{Transform::kClassID, 2}, {SkinnedMeshRenderer::kClassID, 3}}, 0, "Sheet");
    scene.AddTransform(2, 1, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    scene.WriteObjects();
}

GameObject* MakeObject(const char* name, const Vector3f& position)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    static_cast<Transform*>(go->GetTransform())->SetPosition(position);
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

// Frames of the player loop until its game time has gone on by seconds (or a minute of
// real time has passed).
void RunFor(double seconds)
{
    TimeManager* time = GetTimeManagerPtr();
    const double until = (time != nullptr ? time->GetCurTime() : 0.0) + seconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (time != nullptr && time->GetCurTime() < until && std::chrono::steady_clock::now() < deadline)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string Containers()
{
    const VehicleContainerState state = GetVehicleContainerState();
    // Only a scene made after a level load takes the adaptive-force setting.
    std::string text = GetPhysXScene() != nullptr && (GetPhysXScene()->getFlags() & physx::PxSceneFlag::eADAPTIVE_FORCE) != 0
                           ? "adaptive, "
                           : "not adaptive, ";
    text += GetControllerManager() != nullptr && &GetControllerManager()->getScene() == GetPhysXScene()
                ? "controllers"
                : "no controllers";
    text += " rays " + std::to_string(state.bufferCapacity);
    text += state.batchQuery && state.frictionPairs && state.bitWords == 8 && state.reserved >= 256 ? " containers"
                                                                                                     : " no containers";
    return text;
}

[[noreturn]] void RunPeripheryInThePlayer(const std::string& data)
{
    InitCleanupRegistry::Add(&RegisterPeripheryTestClasses, nullptr, 1);
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report = "start-up: " + Containers() + "; ";

    // The second scene replaces the first; the physics scene it leaves empty is made anew,
    // now without adaptive force (the first scene's load made it with the stored setting).
    GetPhysicsManagerPtr()->SetEnableAdaptiveForce(false);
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
    report += "after the load: " + Containers() + "; ";

    // A static box for a floor (its top at 0), a chassis on four wheel records above it.
    GameObject* floor = MakeObject("Floor", Vector3f(0.0f, -0.5f, 0.0f));
    AddBoxCollider(floor, Vector3f(20.0f, 0.5f, 20.0f));
    GameObject* car = MakeObject("Car", Vector3f(0.0f, 1.5f, 0.0f));
    EngineString error;
    auto* body = static_cast<Rigidbody*>(AddComponent(*car, Rigidbody::kClassID, nullptr, &error));
    physics_test::TestCollider* chassis = AddBoxCollider(car, Vector3f(1.0f, 0.25f, 2.0f));
    static WheelRecord wheels[4];
    const Vector3f corners[4] = {Vector3f(-0.9f, -0.3f, 1.5f), Vector3f(0.9f, -0.3f, 1.5f),
                                 Vector3f(-0.9f, -0.3f, -1.5f), Vector3f(0.9f, -0.3f, -1.5f)};
    if (body != nullptr)
    {
        body->SetMass(1500.0f);
        for (int i = 0; i < 4; ++i)
        {
            wheels[i].collider = chassis;
            wheels[i].transform = static_cast<Transform*>(car->GetTransform());
            wheels[i].center = corners[i];
            wheels[i].radius = kWheelRadius;
            AttachWheel(*body, wheels[i]);
        }
    }

    // The cloth on the loaded renderer, held along its edge at x 0.
    SkinnedMeshRenderer* renderer = player_scene_file::FindLoaded<SkinnedMeshRenderer>("Sheet");
    Cloth* cloth = nullptr;
    if (renderer != nullptr)
    {
        cloth = static_cast<Cloth*>(AddComponent(renderer->GetGameObject(), Cloth::kClassID, nullptr, &error));
        dynamic_array<ClothConstrainCoefficients> coefficients(kMemTempAlloc);
        for (int i = 0; i < kSheetSide * kSheetSide; ++i)
            coefficients.push_back({i % kSheetSide == 0 ? 0.0f : Cloth::kUnconstrained, Cloth::kUnconstrained});
        if (cloth != nullptr)
        {
            cloth->SetCoefficients(coefficients);
            cloth->InitializeCloth();
        }
    }
    report += cloth != nullptr && cloth->GetPxCloth() != nullptr ? "cloth made; " : "no cloth; ";

    auto lowestParticle = [&] {
        float lowest = 0.0f;
        if (cloth != nullptr)
            for (const Vector3f& p : cloth->GetParticlePositions())
                lowest = std::min(lowest, p.y);
        return lowest;
    };
    // The sheet starts flat and has sagged well down after two seconds; where it is in
    // between depends on how the frames fell (a busy machine makes fewer, longer steps, and
    // a hanging sheet swings), so only the two ends are checked.
    const float flat = lowestParticle();
    RunFor(2.0);
    const float late = lowestParticle();
    report += flat > -0.1f && late < -0.5f ? "the cloth sags" : "the cloth hangs at " + Fixed(flat) + " then " + Fixed(late);
    if (renderer != nullptr)
    {
        report += renderer->DrawsSkinnedBuffer() ? ", drawn from its buffer" : ", not drawn from its buffer";
        // The renderer's bounds are the cloth's, in the root's space: they reach down.
        const AABB& bounds = renderer->GetLocalBounds();
        report += bounds.GetCenter().y - bounds.GetExtent().y < -0.5f ? ", bounds follow" : ", bounds stay";
    }
    report += "; ";

    if (body != nullptr && body->GetActor() != nullptr && body->GetWheels() != nullptr &&
        body->GetWheels()->simData != nullptr)
    {
        const physx::PxTransform massPose = body->GetActor()->getGlobalPose() * body->GetActor()->getCMassLocalPose();
        bool resting = true;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const float restY = massPose.transform(body->GetWheels()->simData->getWheelCentreOffset(i)).y;
            if (std::fabs(restY - kWheelRadius) > 0.05f)
            {
                resting = false;
                report += "wheel " + std::to_string(i) + " rests at " + Fixed(restY) + " ";
            }
        }
        for (const physx::PxWheelQueryResult& result : body->GetWheels()->results)
            resting = resting && !result.isInAir;
        report += resting ? "the car rests on its wheels" : "the car does not rest";
        report += body->GetActor()->getLinearVelocity().magnitude() < 0.05f ? " still" : " moving";
    }
    else
    {
        report += "no car";
    }
    FinishWithReport(log, {"hysic", "Px", "loth", "ehicle", "ontroller", "igidbody", "ollider", "kinned"}, report);
}
} // namespace

TEST(PhysicsPeripheryPlayerDeathTest, ControllersWheelsAndClothRunInThePlayerLoop)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-physics-periphery-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.physicsManager = true;
    extras.secondScene = &WriteSheetScene;
    extras.managers = [](int32_t, Object& manager) {
        if (auto* physics = ObjectCast<PhysicsManager>(&manager))
            physics->SetEnableAdaptiveForce(true);
    };
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    EXPECT_EXIT(RunPeripheryInThePlayer(data), ::testing::ExitedWithCode(0),
                "start-up: adaptive, controllers rays 128 containers; after the load: not adaptive, controllers rays 128 "
                "containers; cloth "
                "made; the cloth sags, drawn from its buffer, bounds follow; the car rests on its wheels still; "
                "physics errors 0\n$");
    std::filesystem::remove_all(root);
}
