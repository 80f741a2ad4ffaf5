// Placeholder bodies until the forward loop and the depth and replacement passes land;
// they draw nothing.
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

void DoForwardRenderLoop(RenderLoopContext&, RenderObjectDataList&, bool, bool, ActiveLights&, bool, uint32_t)
{
}

void RenderObjectsDepth(RenderLoopContext&, RenderObjectDataList&)
{
}

void RenderObjectsWithReplacement(RenderLoopContext&, RenderObjectDataList&, Shader*, int32_t)
{
}
