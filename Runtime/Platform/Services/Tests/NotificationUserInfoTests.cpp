#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Platform/Services/NotificationUserInfo.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

// The collector finds managed references on thread stacks; the address sanitizer's fake
// stacks would hide them.
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

using uikit::PropertyList;
using uikit::PropertyListRef;

namespace
{
class UserInfoTest : public ScriptingTests::ManagedRuntimeTest
{
protected:

    template <class T>
    static System::Object* Box(const char* name, T value)
    {
        return aot::Box(aot::ClassFromName(aot::GetCorlib(), "System", name), &value);
    }
    template <class T>
    static T Unboxed(System::Object* boxed)
    {
        T value;
        std::memcpy(&value, reinterpret_cast<char*>(boxed) + 16, sizeof(T));
        return value;
    }
    static const char* ClassNameOf(System::Object* object)
    {
        return object != nullptr ? aot::ObjectGetClass(object)->name.c_str() : "(null)";
    }
    static System::String* Str(const char* text) { return System::String::New(text); }
    // Whether the conversion raises the managed exception "Invalid key/value type.".
    template <class Function>
    static bool RaisesInvalidValue(Function function)
    {
        try
        {
            function();
        }
        catch (const aot::ManagedException& exception)
        {
            return exception.Get()->m_Message != nullptr &&
                   exception.Get()->m_Message->EqualsUTF8("Invalid key/value type.");
        }
        return false;
    }
};
} // namespace

TEST_F(UserInfoTest, PlatformValuesBecomeManagedCollectionsAndBoxedValues)
{
    const PropertyListRef info = PropertyList::Dictionary({
        {PropertyList::String("level"), PropertyList::String("forest")},
        {PropertyList::String("count"), PropertyList::Integer('i', 3)},
        {PropertyList::String("big"), PropertyList::Integer('q', int64_t(1) << 40)},
        {PropertyList::String("ratio"), PropertyList::Real('f', 0.5)},
        {PropertyList::String("precise"), PropertyList::Real('d', 0.25)},
        {PropertyList::String("flag"), PropertyList::Boolean(true)},
        {PropertyList::String("unsigned"), PropertyList::Integer('Q', 7)},
        {PropertyList::String("raw"), PropertyList::Data({1, 254})},
        {PropertyList::String("when"), PropertyList::Date(0.0)},
        {PropertyList::String("list"),
         PropertyList::Array({PropertyList::String("a"), PropertyList::Integer('I', 1), PropertyList::Integer('i', 2)})},
    });
    auto* table = static_cast<System::Collections::Hashtable*>(PropertyListToScripting(info));
    ASSERT_NE(nullptr, table);
    EXPECT_STREQ("Hashtable", ClassNameOf(table));
    EXPECT_EQ(9, table->get_Count()) << "a number of an encoding scripts cannot hold is left out";
    EXPECT_TRUE(static_cast<System::String*>(table->get_Item(Str("level")))->EqualsUTF8("forest"));
    System::Object* count = table->get_Item(Str("count"));
    EXPECT_STREQ("Int32", ClassNameOf(count));
    EXPECT_EQ(3, Unboxed<int32_t>(count));
    EXPECT_STREQ("Int64", ClassNameOf(table->get_Item(Str("big"))));
    EXPECT_EQ(int64_t(1) << 40, Unboxed<int64_t>(table->get_Item(Str("big"))));
    EXPECT_STREQ("Single", ClassNameOf(table->get_Item(Str("ratio"))));
    EXPECT_EQ(0.5f, Unboxed<float>(table->get_Item(Str("ratio"))));
    EXPECT_STREQ("Double", ClassNameOf(table->get_Item(Str("precise"))));
    EXPECT_STREQ("Boolean", ClassNameOf(table->get_Item(Str("flag"))));
    EXPECT_EQ(nullptr, table->get_Item(Str("unsigned")));

    auto* raw = static_cast<System::Collections::ArrayList*>(table->get_Item(Str("raw")));
    ASSERT_STREQ("ArrayList", ClassNameOf(raw));
    ASSERT_EQ(2, raw->get_Count());
    EXPECT_STREQ("Byte", ClassNameOf(raw->get_Item(1)));
    EXPECT_EQ(254, Unboxed<uint8_t>(raw->get_Item(1)));

    System::Object* when = table->get_Item(Str("when"));
    EXPECT_STREQ("DateTime", ClassNameOf(when));
    EXPECT_EQ(uint64_t(kReferenceDateTicks), Unboxed<uint64_t>(when)) << "the reference date, kind unspecified";

    auto* list = static_cast<System::Collections::ArrayList*>(table->get_Item(Str("list")));
    ASSERT_EQ(2, list->get_Count());
    EXPECT_EQ(2, Unboxed<int32_t>(list->get_Item(1)));

    EXPECT_EQ(nullptr, PropertyListToScripting(nullptr));
    EXPECT_TRUE(RaisesInvalidValue(
        [] { PropertyListToScripting(PropertyList::Dictionary({{PropertyList::Integer('i', 1), PropertyList::String("x")}})); }))
        << "keys must be texts";
}

