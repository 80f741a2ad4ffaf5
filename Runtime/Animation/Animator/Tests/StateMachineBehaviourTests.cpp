// State-machine behaviours in a small managed test image over the engine's managed API:
// the script cache's slots 21-27 for the accepted forms (a wrong parameter list reported
// and never called), the messages of a frame (both forms with the same base arguments, the
// long form with the controller playable, exit and update of a finishing transition in one
// frame, a behaviour that deactivates the Animator stopping the frame's deliveries, an
// exception logged and the next behaviour served, an unknown message id), copies per
// Animator with the shared ones kept, "OnStateMove" taking the root motion over; and the
// controller's behaviour map (lower bound over key then layer, runs clipped to the index
// list, damaged maps refused at load).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Playable.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Animation/Animator/StateMachineBehaviours.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Director/PlayableBindings.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"

// AddressSanitizer looks this function up by its C name when the process starts, so it must keep C
// linkage and this exact name. The option keeps local variables on the real stack instead of in
// separately allocated frames. In a build without the sanitizer nothing calls it.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

// The test image's behaviours: each notes what it heard.
namespace AnimatorBehaviourTest
{
using TalvoEngine::Animator;
using TalvoEngine::AnimatorStateInfo;
using Controller = TalvoEngine::Experimental::Director::AnimatorControllerPlayable;

// One delivered message with the arguments as the script received them. The flag withPlayable
// tells a short form, which has no playable to record, from a long form that was handed a null
// one.
struct Heard
{
    std::string who;
    std::string message;
    int32_t layer;
    int32_t shortNameHash;
    int32_t fullPathHash;
    Animator* animator;
    Controller* playable;
    bool withPlayable;
};
// A function-local static is built on first use and lives until the process ends, so entries would
// carry over from one test to the next; SetUp empties it.
std::vector<Heard>& Journal()
{
    static std::vector<Heard> journal;
    return journal;
}
// Run by the deactivating behaviour's "OnStateEnter".
std::function<void()>& EnterHook()
{
    // Empty unless a test sets it. It may capture a test's own objects, so it is reset both before
    // and after each test.
    static std::function<void()> hook;
    return hook;
}

// The two hashes are copied out of the state info, m_Name as the short name and m_FullPath as the
// layer-qualified path, so that tests can compare them with NameHash results.
void Note(const char* who, const char* message, Animator* animator, const AnimatorStateInfo& info, int32_t layer,
          Controller* playable, bool withPlayable)
{
    // The values follow the member order of Heard; a member moved there has to be moved here as
    // well.
    Journal().push_back(Heard{who, message, layer, info.m_Name, info.m_FullPath, animator, playable, withPlayable});
}

// The short forms of enter and exit, the long form of update.
class Counting : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Counting, TalvoEngine::StateMachineBehaviour)
    Counting() {}
    void OnStateEnter(Animator* a, AnimatorStateInfo info, int32_t layer) override
    {
        Note("counting", "enter", a, info, layer, nullptr, false);
    }
    void OnStateExit(Animator* a, AnimatorStateInfo info, int32_t layer) override
    {
        Note("counting", "exit", a, info, layer, nullptr, false);
    }
    void OnStateUpdate(Animator* a, AnimatorStateInfo info, int32_t layer, Controller* c) override
    {
        Note("counting", "update", a, info, layer, c, true);
    }
};
// Only what is listed here is published to the runtime. A method written in the class but left out
// of this list would not be found by the script cache's lookup by name.
AOT_DEFINE_CLASS(Counting, "AnimatorBehaviourTest", "Counting")
{
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateExit, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateUpdate, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
}

// Overrides only the four-parameter form of enter, so its entry shows that this form is found and
// called with the playable.
class LongForm : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(LongForm, TalvoEngine::StateMachineBehaviour)
    LongForm() {}
    void OnStateEnter(Animator* a, AnimatorStateInfo info, int32_t layer, Controller* c) override
    {
        Note("long", "enter", a, info, layer, c, true);
    }
};
AOT_DEFINE_CLASS(LongForm, "AnimatorBehaviourTest", "LongForm")
{
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
}

// "OnStateEnter" with a string where the layer goes.
class WrongSignature : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(WrongSignature, TalvoEngine::StateMachineBehaviour)
    WrongSignature() {}
    // This hides the base's callbacks of the same name instead of overriding one, because its
    // third parameter differs. Should it ever be called, the journal would show "wrong:enter" with
    // layer -1.
    void OnStateEnter(Animator* a, AnimatorStateInfo info, System::String*)
    {
        Note("wrong", "enter", a, info, -1, nullptr, false);
    }
};
AOT_DEFINE_CLASS(WrongSignature, "AnimatorBehaviourTest", "WrongSignature")
{
    // Published without Virtual(), unlike the others, since it overrides no base method.
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, System::String*));
}

