/*
 * Runs a particle system component: it emits particles, ages and moves them, hands births,
 * collisions and deaths on to sub-emitters, and reports bounds to the renderer. An update has
 * three stages: PrepareUpdate gathers scene data, UpdateSimulation steps the particles from that
 * data, and FinishUpdate flushes queued work and releases what was gathered. UpdateImmediate runs
 * the three in a row, while ParticleSystemManager prepares its listed systems, simulates them as
 * jobs and finishes them in SyncJobs. Code that changes a system while jobs may be running has to
 * call SyncJobs first. Systems whose motion has a closed form can be dropped from the list while
 * culled and rebuilt from emission records when they return.
 */
#include "Runtime/Particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Time/TimeManager.h"

using namespace particles;

namespace
{
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

float FixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager a step of 0.02 s stands in, so callers that divide by this value or
    // count steps with it still get a positive length.
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}

float ComputeSubstepLength(float t, bool fixedStep)
{
    if (fixedStep)
        return FixedDeltaTime();
    if (t <= 0.03f)
        return t;
    return t / std::ceil(t / 0.03f);
}

// The lengths of the matrix's first three columns are the scale along each axis, whatever the
// rotation. UpdateEmitterTransform takes the particle scale from them when the whole hierarchy's
// scale counts.
Vector3f ColumnLength(const Matrix4x4f& m)
{
    return Vector3f(Magnitude(Vector3f(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0))),
                    Magnitude(Vector3f(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1))),
                    Magnitude(Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2))));
}

void TransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<ParticleSystem*>(receiver)->OnTransformChanged(payload.GetInt());
}

// The shape's mesh changed: its triangles are taken again (no emission may be reading them).
void MeshChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    // Jobs read the shape's triangles while they emit, so they have to be done before the table is
    // rebuilt under them.
    ParticleSystemManager::SyncJobs(true);
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().RebuildTriangleTable();
}

// The shape's mesh is going: the next emission resolves its references again.
void MeshDeletedHandler(Object* receiver, int32_t, MessagePayload&)
{
    ParticleSystemManager::SyncJobs(true);
    static_cast<ParticleSystem*>(receiver)->GetShapeModule().ForgetMesh();
}
} // namespace

// Main settings ---------------------------------------------------------------------------------

namespace
{
constexpr float kParticleMaxSimulationSpeed = 100.0f;
constexpr float kParticleMaxPendingTime = 100.0f;
// Bounds the passes of RunSubsteps in one update, next to the limit on pending seconds above.
constexpr int kParticleMaxSubstepsPerFrame = 10000;
} // namespace

ParticleSystemMainSettings::ParticleSystemMainSettings()
{
    startDelay.SetConstant(0.0f);
    startDelay.polyReady = false;
}

void ParticleSystemMainSettings::CheckConsistency()
{
    lengthInSec = std::clamp(lengthInSec, 0.1f, 100000.0f);
    // A NaN comes through the clamp unchanged because its comparisons are false. The negated test
    // catches it, and the length stays a usable divisor for the emission time and the wrap of the
    // clock.
    if (!(lengthInSec >= 0.1f))
        lengthInSec = 0.1f; // not a number
    if (startDelay.scalar < 0.0f || !std::isfinite(startDelay.scalar))
    {
        // The polynomials are derived from the scalar, so they are built again after it has been
        // changed here.
        startDelay.scalar = 0.0f;
        startDelay.polyReady = startDelay.BuildPolys();
    }
    // Written as a negation so that NaN becomes 0 together with the negative values.
    if (!(speed >= 0.0f))
        speed = 0.0f;
    // A stored speed past any sensible play rate would make one frame simulate ages.
    if (speed > kParticleMaxSimulationSpeed)
    {
        WarningString("Particle system simulation speed is too large; it is clamped to 100.");
        speed = kParticleMaxSimulationSpeed;
    }
}

// Construction and ownership --------------------------------------------------------------------

ParticleSystem::ParticleSystem(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    m_Settings = TALVO_NEW(ParticleSystemMainSettings, kMemParticles)();
    m_State = TALVO_NEW(ParticleSystemRuntimeState, kMemParticles)();
    m_RenderModules.initial = TALVO_NEW(InitialModule, kMemParticles)();
    m_RenderModules.size = TALVO_NEW(SizeModule, kMemParticles)();
    m_RenderModules.rotation = TALVO_NEW(RotationModule, kMemParticles)();
    m_RenderModules.color = TALVO_NEW(ColorModule, kMemParticles)();
    m_RenderModules.uv = TALVO_NEW(UVModule, kMemParticles)();
    m_VelocityModule = TALVO_NEW(VelocityModule, kMemParticles)();
    m_InheritVelocityModule = TALVO_NEW(InheritVelocityModule, kMemParticles)();
    m_ForceModule = TALVO_NEW(ForceModule, kMemParticles)();
    m_ExternalForcesModule = TALVO_NEW(ExternalForcesModule, kMemParticles)();
    m_ClampVelocityModule = TALVO_NEW(ClampVelocityModule, kMemParticles)();
    m_RenderModules.sizeBySpeed = TALVO_NEW(SizeBySpeedModule, kMemParticles)();
    m_RenderModules.rotationBySpeed = TALVO_NEW(RotationBySpeedModule, kMemParticles)();
    m_RenderModules.colorBySpeed = TALVO_NEW(ColorBySpeedModule, kMemParticles)();
    m_CollisionModule = TALVO_NEW(CollisionModule, kMemParticles)();
    m_SubModule = TALVO_NEW(SubModule, kMemParticles)();
    m_Particles = TALVO_NEW(SharedParticles, kMemParticles)();
    // The shared block gets copies of the render module pointers, so whoever drops the last
    // reference can delete them without this component. That is why the copy comes after the last
    // of those modules has been created, and why a render module pointer must not be replaced
    // later: the block would keep the old one.
    static_cast<SharedParticles*>(m_Particles)->modules = m_RenderModules;
    // Dying particles fire the death sub-emitters.
    m_Particles->onKill = &ParticleSystem::OnParticleKilled;
    m_Particles->onKillContext = this;
    // Particles still in staging report their deaths in the same way as those in the main arrays.
    m_StagingParticles.onKill = &ParticleSystem::OnParticleKilled;
    m_StagingParticles.onKillContext = this;
}

// Deletes the modules that belong to the component alone. The modules in m_RenderModules are left
// to ReleaseSharedParticles, because a drawing job may still hold a reference to them.
ParticleSystem::~ParticleSystem()
{
    ParticleSystemManager::RemoveFromManager(*this);
    TALVO_DELETE(m_Settings, kMemParticles);
    TALVO_DELETE(m_State, kMemParticles);
    TALVO_DELETE(m_VelocityModule, kMemParticles);
    TALVO_DELETE(m_InheritVelocityModule, kMemParticles);
    TALVO_DELETE(m_ForceModule, kMemParticles);
    TALVO_DELETE(m_ExternalForcesModule, kMemParticles);
    TALVO_DELETE(m_ClampVelocityModule, kMemParticles);
    TALVO_DELETE(m_CollisionModule, kMemParticles);
    TALVO_DELETE(m_SubModule, kMemParticles);
    // The render-read modules go with the particles, possibly later, from a drawing job.
    m_Particles->onKill = nullptr;
    // The particles may outlive this object, so the callback and its context go before the
    // reference is given up. A later kill would otherwise call into a destroyed system.
    m_Particles->onKillContext = nullptr;
    ReleaseSharedParticles(m_Particles);
    m_Particles = nullptr;
}

// Each call adds a reference that has to be given back through ReleaseSharedParticles, which also
// frees the modules once the last one is gone.
ParticleSystemParticles* ParticleSystem::AcquireSharedParticles() const
{
    m_Particles->AddRef();
    return m_Particles;
}

// Deletes the block and its render modules when Release() answers true, and otherwise just drops
// one reference. Null is accepted. The modules go before the block, since their pointers are read
// out of it.
void ParticleSystem::ReleaseSharedParticles(ParticleSystemParticles* particles)
{
    if (particles == nullptr || !particles->Release())
        return;
    SharedParticles* shared = static_cast<SharedParticles*>(particles);
    RenderModules& m = shared->modules;
    TALVO_DELETE(m.color, kMemParticles);
    TALVO_DELETE(m.colorBySpeed, kMemParticles);
    TALVO_DELETE(m.initial, kMemParticles);
    TALVO_DELETE(m.rotation, kMemParticles);
    TALVO_DELETE(m.rotationBySpeed, kMemParticles);
    TALVO_DELETE(m.size, kMemParticles);
    TALVO_DELETE(m.sizeBySpeed, kMemParticles);
    TALVO_DELETE(m.uv, kMemParticles);
    TALVO_DELETE(shared, kMemParticles);
}

// Class --------------------------------------------------------------------------------------

void ParticleSystem::InitializeClass()
{
    // The manager exists before the message handlers do, as those handlers call into it.
    ParticleSystemManager::Create();
    RegisterMessageHandler(kClassID, kOnTransformChanged, &TransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnDidModifyMesh, &MeshChangedHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMeshDelete, &MeshDeletedHandler, Mesh::kClassID);
    // The cameras hand their visible particle renderers over after culling.
    RegisterParticleRendererTypeCallback();
}

void ParticleSystem::CleanupClass()
{
    UnregisterParticleRendererTypeCallback();
    ParticleSystemManager::Destroy();
}

void RegisterParticleSystemClass()
{
    RegisterClass<ParticleSystem>();
}

ParticleSystemRenderer* ParticleSystem::GetRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
}

// Lifecycle ----------------------------------------------------------------------------------

void ParticleSystem::ResetModuleSeeds()
{
    // Each of these modules draws from a generator of its own. Resetting them together makes a
    // restart with a fixed seed repeat its emission, while a settings seed of 0 takes new values
    // from the process-wide counter.
    m_RenderModules.initial->ResetSeed(*m_Settings);
    m_EmissionModule.ResetSeed(*m_Settings);
    m_ShapeModule.ResetSeed(*m_Settings);
    m_CollisionModule->ResetSeed(*m_Settings);
}

// Seeds and shape are set up in every mode, but an inactive object or mode 0 stops before anything
// plays. A system that already holds particles or is playing is listed even when playOnAwake is
// off, so that it goes on being updated.
void ParticleSystem::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    ResetModuleSeeds();
    m_ShapeModule.Awake(*this, *m_Settings);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || mode == 0)
        return;
    UpdateEmitterTransform();
    m_State->settingsChanged = false;
    if (mode != kAwakeNoPlay && m_Settings->playOnAwake)
        Play(true);
    if (m_Particles->Count() > 0 || m_State->playing)
        ParticleSystemManager::AddToManager(*this);
}

// A running job holds a raw pointer to this system. The jobs are finished first, then the system
// leaves the list so no new job can pick it up, and only then are the mesh link and the base
// component taken down.
void ParticleSystem::PrepareForDestroy()
{
    ParticleSystemManager::SyncJobs(true);
    ParticleSystemManager::RemoveFromManager(*this);
    m_ShapeModule.DetachFromMesh();
    Component::PrepareForDestroy();
}

void ParticleSystem::Deactivate(int32_t mode)
{
    Component::Deactivate(mode);
    ParticleSystemManager::SyncJobs(true);
    m_State->needRestart = true;
    // Set before Clear, which clears the playing flag and takes the system off the list only when
    // it finds the system stopping.
    m_State->stopping = true;
    m_State->stopTime = CurrentTime();
    Clear(false, false);
    ParticleSystemManager::RemoveFromManager(*this);
}

