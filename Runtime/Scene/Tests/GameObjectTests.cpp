/*
 * Exercises game objects and their components: creation, the rules for adding and removing,
 * activation, repair of loaded data, and destruction. The test components write their callbacks to
 * Journal() as object, class and event, with the mode number where there is one, so a test checks
 * order as well as effect; LogCapture collects the logged messages. Tests clear the journal after
 * their set-up, so it holds only the step under test. Two tests use the OnDeactivate() callback to
 * call back into the engine in the middle of a deactivation, and both clear it again.
 */
#include "Runtime/Scene/Tests/SceneTestSupport.h"

using namespace scene_test;

TEST_F(SceneTest, CreateGameObjectPutsTransformFirst)
{
    // The class names end with nullptr. Transform is not named here, yet it must come out at index
    // 0. With no names at all, as in the rule rows below, the object starts without a component.
    GameObject* go = CreateGameObject("Car", "Light", nullptr);
    EXPECT_EQ((std::vector<std::string>{"Transform", "Light"}), ClassesOf(go));
    EXPECT_TRUE(go->IsActive());
    EXPECT_STREQ("Car", go->GetName());
}

TEST_F(SceneTest, ActivatingParentAwakesChildrenFirstAfterTheWalk)
{
    GameObject* parent = Make("P");
    parent->Deactivate(0);
    GameObject* child = Make("C", parent);
    Add<Light>(child);
    Add<Light>(parent);
    // IsActive also depends on the parents, while IsSelfActive is the object's own switch, which
    // the parent's deactivation leaves on.
    EXPECT_FALSE(child->IsActive());
    EXPECT_TRUE(child->IsSelfActive());
    Journal().clear();

    parent->Activate();
    EXPECT_TRUE(child->IsActive());
    // Children's components are queued before the parent's; all awake with mode 8.
    EXPECT_EQ((std::vector<std::string>{"C:Light:awake8", "P:Light:awake8"}), Journal());

    Journal().clear();
    parent->Deactivate(0);
    // Deactivation keeps the same order as activation, child before parent, and passes on the mode
    // given to Deactivate.
    EXPECT_EQ((std::vector<std::string>{"C:Light:deactivate0", "P:Light:deactivate0"}), Journal());
    EXPECT_FALSE(child->IsInActiveList());
    EXPECT_FALSE(parent->IsInActiveList());
}

TEST_F(SceneTest, AddedComponentAwakeModeFollowsActiveState)
{
    GameObject* active = Make("A");
    GameObject* inactive = Make("I");
    inactive->Deactivate(0);
    Journal().clear();
    Add<Light>(active);
    Add<Light>(inactive);
    // Added (0 or 8), then the creation awake (4).
    EXPECT_EQ((std::vector<std::string>{"A:Light:awake8", "A:Light:awake4", "I:Light:awake0", "I:Light:awake4"}),
              Journal());
}

TEST_F(SceneTest, ReentrantActivationIsRefused)
{
    GameObject* go = Make("G");
    Add<Light>(go);
    // A deactivation callback that switches the object back on re-enters its walk.
    static GameObject* target;
    // The static lets the callback reach the object without a capture.
    target = go;
    OnDeactivate() = [](Recorder*) { target->Activate(); };
    LogCapture log;
    go->Deactivate(0);
    // Cleared before the checks, since a failing ASSERT leaves the test at once and would leave
    // the callback in place.
    OnDeactivate() = nullptr;
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("GameObject is already being activated or deactivated.", log.Messages()[0]);
    // The outer walk completed; the inner one only set the switch.
    EXPECT_FALSE(go->IsActivating());
    // Deactivate turned the switch off, and the refused Activate inside the callback turned it on
    // again.
    EXPECT_TRUE(go->IsSelfActive());
}