class Throwing : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Throwing, TalvoEngine::StateMachineBehaviour)
    Throwing() {}
    // Raises before anything is noted, so the journal stays silent about this class; its test
    // looks for the exception's text in the log instead.
    void OnStateEnter(Animator*, AnimatorStateInfo, int32_t) override { aot::RaiseInvalidOperation("the behaviour gave up"); }
};
AOT_DEFINE_CLASS(Throwing, "AnimatorBehaviourTest", "Throwing")
{
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
}

class Deactivating : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Deactivating, TalvoEngine::StateMachineBehaviour)
    Deactivating() {}
    void OnStateEnter(Animator* a, AnimatorStateInfo info, int32_t layer) override
    {
        // Noted before the hook runs, so the entry is there even when the hook takes the Animator
        // down in the middle of the delivery.
        Note("deactivating", "enter", a, info, layer, nullptr, false);
        // Calling an empty std::function throws std::bad_function_call, so the hook is tested
        // first.
        if (EnterHook())
            EnterHook()();
    }
};
AOT_DEFINE_CLASS(Deactivating, "AnimatorBehaviourTest", "Deactivating")
{
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
}

class Shared : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Shared, TalvoEngine::StateMachineBehaviour)
    Shared() {}
    void OnStateEnter(Animator* a, AnimatorStateInfo info, int32_t layer) override
    {
        Note("shared", "enter", a, info, layer, nullptr, false);
    }
};
AOT_DEFINE_CLASS(Shared, "AnimatorBehaviourTest", "Shared")
{
    // The attribute on the class is what the script cache reports through
    // IsSharedBetweenAnimators; Animators then use the asset itself and make no copy.
    d.Attribute<TalvoEngine::SharedBetweenAnimatorsAttribute>();
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
}

// Overrides nothing but the move callback, so any change in the root motion comes from that
// callback being present.
class Mover : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Mover, TalvoEngine::StateMachineBehaviour)
    Mover() {}
    void OnStateMove(Animator* a, AnimatorStateInfo info, int32_t layer) override
    {
        Note("mover", "move", a, info, layer, nullptr, false);
    }
};
AOT_DEFINE_CLASS(Mover, "AnimatorBehaviourTest", "Mover")
{
    AOT_METHOD_SIG(OnStateMove, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
}

// Overrides nothing: the base's empty callbacks are never taken for it.
class Silent : public TalvoEngine::StateMachineBehaviour
{
    AOT_CLASS(Silent, TalvoEngine::StateMachineBehaviour)
    Silent() {}
};
// The empty body publishes no methods at all, which leaves only the inherited ones to be found.
AOT_DEFINE_CLASS(Silent, "AnimatorBehaviourTest", "Silent") {}
} // namespace AnimatorBehaviourTest

using namespace animator_test;
namespace abt = AnimatorBehaviourTest;

