// The object model's script seams: clones take their source's script before their
// fields are copied, components added by script class get a script asset, and the
// script checks, names and refusals of adding, describing and destroying.
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

using namespace script_component_test;

namespace
{
// Clones, extends and describes game objects that carry scripts, and checks that the engine
// component, its script instance and its script asset agree. A script asset has to exist before a
// component is added for the component to refer to it; without one, AddScript leaves only the
// class. Adding from scripting differs, as it makes the asset itself. Refusals come back as null,
// with the reason in the flagged log when scripts ask and in the error string when engine code
// does.
class ScriptObjectModelTest : public ScriptComponentTest
{
};
} // namespace

TEST_F(ScriptObjectModelTest, ClonesTakeTheirSourcesScriptBeforeTheirFieldsAreCopied)
{
    // One script through its script asset, one through its class alone.
    MonoScript* asset = ScriptAsset("Recorder");
    GameObject* source = MakeObject("Enemy");
    MonoBehaviour* byAsset = AddScript(source, "Recorder");
    MonoBehaviour* byClass = AddScript(source, "Probe");
    // These two checks secure the setup: if both components had an asset, or neither, the clone
    // would exercise just one of the two ways to find a script.
    ASSERT_EQ(asset->GetInstanceID(), byAsset->GetScript().GetInstanceID());
    ASSERT_TRUE(byClass->GetScript().IsNull());
    // Making the source has filled the journal and perhaps the log; both are emptied so that what
    // follows belongs to the clone.
    TakeJournal();
    FlaggedLog().clear();

    GameObject* clone = ObjectCast<GameObject>(CloneSingleObject(source));
    ASSERT_NE(nullptr, clone);
    EXPECT_STREQ("Enemy(Clone)", clone->GetName());
    // The scripts sit at 1 and 2, in the order they were added to the source; index 0 is taken by
    // the object's own Transform.
    MonoBehaviour* cloneByAsset = CastToMonoBehaviour(&clone->GetComponentAtIndex(1));
    MonoBehaviour* cloneByClass = CastToMonoBehaviour(&clone->GetComponentAtIndex(2));
    ASSERT_NE(nullptr, cloneByAsset);
    ASSERT_NE(nullptr, cloneByClass);
    EXPECT_EQ(asset->GetInstanceID(), cloneByAsset->GetScript().GetInstanceID());
    // With no asset to compare, the class itself shows that the script came across.
    EXPECT_EQ(GameClass("Probe"), cloneByClass->GetClass());
    ASSERT_NE(nullptr, cloneByClass->GetInstance());
    // A shared instance would let changes to the clone reach the source.
    EXPECT_NE(byClass->GetInstance(), cloneByClass->GetInstance());
    EXPECT_TRUE(FlaggedLog().empty()) << "no clone read its fields without its script";
    // The constructor must run before Awake, and Awake before OnEnable. Only the Recorder clone
    // appears, although the Probe was cloned too.
    EXPECT_EQ((std::vector<std::string>{Entry("ctor", cloneByAsset), Entry("Awake", cloneByAsset),
                                        Entry("OnEnable", cloneByAsset)}),
              TakeJournal());
}

TEST_F(ScriptObjectModelTest, AddingByScriptClassMakesItsScriptAsset)
{
    GameObject* go = MakeObject("Builder");
    // The manager may hold scripts already, so the test compares counts instead of expecting a
    // fixed number.
    const size_t scriptsBefore = m_Manager->GetScripts().size();
    ScriptingObjectRef added = AddComponentFromScripting(*go, TypeOf(GameClass("Recorder")));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(GameClass("Recorder"), ScriptingObjectGetClass(added));
    ASSERT_EQ(scriptsBefore + 1, m_Manager->GetScripts().size());
    MonoScript* made = FindMonoScriptForClass(m_Manager->GetScripts(), GameClass("Recorder"));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("Game.dll", made->GetAssemblyName());
    // The call returns the script instance; its cached pointer leads back to the engine component,
    // which holds the reference to the asset.
    auto* behaviour = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(added));
    EXPECT_EQ(made->GetInstanceID(), behaviour->GetScript().GetInstanceID());

    // A second Recorder on the same object is allowed, and it finds the asset made by the first
    // call.
    EXPECT_NE(nullptr, AddComponentFromScripting(*go, TypeOf(GameClass("Recorder"))));
    EXPECT_EQ(scriptsBefore + 1, m_Manager->GetScripts().size()) << "the asset is made once";

    FlaggedLog().clear();
    // The object was made with a Transform and can't take another. The log entries below are
    // indexed in the order of these three calls.
    EXPECT_EQ(nullptr, AddComponentFromScripting(*go, TypeOf(EngineClass("Transform"))));
    EXPECT_EQ(nullptr, AddComponentFromScripting(*go, TypeOf(FindScriptingClass("mscorlib.dll", "System", "String"))));
    EXPECT_EQ(nullptr, AddComponentFromScripting(*go, nullptr));
    ASSERT_EQ(3u, FlaggedLog().size());
    EXPECT_EQ("Can't add component 'Transform' to Builder because such a component is already added to the game object!",
              FlaggedLog()[0].text);
    EXPECT_EQ(kLogFlagsLog, FlaggedLog()[0].flags);
    EXPECT_EQ(go->GetInstanceID(), FlaggedLog()[0].instanceID);
    EXPECT_EQ("AddComponent asking for \"String\" which is not a Talvo engine type.", FlaggedLog()[1].text);
    // A wrong type is a warning, while the duplicate Transform above is a plain log entry.
    EXPECT_EQ(kLogFlagsWarning, FlaggedLog()[1].flags);
    EXPECT_EQ("AddComponent asking for invalid type", FlaggedLog()[2].text);
}

