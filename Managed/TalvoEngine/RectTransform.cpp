/*
 * Implements rectangle layout on top of a few values the engine stores: anchors, anchored
 * position, size delta and pivot. Plain getters and setters cross to the engine by internal call,
 * and the offset, inset and sizing methods read those values, do the arithmetic here and write
 * them back. The utility class turns screen points into points on a rectangle's plane and mirrors
 * or transposes layouts, walking down the children if asked. Registration for the runtime closes
 * the file.
 */
#include "Managed/TalvoEngine/RectTransform.h"

#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Debug.h"

namespace TalvoEngine
{
// One handler chain shared by all rect transforms; null means nobody is subscribed.
RectTransform::ReapplyDrivenProperties* RectTransform::reapplyDrivenProperties = nullptr;
aot::Array<Vector3>* RectTransformUtility::s_Corners = nullptr;

namespace
{
using Vector2Call = void (*)(RectTransform*, Vector2*);

// Whether the array can take the four corners.
bool HoldsFourCorners(aot::Array<Vector3>* corners)
{
    return corners != nullptr && corners->Length() >= 4;
}
} // namespace

Rect RectTransform::get_rect()
{
    return icall::GetValue(AOT_ICALL(void (*)(RectTransform*, Rect*), "TalvoEngine.RectTransform::INTERNAL_get_rect(TalvoEngine.Rect&)"),
                           this);
}

// This and the other Vector2 accessors share the Vector2Call type because the value travels by
// address in both directions: the engine writes through the pointer for a getter and reads through
// it for a setter.
Vector2 RectTransform::get_anchorMin()
{
    return icall::GetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_get_anchorMin(TalvoEngine.Vector2&)"), this);
}

void RectTransform::set_anchorMin(Vector2 value)
{
    icall::SetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_set_anchorMin(TalvoEngine.Vector2&)"), this, value);
}

Vector2 RectTransform::get_anchorMax()
{
    return icall::GetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_get_anchorMax(TalvoEngine.Vector2&)"), this);
}

void RectTransform::set_anchorMax(Vector2 value)
{
    icall::SetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_set_anchorMax(TalvoEngine.Vector2&)"), this, value);
}

Vector2 RectTransform::get_anchoredPosition()
{
    return icall::GetValue(
        AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_get_anchoredPosition(TalvoEngine.Vector2&)"), this);
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    icall::SetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition(TalvoEngine.Vector2&)"), this,
                    value);
}

Vector2 RectTransform::get_sizeDelta()
{
    return icall::GetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_get_sizeDelta(TalvoEngine.Vector2&)"), this);
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    icall::SetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_set_sizeDelta(TalvoEngine.Vector2&)"), this, value);
}

Vector2 RectTransform::get_pivot()
{
    return icall::GetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_get_pivot(TalvoEngine.Vector2&)"), this);
}

void RectTransform::set_pivot(Vector2 value)
{
    icall::SetValue(AOT_ICALL(Vector2Call, "TalvoEngine.RectTransform::INTERNAL_set_pivot(TalvoEngine.Vector2&)"), this, value);
}

// Combine returns the general delegate type, so the result is cast back before it replaces the
// shared chain.
void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    reapplyDrivenProperties = aot::CastClass<ReapplyDrivenProperties*>(System::Delegate::Combine(reapplyDrivenProperties, handler));
}

// Removing the last handler leaves the field null, the state SendReapplyDrivenProperties tests for
// before invoking.
void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    reapplyDrivenProperties = aot::CastClass<ReapplyDrivenProperties*>(System::Delegate::Remove(reapplyDrivenProperties, handler));
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    if (reapplyDrivenProperties != nullptr)
        reapplyDrivenProperties->Invoke(driven);
}

// Fills the first four elements, starting at the rect's x and y and going up the left side, across
// the top and down the right. A rect at (-50, -20) sized 100 by 40 gives (-50, -20), (-50, 20),
// (50, 20), (50, -20), all with z 0. Further elements are left alone.
void RectTransform::GetLocalCorners(aot::Array<Vector3>* corners)
{
    if (!HoldsFourCorners(corners))
    {
        Debug::LogError(AOT_STRING("GetLocalCorners needs an array of at least four elements."));
        return;
    }
    Rect r = get_rect();
    const float x = r.get_x();
    const float y = r.get_y();
    Vector3* out = corners->Items();
    out[0] = Vector3(x, y, 0.0f);
    out[1] = Vector3(x, y + r.get_height(), 0.0f);
    out[2] = Vector3(x + r.get_width(), y + r.get_height(), 0.0f);
    out[3] = Vector3(x + r.get_width(), y, 0.0f);
}

