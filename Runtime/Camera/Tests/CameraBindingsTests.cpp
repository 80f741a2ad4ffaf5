#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

using namespace camera_test;

namespace
{
// Stands for the physics module: records each closest-hit query and answers with the
// object it is given.
class RecordingRaycast final : public IRaycast
{
public:
    // The arguments of one closest-hit query as the module received them. RaycastClosest fills it
    // by position, so the order of the fields matters.
    struct Query
    {
        Vector3f origin, direction;
        uint32_t mask;
        int32_t triggers;
        float distance;
    };
    // This call and RaycastAll report nothing, because the tests look at closest-hit queries
    // alone.
    int32_t BatchRaycast(const RaycastSegment*, int32_t, RaycastBatchHit*, uint32_t, bool, int32_t, int32_t,
                         bool) override
    {
        return 0;
    }
    bool RaycastClosest(const Vector3f& origin, const Vector3f& direction, RaycastHitRecord& hit, uint32_t layerMask,
                        int32_t triggerInteraction, float maxDistance) override
    {
        queries.push_back({origin, direction, layerMask, triggerInteraction, maxDistance});
        // The hit record stays at its defaults. The object that was hit comes from
        // GetHitGameObject, so the single field answer decides both whether there is a hit and
        // what was hit.
        hit = RaycastHitRecord();
        return answer != nullptr;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, uint32_t, int32_t, float, dynamic_array<RaycastHitRecord>&) override
    {
    }
    GameObject* GetHitGameObject(const RaycastHitRecord&) override { return answer; }
    std::vector<Query> queries;
    // Null means that the ray hits nothing.
    GameObject* answer = nullptr;
};

class CameraBindingsTest : public CameraFixture
{
protected:
    // The recording module is a local variable of its test, so the global pointer to it must be
    // cleared here and not carried into the next test.
    void TearDown() override
    {
        SetIRaycast(nullptr);
        SetScriptingWrapperProvider(nullptr);
        CameraFixture::TearDown();
    }

    // Stands for the wrapper binding layer: a native object's "wrapper" is its address.
    static ScriptingObjectRef FakeWrapper(Object* object) { return reinterpret_cast<ScriptingObjectRef>(object); }

    // The class and message of the managed exception an internal call raises.
    template <class Function>
    static std::string RaisedBy(Function call)
    {
        // Gives "Class: message", for example "NullReferenceException: " when the message is
        // empty. Exceptions of other types are not caught and fail the test.
        try
        {
            call();
        }
        catch (const aot::ManagedException& exception)
        {
            System::Exception* managed = exception.Get();
            return std::string(aot::ObjectGetClass(managed)->name) + ": " +
                   ScriptingStringToUTF8(managed->m_Message).c_str();
        }
        // Nothing was raised. The empty string equals none of the expected texts, so a missing
        // exception shows up as a failed comparison.
        return "";
    }
};
} // namespace

TEST_F(CameraBindingsTest, MainAndAllCamerasGoThroughTheWrapperLayer)
{
    EXPECT_EQ(nullptr, Camera_CUSTOM_get_main());
    // The first camera gets the higher value, so creation order and the order expected from
    // GetAllCameras below differ.
    Camera* first = MakeCamera("First", 2.0f);
    Camera* second = MakeCamera("Second", 1.0f);
    second->GetGameObject().SetTag(kMainCameraTag);
    // Without the wrapper layer, a camera that has no wrapper yet answers null.
    EXPECT_EQ(nullptr, Camera_CUSTOM_get_main());
    SetScriptingWrapperProvider(&FakeWrapper);
    EXPECT_EQ(FakeWrapper(second), Camera_CUSTOM_get_main());

    EXPECT_EQ(2, Camera_CUSTOM_get_allCamerasCount());
    // One slot more than there are cameras: the call must return the number written, 2, and leave
    // the third slot null.
    ScriptingArrayRef array = ScriptingArrayNew(aot::ClassOf<System::Object*>(), sizeof(ScriptingObjectRef), 3);
    EXPECT_EQ(2, Camera_CUSTOM_GetAllCameras(array));
    ScriptingObjectRef items[3];
    for (int i = 0; i < 3; ++i)
        std::memcpy(&items[i], ScriptingArrayElementPtr(array, i, sizeof(ScriptingObjectRef)), sizeof(ScriptingObjectRef));
    EXPECT_EQ(FakeWrapper(second), items[0]);
    EXPECT_EQ(FakeWrapper(first), items[1]);
    EXPECT_EQ(nullptr, items[2]);
}

