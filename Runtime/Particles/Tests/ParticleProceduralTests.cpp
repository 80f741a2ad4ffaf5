/*
 * Checks particles rebuilt in closed form from emission records against stepped systems with the
 * same settings, against the shapes they start on and against figures worked out by hand. Which
 * path a system took is read from its emissionRecords: filled for the closed form, empty for
 * stepping. Emitters are configured first and advanced afterwards, because the records and bounds
 * under test come out of that advance. The fixed time step is state shared through the time
 * manager; SetUp makes it fine, and the test of record ages replaces it with a coarser one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

using namespace particles_test;

namespace
{
// A system simulated in closed form (its emission recorded, its particles made from the
// records) against a step-by-step twin of the same settings. A stretched renderer is
// what keeps the twin stepping: its bounds need the particles' velocities.
class ParticleProceduralTest : public ParticleManagerTest
{
protected:
    void SetUp() override
    {
        ParticleManagerTest::SetUp();
        // Fine fixed steps keep the twin's integration error below the tolerances.
        time->SetFixedDeltaTime(kStep);
    }

    // An emitter straight along +z without a shape, configured, then fast-forwarded by
    // seconds; stepped twins draw stretched billboards.
    ParticleSystem* Simulated(void (*configure)(ParticleSystem&), bool stepped, float seconds = 3.0f)
    {
        // Twenty a second living 1.5 s leaves about 30 particles alive after the default 3 s. Both
        // twins get the same arguments, so their particles can be paired.
        ParticleSystem* system = NewEmitter(20.0f, 1.5f, 11);
        system->GetShapeModule().enabled = false;
        system->GetInitialModule().startSpeed.SetConstant(2.0f);
        // Runs after the defaults above so that a case can override them; the plain case passes
        // null and keeps them.
        if (configure != nullptr)
            configure(*system);
        // Has to be set before Simulate, since the render mode decides whether that run records
        // its emission.
        if (stepped)
            system->GetRenderer()->SetRenderMode(kParticleRenderStretched);
        system->Simulate(true, seconds);
        return system;
    }

    struct Particle
    {
        // Percent of the lifetime, not seconds: a difference of 0.01 at a 1.5 s lifetime is
        // 0.00015 s.
        float age;
        Vector3f position;
        Vector3f velocity;
        float rotation[3];
    };
    // Copies the parallel particle arrays into one list ordered by age, so that equal indices in
    // two systems mean the same particle whatever order each system stores them in. The cast only
    // gives access to GetParticles; nothing is modified.
    static std::vector<Particle> Sorted(const ParticleSystem& system)
    {
        ParticleSystem& s = const_cast<ParticleSystem&>(system);
        const ParticleSystemParticles& p = s.GetParticles();
        std::vector<Particle> out;
        for (size_t i = 0; i < p.Count(); ++i)
        {
            // The compared velocity is the sum of the stored and the animated part. The single
            // rotation array goes in the z slot; x and y stay zero unless the system uses 3D
            // rotation.
            Particle particle{p.agePercent[i], p.position[i], p.velocity[i] + p.animatedVelocity[i], {0, 0, p.rotation[i]}};
            if (p.uses3DRotation)
            {
                particle.rotation[0] = p.rotationX[i];
                particle.rotation[1] = p.rotationY[i];
            }
            out.push_back(particle);
        }
        // Births 0.05 s apart are about 3.3 percent of a 1.5 s lifetime, far more than the 0.01
        // percent tolerance on age, so small errors can't swap neighbours.
        std::sort(out.begin(), out.end(), [](const Particle& a, const Particle& b) { return a.age < b.age; });
        return out;
    }

    static constexpr float kStep = 0.002f;
};

// Fills the value with a four-key curve that swings past the straight line, up by 1 at 0.4 and
// down by 1 at 0.7. From 0 to 3 the keys are 0, 2.5, 0.5 and 3.
void Ramp(MinMaxCurve& value, float from, float to)
{
    value.minMaxState = kMMCCurve;
    value.scalar = 1.0f;
    value.maxCurve = AnimationCurve();
    value.maxCurve.AddKey(AnimationCurve::Key(0.0f, from));
    value.maxCurve.AddKey(AnimationCurve::Key(0.4f, 0.5f * (from + to) + 1.0f));
    value.maxCurve.AddKey(AnimationCurve::Key(0.7f, 0.5f * (from + to) - 1.0f));
    value.maxCurve.AddKey(AnimationCurve::Key(1.0f, to));
    // The polynomials are built from the keys, so this has to follow the last AddKey.
    value.polyReady = value.BuildPolys();
}

TEST_F(ParticleProceduralTest, RebuiltParticlesMatchAStepByStepTwin)
{
    struct Case
    {
        const char* what;
        void (*configure)(ParticleSystem&);
        float tolerance; // of position, velocity and angle
    };
    // Tolerances allow for the stepped twin's error. Constant speed has next to none. Under
    // gravity, a step that updates speed before position would be off by about 0.5 x 9.81 x 0.002
    // x 1.5 = 0.015 at the end of life, within the 0.03 allowed.
    const Case cases[] = {
        {"start speed only", nullptr, 1e-3f},
        {"gravity", [](ParticleSystem& s) { s.GetInitialModule().gravityModifier = 1.0f; }, 0.03f},
        {"velocity over lifetime",
         [](ParticleSystem& s) {
             VelocityModule& v = s.GetVelocityModule();
             v.enabled = true;
             Ramp(v.x, 0.0f, 3.0f); // four keys: the segmented form
             v.y.SetConstant(1.0f);
             v.z.SetConstant(-0.5f);
         },
         0.02f},
        {"force over lifetime",
         [](ParticleSystem& s) {
             ForceModule& f = s.GetForceModule();
             f.enabled = true;
             f.x.SetConstant(1.0f);
             f.y.minMaxState = kMMCCurve; // two keys: the fast form
             f.y.maxCurve = AnimationCurve();
             f.y.maxCurve.AddKey(AnimationCurve::Key(0.0f, -3.0f));
             f.y.maxCurve.AddKey(AnimationCurve::Key(1.0f, 3.0f));
             f.y.polyReady = f.y.BuildPolys();
             f.z.SetConstant(0.0f);
         },
         0.02f},
        {"rotation over lifetime",
         [](ParticleSystem& s) {
             s.GetInitialModule().startRotation.SetConstant(0.3f);
             RotationModule& r = s.GetRotationModule();
             r.enabled = true;
             Ramp(r.curve, 2.0f, -1.0f);
         },
         0.02f},
        {"rotation about three axes",
         [](ParticleSystem& s) {
             s.GetInitialModule().rotation3D = true;
             s.GetInitialModule().startRotationX.SetConstant(0.5f);
             RotationModule& r = s.GetRotationModule();
             r.enabled = true;
             r.separateAxes = true;
             r.x.SetConstant(1.5f);
             Ramp(r.y, 0.0f, 2.0f);
             // With separate axes, this curve is the third one beside x and y, and its angle is
             // compared in the z slot.
             r.curve.SetConstant(-1.0f);
         },
         0.02f},
        {"everything at once",
         [](ParticleSystem& s) {
             // Sets no curves: the three modules run with the values a new emitter gives them, and
             // the case tests them in combination.
             s.GetInitialModule().gravityModifier = 0.5f;
             s.GetVelocityModule().enabled = true;
             s.GetForceModule().enabled = true;
             s.GetRotationModule().enabled = true;
         },
         0.05f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* closed = Simulated(c.configure, false);
        ParticleSystem* stepped = Simulated(c.configure, true);
        // These two checks prove that the twins took different paths; without them the comparison
        // could pass by setting one method against itself.
        EXPECT_FALSE(closed->GetState().emissionRecords.empty()) << c.what << ": not recorded";
        EXPECT_TRUE(stepped->GetState().emissionRecords.empty()) << c.what << ": the twin recorded";
        const std::vector<Particle> a = Sorted(*closed), b = Sorted(*stepped);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter. The minimum count after it keeps the loop from passing on too few particles.
        ASSERT_EQ(a.size(), b.size()) << c.what;
        ASSERT_GT(a.size(), 20u) << c.what;
        const Vector3f lo = closed->GetState().boundsMin, hi = closed->GetState().boundsMax;
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE(std::string(c.what) + ", particle " + std::to_string(i));
            EXPECT_NEAR(a[i].age, b[i].age, 0.01f);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(a[i].position[k], b[i].position[k], c.tolerance);
                EXPECT_NEAR(a[i].velocity[k], b[i].velocity[k], c.tolerance);
                EXPECT_NEAR(a[i].rotation[k], b[i].rotation[k], c.tolerance);
                // The box of the closed form holds every particle without looking at one.
                EXPECT_GE(a[i].position[k], lo[k] - 1e-3f);
                EXPECT_LE(a[i].position[k], hi[k] + 1e-3f);
            }
        }
        for (ParticleSystem* s : {closed, stepped})
        {
            s->Stop();
            s->Clear(false, false);
        }
    }
}

TEST_F(ParticleProceduralTest, ShapesPlaceRebuiltParticlesOnTheShapeAndSendThemAlongItsDirections)
{
    struct Case
    {
        const char* what;
        int32_t type;
        // How far the point a particle started from lies off the shape (0 on it), and how
        // far its direction is from the shape's for that point.
        float (*offShape)(const Vector3f& start, const Vector3f& direction);
    };
    const Case cases[] = {
        {"sphere surface", kShapeSphereSurface,
         [](const Vector3f& start, const Vector3f& direction) {
             // Adds the distance from the radius 2 surface to the gap between the outward and the
             // flight direction. A start at (0, 0, 2) flying along +z gives 0; one at (0, 0, 2.1)
             // gives 0.1.
             return std::fabs(Magnitude(start) - 2.0f) + Magnitude(Normalize(start) - Normalize(direction));
         }},
        {"box", kShapeBoxVolume,
         [](const Vector3f& start, const Vector3f& direction) {
             // The limits are half of the box sides 3, 1 and 2 set below. The 0 in the list makes
             // each point inside count as 0 instead of a negative distance that could hide a wrong
             // direction.
             const float outside = std::max({std::fabs(start.x) - 1.5f, std::fabs(start.y) - 0.5f,
                                             std::fabs(start.z) - 1.0f, 0.0f});
             return outside + Magnitude(Normalize(direction) - Vector3f(0.0f, 0.0f, 1.0f));
         }},
    };
    for (const Case& c : cases)
    {
        // Indexed by the stepped flag: 0 holds the rebuilt count, 1 the stepped one.
        size_t counts[2] = {0, 0};
        for (bool stepped : {false, true})
        {
            ParticleSystem* system = NewEmitter(20.0f, 1.5f, 11);
            ShapeModule& shape = system->GetShapeModule();
            shape.enabled = true;
            shape.type = c.type;
            shape.radius = 2.0f;
            shape.boxX = 3.0f;
            shape.boxY = 1.0f;
            shape.boxZ = 2.0f;
            system->GetInitialModule().startSpeed.SetConstant(1.5f);
            if (stepped)
                system->GetRenderer()->SetRenderMode(kParticleRenderStretched);
            system->Simulate(true, 3.0f);
            const ParticleSystemParticles& p = system->GetParticles();
            counts[stepped] = p.Count();
            const Vector3f lo = system->GetState().boundsMin, hi = system->GetState().boundsMax;
            for (size_t i = 0; i < p.Count(); ++i)
            {
                // Age in seconds: 50 percent with an inverse lifetime of 1/1.5 is 0.5 x 1.5 = 0.75
                // s.
                const float age = p.agePercent[i] * 0.01f / p.invStartLifetime[i];
                EXPECT_NEAR(1.5f, Magnitude(p.velocity[i]), 1e-3f) << c.what;
                // Walks each particle back along its velocity to where it started. This holds only
                // for straight flight at constant speed, so a force or gravity added to this
                // emitter would break it.
                EXPECT_NEAR(0.0f, c.offShape(p.position[i] - p.velocity[i] * age, p.velocity[i]), 0.02f)
                    << c.what << (stepped ? " stepped" : " rebuilt") << " particle " << i;
                if (!stepped)
                    for (int k = 0; k < 3; ++k)
                    {
                        EXPECT_GE(p.position[i][k], lo[k] - 1e-3f) << c.what;
                        EXPECT_LE(p.position[i][k], hi[k] + 1e-3f) << c.what;
                    }
            }
            system->Stop();
            system->Clear(false, false);
        }
        EXPECT_EQ(counts[0], counts[1]) << c.what;
        EXPECT_GT(counts[0], 20u) << c.what;
    }
}

TEST_F(ParticleProceduralTest, TheConditionsThatForbidTheClosedFormKeepASystemStepping)
{
    for (const ProceduralBlocker& blocker : ProceduralBlockers())
    {
        ParticleSystem* system = NewEmitter(20.0f, 1.0f, 5);
        blocker.change(*system);
        // One false answer is enough, as a blocker may act through either query.
        EXPECT_FALSE(system->SupportsProcedural() && system->IsProceduralNow()) << blocker.what;
        system->Simulate(true, 2.0f);
        // The queries only predict the path; the empty records show that the run really stepped.
        EXPECT_TRUE(system->GetState().emissionRecords.empty()) << blocker.what;
        system->Stop();
        system->Clear(false, false);
    }
    // The control: the same emitter without a blocker has to record, so the results above are due
    // to the blockers and not to the emitter.
    ParticleSystem* allowed = NewEmitter(20.0f, 1.0f, 5);
    allowed->Simulate(true, 2.0f);
    EXPECT_TRUE(allowed->IsProceduralNow());
    EXPECT_FALSE(allowed->GetState().emissionRecords.empty());
    EXPECT_GT(allowed->GetParticleCount(), 10u);
}

TEST_F(ParticleProceduralTest, RecordsAgeWithEverySubStepAndGoWhenTheirParticlesHaveDied)
{
    // 64 a second at steps of 1/32 s: two particles a step, one record a step (all exact
    // in binary, so the counts below are too).
    const float step = 0.03125f;
    time->SetFixedDeltaTime(step);
    ParticleSystem* system = NewEmitter(64.0f, 0.5f, 3);
    system->Play();
    system->UpdateImmediate(true, 4.0f * step, true);
    // A reference, not a copy: the checks after the next forty steps read the same array in its
    // later state.
    const dynamic_array<EmissionRecord>& records = system->GetState().emissionRecords;
    ASSERT_EQ(4u, records.size());
    for (size_t r = 0; r < records.size(); ++r)
    {
        // The oldest first: each later sub-step added its length.
        EXPECT_EQ(step * static_cast<float>(records.size() - 1 - r), records[r].age) << r;
        EXPECT_EQ(step * static_cast<float>(r + 1), records[r].emitTime) << r;
        EXPECT_EQ(2, records[r].particleCount) << r;
        EXPECT_EQ(2u, records[r].rateCount) << r;
        // Two particles share a step, so they lie half a step, 1/64 s, apart.
        EXPECT_EQ(0.5f * step, records[r].spacing) << r;
    }
    EXPECT_EQ(8u, system->GetParticleCount());

    // 40 steps later the records older than the lifetime have gone: sixteen are left,
    // and both particles of each are alive.
    for (int i = 0; i < 10; ++i)
        system->UpdateImmediate(true, 4.0f * step, true);
    // The 0.5 s lifetime is sixteen steps. Ages 0 to 15/32 remain; a record reaching 16/32 is
    // gone, as the strict comparison below requires.
    EXPECT_EQ(16u, records.size());
    for (const EmissionRecord& record : records)
        EXPECT_LT(record.age, 0.5f);
    EXPECT_EQ(32u, system->GetParticleCount());
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_LT(system->GetParticles().agePercent[i], 100.0f);

    // The particle limit bounds what is recorded.
    ParticleSystem* limited = NewEmitter(64.0f, 0.5f, 3);
    // Eight steps at two particles each would make 16, so the limit is reached partway through.
    limited->GetInitialModule().maxNumParticles = 7;
    limited->Play();
    limited->UpdateImmediate(true, 8.0f * step, true);
    int64_t recorded = 0;
    for (const EmissionRecord& record : limited->GetState().emissionRecords)
        recorded += record.particleCount;
    EXPECT_EQ(7, recorded);
    EXPECT_EQ(7u, limited->GetParticleCount());
}

TEST_F(ParticleProceduralTest, TheClosedFormBoxCoversWhereParticlesCanGoWithoutLookingAtThem)
{
    ParticleSystem* system = NewEmitter(20.0f, 2.0f, 5);
    system->GetShapeModule().enabled = false;
    InitialModule& initial = system->GetInitialModule();
    initial.startSpeed.SetConstant(3.0f);
    // Zero size keeps the box to the particles' positions, so the expected figures need no margin
    // for their extent.
    initial.startSize.SetConstant(0.0f);
    initial.gravityModifier = 1.0f;
    system->Play();
    // Only 0.02 s of a 2 s lifetime has run, yet the box must already span the whole flight, as it
    // comes from the settings.
    system->UpdateImmediate(true, 0.02f);
    // Along +z at 3 for 2 s, falling by 9.81 for 2 s: whatever is alive now.
    EXPECT_NEAR(0.0f, system->GetState().boundsMin.z, 1e-4f);
    EXPECT_NEAR(6.0f, system->GetState().boundsMax.z, 1e-4f);
    EXPECT_NEAR(-0.5f * 9.81f * 4.0f, system->GetState().boundsMin.y, 1e-3f);
    EXPECT_NEAR(0.0f, system->GetState().boundsMax.y, 1e-4f);
    EXPECT_NEAR(0.0f, system->GetState().boundsMin.x, 1e-4f);

    // A force in world space is turned into the system's space.
    ForceModule& force = system->GetForceModule();
    force.enabled = true;
    force.inWorldSpace = true;
    force.x.SetConstant(1.0f);
    force.y.SetConstant(0.0f);
    force.z.SetConstant(0.0f);
    // Gravity goes off so that the force alone bends the path, and the restart below gives the box
    // the new settings and the turned transform.
    initial.gravityModifier = 0.0f;
    static_cast<Transform*>(system->GetGameObject().GetTransform())->SetLocalEulerAngles(Vector3f(0.0f, 90.0f, 0.0f));
    system->Stop();
    system->Clear(false, false);
    system->Play();
    system->UpdateImmediate(true, 0.02f);
    // World x lies along the system's z after a quarter turn about y: the force moves
    // particles by ½ x 1 x 2² = 2 more along z, and not at all across it.
    const Vector3f lo = system->GetState().boundsMin, hi = system->GetState().boundsMax;
    // The start speed covers 3 x 2 = 6 along z and the force adds 2, which makes 8. Comparing
    // extents leaves out where the box begins.
    EXPECT_NEAR(8.0f, hi.z - lo.z, 1e-3f);
    EXPECT_NEAR(0.0f, hi.x - lo.x, 1e-3f);
    EXPECT_NEAR(0.0f, hi.y - lo.y, 1e-3f);
}
} // namespace
