/*
 * Turns a pointer position into hits on the graphics of one canvas. Cast settles canvas and
 * camera, drops pointers outside the viewport, asks BlockingDistance how far the ray gets, and has
 * CollectGraphicsUnderPoint fill the candidates, largest draw depth first. It then leaves out
 * graphics that face away, lie behind the ray's origin or lie behind a blocker, and appends the
 * rest to the caller's list. A null camera stands for plain screen coordinates throughout. The
 * candidate list belongs to the instance, while the sorting list is static and shared by the
 * instances, so it has to be empty between calls.
 */
#include "Managed/TalvoEngine.UI/GraphicRaycaster.h"

#include <cfloat>
#include <climits>

#include "Managed/TalvoEngine/Application.h"

namespace TalvoEngine::UI
{
// Scratch for CollectGraphicsUnderPoint, created on first use and emptied at its end. One
// collection must not start inside another, or their graphics would mix.
GraphicRaycaster::GraphicList* GraphicRaycaster::sortedGraphics = nullptr;

namespace
{
constexpr int32_t kOverlay = 0;
constexpr int32_t kScreenSpaceCamera = 1;
} // namespace

GraphicRaycaster::GraphicRaycaster()
{
    ignoreReversedGraphics = true;
    blockingObjects = RaycastBlockers::None;
    // All 32 bits set, so no layer is masked out by default.
    blockingMask = -1;
    candidateGraphics = aot::New<GraphicList>();
}

Canvas* GraphicRaycaster::get_hostCanvas()
{
    // The lookup is cached and repeated once the cached canvas is no longer alive. The result can
    // still be missing, which Cast checks before anything else.
    if (!Alive(hostCanvas))
        hostCanvas = GetComponent<Canvas>();
    return hostCanvas;
}

Camera* GraphicRaycaster::get_castCamera()
{
    Canvas* canvas = aot::Checked(get_hostCanvas());
    int32_t mode = canvas->get_renderMode();
    if (mode == kOverlay)
        return nullptr;
    Camera* worldCamera = canvas->get_worldCamera();
    // In this mode a canvas without a camera counts as an overlay: null makes Cast divide by the
    // screen size. In the remaining modes a missing camera falls back to the main one.
    if (mode == kScreenSpaceCamera && !Alive(worldCamera))
        return nullptr;
    return Alive(worldCamera) ? worldCamera : Camera::get_main();
}

int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Canvas* canvas = aot::Checked(get_hostCanvas());
    // A canvas that is not an overlay reports the lowest int in place of its own order;
    // get_renderOrderPriority follows the same pattern.
    return canvas->get_renderMode() == kOverlay ? canvas->get_sortingOrder() : INT32_MIN;
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Canvas* canvas = aot::Checked(get_hostCanvas());
    return canvas->get_renderMode() == kOverlay ? canvas->get_renderOrder() : INT32_MIN;
}

float GraphicRaycaster::BlockingDistance(Canvas* canvas, Camera* camera, Ray ray)
{
    // The largest float means "nothing blocks", because Cast drops a graphic when its distance is
    // at or beyond this value.
    float hitDistance = FLT_MAX;
    if (canvas->get_renderMode() == kOverlay || blockingObjects == RaycastBlockers::None)
        return hitDistance;
    // A ray without direction meets nothing (and would divide by zero below).
    if (ray.m_Direction.get_sqrMagnitude() == 0.0f)
        return hitDistance;
    // The ray is as long as the camera's visible depth: planes at 0.5 and 1000 give 999.5. Without
    // a camera it is 100.
    float maxDistance = Alive(camera) ? camera->get_farClipPlane() - camera->get_nearClipPlane() : 100.0f;
    if (blockingObjects == RaycastBlockers::Colliders3D || blockingObjects == RaycastBlockers::AllColliders)
    {
        float distance = 0.0f;
        hitDistance = PhysicsQueries::raycast(ray, maxDistance, blockingMask, distance) ? distance : FLT_MAX;
    }
    if (blockingObjects == RaycastBlockers::Colliders2D || blockingObjects == RaycastBlockers::AllColliders)
    {
        float fraction = 0.0f;
        // The 2D query uses just x and y and reports a fraction of the ray's length: 0.25 of a
        // length of 100 is a distance of 25.
        if (PhysicsQueries::raycast2D(Vector2(ray.m_Origin.x, ray.m_Origin.y), Vector2(ray.m_Direction.x, ray.m_Direction.y), maxDistance,
                                      blockingMask, fraction))
            hitDistance = maxDistance * fraction;
    }
    return hitDistance;
}

