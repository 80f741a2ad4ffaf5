#include <string>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

using namespace camera_test;

namespace
{
class CameraBindingsTest : public CameraFixture
{
protected:
    void TearDown() override
    {
        SetScriptingWrapperProvider(nullptr);
        CameraFixture::TearDown();
    }

    // Stands for the wrapper binding layer: a native object's "wrapper" is its address.
    static ScriptingObjectRef FakeWrapper(Object* object) { return reinterpret_cast<ScriptingObjectRef>(object); }

    // The class and message of the managed exception an internal call raises.
    template <class Function>
    static std::string RaisedBy(Function call)
    {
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
        return "";
    }
};
} // namespace

TEST_F(CameraBindingsTest, MainAndAllCamerasGoThroughTheWrapperLayer)
{
    EXPECT_EQ(nullptr, Camera_CUSTOM_get_main());
    Camera* first = MakeCamera("First", 2.0f);
    Camera* second = MakeCamera("Second", 1.0f);
    second->GetGameObject().SetTag(kMainCameraTag);
    // Without the wrapper layer, a camera that has no wrapper yet answers null.
    EXPECT_EQ(nullptr, Camera_CUSTOM_get_main());
    SetScriptingWrapperProvider(&FakeWrapper);
    EXPECT_EQ(FakeWrapper(second), Camera_CUSTOM_get_main());

    EXPECT_EQ(2, Camera_CUSTOM_get_allCamerasCount());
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
    ScriptingArrayRef shortArray = ScriptingArrayNew(aot::ClassOf<System::Object*>(), sizeof(ScriptingObjectRef), 1);
    EXPECT_EQ(std::string("ArgumentException: ") + kGetAllCamerasArrayTooSmallError,
              RaisedBy([&] { Camera_CUSTOM_GetAllCameras(shortArray); }));
    EXPECT_EQ("NullReferenceException: (null)", RaisedBy([] { Camera_CUSTOM_GetAllCameras(nullptr); }));
    EXPECT_EQ("NullReferenceException: ", RaisedBy([] { Camera_CUSTOM_get_depth(nullptr); }));
}
