/*
 * Turns a managed class into a flat list of commands and runs that list over an instance.
 * TransferScriptInstanceOfKind is the way in: it takes the list from the class's cache, or builds
 * one for the call when the cache has none to give. Building recurses through base classes and
 * nested types and puts each nested type's commands directly behind the command that owns them,
 * with their number in childCount. Running relies on exactly that layout: one cursor moves
 * forward, and a command that owns children takes them out of it before the next command runs.
 * Cached lists are shared between threads, so they are not changed once published.
 */
#include "Runtime/Scripting/Serialization/ScriptCommands.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"

namespace
{
// The kinds whose lists a cache keeps, in slot order; the byte-swapped read builds per call.
constexpr uint8_t kCachedKinds[] = {kScriptTransferStreamRead, kScriptTransferStreamWrite, kScriptTransferTypeTreeBuild,
                                    kScriptTransferRemap, kScriptTransferTypeTreeRead};

// Keys that name no kind: every entry null, so their lists stay empty.
const ScriptCommandTable kNoCommands = {};

// Gives an empty string for a null class or a null name, so the type names stored in commands are
// never null pointers.
const char* TypeNameOf(ScriptingClassRef klass)
{
    const char* name = klass != nullptr ? ScriptingClassGetName(klass) : nullptr;
    return name != nullptr ? name : "";
}

// Fills the part that every field command shares. The value class and type code start as the
// field's own; AddArrayFieldCommand overwrites both with those of the element. The child count,
// element function and hook members keep their defaults until a caller sets them.
ScriptCommandData MakeCommandData(const ScriptFieldRecord& record)
{
    ScriptCommandData data;
    data.field = record.field;
    data.fieldName = record.fieldName;
    if (record.engineClasses != nullptr)
        ScriptingFieldGetFormerNames(record.field, record.engineClasses->formerlySerializedAsAttribute,
                                     data.formerNames, ScriptCommandData::kFormerNameCapacity);
    data.typeName = TypeNameOf(record.fieldClass);
    data.fieldClass = record.fieldClass;
    data.typeCode = record.typeCode;
    data.offset = ScriptingFieldGetOffset(record.field);
    data.metaFlags = record.metaFlags;
    data.valueClass = record.fieldClass;
    data.valueTypeCode = record.typeCode;
    return data;
}

// Order of appending is order of execution, so an owning command has to be appended before its
// children.
void Append(ScriptCommandList& list, ScriptCommandFunction function, const ScriptCommandData& data)
{
    ScriptCommand command;
    command.function = function;
    command.data = data;
    list.commands.push_back(command);
}

// Copies the children by value, so the temporary list they were built in can go away afterwards.
void AppendChildren(ScriptCommandList& list, const ScriptCommandList& children)
{
    for (const ScriptCommand& child : children.commands)
        list.commands.push_back(child);
}

// Adds nothing when the kind's table has no hook function or when the class does not implement the
// callback interface. Otherwise the interface method is resolved to the class's own implementation
// now, at build time, so running the list needs no lookup.
void AddSerializationHookCommand(ScriptingMethodRef interfaceMethod, ScriptingClassRef klass,
                                 const ScriptCommandBuildContext& context, ScriptCommandList& list, bool runsAfter)
{
    const EngineScriptingClasses& engine = *context.engineClasses;
    const ScriptCommandFunction function = GetScriptCommandTable(context.key.kind).field[kScriptCommandHook];
    if (function == nullptr || interfaceMethod == nullptr || engine.iSerializationCallbackReceiver == nullptr ||
        !ScriptingClassIsSubclassOf(klass, engine.iSerializationCallbackReceiver))
        return;
    // The override the class's objects run, asked of an object made without a constructor.
    ScriptingObjectRef probe = ScriptingObjectNew(klass);
    // The probe serves only this lookup; it is neither constructed nor stored in the command.
    ScriptingMethodRef method = probe != nullptr ? ScriptingObjectGetVirtualMethod(probe, interfaceMethod) : nullptr;
    if (method == nullptr)
        return;
    ScriptCommandData data;
    data.hookMethod = method;
    data.runsBefore = runsAfter ? 0 : 1;
    data.runsAfter = runsAfter ? 1 : 0;
    Append(list, function, data);
}

// Emits the array command followed by the commands of one element. That single set of children is
// run again for each element, which is why the list does not depend on the array's length. The
// data is taken by value because it is completed here.
void AddNestedArrayCommand(const ScriptFieldRecord& elementRecord, ScriptCommandData arrayData,
                           const ScriptCommandBuildContext& context, ScriptCommandList& list)
{
    const ScriptCommandFunction function = GetScriptCommandTable(context.key.kind).nestedClassArray;
    if (function == nullptr || !IsSerializableScriptClass(elementRecord.elementClass))
        return;
    // The element class becomes both declaring and instance class. Its depth was already raised by
    // AddArrayFieldCommand, so it is taken over as it is and not raised a second time.
    ScriptCommandBuildContext childContext = context;
    childContext.declaringClass = childContext.instanceClass = elementRecord.elementClass;
    childContext.depth = elementRecord.depth;
    // Each such array starts its own depth report and keeps it.
    ScriptCommandList children;
    BuildScriptCommands(childContext, children, false);
    // A references-only list drops an array whose elements lead to no command. In other lists the
    // array command stays even with zero children.
    if (context.key.referencesOnly && children.commands.empty())
        return;
    arrayData.elementFunction = function;
    arrayData.childCount = static_cast<int32_t>(children.commands.size());
    arrayData.elementTypeName = TypeNameOf(elementRecord.elementClass);
    Append(list, GetScriptCommandTable(context.key.kind).field[kScriptCommandArray], arrayData);
    AppendChildren(list, children);
}

// Handles arrays and lists alike by looking at the element class. Elements of a value kind need
// one command carrying an element function; elements that are serializable classes or structs go
// to AddNestedArrayCommand. Elements of any other type code produce nothing.
void AddArrayFieldCommand(const ScriptFieldRecord& record, const ScriptCommandBuildContext& context,
                          ScriptCommandList& list)
{
    const ScriptCommandTable& table = GetScriptCommandTable(context.key.kind);
    if (table.field[kScriptCommandArray] == nullptr)
        return;
    // A copy, so that the element members and the raised depth do not leak into the record of the
    // field itself, from which the command data is made.
    ScriptFieldRecord element = record;
    element.elementClass = GetScriptCollectionElementClass(record.fieldClass);
    if (element.elementClass == nullptr)
        return;
    element.elementTypeCode = GetScriptClassTypeCode(element.elementClass);
    element.depth = record.depth + 1;

    ScriptCommandData data = MakeCommandData(record);
    data.valueClass = element.elementClass;
    data.valueTypeCode = element.elementTypeCode;
    bool holdsReferences = false;
    const ScriptCommandKind kind = ClassifyScriptType(element.elementClass, element.elementTypeCode, *context.engineClasses,
                                                      record.field, data.metaFlags, holdsReferences);
    if (kind != kScriptCommandNone)
    {
        // For the remap kind, an array of plain integers ends here: its elements hold no
        // references, so there is nothing to remap.
        if (table.element[kind] == nullptr || (context.key.referencesOnly && !holdsReferences))
            return;
        data.elementFunction = table.element[kind];
        Append(list, table.field[kScriptCommandArray], data);
        return;
    }
    if (element.elementTypeCode == kScriptTypeValueType || element.elementTypeCode == kScriptTypeClass)
        AddNestedArrayCommand(element, data, context, list);
}

// Sorts a field into one of three cases: collection, value kind or nested class. A field that fits
// none of them is left out of the list without a message.
void AddFieldCommand(const ScriptFieldRecord& record, const ScriptCommandBuildContext& context, ScriptCommandList& list)
{
    if (IsScriptArrayOrList(record.fieldClass))
    {
        AddArrayFieldCommand(record, context, list);
        return;
    }
    const ScriptCommandTable& table = GetScriptCommandTable(context.key.kind);
    // Kept as it was before classification, because the nested command further down starts from
    // this copy and not from the one handed to ClassifyScriptType.
    const ScriptCommandData plain = MakeCommandData(record);
    ScriptCommandData data = plain;
    bool holdsReferences = false;
    const ScriptCommandKind kind = ClassifyScriptType(record.fieldClass, record.typeCode, *context.engineClasses,
                                                      record.field, data.metaFlags, holdsReferences);
    if (kind != kScriptCommandNone)
    {
        if (table.field[kind] != nullptr && !(context.key.referencesOnly && !holdsReferences))
            Append(list, table.field[kind], data);
        // A classified type never falls through to the nested-class case, even when the kind has
        // no function for it or the references-only filter has dropped it.
        return;
    }
    if ((record.typeCode != kScriptTypeValueType && record.typeCode != kScriptTypeClass) ||
        !IsSerializableScriptClass(record.fieldClass) || table.field[kScriptCommandNestedClass] == nullptr)
        return;
    ScriptCommandBuildContext childContext = context;
    childContext.declaringClass = childContext.instanceClass = record.fieldClass;
    childContext.depth = record.depth + 1;
    ScriptCommandList children;
    // The report flag goes into the child list and comes back out, so fields of the same list that
    // are visited later know the depth limit has been reported. Arrays of nested classes do not
    // share it.
    children.depthLimitReported = list.depthLimitReported;
    BuildScriptCommands(childContext, children, false);
    list.depthLimitReported = list.depthLimitReported || children.depthLimitReported;
    if (context.key.referencesOnly && children.commands.empty())
        return;
    ScriptCommandData nested = plain;
    // Counts all descendants, not just direct members. A class with an int and a struct of two
    // floats gives 4 when each has a command: the int, the struct and its two floats. The struct's
    // own command then has a childCount of 2.
    nested.childCount = static_cast<int32_t>(children.commands.size());
    Append(list, table.field[kScriptCommandNestedClass], nested);
    AppendChildren(list, children);
}

// The engine base classes at which the walk up the hierarchy ends; their own fields are not
// collected through a derived class.
bool IsStopClass(ScriptingClassRef klass, const EngineScriptingClasses& engine)
{
    return klass == engine.monoBehaviour || klass == engine.scriptableObject || klass == engine.object;
}
} // namespace

