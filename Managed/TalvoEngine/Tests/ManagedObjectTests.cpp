// TalvoEngine.Object: identity, copying, destruction, searches, ScriptableObject and
// Resources, against stub internal calls.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// A wrapper in its destroyed state: instance ID 0 and a null native pointer, while the managed
// object itself still exists and its members can be called.
Object* Dead()
{
    return BoundWrapper<Object>(0, 0);
}

using CloneStub = Stub<"TalvoEngine.Object::Internal_CloneSingle(TalvoEngine.Object)", Object*(Object*)>;
using FindStub = Stub<"TalvoEngine.Object::FindObjectsOfType(System.Type)", aot::Array<Object*>*(System::Type*)>;
} // namespace

// Ties the offsets that native code uses for a wrapper's ID and pointer to the fields of the
// managed class. If the two drift apart, engine writes would land in the wrong field.
TEST(ManagedObject, WrapperLayoutIsTheEngines)
{
    aot::Class* klass = Object::StaticClass();
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(klass, "m_InstanceID")), aot::kWrapperInstanceIDOffset);
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(klass, "m_CachedPtr")), aot::kWrapperCachedPtrOffset);
    // The engine writes by offset; the managed side reads the same values.
    GameObject* wrapper = static_cast<GameObject*>(aot::ObjectNew(GameObject::StaticClass()));
    int32_t id = -42;
    // An arbitrary address that is compared but not read through.
    void* native = reinterpret_cast<void*>(0x5000);
    // Writes by offset alone, bypassing the field, so the getter below can return -42 only if both
    // mean the same bytes.
    std::memcpy(reinterpret_cast<char*>(wrapper) + aot::kWrapperInstanceIDOffset, &id, sizeof(id));
    std::memcpy(reinterpret_cast<char*>(wrapper) + aot::kWrapperCachedPtrOffset, &native, sizeof(native));
    EXPECT_EQ(wrapper->GetInstanceID(), -42);
    EXPECT_EQ(wrapper->GetNativePointer(), native);
    // Also catches an added field that makes the instance larger, even when the two offsets above
    // stay the same.
    EXPECT_EQ(aot::ClassGetInstanceSize(GameObject::StaticClass()), 32);
}

// A destroyed wrapper and null count as the same thing, and live objects are equal when their
// instance IDs match. The wrapper's address and its native pointer do not decide equality.
TEST(ManagedObject, EqualityFollowsLivenessAndInstanceIDs)
{
    Object* live = BoundWrapper<Object>(-2);
    Object* sameID = BoundWrapper<Object>(-2, 0x2000); // another wrapper, another pointer
    Object* other = BoundWrapper<Object>(-4);
    Object* dead = Dead();
    // A second destroyed wrapper, so that the pair in the table cannot be equal merely by being
    // one object.
    Object* deadToo = Dead();
    struct Case
    {
        const char* what;
        Object* x;
        Object* y;
        bool equal;
    };
    // Both orders of null against live and null against destroyed are listed, because the
    // operators must handle null on either side.
    const Case cases[] = {
        {"null, null", nullptr, nullptr, true},
        {"null, live", nullptr, live, false},
        {"live, null", live, nullptr, false},
        {"null, destroyed", nullptr, dead, true},
        {"destroyed, null", dead, nullptr, true},
        {"two destroyed", dead, deadToo, true},
        {"destroyed, live", dead, live, false},
        {"same instance ID", live, sameID, true},
        {"different IDs", live, other, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Object::op_Equality(c.x, c.y), c.equal) << c.what;
        EXPECT_EQ(Object::op_Inequality(c.x, c.y), !c.equal) << c.what;
        // Equals is called on the left object, so rows with null on the left can be checked
        // through the operators alone. A destroyed left side is fine, as the wrapper is still
        // there.
        if (c.x != nullptr)
        {
            EXPECT_EQ(c.x->Equals(c.y), c.equal) << c.what;
        }
    }

    EXPECT_TRUE(Object::op_Implicit(live));
    EXPECT_FALSE(Object::op_Implicit(dead));
    EXPECT_FALSE(Object::op_Implicit(nullptr));
    // The hash is the instance ID, which keeps it in step with equality: two wrappers with ID -2
    // are equal and both hash to -2.
    EXPECT_EQ(dead->GetHashCode(), 0);
    EXPECT_EQ(dead->GetInstanceID(), 0);
    EXPECT_EQ(live->GetHashCode(), -2);

    // Anything that is not an engine object counts as null.
    System::String* text = System::String::New("Cube");
    EXPECT_FALSE(live->Equals(text));
    // The string is treated as null, and a destroyed object equals null, so this is true although
    // the two are unrelated objects.
    EXPECT_TRUE(dead->Equals(text));
    // HasNativeObject reads its argument without a null check of its own, so its callers have to
    // deal with null first, as op_Implicit does above.
    EXPECT_EQ(RaisedClass([] { Object::HasNativeObject(nullptr); }), "System.NullReferenceException");

    // ToString never raises on the managed side; the engine answers "null" for a dead one.
    Stub<"TalvoEngine.Object::ToString()", System::String*(Object*)>::Set([](Object* self) {
        return System::String::New(self->m_CachedPtr == nullptr ? "null" : "Cube (TalvoEngine.GameObject)");
    });
    EXPECT_TRUE(dead->ToString()->EqualsUTF8("null"));
    EXPECT_TRUE(live->ToString()->EqualsUTF8("Cube (TalvoEngine.GameObject)"));
}

