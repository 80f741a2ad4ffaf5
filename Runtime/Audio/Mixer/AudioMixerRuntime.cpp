/*
 * Turns a decoded mixer constant into a live graph of kit channel groups and DSPs, then keeps that
 * graph in step with the blended snapshot values. Create decodes and builds; Update moves the
 * transition on, finds the values that changed and pushes just those as volumes, pitches, mixes
 * and DSP parameters. The DSPs are given addresses inside the group array, the effect array and
 * the side-chain block, so these must keep their size from Build to Release. Transition and
 * override calls only store values, which the next Update applies.
 */
#include "Runtime/Audio/Mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
const char* const kMixerFile = "Runtime/Audio/Mixer/AudioMixerRuntime.cpp";
// Yields true on success, so a call can stand directly in a condition; __LINE__ expands where the
// macro is used and so names the failing call.
#define MIXER_CHECK(call) ReportAudioMixerResult((call), kMixerFile, __LINE__)

// Serves as a marker twice: an exposed parameter without an override, and a value that was never
// pushed. It compares unequal to any finite value, which is what makes the first Update push them.
constexpr float kNotOverridden = -std::numeric_limits<float>::infinity();
// What a unit answers for a parameter value it does not take: expected, so not logged.
constexpr FMOD_RESULT kParameterNotTaken = 35;

// Indexes m_Definitions, so the order must match the array of definitions in Build.
enum DefinitionKind
{
    kEmbeddedFader,
    kVUFader,
    kSend,
    kReceive,
    kDuckVolume,
    kDefinitionKinds
};

// Decides who gets a buffer of its own. A send is not among them: it writes into the buffer of its
// target.
bool TakesSideChain(const AudioMixerConstantEffect& effect, const AudioEffectDefinitionHandle* plugin)
{
    if (effect.type == kAudioMixerEffectDuckVolume || effect.type == kAudioMixerEffectReceive)
        return true;
    return plugin != nullptr && plugin->IsValid() &&
           (plugin->GetDefinition()->flags & kAudioEffectFlagSideChainTarget) != 0;
}

// Refreshes the registry before searching; the first definition with the name wins. The result
// points into the manager's vector, so use it at once and don't keep it across another refresh.
const AudioEffectDefinitionHandle* FindPlugin(const std::string& name)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    std::vector<AudioEffectDefinitionHandle>& registry = manager->GetEffectDefinitions();
    RefreshAudioEffectDefinitions(registry, manager->IsAudioDisabled());
    for (const AudioEffectDefinitionHandle& handle : registry)
        if (name == handle.GetDefinition()->name)
            return &handle;
    return nullptr;
}
} // namespace

bool ReportAudioMixerResult(FMOD_RESULT result, const char* file, int line)
{
    if (result == FMOD_OK)
        return true;
    ErrorString(FormatString("FMOD error in %s line %d: code=%s (%d)\n", file, line, FMOD_ErrorString(result),
                             static_cast<int>(result)));
    return false;
}

// When Build fails halfway, Release takes down what was made so far; the destructor then calls
// Release again, which finds nothing left to do.
std::unique_ptr<AudioMixerRuntime> AudioMixerRuntime::Create(const void* constant, size_t size, FMOD::System* system,
                                                             int32_t startSnapshot, bool enableSuspend)
{
    if (system == nullptr)
        return nullptr;
    std::unique_ptr<AudioMixerRuntime> runtime(new AudioMixerRuntime());
    if (!DecodeAudioMixerConstant(constant, size, runtime->m_Constant))
        return nullptr;
    if (!runtime->Build(system, startSnapshot, enableSuspend))
    {
        runtime->Release();
        return nullptr;
    }
    return runtime;
}

AudioMixerRuntime::~AudioMixerRuntime()
{
    Release();
}

