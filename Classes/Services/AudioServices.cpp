#include "Classes/Services/AudioServices.h"

#include <cstdlib>
#include <cstring>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/EngineStartup.h"

namespace
{
// The manager's DSP state tells effects whether the player is paused.
bool IsPlayerPausedForAudio()
{
    return GetPlayerRunState() != kPlayerRunning;
}

// Which output the sound kit plays to is the host's choice: the window host offers the
// SDL2 devices (Classes/main.cpp); a headless run stays silent and deterministic unless
// TALVO_AUDIO_OUTPUT=sdl asks for them.
void ChooseAudioOutput(bool install)
{
    static bool chosenHere = false;
    const char* wanted = std::getenv("TALVO_AUDIO_OUTPUT");
    if (install && wanted != nullptr && std::strcmp(wanted, "sdl") == 0)
    {
        FMOD::SetSDLOutput(true);
        chosenHere = true;
    }
    else if (!install && chosenHere)
    {
        FMOD::SetSDLOutput(false);
        chosenHere = false;
    }
}
} // namespace

static void ConnectAudioServices(bool install)
{
    ChooseAudioOutput(install);
    SetAudioPlayerPausedQuery(install ? &IsPlayerPausedForAudio : nullptr);
}

void InstallAudioServices()
{
    ConnectAudioServices(true);
}

void RemoveAudioServices()
{
    ConnectAudioServices(false);
}
