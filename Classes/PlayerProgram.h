#pragma once

// The life of the program talvo-player in the order the application shell drives it.

// The program's entry: the shell's start-up (uncaught-exception hook, system-version
// flags, the engine's log to the device log when standard output has no position), the
// static initialisation with the command line, the managed modules, the composition root
// (PlayerServices.h), the build features, broken-pipe signals ignored, then UIKit with
// the application delegate (TalvoAppController): launch over the data folder, the start at
// the first activation, one frame per display refresh, termination. Removes the services
// when the host's run ends. Answers the process status.
int RunPlayerProgram(int argc, char** argv);

// The steps the entry and the in-process start share, between the shell's start-up and
// the engine's launch.
void PreparePlayerProgram(int argc, const char* const* argv);

// The same life without UIKit, for player-level tests that run the engine in-process:
// start-up as above, then the engine's launch over the data folder, graphics start and
// the first scene. Start-up failures print their line and end the process with status 1.
void StartPlayerProgram(int argc, const char* const* argv, const char* dataFolder);
// One display refresh: the frame's input, then one player loop unless the player is
// paused; on the stepped clock of SetPlayerRunSettings the refresh then adds its step. False
// once the engine has shut down (a script asked to quit).
bool RunPlayerFrame();
// Termination: shuts the engine down unless a script already did, then removes the
// services. Once per process.
void StopPlayerProgram();
