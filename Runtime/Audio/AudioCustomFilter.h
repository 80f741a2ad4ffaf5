#pragma once

// A script's OnAudioFilterRead in the mix: one kit DSP per script component whose read
// callback (on the mixer thread) hands the block to the script as a managed float array
// and copies the result back. The DSP sits in a source's wet group, in the listener's
// chain, or plays as the main sound of a source without clip.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();

    // Creates the DSP (bypassed) while audio is enabled and none exists.
    void Init();
    // The DSP, created first when there is none; GetDSPIfExists never creates.
    FMOD::DSP* GetDSP();
    FMOD::DSP* GetDSPIfExists() const { return m_DSP; }
    // Stops the source that plays the DSP, then releases the DSP.
    void Cleanup();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback.load(); }

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, unsigned int length,
                                    int inchannels, int outchannels);

    ScriptingDomainRef m_Domain = nullptr;
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    std::atomic<bool> m_InCallback{false};
    bool m_SavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// Every live filter, oldest first (main thread): the sound system's shutdown saves their
// bypass and releases their DSPs, its start-up restores the bypass.
std::vector<AudioCustomFilter*>& GetAllAudioCustomFilters();

// The managed float arrays through which samples cross into scripts, pinned and reused
// for the usual block; each guarded by its own mutex.
class ScriptAudioBuffers
{
public:
    ~ScriptAudioBuffers() { Release(); }
    // Builds both arrays again (lengths from the kit), under both mutexes.
    void Refresh();
    void Release();

    // The cached array when its length is n, else a new array of n floats for this call.
    ScriptingArrayRef GetFilterArray(uint32_t n);
    ScriptingArrayRef GetPCMArray(uint32_t n);
    uint32_t GetFilterArrayLength() const { return m_FilterLength; }

    std::mutex& FilterMutex() { return m_FilterMutex; }
    std::mutex& PCMMutex() { return m_PCMMutex; }

private:
    ScriptingArrayRef m_PCMArray = nullptr;
    ScriptingGCHandle m_PCMHandle = 0;
    uint32_t m_PCMLength = 0;
    ScriptingArrayRef m_FilterArray = nullptr;
    ScriptingGCHandle m_FilterHandle = 0;
    uint32_t m_FilterLength = 0;
    std::mutex m_FilterMutex;
    std::mutex m_PCMMutex;
};

// A new managed float array of n elements (null without a scripting runtime).
ScriptingArrayRef NewScriptFloatArray(uint32_t n);
