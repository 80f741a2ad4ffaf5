/*
 * Tells the render manager, when there is one, that the screen size changed.
 */
#include "Classes/Services/ServiceSupport.h"

#include "Runtime/Camera/RenderManager.h"

void RecomputeImplicitCameraAspects()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnScreenSizeChanged();
}