// The steps depend on each other: groups before effects, side-chain buffers before the DSPs that
// use them, and the whole chain before the dry paths. The constant must hold at least one group,
// the master at index 0, and one snapshot.
bool AudioMixerRuntime::Build(FMOD::System* system, int32_t startSnapshot, bool enableSuspend)
{
    m_System = system;
    const AudioMixerConstantData& c = m_Constant;
    const int32_t snapshots = static_cast<int32_t>(c.snapshots.size());
    startSnapshot = std::clamp(startSnapshot, 0, snapshots - 1);

    if (!MIXER_CHECK(system->createChannelGroup("MuteGroup", &m_MuteGroup)))
        return false;
    MIXER_CHECK(m_MuteGroup->setMute(true));
    int rate = 0, channels = 0;
    // A kit that can't tell its format or block size gets stand-by figures, since the buffer sizes
    // and fader coefficients below need values above zero.
    if (system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr) != FMOD_OK)
        rate = 0, channels = 0;
    m_SampleRate = rate > 0 ? rate : 48000;
    channels = channels > 0 ? channels : 8;
    unsigned int bufferLength = 0;
    if (system->getDSPBufferSize(&bufferLength, nullptr) != FMOD_OK || bufferLength == 0)
        bufferLength = 1024;

    const AudioEffectDefinition* own[kDefinitionKinds] = {
        &GetAudioMixerEmbeddedFaderDefinition(), &GetAudioMixerVUFaderDefinition(), &GetAudioMixerSendDefinition(),
        &GetAudioMixerReceiveDefinition(), &GetAudioMixerDuckVolumeDefinition()};
    for (const AudioEffectDefinition* definition : own)
        m_Definitions.push_back(AudioEffectDefinitionHandle::Create(*definition));

    m_Groups.resize(c.groups.size());
    for (size_t g = 0; g < c.groups.size(); ++g)
    {
        GroupInstance& group = m_Groups[g];
        if (!MIXER_CHECK(system->createChannelGroup(c.groups[g].name.c_str(), &group.group)))
            return false;
        // Each group starts with its VU fader applying the volume at unity; CreateEffect takes
        // that duty away where the group has an embedded fader.
        group.meter.flags = kAudioMixerFaderApplyVolume;
        group.meter.targetVolume = group.meter.currentVolume = 1.0f;
        group.fader.targetVolume = group.fader.currentVolume = 1.0f;
    }
    // Only the master meters, so only its meter needs coefficients here; embedded faders get
    // theirs in CreateEffect.
    m_Groups[0].meter.flags |= kAudioMixerFaderMeter;
    SetAudioMixerFaderCoefficients(m_Groups[0].meter, static_cast<float>(m_SampleRate));
    // The master stays below the silent group until the mixer's output is routed.
    if (!MIXER_CHECK(m_MuteGroup->addGroup(m_Groups[0].group)))
        return false;
    // Parents are linked by index after every channel group exists, so a parent may stand anywhere
    // in the list.
    for (size_t g = 1; g < c.groups.size(); ++g)
        if (!MIXER_CHECK(m_Groups[static_cast<size_t>(c.groups[g].parent)].group->addGroup(m_Groups[g].group)))
            return false;

    // Side-chain buffers go to the effects that listen to one, in effect order.
    const size_t bufferFloats = static_cast<size_t>(bufferLength) * static_cast<size_t>(std::max(channels, 2));
    m_SideChainBlock.assign(bufferFloats * c.sideChainBufferCount, 0.0f);
    m_Effects.resize(c.effects.size());
    size_t nextBuffer = 0;
    // Buffers are handed out in a pass of their own because a send may come before its target in
    // effect order, and CreateEffect reads the target's buffer. Listeners beyond the buffer count
    // keep a null pointer.
    for (size_t e = 0; e < c.effects.size(); ++e)
    {
        const AudioMixerConstantEffect& effect = c.effects[e];
        const AudioEffectDefinitionHandle* plugin =
            effect.type >= kAudioMixerEffectFirstPlugin ? FindPlugin(effect.pluginName) : nullptr;
        if (TakesSideChain(effect, plugin) && nextBuffer < c.sideChainBufferCount)
            m_Effects[e].sideChain = m_SideChainBlock.data() + bufferFloats * nextBuffer++;
    }
    for (size_t e = 0; e < c.effects.size(); ++e)
        CreateEffect(e);

    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        GroupInstance& group = m_Groups[g];
        // A group whose embedded fader took over the volume has neither bit left and gets no VU
        // fader, except the master, which still meters.
        if ((group.meter.flags & (kAudioMixerFaderApplyVolume | kAudioMixerFaderMeter)) == 0)
            continue;
        group.vuFader = m_Definitions[kVUFader].CreateDSP(system, &group.meter, nullptr, nullptr);
        if (group.vuFader == nullptr)
            continue;
        // Bypassed while the graph is being put together; the loop near the end of Build switches
        // it on.
        MIXER_CHECK(group.vuFader->setBypass(true));
        MIXER_CHECK(group.group->addDSP(group.vuFader, 0));
    }

    // Effects with a wet level get a dry path round them (sends, receives and ducking
    // take their level otherwise).
    for (size_t e = 0; e < c.effects.size(); ++e)
    {
        EffectInstance& instance = m_Effects[e];
        const AudioMixerConstantEffect& effect = c.effects[e];
        // A working effect counts as fully wet until Update gives it a level. One without a wet
        // parameter stays at 1, so EffectBypass never takes it for silent.
        instance.levels.target = instance.dsp != nullptr ? 1.0f : 0.0f;
        if (instance.dsp == nullptr || effect.wetParameter < 0 || effect.type == kAudioMixerEffectDuckVolume ||
            effect.type == kAudioMixerEffectReceive || effect.type == kAudioMixerEffectSend)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        // Reads the unit's neighbours, which is why this pass waits until the effects and faders
        // are all in the chain. The extra connection leads from the input straight to the output,
        // and Update balances its mix against the effect's own output connection.
        if (!MIXER_CHECK(instance.dsp->getInput(0, &input, nullptr)) ||
            !MIXER_CHECK(instance.dsp->getOutput(0, &output, &instance.output)) || input == nullptr ||
            output == nullptr)
            continue;
        MIXER_CHECK(output->addInput(input, &instance.dry));
    }

    const size_t parameters = c.parameterCount;
    // The first snapshot is the starting point, so a parameter with an unknown curve, whose weight
    // is 0, keeps that snapshot's value even when another snapshot is the start.
    m_From = c.snapshots[0].values;
    m_Current = m_From;
    m_Target = c.snapshots[static_cast<size_t>(startSnapshot)].values;
    m_LastApplied.assign(parameters, kNotOverridden);
    m_Changed.assign(parameters, 0);
    m_Linear.assign(parameters, 0.0f);
    m_ExposedOverrides.assign(c.exposedParameters.size(), kNotOverridden);
    m_Progress = 1.0f;
    m_Duration = 0.0f;
    m_Weighted = false;
    m_TargetSnapshot = startSnapshot;
    for (EffectInstance& instance : m_Effects)
        if (instance.dsp != nullptr)
            MIXER_CHECK(instance.dsp->setBypass(false));
    for (GroupInstance& group : m_Groups)
        if (group.vuFader != nullptr)
            MIXER_CHECK(group.vuFader->setBypass(false));
    // With detection on, the Update below finds no channel playing, a countdown of 0 and a
    // threshold far above the initial level, so an idle mixer begins its life suspended.
    if (enableSuspend)
        m_Groups[0].meter.flags |= kAudioMixerFaderDetectLevel;
    // Duration 0: the values jump to the start snapshot and are all pushed.
    Update(0.0f, 10000.0f);
    return true;
}

