// Particles in the world, over the player's real start-up: player data whose global
// managers hold physics settings with a gravity of (0, -2, 0) and a test assembly with a
// script that hears "OnParticleCollision". Particles fall at that gravity, bounce off a
// plane transform, hit a static box of the physics world (firing their collision
// sub-emitter and the script's message), emit from a mesh's triangles and draw as meshes
// (compared with a golden PNG; TALVO_WRITE_GOLDEN_IMAGES=1 writes it). The only thing the
// test brings is the collider class of the physics tests; it installs no hook.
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

#include "Classes/PlayerProgram.h"
#include "Classes/Tests/ParticleWorldProbe.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Classes/Tests/VertexColourShader.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
using namespace player_frames;
using Talvo::Material;

constexpr const char* kProbeAssembly = "ParticleWorld.dll";

// Vertex colours, depth-tested: the faces of the mesh particles.
const std::string kMeshParticleShader = VertexColourShaderText("Test/MeshParticles", "", "ZWrite On ZTest LEqual");

void RegisterProbeImage()
{
    aot::RegisterImage(kProbeAssembly, {&particle_world::ParticleHitProbeClass});
}

// Runs inside the start-up registry's inits, like any engine source's registration.
void RegisterColliderTestClass(void*)
{
    RegisterClassCallbacks(physics_test::TestCollider::kClassID, &RegisterClass<physics_test::TestCollider>, nullptr,
                           nullptr, nullptr);
}

std::string Fixed(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", std::fabs(value) < 0.005f ? 0.0f : value);
    return text;
}

