#pragma once

// Which fields of a script class are serialized, and how each field type is classified
// into a command kind; the same rules for every transfer kind.

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"

struct ScriptCommandList;

// ECMA-335 element-type codes the rules look at.
enum ScriptTypeCode : int32_t
{
    kScriptTypeBoolean = 2,
    kScriptTypeChar = 3,
    kScriptTypeI1 = 4,
    kScriptTypeU1 = 5,
    kScriptTypeI2 = 6,
    kScriptTypeU2 = 7,
    kScriptTypeI4 = 8,
    kScriptTypeU4 = 9,
    kScriptTypeI8 = 10,
    kScriptTypeU8 = 11,
    kScriptTypeR4 = 12,
    kScriptTypeR8 = 13,
    kScriptTypeString = 14,
    kScriptTypeValueType = 17,
    kScriptTypeClass = 18,
    kScriptTypeGenericInstance = 21,
    kScriptTypeSZArray = 29,
};

// One field under consideration.
struct ScriptFieldRecord
{
    ScriptingFieldRef field = nullptr;
    ScriptingClassRef fieldClass = nullptr;
    ScriptingTypeRef fieldType = nullptr;
    int32_t typeCode = 0;
    int32_t fieldFlags = 0;
    const char* fieldName = nullptr;
    ScriptCommandListKey key;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const EngineScriptingClasses* engineClasses = nullptr;
    ScriptingClassRef declaringClass = nullptr;
    // Element records of array and list fields only.
    ScriptingClassRef elementClass = nullptr;
    int32_t elementTypeCode = 0;
};

ScriptFieldRecord MakeScriptFieldRecord(ScriptingFieldRef field, const ScriptCommandBuildContext& context);

// The field rules in order; may log the depth-limit message once per list.
bool IsSerializedScriptField(ScriptFieldRecord& record, ScriptCommandList& list);
bool IsScriptArrayOrList(ScriptingClassRef klass);
// The element-type code of a class's type (0 for none).
int32_t GetScriptClassTypeCode(ScriptingClassRef klass);
// Serializable bit, neither abstract nor an interface, not of the core library, and of
// an assembly the scripting manager loaded.
bool IsSerializableScriptClass(ScriptingClassRef klass);

// Classifies a type (a field's, or an array's element type): the command kind or
// kScriptCommandNone. ORs the bool and char meta flags into metaFlags, sets
// holdsReferences for engine references and GUI styles. An enum over another type
// than int or byte logs "Unsupported enum type ..." for `field` and gives none.
ScriptCommandKind ClassifyScriptType(ScriptingClassRef klass, int32_t typeCode, const EngineScriptingClasses& engine,
                                     ScriptingFieldRef field, uint32_t& metaFlags, bool& holdsReferences);

// "Serialization depth limit exceeded at '...'. ..." for the declaring class.
EngineString FormatScriptDepthLimitError(ScriptingClassRef declaringClass);

// "PPtr<$Name>" of a referenced class, whatever the length of its name.
EngineString FormatScriptReferenceTypeName(ScriptingClassRef klass);

// How an array or List<T> field is reached.
class ScriptCollectionAccessor
{
public:
    void Init(const ScriptInstanceRef& owner, ScriptingFieldRef field);
    // The same from a built array command, whose data already names the element class.
    void Init(const ScriptInstanceRef& owner, const ScriptCommandData& arrayCommand);
    // {array, length}: {null, -1} when nothing is held (or the owner is null).
    ScriptArrayView Get() const;
    void Set(const ScriptArrayView& view) const;
    ScriptingClassRef ElementClass() const { return m_ElementClass; }
    bool IsArray() const { return m_IsArray; }

private:
    void InitHolder(const ScriptInstanceRef& owner, ScriptingFieldRef field, ScriptingClassRef fieldClass, bool isArray,
                    ScriptingClassRef elementClass);

    ScriptingFieldRef m_HolderField = nullptr;
    int32_t m_HolderOffset = 0;
    ScriptInstanceRef m_Holder;
    ScriptingClassRef m_HolderClass = nullptr;
    ScriptingClassRef m_ElementClass = nullptr;
    bool m_IsArray = false;
    ScriptingFieldRef m_ListField = nullptr;
    ScriptInstanceRef m_Owner;
    ScriptingClassRef m_OwnerClass = nullptr;
};

// The element class of an array or List<T> class (null for anything else).
ScriptingClassRef GetScriptCollectionElementClass(ScriptingClassRef collectionClass);