// Puts the settings and modules back to their defaults and adds a renderer if the object has none.
// A failed AddComponent is logged and the reset goes on without a renderer.
void ParticleSystem::Reset()
{
    Component::Reset();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponent<ParticleSystemRenderer>() == nullptr)
    {
        EngineString error;
        Component* added = AddComponent(*go, ParticleSystemRenderer::kClassID, nullptr, &error);
        if (added == nullptr)
            LogString(error.c_str(), 0, "", 0, kLogFlagsLog);
        else
        {
            ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(added);
            renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), 1));
            renderer->SetMaterial(0, PPtr<Material>());
        }
    }
    // Overwritten in place: drawing jobs may hold the render-read modules.
    *m_Settings = ParticleSystemMainSettings();
    *m_RenderModules.initial = InitialModule();
    {
        // The shape keeps its link and owner; the mesh it had is let go.
        const ShapeModule defaults;
        // CopyFrom takes the place of a plain assignment, which would also overwrite the shape's
        // owner and mesh link. The enabled flag is set separately after it.
        m_ShapeModule.CopyFrom(defaults);
        m_ShapeModule.enabled = defaults.enabled;
    }
    m_EmissionModule = EmissionModule();
    *m_RenderModules.size = SizeModule();
    *m_RenderModules.rotation = RotationModule();
    *m_RenderModules.color = ColorModule();
    *m_RenderModules.uv = UVModule();
    *m_VelocityModule = VelocityModule();
    *m_InheritVelocityModule = InheritVelocityModule();
    *m_ForceModule = ForceModule();
    *m_ExternalForcesModule = ExternalForcesModule();
    *m_ClampVelocityModule = ClampVelocityModule();
    *m_RenderModules.sizeBySpeed = SizeBySpeedModule();
    *m_RenderModules.rotationBySpeed = RotationBySpeedModule();
    *m_RenderModules.colorBySpeed = ColorBySpeedModule();
    *m_CollisionModule = CollisionModule();
    *m_SubModule = SubModule();
}

// Refreshes the emitter matrices and the two scales for the current scaling mode. With a local
// scale of 2 under a parent of scale 3, mode 0 gives a particle scale of 6, mode 1 gives 2, and
// the other modes give 1 and put the world scale on the shape instead.
void ParticleSystem::UpdateEmitterTransform()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
    // A shape on a renderer's mesh emits from where that renderer draws it.
    if (m_ShapeModule.enabled && m_ShapeModule.IsMeshKind())
        if (Transform* meshTransform = m_ShapeModule.GetMeshEmitterTransform())
            transform = meshTransform;
    ParticleSystemRuntimeState& state = *m_State;
    // Without a transform the matrices of the last call stay in place.
    if (transform == nullptr)
        return;
    switch (m_Settings->scalingMode)
    {
    case 0:
        state.localToWorld = transform->GetLocalToWorldMatrix();
        state.shapeScale = Vector3f(1, 1, 1);
        state.particleScale = ColumnLength(state.localToWorld);
        break;
    case 1:
        // The parents' rotation and position count here but their scale does not: the matrix is
        // taken without scale and the emitter's own scale is applied afterwards.
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        state.localToWorld.Scale(transform->GetLocalScale());
        state.shapeScale = Vector3f(1, 1, 1);
        state.particleScale = transform->GetLocalScale();
        break;
    default:
        state.localToWorld = transform->GetLocalToWorldMatrixNoScale();
        state.shapeScale = transform->GetWorldScale();
        state.particleScale = Vector3f(1, 1, 1);
        break;
    }
    // A matrix with a zero scale has no inverse. Identity then stands in, so that world-to-local
    // conversions still have a defined matrix to work with.
    if (!state.localToWorld.InvertGeneral3D(state.worldToLocal))
        state.worldToLocal = Matrix4x4f::identity;
}

void ParticleSystem::OnTransformChanged(int32_t mask)
{
    // Everything below writes settings, matrices and bounds that a running update reads, so the
    // jobs are finished first.
    ParticleSystemManager::SyncJobs(true);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    Transform* transform = static_cast<Transform*>(go->GetTransform());
    if (transform != nullptr && (mask & 0x20) != 0 && (mask & 0x100) == 0)
    {
        // Re-parented: the topmost particle-system ancestor hands its playOnAwake down.
        Transform* top = transform;
        // Climbs while the direct parent also has a particle system. A parent without one ends the
        // climb, even if there is another system above it.
        while (top->GetParent() != nullptr &&
               top->GetParent()->GetGameObject().QueryComponent<ParticleSystem>() != nullptr)
            top = top->GetParent();
        ParticleSystem* root = top->GetGameObject().QueryComponent<ParticleSystem>();
        if (root != nullptr)
        {
            const bool playOnAwake = root->m_Settings->playOnAwake;
            // A stack of transforms walks the group without recursion, starting at its top.
            dynamic_array<Transform*> pending(kMemTempAlloc);
            pending.push_back(top);
            while (!pending.empty())
            {
                Transform* t = pending.back();
                pending.pop_back();
                for (int32_t i = 0; i < t->GetChildrenCount(); ++i)
                {
                    Transform& child = t->GetChild(i);
                    ParticleSystem* system = child.GetGameObject().QueryComponent<ParticleSystem>();
                    // A child without a particle system is not pushed, so its whole branch is left
                    // out. This is the same rule the climb to the top uses.
                    if (system == nullptr)
                        continue;
                    system->m_Settings->playOnAwake = playOnAwake;
                    pending.push_back(&child);
                }
            }
        }
    }
    ParticleSystemRenderer* renderer = GetRenderer();
    if (go->IsActive() && renderer != nullptr)
    {
        // The bounds move rigidly with the emitter until the next update recomputes them.
        const Matrix4x4f oldWorldToLocal = m_State->worldToLocal;
        const Matrix4x4f oldLocalToWorld = m_State->localToWorld;
        UpdateEmitterTransform();
        // The product of the new local-to-world and the old world-to-local matrix carries old
        // world positions to new ones. An emitter that went from x = 1 to x = 4 without turning
        // gives a shift of 3, which is applied to the stored bounds.
        Matrix4x4f move;
        MultiplyMatrices3x4(m_State->localToWorld, oldWorldToLocal, move);
        renderer->SetBounds(TransformAABB(renderer->GetStoredBounds(), move));
        // The old matrices go back because PrepareUpdate takes the previous emitter position from
        // them. If the new ones stayed, the next update would see no movement and compute an
        // emitter velocity of zero.
        m_State->localToWorld = oldLocalToWorld;
        m_State->worldToLocal = oldWorldToLocal;
    }
}

// Playback -----------------------------------------------------------------------------------

float ParticleSystem::DrawStartDelay() const
{
    // A generator of its own, seeded from the settings, leaves the modules' generators untouched
    // and gives the same delay on each call. BuildSubEmitterInfos makes the same draw for its
    // targets.
    XorshiftRandom random;
    random.SetSeed(m_Settings->randomSeed);
    return m_Settings->startDelay.Evaluate(0.0f, FloatOfDraw(random.Get()));
}

// Starts or resumes the system. After Stop, Deactivate or the end of a non-looping cycle
// needRestart is set and the clock, seeds and emission begin anew; otherwise playback goes on
// where it was. An inactive object is left as it is.
void ParticleSystem::Play(bool withPrewarm)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    ParticleSystemRuntimeState& state = *m_State;
    // A sub-emitter gets its particles from another system, so it skips the delay, the prewarm and
    // the clock reset below and is just listed for updates.
    if (state.isSubEmitter)
    {
        if (state.playing)
            return;
        state.playing = true;
        state.needRestart = true;
        ParticleSystemManager::AddToManager(*this);
        return;
    }
    state.stopping = false;
    state.playing = true;
    state.firstUpdate = true;
    // Kept in a local because the block below clears needRestart, and the culled case further down
    // still has to know.
    const bool restarted = state.needRestart;
    if (state.needRestart)
    {
        // A restart repeats the same draws for the same seed.
        ResetModuleSeeds();
        if (!m_Settings->prewarm)
            state.delayRemaining = DrawStartDelay();
        else if (withPrewarm && m_Settings->looping)
            Simulate(true, 0.0f);
        // The prewarm goes through Simulate, which ends with the system paused and off the list.
        // The flag is therefore set again, and the clock goes to 0, the point in the cycle where
        // the prewarm ended.
        state.playing = true;
        state.systemTime = 0.0f;
        state.loopCount = 0;
        state.settingsChanged = false;
        // Worked out once per restart and kept. IsProceduralNow combines it with the render mode
        // and with settingsChanged, which is cleared just above.
        state.supportsProcedural = SupportsProcedural();
        state.pendingTime = 0.0f;
        state.emission = EmissionRecordState();
        state.needRestart = false;
    }
    if (state.culled && IsProceduralNow())
    {
        // Out of sight it stays out of the update; its bounds keep the renderer's
        // visibility test current, and the return from culling catches it up.
        UpdateEmitterTransform();
        PushBoundsToRenderer();
        if (restarted)
        {
            // The new cycle starts now. What the old one left was frozen at the cull: when
            // its longest life has passed since then, none of it would still be alive.
            const double now = CurrentTime();
            // With a longest lifetime of 5 s and a cull 8 s ago, none of the frozen particles
            // could still be alive and both arrays are emptied. After 3 s they are kept.
            if (now - state.cullTime >= m_RenderModules.initial->startLifetime.FindMinMax().second)
            {
                m_Particles->Resize(0);
                m_StagingParticles.Resize(0);
            }
            // OnBecameVisible measures the time to catch up from cullTime. The new cycle began
            // now, so the time before it must not be simulated.
            state.cullTime = now;
        }
        ParticleSystemManager::RemoveFromManager(*this);
        return;
    }
    // A culled system that may no longer be caught up runs from here on; its return must
    // not simulate the time it now runs through again.
    state.culled = false;
    ParticleSystemManager::AddToManager(*this);
}

// Ends emission but leaves living particles alone. They are updated until none is left, when
// EndUpdateAll clears the playing flag and takes the system off the list. The next Play starts
// from the beginning.
void ParticleSystem::Stop()
{
    m_State->needRestart = true;
    m_State->stopping = true;
    m_State->stopTime = CurrentTime();
}

// Drops the particles and emission records. A stopping system also leaves the manager and, unless
// keepPlaying is set, stops playing; with finish the empty bounds are pushed to the renderer at
// once.
void ParticleSystem::Clear(bool finish, bool keepPlaying)
{
    m_Particles->Resize(0);
    m_StagingParticles.Resize(0);
    m_State->emissionRecords.clear();
    m_State->recordedParticles = 0;
    // Zero also means that there was no cull. UpdateSimulation draws the start delay on a first
    // update only when it finds this value.
    m_State->cullTime = 0.0;
    m_State->stopTime = 0.0;
    if (m_State->stopping)
    {
        if (!keepPlaying)
            m_State->playing = false;
        ParticleSystemManager::RemoveFromManager(*this);
    }
    if (finish)
    {
        // The bounds are computed before FinishUpdate, which passes them on to the renderer.
        ComputeBounds();
        FinishUpdate();
    }
}

// Finds how much of t has to be simulated, as anything older than the longest lifetime is dead by
// then, and sets the clock and emission phase to where that part begins. Returns false when the
// system is over by t or when float precision is used up. With t = 10.01, a lifetime of 5 and a
// fixed step of 0.02, it starts at 5 and simulates 5.01 s.
bool ParticleSystem::ComputeFastForward(float t, float& length)
{
    const float f = FixedDeltaTime();
    const float lifetime = m_RenderModules.initial->startLifetime.FindMinMax().second;
    const float d = m_Settings->lengthInSec;
    if (!m_Settings->looping && lifetime + d < t)
        return false;
    const float m = lifetime;
    const float r = std::fmod(t, f);
    float start = t - m - r;
    length = r + m;
    // Without prewarm there was nothing before time 0. With t = 3 and a lifetime of 5 the start is
    // held at 0 and the length at 3, where a prewarmed system would begin before 0.
    if (!m_Settings->prewarm)
    {
        start = std::max(start, 0.0f);
        length = std::min(r + m, t);
    }
    const float sign = start >= 0.0f ? 1.0f : -1.0f;
    // The emission phase is found by walking a span as long as the distance between the start and
    // 0. A prewarm start of -5 with a duration of 2 is wrapped to 1, and the walk then runs from 1
    // to 6.
    float a = std::fabs(start);
    // Bounded: a duration far below the start makes this loop long, never endless.
    for (int guard = 0; start < 0.0f && guard < 1000000; ++guard)
        start += d;
    a += start;
    m_State->systemTime = std::fmod(start, d);
    // A large float can swallow a fixed step, so that adding it changes nothing. The walk below
    // would then make no progress, so this case is reported and refused.
    if (!(a + f > a) || !(start + f > start))
    {
        ErrorStringObject(
            "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a "
            "too large value.",
            GetInstanceID());
        return false;
    }
    // The counts of this walk are thrown away. What it yields is the emission fraction carried
    // from step to step, which tells how far the next particle is from being due.
    EmissionRecordState scratch;
    bool stepped = false;
    int32_t rateCount = 0;
    for (int guard = 0; start + 0.0001f < a && guard < 1000000; ++guard)
    {
        GetEmissionCount(scratch, rateCount, std::fmod(start, d), std::fmod(start + f, d), f);
        start += f;
        stepped = true;
    }
    float fraction = stepped ? scratch.emitFraction : 0.0f;
    // For a start before 0 the walk covered the time leading up to 0, so the phase is taken from
    // its other end.
    if (sign < 0.0f)
        fraction = 1.0f - fraction;
    m_State->emission.emitFraction = fraction + 0.0001f;
    return true;
}

