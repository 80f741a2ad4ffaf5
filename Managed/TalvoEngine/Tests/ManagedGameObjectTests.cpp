// Game objects and components: the component searches with their request flags, the
// fast lookup, AddComponent, tags and messages, against stub internal calls.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace ManagedTests;
using namespace TalvoEngine;
using System::Collections::Generic::List;

namespace
{
// What the engine was asked by the last search.
struct SearchRecord
{
    std::string call;
    System::Object* receiver = nullptr;
    System::Type* type = nullptr;
    // The four flags start at -1, a value no passed boolean produces, since those arrive as 0 or
    // 1. A field still at -1 after a search means the call that was made has no such parameter.
    int32_t typed = -1;
    int32_t recursive = -1;
    int32_t inactive = -1;
    int32_t upward = -1;
    // Stays null both when the call has no list parameter and when the member passed null for it.
    System::Object* list = nullptr;
    // Counts engine calls since the last reset, so a test can tell one request from two, or from
    // none at all.
    int count = 0;
};

// Replaces the engine's component searches with handlers that write the request into s_Record and
// answer with s_Found. The tests then compare the record with what a member should have asked for.
// The handlers capture nothing, which is why the shared state is static.
class ManagedGameObjectSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Record = SearchRecord();
        s_GameObject = BoundWrapper<GameObject>(-2);
        s_Found = BoundWrapper<Rigid>(-4);
        Stub<"TalvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
             System::Array*(GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*)>::
            Set([](GameObject* self, System::Type* type, int32_t typed, int32_t recursive, int32_t inactive, int32_t upward, System::Object* list) {
                // Record fills in the part common to all calls; the flags and the list are
                // specific to this call and are stored afterwards.
                Record("GetComponentsInternal", self, type);
                s_Record.typed = typed;
                s_Record.recursive = recursive;
                s_Record.inactive = inactive;
                s_Record.upward = upward;
                s_Record.list = list;
                // When a list is given, the results belong in it and the return value is null. The
                // stub leaves the list empty, since the tests look at which list was passed and
                // not at its contents. The cast makes both returns deduce the same type.
                if (list != nullptr)
                    return static_cast<System::Array*>(nullptr);
                // The element type follows the typed-array flag, as the engine makes it.
                System::Array* result = aot::ArrayNew(typed != 0 ? aot::ClassFromSystemType(type) : Component::StaticClass(), 1);
                // The array is known here just as a System::Array, so it is viewed as an array of
                // references to store one. It was made with length 1, and a Rigid fits both
                // possible element types when Rigid is the type asked for.
                reinterpret_cast<aot::Array<System::Object*>*>(result)->Items()[0] = s_Found;
                return result;
            });
        // Takes no flags, so the four flag fields keep their -1 after this call.
        Stub<"TalvoEngine.GameObject::GetComponent(System.Type)", Component*(GameObject*, System::Type*)>::Set([](GameObject* self, System::Type* type) {
            Record("GetComponent", self, type);
            return static_cast<Component*>(s_Found);
        });
        Stub<"TalvoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", Component*(GameObject*, System::Type*, int32_t)>::Set(
            [](GameObject* self, System::Type* type, int32_t inactive) {
                Record("GetComponentInChildren", self, type);
                // The sole flag of this call; typed, recursive and upward stay at -1.
                s_Record.inactive = inactive;
                return static_cast<Component*>(s_Found);
            });
        Stub<"TalvoEngine.GameObject::GetComponentInParent(System.Type)", Component*(GameObject*, System::Type*)>::Set(
            [](GameObject* self, System::Type* type) {
                Record("GetComponentInParent", self, type);
                return static_cast<Component*>(s_Found);
            });
        // This call has the component itself as its receiver, while the others above have the game
        // object. The recorded receiver therefore tells the two routes apart.
        Stub<"TalvoEngine.Component::GetComponentsForListInternal(System.Type,System.Object)", void(Component*, System::Type*, System::Object*)>::Set(
            [](Component* self, System::Type* type, System::Object* list) {
                Record("GetComponentsForListInternal", self, type);
                s_Record.list = list;
            });
        // Component members find their game object through this call, so their searches end up
        // with s_GameObject as receiver.
        Stub<"TalvoEngine.Component::get_gameObject()", GameObject*(Component*)>::Set([](Component*) { return s_GameObject; });
    }
    void TearDown() override
    {
        // The static pointers would otherwise keep the wrappers, and a recorded list, reachable
        // after the test has ended.
        s_GameObject = nullptr;
        s_Found = nullptr;
        s_Record = SearchRecord();
    }

    // Stores who was called, on what and for which type. The count is raised rather than set, so a
    // member that asks the engine twice is noticed even though the second request overwrites the
    // first.
    static void Record(const char* call, System::Object* receiver, System::Type* type)
    {
        s_Record.call = call;
        s_Record.receiver = receiver;
        s_Record.type = type;
        ++s_Record.count;
    }

    // Statics are roots of the collector, unlike the stubs' handler storage.
    static inline SearchRecord s_Record;
    static inline GameObject* s_GameObject = nullptr;
    static inline Rigid* s_Found = nullptr;
};

