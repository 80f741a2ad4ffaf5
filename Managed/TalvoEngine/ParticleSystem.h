#pragma once

// Script control of a particle system: play, stop and whether it plays. Play and stop
// reach, by default, the particle systems beneath this one in the hierarchy.

#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
class ParticleSystem final : public Component
{
    AOT_CLASS(ParticleSystem, Component)
    ParticleSystem() {}

    // Called once per system of a walk; true stops the walk.
    class IteratorDelegate;

    // True from Play until a stopped system's last particle has died.
    bool get_isPlaying();
    // Starts, or resumes a paused system; a playing one only stops stopping. With
    // children, every system reached through an unbroken chain of child systems too.
    void Play() { Play(true); }
    void Play(bool withChildren);
    // Ends emission; the particles already out live on.
    void Stop() { Stop(true); }
    void Stop(bool withChildren);

    // Calls the delegate on this system and, with children, on the systems beneath it
    // (depth first, in child order); true when a call asked to stop.
    bool IterateParticleSystems(bool withChildren, IteratorDelegate* iterator);
    // Over the transform's children: a child without a system ends the descent there.
    static bool IterateParticleSystemsRecursive(Transform* transform, IteratorDelegate* iterator);

    // Each plays or stops one system and returns false, so a walk never ends early.
    static bool Internal_Play(ParticleSystem* self);
    static bool Internal_Stop(ParticleSystem* self);

    // Made on first use and kept for the rest of the run.
    static IteratorDelegate* s_PlayDelegate;
    static IteratorDelegate* s_StopDelegate;
};

class ParticleSystem::IteratorDelegate final : public aot::DelegateOf<bool(ParticleSystem*)>
{
    AOT_CLASS(IteratorDelegate, aot::DelegateOf<bool(ParticleSystem*)>)
    IteratorDelegate() {}
};
} // namespace TalvoEngine
