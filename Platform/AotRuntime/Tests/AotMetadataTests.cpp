#include <gtest/gtest.h>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;
using System::Collections::Generic::List;

TEST(AotMetadata, ClassesAreFoundByImageNamespaceAndName)
{
    aot::Image* image = TestImage();
    EXPECT_EQ(aot::ClassFromName(image, "AotTests", "Derived"), Derived::StaticClass());
    EXPECT_EQ(aot::ClassFromName(image, "AotTests", "derived"), nullptr); // case-sensitive
    EXPECT_EQ(aot::ClassFromName(image, "", "Derived"), nullptr);
    EXPECT_EQ(aot::ClassFromName(aot::GetCorlib(), "System", "String"), System::String::StaticClass());
    EXPECT_EQ(aot::ClassFromName(aot::GetCorlib(), "System.Collections.Generic", "List`1"), aot::ListDefinition());
    EXPECT_EQ(aot::ClassFromName(aot::GetCorlib(), "System", "Int32"), aot::ClassOf<int32_t>());
    EXPECT_STREQ(aot::ClassGetImageName(Derived::StaticClass()), "AotTests.dll");
    EXPECT_STREQ(aot::ClassGetImageName(System::Object::StaticClass()), "mscorlib.dll");
    EXPECT_EQ(aot::FindImage("AotTests.dll"), image);

    aot::Class* derived = Derived::StaticClass();
    EXPECT_STREQ(aot::ClassGetName(derived), "Derived");
    EXPECT_STREQ(aot::ClassGetNamespace(derived), "AotTests");
    EXPECT_EQ(aot::ClassGetParent(derived), Base::StaticClass());
    EXPECT_EQ(aot::ClassGetParent(System::Object::StaticClass()), nullptr);
    EXPECT_EQ(aot::ClassGetInstanceSize(System::Object::StaticClass()), 16);
    EXPECT_EQ(aot::ClassGetInstanceSize(Wrapper::StaticClass()), 32);
    EXPECT_EQ(aot::ClassGetInstanceSize(Vec2::StaticClass()), 24);
    EXPECT_TRUE(aot::ClassIsValueType(Vec2::StaticClass()));
    EXPECT_FALSE(aot::ClassIsValueType(Base::StaticClass()));
    EXPECT_TRUE(aot::ClassIsInterface(IThing::StaticClass()));
    EXPECT_TRUE((aot::ClassGetFlags(IThing::StaticClass()) & aot::kTypeAttrInterface) != 0);
    EXPECT_TRUE(aot::ClassIsAbstract(System::Attribute::StaticClass()));
    EXPECT_EQ(aot::ClassFromType(aot::ClassGetType(derived)), derived);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::ClassGetType(System::String::StaticClass())), aot::kTypeString);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::ClassGetType(Vec2::StaticClass())), aot::kTypeValueType);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::ClassGetType(List<int32_t>::StaticClass())), aot::kTypeGenericInst);

    char* name = aot::TypeGetName(aot::ClassGetType(List<int32_t>::StaticClass()));
    EXPECT_STREQ(name, "System.Collections.Generic.List`1<System.Int32>");
    aot::Free(name);
}

