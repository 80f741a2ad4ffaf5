// The static services scripts call: the engine's random generator, writing to the engine
// log, loading resources by path and watching background operations.

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/AsyncOperation.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"

#include <bit>
#include <climits>
#include <cstring>
#include <set>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Scene/SceneBindings.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/LogAndRandomBindings.h"
#include "Runtime/Scripting/ResourceBindings.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/CoroutineTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

namespace script_component_test
{
namespace
{
// "Class: message" of what the call raised; "" when it returned.
template <class F>
std::string RaisedBy(F&& call)
{
    // Only managed exceptions are turned into text; any other C++ exception passes through and
    // fails the test.
    try
    {
        call();
    }
    catch (const aot::ManagedException& raised)
    {
        System::Exception* exception = raised.Get();
        // The name is read from the raised object's own class, so a derived exception shows as
        // itself, for example "NullReferenceException: GetRef".
        return std::string(ScriptingClassGetName(ScriptingObjectGetClass(exception))) + ": " +
               aot::StringToUTF8(exception->get_Message());
    }
    return "";
}

ScriptingStringArg Text(const char* text)
{
    return ScriptingStringArg{ScriptingStringNew(text)};
}

// Gives each test its own resource manager, installed in the global slot where the bindings under
// test look for it. The fixture owns the object; the slot merely refers to it.
class ScriptServiceBindingsTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the manager is created and destroyed
        // while the base's setup is in place.
        ScriptComponentTest::SetUp();
        m_Resources = static_cast<ResourceManager*>(
            CreateObjectOfClass(ResourceManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kResourceManagerManagerSlot, m_Resources);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so it never refers to a dead
        // manager.
        SetGameManager(kResourceManagerManagerSlot, nullptr);
        DestroyObject(m_Resources);
        ScriptComponentTest::TearDown();
    }

    ResourceManager* m_Resources = nullptr;
};

// An operation whose state the test sets.
class FixedOperation final : public AsyncOperation
{
public:
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 0.25f; }
    int32_t GetPriority() const override { return priority; }
    void SetPriority(int32_t value) override { priority = value; }
    bool GetAllowSceneActivation() const override { return allow; }
    void SetAllowSceneActivation(bool value) override { allow = value; }
    int32_t priority = 3;
    // Starts as true so that the test's change to 0 can be seen.
    bool allow = true;
};
} // namespace

TEST(RandomBindings, FloatsAndIntegersFollowTheGlobalGenerator)
{
    XorshiftRandom& global = GetGlobalRandom();
    global.SetSeed(1234);
    // A copy taken right after seeding yields the same numbers as the global generator, provided
    // it draws once for each draw the binding makes.
    XorshiftRandom mirror = global;

    const uint32_t draw = mirror.Get();
    // The fraction uses the low 23 bits of a single draw.
    const float f = static_cast<float>(draw & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
    // The fraction weights the minimum, not the maximum: 0.25 would give 0.5 + 4.5 = 5, and 0
    // gives 6. The comparison is exact, so the binding has to do the same float operations.
    EXPECT_EQ(f * 2.0f + (1.0f - f) * 6.0f, Random_CUSTOM_Range(2.0f, 6.0f));

    EXPECT_EQ(5, Random_CUSTOM_RandomRangeInt(5, 5));
    // A draw made for the empty range would also put the mirror one step behind and break the
    // integer checks below.
    EXPECT_EQ(mirror.x, global.x) << "an empty range draws nothing";
    EXPECT_EQ(mirror.w, global.w);

    // The span is 10 - 3 = 7, so the remainder runs from 0 to 6 and the result from 3 to 9; the
    // upper bound is left out.
    EXPECT_EQ(static_cast<int32_t>(3 + mirror.Get() % 7), Random_CUSTOM_RandomRangeInt(3, 10));
    // With the bounds reversed the remainder is subtracted from the first: 10 - 0 down to 10 - 9,
    // hence 1 to 10. The second bound is the one left out again.
    EXPECT_EQ(static_cast<int32_t>(10 - mirror.Get() % 10), Random_CUSTOM_RandomRangeInt(10, 0));

    std::set<int32_t> downward;
    // The mirror is no longer advanced from here on; these draws are checked by their limits
    // alone.
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t value = Random_CUSTOM_RandomRangeInt(10, 0);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 10);
        downward.insert(value);
        const float range = Random_CUSTOM_Range(0.0f, 1.0f);
        ASSERT_GT(range, 0.0f) << "f < 1, so the minimum is only approached";
        ASSERT_LE(range, 1.0f);
        ASSERT_EQ(0.3f, Random_CUSTOM_Range(0.3f, 0.3f)) << "exactly, though the blend rounds";
    }
    // With 2000 draws over ten values, each one should turn up, so both ends of 1 to 10 are really
    // reached.
    EXPECT_EQ(10u, downward.size());

    // The widest ranges stay in range (the span is unsigned).
    for (int i = 0; i < 100; ++i)
    {
        Random_CUSTOM_RandomRangeInt(INT_MIN, INT_MAX);
        // The span is 4294967295, too large for a signed int. The largest remainder, 4294967294,
        // gives -2147483647, one above INT_MIN.
        const int32_t down = Random_CUSTOM_RandomRangeInt(INT_MAX, INT_MIN);
        ASSERT_GT(down, INT_MIN);
    }
}

