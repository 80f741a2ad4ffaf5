// Application services: the managed end of log forwarding, scenes as values and their
// loads, the preference setters' refusal, and the display list the engine replaces.
#include <gtest/gtest.h>

#include <string>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/SceneManager.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;
using TalvoEngine::SceneManagement::LoadSceneMode;
using TalvoEngine::SceneManagement::Scene;
using TalvoEngine::SceneManagement::SceneManager;

namespace
{
using DefinedStub = Stub<"TalvoEngine.Application::SetLogCallbackDefined(System.Boolean)", void(int32_t)>;

// Every handler appends to this text as tag:message/trace/type and a space, so one string
// comparison checks which handlers ran, in what order and with which arguments.
std::string g_Heard;

// Each call builds a new delegate that remembers its tag. Tests keep the result, because removal
// takes the delegate that was added.
Application::LogCallback* Handler(char tag)
{
    return aot::MakeDelegate<Application::LogCallback>(
        [tag](System::String* message, System::String* trace, LogType type)
        {
            g_Heard += tag;
            g_Heard += ":" + aot::StringToUTF8(message) + "/" + aot::StringToUTF8(trace) + "/" +
                       std::to_string(static_cast<int32_t>(type)) + " ";
        });
}

// The handler chain is a static of Application and outlives a test. It is cleared before each test
// for a known start and again afterwards, so that later log calls elsewhere do not reach these
// handlers.
class ManagedApplication : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application::s_LogCallbackHandler = nullptr;
        g_Heard.clear();
        // The stub gets no body, as the tests only read how often it was called.
        DefinedStub::Set();
    }
    void TearDown() override { Application::s_LogCallbackHandler = nullptr; }

    // Enters where the engine does, in CallLogCallback. Trace and type are fixed, so each heard
    // entry ends in "/trace/2", 2 being the number of LogType::Warning.
    static void Log(const char* message, bool mainThread)
    {
        Application::CallLogCallback(System::String::New(message), System::String::New("trace"), LogType::Warning,
                                     mainThread);
    }
};

TEST_F(ManagedApplication, HandlersRunInOrderAndOncePerRegistration)
{
    Application::LogCallback* a = Handler('a');
    Application::LogCallback* b = Handler('b');
    Application::AddLogHandler(a);
    Application::AddLogHandler(b);
    // The same delegate is added a second time on purpose: duplicates are kept, and the chain
    // becomes a, b, a.
    Application::AddLogHandler(a);
    EXPECT_EQ(3, DefinedStub::Calls()) << "every add asks the engine to forward";

    Log("hello", true);
    EXPECT_EQ("a:hello/trace/2 b:hello/trace/2 a:hello/trace/2 ", g_Heard);

    g_Heard.clear();
    // Removal takes out the last matching entry, as delegates do: a, b, a becomes a, b. Had the
    // first one gone, the text would begin with b.
    Application::RemoveLogHandler(a);
    Log("again", true);
    EXPECT_EQ("a:again/trace/2 b:again/trace/2 ", g_Heard) << "one registration of a is left";
    EXPECT_EQ(3, DefinedStub::Calls()) << "removing never stops the forwarding";
}

TEST_F(ManagedApplication, WorkerThreadMessagesAndRemovedHandlersReachNobody)
{
    Application::LogCallback* a = Handler('a');
    Application::AddLogHandler(a);
    // The handler is registered and would answer. Only the false main-thread flag keeps the
    // message from it.
    Log("from a worker", false);
    EXPECT_EQ("", g_Heard);

    Application::RemoveLogHandler(a);
    // Removing the last handler leaves null instead of an empty delegate, so the log call that
    // follows also covers a chain that is null.
    EXPECT_EQ(nullptr, Application::s_LogCallbackHandler);
    Log("after removal", true);
    EXPECT_EQ("", g_Heard);
}

TEST_F(ManagedApplication, EngineFindsTheLogCallbackByName)
{
    Application::AddLogHandler(Handler('a'));
    // The lookup goes by name and parameter count, so renaming the method or changing its four
    // parameters would still compile but fail here.
    aot::Method* method = aot::ClassFindMethod(Application::StaticClass(), "CallLogCallback", 4, 0);
    ASSERT_NE(nullptr, method);
    System::String* message = System::String::New("named");
    System::String* trace = System::String::New("t");
    int32_t type = 3;
    int32_t mainThread = 1;
    // Strings are passed as the object pointers themselves, value types by the address of their
    // storage. The flag is a 32-bit integer, like the other booleans that cross into the engine in
    // these tests.
    void* arguments[] = {message, trace, &type, &mainThread};
    aot::MethodInvoke(method, nullptr, arguments, nullptr);
    EXPECT_EQ("a:named/t/3 ", g_Heard);
}