TEST(AotMetadata, FieldsAndMethodsKeepDeclarationOrder)
{
    std::vector<aot::Field*> fields;
    aot::ClassGetFields(Base::StaticClass(), fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_STREQ(aot::FieldGetName(fields[0]), "m_Value");
    EXPECT_EQ(aot::FieldGetOffset(fields[0]), 16);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::FieldGetType(fields[0])), aot::kTypeI4);
    EXPECT_EQ(aot::FieldGetFlags(fields[0]) & aot::kFieldAccessMask, aot::kFieldPublic);
    EXPECT_TRUE((aot::FieldGetFlags(fields[1]) & aot::kFieldNotSerialized) != 0);

    // Lookup by name walks the bases; declared lists do not.
    EXPECT_EQ(aot::ClassGetFieldByName(Derived::StaticClass(), "m_Value"), fields[0]);
    EXPECT_EQ(aot::ClassGetFieldByName(Derived::StaticClass(), "missing"), nullptr);
    aot::Field* held = aot::ClassGetFieldByName(Derived::StaticClass(), "s_Held");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE((aot::FieldGetFlags(held) & aot::kFieldStatic) != 0);
    EXPECT_EQ(aot::FieldGetStaticAddress(held), &Derived::s_Held);

    std::vector<aot::Method*> first;
    std::vector<aot::Method*> second;
    aot::ClassGetMethods(Base::StaticClass(), first);
    aot::ClassGetMethods(Base::StaticClass(), second);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(aot::MethodGetName(first[0]), "Get");
    EXPECT_EQ(aot::MethodGetClass(first[0]), Base::StaticClass());
    EXPECT_EQ(aot::MethodGetParameterCount(first[1]), 1);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::MethodGetParameterType(first[1], 0)), aot::kTypeI4);
    EXPECT_EQ(aot::MethodGetParameterType(first[1], 1), nullptr);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::MethodGetReturnType(first[1])), aot::kTypeI4);
}

