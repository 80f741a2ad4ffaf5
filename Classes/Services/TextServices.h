#pragma once

// The text module's cache of laid-out texts.

// Laid-out texts are cached as meshes, collected once a frame and released with the
// module and whenever a font texture is rebuilt.
void InstallTextMeshCache();
void RemoveTextMeshCache();