const ScriptCommandTable& GetScriptCommandTable(uint8_t kind)
{
    switch (kind)
    {
    case kScriptTransferStreamRead: return kScriptReadCommands;
    case kScriptTransferSwappedRead: return kScriptSwappedReadCommands;
    case kScriptTransferStreamWrite: return kScriptWriteCommands;
    case kScriptTransferTypeTreeBuild: return kScriptTypeTreeCommands;
    case kScriptTransferTypeTreeRead: return kScriptTypeTreeReadCommands;
    case kScriptTransferRemap: return kScriptRemapCommands;
    default: return kNoCommands;
    }
}

// Appends in a fixed order: before-serialize hook, fields of the base classes from the topmost
// down, own fields, after-deserialize hook. The stored layout follows this order, so reading and
// writing must both be built here. Depth grows by one with each nested type, which is what allows
// cycles through reference types to be cut.
void BuildScriptCommands(const ScriptCommandBuildContext& context, ScriptCommandList& list, bool isBaseClassLevel)
{
    const EngineScriptingClasses& engine = *context.engineClasses;
    if (!isBaseClassLevel)
        AddSerializationHookCommand(engine.onBeforeSerialize, context.declaringClass, context, list, false);

    ScriptingClassRef parent = ScriptingClassGetParent(context.declaringClass);
    if (parent != nullptr && !IsStopClass(parent, engine))
    {
        // Only the declaring class changes; instance class, depth and key stay, since inherited
        // fields belong to the same object. With C deriving from B and B from MonoBehaviour, B's
        // fields come first, then C's. The base-level flag keeps the hooks from being added once
        // per ancestor.
        ScriptCommandBuildContext baseContext = context;
        baseContext.declaringClass = parent;
        BuildScriptCommands(baseContext, list, true);
    }

    std::vector<ScriptingFieldRef> fields;
    ScriptingClassGetFields(context.declaringClass, fields);
    for (ScriptingFieldRef field : fields)
    {
        ScriptFieldRecord record = MakeScriptFieldRecord(field, context);
        if (IsSerializedScriptField(record, list))
            AddFieldCommand(record, context, list);
    }

    if (!isBaseClassLevel)
        AddSerializationHookCommand(engine.onAfterDeserialize, context.declaringClass, context, list, true);
}