TEST(AotMetadata, MethodSearchFollowsTheFlagRules)
{
    aot::Class* base = Base::StaticClass();
    aot::Class* derived = Derived::StaticClass();
    struct Case
    {
        const char* what;
        aot::Class* klass;
        const char* name;
        int32_t parameters;
        int32_t flags;
        aot::Class* expectedClass; // null: nothing found
        int32_t expectedParameters;
    };
    const Case cases[] = {
        {"two-parameter overload in the class", derived, "Get", 2, 0, derived, 2},
        {"one parameter skips the two-parameter overload and the open generic definition", derived, "Get", 1, 0, base, 1},
        {"this class only stops at the class", derived, "Get", 1, aot::kSearchThisClassOnly, nullptr, 0},
        {"any count takes the first declared", derived, "Get", -1, 0, derived, 2},
        {"parameterless only goes to the base", derived, "Get", -1, aot::kSearchParameterlessOnly, base, 0},
        {"instance only skips a static method", base, "Mixed", -1, aot::kSearchInstanceOnly, base, 0},
        {"static only skips an instance method", base, "Get", -1, aot::kSearchStaticOnly, nullptr, 0},
        {"absent name", derived, "Nope", -1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        aot::Method* method = aot::ClassFindMethod(c.klass, c.name, c.parameters, c.flags);
        if (c.expectedClass == nullptr)
        {
            EXPECT_EQ(method, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(method, nullptr) << c.what;
        EXPECT_EQ(aot::MethodGetClass(method), c.expectedClass) << c.what;
        EXPECT_EQ(aot::MethodGetParameterCount(method), c.expectedParameters) << c.what;
    }
    aot::Method* instanceMixed = aot::ClassFindMethod(base, "Mixed", -1, aot::kSearchInstanceOnly);
    ASSERT_NE(instanceMixed, nullptr);
    EXPECT_TRUE(aot::MethodIsInstance(instanceMixed));
    EXPECT_FALSE(aot::MethodIsInstance(aot::ClassFindMethod(base, "Mixed", -1, 0)));

    // The open generic definition is never returned, even as the only candidate.
    for (aot::Method* m : derived->methods)
    {
        if (m->openGeneric)
        {
            EXPECT_NE(aot::ClassFindMethod(derived, "Get", 1, aot::kSearchThisClassOnly), m);
        }
    }

    EXPECT_EQ(aot::FindMethodInHierarchy(nullptr, "Get", 0), nullptr);
    EXPECT_EQ(aot::MethodGetClass(aot::FindMethodInHierarchy(derived, "Only", 0)), base);
    // Below a stop class: the stop class and its bases are not searched.
    EXPECT_EQ(aot::FindMethodBelowClass("Only", derived, base), nullptr);
    EXPECT_EQ(aot::MethodGetClass(aot::FindMethodBelowClass("Virt", derived, base)), derived);
    EXPECT_EQ(aot::MethodGetClass(aot::FindMethodBelowClass("Only", derived, System::Object::StaticClass())), base);
    EXPECT_EQ(aot::FindMethodBelowClass("Only", nullptr, base), nullptr);
}

TEST(AotMetadata, VirtualMethodsResolveToTheOverride)
{
    aot::Method* baseVirt = aot::ClassFindMethod(Base::StaticClass(), "Virt", 0, 0);
    Derived* derived = aot::New<Derived>();
    aot::Method* resolved = aot::ObjectGetVirtualMethod(derived, baseVirt);
    EXPECT_EQ(aot::MethodGetClass(resolved), Derived::StaticClass());
    EXPECT_EQ(aot::ObjectGetVirtualMethod(aot::New<Base>(), baseVirt), baseVirt);
    aot::Method* nonVirtual = aot::ClassFindMethod(Base::StaticClass(), "Get", 0, 0);
    EXPECT_EQ(aot::ObjectGetVirtualMethod(derived, nonVirtual), nonVirtual);

    // An interface method resolves to the implementing class's method and runs it.
    aot::Method* thing = aot::ClassFindMethod(IThing::StaticClass(), "Thing", 0, 0);
    aot::Method* implementation = aot::ObjectGetVirtualMethod(derived, thing);
    EXPECT_EQ(aot::MethodGetClass(implementation), Derived::StaticClass());
    System::Object* result = aot::MethodInvoke(thing, derived, nullptr, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(result)), 7);
}

TEST(AotMetadata, SubclassOfCountsInterfacesDerivesFromDoesNot)
{
    aot::Class* derived = Derived::StaticClass();
    aot::Class* base = Base::StaticClass();
    aot::Class* thing = IThing::StaticClass();
    EXPECT_TRUE(aot::ClassIsSubclassOf(derived, derived));
    EXPECT_TRUE(aot::ClassIsSubclassOf(derived, base));
    EXPECT_TRUE(aot::ClassIsSubclassOf(derived, System::Object::StaticClass()));
    EXPECT_TRUE(aot::ClassIsSubclassOf(derived, thing));
    EXPECT_FALSE(aot::ClassIsSubclassOf(base, derived));
    EXPECT_FALSE(aot::ClassIsSubclassOf(base, thing));
    EXPECT_TRUE(aot::ClassDerivesFrom(derived, base));
    EXPECT_FALSE(aot::ClassDerivesFrom(derived, thing));
    EXPECT_FALSE(aot::ClassIsSubclassOf(nullptr, base));

    // Interfaces inherited through another interface count too.
    aot::Class* arrayList = System::Collections::ArrayList::StaticClass();
    EXPECT_TRUE(aot::ClassIsSubclassOf(arrayList, System::Collections::IList::StaticClass()));
    EXPECT_TRUE(aot::ClassIsSubclassOf(arrayList, System::Collections::IEnumerable::StaticClass()));
    EXPECT_FALSE(aot::ClassIsSubclassOf(arrayList, System::Collections::IDictionary::StaticClass()));
}

TEST(AotMetadata, AttributesMatchTheirClassOrABase)
{
    aot::Class* mark = MarkAttribute::StaticClass();
    aot::Class* subMark = SubMarkAttribute::StaticClass();
    EXPECT_TRUE(aot::ClassHasAttribute(Derived::StaticClass(), mark));
    EXPECT_TRUE(aot::ClassHasAttribute(Derived::StaticClass(), subMark));
    EXPECT_FALSE(aot::ClassHasAttribute(Base::StaticClass(), mark));
    EXPECT_FALSE(aot::ClassHasAttribute(Derived::StaticClass(), System::SerializableAttribute::StaticClass()));
    std::vector<System::Object*> attributes = aot::ClassGetAttributes(Derived::StaticClass());
    ASSERT_EQ(attributes.size(), 1u);
    EXPECT_EQ(attributes[0]->GetClass(), subMark);
    EXPECT_EQ(static_cast<SubMarkAttribute*>(attributes[0])->m_Level, 5);
    EXPECT_EQ(aot::ClassGetAttributes(Derived::StaticClass())[0], attributes[0]);

    EXPECT_TRUE(aot::FieldHasAttribute(aot::ClassGetFieldByName(Derived::StaticClass(), "m_Name"), mark));
    EXPECT_FALSE(aot::FieldHasAttribute(aot::ClassGetFieldByName(Derived::StaticClass(), "m_Value"), mark));
    EXPECT_TRUE(aot::MethodHasAttribute(aot::ClassFindMethod(Derived::StaticClass(), "Virt", 0, 0), mark));
    EXPECT_FALSE(aot::MethodHasAttribute(aot::ClassFindMethod(Base::StaticClass(), "Virt", 0, 0), mark));
}

TEST(AotMetadata, GenericListIsRecognisedOnlyInTheCoreLibrary)
{
    aot::Class* ints = List<int32_t>::StaticClass();
    aot::Class* strings = List<System::String*>::StaticClass();
    EXPECT_TRUE(aot::ClassIsGenericList(ints));
    EXPECT_TRUE(aot::ClassIsGenericList(strings));
    EXPECT_TRUE(aot::ClassIsGenericInstance(ints));
    EXPECT_FALSE(aot::ClassIsGeneric(ints));
    EXPECT_TRUE(aot::ClassIsGeneric(aot::ListDefinition()));
    EXPECT_EQ(aot::ClassGetGenericDefinition(ints), aot::ListDefinition());
    EXPECT_STREQ(aot::ClassGetName(ints), "List`1");
    EXPECT_EQ(aot::ClassGetGenericArguments(strings).at(0), System::String::StaticClass());
    EXPECT_EQ(aot::ClassMakeGenericInstance(aot::ListDefinition(), {aot::ClassOf<int32_t>()}), ints);
    EXPECT_EQ(aot::ClassMakeGenericInstance(aot::ListDefinition(), {Vec2::StaticClass()}), nullptr); // never compiled

    aot::Class* fake = FakeList::StaticClass();
    EXPECT_STREQ(aot::ClassGetName(fake), "List`1");
    EXPECT_FALSE(aot::ClassIsGenericList(fake));
    EXPECT_EQ(aot::GenericListItemsField(fake), nullptr);
    EXPECT_FALSE(aot::ClassIsGenericList(nullptr));
}

TEST(AotMetadata, ArrayClassesAreMadeOnDemand)
{
    aot::Class* element = Base::StaticClass();
    aot::Class* array = aot::ArrayClassOf(element);
    EXPECT_EQ(array, aot::ArrayClassOf(element));
    EXPECT_STREQ(aot::ClassGetName(array), "Base[]");
    EXPECT_EQ(aot::ClassGetParent(array), System::Array::StaticClass());
    EXPECT_EQ(aot::ClassFromType(aot::ClassGetElementType(array)), element);
    EXPECT_EQ(aot::ClassGetElementType(element), nullptr);
    EXPECT_EQ(aot::TypeGetTypeCode(aot::ClassGetType(array)), aot::kTypeSZArray);
    EXPECT_EQ(aot::TypeGetClassOrElementClass(aot::ClassGetType(array)), element);
    EXPECT_EQ(aot::ClassFromType(aot::ClassGetType(array)), array);
    aot::Class* ranked = aot::ArrayClassOf(element, 2);
    EXPECT_STREQ(aot::ClassGetName(ranked), "Base[,]");
    EXPECT_NE(ranked, array);

    System::Array* made = aot::ArrayNew(element, 4);
    EXPECT_EQ(made->GetClass(), array);
    EXPECT_EQ(made->Length(), 4);
    EXPECT_THROW(aot::ArrayNew(element, -1), aot::ManagedException);
}
