// Humanoid Animators through the director's phases: a human walk clip retargeted onto the
// avatar's hierarchy (the hips follow the clip, foot IK puts the feet on their goals), IK
// passes only for the layers that ask (heard as "OnAnimatorIK" with the layer), target
// matching that a transition on layer 0 cancels, and 100 humanoids giving bit-equal
// transforms on the job system and serially (run under ThreadSanitizer too: its name starts
// with Concurrency).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Animator/Tests/HumanoidFixture.h"
#include "Runtime/Animation/Pelorin/HumanIK.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Jobs/JobSystem.h"

using namespace animator_test;

namespace
{
// Hears "OnAnimatorIK" and keeps the layers it was given.
class IKListener : public Component
{
    TALVO_OBJECT_CLASS(IKListener, Component, 326, false)
public:
    IKListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass() { RegisterMessageHandler(kClassID, kOnAnimatorIK, &Heard, kMessageParameterInt); }
    static void Heard(Object*, int32_t, MessagePayload& payload) { Layers().push_back(payload.GetInt()); }
    // One list for every listener in the process, so its content outlives a single test; SetUp
    // empties it.
    static std::vector<int32_t>& Layers()
    {
        static std::vector<int32_t> layers;
        return layers;
    }
};

void RegisterIKListener()
{
    if (FindClassInfo(IKListener::kClassID) == nullptr)
        RegisterClass<IKListener>();
}

class HumanoidAnimatorTest : public HumanoidFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(IKListener::kClassID, &RegisterIKListener, &IKListener::InitializeClass, nullptr, nullptr);
    }
    void SetUp() override
    {
        HumanoidFixture::SetUp();
        IKListener::Layers().clear();
    }
};

// Compares changes in height instead of heights, so the fixed offset between the clip's body
// height and the hips drops out. The clip lasts one second, so u is both seconds and normalised
// time. At frame 5 the bob is 0.05 against 0.01 at the start, so the hips must have risen by 0.04.
TEST_F(HumanoidAnimatorTest, TheHipsFollowTheClipAndTheFeetSitOnTheirGoals)
{
    GameObject* root = MakeHumanoid("walker");
    Animator* animator = MakeWalker(root, {LayerSpec()}, MakeHumanoidAvatar(), MakeWalk());
    ASSERT_TRUE(animator->IsHumanoid());
    Frame(0.1f);
    const float hipsStart = Node(root, "Hips")->GetPosition().y;
    const float u0 = 0.1f;
    float stride = 0.0f;
    // Stops at u = 0.8, before the looping clip wraps at 1.
    for (int frame = 2; frame <= 8; ++frame)
    {
        Frame(0.1f);
        SCOPED_TRACE(frame);
        const float u = 0.1f * static_cast<float>(frame);
        EXPECT_NEAR(HumanWalkBob(u) - HumanWalkBob(u0), Node(root, "Hips")->GetPosition().y - hipsStart, 2e-3f);
        const pelorin::AvatarMemory& memory = *animator->GetAvatarMemory();
        const Vector3f left = Node(root, "LeftFoot")->GetPosition();
        const Vector3f right = Node(root, "RightFoot")->GetPosition();
        EXPECT_NEAR(memory.m_LeftFootX.t.x, left.x, 5e-3f);
        EXPECT_NEAR(memory.m_LeftFootX.t.y, left.y, 5e-3f);
        EXPECT_NEAR(memory.m_LeftFootX.t.z, left.z, 5e-3f);
        EXPECT_NEAR(memory.m_RightFootX.t.y, right.y, 5e-3f);
        EXPECT_NEAR(memory.m_RightFootX.t.z, right.z, 5e-3f);
        // The clip's foot goals are furthest apart at u = 0.5, z = -0.2 against 0.2, a gap of 0.4.
        // At frames 4 and 6 the gap is 0.24, so the 0.3 checked below is reached at frame 5 alone.
        stride = std::max(stride, std::fabs(left.z - right.z));
    }
    // The feet stepped past each other.
    EXPECT_GT(stride, 0.3f);
    // The Animator did not move (root motion not applied) but its motion was computed.
    EXPECT_EQ(Tr(root)->GetPosition().z, 0.0f);
    // The root's z curve runs from 0 to 1 over one second, hence a speed of 1.
    EXPECT_NEAR(1.0f, animator->GetVelocity().z, 0.05f);
}

