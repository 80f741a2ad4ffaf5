#pragma once

// The particle system component: main settings, run-time state, the live particles and
// the seventeen modules. Playing systems are listed with the particle manager, which
// simulates all of them once a frame on the job system's workers; the main thread
// completes those jobs before anything reads or changes a system again.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Serialize/ObjectSerialize.h"

struct ParticleSystemMainSettings
{
    MinMaxCurve startDelay;
    float lengthInSec = 5.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;
    int32_t scalingMode = 1;

    ParticleSystemMainSettings();
    void CheckConsistency();
};

class ParticleSystem;

// A per-update copy of one sub-emitter target, made on the main thread.
struct SubEmitterInfo
{
    ParticleSystem* target = nullptr;
    EmissionModule emission;
    float startDelay = 0.0f;
    float duration = 0.0f;
    float startLifetime = 0.0f;
};

enum SubEmitterType : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2
};

// One triggered emission into a sub-emitter target.
struct SubEmitterCommand
{
    float interval = 0.0f;
    float fraction = 0.0f;
    Vector3f position;
    Vector3f velocity;
    int32_t kind = 0;
    int32_t index = 0;
    int32_t count = 0;
    int32_t rateCount = 0;
    float stepLength = 0.0f;
    float time = 0.0f;
    float age = 0.0f;
};

// One wind zone as the running update sees it (world space).
struct WindZoneRecord
{
    Vector3f position;
    Vector3f direction;
    int32_t mode = 0;
    float radius = 0.0f;
    float strength = 0.0f;
};

// What the simulation reads of the renderer, taken on the main thread before an update:
// the update may run on a worker while scripts change the game object's components.
struct ParticleRendererSnapshot
{
    bool present = false;
    uint16_t renderMode = 0;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    Vector3f pivot = Vector3f(0, 0, 0);
};

struct ParticleSystemRuntimeState
{
    float pendingTime = 0.0f;
    float delayRemaining = 0.0f;
    bool playing = false;
    bool needRestart = true;
    bool stopping = false;
    uint64_t rayBudget = 0;
    uint64_t nextParticleToTrace = 0;
    bool isSubEmitter = false;
    bool deferSubEmission = false;
    bool supportsProcedural = true;
    bool settingsChanged = false;
    bool scalingModeChanged = false;
    bool culled = false;
    bool firstUpdate = true;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int32_t loopCount = 0;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f previousEmitterPosition = Vector3f(0, 0, 0);
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f shapeScale = Vector3f(1, 1, 1);
    Vector3f particleScale = Vector3f(1, 1, 1);
    Vector3f boundsMin = Vector3f(0, 0, 0);
    Vector3f boundsMax = Vector3f(0, 0, 0);
    float systemTime = 0.0f;
    ParticleRendererSnapshot renderer;
    dynamic_array<WindZoneRecord> windZoneCache{kMemParticles};
    std::vector<SubEmitterInfo> subEmitters[3];
    // Queued hand-offs of a deferred update; the capacity is fixed before the update.
    dynamic_array<SubEmitterCommand> subEmitterCommands{kMemParticles};
    int32_t subEmitterCommandCapacity = 0;
    dynamic_array<EmissionRecord> emissionRecords{kMemParticles};
    // The particles the records hold, dead or alive (their particleCount summed).
    int64_t recordedParticles = 0;
    EmissionRecordState emission;
};

class ParticleSystemRenderer;