TEST_F(SceneTest, LayerAndTagRules)
{
    GameObject* go = Make("G");
    go->SetLayer(5);
    LogCapture log;
    // One past the highest layer, 31. The refused call leaves the earlier layer 5 in place.
    go->SetLayer(32);
    EXPECT_EQ(5u, go->GetLayer());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("A game object can only be in one layer. The layer needs to be in the range [0...31]",
              log.Messages()[0]);

    EXPECT_EQ(nullptr, FindGameObjectWithTag(6));
    go->SetTag(6);
    EXPECT_EQ(go, FindGameObjectWithTag(6));
    EXPECT_EQ(go, GetTaggedActiveGameObjects().first);
    // Tag 0 means untagged, so the object leaves the tagged list, which is then empty.
    go->SetTag(0);
    EXPECT_EQ(nullptr, GetTaggedActiveGameObjects().first);
}

// One row of the component rules: the classes added first, the class under test and what must come
// of it. The after list is in component order and includes components that were brought in as
// requirements.
struct RuleCase
{
    const char* name;
    std::vector<int32_t> existing;
    int32_t add;
    bool succeeds;
    std::vector<std::string> after;
    // The full text expected from AddComponent; empty for rows that succeed.
    std::string error;
};

class ComponentRuleTest : public SceneTest, public ::testing::WithParamInterface<RuleCase>
{
};

TEST_P(ComponentRuleTest, Row)
{
    const RuleCase& row = GetParam();
    GameObject* go = CreateGameObject("Obj", nullptr);
    // The existing components must go on without trouble, or the row would test a different
    // situation; the class ID in the message tells which one failed.
    for (int32_t classID : row.existing)
        ASSERT_NE(nullptr, AddComponent(*go, classID, nullptr, nullptr)) << classID;
    // Starts empty, so the rows that succeed also prove that no error text was written.
    EngineString error;
    Component* added = AddComponent(*go, row.add, nullptr, &error);
    EXPECT_EQ(row.succeeds, added != nullptr);
    if (added != nullptr)
    {
        EXPECT_EQ(row.add, added->GetCachedClassID());
    }
    EXPECT_EQ(row.error, std::string(error.c_str()));
    // Checked for refused additions too: a failed add must leave nothing behind.
    // AbstractRequirementUnmet expects an empty list, so not even a Transform may remain from the
    // attempt.
    EXPECT_EQ(row.after, ClassesOf(go));
}

