#include "Runtime/Audio/Tests/Fuzz/AudioClipResourceFuzzTarget.h"

#include <string>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Audio/Tests/SilentAudioSystem.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"
#include "Tests/Fuzz/FuzzFieldsAndFile.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace
{
// A clip read from a file wakes in this mode (its loading-thread sound is integrated).
constexpr int32_t kAwakeFromLoadFromFile = 3;
std::string g_ClipResourcePath;

// The resource file lives in a folder of the entry's own, removed with the process.
PrivateTempFolder& ClipResourceFuzzFolder()
{
    static PrivateTempFolder s_Folder("clip-resource-fuzz");
    return s_Folder;
}
} // namespace

void AudioClipResourceFuzzInitialize()
{
    PrepareEngineForFuzzing();
    audio_test::StartAudioObjectModel();
    audio_test::StartSilentAudioSystem(256);
    g_ClipResourcePath = (ClipResourceFuzzFolder() / "clip.resS").string();
}

int AudioClipResourceFuzzOneInput(const uint8_t* data, size_t size)
{
    FuzzFieldsAndFile input;
    if (!SplitFuzzFieldsAndFile(data, size, input) || !WriteFuzzFile(g_ClipResourcePath, input.file, input.fileSize))
        return 0;
    auto* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadFuzzFields(*clip, (input.options & 1) != 0 ? 1 : 0, nullptr, input.fields, input.fieldSize);
    // The stored offset and size are the input's; the file is the entry's own.
    if (!clip->m_Resource.m_Source.empty())
        clip->m_Resource.m_Source = g_ClipResourcePath.c_str();
    clip->CheckConsistency();
    clip->AwakeAfterLoadOnLoadingThread();
    clip->AwakeAfterLoad(kAwakeFromLoadFromFile);
    if ((input.options & 2) != 0)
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