namespace
{
// The same name has to be used when the image is registered, in the scripting manager's assembly
// list and in TestClass, or the classes are not found.
constexpr const char* kTestAssembly = "AnimatorBehaviourTest.dll";

// Gives the runtime a plain function that takes the new object and returns nothing, the shape the
// managed constructor's internal call is registered with.
void CreateScriptableObjectCall(ScriptingObjectRef self)
{
    CreateScriptableObjectForNew(self);
}

// Called by every SetUp, while the runtime and its images are set up once for the process: the
// check and the function-local statics make later calls skip that part. A failed ASSERT_TRUE
// leaves only this function, not the SetUp that called it.
void StartManagedWorld()
{
    if (!aot::IsInitialized())
    {
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
    // The engine's image comes first because every class of the test image derives from a class in
    // it.
    static aot::Image* const engine = RegisterTalvoEngineImage();
    static aot::Image* const image = aot::RegisterImage(
        kTestAssembly, {&abt::Counting::StaticClass, &abt::LongForm::StaticClass, &abt::WrongSignature::StaticClass,
                        &abt::Throwing::StaticClass, &abt::Deactivating::StaticClass, &abt::Shared::StaticClass,
                        &abt::Mover::StaticClass, &abt::Silent::StaticClass});
    (void)engine;
    (void)image;
    ScriptingRegisterInternalCall("TalvoEngine.ScriptableObject::Internal_CreateScriptableObject",
                                  aot::NativeCall<&CreateScriptableObjectCall>());
    ScriptingRegisterInternalCall("TalvoEngine.Experimental.Director.Playable::GenerateUniqueId",
                                  aot::NativeCall<&Playable_CUSTOM_GenerateUniqueId>());
}

// Registers the class unless it is already known, so the callback can run again for a later test
// in the same process.
template <class T>
void RegisterPlainClass()
{
    if (FindClassInfo(T::kClassID) == nullptr)
        RegisterClass<T>();
}

// The Animator's world with real script components: the scripting manager awake over the
// engine's managed API and the test image, and the object model's script hooks.
class StateMachineBehaviourTest : public behaviour_test::BehaviourTest, public AnimatorBuilders
{
protected:
    void RegisterExtraClasses() override
    {
        // MonoBehaviour alone of the three brings its own initialize and cleanup steps; MonoScript
        // and MonoManager need only to be registered so that objects of their classes can be
        // created.
        RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterPlainClass<MonoBehaviour>, &MonoBehaviour::InitializeClass,
                               nullptr, &MonoBehaviour::CleanupClass);
        RegisterClassCallbacks(MonoScript::kClassID, &RegisterPlainClass<MonoScript>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MonoManager::kClassID, &RegisterPlainClass<MonoManager>, nullptr, nullptr, nullptr);
        RegisterAnimatorSceneClasses();
    }

    // The order matters. The managed runtime is up before the base fixture, the base fixture
    // registers the classes before any object is created, and the scripting manager awakes before
    // a test asks it for script classes. TearDown undoes the steps with the manager among the
    // last.
    void SetUp() override
    {
        GetMemoryManager().ThreadInitialize();
        StartManagedWorld();
        BehaviourTest::SetUp();
        SetGameManager(kDelayedCallManagerSlot, static_cast<GameManager*>(CreateObjectOfClass(
                                                    DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
        CreateAnimationBindingCache();
        pelorin::clip::BuildMuscleCurveNameTable();
        ReleaseEngineScriptingClasses();
        m_Manager =
            static_cast<MonoManager*>(CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Both names are set before the manager awakes: the engine's managed API first, then the
        // test image that builds on it.
        m_Manager->SetAssemblyNames({"TalvoEngine.dll", kTestAssembly});
        m_Manager->AwakeAfterLoad(0);
        SetScriptComponentHooks(MakeScriptComponentHooks());
        // Copying a behaviour builds its class's field lists; the cache frees them with itself.
        MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);
        // The journal and the hook outlive a test, so each test starts by emptying them.
        abt::Journal().clear();
        abt::EnterHook() = nullptr;
    }

    void TearDown() override
    {
        // The hook holds a pointer to a test's object and must not fire, or live on, while those
        // objects are destroyed.
        abt::EnterHook() = nullptr;
        if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
            delayed->ClearAll();
        // Scene roots first, then the other objects with the scripting manager last, so that
        // no script hears of the manager going away.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        // Instance ids are collected rather than pointers: destroying one object can take others
        // with it, and an id looked up again then gives null where a pointer would dangle.
        FindLoadedInstanceIDsOfClass(kClassIDGameObject, ids, false);
        for (int32_t id : ids)
        {
            GameObject* go = ObjectCast<GameObject>(FindObjectInMap(id));
            // Only objects without a parent are destroyed here; their children go with them.
            if (go != nullptr && Tr(go) != nullptr && Tr(go)->GetParent() == nullptr)
                DestroyObjectImmediate(go, true);
        }
        ids.clear();
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        // The second list covers everything still loaded, assets and managers included, and passes
        // over the scripting manager, which is destroyed after the director's queues are drained.
        for (int32_t id : ids)
            if (Object* object = FindObjectInMap(id); object != nullptr && object != m_Manager)
                DestroyObject(object);
        if (DirectorManager* manager = GetDirectorManagerPtr())
            manager->DrainQueues();
        DestroyObject(m_Manager);
        pelorin::clip::ClearMuscleCurveNameTable();
        DestroyAnimationBindingCache();
        // Empty hooks are put back so that tests of other fixtures do not call into a scripting
        // world that is gone.
        SetScriptComponentHooks(ScriptComponentHooks());
        SetTransformHierarchyHooks(nullptr);
        BehaviourTest::TearDown();
    }

    static ScriptingClassRef TestClass(const char* name)
    {
        return FindScriptingClass(kTestAssembly, "AnimatorBehaviourTest", name);
    }

    // A behaviour asset of the test class, as the loader makes one.
    static MonoBehaviour* Behaviour(const char* className)
    {
        // The script class is set before the awake call, so the component awakes already knowing
        // its class. The name is the class name, which is why a copy is later called
        // "Counting(Clone)".
        auto* behaviour =
            static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetName(className);
        behaviour->SetClass(TestClass(className));
        behaviour->GetEnabledField() = 1;
        behaviour->AwakeAfterLoad(kAwakeFromLoadDefault);
        return behaviour;
    }

    // A controller whose states each have the behaviours given for them (layer 0).
    static PelorinController* ControllerWithBehaviours(const ControllerSpec& spec, const std::vector<AnimationClip*>& clips,
                                                       const std::vector<std::vector<MonoBehaviour*>>& perState)
    {
        // Builds the three lists of the map from the nested one. With two behaviours on the first
        // state and one on the second, the indices are 0, 1, 2 and the runs are (start 0, count 2)
        // and (start 2, count 1).
        PelorinController* controller = MakeController(spec, clips);
        dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
        dynamic_array<StateMachineBehaviourRange> ranges(kMemTempAlloc);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (size_t s = 0; s < perState.size(); ++s)
        {
            StateMachineBehaviourRange range;
            // The key is the hash of the full path, such as "Base Layer.Walk", and not of the
            // short state name. The layer index is left at its default.
            range.stateID = pelorin::NameHash((spec.layerName + "." + spec.states[s].name).c_str());
            range.startIndex = static_cast<uint32_t>(indices.size());
            range.count = static_cast<uint32_t>(perState[s].size());
            for (MonoBehaviour* behaviour : perState[s])
            {
                // The index is taken before the behaviour is appended, so it names the slot the
                // behaviour is about to fill.
                indices.push_back(static_cast<uint32_t>(behaviours.size()));
                behaviours.push_back(PPtr<Object>(behaviour));
            }
            ranges.push_back(range);
        }
        // The map is searched by lower bound and refused when out of order, so the runs are sorted
        // by key. The key alone is enough here because all runs are on the same layer. The start
        // indices still fit after sorting, since each run carries its own.
        std::sort(ranges.begin(), ranges.end(), [](const StateMachineBehaviourRange& a, const StateMachineBehaviourRange& b) {
            return a.stateID < b.stateID;
        });
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns nothing.
        EXPECT_TRUE(controller->SetStateMachineBehaviours(behaviours, ranges, indices));
        return controller;
    }

    // Holds the child "Arm" at zero, so the clip gives the state something to play without moving
    // the root.
    static AnimationClip* Idle()
    {
        return MakeClip("idle", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 0}, {0, 0}, {0, 0}})});
    }

