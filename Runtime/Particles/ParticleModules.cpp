/*
 * Gives new particles their first state and then changes a range of the shared particle arrays,
 * one module at a time. ComputeEmission decides how many particles are due, InitialModule::Start
 * fills their slots, and ShapeModule::Start then moves and redirects them. In a step,
 * InitialModule::Update has to come first because it clears the animated velocity and spin that
 * later modules add to; the clamp and by-speed modules read those sums, so they belong after the
 * modules that add velocity. Per-particle random choices are mostly recomputed from the particle's
 * stored seed and a stream constant, so they stay the same from step to step. The procedural
 * methods reach the same kind of result straight from a particle's age, using curve integrals
 * instead of steps.
 */
#include "Runtime/Particles/ParticleModules.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/WindZones.h"
#include "Runtime/Time/TimeManager.h"

using namespace particles;

namespace
{
std::atomic<uint32_t> g_NextSeed{4919};
// Null until SetParticleGravityProvider is called; GetGravity then falls back to a built-in
// vector.
ParticleGravityProvider g_GravityProvider = nullptr;
bool g_GravityWarningShown = false;

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;

float Draw(XorshiftRandom& random)
{
    // Moves the generator on by exactly one step. Callers rely on this, since the number and order
    // of draws decide what each later particle gets.
    return FloatOfDraw(random.Get());
}

Vector3f RandomUnitVector(XorshiftRandom& random)
{
    // Height is drawn evenly between 1 and -1, which covers a sphere evenly by area, because equal
    // slices of height have equal surface. A draw of 0.25 gives z = 0.5 and a ring radius of
    // sqrt(0.75), about 0.866.
    const float z = 1.0f - 2.0f * Draw(random);
    const float phi = (1.0f - Draw(random)) * kTwoPi;
    // The max keeps rounding from handing sqrt a tiny negative number when z is close to 1 or -1.
    const float rho = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return Vector3f(rho * std::cos(phi), rho * std::sin(phi), z);
}

Vector2f DiscPoint(XorshiftRandom& random)
{
    const float phi = (1.0f - Draw(random)) * kTwoPi;
    // The square root makes the points even by area. A draw of 0.75 gives s = 0.5, and the quarter
    // of draws above it fall in the inner half radius, which is a quarter of the disc.
    const float s = std::sqrt(1.0f - Draw(random));
    return Vector2f(s * std::cos(phi), s * std::sin(phi));
}

// Takes one draw where DiscPoint takes two, so swapping one for the other shifts every later draw
// of the same generator.
Vector2f RimPoint(XorshiftRandom& random)
{
    const float phi = (1.0f - Draw(random)) * kTwoPi;
    Vector2f c(std::cos(phi), std::sin(phi));
    // Sine and cosine carry rounding error, so the point is brought back to length one.
    const float length = std::sqrt(c.x * c.x + c.y * c.y);
    return length > 1e-5f ? Vector2f(c.x / length, c.y / length) : Vector2f(0.0f, 0.0f);
}

// The matrix that brings a module's vectors into simulation space, when they differ.
bool ModuleToSimulation(bool simulateInWorld, bool moduleInWorld, const ParticleSystemRuntimeState& state,
                        Matrix4x4f& out)
{
    // Equal flags mean both sides use the same space. The matrix is still set to identity, so out
    // is valid whatever the return value, and callers can skip the multiplication on false.
    if (simulateInWorld == moduleInWorld)
    {
        out = Matrix4x4f::identity;
        return false;
    }
    out = simulateInWorld ? state.localToWorld : state.worldToLocal;
    return true;
}

// The box around a box's eight corners turned by m (no translation).
MinMaxAABB RotateMinMaxBox(const MinMaxAABB& box, const Matrix4x4f& m)
{
    // All eight corners are needed, because after a turn any of them may be the furthest along an
    // axis; turning just the minimum and maximum corners could give a box that is too small.
    Vector3f corners[8];
    box.GetCorners(corners);
    MinMaxAABB out;
    for (const Vector3f& corner : corners)
        out.Encapsulate(m.MultiplyVector3(corner));
    return out;
}

// Draws 1, 2 and 3 of a particle's stream.
void ThreeStreamFloats(uint32_t seed, uint32_t stream, float r[3])
{
    // Restarts the stream on each call, so the same seed and stream give the same three numbers.
    // The stepped velocity and force updates draw X, Y and Z in this order too, which lets both
    // paths pick the same point between a curve's limits.
    XorshiftRandom random = StreamGenerator(seed, stream);
    for (int k = 0; k < 3; ++k)
        r[k] = FloatOfDraw(random.Get());
}

// Three prepared integrals at t, each blended by its own draw.
Vector3f EvaluateIntegrals(const MinMaxCurveIntegral (&integrals)[3], float t, const float r[3])
{
    return Vector3f(integrals[0].Evaluate(t, r[0]), integrals[1].Evaluate(t, r[1]), integrals[2].Evaluate(t, r[2]));
}

// The box a value's double (or single) integral spans per axis over [0, 1], times scale.
MinMaxAABB IntegralRangeBox(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool twice, float scale)
{
    // The integrals run over normalised time, so the caller puts the lifetime into scale: once for
    // a single integral, squared for a double one.
    const auto range = [twice](const MinMaxCurve& c) { return twice ? c.FindDoubleIntegralMinMax() : c.FindIntegralMinMax(); };
    const std::pair<float, float> rx = range(x), ry = range(y), rz = range(z);
    return MinMaxAABB(Vector3f(rx.first, ry.first, rz.first) * scale, Vector3f(rx.second, ry.second, rz.second) * scale);
}
} // namespace

uint32_t particles::NextRandomSeed()
{
    // fetch_add returns the value before the addition, so the first seed handed out is 4920. The
    // atomic step keeps two threads from getting the same seed until the 32-bit counter wraps.
    return g_NextSeed.fetch_add(1) + 1;
}

XorshiftRandom DefaultModuleRandom()
{
    // A fixed starting state, so a module behaves repeatably even before ResetSeed gives it the
    // system's seed.
    XorshiftRandom random;
    random.SetSeed(0);
    return random;
}

const char* const kParticleGravityStrippedWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value for "
    "gravity. Disable stripping in Player Settings to fix this.";

void SetParticleGravityProvider(ParticleGravityProvider provider)
{
    g_GravityProvider = provider;
}

ParticleGravityProvider GetParticleGravityProvider()
{
    return g_GravityProvider;
}

// InitialModule ---------------------------------------------------------------------------------

InitialModule::InitialModule() : ParticleSystemModule(true), random(DefaultModuleRandom()) {}

void InitialModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    ResetModuleSeed(random, settings.randomSeed);
}

void InitialModule::CheckConsistency()
{
    // The curve polynomials are rebuilt after the scalar is changed, here and for the size below,
    // so that polyReady describes the final values.
    startLifetime.scalar = std::clamp(startLifetime.scalar, 0.05f, 100000.0f);
    startLifetime.polyReady = startLifetime.BuildPolys();
    // Written as a negated comparison so that a value that is not a number also becomes zero; a
    // plain test for below zero would let it through.
    if (!(startSize.scalar > 0.0f))
        startSize.scalar = 0.0f;
    startSize.polyReady = startSize.BuildPolys();
    startSpeed.polyReady = startSpeed.BuildPolys();
    startRotation.polyReady = startRotation.BuildPolys();
    startRotationX.polyReady = startRotationX.BuildPolys();
    startRotationY.polyReady = startRotationY.BuildPolys();
    if (maxNumParticles <= 0)
        maxNumParticles = 0;
    // clamp passes a not-a-number value straight through, while infinities end up at 0 or 1. The
    // finite check that follows therefore has just that one case left to catch.
    randomizeRotationDirection = std::clamp(randomizeRotationDirection, 0.0f, 1.0f);
    if (!std::isfinite(randomizeRotationDirection))
        randomizeRotationDirection = 0.0f;
    // A stored gravity factor that is not a number would turn every particle into one.
    if (!std::isfinite(gravityModifier))
        gravityModifier = 0.0f;
}

