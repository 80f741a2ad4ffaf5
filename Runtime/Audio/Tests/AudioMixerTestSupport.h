#pragma once

// Mixer constants made in code for the mixer tests and the seeds of the AudioMixerConstant
// fuzz entry.
#include <cstdint>
#include <vector>

#include "Runtime/Audio/Mixer/AudioMixerConstant.h"

namespace audio_mixer_test
{
inline AudioMixerGroupIdentifier GroupId(uint32_t n)
{
    return AudioMixerGroupIdentifier{{0x6d697800u + n, n * 7u + 1u, 0x67727570u, n}};
}

inline AudioMixerConstantGroup Group(const char* name, int32_t parent, int32_t volumeParameter,
                                     int32_t pitchParameter = -1)
{
    AudioMixerConstantGroup group = {};
    group.parent = parent;
    group.volumeParameter = volumeParameter;
    group.pitchParameter = pitchParameter;
    group.name = name;
    return group;
}

inline AudioMixerConstantEffect Effect(int32_t type, int32_t group, int32_t wetParameter = -1,
                                       int32_t sendTarget = -1, int32_t dryLevelEffect = -1)
{
    AudioMixerConstantEffect effect = {};
    effect.type = type;
    effect.group = group;
    effect.sendTarget = sendTarget;
    effect.wetParameter = wetParameter;
    effect.dryLevelEffect = dryLevelEffect;
    return effect;
}

inline AudioMixerConstantSnapshot Snapshot(std::vector<float> values, int32_t transitionType = 0)
{
    AudioMixerConstantSnapshot snapshot = {};
    snapshot.values = std::move(values);
    snapshot.transitionType = transitionType;
    return snapshot;
}

// Master > Music, Effects; Effects > Footsteps. Parameters: 0-3 the four volumes (dB),
// 4 Music's pitch. Each group has its embedded fader; snapshot 0 is all at 0 dB, snapshot
// 1 turns Music down to -6 dB.
inline AudioMixerConstantData FourGroups()
{
    AudioMixerConstantData data;
    data.groups = {Group("Master", -1, 0), Group("Music", 0, 1, 4), Group("Effects", 0, 2),
                   Group("Footsteps", 2, 3)};
    for (uint32_t g = 0; g < data.groups.size(); ++g)
    {
        data.groups[g].identifier = GroupId(g);
        data.effects.push_back(Effect(kAudioMixerEffectEmbeddedFader, static_cast<int32_t>(g)));
    }
    data.snapshots = {Snapshot({0, 0, 0, 0, 1}), Snapshot({0, -6.0206f, 0, 0, 1})};
    data.parameterCount = 5;
    return data;
}

inline std::vector<uint8_t> FourGroupsConstant()
{
    return EncodeAudioMixerConstant(FourGroups());
}

// One group with a send (wet level parameter 0) into a receive, and a ducking effect on
// the same side chain count; for graphs with side-chain buffers.
inline AudioMixerConstantData SendAndReceive()
{
    AudioMixerConstantData data;
    data.groups = {Group("Master", -1, -1), Group("Voices", 0, -1), Group("Bus", 0, -1)};
    for (uint32_t g = 0; g < data.groups.size(); ++g)
        data.groups[g].identifier = GroupId(g);
    data.effects = {Effect(kAudioMixerEffectReceive, 2), Effect(kAudioMixerEffectSend, 1, 0, 0),
                    Effect(kAudioMixerEffectDuckVolume, 0)};
    data.effects[2].parameters = {1, -1, -1, -1, -1, -1, -1};
    data.sideChainBufferCount = 2;
    data.snapshots = {Snapshot({0, -10})};
    data.parameterCount = 2;
    data.exposedParameters = {0};
    return data;
}
} // namespace audio_mixer_test