TEST_F(ScriptObjectModelTest, ScriptChecksOfAddingComponents)
{
    ScriptAsset("Probe");
    GameObject* go = MakeObject("Checked");
    EngineString error;

    // A script class that allows one instance per game object, and its subclass.
    ASSERT_NE(nullptr, AddComponent(*go, kClassIDMonoBehaviour, GameClass("Unique"), &error));
    // Existing and requested class are the same here, so the message has one line. Below, a
    // UniqueChild blocks a Unique, and a second line names the class that sets the limit.
    EXPECT_EQ(nullptr, AddComponent(*go, kClassIDMonoBehaviour, GameClass("Unique"), &error));
    EXPECT_EQ("Can't add 'Unique' to Checked because a 'Unique' is already added to the game object!", error);
    // A fresh object is needed, since the first already holds a Unique that would block the child
    // for the wrong reason.
    GameObject* other = MakeObject("Other");
    ASSERT_NE(nullptr, AddComponent(*other, kClassIDMonoBehaviour, GameClass("UniqueChild"), &error));
    EXPECT_EQ(nullptr, AddComponent(*other, kClassIDMonoBehaviour, GameClass("Unique"), &error));
    EXPECT_EQ("Can't add 'Unique' to Other because a 'UniqueChild' is already added to the game object!\nA GameObject "
              "can only contain one 'Unique' component.",
              error);

    // A required script component is added first.
    error.clear();
    Component* needs = AddComponent(*go, kClassIDMonoBehaviour, GameClass("NeedsProbe"), &error);
    ASSERT_NE(nullptr, needs) << error.c_str();
    const int32_t count = go->GetComponentCount();
    // The object held a Transform and a Unique, so the call brings the count from 2 to 4: Probe
    // lands at index 2 and NeedsProbe at 3.
    EXPECT_EQ(GameClass("Probe"), CastToMonoBehaviour(&go->GetComponentAtIndex(count - 2))->GetClass());
    EXPECT_EQ(needs, &go->GetComponentAtIndex(count - 1));

    // A script asset whose class cannot be a component refuses.
    ScriptAsset("Settings");
    // The class is refused even though its asset exists, and the message names the script.
    EXPECT_EQ(nullptr, AddComponent(*go, kClassIDMonoBehaviour, GameClass("Settings"), &error));
    EXPECT_EQ("Can't add script behaviour Settings. The script needs to derive from MonoBehaviour!", error);
    ScriptAsset("AbstractScript");
    EXPECT_EQ(nullptr, AddComponent(*go, kClassIDMonoBehaviour, GameClass("AbstractScript"), &error));
    EXPECT_EQ("Can't add script behaviour AbstractScript. The script class can't be abstract!", error);

    // By name: an engine class, else a script of the script set.
    EXPECT_NE(nullptr, AddComponentByName(*go, "Probe", &error));
    EXPECT_EQ(nullptr, AddComponentByName(*go, "Nowhere", &error));
    EXPECT_EQ("Can't add component because class 'Nowhere' doesn't exist!", error);
}

TEST_F(ScriptObjectModelTest, ScriptComponentsAreDescribedAndCountedByTheirScriptClass)
{
    GameObject* go = MakeObject("Lamp");
    MonoBehaviour* script = AddScript(go, "Recorder");
    // No asset was made for Recorder, so the name has to come from the script class. It is shown
    // without a namespace, unlike the Transform below.
    EXPECT_EQ("Lamp (Recorder)", DescribeObject(script));
    EXPECT_EQ("Lamp (TalvoEngine.Transform)", DescribeObject(TransformOf(go)));
    EXPECT_TRUE(CanRemoveComponent(*script, nullptr));
}
