#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The player's composition root: the one place that hands every subsystem the services
// it reaches through a hook table or source, where the provider is part of this program.
// Installed once, after ShellInitRuntime and before ShellInitEngine; removed after
// ShellCleanupEngine. A subsystem that gains a provider installs it here, never only in
// its tests.
//
// Installed today:
// - graphics: device creation at graphics start-up with its GPU check, the device's frame
//   entries of the player loop (with the device), the rendering API and memory facts the
//   device asks the platform for, plug-in render events, and the software decoders for
//   CPU reads of compressed images;
// - scripting: the managed runtime's start over the data folder's "Managed" and its stop,
//   and the loop's mouse events sent to scripts (Runtime/Player/PlayerScripting); the
//   delivery of native plugins' messages to scripts in the loop's script-message phase;
//   release of script classes' cached command lists with their script caches;
// - scene loading: the completed-activation step (its engine-event list, then the time
//   manager's notice) (SceneLoadingHooks; the scene load calls the scene manager itself);
// - the active colour space from the player settings (ActiveColorSpaceSource);
// - the asynchronous texture upload's time slice and buffer from the quality level;
// - the hardware report's command line, settings, preference, device facts, clock and
//   pause listener; its requests are built and logged, not sent, until web requests exist;
// - the in-app web view's run-state change, the shell's preferred language and the
//   delivery of fired local notifications;
// - the error log's handler when the program opened one (--error-log, PlayerErrorLog.h).
void InstallPlayerServices();
// How the graphics device is created (--gfx-threading): the real device alone (the
// default), the device client over it on the main thread, or the client with a render
// thread. Set before InstallPlayerServices.
enum PlayerGfxThreading : int32_t
{
    kPlayerGfxDirect = 0,
    kPlayerGfxClient = 1,
    kPlayerGfxThreaded = 2,
};
void SetPlayerGfxThreading(PlayerGfxThreading threading);
// --plugin FILE: native plug-in libraries loaded when the services are first installed,
// before the application starts (Classes/PluginBase/PluginLoader.h). The render delegates
// they offer are attached by the program's application controller, "TalvoPlayerAppController".
void SetPlayerPluginFiles(std::vector<std::string> files);
// A run's clock, chance and workers (--fixed-fps, --seed, --job-workers). Set before
// InstallPlayerServices, which applies them: a fixed step puts the shell on its stepped
// clock (unless a host or test already did) and the engine's time since start-up on that
// clock, from 0 at the install, so start-up takes no time and every display refresh adds
// exactly the step; the seed seeds the engine-wide random generator (without one it stays
// seeded from the calendar); the worker count sizes the job system when the engine makes it.
struct PlayerRunSettings
{
    double fixedStep = 0.0; // seconds a display refresh adds; 0 keeps the real clock
    bool seedGiven = false;
    uint32_t seed = 0;
    int32_t jobWorkers = -1; // negative: by the processors
};
void SetPlayerRunSettings(const PlayerRunSettings& settings);
const PlayerRunSettings& GetPlayerRunSettings();
// Whether the installed services run over a stepped clock (this run's fixed step, or a
// manual clock a test installed first): then work handed to other threads (procedural
// textures, ...) is finished within the frame that asked for it, as if it took no time.
bool IsSteppedPlayerRun();
void RemovePlayerServices();
bool ArePlayerServicesInstalled();

// The game's photo album and share outbox: TALVO_PHOTO_ALBUM and TALVO_SHARE_OUTBOX, else
// "Album" and "Outbox" in the user's data folder (the folder of the saved work's
// "Documents"). Empty without a home.
std::string PlayerPhotoAlbumFolder();
std::string PlayerShareOutboxFolder();

// --metal: the system offers Metal (the UIKit layer's framework switch and the device
// function the shell looks up). Called before the application starts.
void EnableSystemMetal();