// Makes the DSP of one effect and puts it in its group. The second argument to CreateDSP is the
// state shared with the DSP: the levels for a send, the fader state for an embedded fader, the
// whole instance otherwise.
void AudioMixerRuntime::CreateEffect(size_t index)
{
    const AudioMixerConstantEffect& effect = m_Constant.effects[index];
    EffectInstance& instance = m_Effects[index];
    GroupInstance& group = m_Groups[static_cast<size_t>(effect.group)];
    switch (effect.type)
    {
        case kAudioMixerEffectDuckVolume:
            instance.dsp = m_Definitions[kDuckVolume].CreateDSP(m_System, &instance, instance.sideChain, nullptr);
            break;
        case kAudioMixerEffectReceive:
            instance.dsp = m_Definitions[kReceive].CreateDSP(m_System, &instance, instance.sideChain, nullptr);
            break;
        case kAudioMixerEffectSend:
        {
            // A send needs a target that listens to a side-chain buffer; it shares that one.
            if (effect.sendTarget < 0)
                break;
            float* buffer = m_Effects[static_cast<size_t>(effect.sendTarget)].sideChain;
            if (buffer == nullptr)
                break;
            // Sender and listener now hold the same pointer; the memory belongs to
            // m_SideChainBlock, not to either effect.
            instance.sideChain = buffer;
            instance.dsp = m_Definitions[kSend].CreateDSP(m_System, &instance.levels, buffer, nullptr);
            break;
        }
        case kAudioMixerEffectEmbeddedFader:
            group.fader.flags = kAudioMixerFaderApplyVolume;
            SetAudioMixerFaderCoefficients(group.fader, static_cast<float>(m_SampleRate));
            // The embedded fader applies the group's volume now, not its meter.
            group.meter.flags &= ~kAudioMixerFaderApplyVolume;
            instance.dsp = m_Definitions[kEmbeddedFader].CreateDSP(m_System, &group.fader, nullptr, nullptr);
            if (instance.dsp != nullptr)
                MIXER_CHECK(instance.dsp->setBypass(true));
            break;
        default:
            if (effect.type < kAudioMixerEffectFirstPlugin)
            {
                // A type below the first plugin goes to the kit as its own DSP type; negative ones
                // that reach this case are created as type 1.
                const int type = effect.type < 0 ? 1 : effect.type;
                if (m_System->createDSPByType(type, &instance.dsp) != FMOD_OK)
                {
                    instance.dsp = nullptr;
                    ErrorString("Could not initialise internal audio effect");
                }
            }
            else
            {
                const AudioEffectDefinitionHandle* plugin = FindPlugin(effect.pluginName);
                if (plugin != nullptr)
                    instance.dsp = plugin->CreateDSP(m_System, &instance, instance.sideChain, nullptr);
                if (instance.dsp == nullptr)
                    ErrorString(FormatString("Audio effect %s could not be found. Check that the project contains the "
                                             "correct native audio plugin libraries and that the importer settings "
                                             "are set up correctly.",
                                             effect.pluginName.c_str()));
            }
            break;
    }
    // A send without a target or buffer ends up here too. Its slot stays in m_Effects with a null
    // dsp, so indices still match the constant, and later passes skip it.
    if (instance.dsp == nullptr)
    {
        ErrorString(FormatString("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does "
                                 "not seem to support it.\n",
                                 effect.type < kAudioMixerEffectFirstPlugin ? 1 : 0));
        return;
    }
    MIXER_CHECK(group.group->addDSP(instance.dsp, 0));
}