// Requirements are followed through: adding 92 to an empty object brings Camera, which brings
// Transform, and all three end in the order Transform, Camera, GUILayer. Class 114 brings no
// Transform, so its rows list scripts alone. An abstract requirement can't be created on demand:
// 169 fails on an empty object but succeeds once 82 is there.
INSTANTIATE_TEST_SUITE_P(
    Rows, ComponentRuleTest,
    ::testing::Values(
        RuleCase{"RequirementAddedFirst", {}, 23, true, {"Transform", "MeshRenderer"}, ""},
        RuleCase{"ChainedRequirements", {}, 92, true, {"Transform", "Camera", "GUILayer"}, ""},
        RuleCase{"ConflictWithExisting",
                 {33},
                 212,
                 false,
                 {"Transform", "MeshFilter"},
                 "Can't add component 'SpriteRenderer' to Obj because it conflicts with the existing 'MeshFilter' "
                 "derived component!"},
        RuleCase{"ConflictOtherWay",
                 {212},
                 33,
                 false,
                 {"Transform", "SpriteRenderer"},
                 "Can't add component 'MeshFilter' to Obj because it conflicts with the existing 'SpriteRenderer' "
                 "derived component!"},
        RuleCase{"SecondInstanceRefused",
                 {108},
                 108,
                 false,
                 {"Transform", "Light"},
                 "Can't add component 'Light' to Obj because such a component is already added to the game object!"},
        RuleCase{"SecondAudioSourceAllowed", {82}, 82, true, {"Transform", "AudioSource", "AudioSource"}, ""},
        RuleCase{"SecondScriptAllowed", {114}, 114, true, {"MonoBehaviour", "MonoBehaviour"}, ""},
        RuleCase{"SecondTransformRefused",
                 {4},
                 4,
                 false,
                 {"Transform"},
                 "Can't add component 'Transform' to Obj because such a component is already added to the game "
                 "object!"},
        RuleCase{"AbstractRefused",
                 {},
                 25,
                 false,
                 {},
                 "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is "
                 "derived from 'Renderer' instead."},
        RuleCase{"NotAComponent",
                 {},
                 49,
                 false,
                 {},
                 "Can't add component because 'NotAComponent' is not derived from Component."},
        RuleCase{"AbstractRequirementUnmet",
                 {},
                 169,
                 false,
                 {},
                 "Adding component failed. Add required component of type 'AudioSource' to the game object 'Obj' "
                 "first."},
        RuleCase{"AbstractRequirementMet", {82}, 169, true, {"Transform", "AudioSource", "AudioFilter"}, ""},
        RuleCase{"RequirementOfRequirement",
                 {},
                 124,
                 true,
                 {"Transform", "Camera", "FlareLayer"},
                 ""}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// The requirement table and the class registry are separate: a row can be read for a class the
// registry does not know, while a derivation test on it answers false.
TEST_F(SceneTest, RequirementRowsCoverUnregisteredAndDerivedClasses)
{
    // BoxCollider (65) derives from Collider (56), which requires Transform; the
    // requirement 57 -> 54 is for unregistered classes and stays data.
    EXPECT_TRUE(GetRequiredComponentClasses(57).size() == 1 && GetRequiredComponentClasses(57)[0] == 54);
    EXPECT_FALSE(IsDerivedFromClassID(57, 54));
    // Rows are stored under every registered derived class as well.
    ASSERT_EQ(1u, GetRequiredComponentClasses(65).size());
    // 4 is Transform, the requirement that BoxCollider takes over from Collider.
    EXPECT_EQ(4, GetRequiredComponentClasses(65)[0]);
    EXPECT_TRUE(IsMultipleComponentAllowed(65));
    // The same rule that makes the SecondInstanceRefused row fail for Light.
    EXPECT_FALSE(IsMultipleComponentAllowed(108));
}

TEST_F(SceneTest, AddComponentByNameAcceptsPrefixAndReportsErrors)
{
    GameObject* go = CreateGameObject("Obj", nullptr);
    // The error text is optional; a caller that does not want it passes null.
    EXPECT_NE(nullptr, AddComponentByName(*go, "TalvoEngine.Light", nullptr));
    EngineString error;
    // Refused as a second Light, which shows that the bare and the prefixed name lead to the same
    // class.
    EXPECT_EQ(nullptr, AddComponentByName(*go, "Light", &error));
    EXPECT_EQ(nullptr, AddComponentByName(*go, "Nothing", &error));
    EXPECT_STREQ("Can't add component because class 'Nothing' doesn't exist!", error.c_str());
    EXPECT_EQ(nullptr, AddComponentByName(*go, "NotAComponent", &error));
    EXPECT_STREQ("Can't add component because 'NotAComponent' is not derived from Component.", error.c_str());
}

TEST_F(SceneTest, RectTransformReplacesTransformKeepingPoseAndChildren)
{
    GameObject* go = Make("G");
    GameObject* child = Make("C", go);
    Tr(go)->SetLocalPosition(Vector3f(1, 2, 3));
    Tr(go)->SetLocalScale(Vector3f(2, 2, 2));
    // Adding a RectTransform swaps out the plain Transform instead of adding beside it, so any
    // Transform pointer taken before this line is no longer good.
    Component* rect = Add<RectTransform>(go);
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ((std::vector<std::string>{"RectTransform"}), ClassesOf(go));
    // Fetched again after the swap; it must now be the new component.
    Transform* t = Tr(go);
    EXPECT_EQ(rect, t);
    EXPECT_EQ(Vector3f(1, 2, 3), t->GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), t->GetLocalScale());
    ASSERT_EQ(1, t->GetChildrenCount());
    // The child's parent link has to be moved to the new component, or it would still point at the
    // replaced one.
    EXPECT_EQ(t, Tr(child)->GetParent());
}

TEST_F(SceneTest, ConsistencyCheckRepairsComponentList)
{
    GameObject* go = CreateGameObject("G", nullptr);
    Light* light = Add<Light>(go); // brings a Transform at index 0
    Transform* transform = Tr(go);
    // The list is written directly because AddComponent would refuse the second Light and keep the
    // Transform in front.
    auto& list = go->GetComponentContainerInternal();
    // Simulate loaded data: Transform third, Light twice.
    list.clear();
    list.push_back({108, light});
    list.push_back({108, light});
    list.push_back({4, transform});
    LogCapture log;
    go->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"Transform", "Light"}), ClassesOf(go));
    // Moving the Transform to the front is silent; only the dropped duplicate is logged.
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Object GameObject (named 'G') has multiple entries of the same Light component. Removing it!",
              log.Messages()[0]);
}

