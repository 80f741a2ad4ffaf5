#pragma once

// Typed value stores of the animation runtime: a ValueArrayConstant says which values exist
// (ID, kind, slot), a ValueArray holds them by kind, a ValueArrayMask marks which of them an
// evaluation wrote and a ValueArrayWeight keeps one accumulated weight each. All are made
// and freed through a pelorin::memory::Allocator. Constants come from clip and controller
// data: an entry whose slot lies outside its kind's array is skipped, never followed.

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin
{
namespace memory
{
class Allocator;
}

// The m_Type of a ValueConstant. Triggers are stored as bools.
enum ValueKind : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueQuaternion = 7,
    kValueScale = 8,
    kValueTrigger = 9,
};

// Six (count, offset pointer) pairs in the order bool, integer, float, position, quaternion,
// scale; the element types differ between the array, its mask and its weights.
template <class TBool, class TInt, class TFloat, class TVector>
struct ValueRecord
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<TBool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<TInt> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<TFloat> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<TVector> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<TVector> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<TVector> m_ScaleValues;
};

typedef ValueRecord<bool, int32_t, float, float4> ValueArray;
// One byte (0 or 1) per integer, float, position, quaternion and scale value; no bools.
typedef ValueRecord<uint8_t, uint8_t, uint8_t, uint8_t> ValueArrayMask;
// One weight per integer, float, position, quaternion and scale value; no bools.
typedef ValueRecord<float, float, float, float> ValueArrayWeight;

constexpr int32_t kPredefinedValueCount = 103;
enum PredefinedValue : int32_t
{
    kPredefinedGravityWeight = 43,
    kPredefinedPositionX = 92,
    kPredefinedScaleZ = 101,
};
// The CRC-32 of the index-th predefined value name (0 outside 0 ... 102).
uint32_t GetPredefinedValueID(int32_t index);
const char* GetPredefinedValueName(int32_t index);

ValueArrayConstant* CreateValueArrayConstant(uint32_t kind, uint32_t count, memory::Allocator& allocator);
// False when the entries could not be allocated (the header is then left empty).
bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t kind, uint32_t count, memory::Allocator& allocator);
// The first count entries of the source (at most as many as it has).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant& source, uint32_t count, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
// The position of the first entry with the ID; -1 for none, a null or an empty constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// How many values of each kind a constant describes (bools with triggers). Counted once,
// they make several records of one constant (the Create functions that take them).
struct ValueKindCounts
{
    uint32_t bools = 0, ints = 0, floats = 0, positions = 0, quaternions = 0, scales = 0;
};
ValueKindCounts CountValueKinds(const ValueArrayConstant& constant);

// Null when the allocator runs out (nothing is left allocated then).
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
ValueArray* CreateValueArray(const ValueKindCounts& counts, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// Per kind, the first min(source count, destination count) elements.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// For each destination entry i with map[i] = j not -1: the source entry j's value goes to
// entry i when both are of one kind. The map has one element per destination entry.
void ValueArrayCopyGather(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                          const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// The same with the map indexed by source entry.
void ValueArrayCopyScatter(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                           const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void ValueArrayMaskFill(ValueArrayMask& mask, uint8_t value);
void ValueArrayMaskClear(ValueArrayMask& mask);
// Per kind, the destination's bytes from the source (as far as the source reaches).
void ValueArrayMaskCopy(ValueArrayMask& destination, const ValueArrayMask& source);
void ValueArrayMaskAnd(ValueArrayMask& destination, const ValueArrayMask& other);
void ValueArrayMaskInvert(ValueArrayMask& mask);

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant& constant, memory::Allocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueKindCounts& counts, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);
void ValueArrayWeightFill(ValueArrayWeight& weights, float value);
} // namespace pelorin
