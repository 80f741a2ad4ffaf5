#pragma once

// The legacy animation component as scripts see it.

#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
// How Play treats the other states of the component.
enum class PlayMode : int32_t
{
    StopSameLayer = 0,
    StopAll = 4,
};

class Animation final : public Behaviour
{
    AOT_CLASS(Animation, Behaviour)
    Animation() {}

    bool get_isPlaying();
    // Plays the state of that name; false when there is no such state.
    bool Play(System::String* animation, PlayMode mode);
    bool Play(System::String* animation) { return Play(animation, PlayMode::StopSameLayer); }
    int32_t GetStateCount();
};
} // namespace TalvoEngine
