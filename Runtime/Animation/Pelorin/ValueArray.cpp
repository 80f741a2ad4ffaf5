/*
 * Builds and handles the records that hold animation values, grouped by kind into separate arrays.
 * A constant lists entries, each with an ID, a kind and a slot in that kind's array; counting its
 * kinds gives the array sizes for value, mask and weight records alike. One pair of templates
 * creates and destroys all three record types, and callers must destroy a record with the
 * allocator that made it. Copies go either slot by slot or entry by entry through a map, and limit
 * themselves to slots that exist on both sides. A lazily filled table also turns the predefined
 * names into IDs.
 */
#include "Runtime/Animation/Pelorin/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Runtime/Animation/Clips/AnimationBinding.h"

namespace pelorin
{
namespace
{
// The position in this list is the index that callers pass in, so entries must not be reordered
// and a new name needs a matching kPredefinedValueCount. With too few names the tail of the array
// would be null pointers, which would then be hashed.
const char* const kPredefinedNames[kPredefinedValueCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax",
    "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC",
    "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI",
    "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT",
    "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT",
    "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX",
    "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX",
    "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};

// All zero until the first ID lookup fills it under gPredefinedOnce. It must be read only after
// that call, which is why GetPredefinedValueID is the way in.
uint32_t gPredefinedIDs[kPredefinedValueCount];
std::once_flag gPredefinedOnce;

// Sets up one count and pointer pair. Asking for no elements succeeds with an empty pair, and
// false means only that memory ran out. In both cases the pair is left at 0 and null, so
// FreeElements can be called on it at any time.
template <class T>
bool AllocateElements(uint32_t& count, OffsetPtr<T>& pointer, uint32_t wanted, const T& initial, memory::Allocator& allocator)
{
    count = 0;
    pointer.Set(nullptr);
    if (wanted == 0)
        return true;
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * wanted, alignof(T)));
    if (elements == nullptr)
        return false;
    std::fill(elements, elements + wanted, initial);
    // The pair is published only once all elements have their initial value, so a count above 0
    // goes with a valid pointer.
    count = wanted;
    pointer.Set(elements);
    return true;
}

// Frees one array and resets its pair, so that calling it again, or on a pair that was never
// filled, does nothing.
template <class T>
void FreeElements(uint32_t& count, OffsetPtr<T>& pointer, memory::Allocator& allocator)
{
    if (T* elements = pointer.Get())
        allocator.Deallocate(elements);
    pointer.Set(nullptr);
    count = 0;
}

// Serves value, mask and weight records, which use the same member names. The arrays go first
// because their pointers are stored inside the record. Null is accepted, and so is a record whose
// creation stopped halfway.
template <class Record>
void DestroyRecord(Record* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    FreeElements(record->m_BoolCount, record->m_BoolValues, allocator);
    FreeElements(record->m_IntCount, record->m_IntValues, allocator);
    FreeElements(record->m_FloatCount, record->m_FloatValues, allocator);
    FreeElements(record->m_PositionCount, record->m_PositionValues, allocator);
    FreeElements(record->m_QuaternionCount, record->m_QuaternionValues, allocator);
    FreeElements(record->m_ScaleCount, record->m_ScaleValues, allocator);
    // The record was built by placement new in allocator memory, so its destructor has to be
    // called by hand before the memory is returned.
    record->~Record();
    allocator.Deallocate(record);
}

// A record of one element per counted value; bools only when withBools (masks and
// weights leave them out). Null, with nothing left allocated, when memory runs out.
template <class Record, class TBool, class TInt, class TFloat, class TVector>
Record* CreateRecord(const ValueKindCounts& counts, bool withBools, const TBool& boolValue, const TInt& intValue,
                     const TFloat& floatValue, const TVector& position, const TVector& quaternion, const TVector& scale,
                     memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Record), 8);
    if (memory == nullptr)
        return nullptr;
    // The record is constructed before any array is requested. If a later step fails, the pairs
    // not yet reached must already be empty for DestroyRecord to pass over them.
    Record* record = new (memory) Record();
    // The chain stops at the first allocation that fails. Without bools the wanted count is 0,
    // which leaves that pair empty and takes no memory.
    const bool made = AllocateElements(record->m_BoolCount, record->m_BoolValues, withBools ? counts.bools : 0, boolValue, allocator) &&
                      AllocateElements(record->m_IntCount, record->m_IntValues, counts.ints, intValue, allocator) &&
                      AllocateElements(record->m_FloatCount, record->m_FloatValues, counts.floats, floatValue, allocator) &&
                      AllocateElements(record->m_PositionCount, record->m_PositionValues, counts.positions, position, allocator) &&
                      AllocateElements(record->m_QuaternionCount, record->m_QuaternionValues, counts.quaternions, quaternion,
                                       allocator) &&
                      AllocateElements(record->m_ScaleCount, record->m_ScaleValues, counts.scales, scale, allocator);
    if (!made)
    {
        // Gives back the arrays made so far and then the record. If the float array fails, for
        // example, the bool and integer arrays are freed and the three vector pairs are skipped as
        // null.
        DestroyRecord(record, allocator);
        return nullptr;
    }
    return record;
}

