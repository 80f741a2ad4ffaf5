#pragma once

// The rectangle transform of UI elements (anchors, anchored position, size delta and
// pivot live in the native rect transform; the managed side derives corners, offsets and
// edge layouts from them), and the static conversions between screen points and
// rectangles.

#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Transform.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
class Camera;
class Canvas;

class RectTransform final : public Transform
{
    AOT_CLASS(RectTransform, Transform)
    RectTransform() {}

    enum class Edge : int32_t
    {
        Left = 0,
        Right = 1,
        Top = 2,
        Bottom = 3,
    };
    enum class Axis : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
    };
    class ReapplyDrivenProperties;

    // In this transform's local space (origin at the pivot).
    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    // Layout code re-applies what it drives when the native rect transform asks (by name).
    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler);
    static void SendReapplyDrivenProperties(RectTransform* driven);

    // Bottom-left, top-left, top-right, bottom-right into the first four elements; a null
    // or shorter array is logged and left alone.
    void GetLocalCorners(aot::Array<Vector3>* corners);
    void GetWorldCorners(aot::Array<Vector3>* corners);

    // The lower-left and upper-right corners relative to the anchors. Every term is read
    // anew through its internal call.
    Vector2 get_offsetMin();
    void set_offsetMin(Vector2 value);
    Vector2 get_offsetMax();
    void set_offsetMax(Vector2 value);
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // An axis other than 0 or 1 raises System.IndexOutOfRangeException before any write.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // The parent rectangle's size, or zero when the parent is not a live rect transform.
    Vector2 GetParentSize();

    static ReapplyDrivenProperties* reapplyDrivenProperties;
};
AOT_ENUM(RectTransform::Edge)
AOT_ENUM(RectTransform::Axis)

class RectTransform::ReapplyDrivenProperties final : public aot::DelegateOf<void(RectTransform*)>
{
    AOT_CLASS(ReapplyDrivenProperties, aot::DelegateOf<void(RectTransform*)>)
    ReapplyDrivenProperties() {}
};

class RectTransformUtility final : public System::Object
{
    AOT_CLASS(RectTransformUtility, System::Object)

    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera);
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Without a live camera: from (x, y, -100) along +Z.
    static Ray ScreenPointToRay(Camera* camera, Vector2 screenPos);
    // Where the screen ray meets the rectangle's plane; false (and zero) when it does not.
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector2& localPoint);
    // Mirrors pivot (and, unless keepPositioning, anchored position and anchors) on the
    // axis; children first when recursive.
    static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    static Vector2 GetTransposed(Vector2 input) { return Vector2(input.y, input.x); }

    // Four corners kept for layout code; created on the class's first use.
    static aot::Array<Vector3>* s_Corners;

private:
    static void EnsureStatics();
};
} // namespace TalvoEngine
