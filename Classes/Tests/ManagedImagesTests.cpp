// The player's managed assemblies as the engine meets them: registered by the program's
// entry, then the runtime started the way the engine starts it, and the engine's lookups
// by name and its managed exceptions reaching the managed engine API.
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Classes/ManagedImages.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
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

// The UI framework's assembly: its components are script components the engine finds by
// name and sends its messages to.
TEST_F(ManagedImages, EngineFindsTheUiFrameworksComponentsAndTheirMessages)
{
    for (const char* name : {"EventSystem", "StandaloneInputModule", "TouchInputModule", "PhysicsRaycaster", "Physics2DRaycaster",
                             "EventTrigger", "UiEventDispatcher", "PointerEventArgs", "RaycastResult"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), nullptr) << name;
    ScriptingClassRef system = FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", "EventSystem");
    EXPECT_TRUE(ScriptingClassIsSubclassOf(system, FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "MonoBehaviour")));
    for (const char* message : {"Update", "OnEnable", "OnDisable"})
        EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "EventSystem", message), nullptr) << message;
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "StandaloneInputModule", "OnEnable"), nullptr);
}

// Layout, scaling, images and text: script components of the UI framework's assembly that
// scenes store; the engine sends the scaler its per-frame message and the serializer calls
// the fix-ups after reading stored images and font settings.
TEST_F(ManagedImages, EngineFindsTheUiLayoutImageAndTextComponents)
{
    for (const char* name : {"LayoutElement", "ContentSizeFitter", "AspectRatioFitter", "HorizontalLayoutGroup", "VerticalLayoutGroup",
                             "GridLayoutGroup", "CanvasScaler", "Image", "RawImage", "Text", "UiFontSettings"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), nullptr) << name;
    EXPECT_NE(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "RectOffset"), nullptr);
    for (const char* message : {"Update", "OnEnable", "OnDisable"})
        EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "CanvasScaler", message), nullptr) << message;
    for (const char* name : {"Image", "UiFontSettings"})
        EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", name, "OnAfterDeserialize"), nullptr) << name;
}

// Every internal call the managed images make, as its call site makes it: registered, and
// with parameters and a result of the kinds and sizes the native function has (a managed
// bool against a native 32-bit word, or a float against a double, is refused at its first
// call rather than read wrongly; neither side calls through a pointer of another type).
TEST_F(ManagedImages, EveryInternalCallIsRegisteredWithTheFormItsCallersUse)
{
    const auto readable = [](const std::type_info* type)
    {
        if (type == nullptr)
            return std::string("(no form)");
        int status = 0;
        char* text = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        std::string name = status == 0 && text != nullptr ? text : type->name();
        std::free(text);
        return name;
    };
    int requests = 0;
    for (const aot::InternalCallRequest* request = aot::GetInternalCallRequests(); request != nullptr;
         request = request->next)
    {
        ++requests;
        const aot::InternalCallFunction native = aot::LookupInternalCallFunction(request->name);
        if (native.address == nullptr)
        {
            ADD_FAILURE() << request->name << " is not registered";
            continue;
        }
        EXPECT_TRUE(native.form != nullptr && *native.form == *request->form)
            << request->name << ": called as " << readable(request->form) << ", registered as "
            << readable(native.form);
    }
    EXPECT_GT(requests, 100) << "the managed images' call sites note themselves as the program starts";
    std::printf("%d internal call sites\n", requests);
}

// The UI controls: script components that scenes store and the game's panels use, the
// messages the engine sends them, and the engine bindings they reach at run time (a missing
// one would raise on the first hover, press or scroll).
TEST_F(ManagedImages, EngineFindsTheUiControlsAndTheBindingsTheyCall)
{
    for (const char* name : {"Selectable", "Button", "Toggle", "ToggleGroup", "Slider", "Scrollbar", "ScrollRect", "Navigation",
                             "ColorBlock", "SpriteState", "AnimationTriggers", "PropertySetter"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), nullptr) << name;
    ScriptingClassRef monoBehaviour = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "MonoBehaviour");
    for (const char* name : {"Button", "Toggle", "ToggleGroup", "Slider", "Scrollbar", "ScrollRect"})
        EXPECT_TRUE(ScriptingClassIsSubclassOf(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), monoBehaviour)) << name;
    for (const char* message : {"Awake", "OnEnable", "OnDisable", "OnCanvasGroupChanged", "OnDidApplyAnimationProperties"})
        EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "Selectable", message), nullptr) << message;
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "Toggle", "Start"), nullptr);
    // Inherited messages reach the derived controls.
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "Button", "Awake"), nullptr);
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "ScrollRect", "LateUpdate"), nullptr);
    for (const char* call :
         {"TalvoEngine.CanvasGroup::get_interactable", "TalvoEngine.CanvasGroup::get_ignoreParentGroups",
          "TalvoEngine.MonoBehaviour::StartCoroutine_Auto", "TalvoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto",
          "TalvoEngine.Time::get_unscaledDeltaTime", "TalvoEngine.Transform::INTERNAL_get_worldToLocalMatrix",
          "TalvoEngine.GameObject::SetActive", "TalvoEngine.GameObject::get_activeSelf",
          "TalvoEngine.RectTransform::INTERNAL_set_anchorMin", "TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition",
          "TalvoEngine.CanvasRenderer::INTERNAL_CALL_GetColor"})
        EXPECT_NE(aot::LookupInternalCall(call), nullptr) << call;
}

