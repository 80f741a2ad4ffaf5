// The attribute helper the engine calls by name, the attributes it looks up, the script
// language's array, the engine exception and the records the class cache requires.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/NetworkRecords.h"
#include "Managed/TalvoEngine/ScriptArray.h"
#include "Managed/TalvoEngine/TalvoException.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Calls a static method of AttributeHelperEngine by name, as the engine does.
System::Object* InvokeHelper(const char* method, System::Type* type)
{
    // Image, namespace, class and method are all found by text. A rename in the managed code would
    // compile and show up only when the lookup gives null.
    aot::Class* helper = aot::ClassFromName(aot::FindImage("TalvoEngine.dll"), "TalvoEngine", "AttributeHelperEngine");
    aot::Method* found = aot::ClassFindMethod(helper, method, 1, aot::kSearchStaticOnly);
    EXPECT_NE(found, nullptr) << method;
    // A Type is an object reference, so its pointer goes into the argument list as it is, without
    // taking an address.
    void* arguments[] = {type};
    // An exception from the helper is handed back through this pointer and reported together with
    // the method's name.
    System::Exception* exception = nullptr;
    System::Object* result = aot::MethodInvoke(found, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// Turns the helper's answer into a vector that can be compared. A null answer becomes a single
// marker entry of address 1, which keeps it apart from an empty array and from an array holding a
// null type. The marker is only compared, never dereferenced.
std::vector<System::Type*> RequiredOf(System::Type* type)
{
    std::vector<System::Type*> types;
    if (auto* array = aot::As<aot::Array<System::Type*>*>(InvokeHelper("GetRequiredComponents", type)))
        types.assign(array->begin(), array->end());
    else
        types.push_back(reinterpret_cast<System::Type*>(1)); // marks a null result
    return types;
}

template <typename T>
System::Type* TypeOf()
{
    return aot::TypeObjectOf<T>();
}
} // namespace

TEST(ManagedAttributeHelper, RequiredComponentsAsArrayOrList)
{
    // Must be the same address that RequiredOf uses for a null result.
    System::Type* const kNull = reinterpret_cast<System::Type*>(1);
    // One attribute right below MonoBehaviour: its three slots, nulls included.
    EXPECT_EQ(RequiredOf(TypeOf<OneRequirement>()), (std::vector<System::Type*>{TypeOf<Rigid>(), nullptr, nullptr}));
    // Two attributes: only the types that are set, in attribute order.
    EXPECT_EQ(RequiredOf(TypeOf<TwoRequirements>()), (std::vector<System::Type*>{TypeOf<Rigid>(), TypeOf<Glow>(), TypeOf<Transform>()}));
    // A derived class: its own, then its base's, without nulls.
    EXPECT_EQ(RequiredOf(TypeOf<DerivedRequirement>()), (std::vector<System::Type*>{TypeOf<Glow>(), TypeOf<Rigid>()}));
    // A class without requirements gives null, not an empty array, so a caller has to test the
    // result before reading its length.
    EXPECT_EQ(RequiredOf(TypeOf<Plain>()), (std::vector<System::Type*>{kNull}));
    // MonoBehaviour is where the walk up the base classes ends; asked about itself, it has nothing
    // to report.
    EXPECT_EQ(RequiredOf(TypeOf<MonoBehaviour>()), (std::vector<System::Type*>{kNull}));
}

TEST(ManagedAttributeHelper, MultipleInclusionAndEditorScripts)
{
    // Each row is put to both helper methods, so every class in the table also shows that one
    // attribute has no influence on the other answer.
    struct Case
    {
        System::Type* type;
        // The class expected to carry the attribute, or null when several instances are allowed.
        // With carriers at several levels the one nearest the root counts: DisallowLeaf gives
        // DisallowBase.
        System::Type* disallowing;
        // EditorToolChild expects true like its parent EditorTool, so the mark holds for derived
        // classes too.
        bool editor;
    };
    const Case cases[] = {
        {TypeOf<DisallowLeaf>(), TypeOf<DisallowBase>(), false}, // the base-most carrier
        {TypeOf<DisallowMiddle>(), TypeOf<DisallowBase>(), false},
        {TypeOf<Plain>(), nullptr, false},
        {TypeOf<EditorTool>(), nullptr, true},
        {TypeOf<EditorToolChild>(), nullptr, true},
        {TypeOf<MonoBehaviour>(), nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(InvokeHelper("GetParentTypeDisallowingMultipleInclusion", c.type), c.disallowing);
        // The method returns a bool, which the by-name call delivers boxed in an object. It must
        // be present, even for a null type, before it can be unboxed.
        System::Object* editor = InvokeHelper("CheckIsEditorScript", c.type);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(*static_cast<bool*>(aot::Unbox(editor)), c.editor);
    }
}

TEST(ManagedAttributes, EngineFindsThemByNameAndTheyHoldTheirArguments)
{
    aot::Image* engine = aot::FindImage("TalvoEngine.dll");
    ASSERT_NE(engine, nullptr);
    // These classes are looked up by text alone, so a missing or renamed one is noticed only here.
    // The failing name is printed with the message.
    for (const char* name : {"SerializeField", "SerializePrivateVariables", "HideInInspector", "AttributeHelperEngine", "MonoBehaviour",
                             "RequiredComponentAttribute", "DisallowMultipleInclusionAttribute", "EditorScriptAttribute", "AssemblyIsEditorAssembly", "TalvoException",
                             "HostData", "NetworkMessageInfo", "ResourceRequest", "AsyncOperation", "YieldInstruction"})
        EXPECT_NE(aot::ClassFromName(engine, "TalvoEngine", name), nullptr) << name;
    EXPECT_NE(aot::ClassFromName(engine, "TalvoEngine.Serialization", "FormerlySerializedAsAttribute"), nullptr);
    aot::Image* scriptLang = aot::FindImage("TalvoScript.Lang.dll");
    ASSERT_NE(scriptLang, nullptr);
    EXPECT_NE(aot::ClassFromName(scriptLang, "TalvoScript.Lang", "Array"), nullptr);

    // A renamed field carries its earlier name for the serialized-data reader.
    aot::Field* field = aot::ClassGetFieldByName(Renamed::StaticClass(), "m_Speed");
    EXPECT_TRUE(aot::FieldHasAttribute(field, SerializeField::StaticClass()));
    std::vector<System::Object*> attributes = aot::FieldGetAttributes(field);
    // The size is checked first because the next line reads index 1. It also relies on the order
    // of the attributes, with FormerlySerializedAs in second place.
    ASSERT_EQ(attributes.size(), 2u);
    auto* formerly = aot::As<Serialization::FormerlySerializedAsAttribute*>(attributes[1]);
    ASSERT_NE(formerly, nullptr);
    EXPECT_TRUE(formerly->get_oldName()->EqualsUTF8("m_Velocity"));

    // Without an explicit order the attribute reports 0; the longer constructor keeps the 7 it is
    // given.
    auto* menu = aot::New<AddComponentMenu>(System::String::New("Tools/Burner"));
    EXPECT_EQ(menu->get_componentOrder(), 0);
    EXPECT_EQ(aot::New<AddComponentMenu>(System::String::New("Tools/Burner"), 7)->get_componentOrder(), 7);
    // The constructor with one type leaves the other slots null. Those are the nulls that the
    // required-components test finds after Rigid in the answer for OneRequirement.
    auto* required = aot::New<RequiredComponentAttribute>(TypeOf<Rigid>());
    EXPECT_EQ(required->m_Type0, TypeOf<Rigid>());
    EXPECT_EQ(required->m_Type1, nullptr);
    // The rule can be given as an enum value or as text. The enum form reads back as the name of
    // its member, the text form unchanged.
    EXPECT_TRUE(aot::New<ResultTypeRuleAttribute>(ResultTypeRule::TypeOfFirstArgument)->ToString()->EqualsUTF8("TypeOfFirstArgument"));
    EXPECT_TRUE(aot::New<ResultTypeRuleAttribute>(System::String::New("Custom"))->ToString()->EqualsUTF8("Custom"));
}

TEST(ManagedScriptArray, AddCountsAndJoins)
{
    auto* array = aot::New<TalvoScript::Lang::Array>();
    EXPECT_EQ(array->get_Count(), 0);
    // Add returns the new number of elements and not the index of the one added, so the first call
    // gives 1.
    EXPECT_EQ(array->Add(System::String::New("oak")), 1);
    // Null is a real element: it raises the count to 2 and later joins as an empty text.
    EXPECT_EQ(array->Add(nullptr), 2);
    int32_t three = 3;
    EXPECT_EQ(array->Add(aot::Box(aot::ClassOf<int32_t>(), &three)), 3);
    // The null in the middle leaves two separators next to each other, giving "oak -  - 3". With
    // an empty separator the same elements give "oak3", and ToString joins them with commas and no
    // spaces.
    EXPECT_TRUE(array->Join(System::String::New(" - "))->EqualsUTF8("oak -  - 3"));
    EXPECT_TRUE(array->join(System::String::New(""))->EqualsUTF8("oak3"));
    EXPECT_TRUE(array->ToString()->EqualsUTF8("oak,,3"));
    EXPECT_TRUE(aot::New<TalvoScript::Lang::Array>()->ToString()->EqualsUTF8(""));
}

TEST(ManagedTalvoException, ConstructorsSetTheEnginesResult)
{
    // All the ordinary constructors must set this one value, whether or not a message or an inner
    // exception is given.
    constexpr int32_t kResult = -2147467261;
    auto* plain = aot::New<TalvoException>();
    EXPECT_EQ(plain->get_HResult(), kResult);
    // The default message is only required to have some text; its wording is left open.
    EXPECT_GT(plain->get_Message()->Length(), 0);
    auto* withMessage = aot::New<TalvoException>(System::String::New("Tag: Wood is not defined."));
    EXPECT_EQ(withMessage->get_HResult(), kResult);
    EXPECT_TRUE(withMessage->get_Message()->EqualsUTF8("Tag: Wood is not defined."));
    auto* inner = aot::New<System::InvalidOperationException>(System::String::New("inner"));
    auto* wrapped = aot::New<TalvoException>(System::String::New("outer"), inner);
    EXPECT_EQ(wrapped->get_InnerException(), inner);
    EXPECT_EQ(wrapped->get_HResult(), kResult);

    // The serialised form restores what was stored, HResult included.
    auto* info = aot::New<System::Runtime::Serialization::SerializationInfo>();
    // 12 differs from the value the constructors set, so finding it in the restored exception
    // proves that it was read from the stored data and not set anew.
    wrapped->set_HResult(12);
    wrapped->GetObjectData(info, {});
    auto* restored = aot::New<TalvoException>(info, System::Runtime::Serialization::StreamingContext{});
    EXPECT_EQ(restored->get_HResult(), 12);
    EXPECT_TRUE(restored->get_Message()->EqualsUTF8("outer"));
    // The inner exception is compared by pointer: the stored data holds the same object, not a
    // copy of it.
    EXPECT_EQ(restored->get_InnerException(), inner);

    // The engine raises it by name from its image: the parameterless constructor runs.
    System::Exception* raised = aot::ExceptionFromName(aot::FindImage("TalvoEngine.dll"), "TalvoEngine", "TalvoException", "The component is not attached to any game object!");
    ASSERT_EQ(raised->GetClass(), TalvoException::StaticClass());
    // Finding the constructor's result code here shows that the constructor ran for an exception
    // raised by name, and that the message was still filled in.
    EXPECT_EQ(raised->get_HResult(), kResult);
    EXPECT_TRUE(raised->get_Message()->EqualsUTF8("The component is not attached to any game object!"));
}

TEST(ManagedNetworkRecords, LayoutsMatchWhatTheEngineReads)
{
    struct Expected
    {
        aot::Class* klass;
        const char* field;
        int32_t offset;
    };
    // Offsets count from the start of the object, whose header takes 16 bytes, so a first field
    // sits at 16. Pointers take 8 bytes and are aligned to 8: m_ConnectedPlayers and m_PlayerLimit
    // fill 40 to 47 as two 4-byte numbers, and the pointer m_IP follows at 48. Inserting,
    // reordering or resizing a field moves the ones behind it and breaks this table.
    const Expected fields[] = {
        {HostData::StaticClass(), "m_Nat", 16},           {HostData::StaticClass(), "m_GameType", 24},
        {HostData::StaticClass(), "m_GameName", 32},      {HostData::StaticClass(), "m_ConnectedPlayers", 40},
        {HostData::StaticClass(), "m_PlayerLimit", 44},   {HostData::StaticClass(), "m_IP", 48},
        {HostData::StaticClass(), "m_Port", 56},          {HostData::StaticClass(), "m_PasswordProtected", 60},
        {HostData::StaticClass(), "m_Comment", 64},       {HostData::StaticClass(), "m_GUID", 72},
        {NetworkMessageInfo::StaticClass(), "m_TimeStamp", 16}, {NetworkMessageInfo::StaticClass(), "m_Sender", 24},
        {NetworkMessageInfo::StaticClass(), "m_ViewID", 28},    {NetworkViewID::StaticClass(), "viewKind", 24},
    };
    for (const Expected& e : fields)
        EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(e.klass, e.field)), e.offset) << e.field;
    // The header's 16 bytes plus 24 of fields: 8 for the time stamp, 4 for the sender and 12 for
    // the view ID that starts at 28, which together end at 40.
    EXPECT_EQ(aot::ClassGetInstanceSize(NetworkMessageInfo::StaticClass()), 16 + 24);
    // The last field, m_GUID, is a pointer at 72, so the object ends at 80 without padding.
    EXPECT_EQ(aot::ClassGetInstanceSize(HostData::StaticClass()), 80);
}