// Blends with a weight shaped by the curve. Smooth at p = 0.25 gives 3 * 0.0625 - 2 * 0.015625 =
// 0.15625, so a move from -80 to 0 stands at -67.5, where linear would be at -60.
float AudioMixerRuntime::TransitionValue(int32_t type, float from, float to, float p) const
{
    float weight = 0.0f;
    switch (type)
    {
        case kAudioMixerTransitionLinear: weight = p; break;
        case kAudioMixerTransitionSmooth: weight = 3.0f * p * p - 2.0f * p * p * p; break;
        case kAudioMixerTransitionSquared: weight = p * p; break;
        case kAudioMixerTransitionSquareRoot: weight = std::sqrt(p); break;
        case kAudioMixerTransitionJumpAtStart: weight = p > 1e-9f ? 1.0f : 0.0f; break;
        case kAudioMixerTransitionJumpAtEnd: weight = p >= 1.0f ? 1.0f : 0.0f; break;
        default: weight = 0.0f; break; // an unknown curve leaves the value where it started
    }
    return from + weight * (to - from);
}

// Works in a fixed order: blend the values, lay the overrides on top, mark what differs from the
// last push, push it, remember it, and last decide on suspension.
void AudioMixerRuntime::Update(float deltaTime, float suspendThreshold)
{
    // An empty group list is the sign of a released mixer.
    if (m_Groups.empty())
        return;
    const AudioMixerConstantData& c = m_Constant;
    const size_t parameters = m_Current.size();
    // With a duration of 2 seconds, a step of 0.5 adds 0.25. Once at 1 it stays there, so the
    // blend repeats the same values and nothing more is pushed.
    m_Progress = m_Duration <= 0.0f ? 1.0f : std::min(1.0f, m_Progress + deltaTime / m_Duration);
    const float p = m_Progress;
    if (m_Weighted)
    {
        // Equal ends are copied instead of computed, since subtracting two equal infinities would
        // give NaN.
        for (size_t i = 0; i < parameters; ++i)
            m_Current[i] = m_From[i] == m_Target[i] ? m_Target[i] : m_From[i] + p * (m_Target[i] - m_From[i]);
    }
    else
    {
        const AudioMixerConstantSnapshot& target = c.snapshots[static_cast<size_t>(m_TargetSnapshot)];
        for (size_t i = 0; i < parameters; ++i)
            m_Current[i] = TransitionValue(target.transitionType, m_From[i], target.values[i], p);
        // Parameters with a curve of their own are computed a second time. That is harmless
        // because the blend starts from m_From, not from the value just written to m_Current.
        for (size_t o = 0; o < target.overrideParameters.size(); ++o)
        {
            const size_t i = static_cast<size_t>(target.overrideParameters[o]);
            m_Current[i] = TransitionValue(target.overrideTypes[o], m_From[i], target.values[i], p);
        }
    }
    // Overrides are written after the blend, so they beat any snapshot. They also end up in m_From
    // when a new transition starts, which then sets out from the overridden value.
    for (size_t x = 0; x < m_ExposedOverrides.size(); ++x)
        if (m_ExposedOverrides[x] != kNotOverridden)
            m_Current[static_cast<size_t>(c.exposedParameters[x])] = m_ExposedOverrides[x];
    // An exact comparison: even the smallest step is pushed, while a resting value costs no kit
    // call.
    for (size_t i = 0; i < parameters; ++i)
        m_Changed[i] = m_Current[i] != m_LastApplied[i] ? 1 : 0;
    // Every value as a level, at once (only the volumes and wet levels read it).
    AudioMixerDBToLinear(m_Current.data(), m_Linear.data(), parameters);

    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        GroupInstance& group = m_Groups[g];
        const AudioMixerConstantGroup& record = c.groups[g];
        if (record.volumeParameter >= 0 && m_Changed[static_cast<size_t>(record.volumeParameter)])
        {
            // The group's fader DSP applies the volume (ramped over a block).
            const float linear = m_Linear[static_cast<size_t>(record.volumeParameter)];
            // Each fader takes the volume only if its flag says it applies it. The DSP ramps
            // towards the target, so just this one float is written here.
            if ((group.meter.flags & kAudioMixerFaderApplyVolume) != 0)
                group.meter.targetVolume = linear;
            if ((group.fader.flags & kAudioMixerFaderApplyVolume) != 0)
                group.fader.targetVolume = linear;
        }
        if (record.pitchParameter >= 0 && m_Changed[static_cast<size_t>(record.pitchParameter)])
            MIXER_CHECK(group.group->setPitch(m_Current[static_cast<size_t>(record.pitchParameter)]));
    }

    // Wet levels first: an effect's dry path may be scaled by another's level.
    auto wetChanged = [&](int32_t effect) {
        if (effect < 0)
            return false;
        const int32_t parameter = c.effects[static_cast<size_t>(effect)].wetParameter;
        return m_Effects[static_cast<size_t>(effect)].dsp != nullptr && parameter >= 0 &&
               m_Changed[static_cast<size_t>(parameter)] != 0;
    };
    for (size_t e = 0; e < m_Effects.size(); ++e)
        if (wetChanged(static_cast<int32_t>(e)))
            m_Effects[e].levels.target = m_Linear[static_cast<size_t>(c.effects[e].wetParameter)];
    for (size_t e = 0; e < m_Effects.size(); ++e)
    {
        EffectInstance& instance = m_Effects[e];
        const AudioMixerConstantEffect& effect = c.effects[e];
        if (instance.dsp == nullptr)
            continue;
        const bool ownChanged = wetChanged(static_cast<int32_t>(e));
        // The dry path depends on two levels, so a change in either one calls for new mixes.
        if (ownChanged || (instance.dry != nullptr && wetChanged(effect.dryLevelEffect)))
        {
            const float wet = instance.levels.target;
            if (instance.output != nullptr)
                MIXER_CHECK(instance.output->setMix(wet));
            if (instance.dry != nullptr)
            {
                // The named effect's wet level is already linear: it scales the dry path as it is.
                const float factor =
                    effect.dryLevelEffect >= 0 ? m_Effects[static_cast<size_t>(effect.dryLevelEffect)].levels.target
                                               : 1.0f;
                // With a wet level of 0.25 and a named effect at 0.5, the dry path gets (1 - 0.25)
                // * 0.5 = 0.375.
                MIXER_CHECK(instance.dry->setMix((1.0f - wet) * factor));
            }
        }
        // The wet level takes part in the bypass decision: reaching 0 switches a bypassable effect
        // off, and leaving 0 can switch it on again.
        if (ownChanged)
        {
            const bool bypass = EffectBypass(e);
            bool current = false;
            if (MIXER_CHECK(instance.dsp->getBypass(&current)) && current != bypass)
                MIXER_CHECK(instance.dsp->setBypass(bypass));
        }
        for (size_t k = 0; k < effect.parameters.size(); ++k)
        {
            const int32_t parameter = effect.parameters[k];
            if (parameter < 0 || !m_Changed[static_cast<size_t>(parameter)])
                continue;
            // Parameters go over as raw blended values, not as linear levels, and k is the
            // effect's own parameter number.
            const FMOD_RESULT result =
                instance.dsp->setParameter(static_cast<int>(k), m_Current[static_cast<size_t>(parameter)]);
            if (result != kParameterNotTaken)
                MIXER_CHECK(result);
        }
    }
    m_LastApplied = m_Current;

    // Suspension needs three things at once: no channel playing anywhere below the master, a
    // detected level under the threshold, and a countdown that has reached 0. Setting it to -1
    // keeps this branch from suspending again on the next Update.
    const AudioMixerFaderState& masterMeter = m_Groups[0].meter;
    if (AnyChannelPlaying(m_Groups[0].group, 0))
        SetSuspended(false);
    else if ((masterMeter.flags & kAudioMixerFaderDetectLevel) != 0 && suspendThreshold > masterMeter.detectedLevel &&
             masterMeter.wakeCountdown == 0)
    {
        m_Groups[0].meter.wakeCountdown = -1;
        SetSuspended(true);
    }
}