    // The child has to be named "Arm" and exist before the controller is set, as Idle binds its
    // curve to that name.
    Animator* MakeAnimator(PelorinController* controller, GameObject** rootOut = nullptr)
    {
        GameObject* root = MakeObject("walker");
        MakeObject("Arm", root);
        Animator* animator = AddAnimator(root);
        animator->SetController(controller);
        if (rootOut != nullptr)
            *rootOut = root;
        return animator;
    }

    // Gives the journal as "who:message" in order of delivery, so a test can compare a whole
    // sequence in one line. Inside the fixture this name hides the struct, which is therefore
    // written as abt::Heard.
    static std::vector<std::string> Heard()
    {
        std::vector<std::string> out;
        for (const abt::Heard& heard : abt::Journal())
            out.push_back(heard.who + ":" + heard.message);
        return out;
    }

    MonoManager* m_Manager = nullptr;
};

ControllerSpec OneState(const char* name = "Walk")
{
    ControllerSpec spec;
    spec.states = {ClipState(name, 0)};
    return spec;
}

TEST_F(StateMachineBehaviourTest, StateMachineBehaviourSlotsHoldTheAcceptedFormsOnly)
{
    LogCapture log;
    const struct
    {
        const char* className;
        bool enter, exit, update, move;
    } cases[] = {
        {"Counting", true, true, true, false},
        {"LongForm", true, false, false, false},
        {"Mover", false, false, false, true},
        {"Silent", false, false, false, false},     // the base's empty callbacks are not its own
        {"WrongSignature", false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        // The cache is built on this request, which is when a wrong parameter list is noticed;
        // each one acquired is released again at the end of the pass.
        MonoScriptCache* cache = AcquireMonoScriptCache(TestClass(c.className), nullptr);
        ASSERT_NE(nullptr, cache);
        EXPECT_TRUE(cache->IsStateMachineBehaviour());
        // The offsets from the first slot are 0 for enter, 1 for exit, 2 for update and 3 for
        // move. A slot stays null when the class has no accepted method for it, whether it has
        // none of its own or only one with wrong parameters.
        EXPECT_EQ(c.enter, cache->GetMethod(kScriptMessageFirstAnimatorState + 0) != nullptr);
        EXPECT_EQ(c.exit, cache->GetMethod(kScriptMessageFirstAnimatorState + 1) != nullptr);
        EXPECT_EQ(c.update, cache->GetMethod(kScriptMessageFirstAnimatorState + 2) != nullptr);
        EXPECT_EQ(c.move, cache->GetMethod(kScriptMessageFirstAnimatorState + 3) != nullptr);
        EXPECT_EQ(nullptr, cache->GetMethod(kScriptMessageFirstAnimatorState + 5));
        cache->Release();
    }
    // The wrong parameter list is reported once, when its class's cache is built.
    const std::vector<std::string> errors = log.Errors();
    // A single error across all five classes also shows that a class that simply lacks a callback
    // is not reported.
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Script error(WrongSignature): OnStateEnter.\nThe function parameters have to be of type: Animator and "
              "AnimatorStateInfo and Int32.\nThe function will be ignored.",
              errors[0]);
    MonoScriptCache* shared = AcquireMonoScriptCache(TestClass("Shared"), nullptr);
    EXPECT_TRUE(shared->IsSharedBetweenAnimators());
    shared->Release();
}

