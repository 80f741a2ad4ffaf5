#pragma once

// The text module's frame step and its cache of laid-out texts.

// The text module's per-frame step (its generator cache) is the loop's text hook.
void InstallTextFrameHook();
void RemoveTextFrameHook();
// Laid-out texts are cached as meshes, collected once a frame and released with the
// module and whenever a font texture is rebuilt.
void InstallTextMeshCache();
void RemoveTextMeshCache();