TEST_F(UserInfoTest, ManagedCollectionsBecomePlatformValues)
{
    auto* bytes = aot::New<System::Collections::ArrayList>();
    bytes->Add(Box<uint8_t>("Byte", 9));
    bytes->Add(Box<uint8_t>("Byte", 200));
    auto* mixed = aot::New<System::Collections::ArrayList>();
    mixed->Add(Str("bark"));
    mixed->Add(nullptr);
    mixed->Add(Box<int32_t>("Int32", 5));
    auto* table = aot::New<System::Collections::Hashtable>();
    table->Add(Str("name"), Str("oak"));
    table->Add(Str("int"), Box<int32_t>("Int32", -4));
    table->Add(Str("long"), Box<int64_t>("Int64", int64_t(1) << 35));
    table->Add(Str("float"), Box<float>("Single", 1.5f));
    table->Add(Str("double"), Box<double>("Double", 2.25));
    table->Add(Str("bool"), Box<uint8_t>("Boolean", 1));
    // 1 January 2001 00:00 UTC.
    table->Add(Str("date"), Box<uint64_t>("DateTime", uint64_t(kReferenceDateTicks) | (uint64_t(1) << 62)));
    table->Add(Str("bytes"), bytes);
    table->Add(Str("mixed"), mixed);
    table->Add(Str("empty"), aot::New<System::Collections::ArrayList>());

    const PropertyListRef info = ScriptingToPropertyList(table);
    ASSERT_NE(nullptr, info);
    ASSERT_TRUE(info->IsKind(PropertyList::kDictionary));
    EXPECT_EQ(10u, info->Entries().size());
    EXPECT_EQ("oak", info->Find("name")->Text());
    EXPECT_EQ('i', info->Find("int")->Encoding());
    EXPECT_EQ(-4, info->Find("int")->IntegerValue());
    EXPECT_EQ('q', info->Find("long")->Encoding());
    EXPECT_EQ('f', info->Find("float")->Encoding());
    EXPECT_EQ(2.25, info->Find("double")->RealValue());
    EXPECT_TRUE(info->Find("bool")->BoolValue());
    ASSERT_TRUE(info->Find("date")->IsKind(PropertyList::kDate));
    EXPECT_EQ(0.0, info->Find("date")->DateSeconds());
    ASSERT_TRUE(info->Find("bytes")->IsKind(PropertyList::kData));
    EXPECT_EQ((std::vector<uint8_t>{9, 200}), info->Find("bytes")->Bytes());
    ASSERT_TRUE(info->Find("mixed")->IsKind(PropertyList::kArray));
    EXPECT_EQ(2u, info->Find("mixed")->Elements().size()) << "an element that is nothing is skipped";
    ASSERT_TRUE(info->Find("empty")->IsKind(PropertyList::kArray)) << "an empty list is an array, not data";
    EXPECT_TRUE(info->Find("empty")->Elements().empty());

    // And back: the same values reach scripts again.
    auto* again = static_cast<System::Collections::Hashtable*>(PropertyListToScripting(info));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(10, again->get_Count());
    EXPECT_EQ(uint64_t(kReferenceDateTicks), Unboxed<uint64_t>(again->get_Item(Str("date"))));
}

TEST_F(UserInfoTest, ValuesScriptsCannotPassAreRefused)
{
    struct Case
    {
        const char* name;
        System::Object* (*make)();
    };
    const Case cases[] = {
        {"a key that is not a string",
         []() -> System::Object*
         {
             auto* table = aot::New<System::Collections::Hashtable>();
             table->Add(Box<int32_t>("Int32", 1), Str("one"));
             return table;
         }},
        {"a value of another class", []() -> System::Object* { return aot::New<System::Collections::Hashtable>(); }},
        {"bytes followed by something else",
         []() -> System::Object*
         {
             auto* list = aot::New<System::Collections::ArrayList>();
             list->Add(Box<uint8_t>("Byte", 1));
             list->Add(Str("two"));
             return list;
         }},
        {"a number kind without a platform form", []() -> System::Object* { return Box<int16_t>("Int16", 3); }},
        {"a list holding itself",
         []() -> System::Object*
         {
             auto* list = aot::New<System::Collections::ArrayList>();
             list->Add(list);
             return list;
         }},
    };
    for (const Case& c : cases)
    {
        System::Object* value = c.make();
        if (std::strcmp(c.name, "a value of another class") == 0)
        {
            auto* table = static_cast<System::Collections::Hashtable*>(value);
            table->Add(Str("object"), aot::New<System::Collections::Hashtable>());
            table->Add(Str("plain"), aot::ObjectNew(System::Object::StaticClass()));
        }
        EXPECT_TRUE(RaisesInvalidValue([&] { ScriptingToPropertyList(value); })) << c.name;
    }
    EXPECT_EQ(nullptr, ScriptingToPropertyList(nullptr));
}
