/*
 * Connects three consumers to the player's managers and settings: scene loading, the active colour
 * space and the asynchronous texture upload. Installing only stores function pointers, and the
 * managers and settings are looked up when a callback runs, so they need not exist yet at install
 * time. Removal undoes the three connections in reverse order.
 */
#include "Classes/Services/ModuleSourceServices.h"

#include <cstdint>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Scene/SceneLoadOperation.h"
#include "Runtime/Serialize/Loading/AsyncUploadManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
void CompleteSceneActivation()
{
    GetEngineEventCallbacks().sceneActivationCompleted.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->NotifySceneActivated();
}

// No graphics device reports sRGB support yet: the answer is gamma (0) once the settings
// exist, -1 before.
const ActiveColorSpaceSource kColorSpaceSource = {
    []() { return FindPlayerSettings() != nullptr; },
    []() { return GetPlayerSettings().GetColorSpace(); },
    nullptr,
};

// Returns false before quality settings exist and leaves both outputs as the caller set them.
bool QualityLevelUploadSettings(int32_t& timeSliceMs, int32_t& bufferSizeMB)
{
    const QualitySettings* quality = FindQualitySettings();
    if (quality == nullptr)
        return false;
    timeSliceMs = quality->GetCurrent().asyncUploadTimeSlice;
    bufferSizeMB = quality->GetCurrent().asyncUploadBufferSize;
    return true;
}
} // namespace

void InstallModuleSources()
{
    // The hook record is read, changed in one field and written back, so hooks other code put
    // there survive.
    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.sceneActivationCompleted = &CompleteSceneActivation;
    SetSceneLoadingHooks(loading);

    SetActiveColorSpaceSource(&kColorSpaceSource);

    AsyncUploadSettingsSource upload = GetAsyncUploadSettingsSource();
    upload.getQualitySettings = &QualityLevelUploadSettings;
    SetAsyncUploadSettingsSource(upload);
}

void RemoveModuleSources()
{
    AsyncUploadSettingsSource upload = GetAsyncUploadSettingsSource();
    upload.getQualitySettings = nullptr;
    SetAsyncUploadSettingsSource(upload);

    SetActiveColorSpaceSource(nullptr);
    // The cached colour space is dropped after its source, so a value from these player settings
    // does not outlive them.
    ResetCachedActiveColorSpace();

    SceneLoadingHooks loading = GetSceneLoadingHooks();
    loading.sceneActivationCompleted = nullptr;
    SetSceneLoadingHooks(loading);
}