// Copies the slots both arrays have: with 1 source element and 2 in the destination, slot 0 is
// written and slot 1 keeps its value. A count of 0 can come with a null pointer, so that case is
// left out.
template <class T>
void CopyPrefix(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount, OffsetPtr<T>& destination)
{
    const uint32_t count = std::min(sourceCount, destinationCount);
    if (count != 0)
        std::copy(source.Get(), source.Get() + count, destination.Get());
}

// Slot numbers come straight from the constants' entries and may be larger than the array, so both
// are checked before use. They are unsigned, so one comparison for each is enough. False means
// nothing was written.
template <class T>
bool CopyElement(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t sourceIndex, uint32_t destinationCount,
                 OffsetPtr<T>& destination, uint32_t destinationIndex)
{
    if (sourceIndex >= sourceCount || destinationIndex >= destinationCount)
        return false;
    destination.Get()[destinationIndex] = source.Get()[sourceIndex];
    return true;
}

// One entry's value from the source to the destination, when both entries are of one
// kind and both slots exist.
void CopyEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
{
    // The kinds must be equal, not just stored alike. A trigger is not copied onto a bool,
    // although both live in the bool array.
    if (from.m_Type != to.m_Type)
        return;
    switch (from.m_Type)
    {
    case kValueFloat:
        CopyElement(source.m_FloatCount, source.m_FloatValues, from.m_Index, destination.m_FloatCount, destination.m_FloatValues,
                    to.m_Index);
        break;
    case kValueInt:
        CopyElement(source.m_IntCount, source.m_IntValues, from.m_Index, destination.m_IntCount, destination.m_IntValues, to.m_Index);
        break;
    // Triggers have no array of their own and share the slots of the bools.
    case kValueBool:
    case kValueTrigger:
        CopyElement(source.m_BoolCount, source.m_BoolValues, from.m_Index, destination.m_BoolCount, destination.m_BoolValues,
                    to.m_Index);
        break;
    case kValuePosition:
        CopyElement(source.m_PositionCount, source.m_PositionValues, from.m_Index, destination.m_PositionCount,
                    destination.m_PositionValues, to.m_Index);
        break;
    case kValueQuaternion:
        CopyElement(source.m_QuaternionCount, source.m_QuaternionValues, from.m_Index, destination.m_QuaternionCount,
                    destination.m_QuaternionValues, to.m_Index);
        break;
    case kValueScale:
        CopyElement(source.m_ScaleCount, source.m_ScaleValues, from.m_Index, destination.m_ScaleCount, destination.m_ScaleValues,
                    to.m_Index);
        break;
    // Other kind numbers have no array, so such an entry is passed over silently.
    default: break;
    }
}

// Applies fn(count, pointer) to the five non-bool pairs of a mask or weight record.
template <class Record, class Function>
void ForEachNonBoolPair(Record& record, Function&& function)
{
    // The callback gets the pointer object by reference, and it is null when the count is 0. Bools
    // are left out because CreateRecord leaves that pair empty for masks and weights.
    function(record.m_IntCount, record.m_IntValues);
    function(record.m_FloatCount, record.m_FloatValues);
    function(record.m_PositionCount, record.m_PositionValues);
    function(record.m_QuaternionCount, record.m_QuaternionValues);
    function(record.m_ScaleCount, record.m_ScaleValues);
}

