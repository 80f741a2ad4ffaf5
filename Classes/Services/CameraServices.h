#pragma once

// Cameras: the render manager, the frame's renderer and camera steps, each camera's render,
// LOD settings and the screen as the cameras' target.

// The render manager lives with the graphics settings' class (init to clean-up); the
// renderer scene and the render manager take their steps of every frame.
void InstallCameraServices();
void RemoveCameraServices();
