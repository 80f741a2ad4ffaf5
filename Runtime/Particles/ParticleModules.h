/*
 * Declares the settings and entry points of the particle modules and defines how each is read and
 * written. Work on particles comes in two forms: stepwise Update methods that take a range of
 * particles, and, in some modules, procedural methods that compute the effect over a particle's
 * whole age or bound it for culling-sized boxes. Start values and shapes are applied to new
 * particles, and EmissionRecord lets them be made later from a recorded emission. The Transfer
 * templates at the end fix the stored layout, so the order of their calls and the places of Align
 * matter as much as the names. Generators are not part of that layout; modules that can be
 * reseeded take the main settings for it. Modules that hold PPtr fields leave out
 * kMayHoldReferences, while the others set it to false.
 */
#pragma once

// The seventeen modules of a particle system. Each is a plain value: an "enabled" flag,
// its settings (stored under the module's class name, beginning with "enabled" and an
// alignment to 4 bytes) and, for some, a random generator of its own. The system calls
// each enabled module at its place in the simulation step or when drawing.

#include <cstdint>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// Forward declarations are enough here, because these types appear only in references, pointers
// and PPtr arguments; a source file that reads their members needs the full definitions.
class ParticleSystem;
struct ParticleSystemMainSettings;
struct ParticleSystemRuntimeState;

// One recorded emission of a sub-step, kept instead of its particles while a system is
// simulated in closed form; the particles are made from it when they are needed.
struct EmissionRecord
{
    float emitTime = 0.0f;     // system time at the end of the emitting sub-step
    // Counts from the end of the sub-step, not from each birth. Burst particles are exactly this
    // old, while those of the rate part can be older, since they are spread over the sub-step.
    float age = 0.0f;          // simulated since then
    float fraction = 0.0f;     // the emission fraction at that sub-step
    float spacing = 0.0f;      // seconds between two particles of the rate part
    int32_t particleCount = 0; // emitted
    // Must not exceed particleCount: with 12 particles and a rateCount of 10, two belong to
    // bursts. The two fields differ in type, so a plain subtraction is done in unsigned 64 bits
    // and would wrap to a huge number instead of going below zero.
    uint64_t rateCount = 0;    // of which the rate part (the rest are bursts, born at the end)
};

// The seed-0 state of a module-owned generator: (0, 1, 1812433254, 1900727103).
XorshiftRandom DefaultModuleRandom();

