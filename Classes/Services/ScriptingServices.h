#pragma once

// Scripts and cameras (image filters, render-object receivers) and script classes' cached
// command lists.

// A script on a camera's game object filters the camera's picture (OnRenderImage), and
// every camera render calls the scripts that draw after the scene (OnRenderObject).
void InstallScriptingCameraHooks();
void RemoveScriptingCameraHooks();
// Script classes' cached command lists go with their script caches.
void InstallScriptCommandListRelease();
void RemoveScriptCommandListRelease();
