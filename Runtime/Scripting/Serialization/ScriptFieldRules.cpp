/*
 * Decides which script fields are serialized and as what kind, and gives access to the arrays and
 * lists they hold. A field is first gathered into a record, then tested by its flags, type,
 * nesting depth, name and access, while classification separately maps a type to a command kind or
 * to none. Collection access runs in a fixed order: Init finds the object that holds the backing
 * array, Get reads a view of it, and Set stores a changed view. The command list passed to the
 * field test carries the mark that keeps the depth error to one report per list.
 */
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// The union of the metadata bits for static (0x10), init-only (0x20) and not-serialized (0x80); a
// field with one of them set is skipped.
constexpr int32_t kFieldStaticInitOnlyNotSerialized = 0xB0;
constexpr int32_t kTypeAttributeSerializable = 0x2000;

ScriptingClassRef MulticastDelegateClass()
{
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", "MulticastDelegate");
}

void ReportDepthLimit(ScriptingClassRef declaringClass, ScriptCommandList& list)
{
    if (list.depthLimitReported)
        return;
    // Marked before logging, so further fields beyond the limit in the same list stay silent.
    list.depthLimitReported = true;
    // The script asset is looked up only on the main thread: its set is not guarded.
    int32_t context = 0;
    if (IsMainThread())
    {
        if (MonoManager* manager = FindMonoManager())
        {
            if (MonoScript* script = FindMonoScriptForClass(manager->GetScripts(), declaringClass))
                context = script->GetInstanceID();
        }
    }
    // Off the main thread, or when no script is found for the class, the error is logged with
    // context 0 and so is tied to no asset.
    LogString(FormatScriptDepthLimitError(declaringClass), 0, "", 65, kLogFlagError, context);
}
} // namespace

// Collects what the later tests need in one place. The meta flags are not filled here;
// IsSerializedScriptField sets them.
ScriptFieldRecord MakeScriptFieldRecord(ScriptingFieldRef field, const ScriptCommandBuildContext& context)
{
    ScriptFieldRecord record;
    record.field = field;
    record.fieldType = ScriptingFieldGetType(field);
    record.fieldClass = ScriptingClassFromType(record.fieldType);
    record.typeCode = ScriptingTypeGetTypeCode(record.fieldType);
    record.fieldFlags = ScriptingFieldGetFlags(field);
    record.fieldName = ScriptingFieldGetName(field);
    record.key = context.key;
    record.depth = context.depth;
    record.engineClasses = context.engineClasses;
    record.declaringClass = context.declaringClass;
    return record;
}

// Returns whether the field takes part in serialization, apart from whether its type has a command
// kind. The exclusions come first, so a public field or one with an attribute cannot get past
// them.
bool IsSerializedScriptField(ScriptFieldRecord& record, ScriptCommandList& list)
{
    const EngineScriptingClasses& engine = *record.engineClasses;
    record.metaFlags = kScriptFieldMetaFlags;
    if ((record.fieldFlags & kFieldStaticInitOnlyNotSerialized) != 0)
        return false;
    // Both tests concern class-typed fields only. Delegates are dropped, and so is a field `Node
    // next` inside Node. A `Node[]` field has another type code and passes here, so its nesting is
    // stopped by the depth limit below.
    if (record.typeCode == kScriptTypeClass)
    {
        if (ScriptingClassDerivesFrom(record.fieldClass, MulticastDelegateClass()))
            return false;
        // A class holding itself would nest without end; engine objects are references.
        if (record.fieldClass == record.declaringClass && !ScriptingClassDerivesFrom(record.fieldClass, engine.object))
            return false;
    }
    // At the limit only types that could nest further are refused; numbers and strings in the
    // deepest object are still serialized.
    if (record.depth >= kScriptSerializationDepthLimit &&
        (record.typeCode == kScriptTypeClass || IsScriptArrayOrList(record.fieldClass)))
    {
        ReportDepthLimit(record.declaringClass, list);
        return false;
    }
    // Fields without a name, or with a dot in it, are refused even when public.
    if (record.fieldName == nullptr || std::strchr(record.fieldName, '.') != nullptr)
        return false;
    if (ScriptingFieldIsPublicAccess(record.fieldFlags))
        return true;
    // From here on the field is not public. It is accepted if its declaring class has the
    // attribute for all private fields, or if it carries the one for single fields. Either
    // attribute class may be null, and then its test is skipped.
    if (engine.serializePrivateVariables != nullptr &&
        ScriptingClassHasAttribute(record.declaringClass, engine.serializePrivateVariables))
        return true;
    return engine.serializeField != nullptr &&
           ScriptingFieldHasAttribute(record.declaringClass, record.field, engine.serializeField);
}

