#include "Runtime/Audio/AudioClip.h"

#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
const char* const kClipFile = "Runtime/Audio/AudioClip";

bool AudioDisabled()
{
    return IsAudioDisabled();
}
} // namespace

AudioList<AudioClip>& GetAllAudioClips()
{
    static AudioList<AudioClip> s_Clips;
    return s_Clips;
}

int32_t AudioTypeFromExtension(const char* extension)
{
    struct Entry
    {
        const char* extension;
        int32_t type;
    };
    static const Entry kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20},
                                   {"it", 10},  {"xm", 21},  {"s3m", 17}, {"mod", 12}};
    for (const Entry& entry : kTypes)
        if (std::strcmp(entry.extension, extension) == 0)
            return entry.type;
    return 0;
}

namespace
{
// The lower-cased text after the last '.' of the last path component ("" without one).
EngineString LowerExtension(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    const char* component = slash != nullptr ? slash + 1 : name;
    const char* dot = std::strrchr(component, '.');
    EngineString extension;
    if (dot == nullptr)
        return extension;
    for (const char* c = dot + 1; *c != 0; ++c)
    {
        char ch = *c;
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        extension.push_back(ch);
    }
    return extension;
}
} // namespace

bool IsAudioFormatSupported(const char* name)
{
    if (name == nullptr)
        return false;
    const int32_t type = AudioTypeFromExtension(LowerExtension(name).c_str());
    return type != 0 && type != 14;
}

// ---- SampleClip ----

template <class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

SampleClip::SampleClip(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_ModifiedLink.owner = this;
}

SampleClip::~SampleClip()
{
    m_ModifiedLink.Unlink();
}

void SampleClip::PrepareForDestroy()
{
    m_ModifiedLink.Unlink();
    Super::PrepareForDestroy();
}

FMOD_MODE SampleClip::GetFMODMode() const
{
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8)
                         ? (FMOD_HARDWARE | FMOD_3D | FMOD_LOOP_NORMAL)
                         : (FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL);
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will "
                              "therefore block the system. Consider changing the load type of the AudioClip such "
                              "that it is loaded when the scene is initialized.",
                              GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    int32_t loadType = m_LoadType;
    if (m_Channels < 3)
    {
        if (loadType == kStreaming && m_Length < 0.5f)
            loadType = kCompressedInMemory;
    }
    else if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
        loadType = kStreaming;
    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

uint32_t SampleClip::GetHandleFlags() const
{
    if ((GetFMODMode() & FMOD_CREATESTREAM) != 0)
        return SoundHandle::kHandleFlagInstancePerChannel;
    if (m_IsTrackerFormat && m_LoadType == kCompressedInMemory)
        return SoundHandle::kHandleFlagInstancePerChannel;
    return 0;
}

void SampleClip::CreateSound()
{
    if (AudioDisabled() || (!m_PreloadAudioData && !m_ScriptLoadedAudioData) || m_Resource.m_Source.empty())
        return;
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, GetFMODMode(), GetHandleFlags(), this, false);
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTick)
{
    if (AudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        CreateSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (startTick != 0 && channel.IsValid())
        ReportFMODResult(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(startTick >> 32),
                                           static_cast<uint32_t>(startTick)),
                         kClipFile, __LINE__,
                         "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, startTick >> 32, startTick & 0xFFFFFFFF)");
    return channel;
}

bool SampleClip::LoadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_ScriptLoadedAudioData || (m_PreloadAudioData && !IsStreamed()))
        return false;
    m_ScriptLoadedAudioData = true;
    CreateSound();
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (AudioDisabled())
        return true;
    if (m_PreloadAudioData && !IsStreamed())
    {
        ErrorStringObject("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().",
                          GetInstanceID());
        return false;
    }
    if (!m_ScriptLoadedAudioData)
        return false;
    const int32_t state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message "
                            "a lot, some scripts may be doing too many dynamic load/unload operations which will "
                            "negatively affect performance.",
                            GetInstanceID());
    m_ScriptLoadedAudioData = false;
    if (SoundManager* manager = GetSoundManager())
        manager->UnloadClip(this);
    return true;
}

int32_t SampleClip::GetLoadState() const
{
    if (AudioDisabled())
        return 0;
    return m_Sound.GetLoadState();
}

// ---- AudioClip ----

template <class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

AudioClip::AudioClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode)
{
    m_AllClipsLink.owner = this;
    // Clips made on the loading thread join the list when they wake on the main thread.
    if (mode != kCreateObjectFromNonMainThread)
        GetAllAudioClips().PushFront(m_AllClipsLink);
}

AudioClip::~AudioClip()
{
    m_AllClipsLink.Unlink();
    if (m_PendingSound != nullptr)
        DeleteLabelled(m_PendingSound, kMemAudio);
}

void AudioClip::AwakeAfterLoadOnLoadingThread()
{
    if (AudioDisabled() || !m_PreloadAudioData || IsStreamed() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr || m_PendingSound != nullptr)
        return;
    manager->CreateFMODSound(&m_PendingSound, m_Resource.m_Source.c_str(), GetFMODMode(), this, m_Resource.m_Size,
                             m_Resource.m_Offset, nullptr);
}

void AudioClip::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    GetAllAudioClips().PushFront(m_AllClipsLink);
    SoundManager* manager = GetSoundManager();
    if ((mode & 2) != 0 && m_PendingSound != nullptr && manager != nullptr)
    {
        m_Sound = manager->IntegrateFMODSound(m_PendingSound, m_Resource, GetHandleFlags(), m_SubsoundIndex,
                                              SoundHandle::kLoadingContainer);
        m_PendingSound = nullptr;
    }
    else if ((mode & 2) == 0 || !m_Sound.IsValid())
    {
        if (m_PreloadAudioData && !IsStreamed())
            LoadSound();
    }
}

void AudioClip::PrepareForDestroy()
{
    m_AllClipsLink.Unlink();
    UnloadSound();
    Super::PrepareForDestroy();
}

void AudioClip::UnloadSound()
{
    if (AudioDisabled())
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

bool AudioClip::LoadSound()
{
    if (AudioDisabled())
        return false;
    UnloadSound();
    m_Sound = CreateSoundByKind();
    return m_Sound.IsValid();
}

SoundHandle AudioClip::CreateSoundByKind()
{
    if (AudioDisabled())
        return SoundHandle();
    CreateSound();
    return m_Sound;
}

float AudioClip::GetLength() const
{
    return m_Length;
}

void AudioClip::ReloadFromDisk()
{
    m_ModifiedLink.Unlink();
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->ReloadFromDisk(this);
}