TEST_F(StateMachineBehaviourTest, BehaviourDispatchGivesBothFormsTheSameBaseArgumentsAndTheLongFormThePlayable)
{
    PelorinController* controller = ControllerWithBehaviours(
        OneState(), {Idle()}, {{Behaviour("Counting"), Behaviour("LongForm"), Behaviour("WrongSignature")}});
    Animator* animator = MakeAnimator(controller);
    // The first frame brings the two enters and no update; the second brings the update.
    // "WrongSignature" sits in the same state and leaves no entry.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"counting:enter", "long:enter", "counting:update"}), Heard());
    ASSERT_EQ(3u, abt::Journal().size());
    // These references point into the journal's storage and stay good only because no further
    // frame runs in this test; another entry could move the vector's contents.
    const abt::Heard& shortForm = abt::Journal()[0];
    const abt::Heard& longForm = abt::Journal()[1];
    const ScriptingObjectRef wrapper = GetOrCreateScriptingObject(animator);
    for (const abt::Heard* heard : {&shortForm, &longForm})
    {
        EXPECT_EQ(reinterpret_cast<ScriptingObjectRef>(heard->animator), wrapper);
        EXPECT_EQ(0, heard->layer);
        EXPECT_EQ(static_cast<int32_t>(pelorin::NameHash("Walk")), heard->shortNameHash);
        EXPECT_EQ(static_cast<int32_t>(pelorin::NameHash("Base Layer.Walk")), heard->fullPathHash);
    }
    ASSERT_NE(nullptr, longForm.playable);
    // The cast to Playable comes before the cast to void because the managed side stores the
    // address of the Playable part, which for a derived object need not be the object's own
    // address.
    EXPECT_EQ(static_cast<void*>(static_cast<Playable*>(animator->GetOwnControllerPlayable())), longForm.playable->m_Ptr);
    EXPECT_EQ(longForm.playable, abt::Journal()[2].playable) << "one managed playable for the node";
}

TEST_F(StateMachineBehaviourTest, AFinishingTransitionSendsTheExitAndTheNewStatesUpdateInOneFrame)
{
    ControllerSpec spec;
    spec.parameters = {Parameter("Go", pelorin::kValueTrigger)};
    spec.states = {ClipState("A", 0), ClipState("B", 0)};
    // With frames of 0.1 s a transition of 0.15 s spans three frames: it starts, is still short of
    // its end one frame later at 0.1, and is past it the frame after at 0.2.
    spec.transitions = {TriggerTransition(0, 1, "Go", 0.15f)};
    spec.transitions[0].fixedDuration = true;
    PelorinController* controller = ControllerWithBehaviours(spec, {Idle()}, {{Behaviour("Counting")}, {Behaviour("Counting")}});
    Animator* animator = MakeAnimator(controller);
    Frame(0.1f);
    // Set after the first frame, so A has already been entered and its enter does not mix with the
    // frames checked below.
    animator->GetOwnControllerPlayable()->SetTrigger(pelorin::NameHash("Go"));
    const int32_t a = static_cast<int32_t>(pelorin::NameHash("A"));
    const int32_t b = static_cast<int32_t>(pelorin::NameHash("B"));
    // Runs one frame on an empty journal and names each entry by its state; a hash that is neither
    // A nor B shows as "?" and fails the comparison.
    auto frameOf = [&]
    {
        abt::Journal().clear();
        Frame(0.1f);
        std::vector<std::string> out;
        for (const abt::Heard& heard : abt::Journal())
            out.push_back(std::string(heard.shortNameHash == a ? "A" : heard.shortNameHash == b ? "B" : "?") + ":" +
                          heard.message);
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"A:update", "B:enter"}), frameOf()) << "the transition starts";
    EXPECT_EQ((std::vector<std::string>{"A:update", "B:update"}), frameOf()) << "runs";
    // The state being left gets its exit in place of an update, and the new state gets only an
    // update because its enter came when the transition started.
    EXPECT_EQ((std::vector<std::string>{"A:exit", "B:update"}), frameOf()) << "and finishes";
    EXPECT_EQ((std::vector<std::string>{"B:update"}), frameOf());
}

