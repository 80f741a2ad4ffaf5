/*
 * The bodies here are empty, so calling these canvas, render-node and module entry points changes
 * no state.
 */
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

namespace UI
{
void Canvas::ReleaseRenderNodes() {}

void AddRenderNodes(Canvas& canvas, Camera* camera, uint16_t& counter, bool onDemand)
{
    (void)canvas;
    (void)camera;
    (void)counter;
    (void)onDemand;
}

void InitializeUICanvasModule() {}
void CleanupUICanvasModule() {}
} // namespace UI
