/*
 * Feeds the kit's listener from a game object's transform and puts that object's script filters on
 * the whole mix. A listener sits in two lists: the global one from construction, and the manager's
 * between AddToManager and RemoveFromManager. The manager then calls Update and FixedUpdate, and
 * the velocity mode decides which of them applies the attributes. The sound system's shutdown
 * calls ReleaseFilterDSPs, and its reset calls AttachFilterChain again for the manager's
 * listeners.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
Vector3f Normalized(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A vector too short to have a direction gives zero instead of a division by almost nothing.
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

AudioList<AudioListener>& GetAllAudioListeners()
{
    // Built on the first call, so the list exists before the first listener's constructor pushes
    // itself into it.
    static AudioList<AudioListener> s_Listeners;
    return s_Listeners;
}

AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_ListenerLink.owner = this;
    m_AllListenersLink.owner = this;
    GetAllAudioListeners().PushFront(m_AllListenersLink);
}

AudioListener::~AudioListener()
{
    // Does nothing when WillDestroyComponent has already unlinked both.
    m_ListenerLink.Unlink();
    m_AllListenersLink.Unlink();
}

namespace
{
constexpr const char* kListenerFile = "Runtime/Audio/AudioListener.cpp";

void ListenerComponentAdded(Object* receiver, int32_t, MessagePayload&)
{
    // The whole chain is attached again, not just the new script: filters already in place are
    // removed and added in component order, so the order stays the same.
    static_cast<AudioListener*>(receiver)->AttachFilterChain();
}
} // namespace

void AudioListener::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &ListenerComponentAdded, 0);
}

void AudioListener::AttachFilterChain()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    // Without the group there is nowhere to attach; ResetSoundSystem comes back here once the
    // groups exist again.
    if (gameObject == nullptr || manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFromClassID(component.GetCachedClassID(), MonoBehaviour::kClassID))
            continue;
        FMOD::DSP* dsp = static_cast<FMOD::DSP*>(static_cast<MonoBehaviour&>(component).GetOrCreateAudioFilter());
        if (dsp == nullptr)
            continue;
        AudioCustomFilter* filter = nullptr;
        if (dsp->getUserData((void**)&filter) != FMOD_OK || filter == nullptr || filter->m_PlayingSource != nullptr)
            continue;
        // The filter records its listener here, and ReleaseFilterDSPs clears that again.
        filter->m_Listener = this;
        // The DSP may still sit in a chain from an earlier call, so it is taken out before it is
        // added.
        ReportFMODResult(dsp->remove(), kListenerFile, __LINE__, "dsp->remove()");
        ReportFMODResult(GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0), kListenerFile, __LINE__,
                         "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component& component = gameObject->GetComponentAtIndex(i);
        if (!IsDerivedFromClassID(component.GetCachedClassID(), MonoBehaviour::kClassID))
            continue;
        // Asks only for a filter that exists: creating DSPs while they are being released would
        // defeat the call.
        void* dsp = static_cast<MonoBehaviour&>(component).GetAudioFilterIfExists();
        AudioCustomFilter* filter = nullptr;
        if (dsp != nullptr && static_cast<FMOD::DSP*>(dsp)->getUserData((void**)&filter) == FMOD_OK && filter != nullptr)
        {
            filter->m_Listener = nullptr;
            filter->Cleanup();
        }
    }
}

Vector3f AudioListener::GetPosition() const
{
    Transform* transform = GetAudioTransform(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void AudioListener::AddToManager()
{
    // Taking the current position first makes the first velocity zero, however far the object
    // moved while it was not registered.
    m_LastPosition = GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddListener(*this);
    AttachFilterChain();
    ApplyAttributes();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
}

void AudioListener::WillDestroyComponent()
{
    Super::WillDestroyComponent();
    m_ListenerLink.Unlink();
    m_AllListenersLink.Unlink();
}

void AudioListener::Update()
{
    // Mode 0 means undecided. Whichever of Update and FixedUpdate runs first settles it, and from
    // then on mode 2 applies here and mode 1 in FixedUpdate, so the position is sampled at one
    // rate.
    if (GameObject* gameObject = GetGameObjectPtr(); m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == 2)
        ApplyAttributes();
}

void AudioListener::FixedUpdate()
{
    if (GameObject* gameObject = GetGameObjectPtr(); m_VelocityUpdateMode == 0 && gameObject != nullptr)
        m_VelocityUpdateMode = GetAutomaticVelocityUpdateMode(*gameObject);
    if (m_VelocityUpdateMode == 1)
        ApplyAttributes();
}

void AudioListener::ApplyAttributes()
{
    Transform* transform = GetAudioTransform(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerPtr();
    // Distance since the last call times the inverse time step: a move of 0.5 units in a 0.02 s
    // step gives 0.5 * 50 = 25 units per second. Without a time manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    const Vector3f up = Normalized(transform->TransformDirection(Vector3f(0, 1, 0)));
    const Vector3f forward = Normalized(transform->TransformDirection(Vector3f(0, 0, 1)));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerAttributes(FMOD_VECTOR{position.x, position.y, position.z},
                                       FMOD_VECTOR{velocity.x, velocity.y, velocity.z}, FMOD_VECTOR{up.x, up.y, up.z},
                                       FMOD_VECTOR{forward.x, forward.y, forward.z});
    // Stored last, because the velocity above needs the previous value.
    m_LastPosition = position;
}
