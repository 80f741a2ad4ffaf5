/*
 * Opens kit sounds, starts channels on them and deletes them once the kit has finished opening
 * them. A sound normally moves from the loading list to the loaded list and finally to the
 * disposed list. Update drives these steps, so it has to be called regularly. Channels requested
 * while a sound loads wait in its pending list until Update can start them. SoundHandle counts
 * references: when the last one leaves a finished sound, the sound is queued, and Update deletes
 * it later.
 */
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/SoundChannel.h"
#include "Runtime/Audio/SoundHandle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
const char* const kSoundManagerFile = "Runtime/Audio/sound/SoundManager";
#define SOUND_CHECK(call) ReportFMODResult((call), kSoundManagerFile, __LINE__, #call)

uint32_t HandleTag()
{
    static const uint32_t s_Tag = SoundUserDataTag(kSoundHandleInstanceUserDataName);
    return s_Tag;
}

// How long a disposed sound that never finishes loading may hold up a flush.
constexpr int kMaxFlushRounds = 500;

// Zero stands for no clip, so the log calls also work for sounds that have none.
int32_t ClipInstanceID(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Plays the instance's sound on a free kit channel, paused, and logs a refusal as the
// play request would.
FMOD_RESULT PlayPaused(FMOD::System* system, SoundHandle::Instance& instance, FMOD::Channel** channel)
{
    // The true argument starts the channel paused, which gives SetFMODChannel time to apply the
    // settings. The result is passed back because CreateChannel treats NOTREADY as a reason to
    // wait and other errors as final.
    const FMOD_RESULT result = system->playSound(0, instance.m_Sound, true, channel);
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        WarningStringObject("Ran out of virtual channels. Sound will not be played.", ClipInstanceID(instance.m_Clip));
    else if (result == FMOD_ERR_NOTREADY)
        WarningStringObject(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s",
                                         FMOD_ErrorString(result)),
                            ClipInstanceID(instance.m_Clip));
    else if (result != FMOD_OK)
        ErrorStringObject(FormatString("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)),
                          ClipInstanceID(instance.m_Clip));
    return result;
}
} // namespace

SoundManager* GetSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSoundManager() : nullptr;
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance) : m_Ref(instance != nullptr ? instance->m_Weak : nullptr) {}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    CheckIsMainThread("void SoundHandle::operator=(const SoundHandle &)");
    if (this == &other)
        return *this;
    // Remembered because this handle's reference must be given up before ReleaseIfNotReferenced
    // counts what is left. If both handles name the same instance, nothing is released.
    Instance* previous = m_Ref.Get();
    m_Ref = other.m_Ref;
    if (previous != nullptr && previous != m_Ref.Get())
        previous->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    // An empty handle returns before the thread check, so destroying one on another thread raises
    // no report.
    if (m_Ref.GetSharedData() == nullptr)
        return;
    CheckIsMainThread("SoundHandle::~SoundHandle()");
    Release();
}