// Walks two masks side by side and passes both counts, since masks from different constants can
// differ in length. The callback must respect both counts, and a pointer may be null when its
// count is 0.
template <class Function>
void ForEachMaskPairOfTwo(ValueArrayMask& destination, const ValueArrayMask& other, Function&& function)
{
    function(destination.m_IntCount, destination.m_IntValues.Get(), other.m_IntCount, other.m_IntValues.Get());
    function(destination.m_FloatCount, destination.m_FloatValues.Get(), other.m_FloatCount, other.m_FloatValues.Get());
    function(destination.m_PositionCount, destination.m_PositionValues.Get(), other.m_PositionCount,
             other.m_PositionValues.Get());
    function(destination.m_QuaternionCount, destination.m_QuaternionValues.Get(), other.m_QuaternionCount,
             other.m_QuaternionValues.Get());
    function(destination.m_ScaleCount, destination.m_ScaleValues.Get(), other.m_ScaleCount, other.m_ScaleValues.Get());
}
} // namespace

// Returns the hash of a predefined name, or 0 for an index outside the table. The range check
// comes first, so a bad index does not trigger the hashing.
uint32_t GetPredefinedValueID(int32_t index)
{
    if (index < 0 || index >= kPredefinedValueCount)
        return 0;
    // If several threads arrive here first, one fills the table and the others wait until it is
    // complete, so none of them reads a half-filled table. Later calls go straight on to the
    // lookup.
    std::call_once(gPredefinedOnce,
                   []
                   {
                       for (int32_t i = 0; i < kPredefinedValueCount; ++i)
                           gPredefinedIDs[i] = ComputeAnimationNameHash(kPredefinedNames[i]);
                   });
    return gPredefinedIDs[index];
}

// Reads the constant name list directly and so does not depend on the ID table having been filled.
const char* GetPredefinedValueName(int32_t index)
{
    return index >= 0 && index < kPredefinedValueCount ? kPredefinedNames[index] : nullptr;
}

// Fills a constant in place with entries of one kind. Old contents are overwritten and not freed,
// so the constant should be new or already emptied. On failure it is left empty and valid.
bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t kind, uint32_t count, memory::Allocator& allocator)
{
    constant.m_ValueArray.count = 0;
    constant.m_ValueArray.data.Set(nullptr);
    if (count == 0)
        return true;
    ValueConstant* entries = static_cast<ValueConstant*>(allocator.Allocate(sizeof(ValueConstant) * count, alignof(ValueConstant)));
    if (entries == nullptr)
        return false;
    // With a single kind in the constant, entry i simply takes slot i. The ID stays 0 for the
    // caller to set.
    for (uint32_t i = 0; i < count; ++i)
        entries[i] = ValueConstant{0, 0, kind, i};
    constant.m_ValueArray.count = count;
    constant.m_ValueArray.data.Set(entries);
    return true;
}

// Allocates the record and its entries separately, and returns null if either fails. A count of 0
// still gives a record.
ValueArrayConstant* CreateValueArrayConstant(uint32_t kind, uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), 8);
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (!InitValueArrayConstant(*constant, kind, count, allocator))
    {
        // The failed setup left a null entry pointer, so this frees only the record.
        DestroyValueArrayConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

// Copies the first count entries of the source into a constant with its own storage, which can be
// changed or destroyed independently.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t count, memory::Allocator& allocator)
{
    // A count above the source's is cut down, so asking for 10 of 3 gives 3. A source without an
    // entry pointer counts as empty, whatever its count says.
    count = std::min(count, source.m_ValueArray.data.IsNull() ? 0u : source.m_ValueArray.count);
    // Kind 0 is only a filler here, since the copy below replaces the entries completely.
    ValueArrayConstant* constant = CreateValueArrayConstant(0, count, allocator);
    if (constant != nullptr && count != 0)
        std::copy(source.m_ValueArray.begin(), source.m_ValueArray.begin() + count, constant->m_ValueArray.begin());
    return constant;
}

// Frees the entries first, because the pointer to them is stored in the record that is released
// after them.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (ValueConstant* entries = constant->m_ValueArray.begin())
        allocator.Deallocate(entries);
    constant->~ValueArrayConstant();
    allocator.Deallocate(constant);
}

