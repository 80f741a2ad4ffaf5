// 2D physics in the player as the system starts it, in process over the headless host: the
// start-up lists register the three 2D internal calls, the composition root hands the UI's
// 2D raycaster the 2D ray query, and the fixed steps send the 2D collision messages to
// scripts of a test assembly. The test brings only what this engine does not build (a 2D
// collider and a 2D body, Runtime/Physics2D/TestSupport) and its scripts; every engine part
// is the player's own. A ball falls onto a floor (enter, with the normal up, then stay),
// is lifted off (exit); a script's Physics2D.Raycast names the ball's body; a touch on a
// button object with a 2D collider reaches its click through a Physics2DRaycaster.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/SteppedPlayerRun.h"
#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Physics2D.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/InputScript.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics2D/Bindings/Physics2DBindings.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/TestSupport/Physics2DTestComponents.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace Physics2DPlayer
{
namespace te = TalvoEngine;

std::string& Notes()
{
    static std::string notes;
    return notes;
}

// Writes down the 2D collision messages of its object as the Collision2D tells them, and
// once it has touched something, what a ray cast down onto it finds.
class ContactNotes final : public te::MonoBehaviour
{
    AOT_CLASS(ContactNotes, te::MonoBehaviour)
    ContactNotes() {}

    void OnCollisionEnter2D(te::Collision2D* collision) { Note("enter", collision); }
    void OnCollisionStay2D(te::Collision2D* collision)
    {
        if (!stayed)
            Note("stay", collision);
        stayed = 1;
    }
    void OnCollisionExit2D(te::Collision2D* collision) { Note("exit", collision); }
    void Update()
    {
        if (probe == 0 || touched == 0)
            return;
        probe = 0;
        const te::Vector3 from = get_transform()->get_position();
        te::RaycastHit2D hit =
            te::Physics2D::Raycast(te::Vector2(from.x, from.y + 5.0f), te::Vector2(0, -1), 100.0f, -5);
        te::Rigidbody2D* body = hit.get_rigidbody();
        Notes() += "ray:" + Name(hit.m_Collider) + ":" + Name(body) + " ";
    }

    int32_t probe;
    int32_t touched;
    int32_t stayed;

private:
    static std::string Name(te::Component* component)
    {
        return te::Object::op_Implicit(component) ? aot::StringToUTF8(component->get_gameObject()->get_name()) : "none";
    }
    void Note(const char* what, te::Collision2D* collision)
    {
        touched = 1;
        std::string note = Name(this) + ":" + what + ":" + Name(collision->get_collider());
        if (collision->get_contacts()->Length() > 0)
        {
            const te::Vector2 normal = collision->get_contacts()->Items()[0].get_normal();
            note += normal.y > 0.9f ? ":up" : (normal.y < -0.9f ? ":down" : ":sideways");
        }
        note += te::Object::op_Implicit(collision->get_rigidbody()) ? ":body" : ":nobody";
        Notes() += note + " ";
    }
};
} // namespace Physics2DPlayer

AOT_DEFINE_CLASS(Physics2DPlayer::ContactNotes, "Physics2DPlayer", "ContactNotes")
{
    AOT_FIELD(probe);
    AOT_FIELD(touched);
    AOT_FIELD(stayed);
    AOT_METHOD(OnCollisionEnter2D);
    AOT_METHOD(OnCollisionStay2D);
    AOT_METHOD(OnCollisionExit2D);
    AOT_METHOD(Update);
}

namespace physics2d_player_test
{
namespace te = TalvoEngine;
using namespace physics2d_test;

constexpr const char* kScriptsAssembly = "Physics2DPlayerScripts.dll";
constexpr int64_t kBuildFrame = 4;
constexpr int64_t kTouchFrame = 90;
constexpr int64_t kLastFrame = 140;

void RegisterScriptsImage()
{
    aot::RegisterImage(kScriptsAssembly, {&Physics2DPlayer::ContactNotes::StaticClass});
}

// Inside the start-up registry's inits, as an engine source's registration would be.
void RegisterComponentClasses(void*)
{
    RegisterPhysics2DTestClasses();
}

Transform* TransformOf(GameObject* go)
{
    return static_cast<Transform*>(go->GetTransform());
}

GameObject* MakeObject(const char* name, const Vector3f& position)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    TransformOf(go)->SetPosition(position);
    return go;
}

template <class T>
T* Add(GameObject* go)
{
    EngineString error;
    return static_cast<T*>(AddComponent(*go, T::kClassID, nullptr, &error));
}

te::GameObject* Managed(GameObject* go)
{
    return aot::FromObject<te::GameObject*>(GetOrCreateScriptingObject(go));
}

struct Scene
{
    GameObject* ball = nullptr;
    GameObject* eye = nullptr;
    int clicks = 0;
    std::string report;
    // The ball's position at each frame from the build to the last (the path it took).
    std::vector<Vector3f> path;
};

