// The player's managed assemblies as the engine meets them: registered by the program's
// entry, then the runtime started the way the engine starts it, and the engine's lookups
// by name and its managed exceptions reaching the managed engine API.
#include <gtest/gtest.h>

#include "Classes/ManagedImages.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace
{
class ManagedImages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterManagedImages();
        ASSERT_TRUE(InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr));
    }
    static void TearDownTestSuite() { ShutdownScriptingRuntime(); }
};
} // namespace

TEST_F(ManagedImages, EngineFindsTheManagedClassesItNeedsByName)
{
    ASSERT_NE(GetScriptingEngineImage(), nullptr);
    for (const char* name :
         {"Object", "GameObject", "Component", "Behaviour", "MonoBehaviour", "Transform", "ScriptableObject",
          "AttributeHelperEngine", "SerializeField", "SerializePrivateVariables", "HideInInspector", "TalvoException",
          "HostData", "NetworkMessageInfo", "ResourceRequest", "AsyncOperation"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", name), nullptr) << name;
    EXPECT_NE(FindScriptingClass("TalvoEngine.dll", "TalvoEngine.Serialization", "FormerlySerializedAsAttribute"),
              nullptr);
    EXPECT_NE(FindScriptingMethod("TalvoEngine.dll", "TalvoEngine", "AttributeHelperEngine", "GetRequiredComponents"),
              nullptr);
    EXPECT_NE(FindScriptingClass("TalvoScript.Lang.dll", "TalvoScript.Lang", "Array"), nullptr);
}

TEST_F(ManagedImages, EngineErrorsArriveAsTheManagedEngineException)
{
    try
    {
        RaiseTalvoException("Tag: %s is not defined.", "Wood");
        FAIL() << "nothing was raised";
    }
    catch (const aot::ManagedException& e)
    {
        System::Exception* exception = e.Get();
        EXPECT_EQ(exception->GetClass()->fullName, "TalvoEngine.TalvoException");
        EXPECT_EQ(exception->get_HResult(), static_cast<int32_t>(0x80004003u));
        EXPECT_EQ(aot::StringToUTF8(exception->get_Message()), "Tag: Wood is not defined.");
    }
}

TEST_F(ManagedImages, ManagedMembersReachTheEnginesBindings)
{
    // Time's getters are bound by the engine's start-up lists; without a time manager the
    // engine answers 0, and the smoothing that reads the frame time stands still.
    EXPECT_EQ(TalvoEngine::Time::get_deltaTime(), 0.0f);
    float velocity = 0.0f;
    EXPECT_EQ(TalvoEngine::Mathf::SmoothDamp(1.0f, 5.0f, velocity, 0.5f), 1.0f);
}

TEST_F(ManagedImages, RendererFindsTheCameraAndCullingCallbacksByName)
{
    for (const char* name : {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender"})
        EXPECT_NE(FindScriptingMethod("TalvoEngine.dll", "TalvoEngine", "Camera", name), nullptr) << name;
    EXPECT_NE(FindScriptingMethod("TalvoEngine.dll", "TalvoEngine", "CullingGroup", "SendEvents"), nullptr);
    // The classes the engine wraps its rendering objects in.
    for (const char* name : {"Camera", "Material", "Shader", "Texture", "Texture2D", "RenderTexture", "Mesh", "MeshFilter", "Renderer", "Light",
                             "Sprite", "SpriteRenderer"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", name), nullptr) << name;
}