void RectTransform::GetWorldCorners(aot::Array<Vector3>* corners)
{
    // Checked here as well as in GetLocalCorners, so that the error names the method the caller
    // used and the loop below never touches a null or short array.
    if (!HoldsFourCorners(corners))
    {
        Debug::LogError(AOT_STRING("GetWorldCorners needs an array of at least four elements."));
        return;
    }
    // The caller's array doubles as scratch space: it receives the local corners first, then each
    // is replaced by its world position.
    GetLocalCorners(corners);
    Vector3* out = corners->Items();
    for (int32_t i = 0; i < 4; ++i)
        out[i] = TransformPoint(out[i]);
}

// The lower corner relative to the anchors: the pivot's share of the size lies below the anchored
// position. At position 0, size 100 and pivot 0.5 it is -50.
Vector2 RectTransform::get_offsetMin()
{
    return get_anchoredPosition() - Vector2::Scale(get_sizeDelta(), get_pivot());
}

// Moves the lower corner and keeps the upper one still. With position 0, size 100 and pivot 0.5,
// setting -30 gives an offset of 20, so the size becomes 80 and the position 10; the corners are
// then -30 and 50, the upper one as before.
void RectTransform::set_offsetMin(Vector2 value)
{
    // The offset has to be taken before the writes below, since it depends on the old size and
    // position.
    Vector2 offset = value - (get_anchoredPosition() - Vector2::Scale(get_sizeDelta(), get_pivot()));
    set_sizeDelta(get_sizeDelta() - offset);
    set_anchoredPosition(get_anchoredPosition() + Vector2::Scale(offset, Vector2::get_one() - get_pivot()));
}

Vector2 RectTransform::get_offsetMax()
{
    return get_anchoredPosition() + Vector2::Scale(get_sizeDelta(), Vector2::get_one() - get_pivot());
}

// The mirror of set_offsetMin: the size grows by the offset and the position shifts by the pivot's
// share of it. With position 0, size 100 and pivot 0.25 the upper corner is at 75; setting 95
// makes the size 120 and the position 5, and the lower corner stays at -25.
void RectTransform::set_offsetMax(Vector2 value)
{
    Vector2 offset = value - (get_anchoredPosition() + Vector2::Scale(get_sizeDelta(), Vector2::get_one() - get_pivot()));
    set_sizeDelta(get_sizeDelta() + offset);
    set_anchoredPosition(get_anchoredPosition() + Vector2::Scale(offset, get_pivot()));
}

// Pins one axis to a parent edge and leaves the other axis as it was, which is why each vector is
// read, changed in one component and written back.
void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
{
    const int32_t axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    const bool end = edge == Edge::Right || edge == Edge::Top;
    const float anchor = end ? 1.0f : 0.0f;

    Vector2 anchorMin = get_anchorMin();
    // Both anchors get the same value on this axis, so the size delta set below is the full size
    // there and no longer depends on the parent's.
    anchorMin.set_Item(axis, anchor);
    set_anchorMin(anchorMin);
    Vector2 anchorMax = get_anchorMax();
    anchorMax.set_Item(axis, anchor);
    set_anchorMax(anchorMax);

    Vector2 sizeDelta = get_sizeDelta();
    sizeDelta.set_Item(axis, size);
    set_sizeDelta(sizeDelta);

    Vector2 position = get_anchoredPosition();
    const float pivot = get_pivot().get_Item(axis);
    // The pivot's distance from the pinned edge is added to the inset, and the sign turns negative
    // at the far edges. For inset 10, size 100 and pivot 0.25, Left gives 10 + 25 = 35 and Right
    // gives -10 - 75 = -85.
    position.set_Item(axis, end ? -inset - (1.0f - pivot) * size : inset + pivot * size);
    set_anchoredPosition(position);
}

