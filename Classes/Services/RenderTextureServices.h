#pragma once

// Render textures, the temporary pool and the super-size screen capture.

// Render textures reach the cameras and the screen; the device's start-up and context-loss
// recovery reach render textures; the frame ages the temporary pool; engine start-up and
// clean-up make and empty it; a super-size screen capture renders through the cameras.
void InstallRenderTextureServices();
void RemoveRenderTextureServices();
