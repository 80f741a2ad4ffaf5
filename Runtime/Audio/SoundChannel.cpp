/*
 * Carries a channel's settings from the engine to FMOD, whether or not the kit channel exists yet.
 * A setter stores its value in m_Buffer, then either sends it or marks it in one of two bit masks.
 * SetFMODChannel attaches the kit channel and replays the marked values, followed by volume, pitch
 * and pause state. When playback ends, the kit's callback finds the instance through its user
 * data, detaches it and deletes it, which tells the owning source and gives up the hold on the
 * sound.
 */
#include "Runtime/Audio/SoundChannel.h"

#include <algorithm>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
const char* const kChannelFile = "Runtime/Audio/sound/SoundChannel";

// The tag is computed once from the user data name. FMODChannelCallback compares it before it
// casts the owner pointer, so user data from another kind of object is not taken for a channel.
uint32_t ChannelTag()
{
    static const uint32_t s_Tag = SoundUserDataTag(kSoundChannelInstanceUserDataName);
    return s_Tag;
}

// A macro, because __LINE__ and #call have to name the calling line and expression. Its value can
// be tested: FMODChannelCallback treats false as a failed call.
#define CHANNEL_CHECK(call) ReportFMODResult((call), kChannelFile, __LINE__, #call)
} // namespace

// The SoundHandle kept here counts as a reference, so the sound is not queued as unreferenced
// while this instance holds it. The links get their owner before they enter a list, and joining
// the manager's list is what lets UpdateChannels reach this channel.
SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused) : m_Paused(paused)
{
    CheckIsMainThread("SoundChannelInstance::SoundChannelInstance(SoundHandle, bool)");
    m_SoundLink.owner = this;
    m_PendingLink.owner = this;
    m_ManagerLink.owner = this;
    m_UserData.tag = ChannelTag();
    m_UserData.owner = this;
    m_UserData.name = kSoundChannelInstanceUserDataName;
    m_SoundHandle = sound;
    m_Weak = WeakPtr<SoundChannelInstance>::CreateSharedData(this, kMemAudio);
    if (SoundManager* manager = GetSoundManager())
        manager->GetChannels().PushFront(m_ManagerLink);
}

SoundChannelInstance::~SoundChannelInstance()
{
    CheckIsMainThread("virtual SoundChannelInstance::~SoundChannelInstance()");
    // m_Owner is cleared before the call, so a Stop that comes back from OnChannelEnded finds no
    // owner and does not tell the source a second time.
    if (m_Owner != nullptr)
    {
        AudioSource* owner = m_Owner;
        m_Owner = nullptr;
        owner->OnChannelEnded(this);
    }
    m_SoundLink.Unlink();
    m_PendingLink.Unlink();
    m_ManagerLink.Unlink();
    WeakPtr<SoundChannelInstance>::ReleaseTarget(m_Weak);
    // Released last: this can drop the sound's final reference and queue it for disposal, and by
    // now the channel is out of the sound's lists.
    m_SoundHandle.Release();
}

// Neither m_SoundLink nor m_PendingLink is linked here, so SoundManager::Update does not start
// this channel. It buffers its settings until something calls SetFMODChannel.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    CheckIsMainThread("static SoundChannel SoundChannel::Create(SoundHandle, bool)");
    SoundChannelInstance* instance = TALVO_NEW(SoundChannelInstance, kMemAudio)(sound, paused);
    return SoundChannel(instance);
}

SoundChannelInstance* SoundChannel::operator->() const
{
    CheckIsMainThread("SoundChannelInstance *SoundChannel::operator->() const");
    return m_Ref.Get();
}

// Setters: the value is buffered; with a kit channel it goes out at once, without one it
// waits (pending bit and the buffered-something bit).
#define BUFFER_OR_SEND(maskField, bit, call)                                                                         \
    if (m_FMODChannel != nullptr)                                                                                      \
    {                                                                                                                  \
        m_Buffer.maskField &= static_cast<uint16_t>(~(bit));                                                           \
        const FMOD_RESULT result = (call);                                                                             \
        ReportFMODResult(result, kChannelFile, __LINE__, #call);                                                              \
        return result;                                                                                                 \
    }                                                                                                                  \
    m_Buffer.maskField |= (bit);                                                                                       \
    m_Buffer.maskChannel |= kSomethingBuffered;                                                                        \
    return FMOD_OK

// A null argument leaves the stored vector as it was. Both bits are set together, so Apply can
// test k3DPosition alone and send both vectors. With a kit channel the pointers are passed on as
// given, null included.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, const FMOD_VECTOR *)");
    if (pos != nullptr)
        m_Buffer.position = *pos;
    if (vel != nullptr)
        m_Buffer.velocity = *vel;
    BUFFER_OR_SEND(mask3D, static_cast<uint16_t>(k3DPosition | k3DVelocity),
                   m_FMODChannel->set3DAttributes(pos, vel));
}

FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float dopplerlevel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)");
    // Stored before the send, as in the setters around it, so GetBuffer shows the last requested
    // value even after it has gone to the kit.
    m_Buffer.dopplerLevel = dopplerlevel;
    BUFFER_OR_SEND(mask3D, k3DDopplerLevel, m_FMODChannel->set3DDopplerLevel(dopplerlevel));
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)");
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    // The kit gets a sound pair: no negative minimum, a maximum not below it.
    const float minDist = std::max(minDistance, 0.0f);
    // Compared with the corrected minimum, not the caller's: (-5, -10) becomes (0, 0) and (10, 3)
    // becomes (10, 10).
    const float maxDist = std::max(maxDistance, minDist);
    BUFFER_OR_SEND(mask3D, k3DMinMaxDistance, m_FMODChannel->set3DMinMaxDistance(minDist, maxDist));
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)");
    m_Buffer.panLevel = panlevel;
    panlevel = std::clamp(panlevel, 0.0f, 1.0f);
    BUFFER_OR_SEND(mask3D, k3DPanLevel, m_FMODChannel->set3DPanLevel(panlevel));
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::set3DSpread(float)");
    m_Buffer.spread = spread;
    spread = std::clamp(spread, 0.0f, 360.0f);
    BUFFER_OR_SEND(mask3D, k3DSpread, m_FMODChannel->set3DSpread(spread));
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)");
    // Kept as a plain pointer, so a group set before attachment has to live until Apply passes it
    // on.
    m_Buffer.channelGroup = group;
    BUFFER_OR_SEND(mask3D, k3DChannelGroup, m_FMODChannel->setChannelGroup(group));
}

FMOD_RESULT SoundChannelInstance::setDelay(int delaytype, uint32_t delayhi, uint32_t delaylo)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The type indexes delayHigh and delayLow below, so a bad one is rejected before anything is
    // written.
    if (delaytype < FMOD_DELAYTYPE_DSPCLOCK_START || delaytype > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    m_Buffer.delayHigh[delaytype] = delayhi;
    m_Buffer.delayLow[delaytype] = delaylo;
    // The delay masks are laid out so that 1u << delaytype picks the right one: a type of 2 gives
    // 4, which is kDelayEnd. Renumbering the masks would break this.
    BUFFER_OR_SEND(maskChannel, static_cast<uint16_t>(1u << delaytype),
                   m_FMODChannel->setDelay(delaytype, delayhi, delaylo));
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setMute(bool)");
    m_Buffer.mute = mute;
    BUFFER_OR_SEND(maskChannel, kMute, m_FMODChannel->setMute(mute));
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setPan(float)");
    m_Buffer.pan = pan;
    BUFFER_OR_SEND(maskChannel, kPan, m_FMODChannel->setPan(pan));
}

FMOD_RESULT SoundChannelInstance::setPriority(int32_t priority)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setPriority(int)");
    m_Buffer.priority = priority;
    BUFFER_OR_SEND(maskChannel, kPriority, m_FMODChannel->setPriority(priority));
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES *)");
    // Written out instead of using the macro because null needs its own handling: with a kit
    // channel it is passed through, without one there is nothing to copy and nothing is marked.
    if (m_FMODChannel != nullptr)
    {
        if (reverbproperties != nullptr)
            m_Buffer.reverb = *reverbproperties;
        m_Buffer.maskChannel &= static_cast<uint16_t>(~kReverbProperties);
        const FMOD_RESULT result = m_FMODChannel->setReverbProperties(reverbproperties);
        ReportFMODResult(result, kChannelFile, __LINE__, "m_FMODChannel->setReverbProperties(reverbproperties)");
        return result;
    }
    if (reverbproperties == nullptr)
        return FMOD_OK;
    m_Buffer.reverb = *reverbproperties;
    m_Buffer.maskChannel |= kReverbProperties | kSomethingBuffered;
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t samples)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    m_Buffer.positionPCM = samples;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.maskChannel |= kPositionPCM | kSomethingBuffered;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setPosition(samples, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_OK)
    {
        // Without this, a bit left by an earlier deferred seek would make Update seek to this
        // position again, and playback would jump back.
        m_Buffer.maskChannel &= static_cast<uint16_t>(~kPositionPCM);
        return FMOD_OK;
    }
    if (result == FMOD_ERR_NOTREADY)
    {
        // A stream still buffering: Update tries again every frame.
        m_Buffer.maskChannel |= kPositionPCM | kSomethingBuffered;
        return FMOD_OK;
    }
    ReportFMODResult(result, kChannelFile, __LINE__, "FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)");
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::SetLoop(bool)");
    m_Buffer.loop = loop;
    BUFFER_OR_SEND(maskChannel, kLoop,
                   m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
}
#undef BUFFER_OR_SEND

