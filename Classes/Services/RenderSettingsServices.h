#pragma once

// Render settings and the effects around lights (halos, flares, skybox).

// The halo manager lives with the render manager (and the skybox's buffers go with it);
// lights reach the halo and flare managers through their effect hooks; the reflection
// probes take their step after the target-texture cameras.
void InstallRenderSettingsServices();
void RemoveRenderSettingsServices();