// The objects a table row works on. Rows are constants built before a test has made any wrapper or
// list, so their functions receive everything through this struct when they run.
struct SearchContext
{
    GameObject* gameObject;
    // The component that the engine is expected to find while the game object table runs, and the
    // receiver of the calls while the component tables run.
    Component* component;
    List<Rigid*>* list;
    List<Component*>* componentList;
    System::Type* type;
};

// Names the list a row expects to see in the record. A row cannot hold the pointer itself, because
// the lists are created inside the test; the check turns the name into a pointer.
enum ListUse
{
    kNoList,
    kTypedList,
    kComponentList,
};

// One row: a member to call and the request it must produce. A new overload is covered by adding a
// row, with -1 for flags its engine call does not have.
struct SearchCase
{
    // Printed when a check fails; without it a failure inside the loop would not tell which row it
    // came from.
    const char* member;
    // A plain function pointer, so a row's lambda may not capture anything and has to take its
    // objects from the context.
    void (*run)(SearchContext&);
    const char* call;
    int32_t typed;
    int32_t recursive;
    int32_t inactive;
    int32_t upward;
    ListUse list;
};

// The request each member sends (-1: the call has no such parameter).
const SearchCase kSearches[] = {
    {"GameObject.GetComponent(Type)", [](SearchContext& c) { EXPECT_EQ(c.gameObject->GetComponent(c.type), c.component); }, "GetComponent", -1, -1, -1, -1, kNoList},
    {"GameObject.GetComponentInChildren(Type, true)", [](SearchContext& c) { c.gameObject->GetComponentInChildren(c.type, true); }, "GetComponentInChildren", -1, -1, 1, -1, kNoList},
    {"GameObject.GetComponentInChildren<T>()", [](SearchContext& c) { EXPECT_NE(c.gameObject->GetComponentInChildren<Rigid>(), nullptr); }, "GetComponentInChildren", -1, -1, 0, -1, kNoList},
    {"GameObject.GetComponentInParent(Type)", [](SearchContext& c) { c.gameObject->GetComponentInParent(c.type); }, "GetComponentInParent", -1, -1, -1, -1, kNoList},
    {"GameObject.GetComponents(Type)", [](SearchContext& c) { EXPECT_EQ(c.gameObject->GetComponents(c.type)->Length(), 1); }, "GetComponentsInternal", 0, 0, 1, 0, kNoList},
    {"GameObject.GetComponents<T>()", [](SearchContext& c) { EXPECT_EQ(c.gameObject->GetComponents<Rigid>()->Length(), 1); }, "GetComponentsInternal", 1, 0, 1, 0, kNoList},
    {"GameObject.GetComponents<T>(List)", [](SearchContext& c) { c.gameObject->GetComponents<Rigid>(c.list); }, "GetComponentsInternal", 0, 0, 1, 0, kTypedList},
    {"GameObject.GetComponentsInChildren(Type, true)", [](SearchContext& c) { c.gameObject->GetComponentsInChildren(c.type, true); }, "GetComponentsInternal", 0, 1, 1, 0, kNoList},
    {"GameObject.GetComponentsInChildren<T>(true)", [](SearchContext& c) { c.gameObject->GetComponentsInChildren<Rigid>(true); }, "GetComponentsInternal", 1, 1, 1, 0, kNoList},
    {"GameObject.GetComponentsInChildren<T>()", [](SearchContext& c) { c.gameObject->GetComponentsInChildren<Rigid>(); }, "GetComponentsInternal", 1, 1, 0, 0, kNoList},
    {"GameObject.GetComponentsInChildren<T>(true, List)", [](SearchContext& c) { c.gameObject->GetComponentsInChildren<Rigid>(true, c.list); }, "GetComponentsInternal", 1, 1, 1, 0, kTypedList},
    {"GameObject.GetComponentsInChildren<T>(List)", [](SearchContext& c) { c.gameObject->GetComponentsInChildren<Rigid>(c.list); }, "GetComponentsInternal", 1, 1, 0, 0, kTypedList},
    {"GameObject.GetComponentsInParent(Type, false)", [](SearchContext& c) { c.gameObject->GetComponentsInParent(c.type, false); }, "GetComponentsInternal", 0, 1, 0, 1, kNoList},
    {"GameObject.GetComponentsInParent<T>(true)", [](SearchContext& c) { c.gameObject->GetComponentsInParent<Rigid>(true); }, "GetComponentsInternal", 1, 1, 1, 1, kNoList},
    {"GameObject.GetComponentsInParent<T>()", [](SearchContext& c) { c.gameObject->GetComponentsInParent<Rigid>(); }, "GetComponentsInternal", 1, 1, 0, 1, kNoList},
    {"GameObject.GetComponentsInParent<T>(true, List)", [](SearchContext& c) { c.gameObject->GetComponentsInParent<Rigid>(true, c.list); }, "GetComponentsInternal", 1, 1, 1, 1, kTypedList},
};