TEST_F(StateMachineBehaviourTest, ABehaviourThatDeactivatesTheAnimatorStopsTheFramesDeliveries)
{
    PelorinController* controller =
        ControllerWithBehaviours(OneState(), {Idle()}, {{Behaviour("Deactivating"), Behaviour("Counting")}});
    GameObject* root = nullptr;
    Animator* animator = MakeAnimator(controller, &root);
    // The hook runs inside the delivery of the first behaviour's enter, in the middle of the
    // frame. The pointer is captured by value, so it does not depend on the local variable.
    abt::EnterHook() = [root] { root->SetActive(false); };
    Frame(0.1f);
    // "Counting" comes second in the same state and would have noted its enter, so its absence
    // shows that the rest of the deliveries were dropped.
    EXPECT_EQ((std::vector<std::string>{"deactivating:enter"}), Heard());
    EXPECT_FALSE(animator->IsBound());
}

TEST_F(StateMachineBehaviourTest, AnExceptionIsLoggedAndTheNextBehaviourServed)
{
    PelorinController* controller = ControllerWithBehaviours(OneState(), {Idle()}, {{Behaviour("Throwing"), Behaviour("Counting")}});
    MakeAnimator(controller);
    LogCapture log;
    Frame(0.1f);
    EXPECT_EQ((std::vector<std::string>{"counting:enter"}), Heard());
    bool logged = false;
    // Searched as part of any logged message, so the test does not depend on what else is logged
    // around the exception's text.
    for (const std::string& message : log.Messages())
        logged = logged || message.find("the behaviour gave up") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(StateMachineBehaviourTest, AnUnknownMessageIdIsAWarningWithTheAnimatorAsContext)
{
    PelorinController* controller = ControllerWithBehaviours(OneState(), {Idle()}, {{Behaviour("Counting")}});
    Animator* animator = MakeAnimator(controller);
    Frame(0.1f);
    const BehaviourMessageHook& hook = animator->GetOwnControllerPlayable()->GetBehaviourHook();
    AnimatorStateInfoRecord info;
    // The full path is put in the identifier that the lookup uses as its key. The state is in the
    // map, so the first refusal comes from the message id alone.
    info.identifiers[2] = pelorin::NameHash("Base Layer.Walk");
    LogCapture log;
    EXPECT_FALSE(SendStateMessage(hook, info, 0, 0x80));
    ASSERT_EQ(1u, log.messages().size());
    // The id is printed in hexadecimal without a prefix: 0x80 reads "80" and not "128".
    EXPECT_EQ("Unknow Message ID: 80", log.messages()[0].text);
    EXPECT_EQ(kLogTypeWarning, log.messages()[0].type);
    // A key the map does not know delivers nothing.
    info.identifiers[2] = pelorin::NameHash("Base Layer.Run");
    EXPECT_FALSE(SendStateMessage(hook, info, 0, pelorin::kMessageStateEnter));
    // The hook is still valid at the end, so the false results came from the unknown id and the
    // unknown key and not from a hook that had gone.
    EXPECT_TRUE(HookIsValid(hook));
}

TEST_F(StateMachineBehaviourTest, SharedBehavioursAreKeptOthersCopiedPerAnimatorAndDestroyedOnRelease)
{
    MonoBehaviour* shared = Behaviour("Shared");
    MonoBehaviour* own = Behaviour("Counting");
    PelorinController* controller = ControllerWithBehaviours(OneState(), {Idle()}, {{shared, own}});
    Animator* first = MakeAnimator(controller);
    Animator* second = MakeAnimator(controller);
    // Copies of the id lists, not references: clearing the bindings below changes the Animator's
    // own list, and the old ids are still needed to see which objects are gone.
    const dynamic_array<int32_t> a = *first->GetStateMachineBehaviours();
    const dynamic_array<int32_t> b = *second->GetStateMachineBehaviours();
    ASSERT_EQ(2u, a.size());
    ASSERT_EQ(2u, b.size());
    EXPECT_EQ(shared->GetInstanceID(), a[0]);
    EXPECT_EQ(shared->GetInstanceID(), b[0]);
    // The list keeps the order of the behaviours in the state, so entry 0 is the shared asset and
    // entry 1 the copy of "Counting".
    EXPECT_NE(own->GetInstanceID(), a[1]);
    EXPECT_NE(a[1], b[1]);
    Object* copy = FindObjectInMap(a[1]);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(61u, copy->GetHideFlags());
    EXPECT_EQ(std::string("Counting(Clone)"), copy->GetName());
    // Only the first Animator lets go of its bindings. Its own copy dies with them, while the
    // shared asset and the second Animator's copy stay.
    first->ClearBindings();
    EXPECT_EQ(nullptr, FindObjectInMap(a[1])) << "the copy goes with the binding";
    EXPECT_NE(nullptr, FindObjectInMap(shared->GetInstanceID()));
    EXPECT_NE(nullptr, FindObjectInMap(b[1]));
    // The first Animator binds again (new copies) and hears its enter a frame later.
    Frame(0.1f);
    Frame(0.1f);
    const std::vector<std::string> heard = Heard();
    // Two enters are one for each Animator: the shared behaviour is called for both although only
    // one object of it exists.
    EXPECT_EQ(2, std::count(heard.begin(), heard.end(), "shared:enter"));
    EXPECT_EQ(2, std::count(heard.begin(), heard.end(), "counting:enter"));
    EXPECT_NE(a[1], (*first->GetStateMachineBehaviours())[1]);
}

TEST_F(StateMachineBehaviourTest, OnStateMoveTakesTheRootMotionOver)
{
    AnimationClip* walk = Idle();
    walk->GetGenericBindings().clear();
    // Seven curves in the order of a position and a rotation: x goes from 0 to 1, y and z stay 0,
    // and the rotation stays at (0, 0, 0, 1), which is no turn.
    SetDenseMuscleClip(*walk, {Curves(GenericBinding(), {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}})}, 1.0f,
                       true);
    walk->GetGenericBindings().clear();
    auto* muscle = const_cast<ClipMuscleConstant*>(walk->GetClipMuscleConstant());
    // Points the seven motion slots at curves 0 to 6 in order, so the clip's motion is read from
    // the curves made above.
    for (int32_t i = 0; i < 7; ++i)
        muscle->m_IndexArray[pelorin::clip::kMotionSlot + i] = i;
    for (const bool mover : {false, true})
    {
        SCOPED_TRACE(mover);
        std::vector<std::vector<MonoBehaviour*>> behaviours = {{}};
        if (mover)
            behaviours[0].push_back(Behaviour("Mover"));
        GameObject* root = nullptr;
        Animator* animator = MakeAnimator(ControllerWithBehaviours(OneState(), {walk}, behaviours), &root);
        animator->SetApplyRootMotion(true);
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        // Three frames of 0.1 s at one unit a second move the root by 0.3. With a move callback in
        // the state the Animator leaves the root where it is, and as this callback only takes
        // notes the position stays 0.
        EXPECT_NEAR(mover ? 0.0f : 0.3f, Tr(root)->GetPosition().x, 1e-4f);
        EXPECT_NEAR(1.0f, animator->GetVelocity().x, 1e-3f) << "the motion is computed either way";
        // The first pass's object is destroyed so that the second pass runs with its own Animator
        // alone.
        DestroyObjectImmediate(root, true);
    }
    // The journal covers both passes, so exactly three entries mean one move for each frame of the
    // second pass and none from the first.
    EXPECT_EQ((std::vector<std::string>{"mover:move", "mover:move", "mover:move"}), Heard());
}