void GraphicRaycaster::Cast(PointerEventArgs* pointer, HitList* results)
{
    Canvas* canvas = get_hostCanvas();
    // Tested before get_castCamera, which needs a canvas.
    if (!Alive(canvas))
        return;
    Vector2 location = aot::Checked(pointer)->location;
    Camera* camera = get_castCamera();
    Vector2 viewport;
    if (camera == nullptr)
    {
        // Pixels become a 0 to 1 range: x = 960 on a screen 1920 wide gives 0.5. Both ends of the
        // range still count as inside.
        viewport = Vector2(location.x / static_cast<float>(Screen::get_width()), location.y / static_cast<float>(Screen::get_height()));
    }
    else
    {
        Vector3 point = camera->ScreenToViewportPoint(Vector3(location.x, location.y, 0.0f));
        viewport = Vector2(point.x, point.y);
    }
    if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
        return;

    // Without a camera the direction stays zero, which BlockingDistance recognises and answers
    // with "nothing blocks".
    Ray ray;
    ray.m_Origin = Vector3(0.0f, 0.0f, 0.0f);
    ray.m_Direction = Vector3(0.0f, 0.0f, 0.0f);
    if (camera != nullptr)
        ray = camera->ScreenPointToRay(Vector3(location.x, location.y, 0.0f));
    float hitDistance = BlockingDistance(canvas, camera, ray);

    // CollectGraphicsUnderPoint appends, so the hits of the previous cast must go first.
    candidateGraphics->Clear();
    CollectGraphicsUnderPoint(canvas, camera, location, candidateGraphics);
    int32_t mode = canvas->get_renderMode();
    for (int32_t i = 0; i < candidateGraphics->get_Count(); ++i)
    {
        UiGraphic* graphic = candidateGraphics->get_Item(i);
        GameObject* go = graphic->get_gameObject();
        Transform* t = go->get_transform();
        if (ignoreReversedGraphics)
        {
            // Compares where the graphic and the viewer face. Turned by 60 degrees the product is
            // 0.5 and the graphic stays; at 90 degrees or more it is zero or negative and the
            // graphic is skipped.
            Vector3 facing = t->get_rotation() * Vector3::get_forward();
            Vector3 view = camera == nullptr ? Vector3::get_forward() : camera->get_transform()->get_rotation() * Vector3::get_forward();
            if (Vector3::Dot(view, facing) <= 0.0f)
                continue;
        }
        float distance = 0.0f;
        if (camera != nullptr && mode != kOverlay)
        {
            // Distance along the ray to the graphic's plane. With the plane 10 units ahead and a
            // direction of (0.6, 0, 0.8), it is 10 / 0.8 = 12.5. A negative result lies behind the
            // origin.
            Vector3 normal = t->get_forward();
            float along = Vector3::Dot(normal, ray.m_Direction);
            // A graphic seen edge-on has no crossing point: it is not hit.
            if (along == 0.0f)
                continue;
            distance = Vector3::Dot(normal, Vector3::op_Subtraction(t->get_position(), ray.m_Origin)) / along;
            if (distance < 0.0f)
                continue;
        }
        if (distance >= hitDistance)
            continue;
        RaycastResult result{};
        result.m_GameObject = go;
        result.raycaster = this;
        result.hitDistance = distance;
        // The count before adding is this hit's own index, so numbering continues after hits
        // already in the list.
        result.listIndex = static_cast<float>(aot::Checked(results)->get_Count());
        result.drawDepth = graphic->get_drawDepth();
        result.sortingLayerId = canvas->get_sortingLayerID();
        result.orderInLayer = canvas->get_sortingOrder();
        result.screenPoint = location;
        results->Add(result);
    }
}

