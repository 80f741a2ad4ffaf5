#pragma once

// The caps of a device that renders shadows, for tests and fuzz targets over a recording
// device: render textures (cube ones too), shadow maps with comparison samplers, depth
// textures and the formats the maps and masks use.
#include "Runtime/Graphics/GraphicsCaps.h"

inline void SetShadowDeviceCaps(GraphicsCaps& caps)
{
    caps.hasRenderTextures = 1;
    caps.hasCubeRenderTextures = 1;
    caps.hasShadowMaps = 1;
    caps.hasShadowSamplers = 1;
    caps.hasDepthTextures = 1;
    caps.npotRenderTextureSupport = 2;
    caps.maxRenderTextureSize = 8192;
    caps.maxCubeMapSize = 4096;
    caps.videoMemoryMB = 1024.0f;
    caps.isOpenGLES = 1;
    for (int format : {0, 1, 3})
        caps.supportsRenderTextureFormat[format] = 1;
}