// With restart the system is emptied and brought to its state after the given seconds. Without it,
// those seconds are added to what is there. Either way it ends paused and off the list, and Play
// continues it.
void ParticleSystem::Simulate(bool restart, float seconds)
{
    ParticleSystemRuntimeState& state = *m_State;
    if (!restart)
    {
        SimulatePaused(seconds, false);
        return;
    }
    ResetModuleSeeds();
    state.needRestart = true;
    state.stopping = true;
    state.stopTime = CurrentTime();
    // The stopping flag set above makes Clear take the system off the list, while keepPlaying
    // leaves the playing flag as it was.
    Clear(true, true);
    // Play without recursing into another prewarm.
    const bool prewarm = m_Settings->prewarm;
    m_Settings->prewarm = false;
    Play(false);
    // Restored before ComputeFastForward, which reads it to decide whether the start may lie
    // before time 0.
    m_Settings->prewarm = prewarm;
    if (state.systemTime == 0.0f && state.delayRemaining > 0.0f)
    {
        // The start delay uses up simulated time first. A delay of 2 s in a request for 5 s leaves
        // 3 s of actual simulation.
        const float consumed = std::min(state.delayRemaining, seconds);
        state.delayRemaining -= consumed;
        seconds -= consumed;
    }
    float length = 0.0f;
    if (!ComputeFastForward(seconds, length))
    {
        // The system is over by the requested time, or the time could not be resolved, so it is
        // left empty and the next Play restarts it.
        state.needRestart = true;
        state.stopping = true;
        state.stopTime = CurrentTime();
        Clear(true, true);
        return;
    }
    // Everything simulated here was emitted here: a closed-form system is rebuilt from
    // its emission instead of being stepped.
    UpdateImmediate(true, length, IsProceduralNow());
    state.playing = false;
    // Cleared so that a later Play goes on from the simulated state. A restart would reset the
    // clock and seeds and lose it.
    state.needRestart = false;
    ParticleSystemManager::RemoveFromManager(*this);
    // EndUpdateAll sends the messages for listed systems. This one has just left the list, so it
    // sends its own.
    if (m_CollisionModule->collisionMessages)
        SendCollisionMessages();
}

void ParticleSystem::SimulatePaused(float seconds, bool recordOnly)
{
    ParticleSystemRuntimeState& state = *m_State;
    // UpdateSimulation moves the clock and the particles of a playing system only, so the flag is
    // raised for the length of the update.
    state.playing = true;
    UpdateImmediate(true, seconds, recordOnly);
    state.playing = false;
    state.needRestart = false;
    ParticleSystemManager::RemoveFromManager(*this);
    if (m_CollisionModule->collisionMessages)
        SendCollisionMessages();
}

// True when a particle's state can be computed from its start values and age without stepping.
// Features that depend on earlier steps, other objects or the speed reached rule this out, and so
// does a curve that does not fit the segmented form.
bool ParticleSystem::SupportsProcedural() const
{
    // Only systems whose particles follow from their start values and closed-form
    // module terms may be paused while culled and fast-forwarded on return.
    if (!m_Settings->moveWithTransform || m_EmissionModule.m_Type != 0)
        return false;
    if (m_ExternalForcesModule->enabled || m_ClampVelocityModule->enabled || m_RenderModules.rotationBySpeed->enabled ||
        m_CollisionModule->enabled || m_SubModule->enabled)
        return false;
    // The x and y curves matter only with separate axes, since otherwise the single curve is the
    // one in use.
    const RotationModule& rotation = *m_RenderModules.rotation;
    if (rotation.enabled &&
        (!rotation.curve.SegmentedFits() || (rotation.separateAxes && (!rotation.x.SegmentedFits() || !rotation.y.SegmentedFits()))))
        return false;
    if (m_VelocityModule->enabled &&
        (!m_VelocityModule->x.SegmentedFits() || !m_VelocityModule->y.SegmentedFits() || !m_VelocityModule->z.SegmentedFits()))
        return false;
    if (m_ForceModule->enabled && (m_ForceModule->randomizePerFrame || !m_ForceModule->x.SegmentedFits() ||
                                   !m_ForceModule->y.SegmentedFits() || !m_ForceModule->z.SegmentedFits()))
        return false;
    return true;
}

// Asks the renderer component directly. Stretched rendering is excluded, as is a system whose
// settings have changed since its last restart.
bool ParticleSystem::IsProceduralNow() const
{
    const ParticleSystemRenderer* renderer = GetRenderer();
    return (renderer == nullptr || renderer->GetRenderMode() != kParticleRenderStretched) &&
           m_State->supportsProcedural && !m_State->settingsChanged;
}

// The same test as IsProceduralNow, made on the renderer values PrepareUpdate copied.
// ComputeBounds needs it in this form because it also runs inside update jobs.
bool ParticleSystem::ProceduralFromSnapshot() const
{
    const ParticleRendererSnapshot& renderer = m_State->renderer;
    return !(renderer.present && renderer.renderMode == kParticleRenderStretched) && m_State->supportsProcedural &&
           !m_State->settingsChanged;
}

namespace
{
// Elapsed seconds of a looping system wrapped into one cycle, in double so that a system
// culled for days keeps its phase.
double WrapParticleCycle(double seconds, float length, bool looping)
{
    // With a length of 5, 12.5 s becomes 2.5 s. A non-looping system keeps its full time, and so
    // does a length that is zero, negative or NaN, which fmod could not use.
    if (!looping || !(length > 0.0f))
        return seconds;
    return std::fmod(seconds, static_cast<double>(length));
}
} // namespace

// Catches a culled system up with the time it spent out of sight. It does as little as it can:
// nothing if the system would be over by now, otherwise at most the part of one cycle that can
// still be seen.
void ParticleSystem::OnBecameVisible()
{
    ParticleSystemRuntimeState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (!state.playing)
        return;
    const ParticleSystemMainSettings& settings = *m_Settings;
    const double now = CurrentTime();
    const double elapsed = now - state.cullTime;
    const float lifetime = m_RenderModules.initial->startLifetime.scalar;
    if ((!settings.looping && settings.lengthInSec + lifetime < elapsed + state.systemTime) ||
        (state.stopping && lifetime < now - state.stopTime))
    {
        // Everything it had or would have made is over by now.
        state.needRestart = true;
        // Clear acts on this flag: the system stops playing and leaves the list.
        state.stopping = true;
        state.stopTime = now;
        Clear(true, false);
        return;
    }
    // Play clears the stopping flag, so both values are kept here and put back at the end.
    const bool stopping = state.stopping;
    const double stopTime = state.stopTime;
    double e = elapsed;
    bool rebuild = false;
    // A stop time left from before a later Play is no stop: only a stopping system was
    // stopped while culled.
    if (state.stopping && state.stopTime > state.cullTime)
    {
        // Stopped while culled: run up to the stop emitting, then the rest without.
        state.stopping = false;
        // Culled at 10, stopped at 14 and seen again at 15, with a length above 5, the system runs
        // 4 s with emission and then 1 s without it.
        const double untilStop = WrapParticleCycle(state.stopTime - state.cullTime, settings.lengthInSec, settings.looping);
        Simulate(false, static_cast<float>(untilStop));
        state.stopping = true;
        e = WrapParticleCycle(e - untilStop, settings.lengthInSec, settings.looping);
    }
    else
    {
        e = WrapParticleCycle(e, settings.lengthInSec, settings.looping);
        // Only the last lifetime shows: what was out at the cull, and what came before
        // that, is gone by now. The clock moves over the rest without simulating it, so a
        // long cycle costs no more than one lifetime.
        const float longest = m_RenderModules.initial->startLifetime.FindMinMax().second;
        const float step = FixedDeltaTime();
        // With 20 s to catch up, a longest lifetime of 3 and a fixed step of 0.02, 16.98 s are
        // skipped and 3.02 s simulated. The extra step keeps a margin at the edge of the lifetime.
        const double skip = e - static_cast<double>(longest) - step;
        if (skip > 0.0)
        {
            // Particles and records from before the jump belong to the skipped time. Both are
            // dropped together with their counter, which RecordEmission compares with the particle
            // limit.
            m_Particles->Resize(0);
            m_StagingParticles.Resize(0);
            m_State->emissionRecords.clear();
            m_State->recordedParticles = 0;
            // The clock is added up in double and wrapped before it goes back to float, so a long
            // absence costs no phase. A non-looping clock stops at the end of its duration.
            double t = static_cast<double>(state.systemTime) + skip;
            t = settings.looping ? WrapParticleCycle(t, settings.lengthInSec, true)
                                 : std::min(t, static_cast<double>(settings.lengthInSec));
            // The emission over the time moved over, counted and dropped: what is emitted from
            // here on keeps the phase a system that had run all along would have.
            int32_t rateCount = 0;
            GetEmissionCount(state.emission, rateCount, state.systemTime, static_cast<float>(t), static_cast<float>(skip));
            state.systemTime = static_cast<float>(t);
            e -= skip;
            const float left = static_cast<float>(e);
            if (!(state.systemTime + step > state.systemTime) || !(left + step > left))
            {
                // The clock or the time left is so large that a fixed step no longer moves it.
                ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' "
                                  "is likely a too large value.",
                                  GetInstanceID());
                state.needRestart = true;
                state.stopping = true;
                state.stopTime = now;
                Clear(true, false);
                return;
            }
            // Nothing from before the cull is left: what shows now was all emitted in the
            // time simulated here, so it is made from its emission in closed form.
            rebuild = IsProceduralNow();
        }
    }
    // Simulates what is left of the time, through emission records when rebuild is set. The
    // maximum guards against a slightly negative rest from rounding.
    SimulatePaused(static_cast<float>(std::max(e, 0.0)), rebuild);
    // SimulatePaused has cleared needRestart, so this call lists the system again without
    // restarting it.
    Play(true);
    state.stopping = stopping;
    state.stopTime = stopTime;
}

// Only a system that can be caught up in closed form is paused out of sight. Any other keeps being
// updated although nobody sees it.
void ParticleSystem::OnBecameInvisible()
{
    ParticleSystemRenderer* renderer = GetRenderer();
    if (renderer == nullptr || !renderer->IsInScene() || m_State->culled || !IsProceduralNow())
        return;
    m_State->culled = true;
    m_State->cullTime = CurrentTime();
    ParticleSystemManager::RemoveFromManager(*this);
}

void ParticleSystem::GetUVTiles(int32_t& tilesX, int32_t& tilesY) const
{
    if (m_RenderModules.uv->enabled)
    {
        tilesX = m_RenderModules.uv->tilesX;
        tilesY = m_RenderModules.uv->tilesY;
    }
    else
    {
        tilesX = 1;
        tilesY = 1;
    }
}

// Simulation ---------------------------------------------------------------------------------

int32_t ParticleSystem::GetEmissionCount(EmissionRecordState& record, int32_t& rateCount, float tFrom, float tTo,
                                         float dt)
{
    // Counts the particles due between tFrom and tTo and moves the record's phase on. The first
    // rateCount of them come from the rate and are spread over the step, the rest come from
    // bursts. A disabled emission gives 0 for both.
    rateCount = 0;
    if (!m_EmissionModule.enabled)
        return 0;
    return EmissionModule::ComputeEmission(record, rateCount, m_EmissionModule.random, m_EmissionModule,
                                           m_State->emitterVelocity, tFrom, tTo, dt, m_Settings->lengthInSec);
}