// Builds the lists of all cached kinds at once and hands ownership to the caller. The report flag
// passes from one kind to the next, so a depth limit reported for the first kind counts as
// reported for the others.
ScriptCommandListCache* BuildScriptCommandListCache(ScriptingClassRef klass, bool& depthLimitReported)
{
    ScriptCommandListCache* cache = new ScriptCommandListCache();
    const EngineScriptingClasses& engine = GetEngineScriptingClasses();
    for (uint8_t kind : kCachedKinds)
    {
        ScriptCommandBuildContext context;
        context.declaringClass = context.instanceClass = klass;
        context.engineClasses = &engine;
        context.key = ScriptCommandListKey::ForKind(kind);
        ScriptCommandList list;
        list.depthLimitReported = depthLimitReported;
        BuildScriptCommands(context, list, false);
        // The five cached kinds fill slots 0 to 4 of the nine. Only slots below count are
        // searched, so the rest may stay empty.
        ScriptCommandListCache::Slot& slot = cache->slots[cache->count++];
        slot.key = context.key;
        slot.commands = list.commands;
        depthLimitReported = depthLimitReported || list.depthLimitReported;
    }
    return cache;
}

// Compares the whole key, not just the kind. Remap is built with referencesOnly set, so its value
// is 7 + 256 = 263, and a key of kind 7 without that flag finds nothing. The result points into
// the cache and is valid only as long as the cache is.
const dynamic_array<ScriptCommand>* FindScriptCommandList(const ScriptCommandListCache* cache, ScriptCommandListKey key)
{
    if (cache == nullptr)
        return nullptr;
    for (int32_t i = 0; i < cache->count; ++i)
    {
        if (cache->slots[i].key.Value() == key.Value())
            return &cache->slots[i].commands;
    }
    return nullptr;
}