TEST_F(CameraBindingsTest, ShortOrNullArraysAreRefused)
{
    MakeCamera("A");
    MakeCamera("B");
    // One slot for two cameras.
    ScriptingArrayRef shortArray = ScriptingArrayNew(aot::ClassOf<System::Object*>(), sizeof(ScriptingObjectRef), 1);
    EXPECT_EQ(std::string("ArgumentException: ") + kGetAllCamerasArrayTooSmallError,
              RaisedBy([&] { Camera_CUSTOM_GetAllCameras(shortArray); }));
    EXPECT_EQ("NullReferenceException: (null)", RaisedBy([] { Camera_CUSTOM_GetAllCameras(nullptr); }));
    // A null camera raises the same exception class as a null array, but with an empty message.
    EXPECT_EQ("NullReferenceException: ", RaisedBy([] { Camera_CUSTOM_get_depth(nullptr); }));
}

TEST_F(CameraBindingsTest, RaycastTryRefusesShortRaysAndCastsThroughTheCamerasMasks)
{
    Camera* camera = MakeCamera("Eye");
    camera->SetCullingMask(0x0000FFFFu);
    camera->SetEventMask(0x00FF00FFu);
    ScriptingObjectRef self = ScriptingObjectNew(aot::ClassOf<System::Object*>());
    // The script object finds its camera through this cached native pointer. Setting it to null at
    // the end of the test makes the object look like one whose camera was destroyed.
    ScriptingObjectSetCachedPtr(self, camera);
    SetScriptingWrapperProvider(&FakeWrapper);
    // The direction has length 4 on purpose, so that the check for a z of 1 below shows it was
    // normalised.
    const Ray ray{Vector3f(1, 2, 3), Vector3f(0, 0, 4)};

    // No module: nothing to cast with.
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, ~0, 0));

    RecordingRaycast module;
    SetIRaycast(&module);
    GameObject* target = CreateGameObject("Target", "Transform", nullptr);
    module.answer = target;
    // Each row has one bad value and is otherwise castable. 1e-7 is just under the float epsilon
    // of about 1.19e-7. The row that is not a number matters because such a length compares false
    // with everything, so a plain "is it too short" test would let it pass.
    struct Refusal
    {
        const char* what;
        Ray ray;
        float distance;
    } refusals[] = {
        {"distance 0", ray, 0.0f},
        {"a distance below the float epsilon", ray, 1e-7f},
        {"a zero direction", Ray{Vector3f(1, 2, 3), Vector3f(0, 0, 0)}, 10.0f},
        {"a direction of length 1e-5", Ray{Vector3f(1, 2, 3), Vector3f(1e-5f, 0, 0)}, 10.0f},
        {"a direction that is not a number", Ray{Vector3f(1, 2, 3), Vector3f(std::nanf(""), 0, 0)}, 10.0f},
    };
    for (const Refusal& refusal : refusals)
    {
        SCOPED_TRACE(refusal.what);
        // The module would answer with the target by now, so a null result means the ray was
        // turned down and did not simply miss.
        EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &refusal.ray, refusal.distance, ~0, 2));
    }
    EXPECT_TRUE(module.queries.empty()) << "a refused ray was cast";

    // A cast: the direction normalised, the camera's masks without layer 2 whatever the
    // script's mask, the script's trigger interaction passed on.
    for (int32_t triggers : {0, 1, 2})
    {
        SCOPED_TRACE(triggers);
        // Emptied on each round so that the count of 1 and queries[0] belong to this cast.
        module.queries.clear();
        EXPECT_EQ(FakeWrapper(target), Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, 0, triggers));
        ASSERT_EQ(1u, module.queries.size());
        const RecordingRaycast::Query& query = module.queries[0];
        // The culling mask 0x0000FFFF and the event mask 0x00FF00FF share 0x000000FF; taking out
        // layer 2, bit 0x4, leaves 0xFB. The script's mask is 0 in this call and would have left
        // no layers at all.
        EXPECT_EQ(0x000000FBu, query.mask);
        EXPECT_EQ(triggers, query.triggers);
        EXPECT_FLOAT_EQ(10.0f, query.distance);
        EXPECT_FLOAT_EQ(1.0f, query.direction.z);
        EXPECT_FLOAT_EQ(3.0f, query.origin.z);
    }
    // Nothing hit: null.
    module.answer = nullptr;
    EXPECT_EQ(nullptr, Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, ~0, 0));
    // A destroyed camera raises as every camera call does.
    ScriptingObjectSetCachedPtr(self, nullptr);
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { Camera_CUSTOM_INTERNAL_CALL_RaycastTry(self, &ray, 10.0f, 0, 0); }));
}
