// The write kind of script data: every command writes its field in the machine's byte
// order, padding to 4 only after 1- and 2-byte values, strings, and arrays of 1- and
// 2-byte elements. Null nested objects, null built-in values and null elements of
// arrays of nested classes are replaced by new default objects as they are written.

#include <cstring>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/ScriptStaging.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace
{
// The cast is unchecked, so the commands in this table may only be run with a context whose
// transfer is a StreamWriteTransfer.
StreamWriteTransfer& WriterOf(ScriptCommandContext* context)
{
    return *static_cast<StreamWriteTransfer*>(context->transfer);
}

// Copying the bytes out avoids reading a script field through a pointer of another type. T
// therefore has to be a type that can be copied byte by byte.
template <class T>
T LoadAt(const char* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

// The text goes out as a 32-bit byte count, then the bytes without a terminating zero, then
// padding. From an aligned position "abc" takes 4 + 3 + 1 = 8 bytes, and an empty string only the
// 4 bytes of its count.
void WriteString(StreamWriteTransfer& transfer, const char* text, size_t size)
{
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.Write(static_cast<int32_t>(size));
    if (size > 0)
        writer.Write(text, size);
    writer.Align4();
}

// The instance ID is wrapped in a PPtr so that the transfer decides how a reference is stored; the
// raw ID is not written here.
void WriteReference(StreamWriteTransfer& transfer, int32_t instanceID)
{
    PPtr<Object> reference(instanceID);
    transfer.TransferReference(reference);
}

// The key count comes first, then 16 bytes per key, then the three curve-wide values. Two keys
// thus take 4 + 32 bytes before those values. The order is part of the stored layout.
void WriteCurve(StreamWriteTransfer& transfer, const AnimationCurve& curve)
{
    CachedWriter& writer = transfer.GetCachedWriter();
    const auto& keys = curve.GetKeys();
    writer.Write(static_cast<int32_t>(keys.size()));
    for (const auto& key : keys)
    {
        const float values[4] = {key.time, key.value, key.inSlope, key.outSlope};
        writer.Write(values, sizeof(values));
    }
    writer.Write(curve.m_PreInfinity);
    writer.Write(curve.m_PostInfinity);
    writer.Write(curve.m_RotationOrder);
}

// The stream's row order from the column-major memory of a matrix.
void WriteMatrix(CachedWriter& writer, const uint32_t* words)
{
    // The element at row 0, column 1 lies at words[4] and goes to rows[1]. The words are moved as
    // integers, so the float bits stay exactly as they were.
    uint32_t rows[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rows[row * 4 + column] = words[column * 4 + row];
    writer.Write(rows, sizeof(rows));
}

// The field form of one staged (or read) value of each kind.
template <ScriptCommandKind kKind>
void WriteValue(StreamWriteTransfer& transfer, const ScriptStagingType<kKind>& value)
{
    // Plain values fall through to the raw write at the end and get no padding here; WriteField
    // and WriteArrayElements add it, since a single value and an array pad at different places.
    // The const_casts are there because those Transfer functions take a non-const object.
    CachedWriter& writer = transfer.GetCachedWriter();
    if constexpr (kKind == kScriptCommandString)
        WriteString(transfer, value.c_str(), value.size());
    else if constexpr (kKind == kScriptCommandPPtr)
        WriteReference(transfer, value.instanceID);
    else if constexpr (kKind == kScriptCommandMatrix4x4f)
        WriteMatrix(writer, value.words);
    else if constexpr (kKind == kScriptCommandAnimationCurve)
        WriteCurve(transfer, value);
    else if constexpr (kKind == kScriptCommandGradient)
        FieldTraits<Gradient>::Transfer(const_cast<Gradient&>(value), transfer);
    else if constexpr (kKind == kScriptCommandRectOffset)
        const_cast<RectOffset&>(value).Transfer(transfer);
    else if constexpr (kKind == kScriptCommandGUIStyle)
        const_cast<IMGUI::GUIStyleFields&>(value).Transfer(transfer);
    else
        writer.Write(&value, sizeof(value));
}

// Writes one field of the target instance, which must exist: its address is used without a null
// test. Strings, references and built-in classes hold an object reference in the field and are
// converted first, while the remaining kinds are copied straight from the field's memory.
template <ScriptCommandKind kKind>
void WriteField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    using T = ScriptStagingType<kKind>;
    StreamWriteTransfer& transfer = WriterOf(context);
    char* address = context->target.FieldAddress(data->offset);
    if constexpr (kKind == kScriptCommandString)
    {
        // Short texts convert on the stack; longer ones in temporary memory.
        ScriptingStringRef string = LoadAt<ScriptingStringRef>(address);
        // The capacity is compared before converting, so the stack buffer is used only when the
        // whole result fits; exactly 512 bytes still does.
        const size_t capacity = ScriptingStringUTF8Capacity(string);
        char shortText[512];
        if (capacity <= sizeof(shortText))
        {
            const size_t written = ScriptingStringToUTF8Buffer(string, shortText);
            // The length handed on is measured in the converted bytes by
            // ScriptUTF8LengthBeforeNul, and may differ from the number written into the buffer.
            WriteString(transfer, shortText, ScriptUTF8LengthBeforeNul(shortText, written));
        }
        else
        {
            TempString text;
            ScriptStringToTempString(string, text);
            WriteString(transfer, text.c_str(), text.size());
        }
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        WriteReference(transfer, ScriptingObjectGetInstanceID(LoadAt<ScriptingObjectRef>(address)));
    }
    else if constexpr (IsScriptBuiltinKind<kKind>())
    {
        T value;
        ScriptingObjectRef wrapper = LoadAt<ScriptingObjectRef>(address);
        ManagedToNative(data->fieldClass, &wrapper, value);
        // The conversion gets the wrapper by address and may replace a null one, so the reference
        // is put back into the field. Without this the new object would be lost after the write.
        std::memcpy(address, &wrapper, sizeof(wrapper));
        WriteValue<kKind>(transfer, value);
    }
    else
    {
        WriteValue<kKind>(transfer, LoadAt<T>(address));
        // A lone bool takes 1 byte and 3 of padding, so that the next field starts aligned again.
        if constexpr (IsSmallScalarKind<kKind>())
            transfer.GetCachedWriter().Align4();
    }
}

// Elements are first copied into a staging vector, and the count written is that vector's size, so
// count and elements agree. An empty array is just a count of 0.
template <ScriptCommandKind kKind>
void WriteArrayElements(const ScriptCommandData*, ScriptCommandContext* context)
{
    using T = ScriptStagingType<kKind>;
    StreamWriteTransfer& transfer = WriterOf(context);
    StagingVector<T> staging;
    CopyScriptArrayToStaging<kKind>(staging, *context->array);
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.Write(static_cast<int32_t>(staging.size()));
    if constexpr (std::is_arithmetic_v<T> || kKind == kScriptCommandBitField ||
                  (kKind >= kScriptCommandVector3f && kKind <= kScriptCommandColorRGBA32 &&
                   kKind != kScriptCommandMatrix4x4f))
    {
        // These element types have the same bytes in staging as in the stream, so one write covers
        // them. Matrices are left out because each must be turned into row order first.
        if (!staging.empty())
            writer.Write(staging.data(), staging.size() * sizeof(T));
    }
    else
    {
        for (const T& value : staging)
            WriteValue<kKind>(transfer, value);
    }
    // Small elements are packed and padded once after the last: five bytes give 4 + 5 + 3 = 12
    // bytes. Strings have already padded themselves one by one.
    if constexpr (IsSmallScalarKind<kKind>())
        writer.Align4();
}

// Nothing marks the nested object in the stream; its children's fields follow one another in
// place. The children are taken off the shared cursor, so the enclosing run does not execute them
// again on the outer object.
void WriteNestedClass(const ScriptCommandData* data, ScriptCommandContext* context)
{
    const ScriptInstanceRef target = GetNestedInstance(*data, context->target);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    RunChildCommands(children, context->transfer, target);
}

void WriteArray(const ScriptCommandData* data, ScriptCommandContext* context)
{
    // The accessor's Set is not called here, so neither an array made below nor a list the
    // accessor created for a null field reaches the owner.
    ScriptCollectionAccessor accessor;
    accessor.Init(context->target, *data);
    ScriptArrayView view = accessor.Get();
    if (view.array == nullptr)
    {
        // Written as empty; the field itself stays null.
        view.array = ScriptingArrayNew(data->valueClass, 0, 0);
        view.length = 0;
    }
    // The copy gives the element function its own array view, which lives only for this call. The
    // cursor pointer is shared with the original context, so child commands taken by that function
    // are consumed for the caller too.
    ScriptCommandContext elements = *context;
    elements.array = &view;
    data->elementFunction(data, &elements);
}

// The children are taken before the length is looked at, so the cursor moves past them even when
// the array is empty. They are then run once for each element.
void WriteNestedClassArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    const ScriptArrayView& view = *context->array;
    const int32_t length = view.length > 0 ? view.length : 0;
    WriterOf(context).GetCachedWriter().Write(length);
    ScriptArrayElementIterator iterator;
    iterator.Init(view, data->valueClass, children);
    for (int32_t i = 0; i < length; ++i)
    {
        const ScriptInstanceRef element = iterator.Select(i);
        RunChildCommands(iterator.Children(), context->transfer, element);
    }
}

// Only hooks marked runsBefore are invoked when writing; a hook command without that mark does
// nothing here.
void RunWriteHook(const ScriptCommandData* data, ScriptCommandContext* context)
{
    if (data->runsBefore)
        InvokeScriptSerializationHook(*data, context->target);
}

template <size_t... I>
constexpr ScriptCommandTable MakeWriteTable(std::index_sequence<I...>)
{
    // The table starts zeroed, and the two expansions fill one entry per transferred value kind.
    // Nested classes, arrays and hooks are not plain values and get their own functions
    // afterwards.
    ScriptCommandTable table = {};
    ((table.field[I] = &WriteField<static_cast<ScriptCommandKind>(I)>), ...);
    ((table.element[I] = &WriteArrayElements<static_cast<ScriptCommandKind>(I)>), ...);
    table.field[kScriptCommandNestedClass] = &WriteNestedClass;
    table.field[kScriptCommandArray] = &WriteArray;
    table.field[kScriptCommandHook] = &RunWriteHook;
    table.nestedClassArray = &WriteNestedClassArrayElements;
    return table;
}

} // namespace

constexpr ScriptCommandTable kScriptWriteCommands = MakeWriteTable(ScriptTransferredValueKinds{});
