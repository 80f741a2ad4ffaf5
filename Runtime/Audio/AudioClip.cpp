/*
 * Builds FMOD sounds from a clip's settings and ties their lifetime to the clip. A preloaded clip
 * may get a pending sound on the loading thread, which AwakeAfterLoad turns into m_Sound;
 * otherwise LoadSound creates it. Clips from a download go through SetupDownloadSource, which
 * fills the legacy data that AudioClip::CreateSound then reads. Scripts load and unload the
 * remaining clips through LoadAudioData and UnloadAudioData, and CreateChannel tries to create a
 * sound that is still absent. With audio disabled, no sounds are made.
 */
#include "Runtime/Audio/AudioClip.h"

#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Network/Web/WWW.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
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
    // Constructed on first use, so the list is ready for a clip created during static
    // initialisation.
    static AudioList<AudioClip> s_Clips;
    return s_Clips;
}

// Expects a lower-case extension without the dot, since the comparison is exact. The numbers are
// on FMOD's sound type scale, and 0 means unknown.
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
    // Cutting at the last slash first keeps a dot in a folder name from counting: "a.b/theme"
    // gives "", "a/Song.MP3" gives "mp3".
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

EngineString AudioExtensionOfName(const char* name)
{
    return name != nullptr ? LowerExtension(name) : EngineString();
}

bool IsAudioFormatSupported(const char* name)
{
    if (name == nullptr)
        return false;
    const int32_t type = AudioTypeFromExtension(LowerExtension(name).c_str());
    // 14 is the ogg entry of the table: recognised, but reported as unsupported, in line with
    // SetupDownloadSource refusing it.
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
    // Repeated from PrepareForDestroy, so the list holds no link into freed memory whichever way
    // the clip is torn down.
    m_ModifiedLink.Unlink();
}

void SampleClip::PrepareForDestroy()
{
    m_ModifiedLink.Unlink();
    Super::PrepareForDestroy();
}

// Combines three choices: hardware or software by compression format, blocking or not, and one
// creation flag by load type. The load type may be replaced on the way, so callers that need to
// know whether the clip streams should test the returned mode, as GetHandleFlags does.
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
    // Adjusted in a local copy, so the stored setting stays as it was. A stereo streaming clip of
    // 0.3 seconds becomes a compressed sample, and a six-channel compressed-in-memory clip with a
    // nonzero format becomes a stream.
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
    // An FMOD stream can play only once at a time, so each channel needs its own instance.
    if ((GetFMODMode() & FMOD_CREATESTREAM) != 0)
        return SoundHandle::kHandleFlagInstancePerChannel;
    if (m_IsTrackerFormat && m_LoadType == kCompressedInMemory)
        return SoundHandle::kHandleFlagInstancePerChannel;
    return 0;
}

void SampleClip::CreateSound()
{
    // A clip without preloading gets a sound only after a script has asked for it. On these early
    // exits m_Sound keeps its value.
    if (AudioDisabled() || (!m_PreloadAudioData && !m_ScriptLoadedAudioData) || m_Resource.m_Source.empty())
        return;
    if (SoundManager* manager = GetSoundManager())
        m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, GetFMODMode(), GetHandleFlags(), this, false);
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTick)
{
    if (AudioDisabled())
        return SoundChannel();
    // Covers clips that were not loaded on awake, such as streamed ones, which are opened when
    // first played.
    if (!m_Sound.IsValid())
        CreateSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // A start tick of 0 means no delay. FMOD takes the 64-bit clock as high and low halves, so
    // 0x100000005 is passed as 1 and 5.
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
    // False means there was nothing to do: a script has already loaded the data, or preloading
    // covers it.
    if (m_ScriptLoadedAudioData || (m_PreloadAudioData && !IsStreamed()))
        return false;
    // Must be set before CreateSound, which gives up on a clip that is neither preloaded nor
    // loaded by script.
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
    // Only a warning; the unload below still goes ahead.
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message "
                            "a lot, some scripts may be doing too many dynamic load/unload operations which will "
                            "negatively affect performance.",
                            GetInstanceID());
    // With the flag cleared, a later CreateChannel does not bring back the sound of a clip without
    // preloading.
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
    // The order of the fields and the Align calls define the serialized layout, so moving one
    // would misread existing data.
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
    if (m_LegacyData != nullptr)
    {
        if (m_LegacyData->download != nullptr)
        {
            // The download must forget the clip before the reference is dropped, as it may outlive
            // the clip. After PrepareForDestroy the pointer is already null and this is skipped.
            m_LegacyData->download->SetAudioClip(nullptr);
            WWW::Release(m_LegacyData->download);
        }
        DeleteLabelled(m_LegacyData, kMemAudio);
    }
    // A pending sound that AwakeAfterLoad did not take over still belongs to the clip.
    if (m_PendingSound != nullptr)
        DeleteLabelled(m_PendingSound, kMemAudio);
}

void AudioClip::AwakeAfterLoadOnLoadingThread()
{
    // Streamed clips and clips without preloading are left for later, and a clip without a source
    // has nothing to read.
    if (AudioDisabled() || !m_PreloadAudioData || IsStreamed() || m_Resource.m_Source.empty())
        return;
    SoundManager* manager = GetSoundManager();
    // A sound already pending is kept, since creating another would overwrite the only pointer to
    // it.
    if (manager == nullptr || m_PendingSound != nullptr)
        return;
    // The result goes into m_PendingSound and m_Sound is left alone; AwakeAfterLoad joins the two.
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
        // The handle has taken the sound over, so the pointer is cleared to keep the destructor
        // from deleting it.
        m_PendingSound = nullptr;
    }
    else if ((mode & 2) == 0 || !m_Sound.IsValid())
    {
        // Streamed clips and those without preloading stay without a sound here until
        // CreateChannel or LoadAudioData asks for one.
        if (m_PreloadAudioData && !IsStreamed())
            LoadSound();
    }
}

