/*
 * Splits a channel into SoundChannelInstance, which holds the buffered settings and the kit
 * channel, and SoundChannel, the weak handle that callers keep. An instance is deleted when the
 * kit reports the end of playback or when its sound is deleted, so a handle can outlive it. While
 * it lives, its links place it in up to three lists, through which the sound and SoundManager
 * update, start and delete it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Threads/WeakPtr.h"

class AudioSource;
class SoundChannelInstance;

// The engine's wrapper of one kit channel. It exists from the play request on; until the
// kit channel exists every parameter is buffered and replayed, in a fixed order, when it
// is attached.
class SoundChannelInstance
{
public:
    // Which buffered values wait for the kit channel.
    enum : uint16_t
    {
        k3DPosition = 1 << 0,
        k3DVelocity = 1 << 1,
        k3DDopplerLevel = 1 << 2,
        k3DMinMaxDistance = 1 << 3,
        k3DPanLevel = 1 << 4,
        k3DSpread = 1 << 5,
        k3DChannelGroup = 1 << 6,
    };
    // Bits 1 to 3 are reached as 1 << delay type in setDelay, so they must keep matching the kit's
    // numbering.
    enum : uint16_t
    {
        kDelayStart = 1 << 1,
        kDelayEnd = 1 << 2,
        kDelayPause = 1 << 3,
        kPan = 1 << 4,
        kPositionPCM = 1 << 5,
        kPriority = 1 << 6,
        kReverbProperties = 1 << 7,
        kMute = 1 << 8,
        kLoop = 1 << 9,
        // Stands for values in either mask. A spread set before attachment leaves mask3D at 32 and
        // maskChannel at 32768.
        kSomethingBuffered = 1 << 15,
    };

    struct ParameterBuffer
    {
        FMOD_VECTOR position = {};
        FMOD_VECTOR velocity = {};
        float dopplerLevel = 0.0f;
        float minDistance = 0.0f;
        float maxDistance = 0.0f;
        float panLevel = 0.0f;
        float spread = 0.0f;
        FMOD::ChannelGroup* channelGroup = nullptr;
        // Indexed by the delay type itself. High and low are the two halves of one 64-bit clock
        // value.
        uint32_t delayHigh[4] = {};
        uint32_t delayLow[4] = {};
        float pan = 0.0f;
        uint32_t positionPCM = 0;
        int32_t priority = 0;
        FMOD_REVERB_CHANNELPROPERTIES reverb = {};
        bool mute = false;
        bool loop = false;
        uint16_t mask3D = 0;
        uint16_t maskChannel = 0;

        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    // The kit and the lists hold addresses inside this object, so it must stay where it was made.
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(int type, uint32_t high, uint32_t low);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int32_t priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT SetPositionPCM(uint32_t samples);
    FMOD_RESULT SetLoop(bool loop);

    FMOD_RESULT getDelay(int type, uint32_t* high, uint32_t* low) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    // Can delete this object before it returns, so reach the channel again through a SoundChannel.
    void Stop();
    void Update();

    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    const SoundHandle& GetSoundHandle() const { return m_SoundHandle; }

    static FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, int type, void* parameter1, void* parameter2);

    // These fields are plain storage: after changing volume, pitch or pause, call the matching
    // Update method to send it.
    float m_Volume = 1.0f;
    float m_OneShotVolume = 1.0f;
    bool m_IsOneShot = false;
    float m_Pitch = 1.0f;
    // In hertz once SetFMODChannel has read it from the kit.
    float m_BaseFrequency = 1.0f;
    bool m_Paused = false;
    // Set by Stop for a channel that was still waiting. A playing one ends through the callback
    // instead.
    bool m_Stopped = false;
    // Not owned. It must be cleared before the source goes away, because the destructor and the
    // callback call through it.
    AudioSource* m_Owner = nullptr;

    // Links: the sound's channels, the sound's pending channels, all channels.
    AudioListLink<SoundChannelInstance> m_SoundLink;
    AudioListLink<SoundChannelInstance> m_PendingLink;
    AudioListLink<SoundChannelInstance> m_ManagerLink;

    WeakPtr<SoundChannelInstance>::SharedData* GetWeakData() const { return m_Weak; }

private:
    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    WeakPtr<SoundChannelInstance>::SharedData* m_Weak = nullptr;
};

// The handle owners keep: yields null once the channel is gone.
class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance) : m_Ref(instance != nullptr ? instance->GetWeakData() : nullptr)
    {
    }
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    // Yields null once the channel has ended, so test IsValid before using the arrow on a handle
    // that was kept for a while.
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* Get() const { return m_Ref.Get(); }
    bool IsValid() const { return m_Ref.Get() != nullptr; }
    void Release() { m_Ref.Reset(); }
    // Not the opposite of IsValid: when the channel has ended, a handle is neither valid nor null.
    // Release makes it null.
    bool IsNull() const { return m_Ref.GetSharedData() == nullptr; }
    // Compares the shared record and not the target, so two handles to the same ended channel
    // still match.
    friend bool operator==(const SoundChannel& a, const SoundChannel& b)
    {
        return a.m_Ref.GetSharedData() == b.m_Ref.GetSharedData();
    }

private:
    WeakPtr<SoundChannelInstance> m_Ref;
};