// Base of the modules, holding what they share. The virtual destructor gives every module a hidden
// table pointer, so its memory layout is not its stored layout and a module must not be copied as
// raw bytes.
struct ParticleSystemModule
{
    // There is no default constructor, so each module has to say whether it starts on or off.
    explicit ParticleSystemModule(bool on) : enabled(on) {}
    virtual ~ParticleSystemModule() = default;
    bool enabled;

protected:
    // Each module's Transfer calls this first. The flag takes one byte and Align adds three of
    // padding, so the module's own settings start four bytes in when the module itself starts on a
    // 4-byte boundary.
    template <class TransferFunction>
    void TransferBase(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

// Transfer is a member template and therefore cannot be virtual: it has to be called on the
// concrete module type, not through ParticleSystemModule. The name is made from the macro
// argument, so renaming a struct here also changes the name its data is stored under. The template
// bodies stand at the end of this header, where any source file that instantiates them can see
// them.
#define TALVO_PARTICLE_MODULE(NAME)                                                                                    \
    static const char* GetTypeName()                                                                                   \
    {                                                                                                                  \
        return #NAME;                                                                                                  \
    }                                                                                                                  \
    template <class TransferFunction>                                                                                  \
    void Transfer(TransferFunction& transfer);

// Start values --------------------------------------------------------------------------------

struct InitialModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(InitialModule)
    static constexpr bool kMayHoldReferences = false;
    InitialModule();

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotationX;
    MinMaxCurve startRotationY;
    MinMaxCurve startRotation;
    float randomizeRotationDirection = 0.0f;
    float gravityModifier = 0.0f;
    // Not part of the current layout: Transfer fills it only from data of version 1 or older and
    // does not write it. Otherwise it keeps the value it already had.
    float inheritVelocity = 0.0f;
    int32_t maxNumParticles = 1000;
    bool rotation3D = false;
    // Transfer leaves the generator out, so reading a module does not restore its random sequence.
    // ResetSeed is the call that ties it to the settings.
    XorshiftRandom random;

    void ResetSeed(const ParticleSystemMainSettings& settings);
    void CheckConsistency();
    // Not const, as start values may be drawn from the module's generator. The number and order of
    // the draws decide every later value, so an added draw shifts the sequence for all particles
    // that follow.
    void Start(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
               ParticleSystemParticles& particles, const Matrix4x4f& emission, size_t first, float time);
    // Appends the particles of one recorded emission that are still alive at its age, with
    // start values of its time; the velocity is the emitter's forward axis, not yet scaled
    // by the start speed.
    void StartFromRecord(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                         ParticleSystemParticles& particles, const EmissionRecord& record);
    // Const, so it cannot advance the module's generator: moving particles forward leaves the
    // sequence for the next start values untouched.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, bool rotationModulesActive, float dt) const;
    Vector3f GetGravity(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state) const;
};

// The physics module's gravity; without one the particles use (0, -9.81, 0) and say so once.
typedef Vector3f (*ParticleGravityProvider)();
// The provider is a plain function pointer and so carries no state of its own. It lets particles
// ask for gravity without this header depending on any physics type.
void SetParticleGravityProvider(ParticleGravityProvider provider);
ParticleGravityProvider GetParticleGravityProvider();
extern const char* const kParticleGravityStrippedWarning;

// Emitter shape -----------------------------------------------------------------------------

enum ShapeType : int32_t
{
    // These numbers are what ShapeModule stores in its type field. Renumbering or reusing one
    // would turn existing data into another shape, so a new shape needs a new number, 15 being the
    // next free one.
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMesh = 6,
    kShapeConeBaseEdge = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeEdge = 9,
    kShapeCircleArea = 10,
    kShapeCircleEdge = 11,
    kShapeLine = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14
};

struct ShapeModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ShapeModule)
    ShapeModule();

    // Kept as a plain integer and not as ShapeType, so that it can be transferred directly. A
    // stored number outside the enumeration can therefore end up here, and code that switches on
    // it has to allow for that.
    int32_t type = kShapeConeBase;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f, boxY = 1.0f, boxZ = 1.0f;
    float arc = 360.0f;
    int32_t placementMode = 0;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    int32_t m_MeshMaterialIndex = 0;
    float m_MeshNormalOffset = 0.0f;
    XorshiftRandom random;
    bool randomDirection = false;
    bool m_UseMeshMaterialIndex = false;
    bool m_UseMeshColors = true;

    // The mesh kinds are 6, 13 and 14, which do not form a range, so each is compared by itself. A
    // further mesh-based shape has to be added here as well as to the enumeration.
    bool IsMeshKind() const
    {
        return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    }
    void ResetSeed(const ParticleSystemMainSettings& settings);
    void CheckConsistency();
    void Start(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
               ParticleSystemParticles& particles, const Matrix4x4f& emission, size_t first, bool computeAxis);
    // Handles the single particle at index. The point and direction are taken by value, so they
    // can be transformed on the way without changing the caller's variables. It is not const,
    // which leaves it free to draw from the generator when randomize is set.
    void PlaceParticle(const Matrix4x4f& emission, const Vector3f& scale, ParticleSystemParticles& particles,
                       size_t index, Vector3f point, Vector3f direction, bool randomize, bool computeAxis);
    // Replaces box by the shape's own box times scale, grown by the travel of particles that
    // cover the distances d0 and d1 (the longest lifetime times the lowest and the highest
    // start speed) in the directions the shape sends them.
    void CalculateProceduralBounds(MinMaxAABB& box, const Vector3f& scale, float d0, float d1) const;
};

// Emission ------------------------------------------------------------------------------------

struct EmissionRecordState
{
    // ComputeEmission takes this pair by reference and can change it, so passing the same object
    // again carries the progress of the emission from one sub-step to the next. A fresh object
    // starts that progress from zero.
    float emitInterval = 0.0f;
    float emitFraction = 0.0f;
};

