// The type-tree read kind of script data: fields written with another layout of the
// script's class. Every command looks its field up by name among the stored children of
// the enclosing stored value (then by the names it had before, from its earlier-name attributes) and reads it where the stored tree puts it; a number stored
// with another type goes through the registered conversions (or keeps its value when
// there is none), and a field the data does not hold keeps its value. Stored fields the
// class no longer has are stepped over by their stored sizes. Under the transfer's swap
// flag every multi-byte value is reversed at its width. Element counts come from the
// file: BeginArrayTransfer bounds each by the bytes left and reports a refused one.

#include <cstring>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/ScriptStaging.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
TypeTreeReadTransfer& ReaderOf(ScriptCommandContext* context)
{
    return *static_cast<TypeTreeReadTransfer*>(context->transfer);
}

// The type name under which each value kind is looked up.
template <ScriptCommandKind kKind>
const char* ExpectedTypeName()
{
    if constexpr (kKind == kScriptCommandString)
        return CommonString(kCommonString_string);
    else if constexpr (IsNumberKind<kKind>())
        return NumberTypeName<kKind>();
    else if constexpr (IsMathKind<kKind>() || kKind == kScriptCommandBitField)
        return FieldTraits<typename MathTypeOf<kKind>::Type>::GetTypeName();
    else if constexpr (kKind == kScriptCommandAnimationCurve)
        return FieldTraits<AnimationCurve>::GetTypeName();
    else if constexpr (kKind == kScriptCommandGradient)
        return FieldTraits<Gradient>::GetTypeName();
    else if constexpr (kKind == kScriptCommandRectOffset)
        return "RectOffset";
    else if constexpr (kKind == kScriptCommandGUIStyle)
        return IMGUI::GUIStyleFields::GetTypeName();
    else
        return "PPtr<$>";
}

// Only primitive values are compared with their stored type (and so converted);
// composite values accept any stored type and read the members they find by name.
template <ScriptCommandKind kKind>
constexpr bool ComparesStoredType()
{
    return kKind == kScriptCommandString || IsNumberKind<kKind>();
}

// Values whose old contents stay where the stored data lacks them (members of composite
// values, numbers without a conversion).
template <ScriptCommandKind kKind>
constexpr bool IsValueKind()
{
    return IsNumberKind<kKind>() || IsMathKind<kKind>() || kKind == kScriptCommandBitField;
}

// Reads the value of the stored field that is begun (the current entry).
template <ScriptCommandKind kKind>
void ReadBegunValue(TypeTreeReadTransfer& transfer, ScriptStagingType<kKind>& value)
{
    if constexpr (IsNumberKind<kKind>())
    {
        // Bools and chars keep their stored bytes, as in every reading kind.
        transfer.ReadStored(&value, sizeof(value));
    }
    else if constexpr (kKind == kScriptCommandString)
    {
        value.clear();
        FieldTraits<TempString>::Transfer(value, transfer);
    }
    else if constexpr (IsMathKind<kKind>() || kKind == kScriptCommandBitField)
    {
        // The engine type's own read, member by member; members not stored keep the
        // old contents copied in.
        using T = typename MathTypeOf<kKind>::Type;
        T native;
        std::memcpy(static_cast<void*>(&native), &value, sizeof(T));
        FieldTraits<T>::Transfer(native, transfer);
        std::memcpy(&value, static_cast<const void*>(&native), sizeof(T));
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        PPtr<Object> reference;
        transfer.TransferReference(reference);
        value.instanceID = reference.GetInstanceID();
    }
    else if constexpr (kKind == kScriptCommandRectOffset || kKind == kScriptCommandGUIStyle)
    {
        // Members looked up by name; those not stored keep the new value's defaults.
        value.Transfer(transfer);
    }
    else
    {
        static_assert(kKind == kScriptCommandAnimationCurve || kKind == kScriptCommandGradient, "every read kind");
        FieldTraits<ScriptStagingType<kKind>>::Transfer(value, transfer);
    }
}

