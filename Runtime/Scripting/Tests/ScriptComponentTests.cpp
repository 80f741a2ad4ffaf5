// Script components: script assignment, the life cycle (Awake, OnEnable, the one Start,
// the update managers, OnDisable, OnDestroy), engine messages and the optional modules'
// hooks.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

using namespace script_component_test;

namespace
{
class ScriptLifeTest : public ScriptComponentTest
{
protected:
    // One frame as these tests need it: Update, the delayed calls due after it, then LateUpdate.
    // Fixed updates and the time-advance pass are not part of it; a test runs those itself where
    // it wants them.
    static void UpdateFrame()
    {
        GetBehaviourManager().Update();
        RunDelayedCalls(kRunAfterUpdate);
        GetLateBehaviourManager().Update();
    }
};

// The per-test actions of the recorder scripts.
int32_t g_ActOn = 0;

void ThrowInAwake(TalvoEngine::Object* self, const std::string& what)
{
    // The ID check lets other recorders awake normally. The exception is raised from inside the
    // note, so it leaves through the script's own Awake.
    if (what == "Awake" && self->m_InstanceID == g_ActOn)
        aot::RaiseInvalidOperation("awake failed");
}

void DestroySelfInOnDestroy(TalvoEngine::Object* self, const std::string& what)
{
    // Runs while the native object is already being destroyed, so this call enters the destruction
    // of the same object a second time.
    if (what == "OnDestroy" && self->m_InstanceID == g_ActOn)
        DestroyObjectImmediate(static_cast<Object*>(self->m_CachedPtr), false);
}

// What the second of three scripts does to the third in its Update.
enum class UpdateAct
{
    Throw,
    DisableNext,
    DestroyNext,
    DeactivateNextObject,
    // The third's game object reads as inactive while its components stay where they are.
    CopyInactiveStateToNextObject,
};
UpdateAct g_UpdateAct = UpdateAct::Throw;
// The third script is kept as an instance ID and looked up at the moment of the act.
int32_t g_Next = 0;
int32_t g_InactiveSource = 0;

// Called after every note of every recorder, so it first narrows down to the Update of the one
// script named by g_ActOn.
void ActInUpdate(TalvoEngine::Object* self, const std::string& what)
{
    if (what != "Update" || self->m_InstanceID != g_ActOn)
        return;
    MonoBehaviour* next = ObjectCast<MonoBehaviour>(FindObjectInMap(g_Next));
    switch (g_UpdateAct)
    {
    case UpdateAct::Throw:
        aot::RaiseInvalidOperation("update failed");
        break;
    case UpdateAct::DisableNext:
        next->SetEnabled(false);
        break;
    case UpdateAct::DestroyNext:
        DestroyObjectImmediate(next, false);
        break;
    case UpdateAct::DeactivateNextObject:
        next->GetGameObject().SetActive(false);
        break;
    case UpdateAct::CopyInactiveStateToNextObject:
    {
        GameObject* inactive = ObjectCast<GameObject>(FindObjectInMap(g_InactiveSource));
        // Just the state of the game object changes; nothing disables or removes its components.
        // The third script therefore stays registered for updates, and the running pass has to
        // notice the inactive object by itself.
        next->GetGameObject().CopyStateFrom(*inactive);
        break;
    }
    }
}

// Here g_ActOn names the script to enable, not the one that acts: any recorder's Update triggers
// it.
void EnableOtherInUpdate(TalvoEngine::Object*, const std::string& what)
{
    if (what != "Update")
        return;
    if (Behaviour* other = ObjectCast<Behaviour>(FindObjectInMap(g_ActOn)))
        other->SetEnabled(true);
}
} // namespace

