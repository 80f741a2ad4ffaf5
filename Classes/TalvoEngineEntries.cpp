/*
 * Holds the one table of engine functions through which the application shell reaches the engine,
 * together with the data folder chosen for the player. The table starts out filled with the
 * platform layer's functions, and three small adapters stand in where a direct address would not
 * do. Callers fetch the table by reference at each use, so a replacement takes effect at their
 * next call. The data folder is read only when the engine is initialised, so it has to be set
 * before that.
 */
#include "Classes/TalvoEngineEntries.h"

#include <string>

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"
#include "Runtime/Player/ShellEntries.h"

namespace
{
TalvoEngineEntries gEntries = DefaultTalvoEngineEntries();
std::string gDataFolder;

// An empty folder string is the "not set" mark, and the engine then works from the bundle path
// alone.
void InitEngineOverBundle(const char* bundlePath)
{
    if (gDataFolder.empty())
        ShellInitEngine(bundlePath);
    else
        ShellInitEngineWithDataFolder(gDataFolder.c_str(), bundlePath);
}

// The rendering size the scripts asked for is the screen manager's size.
void ScreenManagerRenderingResolution(int32_t* width, int32_t* height)
{
    // Before a screen manager exists both sizes are 0, so callers must be ready for 0 x 0.
    const ScreenManager* screen = GetScreenManager();
    *width = screen != nullptr ? screen->GetWidth() : 0;
    *height = screen != nullptr ? screen->GetHeight() : 0;
}

void FinishEngineRendering()
{
    // Finishing can be asked for when no device exists, where it does nothing.
    if (HasGfxDevice())
        GetGfxDevice().FinishRendering();
}
} // namespace

TalvoEngineEntries DefaultTalvoEngineEntries()
{
    TalvoEngineEntries e;
    // This entry, finishRendering and renderingResolution point at the adapters above; the rest
    // are the platform layer's own functions. A member added to the struct but not here stays null
    // and counts as absent.
    e.initEngine = &InitEngineOverBundle;
    e.startEngine = &ShellStartEngine;
    e.loadFirstLevel = &ShellLoadFirstLevel;
    e.updateDisplayList = &ShellUpdateDisplayList;
    e.cleanupEngine = &ShellCleanupEngine;
    e.setFocus = &ShellSetFocus;
    e.setPaused = &ShellSetPaused;
    e.isPaused = &ShellIsPaused;
    e.willPause = &ShellWillPause;
    e.willResume = &ShellWillResume;
    e.appInBackgroundBehavior = &ShellAppInBackgroundBehavior;
    e.prepareFrameInput = &ShellPrepareFrameInput;
    e.setBackBuffers = &ShellSetBackBuffers;
    e.playerLoop = &ShellPlayerLoop;
    e.targetFrameRate = &ShellTargetFrameRate;
    e.preferredRenderingAPIs = &ShellPreferredRenderingAPIs;
    e.showPendingKeyboard = &ShellShowPendingKeyboard;
    e.finishRendering = &FinishEngineRendering;
    e.commitFrame = &ShellCommitFrame;
    e.addLocalNotification = &ShellAddLocalNotification;
    e.addRemoteNotification = &ShellAddRemoteNotification;
    e.setDeviceToken = &ShellSetDeviceToken;
    e.setRemoteNotificationError = &ShellSetRemoteNotificationError;
    e.isAutorotating = &ShellIsAutorotating;
    e.requestedOrientation = &ShellRequestedOrientation;
    e.isOrientationEnabled = &ShellIsOrientationEnabled;
    e.useOSAutorotation = &ShellUseOSAutorotation;
    e.updateScreenSize = &ShellUpdateScreenSize;
    e.renderingResolution = &ScreenManagerRenderingResolution;
    e.qualityAntiAliasing = &ShellQualityAntiAliasing;
    e.isLinearColorSpace = &ShellIsLinearColorSpace;
    e.disableDepthAndStencil = &ShellDisableDepthAndStencil;
    return e;
}

const TalvoEngineEntries& GetTalvoEngineEntries()
{
    return gEntries;
}

// Replaces the whole table, null members included. To change one entry, start from a copy of the
// current table.
void SetTalvoEngineEntries(const TalvoEngineEntries& entries)
{
    gEntries = entries;
}

void SetTalvoDataFolder(const char* dataFolder)
{
    gDataFolder = dataFolder != nullptr ? dataFolder : "";
}

const char* GetTalvoDataFolder()
{
    // The pointer is good only until the next SetTalvoDataFolder call.
    return gDataFolder.c_str();
}
