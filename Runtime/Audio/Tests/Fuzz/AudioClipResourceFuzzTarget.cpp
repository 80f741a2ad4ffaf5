#include "Runtime/Audio/Tests/Fuzz/AudioClipResourceFuzzTarget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemStartup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Time/TimeManager.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// A clip read from a file wakes in this mode (its loading-thread sound is integrated).
constexpr int32_t kAwakeFromLoadFromFile = 3;
std::string g_ClipResourcePath;

void RegisterAudioClassesForResourceFuzzing()
{
    RegisterClass<Transform>();
    RegisterClass<AudioManager>();
    RegisterClass<AudioClip>();
    RegisterClass<AudioSource>();
    RegisterClass<AudioListener>();
    RegisterClass<TimeManager>();
}

bool WriteClipResourceFile(const uint8_t* bytes, size_t size)
{
    std::FILE* file = std::fopen(g_ClipResourcePath.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}
} // namespace

void AudioClipResourceFuzzInitialize()
{
    PrepareEngineForFuzzing();
    FMOD::SetManualMixing(true);
    // Resources are read through the engine's file layer, as in the player.
    if (GetFileSystem() == nullptr)
        InitializeFileSystemLayer();
    InitializeObjectModel();
    RegisterClassCallbacks(AudioManager::kClassID, &RegisterAudioClassesForResourceFuzzing, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    // The sound system on the silent output, mixed by hand.
    auto* manager = static_cast<AudioManager*>(
        CreateObjectOfClass(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->SetSettings(2, 48000, 256, 64, 32);
    SetGameManager(kAudioManagerManagerSlot, manager);
    manager->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    g_ClipResourcePath = "/tmp/talvo-clip-resource-fuzz-" + std::to_string(getpid()) + ".resS";
}

int AudioClipResourceFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t options = data[0];
    const size_t fieldBytes = std::min<size_t>(static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8),
                                               size - 3);
    if (!WriteClipResourceFile(data + 3 + fieldBytes, size - 3 - fieldBytes))
        return 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 3, data + 3 + fieldBytes);
    auto* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if ((options & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*clip, bytes);
    else
        ReadFields<StreamReadTransfer>(*clip, bytes);
    // The stored offset and size are the input's; the file is the entry's own.
    if (!clip->m_Resource.m_Source.empty())
        clip->m_Resource.m_Source = g_ClipResourcePath.c_str();
    clip->CheckConsistency();
    clip->AwakeAfterLoadOnLoadingThread();
    clip->AwakeAfterLoad(kAwakeFromLoadFromFile);
    if ((options & 2) != 0)
        clip->LoadAudioData();
    AudioManager& manager = GetAudioManager();
    SoundChannel channel = clip->CreateChannel(false);
    for (int block = 0; block < 4; ++block)
        manager.GetFMODSystem()->mixBlock();
    manager.Update();
    if (SoundManager* sounds = manager.GetSoundManager())
        sounds->Update();
    if (channel.IsValid())
        channel->Stop();
    DestroyObject(clip);
    if (SoundManager* sounds = manager.GetSoundManager())
        sounds->Update();
    return 0;
}