// Appends the particles other systems have staged for this one to the main arrays and empties the
// staging. A second call finds nothing to do, so it can stand at several points of an update.
void ParticleSystem::MergeStagingParticles()
{
    const size_t n = m_StagingParticles.Count();
    if (n == 0)
        return;
    const size_t at = m_Particles->Count();
    m_Particles->Resize(at + n);
    m_Particles->AppendFrom(m_StagingParticles, at, m_Particles->usesAxisOfRotation,
                            m_Particles->numEmitAccumulators > 0);
    m_StagingParticles.Resize(0);
}

// Switches on the per-particle arrays the enabled modules need. The main and staging records get
// the same set, because MergeStagingParticles copies from one to the other.
void ParticleSystem::EnsureOptionalArrays()
{
    ParticleSystemParticles* records[2] = {m_Particles, &m_StagingParticles};
    const bool meshMode = m_State->renderer.present && m_State->renderer.renderMode == kParticleRenderMesh;
    const RotationModule& rotation = *m_RenderModules.rotation;
    const RotationBySpeedModule& rotationBySpeed = *m_RenderModules.rotationBySpeed;
    for (ParticleSystemParticles* p : records)
    {
        if (meshMode)
            p->EnableAxisOfRotation();
        if (m_RenderModules.initial->rotation3D)
            p->Enable3DRotation();
        if (rotation.enabled || rotationBySpeed.enabled)
        {
            if ((rotation.enabled && rotation.separateAxes) ||
                (rotationBySpeed.enabled && rotationBySpeed.separateAxes))
                p->Enable3DRotation();
            p->EnableRotationalSpeed();
        }
        const InheritVelocityModule& inherit = *m_InheritVelocityModule;
        // An inheritance that varies over a particle's life needs the emitter velocity of its
        // birth, so it is stored per particle. Constant forms are added once in EmitBatch and need
        // no array.
        if (inherit.enabled && inherit.m_Mode == 0 &&
            (inherit.m_Curve.minMaxState == kMMCCurve || inherit.m_Curve.minMaxState == kMMCTwoCurves))
            p->EnableInitialEmitterVelocity();
    }
}

// Gathers what the simulation needs from the scene and from other components, so that
// UpdateSimulation can run on a worker. What is acquired here is released in FinishUpdate, so the
// two have to be paired.
void ParticleSystem::PrepareUpdate(bool fixedStep, float dt)
{
    ParticleSystemRuntimeState& state = *m_State;
    // Taken before the matrices are refreshed. The distance between the two positions gives the
    // emitter velocity.
    state.previousEmitterPosition = state.localToWorld.GetPosition();
    UpdateEmitterTransform();
    // Starting from a fresh snapshot clears the values of a renderer that has been removed since
    // the last update.
    state.renderer = ParticleRendererSnapshot();
    if (const ParticleSystemRenderer* renderer = GetRenderer())
    {
        state.renderer.present = true;
        state.renderer.renderMode = renderer->GetRenderMode();
        state.renderer.velocityScale = renderer->GetVelocityScale();
        state.renderer.lengthScale = renderer->GetLengthScale();
        state.renderer.pivot = renderer->GetPivot();
        state.renderer.largestMeshExtent = renderer->GetLargestMeshExtent();
    }
    MergeStagingParticles();
    if (m_SubModule->enabled)
    {
        ParticleSystem* births[2] = {nullptr, nullptr};
        const int32_t birthCount = m_SubModule->GetSubEmittersOfKind(kSubEmitterBirth, births);
        if (birthCount > 0)
        {
            // Each birth sub-emitter keeps one emission fraction per particle, in the main and the
            // staging arrays alike, so that slow rates add up from step to step.
            m_Particles->SetNumEmitAccumulators(birthCount);
            m_StagingParticles.SetNumEmitAccumulators(birthCount);
        }
        BuildSubEmitterInfos();
    }
    state.subEmitterCommands.clear();
    state.subEmitterCommandCapacity = 0;
    if (state.deferSubEmission)
    {
        const size_t targets = state.subEmitters[0].size() + state.subEmitters[1].size() + state.subEmitters[2].size();
        if (targets > 0)
        {
            const int64_t estimate = static_cast<int64_t>(targets) * EstimateSubEmitterCommands(fixedStep, dt);
            // Two targets with an estimate of 300 each reserve 600 commands, and with 700 each the
            // limit of 1024 applies. TriggerSubEmitter queues nothing past this capacity, so the
            // array does not grow during the job.
            state.subEmitterCommandCapacity = static_cast<int32_t>(std::min<int64_t>(1024, estimate));
            state.subEmitterCommands.reserve(static_cast<size_t>(state.subEmitterCommandCapacity));
        }
    }
    // The scene's wind zones and the collision planes as this update sees them, read on
    // the main thread.
    if (m_ExternalForcesModule->enabled)
        ExternalForcesModule::FillWindZoneCache(state);
    if (m_CollisionModule->enabled)
        m_CollisionModule->PreparePlanes(state);
    // Needs the matrices refreshed above, since the mesh data is taken relative to the emitter.
    if (m_ShapeModule.enabled)
        m_ShapeModule.AcquireMeshData(state.worldToLocal);
}

// Advances the system by dt using the prepared data. With recordOnly no particles are stepped: the
// emissions are noted down and the particles are built from them once at the end.
void ParticleSystem::UpdateSimulation(bool fixedStep, float dt, bool recordOnly, int64_t collisionBudget)
{
    ParticleSystemRuntimeState& state = *m_State;
    const ParticleSystemMainSettings& settings = *m_Settings;
    state.rayBudget = static_cast<uint64_t>(std::max<int64_t>(collisionBudget, 0));
    if (state.firstUpdate)
    {
        // The first update has no earlier position to compare with. Using the current one keeps a
        // jump to the starting place from counting as emitter velocity.
        state.previousEmitterPosition = state.localToWorld.GetPosition();
        if (state.cullTime == 0.0)
            state.delayRemaining = DrawStartDelay();
        state.firstUpdate = false;
    }
    if (dt > 0.0001f && state.playing)
    {
        // Particles that move with the transform live in the emitter's own space and inherit
        // nothing from its motion, so the velocity is zero for them.
        state.emitterVelocity = settings.moveWithTransform
                                    ? Vector3f(0.0f, 0.0f, 0.0f)
                                    : (state.localToWorld.GetPosition() - state.previousEmitterPosition) / dt;
    }
    EnsureOptionalArrays();
    if (m_CollisionModule->enabled)
        m_CollisionModule->TransformPlanesToLocal(settings, state);
    // The play speed stretches time before it is cut into substeps, so at speed 2 a frame of 0.02
    // s simulates 0.04 s.
    const float scaled = std::max(settings.speed, 0.0f) * dt;
    const float step = ComputeSubstepLength(scaled, fixedStep);
    if (step < 0.00001f)
        return;
    if (state.playing)
    {
        const float oldPending = state.pendingTime;
        state.pendingTime += scaled;
        if (m_EmissionModule.m_Type != 0 && !state.stopping)
        {
            // A type other than 0 emits once per update over the whole frame, ahead of the
            // substeps. Type 0 emits inside RunSubsteps. The end time includes what earlier frames
            // left pending, because the clock has not moved over that yet.
            float tTo = state.systemTime + oldPending + scaled;
            tTo = settings.looping ? std::fmod(tTo, settings.lengthInSec) : std::min(tTo, settings.lengthInSec);
            int32_t rateCount = 0;
            const int32_t count = GetEmissionCount(state.emission, rateCount, state.systemTime, tTo, scaled);
            if (recordOnly)
                RecordEmission(rateCount, count, tTo, scaled);
            else
                Emit(rateCount, count, tTo, scaled, 0.0f);
        }
        RunSubsteps(step, recordOnly);
        if (recordOnly)
            RebuildProcedural();
    }
    ComputeBounds();
}

// Moves the clock on by one substep. A looping clock carries its overshoot into the next cycle:
// with a length of 5, 4.99 plus 0.02 becomes 0.01. A non-looping one stays at the end.
void ParticleSystem::AdvanceSystemTime(float dt)
{
    ParticleSystemRuntimeState& state = *m_State;
    state.systemTime += dt;
    // Queued commands grow older with the clock. EmitFromSubEmitterCommand uses this age to catch
    // their particles up.
    for (SubEmitterCommand& command : state.subEmitterCommands)
        command.age += dt;
    if (!m_Settings->looping)
        state.systemTime = std::min(state.systemTime, m_Settings->lengthInSec);
    else if (state.systemTime > m_Settings->lengthInSec)
    {
        state.systemTime -= m_Settings->lengthInSec;
        ++state.loopCount;
    }
}

// Uses up the pending time in substeps. Time shorter than a base step stays pending for the next
// update.
void ParticleSystem::RunSubsteps(float baseStep, bool recordOnly)
{
    ParticleSystemRuntimeState& state = *m_State;
    const ParticleSystemMainSettings& settings = *m_Settings;
    if (state.systemTime == 0.0f && state.delayRemaining > 0.0f)
    {
        // A delay of 0.5 s against 0.7 s of pending time leaves 0.2 s to simulate and no delay. If
        // the delay is the longer one, nothing is pending and the loop below does not run.
        state.delayRemaining -= state.pendingTime;
        state.pendingTime = state.delayRemaining < 0.0f ? -state.delayRemaining : 0.0f;
        state.delayRemaining = std::max(state.delayRemaining, 0.0f);
    }
    // Past the longest catch-up a frame may do (or a time that is not a number) the
    // pending time is dropped: a huge value minus a step of at most a second stays the same.
    if (!(state.pendingTime <= kParticleMaxPendingTime))
        state.pendingTime = std::isnan(state.pendingTime) ? 0.0f : kParticleMaxPendingTime;
    float previous = baseStep;
    // Each pass consumes at least the base step, and the passes are counted, so the loop ends.
    for (int pass = 0; baseStep <= state.pendingTime && pass < kParticleMaxSubstepsPerFrame; ++pass)
    {
        // Long backlogs are worked off in coarser steps. With 12 s pending, a length of 5 and a
        // base step of 0.02, steps of 1 s run until 5 s are left, because the previous larger step
        // is kept below 10 s, and base steps do the rest.
        float step = baseStep;
        if (state.pendingTime > 10.0f)
            step = previous > 1.0f ? previous : std::min(settings.lengthInSec, 1.0f);
        else if (state.pendingTime > 5.0f)
            step = previous > 0.2f ? previous : std::min(settings.lengthInSec, 0.2f);
        step = std::max(step, baseStep);
        previous = step;
        // The emission needs the time before the clock moves, as it counts what falls between the
        // two.
        const float tFrom = state.systemTime;
        AdvanceSystemTime(step);
        if (!settings.looping && state.systemTime >= settings.lengthInSec && !state.stopping)
        {
            // A non-looping system stops itself at the end of its duration. Its particles live on,
            // and the test for stopping below ends the emission from this pass on.
            state.needRestart = true;
            state.stopping = true;
            state.stopTime = CurrentTime();
        }
        if (recordOnly)
        {
            // While recording there are no particles to update, so the records age in their place
            // and RebuildProcedural derives the particle ages from them.
            for (EmissionRecord& record : state.emissionRecords)
                record.age += step;
        }
        else
            UpdateParticles(*m_Particles, 0, step);
        if (m_EmissionModule.m_Type == 0 && !state.stopping)
        {
            int32_t rateCount = 0;
            const int32_t count = GetEmissionCount(state.emission, rateCount, tFrom, state.systemTime, step);
            if (recordOnly)
                RecordEmission(rateCount, count, state.systemTime, step);
            else
                Emit(rateCount, count, state.systemTime, step, std::max(state.pendingTime / step - 1.0f, 0.0f));
        }
        state.pendingTime -= step;
        // Sub-emissions triggered directly may have staged particles here during this pass, and
        // these have to take part in the next one.
        MergeStagingParticles();
        // Spherical winds pull only on particles whose box they reach: keep it current.
        if (baseStep <= state.pendingTime && !recordOnly && m_ExternalForcesModule->enabled)
            ComputeBounds();
    }
}

