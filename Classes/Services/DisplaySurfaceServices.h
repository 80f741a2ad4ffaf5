#pragma once

// The displays' surfaces and the OpenGL ES and Metal platforms under the graphics device.

// The displays' surfaces: the OpenGL ES and Metal work of the display manager, the
// engine's surface entries filled by the OpenGL ES device, and the context glue through
// which the device reaches the shell's contexts.
void InstallDisplaySurfaces();
void RemoveDisplaySurfaces();
// The OpenGL ES layer's platform record (with the display surfaces) and its device back ends.
void InstallOpenGLESPlatform();
// The Metal layer's platform record and its device back end.
void InstallMetalPlatform();
void RemoveMetalPlatform();
