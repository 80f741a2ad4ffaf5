// The type-tree kind of script data: every command adds the nodes that describe its
// field, after the script component's own nodes. Field nodes carry the command's meta
// flags; numbers and math types hand the field's address so that its offset can be
// recorded; arrays describe one element, never the elements themselves.

#include <cstring>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/ScriptStaging.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

namespace
{
// Nothing checks the cast: these commands may only run with a context whose transfer is a
// TypeTreeBuildTransfer.
TypeTreeBuildTransfer& BuilderOf(ScriptCommandContext* context)
{
    return *static_cast<TypeTreeBuildTransfer*>(context->transfer);
}

// The node of one value named `name`: a field (address inside the target) or an
// array's element ("data", no address).
template <ScriptCommandKind kKind>
void DescribeValue(TypeTreeBuildTransfer& transfer, const ScriptCommandData& data, const char* name, uint32_t metaFlags,
                   char* address)
{
    if constexpr (IsNumberKind<kKind>())
    {
        transfer.BeginTransfer(name, NumberTypeName<kKind>(), address, metaFlags);
        // This is the width the read kind takes from the stream for the same number, which it
        // reads as sizeof its staged value.
        transfer.SetByteSize(static_cast<int32_t>(sizeof(ScriptStagingType<kKind>)));
        transfer.EndTransfer();
    }
    else if constexpr (kKind == kScriptCommandString)
    {
        TempString text;
        transfer.Transfer(text, name, metaFlags);
        // ReadString aligns after the characters of each string, so the mark belongs here, where
        // fields and array elements both get it.
        transfer.Align();
    }
    else if constexpr (IsMathKind<kKind>() || kKind == kScriptCommandBitField)
    {
        using T = typename MathTypeOf<kKind>::Type;
        T local{};
        transfer.BeginTransfer(name, FieldTraits<T>::GetTypeName(), address, metaFlags);
        if constexpr (kKind == kScriptCommandRectf)
            transfer.SetVersion(2);
        // Given an address, the value's parts are visited in place, at their real addresses in the
        // target. An array element, or a field of a target without an instance, has none, so the
        // zeroed local is visited instead and yields the same nodes.
        FieldTraits<T>::Transfer(address != nullptr ? *reinterpret_cast<T*>(address) : local, transfer);
        transfer.EndTransfer();
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        // Kept in a local so that the pointer from c_str() stays valid until the node is closed.
        const EngineString typeName = FormatScriptReferenceTypeName(data.valueClass);
        transfer.BeginTransfer(name, typeName.c_str(), nullptr, metaFlags);
        PPtr<Object> reference;
        transfer.TransferReference(reference);
        transfer.EndTransfer();
    }
    else if constexpr (kKind == kScriptCommandAnimationCurve)
    {
        AnimationCurve curve;
        transfer.Transfer(curve, name, metaFlags);
    }
    else if constexpr (kKind == kScriptCommandGradient)
    {
        Gradient gradient;
        transfer.Transfer(gradient, name, metaFlags);
    }
    else if constexpr (kKind == kScriptCommandGUIStyle)
    {
        IMGUI::GUIStyleFields style;
        transfer.BeginTransfer(name, IMGUI::GUIStyleFields::GetTypeName(), nullptr, metaFlags);
        // The read kind calls the same Transfer member, so the nodes come in the order in which
        // the stream holds the style's parts.
        style.Transfer(transfer);
        transfer.EndTransfer();
    }
    else
    {
        // A kind that has no branch above stops the build here instead of being described as a
        // RectOffset.
        static_assert(kKind == kScriptCommandRectOffset, "every described kind");
        ::RectOffset offsets;
        transfer.BeginTransfer(name, "RectOffset", nullptr, metaFlags);
        offsets.Transfer(transfer);
        transfer.EndTransfer();
    }
}

template <ScriptCommandKind kKind>
void DescribeField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = BuilderOf(context);
    char* address = context->target.instance != nullptr ? context->target.FieldAddress(data->offset) : nullptr;
    DescribeValue<kKind>(transfer, *data, data->fieldName, data->metaFlags, address);
    // ReadField aligns after the same kinds. For example, a one-byte value at stream position 8
    // ends at 9, and the next field starts at 12.
    if constexpr (IsSmallScalarKind<kKind>())
        transfer.Align();
}

