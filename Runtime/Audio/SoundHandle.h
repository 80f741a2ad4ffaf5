#pragma once

#include <cstdint>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Core/Threads/WeakPtr.h"
#include "Runtime/Files/StreamedResource.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

// A counted weak handle to one kit sound made from a clip's data. When the last handle
// goes from a sound that finished loading, the sound is queued for disposal.
class SoundHandle
{
public:
    enum LoadState : int32_t
    {
        kUnloaded = 0,
        kLoadingContainer = 1,
        kLoadingSubsound = 2,
        kLoaded = 3,
        kFailed = 4,
    };
    // Streams (and tracker data kept compressed): one kit sound per playing channel.
    static constexpr uint32_t kHandleFlagInstancePerChannel = 2;

    class Instance
    {
    public:
        Instance();
        ~Instance();
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        void UpdateLoadState();
        void ResolveSubsound();
        void ReleaseIfNotReferenced();
        void Dispose();
        SoundChannel CreateChannel(SoundHandle& handle, bool paused);
        // Leaves the ring of instances made for the same clip's extra stream channels.
        void LeaveSiblingRing();
        void JoinSiblingRing(Instance& other);

        AudioListLink<Instance> m_ListLink;
        SoundUserDataGeneric m_UserData;
        int32_t m_SubsoundIndex = -1;
        AudioList<SoundChannelInstance> m_Channels;
        FMOD::Sound* m_FSB = nullptr;
        FMOD::Sound* m_Sound = nullptr;
        LoadState m_LoadState = kUnloaded;
        FMOD_MODE m_Mode = 0;
        SampleClip* m_Clip = nullptr;
        uint32_t m_HandleFlags = 0;
        StreamedResource m_Resource;
        Instance* m_SiblingNext = this;
        Instance* m_SiblingPrevious = this;
        AudioList<SoundChannelInstance> m_PendingChannels;
        int32_t m_PollCount = 0;
        bool m_Disposed = false;
        WeakPtr<Instance>::SharedData* m_Weak = nullptr;
    };

    SoundHandle() = default;
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other) : m_Ref(other.m_Ref) {}
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    void Release();
    Instance* GetInstance() const { return m_Ref.Get(); }
    bool IsValid() const { return m_Ref.Get() != nullptr; }
    bool IsNull() const { return m_Ref.GetSharedData() == nullptr; }
    SoundChannel CreateChannel(bool paused);
    LoadState GetLoadState() const;
    float GetLengthMS() const;
    friend bool operator==(const SoundHandle& a, const SoundHandle& b)
    {
        return a.m_Ref.GetSharedData() == b.m_Ref.GetSharedData();
    }

private:
    WeakPtr<Instance> m_Ref;
};

// Creates kit sounds for clips, follows their loading, starts the channels that waited
// for them and deletes disposed sounds once the kit is done with them. Owned by the
// audio manager while a sound system runs.
class SoundManager
{
public:
    SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD_RESULT CreateFMODSound(SoundHandle::Instance** instance, const char* path, FMOD_MODE mode, SampleClip* clip,
                                uint64_t size, uint64_t offset, FMOD_CREATESOUNDEXINFO* exinfo);
    SoundHandle GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode,
                          uint32_t handleFlags, SampleClip* clip, bool newInstance);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                   uint32_t handleFlags, int32_t subsoundIndex, SoundHandle::LoadState state);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t handleFlags, SampleClip* clip);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                    SoundHandle& handle, uint32_t handleFlags, SampleClip* clip);

    void DisposeSound(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void UnloadClip(SampleClip* clip);
    void RegisterModifiedClip(SampleClip* clip);

    // Starts one waiting channel on a loaded sound; false (logged) when the kit refused.
    bool StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel);

    AudioList<SoundChannelInstance>& GetChannels() { return m_Channels; }
    int32_t GetLoadingCount() const { return m_Loading.Count(); }
    int32_t GetLoadedCount() const { return m_Loaded.Count(); }
    int32_t GetDisposedCount() const { return m_Disposed.Count(); }
    FMOD::System* GetSystem() const { return m_System; }

private:
    FMOD::System* m_System;
    AudioList<SoundChannelInstance> m_Channels;
    AudioList<SoundHandle::Instance> m_Loading;
    AudioList<SoundHandle::Instance> m_Loaded;
    AudioList<SoundHandle::Instance> m_Disposed;
    int32_t m_PolledLoading = 0;
    int32_t m_CountLoaded = 0;
    int32_t m_VisitedDisposed = 0;
    int32_t m_UnfinishedDisposed = 0;
    AudioList<SampleClip> m_ModifiedClips;
};

// The audio manager's sound manager; null without a running sound system.
SoundManager* GetSoundManager();