// A null class gives 0, which lets callers compare type codes without a null test of their own.
int32_t GetScriptClassTypeCode(ScriptingClassRef klass)
{
    return klass != nullptr ? ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) : 0;
}

// Only one-dimensional arrays and generic lists count as collections.
bool IsScriptArrayOrList(ScriptingClassRef klass)
{
    return klass != nullptr && (GetScriptClassTypeCode(klass) == kScriptTypeSZArray || ScriptingClassIsGenericList(klass));
}

// A class is nested by value only if it has the serializable flag, can be instantiated, and comes
// from an assembly the MonoManager knows. Core library classes are refused even when they carry
// the flag. Without a MonoManager the answer is false for every class.
bool IsSerializableScriptClass(ScriptingClassRef klass)
{
    if (klass == nullptr || (ScriptingClassGetFlags(klass) & kTypeAttributeSerializable) == 0)
        return false;
    if (ScriptingClassIsAbstract(klass) || ScriptingClassIsInterface(klass))
        return false;
    ScriptingImageRef image = ScriptingClassGetImage(klass);
    if (image == nullptr || image == ScriptingGetCorlib())
        return false;
    MonoManager* manager = FindMonoManager();
    return manager != nullptr && manager->GetAssemblyIndex(image) >= 0;
}

// The tests run from cheap to specific: type codes, listed math classes, enums, built-in classes,
// then engine objects. kScriptCommandNone means no value kind fits, which callers must handle.
// metaFlags is only added to, for bools and chars, while holdsReferences is always set.
ScriptCommandKind ClassifyScriptType(ScriptingClassRef klass, int32_t typeCode, const EngineScriptingClasses& engine,
                                     ScriptingFieldRef field, uint32_t& metaFlags, bool& holdsReferences)
{
    holdsReferences = false;
    switch (typeCode)
    {
    case kScriptTypeBoolean:
        metaFlags |= kScriptBoolMetaFlag;
        return kScriptCommandBool;
    case kScriptTypeChar:
        metaFlags |= kScriptCharMetaFlag;
        return kScriptCommandChar;
    case kScriptTypeI1: return kScriptCommandSInt8;
    case kScriptTypeU1: return kScriptCommandUInt8;
    case kScriptTypeI2: return kScriptCommandSInt16;
    case kScriptTypeU2: return kScriptCommandUInt16;
    case kScriptTypeI4: return kScriptCommandSInt32;
    case kScriptTypeU4: return kScriptCommandUInt32;
    case kScriptTypeI8: return kScriptCommandSInt64;
    case kScriptTypeU8: return kScriptCommandUInt64;
    case kScriptTypeR4: return kScriptCommandFloat;
    case kScriptTypeR8: return kScriptCommandDouble;
    case kScriptTypeString: return kScriptCommandString;
    default: break;
    }
    if (klass == nullptr)
        return kScriptCommandNone;
    // Classes compare by identity: a class derived from a listed one is not matched.
    const struct
    {
        ScriptingClassRef klass;
        ScriptCommandKind kind;
    } kMathTypes[] = {
        {engine.vector3, kScriptCommandVector3f},       {engine.vector2, kScriptCommandVector2f},
        {engine.vector4, kScriptCommandVector4f},       {engine.rect, kScriptCommandRectf},
        {engine.quaternion, kScriptCommandQuaternionf}, {engine.matrix4x4, kScriptCommandMatrix4x4f},
        {engine.bounds, kScriptCommandAABB},            {engine.color, kScriptCommandColorRGBAf},
        {engine.color32, kScriptCommandColorRGBA32},    {engine.layerMask, kScriptCommandBitField},
    };
    for (const auto& entry : kMathTypes)
    {
        if (entry.klass != nullptr && entry.klass == klass)
            return entry.kind;
    }
    if (ScriptingClassIsEnum(klass))
    {
        // An enum is stored as its underlying integer, so one based on a 32-bit int becomes SInt32
        // and one based on a byte becomes UInt8. Other bases, such as a 16-bit one, are logged as
        // an error and get no kind.
        const int32_t underlying = GetScriptClassTypeCode(ScriptingClassGetEnumUnderlyingClass(klass));
        if (underlying == kScriptTypeI4)
            return kScriptCommandSInt32;
        if (underlying == kScriptTypeU1)
            return kScriptCommandUInt8;
        LogString(FormatUnsupportedEnumFieldError(field), 0, "", 195, kLogFlagError, 0);
        return kScriptCommandNone;
    }
    if (klass == engine.animationCurve)
        return kScriptCommandAnimationCurve;
    if (klass == engine.gradient)
        return kScriptCommandGradient;
    if (engine.rectOffset != nullptr && klass == engine.rectOffset)
        return kScriptCommandRectOffset;
    // The GUI module may be absent; a style field then does not match here and goes on to the
    // engine object test.
    if (IIMGUI* gui = GetIIMGUI())
    {
        if (ScriptingClassRef style = gui->GetGUIStyleClass(); style != nullptr && style == klass)
        {
            holdsReferences = true;
            return kScriptCommandGUIStyle;
        }
    }
    // This covers every class derived from the engine's object class, so such fields are stored as
    // references and not nested by value.
    if (typeCode == kScriptTypeClass && ScriptingClassDerivesFrom(klass, engine.object))
    {
        holdsReferences = true;
        return kScriptCommandPPtr;
    }
    return kScriptCommandNone;
}

