#pragma once

// The life of the program talvo-player in the order the application shell drives it,
// shared by Classes/main.cpp and the player-level tests.

// The shell's start-up (uncaught-exception hook, system-version flags), the static
// initialisation with the command line, the composition root (PlayerServices.h), the
// build features, then the engine: launch over the data folder, graphics start and the
// first scene. Start-up failures print their line and end the process with status 1.
void StartPlayerProgram(int argc, const char* const* argv, const char* dataFolder);
// One display refresh: the frame's input, then one player loop unless the player is
// paused. False once the engine has shut down (a script asked to quit).
bool RunPlayerFrame();
// Termination: shuts the engine down unless a script already did, then removes the
// services. Once per process.
void StopPlayerProgram();