// Component members reach the same searches through the owning game object.
const SearchCase kComponentSearches[] = {
    {"Component.GetComponent(Type)", [](SearchContext& c) { c.component->GetComponent(c.type); }, "GetComponent", -1, -1, -1, -1, kNoList},
    {"Component.GetComponentInChildren(Type)", [](SearchContext& c) { c.component->GetComponentInChildren(c.type); }, "GetComponentInChildren", -1, -1, 0, -1, kNoList},
    {"Component.GetComponentInChildren<T>(true)", [](SearchContext& c) { c.component->GetComponentInChildren<Rigid>(true); }, "GetComponentInChildren", -1, -1, 1, -1, kNoList},
    {"Component.GetComponentInParent<T>()", [](SearchContext& c) { c.component->GetComponentInParent<Rigid>(); }, "GetComponentInParent", -1, -1, -1, -1, kNoList},
    {"Component.GetComponents(Type)", [](SearchContext& c) { c.component->GetComponents(c.type); }, "GetComponentsInternal", 0, 0, 1, 0, kNoList},
    {"Component.GetComponents<T>()", [](SearchContext& c) { c.component->GetComponents<Rigid>(); }, "GetComponentsInternal", 1, 0, 1, 0, kNoList},
    {"Component.GetComponentsInChildren(Type)", [](SearchContext& c) { c.component->GetComponentsInChildren(c.type); }, "GetComponentsInternal", 0, 1, 0, 0, kNoList},
    {"Component.GetComponentsInChildren<T>(true)", [](SearchContext& c) { c.component->GetComponentsInChildren<Rigid>(true); }, "GetComponentsInternal", 1, 1, 1, 0, kNoList},
    {"Component.GetComponentsInChildren<T>(false, List)", [](SearchContext& c) { c.component->GetComponentsInChildren<Rigid>(false, c.list); }, "GetComponentsInternal", 1, 1, 0, 0, kTypedList},
    {"Component.GetComponentsInParent(Type)", [](SearchContext& c) { c.component->GetComponentsInParent(c.type); }, "GetComponentsInternal", 0, 1, 0, 1, kNoList},
    {"Component.GetComponentsInParent<T>(true)", [](SearchContext& c) { c.component->GetComponentsInParent<Rigid>(true); }, "GetComponentsInternal", 1, 1, 1, 1, kNoList},
    {"Component.GetComponentsInParent<T>(true, List)", [](SearchContext& c) { c.component->GetComponentsInParent<Rigid>(true, c.list); }, "GetComponentsInternal", 1, 1, 1, 1, kTypedList},
};

