#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/FMOD/SoundKit.h"
#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Audio/Mixer/AudioMixerConstant.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"

// A mixer's kit graph made from its constant: a channel group per mixer group (the
// master first, hung under the silent "MuteGroup" until its output is routed), the
// effects in their groups, a VU fader per group, snapshot transitions pushed as group
// volumes, pitches, wet levels and effect parameters, mute, solo and bypass, and the
// suspension of an idle mixer. Main thread only; the effects' processes run on the kit's
// mixer thread and share the fader states and levels as single floats.
class AudioMixerRuntime
{
public:
    struct GroupInstance
    {
        FMOD::ChannelGroup* group = nullptr;
        FMOD::DSP* vuFader = nullptr;
        AudioMixerFaderState fader = {};
        AudioMixerFaderState meter = {};
        bool muted = false;
    };
    struct EffectInstance
    {
        FMOD::DSP* dsp = nullptr;
        FMOD::DSPConnection* output = nullptr;
        FMOD::DSPConnection* dry = nullptr;
        AudioMixerSendLevels levels = {}; // target = the wet level (linear), current = the send level
        float* sideChain = nullptr;
    };

    // Null, with nothing made, when the constant is damaged or the kit refuses the groups.
    static std::unique_ptr<AudioMixerRuntime> Create(const void* constant, size_t size, FMOD::System* system,
                                                     int32_t startSnapshot, bool enableSuspend);
    ~AudioMixerRuntime();
    AudioMixerRuntime(const AudioMixerRuntime&) = delete;
    AudioMixerRuntime& operator=(const AudioMixerRuntime&) = delete;

    // Moves along the transition and pushes what changed; threshold is the linear power
    // below which an idle mixer suspends (0 never).
    void Update(float deltaTime, float suspendThreshold);
    // Releases every DSP and channel group the mixer made.
    void Release();

    // The channel group of the group with that identifier ("MuteGroup" while it is
    // muted), or null.
    FMOD::ChannelGroup* FindGroup(const AudioMixerGroupIdentifier& identifier) const;
    void ApplyMuteSolo();
    void ApplyBypass();
    void SetSuspended(bool suspend);
    // Hangs the master group under parent (out from under "MuteGroup").
    bool RouteOutput(FMOD::ChannelGroup* parent);

    // Snapshot transitions: to one snapshot over duration seconds with its own curves,
    // or a weighted blend of several (straight lines).
    void TransitionToSnapshot(int32_t snapshot, float duration);
    void TransitionToWeightedSnapshots(const int32_t* snapshots, const float* weights, size_t count, float duration);
    // An exposed parameter's override; -infinity gives it back to the snapshots.
    bool SetExposedParameter(size_t exposedIndex, float value);

    FMOD::ChannelGroup* GetMasterGroup() const { return m_Groups.empty() ? nullptr : m_Groups[0].group; }
    FMOD::ChannelGroup* GetMuteGroup() const { return m_MuteGroup; }
    const std::vector<GroupInstance>& GetGroups() const { return m_Groups; }
    const std::vector<EffectInstance>& GetEffects() const { return m_Effects; }
    const std::vector<float>& GetCurrentValues() const { return m_Current; }
    const AudioMixerConstantData& GetConstant() const { return m_Constant; }
    bool IsSuspended() const;

private:
    AudioMixerRuntime() = default;
    bool Build(FMOD::System* system, int32_t startSnapshot, bool enableSuspend);
    void CreateEffect(size_t index);
    bool EffectBypass(size_t index) const;
    bool AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const;
    float TransitionValue(int32_t type, float from, float to, float p) const;

    AudioMixerConstantData m_Constant;
    FMOD::System* m_System = nullptr;
    FMOD::ChannelGroup* m_MuteGroup = nullptr;
    std::vector<GroupInstance> m_Groups;   // sized once: the DSPs point into it
    std::vector<EffectInstance> m_Effects; // sized once, likewise
    std::vector<float> m_SideChainBlock;
    std::vector<float> m_From, m_Current, m_LastApplied, m_Target;
    std::vector<uint8_t> m_Changed;
    std::vector<float> m_Linear; // the current values as levels
    std::vector<float> m_ExposedOverrides;
    float m_Progress = 1.0f;
    float m_Duration = 0.0f;
    bool m_Weighted = false;
    int32_t m_TargetSnapshot = 0;
    int32_t m_SampleRate = 48000;
    std::vector<AudioEffectDefinitionHandle> m_Definitions; // the mixer's own five, by kind
};

// The mixer's kit failures: "FMOD error in <file> line <n>: code=<text> (<code>)".
bool ReportAudioMixerResult(FMOD_RESULT result, const char* file, int line);
