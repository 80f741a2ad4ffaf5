// The Animator's recorder: frames kept in a ring of four (the oldest dropped, the first
// record writing a slot the ring already has), found before, between and after their
// times; an unlimited list; the warning without a buffer; and an Animator recorded while it
// plays, then played backwards with speed -1 from its own images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator/AvatarPlayback.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Controller.h"

using namespace animator_test;

namespace
{
pelorin::AvatarMemory MemoryAt(float x)
{
    pelorin::AvatarMemory memory;
    memory.m_AvatarX.t = float4{x, 0, 0, 0};
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = false;
    return memory;
}

TEST(AvatarPlaybackTest, TenFramesIntoARingOfFourKeepTheLastFourAndAreFoundByTime)
{
    AvatarPlayback recorder;
    recorder.Init(4);
    EXPECT_EQ(-1.0f, recorder.CursorTime());
    EXPECT_EQ(-1.0f, recorder.StopTime());
    EXPECT_EQ(nullptr, recorder.FindFrame(0.0f));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(recorder.RecordFrame(MemoryAt(static_cast<float>(i)), nullptr, nullptr, 0.25f, 0));
    EXPECT_EQ(4u, recorder.GetRecordedCount());
    // Frames 6 to 9 remain (times 1.5 to 2.25); the ring has wrapped twice.
    EXPECT_FLOAT_EQ(2.25f, recorder.CursorTime());
    EXPECT_FLOAT_EQ(2.25f, recorder.StopTime());
    const struct
    {
        float time;
        float frame;
    } cases[] = {
        {0.0f, 6.0f},   // before the oldest: the oldest
        {1.6f, 6.0f},   // between: the one before
        {1.75f, 7.0f},  // on a frame's time: that one
        {2.1f, 8.0f},
        {9.0f, 9.0f},   // after the newest: the newest
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        const AvatarPlayback::Frame* frame = recorder.FindFrame(c.time);
        ASSERT_NE(nullptr, frame);
        ASSERT_NE(nullptr, frame->avatar);
        EXPECT_EQ(c.frame, frame->avatar->m_AvatarX.t.x);
        EXPECT_EQ(0.25f, frame->avatar->m_PivotWeight);
        EXPECT_FALSE(frame->avatar->m_FirstEval);
        EXPECT_EQ(frame->time, recorder.CursorTime()) << "the cursor moves to the frame found";
    }
    EXPECT_FLOAT_EQ(2.25f, recorder.StopTime());
}

TEST(AvatarPlaybackTest, AnUnlimitedListAppendsAndNoBufferWarns)
{
    AvatarPlayback unlimited;
    unlimited.Init(0);
    for (int i = 0; i < 6; ++i)
        unlimited.RecordFrame(MemoryAt(static_cast<float>(i)), nullptr, nullptr, 0.5f, 0);
    EXPECT_EQ(6u, unlimited.GetRecordedCount());
    EXPECT_EQ(0, unlimited.GetStartIndex());
    EXPECT_EQ(5, unlimited.GetStopIndex());
    EXPECT_EQ(4.0f, unlimited.FindFrame(2.2f)->avatar->m_AvatarX.t.x) << "the frame of time 2, before 2.5";

    AvatarPlayback none; // no buffer until sized
    LogCapture log;
    EXPECT_FALSE(none.RecordFrame(MemoryAt(1.0f), nullptr, nullptr, 0.5f, 77));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Could not record Animator. Frame allocation has failed.", log.messages()[0].text);
    EXPECT_EQ(kLogTypeWarning, log.messages()[0].type);
    EXPECT_EQ(0u, none.GetRecordedCount());
}

class AvatarPlaybackAnimatorTest : public AnimatorFixture
{
};

TEST_F(AvatarPlaybackAnimatorTest, ARecordedAnimatorPlaysBackwardsWithSpeedMinusOne)
{
    GameObject* root = MakeObject("walker");
    GameObject* arm = MakeObject("Arm", root);
    // The arm's x goes from 0 to 1 over a second.
    AnimationClip* clip = MakeClip("slide", {Curves(ChannelBinding("Arm", kBindTransformPosition), {{0, 1}, {0, 0}, {0, 0}})},
                                   1.0f, false);
    ControllerSpec spec;
    spec.states = {ClipState("Slide", 0)};
    spec.states[0].loop = false;
    Animator* animator = AddAnimator(root);
    animator->SetController(MakeController(spec, {clip}));
    animator->GetRecorder().Init(0);
    animator->SetRecorderMode(kRecorderRecord);
    std::vector<float> recorded;
    for (int frame = 0; frame < 8; ++frame)
    {
        Frame(0.1f);
        recorded.push_back(Tr(arm)->GetLocalPosition().x);
    }
    ASSERT_EQ(8u, animator->GetRecorder().GetRecordedCount());
    EXPECT_GT(recorded.back(), recorded.front());
    ASSERT_NE(nullptr, animator->GetRecorder().GetFrame(0)->controller) << "the controller's memory is recorded";

    // Backwards: each frame restores the recording one step earlier (the frame at or just
    // before the requested time, the evaluation covering what is left).
    animator->SetSpeed(-1.0f);
    ASSERT_TRUE(animator->IsPlayingBack());
    std::vector<float> played;
    float requested = animator->GetRecorder().CursorTime();
    for (int frame = 0; frame < 4; ++frame)
    {
        Frame(0.1f);
        requested -= 0.1f;
        played.push_back(Tr(arm)->GetLocalPosition().x);
        EXPECT_TRUE(animator->GetOwnControllerPlayable()->GetMemory().memory->m_InPlayback);
        EXPECT_NEAR(requested, animator->GetPlaybackTime(), 1e-4f);
        // Recording time t holds the pose of the evaluation after t + 0.1.
        EXPECT_NEAR(recorded[static_cast<size_t>(6 - frame)], played.back(), 1e-3f) << frame;
    }
    for (size_t i = 1; i < played.size(); ++i)
        EXPECT_LT(played[i], played[i - 1]) << i;
    // Nothing more is recorded while playing back.
    EXPECT_EQ(8u, animator->GetRecorder().GetRecordedCount());
}
} // namespace
