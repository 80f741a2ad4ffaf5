/*
 * Runs one input through the sound code twice: first decoded straight from memory, then opened by
 * a system through file callbacks and mixed by hand. Input that is refused is no finding; a result
 * of 1 means that decoded audio broke its layout, frame bound or finiteness, or that no system
 * could be created. Manual mixing has to be switched on by the initializer before the first input.
 */
#include "Platform/FMOD/Tests/Fuzz/SoundFileFuzzTarget.h"

#include <cmath>
#include <cstring>

#include "Platform/FMOD/SoundDecoding.h"
#include "Platform/FMOD/SoundKit.h"

namespace
{
// Work per input: frames decoded.
constexpr size_t kMaxSoundFrames = 1u << 20;

// A read cursor over borrowed bytes. position never passes size, since reads stop at the end and
// seeks beyond it are refused, so size - position cannot wrap.
struct FuzzInputFile
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

// The name is no text but the address of the FuzzInputFile, cast by the caller; it becomes the
// handle for the other callbacks.
FMOD_RESULT FuzzOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    FuzzInputFile* file = reinterpret_cast<FuzzInputFile*>(const_cast<char*>(name));
    *size = static_cast<unsigned int>(file->size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT FuzzClose(void*, void*)
{
    return FMOD_OK;
}
// A short read still delivers what is left: with 10 bytes remaining and 16 asked for, it copies 10
// and reports the end of the file.
FMOD_RESULT FuzzRead(void* handle, void* buffer, unsigned int bytes, unsigned int* read, void*)
{
    FuzzInputFile* file = static_cast<FuzzInputFile*>(handle);
    const size_t n = std::min<size_t>(bytes, file->size - file->position);
    std::memcpy(buffer, file->data + file->position, n);
    file->position += n;
    *read = static_cast<unsigned int>(n);
    return n < bytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT FuzzSeek(void* handle, unsigned int position, void*)
{
    FuzzInputFile* file = static_cast<FuzzInputFile*>(handle);
    // Seeking exactly to the end is allowed; the next read then yields no bytes.
    if (position > file->size)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file->position = position;
    return FMOD_OK;
}
} // namespace

void SoundFileFuzzInitialize()
{
    FMOD::SetManualMixing(true);
}

int SoundFileFuzzOneInput(const uint8_t* data, size_t size)
{
    FMOD::DecodedAudio audio;
    if (FMOD::DecodeSound(data, size, audio, kMaxSoundFrames) == FMOD_OK)
    {
        if (audio.channels < 1 || audio.channels > FMOD::kMaxDecodedChannels ||
            audio.samples.size() % static_cast<size_t>(audio.channels) != 0 || audio.FrameCount() > kMaxSoundFrames)
            return 1;
        for (float v : audio.samples)
            if (!std::isfinite(v))
                return 1;
    }
    FMOD::System* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK)
        return 1;
    system->setDSPBufferSize(256, 4);
    system->init(4, 0, nullptr);
    // Must stay alive until the system is released, because the callbacks work on it through its
    // address.
    FuzzInputFile file{data, size, 0};
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.useropen = &FuzzOpen;
    info.userclose = &FuzzClose;
    info.userread = &FuzzRead;
    info.userseek = &FuzzSeek;
    FMOD::Sound* sound = nullptr;
    if (system->createSound(reinterpret_cast<const char*>(&file), FMOD_LOOP_NORMAL, &info, &sound) == FMOD_OK)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(0, sound, false, &channel);
        if (channel != nullptr)
            channel->setFrequency(96000.0f);
        for (int i = 0; i < 4; ++i)
            system->mixBlock();
        system->update();
    }
    system->release();
    return 0;
}
