/*
 * Holds the player's settings record: its stored layout, its defaults, the limits on its values
 * and a few derived answers. Construction fills in the defaults, a reading Transfer then
 * overwrites them and clamps the result, and AwakeAfterLoad may pass the default cursor on to the
 * graphics side. What depends on a device goes through one shared set of hooks, so these methods
 * work before any hook is installed. The free functions at the end look the object up in its
 * manager slot.
 */
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/SettingsFields.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace
{
// The hotspot's meta flag as stored in the type tree.
constexpr uint32_t kMetaCursorHotspot = 0x200000;

// These two load modes are the ones in which AwakeAfterLoad applies the cursor; other modes leave
// it alone.
constexpr int32_t kAwakeFromLoadModeOne = 1;
constexpr int32_t kAwakeFromLoadModeTwo = 2;

// Shared by all settings objects and all null until SetPlayerSettingsHooks runs, which is why each
// use below tests its hook first.
PlayerSettingsHooks g_PlayerSettingsHooks;

} // namespace

void SetPlayerSettingsHooks(const PlayerSettingsHooks& hooks)
{
    // Replaces the whole set: a hook left null in the argument also clears the one installed
    // before, so a caller adding a single hook should start from a copy of
    // GetPlayerSettingsHooks().
    g_PlayerSettingsHooks = hooks;
}

const PlayerSettingsHooks& GetPlayerSettingsHooks()
{
    return g_PlayerSettingsHooks;
}