Scene gScene;

void Fail(const std::string& what)
{
    gScene.report += " " + what;
}

// A floor and a ball above it (both with bodies and the notes script), a camera looking
// along +z with the 2D raycaster, an event system with the touch module, and a button with
// a 2D collider in the middle of the screen.
void BuildScene()
{
    TestCollider2D::NextShapes() = {TestShape2D::Box(Vector2f(2.0f, 0.5f))};
    GameObject* floor = MakeObject("Floor", Vector3f(10, 0, 0));
    Rigidbody2D::NextType() = b2_staticBody;
    Add<Rigidbody2D>(floor);
    Add<TestCollider2D>(floor);
    Rigidbody2D::NextType() = b2_dynamicBody;
    TestCollider2D::NextShapes() = {TestShape2D::Circle(0.5f)};
    gScene.ball = MakeObject("Ball", Vector3f(10, 1.2f, 0));
    Add<Rigidbody2D>(gScene.ball);
    Add<TestCollider2D>(gScene.ball);
    Managed(floor)->AddComponent<Physics2DPlayer::ContactNotes>();
    Physics2DPlayer::ContactNotes* ballNotes = Managed(gScene.ball)->AddComponent<Physics2DPlayer::ContactNotes>();
    if (ballNotes == nullptr)
        return Fail("no script on the ball");
    ballNotes->probe = 1;

    GameObject* eye = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    gScene.eye = eye;
    TransformOf(eye)->SetPosition(Vector3f(0, 0, -10));
    te::GameObject* managedEye = Managed(eye);
    if (managedEye->AddComponent<te::UI::Physics2DRaycaster>() == nullptr)
        return Fail("no 2D raycaster");
    te::GameObject* events = aot::New<te::GameObject>(System::String::New("EventSystem"));
    events->AddComponent<te::UI::EventSystem>();
    events->AddComponent<te::UI::TouchInputModule>();

    GameObject* button = MakeObject("Button", Vector3f(0, 0, 0));
    TestCollider2D::NextShapes() = {TestShape2D::Circle(1.0f)};
    Add<TestCollider2D>(button);
    te::UI::Button* control = Managed(button)->AddComponent<te::UI::Button>();
    if (control == nullptr)
        return Fail("no button");
    control->get_onClick()->AddListener(
        aot::MakeDelegate<te::Events::ScriptEventAction<>>([] { ++gScene.clicks; }));
}

// What the running player offers: the calls registered, the UI's queries installed, the
// camera's 2D ray answering through the module.
void CheckWiring()
{
    if (aot::LookupInternalCall("TalvoEngine.Collider2D::get_attachedRigidbody") !=
        aot::NativeCall<&Collider2D_CUSTOM_get_attachedRigidbody>().address)
        Fail("get_attachedRigidbody not registered");
    if (aot::LookupInternalCall("TalvoEngine.Physics2D::INTERNAL_CALL_Internal_Raycast") !=
        aot::NativeCall<&Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast>().address)
        Fail("Internal_Raycast not registered");
    if (aot::LookupInternalCall("TalvoEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll") !=
        aot::NativeCall<&Physics2D_CUSTOM_INTERNAL_CALL_GetRayIntersectionAll>().address)
        Fail("GetRayIntersectionAll not registered");
    if (te::UI::PhysicsQueries::rayIntersectionAll == &te::UI::PhysicsQueries::NoHits2D ||
        te::UI::PhysicsQueries::raycast2D == &te::UI::PhysicsQueries::NoHit2D)
        Fail("UI 2D queries not installed");
    // The camera's 2D mouse ray meets the button.
    te::Camera* eye = gScene.eye != nullptr ? Managed(gScene.eye)->GetComponent<te::Camera>() : nullptr;
    if (eye == nullptr)
        return Fail("no camera");
    te::GameObject* hit = eye->RaycastTry2D(te::Ray(te::Vector3(0, 0, -10), te::Vector3(0, 0, 1)), 100.0f, -1);
    if (hit == nullptr || aot::StringToUTF8(hit->get_name()) != "Button")
        Fail("camera's 2D ray missed");
}