// Searches from the front, so the first of equal IDs wins. The result is the position of the entry
// in the constant and not its slot in a kind's array; for the slot, read the entry's m_Index. A
// missing ID, a null constant and an empty one all give -1.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr || constant->m_ValueArray.data.IsNull())
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.begin();
    for (uint32_t i = 0; i < constant->m_ValueArray.count; ++i)
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Counts how many entries there are of each kind, not how high their slots go. Two float entries
// with slots 0 and 5 give an array of two floats, and slot 5 then lies outside it and is refused
// when values are copied.
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant)
{
    // Counted by a table rather than a switch: evaluations count every frame (each mixer's
    // scratch records), and a table costs the same whatever order the kinds come in.
    uint32_t byKind[16] = {};
    const ValueConstant* entries = constant.m_ValueArray.begin();
    const uint32_t count = entries != nullptr ? constant.m_ValueArray.count : 0;
    // A kind of 16 or more is counted under 0, which keeps the index inside the table whatever the
    // entry holds.
    for (uint32_t i = 0; i < count; ++i)
        ++byKind[entries[i].m_Type < 16 ? entries[i].m_Type : 0];
    ValueKindCounts counts;
    // Added together because both kinds are stored in one array of bools.
    counts.bools = byKind[kValueBool] + byKind[kValueTrigger];
    counts.ints = byKind[kValueInt];
    counts.floats = byKind[kValueFloat];
    counts.positions = byKind[kValuePosition];
    counts.quaternions = byKind[kValueQuaternion];
    counts.scales = byKind[kValueScale];
    return counts;
}

ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateValueArray(CountValueKinds(constant), allocator);
}

// Takes ready-made counts, so a caller that needs several records of one layout can count the
// entries once and reuse the result.
ValueArray* CreateValueArray(const ValueKindCounts& counts, memory::Allocator& allocator)
{
    // These are the values a slot has before anything is written: zero, except for the identity
    // rotation with w = 1 and a scale of 1 in all components. The exact argument types matter,
    // since each must match the element type of its array for the templates to compile.
    return CreateRecord<ValueArray>(counts, true, false, int32_t{0}, 0.0f, float4{0, 0, 0, 0}, float4{0, 0, 0, 1},
                                    float4{1, 1, 1, 1}, allocator);
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    DestroyRecord(values, allocator);
}

// Copies slot by slot within each kind without looking at IDs or entries, so it suits records
// whose layouts agree from the start. Destination slots beyond the source's count keep their
// values.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_BoolCount, source.m_BoolValues, destination.m_BoolCount, destination.m_BoolValues);
    CopyPrefix(source.m_IntCount, source.m_IntValues, destination.m_IntCount, destination.m_IntValues);
    CopyPrefix(source.m_FloatCount, source.m_FloatValues, destination.m_FloatCount, destination.m_FloatValues);
    CopyPrefix(source.m_PositionCount, source.m_PositionValues, destination.m_PositionCount, destination.m_PositionValues);
    CopyPrefix(source.m_QuaternionCount, source.m_QuaternionValues, destination.m_QuaternionCount,
               destination.m_QuaternionValues);
    CopyPrefix(source.m_ScaleCount, source.m_ScaleValues, destination.m_ScaleCount, destination.m_ScaleValues);
}

// The map has one item for each destination entry, naming the source entry to read. Several
// destination entries may read the same source entry. With map {2, 0, -1}, entry 0 takes source
// entry 2, entry 1 takes source entry 0, and entry 2 keeps its value.
void ValueArrayCopyGather(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.begin();
    const ValueConstant* to = destinationConstant.m_ValueArray.begin();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t i = 0; i < destinationConstant.m_ValueArray.count; ++i)
    {
        const int32_t j = map[i];
        // The sign is tested before the cast, so a negative item means "leave this one alone".
        // Items past the last source entry are treated the same way.
        if (j < 0 || static_cast<uint32_t>(j) >= sourceConstant.m_ValueArray.count)
            continue;
        CopyEntry(from[j], source, to[i], destination);
    }
}