// Builds the field's node, the array node inside it, and one "data" node for the element. The view
// in context->array is never looked at, so the length of the live array has no effect on the
// layout.
template <ScriptCommandKind kKind>
void DescribeArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = BuilderOf(context);
    transfer.BeginTransfer(data->fieldName, CommonString(kCommonString_vector), nullptr, data->metaFlags);
    int32_t size = 0;
    transfer.BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), &size, 0);
    // The meta flags are already on the field's node, so the element gets 0.
    DescribeValue<kKind>(transfer, *data, CommonString(kCommonString_data), 0, nullptr);
    transfer.EndArrayTransfer();
    // Byte arrays pad inside their field too.
    if constexpr (kKind == kScriptCommandUInt8 || kKind == kScriptCommandBool)
        transfer.Align();
    transfer.EndTransfer();
    // Padding comes once after the whole array, not after each element: three one-byte elements
    // take 4 bytes of count, 3 of data and 1 of padding, 8 in all.
    if constexpr (IsSmallScalarKind<kKind>())
        transfer.Align();
}

void DescribeNestedClass(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = BuilderOf(context);
    const ScriptInstanceRef target = GetNestedInstance(*data, context->target);
    // The children follow this command in the list. Taking them from the cursor puts them under
    // this class's node, and they must run before EndTransfer to nest there.
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    transfer.BeginTransfer(data->fieldName, data->typeName, nullptr, data->metaFlags);
    RunChildCommands(children, context->transfer, target);
    transfer.EndTransfer();
}

void DescribeArray(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptArrayView view;
    if (context->target.instance != nullptr)
    {
        ScriptCollectionAccessor accessor;
        accessor.Init(context->target, *data);
        view = accessor.Get();
    }
    // The copy keeps the pointer to the local view out of the caller's context, yet shares its
    // cursor, so child commands taken by the element function are taken from the caller's list
    // too. Unlike the read kind, nothing is stored back in the field.
    ScriptCommandContext elements = *context;
    elements.array = &view;
    data->elementFunction(data, &elements);
}

// One element of an array of a serializable class, described over no instance.
void DescribeNestedClassArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = BuilderOf(context);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    // Here the field's node is named after the element type, where arrays of plain values use the
    // common vector name; the element's own node below has one generic name for every class.
    transfer.BeginTransfer(data->fieldName, data->elementTypeName, nullptr, data->metaFlags);
    int32_t size = 0;
    transfer.BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), &size, 0);
    transfer.BeginTransfer(CommonString(kCommonString_data), CommonString(kCommonString_Generic_Mono), nullptr, 0);
    ScriptInstanceRef element;
    // With no object to ask, the class alone tells whether the element is a reference (1) or a
    // value type (0).
    element.isObject = ScriptingClassIsValueType(data->valueClass) ? 0 : 1;
    element.instanceClass = data->valueClass;
    // The children run exactly once, whatever the array holds, so an empty or null array is
    // described like a full one.
    RunChildCommands(children, context->transfer, element);
    transfer.EndTransfer();
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

// Callbacks add nothing to a layout.
void SkipHook(const ScriptCommandData*, ScriptCommandContext*) {}

// Each kind in the sequence gets its field and element function at its own index. Nested classes,
// arrays and hooks are set by hand because DescribeValue has no branch for them, and arrays of
// classes go through nestedClassArray instead of an element entry.
template <size_t... I>
constexpr ScriptCommandTable MakeTypeTreeTable(std::index_sequence<I...>)
{
    ScriptCommandTable table = {};
    ((table.field[I] = &DescribeField<static_cast<ScriptCommandKind>(I)>), ...);
    ((table.element[I] = &DescribeArrayElements<static_cast<ScriptCommandKind>(I)>), ...);
    table.field[kScriptCommandNestedClass] = &DescribeNestedClass;
    table.field[kScriptCommandArray] = &DescribeArray;
    table.field[kScriptCommandHook] = &SkipHook;
    table.nestedClassArray = &DescribeNestedClassArrayElements;
    return table;
}
} // namespace

// Built from the same list of kinds as the two read tables, so a value kind that can be read also
// has its description.
constexpr ScriptCommandTable kScriptTypeTreeCommands = MakeTypeTreeTable(ScriptTransferredValueKinds{});
