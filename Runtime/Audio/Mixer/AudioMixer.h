#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioList.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

// A mixer made from a constant in code (no mixer asset class is registered, so none is
// ever loaded): its name, start snapshot, output (a group of another mixer, or the
// manager's "FX_UseVol"), the suspend threshold and whether it may suspend. It joins the
// audio manager's mixer list while it lives; the manager updates it every frame and
// routes its output again after a routing change. The runtime is made on first use and
// released with the sound system (made again on the next use).
class AudioMixer
{
public:
    AudioMixer(std::vector<uint8_t> constant, const char* name);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    void SetStartSnapshot(int32_t snapshot) { m_StartSnapshot = snapshot; }
    void SetOutput(AudioMixer* mixer, const AudioMixerGroupIdentifier& group);
    void SetSuspendThreshold(float dB) { m_SuspendThresholdDB = dB; }
    void SetEnableSuspend(bool enable) { m_EnableSuspend = enable; }
    void SetUpdateInUnscaledTime(bool unscaled) { m_UpdateUnscaledTime = unscaled; }
    bool GetUpdateInUnscaledTime() const { return m_UpdateUnscaledTime; }
    const std::string& GetName() const { return m_Name; }

    // Each of these makes the runtime first; "Mixer is not initialized" when it cannot.
    bool EnsureInitialized();
    void SetupOutput();
    FMOD::ChannelGroup* FindGroupForSource(const AudioMixerGroupIdentifier& group);
    // A source starts playing into this mixer: it and every mixer its output leads into wake.
    void WakeUp();
    void UpdateMixer(float deltaTime);

    // Lets go of the kit objects (the sound system is going away).
    void ReleaseRuntime();
    AudioMixerRuntime* GetRuntime() const { return m_Runtime.get(); }

    AudioListLink<AudioMixer> m_ManagerLink;

private:
    std::vector<uint8_t> m_Constant;
    std::string m_Name;
    int32_t m_StartSnapshot = 0;
    AudioMixer* m_OutputMixer = nullptr;
    AudioMixerGroupIdentifier m_OutputGroup = {};
    float m_SuspendThresholdDB = -80.0f;
    bool m_EnableSuspend = true;
    bool m_UpdateUnscaledTime = false;
    std::unique_ptr<AudioMixerRuntime> m_Runtime;
};