TEST(ManagedSceneManager, SceneIsItsHandle)
{
    Scene scene;
    scene.m_Handle = 7;
    Scene same = scene;
    Scene other;
    other.m_Handle = 8;
    EXPECT_EQ(7, scene.GetHashCode());
    EXPECT_TRUE(scene.Equals(Boxed(same)));
    EXPECT_FALSE(scene.Equals(Boxed(other)));
    EXPECT_FALSE(scene.Equals(nullptr));
    // The number equals the scene's handle, so the stored bits match and only a check of the boxed
    // class can tell the two apart.
    int32_t seven = 7;
    EXPECT_FALSE(scene.Equals(aot::Box(aot::ClassOf<int32_t>(), &seven))) << "a boxed int is not a scene";
}

TEST(ManagedSceneManager, LoadFormsAskForOneLoad)
{
    // Each load is written as name,index,additive,nextFrame. A load by name carries index -1 and a
    // load by index carries a null name, so LoadScene(3, Single) gives "null,3,0,1".
    // Application::LoadLevel(2) has the same shape as a single-mode load by index.
    std::string asked;
    Stub<"TalvoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
         "System.Boolean,System.Boolean)",
         AsyncOperation*(System::String*, int32_t, int32_t, int32_t)>::Set(
        [&](System::String* name, int32_t index, int32_t additive, int32_t nextFrame)
        {
            asked += (name != nullptr ? aot::StringToUTF8(name) : std::string("null")) + "," + std::to_string(index) +
                     "," + std::to_string(additive) + "," + std::to_string(nextFrame) + " ";
            // No load is started, and the calls below use no operation, so null is enough.
            return nullptr;
        });
    SceneManager::LoadScene(System::String::New("Game"));
    SceneManager::LoadScene(System::String::New("Panel"), LoadSceneMode::Additive);
    SceneManager::LoadScene(3, LoadSceneMode::Single);
    Application::LoadLevel(2);
    EXPECT_EQ("Game,-1,0,1 Panel,-1,1,1 null,3,0,1 null,2,0,1 ", asked);
}

TEST(ManagedSceneManager, ActiveSceneAndNameComeFromTheEngine)
{
    // The scene comes back through a reference parameter: the stub fills the caller's record
    // instead of returning one.
    Stub<"TalvoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(TalvoEngine.SceneManagement.Scene&)",
         void(Scene*)>::Set([](Scene* out) { out->m_Handle = 12; });
    // The name is given for handle 12 only, so the text expected below also proves that the scene
    // passed on its own handle.
    Stub<"TalvoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)", System::String*(int32_t)>::Set(
        [](int32_t handle) { return handle == 12 ? System::String::New("Workshop") : nullptr; });
    Scene active = SceneManager::GetActiveScene();
    EXPECT_EQ(12, active.get_handle());
    EXPECT_EQ("Workshop", aot::StringToUTF8(active.get_name()));
}

TEST(ManagedPlayerPrefs, MissingStringIsEmptyAndDefaultsPassThrough)
{
    using GetStringStub = Stub<"TalvoEngine.PlayerPrefs::GetString(System.String,System.String)",
                               System::String*(System::String*, System::String*)>;
    // The stub returns the fallback it was given, which makes visible the default that the shorter
    // overload supplies: an empty string, not null. The number getters below are tested in the
    // same way and supply 0.
    GetStringStub::Set([](System::String*, System::String* fallback) { return fallback; });
    System::String* missing = PlayerPrefs::GetString(System::String::New("nothing"));
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ("", aot::StringToUTF8(missing));

    Stub<"TalvoEngine.PlayerPrefs::GetInt(System.String,System.Int32)", int32_t(System::String*, int32_t)>::Set(
        [](System::String*, int32_t fallback) { return fallback; });
    Stub<"TalvoEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float(System::String*, float)>::Set(
        [](System::String*, float fallback) { return fallback; });
    EXPECT_EQ(0, PlayerPrefs::GetInt(System::String::New("k")));
    EXPECT_EQ(0.0f, PlayerPrefs::GetFloat(System::String::New("k")));
}