TEST_F(SceneTest, ConsistencyCheckAddsMissingTransform)
{
    GameObject* go = CreateGameObject("G", nullptr);
    // A script brings no Transform of its own, so the object really lacks one when the check runs.
    AddComponent(*go, 114, nullptr, nullptr);
    LogCapture log;
    go->CheckConsistency();
    // The added Transform goes to index 0, ahead of the script that was there first.
    EXPECT_EQ((std::vector<std::string>{"Transform", "MonoBehaviour"}), ClassesOf(go));
    EXPECT_EQ((std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}),
              log.Messages());
}

TEST_F(SceneTest, RemovalChecksDependencies)
{
    GameObject* go = CreateGameObject("G", nullptr);
    Camera* camera = Add<Camera>(go);
    Add<FlareLayer>(go);
    EngineString error;
    // FlareLayer requires a Camera and this is the only one, so it has to stay.
    EXPECT_FALSE(CanRemoveComponent(*camera, &error));
    EXPECT_STREQ("Can't remove Camera because FlareLayer depends on it", error.c_str());
    // The Transform has a message of its own, which points to destroying the game object instead
    // of naming a dependant.
    EXPECT_FALSE(CanRemoveComponent(*go->GetTransform(), &error));
    EXPECT_STREQ("Can't destroy Transform component of 'G'. If you want to destroy the game object, please call "
                 "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                 error.c_str());

    LogCapture log;
    // With false the dependency check applies: the same text is logged, and Transform, Camera and
    // FlareLayer all stay.
    DestroyObjectImmediate(camera, false);
    EXPECT_EQ(3, go->GetComponentCount());
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Can't remove Camera because FlareLayer depends on it", log.Messages()[0]);

    // With the check skipped a plain Transform may go; the dependants stay.
    DestroyObjectImmediate(go->GetTransform(), true);
    EXPECT_EQ((std::vector<std::string>{"Camera", "FlareLayer"}), ClassesOf(go));
}

TEST_F(SceneTest, DestroyComponentDeactivatesAndNotifies)
{
    GameObject* go = Make("G");
    Light* light = Add<Light>(go);
    Journal().clear();
    DestroyObjectImmediate(light, false);
    // A component destroyed on its own is deactivated with mode 1, before it is told of its
    // destruction. When its game object goes, the mode is 2, as the hierarchy test below shows.
    EXPECT_EQ((std::vector<std::string>{"G:Light:deactivate1", "G:Light:willdestroy"}), Journal());
    EXPECT_EQ((std::vector<std::string>{"Transform"}), ClassesOf(go));
}

TEST_F(SceneTest, DestroyHierarchyDeletesEverythingOnce)
{
    GameObject* root = Make("R");
    GameObject* a = Make("A", root);
    GameObject* b = Make("B", a);
    Add<Light>(b);
    GameObject* keep = Make("K");
    // IDs are kept because the pointers are no longer valid after the destruction; a lookup by ID
    // then answers null.
    int32_t ids[3] = {root->GetInstanceID(), a->GetInstanceID(), b->GetInstanceID()};
    Journal().clear();
    DestroyObjectImmediate(root, false);
    for (int32_t id : ids)
        EXPECT_EQ(nullptr, FindObjectInMap(id));
    // Exactly one pair of entries for a Light two levels down: it is reached through its parents
    // and handled once.
    EXPECT_EQ((std::vector<std::string>{"B:Light:deactivate2", "B:Light:willdestroy"}), Journal());
    EXPECT_EQ(0, Tr(keep)->GetChildrenCount());
    // K is now the only entry of the active list, so the three destroyed objects were unlinked
    // from it.
    EXPECT_EQ(keep, GetUntaggedActiveGameObjects().first);
    EXPECT_EQ(nullptr, keep->GetNextInActiveList());
}

TEST_F(SceneTest, DestroyChildDetachesFromParent)
{
    GameObject* root = Make("R");
    GameObject* child = Make("C", root);
    DestroyObjectImmediate(child, false);
    // The parent must drop the child from its list, or it would keep a pointer to a destroyed
    // transform.
    EXPECT_EQ(0, Tr(root)->GetChildrenCount());
}

TEST_F(SceneTest, DelayedDestructionRunsInLaterPass)
{
    GameObject* go = Make("G");
    int32_t id = go->GetInstanceID();
    DestroyObjectDelayed(go, 0.5f);
    // The delay of 0.5 has not passed yet, so this pass leaves the object alone. The next pass
    // runs with the time set to 0.5, which is already enough.
    RunDelayedCalls(1);
    EXPECT_NE(nullptr, FindObjectInMap(id));
    SetDelayedCallTime(0.5);
    RunDelayedCalls(2);
    EXPECT_EQ(nullptr, FindObjectInMap(id));

    GameObject* other = Make("O");
    id = other->GetInstanceID();
    // The delay of 10 is far from over at time 0.5, so only the clearing below can destroy this
    // object.
    DestroyObjectDelayed(other, 10.0f);
    // Clearing the manager still destroys (mode 67 has bit 64).
    ClearDelayedCalls();
    EXPECT_EQ(nullptr, FindObjectInMap(id));
}

TEST_F(SceneTest, DestroyDuringIterationOfActiveObjects)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* c = Make("C");
    // Destroy every other object while walking the active list, taking the next
    // entry before the current one goes.
    int visited = 0;
    for (GameObject* go = GetUntaggedActiveGameObjects().first; go != nullptr;)
    {
        GameObject* next = go->GetNextInActiveList();
        if (go == b)
            DestroyObjectImmediate(go, false);
        // Counts b as well: removing the current entry must not cut the walk short, so the total
        // is 3.
        ++visited;
        go = next;
    }
    EXPECT_EQ(3, visited);
    EXPECT_EQ(a, GetUntaggedActiveGameObjects().first);
    // Removing b from the middle joins its neighbours, so a is followed directly by c.
    EXPECT_EQ(c, a->GetNextInActiveList());
}

