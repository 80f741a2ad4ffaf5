/*
 * Derives a UI rectangle and the local x and y from the parent's rectangle, two anchors, an
 * anchored position, a size delta and a pivot. Setters that really change a value go through
 * UpdateIfDirty, which recomputes this transform and descends into the children only when the
 * rectangle itself changed. The opposite direction starts in OnTransformChanged, where an outside
 * move of the local position is turned back into an anchored position. Moves made by the layout
 * carry an extra flag, which keeps the two directions from triggering each other.
 */
#include "Runtime/Scene/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace UI
{
namespace
{
constexpr int32_t kScriptingManagerSlot = 5;
constexpr int32_t kClassIDSpriteRenderer = 212;

SpriteRendererSizeFunction gSpriteRendererSize = nullptr;

// Layout writes the same values again and again: changes below the tolerance are none.
bool NearlyEqualForLayout(float a, float b)
{
    // The tolerance is one millionth of the larger magnitude but at least 8e-5, so the relative
    // part takes over above 80. Around 1000 it is 0.001: 1000 and 1000.0005 count as equal, 1000
    // and 1000.002 do not.
    const float scale = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < std::max(1e-6f * scale, 8e-5f);
}

void RectTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    // The cast relies on the handler being registered for this class ID in InitializeClass. The
    // payload's integer is the mask of change bits.
    static_cast<RectTransform*>(receiver)->OnTransformChanged(payload.GetInt());
}
} // namespace

RectTransform* AsRectTransform(Transform* transform)
{
    if (transform != nullptr && IsDerivedFromClassID(transform->GetCachedClassID(), RectTransform::kClassID))
        return static_cast<RectTransform*>(transform);
    return nullptr;
}

void SetSpriteRendererSizeFunction(SpriteRendererSizeFunction function)
{
    gSpriteRendererSize = function;
}

SpriteRendererSizeFunction GetSpriteRendererSizeFunction()
{
    return gSpriteRendererSize;
}

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f), m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f)
{
    // Without this request, moves of the local position would not reach OnTransformChanged and the
    // anchored position would go stale.
    SetWantsChangeNotification(true);
}

RectTransform::~RectTransform() = default;

void RectTransform::RegisterClassAndParent()
{
    if (FindClassInfo(Transform::kClassID) == nullptr)
        Transform::RegisterClassAndHooks();
    if (FindClassInfo(kClassID) == nullptr)
        RegisterClass<RectTransform>();
}

void RectTransform::InitializeClass()
{
    RegisterRenamedField("RectTransform", "m_Position", "m_AnchoredPosition");
    RegisterMessageHandler(kClassID, kOnTransformChanged, &RectTransformChangedHandler, 0);
}

template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

void RectTransform::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // The rectangle is not among the transferred fields, so it has to be worked out from the
    // loaded anchors, sizes and pivot. Managed layout code is called only afterwards, when the
    // values are current.
    UpdateIfDirty();
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    // The fields are assigned directly, not through the setters, so resetting neither recomputes
    // the rectangle nor sends a dimensions message from here.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::ResetAfterCreation()
{
    Super::ResetAfterCreation();
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    Component* renderer = nullptr;
    for (int32_t i = 0; i < go->GetComponentCount() && renderer == nullptr; ++i)
    {
        Component& component = go->GetComponentAtIndex(i);
        if (component.GetCachedClassID() == kClassIDSpriteRenderer)
            renderer = &component;
    }
    if (renderer == nullptr)
        return;
    Vector2f size;
    Vector2f pivot;
    // Without an installed size function, or when it reports no sprite, the rectangle becomes 1 by
    // 1 instead of the default 100 by 100.
    if (gSpriteRendererSize == nullptr || !gSpriteRendererSize(*renderer, size, pivot))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    SetSizeDelta(size);
    // A sprite size that is zero on either axis leaves the pivot as it was.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(pivot);
}

