/*
 * Answers the engine's questions about a script class's component attributes and describes the
 * attribute classes to the runtime. The three queries walk from the class up through its bases and
 * end at MonoBehaviour or at the end of the chain. Each step reads one class's own attributes,
 * because the walk itself covers inheritance. They differ in order and result: one prefers the
 * base-most match, one collects from every level and one stops at the first hit.
 */
#include "Managed/TalvoEngine/Attributes.h"

#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace TalvoEngine
{
ResultTypeRuleAttribute::ResultTypeRuleAttribute(ResultTypeRule rule)
{
    // Boxing gives the value a managed ToString, which yields the enumerator's name:
    // ResultTypeRule::TypeOfFirstArgument is stored as "TypeOfFirstArgument".
    m_Rule = aot::Checked(aot::Box(aot::ClassOf<ResultTypeRule>(), &rule))->ToString();
}

namespace
{
bool HasOwnAttribute(System::Type* type, System::Type* attributeType)
{
    // The false leaves out inherited attributes, so a hit names the very class that carries the
    // attribute.
    return type->IsDefined(attributeType, false);
}
} // namespace

System::Type* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(System::Type* type)
{
    System::Type* stop = aot::TypeObjectOf<MonoBehaviour>();
    // The chain can be walked upwards only, so the stack reverses it. For C : B : A :
    // MonoBehaviour the pushes are C, B, A and the pops A, B, C; if A and C both carry the
    // attribute, A is returned.
    auto* chain = aot::New<System::Collections::Generic::Stack<System::Type*>>();
    for (; type != nullptr && type != stop; type = type->get_BaseType())
        chain->Push(type);
    // Base-most first.
    System::Type* attribute = aot::TypeObjectOf<DisallowMultipleInclusionAttribute>();
    while (chain->get_Count() > 0)
    {
        System::Type* candidate = chain->Pop();
        if (HasOwnAttribute(candidate, attribute))
            return candidate;
    }
    // Also the answer for null and for MonoBehaviour itself, where nothing was pushed.
    return nullptr;
}

// The result has two shapes. A single attribute naming one type T, on a class directly below
// MonoBehaviour, gives {T, null, null}; the same attribute one level further down gives {T}.
// Callers therefore have to skip null entries. Collected types run from the derived class towards
// its bases, and duplicates are kept.
aot::Array<System::Type*>* AttributeHelperEngine::GetRequiredComponents(System::Type* klass)
{
    using System::Collections::Generic::List;
    System::Type* stop = aot::TypeObjectOf<MonoBehaviour>();
    System::Type* attributeType = aot::TypeObjectOf<RequiredComponentAttribute>();
    // Null means that no attribute has been met so far. The shortcut below tests it, since
    // returning one attribute's slots would drop types already collected from a derived class.
    List<System::Type*>* required = nullptr;
    while (klass != nullptr && klass != stop)
    {
        aot::Array<System::Object*>* attributes = klass->GetCustomAttributes(attributeType, false);
        // Read before the loop because the shortcut compares it with MonoBehaviour; it then serves
        // as the next step of the walk.
        System::Type* baseType = klass->get_BaseType();
        for (System::Object* entry : *attributes)
        {
            // The query asked for this attribute type and the class is final, so the entries are
            // cast without a check.
            auto* attribute = static_cast<RequiredComponentAttribute*>(entry);
            // One attribute directly below MonoBehaviour: its three slots as they are.
            if (required == nullptr && attributes->Length() == 1 && baseType == stop)
            {
                aot::Array<System::Type*>* types = aot::Array<System::Type*>::New(3);
                types->Items()[0] = attribute->m_Type0;
                types->Items()[1] = attribute->m_Type1;
                types->Items()[2] = attribute->m_Type2;
                return types;
            }
            // Created at the first attribute, not at the first type, so an attribute with three
            // null slots leads to an empty array rather than null.
            if (required == nullptr)
                required = aot::New<List<System::Type*>>();
            for (System::Type* type : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
                if (type != nullptr)
                    required->Add(type);
        }
        klass = baseType;
    }
    return required != nullptr ? required->ToArray() : nullptr;
}

bool AttributeHelperEngine::CheckIsEditorScript(System::Type* klass)
{
    System::Type* stop = aot::TypeObjectOf<MonoBehaviour>();
    System::Type* attribute = aot::TypeObjectOf<EditorScriptAttribute>();
    // Any hit is enough, so the walk goes straight up without a stack and ends at the first marked
    // class.
    for (; klass != nullptr && klass != stop; klass = klass->get_BaseType())
        if (HasOwnAttribute(klass, attribute))
            return true;
    return false;
}
} // namespace TalvoEngine

using namespace TalvoEngine;

// An empty body still registers the class under its namespace and name, which is all a marker
// attribute needs. The name strings are what a lookup by name matches.
AOT_DEFINE_CLASS(DisallowMultipleInclusionAttribute, "TalvoEngine", "DisallowMultipleInclusionAttribute") {}
AOT_DEFINE_CLASS(EditorScriptAttribute, "TalvoEngine", "EditorScriptAttribute") {}
AOT_DEFINE_CLASS(AssemblyIsEditorAssembly, "TalvoEngine", "AssemblyIsEditorAssembly") {}

AOT_DEFINE_CLASS(RequiredComponentAttribute, "TalvoEngine", "RequiredComponentAttribute")
{
    // Slots a constructor does not fill count as null; GetRequiredComponents relies on that to
    // tell used slots from unused ones.
    AOT_FIELD(m_Type0);
    AOT_FIELD(m_Type1);
    AOT_FIELD(m_Type2);
}

AOT_DEFINE_CLASS(AddComponentMenu, "TalvoEngine", "AddComponentMenu")
{
    AOT_FIELD(m_AddComponentMenu).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Ordering).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_componentMenu);
    AOT_METHOD(get_componentOrder);
}

