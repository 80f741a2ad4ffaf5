#pragma once

// Script control of a particle system: play, stop and whether it plays.

#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
class ParticleSystem final : public Component
{
    AOT_CLASS(ParticleSystem, Component)
    ParticleSystem() {}

    // True from Play until a stopped system's last particle has died.
    bool get_isPlaying();
    // Starts, or resumes a paused system; a playing one only stops stopping.
    void Play();
    // Ends emission; the particles already out live on.
    void Stop();

    static void Internal_Play(ParticleSystem* self);
    static void Internal_Stop(ParticleSystem* self);
};
} // namespace TalvoEngine
