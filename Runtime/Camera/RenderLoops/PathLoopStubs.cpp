// No deferred or light pre-pass loop exists yet: every object is handed back to the
// forward loop, so a camera on those paths still draws everything.
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

static void LeaveEverythingToForward(RenderObjectDataList& objects, PathLoopResults& results)
{
    if (results.leftovers != nullptr)
        results.leftovers->assign(objects.begin(), objects.end());
}

void DoDeferredRenderLoop(RenderLoopContext&, RenderObjectDataList& objects, PathLoopResults& results)
{
    LeaveEverythingToForward(objects, results);
}

void DoPrePassRenderLoop(RenderLoopContext&, RenderObjectDataList& objects, PathLoopResults& results)
{
    LeaveEverythingToForward(objects, results);
}