AOT_DEFINE_CLASS(SerializeField, "TalvoEngine", "SerializeField") {}
AOT_DEFINE_CLASS(SharedBetweenAnimatorsAttribute, "TalvoEngine", "SharedBetweenAnimatorsAttribute")
{
    d.Flags(aot::kTypeAttrSealed);
}
AOT_DEFINE_CLASS(SerializePrivateVariables, "TalvoEngine", "SerializePrivateVariables") {}
AOT_DEFINE_CLASS(HideInInspector, "TalvoEngine", "HideInInspector") {}
AOT_DEFINE_CLASS(ImageEffectOpaque, "TalvoEngine", "ImageEffectOpaque") {}
AOT_DEFINE_CLASS(ImageEffectTransformsToLDR, "TalvoEngine", "ImageEffectTransformsToLDR") {}

AOT_DEFINE_CLASS(RangeAttribute, "TalvoEngine", "RangeAttribute")
{
    AOT_FIELD(min);
    AOT_FIELD(max);
}

namespace TalvoEngine
{
// These names are more than labels: the enum constructor of ResultTypeRuleAttribute stores them as
// its rule text.
AOT_DEFINE_ENUM(ResultTypeRule, "TalvoEngine", "ResultTypeRule", {"None", 0}, {"TypeOfFirstArgument", 1}, {"TypeNamedByFirstArgument", 2},
                {"TypeNamedBySecondArgument", 3})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(ResultTypeRuleAttribute, "TalvoEngine", "ResultTypeRuleAttribute")
{
    AOT_FIELD(m_Rule).Flags(aot::kFieldPrivate);
    // Marked virtual because it overrides the ToString that objects inherit.
    AOT_METHOD(ToString).Virtual();
}

AOT_DEFINE_CLASS(NativeCallAttribute, "TalvoEngine", "NativeCallAttribute") {}
AOT_DEFINE_CLASS(RunsInEditModeAttribute, "TalvoEngine", "RunsInEditModeAttribute") {}
AOT_DEFINE_CLASS(SelectionRootAttribute, "TalvoEngine", "SelectionRootAttribute") {}
AOT_DEFINE_CLASS(EngineApiAttribute, "TalvoEngine", "EngineApiAttribute") {}
AOT_DEFINE_CLASS(ThreadSafeAttribute, "TalvoEngine", "ThreadSafeAttribute") {}
AOT_DEFINE_CLASS(ObsoleteInPlayerAttribute, "TalvoEngine", "ObsoleteInPlayerAttribute") {}

AOT_DEFINE_CLASS(AttributeHelperEngine, "TalvoEngine", "AttributeHelperEngine")
{
    // Abstract together with sealed is how .NET metadata expresses a static class.
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_METHOD(GetParentTypeDisallowingMultipleInclusion);
    AOT_METHOD(GetRequiredComponents);
    AOT_METHOD(CheckIsEditorScript);
}

// The namespace string uses the managed dotted form, not the C++ one with colons.
AOT_DEFINE_CLASS(TalvoEngine::Serialization::FormerlySerializedAsAttribute, "TalvoEngine.Serialization", "FormerlySerializedAsAttribute")
{
    AOT_FIELD(m_oldName).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_oldName);
}