struct EmissionModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(EmissionModule)
    static constexpr bool kMayHoldReferences = false;
    static constexpr int kMaxBursts = 4;
    EmissionModule();

    int32_t m_Type = 0;
    MinMaxCurve rate;
    // The three arrays run in parallel: burst i is described by time[i], cnt[i] and cntmax[i]. All
    // four entries are stored, however many are in use, so a change to kMaxBursts needs new names
    // in Transfer and changes the layout.
    float time[kMaxBursts] = {0, 0, 0, 0};
    uint16_t cnt[kMaxBursts] = {30, 30, 30, 30};
    uint16_t cntmax[kMaxBursts] = {30, 30, 30, 30};
    uint8_t m_BurstCount = 0;
    XorshiftRandom random;

    void ResetSeed(const ParticleSystemMainSettings& settings);
    void CheckConsistency();
    // The stored count is a byte and can hold up to 255, while the arrays have four entries. The
    // limit keeps loops inside them: a count of 3 gives 3, and a count of 200 gives 4.
    int32_t BurstCount() const { return m_BurstCount < kMaxBursts ? m_BurstCount : kMaxBursts; }
    // Static, with the generator passed separately from the constant module: the caller chooses
    // which sequence is used, and the module's own generator moves only if it is the one handed
    // in.
    static int32_t CountBursts(const EmissionModule& module, XorshiftRandom& random, float from, float to);
    // Hands back two counts, the result and rateCount, in line with the split that EmissionRecord
    // keeps between rate and burst particles. The module itself is read only; what changes lies in
    // record, rateCount and random, so the same settings can be evaluated against separate copies
    // of that state.
    static int32_t ComputeEmission(EmissionRecordState& record, int32_t& rateCount, XorshiftRandom& random,
                                   const EmissionModule& module, const Vector3f& emitterVelocity, float tFrom,
                                   float tTo, float dt, float duration);
};

// Over-lifetime modules ---------------------------------------------------------------------

struct SizeModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(SizeModule)
    static constexpr bool kMayHoldReferences = false;
    SizeModule() : ParticleSystemModule(false) {}
    MinMaxCurve curve;
    // The particles are read only and the result goes to the caller's array, so the stored start
    // size is not overwritten and the curve can be evaluated afresh at any age without adding up
    // errors.
    void Update(const ParticleSystemParticles& particles, float* sizes, size_t from, size_t to) const;
};

struct RotationModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(RotationModule)
    static constexpr bool kMayHoldReferences = false;
    RotationModule() : ParticleSystemModule(false) {}
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    // Unlike the size and color updates, this one changes the particles themselves, so its effect
    // builds up over the steps. Running it twice for one step, or running it and
    // IntegrateProcedural over the same time, would count the spin twice.
    void Update(ParticleSystemParticles& particles, size_t from, size_t to, float threshold) const;
    // Adds to every particle's rotation the spin the module gave it over its whole age.
    void IntegrateProcedural(ParticleSystemParticles& particles, float threshold) const;
};

struct ColorModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ColorModule)
    static constexpr bool kMayHoldReferences = false;
    ColorModule() : ParticleSystemModule(false) {}
    MinMaxGradient gradient;
    // Writes to a separate color array and leaves the particles alone, like SizeModule::Update.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t from, size_t to) const;
};

struct UVModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(UVModule)
    static constexpr bool kMayHoldReferences = false;
    UVModule() : ParticleSystemModule(false) {}
    MinMaxCurve frameOverTime;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    int32_t animationType = 0;
    int32_t rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
    void CheckConsistency();
    // The fraction of the whole sheet each particle has reached, into sheetPositions.
    void Update(const ParticleSystemParticles& particles, float* sheetPositions, size_t from, size_t to) const;
};

struct VelocityModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(VelocityModule)
    static constexpr bool kMayHoldReferences = false;
    VelocityModule() : ParticleSystemModule(false) {}
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    // Tells in which space the curves are given. The bounds are wanted in simulation space
    // whichever it is, which is why CalculateProceduralBounds is handed a worldToLocal matrix.
    bool inWorldSpace = false;
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to) const;
    // Every particle: the distance the velocity carried it over its age, and the velocity
    // it adds now.
    void UpdateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                          ParticleSystemParticles& particles) const;
    // The displacement it can cause within maxLifetime seconds, in simulation space.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const;
};