// Answers from m_Buffer without asking the kit, so it also works before attachment. Either out
// pointer may be null.
FMOD_RESULT SoundChannelInstance::getDelay(int type, uint32_t* high, uint32_t* low) const
{
    if (type < FMOD_DELAYTYPE_DSPCLOCK_START || type > FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
        return FMOD_ERR_INVALID_PARAM;
    if (high != nullptr)
        *high = m_Buffer.delayHigh[type];
    if (low != nullptr)
        *low = m_Buffer.delayLow[type];
    return FMOD_OK;
}

// The buffered copy is written first, so an instance without a kit channel reports what was last
// set. With one, the kit is then asked to fill the same struct.
FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Buffer.reverb;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->getReverbProperties(reverbproperties);
    CHANNEL_CHECK(result);
    return result;
}

// A channel still waiting for its sound answers false, so false does not prove that playback has
// ended.
FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool *)");
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isPlaying(playing);
    // An invalid handle is the kit's normal reply for a channel that has ended or been reused, so
    // it is returned to the caller without a log entry.
    if (result != FMOD_OK && result != FMOD_ERR_INVALID_HANDLE)
        ReportFMODResult(result, kChannelFile, __LINE__, "m_FMODChannel->isPlaying(playing)");
    return result;
}

// Without a kit channel nothing can be heard, and this is reported as virtual.
FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    CheckIsMainThread("FMOD_RESULT SoundChannelInstance::isVirtual(bool *)");
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isVirtual(isVirtual);
    ReportFMODResult(result, kChannelFile, __LINE__, "m_FMODChannel->isVirtual(isVirtual)");
    return result;
}

// The user data goes on before the callback, because the callback finds this instance through it.
// Passing null just detaches: buffered values stay marked for a later channel.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* fmodchannel)
{
    CheckIsMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    m_FMODChannel = fmodchannel;
    if (fmodchannel == nullptr)
        return;
    CHANNEL_CHECK(fmodchannel->setUserData(&m_UserData));
    CHANNEL_CHECK(fmodchannel->setCallback(FMODChannelCallback));
    // Read before the buffered parameters are applied, since UpdatePitch multiplies by it. With
    // the initial 1.0, a pitch of 1 would set the channel to 1 Hz.
    CHANNEL_CHECK(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (m_FMODChannel == nullptr)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    // Comes after the buffer, volume and pitch. The sound manager starts kit channels paused, so
    // the first audible sample already has those settings.
    UpdatePauseState();
    if (m_Owner != nullptr)
        m_Owner->UpdateSpatializerActive(false);
}

// The one-shot factor scales the volume and does not replace it: m_Volume 0.5 with m_OneShotVolume
// 0.5 gives 0.25. Without a kit channel this returns, and ApplyBufferedParameters calls it again
// after attachment.
void SoundChannelInstance::UpdateVolume()
{
    if (m_FMODChannel == nullptr)
        return;
    const float mixVolume = m_IsOneShot ? m_Volume * m_OneShotVolume : m_Volume;
    CHANNEL_CHECK(m_FMODChannel->setVolume(mixVolume));
}

// Pitch is a factor on the frequency read at attachment: 1.5 on a 44100 Hz sound sets 66150 Hz.
void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel == nullptr)
        return;
    CHANNEL_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency));
}

// m_Paused holds the wanted state even while there is no kit channel, so a caller changes the
// field first and then calls this.
void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    CHANNEL_CHECK(m_FMODChannel->setPaused(paused));
}

void SoundChannelInstance::Stop()
{
    CheckIsMainThread("void SoundChannelInstance::Stop()");
    // A waiting channel has no kit callback to end it, so the owner is told here, and m_Stopped
    // makes SoundManager::Update drop it from the pending list. The instance stays allocated until
    // its sound is deleted.
    if (m_PendingLink.IsLinked())
    {
        if (m_Owner != nullptr)
        {
            AudioSource* owner = m_Owner;
            m_Owner = nullptr;
            owner->OnChannelEnded(this);
        }
        m_Stopped = true;
    }
    // The kit's end callback destroys this instance.
    if (m_FMODChannel != nullptr)
        CHANNEL_CHECK(m_FMODChannel->stop());
}

