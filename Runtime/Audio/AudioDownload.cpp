#include "Runtime/Audio/AudioDownload.h"

#include <cstring>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Network/Web/WWW.h"

static_assert(sizeof(void*) != 8 || sizeof(AudioDownloadFile) == 24, "the download's open-file record is 24 bytes");

int32_t AudioTypeFromUrl(const char* url)
{
    return url != nullptr ? AudioTypeFromExtension(AudioExtensionOfName(url).c_str()) : 0;
}

bool IsTrackerAudioType(int32_t type)
{
    return type == 10 || type == 12 || type == 17 || type == 21;
}

uint32_t EstimateDownloadFileSize(uint64_t downloaded, float progress)
{
    // A progress of 0 (or a broken one) would make the quotient infinite: the bytes so far
    // are all that is known then.
    double estimate = static_cast<double>(downloaded);
    if (progress > 0.0f && progress == progress)
        estimate = static_cast<double>(downloaded) / static_cast<double>(progress);
    if (!(estimate < 4294967295.0))
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(estimate);
}

FMOD_RESULT AudioDownloadOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata)
{
    (void)unicode;
    if (name == nullptr || filesize == nullptr || handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    download->LockPartialData();
    const size_t downloaded = download->GetPartialSize();
    if (downloaded == 0)
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    const uint32_t size = EstimateDownloadFileSize(downloaded, download->GetProgress());
    AudioDownloadFile* file = TALVO_NEW(AudioDownloadFile, kMemAudio)();
    if (file == nullptr)
    {
        download->UnlockPartialData();
        return FMOD_ERR_MEMORY;
    }
    file->reserved = nullptr;
    file->download = download;
    file->position = 0;
    file->size = size;
    *filesize = size;
    *handle = download;
    *userdata = file;
    download->UnlockPartialData();
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadClose(void* handle, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DeleteLabelled(static_cast<AudioDownloadFile*>(userdata), kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioDownloadRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                              void* userdata)
{
    if (handle == nullptr || userdata == nullptr || bytesread == nullptr || (buffer == nullptr && sizebytes > 0))
        return FMOD_ERR_INVALID_PARAM;
    WWW* download = static_cast<WWW*>(handle);
    AudioDownloadFile* file = static_cast<AudioDownloadFile*>(userdata);
    *bytesread = 0;
    download->LockPartialData();
    const uint8_t* data = download->GetPartialData();
    const size_t count = download->GetPartialSize();
    if (count < file->position || (data == nullptr && count > 0))
    {
        download->UnlockPartialData();
        return FMOD_ERR_NOTREADY;
    }
    size_t available = count - file->position;
    // The record's position is 32-bit: a read never moves it past the last byte it can name.
    const size_t room = 0xFFFFFFFFu - file->position;
    if (available > room)
        available = room;
    const unsigned int copied = static_cast<unsigned int>(available < sizebytes ? available : sizebytes);
    if (copied > 0)
        std::memcpy(buffer, data + file->position, copied);
    file->position += copied;
    *bytesread = copied;
    download->UnlockPartialData();
    return copied < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioDownloadSeek(void* handle, unsigned int pos, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    WWW* download = static_cast<WWW*>(handle);
    AudioDownloadFile* file = static_cast<AudioDownloadFile*>(userdata);
    download->LockPartialData();
    const size_t count = download->GetPartialSize();
    if (count < pos || file->size < pos)
    {
        download->UnlockPartialData();
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    file->position = pos;
    download->UnlockPartialData();
    return FMOD_OK;
}