// A cube of half size 0.5 with a colour per corner, twelve triangles.
Mesh* MakeColouredCube()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("cube");
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    Vector3f corners[8];
    ColorRGBA32 colours[8];
    for (int i = 0; i < 8; ++i)
    {
        corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        colours[i] = ColorRGBA32(i & 1 ? 255 : 60, i & 2 ? 255 : 60, i & 4 ? 255 : 60, 255);
    }
    mesh->SetVertices(corners, 8);
    mesh->SetColors32(colours, 8);
    const uint32_t triangles[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                    2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    mesh->SetTriangles(triangles, 36, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// A flat square of side 2 in the object's x-y plane, two triangles.
Mesh* MakeSquare()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetName("square");
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(-1, 1, 0), Vector3f(1, 1, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(normals, 4);
    const uint32_t triangles[6] = {0, 1, 2, 1, 3, 2};
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// A stopped, emptied system on a new object at the position, seeded, emitting nothing.
ParticleSystem& MakeSystem(const char* name, const Vector3f& position, uint32_t seed)
{
    GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
    static_cast<Transform*>(go->GetTransform())->SetPosition(position);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    system.Stop();
    system.Clear(false, false);
    system.GetSettings().randomSeed = seed;
    system.GetEmissionModule().rate.SetConstant(0.0f);
    return system;
}

// A burst of count particles at the system's time 0.
void Burst(ParticleSystem& system, uint16_t count)
{
    EmissionModule& emission = system.GetEmissionModule();
    emission.m_BurstCount = 1;
    emission.time[0] = 0.0f;
    emission.cnt[0] = emission.cntmax[0] = count;
}

// Frames of the player loop until done() or the deadline.
template <class Done>
void RunFramesUntil(Done done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

// Mesh particles: a burst of turned cubes in front of the camera, simulated over fixed
// steps and drawn by the camera.
std::string DrawMeshParticles(GfxDeviceGLES& device)
{
    Material* material = Material::CreateMaterial(BakeShaderText(kMeshParticleShader), 0);
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1));
    camera.SetFar(50.0f);
    ParticleSystem& system = MakeSystem("cubes", Vector3f(0.0f, -0.5f, 7.0f), 20261219);
    Burst(system, 8);
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime.SetConstant(5.0f);
    initial.startSpeed.SetConstant(1.0f);
    initial.startSize.SetConstant(1.1f);
    initial.rotation3D = true;
    // Turned at random between 0 and 3 radians about x and y.
    for (MinMaxCurve* angle : {&initial.startRotationX, &initial.startRotationY})
    {
        angle->minMaxState = kMMCTwoConstants;
        angle->scalar = 3.0f;
        angle->polyReady = angle->BuildPolys();
    }
    system.GetShapeModule().type = kShapeSphereVolume;
    system.GetShapeModule().radius = 1.5f;
    ParticleSystemRenderer& renderer = *system.GetRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetMesh(0, PPtr<Mesh>(MakeColouredCube()->GetInstanceID()));
    system.Play();
    for (int frame = 0; frame < 20; ++frame)
        system.UpdateImmediate(false, 1.0f / 30.0f);
    const size_t count = system.GetParticleCount();
    RenderFrame();
    const Frame frame = ReadFrame(device);
    std::string report = "mesh particles " + std::to_string(count);
    const std::string compared = Compare("particle_world_mesh_particles", frame);
    report += compared.empty() ? " match" : " " + compared;
    // Faces of several colours were drawn: not every pixel is the clear colour.
    int lit = 0;
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            lit += frame.At(x, y)[0] > 40 || frame.At(x, y)[1] > 40 ? 1 : 0;
    report += lit > 300 ? " drawn" : " nothing drawn (" + std::to_string(lit) + ")";
    DestroyGameObjectHierarchy(system.GetGameObject());
    DestroyGameObjectHierarchy(camera.GetGameObject());
    return report;
}

[[noreturn]] void RunParticlesInTheWorld(const std::string& data)
{
    RegisterProbeImage();
    InitCleanupRegistry::Add(&RegisterColliderTestClass, nullptr, 1);
    LogCapture log;
    UseSteppedPlayerRun();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    auto* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
        report += "no OpenGL ES device; ";
    if (GetIPhysics() == nullptr || GetIRaycast() == nullptr)
        report += "physics not started; ";
    else
    {
        const Vector3f g = GetIPhysics()->GetGravity();
        report += "gravity " + Fixed(g.x) + "," + Fixed(g.y) + "," + Fixed(g.z) + "; ";
    }
    if (device != nullptr)
    {
        ShellUpdateScreenSize(display.width, display.height, 1);
        report += DrawMeshParticles(*device) + "; ";
    }

    // Gravity: still particles with a modifier of 1 fall at the project's gravity.
    ParticleSystem& falling = MakeSystem("falling", Vector3f(0.0f, 0.0f, -30.0f), 7);
    Burst(falling, 4);
    falling.GetShapeModule().enabled = false;
    falling.GetInitialModule().startSpeed.SetConstant(0.0f);
    falling.GetInitialModule().gravityModifier = 1.0f;
    falling.Play();
    for (int step = 0; step < 20; ++step)
        falling.UpdateImmediate(false, 0.05f);
    // The speed gained per second of each particle's age.
    float fastest = 0.0f, slowest = -100.0f;
    for (size_t i = 0; i < falling.GetParticleCount(); ++i)
    {
        const ParticleSystemParticles& p = falling.GetParticles();
        const float age = p.agePercent[i] * 0.01f / p.invStartLifetime[i];
        const float perSecond = age > 0.0f ? p.velocity[i].y / age : 0.0f;
        fastest = std::min(fastest, perSecond);
        slowest = std::max(slowest, perSecond);
    }
    report += "falls at " + Fixed(fastest) + " to " + Fixed(slowest) + " a second; ";

    // Mesh shape: particles start on the square's triangles (its plane, within its sides).
    ParticleSystem& onMesh = MakeSystem("on mesh", Vector3f(0.0f, 0.0f, -40.0f), 11);
    Burst(onMesh, 40);
    onMesh.GetInitialModule().startSpeed.SetConstant(0.0f);
    ShapeModule& shape = onMesh.GetShapeModule();
    shape.type = kShapeMesh;
    shape.placementMode = kPlacementTriangle;
    shape.m_Mesh = PPtr<Mesh>(MakeSquare()->GetInstanceID());
    shape.UpdateMeshReference();
    onMesh.Play();
    onMesh.UpdateImmediate(false, 0.02f);
    int onSquare = 0, spread = 0;
    for (size_t i = 0; i < onMesh.GetParticleCount(); ++i)
    {
        const Vector3f p = onMesh.GetParticles().position[i];
        onSquare += std::fabs(p.z) < 1e-3f && std::fabs(p.x) <= 1.0f && std::fabs(p.y) <= 1.0f ? 1 : 0;
        spread += std::fabs(p.x) > 0.2f || std::fabs(p.y) > 0.2f ? 1 : 0;
    }
    report += "on the mesh " + std::to_string(onSquare) + " of " + std::to_string(onMesh.GetParticleCount()) +
              (spread > 10 ? " spread" : " bunched") + "; ";

    // Planes: particles dropped from 3 m onto a plane transform at the floor bounce back up.
    ParticleSystem& bouncing = MakeSystem("bouncing", Vector3f(-20.0f, 3.0f, 0.0f), 13);
    GameObject* planeObject = CreateGameObject("Floor plane", "Transform", nullptr);
    static_cast<Transform*>(planeObject->GetTransform())->SetPosition(Vector3f(-20.0f, 0.0f, 0.0f));
    Burst(bouncing, 8);
    bouncing.GetShapeModule().enabled = false;
    bouncing.GetInitialModule().startSpeed.SetConstant(0.0f);
    bouncing.GetInitialModule().startLifetime.SetConstant(20.0f);
    bouncing.GetInitialModule().gravityModifier = 5.0f;
    CollisionModule& planes = bouncing.GetCollisionModule();
    planes.enabled = true;
    planes.type = kParticleCollisionPlanes;
    planes.planes[0] = PPtr<Transform>(planeObject->GetTransform()->GetInstanceID());
    bouncing.Play();
    float lowest = 10.0f;
    bool rising = false;
    RunFramesUntil(
        [&]
        {
            for (size_t i = 0; i < bouncing.GetParticleCount(); ++i)
            {
                const ParticleSystemParticles& p = bouncing.GetParticles();
                lowest = std::min(lowest, p.position[i].y + 3.0f);
                rising = rising || (p.velocity[i].y > 1.0f && p.position[i].y + 3.0f < 1.0f);
            }
            return rising;
        },
        20);
    report += std::string(rising ? "bounced off the plane" : "never bounced") +
              (lowest > -0.05f ? " above it" : " fell through to " + Fixed(lowest)) + "; ";

    // The world: particles rain onto a static box; each contact fires the sparks and the
    // script on the rain hears of the box's object.
    GameObject* ground = CreateGameObject("Ground", "Transform", nullptr);
    static_cast<Transform*>(ground->GetTransform())->SetPosition(Vector3f(20.0f, 0.0f, 0.0f));
    physics_test::TestCollider::NextGeometry() = physx::PxGeometry::box(physx::PxVec3(5.0f, 0.5f, 5.0f));
    physics_test::TestCollider::NextIsTrigger() = false;
    EngineString error;
    if (AddComponent(*ground, physics_test::TestCollider::kClassID, nullptr, &error) == nullptr)
        report += "no collider; ";
    ParticleSystem& sparks = MakeSystem("sparks", Vector3f(20.0f, 0.0f, 0.0f), 17);
    Burst(sparks, 3);
    sparks.GetShapeModule().enabled = false;
    sparks.GetSettings().moveWithTransform = false;
    ParticleSystem& rain = MakeSystem("rain", Vector3f(20.0f, 3.0f, 0.0f), 19);
    Burst(rain, 6);
    rain.GetShapeModule().enabled = false;
    rain.GetInitialModule().startSpeed.SetConstant(0.0f);
    rain.GetInitialModule().startLifetime.SetConstant(20.0f);
    rain.GetInitialModule().gravityModifier = 5.0f;
    CollisionModule& world = rain.GetCollisionModule();
    world.enabled = true;
    world.type = kParticleCollisionWorld;
    world.collisionMessages = true;
    SubModule& sub = rain.GetSubModule();
    sub.enabled = true;
    sub.subEmitterCollision = PPtr<ParticleSystem>(sparks.GetInstanceID());
    const std::string added = particle_world::AddParticleHitProbe(GetOrCreateScriptingObject(&rain.GetGameObject()));
    if (added != "ok")
        report += "probe: " + added + "; ";
    rain.Play();
    const particle_world::ParticleHitProbeState& probe = particle_world::GetParticleHitProbeState();
    RunFramesUntil([&] { return probe.messages > 0 && sparks.GetParticleCount() > 0; }, 20);
    report += probe.messages > 0 ? "the script heard of " + probe.firstOther : "the script heard nothing";
    report += sparks.GetParticleCount() > 0 ? ", sparks fired" : ", no sparks";
    report += probe.nullOthers == 0 ? "" : ", null others";

    int stripped = 0, particleErrors = 0;
    for (const std::string& message : log.Messages())
        stripped += message.find("Physics Module is stripped") != std::string::npos ? 1 : 0;
    for (const std::string& message : log.Errors())
        if (message.find("article") != std::string::npos || message.find("esh") != std::string::npos)
        {
            report += " [" + message + "]";
            ++particleErrors;
        }
    report += "; stripped messages " + std::to_string(stripped) + ", errors " + std::to_string(particleErrors);
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(nullptr);
    _exit(0);
}
// Over the same start-up with the job workers given: mesh particles raining onto a static box
// of the physics world (simulated by the player loop on the workers, colliding through the
// world's queries) and a crate body falling onto the box, drawn by a camera after 45 frames
// of the stepped clock; the frame's pixels go to the file.
[[noreturn]] void DrawParticlesAndABodyInTheWorld(const std::string& data, int workers, const std::string& file)
{
    RegisterProbeImage();
    InitCleanupRegistry::Add(&RegisterColliderTestClass, nullptr, 1);
    UseSteppedPlayerRun(workers);
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    auto* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display) || GetIPhysics() == nullptr)
        _exit(20);
    ShellUpdateScreenSize(display.width, display.height, 1);
    if (GetJobQueueThreadCount() != workers)
        _exit(21);
    Material* material = Material::CreateMaterial(BakeShaderText(kMeshParticleShader), 0);
    Camera& camera = MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.05f, 0.05f, 0.1f, 1));
    camera.SetFar(50.0f);
    Mesh* cube = MakeColouredCube();

    GameObject* ground = CreateGameObject("Ground", "Transform", nullptr);
    static_cast<Transform*>(ground->GetTransform())->SetPosition(Vector3f(0.0f, -2.0f, 8.0f));
    physics_test::TestCollider::NextGeometry() = physx::PxGeometry::box(physx::PxVec3(5.0f, 0.5f, 5.0f));
    physics_test::TestCollider::NextIsTrigger() = false;
    EngineString error;
    if (AddComponent(*ground, physics_test::TestCollider::kClassID, nullptr, &error) == nullptr)
        _exit(22);

    ParticleSystem& rain = MakeSystem("rain", Vector3f(0.0f, 2.5f, 8.0f), 20261229);
    rain.GetEmissionModule().rate.SetConstant(20.0f);
    InitialModule& initial = rain.GetInitialModule();
    initial.startLifetime.SetConstant(3.0f);
    initial.startSpeed.SetConstant(1.5f);
    initial.startSize.SetConstant(0.3f);
    initial.gravityModifier = 2.0f;
    initial.rotation3D = true;
    initial.startRotationX.minMaxState = kMMCTwoConstants;
    initial.startRotationX.scalar = 3.0f;
    initial.startRotationX.polyReady = initial.startRotationX.BuildPolys();
    rain.GetShapeModule().type = kShapeSphereVolume;
    rain.GetShapeModule().radius = 1.5f;
    CollisionModule& world = rain.GetCollisionModule();
    world.enabled = true;
    world.type = kParticleCollisionWorld;
    ParticleSystemRenderer& renderer = *rain.GetRenderer();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    renderer.SetRenderMode(kParticleRenderMesh);
    renderer.SetMesh(0, PPtr<Mesh>(cube->GetInstanceID()));
    rain.Play();

    GameObject* crate = CreateGameObject("Crate", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    Transform& crateTransform = *static_cast<Transform*>(crate->GetTransform());
    crateTransform.SetPosition(Vector3f(1.5f, 1.0f, 7.0f));
    crateTransform.SetLocalEulerAngles(Vector3f(20.0f, 30.0f, 10.0f));
    crate->QueryComponent<MeshFilter>()->SetSharedMesh(cube->GetInstanceID());
    MeshRenderer& crateRenderer = *crate->QueryComponent<MeshRenderer>();
    crateRenderer.SetMaterialCount(1);
    crateRenderer.SetMaterial(0, PPtr<Material>(material->GetInstanceID()));
    if (AddComponent(*crate, Rigidbody::kClassID, nullptr, &error) == nullptr)
        _exit(23);
    physics_test::TestCollider::NextGeometry() = physx::PxGeometry::box(physx::PxVec3(0.5f, 0.5f, 0.5f));
    if (AddComponent(*crate, physics_test::TestCollider::kClassID, nullptr, &error) == nullptr)
        _exit(24);

    for (int frame = 0; frame < 45; ++frame)
        RunPlayerFrame();
    RenderFrame();
    const Frame frame = ReadFrame(*device);
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr || std::fwrite(frame.pixels.data(), 1, frame.pixels.size(), out) != frame.pixels.size())
        _exit(25);
    std::fclose(out);
    StopPlayerProgram();
    std::fprintf(stderr, "recorded\n");
    std::fflush(nullptr);
    _exit(0);
}