int32_t GraphicRaycaster::CompareDepthDescending(UiGraphic* x, UiGraphic* y)
{
    // The operands are swapped to sort downwards: depths x = 5 and y = 2 give -1, which puts x
    // first. Comparing instead of subtracting cannot overflow.
    int32_t a = y->get_drawDepth();
    int32_t b = x->get_drawDepth();
    return a < b ? -1 : (a > b ? 1 : 0);
}

void GraphicRaycaster::CollectGraphicsUnderPoint(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition, GraphicList* results)
{
    if (sortedGraphics == nullptr)
        sortedGraphics = aot::New<GraphicList>();
    UiGraphicRegistry::GraphicSet* graphics = UiGraphicRegistry::GraphicsOf(canvas);
    for (int32_t i = 0; i < graphics->get_Count(); ++i)
    {
        UiGraphic* graphic = graphics->get_Item(i);
        // The cheap tests come first, so HitTest runs just for graphics that accept raycasts, have
        // a draw depth other than -1 and contain the point in their rectangle.
        if (graphic->get_drawDepth() == -1 || !graphic->get_acceptsRaycasts())
            continue;
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition, eventCamera))
            continue;
        if (!graphic->HitTest(pointerPosition, eventCamera))
            continue;
        sortedGraphics->Add(graphic);
    }
    // Sorting happens in the scratch list because the caller's list may already hold entries,
    // whose order must not change.
    SortInPlace(sortedGraphics->begin(), sortedGraphics->get_Count(), &CompareDepthDescending);
    for (int32_t i = 0; i < sortedGraphics->get_Count(); ++i)
        aot::Checked(results)->Add(sortedGraphics->get_Item(i));
    sortedGraphics->Clear();
}

AOT_DEFINE_ENUM(GraphicRaycaster::RaycastBlockers, "TalvoEngine.UI", "GraphicRaycaster/RaycastBlockers", {"None", 0}, {"Colliders2D", 1},
                {"Colliders3D", 2}, {"AllColliders", 3})

AOT_DEFINE_CLASS(GraphicRaycaster, "TalvoEngine.UI", "GraphicRaycaster")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Graphic Raycaster">);
    // The camera and both priorities are read from a canvas on the same object.
    d.Attribute<RequiredComponentAttribute>(&RequiredComponentAttribute::Of<Canvas>);
    AOT_FIELD(ignoreReversedGraphics)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"ignoreReversedGraphics">);
    AOT_FIELD(blockingObjects).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"blockingObjects">);
    AOT_FIELD(blockingMask).Flags(aot::kFieldFamily).Attribute<SerializeField>();
    // Run-time state: the canvas is looked up again when needed and the candidate list comes from
    // the constructor.
    AOT_FIELD(hostCanvas).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(candidateGraphics).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_STATIC_FIELD(sortedGraphics).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(Cast).Virtual();
    AOT_METHOD(get_castCamera).Virtual();
    AOT_METHOD(get_sortOrderPriority).Virtual();
    AOT_METHOD(get_renderOrderPriority).Virtual();
    AOT_METHOD(get_ignoreReversedGraphics);
    AOT_METHOD(set_ignoreReversedGraphics);
    AOT_METHOD(get_blockingObjects);
    AOT_METHOD(set_blockingObjects);
    AOT_METHOD(CollectGraphicsUnderPoint);
}
} // namespace TalvoEngine::UI
