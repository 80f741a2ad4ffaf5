/*
 * Exercises the scripting backend against the AOT runtime: strings, object and array layouts,
 * class queries, construction and GC handles, then lookups by name. Several checks write through
 * one route and read through another, such as a backend setter followed by a read of the typed C++
 * field, so both must agree on the layout. Null inputs are tried along the way and give null, 0 or
 * an empty string. A failed Find call stays silent, while a failed Require call logs the name it
 * could not resolve.
 */
#include <gtest/gtest.h>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"

using namespace ScriptingTests;

namespace
{
TEST(ScriptingBackend, StringsConvertToUTF8WithLoneSurrogatesKept)
{
    EXPECT_EQ(ScriptingStringToUTF8(nullptr), "");
    EXPECT_EQ(ScriptingStringToUTF8(ScriptingStringNew("")), "");
    const char16_t lone[] = {0xD800, u'A'};
    // The unpaired 0xD800 is encoded as the three bytes ED A0 80 and not replaced. The literal is
    // split because a hex escape swallows every hex digit after it, and A is one.
    EXPECT_EQ(ScriptingStringToUTF8(System::String::NewUTF16(lone, 2)), "\xED\xA0\x80"
                                                                         "A");
    const char16_t pair[] = {0xD83D, 0xDE00, u'z'};
    // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
    EXPECT_EQ(ScriptingStringToUTF8(System::String::NewUTF16(pair, 3)), "\xF0\x9F\x98\x80z");
    // The explicit length carries the NUL across; measured as a C string, the text would end after
    // one character.
    ScriptingStringRef withNul = ScriptingStringNewWithLength("a\0b", 3);
    EXPECT_EQ(withNul->Length(), 3);
    EXPECT_EQ(ScriptingStringToUTF8(withNul).size(), 3u);
}

TEST(ScriptingBackend, LayoutsAreReadInPlaceAndNullSafe)
{
    EXPECT_EQ(ScriptingArrayLength(nullptr), 0);
    EXPECT_EQ(ScriptingObjectGetInstanceID(nullptr), 0);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(nullptr), nullptr);

    ScriptingObjectRef wrapper = ScriptingObjectNew(TalvoEngine::Object::StaticClass());
    int native = 0;
    ScriptingObjectSetInstanceID(wrapper, -6);
    ScriptingObjectSetCachedPtr(wrapper, &native);
    // The accessors take an untyped reference, so reading the typed fields shows that they wrote
    // to the offsets the class really uses.
    auto* typed = static_cast<TalvoEngine::Object*>(wrapper);
    EXPECT_EQ(typed->m_InstanceID, -6);
    EXPECT_EQ(typed->m_CachedPtr, &native);
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), -6);

    // 4 is the element size and 3 the length, so index 2 below is the last element, 8 bytes into
    // the data.
    ScriptingArrayRef array = ScriptingArrayNew(aot::ClassOf<int32_t>(), 4, 3);
    EXPECT_EQ(ScriptingArrayLength(array), 3);
    *static_cast<int32_t*>(ScriptingArrayElementPtr(array, 2, 4)) = 9;
    EXPECT_EQ(aot::Array<int32_t>::FromObject(array)->Items()[2], 9);

    int32_t value = 12;
    ScriptingObjectRef boxed = ScriptingBox(aot::ClassOf<int32_t>(), &value);
    // The payload starts 16 bytes into the object, and the pointer leads into the box itself, not
    // to a copy.
    EXPECT_EQ(ScriptingUnbox(boxed), reinterpret_cast<char*>(boxed) + 16);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingUnbox(boxed)), 12);
}

