#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/FMOD/SoundKit.h"

// What the mixer thread and the main thread share about the running output: the master
// DSP advances the tick; the manager's update refreshes the rest. Each field has one
// writer and is read on the other thread, so each is atomic (one word each, the layout
// effect plugins see through their state's pointer).
struct AudioDSPState
{
    // Sample frames mixed since start-up (written by the master DSP only).
    std::atomic<uint64_t> dspTick{0};
    // Bit 0: set at every manager update; bit 1: set while the player is paused.
    std::atomic<uint32_t> flags{0};
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferSize{0};
};
static_assert(sizeof(AudioDSPState) == 24 && std::atomic<uint64_t>::is_always_lock_free,
              "plugins read the state as a plain record");
AudioDSPState& GetAudioDSPState();

// A failing kit call: logged as "file(line) : Error executing call (kit text)", and the
// caller goes on. Answers true when result is FMOD_OK.
bool ReportFMODResult(FMOD_RESULT result, const char* file, int line, const char* callText);

#define TALVO_FMOD_CHECK(file, call) ReportFMODResult((call), (file), __LINE__, #call)

// Audio objects' operations run on the main thread only; anything else is a programming
// error: logged ("Function %s may only be called from main thread!") and the program
// stops.
void CheckIsMainThread(const char* function);

// A user-data record the kit carries for sounds and channels: a tag that names the
// owning type (the CRC-32 of its name text), the owner, and the name text itself.
struct SoundUserDataGeneric
{
    uint32_t tag = 0;
    void* owner = nullptr;
    const char* name = nullptr;
};
uint32_t SoundUserDataTag(const char* name);

extern const char* const kSoundChannelInstanceUserDataName;
extern const char* const kSoundHandleInstanceUserDataName;
