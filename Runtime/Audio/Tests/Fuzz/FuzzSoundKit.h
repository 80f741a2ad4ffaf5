#pragma once

// The sound kit system the audio fuzz entries mix on: made once per process, mixed by hand
// (no mixer thread), over the silent output.
#include "Platform/FMOD/SoundKit.h"

inline FMOD::System* FuzzSoundKit()
{
    static FMOD::System* s_System = [] {
        FMOD::SetManualMixing(true);
        FMOD::System* system = nullptr;
        FMOD_System_Create(&system);
        system->setDSPBufferSize(64, 2);
        system->init(16, 0, nullptr);
        return system;
    }();
    return s_System;
}