void AudioClip::PrepareForDestroy()
{
    m_AllClipsLink.Unlink();
    // Runs before the download is released, so the sound made from that download goes first.
    UnloadSound();
    // The download forgets this clip and loses its reference.
    if (m_LegacyData != nullptr && m_LegacyData->download != nullptr)
    {
        WWW* download = m_LegacyData->download;
        // Cleared so that the destructor does not release the same reference again.
        m_LegacyData->download = nullptr;
        download->SetAudioClip(nullptr);
        WWW::Release(download);
    }
    Super::PrepareForDestroy();
}

void AudioClip::UnloadSound()
{
    if (AudioDisabled())
        return;
    // The clip gives up its own handle before the manager is told to unload. A clip without a
    // resource path, such as one made from a download, skips the manager.
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManager())
            manager->UnloadClip(this);
}

bool AudioClip::LoadSound()
{
    if (AudioDisabled())
        return false;
    // The old sound goes first, so a failed load leaves the clip without one instead of with the
    // previous one.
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
    // A downloaded clip has no serialized length to rely on, so FMOD is asked: 2500 ms gives 2.5
    // seconds. Until a sound exists the length is 0.
    if (HasDownloadSource())
    {
        SoundHandle::Instance* instance = m_Sound.GetInstance();
        unsigned int milliseconds = 0;
        if (instance == nullptr || instance->m_Sound == nullptr ||
            instance->m_Sound->getLength(&milliseconds, FMOD_TIMEUNIT_MS) != FMOD_OK)
            return 0.0f;
        return static_cast<float>(milliseconds) * 0.001f;
    }
    return m_Length;
}

AudioClipLegacyData& AudioClip::GetLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = TALVO_NEW(AudioClipLegacyData, kMemAudio)();
    return *m_LegacyData;
}

void AudioClip::CreateSound()
{
    if (!HasDownloadSource())
    {
        SampleClip::CreateSound();
        return;
    }
    if (AudioDisabled())
        return;
    // Relies on HasDownloadSource being true only when the legacy data exists.
    AudioClipLegacyData& data = *m_LegacyData;
    // Not streamed: no sound until the download is complete.
    if (data.download == nullptr || (!data.stream && data.download->GetProgress() != 1.0f))
        return;
    AudioManager* audio = GetAudioManagerPtr();
    SoundManager* manager = GetSoundManager();
    if (audio == nullptr || manager == nullptr)
        return;
    FMOD::Sound* sound = audio->CreateSoundFromDownload(data, m_Frequency, m_Channels);
    if (sound == nullptr)
        return;
    SoundHandle::Instance* instance = TALVO_NEW(SoundHandle::Instance, kMemAudio)();
    instance->m_FSB = sound; // the container: its handle resolves it to the sound played
    // The mode is read back from FMOD, because this sound was not created with GetFMODMode.
    sound->getMode(&instance->m_Mode);
    m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
}

AudioClip* AudioClip::CreateFromDownload(WWW* download, bool stream, bool keepCompressed, int32_t type)
{
    if (download == nullptr)
        return nullptr;
    AudioClip* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->GetLegacyData() = AudioClipLegacyData();
    // A refused source destroys the new clip, so the caller gets either a clip set up for its
    // download or null.
    if (!clip->SetupDownloadSource(download, stream, keepCompressed, type))
    {
        DestroyObjectImmediate(clip, true);
        return nullptr;
    }
    return clip;
}

bool AudioClip::SetupDownloadSource(WWW* download, bool stream, bool keepCompressed, int32_t type)
{
    const char* url = download->GetUrl();
    const EngineString extension = AudioExtensionOfName(url);
    // A type given by the caller wins over the extension: type 13 with a .wav address stays 13. A
    // null address yields an empty extension, so it needs an explicit type.
    const int32_t audioType = type != 0 ? type : AudioTypeFromExtension(extension.c_str());
    if (audioType == 0)
    {
        ErrorStringObject(FormatString("Unable to determine the audio type from the URL (%s) . Please specify the type.",
                                       url != nullptr ? url : ""),
                          GetInstanceID());
        return false;
    }
    if (stream && IsTrackerAudioType(audioType))
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded "
                          "before they can play.",
                          GetInstanceID());
        return false;
    }
    // Refused whether or not streaming was requested.
    if (audioType == FMOD_SOUND_TYPE_OGGVORBIS)
    {
        ErrorStringObject(FormatString("Streaming of '%s' on this platform is not supported", extension.c_str()),
                          GetInstanceID());
        return false;
    }
    // All refusals come before this point, so a failed setup leaves the download without a
    // reference or a pointer to this clip.
    AudioClipLegacyData& data = GetLegacyData();
    data.audioType = audioType;
    data.download = download;
    download->SetAudioClip(this);
    // Balanced by the release in PrepareForDestroy or in the destructor.
    WWW::Retain(download);
    // Has to be set before LoadSound, because CreateSound uses it to choose between the download
    // and the resource.
    data.hasDownloadSource = true;
    data.stream = stream;
    data.keepCompressed = keepCompressed;
    // The result is not checked: a download still in progress that is not streamed makes no sound
    // yet. Returning true means the source was accepted, not that the clip can play.
    LoadSound();
    return true;
}

void AudioClip::ReloadFromDisk()
{
    // Leaves the list of modified clips first, since the reload replaces the changed state with
    // the stored one.
    m_ModifiedLink.Unlink();
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->ReloadFromDisk(this);
}