// Retries a seek that SetPositionPCM had to defer. A failure leaves the bit set and is not logged,
// since the next call tries again with the latest positionPCM.
void SoundChannelInstance::Update()
{
    if (m_FMODChannel == nullptr || (m_Buffer.maskChannel & kPositionPCM) == 0)
        return;
    if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
        m_Buffer.maskChannel &= static_cast<uint16_t>(~kPositionPCM);
}

// Sends the marked values and no others, so a setting nobody touched keeps the kit's own default
// and is not overwritten by the zeros in this struct.
void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    // One test covers both masks, because the setters of 3D values raise this bit in maskChannel
    // too.
    if ((maskChannel & kSomethingBuffered) == 0)
        return;
    maskChannel &= static_cast<uint16_t>(~kSomethingBuffered);
    if (maskChannel & kMute)
        CHANNEL_CHECK(channel->setMute(mute));
    if (maskChannel & kLoop)
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (maskChannel & kPositionPCM)
        CHANNEL_CHECK(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
    if (mask3D & k3DChannelGroup)
        CHANNEL_CHECK(channel->setChannelGroup(channelGroup));
    if (maskChannel & kPriority)
        CHANNEL_CHECK(channel->setPriority(priority));
    if (maskChannel & kReverbProperties)
        CHANNEL_CHECK(channel->setReverbProperties(&reverb));
    if (maskChannel & kDelayStart)
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayHigh[FMOD_DELAYTYPE_DSPCLOCK_START],
                                        delayLow[FMOD_DELAYTYPE_DSPCLOCK_START]));
    if (maskChannel & kDelayEnd)
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayHigh[FMOD_DELAYTYPE_DSPCLOCK_END],
                                        delayLow[FMOD_DELAYTYPE_DSPCLOCK_END]));
    if (maskChannel & kDelayPause)
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayHigh[FMOD_DELAYTYPE_DSPCLOCK_PAUSE],
                                        delayLow[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
    if (maskChannel & kPan)
        CHANNEL_CHECK(channel->setPan(pan));
    if (mask3D & k3DPosition)
        CHANNEL_CHECK(channel->set3DAttributes(&position, &velocity));
    if (mask3D & k3DDopplerLevel)
        CHANNEL_CHECK(channel->set3DDopplerLevel(dopplerLevel));
    if (mask3D & k3DMinMaxDistance)
        CHANNEL_CHECK(channel->set3DMinMaxDistance(minDistance, maxDistance));
    if (mask3D & k3DPanLevel)
        CHANNEL_CHECK(channel->set3DPanLevel(panLevel));
    if (mask3D & k3DSpread)
        CHANNEL_CHECK(channel->set3DSpread(spread));
    // The marks go but the values stay, so GetBuffer and getDelay can still answer with them.
    mask3D = 0;
    maskChannel = 0;
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD::Channel* fmodchannel, int type, void*, void*)
{
    void* data = nullptr;
    if (!CHANNEL_CHECK(fmodchannel->getUserData(&data)) || data == nullptr)
        return FMOD_OK;
    SoundUserDataGeneric* userData = static_cast<SoundUserDataGeneric*>(data);
    if (userData->tag != ChannelTag() || userData->owner == nullptr)
        return FMOD_OK;
    SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->owner);
    if (type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
    {
        if (instance->m_Owner != nullptr)
            instance->m_Owner->UpdateSpatializerActive(false);
        return FMOD_OK;
    }
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    if (instance->m_Owner != nullptr)
        instance->m_Owner->UpdateSpatializerActive(false);
    // From here on the kit channel no longer leads to this instance: a later callback on it finds
    // null user data and returns.
    CHANNEL_CHECK(fmodchannel->setUserData(nullptr));
    // Cleared before the delete, because the destructor calls the owner's OnChannelEnded, and a
    // setter or Stop called from there must not reach the ended kit channel.
    instance->m_FMODChannel = nullptr;
    // A stream serves one playback: the clip lets go of it so that the next play opens a
    // new one.
    SoundHandle::Instance* sound = instance->m_SoundHandle.GetInstance();
    // The handles are compared because the clip may hold a different sound by now. Releasing the
    // clip's handle cannot queue the sound yet, since the instance still has a reference. The
    // delete below drops that one, and if it was the last, the loaded sound is queued for
    // disposal.
    if (sound != nullptr && (sound->m_Mode & FMOD_CREATESTREAM) != 0 && sound->m_Clip != nullptr &&
        sound->m_Clip->m_Sound == instance->m_SoundHandle)
        sound->m_Clip->m_Sound.Release();
    DeleteLabelled(instance, kMemAudio);
    return FMOD_OK;
}
