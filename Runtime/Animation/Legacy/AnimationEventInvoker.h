#pragma once

#include "Runtime/Animation/Clips/AnimationClip.h"

// Calls an animation event's method on every script component of the firing component's
// game object (enabled or not) that has one: with no argument, or with the event's float,
// int (also for enums), string or object argument as the method's one parameter asks.
// Other signatures log the failure message and the next component is served. The
// player installs it with SetAnimationEventInvoker.
void InvokeAnimationEventOnScripts(AnimationEvent& event, const AnimationEventTarget& target);
