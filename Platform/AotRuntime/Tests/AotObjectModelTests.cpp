/*
 * Checks how managed objects lie in memory and how the runtime creates, constructs, boxes and
 * describes them. The layout test fills objects through their typed members, reads them back as
 * raw bytes at fixed offsets, and compares some of those offsets with what the field metadata
 * reports. Later tests cover element sizes, allocation separate from construction, the mapping
 * between classes and type objects, and boxed values. An offset or size that changes here also
 * breaks native code that reaches into objects without going through their members.
 */
#include <gtest/gtest.h>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;
using System::Collections::Generic::List;

namespace
{
// Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing rules
// matter. The offset is in bytes from the start of the object, and nothing checks that it stays
// inside.
template <typename T>
T ReadAt(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(T));
    return value;
}
} // namespace

TEST(AotObjectModel, FixedLayoutsHoldAtTheirOffsets)
{
    // Strings: length at +16, UTF-16 units from +20.
    System::String* s = System::String::New("héllo");
    // Five UTF-16 units, although the same text takes six bytes in UTF-8: the length counts units,
    // not source bytes.
    EXPECT_EQ(ReadAt<int32_t>(s, 16), 5);
    EXPECT_EQ(ReadAt<char16_t>(s, 20), u'h');
    EXPECT_EQ(ReadAt<char16_t>(s, 22), u'é');
    EXPECT_EQ(ReadAt<void*>(s, 8), nullptr);

    // Arrays: bounds null at +16, 64-bit length at +24, zero-filled elements from +32.
    aot::Array<int32_t>* ints = aot::Array<int32_t>::New(3);
    EXPECT_EQ(ReadAt<void*>(ints, 16), nullptr);
    EXPECT_EQ(ReadAt<uint64_t>(ints, 24), 3u);
    // Element 2 of an int array: 32 for the header plus 2 * 4. It is read before the assignment to
    // show the zero fill and after it to show the place.
    EXPECT_EQ(ReadAt<int32_t>(ints, 32 + 8), 0);
    (*ints)[2] = 77;
    EXPECT_EQ(ReadAt<int32_t>(ints, 32 + 8), 77);

    // Boxed values start at +16 and unboxing is object + 16.
    int32_t value = 1234;
    System::Object* boxed = aot::Box(aot::ClassOf<int32_t>(), &value);
    EXPECT_EQ(ReadAt<int32_t>(boxed, 16), 1234);
    EXPECT_EQ(aot::Unbox(boxed), reinterpret_cast<char*>(boxed) + 16);
    EXPECT_EQ(aot::ObjectGetClass(boxed), aot::ClassOf<int32_t>());

    // Engine-object wrapper: instance ID at +16, native pointer at +24, and the field offsets say so.
    Wrapper* wrapper = aot::New<Wrapper>();
    wrapper->m_InstanceID = -42;
    // A made-up address that is only stored and compared, never followed.
    wrapper->m_CachedPtr = reinterpret_cast<void*>(0x5000);
    EXPECT_EQ(ReadAt<int32_t>(wrapper, aot::kWrapperInstanceIDOffset), -42);
    EXPECT_EQ(ReadAt<void*>(wrapper, aot::kWrapperCachedPtrOffset), reinterpret_cast<void*>(0x5000));
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Wrapper::StaticClass(), "m_InstanceID")), 16);
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Wrapper::StaticClass(), "m_CachedPtr")), 24);

    // List<T>: _items +16, _size +24, _version +28, filled in place by native code.
    auto* list = aot::New<List<System::String*>>();
    list->Add(System::String::New("a"));
    list->Add(System::String::New("b"));
    EXPECT_EQ(ReadAt<void*>(list, 16), static_cast<void*>(list->_items));
    EXPECT_EQ(ReadAt<int32_t>(list, 24), 2);
    // Two Add calls have moved the version to 2, the same number as the size here.
    EXPECT_EQ(ReadAt<int32_t>(list, 28), 2);
    aot::Field* items = aot::GenericListItemsField(list->GetClass());
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(aot::FieldGetName(items), std::string("_items"));
    EXPECT_EQ(aot::FieldGetOffset(items), 16);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::FieldGetType(items)), aot::kTypeSZArray);
    EXPECT_EQ(aot::TypeGetClassOrElementClass(aot::FieldGetType(items)), System::String::StaticClass());
}

TEST(AotObjectModel, ElementSizeFollowsTheTypeCode)
{
    struct Case
    {
        aot::Class* klass;
        int32_t size;
    };
    // A reference type counts as one 8-byte pointer however large its instances are, and that
    // includes arrays and lists. Value types count with their own data.
    const Case cases[] = {
        {aot::PrimitiveClass(aot::kTypeVoid), 0},
        {aot::ClassOf<bool>(), 1},
        {aot::ClassOf<uint8_t>(), 1},
        {aot::ClassOf<int8_t>(), 1},
        {aot::ClassOf<char16_t>(), 2},
        {aot::ClassOf<int16_t>(), 2},
        {aot::ClassOf<uint16_t>(), 2},
        {aot::ClassOf<int32_t>(), 4},
        {aot::ClassOf<uint32_t>(), 4},
        {aot::ClassOf<float>(), 4},
        {aot::ClassOf<int64_t>(), 8},
        {aot::ClassOf<double>(), 8},
        {aot::ClassOf<void*>(), 8},
        {aot::ClassOf<Small>(), 2},                  // enum: its underlying type
        {Vec2::StaticClass(), 8},                    // structure: instance size less the header
        {System::String::StaticClass(), 8},
        {System::Object::StaticClass(), 8},
        {Base::StaticClass(), 8},
        {aot::ArrayClassOf(aot::ClassOf<int32_t>()), 8},
        {List<int32_t>::StaticClass(), 8},           // generic instance of a class
    };
    for (const Case& c : cases)
        EXPECT_EQ(aot::ClassArrayElementSize(c.klass), c.size) << c.klass->fullName;
    // Asks an array class for the size of its elements. The table above asks about the class as an
    // element itself, which is why an int array gives 8 there and not 4.
    EXPECT_EQ(aot::ClassGetArrayElementSizeField(aot::ArrayClassOf(Vec2::StaticClass())), 8);
    EXPECT_EQ(aot::ClassGetArrayElementSizeField(aot::ArrayClassOf(Base::StaticClass())), 8);

    // Arrays of structures store the values inline.
    auto* vectors = aot::Array<Vec2>::New(2);
    (*vectors)[1].y = 3.0f;
    // 32 for the header, 8 for the whole first Vec2 and 4 for the x of the second.
    EXPECT_EQ(ReadAt<float>(vectors, 32 + 8 + 4), 3.0f);
}

