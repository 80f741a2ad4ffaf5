#pragma once

// Memory images of a controller user's records: the ControllerMemory with its state-machine
// memories and parameter values written as one position-independent block through the
// serialization layer's blob writer (recording), and such a block read back into one
// allocation that is checked whole before it stands in for a live memory (playback).

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class OffsetBlobWriter;

namespace pelorin
{
namespace memory
{
class Allocator;
}

// The blob writer's platform whose images use 8-byte offsets, as live records do.
constexpr int32_t kWideOffsetImagePlatform = -2;

// Root sizes for the size pass: fields at their natural alignment, an offset counting 8
// bytes (4 for a 32-bit target); offsets are not followed.
uint64_t ValueArrayBlobSize(bool widePointers);
uint64_t StateMachineMemoryBlobSize(bool widePointers);
uint64_t ControllerMemoryBlobSize(bool widePointers);

// Each appends the record as a new root block, then its arrays and sub-records depth first.
void WriteValueArrayBlob(OffsetBlobWriter& writer, const ValueArray& values);
void WriteStateMachineMemoryBlob(OffsetBlobWriter& writer, const StateMachineMemory& memory);
void WriteControllerMemoryBlob(OffsetBlobWriter& writer, const ControllerMemory& memory);

// The whole image of a memory, replacing what `image` held.
void WriteControllerMemoryImage(const ControllerMemory& memory, dynamic_array<char>& image, int32_t transferFlags = 0,
                                int32_t targetPlatform = kWideOffsetImagePlatform);

// Whether a block holding a native image (8-byte offsets, this machine's byte order) can
// be used as a ControllerMemory: every offset and count inside the block, every bool a
// bool; with a constant, also its state-machine and layer counts, each state machine's
// motion-set count and state indices that name states.
bool CheckControllerMemoryImage(const void* block, size_t size, const ControllerConstant* constant);

// A copy of the image in one 16-byte aligned allocation (freed with one Deallocate), or
// null when the image does not pass the check.
ControllerMemory* ReadControllerMemoryImage(const void* image, size_t size, const ControllerConstant* constant,
                                            memory::Allocator& allocator);
} // namespace pelorin
