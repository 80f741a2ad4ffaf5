/*
 * Mixes whole value records element by element, with a mask byte deciding which elements take
 * part; an element whose byte is 0 keeps what the destination held. A mixer runs the accumulate
 * kernel once per input and then the finish kernel, all on the same accumulator, weights and
 * touched mask, and the touched bytes have to be 0 before the first input. A layer stack calls the
 * layer blend in layer order with one output and one firstWrite mask, both of which carry state
 * from layer to layer. The reference kernels work on differences between poses, and their
 * quaternion deltas multiply on the right just as the additive layer blend expects.
 */
#include "Runtime/Animation/Pelorin/ValueArrayBlend.h"

#include <algorithm>
#include <initializer_list>

#include "Runtime/Animation/Pelorin/Math.h"

namespace pelorin
{
namespace
{
using namespace math;

// Selects one of the three float4 arrays at run time, so one loop serves all of them. Only
// quaternions need arithmetic of their own; positions and scales share the plain vector path.
enum VectorKind
{
    kPosition,
    kQuaternion,
    kScale,
};

// The element count every record of a call agrees on: records made from one constant
// agree exactly; any that do not are only walked as far as all of them reach.
uint32_t Common(std::initializer_list<uint32_t> counts)
{
    // Counts of 5, 5 and 3 give 3. One empty record gives 0, so the loop body never runs and none
    // of the element pointers is read.
    return std::min(counts);
}

float4* Vectors(ValueArray& values, VectorKind kind)
{
    return kind == kPosition ? values.m_PositionValues.Get()
                             : (kind == kQuaternion ? values.m_QuaternionValues.Get() : values.m_ScaleValues.Get());
}
const float4* Vectors(const ValueArray& values, VectorKind kind)
{
    // The cast only reaches the other overload, which reads a pointer and changes nothing; the
    // result becomes const again on return.
    return Vectors(const_cast<ValueArray&>(values), kind);
}
uint32_t VectorCount(const ValueArray& values, VectorKind kind)
{
    return kind == kPosition ? values.m_PositionCount : (kind == kQuaternion ? values.m_QuaternionCount : values.m_ScaleCount);
}
// The return type is deduced because masks hold bytes and weights hold floats, while both have the
// same member names.
template <class Record>
auto* MaskOf(Record& record, VectorKind kind)
{
    return kind == kPosition ? record.m_PositionValues.Get()
                             : (kind == kQuaternion ? record.m_QuaternionValues.Get() : record.m_ScaleValues.Get());
}
template <class Record>
uint32_t MaskCount(const Record& record, VectorKind kind)
{
    return kind == kPosition ? record.m_PositionCount : (kind == kQuaternion ? record.m_QuaternionCount : record.m_ScaleCount);
}

constexpr VectorKind kVectorKinds[] = {kPosition, kQuaternion, kScale};
} // namespace

// Integers, floats and the three vector kinds are copied one element at a time. Bools stay as they
// are in the destination, since a mask has no bytes for them.
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    const uint32_t ints = Common({destination.m_IntCount, source.m_IntCount, mask.m_IntCount});
    for (uint32_t i = 0; i < ints; ++i)
        if (mask.m_IntValues.Get()[i] != 0)
            destination.m_IntValues.Get()[i] = source.m_IntValues.Get()[i];
    const uint32_t floats = Common({destination.m_FloatCount, source.m_FloatCount, mask.m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
        if (mask.m_FloatValues.Get()[i] != 0)
            destination.m_FloatValues.Get()[i] = source.m_FloatValues.Get()[i];
    for (VectorKind kind : kVectorKinds)
    {
        const uint32_t n = Common({VectorCount(destination, kind), VectorCount(source, kind), MaskCount(mask, kind)});
        const uint8_t* m = MaskOf(mask, kind);
        for (uint32_t i = 0; i < n; ++i)
            if (m[i] != 0)
                Vectors(destination, kind)[i] = Vectors(source, kind)[i];
    }
}

// Keeps a running sum of w * value and a running sum of w per element. Floats 2 at weight 0.25 and
// 4 at weight 0.5 leave a sum of 2.5 and a weight of 0.75; with a default of 8 the finish step
// adds 0.25 * 8 and arrives at 4.5.
void ValueArrayAccumulate(ValueArray& accumulator, ValueArrayWeight& weights, ValueArrayMask& touched,
                          const ValueArray& input, const ValueArrayMask& inputMask, float w)
{
    for (VectorKind kind : kVectorKinds)
    {
        const uint32_t n = Common({VectorCount(accumulator, kind), MaskCount(weights, kind), MaskCount(touched, kind),
                                   VectorCount(input, kind), MaskCount(inputMask, kind)});
        float4* acc = Vectors(accumulator, kind);
        float* weight = MaskOf(weights, kind);
        uint8_t* first = MaskOf(touched, kind);
        const float4* value = Vectors(input, kind);
        const uint8_t* m = MaskOf(inputMask, kind);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (m[i] == 0)
                continue;
            // Resetting on first contact means that only the touched mask has to be cleared
            // between evaluations; old sums and weights may stay in place, because they are zeroed
            // here before they are read.
            if (first[i] == 0)
            {
                weight[i] = 0.0f;
                acc[i] = float4{0.0f, 0.0f, 0.0f, 0.0f};
                first[i] = 1;
            }
            weight[i] += w;
            // A quaternion and its negation are the same rotation, so each input is brought to the
            // sign of the sum so far. Without this, two nearly equal rotations of opposite sign
            // would cancel out. The sum is not of unit length until the finish step normalises it.
            const float4 v = kind == kQuaternion ? SignAligned(acc[i], value[i]) : value[i];
            acc[i] = Add(acc[i], Scale(v, w));
        }
    }

    const uint32_t floats = Common({accumulator.m_FloatCount, weights.m_FloatCount, touched.m_FloatCount, input.m_FloatCount,
                                    inputMask.m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
    {
        if (inputMask.m_FloatValues.Get()[i] == 0)
            continue;
        if (touched.m_FloatValues.Get()[i] == 0)
        {
            weights.m_FloatValues.Get()[i] = 0.0f;
            accumulator.m_FloatValues.Get()[i] = 0.0f;
            touched.m_FloatValues.Get()[i] = 1;
        }
        weights.m_FloatValues.Get()[i] += w;
        accumulator.m_FloatValues.Get()[i] += w * input.m_FloatValues.Get()[i];
    }

    const uint32_t ints =
        Common({accumulator.m_IntCount, weights.m_IntCount, touched.m_IntCount, input.m_IntCount, inputMask.m_IntCount});
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (inputMask.m_IntValues.Get()[i] == 0)
            continue;
        if (touched.m_IntValues.Get()[i] == 0)
        {
            // For integers the weight slot holds the largest weight seen, not a sum. Starting at
            // -1 lets a first input of weight 0 still deliver its value. With weights 0.3, 0.5 and
            // 0.5 the second input wins, because the comparison below is strict.
            weights.m_IntValues.Get()[i] = -1.0f;
            accumulator.m_IntValues.Get()[i] = 0;
            touched.m_IntValues.Get()[i] = 1;
        }
        if (w > weights.m_IntValues.Get()[i])
        {
            weights.m_IntValues.Get()[i] = w;
            accumulator.m_IntValues.Get()[i] = input.m_IntValues.Get()[i];
        }
    }
}

// Runs once after the last input. Running it again would add the defaults a second time, because
// the weights are read here but not raised to 1.
void ValueArrayAccumulateFinish(ValueArray& accumulator, const ValueArrayMask& touched, const ValueArrayWeight& weights,
                                const ValueArray* defaults)
{
    for (VectorKind kind : kVectorKinds)
    {
        uint32_t n = Common({VectorCount(accumulator, kind), MaskCount(touched, kind), MaskCount(weights, kind)});
        if (defaults != nullptr)
            n = std::min(n, VectorCount(*defaults, kind));
        float4* acc = Vectors(accumulator, kind);
        const uint8_t* t = MaskOf(touched, kind);
        const float* weight = MaskOf(weights, kind);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (t[i] == 0)
                continue;
            // The missing share 1 - weight comes from the default. A total of 1 or more leaves the
            // sum as accumulated; it is not divided by the weight.
            if (defaults != nullptr && weight[i] < 1.0f)
            {
                const float4 d = Vectors(*defaults, kind)[i];
                acc[i] = Add(acc[i], Scale(kind == kQuaternion ? SignAligned(acc[i], d) : d, 1.0f - weight[i]));
            }
            // This has to follow the default's share, which changes the length of the sum again.
            if (kind == kQuaternion)
                acc[i] = Normalize4(acc[i]);
        }
    }
    // What remains is the defaults' share of the floats. Integers need no completion, as they
    // already hold the value of one input.
    if (defaults == nullptr)
        return;
    const uint32_t floats = Common({accumulator.m_FloatCount, touched.m_FloatCount, weights.m_FloatCount, defaults->m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
        if (touched.m_FloatValues.Get()[i] != 0 && weights.m_FloatValues.Get()[i] < 1.0f)
            accumulator.m_FloatValues.Get()[i] += (1.0f - weights.m_FloatValues.Get()[i]) * defaults->m_FloatValues.Get()[i];
}

// With a default of 10, a first override layer of 20 at weight 0.5 gives 15, and a second of 30 at
// 0.5 starts from that 15 and gives 22.5. The result therefore depends on the order of the calls.
// Values that no layer masks in keep whatever the output held before.
void ValueArrayBlendLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& layerMask, bool additive,
                          ValueArray& output, ValueArrayMask& firstWrite, float w)
{
    for (VectorKind kind : kVectorKinds)
    {
        const uint32_t n = Common({VectorCount(defaults, kind), VectorCount(layer, kind), MaskCount(layerMask, kind),
                                   VectorCount(output, kind), MaskCount(firstWrite, kind)});
        const float4* base = Vectors(defaults, kind);
        const float4* l = Vectors(layer, kind);
        const uint8_t* m = MaskOf(layerMask, kind);
        float4* o = Vectors(output, kind);
        uint8_t* f = MaskOf(firstWrite, kind);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (m[i] == 0)
                continue;
            // While the flag is 1 the output element is not read, so it may hold leftovers of an
            // earlier evaluation.
            const float4 b = f[i] != 0 ? base[i] : o[i];
            if (kind == kQuaternion)
            {
                // The weighted delta goes on the right of the base. For a unit reference r and a
                // delta conj(r) * v, a base of r at full weight gives r * conj(r) * v = v.
                if (additive)
                    o[i] = Normalize4(QuatMul(b, QuatWeight(l[i], w)));
                else if (w < 1.0f)
                    o[i] = Normalize4(Add(b, Scale(Sub(SignAligned(b, l[i]), b), w)));
                else
                    o[i] = l[i];
            }
            else if (additive)
            {
                o[i] = Add(b, Scale(l[i], w));
            }
            else
            {
                o[i] = w < 1.0f ? Add(b, Scale(Sub(l[i], b), w)) : l[i];
            }
            // Cleared at weight 0 too: the output then holds the default, and the next layer
            // builds on it.
            f[i] = 0;
        }
    }

    const uint32_t floats = Common({defaults.m_FloatCount, layer.m_FloatCount, layerMask.m_FloatCount, output.m_FloatCount,
                                    firstWrite.m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
    {
        if (layerMask.m_FloatValues.Get()[i] == 0)
            continue;
        float& o = output.m_FloatValues.Get()[i];
        uint8_t& f = firstWrite.m_FloatValues.Get()[i];
        // The base is copied before o is assigned, since o may itself be the base. With w = 0.25,
        // a layer value of 8 and a base of 4, the override gives 2 + 3 = 5.
        const float b = f != 0 ? defaults.m_FloatValues.Get()[i] : o;
        const float l = layer.m_FloatValues.Get()[i];
        if (additive)
            o = b + w * l;
        else
            o = w < 1.0f ? w * l + (1.0f - w) * b : l;
        f = 0;
    }

    const uint32_t ints =
        Common({defaults.m_IntCount, layer.m_IntCount, layerMask.m_IntCount, output.m_IntCount, firstWrite.m_IntCount});
    for (uint32_t i = 0; i < ints; ++i)
    {
        if (layerMask.m_IntValues.Get()[i] == 0)
            continue;
        int32_t& o = output.m_IntValues.Get()[i];
        uint8_t& f = firstWrite.m_IntValues.Get()[i];
        const int32_t b = f != 0 ? defaults.m_IntValues.Get()[i] : o;
        // Integers switch instead of mixing, and the additive flag plays no part. At exactly 0.5
        // the base stays; even then the element counts as written.
        o = w > 0.5f ? layer.m_IntValues.Get()[i] : b;
        f = 0;
    }
}

// Turns a pose into a delta that an additive layer can apply: a float of 7 with a reference of 5
// becomes 2. The conjugate inverts a rotation only at unit length, so the reference quaternions
// have to be normalised. Integers are left alone.
void ValueArraySubtractReference(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    for (VectorKind kind : kVectorKinds)
    {
        const uint32_t n = Common({VectorCount(reference, kind), VectorCount(values, kind), MaskCount(mask, kind)});
        const float4* r = Vectors(reference, kind);
        float4* v = Vectors(values, kind);
        const uint8_t* m = MaskOf(mask, kind);
        for (uint32_t i = 0; i < n; ++i)
            if (m[i] != 0)
                v[i] = kind == kQuaternion ? Normalize4(QuatMul(QuatConj(r[i]), v[i])) : Sub(v[i], r[i]);
    }
    const uint32_t floats = Common({reference.m_FloatCount, values.m_FloatCount, mask.m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
        if (mask.m_FloatValues.Get()[i] != 0)
            values.m_FloatValues.Get()[i] -= reference.m_FloatValues.Get()[i];
}

// Applies the delta of two poses without storing it. The output must already hold the pose to add
// to: 10 with a = 7, b = 5 and w = 0.5 becomes 11.
void ValueArrayAddWeightedDelta(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, float w)
{
    for (VectorKind kind : kVectorKinds)
    {
        const uint32_t n =
            Common({VectorCount(a, kind), VectorCount(b, kind), VectorCount(output, kind), MaskCount(mask, kind)});
        const float4* va = Vectors(a, kind);
        const float4* vb = Vectors(b, kind);
        float4* o = Vectors(output, kind);
        const uint8_t* m = MaskOf(mask, kind);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (m[i] == 0)
                continue;
            // conj(b) * a is the rotation that leads from b to a; it is scaled by w and then
            // applied on the right of the output, in the same order as in the additive layer
            // blend.
            if (kind == kQuaternion)
                o[i] = Normalize4(QuatMul(o[i], QuatWeight(QuatMul(QuatConj(vb[i]), va[i]), w)));
            else
                o[i] = Add(o[i], Scale(Sub(va[i], vb[i]), w));
        }
    }
    const uint32_t floats = Common({a.m_FloatCount, b.m_FloatCount, output.m_FloatCount, mask.m_FloatCount});
    for (uint32_t i = 0; i < floats; ++i)
        if (mask.m_FloatValues.Get()[i] != 0)
            output.m_FloatValues.Get()[i] += w * (a.m_FloatValues.Get()[i] - b.m_FloatValues.Get()[i]);
}
} // namespace pelorin