// Looks the value up as `name` under the current stored value and reads it: 0 when not
// stored (the value untouched), else 1 with the field ended.
template <ScriptCommandKind kKind>
bool ReadNamedValue(TypeTreeReadTransfer& transfer, const char* name, ScriptStagingType<kKind>& value)
{
    ConversionFunction conversion = nullptr;
    const int32_t found = transfer.BeginTransfer(name, ExpectedTypeName<kKind>(), &conversion, !ComparesStoredType<kKind>());
    if (found == TypeTreeReadTransfer::kNotFound)
        return false;
    if (found > 0)
        ReadBegunValue<kKind>(transfer, value);
    else if constexpr (IsNumberKind<kKind>())
    {
        if (conversion != nullptr)
            conversion(&value, transfer);
    }
    // A string stored as another type is ended all the same and so becomes "".
    transfer.EndTransfer();
    return true;
}

// Begins the field as stored under its own name or, failing that, under one of its earlier
// names; kNotFound when the data holds it under none.
int32_t BeginFieldOrFormer(TypeTreeReadTransfer& transfer, const ScriptCommandData& data, const char* typeName,
                           ConversionFunction* conversion)
{
    int32_t found = transfer.BeginTransfer(data.fieldName, typeName, conversion, true);
    for (const char* former : data.formerNames)
    {
        if (found != TypeTreeReadTransfer::kNotFound || former == nullptr)
            break;
        found = transfer.BeginTransfer(former, typeName, conversion, true);
    }
    return found;
}

template <ScriptCommandKind kKind>
void TypeTreeReadField(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeReadTransfer& transfer = ReaderOf(context);
    char* address = context->target.instance != nullptr ? context->target.FieldAddress(data->offset) : nullptr;
    ScriptStagingType<kKind> value{};
    if constexpr (IsValueKind<kKind>())
    {
        if (address != nullptr)
            std::memcpy(&value, address, sizeof(value));
    }
    bool read = ReadNamedValue<kKind>(transfer, data->fieldName, value);
    for (const char* former : data->formerNames)
    {
        if (read || former == nullptr)
            break;
        read = ReadNamedValue<kKind>(transfer, former, value);
    }
    if (read)
        StoreScriptFieldValue<kKind>(*data, address, value, transfer.GetFlags());
}

// The stored "Array" of the current field into an empty staging vector: nothing when the
// field was not stored as an array, else exactly its (bounded) count of elements, each
// read where the stored tree puts it and left at its default when it cannot be read.
template <ScriptCommandKind kKind>
void ReadStagedElements(TypeTreeReadTransfer& transfer, StagingVector<ScriptStagingType<kKind>>& staging)
{
    using T = ScriptStagingType<kKind>;
    int32_t count = 0;
    if (!transfer.BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), count))
        return;
    ResizeStaging(staging, static_cast<size_t>(count));
    int64_t elementSize = 0;
    const int32_t first =
        count > 0 ? transfer.ProbeArrayElement(ExpectedTypeName<kKind>(), !ComparesStoredType<kKind>(), elementSize)
                  : TypeTreeReadTransfer::kNotFound;
    if (first == TypeTreeReadTransfer::kFoundFixedSize)
    {
        // Elements of one fixed size: placed by arithmetic, numbers in one piece.
        bool inOnePiece = false;
        if constexpr (IsNumberKind<kKind>())
            inOnePiece = elementSize == static_cast<int64_t>(sizeof(T));
        if (inOnePiece)
            transfer.ReadStoredArray(staging.data(), sizeof(T), staging.size());
        else
        {
            for (size_t i = 0; i < staging.size(); ++i)
            {
                transfer.MoveToFixedElement(i, elementSize);
                ReadBegunValue<kKind>(transfer, staging[i]);
            }
        }
        transfer.EndTransfer();
    }
    else if (first != TypeTreeReadTransfer::kNotFound)
    {
        for (T& element : staging)
            ReadNamedValue<kKind>(transfer, CommonString(kCommonString_data), element);
    }
    transfer.EndArrayTransfer();
}