// Has only the stepwise Update and no procedural method, in contrast to VelocityModule and
// ForceModule, so its effect cannot be had from a particle's age through this interface.
struct InheritVelocityModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(InheritVelocityModule)
    static constexpr bool kMayHoldReferences = false;
    InheritVelocityModule() : ParticleSystemModule(false) {}
    int32_t m_Mode = 0;
    MinMaxCurve m_Curve;
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to) const;
};

struct ForceModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ForceModule)
    static constexpr bool kMayHoldReferences = false;
    ForceModule();
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    XorshiftRandom random;
    // Not const, unlike the Update methods of the other modules, so it can advance the module's
    // own generator. IntegrateProcedural is const and cannot, so nothing it computes may depend on
    // drawing fresh numbers from there.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt);
    // Every particle: the velocity and the distance the force gave it over its age.
    void IntegrateProcedural(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                             ParticleSystemParticles& particles) const;
    // The displacement it can cause within maxLifetime seconds, in simulation space.
    MinMaxAABB CalculateProceduralBounds(const Matrix4x4f& worldToLocal, float maxLifetime) const;
};

// Only a reference is needed below. As an example of the formula, at time 0 all three cosines are
// 1 and their sum times 0.333 is 0.999, so windMain 2 with pulseMagnitude 0.5 gives 2 x (0.5 x
// 0.999 + 1) = 2.999. Time is a double so that the gusts stay smooth after the scene has run for
// long.
struct WindZone;
// A wind zone's strength at a time in seconds: its main strength with the pulse's gusts,
// windMain x (pulseMagnitude x ((cos a + cos 0.375a + cos 0.05a) x 0.333) + 1), where
// a = time x pi x pulseFrequency.
float WindZonePulseStrength(const WindZone& zone, double time);

struct ExternalForcesModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ExternalForcesModule)
    static constexpr bool kMayHoldReferences = false;
    ExternalForcesModule() : ParticleSystemModule(false) {}
    float multiplier = 1.0f;
    // One record per wind zone of the scene, in the list's order.
    static void FillWindZoneCache(ParticleSystemRuntimeState& state);
    // Receives the runtime state as const and so cannot refresh the wind zone records itself.
    // FillWindZoneCache takes the state as mutable for that, and being static it needs no
    // particular module.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt) const;
};

struct ClampVelocityModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ClampVelocityModule)
    static constexpr bool kMayHoldReferences = false;
    ClampVelocityModule() : ParticleSystemModule(false) {}
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0f;
    void CheckConsistency();
    // Works on the velocity a particle has at that moment, so its place among the modules that
    // change velocity affects the result. It takes dt because the step length is part of its
    // input.
    void Update(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                ParticleSystemParticles& particles, size_t from, size_t to, float dt) const;
};

struct SizeBySpeedModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(SizeBySpeedModule)
    static constexpr bool kMayHoldReferences = false;
    SizeBySpeedModule() : ParticleSystemModule(false) {}
    MinMaxCurve curve;
    Vector2f range = Vector2f(0.0f, 1.0f);
    void CheckConsistency();
    void Update(const ParticleSystemParticles& particles, float* sizes, size_t from, size_t to) const;
};

struct RotationBySpeedModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(RotationBySpeedModule)
    static constexpr bool kMayHoldReferences = false;
    RotationBySpeedModule() : ParticleSystemModule(false) {}
    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
    Vector2f range = Vector2f(0.0f, 1.0f);
    void CheckConsistency();
    // Changes the particles in place, while the size and color modules driven by speed fill arrays
    // of the caller.
    void Update(ParticleSystemParticles& particles, size_t from, size_t to, float threshold) const;
};

struct ColorBySpeedModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(ColorBySpeedModule)
    static constexpr bool kMayHoldReferences = false;
    ColorBySpeedModule() : ParticleSystemModule(false) {}
    MinMaxGradient gradient;
    Vector2f range = Vector2f(0.0f, 1.0f);
    void CheckConsistency();
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors, size_t from, size_t to) const;
};

// Holds the settings, seed handling and consistency check of collisions; there is no Update here,
// unlike in the modules that move or recolor particles.
struct CollisionModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(CollisionModule)
    static constexpr int kMaxPlanes = 6;
    CollisionModule();
    int32_t type = 0;
    int32_t collisionMode = 0;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    bool interiorCollisions = true;
    int32_t maxCollisionShapes = 256;
    BitField collidesWith;
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    // A fixed set of references, stored one by one under numbered names. Unused places are stored
    // too.
    PPtr<Transform> planes[kMaxPlanes];
    XorshiftRandom random;
    void ResetSeed(const ParticleSystemMainSettings& settings);
    void CheckConsistency();
};