void DestroyScriptCommandListCache(ScriptCommandListCache* cache)
{
    delete cache;
}

// Casts back to the real type before deleting, because the slots own arrays whose destructors have
// to run.
void ReleaseScriptCommandLists(void* lists)
{
    DestroyScriptCommandListCache(static_cast<ScriptCommandListCache*>(lists));
}

// Returns null for a missing script cache and for a key without a slot, such as the byte-swapped
// read; the caller then has to build its own list.
const dynamic_array<ScriptCommand>* GetScriptCommandList(MonoScriptCache* scriptCache, ScriptCommandListKey key,
                                                         bool& depthLimitReported)
{
    if (scriptCache == nullptr)
        return nullptr;
    // No lock: each racing thread builds a whole cache and one compare-and-swap wins.
    while (scriptCache->GetCommandLists() == nullptr)
    {
        ScriptCommandListCache* cache = BuildScriptCommandListCache(scriptCache->GetClass(), depthLimitReported);
        if (scriptCache->PublishCommandLists(cache))
            break;
        // A cache that lost the race was never visible to another thread, so it can be deleted at
        // once. The loop condition then looks again and finds the winner's lists.
        DestroyScriptCommandListCache(cache);
    }
    return FindScriptCommandList(static_cast<const ScriptCommandListCache*>(scriptCache->GetCommandLists()), key);
}

// ---- Running ------------------------------------------------------------------------------

void RunChildCommands(ScriptCommandCursor& cursor, void* transfer, const ScriptInstanceRef& target)
{
    // One context serves the whole run; command functions reach the remaining commands through its
    // cursor.
    ScriptCommandContext context;
    context.target = target;
    context.cursor = &cursor;
    context.transfer = transfer;
    while (cursor.next != cursor.end)
    {
        // The cursor moves on before the call, so an owning command finds its first child at next.
        // The function may move it further, which is why the loop reads the cursor afresh on every
        // pass.
        const ScriptCommand* command = cursor.next++;
        cursor.remaining = static_cast<int32_t>(cursor.end - cursor.next);
        command->function(&command->data, &context);
    }
}

