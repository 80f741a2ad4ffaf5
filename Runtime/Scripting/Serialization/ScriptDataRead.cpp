// The read kinds of script data: every command reads its field from a stream laid out
// exactly as the write kind lays it out, in the machine's byte order or (the swapped
// kind, for files of the other byte order) with every multi-byte value reversed at its
// width. Numbers and value types
// land in place, strings as new managed strings, references as the wrappers of the
// objects they name, built-in types through their native values. Counts and lengths
// come from the file: each is checked against the bytes left before anything is sized
// by it; a refused one reads as empty and the reader reports the damage.

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/ScriptStaging.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/StreamReadTransfer.h"

ScriptingObjectRef ResolveScriptingObjectForRead(int32_t instanceID, int32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    if ((transferFlags & kTransferOnLoadingThread) == 0)
        return InstanceIDToScriptingObject(instanceID);
    // The loading thread: the wrapper of an object already in the map is taken while the
    // map cannot lose it; anything else goes through the persistent manager's locked load.
    {
        InstanceIDMapAutoLock lock;
        if (Object* object = FindObjectInMap(instanceID))
            return GetOrCreateScriptingObject(object);
    }
    return GetOrCreateScriptingObject(ResolveInstanceIDForRead(instanceID, true));
}

ScriptingObjectRef ResolveTypedScriptingObjectForRead(int32_t instanceID, int32_t transferFlags,
                                                      ScriptingClassRef expectedClass)
{
    ScriptingObjectRef wrapper = ResolveScriptingObjectForRead(instanceID, transferFlags);
    if (wrapper == nullptr || expectedClass == nullptr)
        return wrapper;
    return ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), expectedClass) ? wrapper : nullptr;
}

namespace
{
template <class Transfer>
Transfer& ReaderOf(ScriptCommandContext* context)
{
    return *static_cast<Transfer*>(context->transfer);
}

// A value of the stream's byte order in the machine's.
template <bool kSwap, class T>
void FromStreamOrder(T& value)
{
    if constexpr (kSwap && sizeof(T) > 1)
        ReverseBytes(value);
}

// Math values are words of 4 bytes each; a 32-bit colour's bytes keep stream order.
template <bool kSwap, int kWords>
void FromStreamOrder(ScriptStagedWords<kWords>& value, bool isColor32)
{
    if constexpr (kSwap)
    {
        if (isColor32)
            return;
        for (uint32_t& word : value.words)
            ReverseBytes(word);
    }
}

// Where a field command stores its value; null when the target has no instance (the
// value is read to keep the stream in step, then dropped).
char* FieldAddressOrNull(const ScriptCommandContext* context, const ScriptCommandData* data)
{
    return context->target.instance != nullptr ? context->target.FieldAddress(data->offset) : nullptr;
}

// A count or length from the stream: refused (read as 0, the damage reported by the
// reader) when negative, above 2^31 - 1, or more than the bytes left can hold at
// `minimumBytes` each.
template <bool kSwap>
int32_t ReadCheckedCount(CachedReader& reader, uint64_t minimumBytes)
{
    uint32_t stored = 0;
    reader.Read(stored);
    FromStreamOrder<kSwap>(stored);
    if (stored == 0)
        return 0;
    const int64_t count = stored > 0x7FFFFFFFu ? -1 : static_cast<int64_t>(stored);
    return reader.CheckCount(count, minimumBytes) ? static_cast<int32_t>(count) : 0;
}

template <bool kSwap>
void ReadString(CachedReader& reader, TempString& text)
{
    text.clear();
    const int32_t length = ReadCheckedCount<kSwap>(reader, 1);
    if (length > 0)
    {
        text.resize(static_cast<size_t>(length));
        reader.Read(&text[0], static_cast<size_t>(length));
    }
    reader.Align4();
}

template <bool kSwap>
void ReadCurve(CachedReader& reader, AnimationCurve& curve)
{
    constexpr uint64_t kKeyBytes = 4 * sizeof(float);
    const int32_t count = ReadCheckedCount<kSwap>(reader, kKeyBytes);
    auto& keys = curve.GetKeys();
    keys.clear();
    keys.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        float values[4];
        reader.Read(values, sizeof(values));
        for (float& value : values)
            FromStreamOrder<kSwap>(value);
        keys.push_back(AnimationCurve::Key(values[0], values[1], values[2], values[3]));
    }
    for (int32_t* mode : {&curve.m_PreInfinity, &curve.m_PostInfinity, &curve.m_RotationOrder})
    {
        reader.Read(*mode);
        FromStreamOrder<kSwap>(*mode);
    }
}