TEST_F(ScriptLifeTest, AddedScriptAwakesEnablesAndStartsOnceBeforeItsFirstUpdate)
{
    GameObject* go = MakeObject("Hero");
    MonoBehaviour* script = AddScript(go, "Recorder");
    ASSERT_NE(nullptr, script);
    ASSERT_NE(nullptr, script->GetInstance());
    EXPECT_EQ(GameClass("Recorder"), ScriptingObjectGetClass(script->GetInstance()));
    EXPECT_EQ(script, ScriptingObjectGetCachedPtr(script->GetInstance()));
    EXPECT_EQ(script->GetInstanceID(), ScriptingObjectGetInstanceID(script->GetInstance()));
    // The constructor's note already carries the instance ID, so the managed object is tied to its
    // component before its constructor runs.
    EXPECT_EQ((std::vector<std::string>{Entry("ctor", script), Entry("Awake", script), Entry("OnEnable", script)}),
              TakeJournal());
    EXPECT_TRUE(script->DidAwake());
    EXPECT_FALSE(script->DidStart()) << "Start waits for the next delayed-call pass";

    // The pending Start runs in this pass, which is why it comes before FixedUpdate in the
    // journal. The two frames after it add Update and LateUpdate twice, but no further Start.
    RunDelayedCalls(kRunAtTimeAdvance);
    GetFixedBehaviourManager().Update();
    UpdateFrame();
    UpdateFrame();
    EXPECT_EQ((std::vector<std::string>{Entry("Start", script), Entry("FixedUpdate", script), Entry("Update", script),
                                        Entry("LateUpdate", script), Entry("Update", script), Entry("LateUpdate", script)}),
              TakeJournal());

    // An update call before the delayed pass runs Start itself; the pass then finds it done.
    MonoBehaviour* late = AddScript(go, "Recorder");
    // Drops the constructor, Awake and OnEnable notes of the second script, so that the journal
    // below holds the update pass alone.
    TakeJournal();
    GetBehaviourManager().Update();
    // All three kinds of delayed call are asked for, so a Start that was still scheduled would
    // have to show up as a second one.
    RunDelayedCalls(kRunAtTimeAdvance | kRunAfterUpdate | kRunFixedStep);
    const std::vector<std::string> journal = TakeJournal();
    EXPECT_EQ((std::vector<std::string>{Entry("Update", script), Entry("Start", late), Entry("Update", late)}), journal)
        << "one Start only";

    // Built before the destruction, because Entry reads the ID from the component and both
    // components are gone afterwards. The expected order is by message, not by script: both are
    // disabled before either gets OnDestroy.
    const std::vector<std::string> ending = {Entry("OnDisable", script), Entry("OnDisable", late),
                                             Entry("OnDestroy", script), Entry("OnDestroy", late)};
    DestroyObjectImmediate(go, false);
    EXPECT_EQ(ending, TakeJournal());
}

TEST_F(ScriptLifeTest, DisabledScriptGetsAwakeOnlyAndStartsWhenEnabled)
{
    GameObject* go = MakeObject("Idle");
    // Loaded rather than added, since the enabled flag has to be off before the component awakes.
    MonoBehaviour* disabled = LoadScript(go, "Recorder", false);
    EXPECT_EQ((std::vector<std::string>{Entry("ctor", disabled), Entry("Awake", disabled)}), TakeJournal());
    UpdateFrame();
    RunDelayedCalls(kRunAtTimeAdvance | kRunFixedStep);
    EXPECT_TRUE(TakeJournal().empty());

    // Enabled during another script's Update: OnEnable at once, Start in the pass after
    // that frame's Update.
    MonoBehaviour* driver = LoadScript(go, "Recorder", true);
    TakeJournal();
    g_ActOn = disabled->GetInstanceID();
    ScriptingTests::ScriptActionSlot() = &EnableOtherInUpdate;
    // The newly enabled script gets OnEnable in the middle of the driver's Update, but no Update
    // of its own in the same pass.
    GetBehaviourManager().Update();
    ScriptingTests::ScriptActionSlot() = nullptr;
    RunDelayedCalls(kRunAfterUpdate);
    EXPECT_EQ((std::vector<std::string>{Entry("Start", driver), Entry("Update", driver), Entry("OnEnable", disabled),
                                        Entry("Start", disabled)}),
              TakeJournal());

    // Disabled again before a second Start could run: no second Start ever.
    disabled->SetEnabled(false);
    // The script was started above, so switching it off and on again must bring just the two
    // enable messages, whichever delayed pass runs next.
    disabled->SetEnabled(true);
    RunDelayedCalls(kRunAtTimeAdvance | kRunAfterUpdate | kRunFixedStep);
    EXPECT_EQ((std::vector<std::string>{Entry("OnDisable", disabled), Entry("OnEnable", disabled)}), TakeJournal());
}

