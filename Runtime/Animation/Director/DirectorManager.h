#pragma once

// The engine-wide keeper of every bound playable graph: it advances graph time, checks
// graph topology and calls the players' update callbacks phase by phase of the player
// loop. It also owns the port pool, the queues through which playables and bindings come
// and go from any thread, and the cache of script callbacks.

#include <cstdint>
#include <map>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class DirectorPlayer;

// Where in the player loop a graph is processed.
enum DirectorPhase : int32_t
{
    kDirectorFixedStep = 0,            // every fixed step, after the scripts' FixedUpdate
    kDirectorFixedStepEnd = 1,         // end of every fixed step, after physics
    kDirectorAfterUpdate = 2,          // right after the scripts' Update
    kDirectorAfterCoroutines = 3,      // after the delayed calls and coroutines of Update
    kDirectorAfterLegacyAnimation = 4, // after the legacy animation update
    kDirectorAfterLateUpdate = 5,      // right after the scripts' LateUpdate
    kDirectorBeforeRender = 6,         // before rendering, while the graphics device is ready
    kDirectorPhaseCount = 7,
};

// How a graph's time advances.
enum DirectorTimeMode : int32_t
{
    kDirectorTimeGame = 1,     // 0 and 1: the frame's delta time
    kDirectorTimeUnscaled = 2, // the unscaled delta time
    kDirectorTimeManual = 3,   // never advanced, never registered
};

// One Play: a graph and the players bound to it.
struct PlayableBinding
{
    PlayableBinding();

    int32_t timeMode = kDirectorTimeGame;
    dynamic_array<DirectorPlayer*> players;
    dynamic_array<Playable*> roots;
    dynamic_array<uint64_t> hashes;
    dynamic_array<int32_t> outputPorts;
    FrameData frame;
    int32_t updatePhase = kDirectorAfterUpdate;
    bool registered = false;
    bool destroyRequested = false;
    ScriptingGCHandle playerDataHandle = 0;
};

// What the manager keeps per player of a binding.
struct DirectorBindingEntry
{
    PlayableBinding* binding;
    DirectorPlayer* player;
    int32_t outputPort;
    Playable* root;
    uint64_t lastHash;
};

typedef void (*DirectorUpdateCallback)(const dynamic_array<DirectorBindingEntry>& entries);
struct DirectorCallbackDeclaration
{
    DirectorUpdateCallback callback;
    int32_t phase;
};

// The four methods a script-backed playable class may define, null where it has none.
enum DirectorScriptCallbackSlot
{
    kScriptPrepareFrame = 0,
    kScriptProcessFrame = 1,
    kScriptOnSetTime = 2,
    kScriptOnSetPlayState = 3,
    kScriptCallbackSlotCount = 4,
};
struct DirectorScriptCallbacks
{
    ScriptingMethodRef methods[kScriptCallbackSlotCount];
};

class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // While a phase is processed the binding goes through the add queue instead.
    void AddBindingOrQueue(PlayableBinding* binding);
    void AddBinding(PlayableBinding* binding);
    void RemoveBinding(PlayableBinding* binding);
    // A player is going away: bindings whose only player it is are removed.
    void RemovePlayer(DirectorPlayer* player);

    void AdvanceGameTime(float deltaTime, float unscaledDeltaTime, float timeScale);
    void AdvanceFixedTime(float fixedDeltaTime, float timeScale);
    void ProcessPhase(int32_t phase);
    // Forgets the script callbacks and destroys every playable.
    void Reset();
    // The engine's clean-up: players hear OnPlayablesReset, then Reset.
    void ShutdownTeardown();

    // The index (from 1) of the class's callback entry, -1 when it defines none of the
    // four methods.
    int16_t GetScriptCallbackIndex(ScriptingClassRef klass);
    // Null for an index that names no entry.
    const DirectorScriptCallbacks* GetScriptCallbacks(int16_t index) const;

    // Drains the four queues (bindings added and removed, playables made and destroyed).
    void DrainQueues();
    bool IsProcessing() const { return m_Processing; }

    // Diagnostics and tests.
    size_t GetLivePlayableCount() const { return m_LivePlayables.size(); }
    size_t GetGameTimeBindingCount() const { return m_GameTimeBindings.size(); }
    size_t GetFixedTimeBindingCount() const { return m_FixedTimeBindings.size(); }
    size_t GetEntryCount(int32_t phase) const
    {
        return m_ThreadSafeEntries[phase].size() + m_MainThreadEntries[phase].size();
    }
    size_t GetCallbackGroupCount(int32_t phase) const { return m_Groups[phase].size(); }
    size_t GetScriptCallbackEntryCount() const { return m_ScriptCallbackTable.size(); }

private:
    struct CallbackGroup
    {
        DirectorUpdateCallback callback;
        dynamic_array<DirectorBindingEntry> entries;
    };

    void DrainRemoveQueue();
    void DestroyPlayableNow(Playable* playable);
    void CheckTopology(DirectorBindingEntry& entry);
    static void FreeBinding(PlayableBinding* binding);

    dynamic_array<DirectorBindingEntry> m_ThreadSafeEntries[kDirectorPhaseCount];
    dynamic_array<DirectorBindingEntry> m_MainThreadEntries[kDirectorPhaseCount];
    dynamic_array<CallbackGroup> m_Groups[kDirectorPhaseCount];
    dynamic_array<PlayableBinding*> m_GameTimeBindings;
    dynamic_array<PlayableBinding*> m_FixedTimeBindings;
    std::map<ScriptingClassRef, int16_t, std::less<ScriptingClassRef>,
             StlAllocator<std::pair<const ScriptingClassRef, int16_t>, kMemDirector>>
        m_ScriptCallbackMap;
    dynamic_array<DirectorScriptCallbacks> m_ScriptCallbackTable;
    dynamic_array<Playable*> m_LivePlayables;
    bool m_Processing = false;
};

// Null outside the manager's lifetime (made at engine start-up by the DirectorPlayer
// class's initialisation, gone at its clean-up). While it lives, its time advances and
// phases fill the player loop's nine director points.
DirectorManager* GetDirectorManagerPtr();
void CreateDirectorManager();
void DestroyDirectorManager();

// The port pool beside the manager: made on first use, freed with the manager.
PlayablePortPool& GetPlayablePortPool();

// The lock-free queues; usable from any thread.
void QueueNewPlayable(Playable* playable);
void QueuePlayableDestroy(Playable* playable);
void QueueBindingRemoval(PlayableBinding* binding);

// First value 1.
int32_t GenerateDirectorUniqueId();
// Tests restart the counter.
void ResetDirectorUniqueIdForTests();


// The managed base class of script playables (the search for callbacks stops there).
ScriptingClassRef GetManagedPlayableClass();
