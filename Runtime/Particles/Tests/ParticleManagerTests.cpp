#include <gtest/gtest.h>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Time/TimeManager.h"

using namespace particles_test;

namespace
{
double g_Now = 100.0;
double FakeClock()
{
    return g_Now;
}

// The frame's particle phase over a time manager that follows a fake clock: updates run
// as jobs on the workers and are completed by the end of the phase.
class ParticleManagerTest : public ParticleTest
{
protected:
    void RegisterMoreClasses() override
    {
        ParticleTest::RegisterMoreClasses();
        RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        g_Now = 100.0;
        SetTimeManagerClock(&FakeClock);
        ParticleTest::SetUp();
        time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kTimeManagerManagerSlot, time);
        time->ResetTime(true);
        Frame(0.0, false);
        Frame(1.0 / 30.0, false);
    }
    void TearDown() override
    {
        SetGameManager(kTimeManagerManagerSlot, nullptr);
        ParticleTest::TearDown();
        SetTimeManagerClock(nullptr);
    }
    // One frame: the clock moves on, then the particle phase as the player loop runs it.
    void Frame(double gap, bool particles = true)
    {
        g_Now += gap;
        time->Update();
        if (!particles)
            return;
        ParticleSystemManager::BeginUpdateAll();
        ParticleSystemManager::EndUpdateAll();
    }

    TimeManager* time = nullptr;
};

TEST_F(ParticleManagerTest, ListedSystemsAreUpdatedOnceAFrameUntilStoppedAndEmpty)
{
    ASSERT_GT(time->GetDeltaTime(), 0.0f);
    ParticleSystem* a = NewEmitter(30.0f, 0.5f, 1);
    ParticleSystem* b = NewEmitter(30.0f, 0.5f, 2);
    b->GetCollisionModule().enabled = true; // completed before the update phase returns
    a->Play();
    b->Play();
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 2);
    for (int i = 0; i < 15; ++i)
        Frame(1.0 / 30.0);
    EXPECT_GT(a->GetParticleCount(), 5u);
    EXPECT_GT(b->GetParticleCount(), 5u);
    EXPECT_TRUE(a->GetRenderer()->GetStoredBounds().Contains(a->GetParticles().position[0]));

    a->Stop();
    for (int i = 0; i < 30; ++i)
        Frame(1.0 / 30.0);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(a->GetParticleCount(), 0u);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    EXPECT_TRUE(b->IsPlaying());
}

TEST_F(ParticleManagerTest, APausedFrameStartsNothing)
{
    ParticleSystem* a = NewEmitter(30.0f, 2.0f, 1);
    a->Play();
    Frame(0.1);
    const size_t count = a->GetParticleCount();
    const float systemTime = a->GetState().systemTime;
    time->SetTimeScale(0.0f);
    Frame(0.1);
    EXPECT_EQ(a->GetParticleCount(), count);
    EXPECT_EQ(a->GetState().systemTime, systemTime);
}
} // namespace

namespace
{
// A parent whose particles die after a fifth of a second, each handing five particles to
// a death target through the target's burst at time 0.
class SubEmitterTest : public ParticleManagerTest
{
protected:
    ParticleSystem* MakeDeathPair(ParticleSystem*& target)
    {
        target = NewEmitter(0.0f, 5.0f, 3);
        EmissionModule& burst = target->GetEmissionModule();
        burst.m_BurstCount = 1;
        burst.time[0] = 0.0f;
        burst.cnt[0] = burst.cntmax[0] = 5;
        ParticleSystem* parent = NewEmitter(10.0f, 0.2f, 4);
        parent->GetSubModule().enabled = true;
        parent->GetSubModule().subEmitterDeath1 = PPtr<ParticleSystem>(target->GetInstanceID());
        return parent;
    }
};

TEST_F(SubEmitterTest, DeathTargetsReceiveParticlesWhereParentsDie)
{
    for (bool deferred : {false, true})
    {
        ParticleSystem* target = nullptr;
        ParticleSystem* parent = MakeDeathPair(target);
        parent->Play();
        if (deferred)
        {
            // The frame's phase: the parent runs as a job and its hand-offs wait for the flush.
            for (int i = 0; i < 12; ++i)
                Frame(1.0 / 30.0);
        }
        else
        {
            Step(*parent, 1.0f / 30.0f, 12);
            Step(*target, 0.0f, 1); // merges what was handed over
        }
        const size_t born = parent->GetParticleCount();
        ASSERT_GT(born, 0u);
        // Some parents have died by now, five target particles each.
        EXPECT_GT(target->GetParticleCount(), 0u) << deferred;
        EXPECT_EQ(target->GetParticleCount() % 5, 0u) << deferred;
        EXPECT_TRUE(target->IsPlaying()) << "a receiver plays until its particles died";
        EXPECT_TRUE(target->IsStopping());
        DestroyObject(parent->GetGameObjectPtr());
        DestroyObject(target->GetGameObjectPtr());
    }
}

TEST_F(SubEmitterTest, ATargetThatIsGoneIsSkipped)
{
    ParticleSystem* target = nullptr;
    ParticleSystem* parent = MakeDeathPair(target);
    parent->Play();
    DestroyObject(target->GetGameObjectPtr());
    for (int i = 0; i < 12; ++i)
        Frame(1.0 / 30.0);
    EXPECT_GT(parent->GetParticleCount(), 0u);
}
} // namespace
