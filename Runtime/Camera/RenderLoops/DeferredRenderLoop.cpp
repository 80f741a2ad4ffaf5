#include "Runtime/Camera/RenderLoops/RenderLoop.h"

void DoDeferredRenderLoop(RenderLoopContext&, RenderObjectDataList& objects, PathLoopResults& results)
{
    if (results.leftovers != nullptr)
        results.leftovers->assign(objects.begin(), objects.end());
}