std::string WriteWorldData(const std::filesystem::path& root)
{
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kProbeAssembly;
    extras.physicsManager = true;
    extras.managers = [](int32_t, Object& manager)
    {
        if (auto* physics = ObjectCast<PhysicsManager>(&manager))
            physics->SetGravity(Vector3f(0.0f, -2.0f, 0.0f));
    };
    EXPECT_EQ(0, RunInChild(
                     [&]
                     {
                         RegisterProbeImage();
                         WritePlayerData(data, (root / "forest.bundle").string(), extras);
                     }));
    return data;
}
} // namespace

TEST(ParticleWorldPlayerDeathTest, ParticlesFallBounceHitTheWorldEmitFromMeshesAndDrawAsMeshes)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-particle-world-" + std::to_string(getpid()));
    const std::string data = WriteWorldData(root);
    ASSERT_FALSE(HasFailure());
    EXPECT_EXIT(
        RunParticlesInTheWorld(data), ::testing::ExitedWithCode(0),
        "gravity 0.00,-2.00,0.00; mesh particles 8 match drawn; falls at -2.00 to -2.00 a second; on the mesh 40 of "
        "40 spread; bounced off the plane above it; the script heard of Ground, sparks fired; stripped "
        "messages 0, errors 0\n$");
    std::filesystem::remove_all(root);
}

// The rain of mesh particles and the falling crate draw the same pixels on a second run, with
// every job on the main thread and with six job workers.
TEST(DeterministicFrames, ParticlesAndABodyInThePhysicsWorldAreTheSameOnEveryRunAndWorkerCount)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-deterministic-world-" + std::to_string(getpid()));
    const std::string data = WriteWorldData(root);
    ASSERT_FALSE(HasFailure());
    ExpectTheSameOnEveryRunAndWorkerCount(root, [&](int workers, const std::string& file)
                                          { DrawParticlesAndABodyInTheWorld(data, workers, file); });
    if (!HasFailure())
        std::filesystem::remove_all(root);
}
