// Mouse messages: what lies under the pointer per layer and camera, and the messages
// that follow from this frame's, the last frame's and the press's hits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/SendMouseEvents.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// One stub camera: where it looks and what its layers hit.
struct StubCamera
{
    // Covers the pointer position (10, 10) that InstallStubs reports, so a camera takes part
    // unless a test moves its rectangle.
    Rect pixelRect{0.0f, 0.0f, 100.0f, 100.0f};
    // All bits set, so the mask excludes no layer.
    int32_t eventMask = -1;
    int32_t clearFlags = 1;
    // Null in either hit field stands for a ray that finds nothing.
    GameObject* hit3D = nullptr;
    GameObject* hit2D = nullptr;
    GameObject* guiHit = nullptr; // through a GUI layer when set
    // Without this flag guiHit has no effect, because the component lookup finds no layer on which
    // to run the hit test.
    bool hasGUILayer = false;
};

// Runs DoSendMouseEvents one frame at a time against stub cameras. A test changes a camera's setup
// between frames, and the SendMessage stub collects what was sent as text in sending order. The
// stubs capture nothing and reach the running test through s_Self.
class SendMouseEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SendMouseEvents keeps its hits in static fields, so without this reset one test's hover
        // or press would send messages in the next test.
        SendMouseEvents::previousHits = nullptr;
        SendMouseEvents::pressHits = nullptr;
        SendMouseEvents::currentHits = nullptr;
        SendMouseEvents::cameraBuffer = nullptr;
        SendMouseEvents::mouseMovedThisFrame = false;
        // The stubs read s_Self when they are called, so it has to be set before the first frame
        // runs.
        s_Self = this;
        InstallStubs();
    }
    // Cleared so that the static pointer does not outlive the fixture it points to.
    void TearDown() override { s_Self = nullptr; }

    // The order of AddCamera calls is the order in which GetAllCameras lists the cameras, which
    // decides whose hit wins.
    Camera* AddCamera(const StubCamera& setup)
    {
        // The ID comes from the count before the camera is added: the first gets 100, the second
        // 101. The targets use small IDs, so the two do not collide.
        Camera* camera = BoundWrapper<Camera>(100 + static_cast<int32_t>(m_Cameras.size()));
        m_Cameras.push_back(camera);
        // The setup is copied, so later changes have to go through Setup(camera), not through the
        // struct that was passed in.
        m_Setups[camera->m_InstanceID] = setup;
        return camera;
    }
    // The reference stays valid while more cameras are added, since a std::map does not move its
    // entries.
    StubCamera& Setup(Camera* camera) { return m_Setups[camera->m_InstanceID]; }

    static GameObject* Target(int32_t id) { return BoundWrapper<GameObject>(id); }

    // One frame with the left button's state.
    std::string Frame(bool down, bool held)
    {
        m_Down = down;
        m_Held = held;
        // Emptied for each frame, so the returned text holds this frame's messages alone.
        m_Messages.clear();
        try
        {
            SendMouseEvents::DoSendMouseEvents(0);
        }
        catch (const aot::ManagedException& e)
        {
            // A managed exception becomes a test failure with its class and message. Messages sent
            // before it are still returned.
            ADD_FAILURE() << e.Get()->GetClass()->fullName << ": " << aot::StringToUTF8(e.Get()->get_Message());
        }
        return m_Messages;
    }

    void InstallStubs()
    {
        // The pointer stays at one place; tests change what lies under it instead.
        Stub<"TalvoEngine.Input::INTERNAL_get_mousePosition(TalvoEngine.Vector3&)", void(Vector3*)>::Set(
            [](Vector3* out) { *out = Vector3(10.0f, 10.0f, 0.0f); });
        Stub<"TalvoEngine.Input::GetMouseButtonDown(System.Int32)", int32_t(int32_t)>::Set(
            [](int32_t) { return s_Self->m_Down ? 1 : 0; });
        // A frame in which the button goes down also counts as held, so the two button calls
        // cannot contradict each other.
        Stub<"TalvoEngine.Input::GetMouseButton(System.Int32)", int32_t(int32_t)>::Set(
            [](int32_t) { return s_Self->m_Held || s_Self->m_Down ? 1 : 0; });
        Stub<"TalvoEngine.Camera::get_allCamerasCount()", int32_t()>::Set(
            [] { return static_cast<int32_t>(s_Self->m_Cameras.size()); });
        Stub<"TalvoEngine.Camera::GetAllCameras(TalvoEngine.Camera[])", int32_t(aot::Array<Camera*>*)>::Set(
            [](aot::Array<Camera*>* cameras)
            {
                // Fills as many slots as the array has and takes the cameras by the same index, so
                // the array must not be longer than m_Cameras.
                for (int32_t i = 0; i < cameras->Length(); ++i)
                    (*cameras)[i] = s_Self->m_Cameras[i];
                return cameras->Length();
            });
        Stub<"TalvoEngine.Camera::INTERNAL_get_pixelRect(TalvoEngine.Rect&)", void(Camera*, Rect*)>::Set(
            [](Camera* c, Rect* out) { *out = s_Self->Setup(c).pixelRect; });
        Stub<"TalvoEngine.Camera::get_targetTexture()", RenderTexture*(Camera*)>::Set([](Camera*) { return nullptr; });
        Stub<"TalvoEngine.Camera::get_eventMask()", int32_t(Camera*)>::Set([](Camera* c) { return s_Self->Setup(c).eventMask; });
        Stub<"TalvoEngine.Camera::get_cullingMask()", int32_t(Camera*)>::Set([](Camera*) { return -1; });
        Stub<"TalvoEngine.Camera::get_clearFlags()", int32_t(Camera*)>::Set([](Camera* c) { return s_Self->Setup(c).clearFlags; });
        // With the far plane at 1000 this gives a clip range of 999.7, the ray length that
        // RayLengthIsTheClipRangeAlongTheView expects.
        Stub<"TalvoEngine.Camera::get_nearClipPlane()", float(Camera*)>::Set([](Camera*) { return 0.3f; });
        Stub<"TalvoEngine.Camera::get_farClipPlane()", float(Camera*)>::Set([](Camera*) { return 1000.0f; });
        // The direction is one unit along z, so the distance along the ray equals the depth along
        // the view.
        Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine.Ray&)",
             void(Camera*, Vector3*, Ray*)>::Set([](Camera*, Vector3*, Ray* out) { *out = Ray(Vector3(), Vector3(0.0f, 0.0f, 1.0f)); });
        Stub<"TalvoEngine.Camera::INTERNAL_CALL_RaycastTry(TalvoEngine.Camera,TalvoEngine.Ray&,System.Single,System.Int32,"
             "TalvoEngine.QueryTriggerInteraction)",
             GameObject*(Camera*, Ray*, float, int32_t, QueryTriggerInteraction)>::Set(
            [](Camera* c, Ray*, float distance, int32_t, QueryTriggerInteraction)
            {
                s_Self->m_LastDistance = distance;
                return s_Self->Setup(c).hit3D;
            });
        Stub<"TalvoEngine.Camera::INTERNAL_CALL_RaycastTry2D(TalvoEngine.Camera,TalvoEngine.Ray&,System.Single,System.Int32)",
             GameObject*(Camera*, Ray*, float, int32_t)>::Set([](Camera* c, Ray*, float, int32_t) { return s_Self->Setup(c).hit2D; });
        // A camera's GUI layer carries the camera's ID + 2000.
        Stub<"TalvoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", void(Component*, System::Type*, void*)>::Set(
            [](Component* camera, System::Type* type, void* spare)
            {
                // Returning without writing leaves the caller's result slot as it was, which here
                // means that the component was not found.
                if (type != aot::TypeObjectOf<GUILayer>() || !s_Self->m_Setups[camera->m_InstanceID].hasGUILayer)
                    return;
                // The pointer passed in addresses the place just after the caller's result, so the
                // component goes one pointer-sized slot before it.
                static_cast<System::Object**>(spare)[-1] = BoundWrapper<GUILayer>(camera->m_InstanceID + 2000);
            });
        Stub<"TalvoEngine.GUILayer::INTERNAL_CALL_HitTest(TalvoEngine.GUILayer,TalvoEngine.Vector3&)",
             GUIElement*(GUILayer*, Vector3*)>::Set(
            [](GUILayer* layer, Vector3*) -> GUIElement*
            {
                // Undoes the offset given in the component lookup: layer 2100 belongs to camera
                // 100.
                GameObject* hit = s_Self->m_Setups[layer->m_InstanceID - 2000].guiHit;
                if (hit == nullptr)
                    return nullptr;
                // get_gameObject later receives only the element, so its owner is kept here. There
                // is one slot, so the latest hit test decides the answer.
                s_Self->m_ElementOwner = hit;
                return BoundWrapper<GUIElement>(hit->m_InstanceID + 5000);
            });
        // An element's game object: the one the hit test found.
        Stub<"TalvoEngine.Component::get_gameObject()", GameObject*(Component*)>::Set(
            [](Component* c)
            {
                if (c->GetClass() == GUIElement::StaticClass())
                    return s_Self->m_ElementOwner;
                return BoundWrapper<GameObject>(c->m_InstanceID + 1000); // a camera's game object
            });
        Stub<"TalvoEngine.GameObject::SendMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)",
             void(GameObject*, System::String*, System::Object*, SendMessageOptions)>::Set(
            [](GameObject* target, System::String* message, System::Object* value, SendMessageOptions options)
            {
                EXPECT_EQ(nullptr, value);
                EXPECT_EQ(SendMessageOptions::DontRequireReceiver, options);
                // Each message becomes its name, a colon, the target's ID and a space, as in
                // "OnMouseEntered:1 ". The expected strings therefore end in a space.
                s_Self->m_Messages += aot::StringToUTF8(message) + ":" + std::to_string(target->m_InstanceID) + " ";
            });
    }

    // A single static pointer lets lambdas without captures use the fixture's members.
    static inline SendMouseEventsTest* s_Self = nullptr;
    std::vector<Camera*> m_Cameras;
    std::map<int32_t, StubCamera> m_Setups;
    GameObject* m_ElementOwner = nullptr;
    bool m_Down = false;
    bool m_Held = false;
    float m_LastDistance = 0.0f;
    std::string m_Messages;
};

