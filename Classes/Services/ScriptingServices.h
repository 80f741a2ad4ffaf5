#pragma once

// Scripts and cameras (image filters, render-object receivers), native plug-ins' messages to
// scripts and script classes' cached command lists.

// A script on a camera's game object filters the camera's picture (OnRenderImage), and
// every camera render calls the scripts that draw after the scene (OnRenderObject).
void InstallScriptingCameraHooks(bool install);
// Native plugins' texts reach the scripts once a frame, after LateUpdate.
void InstallNativeMessageDelivery();
void RemoveNativeMessageDelivery();
// Script classes' cached command lists go with their script caches.
void InstallScriptCommandListRelease();
void RemoveScriptCommandListRelease();
