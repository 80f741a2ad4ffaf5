// The camera: value-type plumbing of the conversions, the pointer picks' trigger mode,
// the static members, and the three callback lists the renderer fires by name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Compares raw bytes, not values, so a float of -0.0 counts as not zero and so would any padding
// that was set. That makes it strict enough to show that a result buffer was cleared.
template <typename T>
bool AllZeroBytes(const T& value)
{
    unsigned char zero[sizeof(T)] = {};
    return std::memcmp(&value, zero, sizeof(T)) == 0;
}

// What the callback targets saw, in order.
std::string g_CameraCalls;

// The callback lists are static members of Camera and the log is a global, so both outlive a test.
// The fixture exists to reset them.
class ManagedCamera : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Without this, targets set by one test would fire in the next one and write into its log.
        // TearDown also runs after a failed assertion.
        Camera::onPreCull = nullptr;
        Camera::onPreRender = nullptr;
        Camera::onPostRender = nullptr;
        g_CameraCalls.clear();
    }

    // A target that writes its tag and the camera's instance ID.
    static Camera::CameraCallback* Target(char tag)
    {
        // The tag is captured by value, so each delegate keeps its own. A target 'a' called for
        // the camera with ID -2 adds "a-2", and a null camera is written as 0.
        return aot::MakeDelegate<Camera::CameraCallback>(
            [tag](Camera* camera)
            {
                g_CameraCalls += tag;
                g_CameraCalls += std::to_string(camera != nullptr ? camera->m_InstanceID : 0);
            });
    }
};
} // namespace