namespace
{
// What a particle's first four start draws give at normalised time t.
struct StartDraws
{
    ColorRGBA32 colour;
    float size;
    float lifetime;
    // Kept as the raw draw, not as an angle, because the same number is evaluated against up to
    // three rotation curves once the particle's seed, and with it the turning sign, is known.
    float rotationDraw;
};

// Advances the module's generator by four steps: colour, size, lifetime, rotation. The caller
// takes the fifth, the particle's seed, itself, so that it can leave it out for a particle that is
// already dead.
StartDraws TakeStartDraws(InitialModule& initial, float t)
{
    XorshiftRandom& random = initial.random;
    // Separate declarators are evaluated from left to right, which fixes the order of the draws.
    // Inside one argument list the order would be up to the compiler.
    const uint32_t d1 = random.Get(), d2 = random.Get(), d3 = random.Get(), d4 = random.Get();
    StartDraws draws;
    draws.colour = initial.startColor.Evaluate(ByteOfDraw(d1), t);
    draws.size = initial.startSize.Evaluate(t, FloatOfDraw(d2));
    // Negative sizes and values that are not numbers both become zero.
    if (!(draws.size > 0.0f))
        draws.size = 0.0f;
    draws.lifetime = initial.startLifetime.Evaluate(t, FloatOfDraw(d3));
    draws.rotationDraw = FloatOfDraw(d4);
    return draws;
}

// Writes particle i as born: at origin with the given velocity and age, its seed the
// fifth draw, its rotations from the start curves and every accumulator cleared.
void WriteStartedParticle(const InitialModule& initial, const ParticleSystemRuntimeState& state,
                          ParticleSystemParticles& particles, size_t i, const StartDraws& draws, uint32_t seed,
                          const Vector3f& origin, const Vector3f& velocity, float agePercent, float t)
{
    // The sign comes from the seed and is not stored. The rotation modules repeat this comparison
    // with the threshold they are given, so a particle spins the way it was first turned as long
    // as that threshold is the same value. With 0.25, stream values up to 0.25 give the minus
    // sign.
    const float sign = StreamFloat(seed, kRotationSignStream) > initial.randomizeRotationDirection ? 1.0f : -1.0f;
    particles.position[i] = origin;
    particles.velocity[i] = velocity;
    particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    particles.agePercent[i] = agePercent;
    // The reciprocal is stored so that ageing needs no division: a lifetime of 4 gives 0.25.
    // Lifetimes of 0.00001 or less get 100000, which keeps the value finite and lets the
    // procedural methods divide by it.
    particles.invStartLifetime[i] = draws.lifetime > 1e-5f ? 1.0f / draws.lifetime : 100000.0f;
    particles.size[i] = draws.size;
    particles.randomSeed[i] = seed;
    particles.rotation[i] = sign * initial.startRotation.Evaluate(t, draws.rotationDraw);
    if (particles.uses3DRotation)
    {
        // The X and Y arrays can be in use although this module has no 3D rotation, for example
        // for a rotation module with separate axes. They still need a defined start value, hence
        // the zero.
        particles.rotationX[i] = initial.rotation3D ? sign * initial.startRotationX.Evaluate(t, draws.rotationDraw) : 0.0f;
        particles.rotationY[i] = initial.rotation3D ? sign * initial.startRotationY.Evaluate(t, draws.rotationDraw) : 0.0f;
    }
    if (particles.usesRotationalSpeed)
    {
        particles.rotationalSpeed[i] = 0.0f;
        if (particles.uses3DRotation)
        {
            particles.rotationalSpeedX[i] = 0.0f;
            particles.rotationalSpeedY[i] = 0.0f;
        }
    }
    // Records the emitter's velocity at birth, which InheritVelocityModule reads later in its
    // initial mode.
    if (particles.usesInitialEmitterVelocity)
        particles.initialEmitterVelocity[i] = state.emitterVelocity;
    particles.color[i] = draws.colour;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[i] = Vector3f(0.0f, 0.0f, 1.0f);
    // Bounded by two as well as by the particle set's own count, so the loop stays within the
    // first two accumulator arrays.
    for (int32_t k = 0; k < particles.numEmitAccumulators && k < 2; ++k)
        particles.emitAccumulator[k][i] = 0.0f;
}
} // namespace

// The slots from first up to Count() must already exist; this fills them and does not grow the
// arrays. Velocity is left as a plain direction of length one, and ShapeModule::Start later reads
// that length back as the speed to keep.
void InitialModule::Start(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleSystemParticles& particles, const Matrix4x4f& emission, size_t first, float time)
{
    // Start curves are read at the system's own normalised time, not the particle's: 2 seconds
    // into a 5 second system gives t = 0.4.
    const float t = time / settings.lengthInSec;
    const Vector3f origin = emission.GetPosition();
    Vector3f direction = emission.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float length = Magnitude(direction);
    // A matrix that flattens the Z axis leaves no direction to normalise, so the particle starts
    // at rest instead of with a division by zero.
    direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    for (size_t i = first; i < particles.Count(); ++i)
    {
        const StartDraws draws = TakeStartDraws(*this, t);
        WriteStartedParticle(*this, state, particles, i, draws, random.Get(), origin, direction, 0.0f, t);
    }
}

// Rebuilds, as of now, the particles that one past emission produced, and skips those whose life
// has already ended. The generator has to start in the state it had at that emission for the same
// particles to come back.
void InitialModule::StartFromRecord(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                    ParticleSystemParticles& particles, const EmissionRecord& record)
{
    if (record.particleCount <= 0)
        return;
    const size_t first = particles.Count();
    const size_t wanted = first + static_cast<size_t>(record.particleCount);
    // Capacity is rounded up to a multiple of 64, so small emissions do not reallocate each time:
    // 70 wanted particles reserve (70 + 63) / 64 * 64 = 128, and 64 stay at 64.
    particles.SetCapacity((wanted + 63) / 64 * 64);
    particles.Resize(wanted);
    const Matrix4x4f& emission = settings.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    const float t = record.emitTime / settings.lengthInSec;
    const Vector3f origin = emission.GetPosition();
    const Vector3f direction = emission.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    // n is the write position and moves on for survivors alone, so they end up packed without gaps
    // while k keeps counting every emitted particle.
    size_t n = first;
    for (int32_t k = 0; k < record.particleCount; ++k)
    {
        const StartDraws draws = TakeStartDraws(*this, t);
        const float lifetime = draws.lifetime > 0.0f ? draws.lifetime : 0.0f;
        // The first rateCount particles came from the steady rate and are spread out in time. The
        // rest came from bursts, so they share one birth moment and get no spacing.
        const float spread = static_cast<uint64_t>(k) < record.rateCount ? 1.0f : 0.0f;
        // With lifetime 5, age 1, fraction 0.5 and spacing 0.1, particle k = 2 has 5 - 1 - 2.5 *
        // 0.1 = 3.75 left. Its inverse lifetime is 0.2, so it is written with an age of (1 - 3.75
        // * 0.2) * 100 = 25 percent.
        const float remaining =
            lifetime - record.age - (static_cast<float>(k) + record.fraction) * record.spacing * spread;
        // Died before now (or never lived): no fifth draw.
        if (!(remaining > 0.0f))
            continue;
        // Has to match the rule in WriteStartedParticle, since the age percentage here and the
        // stored inverse lifetime describe the same life.
        const float inverse = lifetime > 1e-5f ? 1.0f / lifetime : 100000.0f;
        // X and Y rotations follow the rule of a particle born step by step, so that the
        // two ways of simulating a system give the same particles.
        WriteStartedParticle(*this, state, particles, n, draws, random.Get(), origin, direction,
                             (1.0f - remaining * inverse) * 100.0f, t);
        ++n;
    }
    // Drops the tail slots that were reserved for particles found dead.
    particles.Resize(n);
}