// The top layer hears the message although its weight is 0, so the ikPass flag decides and not the
// weight. The middle layer has the same weight without the flag and stays silent; four frames
// therefore give four entries of 2.
TEST_F(HumanoidAnimatorTest, OnlyTheLayerThatAsksForAnIKPassHearsOnAnimatorIK)
{
    GameObject* root = MakeHumanoid("walker");
    AddComponent(*root, IKListener::kClassID, nullptr, nullptr);
    LayerSpec base, middle, top;
    middle.stateMachine = 1;
    middle.weight = 0.0f;
    top.stateMachine = 2;
    top.weight = 0.0f;
    top.ikPass = true;
    MakeWalker(root, {base, middle, top}, MakeHumanoidAvatar(), MakeWalk());
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1f);
    EXPECT_EQ(IKListener::Layers(), (std::vector<int32_t>{2, 2, 2, 2}));
}

// A negative startTime is how the Animator shows that no request is pending; the checks below read
// cancellation from it.
TEST_F(HumanoidAnimatorTest, ATransitionOnLayerZeroCancelsTargetMatching)
{
    GameObject* root = MakeHumanoid("walker");
    ControllerSpec spec;
    spec.parameters = {Parameter("Go", pelorin::kValueTrigger)};
    spec.states = {ClipState("Walk", 0), ClipState("Stroll", 0)};
    // Half a second long, so the transition is still running after the 0.1 step that starts it.
    spec.transitions = {TriggerTransition(0, 1, "Go", 0.5f)};
    Animator* animator = AddAnimator(root);
    animator->SetAvatar(MakeHumanoidAvatar());
    animator->SetController(MakeController(spec, {MakeWalk()}));
    Frame(0.1f);

    AnimatorMatchTarget request;
    request.startTime = 0.9f; // not reached yet: waits
    request.stateHash = static_cast<int32_t>(pelorin::NameHash("Walk"));
    request.endTime = 1.0f;
    animator->SetMatchTarget(request);
    Frame(0.1f);
    EXPECT_EQ(animator->GetMatchTarget().startTime, 0.9f) << "a request for the state that plays stays";
    animator->GetOwnControllerPlayable()->SetTrigger(pelorin::NameHash("Go"));
    Frame(0.1f);
    ASSERT_TRUE(animator->GetOwnControllerPlayable()->IsInTransition(0));
    EXPECT_LT(animator->GetMatchTarget().startTime, 0.0f) << "the transition cancels it";

    // A request for a state that does not play is dropped at once.
    request.stateHash = static_cast<int32_t>(pelorin::NameHash("Run"));
    animator->SetMatchTarget(request);
    Frame(0.1f);
    EXPECT_LT(animator->GetMatchTarget().startTime, 0.0f);
}

// The first step leaves the clip at 0.1, and five more reach the window's end at 0.6. The walk
// alone would carry the body about 0.6 forward, so arriving at 3 is the work of the match.
TEST_F(HumanoidAnimatorTest, TargetMatchingBringsTheBodyToTheTargetByTheEndTime)
{
    GameObject* root = MakeHumanoid("walker");
    Animator* animator = MakeWalker(root, {LayerSpec()}, MakeHumanoidAvatar(), MakeWalk());
    animator->SetApplyRootMotion(true);
    Frame(0.1f);
    AnimatorMatchTarget request;
    request.startTime = 0.0f;
    request.endTime = 0.6f;
    request.stateHash = static_cast<int32_t>(pelorin::NameHash("Walk"));
    request.targetPosition = Vector3f(0.0f, 0.0f, 3.0f);
    // Weights z alone, so the zeros in the target's x and y pull on nothing.
    request.positionWeightMask = Vector3f(0.0f, 0.0f, 1.0f);
    animator->SetMatchTarget(request);
    float z = animator->GetBodyPosition().z;
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame(0.1f);
        EXPECT_GT(animator->GetBodyPosition().z, z) << "the body is pulled forward in steps";
        z = animator->GetBodyPosition().z;
    }
    EXPECT_NEAR(3.0f, animator->GetBodyPosition().z, 0.05f);
    EXPECT_LT(animator->GetMatchTarget().startTime, 0.0f) << "a finished match ends";
}

