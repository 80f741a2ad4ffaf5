#include "Runtime/Audio/AudioEffectDefinition.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/Services/NativePluginRegistry.h"

namespace
{
AudioEffectState* StateOf(FMOD_DSP_STATE* dspState)
{
    void* data = nullptr;
    if (dspState == nullptr || dspState->instance == nullptr || dspState->instance->getUserData(&data) != FMOD_OK)
        return nullptr;
    return static_cast<AudioEffectState*>(data);
}

// The state takes the shared DSP state's flags (bits 0-1), tick, rate and block length.
void RefreshState(AudioEffectState& state)
{
    const AudioDSPState& shared = GetAudioDSPState();
    state.flags = (state.flags & ~3u) | (shared.flags.load(std::memory_order_relaxed) & 3u);
    state.currentDSPTick = shared.dspTick.load(std::memory_order_relaxed);
    state.sampleRate = shared.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferSize = shared.dspBufferSize.load(std::memory_order_relaxed);
}

FMOD_RESULT PluginResult(int32_t result)
{
    return result != 0 ? FMOD_ERR_PLUGIN : FMOD_OK;
}

bool IsSpatializer(const AudioEffectState& state)
{
    return (state.definition->GetDefinition().flags & kAudioEffectFlagSpatializer) != 0;
}

void SetIdentity(float matrix[16])
{
    std::fill(matrix, matrix + 16, 0.0f);
    matrix[0] = matrix[5] = matrix[10] = matrix[15] = 1.0f;
}

FMOD_RESULT ForwardCreate(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    RefreshState(*state);
    if (IsSpatializer(*state))
    {
        void* memory = TALVO_MALLOC(kMemAudio, sizeof(AudioSpatializerData));
        AudioSpatializerData* data = static_cast<AudioSpatializerData*>(memory);
        std::memset(data, 0, sizeof(*data));
        SetIdentity(data->listenerMatrix);
        SetIdentity(data->sourceMatrix);
        state->spatializerData = data;
    }
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    const int32_t result = definition.create != nullptr ? definition.create(state) : 0;
    dspState->plugindata = state;
    return PluginResult(result);
}

FMOD_RESULT ForwardRelease(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    dspState->instance->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    const int32_t result = definition.release != nullptr ? definition.release(state) : 0;
    if (IsSpatializer(*state) && state->spatializerData != nullptr)
        TALVO_FREE(kMemAudio, state->spatializerData);
    state->definition->Release();
    TALVO_FREE(kMemAudio, state);
    return PluginResult(result);
}

FMOD_RESULT ForwardReset(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    return definition.reset != nullptr ? PluginResult(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT ForwardSetPosition(FMOD_DSP_STATE* dspState, unsigned int position)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    return definition.setPosition != nullptr ? PluginResult(definition.setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT ForwardSetParameter(FMOD_DSP_STATE* dspState, int index, float value)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    return definition.setFloatParameter != nullptr ? PluginResult(definition.setFloatParameter(state, index, value))
                                                   : FMOD_OK;
}

FMOD_RESULT ForwardGetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* text)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    return definition.getFloatParameter != nullptr
               ? PluginResult(definition.getFloatParameter(state, index, value, text))
               : FMOD_OK;
}

FMOD_RESULT ForwardRead(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels,
                        int outChannels)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    RefreshState(*state);
    const bool sideChain = (state->flags & kAudioEffectStateSideChainTarget) != 0 && state->sideChainBuffer != nullptr;
    const size_t sideChainFloats = static_cast<size_t>(length) * static_cast<size_t>(std::max(inChannels, 0));
    // The side-chain buffer holds this block's sends only when the previous block was
    // the one just before; after a gap its contents are stale.
    if (sideChain && state->currentDSPTick != state->previousDSPTick + length)
        std::fill(state->sideChainBuffer, state->sideChainBuffer + sideChainFloats, 0.0f);
    const AudioEffectDefinition& definition = state->definition->GetDefinition();
    const int32_t result =
        definition.process != nullptr ? definition.process(state, in, out, length, inChannels, outChannels) : 0;
    state->previousDSPTick = state->currentDSPTick;
    if (sideChain)
        std::fill(state->sideChainBuffer, state->sideChainBuffer + sideChainFloats, 0.0f);
    return PluginResult(result);
}