TEST(ScriptingBackend, ClassQueries)
{
    ScriptingClassRef thing = FindScriptingClass("ScriptingTests.dll", "Scripts", "Thing");
    ASSERT_NE(thing, nullptr);
    EXPECT_STREQ(ScriptingClassGetImageName(thing), "ScriptingTests.dll");
    EXPECT_TRUE(ScriptingClassIsSubclassOf(thing, thing));
    EXPECT_TRUE(ScriptingClassIsGenericList(aot::ClassOf<System::Collections::Generic::List<int32_t>*>()));
    EXPECT_FALSE(ScriptingClassIsGenericList(thing));
    EXPECT_EQ(ScriptingClassArrayElementSize(TalvoEngine::Vector3::StaticClass()), 12);
    EXPECT_EQ(ScriptingClassFromSystemType(ScriptingClassGetSystemType(thing)), thing);
    EXPECT_EQ(ScriptingClassFromSystemType(nullptr), nullptr);
    EXPECT_EQ(ScriptingClassGetSystemType(nullptr), nullptr);
    EXPECT_EQ(FindScriptingMethodInHierarchy(nullptr, "Get", 0), nullptr);
    EXPECT_EQ(FindScriptingMethodBelowClass("Get", nullptr, nullptr), nullptr);

    ScriptingFieldRef mode = ScriptingClassGetFieldByName(thing, "m_Mode");
    ASSERT_NE(mode, nullptr);
    // The text names the field's declared type, here a plain int, and gives the class without its
    // namespace.
    EXPECT_EQ(FormatUnsupportedEnumFieldError(mode), "Unsupported enum type 'System.Int32' used for field 'm_Mode' in class 'Thing'");
    EXPECT_TRUE(ScriptingFieldIsPublicAccess(ScriptingFieldGetFlags(mode)));
    EXPECT_FALSE(ScriptingFieldIsPublicAccess(1));
}

TEST(ScriptingBackend, ObjectsAreMadeAndConstructedWithHandlesKeepingThem)
{
    ScriptingClassRef thing = FindScriptingClass("ScriptingTests.dll", "Scripts", "Thing");
    ScriptingObjectRef object = ScriptingObjectNew(thing);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<Scripts::Thing*>(object)->m_Value, 0); // no constructor yet
    ScriptingObjectConstructAndLog(object);
    EXPECT_EQ(static_cast<Scripts::Thing*>(object)->m_Value, 5);
    ScriptingObjectConstructAndLog(nullptr);
    EXPECT_EQ(ScriptingObjectNew(nullptr), nullptr);

    ScriptingGCHandle handle = ScriptingGCHandleNew(object);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(handle & 7u, 4u); // strong pinned: kind 3 + 1
    EXPECT_EQ(ScriptingGCHandleGetTarget(handle), object);
    ScriptingGCHandleFree(handle);
    // A freed handle answers null although the object itself still exists.
    EXPECT_EQ(ScriptingGCHandleGetTarget(handle), nullptr);
    ScriptingGCHandleFree(handle); // a stale handle is ignored
}

TEST(ScriptingLookup, RequireLogsTheMissingNameFindStaysSilent)
{
    // Must exist before the lookups: the silence of the Find calls is judged by its empty list.
    LogCapture log;
    EXPECT_EQ(FindScriptingClass("TalvoEngine.dll", "TalvoEngine", "Nope"), nullptr);
    EXPECT_EQ(FindScriptingMethod("TalvoEngine.dll", "TalvoEngine", "Time", "Nope"), nullptr);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(RequireScriptingClass("TalvoEngine.dll", "TalvoEngine", "Nope"), nullptr);
    EXPECT_EQ(RequireScriptingMethod("TalvoEngine.dll", "TalvoEngine", "Time", "Nope"), nullptr);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0].message, "Unable to find type [TalvoEngine.dll]TalvoEngine.Nope");
    EXPECT_EQ(log.messages[1].message, "Unable to find method Nope in [TalvoEngine.dll]TalvoEngine.Time");
    EXPECT_EQ(log.messages[0].type, kLogTypeError);
    EXPECT_NE(RequireScriptingClass("TalvoEngine.dll", "System", "String"), nullptr); // the core library first
}
} // namespace