// The press belongs to object 1 until the button is released, even though the pointer moves to
// object 2. Object 1 gets the drag and the release, while hovering follows the pointer.
TEST_F(SendMouseEventsTest, PressOnOneReleaseOverAnotherReleasesThePressedOne)
{
    GameObject* a = Target(1);
    GameObject* b = Target(2);
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).hit3D = a;

    EXPECT_EQ("OnMousePressed:1 OnMouseEntered:1 OnMouseHover:1 ", Frame(true, true));
    Setup(camera).hit3D = b;
    // The drag goes to the pressed object before the hover change, and the old object is told to
    // exit before the new one is entered.
    EXPECT_EQ("OnMouseDragged:1 OnMouseExited:1 OnMouseEntered:2 OnMouseHover:2 ", Frame(false, true));
    EXPECT_EQ("OnMouseReleased:1 OnMouseHover:2 ", Frame(false, false)) << "no click: released over another object";
    // After the release the press is forgotten, so just the hover is left.
    EXPECT_EQ("OnMouseHover:2 ", Frame(false, false));
}

TEST_F(SendMouseEventsTest, ReleaseOverThePressedObjectIsAClick)
{
    GameObject* a = Target(1);
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).hit3D = a;
    Frame(true, true);
    // The click comes before the release and is sent because the pressed object is still under the
    // pointer.
    EXPECT_EQ("OnMouseClicked:1 OnMouseReleased:1 OnMouseHover:1 ", Frame(false, false));
}