char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(TALVO_MALLOC(kMemAudio, length + 1));
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}
} // namespace

AudioEffectDefinitionWrapper::AudioEffectDefinitionWrapper(const AudioEffectDefinition& definition)
    : m_Definition(definition)
{
    std::memset(&m_Description, 0, sizeof(m_Description));
    m_Definition.name[sizeof(m_Definition.name) - 1] = 0;
    // Parameter records are copied whole only when the plugin's record size is ours.
    const uint32_t count = definition.parameters != nullptr ? definition.numParameters : 0;
    if (count > 0 && definition.parameterStructSize == sizeof(AudioEffectParameterDefinition))
        m_Parameters.assign(definition.parameters, definition.parameters + count);
    m_Definition.parameters = m_Parameters.empty() ? nullptr : m_Parameters.data();
    m_Definition.numParameters = static_cast<uint32_t>(m_Parameters.size());
    m_ParameterDescriptions.resize(m_Parameters.size());
    for (size_t i = 0; i < m_Parameters.size(); ++i)
    {
        const AudioEffectParameterDefinition& p = m_Parameters[i];
        FMOD_DSP_PARAMETERDESC& d = m_ParameterDescriptions[i];
        std::memset(&d, 0, sizeof(d));
        d.min = p.min;
        d.max = p.max;
        d.defaultval = p.defaultValue;
        std::memcpy(d.name, p.name, sizeof(d.name));
        d.name[sizeof(d.name) - 1] = 0;
        std::memcpy(d.label, p.unit, sizeof(d.label));
        d.label[sizeof(d.label) - 1] = 0;
        char* text = CopyText(p.description);
        m_DescriptionTexts.push_back(text);
        d.description = text;
    }
    std::memcpy(m_Description.name, m_Definition.name, sizeof(m_Description.name));
    m_Description.create = &ForwardCreate;
    m_Description.release = &ForwardRelease;
    m_Description.reset = &ForwardReset;
    m_Description.read = &ForwardRead;
    m_Description.setposition = &ForwardSetPosition;
    m_Description.setparameter = &ForwardSetParameter;
    m_Description.getparameter = &ForwardGetParameter;
    m_Description.numparameters = static_cast<int>(m_ParameterDescriptions.size());
    m_Description.paramdesc = m_ParameterDescriptions.empty() ? nullptr : m_ParameterDescriptions.data();
}

AudioEffectDefinitionWrapper::~AudioEffectDefinitionWrapper()
{
    for (char* text : m_DescriptionTexts)
        TALVO_FREE(kMemAudio, text);
}

void AudioEffectDefinitionWrapper::Release()
{
    if (m_References.fetch_sub(1) == 1)
        DeleteLabelled(this, kMemAudio);
}

AudioEffectDefinitionHandle::AudioEffectDefinitionHandle(const AudioEffectDefinitionHandle& other)
    : seen(other.seen), m_Wrapper(other.m_Wrapper)
{
    if (m_Wrapper != nullptr)
        m_Wrapper->Retain();
}

AudioEffectDefinitionHandle& AudioEffectDefinitionHandle::operator=(const AudioEffectDefinitionHandle& other)
{
    if (this != &other)
    {
        if (other.m_Wrapper != nullptr)
            other.m_Wrapper->Retain();
        Reset();
        m_Wrapper = other.m_Wrapper;
        seen = other.seen;
    }
    return *this;
}

AudioEffectDefinitionHandle::~AudioEffectDefinitionHandle()
{
    Reset();
}