// These go straight to the component's own internal call.
const SearchCase kComponentListSearches[] = {
    {"Component.GetComponents(Type, List)", [](SearchContext& c) { c.component->GetComponents(c.type, c.componentList); }, "GetComponentsForListInternal", -1, -1, -1, -1, kComponentList},
    {"Component.GetComponents<T>(List)", [](SearchContext& c) { c.component->GetComponents<Rigid>(c.list); }, "GetComponentsForListInternal", -1, -1, -1, -1, kTypedList},
};
} // namespace

TEST_F(ManagedGameObjectSearch, EveryMemberSendsItsRequest)
{
    // Deliberately of another class than the Rigid searched for, so a member that sent the
    // receiver's own type instead of the requested one would fail the type check.
    Component* component = BoundWrapper<Glow>(-8);
    // The component starts as the object the stubs return, because the first row of kSearches
    // compares the result of GetComponent with it.
    SearchContext context{s_GameObject, s_Found, aot::New<List<Rigid*>>(), aot::New<List<Component*>>(), aot::TypeObjectOf<Rigid>()};
    auto check = [&](const SearchCase& c, System::Object* receiver) {
        // Reset for each row. Otherwise flags from an earlier row would remain: a GetComponent
        // after a GetComponentsInternal would show 0 or 1 where -1 is expected.
        s_Record = SearchRecord();
        c.run(context);
        // Exactly one request per member: zero would mean that the engine was not asked, two that
        // the member searched again.
        EXPECT_EQ(s_Record.count, 1) << c.member;
        EXPECT_EQ(s_Record.call, c.call) << c.member;
        EXPECT_EQ(s_Record.receiver, receiver) << c.member;
        // The generic forms have no type argument to forward, so this shows that they look up the
        // same type object that the other forms are given.
        EXPECT_EQ(s_Record.type, aot::TypeObjectOf<Rigid>()) << c.member;
        EXPECT_EQ(s_Record.typed, c.typed) << c.member;
        EXPECT_EQ(s_Record.recursive, c.recursive) << c.member;
        EXPECT_EQ(s_Record.inactive, c.inactive) << c.member;
        EXPECT_EQ(s_Record.upward, c.upward) << c.member;
        // Stays null for kNoList, which also checks that members without a list parameter send
        // null.
        System::Object* list = nullptr;
        if (c.list == kTypedList)
            list = context.list;
        else if (c.list == kComponentList)
            list = context.componentList;
        EXPECT_EQ(s_Record.list, list) << c.member;
    };
    for (const SearchCase& c : kSearches)
        check(c, s_GameObject);
    // Swapped after the first table is done and before the component tables run, where this
    // component makes the calls. The expected receiver is still the game object for the searches
    // that are forwarded.
    context.component = component;
    for (const SearchCase& c : kComponentSearches)
        check(c, s_GameObject);
    for (const SearchCase& c : kComponentListSearches)
        check(c, component);
}

