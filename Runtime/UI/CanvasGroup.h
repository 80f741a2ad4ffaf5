#pragma once

#include <cstdint>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class Transform;

namespace UI
{
// Fades, disables or makes click-through a whole subtree of UI at once. It only stores,
// clamps and serializes its values and announces every change below it with
// "OnCanvasGroupChanged"; the readers (renderers, canvases, hit tests, controls) combine
// the groups up the hierarchy themselves.
class CanvasGroup : public Behaviour
{
    TALVO_OBJECT_CLASS(CanvasGroup, Behaviour, 225, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    CanvasGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    float GetAlpha() const { return m_Alpha; }
    // Compares the value as given (not clamped): 1.5 over a stored 1 notifies again.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    // Stored values as read from scene data (no run-time setters exist for the last two).
    void SetStoredBlocksRaycasts(bool value) { m_BlocksRaycasts = value; }
    void SetStoredIgnoreParentGroups(bool value) { m_IgnoreParentGroups = value; }

    // Sends "OnCanvasGroupChanged" to the object's transform and everything below it while
    // the object is active.
    void NotifyGroupChanged();

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

template <class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha", kMetaIntegerAsBool);
    transfer.Transfer(m_Interactable, "m_Interactable", kMetaIntegerAsBool);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", kMetaIntegerAsBool);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kMetaIntegerAsBool);
    transfer.Align();
}

// The alpha the groups from transform up to (not including) stop give: the first group of
// exactly this class on each object counts while it is enabled; a group that ignores its
// parents ends the walk and the factor is not applied.
float GroupAlpha(Transform* transform, const Transform* stop, float factor);

void RegisterCanvasGroupClass();
} // namespace UI
