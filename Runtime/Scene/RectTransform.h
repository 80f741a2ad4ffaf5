#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Scene/Transform.h"

namespace UI
{
// The transform of UI elements: a rectangle placed in its parent's rectangle by two
// anchors, an anchored position, a size delta and a pivot. The rectangle is cached in
// this transform's local space (origin at the pivot); the local x and y follow from it,
// and moving them directly becomes a new anchored position. Main thread only.
//
// Stored form: Transform's fields, then m_AnchorMin, m_AnchorMax, m_AnchoredPosition
// (formerly "m_Position"), m_SizeDelta, m_Pivot. The rectangle is not stored.
class RectTransform : public Transform
{
    TALVO_OBJECT_CLASS(RectTransform, Transform, 224, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // UpdateRectAndPosition result bits.
    static constexpr int32_t kPositionUpdated = 1;
    static constexpr int32_t kRectUpdated = 2;

    RectTransform(MemoryLabel label, ObjectCreationMode mode);
    ~RectTransform() override;

    // Registers the class (Transform first when missing).
    static void RegisterClassAndParent();
    // The old field name and the "OnTransformChanged" handler.
    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void ResetAfterCreation() override;
    void SupportedMessagesChanged(int32_t mask) override;
    void Deactivate(int32_t mode) override;

    // The cached rectangle, computed first when it never was (all four 0).
    const Rectf& GetRect();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Values within the layout tolerance of the stored ones change nothing.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // The object model's replacement of a Transform keeps the old local x, y here,
    // before the rectangle is ever computed.
    void SetAnchoredPositionWithoutUpdate(const Vector2f& value) { m_AnchoredPosition = value; }

    // Recomputes the rectangle and the local x, y; kPositionUpdated / kRectUpdated.
    int32_t UpdateRectAndPosition();
    // Recomputes and, when the rectangle changed, updates the children (deepest first)
    // and sends "OnRectTransformDimensionsChange".
    void UpdateIfDirty();
    void OnTransformChanged(int32_t mask);

    // Re-parenting that keeps the world pose keeps the size and the pivot's world
    // position (Transform::SetParent calls these).
    void GetRectAndWorldPosition(Vector3f& worldPosition, Rectf& rect);
    void RestoreRectAndWorldPosition(const Vector3f& worldPosition, const Rectf& rect);

    // Lets managed layout code re-apply what it drives.
    void SendReapplyDrivenProperties();
    // The canvas layout's driven-property hooks; this engine keeps nothing.
    void SetDrivenByObject(Object*) {}
    Object* GetDrivenByObject() const { return nullptr; }
    void SetDrivenProperties(int32_t) {}
    // An animator changed one of its fields since the layout last cleared the flag.
    bool IsChangedByAnimation() const { return m_ChangedByAnimation; }
    void SetChangedByAnimation(bool changed) { m_ChangedByAnimation = changed; }

private:
    Rectf CalculateParentSpaceRect() const;
    Vector2f PivotPosition(const Rectf& parentSpaceRect) const;
    void UpdateChildren();
    void SendDimensionsChanged();
    // Stores value when it differs beyond the tolerance; true when it did.
    static bool SetTolerant(Vector2f& field, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_ChangedByAnimation = false;
};

// The rectangle transform of a transform, or null (null stays null).
RectTransform* AsRectTransform(Transform* transform);

// Where a new rectangle transform takes its size from when its game object has a sprite
// renderer: the renderer's sprite as a size (rectangle / pixels per unit) and a pivot,
// false when the renderer has no sprite. Installed by the sprite renderer's code.
typedef bool (*SpriteRendererSizeFunction)(Component& spriteRenderer, Vector2f& size, Vector2f& pivot);
void SetSpriteRendererSizeFunction(SpriteRendererSizeFunction function);
SpriteRendererSizeFunction GetSpriteRendererSizeFunction();
} // namespace UI