TEST_F(ManagedGameObjectSearch, ComponentWithoutGameObjectRaisesBeforeAnySearch)
{
    // Replaces the answer set in SetUp, so the component now reports no game object while the
    // search stubs stay in place to record any request that slips through.
    Stub<"TalvoEngine.Component::get_gameObject()", GameObject*(Component*)>::Set([](Component*) { return static_cast<GameObject*>(nullptr); });
    // The component list can be null because no row of kComponentSearches uses it.
    SearchContext context{s_GameObject, BoundWrapper<Glow>(-8), aot::New<List<Rigid*>>(), nullptr, aot::TypeObjectOf<Rigid>()};
    for (const SearchCase& c : kComponentSearches)
    {
        EXPECT_EQ(RaisedClass([&] { c.run(context); }), "System.NullReferenceException") << c.member;
        // The record is not reset inside this loop, so the count must stay 0 across all rows. The
        // null check has to come before the engine call, not after it.
        EXPECT_EQ(s_Record.count, 0) << c.member;
    }
    // The tag is read through the game object as well, so it follows the same rule as the
    // searches.
    EXPECT_EQ(RaisedClass([&] { context.component->get_tag(); }), "System.NullReferenceException");
}

TEST_F(ManagedGameObjectSearch, SingleResultCastsRaiseForAnotherClass)
{
    // Finding nothing is a normal result: a null passes the cast to Rigid and comes back as null,
    // with no exception.
    s_Found = nullptr;
    EXPECT_EQ(s_GameObject->GetComponentInChildren<Rigid>(), nullptr);
    // Now the engine answers with a Glow although a Rigid was asked for. The generic form casts
    // the result and must raise rather than hand out a pointer of the wrong class.
    Stub<"TalvoEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)", Component*(GameObject*, System::Type*, int32_t)>::Set(
        [](GameObject*, System::Type*, int32_t) { return static_cast<Component*>(BoundWrapper<Glow>(-10)); });
    EXPECT_EQ(RaisedClass([&] { s_GameObject->GetComponentInChildren<Rigid>(); }), "System.InvalidCastException");
    // An untyped array cannot stand for a typed one.
    Stub<"TalvoEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
         System::Array*(GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*)>::
        Set([](GameObject*, System::Type*, int32_t, int32_t, int32_t, int32_t, System::Object*) { return aot::ArrayNew(Component::StaticClass(), 0); });
    // The array is empty, so the exception comes from its element type and not from an object in
    // it. The generic form depends on the engine honouring the typed flag.
    EXPECT_EQ(RaisedClass([&] { s_GameObject->GetComponents<Rigid>(); }), "System.InvalidCastException");
    // The same array is fine here, because this overload promises components and does no cast to
    // an array of Rigid.
    EXPECT_EQ(s_GameObject->GetComponents(aot::TypeObjectOf<Rigid>())->Length(), 0);
}