struct SubModule : ParticleSystemModule
{
    TALVO_PARTICLE_MODULE(SubModule)
    SubModule() : ParticleSystemModule(false) {}
    // Each kind has two slots, which is why GetSubEmittersOfKind needs room for two pointers. Its
    // out[2] parameter is only a pointer to the language, so the compiler does not check the size
    // of what is passed, and entries beyond the returned count must not be read.
    PPtr<ParticleSystem> subEmitterBirth;
    PPtr<ParticleSystem> subEmitterBirth1;
    PPtr<ParticleSystem> subEmitterCollision;
    PPtr<ParticleSystem> subEmitterCollision1;
    PPtr<ParticleSystem> subEmitterDeath;
    PPtr<ParticleSystem> subEmitterDeath1;

    // The targets of one kind (0 birth, 1 collision, 2 death) that resolve, in slot order;
    // answers how many were written to out.
    int32_t GetSubEmittersOfKind(int32_t kind, ParticleSystem* out[2]) const;
};

#undef TALVO_PARTICLE_MODULE

// Transfers -----------------------------------------------------------------------------------

template <class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    // Always on: a read afterwards holds what was stored.
    enabled = true;
    // Comes after the flag is set, so writing stores true even if the module had been switched
    // off. It also means that a write changes the module in memory.
    TransferBase(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(gravityModifier, "gravityModifier");
    // Tested at compile time: for other kinds of transfer the block is not instantiated, so they
    // pay nothing for it and need no support for version queries.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Current data has no such field, so it is asked for only when the stored version is 1 or
        // lower.
        if (transfer.IsStoredVersionAtMost(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
}

template <class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_MeshRenderer, "m_MeshRenderer");
    transfer.Transfer(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer");
    transfer.Transfer(m_MeshMaterialIndex, "m_MeshMaterialIndex");
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    // The last of three one-byte flags in a row. The Align after them adds one byte of padding, so
    // what follows the module starts on a 4-byte boundary again.
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    // Has to come after both type and randomDirection have been read, since it tests the one and
    // overrides the other. For version 1 data a type of 4 ends with randomDirection true even if
    // false was stored, while a type of 8 keeps its stored value.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Older cones always spread their directions over a second base point.
        if (transfer.IsStoredVersion(1) && type == kShapeConeBase)
            randomDirection = true;
    }
}

template <class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kCnt[kMaxBursts] = {"cnt0", "cnt1", "cnt2", "cnt3"};
    static const char* const kCntMax[kMaxBursts] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
    static const char* const kTime[kMaxBursts] = {"time0", "time1", "time2", "time3"};
    TransferBase(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(rate, "rate");
    // The bursts are stored field by field, not burst by burst: four counts, four maximum counts,
    // then four times. The two groups of 16-bit counts fill 8 bytes each, so the times stay on
    // 4-byte boundaries without an extra Align.
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(cnt[i], kCnt[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(cntmax[i], kCntMax[i]);
    for (int i = 0; i < kMaxBursts; ++i)
        transfer.Transfer(time[i], kTime[i]);
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    // The burst count before it is a single byte, so three bytes of padding follow.
    transfer.Align();
    // All four entries are upgraded, whatever the burst count says. A stored count of 12 then has
    // a maximum of 12 too, so the burst keeps its fixed size instead of taking its upper limit
    // from elsewhere.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Older data held one count per burst.
        if (transfer.IsStoredVersionAtMost(1))
            for (int i = 0; i < kMaxBursts; ++i)
                cntmax[i] = cnt[i];
    }
}

template <class TransferFunction>
void SizeModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(curve, "curve");
}

template <class TransferFunction>
void RotationModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    // The curves are stored even when this flag is off, so switching separate axes on again finds
    // their values unchanged.
    transfer.Transfer(separateAxes, "separateAxes");
    transfer.Align();
}

template <class TransferFunction>
void ColorModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(gradient, "gradient");
}

template <class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(frameOverTime, "frameOverTime");
    transfer.Transfer(tilesX, "tilesX");
    transfer.Transfer(tilesY, "tilesY");
    transfer.Transfer(animationType, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    transfer.Transfer(cycles, "cycles");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
}