// The map, without scripts ----------------------------------------------------------------

StateMachineBehaviourRange Range(uint32_t key, int32_t layer, uint32_t start, uint32_t count)
{
    StateMachineBehaviourRange range;
    range.stateID = key;
    range.layerIndex = layer;
    range.startIndex = start;
    range.count = count;
    return range;
}

TEST(BehaviourDispatchTest, RangesAreFoundByKeyThenLayerAndKeptInsideTheIndexList)
{
    // Keys compare unsigned (0x80000000 after 5), layers signed (-1 before 0).
    const StateMachineBehaviourRange ranges[] = {Range(5, -1, 0, 1), Range(5, 0, 1, 2), Range(5, 3, 3, 1),
                                                 Range(0x80000000u, 0, 4, 9)};
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5};
    StateMachineBehaviourMap map;
    map.ranges = ranges;
    map.rangeCount = 4;
    map.indices = indices;
    map.indexCount = 6;
    // Each case names a key, a layer and the run expected. Layer 1 falls between the stored layers
    // 0 and 3, and keys 4 and 6 lie on either side of 5; the lower bound lands on a neighbour
    // there, which must not be taken for a match, so the count is 0.
    const struct
    {
        uint32_t key;
        int32_t layer;
        uint32_t start, count;
    } cases[] = {
        {5, -1, 0, 1}, {5, 0, 1, 2}, {5, 3, 3, 1}, {5, 1, 0, 0}, {4, 0, 0, 0}, {6, 0, 0, 0},
        {0x80000000u, 0, 4, 2}, // nine entries asked, two left in the list
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        const BehaviourSpan span = FindBehaviourRange(map, c.key, c.layer);
        EXPECT_EQ(c.start, span.start);
        EXPECT_EQ(c.count, span.count);
    }
    // An empty map is a valid thing to ask and answers with an empty run.
    EXPECT_EQ(0u, FindBehaviourRange(StateMachineBehaviourMap(), 5, 0).count);
    // The last run starts at 4 and asks for nine entries, which would end at 13 in a list of six.
    // The lookup clips such a run, while the check at load refuses it.
    EXPECT_FALSE(IsBehaviourMapValid(map, 6)) << "a run past the index list";
    map.rangeCount = 3;
    EXPECT_TRUE(IsBehaviourMapValid(map, 6));
    // With five behaviours the highest valid index is 4, and the list holds a 5. No remaining run
    // reaches that entry, so this shows that the whole index list is checked and not just the
    // parts in use.
    EXPECT_FALSE(IsBehaviourMapValid(map, 5)) << "an index past the behaviours";
    // Both runs lie inside the list, so the order is the only thing wrong: the key is the same and
    // layer 0 stands before layer -1.
    const StateMachineBehaviourRange unsorted[] = {Range(5, 0, 0, 1), Range(5, -1, 1, 1)};
    map.ranges = unsorted;
    map.rangeCount = 2;
    EXPECT_FALSE(IsBehaviourMapValid(map, 6));
}

