#pragma once

// Script data serialization: the serialized fields of a managed script object move
// through each transfer kind as a flat list of fixed-size commands, built once per
// class and kind and cached on the class's MonoScriptCache. This header holds the
// records, the build and run entry points and the per-kind function tables.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct EngineScriptingClasses;
class MonoScriptCache;

// One classification for every kind: the value kinds index both the field and the
// element functions of a kind's table; the last four are structural.
enum ScriptCommandKind : int32_t
{
    kScriptCommandString = 0,
    kScriptCommandBool,
    kScriptCommandChar,
    kScriptCommandSInt8,
    kScriptCommandUInt8,
    kScriptCommandSInt16,
    kScriptCommandUInt16,
    kScriptCommandSInt32,
    kScriptCommandUInt32,
    kScriptCommandSInt64,
    kScriptCommandUInt64,
    kScriptCommandFloat,
    kScriptCommandDouble,
    kScriptCommandVector3f,
    kScriptCommandVector2f,
    kScriptCommandVector4f,
    kScriptCommandRectf,
    kScriptCommandQuaternionf,
    kScriptCommandMatrix4x4f,
    kScriptCommandAABB,
    kScriptCommandColorRGBAf,
    kScriptCommandColorRGBA32,
    kScriptCommandBitField,
    kScriptCommandAnimationCurve,
    kScriptCommandGradient,
    kScriptCommandRectOffset,
    kScriptCommandGUIStyle,
    kScriptCommandPPtr,
    kScriptValueKindCount,
    kScriptCommandNestedClass = kScriptValueKindCount,
    kScriptCommandArray,
    kScriptCommandNestedClassArray,
    kScriptCommandHook,
    kScriptCommandKindCount,
    kScriptCommandNone = -1,
};

// Every value kind, in the order of the enumeration. The GUI style's native value is the
// GUI module's stored-fields record (Runtime/Scripting/Serialization/GUIStyleFields.h).
using ScriptTransferredValueKinds =
    std::integer_sequence<size_t, kScriptCommandString, kScriptCommandBool, kScriptCommandChar, kScriptCommandSInt8,
                          kScriptCommandUInt8, kScriptCommandSInt16, kScriptCommandUInt16, kScriptCommandSInt32,
                          kScriptCommandUInt32, kScriptCommandSInt64, kScriptCommandUInt64, kScriptCommandFloat,
                          kScriptCommandDouble, kScriptCommandVector3f, kScriptCommandVector2f, kScriptCommandVector4f,
                          kScriptCommandRectf, kScriptCommandQuaternionf, kScriptCommandMatrix4x4f, kScriptCommandAABB,
                          kScriptCommandColorRGBAf, kScriptCommandColorRGBA32, kScriptCommandBitField,
                          kScriptCommandAnimationCurve, kScriptCommandGradient, kScriptCommandRectOffset,
                          kScriptCommandGUIStyle, kScriptCommandPPtr>;

// Transfer kind codes; a list key is the kind in the low byte and referencesOnly in the high.
enum ScriptTransferKind : uint8_t
{
    kScriptTransferStreamRead = 1,
    kScriptTransferSwappedRead = 2,
    kScriptTransferStreamWrite = 3,
    kScriptTransferTypeTreeRead = 5,
    kScriptTransferTypeTreeBuild = 6,
    kScriptTransferRemap = 7,
};

struct ScriptCommandListKey
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;

    uint16_t Value() const { return static_cast<uint16_t>(kind | (referencesOnly << 8)); }
    static ScriptCommandListKey ForKind(uint8_t kind)
    {
        return ScriptCommandListKey{kind, static_cast<uint8_t>(kind == kScriptTransferRemap ? 1 : 0)};
    }
};

// Type-tree meta flags of script fields.
constexpr uint32_t kScriptFieldMetaFlags = 0x800;
constexpr uint32_t kScriptBoolMetaFlag = 0x100;
constexpr uint32_t kScriptCharMetaFlag = 0x2000000;

// Deeper than this, class and array fields are cut (cycles through reference types).
constexpr int32_t kScriptSerializationDepthLimit = 8;

