#pragma once

// The sources modules read: the completed scene activation, the active colour space and the
// asynchronous texture upload's settings.

// The scene loading's completed-activation step (its engine-event list, then the time
// manager's notice), the colour space of the player settings, and the upload's time slice
// and buffer of the quality level.
void InstallModuleSources();
void RemoveModuleSources();
