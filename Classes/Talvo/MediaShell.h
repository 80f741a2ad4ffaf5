#pragma once

// The shell's media and ads as the player installs them: nothing in the engine creates
// full-screen movies, video players, capture controllers or ads yet, so their classes are
// registered by name for whoever does, their events go to the platform layer's entries,
// and whatever still plays when the player stops is finished.
void InstallMediaShellServices();
void RemoveMediaShellServices();
