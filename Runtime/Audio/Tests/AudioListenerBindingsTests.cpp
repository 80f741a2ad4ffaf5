// The listener's attributes reaching the kit, and the script bindings' argument checks.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Time/TimeManager.h"

using namespace audio_test;

TEST_F(AudioTest, TheListenerPassesPositionVelocityAndOrientation)
{
    AudioManager& manager = StartAudio(256);
    GameObject* go = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
    go->Activate();
    AudioListener* listener = go->QueryComponent<AudioListener>();
    Transform* transform = go->QueryComponent<Transform>();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(manager.GetFirstListener(), listener) << "enabling makes it the current listener";
    FMOD_VECTOR position, velocity, forward, up;
    // Turned half a circle about the up axis: forward is -z, up stays +y.
    transform->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    transform->SetPosition(Vector3f(1, 2, 3));
    // Moving the transform is not enough for this check: ApplyAttributes is the step that hands
    // position, orientation and velocity to the kit, so it has to come after both setters.
    listener->ApplyAttributes();
    manager.GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &forward, &up);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.z, 3.0f);
    // The angle is a rounded pi, so the turned axes are compared with a tolerance, while the
    // position is passed through and compared exactly.
    EXPECT_NEAR(forward.z, -1.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_EQ(velocity.x, 0.0f) << "no time manager: no velocity";
    listener->SetEnabled(false);
    EXPECT_EQ(manager.GetFirstListener(), nullptr) << "disabling leaves the list";
    DestroyObjectImmediate(go, true);
}

TEST_F(AudioTest, TheVelocityOfAMovingListenerFollowsTheFrameTime)
{
    TimeManager* time = NewObject<TimeManager>();
    SetGameManager(kTimeManagerManagerSlot, time);
    AudioManager& manager = StartAudio(256);
    GameObject* go = CreateGameObject("ear", "Transform", "AudioListener", nullptr);
    AudioListener* listener = go->QueryComponent<AudioListener>();
    // The frame time is not advanced in this test, so the inverse read here is still the one
    // ApplyAttributes multiplies by: (1 - 0) * inverse.
    const float inverse = time->GetInvDeltaTime();
    go->QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 0));
    listener->ApplyAttributes();
    FMOD_VECTOR velocity;
    manager.GetFMODSystem()->get3DListenerAttributes(0, nullptr, &velocity, nullptr, nullptr);
    EXPECT_FLOAT_EQ(velocity.x, inverse) << "one unit in one frame";
    // The call before this one also stored the new position as the last one, so a second call
    // without a move gives a difference of 0.
    listener->ApplyAttributes();
    manager.GetFMODSystem()->get3DListenerAttributes(0, nullptr, &velocity, nullptr, nullptr);
    EXPECT_EQ(velocity.x, 0.0f) << "standing still";
    DestroyObjectImmediate(go, true);
    // The slot is emptied before the object is destroyed, so that no lookup through it can find a
    // dead time manager.
    SetGameManager(kTimeManagerManagerSlot, nullptr);
    DestroyObject(time);
    SetDelayedCallClock(nullptr);
}

TEST_F(AudioTest, BindingsRefuseBadPitchAndNullClipsWithoutRaising)
{
    LogCapture log;
    AudioSource_CUSTOM_set_pitch(nullptr, std::nanf(""));
    AudioSource_CUSTOM_set_pitch(nullptr, INFINITY);
    AudioSource_CUSTOM_PlayOneShot(nullptr, nullptr, 1.0f);
    const std::vector<LogCapture::Message> messages = log.messages();
    // Three calls give two messages: the null clip is dropped silently. The pitch value is tested
    // before the null source matters, so both bad pitches are reported.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Attempt to set pitch to NaN value from script ignored!");
    EXPECT_EQ(messages[1].text, "Attempt to set pitch to infinite value from script ignored!");
}