void RectTransform::SupportedMessagesChanged(int32_t)
{
    // The rectangle must follow every move of the local position.
    SetWantsChangeNotification(true);
}

void RectTransform::Deactivate(int32_t mode)
{
    // Mode 1: this component alone goes while its game object stays active.
    if (mode == 1)
    {
        MessagePayload payload;
        SendMessageToHierarchy(kOnRectTransformRemoved, payload);
    }
    SendReapplyDrivenProperties();
}

const Rectf& RectTransform::GetRect()
{
    // Four zeros mean "not computed yet". A rectangle that really is all zero is therefore
    // recomputed on each call, and since computing can also move the transform and send change
    // notices, this getter is not const.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRectAndPosition();
    return m_Rect;
}

bool RectTransform::SetTolerant(Vector2f& field, const Vector2f& value)
{
    // Both axes must be within tolerance to be ignored; otherwise both are stored. The comparison
    // is with the stored value, so small steps in one direction do get through once their sum is
    // large enough.
    if (NearlyEqualForLayout(value.x, field.x) && NearlyEqualForLayout(value.y, field.y))
        return false;
    field = value;
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    if (SetTolerant(m_AnchorMin, value))
        UpdateIfDirty();
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    if (SetTolerant(m_AnchorMax, value))
        UpdateIfDirty();
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    if (SetTolerant(m_AnchoredPosition, value))
        UpdateIfDirty();
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    if (SetTolerant(m_SizeDelta, value))
        UpdateIfDirty();
}

void RectTransform::SetPivot(const Vector2f& value)
{
    if (SetTolerant(m_Pivot, value))
        UpdateIfDirty();
}

Rectf RectTransform::CalculateParentSpaceRect() const
{
    // Under a parent that is not a rect transform, this rectangle keeps its default zeros, so the
    // anchors have no effect and only position, size delta and pivot count.
    Rectf parent;
    if (RectTransform* rectParent = AsRectTransform(GetParent()))
        parent = rectParent->GetRect();
    const float minX = parent.x + parent.width * m_AnchorMin.x;
    const float minY = parent.y + parent.height * m_AnchorMin.y;
    const float maxX = parent.x + parent.width * m_AnchorMax.x;
    const float maxY = parent.y + parent.height * m_AnchorMax.y;
    // The size delta is added to the distance between the anchors. With parent x -100 and width
    // 200, anchors 0 and 1, anchored position 0, size delta -20 and pivot 0.5, x is -100 + 0 + 10
    // = -90 and the width is 200 - 20 = 180, an inset of 10 on each side.
    return Rectf(minX + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x,
                 minY + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y, maxX - minX + m_SizeDelta.x,
                 maxY - minY + m_SizeDelta.y);
}

Vector2f RectTransform::PivotPosition(const Rectf& r) const
{
    return Vector2f(r.x + r.width * m_Pivot.x, r.y + r.height * m_Pivot.y);
}

int32_t RectTransform::UpdateRectAndPosition()
{
    const Rectf r = CalculateParentSpaceRect();
    const Vector2f p = PivotPosition(r);
    int32_t flags = 0;
    const Vector3f local = GetLocalPosition();
    // An exact comparison: an unchanged result writes and announces nothing. The local z is not
    // part of the layout and is carried over.
    if (local.x != p.x || local.y != p.y)
    {
        SetLocalPositionWithoutNotification(Vector3f(p.x, p.y, local.z));
        OrPendingChangeMask(kPositionChanged);
        // The layout flag makes OnTransformChanged ignore this notice; without it, the move would
        // be converted back into an anchored position.
        SendTransformChanged(kPositionChanged | kChangedFromLoadOrLayout);
        flags |= kPositionUpdated;
    }
    // Stored relative to the pivot, so a pure move leaves it alone. In the example above the pivot
    // is at 0 and x is -90; with an anchored position of 30, the parent-space x is -60, the pivot
    // is at 30 and x is still -90, so only kPositionUpdated is returned.
    const Rectf rect(r.x - p.x, r.y - p.y, r.width, r.height);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        flags |= kRectUpdated;
    }
    return flags;
}