template <ScriptCommandKind kKind>
void TypeTreeReadArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    TypeTreeReadTransfer& transfer = ReaderOf(context);
    ConversionFunction conversion = nullptr;
    if (BeginFieldOrFormer(transfer, *data, CommonString(kCommonString_vector), &conversion) ==
        TypeTreeReadTransfer::kNotFound)
        return; // the view keeps the field's array
    StagingVector<ScriptStagingType<kKind>> staging;
    ReadStagedElements<kKind>(transfer, staging);
    transfer.EndTransfer();
    CopyStagingToScriptArray<kKind>(staging, *context->array, data->valueClass, transfer.GetFlags());
}

void TypeTreeReadNestedClass(const ScriptCommandData* data, ScriptCommandContext* context)
{
    // A null object field gets its new default object whether or not it is stored.
    const ScriptInstanceRef target = GetNestedInstance(*data, context->target);
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    TypeTreeReadTransfer& transfer = ReaderOf(context);
    ConversionFunction conversion = nullptr;
    if (BeginFieldOrFormer(transfer, *data, data->typeName, &conversion) == TypeTreeReadTransfer::kNotFound)
        return;
    RunChildCommands(children, context->transfer, target);
    transfer.EndTransfer();
}

// Each stored element's fields by name, into an array of exactly the stored count (the
// old one kept when its length is that count).
void TypeTreeReadNestedClassArrayElements(const ScriptCommandData* data, ScriptCommandContext* context)
{
    ScriptCommandCursor children = TakeChildCommands(*context->cursor, data->childCount);
    TypeTreeReadTransfer& transfer = ReaderOf(context);
    ConversionFunction conversion = nullptr;
    if (BeginFieldOrFormer(transfer, *data, data->elementTypeName, &conversion) == TypeTreeReadTransfer::kNotFound)
        return;
    ScriptArrayView& view = *context->array;
    int32_t count = view.length > 0 ? view.length : 0;
    if (transfer.BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), count))
    {
        EnsureScriptArrayLength(view, data->valueClass, count);
        if (count > 0 && view.array != nullptr)
        {
            ScriptArrayElementIterator elements;
            elements.Init(view, data->valueClass, children);
            elements.Select(0);
            int64_t elementSize = 0;
            const int32_t first = transfer.ProbeArrayElement(data->elementTypeName, true, elementSize);
            for (int32_t i = 0; i < count && first != TypeTreeReadTransfer::kNotFound; ++i)
            {
                if (first == TypeTreeReadTransfer::kFoundFixedSize)
                    transfer.MoveToFixedElement(static_cast<size_t>(i), elementSize);
                else if (transfer.BeginTransfer(CommonString(kCommonString_data), data->elementTypeName, &conversion,
                                                true) == TypeTreeReadTransfer::kNotFound)
                    continue;
                const ScriptInstanceRef element = elements.Select(i);
                RunChildCommands(elements.Children(), context->transfer, element);
                if (first != TypeTreeReadTransfer::kFoundFixedSize)
                    transfer.EndTransfer();
            }
            if (first == TypeTreeReadTransfer::kFoundFixedSize)
                transfer.EndTransfer();
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

template <size_t... I>
constexpr ScriptCommandTable MakeTypeTreeReadTable(std::index_sequence<I...>)
{
    ScriptCommandTable table = {};
    ((table.field[I] = &TypeTreeReadField<static_cast<ScriptCommandKind>(I)>), ...);
    ((table.element[I] = &TypeTreeReadArrayElements<static_cast<ScriptCommandKind>(I)>), ...);
    table.field[kScriptCommandNestedClass] = &TypeTreeReadNestedClass;
    table.field[kScriptCommandArray] = &ReadScriptArrayField;
    table.field[kScriptCommandHook] = &RunScriptReadHook;
    table.nestedClassArray = &TypeTreeReadNestedClassArrayElements;
    return table;
}
} // namespace

constexpr ScriptCommandTable kScriptTypeTreeReadCommands = MakeTypeTreeReadTable(ScriptTransferredValueKinds{});
