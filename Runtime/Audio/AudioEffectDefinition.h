#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/FMOD/SoundKit.h"

struct AudioDSPState;
struct AudioEffectState;
struct AudioSpatializerData;

// Audio effects written against the engine's native effect interface: the engine's own
// (the master DSP, the mixer's effects) and those of native plugins. The records below
// are exchanged with plugins, so their byte layouts are fixed.
typedef int32_t (*AudioEffectCallback)(AudioEffectState* state);
typedef int32_t (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, uint32_t length,
                                              int32_t inChannels, int32_t outChannels);
typedef int32_t (*AudioEffectPositionCallback)(AudioEffectState* state, uint32_t position);
typedef int32_t (*AudioEffectSetFloatCallback)(AudioEffectState* state, int32_t index, float value);
typedef int32_t (*AudioEffectGetFloatCallback)(AudioEffectState* state, int32_t index, float* value, char* text);
typedef int32_t (*AudioEffectGetBufferCallback)(AudioEffectState* state, const char* name, float* buffer,
                                                int32_t count);
typedef int32_t (*AudioDistanceAttenuationCallback)(AudioEffectState* state, float distance, float rolloffGain,
                                                    float* result);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t padding;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64, "plugins exchange 64-byte parameter records");

enum : uint64_t
{
    kAudioEffectFlagSideChainTarget = 1,
    kAudioEffectFlagSpatializer = 2,
};

struct PluginAudioEffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t reserved[3];
    uint32_t numParameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectGetBufferCallback getFloatBuffer;
};
using AudioEffectDefinition = PluginAudioEffectDefinition;
static_assert(sizeof(AudioEffectDefinition) == 136, "plugins exchange 136-byte definitions");

struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    AudioDistanceAttenuationCallback distanceAttenuation;
};
static_assert(sizeof(AudioSpatializerData) == 152, "plugins read 152-byte spatializer records");

class AudioEffectDefinitionWrapper;

enum : uint32_t
{
    kAudioEffectStateMuted = 4,
    kAudioEffectStateSideChainTarget = 8,
};
constexpr uint32_t kAudioEffectHostVersion = 66304;

struct AudioEffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* owner;
    uint32_t flags;
    uint32_t padding;
    AudioDSPState* dspState;
    AudioSpatializerData* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostVersion;
    uint8_t reserved[40];
    AudioEffectDefinitionWrapper* definition;
    uint8_t tail[8];
};
static_assert(sizeof(AudioEffectState) == 128, "the state block is 128 bytes");
static_assert(offsetof(AudioEffectState, definition) == 112, "plugins never read the private handle");

// A plugin's definition turned into a kit DSP description; shared by every DSP made
// from it, so that a plugin that goes away leaves its running DSPs working.
class AudioEffectDefinitionWrapper
{
public:
    explicit AudioEffectDefinitionWrapper(const AudioEffectDefinition& definition);
    ~AudioEffectDefinitionWrapper();
    AudioEffectDefinitionWrapper(const AudioEffectDefinitionWrapper&) = delete;
    AudioEffectDefinitionWrapper& operator=(const AudioEffectDefinitionWrapper&) = delete;

    void Retain() { m_References.fetch_add(1); }
    void Release();

    const AudioEffectDefinition& GetDefinition() const { return m_Definition; }
    const FMOD_DSP_DESCRIPTION& GetDescription() const { return m_Description; }
    FMOD_DSP_DESCRIPTION& GetDescription() { return m_Description; }
    int32_t GetReferenceCount() const { return m_References.load(); }

private:
    AudioEffectDefinition m_Definition;
    std::vector<AudioEffectParameterDefinition> m_Parameters;
    std::vector<FMOD_DSP_PARAMETERDESC> m_ParameterDescriptions;
    std::vector<char*> m_DescriptionTexts;
    FMOD_DSP_DESCRIPTION m_Description;
    std::atomic<int32_t> m_References{1};
};

class AudioEffectDefinitionHandle
{
public:
    AudioEffectDefinitionHandle() = default;
    AudioEffectDefinitionHandle(const AudioEffectDefinitionHandle& other);
    AudioEffectDefinitionHandle& operator=(const AudioEffectDefinitionHandle& other);
    ~AudioEffectDefinitionHandle();

    static AudioEffectDefinitionHandle Create(const AudioEffectDefinition& definition);

    // A kit DSP running this effect; owner goes into the state (the mixer's effect, or
    // the shared DSP state for the master DSP). Null when the kit or the plugin refused.
    FMOD::DSP* CreateDSP(FMOD::System* system, void* owner, float* sideChainBuffer,
                         AudioSpatializerData** spatializerOut) const;

    bool IsValid() const { return m_Wrapper != nullptr; }
    const AudioEffectDefinition* GetDefinition() const
    {
        return m_Wrapper != nullptr ? &m_Wrapper->GetDefinition() : nullptr;
    }
    AudioEffectDefinitionWrapper* GetWrapper() const { return m_Wrapper; }
    void Reset();

    bool seen = false;

private:
    AudioEffectDefinitionWrapper* m_Wrapper = nullptr;
};

// Brings registry in line with the registered native plugins' definitions (one entry per
// name, the first seen; entries of vanished plugins dropped). Audio disabled: empties it.
void RefreshAudioEffectDefinitions(std::vector<AudioEffectDefinitionHandle>& registry, bool audioDisabled);
// The refreshed registry's spatializers, appended to list.
void GetSpatializerDefinitions(std::vector<AudioEffectDefinitionHandle>& registry, bool audioDisabled,
                               std::vector<AudioEffectDefinitionHandle>& list);