// One body serves both reading and writing; the TransferFunction type decides what each call does.
// The order of the calls, the Align calls and the key strings together form the stored layout, so
// moving, adding or dropping a line changes the record. Keys need not match member names:
// renderingPath is stored as "m_RenderingPath". A member may be renamed freely, but its key may
// not.
template <class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    // The base class's part of the record comes first, ahead of the fields of this class.
    Super::Transfer(transfer);
    // Labels the layout below, so it has to be set before the first field of this class is
    // transferred.
    transfer.SetVersion(8);

    transfer.Transfer(androidProfiler, "AndroidProfiler");
    // Bools are narrower than the numbers and strings that follow, so Align pads the stream after
    // a bool or a run of bools. Without it, the next field would be read from the wrong position.
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Align();
    transfer.Transfer(productName, "productName");
    transfer.Align();
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot", kMetaCursorHotspot);
    // Carried at its original place between the hotspot and the splash screen; leaving it out
    // would shift what follows and lose the stored value on writing.
    transfer.Transfer(reserved[0], "reserved0");
    transfer.Align();
    transfer.Transfer(virtualRealitySplashScreen, "m_VirtualRealitySplashScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(renderingPath, "m_RenderingPath");
    transfer.Transfer(mobileRenderingPath, "m_MobileRenderingPath");
    transfer.Transfer(activeColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(mtRendering, "m_MTRendering");
    transfer.Transfer(mobileMTRendering, "m_MobileMTRendering");
    transfer.Transfer(stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    // From here to the next Align, numbers and bools are mixed, and the five-odd numbers come
    // before the long run of bools, which is padded once at its end.
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(iosAppInBackgroundBehavior, "iosAppInBackgroundBehavior");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    transfer.Transfer(defaultIsFullScreen, "defaultIsFullScreen");
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    // The spaces and capitals in this key and the next one belong to the stored name and must be
    // kept exactly.
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    // Sits in the middle of a run of bools, so it takes part in the padding that the Align after
    // allowFullscreenSwitch works out.
    transfer.Transfer(reserved[1], "reserved1");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(macFullscreenMode, "macFullscreenMode");
    transfer.Transfer(d3d9FullscreenMode, "d3d9FullscreenMode");
    transfer.Transfer(d3d11FullscreenMode, "d3d11FullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(xboxEnableEnableRenderThreadRunsJobs, "xboxEnableEnableRenderThreadRunsJobs");
    transfer.Align();
    transfer.Transfer(n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    transfer.Transfer(n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    transfer.Transfer(n3dsEnableVSync, "n3dsEnableVSync");
    transfer.Transfer(uiUse16BitDepthBuffer, "uiUse16BitDepthBuffer");
    transfer.Transfer(ignoreAlphaClear, "ignoreAlphaClear");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(ps3SplashScreen, "ps3SplashScreen");
    transfer.Transfer(videoMemoryForVertexBuffers, "videoMemoryForVertexBuffers");
    transfer.Transfer(psp2PowerMode, "psp2PowerMode");
    transfer.Transfer(psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    transfer.Transfer(wiiUTVResolution, "wiiUTVResolution");
    transfer.Transfer(wiiUGamePadMSAA, "wiiUGamePadMSAA");
    transfer.Transfer(wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    transfer.Transfer(wiiUSupportsClassicController, "wiiUSupportsClassicController");
    transfer.Transfer(wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    transfer.Transfer(wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    transfer.Transfer(wiiUSupportsProController, "wiiUSupportsProController");
    transfer.Transfer(wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    transfer.Transfer(wiiUControllerCount, "wiiUControllerCount");
    // A nested record of five bools that ends with its own Align, so none is needed here before
    // the string that follows.
    transfer.Transfer(supportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleIdentifier, "bundleIdentifier");
    transfer.Align();
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Align();
    // A list of object references, unlike the plain values around it; Reset empties it.
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    transfer.Transfer(metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    transfer.Transfer(virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Align();
    transfer.Transfer(projectName, "projectName");
    transfer.Align();
    transfer.Transfer(organizationId, "organizationId");
    transfer.Align();
    transfer.Transfer(cloudEnabled, "cloudEnabled");

    // Values outside their range reach renderers and scripts otherwise: managers read
    // one by one at start-up never pass through the load queue's consistency check.
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

// Transfer is a template defined in this source file, so its serialization entry points have to be
// set up here, where the body is visible.
TALVO_IMPLEMENT_OBJECT_SERIALIZE(PlayerSettings)

PlayerSettings::PlayerSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The fields Reset leaves alone start empty, none, or all true.
    companyName = "";
    productName = "";
    cloudProjectId = "";
    projectName = "";
    organizationId = "";
    // Inside a constructor this call runs this class's Reset, even if the object belongs to a
    // derived class. It is needed because most of the plain numbers and bools have no initializer
    // in the class and would otherwise hold indeterminate values.
    Reset();
}

// Sets the defaults in nearly the same order as Transfer, which makes the two lists easy to
// compare. A new number or bool without an initializer in the class must be given a value here, or
// a fresh object would start with an indeterminate one. Names and cloud strings are left out, so
// calling this on a loaded object keeps them.
void PlayerSettings::Reset()
{
    Super::Reset();
    androidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = TextureReference();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    virtualRealitySplashScreen = TextureReference();
    // Two separate default sizes: 1024 by 768 for the general pair and 960 by 600 for the web
    // pair.
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    renderingPath = 1;
    mobileRenderingPath = 1;
    activeColorSpace = 0;
    mtRendering = true;
    mobileMTRendering = false;
    stereoscopic3D = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    gpuSkinning = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    xboxEnableEnableRenderThreadRunsJobs = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    // The constructor's call finds the list empty already; clearing matters when Reset runs on an
    // object that has been filled.
    preloadedAssets.clear();
    metroEnableIndependentInputSource = false;
    metroEnableLowLatencyPresentationAPI = false;
    xboxOneDisableKinectGpuReservation = false;
    virtualRealitySupported = false;
    cloudEnabled = false;
}

// Runs at the end of each reading Transfer and may run again later; clamping twice gives the same
// result as once. Only three fields are limited here, and other values stay as stored.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored 7 becomes 3 and a stored -1 becomes 0, while 0 to 3 pass unchanged.
    renderingPath = ClampSetting(renderingPath, 0, 3);
    // Cameras fall back to this path; keep it in the same range as the other one.
    mobileRenderingPath = ClampSetting(mobileRenderingPath, 0, 3);
    // The range has two values, so a stored 2 becomes 1.
    activeColorSpace = ClampSetting(activeColorSpace, 0, 1);
}

// Passes the cursor on after a load, but only in two modes and only once a graphics device exists.
// Base class work is done in every mode, before the early return.
void PlayerSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode != kAwakeFromLoadModeOne && mode != kAwakeFromLoadModeTwo)
        return;
    // The null test must stay on the left: && stops there, so a missing hook counts as no device
    // and is never called.
    if (g_PlayerSettingsHooks.hasGraphicsDevice != nullptr && g_PlayerSettingsHooks.hasGraphicsDevice())
        ApplyDefaultCursor();
}

// Maps key names of earlier records to current ones, so that an entry stored as
// "iPhoneBundleVersion" fills bundleVersion. The last argument has to equal a key used in
// Transfer; if a key changes there, its line here must change too.
void PlayerSettings::InitializeClass()
{
    RegisterRenamedField("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterRenamedField("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterRenamedField("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterRenamedField("PlayerSettings", "enableHWStatistics", "submitAnalytics");
}

// Applies the cursor of settings that are already loaded. Having none is a normal case and does
// nothing. Unlike AwakeAfterLoad, it does not ask whether a device exists.
void PlayerSettings::PostInitializeClass()
{
    if (const PlayerSettings* settings = FindPlayerSettings())
        settings->ApplyDefaultCursor();
}

void PlayerSettings::ApplyDefaultCursor() const
{
    // Without a hook the request is dropped, not remembered, so installing the hook later does not
    // apply the cursor by itself; this method has to be called again.
    if (g_PlayerSettingsHooks.setDefaultCursor != nullptr)
        g_PlayerSettingsHooks.setDefaultCursor(defaultCursor.object.GetInstanceID(), cursorHotspot);
}

int32_t PlayerSettings::GetColorSpace() const
{
    // A missing hook counts as a refusal. With activeColorSpace at 1, the answer is 1 only when
    // the hook exists and returns true, and 0 otherwise; the stored field is not changed. Code
    // that reads the field directly skips this test.
    if (g_PlayerSettingsHooks.allowsColorSpaceChoice == nullptr || !g_PlayerSettingsHooks.allowsColorSpaceChoice())
        return 0;
    return activeColorSpace;
}

bool PlayerSettings::GetAutorotationAllowed(int32_t orientation) const
{
    // Each index selects its own flag, so 2 answers with allowedAutorotateToLandscapeRight. The
    // flags are returned as stored, without regard to defaultScreenOrientation or
    // useOSAutorotation.
    switch (orientation)
    {
    case kAutorotatePortrait:
        return allowedAutorotateToPortrait;
    case kAutorotatePortraitUpsideDown:
        return allowedAutorotateToPortraitUpsideDown;
    case kAutorotateLandscapeRight:
        return allowedAutorotateToLandscapeRight;
    case kAutorotateLandscapeLeft:
        return allowedAutorotateToLandscapeLeft;
    default:
        ErrorString("orientation out of range");
        return false;
    }
}

int32_t PlayerSettings::GetIOSAudioMode() const
{
    // Tested first so that recording wins: with both flags set the answer is 4, not 2.
    if (prepareIOSForRecording)
        return 4;
    return overrideIPodMusic ? 2 : 1;
}

PlayerSettings* FindPlayerSettings()
{
    // Looks the manager up on every call instead of keeping a pointer, so the result follows
    // whatever the slot holds at that moment.
    return ObjectCast<PlayerSettings>(FindGameManager(kPlayerSettingsManagerSlot));
}

PlayerSettings& GetPlayerSettings()
{
    // Dereferences without a null test, so the settings must already be loaded; code that may run
    // earlier should call FindPlayerSettings and test the result.
    return *FindPlayerSettings();
}