template <class TransferFunction>
void VelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Align();
}

template <class TransferFunction>
void InheritVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Curve, "m_Curve");
}

template <class TransferFunction>
void ForceModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    transfer.Transfer(randomizePerFrame, "randomizePerFrame");
    transfer.Align();
}

template <class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    // A 4-byte value directly after the aligned base, so no closing Align is needed.
    transfer.Transfer(multiplier, "multiplier");
}

template <class TransferFunction>
void ClampVelocityModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(magnitude, "magnitude");
    // The two flags are stored in the opposite order to their declaration. Sorting these lines to
    // match the struct would swap the values for any reader that goes by position.
    transfer.Transfer(separateAxis, "separateAxis");
    transfer.Transfer(inWorldSpace, "inWorldSpace");
    // Pads the two flags to four bytes before dampen. Moving it to the end, as in the other
    // modules, would shift dampen by two bytes.
    transfer.Align();
    transfer.Transfer(dampen, "dampen");
}

template <class TransferFunction>
void SizeBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(curve, "curve");
    transfer.Transfer(range, "range");
}

template <class TransferFunction>
void RotationBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(curve, "curve");
    transfer.Transfer(separateAxes, "separateAxes");
    // Needed in the middle here, because range follows a single-byte flag; without it, range would
    // start one byte after a 4-byte boundary.
    transfer.Align();
    transfer.Transfer(range, "range");
}

template <class TransferFunction>
void ColorBySpeedModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    transfer.Transfer(gradient, "gradient");
    transfer.Transfer(range, "range");
}

template <class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    static const char* const kPlanes[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    TransferBase(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(type, "type");
    transfer.Transfer(collisionMode, "collisionMode");
    // All six references are stored under their own names, empty ones included, so the layout does
    // not depend on how many planes are set.
    for (int i = 0; i < kMaxPlanes; ++i)
        transfer.Transfer(planes[i], kPlanes[i]);
    transfer.Transfer(m_Dampen, "m_Dampen");
    transfer.Transfer(m_Bounce, "m_Bounce");
    transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
    transfer.Transfer(minKillSpeed, "minKillSpeed");
    transfer.Transfer(radiusScale, "radiusScale");
    transfer.Transfer(collidesWith, "collidesWith");
    transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
    transfer.Transfer(quality, "quality");
    transfer.Transfer(voxelSize, "voxelSize");
    transfer.Transfer(collisionMessages, "collisionMessages");
    transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
    transfer.Transfer(interiorCollisions, "interiorCollisions");
    // Closes the run of three flags with one byte of padding.
    transfer.Align();
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Older modules stored plain numbers for the contact values.
        if (transfer.IsStoredVersionAtMost(1))
        {
            // The old names carried a bare number, which goes into the scalar of the present
            // curve. The rest of the curve is left as the transfers above left it.
            transfer.Transfer(m_Dampen.scalar, "dampen");
            transfer.Transfer(m_Bounce.scalar, "bounce");
            transfer.Transfer(m_EnergyLossOnCollision.scalar, "energyLossOnCollision");
            // The scalar has just changed behind the curve's back, so the data built from it must
            // be built again; without this the curve could go on using polynomials made for the
            // earlier scalar. The result also refreshes polyReady. Each of the three curves needs
            // its own rebuild.
            m_Dampen.polyReady = m_Dampen.BuildPolys();
            m_Bounce.polyReady = m_Bounce.BuildPolys();
            m_EnergyLossOnCollision.polyReady = m_EnergyLossOnCollision.BuildPolys();
        }
    }
}

template <class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    TransferBase(transfer);
    // Stored in pairs by kind, birth, collision, then death, with the first slot of each pair
    // under the name without a digit.
    transfer.Transfer(subEmitterBirth, "subEmitterBirth");
    transfer.Transfer(subEmitterBirth1, "subEmitterBirth1");
    transfer.Transfer(subEmitterCollision, "subEmitterCollision");
    transfer.Transfer(subEmitterCollision1, "subEmitterCollision1");
    transfer.Transfer(subEmitterDeath, "subEmitterDeath");
    transfer.Transfer(subEmitterDeath1, "subEmitterDeath1");
}
