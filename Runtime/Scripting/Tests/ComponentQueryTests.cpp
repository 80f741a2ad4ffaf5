// Component searches by managed type and by name: the three kinds of searched type, the
// walks over parents and children, and results written into arrays and lists.
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"

using namespace script_component_test;

namespace
{
class ComponentQueryTest : public ScriptComponentTest
{
protected:
    // With `single` set the query returns the component's managed object itself rather than an
    // array, so the result can be compared directly with GetInstance().
    static ScriptingObjectRef Single(GameObject* go, ScriptingClassRef klass, bool recursive, bool includeInactive,
                                     int32_t direction)
    {
        ScriptingTypeQuery query;
        query.gameObject = go;
        query.systemType = TypeOf(klass);
        query.recursive = recursive;
        query.single = true;
        query.includeInactive = includeInactive;
        query.searchParents = direction;
        query.searchTypeAsArrayElementType = true;
        return GetComponentsImplementation(query);
    }
    // Collects the native objects behind the first `count` elements. Untyped pointers let
    // transforms and scripts share one list. The count is not checked against the array, so
    // callers pass its length.
    static std::vector<const void*> NativeOf(ScriptingArrayRef array, int count)
    {
        std::vector<const void*> natives;
        for (int i = 0; i < count; ++i)
            natives.push_back(ScriptingObjectGetCachedPtr(ScriptingArrayGetElement(array, i)));
        return natives;
    }
};
} // namespace

TEST_F(ComponentQueryTest, InactiveObjectsAreSearchedOrSkippedAsEachWalkSays)
{
    const ScriptingClassRef probe = GameClass("Probe");
    // Root > Middle (switched off) > Leaf, each with a probe.
    GameObject* root = MakeObject("Root");
    GameObject* middle = MakeObject("Middle", root);
    GameObject* leaf = MakeObject("Leaf", middle);
    MonoBehaviour* rootProbe = AddScript(root, "Probe");
    AddScript(middle, "Probe");
    MonoBehaviour* leafProbe = AddScript(leaf, "Probe");
    // Only Middle's own flag goes off. Leaf keeps its flag on but is inactive in the hierarchy,
    // because its parent is.
    middle->SetActive(false);

    EXPECT_EQ(leafProbe->GetInstance(), Single(leaf, probe, false, false, kSearchChildren))
        << "the object itself, inactive or not";
    // Leaf is inactive through Middle, so the climb passes over the probes of both and reaches
    // Root. Unlike the walk down, the walk up does not make an exception for the object it starts
    // from.
    EXPECT_EQ(rootProbe->GetInstance(), Single(leaf, probe, true, false, kSearchParents))
        << "inactive objects on the way up are skipped, and the climb goes on";
    // With inactive objects included, the start itself matches at once and its probe is the
    // nearest.
    EXPECT_EQ(leafProbe->GetInstance(), Single(leaf, probe, true, true, kSearchParents));

    // Top > Off (own flag off) > Deep, a probe only on Deep.
    GameObject* top = MakeObject("Top");
    GameObject* off = MakeObject("Off", top);
    GameObject* deep = MakeObject("Deep", off);
    MonoBehaviour* deepProbe = AddScript(deep, "Probe");
    off->SetActive(false);
    // Deep's own flag is on, yet its probe is not found: the walk down does not enter a child that
    // is switched off.
    EXPECT_EQ(nullptr, Single(top, probe, true, false, kSearchChildren)) << "Off is skipped with its subtree";
    EXPECT_EQ(deepProbe->GetInstance(), Single(top, probe, true, true, kSearchChildren));
    // Now both Top and Off are off, so Deep is inactive in the hierarchy. The search from Off
    // still finds it, because the walk down goes by each child's own flag and not by the state
    // inherited from parents.
    top->SetActive(false);
    EXPECT_EQ(deepProbe->GetInstance(), Single(off, probe, true, false, kSearchChildren))
        << "the start is searched whatever its state; Deep's own flag is on";
}