TEST_F(ScriptLifeTest, DisablingBeforeStartCancelsTheScheduledStart)
{
    GameObject* go = MakeObject("Flicker");
    MonoBehaviour* script = AddScript(go, "Recorder");
    // The count covers the whole manager, so it can stand for this script's Start because no other
    // script is alive. It goes from 1 to 0 on disabling and back to 1 on enabling.
    EXPECT_EQ(1, GetDelayedCallManager().GetPendingCallCount());
    script->SetEnabled(false);
    EXPECT_EQ(0, GetDelayedCallManager().GetPendingCallCount()) << "the pending Start went with the disabling";
    script->SetEnabled(true);
    EXPECT_EQ(1, GetDelayedCallManager().GetPendingCallCount());
    TakeJournal();
    RunDelayedCalls(kRunAtTimeAdvance);
    // Start has already run in the delayed pass, so this pass adds Update alone.
    GetBehaviourManager().Update();
    EXPECT_EQ((std::vector<std::string>{Entry("Start", script), Entry("Update", script)}), TakeJournal());
}

TEST_F(ScriptLifeTest, AwakeThatThrowsLeavesTheScriptDisabledWithoutOnEnable)
{
    GameObject* go = MakeObject("Fragile");
    MonoBehaviour* script =
        static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The steps of LoadScript are written out here because the action needs the instance ID before
    // the script awakes, and LoadScript returns it too late for that.
    script->SetClass(GameClass("Recorder"));
    go->AppendComponentNoNotify(script);
    g_ActOn = script->GetInstanceID();
    ScriptingTests::ScriptActionSlot() = &ThrowInAwake;
    script->AwakeAfterLoad(kAwakeFromLoadDefault);
    ScriptingTests::ScriptActionSlot() = nullptr;

    EXPECT_FALSE(script->GetEnabled());
    EXPECT_FALSE(script->IsActiveAndEnabled());
    const std::vector<std::string> journal = TakeJournal();
    // Looks for OnEnable alone; what was noted up to the throw is not judged here.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), Entry("OnEnable", script)), 0);
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("InvalidOperationException: awake failed", log.entries[0].message);
    // The exception is logged with the component as its context, so a log reader can find the
    // script that failed.
    EXPECT_EQ(script->GetInstanceID(), log.entries[0].instanceID);
    GetBehaviourManager().Update();
    EXPECT_TRUE(TakeJournal().empty()) << "not in the update manager";
}

