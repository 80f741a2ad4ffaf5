// The reference-remapping kind of script data: every reference a script object holds to
// an engine object goes to the transfer's functor as an instance ID with the meta flags
// in force. Under write-back (cloning) the answers become the new references; either
// way a field is re-resolved from its ID, so a wrapper whose object is gone reads null.
// The lists hold only what can hold references: engine references and GUI styles.

#include <cstring>

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/ScriptStaging.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

namespace
{
PPtrRemapTransfer& RemapperOf(ScriptCommandContext* context)
{
    return *static_cast<PPtrRemapTransfer*>(context->transfer);
}

// Pushes the flags of a field for the calls below it (none pushed for 0).
class ScopedMetaFlags
{
public:
    ScopedMetaFlags(PPtrRemapTransfer& transfer, uint32_t flags) : m_Transfer(transfer), m_Pushed(flags != 0)
    {
        if (m_Pushed)
            m_Transfer.PushMetaFlags(flags);
    }
    ~ScopedMetaFlags()
    {
        if (m_Pushed)
            m_Transfer.PopMetaFlags();
    }
    ScopedMetaFlags(const ScopedMetaFlags&) = delete;
    ScopedMetaFlags& operator=(const ScopedMetaFlags&) = delete;

private:
    PPtrRemapTransfer& m_Transfer;
    bool m_Pushed;
};

void RemapID(PPtrRemapTransfer& transfer, int32_t& instanceID)
{
    const int32_t answer = transfer.GetFunctor()->GenerateInstanceID(instanceID, transfer.GetCurrentMetaFlags());
    if (transfer.IsWritingBack())
        instanceID = answer;
}

void RemapReferenceField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    PPtrRemapTransfer& transfer = RemapperOf(context);
    char* address = context->target.instance != nullptr ? context->target.FieldAddress(data->offset) : nullptr;
    ScriptingObjectRef wrapper = nullptr;
    if (address != nullptr)
        std::memcpy(&wrapper, address, sizeof(wrapper));
    int32_t instanceID = ScriptingObjectGetInstanceID(wrapper);
    {
        ScopedMetaFlags flags(transfer, data->metaFlags);
        RemapID(transfer, instanceID);
    }
    if (address == nullptr)
        return;
    wrapper = ResolveTypedScriptingObjectForRead(instanceID, transfer.GetFlags(), data->fieldClass);
    std::memcpy(address, &wrapper, sizeof(wrapper));
}

void RemapReferenceElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    PPtrRemapTransfer& transfer = RemapperOf(context);
    StagingVector<ScriptStagedReference> staging;
    CopyScriptArrayToStaging<kScriptCommandPPtr>(staging, *context->array);
    {
        ScopedMetaFlags flags(transfer, data->metaFlags);
        for (ScriptStagedReference& element : staging)
            RemapID(transfer, element.instanceID);
    }
    CopyStagingToScriptArray<kScriptCommandPPtr>(staging, *context->array, data->valueClass, transfer.GetFlags());
}

// A style's nine references (the eight backgrounds, then the font) through the functor.
void RemapStyleReferences(PPtrRemapTransfer& transfer, IMGUI::GUIStyleFields& style)
{
    style.ForEachReference([&transfer](int32_t& instanceID) { RemapID(transfer, instanceID); });
}

// The field's style is read into its native value, remapped and put back, then its
// after-load hook runs (the wrappers of its font and states follow the new references).
void RemapStyleField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    PPtrRemapTransfer& transfer = RemapperOf(context);
    IMGUI::GUIStyleFields style;
    ScriptingObjectRef wrapper = nullptr;
    char* address = context->target.instance != nullptr ? context->target.FieldAddress(data->offset) : nullptr;
    if (address != nullptr)
    {
        std::memcpy(&wrapper, address, sizeof(wrapper));
        ManagedToNative(data->fieldClass, &wrapper, style);
        std::memcpy(address, &wrapper, sizeof(wrapper));
    }
    {
        ScopedMetaFlags flags(transfer, data->metaFlags);
        RemapStyleReferences(transfer, style);
    }
    if (address == nullptr)
        return;
    NativeToManaged(data->fieldClass, style, &wrapper);
    InvokeGUIStyleAfterLoad(wrapper);
}

void RemapStyleElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    PPtrRemapTransfer& transfer = RemapperOf(context);
    StagingVector<IMGUI::GUIStyleFields> staging;
    CopyScriptArrayToStaging<kScriptCommandGUIStyle>(staging, *context->array);
    {
        ScopedMetaFlags flags(transfer, data->metaFlags);
        for (IMGUI::GUIStyleFields& style : staging)
            RemapStyleReferences(transfer, style);
    }
    CopyStagingToScriptArray<kScriptCommandGUIStyle>(staging, *context->array, data->valueClass, transfer.GetFlags());
}

void RemapArray(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptCollectionAccessor accessor;
    accessor.Init(context->target, *data);
    ScriptArrayView view;
    if (context->target.instance != nullptr)
        view = accessor.Get();
    if (view.length == -1)
    {
        // Nothing held: an empty array stands in, stored only under write-back.
        view.array = ScriptingArrayNew(data->valueClass, 0, 0);
        view.length = 0;
    }
    ScriptCommandContext elements = *context;
    elements.array = &view;
    data->elementFunction(data, &elements);
    if (RemapperOf(context).IsWritingBack() && context->target.instance != nullptr)
        accessor.Set(view);
}

void RemapNestedClass(const ScriptCommandData* data, ScriptCommandContext* context)
{
    const ScriptInstanceRef target = GetNestedInstance(*data, context->target);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    ScopedMetaFlags flags(RemapperOf(context), data->metaFlags);
    RunChildCommands(children, context->transfer, target);
}

void RemapNestedClassArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScopedMetaFlags flags(RemapperOf(context), data->metaFlags);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    const ScriptArrayView& view = *context->array;
    ScriptArrayElementIterator iterator;
    iterator.Init(view, data->valueClass, children);
    for (int32_t i = 0; i < view.length; ++i)
    {
        const ScriptInstanceRef element = iterator.Select(i);
        RunChildCommands(iterator.Children(), context->transfer, element);
    }
}

// The before-save callback always runs; the after-load one only when references were
// written back.
void RunRemapHook(const ScriptCommandData* data, ScriptCommandContext* context)
{
    if (data->runsBefore || RemapperOf(context).IsWritingBack())
        InvokeScriptSerializationHook(*data, context->target);
}

constexpr ScriptCommandTable MakeRemapTable()
{
    ScriptCommandTable table = {};
    table.field[kScriptCommandPPtr] = &RemapReferenceField;
    table.element[kScriptCommandPPtr] = &RemapReferenceElements;
    table.field[kScriptCommandGUIStyle] = &RemapStyleField;
    table.element[kScriptCommandGUIStyle] = &RemapStyleElements;
    table.field[kScriptCommandNestedClass] = &RemapNestedClass;
    table.field[kScriptCommandArray] = &RemapArray;
    table.field[kScriptCommandHook] = &RunRemapHook;
    table.nestedClassArray = &RemapNestedClassArrayElements;
    return table;
}
} // namespace

// Values that hold no references have no functions: the references-only lists never
// hold them. Styles hold nine each.
constexpr ScriptCommandTable kScriptRemapCommands = MakeRemapTable();
