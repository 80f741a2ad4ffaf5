/*
 * Runs a mixer from its constant data through a runtime that is built lazily. EnsureInitialized is
 * the gate: routing, group lookup, waking and updating pass through it and do nothing to a mixer
 * whose runtime cannot be made. Outputs are plain pointers to other mixers, so the destructor
 * clears them in the mixers and sources that lead here before it releases the runtime.
 */
#include "Runtime/Audio/Mixer/AudioMixer.h"

#include <algorithm>
#include <utility>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Mixer/AudioMixerEffects.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// Every live mixer, so that one going away is forgotten by those that lead into it.
std::vector<AudioMixer*>& LiveMixers()
{
    static std::vector<AudioMixer*> s_Mixers;
    return s_Mixers;
}
} // namespace

AudioMixer::AudioMixer(std::vector<uint8_t> constant, const char* name)
    : m_Constant(std::move(constant)), m_Name(name != nullptr ? name : "")
{
    LiveMixers().push_back(this);
    // Set before AddMixer, so the link already names its mixer when the manager receives it.
    m_ManagerLink.owner = this;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddMixer(*this);
}

AudioMixer::~AudioMixer()
{
    m_ManagerLink.Unlink();
    std::vector<AudioMixer*>& live = LiveMixers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (AudioMixer* mixer : live)
        if (mixer->m_OutputMixer == this)
            mixer->m_OutputMixer = nullptr;
    GetAllAudioSources().ForEachOldestFirst([this](AudioSource* source) {
        if (source->GetOutputMixer() == this)
            source->SetOutputMixerGroup(nullptr, AudioMixerGroupIdentifier{});
    });
    // Noted now because ReleaseRuntime empties the pointer; without a runtime nothing could be
    // routed through this mixer, so no rerouting is needed.
    const bool hadRuntime = m_Runtime != nullptr;
    ReleaseRuntime();
    if (hadRuntime)
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RerouteOutputs();
}

// Only stores the route; SetupOutput applies it. If A leads to B, B.SetOutput(A) walks A, then B,
// meets itself and returns with the old output kept. Null clears the output.
void AudioMixer::SetOutput(AudioMixer* mixer, const AudioMixerGroupIdentifier& group)
{
    // A mixer may not lead into itself, directly or through others.
    for (AudioMixer* at = mixer; at != nullptr; at = at->m_OutputMixer)
        if (at == this)
            return;
    m_OutputMixer = mixer;
    m_OutputGroup = group;
}

bool AudioMixer::EnsureInitialized()
{
    if (m_Runtime == nullptr)
    {
        AudioManager* manager = GetAudioManagerPtr();
        FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
        if (system != nullptr)
            m_Runtime = AudioMixerRuntime::Create(m_Constant.data(), m_Constant.size(), system, m_StartSnapshot,
                                                  m_EnableSuspend);
        if (m_Runtime != nullptr)
        {
            // A fresh runtime gets its mute, solo and bypass state here; later calls that find a
            // runtime skip this.
            m_Runtime->ApplyMuteSolo();
            m_Runtime->ApplyBypass();
        }
    }
    if (m_Runtime == nullptr)
    {
        ErrorString("Mixer is not initialized");
        return false;
    }
    return true;
}

void AudioMixer::SetupOutput()
{
    if (!EnsureInitialized())
        return;
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::ChannelGroup* parent = manager != nullptr ? manager->GetChannelGroup_FX_UseVolume() : nullptr;
    if (m_OutputMixer != nullptr)
    {
        // This may build the other mixer's runtime. A null group keeps the manager's group as
        // parent.
        FMOD::ChannelGroup* group = m_OutputMixer->FindGroupForSource(m_OutputGroup);
        if (group != nullptr)
            parent = group;
        else
            ErrorString(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                                     m_Name.c_str()));
    }
    m_Runtime->RouteOutput(parent);
}

FMOD::ChannelGroup* AudioMixer::FindGroupForSource(const AudioMixerGroupIdentifier& group)
{
    if (!EnsureInitialized())
        return nullptr;
    return m_Runtime->FindGroup(group);
}

void AudioMixer::WakeUp()
{
    // Bounded: SetOutput refuses loops.
    for (AudioMixer* mixer = this; mixer != nullptr; mixer = mixer->m_OutputMixer)
        if (mixer->EnsureInitialized())
            mixer->m_Runtime->SetSuspended(false);
}

void AudioMixer::UpdateMixer(float deltaTime)
{
    if (!EnsureInitialized())
        return;
    // At the default -80 dB the argument is about -26.6; with suspending off the threshold is
    // zero.
    const float threshold =
        m_EnableSuspend ? AudioMixerFastExp2(3.3229959f * m_SuspendThresholdDB * 0.1f) : 0.0f;
    m_Runtime->Update(deltaTime, threshold);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    // The constant stays, so the next EnsureInitialized can build the runtime again.
    m_Runtime->Release();
    m_Runtime.reset();
}
