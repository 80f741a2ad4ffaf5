#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Settings/SettingsFields.h"

// One graphics quality level: a named set of rendering choices. A default-constructed
// level holds the values of the built-in "Fastest" level.
//
// Stored layout, version 2: name (aligned string), pixelLightCount, shadows,
// shadowResolution, shadowProjection, shadowCascades (int), shadowDistance,
// shadowNearPlaneOffset, shadowCascade2Split (float), shadowCascade4Split (Vector3f),
// blendWeights, textureQuality, anisotropicTextures, antiAliasing (int), four bools,
// padding to 4, vSyncCount (int), lodBias (float), maximumLODLevel,
// particleRaycastBudget, asyncUploadTimeSlice, asyncUploadBufferSize (int).
struct QualitySetting
{
    static const char* GetTypeName() { return "QualitySetting"; }
    static constexpr bool kMayHoldReferences = false;
    // Name length, fifteen 4-byte values, four bools, six 4-byte values.
    static constexpr uint64_t kMinimumStreamSize = 4 + 15 * 4 + 4 + 6 * 4;

    EngineString name;
    int32_t pixelLightCount = 0;
    // 0 none, 1 shadows, 2 soft shadows allowed.
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    // 1, 2 or 4.
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 2.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    // Bones per skinned vertex: 1, 2 or 4.
    int32_t blendWeights = 1;
    // Mip levels skipped globally, 0..10.
    int32_t textureQuality = 1;
    // 0 off, 1 per texture, 2 forced on.
    int32_t anisotropicTextures = 0;
    // Back-buffer multisample count: 0, 2, 4 or 8.
    int32_t antiAliasing = 0;
    // Display refreshes per frame, 0 = no vertical sync; 0..2.
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    // 0..7.
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;

    static constexpr int32_t kVersion = 2;
    // Meta flags of every stored field; the splits vector adds its own flag.
    static constexpr uint32_t kMetaField = 0x800;
    static constexpr uint32_t kMetaCascadeSplits = 0x200000;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(name, "name", kMetaField);
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount", kMetaField);
    transfer.Transfer(shadows, "shadows", kMetaField);
    transfer.Transfer(shadowResolution, "shadowResolution", kMetaField);
    transfer.Transfer(shadowProjection, "shadowProjection", kMetaField);
    transfer.Transfer(shadowCascades, "shadowCascades", kMetaField);
    transfer.Transfer(shadowDistance, "shadowDistance", kMetaField);
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset", kMetaField);
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split", kMetaField);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kMetaField | kMetaCascadeSplits);
    transfer.Transfer(blendWeights, "blendWeights", kMetaField);
    transfer.Transfer(textureQuality, "textureQuality", kMetaField);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kMetaField);
    transfer.Transfer(antiAliasing, "antiAliasing", kMetaField);
    transfer.Transfer(softParticles, "softParticles", kMetaField);
    // Hidden as well (flag 0x1).
    transfer.Transfer(softVegetation, "softVegetation", kMetaField | kMetaHidden);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes", kMetaField);
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition", kMetaField);
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kMetaField);
    transfer.Transfer(lodBias, "lodBias", kMetaField);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kMetaField);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kMetaField);
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice", kMetaField);
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize", kMetaField);
    transfer.Align();

    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Early levels stored a vertical-sync flag; without it the value read stays.
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            if (transfer.DidReadLastField())
                vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

// What applying a level pushes into other subsystems. Each subsystem installs its own
// hooks when it starts; a null hook means that subsystem is not there yet and is skipped
// (a null LOD hook stands for "no LOD group manager").
struct QualitySettingsHooks
{
    // Texture anisotropic filtering mode 0..2; loaded textures re-apply their settings
    // when it changes.
    void (*setAnisotropicFilteringMode)(int32_t mode) = nullptr;
    // Global mip limit; with reupload set, loaded textures are uploaded again when it changes.
    void (*setMasterTextureLimit)(int32_t limit, bool reupload) = nullptr;
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int32_t level) = nullptr;
    // The screen manager requests its current (or pending) resolution again, which
    // re-creates the rendering surface with the new multisample count and sync.
    void (*requestCurrentResolutionAgain)() = nullptr;
};
void SetQualitySettingsHooks(const QualitySettingsHooks& hooks);
const QualitySettingsHooks& GetQualitySettingsHooks();

// The preference that chooses the level at load; read only, never written here.
constexpr const char* kGraphicsQualityPreferenceKey = "TalvoGraphicsQuality";

// The project's quality levels and the current one (manager slot 11). Stored layout,
// version 5: m_CurrentQuality (int), m_QualitySettings (vector of QualitySetting),
// m_StrippedMaximumLODLevel (int). Older layouts are read through their type tree.
//
// After any read, Reset or CheckConsistency the list holds at least one level and the
// current index lies inside it.
class QualitySettings : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(QualitySettings, GlobalGameManager, 47, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    typedef SettingsVector<QualitySetting> Levels;
    static constexpr int32_t kBuiltinLevelCount = 6;

    QualitySettings(MemoryLabel label, ObjectCreationMode mode);

    // Picks the level from the preference (the stored index when absent) and applies it.
    void AwakeAfterLoad(int32_t mode) override;
    // Adds a "Good" level to an empty list, clamps every level to its ranges and the
    // current index to the list.
    void CheckConsistency() override;
    // The six built-in levels, "Fantastic" current.
    void Reset() override;
    void ResetAfterCreation() override {}

    // "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic".
    static void CreateDefaultLevels(Levels& levels);
    static const QualitySetting& GetBuiltinLevel(int32_t index);

    // The current level. Before the manager has levels (constructed, never read nor
    // reset) this is the built-in "Fastest" level.
    const QualitySetting& GetCurrent() const;
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    const Levels& GetLevels() const { return m_QualitySettings; }
    int32_t GetLevelCount() const { return static_cast<int32_t>(m_QualitySettings.size()); }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }

    // For building the manager in code (tools, tests); CheckConsistency makes them valid.
    void SetLevels(Levels levels) { m_QualitySettings = std::move(levels); }
    void SetCurrentIndex(int32_t index) { m_CurrentQuality = index; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

    // The current level's shadow distance (0 with no manager loaded).
    static float GetShadowDistance();
    // Stores the distance in the current level only; negative distances store 0.
    void SetShadowDistance(float distance);

    // Pushes the current level into texture and LOD state. With applyExpensiveChanges,
    // a change of anti-aliasing or vertical sync against the level at previousIndex also
    // has the rendering surface re-created; an index outside the list is not compared.
    void ApplySettings(int32_t previousIndex, bool applyExpensiveChanges);

private:
    void ApplyExpensiveChanges();
    template <class TransferFunction>
    void TransferOlderLayout(TransferFunction& transfer);

    Levels m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

// The manager in slot 11; only once the global managers are loaded.
QualitySettings& GetQualitySettings();
// Null when no quality settings are loaded.
QualitySettings* FindQualitySettings();