TEST(AotObjectModel, ObjectsCarryTheirClassAndConstructOnDemand)
{
    // Allocation gives the object its class but runs no constructor. Native code can therefore
    // fill in fields first and call ObjectConstruct afterwards.
    System::Object* raw = aot::ObjectNew(Base::StaticClass());
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->GetClass(), Base::StaticClass());
    EXPECT_EQ(static_cast<Base*>(raw)->m_Constructed, 0); // no constructor ran yet
    aot::ObjectConstruct(raw);
    EXPECT_EQ(static_cast<Base*>(raw)->m_Constructed, 1);
    EXPECT_EQ(static_cast<Base*>(raw)->Virt(), 1);

    // The wrapper fields written before construction survive it.
    auto* wrapper = static_cast<Wrapper*>(aot::ObjectNew(Wrapper::StaticClass()));
    wrapper->m_InstanceID = 12;
    aot::ObjectConstruct(wrapper);
    EXPECT_EQ(wrapper->m_InstanceID, 12);

    EXPECT_EQ(aot::ObjectNew(System::Attribute::StaticClass()), nullptr); // abstract
    EXPECT_EQ(aot::ObjectNew(IThing::StaticClass()), nullptr);            // interface
    EXPECT_EQ(aot::ObjectNew(nullptr), nullptr);

    // Construction policies: propagate, or hand the exception back.
    System::Object* failing = aot::ObjectNew(ThrowingCtor::StaticClass());
    // The same object is constructed twice, once per policy: here the exception propagates, and
    // below it is handed back through the pointer.
    EXPECT_THROW(aot::ObjectConstruct(failing), aot::ManagedException);
    System::Exception* exception = nullptr;
    aot::ObjectConstructWithException(failing, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), System::InvalidOperationException::StaticClass());
    EXPECT_EQ(aot::StringToUTF8(exception->get_Message()), "constructor failed");
    // The variable still holds the earlier exception, so a successful construction must set it to
    // null and not just leave it alone.
    aot::ObjectConstructWithException(aot::ObjectNew(Base::StaticClass()), &exception);
    EXPECT_EQ(exception, nullptr);
}

TEST(AotObjectModel, SystemTypeObjectsMapBothWays)
{
    System::Type* type = aot::ClassGetSystemType(Derived::StaticClass());
    ASSERT_NE(type, nullptr);
    // Each class has one type object, so types can be compared by address.
    EXPECT_EQ(type, aot::ClassGetSystemType(Derived::StaticClass()));
    EXPECT_EQ(type->GetClass(), System::Type::StaticClass());
    EXPECT_EQ(aot::ClassFromSystemType(type), Derived::StaticClass());
    // An object that is not a type object gives null instead of being misread as one.
    EXPECT_EQ(aot::ClassFromSystemType(System::String::New("no")), nullptr);
    EXPECT_EQ(aot::ClassGetSystemType(nullptr), nullptr);
    EXPECT_EQ(aot::ClassFromSystemType(nullptr), nullptr);
    EXPECT_EQ(aot::StringToUTF8(type->get_FullName()), "AotTests.Derived");
    EXPECT_EQ(aot::New<Derived>()->GetType(), type);
}

TEST(AotObjectModel, BoxedValuesFormatAndCompare)
{
    int32_t a = -17;
    Small small = Small::kB;
    // No enumerator has the value 9, so ToString falls back to the number.
    Small unnamed = static_cast<Small>(9);
    EXPECT_EQ(aot::StringToUTF8(aot::Box(aot::ClassOf<int32_t>(), &a)->ToString()), "-17");
    EXPECT_EQ(aot::StringToUTF8(aot::Box(aot::ClassOf<Small>(), &small)->ToString()), "kB");
    EXPECT_EQ(aot::StringToUTF8(aot::Box(aot::ClassOf<Small>(), &unnamed)->ToString()), "9");
    EXPECT_TRUE(aot::Box(aot::ClassOf<int32_t>(), &a)->Equals(aot::Box(aot::ClassOf<int32_t>(), &a)));
    EXPECT_FALSE(aot::Box(aot::ClassOf<int32_t>(), &a)->Equals(aot::Box(aot::ClassOf<Small>(), &small)));
    EXPECT_TRUE(aot::ClassIsEnum(aot::ClassOf<Small>()));
    // The int16 underneath is also why Small has an element size of 2.
    EXPECT_EQ(aot::ClassGetEnumUnderlyingClass(aot::ClassOf<Small>()), aot::ClassOf<int16_t>());
}
