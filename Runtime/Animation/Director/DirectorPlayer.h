#pragma once

// A behaviour that plays one playable graph: Play binds a root playable to the player and
// from then on the director advances the graph's time every frame and processes it in the
// player's phase. The class is abstract; concrete players (the Animator) override the
// time mode, the phase and the update callbacks.

#include <cstdint>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/Behaviour.h"

class DirectorPlayer : public Behaviour
{
    TALVO_OBJECT_CLASS(DirectorPlayer, Behaviour, 320, true)

public:
    DirectorPlayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~DirectorPlayer() override;

    // The manager lets go of the player's bindings, then the player stops.
    void PrepareForDestroy() override;
    // A director player is in no behaviour update list.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The (callback, phase) pairs the director calls for this player; the base processes
    // its own graph in the phase after Update.
    virtual void GetUpdateCallbacks(dynamic_array<DirectorCallbackDeclaration>& out);
    virtual void OnGraphTopologyChanged(FrameData& frame, Playable* root, int32_t outputPort);
    virtual void ReservedHook() {}
    virtual int32_t GetTimeUpdateMode() const { return kDirectorTimeGame; }
    // The graph's time (when playing).
    virtual void SetTime(double time);
    virtual double GetTime() const;
    // Binds root (its output 0 goes to the player) and registers the graph; the previous
    // binding is stopped first.
    virtual void Play(Playable* root, ScriptingObjectRef playerData);
    virtual void Stop();
    // Every playable is about to be destroyed (engine shutdown).
    virtual void OnPlayablesReset() {}
    virtual int32_t SetUpdatePhase() { return kDirectorAfterUpdate; }

    PlayableBinding* GetBinding() const { return m_Binding; }

    // The base's phase callback: every entry's graph walked with ProcessFrame over the
    // inputs of positive weight.
    static void ProcessGraphs(const dynamic_array<DirectorBindingEntry>& entries);

    static void InitializeClass();
    static void CleanupClass();

private:
    PlayableBinding* m_Binding = nullptr;
};

void RegisterDirectorPlayerClass();

extern const char* const kBindNullPlayableError;
extern const char* const kBindNullPlayerError;