// A class Node in namespace Game appears as 'Game::Node', and one without a namespace as plain
// 'Node'. A null class leaves the quotes empty.
EngineString FormatScriptDepthLimitError(ScriptingClassRef declaringClass)
{
    const char* nameSpace = declaringClass != nullptr ? ScriptingClassGetNamespace(declaringClass) : nullptr;
    const char* name = declaringClass != nullptr ? ScriptingClassGetName(declaringClass) : nullptr;
    EngineString text("Serialization depth limit exceeded at '");
    if (nameSpace != nullptr && nameSpace[0] != '\0')
    {
        text += nameSpace;
        text += "::";
    }
    text += name != nullptr ? name : "";
    text += "'. There may be an object composition cycle in one or more of your serialized classes.";
    return text;
}

// A class named Texture gives "PPtr<$Texture>"; a null class gives "PPtr<$>".
EngineString FormatScriptReferenceTypeName(ScriptingClassRef klass)
{
    // Built by appending, so a class name of any length is kept whole.
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    EngineString text("PPtr<$");
    text += name != nullptr ? name : "";
    text += ">";
    return text;
}

// For a list the element class is found through its backing array: a list of int has an items
// field of type int[], whose element class is int. Null means the class is not a supported
// collection.
ScriptingClassRef GetScriptCollectionElementClass(ScriptingClassRef collectionClass)
{
    if (collectionClass == nullptr)
        return nullptr;
    ScriptingClassRef arrayClass = collectionClass;
    if (ScriptingClassIsGenericList(collectionClass))
    {
        ScriptingFieldRef items = ScriptingGenericListItemsField(collectionClass);
        if (items == nullptr)
            return nullptr;
        arrayClass = ScriptingClassFromType(ScriptingFieldGetType(items));
    }
    if (GetScriptClassTypeCode(arrayClass) != kScriptTypeSZArray)
        return nullptr;
    return ScriptingClassFromType(ScriptingClassGetElementType(arrayClass));
}

