#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioList.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

// The ear of the 3D mix: feeds the kit's listener its position, velocity and orientation.
class AudioListener : public AudioBehaviour
{
    TALVO_OBJECT_CLASS(AudioListener, AudioBehaviour, 81, false)

public:
    AudioListener(MemoryLabel label, ObjectCreationMode mode);
    ~AudioListener() override;

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // Leaves the audio lists on the main thread: destructors may run on the batch-delete
    // worker.
    void WillDestroyComponent() override;

    void ApplyAttributes();
    // The game object's script filters process the whole mix: each goes to the head of
    // "FX_IgnoreVol", except one a source plays as its main sound.
    void AttachFilterChain();
    void ReleaseFilterDSPs();
    // The "OnDidAddComponent" handler: a script added later joins the chain.
    static void InitializeClass();

    const Matrix4x4f& GetWorldToLocal() const { return m_WorldToLocal; }
    Vector3f GetPosition() const;

    AudioListLink<AudioListener> m_ListenerLink;
    AudioListLink<AudioListener> m_AllListenersLink;

private:
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    int32_t m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocal = Matrix4x4f::identity;
};

// Every live listener, oldest first.
AudioList<AudioListener>& GetAllAudioListeners();