// Relies on levels.target, so Update must store new wet levels before asking. Types below zero are
// never bypassed here, apart from a send whose level is 0; the group's and the effect's own bypass
// flags count only for bypassable effects.
bool AudioMixerRuntime::EffectBypass(size_t index) const
{
    const AudioMixerConstantEffect& effect = m_Constant.effects[index];
    const float wet = m_Effects[index].levels.target;
    const bool bypassable = effect.type >= 0 || (effect.type == kAudioMixerEffectSend && wet == 0.0f);
    return bypassable &&
           (wet == 0.0f || m_Constant.groups[static_cast<size_t>(effect.group)].bypassEffects || effect.bypass);
}

// Searches the group's own channels first and then its children, stopping at the first hit. The
// depth limit bounds the recursion.
bool AudioMixerRuntime::AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const
{
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    if (group->getNumChannels(&channels) == FMOD_OK && channels > 0)
        return true;
    int groups = 0;
    group->getNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && AnyChannelPlaying(child, depth + 1))
            return true;
    }
    return false;
}

// Switches the master's DSP head, which takes the whole mixer with it.
void AudioMixerRuntime::SetSuspended(bool suspend)
{
    FMOD::ChannelGroup* master = GetMasterGroup();
    FMOD::DSP* head = nullptr;
    if (master == nullptr || !MIXER_CHECK(master->getDSPHead(&head)) || head == nullptr)
        return;
    bool active = false;
    MIXER_CHECK(head->getActive(&active));
    // While channels play, each Update restarts this countdown, so it can only run out after the
    // last one has ended. The first call after a suspension finds the head inactive and merely
    // wakes it; the next one sets the countdown.
    if (active && !suspend)
    {
        // A second of samples before an idle mixer may suspend again.
        int rate = 0;
        if (m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr) != FMOD_OK || rate <= 0)
            rate = m_SampleRate;
        m_Groups[0].meter.wakeCountdown = rate;
    }
    MIXER_CHECK(head->setActive(!suspend));
}