// The fast call returns void and delivers its result through memory. The caller passes the address
// of a spare word, and the engine writes the component into the word just before it, so the two
// must lie next to each other in that order.
TEST(ManagedGameObject, FastLookupReadsTheWordBeforeTheGivenAddress)
{
    GameObject* gameObject = BoundWrapper<GameObject>(-2);
    Rigid* rigid = BoundWrapper<Rigid>(-4);
    System::Type* asked = nullptr;
    using GameObjectFast = Stub<"TalvoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)", void(GameObject*, System::Type*, void*)>;
    GameObjectFast::Set([&](GameObject* self, System::Type* type, void* spare) {
        EXPECT_EQ(self, gameObject);
        asked = type;
        // The word at the given address is null on entry; the handler leaves it alone and writes
        // to its neighbour.
        EXPECT_EQ(*static_cast<void**>(spare), nullptr);
        // Index -1 steps back by one pointer, which is 8 bytes on a 64-bit target. Writing at
        // index 0 would fill the spare word and the caller would miss the result.
        static_cast<System::Object**>(spare)[-1] = rigid;
    });
    EXPECT_EQ(gameObject->GetComponent<Rigid>(), rigid);
    EXPECT_EQ(asked, aot::TypeObjectOf<Rigid>());
    // An engine that finds nothing may write nothing. The result is then null only if the caller
    // cleared the slot before the call; an uninitialised slot would give a stray pointer.
    GameObjectFast::Set([](GameObject*, System::Type*, void*) {});
    EXPECT_EQ(gameObject->GetComponent<Rigid>(), nullptr);

    // Components have a fast call of their own with the same memory convention. Its receiver is
    // the component, not the game object that owns it.
    Component* component = BoundWrapper<Glow>(-6);
    Stub<"TalvoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)", void(Component*, System::Type*, void*)>::Set(
        [&](Component* self, System::Type*, void* spare) {
            EXPECT_EQ(self, component);
            static_cast<System::Object**>(spare)[-1] = rigid;
        });
    EXPECT_EQ(component->GetComponent<Rigid>(), rigid);

    // A dead receiver: the engine writes null and raises.
    GameObjectFast::Set([](GameObject*, System::Type*, void* spare) {
        // The write alone would look like an ordinary miss, so the test expects the exception to
        // leave GetComponent instead of a null result.
        static_cast<System::Object**>(spare)[-1] = nullptr;
        aot::RaiseNullReference();
    });
    EXPECT_EQ(RaisedClass([&] { gameObject->GetComponent<Rigid>(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([] { aot::Checked(static_cast<GameObject*>(nullptr))->GetComponent<Rigid>(); }), "System.NullReferenceException");
}

// The generic AddComponent tests the class of what it gets and gives null on a mismatch, whereas
// the generic searches raise an invalid cast. Callers therefore have to check its result.
TEST(ManagedGameObject, AddComponentGivesNullInsteadOfRaising)
{
    GameObject* gameObject = BoundWrapper<GameObject>(-2);
    // Captured by reference, so assigning it changes what the engine hands back next: first
    // nothing, then a Glow, then a Rigid.
    Component* added = nullptr;
    Stub<"TalvoEngine.GameObject::Internal_AddComponentWithType(System.Type)", Component*(GameObject*, System::Type*)>::Set(
        [&](GameObject*, System::Type*) { return added; });
    EXPECT_EQ(gameObject->AddComponent<Rigid>(), nullptr); // refused by the engine
    added = BoundWrapper<Glow>(-4);
    EXPECT_EQ(gameObject->AddComponent<Rigid>(), nullptr); // not a Rigid
    // The overload with a type argument passes the engine's object on unchanged, even though this
    // Glow is not the Rigid that was asked for.
    EXPECT_EQ(gameObject->AddComponent(aot::TypeObjectOf<Rigid>()), added);
    added = BoundWrapper<Rigid>(-6);
    EXPECT_EQ(gameObject->AddComponent<Rigid>(), added);
}

TEST(ManagedGameObject, ConstructorsAskTheEngineToBindTheWrapper)
{
    // Pairs the wrapper with the name, in order of construction. The wrapper exists before the
    // engine is called and is passed in as an argument; the call returns nothing.
    std::vector<std::pair<GameObject*, System::String*>> created;
    Stub<"TalvoEngine.GameObject::Internal_CreateGameObject(TalvoEngine.GameObject,System.String)", void(GameObject*, System::String*)>::Set(
        [&](GameObject* self, System::String* name) { created.emplace_back(self, name); });
    GameObject* unnamed = aot::New<GameObject>();
    System::String* name = System::String::New("Board");
    GameObject* named = aot::New<GameObject>(name);
    // Stops the test on a wrong count, since the lines below index the first two entries.
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].first, unnamed);
    EXPECT_EQ(created[0].second, nullptr); // the engine names it "New Game Object"
    EXPECT_EQ(created[1].first, named);
    // Compares pointers, so the constructor must pass on the given string object and not an equal
    // copy.
    EXPECT_EQ(created[1].second, name);
}

TEST(ManagedGameObject, TagsLayersAndActiveState)
{
    GameObject* gameObject = BoundWrapper<GameObject>(-2);
    Component* component = BoundWrapper<Rigid>(-4);
    // Reading and writing a component's tag goes through its game object, so this stub is needed
    // before the tag stubs below can be reached.
    Stub<"TalvoEngine.Component::get_gameObject()", GameObject*(Component*)>::Set([&](Component*) { return gameObject; });
    Stub<"TalvoEngine.GameObject::get_tag()", System::String*(GameObject*)>::Set([](GameObject*) { return System::String::New("Player"); });
    System::String* setTag = nullptr;
    Stub<"TalvoEngine.GameObject::set_tag(System.String)", void(GameObject*, System::String*)>::Set([&](GameObject*, System::String* tag) { setTag = tag; });
    // Unlike the tag itself, the comparison is a call on the component. It compares the text, so a
    // newly made "Player" string matches.
    Stub<"TalvoEngine.Component::CompareTag(System.String)", int32_t(Component*, System::String*)>::Set(
        [](Component*, System::String* tag) { return tag->EqualsUTF8("Player"); });
    EXPECT_TRUE(component->get_tag()->EqualsUTF8("Player"));
    System::String* tag = System::String::New("Wood");
    component->set_tag(tag);
    // Checks identity: the string reaches the game object's setter as the same object.
    EXPECT_EQ(setTag, tag);
    EXPECT_TRUE(component->CompareTag(System::String::New("Player")));
    EXPECT_FALSE(component->CompareTag(tag));

    int32_t layer = 0;
    // Keeps each value as the integer that crossed the call, in order, so both the conversion from
    // bool and the sequence are checked: false then true gives 0, 1.
    std::vector<int32_t> active;
    Stub<"TalvoEngine.GameObject::set_layer(System.Int32)", void(GameObject*, int32_t)>::Set([&](GameObject*, int32_t value) { layer = value; });
    Stub<"TalvoEngine.GameObject::get_layer()", int32_t(GameObject*)>::Set([&](GameObject*) { return layer; });
    Stub<"TalvoEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, int32_t)>::Set([&](GameObject*, int32_t value) { active.push_back(value); });
    // The two activity getters answer differently on purpose. An object can be active itself while
    // an inactive parent keeps it inactive in the hierarchy, and swapped calls would fail here.
    Stub<"TalvoEngine.GameObject::get_activeSelf()", int32_t(GameObject*)>::Set([](GameObject*) { return true; });
    Stub<"TalvoEngine.GameObject::get_activeInHierarchy()", int32_t(GameObject*)>::Set([](GameObject*) { return false; });
    gameObject->set_layer(5);
    EXPECT_EQ(gameObject->get_layer(), 5);
    gameObject->SetActive(false);
    gameObject->SetActive(true);
    EXPECT_EQ(active, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(gameObject->get_activeSelf());
    EXPECT_FALSE(gameObject->get_activeInHierarchy());

    Transform* transform = BoundWrapper<Transform>(-6);
    Stub<"TalvoEngine.GameObject::get_transform()", Transform*(GameObject*)>::Set([&](GameObject*) { return transform; });
    Stub<"TalvoEngine.Component::get_transform()", Transform*(Component*)>::Set([&](Component*) { return transform; });
    EXPECT_EQ(gameObject->get_transform(), transform);
    EXPECT_EQ(component->get_transform(), transform);
    EXPECT_EQ(component->get_gameObject(), gameObject);
}

TEST(ManagedGameObject, MessageOverloadsPassNullAndZeroDefaults)
{
    // One message as it reached the engine. The shorter overloads all end in the same
    // three-argument call, so their defaults become visible in these fields.
    struct Sent
    {
        std::string call;
        System::String* name;
        System::Object* value;
        SendMessageOptions options;
    };
    // Static so that the handlers can use it without capturing. It therefore outlives the test and
    // is emptied at the start, for the case that the test runs more than once in a process.
    static std::vector<Sent> sent;
    sent.clear();
    Stub<"TalvoEngine.Component::SendMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)",
         void(Component*, System::String*, System::Object*, SendMessageOptions)>::Set(
        [](Component*, System::String* n, System::Object* v, SendMessageOptions o) { sent.push_back({"SendMessage", n, v, o}); });
    Stub<"TalvoEngine.Component::SendMessageUpwards(System.String,System.Object,TalvoEngine.SendMessageOptions)",
         void(Component*, System::String*, System::Object*, SendMessageOptions)>::Set(
        [](Component*, System::String* n, System::Object* v, SendMessageOptions o) { sent.push_back({"SendMessageUpwards", n, v, o}); });
    Stub<"TalvoEngine.Component::BroadcastMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)",
         void(Component*, System::String*, System::Object*, SendMessageOptions)>::Set(
        [](Component*, System::String* n, System::Object* v, SendMessageOptions o) { sent.push_back({"BroadcastMessage", n, v, o}); });
    // The label carries the class name, because components and game objects both have a
    // SendMessage and the record must tell them apart.
    Stub<"TalvoEngine.GameObject::SendMessage(System.String,System.Object,TalvoEngine.SendMessageOptions)",
         void(GameObject*, System::String*, System::Object*, SendMessageOptions)>::Set(
        [](GameObject*, System::String* n, System::Object* v, SendMessageOptions o) { sent.push_back({"GameObject.SendMessage", n, v, o}); });

    Component* component = BoundWrapper<Rigid>(-4);
    GameObject* gameObject = BoundWrapper<GameObject>(-2);
    System::String* name = System::String::New("OnBurn");
    System::Object* value = System::String::New("argument");
    component->SendMessage(name);
    component->SendMessage(name, value);
    // The second argument is an option and not a value. It has to land in the options field and
    // leave the value null, rather than be taken as the message's argument.
    component->SendMessage(name, SendMessageOptions::DontRequireReceiver);
    component->SendMessageUpwards(name, value, SendMessageOptions::DontRequireReceiver);
    component->BroadcastMessage(name);
    gameObject->SendMessage(name);
    // In the order of the calls above. A missing value becomes null and a missing option becomes
    // RequireReceiver.
    const Sent expected[] = {
        {"SendMessage", name, nullptr, SendMessageOptions::RequireReceiver},
        {"SendMessage", name, value, SendMessageOptions::RequireReceiver},
        {"SendMessage", name, nullptr, SendMessageOptions::DontRequireReceiver},
        {"SendMessageUpwards", name, value, SendMessageOptions::DontRequireReceiver},
        {"BroadcastMessage", name, nullptr, SendMessageOptions::RequireReceiver},
        {"GameObject.SendMessage", name, nullptr, SendMessageOptions::RequireReceiver},
    };
    // The loop runs over the sent messages and indexes the expected ones with the same counter, so
    // unequal lengths must end the test first.
    ASSERT_EQ(sent.size(), std::size(expected));
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(sent[i].call, expected[i].call) << i;
        EXPECT_EQ(sent[i].name, expected[i].name) << i;
        EXPECT_EQ(sent[i].value, expected[i].value) << i;
        EXPECT_EQ(sent[i].options, expected[i].options) << i;
    }
    // Drops the pointers to the strings made in this test, which the static vector would otherwise
    // keep.
    sent.clear();
}

TEST(ManagedGameObject, ComponentLookupByNameForwards)
{
    Component* component = BoundWrapper<Rigid>(-4);
    Component* other = BoundWrapper<Glow>(-6);
    // Knows a single name. For another one the engine's null must come back as it is, without an
    // exception.
    Stub<"TalvoEngine.Component::GetComponent(System.String)", Component*(Component*, System::String*)>::Set(
        [&](Component*, System::String* name) { return name->EqualsUTF8("Glow") ? other : nullptr; });
    EXPECT_EQ(component->GetComponent(System::String::New("Glow")), other);
    EXPECT_EQ(component->GetComponent(System::String::New("Missing")), nullptr);
}