// Solves for the size delta that yields the wanted size while the anchors stay put. In a parent
// 200 wide with anchors at 0.25 and 0.75, the anchors already span 100, so a size of 150 needs a
// delta of 50.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size)
{
    const int32_t index = static_cast<int32_t>(axis);
    Vector2 sizeDelta = get_sizeDelta();
    const float parentSize = GetParentSize().get_Item(index);
    const float span = get_anchorMax().get_Item(index) - get_anchorMin().get_Item(index);
    sizeDelta.set_Item(index, size - parentSize * span);
    set_sizeDelta(sizeDelta);
}

// Zero when the parent is missing, dead or not a RectTransform; SetSizeWithCurrentAnchors then
// stores the requested size unchanged as the delta.
Vector2 RectTransform::GetParentSize()
{
    RectTransform* parent = aot::As<RectTransform*>(get_parent());
    if (!Object::op_Implicit(parent))
        return Vector2::get_zero();
    return parent->get_rect().get_size();
}

// Creates the shared corner array on the first call and keeps it on later ones. The utility
// methods that do not call it directly reach it through ScreenPointToRay.
void RectTransformUtility::EnsureStatics()
{
    if (s_Corners == nullptr)
        s_Corners = aot::Array<Vector3>::New(4);
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera)
{
    EnsureStatics();
    using Contains = icall::Bool (*)(RectTransform*, Vector2*, Camera*);
    // The engine answers with its own Bool type, which FromNative turns into a C++ bool.
    return icall::FromNative(icall::Call(
        AOT_ICALL(Contains, "TalvoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(TalvoEngine."
                            "RectTransform,TalvoEngine.Vector2&,TalvoEngine.Camera)"),
        rect, screenPoint, camera));
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    EnsureStatics();
    using Adjust = void (*)(Vector2*, Transform*, Canvas*, Vector2*);
    return icall::CallForValue<Vector2>(
        AOT_ICALL(Adjust, "TalvoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(TalvoEngine.Vector2&,TalvoEngine."
                          "Transform,TalvoEngine.Canvas,TalvoEngine.Vector2&)"),
        point, elementTransform, canvas);
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    EnsureStatics();
    using Adjust = void (*)(RectTransform*, Canvas*, Rect*);
    return icall::CallForValue<Rect>(
        AOT_ICALL(Adjust, "TalvoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect(TalvoEngine.RectTransform,"
                          "TalvoEngine.Canvas,TalvoEngine.Rect&)"),
        rectTransform, canvas);
}

// Without a live camera, screen coordinates are taken as world coordinates, and the ray starts 100
// units behind the z = 0 plane and points forward.
Ray RectTransformUtility::ScreenPointToRay(Camera* camera, Vector2 screenPos)
{
    EnsureStatics();
    if (TalvoEngine::Object::op_Implicit(camera))
        return camera->ScreenPointToRay(Vector3(screenPos.x, screenPos.y, 0.0f));
    return Ray(Vector3(screenPos.x, screenPos.y, -100.0f), Vector3::get_forward());
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector3& worldPoint)
{
    // Set before anything can fail, so a caller that gets false reads zero.
    worldPoint = Vector3::get_zero();
    Ray ray = ScreenPointToRay(camera, screenPoint);
    RectTransform* checkedRect = aot::Checked(rect);
    // The plane passes through the rect's position and faces its local back direction. With no
    // camera, point (30, 40) and an unrotated rect at z = 0, the ray enters at distance 100 and
    // the hit is (30, 40, 0).
    Plane plane(checkedRect->get_rotation() * Vector3::get_back(), checkedRect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector2& localPoint)
{
    localPoint = Vector2::get_zero();
    Vector3 worldPoint;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, worldPoint))
        return false;
    // The hit lies on the rect's own plane, where local z is zero apart from rounding, so two
    // components are enough.
    localPoint = Vector2::op_Implicit(rect->InverseTransformPoint(worldPoint));
    return true;
}

