/*
 * Announces changes of a canvas group to the hierarchy below it and computes the combined alpha
 * that nested groups give. Setters, loading, enabling, disabling and hierarchy messages all end in
 * NotifyGroupChanged, which broadcasts from the group's own transform. Nothing combined is stored:
 * GroupAlpha walks up the parents whenever it is asked, so a change needs no cached value to be
 * updated here.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <algorithm>

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"

namespace UI
{
namespace
{
// The cast holds because the handler is registered for the CanvasGroup class id. Moving the group
// under other parents or changing its children alters which groups apply, so both messages lead to
// a new announcement.
void GroupHierarchyChangedHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<CanvasGroup*>(receiver)->NotifyGroupChanged();
}

float Clamp01(float value)
{
    // A NaN passes unchanged: both comparisons are false.
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}
} // namespace

TALVO_IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

void RegisterCanvasGroupClass()
{
    RegisterClass<CanvasGroup>();
}

void CanvasGroup::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformParentChanged, &GroupHierarchyChangedHandler, 0);
    RegisterMessageHandler(kClassID, kOnTransformChildrenChanged, &GroupHierarchyChangedHandler, 0);
}

void CanvasGroup::AwakeAfterLoad(int32_t mode)
{
    // Skips the announcement only when both bits of 0x5 are set: mode 0x4 notifies, while 0x5 and
    // 0x7 don't.
    Behaviour::AwakeAfterLoad(mode);
    if ((mode & 0x5) != 0x5)
        NotifyGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // Transfer writes m_Alpha directly, past the clamp in SetAlpha, so the range is restored here.
    m_Alpha = Clamp01(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    NotifyGroupChanged();
}

void CanvasGroup::RemoveFromManager()
{
    NotifyGroupChanged();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = Clamp01(alpha);
    NotifyGroupChanged();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    NotifyGroupChanged();
}

void CanvasGroup::NotifyGroupChanged()
{
    GameObject* go = GetGameObjectPtr();
    // An inactive object sends nothing, even though the new value has been stored.
    if (go == nullptr || !go->IsActive())
        return;
    if (auto* transform = static_cast<Transform*>(go->GetTransform()))
    {
        MessagePayload payload;
        transform->SendMessageToHierarchy(kOnCanvasGroupChanged, payload);
    }
}

// Multiplies the alphas on the way up. With 0.5 on the child, 0.8 on its parent and a factor of
// 0.5 the result is 0.2; if the child ignores its parents, it is 0.5. A null transform gives just
// the factor, and a null stop lets the walk reach the root.
float GroupAlpha(Transform* transform, const Transform* stop, float factor)
{
    float alpha = 1.0f;
    for (Transform* t = transform; t != nullptr && t != stop; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        auto* group = go != nullptr ? static_cast<CanvasGroup*>(go->FindComponentOfExactClass(CanvasGroup::kClassID))
                                    : nullptr;
        // A disabled group is passed over whole, so its ignore-parents flag doesn't end the walk
        // either.
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * factor;
}
} // namespace UI
