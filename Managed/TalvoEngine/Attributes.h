#pragma once

// The attributes of the managed engine API. The engine finds several by name
// ("SerializeField", "SerializePrivateVariables", "HideInInspector" in TalvoEngine,
// "FormerlySerializedAsAttribute" in TalvoEngine.Serialization) and reads the component
// attributes through AttributeHelperEngine. Constructors store their arguments only.

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
// At most one component of a class carrying it per game object.
class DisallowMultipleInclusionAttribute final : public System::Attribute
{
    AOT_CLASS(DisallowMultipleInclusionAttribute, System::Attribute)
    DisallowMultipleInclusionAttribute() {}
};

// Marks a script class as an editor script.
class EditorScriptAttribute final : public System::Attribute
{
    AOT_CLASS(EditorScriptAttribute, System::Attribute)
    EditorScriptAttribute() {}
};

// Marks an assembly as one of the editor's; the engine's class cache holds the class, and
// no assembly of the player carries it.
class AssemblyIsEditorAssembly final : public System::Attribute
{
    AOT_CLASS(AssemblyIsEditorAssembly, System::Attribute)
    AssemblyIsEditorAssembly() {}
};

// Up to three component classes that a component needs on its game object.
class RequiredComponentAttribute final : public System::Attribute
{
    AOT_CLASS(RequiredComponentAttribute, System::Attribute)
    explicit RequiredComponentAttribute(System::Type* requiredComponent) { m_Type0 = requiredComponent; }
    RequiredComponentAttribute(System::Type* requiredComponent, System::Type* requiredComponent2)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
    }
    RequiredComponentAttribute(System::Type* requiredComponent, System::Type* requiredComponent2, System::Type* requiredComponent3)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
        m_Type2 = requiredComponent3;
    }

    // The attribute as declared on a class: `d.Attribute<RequiredComponentAttribute>(
    // &RequiredComponentAttribute::Of<Rigidbody>)` is the one-type constructor.
    template <typename... Required>
    static void Of(System::Object* attribute)
    {
        static_assert(sizeof...(Required) >= 1 && sizeof...(Required) <= 3, "one to three required components");
        System::Type* types[] = {aot::TypeObjectOf<Required>()...};
        auto* self = static_cast<RequiredComponentAttribute*>(attribute);
        System::Type** fields[] = {&self->m_Type0, &self->m_Type1, &self->m_Type2};
        for (size_t i = 0; i < sizeof...(Required); ++i)
            *fields[i] = types[i];
    }

    System::Type* m_Type0;
    System::Type* m_Type1;
    System::Type* m_Type2;
};

// Where a component appears in the editor's menu; the player only builds it.
class AddComponentMenu final : public System::Attribute
{
    AOT_CLASS(AddComponentMenu, System::Attribute)
    explicit AddComponentMenu(System::String* menuName)
    {
        m_AddComponentMenu = menuName;
        m_Ordering = 0;
    }
    AddComponentMenu(System::String* menuName, int32_t order)
    {
        m_AddComponentMenu = menuName;
        m_Ordering = order;
    }

    System::String* get_componentMenu() { return m_AddComponentMenu; }
    int32_t get_componentOrder() { return m_Ordering; }

    System::String* m_AddComponentMenu;
    int32_t m_Ordering;
};

// Marks a non-public field as serialized.
class SerializeField final : public System::Attribute
{
    AOT_CLASS(SerializeField, System::Attribute)
    SerializeField() {}
};

// Marks a state-machine behaviour class whose one instance the Animators of a controller
// share (it is not copied per Animator).
class SharedBetweenAnimatorsAttribute final : public System::Attribute
{
    AOT_CLASS(SharedBetweenAnimatorsAttribute, System::Attribute)
    SharedBetweenAnimatorsAttribute() {}
};

// Marks a class whose non-public fields are all serialized.
class SerializePrivateVariables final : public System::Attribute
{
    AOT_CLASS(SerializePrivateVariables, System::Attribute)
    SerializePrivateVariables() {}
};

// Keeps a script field out of the inspector.
class HideInInspector final : public System::Attribute
{
    AOT_CLASS(HideInInspector, System::Attribute)
    HideInInspector() {}
};

// On a script's OnRenderImage: the filter runs right after the opaque geometry.
class ImageEffectOpaque final : public System::Attribute
{
    AOT_CLASS(ImageEffectOpaque, System::Attribute)
    ImageEffectOpaque() {}
};