// Without a master group or a head unit the answer is false.
bool AudioMixerRuntime::IsSuspended() const
{
    FMOD::ChannelGroup* master = GetMasterGroup();
    FMOD::DSP* head = nullptr;
    bool active = true;
    if (master != nullptr && master->getDSPHead(&head) == FMOD_OK && head != nullptr)
        head->getActive(&active);
    return !active;
}

// Works out which groups are silent, then flags their effects and has the manager route sources
// again.
void AudioMixerRuntime::ApplyMuteSolo()
{
    const AudioMixerConstantData& c = m_Constant;
    bool anySolo = false;
    for (const AudioMixerConstantGroup& group : c.groups)
        anySolo = anySolo || group.solo;
    for (size_t g = 0; g < c.groups.size(); ++g)
    {
        // A group and its ancestors: the decoder made sure the walk reaches the master.
        bool soloed = false, muted = false;
        for (int32_t at = static_cast<int32_t>(g); at >= 0; at = c.groups[static_cast<size_t>(at)].parent)
        {
            soloed = soloed || c.groups[static_cast<size_t>(at)].solo;
            muted = muted || c.groups[static_cast<size_t>(at)].mute;
        }
        // As soon as one group is soloed, mute flags no longer count. With solo on Music in Master
        // > Music > Drums, both Music and Drums are heard, while Master itself is marked muted.
        // That silences only sources sent directly to Master, since its channel group still
        // carries Music.
        m_Groups[g].muted = anySolo ? !soloed : muted;
    }
    for (size_t e = 0; e < m_Effects.size(); ++e)
    {
        const AudioMixerConstantEffect& effect = c.effects[e];
        FMOD::DSP* dsp = m_Effects[e].dsp;
        void* data = nullptr;
        // Only units with user data can take the flag, because that data is read as an
        // AudioEffectState.
        if (dsp == nullptr || effect.type < 0 || dsp->getUserData(&data) != FMOD_OK || data == nullptr)
            continue;
        AudioEffectState* state = static_cast<AudioEffectState*>(data);
        if (m_Groups[static_cast<size_t>(effect.group)].muted)
            state->flags |= kAudioEffectStateMuted;
        else
            state->flags &= ~kAudioEffectStateMuted;
    }
    // FindGroup's answer may have changed for any group, so sources have to ask for their channel
    // group again.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RerouteOutputs();
}

