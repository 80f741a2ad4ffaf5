// What compiled managed code relies on beyond the object model: casts, null checks,
// string constants, attribute queries, boxed structures' own overrides, serialization
// records and the collection base.
#include <gtest/gtest.h>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;

namespace
{
template <typename F>
std::string RaisedClass(F&& body)
{
    try
    {
        body();
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName;
    }
    return "nothing";
}

System::String* Constant()
{
    return AOT_STRING("kept");
}
} // namespace

TEST(AotLanguage, CastsFollowDerivationInterfacesAndArrayCovariance)
{
    System::Object* derived = aot::New<Derived>();
    System::Object* base = aot::New<Base>();
    EXPECT_EQ(aot::As<Base*>(derived), derived);
    EXPECT_EQ(aot::As<Derived*>(base), nullptr);
    EXPECT_EQ(aot::As<Derived*>(nullptr), nullptr);
    EXPECT_NE(aot::As<IThing*>(derived), nullptr);
    EXPECT_EQ(aot::As<IThing*>(derived)->Thing(), 7);
    EXPECT_EQ(aot::As<IThing*>(base), nullptr);
    EXPECT_EQ(aot::CastClass<Derived*>(nullptr), nullptr);
    EXPECT_EQ(RaisedClass([&] { aot::CastClass<Derived*>(base); }), "System.InvalidCastException");
    try
    {
        aot::CastClass<Derived*>(base);
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(aot::StringToUTF8(e.Get()->m_Message), "Unable to cast object of type 'AotTests.Base' to type 'AotTests.Derived'.");
    }

    // An array of a derived class stands for an array of its base, never the other way.
    System::Object* derivedArray = aot::Array<Derived*>::New(1)->AsObject();
    System::Object* baseArray = aot::Array<Base*>::New(1)->AsObject();
    EXPECT_NE(aot::As<aot::Array<Base*>*>(derivedArray), nullptr);
    EXPECT_NE(aot::As<aot::Array<System::Object*>*>(derivedArray), nullptr);
    EXPECT_EQ(aot::As<aot::Array<Derived*>*>(baseArray), nullptr);
    EXPECT_NE(aot::As<System::Array*>(baseArray), nullptr);
    // Value-type arrays convert only to themselves.
    System::Object* ints = aot::Array<int32_t>::New(1)->AsObject();
    EXPECT_EQ(aot::As<aot::Array<System::Object*>*>(ints), nullptr);
    EXPECT_NE(aot::As<aot::Array<int32_t>*>(ints), nullptr);
}

TEST(AotLanguage, NullChecksAndStringConstants)
{
    EXPECT_EQ(RaisedClass([] { aot::Checked(static_cast<Base*>(nullptr)); }), "System.NullReferenceException");
    Base* base = aot::New<Base>();
    EXPECT_EQ(aot::Checked(base), base);
    // A constant is made once and survives collections.
    System::String* first = Constant();
    aot::CollectGarbage();
    EXPECT_EQ(Constant(), first);
    EXPECT_TRUE(Constant()->EqualsUTF8("kept"));
    EXPECT_EQ(aot::TypeObjectOf<Base>(), aot::ClassGetSystemType(Base::StaticClass()));
}

TEST(AotLanguage, CustomAttributesOwnOrInherited)
{
    System::Type* child = aot::TypeObjectOf<TaggedChild>();
    System::Type* mark = aot::TypeObjectOf<MarkAttribute>();
    aot::Array<System::Object*>* own = child->GetCustomAttributes(mark, false);
    ASSERT_EQ(own->Length(), 1);
    EXPECT_EQ(static_cast<MarkAttribute*>(own->Items()[0])->m_Level, 2);
    aot::Array<System::Object*>* all = child->GetCustomAttributes(mark, true);
    ASSERT_EQ(all->Length(), 2);
    EXPECT_EQ(static_cast<MarkAttribute*>(all->Items()[1])->m_Level, 1); // nearest first
    EXPECT_EQ(child->GetCustomAttributes(aot::TypeObjectOf<SubMarkAttribute>(), true)->Length(), 1);
    EXPECT_EQ(child->GetCustomAttributes(nullptr, false)->Length(), 1);
    EXPECT_TRUE(aot::TypeObjectOf<Tagged>()->IsDefined(mark, false));
    EXPECT_FALSE(aot::TypeObjectOf<Tagged>()->IsDefined(aot::TypeObjectOf<SubMarkAttribute>(), true));
    EXPECT_FALSE(aot::TypeObjectOf<Base>()->IsDefined(mark, true));
    EXPECT_EQ(RaisedClass([&] { child->IsDefined(nullptr, false); }), "System.ArgumentNullException");
}

TEST(AotLanguage, BoxedStructuresUseTheirOwnOverridesAndFieldOffsetsCountTheHeader)
{
    Angle right{90.0f};
    Angle almost{90.5f};
    System::Object* boxed = aot::Box(Angle::StaticClass(), &right);
    EXPECT_TRUE(boxed->ToString()->EqualsUTF8("right angle"));
    EXPECT_TRUE(boxed->Equals(aot::Box(Angle::StaticClass(), &almost))); // not a byte comparison
    EXPECT_EQ(boxed->GetHashCode(), 90);
    // A structure without overrides keeps the defaults.
    Vec2 v{1.0f, 2.0f};
    EXPECT_TRUE(aot::Box(Vec2::StaticClass(), &v)->ToString()->EqualsUTF8("AotTests.Vec2"));

    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Vec2::StaticClass(), "x")), 16);
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Vec2::StaticClass(), "y")), 20);
}

TEST(AotLanguage, ExceptionsRoundTripThroughSerializationInfo)
{
    using System::Runtime::Serialization::SerializationInfo;
    using System::Runtime::Serialization::StreamingContext;
    auto* inner = aot::New<System::InvalidOperationException>(System::String::New("inner"));
    auto* original = aot::New<System::Exception>(System::String::New("outer"), inner);
    original->set_HResult(-5);
    auto* info = aot::New<SerializationInfo>();
    original->GetObjectData(info, StreamingContext{});
    EXPECT_EQ(info->get_MemberCount(), 5);
    auto* restored = aot::New<System::Exception>(info, StreamingContext{});
    EXPECT_TRUE(restored->get_Message()->EqualsUTF8("outer"));
    EXPECT_EQ(restored->get_InnerException(), inner);
    EXPECT_EQ(restored->get_HResult(), -5);

    EXPECT_EQ(RaisedClass([&] { info->AddValue(System::String::New("Message"), nullptr); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([&] { aot::New<SerializationInfo>()->GetValue(System::String::New("Message")); }),
              "System.Runtime.Serialization.SerializationException");
    EXPECT_EQ(RaisedClass([] { aot::New<System::Exception>(nullptr, StreamingContext{}); }), "System.ArgumentNullException");
    EXPECT_NE(aot::ClassFromName(aot::GetCorlib(), "System.Runtime.InteropServices", "MarshalDirectiveException"), nullptr);
}

TEST(AotLanguage, CollectionBaseMakesItsListOnFirstUse)
{
    auto* collection = aot::New<System::Collections::CollectionBase>();
    EXPECT_EQ(collection->list, nullptr);
    EXPECT_EQ(collection->get_Count(), 0);
    System::Collections::ArrayList* items = collection->get_InnerList();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(collection->get_InnerList(), items);
    items->Add(System::String::New("a"));
    EXPECT_EQ(collection->get_Count(), 1);
    collection->Clear();
    EXPECT_EQ(collection->get_Count(), 0);
}