// On a script's OnRenderImage: the filter's output is of low dynamic range.
class ImageEffectTransformsToLDR final : public System::Attribute
{
    AOT_CLASS(ImageEffectTransformsToLDR, System::Attribute)
    ImageEffectTransformsToLDR() {}
};

// Limits a float or integer script field to a range in the inspector.
class RangeAttribute final : public System::Attribute
{
    AOT_CLASS(RangeAttribute, System::Attribute)
    RangeAttribute(float min_, float max_)
    {
        min = min_;
        max = max_;
    }

    // The attribute as declared on a field: `.Attribute<RangeAttribute>(&RangeAttribute::Of<0, 10>)`.
    template <int Min, int Max>
    static void Of(System::Object* attribute)
    {
        static_cast<RangeAttribute*>(attribute)->min = static_cast<float>(Min);
        static_cast<RangeAttribute*>(attribute)->max = static_cast<float>(Max);
    }

    float min;
    float max;
};

// How the script language's compiler types the result of an engine method.
enum class ResultTypeRule : int32_t
{
    None = 0,
    TypeOfFirstArgument = 1,
    TypeNamedByFirstArgument = 2,
    TypeNamedBySecondArgument = 3,
};
AOT_ENUM(ResultTypeRule)

class ResultTypeRuleAttribute final : public System::Attribute
{
    AOT_CLASS(ResultTypeRuleAttribute, System::Attribute)
    // Stores the rule's name.
    explicit ResultTypeRuleAttribute(ResultTypeRule rule);
    explicit ResultTypeRuleAttribute(System::String* rule) { m_Rule = rule; }

    System::String* ToString() override { return m_Rule; }

    System::String* m_Rule;
};

// Markers without data or behaviour in the player.
class NativeCallAttribute final : public System::Attribute // on every internal-call method
{
    AOT_CLASS(NativeCallAttribute, System::Attribute)
    NativeCallAttribute() {}
};
class RunsInEditModeAttribute final : public System::Attribute // on the UI components that update in the editor
{
    AOT_CLASS(RunsInEditModeAttribute, System::Attribute)
    RunsInEditModeAttribute() {}
};
class SelectionRootAttribute final : public System::Attribute // on UI controls picked as a whole
{
    AOT_CLASS(SelectionRootAttribute, System::Attribute)
    SelectionRootAttribute() {}
};
class EngineApiAttribute final : public System::Attribute // public engine classes and methods
{
    AOT_CLASS(EngineApiAttribute, System::Attribute)
    EngineApiAttribute() {}
};
class ThreadSafeAttribute final : public System::Attribute // engine methods callable from any thread
{
    AOT_CLASS(ThreadSafeAttribute, System::Attribute)
    ThreadSafeAttribute() {}
};
class ObsoleteInPlayerAttribute final : public System::Attribute // members kept for old scripts
{
    AOT_CLASS(ObsoleteInPlayerAttribute, System::Attribute)
    ObsoleteInPlayerAttribute() {}
};

// What the engine asks about a script class's component attributes. Each walk stops
// below MonoBehaviour and reads every class's own attributes only.
class AttributeHelperEngine final : public System::Object
{
    AOT_CLASS(AttributeHelperEngine, System::Object)

    // The base-most class of the chain carrying DisallowMultipleInclusionAttribute.
    static System::Type* GetParentTypeDisallowingMultipleInclusion(System::Type* type);
    // The required component types of the class and its bases, or null.
    static aot::Array<System::Type*>* GetRequiredComponents(System::Type* klass);
    static bool CheckIsEditorScript(System::Type* klass);
};
} // namespace TalvoEngine

namespace TalvoEngine::Serialization
{
// The name a serialized field had before; stored data under that name fills the field.
class FormerlySerializedAsAttribute final : public System::Attribute
{
    AOT_CLASS(FormerlySerializedAsAttribute, System::Attribute)
    explicit FormerlySerializedAsAttribute(System::String* oldName) { m_oldName = oldName; }

    // The attribute as declared on a field: `.Attribute<FormerlySerializedAsAttribute>(
    // &FormerlySerializedAsAttribute::Named<"m_Old">)`.
    template <aot::LiteralText OldName>
    static void Named(System::Object* attribute)
    {
        static_cast<FormerlySerializedAsAttribute*>(attribute)->m_oldName = AOT_STRING(OldName.value);
    }

    System::String* get_oldName() { return m_oldName; }

    System::String* m_oldName;
};
} // namespace TalvoEngine::Serialization