void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                           ParticleSystemParticles& particles, size_t from, size_t to, bool rotationModulesActive,
                           float dt) const
{
    // Gravity is the same for the whole range, so it is worked out once and added as a single
    // velocity change.
    const Vector3f dv = GetGravity(settings, state) * dt;
    // Changes no longer than 0.0001 are skipped. A modifier of 0.0005 with a step of 0.02 gives
    // 9.81 * 0.0005 * 0.02 = 0.0000981, so nothing is added in that step. The lengths are compared
    // squared to save a root.
    if (SqrMagnitude(dv) > 0.0001f * 0.0001f && from < to)
        for (size_t i = from; i < to; ++i)
            particles.velocity[i] += dv;
    // Animated velocity is a sum that is rebuilt in each step. Without this reset the velocity
    // modules would pile their contribution onto that of the step before.
    for (size_t i = from; i < to; ++i)
        particles.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
    // Spin is cleared just when some rotation module is going to rebuild it; otherwise the stored
    // speed stays as it is.
    if (particles.usesRotationalSpeed && rotationModulesActive)
    {
        std::fill(particles.rotationalSpeed.begin() + from, particles.rotationalSpeed.begin() + to, 0.0f);
        if (particles.uses3DRotation)
        {
            std::fill(particles.rotationalSpeedX.begin() + from, particles.rotationalSpeedX.begin() + to, 0.0f);
            std::fill(particles.rotationalSpeedY.begin() + from, particles.rotationalSpeedY.begin() + to, 0.0f);
        }
    }
}

Vector3f InitialModule::GetGravity(const ParticleSystemMainSettings& settings,
                                   const ParticleSystemRuntimeState& state) const
{
    // Leaving early also means that a system without gravity neither calls the provider nor
    // triggers the warning.
    if (gravityModifier == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (g_GravityProvider != nullptr)
    {
        gravity = g_GravityProvider();
    }
    else if (!g_GravityWarningShown)
    {
        // The flag is shared by all systems, so the warning appears once per run and not once per
        // system and step.
        g_GravityWarningShown = true;
        LogString(kParticleGravityStrippedWarning, 0, "", 0, kLogFlagsWarning);
    }
    gravity = gravity * gravityModifier;
    // Particles that move with the transform are simulated in local space, so world gravity has to
    // be brought there. Multiplying as a vector leaves out the translation.
    if (settings.moveWithTransform)
        gravity = state.worldToLocal.MultiplyVector3(gravity);
    return gravity;
}

// ShapeModule -----------------------------------------------------------------------------------

ShapeModule::ShapeModule() : ParticleSystemModule(true), random(DefaultModuleRandom()) {}

void ShapeModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    ResetModuleSeed(random, settings.randomSeed);
}

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 14);
    placementMode = std::clamp(placementMode, 0, 2);
    angle = std::clamp(angle, 0.0f, 90.0f);
    // The negated form also catches a radius that is not a number. The lower limit keeps the shape
    // from collapsing to a point, where positions could no longer supply a direction.
    if (!(radius > 0.01f))
        radius = 0.01f;
    if (!(length > 0.0f))
        length = 0.0f;
    if (!(boxX > 0.0f))
        boxX = 0.0f;
    if (!(boxY > 0.0f))
        boxY = 0.0f;
    if (!(boxZ > 0.0f))
        boxZ = 0.0f;
    arc = std::clamp(arc, 0.0f, 360.0f);
}

// Turns a point and direction in shape space into a change of the particle's state. It adds to the
// position and reads the speed out of the velocity, so InitialModule must have written both
// beforehand, and calling it twice for one particle would move it twice.
void ShapeModule::PlaceParticle(const Matrix4x4f& emission, const Vector3f& scale, ParticleSystemParticles& particles,
                                size_t index, Vector3f point, Vector3f direction, bool randomize, bool computeAxis)
{
    // The shape's own direction is thrown away, at the cost of two more draws from the module's
    // generator.
    if (randomize)
        direction = RandomUnitVector(random);
    const float length = Magnitude(direction);
    const Vector3f n = length > 1e-5f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    // The shape scale applies to the point alone; the direction n is not stretched by it.
    point = Vector3f(point.x * scale.x, point.y * scale.y, point.z * scale.z);
    const Vector3f moved = emission.MultiplyPoint3(point);
    const Vector3f origin = emission.GetPosition();
    // The particle already sits at the emitter's origin, so only the distance from that origin may
    // be added. Adding the moved point itself would count the translation twice.
    const Vector3f offset(moved.x - origin.x, moved.y - origin.y, moved.z - origin.z);
    particles.position[index] += offset;
    const float speed = Magnitude(particles.velocity[index]);
    particles.velocity[index] = emission.MultiplyVector3(n * speed);
    if (particles.usesAxisOfRotation && computeAxis)
    {
        // This is the Z axis crossed with the direction, a vector in the XY plane at right angles
        // to the flight.
        Vector3f axis(-n.y, n.x, 0.0f);
        // The limit is on the squared length, so it means a length of 0.1. A direction of (0, 0,
        // 1) gives a zero axis; an offset of (3, 0, 0) then gives (0, 3, 0), which normalises to
        // Y. If the offset is also too close to the Z axis, Y is used outright.
        if (static_cast<double>(SqrMagnitude(axis)) <= 0.01)
        {
            axis = Vector3f(-offset.y, offset.x, 0.0f);
            if (static_cast<double>(SqrMagnitude(axis)) <= 0.01)
                axis = Vector3f(0.0f, 1.0f, 0.0f);
        }
        particles.axisOfRotation[index] = Normalize(axis);
    }
}