// Mirrors a layout along one axis, 0 for horizontal or 1 for vertical. A null or dead rect is
// ignored.
void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    EnsureStatics();
    if (!TalvoEngine::Object::op_Implicit(rect))
        return;
    if (recursive)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            // A child that is not a RectTransform is skipped together with everything below it.
            RectTransform* child = aot::As<RectTransform*>(rect->GetChild(i));
            // Children are repositioned whatever the caller chose: keepPositioning holds for the
            // top rect alone.
            if (TalvoEngine::Object::op_Implicit(child))
                FlipLayoutOnAxis(child, axis, false, true);
        }
    }
    Vector2 pivot = rect->get_pivot();
    // The pivot flips even when positioning is kept: 0.25 becomes 0.75.
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 position = rect->get_anchoredPosition();
    position.set_Item(axis, -position.get_Item(axis));
    rect->set_anchoredPosition(position);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // The old minimum is saved because the next line overwrites it and the new maximum needs it.
    // Anchors 0.2 and 0.5 become 0.5 and 0.8; the ends trade places, so minimum stays below
    // maximum.
    const float oldMin = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

// Follows the same walk as FlipLayoutOnAxis, but runs whole vectors through GetTransposed. Pivot
// and size change in every case, position and anchors only when keepPositioning is false.
void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    EnsureStatics();
    if (!TalvoEngine::Object::op_Implicit(rect))
        return;
    if (recursive)
    {
        for (int32_t i = 0; i < rect->get_childCount(); ++i)
        {
            RectTransform* child = aot::As<RectTransform*>(rect->GetChild(i));
            if (TalvoEngine::Object::op_Implicit(child))
                FlipLayoutAxes(child, false, true);
        }
    }
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

AOT_DEFINE_ENUM(RectTransform::Edge, "TalvoEngine", "Edge", {"Left", 0}, {"Right", 1}, {"Top", 2}, {"Bottom", 3})
AOT_DEFINE_ENUM(RectTransform::Axis, "TalvoEngine", "Axis", {"Horizontal", 0}, {"Vertical", 1})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(RectTransform, "TalvoEngine", "RectTransform")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(reapplyDrivenProperties);
    AOT_METHOD(get_rect);
    AOT_METHOD(get_anchorMin);
    AOT_METHOD(set_anchorMin);
    AOT_METHOD(get_anchorMax);
    AOT_METHOD(set_anchorMax);
    AOT_METHOD(get_anchoredPosition);
    AOT_METHOD(set_anchoredPosition);
    AOT_METHOD(get_sizeDelta);
    AOT_METHOD(set_sizeDelta);
    AOT_METHOD(get_pivot);
    AOT_METHOD(set_pivot);
    AOT_METHOD(add_reapplyDrivenProperties);
    AOT_METHOD(remove_reapplyDrivenProperties);
    AOT_METHOD(SendReapplyDrivenProperties);
    AOT_METHOD(GetLocalCorners);
    AOT_METHOD(GetWorldCorners);
    AOT_METHOD(get_offsetMin);
    AOT_METHOD(set_offsetMin);
    AOT_METHOD(get_offsetMax);
    AOT_METHOD(set_offsetMax);
    AOT_METHOD(SetInsetAndSizeFromParentEdge);
    AOT_METHOD(SetSizeWithCurrentAnchors);
    AOT_METHOD(GetParentSize);
}

AOT_DEFINE_CLASS(RectTransform::ReapplyDrivenProperties, "TalvoEngine", "ReapplyDrivenProperties")
{
    d.Flags(aot::kTypeAttrSealed);
    // Registers the delegate as a type nested in RectTransform.
    d.DeclaringClass<RectTransform>();
}

AOT_DEFINE_CLASS(RectTransformUtility, "TalvoEngine", "RectTransformUtility")
{
    // Sealed and abstract together are how the runtime's metadata marks a static class.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_STATIC_FIELD(s_Corners).Flags(aot::kFieldPrivate);
    AOT_METHOD(RectangleContainsScreenPoint);
    AOT_METHOD(PixelAdjustPoint);
    AOT_METHOD(PixelAdjustRect);
    AOT_METHOD(ScreenPointToRay);
    AOT_METHOD(ScreenPointToWorldPointInRectangle);
    AOT_METHOD(ScreenPointToLocalPointInRectangle);
    AOT_METHOD(FlipLayoutOnAxis);
    AOT_METHOD(FlipLayoutAxes);
    AOT_METHOD(GetTransposed);
}