struct ScriptCommandData;
struct ScriptCommandContext;
typedef void (*ScriptCommandFunction)(const ScriptCommandData* data, ScriptCommandContext* context);

struct ScriptCommandData
{
    ScriptingFieldRef field = nullptr;
    const char* fieldName = nullptr;
    // Names the field was stored under before (read against a stored layout only).
    static constexpr int kFormerNameCapacity = 3;
    const char* formerNames[kFormerNameCapacity] = {};
    const char* typeName = nullptr;
    ScriptingClassRef fieldClass = nullptr;
    int32_t typeCode = 0;
    int32_t offset = 0; // from the object start, header included
    uint32_t metaFlags = 0;
    ScriptingClassRef valueClass = nullptr; // the field's class, or an array's element class
    int32_t valueTypeCode = 0;
    const char* elementTypeName = nullptr;
    ScriptCommandFunction elementFunction = nullptr;
    int32_t childCount = 0;
    ScriptingMethodRef hookMethod = nullptr;
    uint8_t runsBefore = 0;
    uint8_t runsAfter = 0;
};

struct ScriptCommand
{
    ScriptCommandFunction function = nullptr;
    ScriptCommandData data;
};

struct ScriptCommandList
{
    dynamic_array<ScriptCommand> commands{kMemDynamicArray};
    bool depthLimitReported = false;
};

struct ScriptCommandListCache
{
    static constexpr int32_t kSlotCount = 9;
    struct Slot
    {
        ScriptCommandListKey key;
        dynamic_array<ScriptCommand> commands{kMemDynamicArray};
    };
    int32_t count = 0;
    Slot slots[kSlotCount];
};

// What a list runs over: a managed object (header included) or a struct's raw storage.
struct ScriptInstanceRef
{
    uint8_t isObject = 1;
    void* instance = nullptr;
    ScriptingClassRef instanceClass = nullptr;

    char* FieldAddress(int32_t offset) const
    {
        return static_cast<char*>(instance) + offset - (isObject ? 0 : kScriptingObjectHeaderSize);
    }
};

struct ScriptCommandCursor
{
    const ScriptCommand* begin = nullptr;
    const ScriptCommand* next = nullptr;
    const ScriptCommand* end = nullptr;
    int32_t remaining = 0;
    int32_t count = 0;
};

struct ScriptArrayView
{
    ScriptingArrayRef array = nullptr;
    int32_t length = -1; // -1: the field holds no array or list
};

struct ScriptCommandContext
{
    ScriptInstanceRef target;
    ScriptCommandCursor* cursor = nullptr;
    void* transfer = nullptr; // the kind's transfer functor
    ScriptArrayView* array = nullptr; // element functions only
};

// The command functions of one kind, indexed by ScriptCommandKind. A null entry means
// the kind has nothing for that classification: the field produces no command.
struct ScriptCommandTable
{
    ScriptCommandFunction field[kScriptCommandKindCount];
    ScriptCommandFunction element[kScriptValueKindCount];
    ScriptCommandFunction nestedClassArray;
};

// The table of a transfer kind: each of the six kinds above has its own; a code that names
// no kind gets an empty table (never null).
const ScriptCommandTable& GetScriptCommandTable(uint8_t kind);
extern const ScriptCommandTable kScriptWriteCommands;
extern const ScriptCommandTable kScriptReadCommands;
extern const ScriptCommandTable kScriptSwappedReadCommands;
extern const ScriptCommandTable kScriptTypeTreeCommands;
extern const ScriptCommandTable kScriptTypeTreeReadCommands;
extern const ScriptCommandTable kScriptRemapCommands;

struct ScriptCommandBuildContext
{
    ScriptingClassRef declaringClass = nullptr;
    ScriptingClassRef instanceClass = nullptr;
    const EngineScriptingClasses* engineClasses = nullptr;
    int32_t depth = 0;
    ScriptCommandListKey key;
};

// ---- Building -----------------------------------------------------------------------------

// The cached list of the class for the key, building and publishing the cache on first
// use; null without a cache (or for a key the cache does not keep).
const dynamic_array<ScriptCommand>* GetScriptCommandList(MonoScriptCache* scriptCache, ScriptCommandListKey key,
                                                         bool& depthLimitReported);