void ShapeModule::Start(const ParticleSystemMainSettings&, const ParticleSystemRuntimeState& state,
                        ParticleSystemParticles& particles, const Matrix4x4f& emission, size_t first, bool computeAxis)
{
    // Emission from meshes needs the mesh sampler, which this build does not carry:
    // particles keep the emitter's position and direction.
    if (IsMeshKind())
        return;
    // Degrees to radians in steps: an angle of 90 becomes 0.25, then 0.5, then half of pi.
    const float a = ((angle / 360.0f) * 2.0f) * kPi;
    const float b = ((arc / 360.0f) * 2.0f) * kPi;
    const float sinA = std::sin(a);
    const float cosA = std::cos(a);
    // Scales a disc point into a tilt. At an angle of 30, the rim point (1, 0) gives (0.5, 0,
    // 0.866), the full 30 degrees, while (0.5, 0) gives (0.25, 0, 0.866), about 16 degrees. Inner
    // points give vectors shorter than one, which PlaceParticle normalises.
    const auto coneDirection = [&](const Vector2f& c) { return Vector3f(sinA * c.x, sinA * c.y, cosA); };
    const Vector3f& scale = state.shapeScale;
    for (size_t i = first; i < particles.Count(); ++i)
    {
        Vector3f p(0.0f, 0.0f, 0.0f);
        // The default is the emitter's origin and its Z axis, which shape types without a case
        // below keep.
        Vector3f v(0.0f, 0.0f, 1.0f);
        bool randomize = randomDirection;
        switch (type)
        {
        case kShapeSphereVolume:
        case kShapeHemisphereVolume:
        {
            const Vector3f n = RandomUnitVector(random);
            // The cube root makes the filling even by volume: a draw of 0.125 gives s = 0.5, and
            // the inner half radius holds just an eighth of the sphere.
            const float s = std::pow(Draw(random), 0.33333334f);
            p = n * (radius * s);
            // Folding the lower half upwards keeps the distribution even and needs no rejected
            // draws.
            if (type == kShapeHemisphereVolume)
                p.z = std::fabs(p.z);
            v = p;
            break;
        }
        case kShapeSphereSurface:
        case kShapeHemisphereSurface:
            // Takes two draws where the volume shapes take three, as no depth is needed.
            p = RandomUnitVector(random) * radius;
            if (type == kShapeHemisphereSurface)
                p.z = std::fabs(p.z);
            v = p;
            break;
        case kShapeConeBase:
        {
            const Vector2f c = DiscPoint(random);
            p = Vector3f(radius * c.x, radius * c.y, 0.0f);
            // Without random direction the base point also sets the tilt, so particles fan
            // outwards. With it, a second disc point is drawn, which keeps the random direction
            // inside the cone.
            v = coneDirection(randomDirection ? DiscPoint(random) : c);
            // Stops PlaceParticle from replacing the cone direction with one from the whole
            // sphere.
            randomize = false;
            break;
        }
        case kShapeBoxVolume:
        {
            const Vector3f h(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f);
            const float u1 = Draw(random), u2 = Draw(random), u3 = Draw(random);
            // Each axis works out to h * (1 - 2u), running from +h down to -h. A width of 4 has h
            // = 2, and a draw of 0.25 lands at 1.5 - 0.5 = 1.
            p = Vector3f(h.x * (1.0f - u1) - h.x * u1, h.y * (1.0f - u2) - h.y * u2, h.z * (1.0f - u3) - h.z * u3);
            v = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        }
        case kShapeConeBaseEdge:
        {
            const Vector2f c = RimPoint(random);
            p = Vector3f(radius * c.x, radius * c.y, 0.0f);
            v = coneDirection(randomDirection ? DiscPoint(random) : c);
            randomize = false;
            break;
        }
        case kShapeConeVolume:
        case kShapeConeVolumeEdge:
        {
            const Vector2f c = type == kShapeConeVolume ? DiscPoint(random) : RimPoint(random);
            v = coneDirection(c);
            const float vl = Magnitude(v);
            const Vector3f unit = vl > 1e-5f ? v / vl : Vector3f(0.0f, 0.0f, 0.0f);
            // The point starts on the base disc and slides along its own unit direction, so length
            // is measured along the slant and not as height. Unlike the base shapes, randomize
            // stays as set here, so random directions cover the whole sphere.
            p = Vector3f(radius * c.x, radius * c.y, 0.0f) + unit * (length * Draw(random));
            break;
        }
        case kShapeCircleArea:
        {
            // The arc limits the angle: an arc of 90 gives b of about 1.57, so points stay within
            // a quarter turn from the X axis.
            const float theta = b * (1.0f - Draw(random));
            const float u = Draw(random);
            // The radius is linear in the draw, so points lie denser towards the centre than those
            // of DiscPoint. The tiny inner radius keeps rho above zero, because p also serves as
            // the direction.
            const float rho = 1e-5f * u + radius * (1.0f - u);
            p = Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            v = p;
            break;
        }
        case kShapeCircleEdge:
        {
            const float theta = b * (1.0f - Draw(random));
            p = Vector3f(radius * std::cos(theta), radius * std::sin(theta), 0.0f);
            v = p;
            break;
        }
        case kShapeLine:
        {
            const float u = Draw(random);
            // radius is half the length of the line: the points run from +radius to -radius along
            // X and leave along Y.
            p = Vector3f(radius * (1.0f - u) - radius * u, 0.0f, 0.0f);
            v = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        }
        default:
            break;
        }
        PlaceParticle(emission, scale, particles, i, p, v, randomize, computeAxis);
    }
}

// Builds a box in shape space from where particles can start, then widens it by how far they can
// travel along the shape's directions. d0 may be negative, meaning travel against those
// directions.
void ShapeModule::CalculateProceduralBounds(MinMaxAABB& box, const Vector3f& scale, float d0, float d1) const
{
    const float r = radius;
    const float a = ((angle / 360.0f) * 2.0f) * kPi;
    const float sinA = std::sin(a);
    // The cube around a sphere of this radius is the starting guess; the cases below cut it down
    // or replace it.
    Vector3f lo(-r, -r, -r), hi(r, r, r);
    switch (type)
    {
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface:
        lo.z = 0.0f;
        break;
    case kShapeConeBase:
    case kShapeConeBaseEdge:
        lo.z = -0.0f;
        hi.z = 0.0f;
        break;
    case kShapeBoxVolume:
        hi = Vector3f(boxX, boxY, boxZ) * 0.5f;
        lo = -hi;
        break;
    case kShapeMesh:
    case kShapeMeshRenderer:
    case kShapeSkinnedMeshRenderer:
        // Mesh emission keeps particles at the emitter in this build.
        lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeEdge:
    {
        // Matches the slide in Start: with radius 1, length 5 and an angle of 30, the far end
        // reaches 1 + 2.5 = 3.5 sideways and 5 * 0.866 = 4.33 along Z.
        const float e = r + length * sinA;
        lo = Vector3f(-e, -e, -0.0f);
        hi = Vector3f(e, e, length * std::cos(a));
        break;
    }
    case kShapeCircleArea:
    case kShapeCircleEdge:
        // A flat shape gets a little thickness, so its box is not empty along Z.
        lo.z = -0.1f;
        hi.z = 0.1f;
        break;
    case kShapeLine:
        lo = Vector3f(-r, -0.1f, -0.1f);
        hi = Vector3f(r, 0.1f, 0.1f);
        break;
    default:
        break;
    }
    box = MinMaxAABB(Scale(lo, scale), Scale(hi, scale));

    // Where the shape sends particles.
    Vector3f dmin(-1.0f, -1.0f, -1.0f), dmax(1.0f, 1.0f, 1.0f);
    const bool cone = type == kShapeConeBase || type == kShapeConeBaseEdge || type == kShapeConeVolume ||
                      type == kShapeConeVolumeEdge;
    if (randomDirection)
    {
        // With random directions the base shapes still stay inside the cone, as in Start. The cone
        // volumes do not, so they keep the full range from -1 to 1.
        if (type == kShapeConeBase || type == kShapeConeBaseEdge)
        {
            dmin = Vector3f(-sinA, -sinA, 0.0f);
            dmax = Vector3f(sinA, sinA, 1.0f);
        }
        // A random direction can point either way, so the sign of the distance no longer matters,
        // just its size.
        d0 = std::fabs(d0);
        d1 = std::fabs(d1);
    }
    else if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
        dmin.z = 0.0f;
    else if (cone)
    {
        dmin = Vector3f(-sinA, -sinA, 0.0f);
        dmax = Vector3f(sinA, sinA, 1.0f);
    }
    else if (type == kShapeBoxVolume)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kShapeLine)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // For a cone base with radius 1, angle 30 and d1 = 10, X grows from the range -1 to 1 to about
    // -6 to 6, and Z reaches 10. The outer Min and Max make sure this step can widen the box but
    // not shrink it.
    box.m_Min = Min(box.m_Min, box.m_Min + dmin * d1);
    box.m_Max = Max(box.m_Max, box.m_Max + dmax * d1);
    // Both products are compared because a negative d0 swaps which one is smaller. This travel is
    // measured from the emitter's origin, not from the faces of the box.
    box.m_Min = Min(box.m_Min, Min(dmin * d0, dmax * d0));
    box.m_Max = Max(box.m_Max, Max(dmin * d0, dmax * d0));
}