// The memory's column order from the stream's row order of a matrix.
template <bool kSwap>
void ReadMatrix(CachedReader& reader, uint32_t* words)
{
    uint32_t rows[16];
    reader.Read(rows, sizeof(rows));
    for (uint32_t& word : rows)
        FromStreamOrder<kSwap>(word);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            words[column * 4 + row] = rows[row * 4 + column];
}

// The fewest stream bytes one value of each kind takes.
template <ScriptCommandKind kKind>
constexpr uint64_t MinimumStreamBytes()
{
    if constexpr (kKind == kScriptCommandString)
        return 4;
    else if constexpr (kKind == kScriptCommandPPtr)
        return 12;
    else if constexpr (kKind == kScriptCommandAnimationCurve)
        return 16;
    else if constexpr (kKind == kScriptCommandGradient)
        return FieldTraits<Gradient>::MinimumStreamSize();
    else if constexpr (kKind == kScriptCommandRectOffset)
        return 16;
    else if constexpr (kKind == kScriptCommandGUIStyle)
        return IMGUI::GUIStyleFields::kMinimumStreamSize;
    else
        return sizeof(ScriptStagingType<kKind>);
}

// A fixed-size value read in one piece, put into the machine's byte order.
template <ScriptCommandKind kKind, bool kSwap>
void ToMachineOrder(ScriptStagingType<kKind>& value)
{
    if constexpr (std::is_arithmetic_v<ScriptStagingType<kKind>>)
        FromStreamOrder<kSwap>(value);
    else
        FromStreamOrder<kSwap>(value, kKind == kScriptCommandColorRGBA32);
}

// The stream form of one staged value of each kind.
template <ScriptCommandKind kKind, class Transfer>
void ReadValue(Transfer& transfer, ScriptStagingType<kKind>& value)
{
    constexpr bool kSwap = Transfer::IsSwapped();
    CachedReader& reader = transfer.GetCachedReader();
    if constexpr (kKind == kScriptCommandString)
        ReadString<kSwap>(reader, value);
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        PPtr<Object> reference;
        transfer.TransferReference(reference);
        value.instanceID = reference.GetInstanceID();
    }
    else if constexpr (kKind == kScriptCommandMatrix4x4f)
        ReadMatrix<kSwap>(reader, value.words);
    else if constexpr (kKind == kScriptCommandAnimationCurve)
        ReadCurve<kSwap>(reader, value);
    else if constexpr (kKind == kScriptCommandGradient)
        FieldTraits<Gradient>::Transfer(value, transfer);
    else if constexpr (kKind == kScriptCommandRectOffset || kKind == kScriptCommandGUIStyle)
        value.Transfer(transfer); // a style cut short keeps the defaults of what it lost
    else
    {
        reader.Read(&value, sizeof(value)); // bools keep their stored byte
        ToMachineOrder<kKind, kSwap>(value);
    }
}

// Kinds whose staged element is its stream form, read for a whole array in one copy.
template <ScriptCommandKind kKind>
constexpr bool IsBulkKind()
{
    return kKind != kScriptCommandString && kKind != kScriptCommandPPtr && kKind != kScriptCommandMatrix4x4f &&
           !IsScriptBuiltinKind<kKind>();
}

template <class Transfer, ScriptCommandKind kKind>
void ReadField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    using T = ScriptStagingType<kKind>;
    Transfer& transfer = ReaderOf<Transfer>(context);
    char* address = FieldAddressOrNull(context, data);
    T value{};
    ReadValue<kKind>(transfer, value);
    if constexpr (IsSmallScalarKind<kKind>())
        transfer.GetCachedReader().Align4();
    StoreScriptFieldValue<kKind>(*data, address, value, transfer.GetFlags());
}