TEST(ManagedPlayerPrefs, RefusedWritesRaise)
{
    // 0 stands for a refused write and 1 for an accepted one. The float write is accepted as a
    // counter-check, so the exceptions of the other two follow from the result and not from the
    // call itself.
    Stub<"TalvoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", int32_t(System::String*, int32_t)>::Set(
        [](System::String*, int32_t) { return 0; });
    Stub<"TalvoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", int32_t(System::String*, float)>::Set(
        [](System::String*, float) { return 1; });
    Stub<"TalvoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
         int32_t(System::String*, System::String*)>::Set([](System::String*, System::String*) { return 0; });
    System::String* key = System::String::New("key");
    // RaisedClass gives the full class name with its namespace, and "nothing" when the call
    // returns normally.
    EXPECT_EQ("TalvoEngine.PlayerPrefsException", RaisedClass([&] { PlayerPrefs::SetInt(key, 1); }));
    EXPECT_EQ("nothing", RaisedClass([&] { PlayerPrefs::SetFloat(key, 1.0f); }));
    EXPECT_EQ("TalvoEngine.PlayerPrefsException", RaisedClass([&] { PlayerPrefs::SetString(key, key); }));
}

// The display list, the main display and the update delegate are statics shared by all tests.
// Resetting them to null makes the next read build the starting list again, which the first test
// depends on.
class ManagedDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Display::s_Displays = nullptr;
        Display::s_MainDisplay = nullptr;
        Display::onDisplaysUpdated = nullptr;
    }

    // The handles as the engine passes them: an IntPtr array.
    static aot::Array<void*>* Handles(std::initializer_list<intptr_t> values)
    {
        aot::Array<void*>* handles = aot::Array<void*>::New(static_cast<int32_t>(values.size()));
        int32_t i = 0;
        for (intptr_t value : values)
            (*handles)[i++] = reinterpret_cast<void*>(value);
        return handles;
    }
};

TEST_F(ManagedDisplay, StartsWithOneDisplayOfHandleZero)
{
    ASSERT_EQ(1, Display::get_displays()->Length());
    EXPECT_EQ(0, (*Display::get_displays())[0]->m_NativeDisplay);
    // The main display is the very object at index 0, not a second one with the same handle.
    EXPECT_EQ((*Display::get_displays())[0], Display::get_main());
}

TEST_F(ManagedDisplay, RecreateReplacesTheListInOrder)
{
    Display::RecreateDisplayList(Handles({0x10, 0x20}));
    ASSERT_EQ(2, Display::get_displays()->Length());
    EXPECT_EQ(0x10, (*Display::get_displays())[0]->m_NativeDisplay);
    EXPECT_EQ(0x20, (*Display::get_displays())[1]->m_NativeDisplay);
    // The main display follows the new list: it is the first entry, 0x10, and no longer the
    // starting display.
    EXPECT_EQ(0x10, Display::get_main()->m_NativeDisplay);
}

TEST_F(ManagedDisplay, AnEmptyListKeepsThePreviousDisplays)
{
    Display::RecreateDisplayList(Handles({0x30}));
    // The array and the main display are remembered by pointer. A list rebuilt with the same
    // handle 0x30 would therefore fail the comparisons below, which ask that nothing is replaced
    // at all.
    aot::Array<Display*>* before = Display::get_displays();
    Display* main = Display::get_main();
    EXPECT_EQ("nothing", RaisedClass([&] { Display::RecreateDisplayList(Handles({})); }));
    EXPECT_EQ(before, Display::get_displays());
    EXPECT_EQ(main, Display::get_main());
    // A null array is treated like an empty one: no exception, and the previous list stays.
    EXPECT_EQ("nothing", RaisedClass([&] { Display::RecreateDisplayList(nullptr); }));
    EXPECT_EQ(before, Display::get_displays());
}

TEST_F(ManagedDisplay, FireDisplaysUpdatedCallsTheDelegateWhenSet)
{
    // With no delegate set the call must simply return. The count starts afterwards, so the single
    // firing belongs to the second call.
    Display::FireDisplaysUpdated();
    int fired = 0;
    Display::onDisplaysUpdated = aot::MakeDelegate<Display::DisplaysUpdatedDelegate>([&fired] { ++fired; });
    Display::FireDisplaysUpdated();
    EXPECT_EQ(1, fired);
}
} // namespace
