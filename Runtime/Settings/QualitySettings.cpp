#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/SettingsFields.h"

#include <algorithm>

#include "Runtime/Settings/PlayerPrefs.h"

namespace
{
constexpr int32_t kManagerVersion = 5;
// Meta flag of the manager's first two fields (the levels use the same).
constexpr uint32_t kMetaLevelField = QualitySetting::kMetaField;

const char* const kBuiltinNames[QualitySettings::kBuiltinLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                        "Good",    "Beautiful", "Fantastic"};
constexpr int32_t kGoodLevel = 3;
constexpr int32_t kFantasticLevel = 5;

QualitySettingsHooks g_Hooks;


QualitySetting MakeBuiltinLevel(int32_t index)
{
    // Columns: Fastest, Fast, Simple, Good, Beautiful, Fantastic.
    static const int32_t kPixelLights[] = {0, 0, 1, 2, 3, 4};
    static const int32_t kShadows[] = {0, 0, 1, 2, 2, 2};
    static const int32_t kShadowResolution[] = {0, 0, 0, 1, 2, 2};
    static const int32_t kShadowCascades[] = {1, 1, 1, 2, 2, 4};
    static const float kShadowDistance[] = {15.0f, 20.0f, 20.0f, 40.0f, 70.0f, 150.0f};
    static const int32_t kBlendWeights[] = {1, 2, 2, 2, 4, 4};
    static const int32_t kTextureQuality[] = {1, 0, 0, 0, 0, 0};
    static const int32_t kAnisotropic[] = {0, 0, 1, 1, 2, 2};
    static const int32_t kAntiAliasing[] = {0, 0, 0, 0, 2, 2};
    static const int32_t kVSync[] = {0, 0, 0, 1, 1, 1};
    static const float kLodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    static const int32_t kRaycastBudget[] = {4, 16, 64, 256, 1024, 4096};

    QualitySetting level;
    level.name = kBuiltinNames[index];
    level.pixelLightCount = kPixelLights[index];
    level.shadows = kShadows[index];
    level.shadowResolution = kShadowResolution[index];
    level.shadowCascades = kShadowCascades[index];
    level.shadowDistance = kShadowDistance[index];
    level.blendWeights = kBlendWeights[index];
    level.textureQuality = kTextureQuality[index];
    level.anisotropicTextures = kAnisotropic[index];
    level.antiAliasing = kAntiAliasing[index];
    level.vSyncCount = kVSync[index];
    // The four flags are on from "Good" up, except soft particles from "Beautiful" up.
    level.softParticles = index >= 4;
    level.softVegetation = index >= kGoodLevel;
    level.realtimeReflectionProbes = index >= kGoodLevel;
    level.billboardsFaceCameraPosition = index >= kGoodLevel;
    level.lodBias = kLodBias[index];
    level.particleRaycastBudget = kRaycastBudget[index];
    return level;
}

void ClampLevel(QualitySetting& level)
{
    level.pixelLightCount = std::max(level.pixelLightCount, 0);
    level.shadows = ClampSetting(level.shadows, 0, 2);
    level.shadowResolution = ClampSetting(level.shadowResolution, 0, 3);
    level.shadowProjection = ClampSetting(level.shadowProjection, 0, 1);
    level.shadowCascades = ClampSetting(level.shadowCascades, 1, 4);
    if (level.shadowCascades == 3)
        level.shadowCascades = 2;
    if (level.antiAliasing <= 1)
        level.antiAliasing = 0;
    else if (level.antiAliasing < 4)
        level.antiAliasing = 2;
    else if (level.antiAliasing < 8)
        level.antiAliasing = 4;
    else
        level.antiAliasing = 8;
    // Written so that NaN also becomes 0.
    if (!(level.shadowDistance >= 0.0f))
        level.shadowDistance = 0.0f;
    if (!(level.shadowNearPlaneOffset >= 0.0f))
        level.shadowNearPlaneOffset = 0.0f;
    level.blendWeights = ClampSetting(level.blendWeights, 1, 4);
    if (level.blendWeights == 3)
        level.blendWeights = 2;
    level.textureQuality = ClampSetting(level.textureQuality, 0, 10);
    level.anisotropicTextures = ClampSetting(level.anisotropicTextures, 0, 2);
    level.vSyncCount = ClampSetting(level.vSyncCount, 0, 2);
    if (!(level.lodBias > 0.0f))
        level.lodBias = 0.0f;
    level.maximumLODLevel = ClampSetting(level.maximumLODLevel, 0, 7);
}
} // namespace

void SetQualitySettingsHooks(const QualitySettingsHooks& hooks)
{
    g_Hooks = hooks;
}

const QualitySettingsHooks& GetQualitySettingsHooks()
{
    return g_Hooks;
}

// QualitySettings ------------------------------------------------------------------------

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kManagerVersion);
    // Values and names only: nothing to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;

    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kMetaLevelField);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kMetaLevelField);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        TransferOlderLayout(transfer);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");

    // Managers loaded one by one at start-up skip the load queue's consistency check,
    // and every reader indexes the list with the current index: make it valid here.
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

