#pragma once

#include "Runtime/Objects/BaseObject.h"

// Interim manager bases: the game manager table's work replaces this file with the
// real classes and table under the same names.
class GameManager : public Object
{
    TALVO_OBJECT_CLASS(GameManager, Object, 9, true)

public:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
};

class GlobalGameManager : public GameManager
{
    TALVO_OBJECT_CLASS(GlobalGameManager, GameManager, 6, true)

public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
};

// Slot lookups of the manager table; null when the slot is empty.
Object* GetGameManagerInSlot(int32_t slot);
void SetGameManagerInSlot(int32_t slot, Object* manager);
