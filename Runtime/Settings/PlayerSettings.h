#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Settings/SettingsFields.h"

// The aspect ratios a standalone player may offer (carried only).
struct AspectRatios
{
    static const char* GetTypeName() { return "AspectRatios"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 5;

    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;
    bool others = true;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// What the player settings need of graphics and the screen, installed by those
// subsystems when they start; any hook left null answers "no device" / "no choice".
struct PlayerSettingsHooks
{
    // Whether the graphics device exists yet.
    bool (*hasGraphicsDevice)() = nullptr;
    // Whether the device lets the project choose the colour space (Metal yes, GLES no).
    bool (*allowsColorSpaceChoice)() = nullptr;
    // Makes the texture (instance ID, 0 for none) the default cursor with the hotspot.
    void (*setDefaultCursor)(int32_t textureInstanceID, const Vector2f& hotspot) = nullptr;
};
void SetPlayerSettingsHooks(const PlayerSettingsHooks& hooks);
const PlayerSettingsHooks& GetPlayerSettingsHooks();

// Orientation indices of GetAutorotationAllowed.
enum PlayerSettingsOrientation : int32_t
{
    kAutorotatePortrait = 0,
    kAutorotatePortraitUpsideDown = 1,
    kAutorotateLandscapeRight = 2,
    kAutorotateLandscapeLeft = 3,
};

// The player's identity and presentation choices (manager slot 0). The record, version
// 8, is read exactly as stored; settings of other platforms are carried unchanged.
class PlayerSettings : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(PlayerSettings, GlobalGameManager, 129, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    PlayerSettings(MemoryLabel label, ObjectCreationMode mode);

    void AwakeAfterLoad(int32_t mode) override;
    // Clamps the rendering paths to 0..3 and the colour space to 0..1.
    void CheckConsistency() override;
    // Every default of the record, except the company and product names, the aspect
    // ratios, the console splash screen and the cloud strings.
    void Reset() override;
    void ResetAfterCreation() override {}

    // Registration callbacks: earlier key names, and the default cursor.
    static void InitializeClass();
    static void PostInitializeClass();

    int32_t GetMobileRenderingPath() const { return mobileRenderingPath; }
    // The stored colour space when the device allows the choice, else 0 (gamma).
    int32_t GetColorSpace() const;
    // Orientation 0..3 (see PlayerSettingsOrientation); other values log an error and
    // answer false.
    bool GetAutorotationAllowed(int32_t orientation) const;
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    // 4 with "Prepare IOS For Recording", else 2 with "Override IPod Music", else 1.
    int32_t GetIOSAudioMode() const;
    // Hands the default cursor and its hotspot to the cursor hook.
    void ApplyDefaultCursor() const;

    // The record's fields, by key (public: other subsystems read them directly).
    bool androidProfiler;
    int32_t defaultScreenOrientation;
    int32_t targetDevice;
    bool useOnDemandResources;
    int32_t accelerometerFrequency;
    EngineString companyName;
    EngineString productName;
    TextureReference defaultCursor;
    Vector2f cursorHotspot;
    TextureReference virtualRealitySplashScreen;
    int32_t defaultScreenWidth;
    int32_t defaultScreenHeight;
    int32_t defaultScreenWidthWeb;
    int32_t defaultScreenHeightWeb;
    int32_t renderingPath;
    int32_t mobileRenderingPath;
    int32_t activeColorSpace;
    bool mtRendering;
    bool mobileMTRendering;
    bool stereoscopic3D;
    int32_t iosShowActivityIndicatorOnLoading;
    int32_t androidShowActivityIndicatorOnLoading;
    int32_t iosAppInBackgroundBehavior;
    int32_t displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool gpuSkinning;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int32_t macFullscreenMode;
    int32_t d3d9FullscreenMode;
    int32_t d3d11FullscreenMode;
    uint32_t xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool xboxEnableEnableRenderThreadRunsJobs;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool uiUse16BitDepthBuffer;
    bool ignoreAlphaClear;
    int32_t xboxOneResolution;
    int32_t xboxOneMonoLoggingLevel;
    TextureReference ps3SplashScreen;
    int32_t videoMemoryForVertexBuffers;
    int32_t psp2PowerMode;
    bool psp2AcquireBGM;
    int32_t wiiUTVResolution;
    int32_t wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int32_t wiiUControllerCount;
    AspectRatios supportedAspectRatios;
    EngineString bundleIdentifier;
    EngineString bundleVersion;
    SettingsVector<PPtr<Object>> preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool metroEnableLowLatencyPresentationAPI;
    bool xboxOneDisableKinectGpuReservation;
    bool virtualRealitySupported;
    EngineString cloudProjectId;
    EngineString projectName;
    EngineString organizationId;
    bool cloudEnabled;

    // Two stored bytes without a use here, carried so that records are written back
    // unchanged.
    bool reserved[2] = {};
    // Kept with the settings; nothing in this engine writes them.
    EngineString unusedStrings[7];
};

// The manager in slot 0; only once the global managers are loaded.
PlayerSettings& GetPlayerSettings();
// Null when no player settings are loaded.
PlayerSettings* FindPlayerSettings();