// The reverse of gathering: the map has one item for each source entry, naming the destination
// entry to write. If two source entries name the same destination, the later one overwrites the
// earlier.
void ValueArrayCopyScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    const ValueConstant* from = sourceConstant.m_ValueArray.begin();
    const ValueConstant* to = destinationConstant.m_ValueArray.begin();
    if (from == nullptr || to == nullptr || map == nullptr)
        return;
    for (uint32_t i = 0; i < sourceConstant.m_ValueArray.count; ++i)
    {
        const int32_t j = map[i];
        // The limit here is the destination's count, because the map item now indexes the
        // destination's entries.
        if (j < 0 || static_cast<uint32_t>(j) >= destinationConstant.m_ValueArray.count)
            continue;
        CopyEntry(from[i], source, to[j], destination);
    }
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateValueArrayMask(CountValueKinds(constant), allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, memory::Allocator& allocator)
{
    // A typed constant is needed because the templates take the element type from these arguments;
    // a bare 0 would be an int and would not match the byte arrays.
    const uint8_t zero = 0;
    return CreateRecord<ValueArrayMask>(counts, false, zero, zero, zero, zero, zero, zero, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroyRecord(mask, allocator);
}

// Stores the byte as given in every slot. Use 0 or 1, since ValueArrayMaskInvert flips only the
// lowest bit.
void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value)
{
    ForEachNonBoolPair(mask, [value](uint32_t count, OffsetPtr<uint8_t>& bytes)
                       {
                           // One byte per slot, so the element count is also the byte count. An
                           // empty pair has a null pointer and is skipped.
                           if (count != 0)
                               std::memset(bytes.Get(), value, count);
                       });
}

void ValueArrayMaskClear(ValueArrayMask& mask)
{
    ValueArrayMaskFill(mask, 0);
}

// Copies as many slots of each kind as both masks have. Slots of the destination beyond that keep
// their value, unlike in ValueArrayMaskAnd, which clears them.
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskPairOfTwo(destination, source, [](uint32_t count, uint8_t* to, uint32_t otherCount, const uint8_t* from)
                         {
                             const uint32_t n = std::min(count, otherCount);
                             if (n != 0)
                                 std::memcpy(to, from, n);
                         });
}

// A slot stays on only if it is on in both masks, and slots the other mask lacks count as off: {1,
// 1} with {1} gives {1, 0}. Any non-zero byte counts as on, and the result is always 0 or 1.
void ValueArrayMaskAnd(ValueArrayMask& destination, const ValueArrayMask& other)
{
    ForEachMaskPairOfTwo(destination, other, [](uint32_t count, uint8_t* to, uint32_t otherCount, const uint8_t* from)
                         {
                             for (uint32_t i = 0; i < count; ++i)
                                 to[i] = (to[i] != 0 && i < otherCount && from[i] != 0) ? 1 : 0;
                         });
}

// Swaps 0 and 1 in place. Another value would not be switched off, as 2 becomes 3, so the mask has
// to hold only 0 and 1 beforehand.
void ValueArrayMaskInvert(ValueArrayMask& mask)
{
    ForEachNonBoolPair(mask, [](uint32_t count, OffsetPtr<uint8_t>& bytes)
                       {
                           uint8_t* values = bytes.Get();
                           for (uint32_t i = 0; i < count; ++i)
                               values[i] ^= 1;
                       });
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator)
{
    return CreateValueArrayWeight(CountValueKinds(constant), allocator);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueKindCounts& counts, memory::Allocator& allocator)
{
    // Weights start at 0, the state before any input has been accumulated. The first 0.0f stands
    // in the place of the bools, which are not allocated here, but it still has to be a float to
    // match the pointer type.
    return CreateRecord<ValueArrayWeight>(counts, false, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroyRecord(weights, allocator);
}

// Sets all the weights in the record to one value. Kinds without slots have a null pointer and are
// skipped.
void ValueArrayWeightFill(ValueArrayWeight& weights, float value)
{
    ForEachNonBoolPair(weights, [value](uint32_t count, OffsetPtr<float>& elements)
                       {
                           if (count != 0)
                               std::fill(elements.Get(), elements.Get() + count, value);
                       });
}
} // namespace pelorin