// With nothing under the pointer the pressed object still gets a drag in each held frame, but the
// exit is sent once, in the first of them.
TEST_F(SendMouseEventsTest, DragGoesToThePressedObjectEveryHeldFrame)
{
    GameObject* a = Target(1);
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).hit3D = a;
    Frame(true, true);
    Setup(camera).hit3D = nullptr;
    EXPECT_EQ("OnMouseDragged:1 OnMouseExited:1 ", Frame(false, true));
    EXPECT_EQ("OnMouseDragged:1 ", Frame(false, true));
    EXPECT_EQ("OnMouseDragged:1 ", Frame(false, true));
}

// A GUI hit and a 3D hit are tracked side by side, so both objects get their own messages, the GUI
// one first.
TEST_F(SendMouseEventsTest, MouseMovedEmptiesEveryHitForOneFrame)
{
    GameObject* a = Target(1);
    GameObject* g = Target(3);
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).hit3D = a;
    Setup(camera).hasGUILayer = true;
    Setup(camera).guiHit = g;
    // Enters both objects, so that the next frame has something to exit.
    Frame(false, false);
    SendMouseEvents::SetMouseMoved();
    // The setups still hold both hits; the flag alone makes the frame treat them as gone.
    EXPECT_EQ("OnMouseExited:3 OnMouseExited:1 ", Frame(false, false));
    EXPECT_EQ("OnMouseEntered:3 OnMouseHover:3 OnMouseEntered:1 OnMouseHover:1 ", Frame(false, false))
        << "only for one frame";
}

