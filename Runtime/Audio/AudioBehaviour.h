#pragma once

#include "Runtime/Objects/Behaviour.h"

// The common base of the audio components that register with the audio manager.
class AudioBehaviour : public Behaviour
{
    TALVO_OBJECT_CLASS(AudioBehaviour, Behaviour, 180, true)

public:
    AudioBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
};

class Transform;
// The component's transform, or null (no game object or no transform).
Transform* GetAudioTransform(const Component& component);

// 1 (velocity follows the fixed step) when the game object or an ancestor carries a
// component of exactly the rigid-body class (54), else 2 (it follows the frame).
int32_t GetAutomaticVelocityUpdateMode(GameObject& gameObject);