// Puts changed bypass flags into effect; Update looks at them only when an effect's wet level
// moves.
void AudioMixerRuntime::ApplyBypass()
{
    for (size_t e = 0; e < m_Effects.size(); ++e)
    {
        FMOD::DSP* dsp = m_Effects[e].dsp;
        if (dsp == nullptr)
            continue;
        const bool bypass = EffectBypass(e);
        bool current = false;
        if (MIXER_CHECK(dsp->getBypass(&current)) && current != bypass)
            MIXER_CHECK(dsp->setBypass(bypass));
    }
}

bool AudioMixerRuntime::RouteOutput(FMOD::ChannelGroup* parent)
{
    FMOD::ChannelGroup* master = GetMasterGroup();
    if (master == nullptr || parent == nullptr)
        return false;
    FMOD::ChannelGroup* current = nullptr;
    // Already in place counts as success and leaves the graph untouched.
    if (master->getParentGroup(&current) == FMOD_OK && current == parent)
        return true;
    return MIXER_CHECK(parent->addGroup(master));
}

// Sources of a muted group are sent to the silent group instead, so the mixer's own group never
// has to be muted in the kit. An unknown identifier gives null.
FMOD::ChannelGroup* AudioMixerRuntime::FindGroup(const AudioMixerGroupIdentifier& identifier) const
{
    for (size_t g = 0; g < m_Groups.size(); ++g)
        if (m_Constant.groups[g].identifier == identifier)
            return m_Groups[g].muted ? m_MuteGroup : m_Groups[g].group;
    return nullptr;
}