TEST_F(SceneTest, DestroyingTwiceAndDuringActivationAreRefused)
{
    GameObject* go = Make("G");
    // Puts the object by hand into the state it has while a destruction is under way.
    go->MarkBeingDestroyed();
    LogCapture log;
    DestroyObjectImmediate(go, false);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or "
              "OnDestroy.",
              log.Messages()[0]);
    EngineString error;
    // The same mark also blocks new components; here the reason comes back in the error text.
    EXPECT_EQ(nullptr, AddComponent(*go, 108, nullptr, &error));
    EXPECT_STREQ("Can't add component to object that is being destroyed.", error.c_str());
}

TEST_F(SceneTest, QueriesDescribeAndPath)
{
    GameObject* car = Make("Car");
    GameObject* wheel = Make("Wheel", car);
    Light* lamp = Add<Light>(wheel);
    // The path of a component is that of its game object, names from the root down joined by "/".
    EXPECT_EQ("Car/Wheel", std::string(GetHierarchyPath(lamp).c_str()));
    EXPECT_EQ("Scene hierarchy path \"Car/Wheel\"", std::string(GetSceneHierarchyPathText(wheel).c_str()));
    EXPECT_EQ("null", std::string(DescribeObject(nullptr).c_str()));
    // Renamed so that the next check shows where the text comes from: the name is the game
    // object's, the class is the component's.
    wheel->SetName("Lamp");
    EXPECT_EQ("Lamp (TalvoEngine.Light)", std::string(DescribeObject(lamp).c_str()));
    // The search begins with the given object itself and goes upward, so Wheel finds its own Light
    // while Car, one level above it, finds nothing.
    EXPECT_EQ(lamp, FindComponentOfExactClassInParents(*wheel, 108));
    EXPECT_EQ(nullptr, FindComponentOfExactClassInParents(*car, 108));
}