ScriptCommandListCache* BuildScriptCommandListCache(ScriptingClassRef klass, bool& depthLimitReported);
const dynamic_array<ScriptCommand>* FindScriptCommandList(const ScriptCommandListCache* cache, ScriptCommandListKey key);
void DestroyScriptCommandListCache(ScriptCommandListCache* cache);
// MonoScriptCache frees its lists through this (installed by the player).
void ReleaseScriptCommandLists(void* lists);
void BuildScriptCommands(const ScriptCommandBuildContext& context, ScriptCommandList& list, bool isBaseClassLevel);

// ---- Running ------------------------------------------------------------------------------

void RunScriptCommands(const dynamic_array<ScriptCommand>& commands, void* transfer, const ScriptInstanceRef& target);
void RunChildCommands(ScriptCommandCursor& cursor, void* transfer, const ScriptInstanceRef& target);
// Runs a Hook command's callback on the target (a managed exception is logged).
void InvokeScriptSerializationHook(const ScriptCommandData& data, const ScriptInstanceRef& target);
// Runs the managed style's after-load hook ("InternalOnAfterDeserialize": its font and state
// wrappers taken from the native record just read) on a style wrapper; nothing for null or
// without the GUI module. A managed exception is logged.
void InvokeGUIStyleAfterLoad(ScriptingObjectRef style);
// Takes the children that follow the running command out of the parent's cursor.
ScriptCommandCursor TakeChildCommands(ScriptCommandCursor& parent, int32_t childCount);

// The managed wrapper of the object a reference just read names, or null (ID 0, no such
// object, a script component without instance). On the loading thread (transfer flag
// kTransferOnLoadingThread) the instance-ID map is searched under its lock.
ScriptingObjectRef ResolveScriptingObjectForRead(int32_t instanceID, int32_t transferFlags);
// The same, kept only when the wrapper's class derives from `expectedClass`: data may be
// damaged or written for another layout, and a typed field must never hold a wrapper of
// another type.
ScriptingObjectRef ResolveTypedScriptingObjectForRead(int32_t instanceID, int32_t transferFlags,
                                                      ScriptingClassRef expectedClass);

ScriptInstanceRef GetNestedInstance(const ScriptCommandData& data, const ScriptInstanceRef& parent);
ScriptInstanceRef GetOrCreateFieldObject(ScriptingFieldRef field, const ScriptInstanceRef& parent, bool store);

// Commands every reading kind shares: the Array command (the field's array or list is
// handed to the element function and stored back when it produced one) and the hooks,
// of which reading runs only the after-deserialize one.
void ReadScriptArrayField(const ScriptCommandData* data, ScriptCommandContext* context);
void RunScriptReadHook(const ScriptCommandData* data, ScriptCommandContext* context);

// Keeps the view's array when it already has `count` elements, else puts a new array of
// exactly `count` elements into the view (the field is stored by the array command).
void EnsureScriptArrayLength(ScriptArrayView& view, ScriptingClassRef elementClass, int32_t count);

// Walks the elements of a managed array for a nested-class array command.
class ScriptArrayElementIterator
{
public:
    void Init(const ScriptArrayView& view, ScriptingClassRef elementClass, const ScriptCommandCursor& children);
    // The target of element `index`; a null element of a reference type is replaced by a
    // new default-constructed object stored into the array. Rewinds the children.
    ScriptInstanceRef Select(int32_t index);
    ScriptCommandCursor& Children() { return m_Children; }

private:
    ScriptArrayView m_View;
    ScriptingClassRef m_ElementClass = nullptr;
    bool m_IsValueType = false;
    int32_t m_ElementSize = 0;
    ScriptCommandCursor m_Children;
};

// The entry of every kind: runs the class's list (cached, or built for this call) over
// the managed instance.
void TransferScriptInstanceOfKind(uint8_t kind, void* transfer, ScriptingObjectRef instance, ScriptingClassRef klass,
                                  MonoScriptCache* scriptCache);