// Sets out from the values reached so far, so interrupting a running transition causes no jump. An
// index out of range is clamped to the nearest snapshot, and a duration of 0 arrives at the next
// Update.
void AudioMixerRuntime::TransitionToSnapshot(int32_t snapshot, float duration)
{
    if (m_Groups.empty())
        return;
    m_From = m_Current;
    m_TargetSnapshot = std::clamp(snapshot, 0, static_cast<int32_t>(m_Constant.snapshots.size()) - 1);
    m_Target = m_Constant.snapshots[static_cast<size_t>(m_TargetSnapshot)].values;
    m_Weighted = false;
    m_Progress = 0.0f;
    m_Duration = duration;
}

void AudioMixerRuntime::TransitionToWeightedSnapshots(const int32_t* snapshots, const float* weights, size_t count,
                                                      float duration)
{
    if (m_Groups.empty())
        return;
    std::vector<float> target(m_Current.size(), 0.0f);
    float total = 0.0f;
    // Entries with a bad index or a weight that isn't positive are left out; the negated
    // comparison catches NaN as well. Weights needn't add up to 1: with 1 and 3 on values of -20
    // and 0, the result is -20 / 4 = -5.
    for (size_t s = 0; s < count; ++s)
    {
        if (snapshots[s] < 0 || static_cast<size_t>(snapshots[s]) >= m_Constant.snapshots.size() ||
            !(weights[s] > 0.0f))
            continue;
        const std::vector<float>& values = m_Constant.snapshots[static_cast<size_t>(snapshots[s])].values;
        for (size_t i = 0; i < target.size(); ++i)
            target[i] += weights[s] * values[i];
        total += weights[s];
    }
    // With no usable entry the transition in progress carries on unchanged.
    if (total <= 0.0f)
        return;
    for (float& value : target)
        value /= total;
    m_From = m_Current;
    m_Target = std::move(target);
    m_Weighted = true;
    m_Progress = 0.0f;
    m_Duration = duration;
}

// NaN is refused because it differs even from itself, so the parameter would count as changed in
// every Update.
bool AudioMixerRuntime::SetExposedParameter(size_t exposedIndex, float value)
{
    if (exposedIndex >= m_ExposedOverrides.size() || std::isnan(value))
        return false;
    m_ExposedOverrides[exposedIndex] = value;
    return true;
}

// May be called more than once: pointers are nulled and lists emptied. The DSPs go first, while
// the fader states, levels and side-chain memory they were given still exist; these are cleared
// only at the end.
void AudioMixerRuntime::Release()
{
    for (EffectInstance& instance : m_Effects)
    {
        if (instance.dsp != nullptr)
            MIXER_CHECK(instance.dsp->release());
        instance = EffectInstance();
    }
    for (GroupInstance& group : m_Groups)
        if (group.vuFader != nullptr)
        {
            MIXER_CHECK(group.vuFader->release());
            group.vuFader = nullptr;
        }
    // A released group hands what is below it to the kit's master; the manager's
    // rerouting puts sources back where they belong.
    for (size_t g = m_Groups.size(); g-- > 0;)
        if (m_Groups[g].group != nullptr)
        {
            MIXER_CHECK(m_Groups[g].group->release());
            m_Groups[g].group = nullptr;
        }
    if (m_MuteGroup != nullptr)
        MIXER_CHECK(m_MuteGroup->release());
    m_MuteGroup = nullptr;
    m_Groups.clear();
    m_Effects.clear();
    m_SideChainBlock.clear();
    m_From.clear();
    m_Current.clear();
    m_LastApplied.clear();
    m_Target.clear();
    m_Changed.clear();
    m_Linear.clear();
    m_ExposedOverrides.clear();
    m_Definitions.clear();
}
