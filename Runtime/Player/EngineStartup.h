#pragma once

#include <cstdint>

// Engine start-up and shutdown, driven by the platform entry points (ShellEntries.h) at
// fixed moments of the application's life. Everything here runs on the main thread.
//
// Start-up comes in two halves because the shell creates the graphics device between
// them: PlayerInitEngineNoGraphics loads the settings managers, PlayerInitEngineGraphics
// loads every global manager with its assets. Shutdown runs the layers in reverse.

extern const char* const kEngineVersionText; // "5.3.5p8 (4ff20829e874)"

enum PlayerRunState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};

// Steps owned by subsystems this engine does not have yet. Each is installed by its
// subsystem when it lands; a null entry leaves the step out (nothing is pretended).
// A step that reports failure stops start-up with the same message as the real one.
struct EngineStartupHooks
{
    // The ahead-of-time runtime over the "Managed" folder; false stops start-up.
    bool (*initializeScriptingRuntime)(const char* managedFolder) = nullptr;
    void (*shutdownScriptingRuntime)() = nullptr;
    // Orientation set-up from the player settings (screen manager).
    void (*initializeOrientations)() = nullptr;
    // The graphics device; false means none resulted.
    bool (*createGraphicsDevice)() = nullptr;
    // Engine clean-up's last step: the device goes while the allocators still serve it.
    void (*destroyGraphicsDevice)() = nullptr;
    bool (*graphicsDeviceExists)() = nullptr;
    void (*finishRendering)() = nullptr;
    void (*beginFrameStats)() = nullptr;
    // The shell's graphics-ready notice.
    void (*notifyGraphicsInitialized)() = nullptr;
    // Empty when the GPU is supported, else the reason.
    const char* (*gpuNotSupportedReason)() = nullptr;
    // Graphics initialisation's default shaders and their release.
    void (*loadDefaultShaders)() = nullptr;
    void (*releaseDefaultShaders)() = nullptr;
    // Motion sensors (the shell) when graphics start.
    void (*startMotionSensors)() = nullptr;
    // Audio pause / resume with the run state, and stop at quit.
    void (*setAudioPaused)(bool paused) = nullptr;
    void (*stopAudio)() = nullptr;
    // The cursor state of the screen manager: outside the window, lock released and forbidden.
    void (*releaseCursor)() = nullptr;
    // The temporary render-texture pool: made by engine initialisation, emptied by engine
    // clean-up before the remaining objects go, deleted at the end of clean-up (with the
    // last screen capture's file written).
    void (*createTempRenderTexturePool)() = nullptr;
    void (*releaseTempRenderTextures)() = nullptr;
    void (*destroyTempRenderTexturePool)() = nullptr;
    // Graphics initialisation's last loading step: the graphics settings' always-included
    // shaders, loaded (and parsed) before anything uses them.
    void (*loadAlwaysIncludedShaders)() = nullptr;
    // After a scene has been awakened: temporary render textures not used in this frame
    // go, the device forgets the state it cached, the managed garbage of the scene that
    // left is collected, and the animation module and the renderers end their frame.
    void (*releaseUnusedTempRenderTextures)() = nullptr;
    void (*invalidateDeviceState)() = nullptr;
    void (*collectScriptingGarbage)() = nullptr;
    void (*finishAnimationAndRendererFrame)() = nullptr;
    // Static clean-up's first step: the shell's worker threads (the web and file
    // connections' queues, the social kit's handlers) are stopped and joined. They
    // allocate through the memory manager, whose allocators go at the end of the clean-up.
    void (*stopShellWorkers)() = nullptr;
};
void SetEngineStartupHooks(const EngineStartupHooks& hooks);
const EngineStartupHooks& GetEngineStartupHooks();

// Ends the process after a start-up failure. The default flushes the console and ends
// with _Exit: a half-started engine must not run its static destructors. Tests replace it.
typedef void (*PlayerExitFunction)(int status);
void SetPlayerExitFunction(PlayerExitFunction function);
void PlayerExitProcess(int status);

// Static initialisation and the command line (ShellInitRuntime's work).
void PlayerStaticInitialize(int argc, const char* const* argv);
// The static clean-up that ends ShellCleanupEngine.
void PlayerStaticCleanup();
bool IsPlayerStaticInitialized();

bool PlayerInitEngineNoGraphics(const char* dataPath, const char* applicationPath);
bool InitializeEngine();
bool PlayerInitEngineGraphics();
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();
// Loads the first scene of the build settings; the asynchronous form is not used by the
// player and loads synchronously as well.
bool PlayerLoadFirstLevel(bool async);

bool PlayerCleanup();
void PlayerRequestQuit();
void CleanupEngine();
void CleanupEngineGraphics();
void DestroyWorld();

void SetPlayerRunState(int32_t state, bool notify);
int32_t GetPlayerRunState();
void SendApplicationFocus(bool focused);

// The scene-load hooks installed with SetPlayerSceneLoadHooks at engine initialisation.
void ClearWorldForSingleSceneLoad();
void AfterSceneAwake();

// The data folder given to PlayerInitEngineNoGraphics ("" before).
const char* GetPlayerDataFolder();
