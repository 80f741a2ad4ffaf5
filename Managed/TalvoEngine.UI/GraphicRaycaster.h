#pragma once

// The raycaster of a canvas: which of its graphics lie under a pointer, topmost first,
// leaving out graphics turned away from the viewer and those behind a blocking collider.

#include "Managed/TalvoEngine.UI/Raycasters.h"
#include "Managed/TalvoEngine.UI/UiGraphic.h"

namespace TalvoEngine::UI
{
class GraphicRaycaster final : public RaycasterBase
{
    AOT_CLASS(GraphicRaycaster, RaycasterBase)
    using GraphicList = System::Collections::Generic::List<UiGraphic*>;

    enum class RaycastBlockers : int32_t
    {
        None = 0,
        Colliders2D = 1,
        Colliders3D = 2,
        AllColliders = 3,
    };

    GraphicRaycaster();

    void Cast(PointerEventArgs* pointer, HitList* results) override;
    Camera* get_castCamera() override;
    int32_t get_sortOrderPriority() override;
    int32_t get_renderOrderPriority() override;
    bool get_ignoreReversedGraphics() { return ignoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { ignoreReversedGraphics = value; }
    RaycastBlockers get_blockingObjects() { return blockingObjects; }
    void set_blockingObjects(RaycastBlockers value) { blockingObjects = value; }

    // Appends the canvas's graphics under the point, the largest draw depth first.
    static void CollectGraphicsUnderPoint(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, GraphicList* results);
    static int32_t CompareDepthDescending(UiGraphic* x, UiGraphic* y);

    bool ignoreReversedGraphics;
    RaycastBlockers blockingObjects;
    int32_t blockingMask;
    Canvas* hostCanvas;
    GraphicList* candidateGraphics;

    static GraphicList* sortedGraphics;

private:
    Canvas* get_hostCanvas();
    // The distance to the nearest blocking collider along the ray, or the largest float.
    float BlockingDistance(Canvas* canvas, Camera* camera, Ray ray);
};
AOT_ENUM(GraphicRaycaster::RaycastBlockers)
} // namespace TalvoEngine::UI