// Notes an emission without creating its particles, cut to the room left under the particle limit.
// With a limit of 100, 95 recorded and 10 due, the record holds 5.
void ParticleSystem::RecordEmission(int32_t rateCount, int32_t count, float emitTime, float stepLength)
{
    ParticleSystemRuntimeState& state = *m_State;
    const int64_t recorded = state.recordedParticles;
    const int64_t limit = std::max(m_RenderModules.initial->maxNumParticles, 0);
    const int64_t total = std::min(limit, recorded + std::max(count, 0));
    if (total <= recorded)
        return;
    EmissionRecord record;
    record.emitTime = emitTime;
    record.age = 0.0f;
    record.fraction = state.emission.emitFraction;
    // The interval is a share of the step, so multiplying by the step length gives the seconds
    // between two particles of the rate.
    record.spacing = state.emission.emitInterval * stepLength;
    record.particleCount = static_cast<int32_t>(total - recorded);
    record.rateCount = static_cast<uint64_t>(std::max(rateCount, 0));
    state.emissionRecords.push_back(record);
    state.recordedParticles = total;
}

// Builds the particles from the emission records in closed form, whatever the arrays held before.
// Start values come first, then gravity, then the integrals of the rotation, velocity and force
// modules.
void ParticleSystem::RebuildProcedural()
{
    ParticleSystemRuntimeState& state = *m_State;
    const ParticleSystemMainSettings& settings = *m_Settings;
    InitialModule& initial = *m_RenderModules.initial;
    ParticleSystemParticles& p = *m_Particles;
    p.Resize(0);
    // Rounded up to a multiple of 64: 130 recorded particles give (130 + 63) / 64 = 3 blocks, or
    // 192 places.
    p.SetCapacity(static_cast<size_t>((std::max<int64_t>(state.recordedParticles, 0) + 63) / 64 * 64));
    const Matrix4x4f emission = settings.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    const Vector3f g = initial.GetGravity(settings, state);
    dynamic_array<EmissionRecord>& records = state.emissionRecords;
    for (size_t r = 0; r < records.size();)
    {
        const EmissionRecord& record = records[r];
        const size_t first = p.Count();
        initial.StartFromRecord(settings, state, p, record);
        // A record that added nothing is removed, so later rebuilds do not visit it again and its
        // particles no longer count against the limit.
        if (p.Count() == first)
        {
            // Every particle of it has died: the last record takes its place.
            state.recordedParticles -= record.particleCount;
            // The record is a reference to this very slot, so its count is read above before the
            // slot is overwritten. The index stays put because the moved record has not been
            // visited.
            records[r] = records.back();
            records.pop_back();
            continue;
        }
        if (m_ShapeModule.enabled)
            m_ShapeModule.Start(settings, state, p, emission, first, true);
        const float u = record.emitTime / settings.lengthInSec;
        for (size_t i = first; i < p.Count(); ++i)
        {
            p.velocity[i] *= initial.startSpeed.Evaluate(u, StreamFloat(p.randomSeed[i], kStartSpeedStream));
            // The particle's age in seconds, as its start module wrote it.
            const float d = p.agePercent[i] * 0.01f / p.invStartLifetime[i];
            // Constant acceleration over the age d. With an age of 40 percent and a lifetime of 5
            // s, d is 2; a speed of 5 upwards against a gravity of -10 gives a shift of 10 - 20 =
            // -10 and a final speed of -15.
            p.position[i] += p.velocity[i] * d + g * (0.5f * d * d);
            p.velocity[i] += g * d;
        }
        ++r;
    }
    if (m_RenderModules.rotation->enabled)
        m_RenderModules.rotation->IntegrateProcedural(p, initial.randomizeRotationDirection);
    if (m_VelocityModule->enabled)
        m_VelocityModule->UpdateProcedural(settings, state, p);
    if (m_ForceModule->enabled)
        m_ForceModule->IntegrateProcedural(settings, state, p);
}

// Runs the per-particle modules over the range [from, to). The order matters: the clamp comes
// after the modules that add velocity, and rotation by speed comes last, so it works on the
// velocity the others have left.
void ParticleSystem::UpdateModules(ParticleSystemParticles& p, size_t from, size_t to, float dt)
{
    if (from >= to)
        return;
    const bool rotationActive = m_RenderModules.rotation->enabled || m_RenderModules.rotationBySpeed->enabled;
    m_RenderModules.initial->Update(*m_Settings, *m_State, p, from, to, rotationActive, dt);
    if (m_RenderModules.rotation->enabled)
        m_RenderModules.rotation->Update(p, from, to, m_RenderModules.initial->randomizeRotationDirection);
    if (m_VelocityModule->enabled)
        m_VelocityModule->Update(*m_Settings, *m_State, p, from, to);
    if (m_InheritVelocityModule->enabled)
        m_InheritVelocityModule->Update(*m_Settings, *m_State, p, from, to);
    if (m_ForceModule->enabled)
        m_ForceModule->Update(*m_Settings, *m_State, p, from, to, dt);
    if (m_ExternalForcesModule->enabled)
        m_ExternalForcesModule->Update(*m_Settings, *m_State, p, from, to, dt);
    if (m_ClampVelocityModule->enabled)
        m_ClampVelocityModule->Update(*m_Settings, *m_State, p, from, to, dt);
    if (m_RenderModules.rotationBySpeed->enabled)
        m_RenderModules.rotationBySpeed->Update(p, from, to, m_RenderModules.initial->randomizeRotationDirection);
}

// One substep for the particles from the given index on. The count is read again after the
// integration, which removes the dead, so births and collisions see living particles only.
void ParticleSystem::UpdateParticles(ParticleSystemParticles& p, size_t from, float dt)
{
    UpdateModules(p, from, p.Count(), dt);
    IntegrateParticles(p, from, dt);
    if (m_SubModule->enabled)
        UpdateBirthSubEmitters(p, from, p.Count(), dt);
    if (m_CollisionModule->enabled)
        m_CollisionModule->Update(*this, *m_Settings, *m_State, p, from, dt);
}

void ParticleSystem::IntegrateParticles(ParticleSystemParticles& p, size_t from, float dt)
{
    size_t count = p.Count();
    for (size_t i = from; i < count;)
    {
        // Age is kept in percent of the lifetime. With a lifetime of 2 s the inverse is 0.5, and a
        // step of 0.02 s adds 1 percent.
        p.agePercent[i] += dt * 100.0f * p.invStartLifetime[i];
        if (p.agePercent[i] > 100.0f)
            p.Kill(i, count); // slot i now holds the former last particle
        else
            ++i;
    }
    // The arrays shrink once after the loop, not at each death. The loops below then run over
    // survivors only.
    p.Resize(count);
    for (size_t i = from; i < count; ++i)
        p.position[i] += (p.velocity[i] + p.animatedVelocity[i]) * dt;
    if (p.usesRotationalSpeed)
    {
        for (size_t i = from; i < count; ++i)
            p.rotation[i] += dt * p.rotationalSpeed[i];
        if (p.uses3DRotation)
            for (size_t i = from; i < count; ++i)
            {
                p.rotationX[i] += dt * p.rotationalSpeedX[i];
                p.rotationY[i] += dt * p.rotationalSpeedY[i];
            }
    }
}

void ParticleSystem::Emit(int32_t rateCount, int32_t count, float systemTime, float stepLength, float f)
{
    // Particles that move with the transform start in the emitter's space and need no matrix. The
    // others are placed in the world straight away.
    const Matrix4x4f emission = m_Settings->moveWithTransform ? Matrix4x4f::identity : m_State->localToWorld;
    EmitBatch(*m_Particles, rateCount, count, systemTime, stepLength, f, m_State->emission, m_State->emitterVelocity,
              emission);
}

// Adds up to count particles to p and lets each live through the part of the step that follows its
// birth. Returns the index of the first new one, or the old count when the limit leaves no room.
// It works on the main arrays and on the staging ones.
size_t ParticleSystem::EmitBatch(ParticleSystemParticles& p, int32_t rateCount, int32_t count, float systemTime,
                                 float stepLength, float f, const EmissionRecordState& record,
                                 const Vector3f& emitterVelocity, const Matrix4x4f& emission)
{
    if (count <= 0)
        return p.Count();
    ParticleSystemRuntimeState& state = *m_State;
    const size_t oldCount = p.Count();
    const size_t limit = static_cast<size_t>(std::max(m_RenderModules.initial->maxNumParticles, 0));
    const size_t newCount = std::min(limit, oldCount + static_cast<size_t>(count));
    if (newCount <= oldCount)
        return oldCount;
    p.SetCapacity((newCount + 63) / 64 * 64);
    p.Resize(newCount);
    const size_t first = oldCount;
    // The start module fills in the seeds and start values that the shape and the speed draw below
    // rely on, so it runs first.
    m_RenderModules.initial->Start(*m_Settings, state, p, emission, first, systemTime);
    if (m_ShapeModule.enabled)
        m_ShapeModule.Start(*m_Settings, state, p, emission, first, true);
    const float u = systemTime / m_Settings->lengthInSec;
    const MinMaxCurve& startSpeed = m_RenderModules.initial->startSpeed;
    // Up to here the velocity holds the emission direction, and the start speed scales it. The
    // draw depends on the particle's own seed, so it is the same one RebuildProcedural makes.
    for (size_t i = first; i < newCount; ++i)
        p.velocity[i] *= startSpeed.Evaluate(u, StreamFloat(p.randomSeed[i], kStartSpeedStream));
    const InheritVelocityModule& inherit = *m_InheritVelocityModule;
    if (inherit.enabled && inherit.m_Mode == 0 &&
        (inherit.m_Curve.minMaxState == kMMCConstant || inherit.m_Curve.minMaxState == kMMCTwoConstants) &&
        !m_Settings->moveWithTransform)
    {
        // A constant inheritance is added once at birth. Curves are left to the module's own
        // update, which reads the stored emitter velocity.
        for (size_t i = first; i < newCount; ++i)
            p.velocity[i] +=
                emitterVelocity * inherit.m_Curve.Evaluate(u, StreamFloat(p.randomSeed[i], kInheritVelocityStream));
    }
    // Each particle lives the part of the step after its birth; burst particles are born
    // at the end of the step.
    size_t count2 = newCount;
    int32_t k = 0;
    for (size_t i = first; i < count2;)
    {
        const float s =
            k < rateCount ? std::clamp((static_cast<float>(k) + record.emitFraction) * record.emitInterval, 0.0f, 1.0f)
                          : 0.0f;
        // With an interval of 0.25, a fraction of 0.5 and k = 2, s is 0.625, and in a step of 0.02
        // s the particle has lived for 0.0125 s at its end.
        const float a = s * stepLength;
        UpdateModules(p, i, i + 1, a);
        // The emitter was further back when this particle was born. Moving it back by its share of
        // the step, plus the f steps still to come, spreads the births along the emitter's path
        // instead of bunching them at its present position.
        p.position[i] -= emitterVelocity * ((s + f) * stepLength);
        p.agePercent[i] += a * 100.0f * p.invStartLifetime[i];
        if (p.agePercent[i] > 100.0f)
        {
            p.Kill(i, count2);
            // The kill has put another new particle into slot i, so the index stays and that one
            // is handled next.
            continue;
        }
        p.position[i] += (p.velocity[i] + p.animatedVelocity[i]) * a;
        if (p.usesRotationalSpeed)
        {
            p.rotation[i] += a * p.rotationalSpeed[i];
            if (p.uses3DRotation)
            {
                p.rotationX[i] += a * p.rotationalSpeedX[i];
                p.rotationY[i] += a * p.rotationalSpeedY[i];
            }
        }
        if (m_SubModule->enabled)
            UpdateBirthSubEmitters(p, i, i + 1, a);
        ++i;
        ++k;
    }
    p.Resize(count2);
    return first;
}

