/*
 * Plays sound for one game object: a main channel fed by the clip, or by a script filter when
 * there is no clip, plus overlapping one-shots. Play and PlayOneShot first build the channel
 * groups, then create a channel, attach the script filters and push the stored settings onto it.
 * The parameter setters store a value and forward it to the live channels, so a setting made in
 * silence takes effect at the next start. Update or FixedUpdate refreshes what depends on
 * position, while Stop, OnChannelEnded and ReleaseResources take channels, filters and groups
 * apart again.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Mixer/AudioMixer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioSource";
// Evaluates the call once and passes its result, its source text and the line to ReportFMODResult;
// conditions further down use the returned value as their success test.
#define SOURCE_CHECK(call) ReportFMODResult((call), kSourceFile, __LINE__, #call)

FMOD_VECTOR ToKit(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}

// One key makes a curve constant: EvaluateDistanceCurve returns that key's value at every
// distance.
void SetSingleKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

// A one-key curve's value is held to the limits; other curves are left as stored.
void ClampSingleKey(AnimationCurve& curve, float low, float high)
{
    if (curve.GetKeyCount() != 1)
        return;
    Keyframe& key = curve.GetKeys()[0];
    // NaN is tested first because std::clamp would hand it back unchanged. With limits 0 and 1, a
    // key of 1.7 becomes 1, -0.2 becomes 0 and NaN becomes 0.
    key.value = std::isnan(key.value) ? low : std::clamp(key.value, low, high);
    // The key was changed in place, so anything the curve cached from the old value has to be
    // dropped by hand.
    curve.InvalidateCache();
}
} // namespace

// Gives null when the component has no game object or the object has no Transform. Callers then
// use the origin, a distance of 0, or skip their update.
Transform* GetAudioTransform(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// A function-local static is built on first use, whatever the order in which other static objects
// are constructed. Sources join in the constructor and leave in WillDestroyComponent or the
// destructor.
AudioList<AudioSource>& GetAllAudioSources()
{
    static AudioList<AudioSource> s_Sources;
    return s_Sources;
}

// Climbs from the object to the root. A rigidbody on the object or on an ancestor gives 1, which
// FixedUpdate serves, because such objects move in physics steps and a velocity taken per frame
// would swing between zero and too much. Without one the result is 2, which Update serves.
int32_t GetAutomaticVelocityUpdateMode(GameObject& gameObject)
{
    constexpr int32_t kRigidbodyClassID = 54;
    for (Transform* t = gameObject.QueryComponent<Transform>(); t != nullptr; t = t->GetParent())
    {
        GameObject& owner = t->GetGameObject();
        for (int32_t i = 0; i < owner.GetComponentCount(); ++i)
            if (owner.GetComponentAtIndex(i).GetClassID() == kRigidbodyClassID)
                return 1;
    }
    return 2;
}

// ---- Serialization ----

// Behaviour's fields, then the settings in stored order; curves carry no padding. The
// class is at version 4; older layouts are read by name and converted.
template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Remapping concerns references to other objects only, so the mixer group and the clip are
    // enough.
    if constexpr (TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        return;
    }
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Only noted here, because the upgrade depends on the clip, which CheckConsistency looks
        // at later.
        if (!transfer.IsStoredVersionCurrent())
            m_NeedsLegacyUpgrade = true;
        if (transfer.IsStoredVersion(1))
        {
            // The volume limits and the rolloff factor of the first layout are read into locals
            // and live on only in the curve built from them.
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Has to follow the read of m_Volume, which the conversion multiplies into the keys.
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kMetaIntegerAsBool);
    // Bools are one byte wide, so Align brings the next field back to an aligned offset after a
    // run of them. Moving or dropping one shifts all later fields for a reader that goes by
    // position.
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // The second layout kept distances on the curves' time axis.
        if (transfer.IsStoredVersion(2) && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
        {
            // Turns distances into fractions of m_MaxDistance, which is how EvaluateDistanceCurve
            // samples: with a maximum of 500, a key at 250 moves to 0.5. The condition above keeps
            // out a zero maximum, which would divide by zero, and an infinite one, which would
            // press all keys onto 0.
            const float scale = 1.0f / m_MaxDistance;
            m_RolloffCustomCurve.ScaleTimes(scale);
            m_PanLevelCustomCurve.ScaleTimes(scale);
            m_SpreadCustomCurve.ScaleTimes(scale);
        }
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_RolloffCustomCurve(label), m_PanLevelCustomCurve(label),
      m_SpreadCustomCurve(label), m_ReverbZoneMixCustomCurve(label)
{
    // The lists hold links, not sources, and owner leads from a link back to its source, so it is
    // set before a link joins a list.
    m_SourceLink.owner = this;
    m_ScheduledLink.owner = this;
    m_AllSourcesLink.owner = this;
    GetAllAudioSources().PushFront(m_AllSourcesLink);
    // A constructed source is fully 3D; Reset makes it 2D.
    SetSingleKey(m_PanLevelCustomCurve, 1.0f);
    SetSingleKey(m_SpreadCustomCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

// The links may already be off their lists, since WillDestroyComponent unlinks them too. One-shot
// records are heap objects owned by this source, so those still linked are deleted with it.
AudioSource::~AudioSource()
{
    m_ScheduledLink.Unlink();
    m_SourceLink.Unlink();
    m_AllSourcesLink.Unlink();
    m_Channel.Release();
    m_OneShots.ForEachOldestFirst([](OneShot* shot) {
        shot->link.Unlink();
        DeleteLabelled(shot, kMemAudio);
    });
}

// Touches only curves without keys, so stored curves survive. The default rolloff falls from 1 at
// the source to 0 at the maximum distance. The default pan level is 0, which is how Reset arrives
// at a 2D source although the constructor starts with 1.
void AudioSource::FillDefaultCurves()
{
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        const Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
        m_RolloffCustomCurve.Assign(keys, keys + 2);
    }
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_PanLevelCustomCurve, 0.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_SpreadCustomCurve, 0.0f);
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSingleKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN is replaced by the default first, as the clamps would let it through. Infinities are
    // left to the clamps, so an infinite pitch becomes 3.
    auto finiteOr = [](float value, float fallback) { return std::isnan(value) ? fallback : value; };
    m_Volume = std::clamp(finiteOr(m_Volume, 1.0f), 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(finiteOr(m_Pitch, 1.0f), -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(finiteOr(m_DopplerLevel, 1.0f), 0.0f, 5.0f);
    m_MinDistance = std::max(finiteOr(m_MinDistance, 1.0f), 0.0f);
    // Runs once m_MinDistance has its final value. With a minimum of 1 and a stored maximum of
    // 0.5, the maximum becomes about 1.000001, which leaves the linear rolloff a range to divide
    // by.
    m_MaxDistance = std::max(finiteOr(m_MaxDistance, 500.0f), m_MinDistance + 1e-6f);
    FillDefaultCurves();
    ClampSingleKey(m_RolloffCustomCurve, 0.0f, 1.0f);
    ClampSingleKey(m_PanLevelCustomCurve, 0.0f, 1.0f);
    ClampSingleKey(m_SpreadCustomCurve, 0.0f, 1.0f);
    // The limit is 1.1 and not 1, because ReverbSendLevel turns the part above 1 into extra gain.
    ClampSingleKey(m_ReverbZoneMixCustomCurve, 0.0f, 1.1f);
    if (m_NeedsLegacyUpgrade && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        // A source from an older layout with a constant pan level becomes 2D, with no reverb send,
        // when its clip is not marked m_Legacy3D. A pan level curve with several keys is left as
        // stored.
        AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            m_PanLevelCustomCurve.GetKeys()[0].value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            m_ReverbZoneMixCustomCurve.GetKeys()[0].value = 0.0f;
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
    }
}

void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Spatialize = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    // Cleared and not set, because CheckConsistency at the end refills empty curves with the
    // defaults through FillDefaultCurves.
    m_RolloffCustomCurve.Clear();
    m_PanLevelCustomCurve.Clear();
    m_SpreadCustomCurve.Clear();
    m_ReverbZoneMixCustomCurve.Clear();
    CheckConsistency();
}

// Samples volume / ((x - 1) * r + 1), held between lo and hi, into the custom rolloff curve. With
// r = 1, volume 1 and limits 0 and 1, x = 0.1 gives 10, held to 1, and x = 1.6 gives 0.625. Where
// the denominator is zero or negative, the factor is taken as 1.
void AudioSource::ConvertLegacyRolloff(float r, float lo, float hi)
{
    auto clampVolume = [&](float v) { return std::max(std::min(v, hi), lo); };
    auto g = [&](float x) {
        const float denominator = (x - 1.0f) * r + 1.0f;
        return denominator > 0.0f ? 1.0f / denominator : 1.0f;
    };
    auto v = [&](float x) { return clampVolume(m_Volume * g(x)); };
    m_RolloffCustomCurve.Clear();
    m_RolloffCustomCurve.InsertKey(Keyframe(0.0f, clampVolume(m_Volume * (1.0f - r > 0.0f ? 1.0f / (1.0f - r) : 1.0f))));
    // Bounded: a huge or non-finite stored distance must not make this loop forever.
    int steps = 0;
    // Doubling t puts keys close together near the source, where the curve bends most, and far
    // apart beyond. A maximum of 500 gives 13 keys, from 0.1 to 409.6.
    for (float t = 0.1f; m_MaxDistance > t && steps < 64; t *= 2.0f, ++steps)
    {
        const float step = t / 10.0f;
        // The two tangents are slopes measured separately over a tenth of t on each side, so a
        // bend where the volume limit sets in is not averaged away.
        m_RolloffCustomCurve.InsertKey(
            Keyframe(t, v(t), (v(t) - v(t - step)) / step, (v(t + step) - v(t)) / step));
    }
    // Pins the value at the maximum distance itself, which the doubling steps normally miss.
    if (std::isfinite(m_MaxDistance))
        m_RolloffCustomCurve.InsertKey(Keyframe(m_MaxDistance, v(m_MaxDistance)));
}

// ---- Lifecycle ----

void AudioSource::AwakeAfterLoad(int32_t mode)
{
    if (IsActive() && GetEnabled())
    {
        ApplyAllParameters();
        // Starts the velocity measurement from the present position. Otherwise the next
        // UpdateChannel3D could measure a jump from an outdated m_LastPosition and report a false
        // speed to the doppler effect.
        if ((mode & 0xD) != 0)
            if (Transform* transform = GetAudioTransform(*this))
                m_LastPosition = transform->GetPosition();
    }
    Super::AwakeAfterLoad(mode);
}

// A source that becomes active while the game is not running stays silent, even with m_PlayOnAwake
// set.
void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsGameRunning())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseResources();
}

// Stop searches the game object for script filters, so the shutdown happens here and is not left
// to the destructor, which only drops handles and links.
void AudioSource::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    if (IsActiveAndEnabled())
        RemoveFromManager();
    m_ScheduledLink.Unlink();
    m_SourceLink.Unlink();
    m_AllSourcesLink.Unlink();
}

// Channels stop before the groups they play in are released. m_SpatializerData was handed out when
// the spatializer DSP was created, so it is dropped along with it. Nulling each pointer makes a
// second call skip it and lets PrepareChannelGroups build everything anew.
void AudioSource::ReleaseResources()
{
    Stop(true);
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
    {
        SOURCE_CHECK(m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    if (m_DryGroup != nullptr)
    {
        SOURCE_CHECK(m_DryGroup->release());
        m_DryGroup = nullptr;
    }
    if (m_WetGroup != nullptr)
    {
        SOURCE_CHECK(m_WetGroup->release());
        m_WetGroup = nullptr;
    }
}

// A mode of 0 means undecided and is settled by whichever of Update and FixedUpdate runs first.
// After that only one of the two refreshes the channels, so movement is measured against a single
// time step.
void AudioSource::Update()
{
    if (GameObject* gameObject = GetGameObjectPtr(); m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == 2 && IsActiveAndEnabled())
        UpdateChannels3D();
}

void AudioSource::FixedUpdate()
{
    if (GameObject* gameObject = GetGameObjectPtr(); m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == 1 && IsActiveAndEnabled())
        UpdateChannels3D();
}

// ---- Groups ----

void AudioSource::PrepareChannelGroups()
{
    // May run repeatedly: existing groups and a DSP that is still wanted are kept. Without an
    // audio system the groups stay null, a state that UpdateOutputRouting and AttachFilterDSPs
    // test for.
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_DryGroup == nullptr)
        SOURCE_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        SOURCE_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!m_Spatialize)
    {
        // The data pointer goes before the DSP does, since SetVolume and the 3D updates take a
        // non-null pointer as the sign that a spatializer is at work.
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
        {
            SOURCE_CHECK(m_SpatializerDSP->release());
            m_SpatializerDSP = nullptr;
        }
    }
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializer())
    {
        const AudioEffectDefinitionHandle definition = manager->FindSpatializerDefinition();
        if (definition.IsValid())
        {
            // Also fills m_SpatializerData, through which later updates pass blend, spread and
            // matrices. On failure the DSP stays null, so SetSpatialize tries again, and the
            // warning repeats, the next time the parameters are applied.
            m_SpatializerDSP = definition.CreateDSP(system, nullptr, nullptr, &m_SpatializerData);
            if (m_SpatializerDSP != nullptr)
            {
                // The spatializer sits on the dry group, which stays in the signal path under
                // m_BypassEffects, while the script filters sit on the wet group, which that
                // setting cuts out.
                if (m_DryGroup != nullptr)
                    SOURCE_CHECK(m_DryGroup->addDSP(m_SpatializerDSP, 0));
                UpdateOutputRouting();
                UpdateChannels3D();
                return;
            }
            WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project "
                                "audio settings and make sure that the selected spatializer is compatible with the "
                                "target.",
                                GetInstanceID());
        }
        else
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is "
                                "specified in the audio project settings, but the associated plugin was not found or "
                                "initialized properly. Please make sure that the selected spatializer is compatible "
                                "with the target.",
                                GetInstanceID());
    }
    UpdateOutputRouting();
    UpdateChannels3D();
}

// The usual path runs from the channels through the dry group and the wet group to the parent.
// With m_BypassEffects the dry group hangs directly below the parent, so the sound misses the
// filters on the wet group. Before the first playback there are no groups and nothing happens.
void AudioSource::UpdateOutputRouting()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    AudioManager& manager = GetAudioManager();
    FMOD::ChannelGroup* newParentGroup =
        m_BypassListenerEffects ? manager.GetChannelGroup_NoFX_UseVolume() : manager.GetChannelGroup_FX_UseVolume();
    // A mixer group that is found replaces either of the manager's groups, so
    // m_BypassListenerEffects then has no influence on the parent.
    if (m_OutputMixer != nullptr)
        if (FMOD::ChannelGroup* mixerGroup = m_OutputMixer->FindGroupForSource(m_OutputMixerGroup))
            newParentGroup = mixerGroup;
    if (newParentGroup == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    if (m_BypassEffects)
    {
        // The present parent is asked for first, so a group already in place is not added again; a
        // single Play passes through here more than once.
        if (SOURCE_CHECK(m_DryGroup->getParentGroup(&parentGroup)) && parentGroup != newParentGroup)
            SOURCE_CHECK(newParentGroup->addGroup(m_DryGroup));
    }
    else if (SOURCE_CHECK(m_DryGroup->getParentGroup(&parentGroup)) && parentGroup != m_WetGroup)
        SOURCE_CHECK(m_WetGroup->addGroup(m_DryGroup));
    if (SOURCE_CHECK(m_WetGroup->getParentGroup(&parentGroup)) && parentGroup != newParentGroup)
        SOURCE_CHECK(newParentGroup->addGroup(m_WetGroup));
    UpdateSpatializerActive(false);
}

namespace
{
// The new component may be a script with an audio filter, so the filters are gathered again. While
// there is no wet group this does nothing, and the next Play attaches them.
void SourceComponentAdded(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<AudioSource*>(receiver)->AttachFilterDSPs();
}
} // namespace

void AudioSource::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &SourceComponentAdded, 0);
}

// Called before the first playback, this only stores the two values; PrepareChannelGroups applies
// them when a sound starts.
void AudioSource::SetOutputMixerGroup(AudioMixer* mixer, const AudioMixerGroupIdentifier& group)
{
    m_OutputMixer = mixer;
    m_OutputMixerGroup = group;
    UpdateOutputRouting();
}

// Sends the stored settings through their setters so that a new channel receives them. The minimum
// distance goes before the maximum, which is clamped against it. Spatialize comes last because it
// may create or release the DSP and then refreshes the routing and the channels itself.
void AudioSource::ApplyAllParameters()
{
    UpdateOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    const float pan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    if (pan != m_Pan2D)
        m_Pan2D = pan;
    UpdateChannels3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---- Playback ----

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

// Starts, restarts or resumes the main sound and leaves running one-shots alone. The delay counts
// only for a start: a paused main sound resumes at once where it stood.
void AudioSource::Play(double delay)
{
    if (IsAudioDisabled())
        return;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    PrepareChannelGroups();
    if (m_OutputMixer != nullptr)
        m_OutputMixer->WakeUp();
    AudioClip* clip = m_AudioClip;
    // Loading may still be under way when the channel is created; IsPlaying counts a channel that
    // waits for its sound as playing.
    if (clip != nullptr && clip->GetLoadState() == SoundHandle::kUnloaded)
        clip->LoadAudioData();
    if (SoundChannelInstance* channel = m_Channel.Get())
    {
        channel->setChannelGroup(m_DryGroup);
        if (channel->m_Paused)
        {
            // A paused main sound resumes.
            ApplyAllParameters();
            m_SourcePaused = false;
            UpdatePauseState();
            return;
        }
        // Ends the main sound only and empties m_Channel, so the block below creates a fresh
        // channel and the clip starts over.
        Stop(false);
    }
    if (!m_Channel.IsValid())
    {
        // Without a clip the source plays its first script filter, if it has one.
        if (clip == nullptr && !PlayFilterDSP())
            return;
        if (clip != nullptr)
        {
            m_Channel = clip->CreateChannel(true);
            SoundChannelInstance* instance = m_Channel.Get();
            if (instance == nullptr)
            {
                // An unusable handle is dropped, so a later Play does not mistake it for an
                // existing channel.
                m_Channel.Release();
                return;
            }
            clip->m_PlayingChannels.fetch_add(1);
            instance->m_Owner = this;
        }
    }
    SoundChannelInstance* instance = m_Channel.Get();
    if (instance == nullptr)
        return;
    // Group, filters and settings are in place before the source is scheduled, so the first
    // samples already pass through them.
    instance->setChannelGroup(m_DryGroup);
    AttachFilterDSPs();
    ApplyAllParameters();
    m_SourcePaused = false;
    instance->SetPositionPCM(0);
    GetAudioManager().ScheduleSource(*this, delay);
}

// Appends the filter DSPs in component order; PlayFilterDSP relies on this when it takes the
// first. Stop passes false for create, so that filters are not brought into being just to be
// removed.
bool AudioSource::CollectFilterDSPs(std::vector<FMOD::DSP*>& dsps, bool create)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFromClassID(component.GetCachedClassID(), MonoBehaviour::kClassID))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        void* dsp = create ? behaviour.GetOrCreateAudioFilter() : behaviour.GetAudioFilterIfExists();
        if (dsp != nullptr)
            dsps.push_back(static_cast<FMOD::DSP*>(dsp));
    }
    return !dsps.empty();
}

// Each DSP is taken out of its old place and added again in component order, so repeated calls
// rebuild the same chain and do not attach a filter twice. The DSP that serves as the main sound
// is skipped, because it feeds the groups and must not also sit in their chain.
void AudioSource::AttachFilterDSPs()
{
    if (m_WetGroup == nullptr)
        return;
    std::vector<FMOD::DSP*> dsps;
    CollectFilterDSPs(dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        if (dsp == m_PlayingDSP)
            continue;
        SOURCE_CHECK(dsp->remove());
        SOURCE_CHECK(m_WetGroup->addDSP(dsp, 0));
    }
}

// A source without clip plays its first script filter as its main sound.
bool AudioSource::PlayFilterDSP()
{
    std::vector<FMOD::DSP*> dsps;
    if (!CollectFilterDSPs(dsps, true))
        return false;
    FMOD::DSP* dsp = dsps.front();
    AudioCustomFilter* filter = nullptr;
    // The DSP's user data leads back to the filter object, which records whether a listener or a
    // source is using it.
    if (dsp->getUserData((void**)&filter) != FMOD_OK || filter == nullptr)
        return false;
    if (filter->m_Listener != nullptr)
    {
        WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters "
                            "like lowpass are instantiated separately, the custom script DSP filter components may "
                            "only be used by either the AudioSource or AudioListener at a time. In this case it was "
                            "attached to the AudioListener first, so it remains connected to this.",
                            GetInstanceID());
        return false;
    }
    filter->m_PlayingSource = this;
    m_PlayingDSP = dsp;
    // An earlier AttachFilterDSPs may have put this DSP into the wet group as an effect; it leaves
    // that chain before it is played as a sound of its own.
    SOURCE_CHECK(dsp->remove());
    AudioManager& manager = GetAudioManager();
    FMOD::Channel* fmodChannel = nullptr;
    // In FMOD Ex, -1 asks for any free channel and true starts it paused, so mode, frequency and
    // owner are set before anything is heard.
    const FMOD_RESULT result = manager.GetFMODSystem()->playDSP(-1, dsp, true, &fmodChannel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        return false;
    }
    if (result != FMOD_OK || fmodChannel == nullptr)
    {
        ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)),
                          GetInstanceID());
        return false;
    }
    const FMOD_MODE mode = 0x52;
    SOURCE_CHECK(fmodChannel->setMode(mode));
    int samplerate = 0;
    // The filter produces samples at the mixer's output rate. A channel running at another
    // frequency would resample them and shift their pitch.
    SOURCE_CHECK(GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL));
    SOURCE_CHECK(fmodChannel->setFrequency(static_cast<float>(samplerate)));
    // An empty sound handle is enough here: the wrapper lets the generated sound go through the
    // same setters, pause and stop code as a clip's channel.
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    if (SoundChannelInstance* instance = m_Channel.Get())
    {
        instance->SetFMODChannel(fmodChannel);
        instance->m_Owner = this;
    }
    return true;
}

// Each call gets a channel and a record of its own, so one-shots overlap each other and the main
// sound. The record lives until OnChannelEnded, Stop or the destructor deletes it.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (IsAudioDisabled())
        return;
    if (!IsActiveAndEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    PrepareChannelGroups();
    if (m_OutputMixer != nullptr)
        m_OutputMixer->WakeUp();
    if (clip.GetLoadState() == SoundHandle::kUnloaded)
        clip.LoadAudioData();
    OneShot* shot = TALVO_NEW(OneShot, kMemAudio)();
    // The link is part of the record, and owner lets a walk over the list get from the link to the
    // record.
    shot->link.owner = shot;
    shot->source = this;
    shot->channel = clip.CreateChannel(true);
    SoundChannelInstance* instance = shot->channel.Get();
    if (instance == nullptr)
    {
        // The record is not in the list yet, so deleting it is all the cleanup needed.
        DeleteLabelled(shot, kMemAudio);
        return;
    }
    clip.m_PlayingChannels.fetch_add(1);
    instance->m_IsOneShot = true;
    // The scale is kept apart from the source's volume, so a later SetVolume changes the one
    // without losing the other.
    instance->m_OneShotVolume = volumeScale;
    instance->UpdateVolume();
    instance->SetLoop(false);
    instance->m_Owner = this;
    AttachFilterDSPs();
    if (m_DryGroup != nullptr)
        instance->setChannelGroup(m_DryGroup);
    if (Transform* transform = GetAudioTransform(*this))
    {
        const FMOD_VECTOR position = ToKit(transform->GetPosition());
        // A null velocity leaves that value untouched; UpdateChannel3D supplies one further down.
        instance->set3DAttributes(&position, nullptr);
    }
    // Has to come before ApplyAllParameters, since the setters find one-shot channels through this
    // list.
    m_OneShots.PushFront(shot->link);
    ApplyAllParameters();
    UpdateChannel3D(*instance);
    GetAudioManager().AddSource(*this);
    // Pause is held per source and not per sound, so starting a one-shot also resumes a paused
    // main sound. A pause of the whole manager still holds.
    m_SourcePaused = false;
    UpdatePauseState();
}

// Ends the main sound and, on request, the one-shots. While one-shots remain, the script filters
// stay attached and the source stays registered with the manager, because those sounds still need
// both.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStart = false;
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->Stop();
    m_Channel.Release();
    if (stopOneShots)
    {
        // The handles are copied first because OnChannelEnded unlinks and deletes one-shot
        // records, which must not happen to the list while it is being walked.
        std::vector<SoundChannel> stopList;
        m_OneShots.ForEachNewestFirst([&](OneShot* shot) {
            if (std::find(stopList.begin(), stopList.end(), shot->channel) == stopList.end())
                stopList.push_back(shot->channel);
        });
        for (SoundChannel& channel : stopList)
            if (SoundChannelInstance* instance = channel.Get())
                instance->Stop();
        // One-shots whose sound never started have no end to report: they go now.
        m_OneShots.ForEachOldestFirst([](OneShot* shot) {
            if (!shot->channel.IsValid())
            {
                shot->link.Unlink();
                DeleteLabelled(shot, kMemAudio);
            }
        });
    }
    if (m_PlayingDSP != nullptr)
    {
        // Undoes PlayFilterDSP: the DSP leaves the mix, and the filter forgets this source, so it
        // holds no pointer to a source that no longer plays it.
        SOURCE_CHECK(m_PlayingDSP->remove());
        AudioCustomFilter* filter = nullptr;
        if (SOURCE_CHECK(m_PlayingDSP->getUserData((void**)&filter)) && filter != nullptr)
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    if (m_OneShots.IsEmpty())
    {
        std::vector<FMOD::DSP*> dsps;
        CollectFilterDSPs(dsps, false);
        for (FMOD::DSP* dsp : dsps)
            SOURCE_CHECK(dsp->remove());
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveSource(*this);
    }
}

// Instance IDs are compared, with 0 for null, so assigning the same clip again does not interrupt
// playback. A real change stops the one-shots too, before the reference is replaced.
void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = clip;
}

// The main sound and the one-shots have separate channels, so a match with the main one ends the
// search. For a one-shot the record is deleted, which is the normal end of its life.
void AudioSource::OnChannelEnded(SoundChannelInstance* channel)
{
    if (m_Channel.Get() == channel)
    {
        m_Channel.Release();
        m_HasScheduledStart = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnscheduleSource(*this);
        return;
    }
    m_OneShots.ForEachOldestFirst([&](OneShot* shot) {
        if (shot->channel.Get() == channel)
        {
            shot->link.Unlink();
            DeleteLabelled(shot, kMemAudio);
        }
    });
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool paused = manager->IsPaused(false);
    // m_PausedDSPClock doubles as a flag: 0 means the manager is not paused, any other value is
    // the clock at which the pause was noticed. Repeated calls during a pause therefore keep the
    // first reading.
    if (paused && m_PausedDSPClock == 0)
        m_PausedDSPClock = manager->GetDSPClock();
    else if (!paused && m_PausedDSPClock != 0)
    {
        if (m_HasScheduledStart)
            if (SoundChannelInstance* instance = m_Channel.Get())
            {
                // The DSP clock runs on during a pause, so a scheduled start moves back by the
                // length of the pause. With a start at 48000, a pause at 10000 and a resume at
                // 30000, the new start is 68000. FMOD Ex passes the 64-bit clock as two 32-bit
                // halves, which are joined for the sum and split again.
                uint32_t hi = 0, lo = 0;
                instance->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
                const uint64_t start = ((static_cast<uint64_t>(hi) << 32) | lo) +
                                       (manager->GetDSPClock() - m_PausedDSPClock);
                instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(start >> 32),
                                   static_cast<uint32_t>(start));
            }
        m_PausedDSPClock = 0;
    }
    // Either pause is enough to hold the channels, so lifting the manager's pause does not start a
    // source that was paused itself.
    const bool channelPaused = paused || m_SourcePaused;
    ForEachChannel([&](SoundChannelInstance& instance) {
        instance.m_Paused = channelPaused;
        instance.UpdatePauseState();
    });
    UpdateSpatializerActive(false);
}

// Visits the one-shots, then the main channel, and passes over handles without an instance. On a
// silent source the function is not called at all.
template <class F>
void AudioSource::ForEachChannel(F&& function)
{
    m_OneShots.ForEachNewestFirst([&](OneShot* shot) {
        if (SoundChannelInstance* instance = shot->channel.Get())
            function(*instance);
    });
    if (SoundChannelInstance* instance = m_Channel.Get())
        function(*instance);
}

// True also when there is no channel, so UpdateSpatializerActive can switch the spatializer off
// for a silent source. A failed query leaves the channel counted as virtual.
bool AudioSource::AllChannelsVirtual()
{
    bool all = true;
    ForEachChannel([&](SoundChannelInstance& instance) {
        bool isVirtual = true;
        instance.isVirtual(&isVirtual);
        all = all && isVirtual;
    });
    return all;
}

bool AudioSource::IsPlaying()
{
    bool playing = false;
    ForEachChannel([&](SoundChannelInstance& instance) {
        bool p = false;
        if (instance.GetFMODChannel() == nullptr)
            p = !instance.m_Stopped; // waiting for its sound counts as playing
        else
            instance.isPlaying(&p);
        playing = playing || p;
    });
    return playing;
}

// ---- Parameters ----

void AudioSource::SetVolume(float volume)
{
    // NaN keeps the volume set before.
    m_Volume = std::isnan(volume) ? m_Volume : std::clamp(volume, 0.0f, 1.0f);
    float channelVolume = m_Volume;
    // With a spatializer, distance attenuation is worked into the channel volume here, weighted by
    // the spatial blend. Volume 0.8, attenuation 0.25 and blend 0.5 give 0.8 * (-0.75 * 0.5 + 1) =
    // 0.5. A blend of 0 leaves the volume as it is.
    if (m_SpatializerData != nullptr)
        channelVolume = m_Volume * ((GetDistanceAttenuation() - 1.0f) * m_SpatializerData->spatialBlend + 1.0f);
    ForEachChannel([&](SoundChannelInstance& instance) {
        instance.m_Volume = channelVolume;
        instance.UpdateVolume();
    });
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    AudioClip* clip = m_AudioClip;
    // Playing backwards needs decoded samples at hand. The pitch is refused when the clip is both
    // compressed and not decompressed at load; if either field is 0, it passes.
    if (clip != nullptr && pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                            "supported for AudioClips which are stored in an uncompressed format or will be "
                            "decompressed at load time.",
                            GetInstanceID());
        return;
    }
    // Stored without a range check; the limits of -3 and 3 are applied in CheckConsistency.
    m_Pitch = pitch;
    ForEachChannel([&](SoundChannelInstance& instance) {
        instance.m_Pitch = pitch;
        instance.UpdatePitch();
    });
}

void AudioSource::SetPriority(int32_t priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.setPriority(m_Priority); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = std::isnan(level) ? m_DopplerLevel : std::clamp(level, 0.0f, 5.0f);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = std::isnan(distance) ? m_MinDistance : std::max(distance, 0.0f);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

// Not allowed below the minimum; NaN keeps the former value. FMOD takes both distances in one
// call, so the minimum is sent along.
void AudioSource::SetMaxDistance(float distance)
{
    m_MaxDistance = std::isnan(distance) ? m_MaxDistance : std::max(distance, m_MinDistance);
    ForEachChannel([&](SoundChannelInstance& instance) { instance.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* instance = m_Channel.Get())
        instance->SetLoop(loop);
    // One-shots are held at no looping whatever the source's setting: a looping one would not end
    // by itself, and its record would stay in the list.
    m_OneShots.ForEachNewestFirst([](OneShot* shot) {
        if (SoundChannelInstance* instance = shot->channel.Get())
            instance->SetLoop(false);
    });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([&](SoundChannelInstance& instance) { instance.setMute(mute); });
}

// Compares the wish with the DSP that actually exists, so the groups are worked on only when the
// two differ.
void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if (spatialize != (m_SpatializerDSP != nullptr))
        PrepareChannelGroups();
}

// ---- 3D ----

float CalculateRolloffGain(AudioSource& source, float distance)
{
    const float m = source.GetMinDistance();
    const float maxDistance = source.GetMaxDistance();
    const AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    float gain = 1.0f;
    switch (source.GetRolloffMode())
    {
    case AudioSource::kRolloffLogarithmic:
        // A rolloff scale other than 1 stretches only the part beyond the minimum distance. With
        // minimum 1, scale 2 and distance 3, the distance counts as 1 + 2 * 2 = 5 and the gain is
        // 0.2.
        if (scale != 1.0f && distance > m)
            distance = m + scale * (distance - m);
        // The lower bound avoids a division by zero at the source itself. Closer than the minimum
        // the quotient exceeds 1, and the final clamp holds it at 1.
        gain = m / std::max(distance, 1e-6f);
        break;
    case AudioSource::kRolloffLinear:
        // Minimum 1, maximum 5 and distance 4 give 1 / 4 = 0.25. Past the maximum the value turns
        // negative and is clamped to 0; an empty range gives full gain.
        gain = maxDistance - m <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - m);
        break;
    case AudioSource::kRolloffCustom:
        // The curve's time axis is the fraction of the maximum distance, so distance 250 of 500
        // reads the curve at 0.5.
        gain = maxDistance > 0.0f ? source.GetRolloffCurve().Evaluate(distance / maxDistance) : 1.0f;
        break;
    default:
        gain = 1.0f;
        break;
    }
    return std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, 1.0f);
}

// A missing manager, listener or transform gives 0, so the source is treated as being right at the
// listener.
float AudioSource::DistanceToListener() const
{
    const AudioManager* manager = GetAudioManagerPtr();
    const AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    Transform* transform = GetAudioTransform(*this);
    if (listener == nullptr || transform == nullptr)
        return 0.0f;
    return Magnitude(transform->GetPosition() - listener->GetPosition());
}

// The gain from the rolloff settings is the starting point, and the spatializer plugin may replace
// it through its callback. A non-zero return means failure, and the computed gain then stands.
float AudioSource::GetDistanceAttenuation()
{
    const float distance = DistanceToListener();
    float gain = CalculateRolloffGain(*this, distance);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr && m_SpatializerData->distanceAttenuation != nullptr)
    {
        void* data = nullptr;
        m_SpatializerDSP->getUserData(&data);
        float result = gain;
        if (data != nullptr &&
            m_SpatializerData->distanceAttenuation(static_cast<AudioEffectState*>(data), distance, gain, &result) == 0)
            gain = result;
    }
    return gain;
}

// A constant curve needs no distance, and a maximum of 0 or less cannot be divided by; both use
// the first key's value. An empty curve counts as 0.
float AudioSource::EvaluateDistanceCurve(AnimationCurve& curve, float distance, float maxDistance)
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (maxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / maxDistance);
    return curve.GetKey(0).value;
}

int32_t AudioSource::ReverbSendLevel(float level)
{
    if (level > 1.0f)
        return static_cast<int32_t>((level - 1.0f) * 10000.0f);
    if (level > 0.0f)
        return static_cast<int32_t>(std::lround(2000.0f * std::log10(level)));
    return -10000;
}

void AudioSource::UpdateChannels3D()
{
    m_OneShots.ForEachNewestFirst([this](OneShot* shot) {
        if (SoundChannelInstance* instance = shot->channel.Get())
            UpdateChannel3D(*instance);
    });
    if (SoundChannelInstance* instance = m_Channel.Get())
        UpdateChannel3D(*instance);
}

void AudioSource::UpdateChannel3D(SoundChannelInstance& channel)
{
    bool playing = false;
    // The channel may have ended in the meantime, and there is then nothing left to update.
    if (channel.isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    Transform* transform = GetAudioTransform(*this);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Movement since the last recorded position times the inverse time step: 0.5 units at 50 steps
    // per second is 25 units per second. Without a time manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * inverseDelta;
    const FMOD_VECTOR pos = ToKit(position);
    const FMOD_VECTOR vel = ToKit(velocity);
    channel.set3DAttributes(&pos, &vel);
    const float distance = DistanceToListener();
    UpdateSpatialParameters(channel, distance);
    UpdateReverbZoneMix(channel, distance);
    UpdateSpatializerMatrices();
    m_LastPosition = position;
    // Comes after the spatial parameters, because with a spatializer the channel volume depends on
    // the distance and on the blend just written there.
    SetVolume(m_Volume);
}

void AudioSource::UpdateSpatialParameters(SoundChannelInstance& channel, float distance)
{
    const float blend = std::clamp(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance, m_MaxDistance), 0.0f, 1.0f);
    const float spreadValue = EvaluateDistanceCurve(m_SpreadCustomCurve, distance, m_MaxDistance);
    // Curve values from 0 to 1 become degrees, so 0.25 is 90; values outside are held at 0 and
    // 360.
    const float spread = spreadValue < 0.0f ? 0.0f : (spreadValue > 1.0f ? 360.0f : spreadValue * 360.0f);
    const float stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    // With a spatializer the plugin does the positioning, so the channel gets fixed values in
    // place of the source's own. The real blend, spread and pan reach the plugin through
    // m_SpatializerData below.
    if (m_SpatializerDSP != nullptr)
    {
        channel.set3DPanLevel(1.0f);
        channel.set3DSpread(180.0f);
        channel.setPan(0.0f);
    }
    else
    {
        channel.set3DPanLevel(blend);
        channel.set3DSpread(spread);
        channel.setPan(stereoPan);
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread;
        m_SpatializerData->stereoPan = stereoPan;
    }
}

void AudioSource::UpdateReverbZoneMix(SoundChannelInstance& channel, float distance)
{
    const float level = m_BypassReverbZones
                            ? 0.0f
                            : std::clamp(EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve, distance, m_MaxDistance),
                                         0.0f, 1.1f);
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // The properties are read first, so that only Room changes and the channel's other reverb
    // values are written back as they were.
    channel.getReverbProperties(&props);
    props.Room = ReverbSendLevel(level);
    channel.setReverbProperties(&props);
    if (m_SpatializerData != nullptr)
        m_SpatializerData->reverbZoneMix = level;
}

// The plugin reads plain arrays of 16 floats, so the matrices are copied again at each 3D update
// to follow the movement of source and listener.
void AudioSource::UpdateSpatializerMatrices()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    Transform* transform = GetAudioTransform(*this);
    if (transform == nullptr)
        return;
    const Matrix4x4f source = transform->GetLocalToWorldMatrix();
    std::copy(source.m_Data, source.m_Data + 16, m_SpatializerData->sourceMatrix);
    const AudioManager* manager = GetAudioManagerPtr();
    const AudioListener* listener = manager != nullptr ? manager->GetFirstListener() : nullptr;
    const Matrix4x4f& view = listener != nullptr ? listener->GetWorldToLocal() : source;
    std::copy(view.m_Data, view.m_Data + 16, m_SpatializerData->listenerMatrix);
}

// Lets the spatializer rest while no channel is really audible. Unless the manager virtualizes
// effects, an ordinary call changes nothing and a forced one switches the DSP on. Otherwise the
// DSP is active as long as at least one channel is not virtual.
void AudioSource::UpdateSpatializerActive(bool force)
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool virtualize = manager->GetVirtualizeEffects();
    if (!force && !virtualize)
        return;
    const bool active = (force && !virtualize) ? true : !AllChannelsVirtual();
    if (m_SpatializerDSP != nullptr)
        SOURCE_CHECK(m_SpatializerDSP->setActive(active));
}