TEST_F(SceneTest, MainCameraSkipsDisabledCamera)
{
    // The query decides whether a camera counts as enabled; here it reads the test camera's own
    // field.
    SetCameraEnabledQuery([](Component* camera) { return static_cast<Camera*>(camera)->enabled; });
    GameObject* first = Make("First");
    GameObject* second = Make("Second");
    Camera* disabled = Add<Camera>(first);
    Camera* enabled = Add<Camera>(second);
    disabled->enabled = false;
    // Both cameras carry the main tag and the disabled one gets it first, so the tag alone can't
    // decide the result.
    first->SetTag(kMainCameraTag);
    second->SetTag(kMainCameraTag);
    EXPECT_EQ(enabled, FindMainCamera());
    // Put back, so later tests don't run with this test's query.
    SetCameraEnabledQuery(nullptr);
}

TEST_F(SceneTest, ChildBeingActivatedSurvivesParentDestruction)
{
    GameObject* parent = Make("P");
    GameObject* child = Make("C", parent);
    Add<Light>(child);
    static GameObject* root;
    root = parent;
    // While the child's components are deactivated (its walk in progress), the parent
    // is destroyed: the child is detached and survives.
    OnDeactivate() = [](Recorder*) {
        // Clears itself before destroying the root, so it runs once even if the destruction
        // deactivates further components.
        OnDeactivate() = nullptr;
        DestroyGameObjectHierarchy(*root);
    };
    // Taken before the call, since the parent is gone afterwards and can then be checked only by
    // its ID.
    int32_t childID = child->GetInstanceID();
    int32_t parentID = parent->GetInstanceID();
    LogCapture log;
    child->Deactivate(0);
    EXPECT_EQ(child, FindObjectInMap(childID));
    EXPECT_EQ(nullptr, FindObjectInMap(parentID));
    // The child must have lost its link to the destroyed parent, or the position query at the end
    // would read freed memory.
    EXPECT_EQ(nullptr, Tr(child)->GetParent());
    // The root's deactivation walk meets the child, marking skips it, detaching it
    // re-evaluates its activity (refused again), and the batch leaves it alive.
    EXPECT_EQ((std::vector<std::string>{"GameObject is already being activated or deactivated.",
                                        "Cannot destroy GameObject while it is being activated or deactivated.",
                                        "GameObject is already being activated or deactivated.",
                                        "Cannot destroy GameObject while it is being activated or deactivated."}),
              log.Messages());
    // World queries on the survivor do not touch the freed parent.
    EXPECT_EQ(Vector3f(0, 0, 0), Tr(child)->GetPosition());
}

TEST_F(SceneTest, DestroyingLinkedObjectsLeavesNoDanglingLinks)
{
    GameObject* top = Make("Top");
    GameObject* middle = Make("Middle", top);
    GameObject* bottom = Make("Bottom", middle);
    Transform* middleTransform = Tr(middle);
    // The dependency check skipped, a plain Transform may be destroyed on its own.
    DestroyObjectImmediate(middleTransform, true);
    // The middle object lives on without a Transform, and both neighbours have let go of it: Top
    // has no child and Bottom has no parent.
    EXPECT_EQ(nullptr, middle->GetTransform());
    EXPECT_EQ(0, Tr(top)->GetChildrenCount());
    EXPECT_EQ(nullptr, Tr(bottom)->GetParent());
    EXPECT_EQ(Vector3f(0, 0, 0), Tr(bottom)->GetPosition());

    // A game object freed directly leaves its components detached, not dangling.
    Light* light = Add<Light>(top);
    // Frees only the game object and does not go through its components, so the Light outlives it
    // and can still be asked below.
    DestroyObject(top);
    EXPECT_EQ(nullptr, light->GetGameObjectPtr());
    // Without a game object there is no name to pass on, so the component answers with its class
    // name.
    EXPECT_STREQ("Light", light->GetName());
}
