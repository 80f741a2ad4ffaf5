#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The animation module as the engine core reaches it: other modules register the
// properties their classes expose to animation curves through it.
class PelorinAnimation : public IAnimation
{
public:
    void RegisterBinding(int32_t classID, int32_t customType, IAnimationBinding* binding) override;
};

// The module's start-up (binding cache, then the module published as IAnimation) and
// shutdown, in the start-up lists.
void InitializeAnimationModule();
void CleanupAnimationModule();
