#include "Runtime/Core/Modules/PlayerLoopHooks.h"

PlayerLoopHooks& GetPlayerLoopHooks()
{
    // Every entry starts empty before any module registers, whatever the order of
    // static initialisation.
    static PlayerLoopHooks hooks;
    return hooks;
}