// The conversions hand both the input and the result to native code by address. The test checks
// that the input is a private copy and that the result starts out cleared.
TEST_F(ManagedCamera, ConversionsPassCopiesAndZeroedResults)
{
    Camera* camera = BoundWrapper<Camera>(-2);
    Vector3 seen;
    bool zeroedOut = false;
    using ToWorld = Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint(TalvoEngine.Camera,TalvoEngine.Vector3&,"
                         "TalvoEngine.Vector3&)",
                         void(Camera*, Vector3*, Vector3*)>;
    ToWorld::Set(
        [&](Camera* self, Vector3* position, Vector3* out)
        {
            EXPECT_EQ(self, camera);
            seen = *position;
            // The buffer has to be examined before the stub writes its answer, otherwise the check
            // would see the new value.
            zeroedOut = AllZeroBytes(*out);
            position->x = 99.0f; // the caller's value is a copy
            *out = Vector3(position->y, 2.0f, 3.0f);
        });
    Vector3 screen(10.0f, 20.0f, 5.0f);
    Vector3 world = camera->ScreenToWorldPoint(screen);
    EXPECT_EQ(seen.x, 10.0f);
    EXPECT_EQ(seen.z, 5.0f);
    EXPECT_TRUE(zeroedOut);
    // The stub has set x to 99 through its pointer, yet the caller's vector still holds 10.
    EXPECT_EQ(screen.x, 10.0f);
    // The stub builds its x from the input's y, so 20 here shows that the position went in and the
    // result came out.
    EXPECT_EQ(world.x, 20.0f);
    EXPECT_EQ(world.z, 3.0f);

    // A native side that writes nothing gives zeros.
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenToViewportPoint(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine."
         "Vector3&)",
         void(Camera*, Vector3*, Vector3*)>::
        Set(
            [&](Camera*, Vector3* position, Vector3* out)
            {
                seen = *position;
                zeroedOut = AllZeroBytes(*out);
            });
    // This stub leaves the result alone, so what the caller gets is the buffer as it was prepared:
    // twelve zero bytes for three floats, and nothing left over from the stack.
    EXPECT_TRUE(AllZeroBytes(camera->ScreenToViewportPoint(Vector3(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(seen.y, 2.0f);
    EXPECT_TRUE(zeroedOut);

    Stub<"TalvoEngine.Camera::INTERNAL_CALL_ScreenPointToRay(TalvoEngine.Camera,TalvoEngine.Vector3&,TalvoEngine.Ray&)",
         void(Camera*, Vector3*, Ray*)>::
        Set(
            [&](Camera*, Vector3* position, Ray* out)
            {
                // A ray's result buffer follows the same rule as a vector's: cleared before the
                // call, whatever the stub writes later.
                zeroedOut = AllZeroBytes(*out);
                *out = Ray(*position, Vector3(0.0f, 0.0f, 1.0f));
            });
    Ray ray = camera->ScreenPointToRay(Vector3(4.0f, 5.0f, 0.0f));
    EXPECT_TRUE(zeroedOut);
    EXPECT_EQ(ray.get_origin().y, 5.0f);
    EXPECT_EQ(ray.get_direction().z, 1.0f);

    Stub<"TalvoEngine.Camera::INTERNAL_get_pixelRect(TalvoEngine.Rect&)", void(Camera*, Rect*)>::Set(
        [&](Camera*, Rect* out) { zeroedOut = AllZeroBytes(*out); });
    EXPECT_TRUE(AllZeroBytes(camera->get_pixelRect()));
    EXPECT_TRUE(zeroedOut);
    // Setting the same internal call again replaces the stub above, so the getter now returns the
    // filled rectangle in place of the empty one.
    Stub<"TalvoEngine.Camera::INTERNAL_get_pixelRect(TalvoEngine.Rect&)", void(Camera*, Rect*)>::Set(
        [](Camera*, Rect* out) { *out = Rect(0, 0, 640, 480); });
    EXPECT_EQ(camera->get_pixelRect().get_width(), 640.0f);
}

// Each getter has a different answer from its stub, so two properties wired to each other's
// internal call would fail the comparison.
TEST_F(ManagedCamera, PropertiesReachTheirCalls)
{
    Camera* camera = BoundWrapper<Camera>(-2);
    Stub<"TalvoEngine.Camera::get_nearClipPlane()", float(Camera*)>::Set([](Camera*) { return 0.3f; });
    Stub<"TalvoEngine.Camera::get_farClipPlane()", float(Camera*)>::Set([](Camera*) { return 1000.0f; });
    Stub<"TalvoEngine.Camera::get_depth()", float(Camera*)>::Set([](Camera*) { return -1.0f; });
    Stub<"TalvoEngine.Camera::get_cullingMask()", int32_t(Camera*)>::Set([](Camera*) { return 0x7; });
    Stub<"TalvoEngine.Camera::get_eventMask()", int32_t(Camera*)>::Set([](Camera*) { return 0x5; });
    Stub<"TalvoEngine.Camera::get_pixelWidth()", int32_t(Camera*)>::Set([](Camera*) { return 640; });
    Stub<"TalvoEngine.Camera::get_pixelHeight()", int32_t(Camera*)>::Set([](Camera*) { return 480; });
    Stub<"TalvoEngine.Camera::get_clearFlags()", int32_t(Camera*)>::Set([](Camera*) { return 2; });
    EXPECT_EQ(camera->get_nearClipPlane(), 0.3f);
    EXPECT_EQ(camera->get_farClipPlane(), 1000.0f);
    EXPECT_EQ(camera->get_depth(), -1.0f);
    EXPECT_EQ(camera->get_cullingMask(), 0x7);
    EXPECT_EQ(camera->get_eventMask(), 0x5);
    EXPECT_EQ(camera->get_pixelWidth(), 640);
    EXPECT_EQ(camera->get_pixelHeight(), 480);
    EXPECT_EQ(camera->get_clearFlags(), 2);

    // Takes the place of the engine's texture slot: the setter's stub writes it and the getter's
    // stub reads it.
    RenderTexture* stored = nullptr;
    Stub<"TalvoEngine.Camera::set_targetTexture(TalvoEngine.RenderTexture)", void(Camera*, RenderTexture*)>::Set(
        [&](Camera*, RenderTexture* texture) { stored = texture; });
    Stub<"TalvoEngine.Camera::get_targetTexture()", RenderTexture*(Camera*)>::Set([&](Camera*) { return stored; });
    RenderTexture* target = BoundWrapper<RenderTexture>(-4);
    camera->set_targetTexture(target);
    EXPECT_EQ(camera->get_targetTexture(), target);
    // Null is a legal value that must be passed on and clear the slot, not be ignored by the
    // setter.
    camera->set_targetTexture(nullptr);
    EXPECT_EQ(camera->get_targetTexture(), nullptr);

    using RenderCall = Stub<"TalvoEngine.Camera::Render()", void(Camera*)>;
    RenderCall::Set([&](Camera* self) { EXPECT_EQ(self, camera); });
    camera->Render();
    // The expectation in the stub proves nothing unless the stub ran, so the count is checked too.
    EXPECT_EQ(RenderCall::Calls(), 1);
}

TEST_F(ManagedCamera, StaticMembersReachTheEngine)
{
    Camera* mainCamera = BoundWrapper<Camera>(-2);
    Camera* other = BoundWrapper<Camera>(-4);
    // Static members have no camera to pass, so the stub signatures here take no self argument.
    Stub<"TalvoEngine.Camera::get_main()", Camera*()>::Set([&] { return mainCamera; });
    Stub<"TalvoEngine.Camera::get_allCamerasCount()", int32_t()>::Set([] { return 2; });
    // The caller owns the array and the engine only fills it. This stub writes entries 0 and 1
    // unconditionally, so the array needs at least two elements.
    Stub<"TalvoEngine.Camera::GetAllCameras(TalvoEngine.Camera[])", int32_t(aot::Array<Camera*>*)>::Set(
        [&](aot::Array<Camera*>* cameras)
        {
            cameras->Items()[0] = mainCamera;
            cameras->Items()[1] = other;
            return 2;
        });
    EXPECT_EQ(Camera::get_main(), mainCamera);
    // The size comes from the count call, which gives 2 here, so the array is as long as what
    // GetAllCameras will write.
    aot::Array<Camera*>* all = aot::Array<Camera*>::New(Camera::get_allCamerasCount());
    EXPECT_EQ(Camera::GetAllCameras(all), 2);
    EXPECT_EQ(all->Items()[1], other);
}

// Callers of the pick give no trigger mode, yet the 3D internal call has a parameter for it. The
// test checks which mode is filled in.
TEST_F(ManagedCamera, PointerPicksPassTheRayAndTheGlobalTriggerMode)
{
    Camera* camera = BoundWrapper<Camera>(-2);
    GameObject* hit = BoundWrapper<GameObject>(-6);
    Ray seen;
    float seenDistance = 0.0f;
    int32_t seenMask = 0;
    QueryTriggerInteraction seenMode = static_cast<QueryTriggerInteraction>(-1);
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_RaycastTry(TalvoEngine.Camera,TalvoEngine.Ray&,System.Single,System.Int32,"
         "TalvoEngine.QueryTriggerInteraction)",
         GameObject*(Camera*, Ray*, float, int32_t, QueryTriggerInteraction)>::
        Set(
            [&](Camera* self, Ray* ray, float distance, int32_t mask, QueryTriggerInteraction mode)
            {
                EXPECT_EQ(self, camera);
                // The ray arrives by address, so its value is copied; the pointer is not kept
                // beyond the call.
                seen = *ray;
                seenDistance = distance;
                seenMask = mask;
                seenMode = mode;
                return hit;
            });
    Ray ray(Vector3(1.0f, 2.0f, -10.0f), Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(camera->RaycastTry(ray, 50.0f, 0x21), hit);
    EXPECT_EQ(seen.get_origin().z, -10.0f);
    EXPECT_EQ(seenDistance, 50.0f);
    EXPECT_EQ(seenMask, 0x21);
    // The call above passed only a ray, a distance and a mask, so this value must have been added
    // on the way to the internal call.
    EXPECT_EQ(seenMode, QueryTriggerInteraction::UseGlobal);

    // The 2D call ends with the mask and has no trigger mode, so its stub has one parameter fewer.
    Stub<"TalvoEngine.Camera::INTERNAL_CALL_RaycastTry2D(TalvoEngine.Camera,TalvoEngine.Ray&,System.Single,System."
         "Int32)",
         GameObject*(Camera*, Ray*, float, int32_t)>::
        Set(
            [&](Camera*, Ray* ray, float distance, int32_t mask)
            {
                seen = *ray;
                seenDistance = distance;
                seenMask = mask;
                return static_cast<GameObject*>(nullptr);
            });
    // A pick that hits nothing gives null, which has to come back as it is.
    EXPECT_EQ(camera->RaycastTry2D(Ray(Vector3(3.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)), 7.0f, 0x4), nullptr);
    EXPECT_EQ(seen.get_origin().x, 3.0f);
    EXPECT_EQ(seenDistance, 7.0f);
    EXPECT_EQ(seenMask, 0x4);
}

TEST_F(ManagedCamera, FireMethodsCallTheirOwnListInOrder)
{
    Camera* camera = BoundWrapper<Camera>(-2);
    // Empty lists do nothing.
    Camera::FireOnPreCull(camera);
    Camera::FireOnPreRender(camera);
    Camera::FireOnPostRender(camera);
    EXPECT_EQ(g_CameraCalls, "");

    Camera::onPreCull = Target('c');
    // Combining appends: first a and b are joined, then d is added after them, which gives the
    // order a, b, d.
    Camera::onPreRender = aot::CombineDelegates(aot::CombineDelegates(Target('a'), Target('b')), Target('d'));
    Camera::onPostRender = Target('p');
    Camera::FireOnPreRender(camera);
    // Only the pre-render list may run, so neither 'c' nor 'p' appears although both are set by
    // now.
    EXPECT_EQ(g_CameraCalls, "a-2b-2d-2");
    g_CameraCalls.clear();
    Camera::FireOnPreCull(camera);
    // The camera is passed to the targets unchecked, so null reaches them and the target writes
    // "p0".
    Camera::FireOnPostRender(nullptr);
    EXPECT_EQ(g_CameraCalls, "c-2p0");
}

TEST_F(ManagedCamera, ThrowingTargetStopsTheRestAndReachesTheCaller)
{
    Camera* camera = BoundWrapper<Camera>(-2);
    Camera::CameraCallback* thrower = aot::MakeDelegate<Camera::CameraCallback>(
        [](Camera*) { aot::Raise(aot::New<System::InvalidOperationException>(System::String::New("stop"))); });
    // The throwing target sits between two that write, so the log tells what ran before it and
    // what was skipped after it.
    Camera::onPostRender = aot::CombineDelegates(aot::CombineDelegates(Target('a'), thrower), Target('b'));
    EXPECT_EQ(RaisedClass([&] { Camera::FireOnPostRender(camera); }), "System.InvalidOperationException");
    // What the first target wrote stays, and 'b' never ran: the exception leaves the list at once.
    EXPECT_EQ(g_CameraCalls, "a-2");
}

TEST_F(ManagedCamera, EngineFindsTheCallbacksByName)
{
    aot::Image* image = aot::FindImage("TalvoEngine.dll");
    aot::Class* cameraClass = aot::ClassFromName(image, "TalvoEngine", "Camera");
    ASSERT_EQ(cameraClass, Camera::StaticClass());
    // A nested type is looked up with a slash between the outer and the inner name.
    EXPECT_EQ(aot::ClassFromName(image, "TalvoEngine", "Camera/CameraCallback"), Camera::CameraCallback::StaticClass());
    ASSERT_NE(aot::ClassGetFieldByName(cameraClass, "onPreRender"), nullptr);
    // The field found by name must be the very variable that C++ code uses. If there were two
    // copies, the engine and the managed side would see different lists.
    EXPECT_EQ(aot::FieldGetStaticAddress(aot::ClassGetFieldByName(cameraClass, "onPreRender")), &Camera::onPreRender);

    Camera::onPreCull = Target('c');
    Camera::onPreRender = Target('r');
    Camera::onPostRender = Target('p');
    Camera* camera = BoundWrapper<Camera>(-8);
    // Looks up and invokes each method by its name and parameter count alone, so a renamed method
    // fails here and names itself in the message.
    for (const char* name : {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"})
    {
        const aot::Method* method = aot::ClassGetMethodByName(cameraClass, name, 1);
        ASSERT_NE(method, nullptr) << name;
        EXPECT_FALSE(aot::MethodIsInstance(method)) << name;
        // A camera is an object, so its pointer goes straight into the array. The methods are
        // static, hence the null target in the call below.
        void* arguments[] = {camera};
        // Set to null on each round, so an exception from one method is not blamed on the next.
        System::Exception* exception = nullptr;
        aot::MethodInvoke(method, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << name;
    }
    // The order follows the list of names in the loop, and each tag appears once, so every method
    // fired its own list and no other.
    EXPECT_EQ(g_CameraCalls, "c-8r-8p-8");
}
