#include "Platform/FMOD/SDLOutput.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/FMOD/SoundKit.h"

namespace FMOD
{
namespace sdl_output
{
namespace
{
// ALSA's own complaints (a machine without a sound card answers each probe of its default
// device with eight lines on standard error): the library is told to keep them. What SDL
// finds or not is said once, in our words (below).
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...)
{
}

void QuietAlsa()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // The library SDL loads for its ALSA driver, if this machine has it.
                       void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
                       if (alsa == nullptr)
                           return;
                       using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
                       using SetHandler = int (*)(Handler);
                       if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
                           set(&QuietAlsaErrors);
                       // Kept loaded: the handler lives in it for the process.
                   });
}
} // namespace

bool Acquire()
{
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        return true;
    SaySilent(SDL_GetError());
    return false;
}

void SaySilent(const char* reason)
{
    static std::once_flag once;
    std::call_once(once,
                   [reason]
                   {
                       std::printf("Audio: no sound device (%s); the game plays silently.\n",
                                   reason != nullptr && *reason != '\0' ? reason : "none found");
                       std::fflush(stdout);
                   });
}

void Release()
{
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

namespace
{
// Whether the current driver's default device opens, asked once per driver: a sound
// system without any device (ALSA on a machine without a card) lists none, and offering
// its default anyway would have the engine report a failed output where it should choose
// silence. Asked once because opening a missing device is slow and the sound system
// prints its complaints each time.
bool DefaultDeviceOpens(const char* driver)
{
    static std::mutex mutex;
    static std::string askedDriver;
    static bool opens = false;
    std::lock_guard<std::mutex> lock(mutex);
    if (askedDriver == driver)
        return opens;
    askedDriver = driver;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    SDL_AudioSpec have;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
    opens = id != 0;
    if (opens)
        SDL_CloseAudioDevice(id);
    return opens;
}
} // namespace

DeviceList ListDevices()
{
    DeviceList list;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
    {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        list.names.emplace_back(name != nullptr ? name : "");
    }
    if (list.names.empty())
    {
        // A driver that lists nothing may still open its default device.
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver != nullptr && DefaultDeviceOpens(driver))
        {
            list.names.emplace_back(driver);
            list.defaultOnly = true;
        }
        else
            SaySilent((std::string("SDL's ") + (driver != nullptr ? driver : "audio") + " driver has none").c_str());
    }
    return list;
}

void GuidFromName(const std::string& name, FMOD_GUID* guid)
{
    auto hash = [&name](uint64_t h)
    {
        for (unsigned char c : name)
        {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        return h;
    };
    const uint64_t a = hash(0xcbf29ce484222325ull);
    const uint64_t b = hash(0x84222325cbf29ce4ull);
    uint8_t bytes[16];
    std::memcpy(bytes, &a, 8);
    std::memcpy(bytes + 8, &b, 8);
    std::memcpy(&guid->Data1, bytes, 4);
    std::memcpy(&guid->Data2, bytes + 4, 2);
    std::memcpy(&guid->Data3, bytes + 6, 2);
    std::memcpy(guid->Data4, bytes + 8, 8);
}

bool Device::Open(const DeviceList& devices, int index, int sampleRate, int channels, unsigned int blockFrames)
{
    Close();
    if (index < 0 || static_cast<size_t>(index) >= devices.names.size())
        return false;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof(want));
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(blockFrames > 0xffffu ? 0xffffu : blockFrames);
    SDL_AudioSpec have;
    const char* name = devices.defaultOnly ? nullptr : devices.names[static_cast<size_t>(index)].c_str();
    // No changes allowed: SDL converts to what the device takes.
    m_Id = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    if (m_Id == 0)
        return false;
    SDL_PauseAudioDevice(m_Id, 0);
    return true;
}

void Device::Close()
{
    if (m_Id != 0)
        SDL_CloseAudioDevice(m_Id);
    m_Id = 0;
}

bool Device::IsAlive() const
{
    return m_Id != 0 && SDL_GetAudioDeviceStatus(m_Id) != SDL_AUDIO_STOPPED;
}

size_t Device::QueuedBytes() const
{
    return m_Id != 0 ? SDL_GetQueuedAudioSize(m_Id) : 0;
}

void Device::Queue(const float* samples, size_t count)
{
    if (m_Id != 0 && count > 0)
        SDL_QueueAudio(m_Id, samples, static_cast<Uint32>(count * sizeof(float)));
}
} // namespace sdl_output
} // namespace FMOD
