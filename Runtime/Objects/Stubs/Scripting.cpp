/*
 * Issues handle numbers for managed wrappers and writes the native object's ID and address into
 * the wrapper's memory at fixed byte offsets. Null wrappers are ignored, and a null object gets
 * handle 0.
 */
#include "Runtime/Objects/Stubs/Scripting.h"

#include <atomic>
#include <cstring>

namespace
{
// Starting at slot 1 makes the first handle (1 << 3) | 1 = 9 and the second 17.
std::atomic<uint32_t> gNextHandleSlot{1};

// These offsets must match the wrapper's memory layout, or the writes below overwrite other
// fields.
constexpr size_t kWrapperInstanceIDOffset = 16;
constexpr size_t kWrapperCachedPtrOffset = 24;
} // namespace

uint32_t ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return 0;
    // Strong handle kind 0 encoded as (slot * 8) | (kind + 1): never 0.
    return (gNextHandleSlot.fetch_add(1) << 3) | 1u;
}

void ScriptingGCHandleFree(uint32_t) {}

void ScriptingObjectSetInstanceID(ScriptingObjectPtr wrapper, int32_t instanceID)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kWrapperInstanceIDOffset, &instanceID, sizeof(instanceID));
}

void ScriptingObjectSetCachedPtr(ScriptingObjectPtr wrapper, Object* object)
{
    if (wrapper == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kWrapperCachedPtrOffset, &object, sizeof(object));
}