// The list is only read, so several threads can run the same cached list, each with its own
// cursor. An empty list runs nothing.
void RunScriptCommands(const dynamic_array<ScriptCommand>& commands, void* transfer, const ScriptInstanceRef& target)
{
    ScriptCommandCursor cursor;
    cursor.begin = cursor.next = commands.data();
    cursor.end = commands.data() + commands.size();
    cursor.count = cursor.remaining = static_cast<int32_t>(commands.size());
    RunChildCommands(cursor, transfer, target);
}

// Must be called by a command that owns children, or the parent's loop would run them against the
// wrong target.
ScriptCommandCursor TakeChildCommands(ScriptCommandCursor& parent, int32_t childCount)
{
    ScriptCommandCursor children;
    const int32_t available = static_cast<int32_t>(parent.end - parent.next);
    // Limits the count to what is left. With next at 3 of 10 commands, a childCount of 4 gives
    // commands 3 to 6 and leaves the parent at 7 with 3 remaining; a childCount of 20 gives 7
    // commands, and a negative one gives none.
    const int32_t count = childCount < 0 ? 0 : (childCount > available ? available : childCount);
    children.begin = children.next = parent.next;
    children.end = parent.next + count;
    children.count = children.remaining = count;
    parent.next += count;
    parent.remaining = static_cast<int32_t>(parent.end - parent.next);
    return children;
}

// Does not look at runsBefore or runsAfter, so the calling command function has to decide whether
// the hook belongs to its transfer.
void InvokeScriptSerializationHook(const ScriptCommandData& data, const ScriptInstanceRef& target)
{
    if (data.hookMethod == nullptr || target.instance == nullptr)
        return;
    // A struct's callback runs on its storage inside the owner, never on a boxed copy.
    ScriptingInvocationNoArgs invocation(data.hookMethod);
    invocation.target = static_cast<ScriptingObjectRef>(target.instance);
    invocation.Invoke(nullptr);
}

