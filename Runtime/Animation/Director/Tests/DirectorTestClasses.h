/*
 * Records director callbacks in public fields, so that a test can drive a playable through the
 * engine and afterwards read which callbacks ran and with what arguments. The overrides only
 * record; none of them calls its base. Each AOT_CLASS line here has a matching AOT_DEFINE_CLASS
 * block in the source file.
 */
#pragma once

// Script playables of the director tests: one that hears all four callbacks and keeps
// what it heard, one that defines only ProcessFrame and one that defines none.

#include "Managed/TalvoEngine/Playable.h"

namespace DirectorTests
{
using TalvoEngine::Experimental::Director::FrameData;
using TalvoEngine::Experimental::Director::PlayState;

class RecordingPlayable : public TalvoEngine::Experimental::Director::Playable
{
    AOT_CLASS(RecordingPlayable, TalvoEngine::Experimental::Director::Playable)
    RecordingPlayable() : Playable() {}

    void PrepareFrame(FrameData info) override
    {
        // The counter goes up on each call while the last-value field is overwritten: after three
        // calls prepareCount is 3 and lastPrepare holds the third info.
        ++prepareCount;
        lastPrepare = info;
    }
    void ProcessFrame(FrameData info, System::Object* playerData) override
    {
        ++processCount;
        lastProcess = info;
        lastPlayerData = playerData;
    }
    void OnSetTime(float localTime) override
    {
        ++setTimeCount;
        lastSetTime = localTime;
    }
    void OnSetPlayState(PlayState newState) override
    {
        ++stateCount;
        // Kept as a plain integer, so a test compares it with the number of the PlayState value.
        lastState = static_cast<int32_t>(newState);
    }

    int32_t prepareCount;
    int32_t processCount;
    int32_t setTimeCount;
    int32_t stateCount;
    float lastSetTime;
    int32_t lastState;
    FrameData lastPrepare;
    FrameData lastProcess;
    System::Object* lastPlayerData;
};

class ProcessOnlyPlayable : public TalvoEngine::Experimental::Director::Playable
{
    AOT_CLASS(ProcessOnlyPlayable, TalvoEngine::Experimental::Director::Playable)
    ProcessOnlyPlayable() : Playable() {}
    void ProcessFrame(FrameData info, System::Object* playerData) override
    {
        (void)info;
        (void)playerData;
        ++processCount;
    }
    int32_t processCount;
};

class SilentPlayable : public TalvoEngine::Experimental::Director::Playable
{
    AOT_CLASS(SilentPlayable, TalvoEngine::Experimental::Director::Playable)
    SilentPlayable() : Playable() {}
};

void RegisterDirectorTestImages();
} // namespace DirectorTests
