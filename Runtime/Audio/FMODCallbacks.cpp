/*
 * Serves the sound kit's memory, file and system callbacks from the engine. Each memory call picks
 * its label from the kit's type value. A file handle is a heap-allocated FileAccessor: open
 * creates it, read and seek work on it, and close destroys it, so a handle is dead after close
 * whatever close returns. Failures in the file calls go back as FMOD result codes. A changed
 * device list hands the audio manager its current device again, or asks it for a reset.
 */
#include "Runtime/Audio/FMODCallbacks.h"

#include <new>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"

MemoryLabel FMODMemoryLabelForType(uint32_t type)
{
    // The whole low half is matched, not single bits: 0x10004 gives 4 and the sample label, while
    // 5 matches no case and falls to the general one.
    switch (type & 0xffff)
    {
    case 1:
    case 2:
        return kMemFMODStream;
    case 4:
        return kMemFMODSample;
    case 8:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* FMODMemoryAlloc(unsigned int size, uint32_t type, const char* source)
{
    (void)source;
    return AllocateLabelled(size, 16, FMODMemoryLabelForType(type), 0, __FILE__, __LINE__);
}

void* FMODMemoryRealloc(void* pointer, unsigned int size, uint32_t type, const char* source)
{
    (void)source;
    return ReallocateLabelled(pointer, size, 16, FMODMemoryLabelForType(type), 0, __FILE__, __LINE__);
}

void FMODMemoryFree(void* pointer, uint32_t type, const char* source)
{
    (void)source;
    // Nothing here records the label; it is worked out again from type, as in the other two calls.
    FreeLabelled(pointer, FMODMemoryLabelForType(type));
}

FMOD_RESULT FMODFileOpen(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData)
{
    (void)unicode;
    (void)userData;
    if (name == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    void* memory = TALVO_MALLOC_NULL(kMemAudio, sizeof(FileAccessor));
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    FileAccessor* accessor = new (memory) FileAccessor();
    bool opened = false;
    {
        const EngineString path = MakeAbsolutePath(name);
        FileEntry entry(path.c_str());
        opened = accessor->Open(entry, kFileRead);
    }
    if (!opened)
    {
        // The kit gets no handle from a failed open, so it could never close this accessor; it has
        // to go here.
        DeleteLabelled(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    if (fileSize != nullptr)
    {
        // The kit counts in 32 bits; larger files show their first 4 GB.
        const uint64_t size = accessor->Size();
        *fileSize = size > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(size);
    }
    *handle = accessor;
    return FMOD_OK;
}

FMOD_RESULT FMODFileClose(void* handle, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    // The result is kept first because the accessor is gone after the next call.
    const bool closed = accessor->Close();
    DeleteLabelled(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMODFileRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_INVALID_FILEHANDLE;
    uint64_t got = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(size, buffer, &got))
        return FMOD_ERR_FILE_BAD;
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(got);
    // A short read still delivers its bytes: 4096 asked and 1000 read gives bytesRead 1000 with
    // end of file. A read that fails outright returns earlier and leaves bytesRead untouched.
    return got < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT FMODFileSeek(void* handle, unsigned int position, void* userData)
{
    (void)userData;
    if (handle == nullptr)
        return FMOD_ERR_INVALID_FILEHANDLE;
    return static_cast<FileAccessor*>(handle)->Seek(position, kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT FMODSystemCallback(FMOD::System* system, int type, void* parameter1, void* parameter2)
{
    (void)parameter1;
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int drivers = 0;
        const FMOD_RESULT result = system->getNumDrivers(&drivers);
        if (result != FMOD_OK)
            return result;
        // With no driver left there is nothing to switch to, so the manager is left alone.
        if (drivers == 0)
            return FMOD_OK;
        if (AudioManager* manager = GetAudioManagerPtr())
        {
            if (manager->SetOutputDevice(&manager->GetCurrentDeviceGUID()))
                manager->MarkDeviceChanged();
            else
            {
                WarningString(FormatString("Default audio device was changed, but the audio system failed to "
                                           "initialize it (%s). Attempting to reset sound system.",
                                           FMOD_ErrorString(FMOD_OK)));
                manager->RequestReset();
            }
        }
        return FMOD_OK;
    }
    if (type == 7)
        return parameter2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}
