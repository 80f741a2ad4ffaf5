#pragma once

#include <cstddef>

#include "Runtime/Animation/Clips/AnimationClip.h"

// The animator's state information record copied into a managed event.
constexpr size_t kAnimatorStateInfoSize = 36;

// Calls an animation event's method on every script component of the firing component's
// game object (enabled or not) that has one: with no argument, or with the event's float,
// int (also for enums), string or object argument as the method's one parameter asks, or
// with a new managed AnimationEvent (its values, source and the firing state's wrapper).
// Other signatures log the failure message and the next component is served. The
// player installs it with SetAnimationEventInvoker.
void InvokeAnimationEventOnScripts(AnimationEvent& event, const AnimationEventTarget& target);