TEST_F(SendMouseEventsTest, CamerasLaterInTheListOverrideEarlierOnes)
{
    GameObject* first = Target(1);
    GameObject* second = Target(2);
    Camera* a = AddCamera(StubCamera{});
    Camera* b = AddCamera(StubCamera{});
    Setup(a).hit3D = first;
    Setup(b).hit3D = second;
    // Object 1 gets no message at all, since the second camera replaces its hit within the same
    // frame, before messages are sent.
    EXPECT_EQ("OnMouseEntered:2 OnMouseHover:2 ", Frame(false, false));

    // A later camera that misses keeps the earlier hit unless it paints over it.
    Setup(b).hit3D = nullptr;
    Setup(b).clearFlags = 3;
    // The second camera misses without clearing the earlier result, so the first camera's object 1
    // takes over from object 2.
    EXPECT_EQ("OnMouseExited:2 OnMouseEntered:1 OnMouseHover:1 ", Frame(false, false));
    Setup(b).clearFlags = 2;
    // With clearFlags 2 the same miss drops the first camera's hit as well, so object 1 is left
    // and nothing is entered.
    EXPECT_EQ("OnMouseExited:1 ", Frame(false, false));
}

// The zero mask suppresses the ray hit on object 1, while the GUI layer is tested regardless of
// the mask.
TEST_F(SendMouseEventsTest, EventMaskZeroStillGivesTheGUILayerHit)
{
    GameObject* g = Target(3);
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).eventMask = 0;
    Setup(camera).hit3D = Target(1);
    Setup(camera).hasGUILayer = true;
    Setup(camera).guiHit = g;
    EXPECT_EQ("OnMouseEntered:3 OnMouseHover:3 ", Frame(false, false));
}

TEST_F(SendMouseEventsTest, CamerasThatDoNotContainThePointerAreSkipped)
{
    Camera* camera = AddCamera(StubCamera{});
    Setup(camera).hit3D = Target(1);
    // Spans 50 to 60 on both axes, which leaves out the pointer at (10, 10), so the hit on object
    // 1 is not used.
    Setup(camera).pixelRect = Rect(50.0f, 50.0f, 10.0f, 10.0f);
    EXPECT_EQ("", Frame(false, false));
}

TEST_F(SendMouseEventsTest, RayLengthIsTheClipRangeAlongTheView)
{
    AddCamera(StubCamera{});
    Frame(false, false);
    // 1000 minus 0.3. The ray stub stores the distance even though it finds nothing, so no target
    // is needed.
    EXPECT_FLOAT_EQ(999.7f, m_LastDistance);
}

TEST_F(SendMouseEventsTest, HitInfoRefusesToBeMarshalled)
{
    SendMouseEvents::HitInfo hit{};
    unsigned char native[sizeof(hit)] = {};
    // Stays empty if no exception is raised, so the comparison below fails in that case too.
    std::string text;
    try
    {
        // The field's type is what is refused: the struct is zeroed, so no object is involved.
        aot::MarshalToNative(aot::ClassOf<SendMouseEvents::HitInfo>(), &hit, native);
    }
    catch (const aot::ManagedException& e)
    {
        text = std::string(e.Get()->GetClass()->fullName) + ": " + aot::StringToUTF8(e.Get()->get_Message());
    }
    EXPECT_EQ("System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'target' of type "
              "'HitInfo': Reference type field marshaling is not supported.",
              text);
}
} // namespace