// Uses the plain Animator fixture, as these tests need no managed runtime and no script classes.
class BehaviourMapAssetTest : public AnimatorFixture
{
};

TEST_F(BehaviourMapAssetTest, NewControllersAndAnimatorsHoldNothing)
{
    // Members made from a memory label alone hold no element (brace-initialising a list of
    // integers from a label would make one).
    LogCapture log;
    auto* controller =
        static_cast<PelorinController*>(CreateObjectOfClass(PelorinController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    controller->AwakeAfterLoad(kAwakeFromLoadDefault);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(0u, controller->GetControllerImageSize());
    EXPECT_EQ(0u, controller->GetStateMachineBehaviourMap().indexCount);
    auto* animator = static_cast<Animator*>(CreateObjectOfClass(Animator::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(animator->GetWatchedRenderers().empty());
    EXPECT_TRUE(animator->GetMaterialTargets().empty());
}

TEST_F(BehaviourMapAssetTest, ADamagedMapIsRefusedWithOneErrorNamingTheController)
{
    PelorinController* controller = MakeController(OneState(), {});
    controller->SetName("Legs");
    dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
    // The list takes any object reference, so the controller itself serves as the one entry; the
    // damage is in the run and not here.
    behaviours.push_back(PPtr<Object>(controller));
    dynamic_array<StateMachineBehaviourRange> ranges(kMemTempAlloc);
    // The run asks for two entries and the index list below holds one.
    ranges.push_back(Range(1, 0, 0, 2));
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.push_back(0);
    LogCapture log;
    EXPECT_FALSE(controller->SetStateMachineBehaviours(behaviours, ranges, indices));
    EXPECT_EQ(std::vector<std::string>{"The animator controller 'Legs' holds a damaged state machine behaviour map; it runs "
                                       "without behaviours."},
              log.Errors());
    // Nothing of the refused map is kept: the behaviours and the runs are both empty, so later
    // lookups find no half-filled map.
    EXPECT_TRUE(controller->GetStateMachineBehaviours().empty());
    EXPECT_EQ(0u, controller->GetStateMachineBehaviourMap().rangeCount);
}
} // namespace
