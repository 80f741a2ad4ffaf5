#pragma once

// The kernels that mix the generic values of several inputs: the masked copy of defaults,
// a mixer's weighted accumulation and its completion by defaults, a layer's override or
// additive blend, and the two reference-pose operations of additive clips. Every record of
// one call is made from one ValueArrayConstant; bool values are never mixed. The kernels
// allocate nothing.

#include "Runtime/Animation/Pelorin/ValueArray.h"

namespace pelorin
{
// Integer, float, position, quaternion and scale values whose mask byte is 1.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// Adds one input of weight w to the accumulator. A value's first contribution resets its
// accumulator and weight (marked in touched); an integer takes the value of the input
// with the largest weight, the earliest among equals.
void ValueArrayAccumulate(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched,
                          const ValueArray& input, const ValueArrayMask& inputMask, float w);
// Fills touched values whose weight stayed below 1 from the defaults (when given) and
// normalises the touched quaternions.
void ValueArrayAccumulateFinish(ValueArray& accumulator, const ValueArrayMask& touched, const ValueArrayWeight& weights,
                                const ValueArray* defaults);
// Blends one layer over the output: on values no layer wrote yet (firstWrite 1) over the
// defaults, otherwise over the current output; firstWrite clears for every value written.
void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive,
                          ValueArray& output, ValueArrayMask& firstWrite, float w);
// values -= reference (quaternions: conj(reference) * value), in place.
void ValueArraySubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// output += w * (a - b) (quaternions: output * QuatWeight(conj(b) * a, w)).
void ValueArrayAddWeightedDelta(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, float w);
} // namespace pelorin
