#pragma once

#include <vector>

#include <cstdint>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;
class AudioMixer;

// The component that plays sound in the scene: its clip as the main sound, any number of
// one-shots, through its own pair of channel groups into the manager's output groups.
class AudioSource : public AudioBehaviour
{
    TALVO_OBJECT_CLASS(AudioSource, AudioBehaviour, 82, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Message handlers: a script filter added to the object joins the wet group.
    static void InitializeClass();
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };

    struct OneShot
    {
        AudioListLink<OneShot> link;
        AudioSource* source = nullptr;
        SoundChannel channel;
    };

    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Leaves the audio lists on the main thread: destructors may run on the batch-delete
    // worker.
    void WillDestroyComponent() override;

    // ---- Playback ----
    void Play(double delay = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void UpdatePauseState();
    void OnChannelEnded(SoundChannelInstance* channel);
    bool AllChannelsVirtual();
    bool IsPlaying();
    // The DSPs of the game object's script filters in component order (created when
    // create is set); true when there is any.
    bool CollectFilterDSPs(std::vector<FMOD::DSP*>& dsps, bool create);
    void AttachFilterDSPs();
    bool PlayFilterDSP();
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }

    // ---- Groups and parameters ----
    void PrepareChannelGroups();
    void UpdateOutputRouting();
    // Plays into a group of a mixer made in code (no stored mixer group reference can
    // name one); null goes back to the manager's groups. Routed at once.
    void SetOutputMixerGroup(AudioMixer* mixer, const AudioMixerGroupIdentifier& group);
    AudioMixer* GetOutputMixer() const { return m_OutputMixer; }
    void ApplyAllParameters();
    void ReleaseResources();

    void SetVolume(float volume);
    void SetPitch(float pitch);
    void SetPriority(int32_t priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetSpatialize(bool spatialize);
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    void SetPan2D(float pan) { m_Pan2D = pan; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }

    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    int32_t GetRolloffMode() const { return m_RolloffMode; }
    int32_t GetPriority() const { return m_Priority; }
    bool GetLoop() const { return m_Loop; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    AnimationCurve& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }

    // ---- 3D ----
    void UpdateChannels3D();
    void UpdateChannel3D(SoundChannelInstance& channel);
    float GetDistanceAttenuation();
    void UpdateSpatializerActive(bool force);
    bool HasSpatializerDSP() const { return m_SpatializerDSP != nullptr; }
    // The converted rolloff of the oldest stored form.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);
    // The reverb send (millibels) of a reverb-zone mix level.
    static int32_t ReverbSendLevel(float level);
    // Evaluates a distance curve: its single key's value, or the curve at d / maxDistance.
    static float EvaluateDistanceCurve(AnimationCurve& curve, float distance, float maxDistance);

    const SoundChannel& GetMainChannel() const { return m_Channel; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    int32_t GetOneShotCount() const { return m_OneShots.Count(); }
    bool NeedsLegacyUpgrade() const { return m_NeedsLegacyUpgrade; }

    // Links of the manager's lists and the time ScheduleSource stored.
    AudioListLink<AudioSource> m_SourceLink;
    AudioListLink<AudioSource> m_ScheduledLink;
    AudioListLink<AudioSource> m_AllSourcesLink;
    double m_ScheduledTime = 0.0;
    bool m_HasScheduledStart = false;

private:
    void FillDefaultCurves();
    void UpdateSpatialParameters(SoundChannelInstance& channel, float distance);
    void UpdateReverbZoneMix(SoundChannelInstance& channel, float distance);
    void UpdateSpatializerMatrices();
    float DistanceToListener() const;
    template <class F>
    void ForEachChannel(F&& function);

    PPtr<Object> m_OutputAudioMixerGroup;
    AudioMixer* m_OutputMixer = nullptr;
    AudioMixerGroupIdentifier m_OutputMixerGroup = {};
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    AudioList<OneShot> m_OneShots;
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    // A script filter played as the main sound of a source without clip.
    FMOD::DSP* m_PlayingDSP = nullptr;
    int32_t m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    uint64_t m_PausedDSPClock = 0;
    bool m_SourcePaused = true;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;
    bool m_NeedsLegacyUpgrade = false;
};

// Every live source, oldest first.
AudioList<AudioSource>& GetAllAudioSources();

// The rolloff gain (0..1) of a source at a distance, with the manager's rolloff scale.
float CalculateRolloffGain(AudioSource& source, float distance);
