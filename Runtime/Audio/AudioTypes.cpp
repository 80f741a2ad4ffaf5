/*
 * Holds small helpers the audio code shares: one process-wide DSP state, logging for kit results,
 * a main-thread guard and checksum tags for user data.
 */
#include "Runtime/Audio/AudioTypes.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/CurrentThread.h"

const char* const kSoundChannelInstanceUserDataName =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
const char* const kSoundHandleInstanceUserDataName =
    "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";

AudioDSPState& GetAudioDSPState()
{
    // Built on the first call, even when two threads arrive together, and the same object on every
    // later call, so both threads see one state.
    static AudioDSPState s_State;
    return s_State;
}

bool ReportFMODResult(FMOD_RESULT result, const char* file, int line, const char* callText)
{
    if (result == FMOD_OK)
        return true;
    ErrorString(FormatString("%s(%d) : Error executing %s (%s)", file, line, callText, FMOD_ErrorString(result)));
    return false;
}

void CheckIsMainThread(const char* function)
{
    if (IsMainThread())
        return;
    ErrorString(FormatString("Function %s may only be called from main thread!", function));
    std::abort();
}

uint32_t SoundUserDataTag(const char* name)
{
    // The terminating zero is left out of the checksum.
    return CRC32End(UpdateCRC32(CRC32Begin(), name, std::strlen(name)));
}