TEST_F(ComponentQueryTest, EngineScriptAndInterfaceTypesMatchTheirOwnWay)
{
    GameObject* go = MakeObject("Mixed");
    MonoBehaviour* probe = AddScript(go, "Probe");
    MonoBehaviour* special = AddScript(go, "SpecialProbe");
    MonoBehaviour* target = AddScript(go, "Target");
    Transform* transform = TransformOf(go);

    // A script base class finds the scripts derived from it.
    ScriptingTypeQuery query;
    query.gameObject = go;
    query.systemType = TypeOf(GameClass("Probe"));
    // `single` keeps its default here, so the result is an array and the cast holds. Target is not
    // derived from Probe and is left out.
    ScriptingArrayRef probes = static_cast<ScriptingArrayRef>(GetComponentsImplementation(query));
    EXPECT_EQ((std::vector<const void*>{probe, special}), NativeOf(probes, ScriptingArrayLength(probes)));
    EXPECT_EQ(ScriptingArrayClassOf(EngineClass("Component"), 1), ScriptingObjectGetClass(probes))
        << "without the element-type flag the array holds components";

    // MonoBehaviour is an engine class: every script component.
    query.systemType = TypeOf(EngineClass("MonoBehaviour"));
    // The flag makes the searched type the element class of the array. The query object is reused,
    // so it stays on for the interface search below.
    query.searchTypeAsArrayElementType = true;
    ScriptingArrayRef scripts = static_cast<ScriptingArrayRef>(GetComponentsImplementation(query));
    EXPECT_EQ((std::vector<const void*>{probe, special, target}), NativeOf(scripts, ScriptingArrayLength(scripts)));
    EXPECT_EQ(ScriptingArrayClassOf(EngineClass("MonoBehaviour"), 1), ScriptingObjectGetClass(scripts));

    // An interface: the engine component whose managed class implements it, and the script.
    query.systemType = TypeOf(EngineClass("IMarked"));
    ScriptingArrayRef marked = static_cast<ScriptingArrayRef>(GetComponentsImplementation(query));
    // The results follow the order of the components on the object: the Transform first, then the
    // Target. The two probes do not implement the interface.
    EXPECT_EQ((std::vector<const void*>{transform, target}), NativeOf(marked, ScriptingArrayLength(marked)));

    // The fast path and the lookup by name.
    EXPECT_EQ(GetOrCreateScriptingObject(transform), GetComponentFastPath(*go, TypeOf(EngineClass("Transform"))));
    EXPECT_EQ(special->GetInstance(), GetComponentFastPath(*go, TypeOf(GameClass("SpecialProbe"))));
    EXPECT_EQ(nullptr, GetComponentFastPath(*go, TypeOf(GameClass("Recorder"))));
    EXPECT_EQ(GetOrCreateScriptingObject(transform), GetComponentByTypeName(*go, "Transform"));
    EXPECT_EQ(special->GetInstance(), GetComponentByTypeName(*go, "Game.SpecialProbe")) << "a component's full name";
    EXPECT_EQ(nullptr, GetComponentByTypeName(*go, "Probe")) << "no script asset named so, no full name matches";
    // The asset must be made after the failed lookup above. Once it exists, the short name leads
    // to a class, and the first component of that class is the answer.
    ScriptAsset("Probe");
    EXPECT_EQ(probe->GetInstance(), GetComponentByTypeName(*go, "Probe")) << "through the script set";
    EXPECT_EQ(nullptr, GetComponentByTypeName(*go, ""));
    EXPECT_EQ(nullptr, GetComponentByTypeName(*go, "GameObject")) << "an engine class that is no component";

    query.systemType = nullptr;
    try
    {
        GetComponentsImplementation(query);
        // Reached only when the call returns normally. Without it, a missing exception would let
        // the test pass.
        ADD_FAILURE() << "a null type must raise";
    }
    catch (const aot::ManagedException& raised)
    {
        System::Exception* exception = raised.Get();
        EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(exception)));
        EXPECT_EQ("Type cannot be null.", aot::StringToUTF8(exception->get_Message()));
    }
}