TEST_F(ScriptServiceBindingsTest, LogTypesMapToTheirModeFlagsAndTheContextsID)
{
    // The types 7 and -1 lie outside 0 to 4 and get the same flags as type 1, which serves as the
    // fallback.
    const struct
    {
        int32_t type;
        int32_t flags;
    } cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}, {-1, 0x204000}};
    GameObject* context = MakeObject("Context");
    for (const auto& c : cases)
    {
        FlaggedLog().clear();
        // Only type 3 passes a context, so the same loop also covers a null one, which must be
        // logged with instance ID 0.
        DebugLogHandler_CUSTOM_Internal_Log(c.type, Text("hello"),
                                            c.type == 3 ? GetOrCreateScriptingObject(context) : nullptr);
        ASSERT_EQ(1u, FlaggedLog().size()) << c.type;
        EXPECT_EQ("hello", FlaggedLog()[0].text);
        EXPECT_EQ(c.flags, FlaggedLog()[0].flags) << c.type;
        EXPECT_EQ(c.type == 3 ? context->GetInstanceID() : 0, FlaggedLog()[0].instanceID);
    }

    log.Clear();
    ScriptingExceptionRef exception = aot::New<System::Exception>(System::String::New("broken"));
    DebugLogHandler_CUSTOM_Internal_LogException(exception, GetOrCreateScriptingObject(context));
    ASSERT_EQ(1u, log.entries.size());
    // The text is searched, not compared whole, so the log may put more around the exception's
    // message.
    EXPECT_NE(std::string::npos, log.entries[0].message.find("broken"));
    EXPECT_EQ(context->GetInstanceID(), log.entries[0].instanceID);
}

TEST_F(ScriptServiceBindingsTest, ResourcesLoadFindsTheEntryOrAComponentOfTheRequestedClass)
{
    GameObject* stored = MakeObject("Stored");
    MonoBehaviour* probe = AddScript(stored, "Probe");
    // An entry holds an instance ID, not a pointer, so it can be present and still lead to no
    // object, as the next one does.
    m_Resources->AddResource("props/chair", stored->GetInstanceID());
    m_Resources->AddResource("props/missing", 987654);

    ScriptingObjectRef gameObjectType = TypeOf(EngineClass("GameObject"));
    // Asking twice for the wrapper of one object gives the same wrapper, so comparing pointers is
    // enough.
    EXPECT_EQ(GetOrCreateScriptingObject(stored), Resources_CUSTOM_Load(Text("Props\\Chair"), gameObjectType))
        << "backslashes and capitals find the entry stored in lower case with slashes";
    EXPECT_EQ(probe->GetInstance(), Resources_CUSTOM_Load(Text("props/chair"), TypeOf(GameClass("Probe"))))
        << "a component of the stored game object";
    // The entry is found, but its game object has no Recorder; that gives null, the same as an
    // unknown path.
    EXPECT_EQ(nullptr, Resources_CUSTOM_Load(Text("props/chair"), TypeOf(GameClass("Recorder"))));
    EXPECT_EQ(nullptr, Resources_CUSTOM_Load(Text("props/missing"), gameObjectType))
        << "an entry that does not resolve";
    EXPECT_EQ(nullptr, Resources_CUSTOM_Load(Text("props/none"), gameObjectType));
    // A missing type raises, whereas a search that finds nothing just returns null.
    EXPECT_EQ("NullReferenceException: (null)", RaisedBy([] { Resources_CUSTOM_Load(Text("props/chair"), nullptr); }));
}

