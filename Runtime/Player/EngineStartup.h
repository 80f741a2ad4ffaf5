#pragma once

#include <cstdint>

// Engine start-up and shutdown, driven by the platform entry points (ShellEntries.h) at
// fixed moments of the application's life. Everything here runs on the main thread.
//
// Start-up comes in two halves because the shell creates the graphics device between
// them: PlayerInitEngineNoGraphics loads the settings managers, PlayerInitEngineGraphics
// loads every global manager with its assets. Shutdown runs the layers in reverse.

extern const char* const kEngineVersionText; // "5.3.5p8 (4ff20829e874)"

// The start-up steps that are a choice of the program or a step of the shell above the
// engine; the shaders, audio, the screen manager, the temporary render-texture pool, the
// device and the renderers are called by name. A null entry leaves the step out; a step that reports failure stops
// start-up with the same message as the real one.
struct EngineStartupHooks
{
    // The ahead-of-time runtime over the "Managed" folder (a program may run without
    // one); false stops start-up.
    bool (*initializeScriptingRuntime)(const char* managedFolder) = nullptr;
    void (*shutdownScriptingRuntime)() = nullptr;
    // The player settings are read: the game's own user folders take its name, before the
    // preferences (or anything else in them) are read.
    void (*nameUserFolders)() = nullptr;
    // The managed garbage of the scene that left, collected once its successor woke.
    void (*collectScriptingGarbage)() = nullptr;
    // Which graphics device the program makes; false means none resulted. Without it the
    // engine runs headless.
    bool (*createGraphicsDevice)() = nullptr;
    // Engine clean-up's last step: the device goes while the allocators still serve it.
    void (*destroyGraphicsDevice)() = nullptr;
    // Empty when the GPU is supported, else the reason.
    const char* (*gpuNotSupportedReason)() = nullptr;
    // The shell's graphics-ready notice.
    void (*notifyGraphicsInitialized)() = nullptr;
    // Motion sensors (the shell) when graphics start.
    void (*startMotionSensors)() = nullptr;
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

// The run state's codes (PlayerRunState) and the focus broadcast (SendApplicationFocus) are
// the platform layer's (Runtime/Platform/iOS/PlatformEvents.h), where the areas that pause
// the player or take its focus can reach them.
void SetPlayerRunState(int32_t state, bool notify);
int32_t GetPlayerRunState();

// The scene-load hooks installed with SetPlayerSceneLoadHooks at engine initialisation.
void ClearWorldForSingleSceneLoad();
void AfterSceneAwake();

// The data folder given to PlayerInitEngineNoGraphics ("" before).
const char* GetPlayerDataFolder();
