// The deferred shading loop (rendering path 3) is not built yet: its objects are handed
// back to the forward loop whole. The player never selects the path (the graphics caps
// report no deferred shading on this platform), so only a camera whose caps were set by
// hand reaches this.
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

void DoDeferredRenderLoop(RenderLoopContext&, RenderObjectDataList& objects, PathLoopResults& results)
{
    if (results.leftovers != nullptr)
        results.leftovers->assign(objects.begin(), objects.end());
}
