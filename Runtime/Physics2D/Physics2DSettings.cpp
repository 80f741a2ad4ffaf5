/*
 * Stores the project's 2D physics settings and pushes them to two places: gravity goes to the live
 * world, the solver limits to one process-wide tunables struct. The world is created and destroyed
 * with the class, so its life does not depend on a settings object. Stored values come in through
 * Transfer, which also copes with older field names, and AwakeAfterLoad then hands them on.
 * CheckConsistency only bounds the numbers and applies nothing itself. Layer collisions are
 * answered from a matrix of 32 bit masks.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kLayerCount = 32;
constexpr float kMinimumSetting = 0.0001f;
constexpr float kMaximumSetting = 1000000.0f;

void ResetWorldAfterUnload(int32_t)
{
    ResetWorldIfEmpty();
}
} // namespace

Physics2DTunables& GetPhysics2DTunables()
{
    // A function-local static, so the default limits can be read before any settings object has
    // called ApplySolverSettings.
    static Physics2DTunables tunables;
    return tunables;
}

template <class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapping())
    {
        // A remapping pass is concerned with object references, and the material is the one such
        // field here, so the plain values are skipped.
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        return;
    }
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    bool oldNames = false;
    // Data of version 1 or lower holds the two query switches under their raycast names. When
    // writing, oldNames stays false and the current names are used.
    if constexpr (TransferFunction::IsReading())
        oldNames = transfer.IsStoredVersionAtMost(1);
    transfer.Transfer(m_QueriesHitTriggers, oldNames ? "m_RaycastsHitTriggers" : "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders,
                      oldNames ? "m_RaycastsStartInColliders" : "m_QueriesStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // The switches before this can end off a boundary. The padding is part of the stored layout,
    // so the matrix must stay behind it.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        // The layer test indexes 32 words: damaged data must not leave it short.
        if (m_LayerCollisionMatrix.size() != kLayerCount)
            m_LayerCollisionMatrix.resize(kLayerCount, 0xFFFFFFFFu);
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The defaults without touching the world or the tunables: those follow Reset and
    // AwakeAfterLoad.
    SetDefaults();
}

void Physics2DSettings::SetDefaults()
{
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_LayerCollisionMatrix.assign(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::InitializeClass()
{
    RegisterRenamedField("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GetEngineEventCallbacks().sceneUnloaded.Register(&ResetWorldAfterUnload);
    CreatePhysicsWorld2D();
}

void Physics2DSettings::CleanupClass()
{
    // The callback goes first, so a scene unload no longer leads to ResetWorldIfEmpty once the
    // world is destroyed.
    GetEngineEventCallbacks().sceneUnloaded.Unregister(&ResetWorldAfterUnload);
    DestroyPhysicsWorld2D();
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    SetDefaults();
    // Only the tunables are refreshed here; the world's gravity is pushed by AwakeAfterLoad and
    // SetGravity.
    ApplySolverSettings();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // The world steps with these counts, so a stored zero or negative count is raised to 1.
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    // NaN would pass a plain clamp; it takes the smallest value instead.
    auto clamp = [](float& value, float low, float high) {
        value = std::isnan(value) ? low : std::clamp(value, low, high);
    };
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed,
                         &m_MaxRotationSpeed, &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep,
                         &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        clamp(*value, kMinimumSetting, kMaximumSetting);
    // This one has a lower ceiling: 5 becomes 1, while NaN becomes 0.0001.
    clamp(m_MinPenetrationForPenalty, kMinimumSetting, 1.0f);
}

void Physics2DSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    ApplyGravity();
    ApplySolverSettings();
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetWorld2D();
    if (world == nullptr)
        return;
    const b2Vec2 gravity(m_Gravity.x, m_Gravity.y);
    world->SetGravity(gravity);
    // Box2D does not integrate sleeping bodies, so they would hang still under a new gravity until
    // something else woke them. Zero gravity adds no pull, so sleepers are then left alone.
    if (gravity.x == 0.0f && gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f)
            body->SetAwake(true);
    }
}

void Physics2DSettings::ApplySolverSettings()
{
    Physics2DTunables& tunables = GetPhysics2DTunables();
    tunables.polygonRadius = m_MinPenetrationForPenalty;
    tunables.velocityThreshold = m_VelocityThreshold;
    tunables.maxLinearCorrection = m_MaxLinearCorrection;
    // Settings hold degrees and the tunables radians: the default of 8 becomes about 0.14.
    tunables.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    tunables.maxTranslation = m_MaxTranslationSpeed;
    tunables.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    tunables.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // Built from the radian value stored just above, so the two lines must keep this order.
    tunables.maxRotationSquared = tunables.maxRotation * tunables.maxRotation;
    tunables.baumgarte = m_BaumgarteScale;
    tunables.timeOfImpactBaumgarte = m_BaumgarteTimeOfImpactScale;
    tunables.timeToSleep = m_TimeToSleep;
    tunables.linearSleepTolerance = m_LinearSleepTolerance;
    tunables.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    if (layerA < 0 || layerA >= static_cast<int32_t>(kLayerCount) || layerB < 0 ||
        layerB >= static_cast<int32_t>(kLayerCount))
    {
        ErrorString("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31");
        return false;
    }
    // A layer whose row is absent from the matrix counts as colliding.
    if (static_cast<size_t>(layerA) >= m_LayerCollisionMatrix.size())
        return false;
    // Row layerA has one bit per other layer, set when the two collide. With a row of 0xFFFFFFFE
    // bit 0 is clear, so asking about layer 0 answers true. Only layerA's row is read, so swapping
    // the arguments gives the same answer only while the matrix is symmetric.
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return ObjectCast<Physics2DSettings>(FindGameManager(kPhysics2DSettingsManagerSlot));
}