template <class TransferFunction>
void QualitySettings::TransferOlderLayout(TransferFunction& transfer)
{
    if (!transfer.IsStoredVersionAtMost(4))
        return;

    // Per-platform default levels; only the mobile one is used.
    int32_t defaultStandalone = 3;
    int32_t defaultWebPlayer = 3;
    int32_t defaultMobile = 2;
    int32_t editorQuality = 0;
    transfer.Transfer(defaultStandalone, "m_DefaultStandaloneQuality");
    transfer.Transfer(defaultWebPlayer, "m_DefaultWebPlayerQuality");
    transfer.Transfer(defaultMobile, "m_DefaultMobileQuality");
    transfer.Transfer(editorQuality, "m_EditorQuality");
    m_CurrentQuality = defaultMobile;
    if (m_QualitySettings.size() == kBuiltinLevelCount)
    {
        for (int32_t i = 0; i < kBuiltinLevelCount; ++i)
            m_QualitySettings[static_cast<size_t>(i)].name = kBuiltinNames[i];
    }

    if (!transfer.IsStoredVersionAtMost(3))
        return;
    // The levels were six fields named after the built-in levels; each stored field is
    // read over its built-in values.
    Levels levels(m_QualitySettings.get_allocator());
    CreateDefaultLevels(levels);
    for (int32_t i = 0; i < kBuiltinLevelCount; ++i)
        transfer.Transfer(levels[static_cast<size_t>(i)], kBuiltinNames[i]);
    for (int32_t i = 0; i < kBuiltinLevelCount; ++i)
    {
        // The names are the field names, whatever a stored level said.
        levels[static_cast<size_t>(i)].name = kBuiltinNames[i];
        if (transfer.IsStoredVersionAtMost(2))
            levels[static_cast<size_t>(i)].shadowProjection = 0;
    }
    m_QualitySettings = std::move(levels);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

QualitySettings::QualitySettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

const QualitySetting& QualitySettings::GetBuiltinLevel(int32_t index)
{
    static const QualitySetting kLevels[kBuiltinLevelCount] = {MakeBuiltinLevel(0), MakeBuiltinLevel(1),
                                                               MakeBuiltinLevel(2), MakeBuiltinLevel(3),
                                                               MakeBuiltinLevel(4), MakeBuiltinLevel(5)};
    return kLevels[ClampSetting(index, 0, kBuiltinLevelCount - 1)];
}

void QualitySettings::CreateDefaultLevels(Levels& levels)
{
    levels.clear();
    for (int32_t i = 0; i < kBuiltinLevelCount; ++i)
        levels.push_back(GetBuiltinLevel(i));
}

void QualitySettings::Reset()
{
    Super::Reset();
    CreateDefaultLevels(m_QualitySettings);
    m_CurrentQuality = kFantasticLevel;
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetBuiltinLevel(kGoodLevel));
    for (QualitySetting& level : m_QualitySettings)
        ClampLevel(level);
    m_CurrentQuality = ClampSetting(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // A manager made in code may not have been checked yet.
    if (m_QualitySettings.empty())
        CheckConsistency();
    const int32_t chosen = PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = chosen < 0 ? 0 : std::min(chosen, GetLevelCount() - 1);
    ApplySettings(-1, false);
}

const QualitySetting& QualitySettings::GetCurrent() const
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return GetBuiltinLevel(0);
    return m_QualitySettings[static_cast<size_t>(m_CurrentQuality)];
}

float QualitySettings::GetShadowDistance()
{
    const QualitySettings* settings = FindQualitySettings();
    return settings != nullptr ? settings->GetCurrent().shadowDistance : 0.0f;
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return;
    m_QualitySettings[static_cast<size_t>(m_CurrentQuality)].shadowDistance = distance < 0.0f ? 0.0f : distance;
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    const QualitySetting& level = GetCurrent();
    if (g_Hooks.setAnisotropicFilteringMode != nullptr)
        g_Hooks.setAnisotropicFilteringMode(level.anisotropicTextures);
    if (g_Hooks.setMasterTextureLimit != nullptr)
        g_Hooks.setMasterTextureLimit(level.textureQuality, true);
    if (g_Hooks.setLODBias != nullptr)
        g_Hooks.setLODBias(level.lodBias);
    int32_t maximumLOD = level.maximumLODLevel;
    if (m_StrippedMaximumLODLevel > maximumLOD && IsGameRunning())
        maximumLOD = m_StrippedMaximumLODLevel;
    if (g_Hooks.setMaximumLODLevel != nullptr)
        g_Hooks.setMaximumLODLevel(maximumLOD);

    if (!applyExpensiveChanges || previousIndex < 0 || previousIndex >= GetLevelCount())
        return;
    const QualitySetting& previous = m_QualitySettings[static_cast<size_t>(previousIndex)];
    if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
        ApplyExpensiveChanges();
}

void QualitySettings::ApplyExpensiveChanges()
{
    if (g_Hooks.requestCurrentResolutionAgain != nullptr)
        g_Hooks.requestCurrentResolutionAgain();
}

QualitySettings* FindQualitySettings()
{
    return ObjectCast<QualitySettings>(FindGameManager(kQualitySettingsManagerSlot));
}

QualitySettings& GetQualitySettings()
{
    return *FindQualitySettings();
}
