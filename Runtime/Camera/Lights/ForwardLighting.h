#pragma once

// Plugs light assignment and light set-up into the forward render loop's seams. The
// player installs them at start-up; the loop's other seams are left as they are.

void InstallForwardLightingHooks();
void RemoveForwardLightingHooks();
