/*
 * Defines the records of a clip's muscle constant, together with the helpers that move them
 * through a transfer. ClipMuscleConstant::Transfer is the root: it walks the nested records, each
 * of which names its fields in stored order. Fixed arrays pass through TransferStaticArray, while
 * variable arrays and separately allocated records pass through TransferBlobArray and
 * TransferOffsetPtr, which take blob memory from the allocator in the transfer's user data. That
 * allocator must therefore be set before the root is read. A remapping walk skips the helpers'
 * fields, as the records declare that they hold no references.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Animation/Clips/ChainedAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

// The curve data the animator evaluates, as one blob in a clip's chained allocator:
// plain records that point to each other by self-relative offsets, so the blob stays
// valid wherever its block lies. Readers allocate from the allocator that the transfer's
// user data designates.

// A signed 64-bit offset from the pointer itself to its target; 0 is none.
template <class T>
struct OffsetPtr
{
    // Measured from this field's own address, so the field and its target must keep their
    // distance. A pointer at address 1000 with its target at 1064 holds 64; copied alone to
    // address 2000, it would resolve to 2064. Records that contain one must be built where they
    // will stay.
    int64_t offset = 0;

    bool IsNull() const { return offset == 0; }
    T* Get() const
    {
        // The target lies elsewhere in the blob, outside this field: the address is computed
        // as a number, since arithmetic on a pointer to the field may not leave it.
        return offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + offset);
    }
    void Set(T* target)
    {
        // Zero is reserved for null, which means that a pointer cannot designate its own address.
        offset = target == nullptr ? 0 : reinterpret_cast<char*>(target) - reinterpret_cast<char*>(this);
    }
    T* operator->() const { return Get(); }
};

// A counted array inside the blob.
template <class T>
struct BlobArray
{
    // With a count of 0, begin and end are both null, so loops and buffer copies over an empty
    // array do nothing.
    uint32_t count = 0;
    OffsetPtr<T> data;

    // An empty array's offset is never followed: blob checks leave it unchecked, so in a
    // damaged blob it may point anywhere.
    T* begin() const { return count == 0 ? nullptr : data.Get(); }
    T* end() const { return count == 0 ? nullptr : data.Get() + count; }
};

// The 16-byte alignment passes on to every record that holds a float4 by value, up to
// ClipMuscleConstant, and shapes their padding. Memory for such a record must be aligned to match.
struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    static const char* GetTypeName() { return "float4"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct xform
{
    float4 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float4 s{1.0f, 1.0f, 1.0f, 1.0f};

    static const char* GetTypeName() { return "xform"; }
    static constexpr bool kMayHoldReferences = false;
    // Three float4 values of 16 bytes each. This figure has to be kept in step with the fields
    // that Transfer names.
    static constexpr uint64_t kMinimumStreamSize = 48;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

// Stored as "staticvector": a count (the capacity when written), then the elements. A
// stored count above the capacity fills the capacity and the surplus is read past, so
// the fields after the array stay where the data puts them.
template <class T, size_t N>
struct StaticVectorBuffer : dynamic_array<T>
{
    // The capacity N is only part of the type and does not limit the buffer. Being a dynamic
    // array, it can take more than N stored elements, which is how a surplus gets consumed.
    StaticVectorBuffer() : dynamic_array<T>(kMemTempAlloc) {}
};
namespace animation_detail
{
// A function instead of a string, because FieldTraits takes its address as a template argument.
inline const char* StaticVectorName()
{
    return "staticvector";
}
} // namespace animation_detail
template <class T, size_t N>
struct FieldTraits<StaticVectorBuffer<T, N>>
    : SequenceFieldTraits<StaticVectorBuffer<T, N>, &animation_detail::StaticVectorName>
{
};

// The buffer starts with the current values, and a read copies back at most N of them. For an
// array of 52, a stored count of 50 replaces the first 50 and leaves the last two as they were; a
// stored count of 60 fills all 52 and drops 8.
template <class T, size_t N, class TransferFunction>
void TransferStaticArray(T (&values)[N], const char* name, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    StaticVectorBuffer<T, N> buffer;
    buffer.assign(values, values + N);
    transfer.Transfer(buffer, name);
    if constexpr (TransferFunction::IsReading())
    {
        const size_t taken = std::min(buffer.size(), N);
        std::copy(buffer.begin(), buffer.begin() + taken, values);
    }
}

// Reading goes through a temporary buffer, because the element count is known only once the field
// has been read; the blob then receives one allocation of exactly that size. The array itself must
// already lie at its final address, since the new offset is measured from it. Reading again
// allocates afresh and does not hand back the earlier elements.
template <class T, class TransferFunction>
void TransferBlobArray(BlobArray<T>& array, const char* name, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    dynamic_array<T> buffer(kMemTempAlloc);
    buffer.assign(array.begin(), array.end());
    transfer.Transfer(buffer, name);
    if constexpr (TransferFunction::IsReading())
    {
        auto* allocator = static_cast<pelorin::memory::Allocator*>(transfer.GetUserData());
        // Emptied before anything can fail: with no elements, no allocator or no memory, the array
        // ends up empty and does not keep a count that belongs to older data.
        array.count = 0;
        array.data.Set(nullptr);
        if (buffer.empty() || allocator == nullptr)
            return;
        // The alignment of 4 suits the element types used here, which consist of 32-bit integers
        // and floats. An element type holding a float4 or an OffsetPtr would need more, and an
        // OffsetPtr would also lose its target in the copy below.
        T* elements = static_cast<T*>(allocator->Allocate(sizeof(T) * buffer.size(), 4));
        if (elements == nullptr)
            return;
        std::copy(buffer.begin(), buffer.end(), elements);
        array.data.Set(elements);
        array.count = static_cast<uint32_t>(buffer.size());
    }
}

// The stored node of an offset pointer: "OffsetPtr" holding the record as "data".
template <class T>
struct OffsetPtrHolder
{
    // A reference, so that a read writes straight into the blob's record. Going through a copy
    // would break the offsets that nested arrays measure from their own addresses.
    T& data;
    static const char* GetTypeName() { return "OffsetPtr"; }
    static constexpr bool kMayHoldReferences = false;
    template <class F>
    void Transfer(F& transfer)
    {
        transfer.Transfer(data, "data");
    }
};

// A record behind an OffsetPtr is created (all counts 0) before it is transferred, so the
// writer always writes one and readers always read into one.
template <class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        // Describing needs no record of the blob.
        T empty;
        OffsetPtrHolder<T> holder{empty};
        transfer.Transfer(holder, name);
        return;
    }
    // A record that already exists is read into again. A missing one is also created when writing,
    // so writing a clip can take memory from its allocator.
    if (pointer.IsNull())
    {
        auto* allocator = static_cast<pelorin::memory::Allocator*>(transfer.GetUserData());
        if (allocator == nullptr)
            return;
        // Alignment 8 is enough for the two record types used here, Clip and ValueArrayConstant,
        // whose strictest members are 64-bit offsets. A record with a float4 member would need 16.
        void* memory = allocator->Allocate(sizeof(T), 8);
        if (memory == nullptr)
            return;
        // Linked before its contents are transferred, so the record is already at its lasting
        // address when its own arrays and pointers are set.
        pointer.Set(new (memory) T());
    }
    OffsetPtrHolder<T> holder{*pointer.Get()};
    transfer.Transfer(holder, name);
}

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float4 m_HintT;
    float m_HintWeightT = 0.0f;

    static const char* GetTypeName() { return "HumanGoal"; }
    static constexpr bool kMayHoldReferences = false;
    // The sum of the stored fields: 48 + 4 + 4 + 16 + 4. In memory the struct takes 96 bytes,
    // because m_HintT is aligned to 16 and the end is padded, so the two layouts cannot be copied
    // as raw bytes.
    static constexpr uint64_t kMinimumStreamSize = 76;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    // Separate from HumanPose::kDoFCount, which is 52; inside this struct the name means 20.
    static constexpr size_t kDoFCount = 20;
    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeName() { return "HandPose"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

struct HumanPose
{
    // These capacities are also the counts that a writer stores. Raising one still reads older
    // data, with the added elements keeping their prior values; lowering one drops the surplus
    // when reading.
    static constexpr size_t kGoalCount = 4;
    static constexpr size_t kDoFCount = 52;
    static constexpr size_t kTDoFCount = 7;
    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    float4 m_TDoFArray[kTDoFCount];

    static const char* GetTypeName() { return "HumanPose"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        TransferStaticArray(m_TDoFArray, "m_TDoFArray", transfer);
    }
};

// Four 32-bit fields without padding, so an element takes 16 bytes in memory as well as in the
// stream. It holds no offsets, which lets TransferBlobArray copy it into the blob.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static const char* GetTypeName() { return "ValueConstant"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 16;
    static constexpr bool kTransferIsFieldList = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeName() { return "ValueDelta"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;
    static constexpr bool kTransferIsFieldList = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// Has an allocation of its own, reached through Clip::m_Binding. Its array offset is measured from
// inside this record, not from the Clip.
struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeName() { return "ValueArrayConstant"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ValueArray, "m_ValueArray", transfer);
    }
};

struct StreamedClip
{
    BlobArray<uint32_t> data;
    // A stored field of its own, not derived from the number of words in data.
    uint32_t curveCount = 0;

    static const char* GetTypeName() { return "StreamedClip"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(data, "data", transfer);
        transfer.Transfer(curveCount, "curveCount");
    }
};

// The length of m_SampleArray travels with the array itself. Transfer does not use m_FrameCount or
// m_CurveCount to size it, so code that changes the samples has to update these fields as well.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;

    static const char* GetTypeName() { return "DenseClip"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobArray(m_SampleArray, "m_SampleArray", transfer);
    }
};

struct ConstantClip
{
    BlobArray<float> data;

    static const char* GetTypeName() { return "ConstantClip"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(data, "data", transfer);
    }
};

// The three sub-clips are embedded by value, and their array offsets start from addresses inside
// this record. Copying a Clip to another place would leave those offsets pointing at the wrong
// memory.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    // Null until the first transfer that needs it; TransferOffsetPtr then creates an empty table,
    // so a clip without bindings is still stored with one whose count is 0.
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeName() { return "Clip"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtr(m_Binding, "m_Binding", transfer);
    }
};

// The root record of the blob, constructed in allocator memory by
// AnimationClip::TransferMuscleClip. Its member defaults are what gets written for a clip that had
// no muscle constant before.
struct alignas(16) ClipMuscleConstant
{
    static constexpr size_t kIndexCount = 155;

    // Filling each byte with 0xFF makes each 32-bit entry -1. If a new record is then read from
    // data that stores only 150 entries, the last five remain -1.
    ClipMuscleConstant() { std::memset(m_IndexArray, 0xFF, sizeof(m_IndexArray)); }

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kIndexCount];
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    static const char* GetTypeName() { return "ClipMuscleConstant"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Versions this record separately from the 6 that AnimationClip::Transfer sets for the
        // whole clip.
        transfer.SetVersion(2);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
        // The Clip lies elsewhere in memory, but its contents are stored right here, between
        // m_AverageSpeed and m_StartTime. Moving this call would change the stored layout.
        TransferOffsetPtr(m_Clip, "m_Clip", transfer);
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        TransferStaticArray(m_IndexArray, "m_IndexArray", transfer);
        TransferBlobArray(m_ValueArrayDelta, "m_ValueArrayDelta", transfer);
        TransferBlobArray(m_ValueArrayReferencePose, "m_ValueArrayReferencePose", transfer);
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // The oldest layout had one flag for both: looping followed loop blending.
        if constexpr (TransferFunction::IsReadingWithTypeTree())
        {
            // Has to follow both reads: it needs the stored m_LoopBlend and must override whatever
            // the transfer of m_LoopTime left behind.
            if (transfer.IsStoredVersionAtMost(1))
                m_LoopTime = m_LoopBlend;
        }
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
        // Ten flags end the record. Aligning after them lets the clip's next field,
        // m_ClipBindingConstant, start at the same position for reader and writer.
        transfer.Align();
    }
};