TEST_F(ScriptServiceBindingsTest, ResourcesLoadAsyncGivesARequestThatIsDoneWhenNothingMatches)
{
    // Path and type are kept in locals because the request is checked for holding these very
    // objects, not equal ones.
    ScriptingStringArg path = Text("Nothing\\Here");
    ScriptingObjectRef type = TypeOf(EngineClass("GameObject"));
    ScriptingObjectRef request = Resources_CUSTOM_LoadAsync(path, type);
    ASSERT_NE(nullptr, request);
    auto* managed = reinterpret_cast<TalvoEngine::ResourceRequest*>(request);
    EXPECT_EQ(path.GetRaw(), managed->m_Path) << "the path as the script gave it";
    EXPECT_EQ(type, reinterpret_cast<ScriptingObjectRef>(managed->m_Type));
    // Nothing is left to load, so a script waiting for this request can go on at once.
    EXPECT_EQ(1, AsyncOperation_CUSTOM_get_isDone(request));
    AsyncOperation_CUSTOM_InternalDestroy(request);
}

TEST_F(ScriptServiceBindingsTest, OperationHandlesRaiseGetRefWhenEmptyAndLogNegativePrioritiesFirst)
{
    ScriptingObjectRef wrapper = ScriptingObjectNew(EngineClass("AsyncOperation"));
    auto* operation = new FixedOperation;
    // Ties the operation to the wrapper by hand, as no load is running. The test does not delete
    // it; it lets go of it through InternalDestroy below.
    SetHandleRecord(wrapper, operation);
    EXPECT_EQ(1, AsyncOperation_CUSTOM_get_isDone(wrapper));
    EXPECT_EQ(0.25f, AsyncOperation_CUSTOM_get_progress(wrapper));
    AsyncOperation_CUSTOM_set_priority(wrapper, 9);
    EXPECT_EQ(9, AsyncOperation_CUSTOM_get_priority(wrapper));
    // A negative priority is logged and then stored as 0; the 9 set before does not survive.
    AsyncOperation_CUSTOM_set_priority(wrapper, -5);
    EXPECT_EQ(0, AsyncOperation_CUSTOM_get_priority(wrapper));
    EXPECT_EQ(std::vector<std::string>{"Priority can't be set to negative value"}, FlaggedTexts());
    AsyncOperation_CUSTOM_set_allowSceneActivation(wrapper, 0);
    EXPECT_EQ(0, AsyncOperation_CUSTOM_get_allowSceneActivation(wrapper));
    // Empties the wrapper's handle. The wrapper itself stays usable as an argument, which the
    // checks below rely on.
    AsyncOperation_CUSTOM_InternalDestroy(wrapper);

    FlaggedLog().clear();
    EXPECT_EQ("NullReferenceException: GetRef", RaisedBy([&] { AsyncOperation_CUSTOM_set_priority(wrapper, -5); }));
    EXPECT_EQ(std::vector<std::string>{"Priority can't be set to negative value"}, FlaggedTexts())
        << "the log comes before the handle is read";
    // A null wrapper and a wrapper with an empty handle raise the same exception.
    EXPECT_EQ("NullReferenceException: GetRef", RaisedBy([] { AsyncOperation_CUSTOM_get_isDone(nullptr); }));
    EXPECT_EQ("NullReferenceException: GetRef", RaisedBy([&] { AsyncOperation_CUSTOM_get_progress(wrapper); }));
}
} // namespace script_component_test