TEST_F(HumanoidAnimatorTest, TargetMatchingTurnsAGoalToTheTargetInTheGoalsAxes)
{
    // A right-hand target: by the end of the window the hand goal's rotation, seen through the
    // goal's own axes, is the target rotation (not the avatar's rotation).
    GameObject* root = MakeHumanoid("walker");
    Animator* animator = MakeWalker(root, {LayerSpec()}, MakeHumanoidAvatar(), MakeWalk());
    animator->SetApplyRootMotion(true);
    Frame(0.1f);
    // Sine and cosine of 45 degrees, half of the quarter turn, as a quaternion stores half angles.
    const float half = std::sqrt(0.5f);
    const float4 wanted{0.0f, half, 0.0f, half}; // a quarter turn about y
    AnimatorMatchTarget request;
    request.startTime = 0.0f;
    request.endTime = 0.4f;
    request.stateHash = static_cast<int32_t>(pelorin::NameHash("Walk"));
    // No position weight, so the target position has no effect and rotation is tested by itself.
    request.positionWeightMask = Vector3f(0.0f, 0.0f, 0.0f);
    request.targetRotation = Quaternionf(wanted.x, wanted.y, wanted.z, wanted.w);
    request.rotationWeight = 1.0f;
    request.goal = pelorin::human::kRightHandGoal;
    animator->SetMatchTarget(request);
    // Stops at the frame that ends the match, because later frames would walk on from the matched
    // pose. The limit of 40 keeps a match that does not end from hanging the test; the assertion
    // after the loop then fails.
    for (int frame = 0; frame < 40 && animator->GetMatchTarget().startTime >= 0.0f; ++frame)
        Frame(0.1f);
    ASSERT_LT(animator->GetMatchTarget().startTime, 0.0f) << "the match ends with its window";

    const Quaternionf& avatar = Tr(root)->GetRotation();
    const HumanPose& pose = *animator->GetAvatarOutput()->m_HumanPose;
    using namespace pelorin::math;
    // Builds the goal's world rotation: the avatar's rotation, then the goal's rotation within the
    // avatar, then the goal's own axes. Quaternion products do not commute, so the order matters.
    const float4 matched = Normalize4(
        QuatMul(float4{avatar.x, avatar.y, avatar.z, avatar.w},
                QuatMul(pose.m_GoalArray[pelorin::human::kRightHandGoal].m_X.q,
                        pelorin::human::GoalAxisRotation(pelorin::human::kRightHandGoal))));
    // The absolute value is needed as q and -q are the same rotation. The dot product is the
    // cosine of half the angle between the two, so 1e-3 allows about 5 degrees.
    EXPECT_NEAR(1.0f, std::fabs(Dot4(matched, wanted)), 1e-3f);
    const float4 avatarQ{avatar.x, avatar.y, avatar.z, avatar.w};
    EXPECT_LT(std::fabs(Dot4(avatarQ, wanted)), 0.99f) << "the avatar itself is not turned to the target";
}

class HumanoidManyTest : public HumanoidAnimatorTest
{
protected:
    void SetUp() override
    {
        HumanoidAnimatorTest::SetUp();
        CreateJobSystem("Animator tests", "Worker Thread", 4);
    }
    void TearDown() override
    {
        // Run(false) comes last and leaves the switch off, so it is put back for tests that
        // follow.
        SetAnimatorJobsEnabled(true);
        HumanoidAnimatorTest::TearDown();
        DestroyJobSystem();
    }

    // Builds, steps and destroys its own hundred humanoids, so the two runs start from like scenes
    // and differ in the switch alone.
    std::vector<uint32_t> Run(bool jobs)
    {
        SetAnimatorJobsEnabled(jobs);
        Avatar* avatar = MakeHumanoidAvatar();
        AnimationClip* walk = MakeWalk();
        std::vector<GameObject*> roots;
        for (int i = 0; i < 100; ++i)
        {
            GameObject* root = MakeHumanoid("walker");
            Tr(root)->SetPosition(Vector3f(static_cast<float>(i), 0.0f, 0.0f));
            Animator* animator = MakeWalker(root, {LayerSpec()}, avatar, walk);
            // Speeds run from 0.5 to 1.49. After ten steps of 0.07 the slowest clip is at 0.35 and
            // the fastest at about 1.04, past the loop.
            animator->SetSpeed(0.5f + static_cast<float>(i) / 100.0f);
            roots.push_back(root);
        }
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.07f);
        std::vector<uint32_t> bits;
        for (GameObject* root : roots)
            for (const char* bone : {"Hips", "LeftFoot", "RightLowerArm", "Head"})
                AppendLocalBits(*Node(root, bone), bits);
        for (GameObject* root : roots)
            DestroyObject(root);
        return bits;
    }
};

TEST_F(HumanoidManyTest, ConcurrencyHundredHumanoidsGiveBitEqualTransformsOnJobsAndSerially)
{
    const std::vector<uint32_t> onJobs = Run(true);
    const std::vector<uint32_t> serial = Run(false);
    // 100 humanoids, 4 bones and 7 words a bone make 2800, with humanoid i's words starting at i *
    // 28. Checking the size first rules out two empty results that compare equal.
    ASSERT_EQ(onJobs.size(), 100u * 4 * 7);
    EXPECT_TRUE(onJobs == serial);
    // Compares the same word of Hips at speeds 0.5 and 1.49; equal words would mean that the walk
    // had not moved them apart.
    EXPECT_NE(onJobs[0 * 28 + 1], onJobs[99 * 28 + 1]) << "each humanoid at its own speed";
}
} // namespace