// The text input field, the dropdown and the control factory: the engine finds them and
// their frame messages, and the platform and GUI bindings the field reaches at run time
// (the on-screen keyboard, the composition string, the copy buffer, the GUI event queue).
TEST_F(ManagedImages, EngineFindsTheInputFieldTheDropdownAndTheirBindings)
{
    // The dropdown's item and option records are nested in it.
    for (const char* name : {"InputField", "Dropdown", "Dropdown/DropdownItem", "Dropdown/OptionData",
                             "Dropdown/OptionDataList", "DefaultControls"})
        EXPECT_NE(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), nullptr) << name;
    ScriptingClassRef monoBehaviour = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "MonoBehaviour");
    for (const char* name : {"InputField", "Dropdown", "Dropdown/DropdownItem"})
        EXPECT_TRUE(ScriptingClassIsSubclassOf(FindScriptingClass("TalvoEngine.UI.dll", "TalvoEngine.UI", name), monoBehaviour)) << name;
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "InputField", "LateUpdate"), nullptr);
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "InputField", "OnEnable"), nullptr);
    EXPECT_NE(FindScriptingMethod("TalvoEngine.UI.dll", "TalvoEngine.UI", "Dropdown", "Awake"), nullptr);
    for (const char* call :
         {"TalvoEngine.TouchScreenKeyboard::get_active", "TalvoEngine.TouchScreenKeyboard::get_text",
          "TalvoEngine.TouchScreenKeyboard::get_done", "TalvoEngine.TouchScreenKeyboard::get_wasCanceled",
          "TalvoEngine.Input::get_compositionString", "TalvoEngine.GUIUtility::get_systemCopyBuffer",
          "TalvoEngine.Application::get_platform", "TalvoEngine.Font::HasCharacter"})
        EXPECT_NE(aot::LookupInternalCall(call), nullptr) << call;
}

// The classes and members that the engine's scripting side calls by name: the yield
// classes and the coroutine stepper, the stack-trace helpers, the unhandled-exception
// catcher and the asynchronous operations.
TEST_F(ManagedImages, EngineClassCacheFindsBehaviourLoggingAndOperationEntries)
{
    InitEngineScriptingClasses();
    const EngineScriptingClasses& classes = GetEngineScriptingClasses();
    const std::pair<const char*, const void*> entries[] = {
        {"Coroutine", classes.coroutine},
        {"SetupCoroutine", classes.setupCoroutine},
        {"SetupCoroutine.InvokeMember", classes.invokeMember},
        {"SetupCoroutine.InvokeMoveNext", classes.invokeMoveNext},
        {"WaitForSeconds", classes.waitForSeconds},
        {"WaitForEndOfFrame", classes.waitForEndOfFrame},
        {"WaitForFixedUpdate", classes.waitForFixedUpdate},
        {"MonoBehaviour", classes.monoBehaviour},
        {"StateMachineBehaviour", classes.stateMachineBehaviour},
        {"ISerializationCallbackReceiver", classes.iSerializationCallbackReceiver},
        {"ISerializationCallbackReceiver.OnAfterDeserialize", classes.onAfterDeserialize},
        {"ISerializationCallbackReceiver.OnBeforeSerialize", classes.onBeforeSerialize},
        {"StackTraceUtility.ExtractStackTrace", classes.extractStackTrace},
        {"StackTraceUtility.PostprocessStacktrace", classes.postprocessStacktrace},
        {"StackTraceUtility.ExtractStringFromExceptionInternal", classes.extractStringFromExceptionInternal},
        {"StackTraceUtility.SetProjectFolder", classes.setProjectFolder},
        {"UnhandledExceptionHandler.RegisterUECatcher", classes.registerUECatcher},
        {"AsyncOperation", classes.asyncOperation},
        {"AssetBundleCreateRequest", classes.assetBundleCreateRequest},
        {"AssetBundleRequest", classes.assetBundleRequest},
    };
    for (const auto& [name, entry] : entries)
        EXPECT_NE(entry, nullptr) << name;
}

