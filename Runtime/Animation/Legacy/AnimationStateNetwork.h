#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// Legacy networking's view of a legacy Animation component's states, in the component's
// current order. Records are taken from a peer: the walks stop at the component's states
// whatever count they are given.
class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
public:
    // Builds the states when needed; 0 for an object that is no Animation.
    int32_t GetStateCount(Object& animation) override;
    // Record i = (enabled, weight, time as float) of state i.
    void GetStates(Object& animation, AnimationStateRecord* records, int32_t count) override;
    // State i: enabled (a state enabled again resumes without a jump), the weight written
    // as is (a running fade goes on), then the time (the event cursor is found again).
    void SetStates(Object& animation, const AnimationStateRecord* records, int32_t count) override;
};

// The class initialiser's provider: created and registered as the engine's provider, and
// released with its registration.
void CreateAnimationStateNetworkProvider();
void ReleaseAnimationStateNetworkProvider();
