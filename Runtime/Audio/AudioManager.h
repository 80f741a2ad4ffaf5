#pragma once

#include <cstdint>
#include <vector>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class AudioSource;
class AudioListener;
class AudioMixer;
class SoundManager;
class GameObject;

// The project's audio settings and the owner of the sound kit's system: brings the
// system up from the settings with the engine's channel-group tree and the master DSP,
// rebuilds it when settings or the output device change, and runs the audio part of
// every frame and fixed step. Stored with the global managers (slot 3).
class ScriptAudioBuffers;
struct AudioClipLegacyData;
class AudioManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(AudioManager, GlobalGameManager, 11, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    AudioManager(MemoryLabel label, ObjectCreationMode mode);
    ~AudioManager() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;

    bool InitializeSoundSystem();
    bool InitializeOutput();
    void ShutdownSoundSystem();
    void ResetSoundSystem();
    void NotifyConfigurationChanged();
    void RerouteReverb();
    // The kit's driver count; 0 without a system.
    int32_t GetNumOutputDrivers();
    // Null selects the first driver.
    bool SetOutputDevice(const FMOD_GUID* guid);
    void SetPreferredOutputDevice(const FMOD_GUID* guid);

    // Start-up steps report through this: false, logged with the prefix, and kept as
    // the last kit error.
    bool CheckKitResult(FMOD_RESULT result, const char* prefix);

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    // The kit sound of a download clip (read through the download callbacks); null, with
    // the last kit error kept, when the kit refuses it.
    FMOD::Sound* CreateSoundFromDownload(const AudioClipLegacyData& data, int32_t frequency, int32_t channels);
    // The managed arrays of script filters and clip readers, built on first use.
    ScriptAudioBuffers& GetScriptBufferCache();

    // ---- Frame work ----
    void AddSource(AudioSource& source);
    void RemoveSource(AudioSource& source);
    void UnscheduleSource(AudioSource& source);
    void ScheduleSource(AudioSource& source, double time);
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    AudioListener* GetFirstListener() const;
    // Mixers join while they live (newest first) and are updated oldest first.
    void AddMixer(AudioMixer& mixer);
    void RemoveMixer(AudioMixer& mixer);
    AudioList<AudioMixer>& GetMixers() { return m_Mixers; }
    // After a routing change: every source routes its output again, then every mixer.
    void RerouteOutputs();
    void SetPause(bool pause);
    void SetListenerPause(bool pause);
    bool IsPaused(bool ignoreListenerPause) const { return ignoreListenerPause ? m_IsPaused : (m_IsPaused || m_IsListenerPaused); }
    uint64_t GetDSPClock() const;
    void SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                               const FMOD_VECTOR& forward);
    void Update();
    void FixedUpdate();
    // The start tick of a scheduled time: positive, an absolute time on the clock that
    // leaves out pauses; negative, a delay from now.
    static uint64_t ScheduledStartTick(double time, int32_t sampleRate, uint64_t pausedTicks, uint64_t now);

    bool HasSpatializer() const { return !m_SpatializerPlugin.empty(); }
    AudioEffectDefinitionHandle FindSpatializerDefinition();
    std::vector<AudioEffectDefinitionHandle>& GetEffectDefinitions();

    // ---- Settings ----
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetRolloffScale() const { return m_RolloffScale; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    int32_t GetSpeakerMode() const { return m_DefaultSpeakerMode; }
    int32_t GetSampleRate() const { return m_SampleRate; }
    int32_t GetDSPBufferSize() const { return m_DSPBufferSize; }
    int32_t GetVirtualVoiceCount() const { return m_VirtualVoiceCount; }
    int32_t GetRealVoiceCount() const { return m_RealVoiceCount; }
    const EngineString& GetSpatializerPlugin() const { return m_SpatializerPlugin; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    // Setters for tools and tests; apply with AwakeAfterLoad.
    void SetSettings(int32_t speakerMode, int32_t sampleRate, int32_t dspBufferSize, int32_t virtualVoices,
                     int32_t realVoices);
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    void SetVirtualizeEffects(bool virtualize) { m_VirtualizeEffects = virtualize; }
    void SetSpatializerPlugin(const char* name) { m_SpatializerPlugin = name != nullptr ? name : ""; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }

    const EngineString& GetLastKitErrorText() const { return m_LastErrorText; }
    FMOD_RESULT GetLastKitError() const { return m_LastError; }
    const FMOD_GUID& GetCurrentDeviceGUID() const { return m_CurrentDevice; }
    void MarkDeviceChanged()
    {
        m_ConfigurationChanged = true;
        m_DeviceChanged = true;
    }
    void RequestReset() { m_ResetRequested = true; }
    int32_t GetResetCount() const { return m_ResetCount; }
    uint64_t GetPausedTicks() const { return m_PausedTicks; }
    int32_t GetDefaultDSPBufferSize() const { return m_DefaultDSPBufferSize; }

    // The engine's audio-configuration event (after a reset or a device change): the
    // argument says whether the device changed.
    typedef void (*ConfigurationChangedCallback)(bool deviceChanged);
    static void AddConfigurationChangedCallback(ConfigurationChangedCallback callback);
    static void RemoveConfigurationChangedCallback(ConfigurationChangedCallback callback);

    // The kit's rolloff question for a channel: the owning source's attenuation.
    static float RolloffCallback(FMOD::Channel* channel, float distance);

private:
    void UpdatePauseState();
    void StartScheduledSources();
    void ApplyVolume();

    // Serialized settings.
    float m_Volume = 1.0f;
    float m_RolloffScale = 1.0f;
    float m_DopplerFactor = 1.0f;
    int32_t m_DefaultSpeakerMode = 2;
    int32_t m_SampleRate = 0;
    int32_t m_DSPBufferSize = 0;
    int32_t m_VirtualVoiceCount = 512;
    int32_t m_RealVoiceCount = 32;
    EngineString m_SpatializerPlugin;
    bool m_DisableAudio = false;
    bool m_VirtualizeEffects = true;

    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    AudioEffectDefinitionHandle m_MasterDSPDefinition;

    uint32_t m_DriverCaps = 0;
    int32_t m_DriverSpeakerMode = 2;
    int32_t m_AppliedSpeakerMode = 2;
    int32_t m_AppliedSampleRate = 0;
    int32_t m_AppliedDSPBufferSize = 0;
    int32_t m_AppliedVirtualVoiceCount = 512;
    int32_t m_AppliedRealVoiceCount = 32;
    bool m_AppliedVirtualizeEffects = false;
    float m_AppliedVolume = 1.0f;
    EngineString m_LastErrorText;
    FMOD_RESULT m_LastError = FMOD_OK;
    int32_t m_DefaultDSPBufferSize = 0;
    SoundManager* m_SoundManager = nullptr;
    bool m_ConfigurationChanged = false;
    bool m_DeviceChanged = false;
    bool m_ResetRequested = false;
    int32_t m_NotificationDepth = 0;
    int32_t m_ResetCount = 0;
    FMOD_GUID m_CurrentDevice = {};
    FMOD_GUID m_PreferredDevice = {};
    std::vector<AudioEffectDefinitionHandle> m_EffectDefinitions;
    ScriptAudioBuffers* m_ScriptBuffers = nullptr;

    AudioList<AudioSource> m_Sources;
    AudioList<AudioListener> m_Listeners;
    AudioList<AudioSource> m_ScheduledSources;
    AudioList<AudioMixer> m_Mixers;
    bool m_IsPaused = false;
    bool m_IsListenerPaused = false;
    uint64_t m_PauseStartTick = 0;
    uint64_t m_PausedTicks = 0;
};

// Slot 3's manager (only where it is known to be there) and the form that may be null.
AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
// No manager, or its settings turn audio off (also after an output that failed to open).
bool IsAudioDisabled();
// Whether the player is paused (installed by the platform layer; false without).
void SetAudioPlayerPausedQuery(bool (*query)());