void InvokeGUIStyleAfterLoad(ScriptingObjectRef style)
{
    IIMGUI* gui = GetIIMGUI();
    ScriptingClassRef styleClass = gui != nullptr ? gui->GetGUIStyleClass() : nullptr;
    if (style == nullptr || styleClass == nullptr)
        return;
    // Looked up by name on each call, starting from the class the GUI module supplies and not from
    // the object's own class.
    ScriptingMethodRef hook = FindScriptingMethodInHierarchy(styleClass, "InternalOnAfterDeserialize",
                                                             kScriptingSearchInstanceOnly | kScriptingSearchParameterlessOnly);
    if (hook == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(hook);
    invocation.target = style;
    invocation.Invoke(nullptr);
}

// Returns the object held by a reference field, or a newly constructed one when the field is null.
// The class in the result is the field's declared type, even if the object is of a derived class.
// A null parent gives a null instance.
ScriptInstanceRef GetOrCreateFieldObject(ScriptingFieldRef field, const ScriptInstanceRef& parent, bool store)
{
    ScriptInstanceRef result;
    if (parent.instance == nullptr)
        return result;
    char* slot = parent.FieldAddress(ScriptingFieldGetOffset(field));
    ScriptingObjectRef object;
    std::memcpy(&object, slot, sizeof(object));
    ScriptingClassRef klass = ScriptingClassFromType(ScriptingFieldGetType(field));
    if (object == nullptr)
    {
        object = ScriptingObjectNew(klass);
        ScriptingObjectConstructAndLog(object);
        // Without storing, the parent's field stays null and the new object is reachable only
        // through the result.
        if (store)
            std::memcpy(slot, &object, sizeof(object));
    }
    result.instance = object;
    result.instanceClass = klass;
    return result;
}

// Finds what a nested class command's children run over: the object in the field for a class, or
// the storage inside the parent for a struct.
ScriptInstanceRef GetNestedInstance(const ScriptCommandData& data, const ScriptInstanceRef& parent)
{
    const bool valueType = data.valueTypeCode == kScriptTypeValueType;
    if (parent.instance == nullptr)
    {
        ScriptInstanceRef result;
        result.instanceClass = data.fieldClass;
        // With no parent there is no field to read or fill. A class gets an object whose
        // constructor is not run, while a struct keeps a null instance and only its class is set.
        if (!valueType)
            result.instance = ScriptingObjectNew(data.fieldClass);
        return result;
    }
    if (!valueType)
        return GetOrCreateFieldObject(data.field, parent, true);
    ScriptInstanceRef result;
    // Marks raw storage without an object header. Field offsets still include the 16 header bytes,
    // and FieldAddress subtracts them: for a struct at offset 24 of an object, its field at offset
    // 20 lies at 24 + 20 - 16 = 28 from the object's start.
    result.isObject = 0;
    result.instance = parent.FieldAddress(data.offset);
    result.instanceClass = data.fieldClass;
    return result;
}

// Copies the children's cursor, so rewinding it for each element leaves the caller's cursor alone.
// The element size comes from the array's own class; the pointer size stands in when there is no
// array.
void ScriptArrayElementIterator::Init(const ScriptArrayView& view, ScriptingClassRef elementClass,
                                      const ScriptCommandCursor& children)
{
    m_View = view;
    m_ElementClass = elementClass;
    m_IsValueType = ScriptingClassIsValueType(elementClass);
    m_ElementSize = view.array != nullptr ? ScriptingClassGetArrayElementSizeField(ScriptingObjectGetClass(view.array))
                                          : static_cast<int32_t>(sizeof(void*));
    m_Children = children;
}

ScriptInstanceRef ScriptArrayElementIterator::Select(int32_t index)
{
    // Each element runs the same commands, so the cursor has to return to the first child;
    // otherwise every element after the first would find it used up.
    m_Children.next = m_Children.begin;
    m_Children.remaining = m_Children.count;
    ScriptInstanceRef target;
    target.instanceClass = m_ElementClass;
    void* address = ScriptingArrayElementPtr(m_View.array, index, m_ElementSize);
    if (m_IsValueType)
    {
        // A struct element is transferred in place within the array, so nothing has to be stored
        // back afterwards.
        target.isObject = 0;
        target.instance = address;
        return target;
    }
    ScriptingObjectRef element = ScriptingArrayGetElement(m_View.array, index);
    if (element == nullptr)
    {
        element = ScriptingObjectNew(m_ElementClass);
        ScriptingObjectConstructAndLog(element);
        ScriptingArraySetElement(m_View.array, index, element);
    }
    target.instance = element;
    return target;
}

void TransferScriptInstanceOfKind(uint8_t kind, void* transfer, ScriptingObjectRef instance, ScriptingClassRef klass,
                                  MonoScriptCache* scriptCache)
{
    if (instance == nullptr || klass == nullptr)
        return;
    const ScriptCommandListKey key = ScriptCommandListKey::ForKind(kind);
    bool depthLimitReported = false;
    // The byte-swapped read skips the cache lookup. Its key has no slot, so asking would at most
    // build the five other lists and still return null.
    const dynamic_array<ScriptCommand>* commands =
        kind == kScriptTransferSwappedRead ? nullptr : GetScriptCommandList(scriptCache, key, depthLimitReported);
    ScriptInstanceRef target;
    target.instance = instance;
    target.instanceClass = klass;
    if (commands != nullptr)
    {
        RunScriptCommands(*commands, transfer, target);
        return;
    }
    ScriptCommandBuildContext context;
    context.declaringClass = context.instanceClass = klass;
    context.engineClasses = &GetEngineScriptingClasses();
    context.key = key;
    // Has to live until the run ends, because each command function receives a pointer into it.
    ScriptCommandList list;
    BuildScriptCommands(context, list, false);
    RunScriptCommands(list.commands, transfer, target);
}
