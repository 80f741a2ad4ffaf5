#pragma once

// The scene's modules that step in the frame: tree winds, particle systems, and the terrain
// renderers' start-up.

void InstallSceneModuleFrameHooks();
void RemoveSceneModuleFrameHooks();