// EmissionModule --------------------------------------------------------------------------------

EmissionModule::EmissionModule() : ParticleSystemModule(true), random(DefaultModuleRandom())
{
    rate.polyReady = false;
}

void EmissionModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    ResetModuleSeed(random, settings.randomSeed);
}

void EmissionModule::CheckConsistency()
{
    // A rate that is not a number survives this max; ComputeEmission later turns the resulting
    // amount into zero.
    rate.scalar = std::max(rate.scalar, 0.0f);
    rate.polyReady = rate.BuildPolys();
    for (int i = 0; i < BurstCount(); ++i)
    {
        time[i] = std::max(time[i], 0.0f);
        // Guarantees a maximum no lower than the minimum for each burst, so checked data does not
        // reach the last branch in CountBursts.
        cntmax[i] = std::max(cnt[i], cntmax[i]);
    }
}

int32_t EmissionModule::CountBursts(const EmissionModule& module, XorshiftRandom& random, float from, float to)
{
    int32_t total = 0;
    for (int i = 0; i < module.BurstCount(); ++i)
    {
        // The range includes its start and excludes its end, so neighbouring steps do not share a
        // burst. One at 0.1 fires in the step from 0.1 to 0.2 and not in the step from 0 to 0.1.
        if (!(from <= module.time[i] && module.time[i] < to))
            continue;
        const uint32_t lo = module.cnt[i];
        // Counts of 3 and 7 add 3 + draw % 4, so 3 to 6 particles. Equal counts use no draw, so
        // editing a burst from fixed to random shifts the draws of the bursts after it.
        const uint32_t hi = module.cntmax[i];
        if (lo == hi)
            total += static_cast<int32_t>(lo);
        else if (lo < hi)
            total += static_cast<int32_t>(lo + random.Get() % (hi - lo));
        else
            total += static_cast<int32_t>(lo - random.Get() % (lo - hi));
    }
    return total;
}

// Works out how many particles one step emits and updates the carried fraction in record.
// rateCount receives the share that came from the rate, while the return value also includes
// bursts, which lets StartFromRecord space out just the first group.
int32_t EmissionModule::ComputeEmission(EmissionRecordState& record, int32_t& rateCount, XorshiftRandom& random,
                                        const EmissionModule& module, const Vector3f& emitterVelocity, float tFrom,
                                        float tTo, float dt, float duration)
{
    // One draw serves the whole step and is taken before the burst draws, even when the rate is
    // constant.
    const float r = FloatOfDraw(random.Get());
    const auto rateAt = [&](float t) { return std::max(module.rate.Evaluate(t, r), 0.0f); };
    float amount = 0.0f;
    const bool timeMode = module.m_Type == 0;
    const float a = std::max(tFrom, 0.0f);
    const float b = std::max(tTo, 0.0f);
    // An end before the start means the system looped during the step. Going from 4.9 to 0.1 in a
    // 5 second loop covers 0.1 + 0.1 seconds, so a rate of 10 yields 2 particles; the part before
    // the loop uses the rate at the curve's end.
    const bool wrapped = b < a;
    if (!timeMode)
        amount = rateAt(tTo / duration) * dt * Magnitude(emitterVelocity);
    else if (wrapped)
        amount = b * rateAt(b / duration) + (duration - a) * rateAt(1.0f);
    else
        amount = (b - a) * rateAt(b / duration);
    // A rate that is not a number (or endless) emits nothing rather than the most particles.
    if (!std::isfinite(amount) || amount < 0.0f)
        amount = 0.0f;
    // A bad carried fraction would otherwise spoil each later step, because it feeds into its own
    // next value.
    if (!std::isfinite(record.emitFraction))
        record.emitFraction = 0.0f;
    // The gap between particles as a share of the step: an amount of 4 gives 0.25. Very small
    // amounts use 1 instead of a huge reciprocal.
    record.emitInterval = amount >= 1e-4f ? 1.0f / amount : 1.0f;
    // Carrying the fraction keeps slow rates exact over time. At 0.7 per step the sums are 0.7,
    // 1.4 and 1.1, which emit 0, 1 and 1 particles and leave 0.1 over.
    const float due = amount + record.emitFraction;
    // Bounded so that a runaway rate cannot overflow the count.
    const int32_t n = due < 2147483520.0f ? static_cast<int32_t>(due) : 2147483520;
    record.emitFraction = due - static_cast<float>(n);
    rateCount = n;
    int64_t total = n;
    // Bursts are tied to points in time, so a system that emits by distance gets none.
    if (timeMode)
    {
        float upper = b;
        if (wrapped)
        {
            // The part after the loop is counted first and the rest of the old loop second; the
            // order decides which bursts get which draws.
            total += CountBursts(module, random, 0.0f, b);
            // Reaches slightly past the end, so that a burst set exactly at the duration still
            // fires although the range excludes its end.
            upper = duration + 1e-4f;
        }
        total += CountBursts(module, random, a, upper);
    }
    // The sum is kept in 64 bits, so a capped rate plus bursts cannot overflow before it is cut
    // back to the same limit.
    return static_cast<int32_t>(std::min<int64_t>(total, 2147483520));
}

// Over-lifetime modules ---------------------------------------------------------------------

void SizeModule::Update(const ParticleSystemParticles& particles, float* sizes, size_t from, size_t to) const
{
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        // Multiplies into the caller's array instead of storing a size, so several size modules
        // combine and the particle's start size stays untouched.
        sizes[i] *= curve.Evaluate(t, StreamFloat(particles.randomSeed[i], kSizeStream));
    }
}

void SizeBySpeedModule::CheckConsistency()
{
    // Keeps the lower end under the upper one, so the speed range has a width to map: (5, 5)
    // becomes (4.999, 5).
    range.x = std::min(range.x, range.y - 0.001f);
    curve.polyReady = curve.BuildPolys();
}

void SizeBySpeedModule::Update(const ParticleSystemParticles& particles, float* sizes, size_t from, size_t to) const
{
    float scale, offset;
    RangeToScaleOffset(range.x, range.y, scale, offset);
    for (size_t i = from; i < to; ++i)
    {
        // Uses the full velocity, including what the velocity modules added in this step.
        const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
        // Speeds outside the range use the curve's first or last value.
        const float t = std::clamp(speed * scale + offset, 0.0f, 1.0f);
        sizes[i] *= curve.Evaluate(t, StreamFloat(particles.randomSeed[i], kSizeBySpeedStream));
    }
}

