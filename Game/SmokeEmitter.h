#pragma once

// The burning tools' smoke. The tools only ever start and stop it; what plays (the smoke
// prefab's particle systems) comes with the engine's particle system.

#include "Game/GameSingleton.h"

namespace Game
{
class SmokeEmitter : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(SmokeEmitter, TalvoEngine::MonoBehaviour)
    SmokeEmitter()
    {
        systems = aot::New<System::Collections::Generic::List<TalvoEngine::Object*>>();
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
    System::Collections::Generic::List<TalvoEngine::Object*>* systems;
    bool smokeAllowed;
};
} // namespace Game
