/*
 * Keeps 32 manager pointers without owning them; an out-of-range slot reads as null and ignores
 * writes.
 */
#include "Runtime/Objects/Stubs/GameManager.h"

namespace
{
constexpr int32_t kSlotCount = 32;
Object* gSlots[kSlotCount] = {};
} // namespace

Object* GetGameManagerInSlot(int32_t slot)
{
    return slot >= 0 && slot < kSlotCount ? gSlots[slot] : nullptr;
}

void SetGameManagerInSlot(int32_t slot, Object* manager)
{
    if (slot >= 0 && slot < kSlotCount)
        gSlots[slot] = manager;
}
