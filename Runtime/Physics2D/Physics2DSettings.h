#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Settings/SettingsFields.h"

// The solver limits of the 2D world, set from the settings (angles in radians). The world
// steps with the iteration counts; the remaining values are kept for the 2D solver code
// of this engine (the system library's solver reads its own built-in constants).
struct Physics2DTunables
{
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 360.0f * 0.017453292f;
    float maxRotationSquared = (360.0f * 0.017453292f) * (360.0f * 0.017453292f);
    float baumgarte = 0.2f;
    float timeOfImpactBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
};
Physics2DTunables& GetPhysics2DTunables();

// The project-wide settings of 2D physics: gravity, iterations, solver limits, the query
// and callback switches and the layer collision matrix.
class Physics2DSettings : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(Physics2DSettings, GlobalGameManager, 19, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Physics2DSettings(MemoryLabel label, ObjectCreationMode mode);

    // Class initialisation: the old field name, the world-reset check and the world.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t mode) override;

    void ApplyGravity();
    void ApplySolverSettings();
    // True when the two layers do not collide. Layers outside 0..31 log
    // "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31" and answer false.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity)
    {
        m_Gravity = gravity;
        ApplyGravity();
    }
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    void SetQueriesStartInColliders(bool start) { m_QueriesStartInColliders = start; }
    void SetChangeStopsCallbacks(bool stops) { m_ChangeStopsCallbacks = stops; }
    const SettingsVector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }

private:
    void SetDefaults();

    SettingsVector<uint32_t> m_LayerCollisionMatrix;
    PPtr<Object> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
};

// The manager in table slot 16; null while the slot is empty.
Physics2DSettings* GetPhysics2DSettingsPtr();
