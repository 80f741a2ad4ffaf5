// Placeholder bodies until the forward loop and the depth and replacement passes land.
// The forward stand-in draws no objects but clears the camera as the opaque run does, so
// cameras already produce their frames.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

void DoForwardRenderLoop(RenderLoopContext& context, RenderObjectDataList&, bool, bool, ActiveLights&, bool clearFirst,
                         uint32_t)
{
    if (clearFirst)
        context.camera->ClearNoSkybox(false);
    else
        GetGfxDevice().ResetActiveTargetsContentState();
}

void RenderObjectsDepth(RenderLoopContext&, RenderObjectDataList&)
{
}

void RenderObjectsWithReplacement(RenderLoopContext&, RenderObjectDataList&, Shader*, int32_t)
{
}