void AudioEffectDefinitionHandle::Reset()
{
    if (m_Wrapper != nullptr)
        m_Wrapper->Release();
    m_Wrapper = nullptr;
}

AudioEffectDefinitionHandle AudioEffectDefinitionHandle::Create(const AudioEffectDefinition& definition)
{
    AudioEffectDefinitionHandle handle;
    handle.m_Wrapper = TALVO_NEW(AudioEffectDefinitionWrapper, kMemAudio)(definition);
    return handle;
}

FMOD::DSP* AudioEffectDefinitionHandle::CreateDSP(FMOD::System* system, void* owner, float* sideChainBuffer,
                                                  AudioSpatializerData** spatializerOut) const
{
    if (m_Wrapper == nullptr || system == nullptr)
        return nullptr;
    AudioEffectState* state = static_cast<AudioEffectState*>(TALVO_MALLOC(kMemAudio, sizeof(AudioEffectState)));
    std::memset(state, 0, sizeof(*state));
    state->structSize = 80;
    state->owner = owner;
    m_Wrapper->Retain();
    state->definition = m_Wrapper;
    state->sideChainBuffer = sideChainBuffer;
    state->dspState = &GetAudioDSPState();
    state->hostVersion = kAudioEffectHostVersion;
    if ((m_Wrapper->GetDefinition().flags & kAudioEffectFlagSideChainTarget) != 0)
        state->flags |= kAudioEffectStateSideChainTarget;
    // The kit hands the description's user data to the new DSP before its create runs.
    FMOD_DSP_DESCRIPTION description = m_Wrapper->GetDescription();
    description.userdata = state;
    FMOD::DSP* dsp = nullptr;
    if (system->createDSP(&description, &dsp) != FMOD_OK || dsp == nullptr)
    {
        if (state->spatializerData != nullptr)
            TALVO_FREE(kMemAudio, state->spatializerData);
        m_Wrapper->Release();
        TALVO_FREE(kMemAudio, state);
        return nullptr;
    }
    if (spatializerOut != nullptr)
        *spatializerOut = state->spatializerData;
    return dsp;
}

void RefreshAudioEffectDefinitions(std::vector<AudioEffectDefinitionHandle>& registry, bool audioDisabled)
{
    if (audioDisabled)
    {
        registry.clear();
        return;
    }
    if (registry.capacity() < 1024)
        registry.reserve(1024);
    for (AudioEffectDefinitionHandle& handle : registry)
        handle.seen = false;
    const int32_t plugins = GetPluginCount();
    for (int32_t plugin = 0; plugin < plugins; ++plugin)
    {
        PluginAudioEffectDefinition** definitions = nullptr;
        const int32_t count = GetPluginAudioEffects(plugin, &definitions);
        for (int32_t i = 0; i < count && definitions != nullptr; ++i)
        {
            const AudioEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            char name[33] = {};
            std::memcpy(name, definition->name, 32);
            auto found = std::find_if(registry.begin(), registry.end(), [&](const AudioEffectDefinitionHandle& h) {
                return std::strcmp(h.GetDefinition()->name, name) == 0;
            });
            if (found != registry.end())
                found->seen = true;
            else
            {
                registry.push_back(AudioEffectDefinitionHandle::Create(*definition));
                registry.back().seen = true;
            }
        }
    }
    for (size_t i = 0; i < registry.size();)
    {
        if (registry[i].seen)
        {
            ++i;
            continue;
        }
        registry[i] = registry.back();
        registry.pop_back();
    }
}

void GetSpatializerDefinitions(std::vector<AudioEffectDefinitionHandle>& registry, bool audioDisabled,
                               std::vector<AudioEffectDefinitionHandle>& list)
{
    RefreshAudioEffectDefinitions(registry, audioDisabled);
    for (const AudioEffectDefinitionHandle& handle : registry)
        if ((handle.GetDefinition()->flags & kAudioEffectFlagSpatializer) != 0)
            list.push_back(handle);
}