TEST_F(ManagedImages, EngineTextsOfStackTracesAndExceptionsComeFromStackTraceUtility)
{
    InitEngineScriptingClasses();
    ResetStackTracePostprocessingForTests();

    // An exception raised inside a managed frame, wrapped by another.
    System::Exception* inner = aot::ExceptionFromName(nullptr, "System", "InvalidOperationException", "inner failure");
    {
        aot::FrameScope frame("TalvoEngine.Mathf:Clamp01");
        try
        {
            aot::Raise(inner);
        }
        catch (const aot::ManagedException&)
        {
        }
    }
    System::Exception* outer = aot::ExceptionFromName(nullptr, "System", "Exception", "outer");
    outer->m_InnerException = inner;
    ScriptingExceptionRecord record;
    ExtractStringFromException(outer, record);
    EXPECT_EQ(record.message, "InvalidOperationException: inner failure");
    EXPECT_EQ(record.rawStackTrace, "TalvoEngine.Mathf:Clamp01 ()\n\nRethrow as Exception: outer\n\n");
    EXPECT_EQ(record.stackTrace, "TalvoEngine.Mathf:Clamp01\nRethrow as Exception: outer\n");

    // The stack of a log message, with the engine's location line.
    ScriptingClassRef gameObject = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "GameObject");
    aot::FrameScope frame(ScriptingClassFindMethod(gameObject, "SetActive", 1, 0));
    EngineString stripped;
    EngineString full;
    EngineString file("Runtime/Core/Log.cpp");
    int line = 12;
    AppendManagedStackTraceToLog("message", stripped, full, 0, file, line, 0, 0);
    EXPECT_EQ(full, "TalvoEngine.GameObject:SetActive(Boolean)\n\n[Runtime/Core/Log.cpp line 12]");
    EXPECT_EQ(stripped, "TalvoEngine.GameObject:SetActive(Boolean)\n");
}

// The game's scripts as the engine meets them in scene data: found by name in "Game.dll",
// script components, with the messages the engine sends them.
TEST_F(ManagedImages, EngineFindsTheGamesScriptsAndTheirMessages)
{
    ScriptingClassRef monoBehaviour = FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "MonoBehaviour");
    for (const char* name : {"BurnMarkManager", "DotMark", "StrokeMark", "StrokeMeshBuilder", "StartupDeviceSetup"})
    {
        ScriptingClassRef klass = FindScriptingClass("Game.dll", "", name);
        ASSERT_NE(klass, nullptr) << name;
        EXPECT_TRUE(ScriptingClassIsSubclassOf(klass, monoBehaviour)) << name;
    }
    for (const char* name : {"DrawingSettings", "BrushSizeLimits", "SavedWork", "BurnMarkRecord", "MarkPoint", "GameSingleton`1"})
        EXPECT_NE(FindScriptingClass("Game.dll", "", name), nullptr) << name;
    ScriptingClassRef manager = FindScriptingClass("Game.dll", "", "BurnMarkManager");
    for (const char* message : {"Awake", "Start", "OnDestroy", "OnApplicationFocus"})
        EXPECT_NE(FindScriptingMethodInHierarchy(manager, message, kScriptingSearchInstanceOnly), nullptr) << message;
    EXPECT_EQ(FindScriptingMethodInHierarchy(manager, "OnApplicationPause", kScriptingSearchInstanceOnly), nullptr)
        << "the work is saved when the player leaves, not when they come back";
    EXPECT_NE(FindScriptingMethodInHierarchy(FindScriptingClass("Game.dll", "", "StrokeMark"), "OnDestroy", kScriptingSearchInstanceOnly), nullptr);
    EXPECT_NE(FindScriptingMethodInHierarchy(FindScriptingClass("Game.dll", "", "StartupDeviceSetup"), "Start", kScriptingSearchInstanceOnly), nullptr);
    // The component the stroke pieces add for drawing.
    EXPECT_NE(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "MeshRenderer"), nullptr);
}