// Derives the collection's shape from the field's own type; the other Init takes the same facts
// from an array command that already holds them.
void ScriptCollectionAccessor::Init(const ScriptInstanceRef& owner, ScriptingFieldRef field)
{
    ScriptingClassRef fieldClass = ScriptingClassFromType(ScriptingFieldGetType(field));
    InitHolder(owner, field, fieldClass, GetScriptClassTypeCode(fieldClass) == kScriptTypeSZArray,
               GetScriptCollectionElementClass(fieldClass));
}

void ScriptCollectionAccessor::Init(const ScriptInstanceRef& owner, const ScriptCommandData& arrayCommand)
{
    InitHolder(owner, arrayCommand.field, arrayCommand.fieldClass, arrayCommand.typeCode == kScriptTypeSZArray,
               arrayCommand.valueClass);
}

// The holder is the object whose memory contains the array reference: the owner itself for an
// array field, the list object for a list field. Get and Set then work on one slot in either case.
void ScriptCollectionAccessor::InitHolder(const ScriptInstanceRef& owner, ScriptingFieldRef field,
                                          ScriptingClassRef fieldClass, bool isArray, ScriptingClassRef elementClass)
{
    m_IsArray = isArray;
    m_ElementClass = elementClass;
    if (m_IsArray)
    {
        m_HolderField = field;
        m_HolderOffset = ScriptingFieldGetOffset(field);
        m_Holder = owner;
        m_HolderClass = owner.instanceClass;
        return;
    }
    m_HolderField = ScriptingGenericListItemsField(fieldClass);
    m_HolderOffset = m_HolderField != nullptr ? ScriptingFieldGetOffset(m_HolderField) : 0;
    // A null list is replaced by a new one here, stored by Set only.
    m_Holder = GetOrCreateFieldObject(field, owner, false);
    // The owner and the list field are kept only for lists, because Set has to store the list
    // object as well as its array.
    m_HolderClass = m_Holder.instanceClass;
    m_ListField = field;
    m_Owner = owner;
    m_OwnerClass = owner.instanceClass;
}

// Returns a default view when there is no holder, no holder field or no array. The view is a
// snapshot, so changes to its array or length reach the field only through Set.
ScriptArrayView ScriptCollectionAccessor::Get() const
{
    ScriptArrayView view;
    if (m_Holder.instance == nullptr || m_HolderField == nullptr)
        return view;
    const char* slot = m_Holder.FieldAddress(m_HolderOffset);
    std::memcpy(&view.array, slot, sizeof(view.array));
    if (view.array == nullptr)
        return view;
    if (m_IsArray)
    {
        view.length = ScriptingArrayLength(view.array);
    }
    else
    {
        // The list's count follows its backing array.
        int32_t size;
        // The count is read from directly behind the items reference, which relies on the list's
        // field layout. It is then held between 0 and the array's length: a count of 5 over an
        // array of 4 gives 4, and a negative count gives 0.
        std::memcpy(&size, slot + sizeof(void*), sizeof(size));
        const int32_t capacity = ScriptingArrayLength(view.array);
        view.length = size < 0 ? 0 : (size > capacity ? capacity : size);
    }
    return view;
}

// For an array field only the reference is stored, as the array carries its own length. A list
// also needs its count and, last, the list object itself written to the owner.
void ScriptCollectionAccessor::Set(const ScriptArrayView& view) const
{
    if (m_Holder.instance == nullptr || m_HolderField == nullptr)
        return;
    char* slot = m_Holder.FieldAddress(m_HolderOffset);
    std::memcpy(slot, &view.array, sizeof(view.array));
    if (m_IsArray || m_Owner.instance == nullptr)
        return;
    // The count goes into the same place Get reads it from, with a negative length stored as 0.
    const int32_t size = view.length < 0 ? 0 : view.length;
    std::memcpy(slot + sizeof(void*), &size, sizeof(size));
    // This is the step that makes a list created in InitHolder visible to the script; for a list
    // that already existed it stores the same reference again.
    std::memcpy(m_Owner.FieldAddress(ScriptingFieldGetOffset(m_ListField)), &m_Holder.instance, sizeof(void*));
}
