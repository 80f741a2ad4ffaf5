#pragma once

// The burning tools' smoke: one instance of the smoke prefab, made on the first burn and
// kept as a child of the emitter, which the tools move to their tip.

#include "Game/GameSingleton.h"
#include "Managed/TalvoEngine/ParticleSystem.h"

namespace Game
{
class SmokeEmitter : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(SmokeEmitter, TalvoEngine::MonoBehaviour)
    SmokeEmitter()
    {
        systems = aot::New<System::Collections::Generic::List<TalvoEngine::ParticleSystem*>>();
        smokeAllowed = true;
    }

    // Follows the smoke setting from the start on.
    void Start();
    void SetSmokeEnabled(bool on);
    // Starts the smoke at this emitter unless the player switched smoke off.
    virtual void Play();
    // Stops every smoke instance that plays.
    virtual void StopAll();

    TalvoEngine::GameObject* smokePrefab;
    // The smoke instances made from the prefab; Play reuses the first.
    System::Collections::Generic::List<TalvoEngine::ParticleSystem*>* systems;
    bool smokeAllowed;
};
} // namespace Game