template <class Transfer, ScriptCommandKind kKind>
void ReadArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    using T = ScriptStagingType<kKind>;
    constexpr bool kSwap = Transfer::IsSwapped();
    Transfer& transfer = ReaderOf<Transfer>(context);
    CachedReader& reader = transfer.GetCachedReader();
    StagingVector<T> staging;
    const int32_t count = ReadCheckedCount<kSwap>(reader, MinimumStreamBytes<kKind>());
    ResizeStaging(staging, static_cast<size_t>(count));
    if constexpr (IsBulkKind<kKind>())
    {
        if (count > 0)
            reader.Read(staging.data(), static_cast<size_t>(count) * sizeof(T));
        if constexpr (kSwap)
        {
            for (T& value : staging)
                ToMachineOrder<kKind, kSwap>(value);
        }
    }
    else
    {
        for (T& value : staging)
            ReadValue<kKind>(transfer, value);
    }
    if constexpr (IsSmallScalarKind<kKind>())
        reader.Align4();
    CopyStagingToScriptArray<kKind>(staging, *context->array, data->valueClass, transfer.GetFlags());
}

void ReadNestedClass(const ScriptCommandData* data, ScriptCommandContext* context)
{
    const ScriptInstanceRef target = GetNestedInstance(*data, context->target);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    RunChildCommands(children, context->transfer, target);
}

// A lower bound of the stream bytes one run of the commands reads: a nested class's
// children follow it and count as they come; an array is at least its count, and the
// element commands of an array of classes are not run at all for an empty one.
uint64_t MinimumStreamBytes(const ScriptCommandCursor& commands)
{
    uint64_t total = 0;
    for (const ScriptCommand* command = commands.begin; command < commands.end; ++command)
    {
        const ScriptCommandData& data = command->data;
        if (data.hookMethod != nullptr || command->function == &ReadNestedClass)
            continue;
        if (data.elementFunction != nullptr)
        {
            total += 4;
            command += data.childCount;
            continue;
        }
        total += 1;
    }
    return total;
}

template <class Transfer>
void ReadNestedClassArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    CachedReader& reader = ReaderOf<Transfer>(context).GetCachedReader();
    // Elements of a class without fields take no bytes; still one byte each is the
    // bound, so a damaged count cannot make more objects than the object has bytes.
    const uint64_t elementBytes = std::max<uint64_t>(1, MinimumStreamBytes(children));
    const int32_t count = ReadCheckedCount<Transfer::IsSwapped()>(reader, elementBytes);
    ScriptArrayView& view = *context->array;
    EnsureScriptArrayLength(view, data->valueClass, count);
    ScriptArrayElementIterator iterator;
    iterator.Init(view, data->valueClass, children);
    for (int32_t i = 0; i < count; ++i)
    {
        const ScriptInstanceRef element = iterator.Select(i);
        RunChildCommands(iterator.Children(), context->transfer, element);
    }
}

template <class Transfer, size_t... I>
constexpr ScriptCommandTable MakeReadTable(std::index_sequence<I...>)
{
    ScriptCommandTable table = {};
    ((table.field[I] = &ReadField<Transfer, static_cast<ScriptCommandKind>(I)>), ...);
    ((table.element[I] = &ReadArrayElements<Transfer, static_cast<ScriptCommandKind>(I)>), ...);
    table.field[kScriptCommandNestedClass] = &ReadNestedClass;
    table.field[kScriptCommandArray] = &ReadScriptArrayField;
    table.field[kScriptCommandHook] = &RunScriptReadHook;
    table.nestedClassArray = &ReadNestedClassArrayElements<Transfer>;
    return table;
}
} // namespace

void ReadScriptArrayField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptCollectionAccessor accessor;
    accessor.Init(context->target, *data);
    ScriptArrayView view;
    if (context->target.instance != nullptr)
        view = accessor.Get();
    ScriptCommandContext elements = *context;
    elements.array = &view;
    data->elementFunction(data, &elements);
    // The field changes only once every element is read.
    if (view.length != -1 && context->target.instance != nullptr)
        accessor.Set(view);
}

void RunScriptReadHook(const ScriptCommandData* data, ScriptCommandContext* context)
{
    if (data->runsAfter)
        InvokeScriptSerializationHook(*data, context->target);
}

void EnsureScriptArrayLength(ScriptArrayView& view, ScriptingClassRef elementClass, int32_t count)
{
    if (view.array != nullptr && view.length == count)
        return;
    view.array = ScriptingArrayNew(elementClass, 0, count);
    view.length = count;
}

constexpr ScriptCommandTable kScriptReadCommands = MakeReadTable<StreamReadTransfer>(ScriptTransferredValueKinds{});
constexpr ScriptCommandTable kScriptSwappedReadCommands =
    MakeReadTable<SwappedStreamReadTransfer>(ScriptTransferredValueKinds{});
