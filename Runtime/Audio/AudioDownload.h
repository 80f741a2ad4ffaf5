#pragma once

// Clips made from web downloads: what a clip keeps of its download, the audio type of a
// URL, and the kit's file callbacks that read the download's growing buffer (each access
// under the download's lock; they never read past what has arrived).

#include <cstdint>

#include "Platform/FMOD/SoundKit.h"

class WWW;

struct AudioClipLegacyData
{
    int32_t audioType = 0;    // the kit's sound type, 0 unknown
    int32_t sampleFormat = 0;
    WWW* download = nullptr;  // counted reference
    bool hasDownloadSource = false;
    bool stream = false;         // play while downloading
    bool keepCompressed = false; // a finished download stays compressed in memory
};

// The audio type of a URL: the lower-cased extension of its last path component.
int32_t AudioTypeFromUrl(const char* url);
bool IsTrackerAudioType(int32_t type);

// The open-file record of the download callbacks (24 bytes).
struct AudioDownloadFile
{
    void* reserved;
    WWW* download;
    uint32_t position;
    uint32_t size;
};

// The size a download will have: the bytes so far over the progress (the bytes so far
// while the progress is 0 or less), at most 0xFFFFFFFF.
uint32_t EstimateDownloadFileSize(uint64_t downloaded, float progress);

// The kit's file callbacks over a download: the name is the download itself.
FMOD_RESULT AudioDownloadOpen(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
FMOD_RESULT AudioDownloadClose(void* handle, void* userdata);
FMOD_RESULT AudioDownloadRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread,
                              void* userdata);
FMOD_RESULT AudioDownloadSeek(void* handle, unsigned int pos, void* userdata);
