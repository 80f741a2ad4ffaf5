#pragma once

// A group of renderers drawn at one level of detail at a time. While it is enabled and its
// game object is active the group owns one record of the LOD group manager: the record's
// reference point follows the group's transform, and its end values are those stored here
// times the group's world size (size x the transform's largest scale), in the units of the
// manager's selection (the height of the camera's view at the group's distance, divided
// by the LOD bias). The renderers listed in a level carry the group's record index and
// their level mask on their scene nodes, so culling keeps only the levels each camera
// shows. Main thread only.
//
// Stored form: the Behaviour fields, m_ReferencePoint (Vector3f, local),
// m_GroupSize (float), m_Levels (array of LODLevel: m_End (float), m_Fade (UInt32, a fade
// parameter word of the manager), m_Renderers (array of PPtr<Renderer>)), m_FadeKind
// (int: 0 no fading, 1 the levels' own fade words), m_ForcedLevel (int: -1 none).

#include <cstdint>

#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

struct LODLevel
{
    static const char* GetTypeName() { return "LODLevel"; }
    static constexpr bool kMayHoldReferences = true;
    static constexpr uint64_t kMinimumStreamSize = 12;

    float end = 0.0f;
    uint32_t fade = 0;
    dynamic_array<PPtr<Renderer>> renderers{kMemRenderer};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(end, "m_End");
        transfer.Transfer(fade, "m_Fade");
        transfer.Transfer(renderers, "m_Renderers");
    }
};

class LODGroup : public Behaviour
{
    TALVO_OBJECT_CLASS(LODGroup, Behaviour, 316, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kMaxLevels = kMaximumLODLevels;
    enum FadeKind : int32_t
    {
        kFadeNone = 0,
        kFadeByLevel = 1,
    };

    LODGroup(MemoryLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();

    void AwakeAfterLoad(int32_t mode) override;
    // At most eight levels; size, reference point, fade kind and forced level in range.
    // (The record's end values are made increasing; one that is not a number makes the
    // group show level 0 only.)
    void CheckConsistency() override;
    void PrepareForDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Building a group in code; each change reaches the record and the renderers' nodes.
    void SetReferencePoint(const Vector3f& point);
    const Vector3f& GetReferencePoint() const { return m_ReferencePoint; }
    void SetGroupSize(float size);
    float GetGroupSize() const { return m_GroupSize; }
    void SetLevels(const dynamic_array<LODLevel>& levels);
    const dynamic_array<LODLevel>& GetLevels() const { return m_Levels; }
    void SetFadeKind(int32_t kind);
    int32_t GetFadeKind() const { return m_FadeKind; }
    // -1 lets the camera choose; a level past the count shows nothing.
    void SetForcedLevel(int32_t level);
    int32_t GetForcedLevel() const { return m_ForcedLevel; }

    // The manager's record index while the group owns one, else 0.
    int32_t GetRecordIndex() const { return m_RecordIndex; }
    // The renderers that carry this group (each at most once).
    const dynamic_array<Renderer*>& GetClaimedRenderers() const { return m_Claimed; }
    // The record follows the transform and the stored values.
    void UpdateRecord();
    // The manager moved the record into another slot.
    void SetRecordIndex(int32_t index);

private:
    friend void RemoveRendererFromLODList(LODGroup& group, Renderer& renderer);
    void ClaimRenderers();
    void ReleaseRenderers();
    void Refresh();

    Vector3f m_ReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_GroupSize = 1.0f;
    dynamic_array<LODLevel> m_Levels{kMemRenderer};
    int32_t m_FadeKind = kFadeNone;
    int32_t m_ForcedLevel = -1;

    int32_t m_RecordIndex = 0;
    dynamic_array<Renderer*> m_Claimed{kMemRenderer};
};

template <class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ReferencePoint, "m_ReferencePoint");
    transfer.Transfer(m_GroupSize, "m_GroupSize");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_FadeKind, "m_FadeKind");
    transfer.Transfer(m_ForcedLevel, "m_ForcedLevel");
}

// The level mask of a renderer in a group (bit i: listed in level i) and the group's
// record index; mask 0 for a renderer the group does not list.
struct RendererLODMask
{
    uint32_t mask = 0;
    int32_t recordIndex = 0;
};
RendererLODMask CalculateRendererLODMask(const LODGroup& group, const Renderer& renderer);
// The renderer leaves the group's claimed renderers (the last one takes its place) and its
// scene node leaves the group.
void RemoveRendererFromLODList(LODGroup& group, Renderer& renderer);

void RegisterLODGroupClass();