void SoundHandle::Release()
{
    if (m_Ref.GetSharedData() == nullptr)
        return;
    CheckIsMainThread("void SoundHandle::Release()");
    Instance* previous = m_Ref.Get();
    m_Ref.Reset();
    if (previous != nullptr)
        previous->ReleaseIfNotReferenced();
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CheckIsMainThread("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = m_Ref.Get();
    // A sound that is still loading is accepted, and the channel then waits for it. A failed or
    // deleted sound gives an empty SoundChannel.
    if (instance == nullptr || instance->m_LoadState == kFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

// A handle whose sound has been deleted reads as kUnloaded, the same as an empty handle.
SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    Instance* instance = m_Ref.Get();
    return instance != nullptr ? instance->m_LoadState : kUnloaded;
}

float SoundHandle::GetLengthMS() const
{
    Instance* instance = m_Ref.Get();
    // Zero also means that the length is not known yet, so a caller who needs the difference has
    // to look at GetLoadState.
    if (instance == nullptr || instance->m_LoadState != kLoaded || instance->m_Sound == nullptr)
        return 0.0f;
    unsigned int length = 0;
    SOUND_CHECK(instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return static_cast<float>(length);
}

// ---- SoundHandle::Instance ----

SoundHandle::Instance::Instance()
{
    m_ListLink.owner = this;
    m_UserData.tag = HandleTag();
    m_UserData.owner = this;
    m_UserData.name = kSoundHandleInstanceUserDataName;
    m_Weak = WeakPtr<Instance>::CreateSharedData(this, kMemAudio);
}

// Channels go first, while the kit sound they play still exists. Deleting one unlinks it from
// m_Channels, and that is what moves the loop on.
SoundHandle::Instance::~Instance()
{
    CheckIsMainThread("SoundHandle::Instance::~Instance()");
    while (!m_Channels.IsEmpty())
    {
        SoundChannelInstance* channel = m_Channels.Front();
        // No end callback will come for a channel that never got a kit channel, so it is deleted
        // directly.
        if (channel->m_Stopped || channel->GetFMODChannel() == nullptr)
            DeleteLabelled(channel, kMemAudio);
        else
        {
            channel->Stop(); // the end callback deletes it
            // If stop() brought no callback, the channel is still at the front, and without this
            // delete the loop would not end.
            if (!m_Channels.IsEmpty() && m_Channels.Front() == channel)
                DeleteLabelled(channel, kMemAudio);
        }
    }
    WeakPtr<Instance>::ReleaseTarget(m_Weak);
    LeaveSiblingRing();
    // A subsound belongs to its container, so releasing the container frees both. m_Sound is
    // released by itself when there is no container.
    if (m_FSB != nullptr)
        SOUND_CHECK(m_FSB->release());
    else if (m_Sound != nullptr)
        SOUND_CHECK(m_Sound->release());
    m_ListLink.Unlink();
    m_PendingChannels.Clear();
}

// An instance alone in its ring points to itself both ways, so a second call changes nothing.
// Dispose and the destructor both rely on this.
void SoundHandle::Instance::LeaveSiblingRing()
{
    m_SiblingPrevious->m_SiblingNext = m_SiblingNext;
    m_SiblingNext->m_SiblingPrevious = m_SiblingPrevious;
    m_SiblingNext = m_SiblingPrevious = this;
}

// Inserts this instance right after other: if the ring is A, B and C joins A, it becomes A, C, B.
// other.m_SiblingNext is overwritten last because the steps before it still read the old
// neighbour.
void SoundHandle::Instance::JoinSiblingRing(Instance& other)
{
    LeaveSiblingRing();
    m_SiblingNext = other.m_SiblingNext;
    m_SiblingPrevious = &other;
    other.m_SiblingNext->m_SiblingPrevious = this;
    other.m_SiblingNext = this;
}

// Decides which kit sound is played. With index 2 in a container of five, m_Sound becomes the
// third subsound, and m_FSB keeps the container.
void SoundHandle::Instance::ResolveSubsound()
{
    FMOD::Sound* container = m_FSB;
    int subsounds = 0;
    if (container != nullptr && SOUND_CHECK(container->getNumSubSounds(&subsounds)) && subsounds >= 1 &&
        m_SubsoundIndex >= 0 && m_SubsoundIndex < subsounds)
    {
        FMOD::Sound* sub = nullptr;
        if (SOUND_CHECK(container->getSubSound(m_SubsoundIndex, &sub)) && sub != nullptr)
        {
            m_Sound = sub;
            return;
        }
    }
    // The opened object is itself the sound, as with an index of -1. Clearing m_FSB leaves one
    // pointer to it, and the destructor then releases it through m_Sound.
    m_Sound = container;
    m_FSB = nullptr;
}

void SoundHandle::Instance::UpdateLoadState()
{
    CheckIsMainThread("void SoundHandle::Instance::UpdateLoadState()");
    // Polls whichever object is being opened at this stage. Loaded, failed and unloaded sounds
    // have no probe, so calling this on them does nothing.
    FMOD::Sound* probe = m_LoadState == kLoadingContainer ? m_FSB : (m_LoadState == kLoadingSubsound ? m_Sound : nullptr);
    if (probe == nullptr)
        return;
    int openState = 0;
    if (probe->getOpenState(&openState, nullptr, nullptr, nullptr) != FMOD_OK)
        return;
    if (openState == FMOD_OPENSTATE_READY)
    {
        if (m_LoadState == kLoadingContainer)
        {
            const bool hadContainer = m_FSB != nullptr;
            ResolveSubsound();
            // If m_FSB survived ResolveSubsound, a subsound was picked. It has an open state of
            // its own, so polling goes on with m_Sound. Otherwise the object just found ready is
            // the sound, and loading is complete.
            if (hadContainer && m_FSB != nullptr)
                m_LoadState = kLoadingSubsound;
            else
            {
                if (m_Sound != nullptr)
                    SOUND_CHECK(m_Sound->setUserData(&m_UserData));
                m_LoadState = kLoaded;
            }
        }
        else
        {
            SOUND_CHECK(m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoaded;
        }
    }
    else if (openState == FMOD_OPENSTATE_ERROR)
        m_LoadState = kFailed;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    CheckIsMainThread("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    // The count includes the instance's own m_Weak, so 1 means that no handle is left. A sound
    // still loading is not queued here, because the kit has not finished opening it.
    if (m_Weak != nullptr && m_Weak->GetRefCount() == 1 && (m_LoadState == kLoaded || m_LoadState == kFailed))
        if (SoundManager* manager = GetSoundManager())
            manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    CheckIsMainThread("void SoundHandle::Instance::Dispose()");
    // Each channel that ends drops its handle to this sound. This extra one keeps the count above
    // 1, so ReleaseIfNotReferenced does not queue the sound in the middle of the walk.
    SoundHandle keep(this);
    // Playing channels end through the kit (their callback deletes them); waiting ones
    // are only marked stopped and go with this sound.
    m_Channels.ForEachOldestFirst([](SoundChannelInstance* channel) { channel->Stop(); });
    // Handles to this sound read null from now on, although the object lives until Update deletes
    // it. The release of keep at the end of this method therefore finds no instance and does
    // nothing.
    WeakPtr<Instance>::ReleaseTarget(m_Weak);
    LeaveSiblingRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// The handle comes in by reference because a stream that is already playing makes this method
// point it at another sound.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CheckIsMainThread("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    if (m_LoadState == kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorStringObject("Error: Trying to play disposed sound!\n", ClipInstanceID(m_Clip));
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();
    // The first channel on a stream uses this instance, since m_Channels is still empty. A second
    // one, while the first is there, takes this branch.
    if ((m_HandleFlags & kHandleFlagInstancePerChannel) != 0 && !m_Channels.IsEmpty())
    {
        // A stream has one read position: the new channel gets a sound of its own.
        SoundHandle fresh = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_HandleFlags, m_Clip, true);
        Instance* other = fresh.GetInstance();
        if (other == nullptr)
            return SoundChannel();
        other->JoinSiblingRing(*this);
        if (other->m_LoadState == kFailed)
        {
            manager->DisposeSound(other);
            return SoundChannel();
        }
        // The caller's handle now names the new sound. This instance is not lost: the channels
        // already on it hold handles of their own.
        handle = fresh;
        // The new sound has no channels yet, so the call does not enter this branch again.
        if (other->m_LoadState == kLoaded)
            return other->CreateChannel(handle, paused);
        SoundChannelInstance* waiting = TALVO_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
        // The channel needs both lists: through the pending one Update starts it, and through
        // m_Channels the sound deletes it if it never starts.
        other->m_PendingChannels.PushBack(waiting->m_PendingLink);
        other->m_Channels.PushFront(waiting->m_SoundLink);
        return SoundChannel(waiting);
    }
    SoundChannelInstance* channel = TALVO_NEW(SoundChannelInstance, kMemAudio)(handle, paused);
    if (m_LoadState != kLoaded)
    {
        m_PendingChannels.PushBack(channel->m_PendingLink);
        m_Channels.PushFront(channel->m_SoundLink);
        return SoundChannel(channel);
    }
    FMOD::Channel* fmodChannel = nullptr;
    const FMOD_RESULT result = PlayPaused(manager->GetSystem(), *this, &fmodChannel);
    if (result == FMOD_OK)
    {
        channel->SetFMODChannel(fmodChannel);
        m_Channels.PushFront(channel->m_SoundLink);
        return SoundChannel(channel);
    }
    // This sound is in the loaded list already, so the retry comes from the second pass in Update
    // and not from the loading pass.
    if (result == FMOD_ERR_NOTREADY)
    {
        m_PendingChannels.PushBack(channel->m_PendingLink);
        m_Channels.PushFront(channel->m_SoundLink);
        return SoundChannel(channel);
    }
    // Any other refusal, such as no free channel, ends the request. The new channel has no owner
    // yet, so deleting it notifies nobody.
    DeleteLabelled(channel, kMemAudio);
    return SoundChannel();
}

// ---- SoundManager ----

SoundManager::SoundManager(FMOD::System* system) : m_System(system) {}

SoundManager::~SoundManager()
{
    CheckIsMainThread("SoundManager::~SoundManager()");
    // Lets running loads finish first, because the kit is still working on them. The limit on
    // rounds keeps a load that never completes from blocking shutdown forever.
    for (int round = 0; !m_Loading.IsEmpty() && round < kMaxFlushRounds; ++round)
    {
        Update();
        m_System->update();
    }
    // DisposeSound just queues the sounds. The flush that follows runs Update, which deletes them
    // together with their channels.
    m_Loaded.ForEachOldestFirst([this](SoundHandle::Instance* instance) { DisposeSound(instance); });
    FlushDisposedSounds();
    // What never finished loading goes now.
    m_Loading.ForEachOldestFirst([](SoundHandle::Instance* instance) { DeleteLabelled(instance, kMemAudio); });
    m_Disposed.ForEachOldestFirst([](SoundHandle::Instance* instance) { DeleteLabelled(instance, kMemAudio); });
    // The links are members of clips and channels, which may outlive the manager, so they are
    // taken out before the lists go.
    m_ModifiedClips.Clear();
    m_Channels.Clear();
}

// On success the new instance is in no list yet, and the caller has to pass it on to
// IntegrateFMODSound or GetHandleFromFMODSound. On failure *instance is null and nothing stays
// allocated.
FMOD_RESULT SoundManager::CreateFMODSound(SoundHandle::Instance** instance, const char* path, FMOD_MODE mode,
                                          SampleClip* clip, uint64_t size, uint64_t offset,
                                          FMOD_CREATESOUNDEXINFO* exinfo)
{
    SoundHandle::Instance* made = TALVO_NEW(SoundHandle::Instance, kMemAudio)();
    made->m_LoadState = (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubsound;
    made->m_Mode = mode;
    made->m_Clip = clip;
    FMOD_CREATESOUNDEXINFO own = {};
    const bool useOwn = exinfo == nullptr;
    if (useOwn)
    {
        own.cbsize = 216;
        // The kit counts in 32 bits; a resource beyond that cannot be one sound.
        own.length = size > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(size);
        own.fileoffset = offset > 0xffffffffu ? 0xffffffffu : static_cast<unsigned int>(offset);
        // A blocking open suggests the FSB format to the kit. If the data turns out to be
        // something else, the FMOD_ERR_FORMAT retry below drops the hint and lets the kit find the
        // type.
        if ((mode & FMOD_NONBLOCKING) == 0)
            own.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
        exinfo = &own;
    }
    // Set before createSound so that the new sound carries it from the start. If the caller
    // supplied the struct, the caller's copy is changed.
    exinfo->userdata = &made->m_UserData;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = m_System->createSound(path, mode, exinfo, &sound);
    if (result == FMOD_ERR_FORMAT)
    {
        if (useOwn)
            own.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = m_System->createSound(path, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        ErrorString(FormatString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", path,
                                 FMOD_ErrorString(result)));
        // Neither m_FSB nor m_Sound has been set at this point, so the destructor has no kit sound
        // to release.
        DeleteLabelled(made, kMemAudio);
        *instance = nullptr;
        return result;
    }
    // Stored as a container at first, even if it is a single sound. ResolveSubsound sorts that out
    // when the open has finished.
    made->m_FSB = sound;
    *instance = made;
    return FMOD_OK;
}

// Opens a new kit sound on every call, so two calls for one resource give two independent sounds.
// CreateChannel needs this for streams that play more than once at a time.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int32_t subsoundIndex, FMOD_MODE mode,
                                    uint32_t handleFlags, SampleClip* clip, bool newInstance)
{
    (void)newInstance;
    CheckIsMainThread(
        "SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, UInt32, SampleClip *, bool)");
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSound(&instance, resource.m_Source.c_str(), mode, clip, resource.m_Size, resource.m_Offset,
                        nullptr) != FMOD_OK)
        return SoundHandle();
    return IntegrateFMODSound(instance, resource, handleFlags, subsoundIndex, SoundHandle::kLoadingContainer);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t handleFlags, int32_t subsoundIndex,
                                             SoundHandle::LoadState state)
{
    CheckIsMainThread("SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance *, const StreamedResource "
                      "&, UInt32, int, SoundHandle::LoadState)");
    if (instance == nullptr)
        return SoundHandle();
    instance->m_SubsoundIndex = subsoundIndex;
    // A blocking open is complete when createSound returns, so the subsound is picked now and the
    // sound goes straight to the loaded list. A nonblocking one is left to UpdateLoadState.
    if (state == SoundHandle::kLoadingContainer && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        instance->ResolveSubsound();
        state = SoundHandle::kLoaded;
    }
    instance->m_HandleFlags = handleFlags;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    // A sound that is still opening has no m_Sound here and gets its user data from
    // UpdateLoadState instead.
    if (instance->m_Sound != nullptr)
        SOUND_CHECK(instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == SoundHandle::kLoaded)
        m_Loaded.PushFront(instance->m_ListLink);
    else
        m_Loading.PushFront(instance->m_ListLink);
    // This compression format's decoder puts 2112 samples of lead-in before the audio.
    if (instance->m_Clip != nullptr && instance->m_Clip->m_CompressionFormat == 7)
    {
        FMOD::Sound* target = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
        if (target != nullptr)
        {
            // Length times frequency gives the sample count, and the lead-in is added: 2 seconds
            // at 44100 Hz end at 88200 + 2112 = 90312.
            const double end = static_cast<double>(instance->m_Clip->m_Length) * instance->m_Clip->m_Frequency + 2112.0;
            // Converting a double outside the unsigned range is undefined in C++, hence the bounds
            // check before the cast.
            const unsigned int loopEnd = end > 0.0 && end < 4294967295.0 ? static_cast<unsigned int>(end) : 2112u;
            SOUND_CHECK(target->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, loopEnd, FMOD_TIMEUNIT_PCM));
        }
    }
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t handleFlags,
                                                 SampleClip* clip)
{
    CheckIsMainThread("SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance *, UInt32, SampleClip *)");
    if (instance == nullptr)
        return SoundHandle();
    // The clip is set first because IntegrateFMODSound reads its compression format, length and
    // frequency for the loop points.
    instance->m_Clip = clip;
    return IntegrateFMODSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoadingContainer);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                              SoundHandle& handle, uint32_t handleFlags, SampleClip* clip)
{
    CheckIsMainThread("FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, FMOD_CREATESOUNDEXINFO "
                      "*, SoundHandle &, UInt32, SampleClip *)");
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = m_System->createSound(name, mode, exinfo, &sound);
    if (result != FMOD_OK)
    {
        // Released so that after a failure the caller's handle does not go on naming the sound it
        // held before.
        handle.Release();
        return result;
    }
    SoundHandle::Instance* instance = TALVO_NEW(SoundHandle::Instance, kMemAudio)();
    instance->m_Mode = mode;
    instance->m_Clip = clip;
    // Goes into m_Sound directly, with no container, so the state passed below is kLoaded and the
    // destructor releases this pointer.
    instance->m_Sound = sound;
    handle = IntegrateFMODSound(instance, StreamedResource(), handleFlags, -1, SoundHandle::kLoaded);
    return FMOD_OK;
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CheckIsMainThread("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    // A sound can be queued more than once, for example by Dispose and again when its last handle
    // goes. The flag makes the later calls do nothing.
    if (instance == nullptr || instance->m_Disposed)
        return;
    // An instance has a single m_ListLink, so entering this list takes it out of the loading or
    // loaded one.
    m_Disposed.PushFront(instance->m_ListLink);
    instance->m_Disposed = true;
}

void SoundManager::UpdateChannels()
{
    CheckIsMainThread("void SoundManager::UpdateChannels()");
    m_Channels.ForEachOldestFirst([](SoundChannelInstance* channel) { channel->Update(); });
}

bool SoundManager::StartPendingChannel(SoundHandle::Instance& instance, SoundChannelInstance& channel)
{
    FMOD::Channel* fmodChannel = nullptr;
    // On a refusal the channel stays in the pending list, so a later pass tries it again. This
    // holds for a lack of free channels too, where CreateChannel would give up.
    if (PlayPaused(m_System, instance, &fmodChannel) != FMOD_OK)
        return false;
    channel.SetFMODChannel(fmodChannel);
    channel.ApplyBufferedParameters();
    channel.UpdateVolume();
    channel.UpdatePauseState();
    // If it stayed linked, the next Update would play the same instance again on a second kit
    // channel.
    channel.m_PendingLink.Unlink();
    return true;
}

// Works through loading, loaded and disposed sounds in that order, so a sound queued in the first
// pass can be deleted in the last pass of the same call.
void SoundManager::Update()
{
    CheckIsMainThread("void SoundManager::Update()");
    UpdateChannels();
    int32_t polled = 0;
    m_Loading.ForEachOldestFirst([&](SoundHandle::Instance* instance) {
        ++polled;
        ++instance->m_PollCount;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kFailed)
        {
            // The disposed pass below deletes the sound together with the channels that waited for
            // it, and their destructors tell the owning sources.
            DisposeSound(instance);
            return;
        }
        if (instance->m_LoadState != SoundHandle::kLoaded)
            return;
        bool anyPending = false;
        bool allStopped = true;
        instance->m_PendingChannels.ForEachOldestFirst([&](SoundChannelInstance* channel) {
            anyPending = true;
            // Stopped while waiting: it leaves the pending list but remains in the sound's
            // m_Channels, which deletes it along with the sound.
            if (channel->m_Stopped)
            {
                channel->m_PendingLink.Unlink();
                return;
            }
            allStopped = false;
            StartPendingChannel(*instance, *channel);
        });
        // If two channels waited and both were stopped, nobody wants the sound any more and it is
        // disposed of. If one of them was not stopped, or none had waited, it moves to the loaded
        // list.
        if (anyPending && allStopped)
            DisposeSound(instance);
        else
            m_Loaded.PushFront(instance->m_ListLink);
    });
    // Channels deferred on sounds that were loaded already (the kit was not ready, or
    // no channel was free) are tried again each frame rather than left waiting forever.
    m_Loaded.ForEachOldestFirst([&](SoundHandle::Instance* instance) {
        // A sound moved over by the loading pass is visited here as well, so a channel refused
        // there gets a second try in the same Update.
        instance->m_PendingChannels.ForEachOldestFirst([&](SoundChannelInstance* channel) {
            if (channel->m_Stopped)
                channel->m_PendingLink.Unlink();
            else
                StartPendingChannel(*instance, *channel);
        });
    });
    int32_t visited = 0, unfinished = 0;
    m_Disposed.ForEachOldestFirst([&](SoundHandle::Instance* instance) {
        ++visited;
        // Unfinished sounds stay queued until they load or fail: deleting them while the
        // kit still opens them would free what the kit is using.
        if (instance->m_LoadState == SoundHandle::kLoaded || instance->m_LoadState == SoundHandle::kFailed ||
            instance->m_LoadState == SoundHandle::kUnloaded)
            DeleteLabelled(instance, kMemAudio);
        else
        {
            ++unfinished;
            // Polled here because the loading pass no longer sees this sound. Once it has loaded
            // or failed, the next Update deletes it.
            instance->UpdateLoadState();
        }
    });
    m_PolledLoading = polled;
    m_CountLoaded = m_Loaded.Count();
    m_VisitedDisposed = visited;
    m_UnfinishedDisposed = unfinished;
}

// Blocks the main thread until the disposed list is empty. With a pause of 10 ms in each of at
// most 500 rounds, the pauses add up to 5 seconds if a sound never finishes.
void SoundManager::FlushDisposedSounds()
{
    CheckIsMainThread("void SoundManager::FlushDisposedSounds()");
    for (int round = 0; round < kMaxFlushRounds; ++round)
    {
        Update();
        m_System->update();
        if (m_Disposed.IsEmpty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundManager::UnloadClip(SampleClip* clip)
{
    CheckIsMainThread("void SoundManager::UnloadClip(SampleClip *)");
    auto disposeMatching = [clip](SoundHandle::Instance* instance) {
        // Compares resources and not clip pointers, so the extra sounds made for further stream
        // channels match too: they were opened from the same m_Resource.
        if (instance->m_Resource == clip->m_Resource)
            instance->Dispose();
    };
    // Dispose moves the visited sound to the disposed list during the walk. Loading sounds are
    // included, and the flush below polls them until they can be deleted.
    m_Loading.ForEachOldestFirst(disposeMatching);
    m_Loaded.ForEachOldestFirst(disposeMatching);
    FlushDisposedSounds();
    clip->m_ModifiedLink.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    CheckIsMainThread("void SoundManager::RegisterModifiedClip(SampleClip *)");
    // The link is a member of the clip, so a clip must leave this list before it is destroyed.
    // UnloadClip unlinks it.
    m_ModifiedClips.PushFront(clip->m_ModifiedLink);
}