void RotationModule::Update(ParticleSystemParticles& particles, size_t from, size_t to, float threshold) const
{
    // Without this flag the spin arrays are not in use, so there is nothing valid to write to.
    if (!particles.usesRotationalSpeed)
        return;
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const uint32_t seed = particles.randomSeed[i];
        // A particle that starts rotated the other way also spins the other way.
        const float sign = StreamFloat(seed, kRotationSignStream) > threshold ? 1.0f : -1.0f;
        // One draw serves all three axes, so a particle near the upper curve on Z is near it on X
        // and Y too.
        const float r = StreamFloat(seed, kRotationStream);
        particles.rotationalSpeed[i] += sign * curve.Evaluate(t, r);
        if (particles.uses3DRotation && separateAxes)
        {
            particles.rotationalSpeedX[i] += sign * x.Evaluate(t, r);
            particles.rotationalSpeedY[i] += sign * y.Evaluate(t, r);
        }
    }
}

// Adds to the start rotation the whole angle turned since birth, so it must run once on freshly
// built particles and not once per step.
void RotationModule::IntegrateProcedural(ParticleSystemParticles& particles, float threshold) const
{
    // Z alone, or X, Y and Z with separate axes (which keeps the 3D arrays).
    const MinMaxCurve* curves[3] = {&x, &y, &curve};
    dynamic_array<float>* angles[3] = {&particles.rotationX, &particles.rotationY, &particles.rotation};
    // Index 2 is the Z entry of both tables, so starting there leaves the X and Y angles alone.
    const int firstAxis = separateAxes && particles.uses3DRotation ? 0 : 2;
    for (int axis = firstAxis; axis < 3; ++axis)
    {
        MinMaxCurveIntegral integral;
        integral.Prepare(*curves[axis], false);
        float* out = angles[axis]->data();
        for (size_t i = 0; i < particles.Count(); ++i)
        {
            const uint32_t seed = particles.randomSeed[i];
            const float sign = StreamFloat(seed, kRotationSignStream) > threshold ? 1.0f : -1.0f;
            const float u = StreamFloat(seed, kRotationStream);
            // The integral is over normalised age, and dividing by the inverse lifetime turns it
            // into seconds. A constant 90 with lifetime 4 at half age gives 45 / 0.25 = 180, the
            // same as 90 for 2 seconds.
            out[i] += sign * integral.Evaluate(particles.agePercent[i] * 0.01f, u) / particles.invStartLifetime[i];
        }
    }
}

void ColorModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t from, size_t to) const
{
    PreprocessedGradient first{}, second{};
    // Prepared once before the loop, because it depends on the gradient and not on the particle.
    // Modes other than one or two gradients do not use the prepared form and go through Evaluate.
    gradient.BuildOptimized(first, second);
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const uint8_t b = StreamByte(particles.randomSeed[i], kColorStream);
        ColorRGBA32 k;
        if (gradient.minMaxState == kMMGTwoGradients)
            k = EvaluateTwoOptimized(first, second, b, t);
        else if (gradient.minMaxState == kMMGGradient)
            k = EvaluateOptimized(first, t);
        else
            k = gradient.Evaluate(b, t);
        // Tints the colour already there, so this module, ColorBySpeedModule and the start colour
        // combine.
        colors[i] = MultiplyColor32(colors[i], k);
    }
}

void ColorBySpeedModule::CheckConsistency()
{
    range.x = std::min(range.x, range.y - 0.001f);
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t from,
                                size_t to) const
{
    PreprocessedGradient first{}, second{};
    gradient.BuildOptimized(first, second);
    float scale, offset;
    RangeToScaleOffset(range.x, range.y, scale, offset);
    for (size_t i = from; i < to; ++i)
    {
        const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
        const float t = std::clamp(speed * scale + offset, 0.0f, 1.0f);
        const uint8_t b = StreamByte(particles.randomSeed[i], kColorBySpeedStream);
        ColorRGBA32 k;
        if (gradient.minMaxState == kMMGTwoGradients)
            k = EvaluateTwoOptimized(first, second, b, t);
        else if (gradient.minMaxState == kMMGGradient)
            k = EvaluateOptimized(first, t);
        else
            k = gradient.Evaluate(b, t);
        colors[i] = MultiplyColor32(colors[i], k);
    }
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // Cycles are whole numbers of at least one: 2.7 becomes 2 and 0.5 becomes 1.
    const float whole = std::trunc(cycles);
    cycles = whole > 1.0f ? whole : 1.0f; // also not-a-number
    // Relies on tilesY having been raised to at least 1 above; otherwise the upper limit could
    // fall below the lower one, which clamp does not allow.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    frameOverTime.scalar = std::clamp(frameOverTime.scalar, 0.0f, 1.0f);
    frameOverTime.polyReady = frameOverTime.BuildPolys();
}

void UVModule::Update(const ParticleSystemParticles& particles, float* sheetPositions, size_t from, size_t to) const
{
    // The height of one row as a share of the sheet: with 4 by 2 tiles it is (1 / 8) * 4 = 0.5.
    const float h = (1.0f / (static_cast<float>(tilesX) * static_cast<float>(tilesY))) * static_cast<float>(tilesX);
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float v = frameOverTime.Evaluate(t, StreamFloat(particles.randomSeed[i], kUVFrameStream));
        const float scaled = v * cycles;
        // Keeps the fraction alone, so the animation repeats: a curve value of 0.6 with 2 cycles
        // gives 1.2, which is 0.2 into the second run.
        const float u = scaled - std::floor(scaled);
        if (animationType == 0)
            sheetPositions[i] = u;
        else if (animationType == 1)
        {
            // Inside one row: from the row's start to the start of the next.
            const float q =
                randomRow ? StreamFloat(particles.randomSeed[i], kUVRowStream) : h * static_cast<float>(rowIndex);
            // Rounds down to a row boundary. With 4 rows, a draw of 0.6 gives floor(2.4) = 2 and a
            // start of 0.5. The draw comes from the seed, so a particle keeps its row for life.
            const float rowStart = h * std::floor(static_cast<float>(tilesY) * q);
            sheetPositions[i] = (1.0f - u) * rowStart + u * (rowStart + h);
        }
    }
}

void VelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                            ParticleSystemParticles& particles, size_t from, size_t to) const
{
    Matrix4x4f toSimulation;
    // A system that does not move with its transform is simulated in world space, hence the
    // negation.
    const bool transform = ModuleToSimulation(!settings.moveWithTransform, inWorldSpace, state, toSimulation);
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        XorshiftRandom random = StreamGenerator(particles.randomSeed[i], kVelocityStream);
        const float rx = FloatOfDraw(random.Get()), ry = FloatOfDraw(random.Get()), rz = FloatOfDraw(random.Get());
        Vector3f v(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
        if (transform)
            v = toSimulation.MultiplyVector3(v);
        // Goes into the animated velocity and not the lasting one, so a changing curve replaces
        // its earlier value instead of building up.
        particles.animatedVelocity[i] += v;
    }
}