class ParticleSystem : public Component
{
    TALVO_OBJECT_CLASS(ParticleSystem, Component, 198, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kClassVersion = 2;
    // Awake mode in which a system never starts playing by itself.
    static constexpr int32_t kAwakeNoPlay = 16;

    ParticleSystem(MemoryLabel label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void Deactivate(int32_t mode) override;

    // Playback -----------------------------------------------------------------------------
    void Play(bool withPrewarm = true);
    void Stop();
    bool IsPlaying() const { return m_State->playing; }
    bool IsStopping() const { return m_State->stopping; }
    void Clear(bool finish, bool keepPlaying);
    void Simulate(bool restart, float seconds);
    void OnBecameVisible();
    void OnBecameInvisible();
    bool SupportsProcedural() const;
    bool IsProceduralNow() const;

    // Simulation -----------------------------------------------------------------------------
    void PrepareUpdate(bool fixedStep, float dt);
    // With recordOnly the sub-steps record their emission instead of moving particles,
    // and the particles are then rebuilt in closed form from the records.
    void UpdateSimulation(bool fixedStep, float dt, bool recordOnly = false);
    void FinishUpdate();
    void UpdateImmediate(bool fixedStep, float dt, bool recordOnly = false);
    AABB GetWorldBounds() const;
    // The emitter matrices and scales for the scaling mode, written into the state.
    void UpdateEmitterTransform();

    // Access ---------------------------------------------------------------------------------
    ParticleSystemParticles& GetParticles() { return *m_Particles; }
    // The live record with one more reference, for a job that reads it after the system
    // may have gone; release with ReleaseSharedParticles.
    ParticleSystemParticles* AcquireSharedParticles() const;
    size_t GetParticleCount() const { return m_Particles->Count(); }
    void GetUVTiles(int32_t& tilesX, int32_t& tilesY) const;
    ParticleSystemMainSettings& GetSettings() { return *m_Settings; }
    const ParticleSystemMainSettings& GetSettings() const { return *m_Settings; }
    ParticleSystemRuntimeState& GetState() { return *m_State; }
    const ParticleSystemRuntimeState& GetState() const { return *m_State; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }
    float GetJobDeltaTime() const { return m_DeltaTime; }
    void SetJobDeltaTime(float dt) { m_DeltaTime = dt; }

    // The render-read modules, shared with drawing jobs.
    struct RenderModules
    {
        InitialModule* initial = nullptr;
        SizeModule* size = nullptr;
        RotationModule* rotation = nullptr;
        ColorModule* color = nullptr;
        UVModule* uv = nullptr;
        SizeBySpeedModule* sizeBySpeed = nullptr;
        RotationBySpeedModule* rotationBySpeed = nullptr;
        ColorBySpeedModule* colorBySpeed = nullptr;
    };
    const RenderModules& GetRenderModules() const { return m_RenderModules; }

    InitialModule& GetInitialModule() { return *m_RenderModules.initial; }
    ShapeModule& GetShapeModule() { return m_ShapeModule; }
    EmissionModule& GetEmissionModule() { return m_EmissionModule; }
    SizeModule& GetSizeModule() { return *m_RenderModules.size; }
    RotationModule& GetRotationModule() { return *m_RenderModules.rotation; }
    ColorModule& GetColorModule() { return *m_RenderModules.color; }
    UVModule& GetUVModule() { return *m_RenderModules.uv; }
    VelocityModule& GetVelocityModule() { return *m_VelocityModule; }
    InheritVelocityModule& GetInheritVelocityModule() { return *m_InheritVelocityModule; }
    ForceModule& GetForceModule() { return *m_ForceModule; }
    ExternalForcesModule& GetExternalForcesModule() { return *m_ExternalForcesModule; }
    ClampVelocityModule& GetClampVelocityModule() { return *m_ClampVelocityModule; }
    SizeBySpeedModule& GetSizeBySpeedModule() { return *m_RenderModules.sizeBySpeed; }
    RotationBySpeedModule& GetRotationBySpeedModule() { return *m_RenderModules.rotationBySpeed; }
    ColorBySpeedModule& GetColorBySpeedModule() { return *m_RenderModules.colorBySpeed; }
    CollisionModule& GetCollisionModule() { return *m_CollisionModule; }
    SubModule& GetSubModule() { return *m_SubModule; }

    ParticleSystemRenderer* GetRenderer() const;

    // Frees a live particle record and, when its system has gone, the render-read modules
    // that travel with it: whoever drops the last reference does this.
    static void ReleaseSharedParticles(ParticleSystemParticles* particles);

    void OnTransformChanged(int32_t mask);

    // Emits count particles whose start values belong to systemTime (exposed for tests).
    void Emit(int32_t rateCount, int32_t count, float systemTime, float stepLength, float f);
    // One hand-off from a parent's sub-emitter: into the staging particles while the
    // parent's update runs on this thread, into the live ones at a flush.
    void EmitFromSubEmitterCommand(const SubEmitterCommand& command, bool intoStaging);

private:
    void RunSubsteps(float dt, bool recordOnly);
    // Notes an emission of count particles (as many as the particle limit leaves room for
    // beside those already recorded) at the end of a sub-step.
    void RecordEmission(int32_t rateCount, int32_t count, float emitTime, float stepLength);
    // Makes the live particles anew from the emission records, in closed form; records
    // whose particles have all died are dropped.
    void RebuildProcedural();
    // The box the particles of a closed-form system can reach, whatever they are now.
    void ComputeProceduralBounds(Vector3f& lo, Vector3f& hi) const;
    // IsProceduralNow from what the update took of the renderer (safe on a worker).
    bool ProceduralFromSnapshot() const;
    // Simulate(false, seconds), in closed form when recordOnly; paused afterwards.
    void SimulatePaused(float seconds, bool recordOnly);
    void UpdateModules(ParticleSystemParticles& p, size_t from, size_t to, float dt);
    // Ages, kills and moves the particles [from, count).
    void IntegrateParticles(ParticleSystemParticles& p, size_t from, float dt);
    // The module pass, the integration and the birth sub-emitters of [from, count).
    void UpdateParticles(ParticleSystemParticles& p, size_t from, float dt);
    // Adds count particles to p (room made as the particle limit allows) with start values
    // of systemTime, born from the emitter matrix and spread over the step as the record
    // says; answers the first new index.
    size_t EmitBatch(ParticleSystemParticles& p, int32_t rateCount, int32_t count, float systemTime, float stepLength,
                     float f, const EmissionRecordState& record, const Vector3f& emitterVelocity,
                     const Matrix4x4f& emission);
    // Sub-emitters ----------------------------------------------------------------------------
    void BuildSubEmitterInfos();
    void UpdateBirthSubEmitters(ParticleSystemParticles& p, size_t from, size_t to, float dt);
    int32_t TriggerSubEmitter(EmissionRecordState& pair, const SubEmitterInfo& info, ParticleSystemParticles& p,
                              int32_t kind, int32_t index, size_t particle, float time, float stepLength,
                              float duration);
    void FlushSubEmitterCommands();
    int32_t EstimateSubEmitterCommands(bool fixedStep, float dt);
    static void OnParticleKilled(void* context, ParticleSystemParticles& p, size_t index);
    void ComputeBounds();
    void MergeStagingParticles();
    void EnsureOptionalArrays();
    void AdvanceSystemTime(float dt);
    float DrawStartDelay() const;
    bool ComputeFastForward(float t, float& length);
    int32_t GetEmissionCount(EmissionRecordState& record, int32_t& rateCount, float tFrom, float tTo, float dt);
    void ResetModuleSeeds();
    void PushBoundsToRenderer();
    bool IsWorldSimulation() const { return !m_Settings->moveWithTransform; }

public:
    template <class TransferFunction>
    void TransferSettingsAndModules(TransferFunction& transfer);

private:
    ParticleSystemParticles* m_Particles = nullptr;
    ParticleSystemParticles m_StagingParticles;
    ParticleSystemMainSettings* m_Settings = nullptr;
    ParticleSystemRuntimeState* m_State = nullptr;
    RenderModules m_RenderModules;
    ShapeModule m_ShapeModule;
    EmissionModule m_EmissionModule;
    VelocityModule* m_VelocityModule = nullptr;
    InheritVelocityModule* m_InheritVelocityModule = nullptr;
    ForceModule* m_ForceModule = nullptr;
    ExternalForcesModule* m_ExternalForcesModule = nullptr;
    ClampVelocityModule* m_ClampVelocityModule = nullptr;
    CollisionModule* m_CollisionModule = nullptr;
    SubModule* m_SubModule = nullptr;
    float m_DeltaTime = 1.0f;
    int32_t m_LastCollisionQuality = 0;
    int32_t m_CollisionPeriod = 0;
    int32_t m_CollisionCountdown = 0;
    int32_t m_CollisionBudget = 0;
    int32_t m_ManagerIndex = -1;
};

template <class TransferFunction>
void ParticleSystem::TransferSettingsAndModules(TransferFunction& transfer)
{
    ParticleSystemMainSettings& s = *m_Settings;
    transfer.Transfer(s.lengthInSec, "lengthInSec");
    bool oldDelay = false;
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        oldDelay = transfer.IsStoredVersionAtMost(1);
    if (oldDelay)
    {
        // Older data stored the delay as a plain number.
        float delay = s.startDelay.scalar;
        transfer.Transfer(delay, "startDelay");
        s.startDelay.SetConstant(delay);
        s.scalingMode = 2;
    }
    else
    {
        transfer.Transfer(s.startDelay, "startDelay");
    }
    transfer.Transfer(s.speed, "speed");
    transfer.Transfer(s.randomSeed, "randomSeed");
    transfer.Transfer(s.looping, "looping");
    transfer.Transfer(s.prewarm, "prewarm");
    transfer.Transfer(s.playOnAwake, "playOnAwake");
    transfer.Transfer(s.moveWithTransform, "moveWithTransform");
    if (!oldDelay)
        transfer.Transfer(s.scalingMode, "scalingMode");
    s.CheckConsistency();

    transfer.Transfer(*m_RenderModules.initial, "InitialModule");
    m_RenderModules.initial->CheckConsistency();
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    m_ShapeModule.CheckConsistency();
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    m_EmissionModule.CheckConsistency();
    transfer.Transfer(*m_RenderModules.size, "SizeModule");
    transfer.Transfer(*m_RenderModules.rotation, "RotationModule");
    transfer.Transfer(*m_RenderModules.color, "ColorModule");
    transfer.Transfer(*m_RenderModules.uv, "UVModule");
    m_RenderModules.uv->CheckConsistency();
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_InheritVelocityModule, "InheritVelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    m_ClampVelocityModule->CheckConsistency();
    transfer.Transfer(*m_RenderModules.sizeBySpeed, "SizeBySpeedModule");
    m_RenderModules.sizeBySpeed->CheckConsistency();
    transfer.Transfer(*m_RenderModules.rotationBySpeed, "RotationBySpeedModule");
    m_RenderModules.rotationBySpeed->CheckConsistency();
    transfer.Transfer(*m_RenderModules.colorBySpeed, "ColorBySpeedModule");
    m_RenderModules.colorBySpeed->CheckConsistency();
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    m_CollisionModule->CheckConsistency();
    transfer.Transfer(*m_SubModule, "SubModule");

    if (oldDelay && m_RenderModules.initial->inheritVelocity > 0.0f)
    {
        m_InheritVelocityModule->enabled = true;
        m_InheritVelocityModule->m_Curve.SetConstant(m_RenderModules.initial->inheritVelocity);
    }
}

template <class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    const int32_t scalingModeBefore = m_Settings->scalingMode;
    TransferSettingsAndModules(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        m_State->supportsProcedural = SupportsProcedural();
        m_State->settingsChanged = true;
        if (m_Settings->scalingMode != scalingModeBefore)
            m_State->scalingModeChanged = true;
    }
}

void RegisterParticleSystemClass();

// The live record travels with the modules that drawing jobs read, so that whichever
// side lets go last frees both.
struct SharedParticles : ParticleSystemParticles
{
    ParticleSystem::RenderModules modules;
};

// The manager of the systems updated each frame (one instance while the class is
// initialised). Main thread.
namespace ParticleSystemManager
{
void Create();
void Destroy();
void AddToManager(ParticleSystem& system);
void RemoveFromManager(ParticleSystem& system);
// Prepares every listed system and starts their simulation jobs.
void BeginUpdateAll();
// Completes the jobs, drops systems that stopped and ran empty.
void EndUpdateAll();
// Completes all started updates.
void SyncJobs(bool waitForRender);
void SetRenderFence(uint32_t fence);
int32_t GetListedCount();
bool Exists();
} // namespace ParticleSystemManager

// The engine core's entry point into the particle subsystem.
void ParticleSystemSyncAllJobs();
void InitializeParticlesModule();
void CleanupParticlesModule();