TEST_F(ScriptLifeTest, WhatOneUpdateDoesLeavesTheOtherScriptsOrderAndChecksInPlace)
{
    struct Case
    {
        UpdateAct act;
        bool nextUpdates;
        size_t logEntries;
    };
    // The second of three scripts acts on the third. A throw must cost the third nothing, so it
    // still updates and one entry is logged. The other four acts must keep it from updating later
    // in the same pass, without any log entry.
    const Case cases[] = {
        {UpdateAct::Throw, true, 1},
        {UpdateAct::DisableNext, false, 0},
        {UpdateAct::DestroyNext, false, 0},
        {UpdateAct::DeactivateNextObject, false, 0},
        {UpdateAct::CopyInactiveStateToNextObject, false, 0},
    };
    // The source of the inactive state for the last case. It carries no script, so it adds nothing
    // to the journal.
    GameObject* asleep = MakeObject("Asleep");
    asleep->SetActive(false);
    g_InactiveSource = asleep->GetInstanceID();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.act));
        GameObject* first = MakeObject("First");
        GameObject* second = MakeObject("Second");
        GameObject* third = MakeObject("Third");
        MonoBehaviour* a = AddScript(first, "Recorder");
        MonoBehaviour* b = AddScript(second, "Recorder");
        MonoBehaviour* n = AddScript(third, "Recorder");
        // This first pass gets the three Start calls out of the way, so the measured pass below
        // should hold Update notes only.
        GetBehaviourManager().Update();
        TakeJournal();
        log.entries.clear();

        g_ActOn = b->GetInstanceID();
        g_Next = n->GetInstanceID();
        g_UpdateAct = c.act;
        ScriptingTests::ScriptActionSlot() = &ActInUpdate;
        GetBehaviourManager().Update();
        ScriptingTests::ScriptActionSlot() = nullptr;
        const std::vector<std::string> journal = TakeJournal();
        // Has to be fatal, as the next two checks index the first two entries.
        ASSERT_GE(journal.size(), 2u);
        EXPECT_EQ(Entry("Update", a), journal[0]);
        EXPECT_EQ(Entry("Update", b), journal[1]);
        const int32_t nextID = n->GetInstanceID();
        const bool nextUpdated = std::find(journal.begin(), journal.end(), "Update " + std::to_string(nextID)) !=
                                 journal.end();
        EXPECT_EQ(c.nextUpdates, nextUpdated);
        if (c.nextUpdates)
        {
            EXPECT_EQ(Entry("Update", n), journal.back()) << "the order of the pass holds after a throw";
        }
        ASSERT_EQ(c.logEntries, log.entries.size());
        if (c.logEntries != 0)
        {
            EXPECT_EQ("InvalidOperationException: update failed", log.entries[0].message);
            // The context of the logged exception is the script that threw, not the one updated
            // after it.
            EXPECT_EQ(b->GetInstanceID(), log.entries[0].instanceID);
        }

        // A pass without any action shows that the effect lasts: three notes after the throw, two
        // after each act that took the third script out.
        GetBehaviourManager().Update();
        const std::vector<std::string> after = TakeJournal();
        EXPECT_EQ(c.nextUpdates ? 3u : 2u, after.size()) << "the next pass calls the same scripts";
        DestroyObjectImmediate(first, false);
        DestroyObjectImmediate(second, false);
        DestroyObjectImmediate(third, false);
        TakeJournal();
        // Clears what this case logged, so that the next one counts from zero.
        log.entries.clear();
    }
    // Destroyed after the loop, because the last case still looks it up by its ID.
    DestroyObjectImmediate(asleep, false);
}

TEST_F(ScriptLifeTest, ScriptableObjectsAwakeAndEnableAtLoadAndDisableBeforeTheirDestruction)
{
    // No game object is passed, so the component stands alone. The journal has no constructor
    // entry because the Settings constructor, unlike the Recorder's, notes nothing.
    MonoBehaviour* settings = LoadScript(nullptr, "Settings", true);
    EXPECT_EQ(kScriptKindScriptableObject, settings->GetScriptKind());
    EXPECT_EQ((std::vector<std::string>{Entry("Awake", settings), Entry("OnEnable", settings)}), TakeJournal());
    const std::vector<std::string> ending = {Entry("OnDisable", settings), Entry("OnDestroy", settings)};
    DestroyObjectImmediate(settings, false);
    EXPECT_EQ(ending, TakeJournal());
}

