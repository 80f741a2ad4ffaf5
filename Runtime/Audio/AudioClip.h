#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/FieldTraits.h"

// The stored form of where a clip's data lies: "m_Source" (string, padded to 4),
// "m_Offset" and "m_Size" (UInt64).
template <>
struct FieldTraits<StreamedResource>
{
    static const char* GetTypeName() { return "StreamedResource"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 20; }
    template <class TransferFunction>
    static void Transfer(StreamedResource& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Source, "m_Source");
        transfer.Align();
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};

class SoundChannel;

// The description of one piece of audio and where its encoded data lies. Decides which
// kind of kit sound its data becomes (decoded sample, compressed sample or stream) and
// holds the current sound.
class SampleClip : public NamedObject
{
    TALVO_OBJECT_CLASS(SampleClip, NamedObject, 271, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    enum LoadType : int32_t
    {
        kDecompressOnLoad = 0,
        kCompressedInMemory = 1,
        kStreaming = 2,
    };

    SampleClip(MemoryLabel label, ObjectCreationMode mode);
    ~SampleClip() override;

    void PrepareForDestroy() override;

    FMOD_MODE GetFMODMode() const;
    uint32_t GetHandleFlags() const;
    virtual void CreateSound();
    // A new channel (created paused); startTick, when not 0, becomes its start delay.
    SoundChannel CreateChannel(bool paused, uint64_t startTick = 0);
    bool LoadAudioData();
    bool UnloadAudioData();
    // The state of the current sound; 0 with audio disabled or without one.
    virtual int32_t GetLoadState() const;

    bool IsPreloaded() const { return m_PreloadAudioData; }
    bool IsStreamed() const { return m_LoadType == kStreaming; }

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = kDecompressOnLoad;
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
    AudioListLink<SampleClip> m_ModifiedLink;
    bool m_ScriptLoadedAudioData = false;
    // Channels playing this clip (sources count them in; informational).
    std::atomic<int32_t> m_PlayingChannels{0};
};

// The serialized clip that scripts and sources use.
class AudioClip : public SampleClip
{
    TALVO_OBJECT_CLASS(AudioClip, SampleClip, 83, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    AudioClip(MemoryLabel label, ObjectCreationMode mode);
    ~AudioClip() override;

    void AwakeAfterLoad(int32_t mode) override;
    void AwakeAfterLoadOnLoadingThread() override;
    void PrepareForDestroy() override;

    void UnloadSound();
    bool LoadSound();
    float GetLength() const;
    void ReloadFromDisk();
    SoundHandle CreateSoundByKind();
    void CreateSound() override;

    // A clip whose data is a web download (streamed while it arrives, or played once it is
    // complete); null, with the reason logged, when the download's audio cannot be played.
    static AudioClip* CreateFromDownload(WWW* download, bool stream, bool keepCompressed, int32_t type);
    bool SetupDownloadSource(WWW* download, bool stream, bool keepCompressed, int32_t type);
    AudioClipLegacyData& GetLegacyData();
    bool HasDownloadSource() const { return m_LegacyData != nullptr && m_LegacyData->hasDownloadSource; }

    // Every clip alive (the audio manager reloads them after a reset).
    AudioListLink<AudioClip> m_AllClipsLink;

private:
    SoundHandle::Instance* m_PendingSound = nullptr;
    AudioClipLegacyData* m_LegacyData = nullptr;
};

// Every live clip, oldest first.
AudioList<AudioClip>& GetAllAudioClips();

// Whether a name's type (its lower-cased extension) plays from a download: known and
// not Ogg Vorbis.
bool IsAudioFormatSupported(const char* name);
// The lower-cased text after the last '.' of a name's last path component ("" without one).
EngineString AudioExtensionOfName(const char* name);
// The kit's sound type of a lower-cased extension ("ogg" 14, "wav" 20, ...), 0 unknown.
int32_t AudioTypeFromExtension(const char* extension);