// Instantiate refuses null before any native call, lets the engine make the copy and, in the
// generic form, casts the result to the type of the argument.
TEST(ManagedObject, InstantiateChecksItsArgumentThenCopies)
{
    CloneStub::Set();
    // The cast on nullptr chooses the overload. These three calls cover the plain form, the
    // generic form and the form with position and rotation.
    EXPECT_EQ(RaisedClass([] { Object::Instantiate(static_cast<Object*>(nullptr)); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([] { Object::Instantiate(static_cast<Rigid*>(nullptr)); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([] { Object::Instantiate(static_cast<Object*>(nullptr), Vector3(), Quaternion()); }), "System.ArgumentException");
    // None of the refused calls got as far as the engine.
    EXPECT_EQ(CloneStub::Calls(), 0);

    // A wrapper whose native object is gone is passed on; the engine decides.
    Object* dead = Dead();
    // Declared as Object but created as a Rigid, so the generic form further down can cast it
    // successfully.
    Object* copy = BoundWrapper<Rigid>(-10);
    CloneStub::Set([&](Object* source) { return source == dead ? copy : nullptr; });
    EXPECT_EQ(Object::Instantiate(dead), copy);

    // The generic form casts the copy: null stays null, another class raises.
    Rigid* source = BoundWrapper<Rigid>(-12);
    // The stub from above answers null for everything except dead, so this call gets null back,
    // and the cast lets null through without raising.
    EXPECT_EQ(Object::Instantiate(source), nullptr);
    CloneStub::Set([](Object*) { return BoundWrapper<Glow>(-14); });
    // A Glow is not a Rigid. The exception comes after the engine has already made the copy, since
    // the cast is applied to its result.
    EXPECT_EQ(RaisedClass([&] { Object::Instantiate(source); }), "System.InvalidCastException");
    CloneStub::Set([&](Object*) { return copy; });
    EXPECT_EQ(Object::Instantiate(source), copy);

    Stub<"TalvoEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle(TalvoEngine.Object,TalvoEngine.Vector3&,TalvoEngine.Quaternion&)", Object*(Object*, Vector3*, Quaternion*)>::Set(
        [&](Object* original, Vector3* position, Quaternion* rotation) -> Object* {
            // Position and rotation arrive by address. One component of each is checked, chosen so
            // that a zeroed or swapped argument would differ.
            EXPECT_EQ(original, source);
            EXPECT_EQ(position->y, 2.0f);
            EXPECT_EQ(rotation->w, 1.0f);
            return copy;
        });
    EXPECT_EQ(Object::Instantiate(source, Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f)), copy);
}

// Each member forwards its target unchanged and fills in what the caller left out: a delay of 0
// for the delayed forms and false for the immediate one.
TEST(ManagedObject, DestroyFamilyPassesTheObjectAndDefaults)
{
    struct Seen
    {
        Object* target;
        float delay;
    };
    std::vector<Seen> destroyed;
    std::vector<Seen> destroyedObjects;
    std::vector<int32_t> flags;
    Stub<"TalvoEngine.Object::Destroy(TalvoEngine.Object,System.Single)", void(Object*, float)>::Set(
        [&](Object* target, float delay) { destroyed.push_back({target, delay}); });
    Stub<"TalvoEngine.Object::DestroyObject(TalvoEngine.Object,System.Single)", void(Object*, float)>::Set(
        [&](Object* target, float delay) { destroyedObjects.push_back({target, delay}); });
    Stub<"TalvoEngine.Object::DestroyImmediate(TalvoEngine.Object,System.Boolean)", void(Object*, int32_t)>::Set(
        [&](Object*, int32_t allow) { flags.push_back(allow); });
    Object* target = BoundWrapper<Object>(-2);
    Object::Destroy(target);
    Object::Destroy(target, 1.5f);
    Object::Destroy(nullptr);
    Object::DestroyObject(target);
    Object::DestroyImmediate(target);
    Object::DestroyImmediate(target, true);
    // An ASSERT, because the lines below index the vector and must not run if a call is missing.
    ASSERT_EQ(destroyed.size(), 3u);
    EXPECT_EQ(destroyed[0].target, target);
    EXPECT_EQ(destroyed[0].delay, 0.0f);
    EXPECT_EQ(destroyed[1].delay, 1.5f);
    // Destroy with null still makes the call; the managed side does not filter it.
    EXPECT_EQ(destroyed[2].target, nullptr);
    ASSERT_EQ(destroyedObjects.size(), 1u);
    EXPECT_EQ(destroyedObjects[0].delay, 0.0f);
    // The first entry is the default false, the second the explicit true.
    EXPECT_EQ(flags, (std::vector<int32_t>{0, 1}));
}

// The single search returns the first element of what the engine found. The generic array search
// builds a new array of the asked type and casts each element into it.
TEST(ManagedObject, SearchesAndTheirCasts)
{
    System::Type* asked = nullptr;
    // The stub captures this variable by reference, so assigning a new array changes what later
    // searches find without setting the stub again.
    aot::Array<Object*>* answer = aot::Array<Object*>::New(0);
    FindStub::Set([&](System::Type* type) {
        asked = type;
        return answer;
    });

    // An empty result gives null, not an out-of-range access.
    EXPECT_EQ(Object::FindObjectOfType(aot::TypeObjectOf<Rigid>()), nullptr);
    EXPECT_EQ(asked, aot::TypeObjectOf<Rigid>());
    aot::Array<Rigid*>* none = Object::FindObjectsOfType<Rigid>();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Length(), 0);
    // Nothing found still gives an array, and its class is that of Rigid arrays, not the Object
    // array the engine returned.
    EXPECT_EQ(none->AsObject()->GetClass(), aot::ArrayClassOf(Rigid::StaticClass()));

    Rigid* first = BoundWrapper<Rigid>(-2);
    // Slot 1 is left null on purpose, to see how the conversion treats a gap between two objects.
    answer = aot::Array<Object*>::New(3);
    answer->Items()[0] = first;
    answer->Items()[2] = BoundWrapper<Rigid>(-4);
    EXPECT_EQ(Object::FindObjectOfType<Rigid>(), first);
    aot::Array<Rigid*>* typed = Object::FindObjectsOfType<Rigid>();
    ASSERT_EQ(typed->Length(), 3);
    EXPECT_EQ(typed->Items()[0], first);
    EXPECT_EQ(typed->Items()[1], nullptr); // null stays null

    answer->Items()[1] = BoundWrapper<Glow>(-6);
    // One element of the wrong class makes the whole conversion raise; it is neither skipped nor
    // turned into null.
    EXPECT_EQ(RaisedClass([] { Object::FindObjectsOfType<Rigid>(); }), "System.InvalidCastException");
    // A null array converts to null, unlike the empty array above, which stays an array.
    EXPECT_EQ(Resources::ConvertObjects<Rigid>(nullptr), nullptr);

    // A type the engine rejects gives a null array; reading it raises.
    answer = nullptr;
    EXPECT_EQ(RaisedClass([] { Object::FindObjectOfType(aot::TypeObjectOf<Rigid>()); }), "System.NullReferenceException");
}

TEST(ManagedObject, NameHideFlagsAndLoadingForwardToTheEngine)
{
    Object* object = BoundWrapper<Object>(-2);
    System::String* stored = nullptr;
    Stub<"TalvoEngine.Object::set_name(System.String)", void(Object*, System::String*)>::Set([&](Object*, System::String* name) { stored = name; });
    Stub<"TalvoEngine.Object::get_hideFlags()", HideFlags(Object*)>::Set([](Object*) { return HideFlags::NotSaved; });
    HideFlags setFlags = HideFlags::None;
    Stub<"TalvoEngine.Object::set_hideFlags(TalvoEngine.HideFlags)", void(Object*, HideFlags)>::Set([&](Object*, HideFlags flags) { setFlags = flags; });
    System::String* name = System::String::New("Board");
    object->set_name(name);
    // Compares addresses, so the very same string object has to arrive, not one with equal text.
    EXPECT_EQ(stored, name);
    EXPECT_EQ(object->get_hideFlags(), HideFlags::NotSaved);
    object->set_hideFlags(HideFlags::ReadOnly);
    EXPECT_EQ(setFlags, HideFlags::ReadOnly);

    // Resources: the short forms ask for any engine object; a request's asset loads its
    // own path and type.
    System::Type* loadType = nullptr;
    System::String* loadPath = nullptr;
    Object* asset = BoundWrapper<Object>(-8);
    Stub<"TalvoEngine.Resources::Load(System.String,System.Type)", Object*(System::String*, System::Type*)>::Set(
        [&](System::String* path, System::Type* type) {
            loadPath = path;
            loadType = type;
            return asset;
        });
    System::String* path = System::String::New("Marks/Dot");
    EXPECT_EQ(Resources::Load(path), asset);
    // The caller gave no type, so the short form supplied that of Object, which admits any asset.
    EXPECT_EQ(loadType, aot::TypeObjectOf<Object>());
    auto* request = static_cast<ResourceRequest*>(aot::ObjectNew(ResourceRequest::StaticClass()));
    // The request stub returns this object as it is, so its path and type are filled in by hand.
    request->m_Path = path;
    request->m_Type = aot::TypeObjectOf<Rigid>();
    Stub<"TalvoEngine.Resources::LoadAsync(System.String,System.Type)", ResourceRequest*(System::String*, System::Type*)>::Set(
        [&](System::String*, System::Type* type) {
            loadType = type;
            return request;
        });
    EXPECT_EQ(Resources::LoadAsync(path), request);
    EXPECT_EQ(loadType, aot::TypeObjectOf<Object>());
    // get_asset has no stored result to hand out: it runs Resources::Load when asked, which is why
    // the Load stub's asset comes back here.
    EXPECT_EQ(request->get_asset(), asset);
    EXPECT_EQ(loadPath, path);
    // The recorded type changes from Object to Rigid, which shows that the request's own type was
    // used and not the default of the short form.
    EXPECT_EQ(loadType, aot::TypeObjectOf<Rigid>());
    // The base class is what allows a coroutine to yield the request.
    EXPECT_TRUE(aot::ClassIsSubclassOf(ResourceRequest::StaticClass(), YieldInstruction::StaticClass()));
}

TEST(ManagedObject, ScriptableObjectsAreBoundByTheEngine)
{
    // `new` of a script object asks the engine to bind it.
    std::vector<ScriptableObject*> bound;
    // Has to be in place before New, because the constructor makes this call.
    Stub<"TalvoEngine.ScriptableObject::Internal_CreateScriptableObject(TalvoEngine.ScriptableObject)", void(ScriptableObject*)>::Set(
        [&](ScriptableObject* self) {
            bound.push_back(self);
            // Plays the engine's part of assigning an identity. The ID read back below shows that
            // the binding call wrote into the object that New returned.
            self->m_InstanceID = -20;
        });
    Settings* made = aot::New<Settings>();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0], made);
    EXPECT_EQ(made->GetInstanceID(), -20);

    // Creation by name and creation by type use two separate internal calls, so each has its own
    // stub.
    Stub<"TalvoEngine.ScriptableObject::CreateInstance(System.String)", ScriptableObject*(System::String*)>::Set(
        [&](System::String* name) { return name->EqualsUTF8("Settings") ? made : nullptr; });
    EXPECT_EQ(ScriptableObject::CreateInstance(System::String::New("Settings")), made);
    System::Type* asked = nullptr;
    ScriptableObject* answer = made;
    Stub<"TalvoEngine.ScriptableObject::CreateInstanceFromType(System.Type)", ScriptableObject*(System::Type*)>::Set([&](System::Type* type) {
        asked = type;
        return answer;
    });
    // The generic form passes the type of its template argument and casts the answer to it.
    EXPECT_EQ(ScriptableObject::CreateInstance<Settings>(), made);
    EXPECT_EQ(asked, aot::TypeObjectOf<Settings>());
    answer = nullptr; // a logged failure
    // Failure comes back to the caller as null; the cast does not turn it into an exception.
    EXPECT_EQ(ScriptableObject::CreateInstance<Settings>(), nullptr);
}