TEST_F(ScriptLifeTest, DestroyingAScriptFromItsOwnOnDestroyIsRefusedOnce)
{
    GameObject* go = MakeObject("Recursive");
    MonoBehaviour* script = AddScript(go, "Recorder");
    // Taken now because the component cannot be asked for its ID once it is destroyed; the checks
    // below use the number.
    const int32_t id = script->GetInstanceID();
    g_ActOn = id;
    ScriptingTests::ScriptActionSlot() = &DestroySelfInOnDestroy;
    TakeJournal();
    FlaggedLog().clear();
    // The script's OnDestroy calls DestroyObjectImmediate again from inside this call. The inner
    // call is refused with a message, and the outer one still has to finish, so the ID finds
    // nothing afterwards.
    DestroyObjectImmediate(script, false);
    ScriptingTests::ScriptActionSlot() = nullptr;
    EXPECT_EQ(nullptr, FindObjectInMap(id));
    EXPECT_EQ((std::vector<std::string>{"Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                        "OnDisable or OnDestroy."}),
              FlaggedTexts());
    // One OnDestroy note in total: the refused inner call does not send the message again.
    EXPECT_EQ(1, std::count(ScriptingTests::ScriptJournal().begin(), ScriptingTests::ScriptJournal().end(),
                            "OnDestroy " + std::to_string(id)));

    // Its own destruction step run twice (no hooks in between) says so once.
    MonoBehaviour* other = AddScript(go, "Recorder");
    FlaggedLog().clear();
    // Calls the destruction step directly, without the destroying function and its own check
    // around it. The first call is silent and the second reports, which makes one message for two
    // calls.
    other->WillDestroyComponent();
    other->WillDestroyComponent();
    EXPECT_EQ((std::vector<std::string>{"DestroyImmediate should not be called on the same game object when destroying a "
                                        "MonoBehaviour"}),
              FlaggedTexts());
    EXPECT_EQ(kLogFlagError, FlaggedLog()[0].flags);
}

TEST_F(ScriptLifeTest, UnusableScriptsLeaveTheComponentInertWithAWarning)
{
    GameObject* go = MakeObject("Broken");
    const struct
    {
        const char* className;
        const char* warning;
    } cases[] = {
        {"AbstractScript", "The class named 'Game.AbstractScript' is abstract. The script class can't be abstract!"},
        {"GenericScript", "The class named 'Game.GenericScript' is generic. Generic MonoBehaviours are not supported!"},
        {"NotAScript", "The class named 'Game.NotAScript' is not derived from MonoBehaviour or ScriptableObject!"},
    };
    for (const auto& entry : cases)
    {
        // Emptied for each class, so that entry 0 below is the first message that this load
        // produced.
        FlaggedLog().clear();
        MonoBehaviour* script = LoadScript(go, entry.className, true);
        EXPECT_EQ(nullptr, script->GetInstance()) << entry.className;
        // Without a usable class there is neither an instance nor a method table, although the
        // component itself exists and stays attached.
        EXPECT_EQ(nullptr, script->GetMethods()) << entry.className;
        ASSERT_FALSE(FlaggedLog().empty()) << entry.className;
        EXPECT_EQ(entry.warning, FlaggedLog()[0].text);
        EXPECT_EQ(kLogFlagsWarning, FlaggedLog()[0].flags);
        EXPECT_EQ(script->GetInstanceID(), FlaggedLog()[0].instanceID);
    }

    // A script reference that names nothing: the component says its script is missing.
    MonoBehaviour* missing = LoadScript(go, "NoSuchScript", true);
    // Removes whatever loading the component logged, so the text below comes from
    // CheckMissingScript alone.
    FlaggedLog().clear();
    missing->CheckMissingScript();
    EXPECT_EQ((std::vector<std::string>{"The referenced script on this Behaviour (Game Object 'Broken') is missing!"}),
              FlaggedTexts());
    // All four components were loaded as enabled, so this pass shows that they stay silent without
    // an instance.
    GetBehaviourManager().Update();
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(ScriptLifeTest, ChangingAnUnusableScriptForAUsableOneMakesTheInstance)
{
    MonoScript* abstractScript = ScriptAsset("AbstractScript");
    MonoScript* recorder = ScriptAsset("Recorder");
    GameObject* go = MakeObject("Second chance");
    MonoBehaviour* script = LoadScript(go, "AbstractScript", true);
    // A script asset of the same abstract class: assigning it goes through the whole change and
    // still must not produce an instance.
    script->SetScript(PPtr<MonoScript>(abstractScript));
    ASSERT_EQ(nullptr, script->GetInstance());
    // The component has by now been through an unusable script twice, so an instance can appear
    // only if the class is looked up anew from this asset.
    script->SetScript(PPtr<MonoScript>(recorder));
    ASSERT_NE(nullptr, script->GetInstance()) << "the earlier script's cache does not stand in for the new one";
    EXPECT_EQ(GameClass("Recorder"), script->GetClass());
}

TEST_F(ScriptLifeTest, EngineMessagesReachScriptsWithTheirPayload)
{
    GameObject* go = MakeObject("Listener");
    MonoBehaviour* script = AddScript(go, "Recorder");
    TakeJournal();

    // The recorder writes the received value into its note, so the journal proves the payload and
    // not just the call.
    MessagePayload pause = MessagePayload::FromBool(true);
    go->SendMessage(kOnApplicationPause, pause);
    MessagePayload level = MessagePayload::FromInt(3);
    go->SendMessage(kOnLevelWasLoaded, level);
    // The payload holds a native pointer and its class ID, while the script method takes a managed
    // GameObject. Had the conversion given null, the note would read "null".
    MessagePayload particle = MessagePayload::FromPointer(go, kClassIDGameObject);
    go->SendMessage(kOnParticleCollision, particle);
    // BitStream is used because it is the parameter type that the recorder's
    // OnControllerColliderHit declares.
    ScriptingObjectRef hit = ScriptingObjectNew(EngineClass("BitStream"));
    MessagePayload collider = MessagePayload::FromScriptingObject(hit);
    go->SendMessage(kOnControllerColliderHit, collider);
    EXPECT_EQ((std::vector<std::string>{Entry("OnApplicationPause(true)", script), Entry("OnLevelWasLoaded(3)", script),
                                        Entry("OnParticleCollision", script), Entry("OnControllerColliderHit", script)}),
              TakeJournal());

    // A managed payload of the wrong class is not passed.
    FlaggedLog().clear();
    // RenderTexture and BitStream are unrelated classes. The mismatch is found before the call, so
    // the script notes nothing and the log names both types.
    MessagePayload wrong = MessagePayload::FromScriptingObject(ScriptingObjectNew(EngineClass("RenderTexture")));
    go->SendMessage(kOnControllerColliderHit, wrong);
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ((std::vector<std::string>{"OnControllerColliderHit couldn't be called because the expected parameter BitStream "
                                        "doesn't match RenderTexture."}),
              FlaggedTexts());

    // A disabled script still gets the messages that do not skip disabled scripts.
    script->SetEnabled(false);
    TakeJournal();
    go->SendMessage(kOnApplicationPause, pause);
    EXPECT_EQ((std::vector<std::string>{Entry("OnApplicationPause(true)", script)}), TakeJournal());
    // Asked while the script is disabled. The answer depends on what the class declares: Recorder
    // has OnLevelWasLoaded but no OnBecameVisible.
    EXPECT_TRUE(go->WillHandleMessage(kOnLevelWasLoaded));
    EXPECT_FALSE(go->WillHandleMessage(kOnBecameVisible));
}

namespace
{
// Module stand-ins that note what the script components ask of them.
std::vector<std::string> g_ModuleCalls;
class RecordingIMGUI final : public IIMGUI
{
public:
    void AddToGUIList(BehaviourListNode&) override { g_ModuleCalls.push_back("AddToGUIList"); }
    // An arbitrary number that the test expects back from the component's GetGUITargetDisplays.
    int32_t GetGUITargetDisplays(aot::Class*) override { return 3; }
};
class RecordingAudio final : public IAudio
{
public:
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour&) override
    {
        g_ModuleCalls.push_back("CreateCustomFilter");
        // The address of a member serves as a handle that is not null. Nothing in this class reads
        // through it, so it needs no real filter behind it.
        return reinterpret_cast<AudioCustomFilter*>(&m_Filter);
    }
    void ReleaseCustomFilter(AudioCustomFilter*) override { g_ModuleCalls.push_back("ReleaseCustomFilter"); }
    void SetCustomFilterBypass(AudioCustomFilter*, bool bypass) override
    {
        g_ModuleCalls.push_back(bypass ? "Bypass(true)" : "Bypass(false)");
    }
    void* GetCustomFilterProcessing(AudioCustomFilter* filter) override { return filter; }

private:
    int m_Filter = 0;
};
void NoteImageFilter(Component&, const ScriptImageFilter& filter)
{
    // The opaque flag goes into the text, so the test can tell the two kinds of filter apart.
    g_ModuleCalls.push_back(filter.opaque ? "AddImageFilter(opaque)" : "AddImageFilter");
}
void NoteImageFilterRemoval(Component&, const ScriptImageFilter&)
{
    g_ModuleCalls.push_back("RemoveImageFilter");
}
} // namespace

TEST_F(ScriptLifeTest, OptionalModulesAreAskedWhenPresentAndSkippedWhenAbsent)
{
    // None of the modules: the GUI is reported stripped, the audio filter is null.
    GameObject* go = MakeObject("Effects");
    // The camera has to be on the object first, because a script asks for its image filter as soon
    // as it is added.
    AddComponent(*go, Camera::kClassID, nullptr, nullptr);
    MonoBehaviour* effects = AddScript(go, "Effects");
    ASSERT_NE(nullptr, effects);
    // Exactly one message is expected: the missing GUI module is reported, while the audio and
    // image filters are left out silently.
    EXPECT_EQ(std::vector<std::string>{"OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is "
                                       "stripped.\n"},
              log.console);
    EXPECT_EQ(nullptr, effects->GetOrCreateAudioFilter());
    EXPECT_FALSE(effects->DoGUI(0, 0, 0));

    // With them: the GUI list, the audio filter and the camera's image filter.
    RecordingIMGUI imgui;
    RecordingAudio audio;
    SetIIMGUI(&imgui);
    SetIAudio(&audio);
    ScriptingCameraHooks camera;
    camera.addImageFilter = &NoteImageFilter;
    camera.removeImageFilter = &NoteImageFilterRemoval;
    SetScriptingCameraHooks(camera);
    // The object still carries the first Effects script, so the list is emptied to hold just what
    // adding the second one causes.
    g_ModuleCalls.clear();
    MonoBehaviour* withModules = AddScript(go, "Effects");
    // The order is part of the check: GUI list, image filter, then the audio filter, which is
    // created before its bypass is switched off.
    EXPECT_EQ((std::vector<std::string>{"AddToGUIList", "AddImageFilter(opaque)", "CreateCustomFilter", "Bypass(false)"}),
              g_ModuleCalls);
    EXPECT_EQ(3, withModules->GetGUITargetDisplays());
    g_ModuleCalls.clear();
    withModules->SetEnabled(false);
    // Disabling takes the image filter off the camera but merely bypasses the audio filter, which
    // the component keeps until it is destroyed.
    EXPECT_EQ((std::vector<std::string>{"RemoveImageFilter", "Bypass(true)"}), g_ModuleCalls);
    g_ModuleCalls.clear();
    // The script is already disabled, so its destruction must not remove the image filter a second
    // time; releasing the audio filter is all that is left.
    DestroyObjectImmediate(withModules, false);
    EXPECT_EQ((std::vector<std::string>{"ReleaseCustomFilter"}), g_ModuleCalls);

    // The two modules are local objects, so the engine must forget them before this function
    // returns and TearDown destroys the remaining scripts. The checks since their installation are
    // all non-fatal, so a failed one still gets here.
    SetScriptingCameraHooks(ScriptingCameraHooks());
    SetIIMGUI(nullptr);
    SetIAudio(nullptr);
}