// Sets the bounds in the space the particles live in. A closed-form system gets a box that holds
// for its whole life, any other the box around its current particles. With no particles the box
// lies around the origin.
void ParticleSystem::ComputeBounds()
{
    ParticleSystemRuntimeState& state = *m_State;
    const ParticleSystemParticles& p = *m_Particles;
    const ParticleRendererSnapshot& renderer = state.renderer;
    Vector3f lo(0, 0, 0), hi(0, 0, 0);
    if (ProceduralFromSnapshot())
        ComputeProceduralBounds(lo, hi);
    else if (p.Count() > 0)
    {
        // Starting from a real particle keeps the origin out of a box that may be far away from
        // it.
        lo = hi = p.position[0];
        const bool stretched = renderer.present && renderer.renderMode == kParticleRenderStretched;
        for (size_t i = 0; i < p.Count(); ++i)
        {
            lo = Min(lo, p.position[i]);
            hi = Max(hi, p.position[i]);
            if (!stretched)
                continue;
            const Vector3f v = p.velocity[i] + p.animatedVelocity[i];
            const float sq = SqrMagnitude(v);
            if (sq > 0.00001f)
            {
                const float r = 1.0f / std::sqrt(sq);
                // A stretched particle reaches back along its velocity, by the velocity scale plus
                // a length in proportion to its size. The far end has to be inside the box too.
                const Vector3f tail =
                    p.position[i] - p.velocity[i] * (renderer.velocityScale + renderer.lengthScale * p.size[i] * r);
                lo = Min(lo, tail);
                hi = Max(hi, tail);
            }
        }
    }
    // Room for the particles' drawn size and the quads' pivot.
    float margin = m_RenderModules.initial->startSize.FindMinMax().second * 0.71f;
    // The size curves multiply the start size, so the largest value of each widens the margin. The
    // product bounds any combination of size and speed within those ranges.
    if (m_RenderModules.size->enabled)
        margin *= m_RenderModules.size->curve.FindMinMax().second;
    if (m_RenderModules.sizeBySpeed->enabled)
        margin *= m_RenderModules.sizeBySpeed->curve.FindMinMax().second;
    // Meshes reach as far as their largest extent at a particle's size.
    if (renderer.present && renderer.renderMode == kParticleRenderMesh && renderer.largestMeshExtent > 0.0f)
        margin *= renderer.largestMeshExtent;
    if (!(margin > 0.0f))
        margin = 0.0f; // also a size that is not a number
    if (renderer.present)
    {
        const Vector3f& pivot = renderer.pivot;
        margin += std::max(std::max(std::fabs(pivot.x), std::fabs(pivot.y)), std::fabs(pivot.z));
    }
    // A largest start size of 2 gives a margin of 1.42, and a pivot of 0.5 on one axis raises it
    // to 1.92 on each side.
    state.boundsMin = lo - Vector3f(margin, margin, margin);
    state.boundsMax = hi + Vector3f(margin, margin, margin);
}

// Bounds where particles can ever be, from the ranges of the curves and without looking at a
// particle. A culled system needs this, as its renderer still has to be tested for visibility
// while nothing is simulated.
void ParticleSystem::ComputeProceduralBounds(Vector3f& lo, Vector3f& hi) const
{
    const ParticleSystemRuntimeState& state = *m_State;
    const InitialModule& initial = *m_RenderModules.initial;
    const float lifetime = initial.startLifetime.FindMinMax().second;
    const std::pair<float, float> speed = initial.startSpeed.FindMinMax();
    // With a lifetime of 2 and speeds from -1 to 3, the distances are -2 and 6, and the box runs
    // from -2 to 6 along z. Zero is included, since a new particle sits at the emitter.
    const float d0 = lifetime * speed.first;
    const float d1 = lifetime * speed.second;
    // Particles leave along local +z.
    MinMaxAABB box(Vector3f(0.0f, 0.0f, std::min(0.0f, std::min(d0, d1))),
                   Vector3f(0.0f, 0.0f, std::max(0.0f, std::max(d0, d1))));
    if (m_ShapeModule.enabled)
        m_ShapeModule.CalculateProceduralBounds(box, state.shapeScale, d0, d1);
    // The furthest fall comes at the end of the longest life: a gravity of -10 over 2 s gives -20.
    // Only the side it points to is extended, because young particles have not fallen yet.
    const Vector3f fall = initial.GetGravity(*m_Settings, state) * (0.5f * lifetime * lifetime);
    box.m_Min += Min(fall, Vector3f(0.0f, 0.0f, 0.0f));
    box.m_Max += Max(fall, Vector3f(0.0f, 0.0f, 0.0f));
    for (const MinMaxAABB& moved :
         {m_VelocityModule->enabled ? m_VelocityModule->CalculateProceduralBounds(state.worldToLocal, lifetime)
                                    : MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
          m_ForceModule->enabled ? m_ForceModule->CalculateProceduralBounds(state.worldToLocal, lifetime)
                                 : MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))})
    {
        // The offsets of both modules add up in the worst case, so their boxes are summed and not
        // merged. A disabled module contributes an empty box at the origin.
        box.m_Min += moved.m_Min;
        box.m_Max += moved.m_Max;
    }
    // A lifetime or speed that is not a number leaves a box that is not one either:
    // the emitter's point is the honest answer then.
    if (!std::isfinite(box.m_Min.x + box.m_Min.y + box.m_Min.z + box.m_Max.x + box.m_Max.y + box.m_Max.z))
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    lo = box.m_Min;
    hi = box.m_Max;
}

AABB ParticleSystem::GetWorldBounds() const
{
    const ParticleSystemRuntimeState& state = *m_State;
    AABB box;
    box.FromMinMax(state.boundsMin, state.boundsMax);
    // The stored box of a system that moves with its transform is in emitter space and has to be
    // carried into the world. The other kind is already there.
    if (m_Settings->moveWithTransform)
        box = TransformAABB(box, state.localToWorld);
    return box;
}

void ParticleSystem::PushBoundsToRenderer()
{
    if (ParticleSystemRenderer* renderer = GetRenderer())
        renderer->SetBounds(GetWorldBounds());
}

// Closes an update: queued sub-emissions go out, the data PrepareUpdate acquired is released, and
// the bounds reach the renderer. It touches other systems, so the jobs have to be done by now.
void ParticleSystem::FinishUpdate()
{
    FlushSubEmitterCommands();
    // The infos hold plain pointers to other systems and are valid for one update. Once they are
    // cleared, later deaths trigger nothing until the next PrepareUpdate.
    for (std::vector<SubEmitterInfo>& infos : m_State->subEmitters)
        infos.clear();
    MergeStagingParticles();
    m_State->windZoneCache.clear();
    CollisionModule::FreePlanes(*m_State);
    m_ShapeModule.ReleaseMeshData();
    PushBoundsToRenderer();
    if (m_State->scalingModeChanged)
    {
        // Lowered before the message goes out, as its handlers may lead back into this system.
        m_State->scalingModeChanged = false;
        if (GameObject* go = GetGameObjectPtr())
        {
            MessagePayload payload = MessagePayload::FromInt(8);
            go->SendMessage(kOnTransformChanged, payload);
        }
    }
}

// A complete update on the calling thread. Sub-emissions are not queued here but go straight into
// the staging arrays of their targets.
void ParticleSystem::UpdateImmediate(bool fixedStep, float dt, bool recordOnly, int64_t collisionBudget)
{
    m_State->deferSubEmission = false;
    PrepareUpdate(fixedStep, dt);
    UpdateSimulation(fixedStep, dt, recordOnly, collisionBudget);
    FinishUpdate();
}

// Collisions --------------------------------------------------------------------------------

void ParticleSystem::TriggerCollisionSubEmitters(ParticleSystemParticles& p, size_t index)
{
    if (!m_SubModule->enabled)
        return;
    const std::vector<SubEmitterInfo>& infos = m_State->subEmitters[kSubEmitterCollision];
    for (size_t i = 0; i < infos.size(); ++i)
    {
        // Each hit starts with a fresh emission record. The window runs from 0 to 0.0001 s, so
        // what is emitted is what the target's emission has at its very start.
        EmissionRecordState pair;
        TriggerSubEmitter(pair, infos[i], p, kSubEmitterCollision, static_cast<int32_t>(i), index, 0.0001f, 0.0001f,
                          1.0f);
    }
}

// Tells this object and each one its particles have hit about the collision, once per receiver.
// Scripts run in between, so objects are looked up again by ID after a message.
void ParticleSystem::SendCollisionMessages()
{
    ParticleCollisionEventBuffer& buffer = m_Particles->collisionEvents;
    // The swap makes the events recorded by the last update available through Previous().
    buffer.Swap();
    GameObject* self = GetGameObjectPtr();
    if (self == nullptr)
        return;
    // Sorted by receiver: each receiver hears once however many particles hit it. One
    // that is not loaded is tried again at its next event.
    int32_t lastSent = 0;
    // Kept apart from lastSent so that its starting value of 0 is not taken for a receiver that
    // has already been told.
    bool sentAny = false;
    // A copy: a script may destroy this system or add particles while being told.
    dynamic_array<ParticleCollisionEvent> events(kMemTempAlloc);
    events.assign(buffer.Previous().begin(), buffer.Previous().end());
    const int32_t selfID = self->GetInstanceID();
    for (const ParticleCollisionEvent& event : events)
    {
        if (sentAny && event.receiverInstanceID == lastSent)
            continue;
        Component* receiver = dynamic_cast<Component*>(FindObjectInMap(event.receiverInstanceID));
        GameObject* other = receiver != nullptr ? receiver->GetGameObjectPtr() : nullptr;
        if (other == nullptr)
            continue;
        const int32_t otherID = other->GetInstanceID();
        MessagePayload toSelf = MessagePayload::FromPointer(other, GameObject::kClassID);
        self->SendMessage(kOnParticleCollision, toSelf);
        // The first script may have destroyed either side.
        GameObject* selfAgain = dynamic_cast<GameObject*>(FindObjectInMap(selfID));
        GameObject* otherAgain = dynamic_cast<GameObject*>(FindObjectInMap(otherID));
        if (otherAgain != nullptr && selfAgain != nullptr)
        {
            MessagePayload toOther = MessagePayload::FromPointer(selfAgain, GameObject::kClassID);
            otherAgain->SendMessage(kOnParticleCollision, toOther);
        }
        // If this object is gone, the system went with it. The method returns without touching
        // another member; the event copy and the IDs are locals for this reason.
        if (selfAgain == nullptr)
            return;
        lastSent = event.receiverInstanceID;
        sentAny = true;
    }
}

