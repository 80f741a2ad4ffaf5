// The internal-call frame: resolution once, missing names, and the value-type forms.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
std::string MessageOf(const aot::ManagedException& e)
{
    return aot::StringToUTF8(e.Get()->m_Message);
}

std::string ClassNameOf(const aot::ManagedException& e)
{
    return e.Get()->GetClass()->fullName;
}

bool Refuse(int32_t)
{
    return false;
}

// Members written the way the value-type forms are used, over names no engine binding has.
Vector3 ProbeGet(Object* self)
{
    return icall::GetValue(AOT_ICALL(void (*)(Object*, Vector3*), "ManagedTests.Probe::INTERNAL_get_position(TalvoEngine.Vector3&)"), self);
}
void ProbeSet(Object* self, Vector3 value)
{
    icall::SetValue(AOT_ICALL(void (*)(Object*, Vector3*), "ManagedTests.Probe::INTERNAL_set_position(TalvoEngine.Vector3&)"), self, value);
}
Vector3 ProbeCall(Object* self, Vector3 point, float scale)
{
    return icall::CallForValue<Vector3>(
        AOT_ICALL(void (*)(Object*, Vector3*, float, Vector3*), "ManagedTests.Probe::INTERNAL_CALL_Scale(ManagedTests.Probe,TalvoEngine.Vector3&,System.Single,TalvoEngine.Vector3&)"),
        self, point, scale);
}
} // namespace

TEST(ManagedInternalCall, ResolvesOnceThroughTheRegistrationKeyAndKeepsTheFunction)
{
    // The engine registers the text before "(": the wrapper's full name falls back to it.
    using Exists = Stub<"TalvoEngine.Object::DoesObjectWithInstanceIDExist", int32_t(int32_t)>;
    Exists::Set([](int32_t id) { return id == 7; });
    EXPECT_TRUE(Object::DoesObjectWithInstanceIDExist(7));
    EXPECT_FALSE(Object::DoesObjectWithInstanceIDExist(0));
    EXPECT_EQ(Exists::Calls(), 2);

    // Once resolved, the wrapper never looks again: a later registration does not reach it.
    aot::RegisterInternalCall("TalvoEngine.Object::DoesObjectWithInstanceIDExist", aot::NativeCall<&Refuse>());
    EXPECT_TRUE(Object::DoesObjectWithInstanceIDExist(7));
    EXPECT_EQ(Exists::Calls(), 3);
}

TEST(ManagedInternalCall, MissingImplementationRaisesWithTheFullNameOnEveryCallUntilRegistered)
{
    Stub<"TalvoEngine.Object::get_name()", System::String*(Object*)>::Set([](Object*) { return System::String::New("Cube"); });
    Object* object = BoundWrapper<Object>(-2);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            GameObject::FindGameObjectWithTag(System::String::New("Player"));
            ADD_FAILURE() << "an unregistered internal call returned";
        }
        catch (const aot::ManagedException& e)
        {
            EXPECT_EQ(ClassNameOf(e), "System.MissingMethodException");
            EXPECT_EQ(MessageOf(e), "TalvoEngine.GameObject::FindGameObjectWithTag(System.String)");
        }
        // Other wrappers keep working.
        EXPECT_TRUE(object->get_name()->EqualsUTF8("Cube"));
    }

    // Nothing was stored: once the engine registers it, the next call finds it.
    GameObject* found = BoundWrapper<GameObject>(-4);
    Stub<"TalvoEngine.GameObject::FindGameObjectWithTag(System.String)", GameObject*(System::String*)>::Set([&](System::String* tag) {
        return tag->EqualsUTF8("Player") ? found : nullptr;
    });
    EXPECT_EQ(GameObject::FindGameObjectWithTag(System::String::New("Player")), found);
}

TEST(ManagedInternalCall, ValueTypeFormsHandOverZeroedLocalsAndCopies)
{
    Object* self = BoundWrapper<Object>(-2);

    // A getter whose engine side writes nothing gives zeros.
    using Get = Stub<"ManagedTests.Probe::INTERNAL_get_position", void(Object*, Vector3*)>;
    Get::Set();
    Vector3 silent = ProbeGet(self);
    EXPECT_EQ(silent.x, 0.0f);
    EXPECT_EQ(silent.y, 0.0f);
    EXPECT_EQ(silent.z, 0.0f);
    Get::Set([&](Object* receiver, Vector3* out) {
        EXPECT_EQ(receiver, self);
        *out = Vector3(1.0f, 2.0f, 3.0f);
    });
    EXPECT_EQ(ProbeGet(self).y, 2.0f);

    // A setter hands over a copy: what the engine does to it stays there.
    Stub<"ManagedTests.Probe::INTERNAL_set_position", void(Object*, Vector3*)>::Set([](Object*, Vector3* in) {
        EXPECT_EQ(in->z, 9.0f);
        in->z = -1.0f;
    });
    Vector3 value(7.0f, 8.0f, 9.0f);
    ProbeSet(self, value);
    EXPECT_EQ(value.z, 9.0f);

    // A call passes the receiver first, values by address, and gets its result through
    // a trailing zeroed local.
    Stub<"ManagedTests.Probe::INTERNAL_CALL_Scale", void(Object*, Vector3*, float, Vector3*)>::Set(
        [&](Object* receiver, Vector3* point, float scale, Vector3* result) {
            EXPECT_EQ(receiver, self);
            EXPECT_EQ(result->x, 0.0f);
            *result = Vector3(point->x * scale, point->y * scale, point->z * scale);
        });
    Vector3 scaled = ProbeCall(self, Vector3(1.0f, 2.0f, 4.0f), 0.5f);
    EXPECT_EQ(scaled.x, 0.5f);
    EXPECT_EQ(scaled.z, 2.0f);
}

TEST(ManagedInternalCall, BooleansCrossAsZeroOrOne)
{
    Behaviour* behaviour = BoundWrapper<Glow>(-6);
    std::vector<int32_t> seen;
    Stub<"TalvoEngine.Behaviour::set_enabled(System.Boolean)", void(Behaviour*, int32_t)>::Set([&](Behaviour*, int32_t value) { seen.push_back(value); });
    behaviour->set_enabled(true);
    behaviour->set_enabled(false);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0}));

    Stub<"TalvoEngine.Behaviour::get_enabled()", int32_t(Behaviour*)>::Set([](Behaviour*) { return true; });
    Stub<"TalvoEngine.Behaviour::get_isActiveAndEnabled()", int32_t(Behaviour*)>::Set([](Behaviour*) { return false; });
    EXPECT_TRUE(behaviour->get_enabled());
    EXPECT_FALSE(behaviour->get_isActiveAndEnabled());
}