int RunPlayer(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    options.frames = kLastFrame + 2;
    uikit::HeadlessHost host(options);
    uikit::InputScript script;
    std::string error;
    // A tap in the middle of the screen (points of the view, which the player data turns to
    // landscape).
    const std::string tap = std::to_string(kTouchFrame) + " touch began 0 284 160\n" +
                            std::to_string(kTouchFrame + 2) + " touch ended 0 284 160\n";
    if (!script.Parse(tap, &error))
        return 20;
    host.SetScript(script);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());

    bool built = false, lifted = false, checked = false;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            if (GetPhysics2DManager() == nullptr)
                return;
            if (!built && host.Frame() >= kBuildFrame)
            {
                built = true;
                try
                {
                    BuildScene();
                }
                catch (const aot::ManagedException& exception)
                {
                    Fail(std::string("scene: ") + aot::ObjectGetClass(exception.Get())->name);
                }
            }
            // Once the ball rests on the floor (a stay was heard), it is lifted off.
            if (built && !lifted && Physics2DPlayer::Notes().find("Ball:stay") != std::string::npos &&
                gScene.ball != nullptr)
            {
                lifted = true;
                TransformOf(gScene.ball)->SetPosition(Vector3f(10, 6, 0));
            }
            if (built && !checked && gScene.ball != nullptr)
                gScene.path.push_back(TransformOf(gScene.ball)->GetPosition());
            if (built && !checked && host.Frame() >= kLastFrame)
            {
                checked = true;
                try
                {
                    CheckWiring();
                }
                catch (const aot::ManagedException& exception)
                {
                    Fail(std::string("wiring: ") + aot::ObjectGetClass(exception.Get())->name);
                }
            }
        });
    char program[] = "talvo-player";
    char* argv[] = {program, nullptr};
    RunPlayerProgram(1, argv);
    uikit::SetHost(nullptr);
    if (!checked)
        Fail("the player stopped early");
    // After shutdown the UI's 2D queries answer nothing again.
    if (te::UI::PhysicsQueries::rayIntersectionAll != &te::UI::PhysicsQueries::NoHits2D)
        Fail("UI 2D query left installed");
    if (GetIPhysics2D() != nullptr)
        Fail("2D physics module left after shutdown");
    return 0;
}
} // namespace physics2d_player_test

namespace physics2d_player_test
{
std::string WritePhysics2DData(const std::filesystem::path& root)
{
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = kScriptsAssembly;
    extras.uiAssembly = true;
    EXPECT_EQ(0, RunInChild([&] {
        RegisterScriptsImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    }));
    setenv("HOME", root.c_str(), 1);
    return data;
}
} // namespace physics2d_player_test

TEST(Physics2DPlayerDeathTest, CollisionsRaysAndTouchesOfTheTwoDWorldReachScripts)
{
    using namespace physics2d_player_test;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-physics2d-" + std::to_string(getpid()));
    const std::string data = WritePhysics2DData(root);
    ASSERT_FALSE(HasFailure());

    EXPECT_EXIT(
        {
            RegisterScriptsImage();
            InitCleanupRegistry::Add(&RegisterComponentClasses, nullptr, 1);
            const int status = RunPlayer(data);
            const std::string& notes = Physics2DPlayer::Notes();
            std::string report = gScene.report;
            if (status != 0)
                report += " status " + std::to_string(status);
            // The ball lands on the floor: its collision names the floor, with the normal
            // from the floor up to the ball; the floor hears the ball, the normal down.
            // The floor's body is static: the ball sees no body on the other side.
            if (notes.find("Ball:enter:Floor:up:nobody") == std::string::npos)
                report += " no enter with the normal up";
            if (notes.find("Floor:enter:Ball:down:body") == std::string::npos)
                report += " floor heard no enter";
            if (notes.find("Ball:stay:Floor") == std::string::npos)
                report += " no stay";
            if (notes.find("Ball:exit:Floor") == std::string::npos)
                report += " no exit after the lift";
            if (notes.find("ray:Ball:Ball") == std::string::npos)
                report += " the script's ray did not name the ball's body";
            if (gScene.clicks != 1)
                report += " clicks " + std::to_string(gScene.clicks);
            std::fprintf(stderr, "notes: %s\n%s\n", notes.c_str(), report.empty() ? "ok" : report.c_str());
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "(^|\n)ok\n$");
    std::filesystem::remove_all(root);
}

// The ball's fall, rest, lift and fall again, and what the scripts heard, are the same bit for
// bit on a second run, with every job on the main thread and with six job workers.
TEST(DeterministicFrames, TheTwoDWorldIsTheSameOnEveryRunAndWorkerCount)
{
    using namespace physics2d_player_test;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-deterministic-2d-" + std::to_string(getpid()));
    const std::string data = WritePhysics2DData(root);
    ASSERT_FALSE(HasFailure());
    ExpectTheSameOnEveryRunAndWorkerCount(root, [&](int workers, const std::string& file) {
        RegisterScriptsImage();
        InitCleanupRegistry::Add(&RegisterComponentClasses, nullptr, 1);
        UseSteppedPlayerRun(workers);
        RunPlayer(data);
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const std::string& notes = Physics2DPlayer::Notes();
        if (out == nullptr || gScene.path.empty() ||
            std::fwrite(gScene.path.data(), sizeof(Vector3f), gScene.path.size(), out) != gScene.path.size() ||
            std::fwrite(notes.data(), 1, notes.size(), out) != notes.size())
            _exit(3);
        std::fclose(out);
        std::fprintf(stderr, "recorded\n");
        std::fflush(nullptr);
        _exit(0);
    });
    std::filesystem::remove_all(root);
}
