/*
 * Flattens a controller's memory into one block of bytes and turns such a block back into a usable
 * record. Each record type has one field list, which SizePass walks to measure the record's own
 * block and WritePass walks to write it; arrays and nested records go into further blocks reached
 * by relative pointers. Reading copies the bytes into an aligned block, checks bounds, bools,
 * counts and overlaps there, and then casts it. The field lists therefore have to follow the
 * records' native layout.
 */
#include "Runtime/Animation/Pelorin/MemoryImage.h"

#include <cstring>

#include "Runtime/Animation/Pelorin/BlobBounds.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

namespace pelorin
{
namespace
{
constexpr uint64_t kRecordAlignment = 8;

// Uses division, so the alignment need not be a power of two: 13 rounded to 8 is 20 / 8 * 8 = 16.
uint64_t RoundUpImage(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// The field order of each record, walked by the size pass and by the writer alike.
template <class Visitor>
void DescribeValueArray(Visitor& visitor, const ValueArray& values)
{
    // Each count comes just before the array it measures. Because a native image is read by
    // casting, moving a field here without moving it in the record would make the reader see the
    // wrong values.
    visitor.Scalar(values.m_BoolCount);
    visitor.Array(values.m_BoolValues.Get(), values.m_BoolCount);
    visitor.Scalar(values.m_IntCount);
    visitor.Array(values.m_IntValues.Get(), values.m_IntCount);
    visitor.Scalar(values.m_FloatCount);
    visitor.Array(values.m_FloatValues.Get(), values.m_FloatCount);
    visitor.Scalar(values.m_PositionCount);
    visitor.Array(values.m_PositionValues.Get(), values.m_PositionCount);
    visitor.Scalar(values.m_QuaternionCount);
    visitor.Array(values.m_QuaternionValues.Get(), values.m_QuaternionCount);
    visitor.Scalar(values.m_ScaleCount);
    visitor.Array(values.m_ScaleValues.Get(), values.m_ScaleCount);
}

template <class Visitor>
void DescribeStateMachineMemory(Visitor& visitor, const StateMachineMemory& memory)
{
    visitor.Scalar(memory.m_MotionSetCount);
    visitor.Array(memory.m_MotionSetAutoWeightArray.Get(), memory.m_MotionSetCount);
    visitor.Scalar(memory.m_CurrentStateIndex);
    visitor.Scalar(memory.m_NextStateIndex);
    visitor.Scalar(memory.m_ExitStateIndex);
    visitor.Scalar(memory.m_TransitionIndex);
    visitor.Scalar(memory.m_TransitionSourceStateIndex);
    visitor.Scalar(memory.m_TransitionType);
    visitor.Scalar(memory.m_CurrentStatePreviousTime);
    visitor.Scalar(memory.m_NextStatePreviousTime);
    visitor.Scalar(memory.m_CurrentStateDuration);
    visitor.Scalar(memory.m_NextStateDuration);
    visitor.Scalar(memory.m_ExitStateDuration);
    visitor.Scalar(memory.m_CurrentStateSpeedModifier);
    visitor.Scalar(memory.m_NextStateSpeedModifier);
    visitor.Scalar(memory.m_ExitStateSpeedModifier);
    visitor.Scalar(memory.m_TransitionStartTime);
    visitor.Scalar(memory.m_TransitionTime);
    visitor.Scalar(memory.m_TransitionDuration);
    visitor.Scalar(memory.m_TransitionOffset);
    visitor.Scalar(memory.m_InInterruptedTransition);
    visitor.Scalar(memory.m_InTransition);
    visitor.Scalar(memory.m_InDynamicTransition);
    visitor.Scalar(memory.m_ActiveGotoState);
    visitor.Scalar(memory.m_FixedTransition);
}

template <class Visitor>
void DescribeControllerMemory(Visitor& visitor, const ControllerMemory& memory)
{
    visitor.Scalar(memory.m_StateMachineCount);
    visitor.RecordArray(memory.m_StateMachineMemory.Get(), memory.m_StateMachineCount, WriteStateMachineMemoryBlob);
    visitor.Scalar(memory.m_LayerCount);
    visitor.Array(memory.m_LayerWeights.Get(), memory.m_LayerCount);
    visitor.Record(memory.m_Values.Get(), WriteValueArrayBlob);
    visitor.Scalar(memory.m_FirstEval);
    visitor.Scalar(memory.m_InPlayback);
}

// Computes the size of a record's own block from field types alone. Arrays and nested records
// count as one pointer, since their contents go into blocks of their own. A four-byte count
// followed by an array takes 16 bytes with wide pointers and 8 with narrow ones.
class SizePass
{
public:
    explicit SizePass(bool wide) : m_Pointer(wide ? 8 : 4) {}

    template <class T>
    void Scalar(const T&)
    {
        m_Size = RoundUpImage(m_Size, alignof(T)) + sizeof(T);
    }
    template <class T>
    void Array(const T*, uint32_t)
    {
        Pointer();
    }
    template <class T, class Write>
    void RecordArray(const OffsetPtr<T>*, uint32_t, Write)
    {
        Pointer();
    }
    template <class T, class Write>
    void Record(const T*, Write)
    {
        Pointer();
    }
    uint64_t Size() const { return m_Size; }

private:
    void Pointer() { m_Size = RoundUpImage(m_Size, m_Pointer) + m_Pointer; }

    uint64_t m_Pointer;
    uint64_t m_Size = 0;
};

template <class T, class Describe>
uint64_t RecordSize(const T& record, bool wide, Describe describe)
{
    SizePass pass(wide);
    describe(pass, record);
    return pass.Size();
}

// Writes fields with the alignment and width that SizePass counted; if the two drift apart, the
// block size given to Push no longer fits what is written into it.
class WritePass
{
public:
    explicit WritePass(OffsetBlobWriter& writer) : m_Writer(writer), m_Pointer(writer.UsesWidePointers() ? 8 : 4) {}

    template <class T>
    void Scalar(const T& value)
    {
        // AlignCursor takes a mask, the alignment minus one: 3 for a four-byte value.
        m_Writer.AlignCursor(alignof(T) - 1);
        m_Writer.Write(value);
    }
    void Scalar(const bool& value)
    {
        m_Writer.Write(static_cast<uint8_t>(value ? 1 : 0));
    }
    void Scalar(const float4& value)
    {
        m_Writer.AlignCursor(15);
        m_Writer.Write(value.x);
        m_Writer.Write(value.y);
        m_Writer.Write(value.z);
        m_Writer.Write(value.w);
    }

    template <class T>
    void Array(const T* data, uint32_t count)
    {
        // An empty array is written as a null pointer, just like an absent one, and gets no block.
        const bool present = data != nullptr && count > 0;
        OffsetBlobDeduplicationRecord record;
        m_Writer.AlignCursor(m_Pointer - 1);
        m_Writer.WriteRelativePointer(present, record, alignof(T));
        if (!present)
            return;
        // The pointer is already in the parent block when the new block opens, and Pop returns to
        // the parent so that its next field can follow. Three floats push 12 bytes.
        m_Writer.Push(static_cast<uint64_t>(count) * sizeof(T), data, alignof(T));
        for (uint32_t i = 0; i < count; ++i)
            Scalar(data[i]);
        m_Writer.Pop();
    }

    // A sub-record is written through its own blob writer, as a root block of its own.
    template <class T, class Write>
    void Record(const T* record, Write write)
    {
        OffsetBlobDeduplicationRecord slot;
        m_Writer.AlignCursor(m_Pointer - 1);
        m_Writer.WriteRelativePointer(record != nullptr, slot, kRecordAlignment);
        if (record == nullptr)
            return;
        write(m_Writer, *record);
    }

    // Writes two levels: a pointer to a table and, in the table, one pointer per record in the
    // target's width, so three records need 12 or 24 bytes. A null entry still takes its slot,
    // which keeps the index of those after it.
    template <class T, class Write>
    void RecordArray(const OffsetPtr<T>* pointers, uint32_t count, Write write)
    {
        const bool present = pointers != nullptr && count > 0;
        OffsetBlobDeduplicationRecord slot;
        m_Writer.AlignCursor(m_Pointer - 1);
        m_Writer.WriteRelativePointer(present, slot, m_Pointer);
        if (!present)
            return;
        m_Writer.Push(static_cast<uint64_t>(count) * m_Pointer, nullptr, m_Pointer);
        for (uint32_t i = 0; i < count; ++i)
            Record(pointers[i].Get(), write);
        m_Writer.Pop();
    }

    template <class T, class Describe>
    void WriteRoot(const T& record, uint64_t rootSize, Describe describe)
    {
        m_Writer.Push(rootSize, &record, kRecordAlignment);
        describe(*this, record);
        m_Writer.Pop();
    }

private:
    OffsetBlobWriter& m_Writer;
    uint64_t m_Pointer;
};

// Generic lambdas, because the name of a function template cannot be passed as an argument without
// fixing its types, and each field list serves two visitor types.
const auto kValueArrayFields = [](auto& visitor, const ValueArray& record) { DescribeValueArray(visitor, record); };
const auto kStateMachineFields = [](auto& visitor, const StateMachineMemory& record)
{ DescribeStateMachineMemory(visitor, record); };
const auto kControllerFields = [](auto& visitor, const ControllerMemory& record)
{ DescribeControllerMemory(visitor, record); };

// Checking a native image ------------------------------------------------------------------------

bool CheckValueArray(BlobBounds& bounds, const ValueArray& values)
{
    const bool* bools = nullptr;
    const int32_t* ints = nullptr;
    const float* floats = nullptr;
    const float4* vectors = nullptr;
    // The order matters: the bool bytes are examined after Follow has accepted the array, because
    // a byte other than 0 or 1 must not be read as a bool. The vector pointer is reused, as those
    // arrays get no check of their contents.
    return bounds.Follow(values.m_BoolValues, values.m_BoolCount, bools) && ValidBoolArray(bools, values.m_BoolCount) &&
           bounds.Follow(values.m_IntValues, values.m_IntCount, ints) &&
           bounds.Follow(values.m_FloatValues, values.m_FloatCount, floats) &&
           bounds.Follow(values.m_PositionValues, values.m_PositionCount, vectors) &&
           bounds.Follow(values.m_QuaternionValues, values.m_QuaternionCount, vectors) &&
           bounds.Follow(values.m_ScaleValues, values.m_ScaleCount, vectors);
}

// Checks array bounds and bool bytes first, then the motion set count and the state indices
// against the constant. Without a constant those last two go untested.
bool CheckStateMachineMemory(BlobBounds& bounds, const StateMachineMemory& memory, const StateMachineConstant* constant)
{
    const float* weights = nullptr;
    if (!bounds.Follow(memory.m_MotionSetAutoWeightArray, memory.m_MotionSetCount, weights))
        return false;
    if (!ValidBools({&memory.m_InInterruptedTransition, &memory.m_InTransition, &memory.m_InDynamicTransition,
                     &memory.m_ActiveGotoState, &memory.m_FixedTransition, &memory.pendingSwap}))
        return false;
    if (constant == nullptr)
        return true;
    if (memory.m_MotionSetCount != constant->motionSetCount)
        return false;
    const uint32_t states = constant->states.count;
    // With no states there is nothing to index, so the indices are let through; with four states
    // each must be 0 to 3.
    if (states == 0)
        return true;
    return memory.m_CurrentStateIndex < states && memory.m_NextStateIndex < states && memory.m_ExitStateIndex < states;
}
} // namespace

uint64_t ValueArrayBlobSize(bool widePointers)
{
    // A default record will do: SizePass ignores values and counts, so the size depends on the
    // field types and pointer width.
    return RecordSize(ValueArray(), widePointers, kValueArrayFields);
}

uint64_t StateMachineMemoryBlobSize(bool widePointers)
{
    return RecordSize(StateMachineMemory(), widePointers, kStateMachineFields);
}

uint64_t ControllerMemoryBlobSize(bool widePointers)
{
    return RecordSize(ControllerMemory(), widePointers, kControllerFields);
}

void WriteValueArrayBlob(OffsetBlobWriter& writer, const ValueArray& values)
{
    WritePass(writer).WriteRoot(values, ValueArrayBlobSize(writer.UsesWidePointers()), kValueArrayFields);
}

void WriteStateMachineMemoryBlob(OffsetBlobWriter& writer, const StateMachineMemory& memory)
{
    WritePass(writer).WriteRoot(memory, StateMachineMemoryBlobSize(writer.UsesWidePointers()), kStateMachineFields);
}

void WriteControllerMemoryBlob(OffsetBlobWriter& writer, const ControllerMemory& memory)
{
    WritePass(writer).WriteRoot(memory, ControllerMemoryBlobSize(writer.UsesWidePointers()), kControllerFields);
}

void WriteControllerMemoryImage(const ControllerMemory& memory, dynamic_array<char>& image, int32_t transferFlags,
                                int32_t targetPlatform)
{
    image.clear();
    OffsetBlobWriter writer(image, transferFlags, targetPlatform);
    WriteControllerMemoryBlob(writer, memory);
}

bool CheckControllerMemoryImage(const void* block, size_t size, const ControllerConstant* constant)
{
    if (block == nullptr)
        return false;
    BlobBounds bounds(block, size);
    // A memory is written by every evaluation: records sharing bytes would change each
    // other (a value array's offsets overwritten through an overlapping array).
    bounds.RequireDisjoint();
    const ControllerMemory* memory = bounds.Root<ControllerMemory>();
    if (memory == nullptr || !ValidBools({&memory->m_InPlayback}))
        return false;
    // Equal counts are required before the loop below uses i to fetch each machine's constant.
    if (constant != nullptr &&
        (memory->m_StateMachineCount != constant->m_StateMachineCount || memory->m_LayerCount != constant->m_LayerCount))
        return false;
    const OffsetPtr<StateMachineMemory>* machines = nullptr;
    if (!bounds.Follow(memory->m_StateMachineMemory, memory->m_StateMachineCount, machines))
        return false;
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
    {
        const StateMachineMemory* machine = nullptr;
        if (!bounds.Record(machines[i], machine) ||
            !CheckStateMachineMemory(bounds, *machine, constant != nullptr ? GetStateMachineConstant(*constant, i) : nullptr))
            return false;
    }
    const float* weights = nullptr;
    const ValueArray* values = nullptr;
    // The overlap test comes last, once the Follow and Record calls have gone through the whole
    // image.
    return bounds.Follow(memory->m_LayerWeights, memory->m_LayerCount, weights) && bounds.Record(memory->m_Values, values) &&
           CheckValueArray(bounds, *values) && bounds.AreTakenRangesDisjoint();
}

// Copies an image into a block from the allocator and returns it as a live record. The caller owns
// that block and releases it through the same allocator; when null is returned, no block is left
// for the caller to free.
ControllerMemory* ReadControllerMemoryImage(const void* image, size_t size, const ControllerConstant* constant,
                                            memory::Allocator& allocator)
{
    if (image == nullptr || size == 0)
        return nullptr;
    // Rounds up to 16 and adds 16 more: 40 bytes give 48 + 16 = 64. A size near the type's limit
    // wraps to a smaller number, which the next test rejects.
    const size_t blockSize = (size + 15) / 16 * 16 + 16;
    if (blockSize < size)
        return nullptr;
    void* block = allocator.Allocate(blockSize, 16);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, blockSize);
    std::memcpy(block, image, size);
    // Checked against the image's own length: the padding only keeps whole records of a
    // well-formed image addressable.
    if (!CheckControllerMemoryImage(block, size, constant))
    {
        allocator.Deallocate(block);
        return nullptr;
    }
    // No pointer needs patching: the offsets are relative, so they hold in the copy as they did in
    // the image.
    return static_cast<ControllerMemory*>(block);
}
} // namespace pelorin