void VelocityModule::UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                      ParticleSystemParticles& particles) const
{
    Matrix4x4f toSimulation;
    const bool transform = ModuleToSimulation(!settings.moveWithTransform, inWorldSpace, state, toSimulation);
    MinMaxCurveIntegral integrals[3];
    integrals[0].Prepare(x, false);
    integrals[1].Prepare(y, false);
    integrals[2].Prepare(z, false);
    for (size_t i = 0; i < particles.Count(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        float r[3];
        ThreeStreamFloats(particles.randomSeed[i], kVelocityStream, r);
        // Normalised integral times lifetime gives the distance covered since birth.
        Vector3f moved = EvaluateIntegrals(integrals, t, r) * lifetime;
        Vector3f v(x.Evaluate(t, r[0]), y.Evaluate(t, r[1]), z.Evaluate(t, r[2]));
        if (transform)
        {
            moved = toSimulation.MultiplyVector3(moved);
            // The path and the present velocity are both turned by the matrix as it is now, not as
            // it was along the way.
            v = toSimulation.MultiplyVector3(v);
        }
        // The position gets the whole path, while the animated velocity gets just the present
        // value, for readers that need the current speed.
        particles.position[i] += moved;
        particles.animatedVelocity[i] += v;
    }
}

MinMaxAABB VelocityModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    // The longest lifetime gives the widest reach, as distance grows in proportion to it.
    const MinMaxAABB box = IntegralRangeBox(x, y, z, false, maxLifetime);
    return inWorldSpace ? RotateMinMaxBox(box, worldToLocal) : box;
}

ForceModule::ForceModule() : ParticleSystemModule(false), random(DefaultModuleRandom()) {}

void ForceModule::IntegrateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                      ParticleSystemParticles& particles) const
{
    Matrix4x4f toSimulation;
    const bool transform = ModuleToSimulation(!settings.moveWithTransform, inWorldSpace, state, toSimulation);
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    MinMaxCurveIntegral once[3], twice[3];
    for (int k = 0; k < 3; ++k)
    {
        once[k].Prepare(*curves[k], false);
        twice[k].Prepare(*curves[k], true);
    }
    for (size_t i = 0; i < particles.Count(); ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float lifetime = 1.0f / particles.invStartLifetime[i];
        float r[3];
        ThreeStreamFloats(particles.randomSeed[i], kForceStream, r);
        Vector3f v = EvaluateIntegrals(once, t, r) * lifetime;
        // A double integral over normalised time needs the lifetime squared. A constant force of 2
        // over a full life of 3 seconds gives a velocity of 2 * 3 = 6 and a distance of 0.5 * 2 *
        // 9 = 9.
        Vector3f p = EvaluateIntegrals(twice, t, r) * (lifetime * lifetime);
        if (transform)
        {
            v = toSimulation.MultiplyVector3(v);
            p = toSimulation.MultiplyVector3(p);
        }
        particles.velocity[i] += v;
        particles.position[i] += p;
    }
}

MinMaxAABB ForceModule::CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const
{
    const MinMaxAABB box = IntegralRangeBox(x, y, z, true, maxLifetime * maxLifetime);
    return inWorldSpace ? RotateMinMaxBox(box, worldToLocal) : box;
}

void ForceModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleSystemParticles& particles, size_t from, size_t to, float dt)
{
    Matrix4x4f toSimulation;
    const bool transform = ModuleToSimulation(!settings.moveWithTransform, inWorldSpace, state, toSimulation);
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        float rx, ry, rz;
        // Per-frame randomness draws from the module's own generator, so results depend on how
        // many particles are processed and in what order. The other branch repeats the particle's
        // own stream, giving it a steady blend for life.
        if (randomizePerFrame)
        {
            rx = FloatOfDraw(random.Get());
            ry = FloatOfDraw(random.Get());
            rz = FloatOfDraw(random.Get());
        }
        else
        {
            XorshiftRandom stream = StreamGenerator(particles.randomSeed[i], kForceStream);
            rx = FloatOfDraw(stream.Get());
            ry = FloatOfDraw(stream.Get());
            rz = FloatOfDraw(stream.Get());
        }
        Vector3f f(x.Evaluate(t, rx), y.Evaluate(t, ry), z.Evaluate(t, rz));
        if (transform)
            f = toSimulation.MultiplyVector3(f);
        // Changes the lasting velocity, so the force builds up from step to step, unlike the
        // output of VelocityModule.
        particles.velocity[i] += f * dt;
    }
}

float WindZonePulseStrength(const WindZone& zone, double time)
{
    const float theta = static_cast<float>(time) * 3.1415927f * zone.pulseFrequency;
    // Three cosines of different speed are averaged, so the pulse stays close to the range -1 to 1
    // and takes long to repeat. At time 0 it is 0.999, so a main strength of 2 with magnitude 0.5
    // gives 2 * 1.4995 = 2.999.
    const float pulse = (std::cos(theta) + std::cos(0.375f * theta) + std::cos(0.05f * theta)) * 0.333f;
    return zone.windMain * (zone.pulseMagnitude * pulse + 1.0f);
}

// Copies the wind zones into plain records that Update reads without touching transforms or the
// zone list. It has to run before Update for moving or pulsing zones to have an effect.
void ExternalForcesModule::FillWindZoneCache(ParticleSystemRuntimeState& state)
{
    // Cleared before the null check, so a missing list leaves no zones from an earlier fill.
    state.windZoneCache.clear();
    const WindZoneList* zones = GetWindZoneList();
    if (zones == nullptr)
        return;
    // Game time plus the clock's offset since the scene loaded, summed in double.
    const TimeManager* time = GetTimeManagerPtr();
    const double now = time != nullptr ? time->GetTimeSinceSceneLoad() : 0.0;
    zones->ForEach(
        [&state, now](const WindZone& zone)
        {
            if (zone.transform == nullptr)
                return;
            const Matrix4x4f localToWorld = zone.transform->GetLocalToWorldMatrix();
            WindZoneRecord record;
            record.position = zone.transform->GetPosition();
            // The direction in which the zone's own Z axis points in world space. It is not
            // normalised, so scale in the matrix also scales the push.
            record.direction = Vector3f(localToWorld.Get(0, 2), localToWorld.Get(1, 2), localToWorld.Get(2, 2));
            record.mode = zone.mode;
            record.radius = zone.radius;
            record.strength = WindZonePulseStrength(zone, now);
            state.windZoneCache.push_back(record);
        });
}

void ExternalForcesModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                  ParticleSystemParticles& particles, size_t from, size_t to, float dt) const
{
    // Zones are recorded in world space; for local simulation they are brought to the particles
    // instead of the other way round.
    const Matrix4x4f& w = settings.moveWithTransform ? state.worldToLocal : Matrix4x4f::identity;
    const Vector3f boxCentre = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f boxExtent = (state.boundsMax - state.boundsMin) * 0.5f;
    for (const WindZoneRecord& zone : state.windZoneCache)
    {
        const float strength = zone.strength * multiplier;
        if (zone.mode == 0)
        {
            // Mode 0 ignores position, so one push serves the whole range.
            const Vector3f push = w.MultiplyVector3(zone.direction) * (strength * dt);
            for (size_t i = from; i < to; ++i)
                particles.velocity[i] += push;
        }
        else if (zone.mode == 1)
        {
            const Vector3f centre = w.MultiplyPoint3(zone.position);
            const float r = zone.radius;
            // Only a sphere that reaches the particles' box pulls on them.
            const Vector3f d(std::max(std::fabs(centre.x - boxCentre.x) - boxExtent.x, 0.0f),
                             std::max(std::fabs(centre.y - boxCentre.y) - boxExtent.y, 0.0f),
                             std::max(std::fabs(centre.z - boxCentre.z) - boxExtent.z, 0.0f));
            // The gap on each axis is zero where the centre lies within the box. With a centre at
            // 10, a box half-width of 4 around 0 and a radius of 5, the gap is 6 and 36 is not
            // below 25, so the zone is skipped. A radius of zero is skipped as well.
            if (!(SqrMagnitude(d) < r * r))
                continue;
            for (size_t i = from; i < to; ++i)
            {
                const Vector3f toCentre = centre - particles.position[i];
                const float distance = Magnitude(toCentre);
                const Vector3f dir = distance > 1e-5f ? toCentre / distance : Vector3f(0.0f, 0.0f, 0.0f);
                // The pull fades with the square of the distance: full at the centre, 0.75 at half
                // the radius and nothing from the edge outwards. A negative strength pushes away.
                const float l = r > 0.0f ? std::clamp(distance / r, 0.0f, 1.0f) : 1.0f;
                particles.velocity[i] += dir * (strength * (1.0f - l * l) * dt);
            }
        }
    }
}

void ClampVelocityModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    for (MinMaxCurve* value : {&x, &y, &z, &magnitude})
    {
        value->scalar = std::max(value->scalar, 0.0f);
        value->polyReady = value->BuildPolys();
    }
}

void ClampVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleSystemParticles& particles, size_t from, size_t to, float dt) const
{
    // Makes damping independent of the frame rate, with dampen meaning the share removed per
    // thirtieth of a second. For 0.5, one step of 1/30 gives d = 0.5; a step of 1/60 gives about
    // 0.293, and two of those again leave half the excess.
    const float d = 1.0f - std::pow(1.0f - dampen, 30.0f * dt);
    // Moves just the excess towards the limit: a speed of 10 with limit 4 and d = 0.5 becomes 7.
    // Speeds under the limit are left alone.
    const auto limit = [d](float size, float l) { return size > l ? l * d + size * (1.0f - d) : size; };
    if (separateAxis)
    {
        const bool simulateInWorld = !settings.moveWithTransform;
        // The limits apply along the module's axes, so the velocity is turned there and back when
        // its space differs from that of the simulation.
        const bool needed = simulateInWorld != inWorldSpace;
        const Matrix4x4f& toModule = simulateInWorld ? state.worldToLocal : state.localToWorld;
        const Matrix4x4f& toSimulation = simulateInWorld ? state.localToWorld : state.worldToLocal;
        for (size_t i = from; i < to; ++i)
        {
            const float t = particles.agePercent[i] * 0.01f;
            Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
            if (needed)
                v = toModule.MultiplyVector3(v);
            XorshiftRandom stream = StreamGenerator(particles.randomSeed[i], kClampVelocityStream);
            const float r1 = FloatOfDraw(stream.Get()), r2 = FloatOfDraw(stream.Get()), r3 = FloatOfDraw(stream.Get());
            const float l[3] = {x.Evaluate(t, r1), y.Evaluate(t, r2), z.Evaluate(t, r3)};
            float* c[3] = {&v.x, &v.y, &v.z};
            // The limit works on sizes, so the sign is taken off first and put back afterwards;
            // both directions along an axis share one limit.
            for (int k = 0; k < 3; ++k)
                *c[k] = (*c[k] < 0.0f ? -1.0f : 1.0f) * limit(std::fabs(*c[k]), l[k]);
            if (needed)
                v = toSimulation.MultiplyVector3(v);
            // The limit applies to the total velocity, but just the lasting part is stored, so the
            // animated part is taken out again. Otherwise it would be counted twice when the two
            // are added.
            particles.velocity[i] = v - particles.animatedVelocity[i];
        }
        return;
    }
    for (size_t i = from; i < to; ++i)
    {
        const float t = particles.agePercent[i] * 0.01f;
        const float l = magnitude.Evaluate(t, StreamFloat(particles.randomSeed[i], kClampVelocityStream));
        const Vector3f v = particles.velocity[i] + particles.animatedVelocity[i];
        const float size = Magnitude(v);
        const Vector3f dir = size > 1e-5f ? v / size : Vector3f(0.0f, 0.0f, 0.0f);
        particles.velocity[i] = dir * limit(size, l) - particles.animatedVelocity[i];
    }
}

void InheritVelocityModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                   ParticleSystemParticles& particles, size_t from, size_t to) const
{
    // Particles simulated in local space are already carried along by the emitter.
    if (settings.moveWithTransform)
        return;
    const bool initial = m_Mode == 0;
    // Constant multipliers of the birth velocity were applied when the particle was born.
    if (initial && (m_Curve.minMaxState == kMMCConstant || m_Curve.minMaxState == kMMCTwoConstants))
        return;
    // The birth velocities are recorded just when this flag is set, so without it there is nothing
    // to read.
    if (initial && !particles.usesInitialEmitterVelocity)
        return;
    for (size_t i = from; i < to; ++i)
    {
        // Mode 0 uses the emitter's velocity from the particle's birth; the other modes use its
        // present one, so those particles react when the emitter speeds up or stops.
        const Vector3f e = initial ? particles.initialEmitterVelocity[i] : state.emitterVelocity;
        const float t = particles.agePercent[i] * 0.01f;
        particles.animatedVelocity[i] +=
            e * m_Curve.Evaluate(t, StreamFloat(particles.randomSeed[i], kInheritVelocityStream));
    }
}

void RotationBySpeedModule::CheckConsistency()
{
    range.x = std::min(range.x, range.y - 0.001f);
}

void RotationBySpeedModule::Update(ParticleSystemParticles& particles, size_t from, size_t to, float threshold) const
{
    if (!particles.usesRotationalSpeed)
        return;
    float scale, offset;
    RangeToScaleOffset(range.x, range.y, scale, offset);
    for (size_t i = from; i < to; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        const float sign = StreamFloat(seed, kRotationSignStream) > threshold ? 1.0f : -1.0f;
        // Must see this step's animated velocity, so the velocity modules have to run before this
        // one.
        const float speed = Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
        const float t = std::clamp(speed * scale + offset, 0.0f, 1.0f);
        const float u = StreamFloat(seed, kRotationBySpeedStream);
        particles.rotationalSpeed[i] += sign * curve.Evaluate(t, u);
        if (particles.uses3DRotation && separateAxes)
        {
            particles.rotationalSpeedX[i] += sign * x.Evaluate(t, u);
            particles.rotationalSpeedY[i] += sign * y.Evaluate(t, u);
        }
    }
}

CollisionModule::CollisionModule() : ParticleSystemModule(false), random(DefaultModuleRandom())
{
    m_Dampen.scalar = 0.0f;
    m_Bounce.scalar = 1.0f;
    m_EnergyLossOnCollision.scalar = 0.0f;
    // All 32 bits are set, so no layer is left out by default.
    collidesWith.m_Bits = 0xFFFFFFFFu;
}

void CollisionModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    ResetModuleSeed(random, settings.randomSeed);
}

void CollisionModule::CheckConsistency()
{
    m_Dampen.scalar = std::clamp(m_Dampen.scalar, 0.0f, 1.0f);
    // The bounce factor may go up to 2, so a particle can leave faster than it arrived, while
    // dampen and energy loss are shares of at most 1.
    m_Bounce.scalar = std::clamp(m_Bounce.scalar, 0.0f, 2.0f);
    m_EnergyLossOnCollision.scalar = std::clamp(m_EnergyLossOnCollision.scalar, 0.0f, 1.0f);
    m_Dampen.polyReady = m_Dampen.BuildPolys();
    m_Bounce.polyReady = m_Bounce.BuildPolys();
    m_EnergyLossOnCollision.polyReady = m_EnergyLossOnCollision.BuildPolys();
    minKillSpeed = std::max(minKillSpeed, 0.0f);
    // The radius scale and the voxel size are kept above zero, unlike the kill speed and the shape
    // count, for which zero is a valid setting.
    radiusScale = std::max(radiusScale, 0.0001f);
    voxelSize = std::max(voxelSize, 0.0001f);
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
    quality = std::clamp(quality, 0, 2);
}
