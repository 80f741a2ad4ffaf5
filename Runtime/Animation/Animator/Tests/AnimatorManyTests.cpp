// Many Animators at once: 200 Animators each blending two clips give bit-equal transforms
// whether their work runs on the job system or on the calling thread, and frames in a
// steady state leave no block behind beyond the job queues' recycling pools. The
// concurrency case is run under ThreadSanitizer too (its name starts with Concurrency).
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Jobs/JobPoolStats.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/BaseAllocator.h"

using namespace animator_test;

namespace
{
constexpr int kAnimatorCount = 200;

class AnimatorManyTest : public AnimatorFixture
{
protected:
    void SetUp() override
    {
        AnimatorFixture::SetUp();
        CreateJobSystem("Animator tests", "Worker Thread", 4);
    }
    void TearDown() override
    {
        SetAnimatorJobsEnabled(true);
        AnimatorFixture::TearDown();
        DestroyJobSystem();
    }

    // 200 Animators over one controller: a 1D blend of a slow and a fast clip over three
    // channels of a child, each Animator at its own blend.
    void Build()
    {
        const GenericBinding position = ChannelBinding("Arm", kBindTransformPosition);
        const GenericBinding rotation = ChannelBinding("Arm", kBindTransformRotation);
        AnimationClip* slow = MakeClip("slow", {Curves(position, {{0, 1, 0.5f}, {0, 2, 1}, {0, 0, 0}}),
                                                Curves(rotation, {{0, 0, 0}, {0, 0.3f, 0}, {0, 0, 0}, {1, 0.95f, 1}})});
        AnimationClip* fast = MakeClip("fast", {Curves(position, {{0, 3, 2}, {1, 0, 1}, {0, 1, 0}}),
                                                Curves(rotation, {{0, 0.2f, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0.98f, 1}})});
        ControllerSpec spec;
        spec.parameters = {Parameter("Blend", pelorin::kValueFloat)};
        spec.states = {BlendState("Move", "Blend", {0, 1}, {0.0f, 1.0f})};
        PelorinController* controller = MakeController(spec, {slow, fast});
        roots.clear();
        arms.clear();
        for (int i = 0; i < kAnimatorCount; ++i)
        {
            GameObject* root = MakeObject("walker");
            arms.push_back(MakeObject("Arm", root));
            roots.push_back(root);
            Animator* animator = AddAnimator(root);
            animator->SetController(controller);
            animator->GetOwnControllerPlayable()->SetFloat(pelorin::NameHash("Blend"), static_cast<float>(i) / kAnimatorCount);
        }
    }

    // Every arm's local position and rotation, as bits.
    std::vector<uint32_t> Snapshot() const
    {
        std::vector<uint32_t> bits;
        for (GameObject* arm : arms)
            AppendLocalBits(*Tr(arm), bits);
        return bits;
    }

    std::vector<uint32_t> Run(bool jobs)
    {
        SetAnimatorJobsEnabled(jobs);
        Build();
        for (int frame = 0; frame < 12; ++frame)
            Frame(0.07f);
        std::vector<uint32_t> snapshot = Snapshot();
        for (GameObject* root : roots)
            DestroyObject(root);
        return snapshot;
    }

    std::vector<GameObject*> roots;
    std::vector<GameObject*> arms;
};

TEST_F(AnimatorManyTest, ConcurrencyTwoHundredAnimatorsGiveBitEqualTransformsOnJobsAndSerially)
{
    const std::vector<uint32_t> onJobs = Run(true);
    const std::vector<uint32_t> serial = Run(false);
    ASSERT_EQ(onJobs.size(), static_cast<size_t>(kAnimatorCount) * 7);
    EXPECT_TRUE(onJobs == serial);
    // The blend really differs between Animators.
    EXPECT_NE(onJobs[0], onJobs[(kAnimatorCount - 1) * 7]);
}

// The labels share one allocator here, with the job queues' recycling pools: each worker
// caches up to 128 groups and job infos before it spills to the shared pool, so the pools
// keep growing for hundreds of frames (about one group a frame from the director's
// for-each). Those blocks are counted apart and taken out; everything else the frames
// allocate must be given back, on jobs and serially.
TEST_F(AnimatorManyTest, SteadyFramesLeaveNoBlockBehind)
{
    constexpr int kFrames = 20;
    for (const bool jobs : {false, true})
    {
        SetAnimatorJobsEnabled(jobs);
        Build();
        for (int frame = 0; frame < 10; ++frame)
        {
            Frame(0.05f);
            GetMemoryManager().FrameMaintenance(false);
        }
        const BaseAllocator& heap = *GetMemoryManager().GetAllocator(kMemAnimation);
        const long before = heap.GetNumberOfAllocations() - static_cast<long>(GetJobPoolBlockCount());
        for (int frame = 0; frame < kFrames; ++frame)
        {
            Frame(0.05f);
            GetMemoryManager().FrameMaintenance(false);
        }
        const long after = heap.GetNumberOfAllocations() - static_cast<long>(GetJobPoolBlockCount());
        EXPECT_EQ(after - before, 0) << (jobs ? "on jobs" : "serially");
        for (GameObject* root : roots)
            DestroyObject(root);
    }
}
} // namespace
