/*
 * Checks the numeric side of a particle system: curves and gradients, random streams, particle
 * storage, emission counts, and the modules that place, slow, animate and push particles. Most
 * tests fill a module or value by hand, run one call and compare the result with a number worked
 * out on paper. Curve values can be evaluated through prepared polynomials or straight from the
 * keys, chosen by the polyReady flag, which the tests set themselves from what BuildPolys returns.
 * Integral forms are built from a curve first and then integrated in place, so copies are taken
 * before integrating. The reference for them is a fine numeric sum of the value itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    for (const Keyframe& key : keys)
        curve.AddKey(key);
    return curve;
}

TEST(MinMaxCurveTest, DefaultIsOneOnEveryPath)
{
    MinMaxCurve value;
    EXPECT_FALSE(value.polyReady);
    EXPECT_FLOAT_EQ(value.Evaluate(0.3f, 0.7f), 1.0f);
    // BuildPolys reports whether the curves fit the polynomial form. The flag that lets Evaluate
    // use that form is a separate field, raised here by the caller.
    EXPECT_TRUE(value.BuildPolys());
    value.polyReady = true;
    value.minMaxState = kMMCCurve;
    EXPECT_FLOAT_EQ(value.Evaluate(0.3f, 0.7f), 1.0f);
    EXPECT_FLOAT_EQ(value.maxPoly.Evaluate(0.9f), 1.0f);
}

TEST(MinMaxCurveTest, CurveFastFormsMatchTheCurve)
{
    MinMaxCurve value;
    value.minMaxState = kMMCCurve;
    value.scalar = 3.0f;
    value.maxCurve = Curve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 2.0f)});
    value.polyReady = value.BuildPolys();
    ASSERT_TRUE(value.polyReady);
    // Two keys at 0 and 1 need a single piece, so the split sits at the end of the range.
    EXPECT_FLOAT_EQ(value.maxPoly.split, 1.0f);
    // Halfway between the key values 0 and 2 the curve gives 1, and the scalar 3 makes it 3.
    EXPECT_NEAR(value.Evaluate(0.5f, 0.0f), 3.0f, 1e-5f);

    // Three keys: the split sits on the middle key, the second piece starts there.
    value.maxCurve = Curve({Keyframe(0.0f, 0.0f), Keyframe(0.3f, 1.0f), Keyframe(1.0f, 0.0f)});
    value.polyReady = value.BuildPolys();
    ASSERT_TRUE(value.polyReady);
    EXPECT_FLOAT_EQ(value.maxPoly.split, 0.3f);
    for (float t : {0.1f, 0.3f, 0.31f, 0.8f})
        EXPECT_NEAR(value.Evaluate(t, 0.5f), value.maxCurve.EvaluateUncached(t) * 3.0f, 1e-4f) << t;
}

TEST(MinMaxCurveTest, CurvesThatDoNotFitTakeTheSlowPathWithTheSameValues)
{
    // The polynomial form has room for two pieces that span 0 to 1. The first curve has four keys
    // and so three pieces; the second starts at 0.01 instead of 0.
    const AnimationCurve cases[] = {
        Curve({Keyframe(0.0f, 0.0f), Keyframe(0.2f, 1.0f), Keyframe(0.6f, 0.5f), Keyframe(1.0f, 2.0f)}),
        Curve({Keyframe(0.01f, 1.0f), Keyframe(1.0f, 2.0f)}),
    };
    for (const AnimationCurve& curve : cases)
    {
        MinMaxCurve value;
        value.minMaxState = kMMCTwoCurves;
        value.scalar = 2.0f;
        value.maxCurve = curve;
        // With the same curve on both sides the random blend of 0.25 cannot change the result, so
        // the curve itself serves as the expected value.
        value.minCurve = curve;
        value.polyReady = value.BuildPolys();
        EXPECT_FALSE(value.polyReady);
        EXPECT_NEAR(value.Evaluate(0.5f, 0.25f), curve.EvaluateUncached(0.5f) * 2.0f, 1e-5f);
    }
}

TEST(MinMaxCurveTest, TwoConstantsLerpTheFirstKeys)
{
    MinMaxCurve value;
    value.minMaxState = kMMCTwoConstants;
    value.scalar = 0.5f;
    MakeConstantCurve(value.minCurve, value.minPoly, 2.0f);
    MakeConstantCurve(value.maxCurve, value.maxPoly, 6.0f);
    // The blend is 2 + (6 - 2) x 0.25 = 3, and the scalar 0.5 brings it to 1.5. The time 0.9 plays
    // no part for constants.
    EXPECT_FLOAT_EQ(value.Evaluate(0.9f, 0.25f), 1.5f);
    const auto range = value.FindMinMax();
    EXPECT_FLOAT_EQ(range.first, 1.0f);
    EXPECT_FLOAT_EQ(range.second, 3.0f);
}

TEST(MinMaxCurveTest, NegativeScalarReversesTheRange)
{
    MinMaxCurve value;
    value.minMaxState = kMMCCurve;
    value.maxCurve = Curve({Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f)});
    value.scalar = -2.0f;
    const auto range = value.FindMinMax();
    // The curve runs from 0 to 1, so scaling by -2 gives 0 and -2 in that order. The pair is not
    // sorted again, so a reader of FindMinMax must not take the first value as the smaller one
    // when the scalar is negative.
    EXPECT_GT(range.first, range.second);
}

TEST(MinMaxGradientTest, ColoursAndBytes)
{
    MinMaxGradient gradient;
    gradient.minMaxState = kMMGTwoColors;
    gradient.minColor = ColorRGBA32(0, 0, 0, 0);
    gradient.maxColor = ColorRGBA32(255, 255, 255, 255);
    // The blend factor is a byte: 255 x 128 / 256 = 127.5, cut down to 127. A rounding blend or a
    // division by 255 would give 128 and fail here.
    const ColorRGBA32 mid = gradient.Evaluate(128, 0.0f);
    EXPECT_EQ(mid, ColorRGBA32(127, 127, 127, 127));

    const ColorRGBA32 c(200, 100, 50, 255);
    // White must leave a colour exactly as it was. A plain 200 x 255 / 256 would already lose a
    // step and give 199.
    EXPECT_EQ(MultiplyColor32(c, ColorRGBA32(255, 255, 255, 255)), c);
    EXPECT_EQ(MultiplyColor32(c, ColorRGBA32(0, 0, 0, 0)), ColorRGBA32(0, 0, 0, 0));

    // A gradient from red to blue, halfway.
    gradient.minMaxState = kMMGGradient;
    gradient.maxGradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient.maxGradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 255);
    const ColorRGBA32 half = gradient.Evaluate(0, 0.5f);
    EXPECT_NEAR(half.r, 128, 1);
    EXPECT_NEAR(half.b, 127, 1);
    // Both keys are opaque, so blending must not lose a step of alpha on the way, while red and
    // blue may be off by one.
    EXPECT_EQ(half.a, 255);
}

TEST(ParticleRandomTest, StreamsAndSeeds)
{
    // These exact words pin the seeding. Seed 0 must still give some non-zero words, because a
    // xorshift generator whose state is all zero stays at zero.
    XorshiftRandom zero = particles::StreamGenerator(0, 0);
    EXPECT_EQ(zero.x, 0u);
    EXPECT_EQ(zero.y, 1u);
    EXPECT_EQ(zero.z, 1812433254u);
    EXPECT_EQ(zero.w, 1900727103u);
    // A draw with its low 23 bits set maps to exactly 1, so the range of random floats includes
    // its upper end.
    EXPECT_EQ(particles::FloatOfDraw(0x7FFFFFu), 1.0f);
    // A stream value depends on the seed and the stream alone, so asking again for the same
    // particle gives the same number without storing it.
    EXPECT_EQ(particles::StreamFloat(1234, particles::kColorStream),
              particles::StreamFloat(1234, particles::kColorStream));
    // Seeds come from a shared counter that moves on by one per call. Another draw between these
    // two calls would break the comparison.
    const uint32_t a = particles::NextRandomSeed();
    EXPECT_EQ(particles::NextRandomSeed(), a + 1);
    float scale, offset;
    // The pair maps a value v to v x scale + offset. For 2 to 4 that is scale 1 / (4 - 2) = 0.5
    // and offset -2 x 0.5 = -1, so 2 lands on 0 and 4 on 1.
    particles::RangeToScaleOffset(2.0f, 4.0f, scale, offset);
    EXPECT_FLOAT_EQ(scale, 0.5f);
    EXPECT_FLOAT_EQ(offset, -1.0f);
}

// Fills n particles with known values. The x position equals the index, which lets the storage
// tests tell which particle ended up in which slot.
void MakeParticles(ParticleSystemParticles& p, size_t n)
{
    p.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        p.position[i] = Vector3f(float(i), 0, 0);
        p.velocity[i] = p.animatedVelocity[i] = Vector3f(0, 0, 0);
        p.rotation[i] = p.size[i] = p.agePercent[i] = p.invStartLifetime[i] = 0.0f;
        p.color[i] = ColorRGBA32(1, 2, 3, 4);
        p.randomSeed[i] = static_cast<uint32_t>(i);
    }
}

TEST(ParticleStorageTest, KillCopiesTheLastParticleOver)
{
    ParticleSystemParticles p;
    MakeParticles(p, 3);
    size_t count = 3;
    // Removal copies the last live particle into the freed slot and lowers the count passed by
    // reference. Here x = 2 moves to slot 0, so order is not kept, and a loop that kills has to
    // look at the same index again.
    p.Kill(0, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(p.position[0].x, 2.0f);
    p.Kill(1, count); // the last one onto itself
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(p.position[0].x, 2.0f);
}

TEST(ParticleStorageTest, OptionalArraysStartAtTheirRestValues)
{
    ParticleSystemParticles p;
    MakeParticles(p, 2);
    p.Enable3DRotation();
    // Switching an optional array on sizes it to the particles that already exist, so it can be
    // indexed at once.
    EXPECT_EQ(p.rotationX.size(), 2u);
    EXPECT_EQ(p.rotationY[1], 0.0f);
    p.EnableAxisOfRotation();
    EXPECT_EQ(p.axisOfRotation[0], Vector3f(0, 1, 0));
    p.EnableRotationalSpeed();
    EXPECT_EQ(p.rotationalSpeedX.size(), 2u);
    // Once enabled, optional arrays must follow later size changes, or they would be indexed past
    // their end.
    p.Resize(5);
    EXPECT_EQ(p.rotationalSpeedY.size(), 5u);

    p.SetNumEmitAccumulators(2);
    p.emitAccumulator[1][0] = 3.0f;
    // Shrinking drops the second accumulator with its 3, and growing again must start it from
    // zero. A stale remainder would otherwise emit particles for a new user of that slot.
    p.SetNumEmitAccumulators(1);
    p.SetNumEmitAccumulators(2);
    EXPECT_EQ(p.emitAccumulator[1][0], 0.0f);
}

TEST(ParticleStorageTest, AppendFromEmptyChangesNothing)
{
    ParticleSystemParticles p;
    MakeParticles(p, 2);
    ParticleSystemParticles empty;
    // The second argument is the index where the copied particles begin. An empty source must
    // leave the count at 2.
    p.AppendFrom(empty, 2, false, false);
    EXPECT_EQ(p.Count(), 2u);
    ParticleSystemParticles more;
    MakeParticles(more, 1);
    // Room for the new particle is made before the append, which then writes the single source
    // particle, with x = 0, to index 2.
    p.Resize(3);
    p.AppendFrom(more, 2, false, false);
    EXPECT_EQ(p.position[2].x, 0.0f);
}

// Emission counts --------------------------------------------------------------------------

struct EmissionFixture
{
    EmissionModule module;
    // The record carries the fraction of a particle left over between steps, and the generator
    // advances too, so successive Count calls on one fixture form a continuous run. A test that
    // needs a fresh start makes a new fixture.
    EmissionRecordState record;
    XorshiftRandom random = DefaultModuleRandom();
    // Runs one step from time from to time to and returns the number of particles to emit. A value
    // of to below from means the system wrapped round its duration in this step.
    int32_t Count(float from, float to, float dt, float duration = 5.0f, Vector3f velocity = Vector3f(0, 0, 0))
    {
        int32_t rate = 0;
        return EmissionModule::ComputeEmission(record, rate, random, module, velocity, from, to, dt, duration);
    }
};

TEST(EmissionModuleTest, RateAccumulatesBelowOneParticlePerStep)
{
    EmissionFixture e;
    e.module.rate.SetConstant(10.0f);
    std::vector<int32_t> counts;
    float t = 0.0f;
    for (int i = 0; i < 8; ++i, t += 0.025f)
        counts.push_back(e.Count(t, t + 0.025f, 0.025f));
    // Ten particles a second over 0.025 s is a quarter of a particle per step, so the remainder
    // reaches a whole one on the fourth and eighth steps.
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0, 1}));
    // The interval is measured in particles of this step: 1 / 0.25 = 4.
    EXPECT_NEAR(e.record.emitInterval, 4.0f, 1e-4f);
}

TEST(EmissionModuleTest, BurstsFireOncePerCycleIncludingAtTheWrap)
{
    EmissionFixture e;
    e.module.rate.SetConstant(0.0f);
    e.module.m_BurstCount = 2;
    e.module.time[0] = 0.0f;
    // Equal minimum and maximum make the burst size fixed, so the sums below are exact.
    e.module.cnt[0] = e.module.cntmax[0] = 5;
    e.module.time[1] = 5.0f; // exactly the duration: only in the step that wraps
    e.module.cnt[1] = e.module.cntmax[1] = 3;
    EXPECT_EQ(e.Count(0.0f, 0.1f, 0.1f), 5);
    // The end of a step is exclusive: a step that stops at 5.0 does not yet fire the burst at 5.0.
    // If it did, the following wrap would fire it twice.
    EXPECT_EQ(e.Count(4.8f, 5.0f, 0.2f), 0);
    // This step wraps, so it covers 4.9 to 5.0 and then 0.0 to 0.1. It fires the 3 at the end and
    // the 5 at the start of the next cycle, 8 together.
    EXPECT_EQ(e.Count(4.9f, 0.1f, 0.2f), 8);
}

TEST(EmissionModuleTest, RandomBurstCountsStayBelowTheMaximum)
{
    EmissionFixture e;
    e.module.rate.SetConstant(0.0f);
    e.module.m_BurstCount = 1;
    e.module.cnt[0] = 2;
    e.module.cntmax[0] = 5;
    for (int i = 0; i < 200; ++i)
    {
        // The same time span is replayed while the generator moves on, so the burst fires again
        // with a new random size. With 2 and 5 the sizes are 2, 3 or 4, as the maximum is
        // exclusive.
        const int32_t n = e.Count(0.0f, 0.1f, 0.1f);
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 4);
    }
}

TEST(EmissionModuleTest, DistanceModeAtRestEmitsNothing)
{
    EmissionFixture e;
    // In this mode the rate counts particles per unit travelled instead of per second.
    e.module.m_Type = 1;
    e.module.rate.SetConstant(100.0f);
    e.module.m_BurstCount = 1;
    EXPECT_EQ(e.Count(0.0f, 0.1f, 0.1f), 0);
    // At rest nothing is travelled, so the interval falls back to 1 instead of dividing by zero.
    EXPECT_FLOAT_EQ(e.record.emitInterval, 1.0f);
    // A speed of 20 for 0.1 s covers 2 units, and 100 particles per unit make 200.
    EXPECT_EQ(e.Count(0.1f, 0.2f, 0.1f, 5.0f, Vector3f(0, 0, 20)), 200);
}

// Shapes ---------------------------------------------------------------------------------

TEST(ShapeModuleTest, ShapesPlaceParticlesWhereTheyBelong)
{
    struct Case
    {
        int32_t type;
        float radius;
        float boxZ;
        // Tells whether a placed particle obeys the rule of its shape. The lambdas below capture
        // nothing, which is what lets them convert to this plain function pointer.
        bool (*inside)(const Vector3f& p, const Vector3f& v);
    };
    const Case cases[] = {
        {kShapeLine, 2.0f, 1.0f,
         [](const Vector3f& p, const Vector3f& v)
         { return std::fabs(p.x) <= 2.0001f && p.y == 0.0f && p.z == 0.0f && v.y > 0.0f && v.x == 0.0f; }},
        {kShapeBoxVolume, 1.0f, 0.0f,
         [](const Vector3f& p, const Vector3f& v) { return p.z == 0.0f && v.z > 0.0f && v.x == 0.0f; }},
        {kShapeSphereSurface, 3.0f, 1.0f,
         [](const Vector3f& p, const Vector3f&) { return std::fabs(Magnitude(p) - 3.0f) < 1e-3f; }},
        {kShapeHemisphereVolume, 1.0f, 1.0f,
         [](const Vector3f& p, const Vector3f&) { return p.z >= 0.0f && Magnitude(p) <= 1.0001f; }},
        {kShapeConeBase, 1.0f, 1.0f, [](const Vector3f& p, const Vector3f& v) { return p.z == 0.0f && v.z > 0.0f; }},
    };
    ParticleSystemMainSettings settings;
    ParticleSystemRuntimeState state;
    for (const Case& c : cases)
    {
        ShapeModule shape;
        shape.type = c.type;
        shape.radius = c.radius;
        shape.boxZ = c.boxZ;
        ParticleSystemParticles p;
        MakeParticles(p, 64);
        // Particles start at the origin with unit speed along +Z, so whatever position and
        // direction is seen afterwards was set by Start. The line shape, for example, must turn
        // that speed to +Y.
        for (size_t i = 0; i < p.Count(); ++i)
        {
            p.position[i] = Vector3f(0, 0, 0);
            p.velocity[i] = Vector3f(0, 0, 1);
        }
        shape.Start(settings, state, p, Matrix4x4f::identity, 0, false);
        for (size_t i = 0; i < p.Count(); ++i)
            EXPECT_TRUE(c.inside(p.position[i], p.velocity[i])) << "shape " << c.type << " particle " << i;
    }
}

TEST(ShapeModuleTest, ConsistencyClampsStoredValues)
{
    ShapeModule shape;
    shape.radius = 0.0f;
    shape.angle = 120.0f;
    shape.type = 20;
    shape.CheckConsistency();
    // A radius of 0 is raised to a small positive value, an angle of 120 is cut to 90 degrees and
    // a type beyond the last one falls back to the highest accepted.
    EXPECT_FLOAT_EQ(shape.radius, 0.01f);
    EXPECT_FLOAT_EQ(shape.angle, 90.0f);
    EXPECT_EQ(shape.type, 14);
}
} // namespace

namespace
{
TEST(ClampVelocityModuleTest, DampingRemovesTheExcessByTheStepLength)
{
    struct Case
    {
        float dampen, dt, expected;
    };
    // Speed 10 over a limit of 2: the excess 8 shrinks by (1 - dampen)^(30 dt).
    const Case cases[] = {
        {1.0f, 0.01f, 2.0f}, {0.0f, 0.1f, 10.0f}, {0.5f, 1.0f / 30.0f, 6.0f}, {0.5f, 1.0f / 15.0f, 4.0f}};
    ParticleSystemMainSettings settings;
    ParticleSystemRuntimeState state;
    for (const Case& c : cases)
    {
        ClampVelocityModule clamp;
        clamp.magnitude.SetConstant(2.0f);
        clamp.dampen = c.dampen;
        ParticleSystemParticles p;
        MakeParticles(p, 1);
        p.velocity[0] = Vector3f(0, 10, 0);
        clamp.Update(settings, state, p, 0, 1, c.dt);
        EXPECT_NEAR(p.velocity[0].y, c.expected, 1e-3f) << c.dampen << " " << c.dt;
    }
}
} // namespace

namespace
{
TEST(UVModuleTest, SheetPositionsStayInTheirRow)
{
    UVModule uv;
    uv.tilesX = 4;
    uv.tilesY = 2;
    uv.frameOverTime.minMaxState = kMMCCurve;
    MakeConstantCurve(uv.frameOverTime.maxCurve, uv.frameOverTime.maxPoly, 1.0f);
    uv.frameOverTime.maxCurve.GetKeys()[0].value = 0.0f; // a ramp from 0 to 1 over the life
    // The key was changed in place and not through AddKey, so a segment cached earlier has to be
    // dropped by hand.
    uv.frameOverTime.maxCurve.InvalidateCache();
    uv.animationType = 1;
    uv.randomRow = false;
    uv.rowIndex = 1;
    uv.CheckConsistency();
    ParticleSystemParticles p;
    MakeParticles(p, 3);
    p.agePercent[0] = 0.0f;
    // Age runs from 0 to 100, not from 0 to 1.
    p.agePercent[1] = 50.0f;
    p.agePercent[2] = 99.0f;
    float sheet[3];
    uv.Update(p, sheet, 0, 3);
    // Row 1 of 2 is the second half of the sheet.
    EXPECT_NEAR(sheet[0], 0.5f, 1e-4f);
    // The position is (row + frame) / rows: (1 + 0.5) / 2 = 0.75 at half the life. Near the end of
    // life it must stay below 1, since 1 would already lie past the last row.
    EXPECT_NEAR(sheet[1], 0.75f, 1e-3f);
    EXPECT_LT(sheet[2], 1.0f);
    EXPECT_GT(sheet[2], 0.98f);

    uv.cycles = 2.7f;
    uv.animationType = 5;
    uv.rowIndex = 9;
    uv.CheckConsistency();
    // Cycles are cut to a whole number, 2.7 becoming 2, and the row index is held to the last of
    // the two rows.
    EXPECT_FLOAT_EQ(uv.cycles, 2.0f);
    EXPECT_EQ(uv.animationType, 1);
    EXPECT_EQ(uv.rowIndex, 1);
}
} // namespace

namespace
{
TEST(ExternalForcesModuleTest, WindsPushAndPull)
{
    ParticleSystemMainSettings settings;
    settings.moveWithTransform = false;
    ParticleSystemRuntimeState state;
    // The bounds and the list of wind zones are filled by hand because Update reads both from the
    // state.
    state.boundsMin = Vector3f(-1, -1, -1);
    state.boundsMax = Vector3f(1, 1, 1);
    WindZoneRecord directional;
    directional.direction = Vector3f(0, 0, 1);
    directional.mode = 0;
    directional.strength = 2.0f;
    WindZoneRecord sphere;
    sphere.position = Vector3f(4, 0, 0);
    sphere.mode = 1;
    sphere.radius = 8.0f;
    sphere.strength = 1.0f;
    WindZoneRecord farAway = sphere;
    // With radius 8 this zone reaches down to x = 92, far from a box that ends at x = 1.
    farAway.position = Vector3f(100, 0, 0);
    state.windZoneCache.push_back(directional);
    state.windZoneCache.push_back(sphere);
    state.windZoneCache.push_back(farAway);
    ExternalForcesModule wind;
    wind.multiplier = 0.5f;
    ParticleSystemParticles p;
    MakeParticles(p, 1);
    // The particle lies 4 units from the centre of the sphere, half its radius, which is where the
    // factor 1 - 0.25 = 0.75 comes from.
    p.position[0] = Vector3f(0, 0, 0);
    wind.Update(settings, state, p, 0, 1, 0.5f);
    // Directional: 2 x 0.5 x 0.5 along +Z. Spherical: towards the centre, (1 - (4/8)^2) of
    // its 0.5 strength over half a second. The distant sphere misses the particles' box.
    EXPECT_NEAR(p.velocity[0].z, 0.5f, 1e-5f);
    EXPECT_NEAR(p.velocity[0].x, 0.5f * 0.75f * 0.5f, 1e-5f);
    EXPECT_NEAR(p.velocity[0].y, 0.0f, 1e-6f);
}
} // namespace

namespace
{
TEST(EmissionModuleTest, RatesThatAreNotNumbersEmitNothing)
{
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EmissionFixture e;
        e.module.rate.minMaxState = kMMCConstant;
        e.module.rate.scalar = rate;
        EXPECT_EQ(e.Count(0.0f, 0.1f, 0.1f), 0) << rate;
        // The second step shows that the bad rate left nothing behind in the record: a NaN
        // remainder would stay NaN through later sums.
        EXPECT_EQ(e.Count(0.1f, 0.2f, 0.1f), 0) << rate;
    }
}
} // namespace

namespace
{
// The integral forms against a fine numeric sum of the value itself.
struct IntegralReference
{
    std::vector<double> once;  // integral from 0 at i / kSteps
    std::vector<double> twice; // double integral
    // The sample times used by the tests, such as 0.05 or 0.31, fall on a step, so reading the
    // sums needs no interpolation.
    static constexpr int kSteps = 20000;

    template <class F>
    explicit IntegralReference(F value)
    {
        once.assign(kSteps + 1, 0.0);
        twice.assign(kSteps + 1, 0.0);
        const double h = 1.0 / kSteps;
        for (int i = 1; i <= kSteps; ++i)
        {
            // Trapezoid rule. The sum runs in double so that 20000 small additions do not build up
            // a visible error.
            once[i] = once[i - 1] + 0.5 * h * (value((i - 1) * h) + value(i * h));
            // Integrates the running sum, so once[i] must be ready before this line.
            twice[i] = twice[i - 1] + 0.5 * h * (once[i - 1] + once[i]);
        }
    }
    // The time must lie in 0 to 1, as the index is not checked. Rounding matters because t x
    // kSteps in float may come out just below the whole number, and truncation would then pick the
    // sample before.
    double Once(float t) const { return once[static_cast<size_t>(std::lround(t * kSteps))]; }
    double Twice(float t) const { return twice[static_cast<size_t>(std::lround(t * kSteps))]; }
    // The first sum is 0, so the range includes 0.
    std::pair<double, double> OnceRange() const
    {
        const auto [lo, hi] = std::minmax_element(once.begin(), once.end());
        return {*lo, *hi};
    }
};

TEST(ParticleIntegralsTest, IntegralsOfEveryKindOfValueMatchAFineSum)
{
    struct Case
    {
        const char* what;
        MinMaxCurve value;
    };
    std::vector<Case> cases;
    {
        MinMaxCurve v;
        v.SetConstant(2.5f);
        cases.push_back({"constant", v});
    }
    {
        MinMaxCurve v;
        v.minMaxState = kMMCCurve;
        v.scalar = 3.0f;
        // The value is 3 x (2t - 1) and its integral 3 x (t x t - t), lowest at -0.75 when t =
        // 0.5. The extreme lies where the value crosses zero, so looking at the ends alone would
        // miss it.
        v.maxCurve = Curve({Keyframe(0.0f, -1.0f, 2.0f, 2.0f), Keyframe(1.0f, 1.0f, 2.0f, 2.0f)});
        cases.push_back({"two-key line through zero", v});
    }
    {
        MinMaxCurve v;
        v.minMaxState = kMMCCurve;
        v.scalar = 1.5f;
        // The keys start after 0 and stop before 1, so the form needs flat pieces at both ends:
        // five segments for four keys.
        v.maxCurve = Curve({Keyframe(0.1f, 1.0f, 0.0f, 4.0f), Keyframe(0.4f, 2.0f, 1.0f, -3.0f),
                            Keyframe(0.7f, -1.0f, 0.0f, 0.0f), Keyframe(0.9f, 0.5f, 2.0f, 0.0f)});
        cases.push_back({"four keys inside the range", v});
    }
    {
        MinMaxCurve v;
        v.minMaxState = kMMCTwoCurves;
        v.scalar = 2.0f;
        v.maxCurve = Curve({Keyframe(0.0f, 1.0f), Keyframe(0.5f, 3.0f), Keyframe(1.0f, 0.0f)});
        // The two curves have their keys at different times, so neither form may borrow the
        // segments of the other.
        v.minCurve = Curve({Keyframe(0.0f, -2.0f), Keyframe(0.25f, 0.0f), Keyframe(0.6f, -1.0f), Keyframe(1.0f, 1.0f)});
        cases.push_back({"random between two curves", v});
    }
    for (Case& c : cases)
    {
        c.value.polyReady = false; // the segmented forms, as the simulation builds them
        ASSERT_TRUE(c.value.SegmentedFits()) << c.what;
        SegmentedCubic forms[2][2]; // [max, min][once, twice]
        c.value.BuildSegmented(forms[0][0], forms[1][0]);
        for (int m = 0; m < 2; ++m)
        {
            // Integrating rewrites a form in place, so the copy must be taken while the form still
            // holds the plain value.
            forms[m][1] = forms[m][0];
            forms[m][0].Integrate();
            forms[m][1].DoubleIntegrate();
            // Random 1 selects the maximum curve and 0 the minimum. A value with a single curve
            // ignores it, so both of its forms must match the same reference.
            const float r = m == 0 ? 1.0f : 0.0f;
            const IntegralReference reference([&](double t) { return c.value.Evaluate(static_cast<float>(t), r); });
            for (float t : {0.0f, 0.05f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.9f, 1.0f})
            {
                EXPECT_NEAR(reference.Once(t), forms[m][0].EvaluateIntegral(t), 1e-4) << c.what << " form " << m << " at " << t;
                EXPECT_NEAR(reference.Twice(t), forms[m][1].EvaluateDoubleIntegral(t), 1e-4)
                    << c.what << " form " << m << " at " << t;
            }
        }
        // The range of the integral covers both forms' sums, no wider than their sampling.
        const IntegralReference high([&](double t) { return c.value.Evaluate(static_cast<float>(t), 1.0f); });
        const IntegralReference low([&](double t) { return c.value.Evaluate(static_cast<float>(t), 0.0f); });
        const auto [lo, hi] = c.value.FindIntegralMinMax();
        EXPECT_NEAR(std::min(high.OnceRange().first, low.OnceRange().first), lo, 1e-3) << c.what;
        EXPECT_NEAR(std::max(high.OnceRange().second, low.OnceRange().second), hi, 1e-3) << c.what;
        const auto [lo2, hi2] = c.value.FindDoubleIntegralMinMax();
        // A double integral starts from 0, so its range must contain 0. The checks below ask that
        // the range encloses the sums; it may be wider than needed.
        EXPECT_LE(lo2, 0.0f) << c.what;
        EXPECT_GE(hi2, 0.0f) << c.what;
        for (float t = 0.05f; t < 1.0f; t += 0.05f)
        {
            EXPECT_LE(lo2, std::min(high.Twice(t), low.Twice(t)) + 1e-3) << c.what << " at " << t;
            EXPECT_GE(hi2, std::max(high.Twice(t), low.Twice(t)) - 1e-3) << c.what << " at " << t;
        }
    }
}

TEST(ParticleIntegralsTest, TheTwoPieceFastFormIntegratesLikeTheSegmentedForm)
{
    MinMaxCurve v;
    v.minMaxState = kMMCCurve;
    v.scalar = 2.0f;
    v.maxCurve = Curve({Keyframe(0.0f, 1.0f, 0.0f, 1.0f), Keyframe(0.3f, -1.0f, 0.0f, 0.0f), Keyframe(1.0f, 2.0f, 1.0f, 0.0f)});
    ASSERT_TRUE(v.BuildPolys());
    // Copies are integrated so that v.maxPoly keeps the plain polynomials, which
    // FindIntegralMinMax reads further down.
    TwoSegmentCubic once = v.maxPoly, twice = v.maxPoly;
    once.Integrate();
    twice.DoubleIntegrate();
    SegmentedCubic segmented[2];
    v.BuildSegmented(segmented[0], segmented[1]);
    SegmentedCubic segmentedTwice = segmented[0];
    segmented[0].Integrate();
    segmentedTwice.DoubleIntegrate();
    // The times lie on, before and after the split at 0.3, where the second piece must carry on
    // from the area of the first.
    for (float t : {0.0f, 0.2f, 0.3f, 0.31f, 0.6f, 1.0f})
    {
        EXPECT_NEAR(segmented[0].EvaluateIntegral(t), once.EvaluateIntegral(t), 1e-5f) << t;
        EXPECT_NEAR(segmentedTwice.EvaluateDoubleIntegral(t), twice.EvaluateDoubleIntegral(t), 1e-5f) << t;
    }
    // The flag alone switches between the two routes, so the same value gives both answers.
    v.polyReady = true;
    const auto fast = v.FindIntegralMinMax();
    v.polyReady = false;
    const auto slow = v.FindIntegralMinMax();
    EXPECT_NEAR(fast.first, slow.first, 1e-5f);
    EXPECT_NEAR(fast.second, slow.second, 1e-5f);
}

TEST(ParticleIntegralsTest, SegmentsEndAtTheKeysAndTheLastReachesPastOne)
{
    SegmentedCubic form;
    form.Build(Curve({Keyframe(0.2f, 3.0f), Keyframe(0.8f, 5.0f)}), 2.0f);
    // Two inner keys give a flat piece up to 0.2, the curve itself and a flat piece after 0.8. The
    // last one ends at 1.01 so that a time of exactly 1 still falls inside it.
    ASSERT_EQ(3, form.segmentCount);
    EXPECT_FLOAT_EQ(0.2f, form.segmentEnd[0]);
    EXPECT_FLOAT_EQ(0.8f, form.segmentEnd[1]);
    EXPECT_FLOAT_EQ(1.01f, form.segmentEnd[2]);
    form.Integrate();
    // The first piece is flat at 3 x 2 = 6, so the area up to 0.2 is 1.2.
    EXPECT_NEAR(0.2f * 3.0f * 2.0f, form.EvaluateIntegral(0.2f), 1e-6f);
    // Past every segment the form answers 1.
    EXPECT_EQ(1.0f, form.EvaluateIntegral(2.0f));
}

TEST(ParticleIntegralsTest, CurvesThatDoNotFitOrAreNotFiniteAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Builds n evenly spaced keys. The lower bound of 1 on the divisor keeps a single key from
    // dividing by zero.
    const auto keys = [](int n, float first, float last) {
        AnimationCurve curve;
        for (int k = 0; k < n; ++k)
            curve.AddKey(Keyframe(first + (last - first) * k / std::max(n - 1, 1), static_cast<float>(k)));
        return curve;
    };
    struct Case
    {
        const char* what;
        AnimationCurve curve;
        bool fits;
    };
    // The limit is eight segments: n keys make n - 1, plus one for an end that lies inside the
    // range. Nine keys from 0 to 1 make 8 and fit, ten make 9; eight inner keys make 7 + 2 = 9 and
    // do not fit, seven make 8.
    const Case cases[] = {
        {"no key", AnimationCurve(), true},
        {"eight keys from 0 to 1", keys(8, 0.0f, 1.0f), true},
        {"nine keys from 0 to 1", keys(9, 0.0f, 1.0f), true},
        {"ten keys from 0 to 1", keys(10, 0.0f, 1.0f), false},
        {"eight keys inside (two flat ends)", keys(8, 0.1f, 0.9f), false},
        {"seven keys inside", keys(7, 0.1f, 0.9f), true},
        {"a NaN value", Curve({Keyframe(0.0f, 1.0f), Keyframe(1.0f, nan)}), false},
        {"an infinite slope", Curve({Keyframe(0.0f, 1.0f, 0.0f, inf), Keyframe(1.0f, 0.0f)}), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.fits, SegmentedCubic::Fits(c.curve)) << c.what;
        MinMaxCurve v;
        v.minMaxState = kMMCCurve;
        v.maxCurve = c.curve;
        EXPECT_EQ(c.fits, v.SegmentedFits()) << c.what;
        // Whatever the curve, the ranges never carry a NaN.
        const auto range = v.FindIntegralMinMax();
        EXPECT_TRUE(std::isfinite(range.first) && std::isfinite(range.second)) << c.what;
    }
    MinMaxCurve wild;
    wild.SetConstant(inf);
    // The scalar counts as well: an infinite one is refused however plain the curve is.
    EXPECT_FALSE(wild.SegmentedFits());
    // A huge but finite value: the double integral saturates to 0 instead of NaN.
    SegmentedCubic huge;
    // The largest float is about 3.4e38, so 3e38 x 1e10 overflows while the form is built.
    huge.Build(Curve({Keyframe(0.0f, 3e38f, 3e38f, 3e38f), Keyframe(1.0f, -3e38f, 3e38f, 3e38f)}), 1e10f);
    huge.DoubleIntegrate();
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_TRUE(std::isfinite(huge.EvaluateDoubleIntegral(t))) << t;
}
} // namespace