TEST_F(ComponentQueryTest, ResultListsKeepALongEnoughArrayAndGetAnExactOneOtherwise)
{
    GameObject* go = MakeObject("Crowd");
    for (int i = 0; i < 3; ++i)
        AddScript(go, "Probe");
    auto* list = aot::New<System::Collections::Generic::List<TalvoEngine::Component*>>(8);
    ScriptingObjectRef listObject = list;
    ScriptingArrayRef items = ScriptingListGetItems(listObject);
    // Fills every slot, so that slots cleared by the query can be told from slots that were null
    // all along. Writing to the array goes past the list, whose size and version stay as they
    // were.
    for (int i = 0; i < 8; ++i)
        ScriptingArraySetElement(items, i, ScriptingObjectNew(EngineClass("Component")));

    ScriptingTypeQuery query;
    query.gameObject = go;
    query.systemType = TypeOf(GameClass("Probe"));
    query.resultList = listObject;
    // When a result list is given, the matches go into it and the return value is null.
    EXPECT_EQ(nullptr, GetComponentsImplementation(query));
    EXPECT_EQ(items, ScriptingListGetItems(listObject)) << "8 elements hold 3";
    EXPECT_EQ(3, ScriptingListGetSize(listObject));
    // The version rises by one for each query, which is how a running enumeration of the list
    // notices the change.
    EXPECT_EQ(1, ScriptingListGetVersion(listObject));
    // Slots 3 to 7 lie beyond the new size. If they kept their old references, the list would keep
    // those components alive.
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(nullptr, ScriptingArrayGetElement(items, i)) << i;

    // Nine more make 3 + 9 = 12 matches, too many for the 8 slots.
    for (int i = 0; i < 9; ++i)
        AddScript(go, "Probe");
    GetComponentsImplementation(query);
    // The array has to be fetched again, since `items` still refers to the old one. Growth by
    // adding elements would have doubled 8 to 16; the query makes an array of just 12.
    ScriptingArrayRef grown = ScriptingListGetItems(listObject);
    EXPECT_NE(items, grown);
    EXPECT_EQ(12, ScriptingArrayLength(grown)) << "exactly the matches";
    EXPECT_EQ(12, ScriptingListGetSize(listObject));
    EXPECT_EQ(2, ScriptingListGetVersion(listObject));
}

// The search by class and script asset: class 114 needs a script that names a class, and
// takes the first component whose managed object is of that class or derives from it.
// (The suite is named after the function, which its namespace hides: the calls name it
// with ::.)
namespace component_query_suite
{
class FindComponentOfClassAndScript : public ComponentQueryTest
{
};

TEST_F(FindComponentOfClassAndScript, ScriptsClassesAndManagedObjects)
{
    GameObject* go = MakeObject("Searched");
    // A script component without a managed object comes first in the list.
    MonoBehaviour* bare =
        static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Appended directly and ahead of the other scripts, so each search for a script class has to
    // step over a component whose instance is null.
    go->AppendComponentNoNotify(bare);
    ASSERT_EQ(nullptr, bare->GetInstance());
    MonoBehaviour* target = AddScript(go, "Target");
    // The derived script is added before the plain Probe on purpose: the case of the derived class
    // coming first depends on this order.
    MonoBehaviour* special = AddScript(go, "SpecialProbe");
    MonoBehaviour* probe = AddScript(go, "Probe");

    MonoScript* probeScript = ScriptAsset("Probe");
    MonoScript* specialScript = ScriptAsset("SpecialProbe");
    // A second asset of the same name, which is then pointed at a class that does not exist.
    // `probeScript` is a separate asset and keeps its class.
    MonoScript* classless = ScriptAsset("Probe");
    classless->SetClassIdentity("Game.dll", "Game", "NoSuchClass");
    classless->Rebuild();
    ASSERT_EQ(nullptr, classless->GetClass());

    struct Case
    {
        const char* what;
        int32_t classID;
        Object* script;
        Component* expected;
    };
    // A search for Probe meets the bare component, then Target, then SpecialProbe, and stops there
    // because that class derives from Probe. The exact match further on is not preferred. For
    // Transform the script argument has no effect.
    const Case cases[] = {
        {"class 114 without a script", MonoBehaviour::kClassID, nullptr, nullptr},
        {"a script that names no class", MonoBehaviour::kClassID, classless, nullptr},
        {"a derived class comes first in the list", MonoBehaviour::kClassID, probeScript, special},
        {"the exact class", MonoBehaviour::kClassID, specialScript, special},
        {"another script's class", MonoBehaviour::kClassID, ScriptAsset("Target"), target},
        {"an engine class ignores the script", Transform::kClassID, probeScript, go->GetTransform()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ::FindComponentOfClassAndScript(*go, c.classID, c.script));
    }
    // Without the derived component, the base class's own component is found.
    DestroyObjectImmediate(special, true);
    // What remains is the bare component, Target and Probe, so the third is the first match. This
    // check has to stay after the loop, because the cases still hold the pointer to the destroyed
    // component.
    EXPECT_EQ(probe, ::FindComponentOfClassAndScript(*go, MonoBehaviour::kClassID, probeScript));
}
} // namespace component_query_suite