void RectTransform::SendDimensionsChanged()
{
    if (GameObject* go = GetGameObjectPtr())
        go->SendMessage(kOnRectTransformDimensionsChange);
}

void RectTransform::UpdateChildren()
{
    // A message handler may change the hierarchy: the count is read each time.
    for (int32_t i = 0; i < GetChildrenCount(); ++i)
    {
        RectTransform* child = AsRectTransform(&GetChild(i));
        if (child == nullptr)
            continue;
        // A child's descendants depend on its rectangle, so an unchanged one ends the descent on
        // that branch.
        if ((child->UpdateRectAndPosition() & kRectUpdated) == 0)
            continue;
        child->UpdateChildren();
        child->SendDimensionsChanged();
    }
}

void RectTransform::UpdateIfDirty()
{
    // Children are laid out inside a rectangle relative to this pivot, so when only the position
    // changed they need no update and no message is sent.
    if ((UpdateRectAndPosition() & kRectUpdated) == 0)
        return;
    UpdateChildren();
    SendDimensionsChanged();
}

void RectTransform::OnTransformChanged(int32_t mask)
{
    if ((mask & kParentingChanged) != 0)
    {
        // Under a new parent the anchors and anchored position are kept, and the rectangle is
        // derived again from the new surroundings.
        UpdateIfDirty();
        return;
    }
    // Only a move from outside: loading and layout moves (0x40) and sibling order (0x80)
    // are not re-derived.
    if ((mask & (kPositionChanged | kChangedFromLoadOrLayout | kSiblingOrderChanged)) != kPositionChanged)
        return;
    // The gap between the actual local position and the one the layout gives is added to the
    // anchored position. If the layout gives x -70 with an anchored x of 30 and the transform is
    // moved to -60, the result is -60 + 30 + 70 = 40, which makes the layout arrive at -60 too.
    const Vector2f p = PivotPosition(CalculateParentSpaceRect());
    const Vector3f& local = GetLocalPosition();
    SetAnchoredPosition(
        Vector2f(local.x + m_AnchoredPosition.x - p.x, local.y + m_AnchoredPosition.y - p.y));
}

void RectTransform::GetRectAndWorldPosition(Vector3f& worldPosition, Rectf& rect)
{
    // The rectangle is fetched first because computing it may still move the transform, which
    // would make a world position read earlier outdated.
    rect = GetRect();
    worldPosition = GetPosition();
}

void RectTransform::RestoreRectAndWorldPosition(const Vector3f& worldPosition, const Rectf& rect)
{
    // The first pass gives the size under the present parent, so the size delta can take up the
    // difference: a saved width of 180 against 130 now adds 50. The second pass applies that size
    // before the pivot's world position is compared.
    UpdateRectAndPosition();
    m_SizeDelta.x += rect.width - m_Rect.width;
    m_SizeDelta.y += rect.height - m_Rect.height;
    UpdateRectAndPosition();
    const Vector3f d = worldPosition - GetPosition();
    const Matrix4x4f worldToLocal =
        GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The offset is converted as a direction, without translation, because it is a difference of
    // two points. One unit of anchored position moves the pivot by one unit in the parent's space,
    // so it can be added directly.
    const Vector3f local = worldToLocal.MultiplyVector3(d);
    m_AnchoredPosition.x += local.x;
    m_AnchoredPosition.y += local.y;
    UpdateIfDirty();
}

void RectTransform::SendReapplyDrivenProperties()
{
    // Does nothing while there is no scripting manager, or when the managed method was not found,
    // so layout also works without scripting.
    if (FindGameManager(kScriptingManagerSlot) == nullptr)
        return;
    ScriptingMethodRef method = GetEngineScriptingClasses().sendReapplyDrivenProperties;
    if (method != nullptr)
        InvokeStaticWithEngineObject(method, this);
}
} // namespace UI