// Shares the frame's rays for world collisions among the systems. Low quality is served every
// fifth update with a ray per particle, and medium and above divide the budget between them.
void ParticleSystem::SetCollisionBudgets(ParticleSystem* const* systems, size_t count, int64_t raycastBudget)
{
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystem& system = *systems[i];
        const CollisionModule& collision = *system.m_CollisionModule;
        const int32_t q = collision.quality;
        if (q != system.m_LastCollisionQuality)
        {
            // With a period of 4 the countdown goes 4, 3, 2, 1, 0, and rays are given at 0, so on
            // every fifth call. A period of 0 leaves the countdown at 0 and serves every call.
            system.m_CollisionPeriod = q == kParticleCollisionLow ? 4 : 0;
            system.m_CollisionCountdown = system.m_CollisionPeriod;
            system.m_LastCollisionQuality = q;
        }
        // A system that is not due, or does not collide with the world, goes without rays this
        // time.
        system.m_CollisionBudget = 0;
        GameObject* go = system.GetGameObjectPtr();
        if (collision.enabled && collision.CollidesWithWorld() && system.m_CollisionCountdown == 0 && go != nullptr &&
            go->IsActive())
        {
            if (q < kParticleCollisionMedium)
                system.m_CollisionBudget = static_cast<int32_t>(std::min<size_t>(system.GetParticleCount(), INT32_MAX));
            else
                sharing.push_back(&system);
        }
        system.m_CollisionCountdown =
            system.m_CollisionCountdown != 0 ? system.m_CollisionCountdown - 1 : system.m_CollisionPeriod;
    }
    if (sharing.empty())
        return;
    int64_t left = std::max<int64_t>(raycastBudget, 0);
    // With a budget of 100 for systems of 10 and 200 particles, the share is 50. The small one
    // takes 10 and the large one 50, which leaves 40, and the loop below raises the large one to
    // 90.
    const int64_t share = left / static_cast<int64_t>(sharing.size());
    for (ParticleSystem* system : sharing)
    {
        const int64_t given = std::min<int64_t>(share, static_cast<int64_t>(system->GetParticleCount()));
        system->m_CollisionBudget = static_cast<int32_t>(given);
        left = std::max<int64_t>(left - given, 0);
    }
    // What the small systems left goes to the large ones, in list order.
    for (ParticleSystem* system : sharing)
    {
        const int64_t more =
            std::min<int64_t>(static_cast<int64_t>(system->GetParticleCount()) - system->m_CollisionBudget, left);
        system->m_CollisionBudget += static_cast<int32_t>(std::max<int64_t>(more, 0));
        left -= std::max<int64_t>(more, 0);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

// Manager -----------------------------------------------------------------------------------

namespace
{
// State shared by the manager's static methods. A system's place in the list is also stored in the
// system itself, and the two have to agree. While jobsRunning is set, an update has been prepared
// but not finished.
struct ManagerData
{
    dynamic_array<ParticleSystem*> systems{kMemDynamicArray};
    JobFence collisionJobsFence;
    JobFence backgroundJobsFence;
    uint32_t renderFence = 0;
    bool jobsRunning = false;
};
ManagerData* g_Manager = nullptr;

void UpdateJob(void* data)
{
    // The job gets a bare pointer, which is why a system has to sync the jobs before it is
    // destroyed or changed.
    ParticleSystem* system = static_cast<ParticleSystem*>(data);
    system->UpdateSimulation(false, system->GetJobDeltaTime(), false, system->GetCollisionBudget());
}

// The current quality level's rays per frame for particle collisions.
int64_t ParticleRaycastBudget()
{
    const QualitySettings* quality = FindQualitySettings();
    // Without quality settings or levels the budget is 0, and systems of medium quality and above
    // cast no rays.
    return quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent().particleRaycastBudget : 0;
}

float FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

void ParticleSystemManager::Create()
{
    if (g_Manager != nullptr)
        return;
    g_Manager = TALVO_NEW(ManagerData, kMemParticles)();
    g_Manager->systems.reserve(32);
    // Playing systems are prepared after Update and simulated on the job workers while
    // LateUpdate and the audio run; the end of the particle phase completes them.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.particlesUpdate = &ParticleSystemManager::BeginUpdateAll;
    hooks.particlesAfterAudio = &ParticleSystemManager::EndUpdateAll;
}

// Finishes the jobs before the list goes away. The hooks are cleared only if they are still the
// manager's own.
void ParticleSystemManager::Destroy()
{
    if (g_Manager == nullptr)
        return;
    SyncJobs(false);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    if (hooks.particlesUpdate == &ParticleSystemManager::BeginUpdateAll)
    {
        hooks.particlesUpdate = nullptr;
        hooks.particlesAfterAudio = nullptr;
    }
    for (ParticleSystem* system : g_Manager->systems)
        system->SetManagerIndex(-1);
    TALVO_DELETE(g_Manager, kMemParticles);
    g_Manager = nullptr;
}

bool ParticleSystemManager::Exists()
{
    return g_Manager != nullptr;
}

int32_t ParticleSystemManager::GetListedCount()
{
    return g_Manager != nullptr ? static_cast<int32_t>(g_Manager->systems.size()) : 0;
}

// Lists a system once, as the index tells whether it is already there, and reserves room for the
// particles it may have alive at the same time.
void ParticleSystemManager::AddToManager(ParticleSystem& system)
{
    if (g_Manager == nullptr || system.GetManagerIndex() >= 0)
        return;
    system.SetManagerIndex(static_cast<int32_t>(g_Manager->systems.size()));
    g_Manager->systems.push_back(&system);
    // Room for what the emission can keep alive, so the first frames do not regrow.
    const InitialModule& initial = system.GetInitialModule();
    const EmissionModule& emission = system.GetEmissionModule();
    const float lifetime = initial.startLifetime.FindMinMax().second;
    // A rate of 10 per second and a lifetime of 5 s keep about 50 particles alive.
    double estimate = std::ceil(std::max(emission.rate.FindMinMax().second, 0.0f) * std::max(lifetime, 0.0f));
    double bursts = 0.0;
    for (int i = 0; i < emission.BurstCount(); ++i)
    {
        double sum = 0.0;
        // Adds up the bursts that fall within one lifetime of burst i. With bursts of 30 at 0 s,
        // 20 at 2 s and 40 at 8 s and a lifetime of 5, the sums are 50, 20 and 40, and 50 is kept.
        for (int j = i; j < emission.BurstCount() && !(emission.time[j] > emission.time[i] + lifetime); ++j)
            sum += emission.cntmax[j];
        bursts = std::max(bursts, sum);
    }
    estimate += bursts;
    // The reserve is held to 50000 and to the system's own limit, so extreme settings do not claim
    // memory in advance.
    const double capacity = std::min({estimate, 50000.0, static_cast<double>(std::max(initial.maxNumParticles, 0))});
    if (capacity > 0.0)
        system.GetParticles().SetCapacity(static_cast<size_t>(capacity));
}

void ParticleSystemManager::RemoveFromManager(ParticleSystem& system)
{
    const int32_t index = system.GetManagerIndex();
    if (g_Manager == nullptr || index < 0 || static_cast<size_t>(index) >= g_Manager->systems.size())
        return;
    // The last system fills the gap, so removal takes constant time but changes the order. A loop
    // that removes the system it visits must look at the same index again.
    ParticleSystem* last = g_Manager->systems.back();
    g_Manager->systems[static_cast<size_t>(index)] = last;
    last->SetManagerIndex(index);
    g_Manager->systems.pop_back();
    // Set last, because when the system was itself the last entry the line above has just given it
    // its old index.
    system.SetManagerIndex(-1);
}

// Prepares the listed systems one after the other, then simulates each as a job of its own. The
// results are not usable until SyncJobs has run.
void ParticleSystemManager::BeginUpdateAll()
{
    if (g_Manager == nullptr)
        return;
    const float dt = FrameDeltaTime();
    if (dt == 0.0f)
        return;
    // An update still open from the last frame is finished first, since PrepareUpdate would
    // overwrite the data it uses.
    SyncJobs(true);
    dynamic_array<ParticleSystem*>& systems = g_Manager->systems;
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        GameObject* go = system->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
        {
            RemoveFromManager(*system); // the last one moved here; visit it next
            continue;
        }
        // A job must not write into another system, which may be simulating at the same moment.
        // Sub-emissions are therefore queued and handed over in FinishUpdate.
        system->GetState().deferSubEmission = true;
        system->PrepareUpdate(false, dt);
        ++i;
    }
    // Set even when no job follows, so that the systems prepared above are finished by the next
    // SyncJobs.
    g_Manager->jobsRunning = true;
    const size_t count = systems.size();
    if (count == 0)
        return;
    ParticleSystem::SetCollisionBudgets(systems.data(), count, ParticleRaycastBudget());
    dynamic_array<JobPair> collision(kMemTempAlloc);
    dynamic_array<JobPair> background(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        system->SetJobDeltaTime(dt);
        JobPair job{&UpdateJob, system};
        // The two groups differ in when they are waited for: systems with collision before this
        // method returns, the others at the next SyncJobs.
        if (system->GetCollisionModule().enabled)
            collision.push_back(job);
        else
            background.push_back(job);
    }
    // Larger systems first when the groups are small.
    const auto byCount = [](const JobPair& a, const JobPair& b)
    {
        return static_cast<ParticleSystem*>(a.userData)->GetParticleCount() >
               static_cast<ParticleSystem*>(b.userData)->GetParticleCount();
    };
    if (collision.size() <= 64)
        std::stable_sort(collision.begin(), collision.end(), byCount);
    if (background.size() <= 64)
        std::stable_sort(background.begin(), background.end(), byCount);
    if (!JobSystemExists())
    {
        // Without a job system the same work is done here in turn. FinishUpdate is still left to
        // SyncJobs, as in the threaded case.
        for (const JobPair& job : collision)
            job.function(job.userData);
        for (const JobPair& job : background)
            job.function(job.userData);
        return;
    }
    ScheduleMultipleJobs(g_Manager->collisionJobsFence, collision.data(), static_cast<int>(collision.size()));
    ScheduleMultipleJobs(g_Manager->backgroundJobsFence, background.data(), static_cast<int>(background.size()));
    SyncFence(g_Manager->collisionJobsFence);
}

// Waits for the update jobs and finishes the systems, once per update. With nothing running it
// returns at once, so it can be called ahead of any change.
void ParticleSystemManager::SyncJobs(bool)
{
    if (g_Manager == nullptr || !g_Manager->jobsRunning)
        return;
    if (JobSystemExists())
    {
        SyncFence(g_Manager->collisionJobsFence);
        SyncFence(g_Manager->backgroundJobsFence);
    }
    // While the frame time is 0 the jobs are waited for but the systems are not finished. The flag
    // stays up, and a later call with time passing does the rest.
    if (FrameDeltaTime() == 0.0f)
        return;
    // Lowered before the loop because FinishUpdate can send a transform message whose handler
    // calls SyncJobs again. With the flag still up, that call would finish the systems a second
    // time.
    g_Manager->jobsRunning = false;
    // Goes by index and reads the size each time: finishing one system can hand particles to
    // another and so add it to the list.
    for (size_t i = 0; i < g_Manager->systems.size(); ++i)
        g_Manager->systems[i]->FinishUpdate();
}

// Completes the frame's update, sends the collision messages and then retires systems that have
// stopped and run out of particles.
void ParticleSystemManager::EndUpdateAll()
{
    if (g_Manager == nullptr)
        return;
    SyncJobs(true);
    dynamic_array<ParticleSystem*>& systems = g_Manager->systems;
    // The collision messages of the update just finished, after every system has updated.
    // A script told may change the list: the systems are taken by ID first.
    dynamic_array<int32_t> senders(kMemTempAlloc);
    for (ParticleSystem* system : systems)
    {
        GameObject* go = system->GetGameObjectPtr();
        if (system->GetCollisionModule().enabled && system->GetCollisionModule().collisionMessages && go != nullptr &&
            go->IsActive())
            senders.push_back(system->GetInstanceID());
    }
    for (int32_t id : senders)
        if (ParticleSystem* system = dynamic_cast<ParticleSystem*>(FindObjectInMap(id)))
            system->SendCollisionMessages();
    for (size_t i = 0; i < systems.size();)
    {
        ParticleSystem* system = systems[i];
        ParticleSystemRuntimeState& state = system->GetState();
        // Stop leaves the playing flag up so that the remaining particles are still updated. Here
        // the last of them has died, and the flag is lowered.
        if (system->GetParticleCount() == 0 && state.playing && state.stopping)
        {
            state.playing = false;
            RemoveFromManager(*system);
            continue;
        }
        ++i;
    }
}

void ParticleSystemManager::SetRenderFence(uint32_t fence)
{
    if (g_Manager != nullptr)
        g_Manager->renderFence = fence;
}

// Module ----------------------------------------------------------------------------------

namespace
{
class ParticlesModule final : public IParticleSystem
{
};
ParticlesModule* g_Module = nullptr;
} // namespace

void ParticleSystemSyncAllJobs()
{
    ParticleSystemManager::SyncJobs(true);
}

void InitializeParticlesModule()
{
    // A second call keeps the module that is already registered.
    if (g_Module != nullptr)
        return;
    g_Module = TALVO_NEW(ParticlesModule, kMemParticles)();
    SetIParticleSystem(g_Module);
}

void CleanupParticlesModule()
{
    // The interface is cleared only if it still points to this module, and before the module is
    // deleted.
    if (GetIParticleSystem() == g_Module)
        SetIParticleSystem(nullptr);
    TALVO_DELETE(g_Module, kMemParticles);
    g_Module = nullptr;
}

// Sub-emitters ----------------------------------------------------------------------------------

int32_t SubModule::GetSubEmittersOfKind(int32_t kind, ParticleSystem* out[2]) const
{
    // Collects the resolved sub-emitters of one kind at the front of out and returns their number.
    // An empty or unresolved slot leaves no gap, so with only the second slot in use its system is
    // out[0]. An unknown kind gives 0.
    const PPtr<ParticleSystem>* slots[3][2] = {{&subEmitterBirth, &subEmitterBirth1},
                                               {&subEmitterCollision, &subEmitterCollision1},
                                               {&subEmitterDeath, &subEmitterDeath1}};
    if (kind < 0 || kind > 2)
        return 0;
    int32_t count = 0;
    for (const PPtr<ParticleSystem>* slot : slots[kind])
    {
        if (slot->GetInstanceID() == 0)
            continue;
        if (ParticleSystem* target = *slot)
            out[count++] = target;
    }
    return count;
}

// Copies what the triggers need to know about each target, so that a job reads the copies and not
// the other system's settings. It also marks the targets as sub-emitters.
void ParticleSystem::BuildSubEmitterInfos()
{
    for (int32_t kind = 0; kind < 3; ++kind)
    {
        std::vector<SubEmitterInfo>& infos = m_State->subEmitters[kind];
        infos.clear();
        ParticleSystem* targets[2] = {nullptr, nullptr};
        const int32_t count = m_SubModule->GetSubEmittersOfKind(kind, targets);
        for (int32_t i = 0; i < count; ++i)
        {
            ParticleSystem* target = targets[i];
            // A system feeding itself would write its own arrays from its own update.
            if (target == this)
                continue;
            SubEmitterInfo info;
            info.target = target;
            info.emission = target->m_EmissionModule;
            XorshiftRandom random;
            random.SetSeed(target->m_Settings->randomSeed);
            info.startDelay = target->m_Settings->startDelay.Evaluate(0.0f, FloatOfDraw(random.Get()));
            // A looping target goes on emitting for as long as the parent particle lives.
            info.duration =
                target->m_Settings->looping ? std::numeric_limits<float>::max() : target->m_Settings->lengthInSec;
            info.startLifetime = target->m_RenderModules.initial->startLifetime.scalar;
            // Stopping keeps the target from emitting on its own, the changed mark rules out the
            // closed form, which cannot reproduce particles handed in from outside, and the last
            // flag makes Play take its short path.
            target->m_State->stopping = true;
            target->m_State->settingsChanged = true;
            target->m_State->isSubEmitter = true;
            target->EnsureOptionalArrays();
            infos.push_back(std::move(info));
        }
    }
}

// Estimates how many commands one target may get in this update by walking the substeps and
// counting the living particles at each. Deaths are ignored, so the count leans high.
// PrepareUpdate uses the result to size the queue.
int32_t ParticleSystem::EstimateSubEmitterCommands(bool fixedStep, float dt)
{
    const float step = ComputeSubstepLength(dt, fixedStep) * m_Settings->speed;
    if (!(step >= 0.0001f))
        return 0;
    // Counted on copies: the estimate must not move the emission's own generator.
    EmissionRecordState scratch;
    XorshiftRandom random = m_EmissionModule.random;
    double n = static_cast<double>(m_Particles->Count());
    double sum = 0.0;
    float t = m_State->systemTime;
    float r = dt;
    for (int guard = 0; step <= r && guard < 100000; ++guard)
    {
        r -= step;
        float next = t + (dt - r);
        next = m_Settings->looping ? std::fmod(next, m_Settings->lengthInSec) : std::min(next, m_Settings->lengthInSec);
        int32_t rateCount = 0;
        if (m_EmissionModule.enabled)
            n += EmissionModule::ComputeEmission(scratch, rateCount, random, m_EmissionModule, m_State->emitterVelocity,
                                                 t, next, step, m_Settings->lengthInSec);
        sum += n;
        t = next;
    }
    // 100 particles, one step and no new emission give 100 + 100 + 5 = 205. The limit keeps the
    // conversion to a 32-bit integer in range.
    return static_cast<int32_t>(std::min(n + sum + 5.0, 1e9));
}

// Lets each particle in the range emit through the birth sub-emitters for the last dt seconds. The
// accumulator limit matters because its arrays are sized in PrepareUpdate.
void ParticleSystem::UpdateBirthSubEmitters(ParticleSystemParticles& p, size_t from, size_t to, float dt)
{
    if (from >= to)
        return;
    const std::vector<SubEmitterInfo>& infos = m_State->subEmitters[kSubEmitterBirth];
    for (size_t i = 0; i < infos.size() && static_cast<int32_t>(i) < p.numEmitAccumulators; ++i)
    {
        const SubEmitterInfo& info = infos[i];
        for (size_t j = from; j < to && j < p.Count(); ++j)
        {
            // The particle's age in seconds, less the target's start delay. At 30 percent of a 2 s
            // life with a delay of 0.5 s, t is 0.1. A negative t means the delay is not over yet.
            const float t = (p.agePercent[j] * 0.01f) / p.invStartLifetime[j] - info.startDelay;
            if (!(t >= 0.0f && t < info.duration))
                continue;
            EmissionRecordState pair;
            pair.emitFraction = p.emitAccumulator[i][j];
            TriggerSubEmitter(pair, info, p, kSubEmitterBirth, static_cast<int32_t>(i), j, t, dt, info.duration);
            // The fraction goes back to the particle. A rate too slow to emit in one step then
            // adds up until a particle is due.
            p.emitAccumulator[i][j] = pair.emitFraction;
        }
    }
}

// Works out how many particles one event emits on the target and passes them on as a command.
// Returns that count, even if a full queue had no room for the command.
int32_t ParticleSystem::TriggerSubEmitter(EmissionRecordState& pair, const SubEmitterInfo& info,
                                          ParticleSystemParticles& p, int32_t kind, int32_t index, size_t particle,
                                          float time, float stepLength, float duration)
{
    Vector3f position = p.position[particle];
    Vector3f velocity = p.velocity[particle] + p.animatedVelocity[particle];
    if (m_Settings->moveWithTransform)
    {
        // Commands travel in world space, because the target may have a different transform or
        // simulation space.
        position = m_State->localToWorld.MultiplyPoint3(position);
        velocity = m_State->localToWorld.MultiplyVector3(velocity);
    }
    int32_t rateCount = 0;
    const int32_t count =
        EmissionModule::ComputeEmission(pair, rateCount, info.target->m_EmissionModule.random, info.emission, velocity,
                                        std::max(time - stepLength, 0.0f), time, stepLength, duration);
    if (count == 0)
        return 0;
    SubEmitterCommand command;
    command.interval = pair.emitInterval;
    command.fraction = pair.emitFraction;
    command.position = position;
    command.velocity = velocity;
    command.kind = kind;
    command.index = index;
    command.count = count;
    command.rateCount = rateCount;
    command.stepLength = stepLength;
    command.time = time;
    // Outside the jobs the target takes the command at once, into staging because either system
    // may be in the middle of an update. In a job it is queued, and commands beyond the reserved
    // capacity are dropped.
    if (!m_State->deferSubEmission)
        info.target->EmitFromSubEmitterCommand(command, true);
    else if (static_cast<int32_t>(m_State->subEmitterCommands.size()) < m_State->subEmitterCommandCapacity)
        m_State->subEmitterCommands.push_back(command);
    return count;
}

// Called through the onKill pointer set in the constructor, with the system as context. Position
// and velocity are read from p at the given index, so the particle has to be still in place there.
void ParticleSystem::OnParticleKilled(void* context, ParticleSystemParticles& p, size_t index)
{
    ParticleSystem* system = static_cast<ParticleSystem*>(context);
    if (!system->m_SubModule->enabled)
        return;
    const std::vector<SubEmitterInfo>& infos = system->m_State->subEmitters[kSubEmitterDeath];
    for (size_t i = 0; i < infos.size(); ++i)
    {
        EmissionRecordState pair;
        system->TriggerSubEmitter(pair, infos[i], p, kSubEmitterDeath, static_cast<int32_t>(i), index, 0.0001f, 0.0001f,
                                  1.0f);
    }
}

// Emits a command's particles on this system as if an emitter stood at the given place and faced
// along the velocity. They go into the staging arrays, or into the main ones when the commands of
// a finished update are flushed.
void ParticleSystem::EmitFromSubEmitterCommand(const SubEmitterCommand& command, bool intoStaging)
{
    if (command.count <= 0)
        return;
    const float speed = Magnitude(command.velocity);
    // A velocity too small to normalise gives a zero direction, and the emitter then keeps the
    // identity rotation if no look rotation comes out of it.
    const Vector3f d = speed > 0.00001f ? command.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity;
    // The up vector changes with the direction so that the two do not line up. For a direction of
    // (0, 0, 1) it is (0, 1, 0), and for (0, 1, 0) it is (0, 0, 1).
    if (!LookRotationToQuaternion(d, Vector3f(0.0f, std::fabs(d.z), 1.0f - std::fabs(d.z)), &rotation))
        rotation = Quaternionf::identity;
    Matrix4x4f emitter;
    emitter.SetTR(command.position, rotation);
    Vector3f velocity = command.velocity;
    if (m_Settings->moveWithTransform)
    {
        Matrix4x4f local;
        // The command is in world space, while this system keeps its particles in emitter space,
        // so the matrix and velocity are converted before emitting.
        MultiplyMatrices3x4(m_State->worldToLocal, emitter, local);
        emitter = local;
        velocity = m_State->worldToLocal.MultiplyVector3(velocity);
    }
    float time = command.time;
    // The time is used as a position within this system's own cycle, so a looping system wraps a
    // longer parent life into it.
    if (m_Settings->looping)
        time = std::fmod(time, m_Settings->lengthInSec);
    ParticleSystemParticles& p = intoStaging ? m_StagingParticles : *m_Particles;
    EmissionRecordState record;
    record.emitInterval = command.interval;
    record.emitFraction = command.fraction;
    // Hand-offs come on the main thread, outside this system's own update: a mesh shape
    // holds its data for them alone.
    const bool heldHere = m_ShapeModule.enabled && m_ShapeModule.AcquireMeshData(m_State->worldToLocal);
    const size_t first =
        EmitBatch(p, command.rateCount, command.count, time, command.stepLength, 0.0f, record, velocity, emitter);
    if (heldHere)
        m_ShapeModule.ReleaseMeshData();
    if (first == 0 && p.Count() > 0)
    {
        // Started as a pure receiver: it plays until its particles have died.
        GameObject* go = GetGameObjectPtr();
        if (go != nullptr && go->IsActive())
        {
            // Playing and stopping together keep the particles updated without any emission of the
            // system's own, until EndUpdateAll retires it.
            m_State->playing = true;
            m_State->stopping = true;
            m_State->stopTime = CurrentTime();
            ParticleSystemManager::AddToManager(*this);
        }
    }
    // A queued command is caught up by the time it waited.
    const float fixed = FixedDeltaTime();
    float age = command.age;
    if (fixed > 0.0001f && !intoStaging)
    {
        // An age of 0.05 s with a fixed step of 0.02 s runs two updates and leaves the last 0.01 s
        // out.
        for (int guard = 0; fixed <= age && guard < 10000; ++guard)
        {
            // Starts at the first new particle, so that those already in the array are not aged a
            // second time.
            UpdateParticles(p, std::min(first, p.Count()), fixed);
            age -= fixed;
        }
    }
}

// Hands the commands queued during the jobs to their targets. The targets are resolved again from
// kind and index, so one that has gone since leaves its command without effect.
void ParticleSystem::FlushSubEmitterCommands()
{
    dynamic_array<SubEmitterCommand>& commands = m_State->subEmitterCommands;
    for (const SubEmitterCommand& command : commands)
    {
        ParticleSystem* targets[2] = {nullptr, nullptr};
        const int32_t count = m_SubModule->GetSubEmittersOfKind(command.kind, targets);
        if (command.index < 0 || command.index >= count || targets[command.index] == this)
            continue;
        targets[command.index]->EmitFromSubEmitterCommand(command, false);
    }
    commands.clear();
}
