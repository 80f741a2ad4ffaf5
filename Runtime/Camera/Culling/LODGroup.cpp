/*
 * Turns a group's level settings into one record in the LODGroupManager and ties the renderers
 * listed in the levels to the group. Record index 0 means that the group is not in the manager;
 * settings then only rest in the members until AddToManager writes them out. Setters store the
 * value, repair it through CheckConsistency and rebuild the record, and a change of levels also
 * renews the claims on renderers. The manager can move records when one is removed, so the index
 * of a group can change during its life.
 */
#include "Runtime/Camera/Culling/LODGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Record indices travel in 16 bits on the scene nodes.
constexpr int32_t kMaximumLODRecords = 0xFFFF;

void LODGroupTransformChanged(Object* receiver, int32_t, MessagePayload&)
{
    // The cast relies on the handler being registered under LODGroup's own class id. A moved
    // transform changes only the record's position and sizes, so the claims stay as they are.
    static_cast<LODGroup*>(receiver)->UpdateRecord();
}

float LargestAbsoluteComponent(const Vector3f& v)
{
    // Taking absolute values keeps a mirrored scale from producing a negative size: (-3, 1, 2)
    // gives 3.
    return std::max(std::fabs(v.x), std::max(std::fabs(v.y), std::fabs(v.z)));
}
} // namespace

LODGroup::LODGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

LODGroup::~LODGroup()
{
    // Does nothing more when PrepareForDestroy has already taken the group out.
    RemoveFromManager();
}

void LODGroup::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &LODGroupTransformChanged, kMessageParameterInt);
}

void LODGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Levels.size() > static_cast<size_t>(kMaxLevels))
        m_Levels.resize(static_cast<size_t>(kMaxLevels));
    // Sizes must be finite and above zero, because the end values are multiplied by this one.
    if (!std::isfinite(m_GroupSize) || m_GroupSize <= 0.0f)
        m_GroupSize = 1.0f;
    if (!std::isfinite(m_ReferencePoint.x) || !std::isfinite(m_ReferencePoint.y) || !std::isfinite(m_ReferencePoint.z))
        m_ReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    if (m_FadeKind != kFadeNone && m_FadeKind != kFadeByLevel)
        m_FadeKind = kFadeNone;
    // -1 stands for "no forced level". Large values are kept here and handled in UpdateRecord.
    if (m_ForcedLevel < -1)
        m_ForcedLevel = -1;
}

void LODGroup::AwakeAfterLoad(int32_t mode)
{
    CheckConsistency();
    // Read before the base call, which may change the index. A group that gains its record during
    // that call has it filled by AddToManager and needs no second pass.
    const bool owned = m_RecordIndex != 0;
    Behaviour::AwakeAfterLoad(mode);
    // Already in the manager: the fields may have been read again.
    if (owned && m_RecordIndex != 0)
        Refresh();
}

void LODGroup::PrepareForDestroy()
{
    RemoveFromManager();
    Behaviour::PrepareForDestroy();
}

void LODGroup::AddToManager()
{
    LODGroupManager* manager = GetLODGroupManager();
    if (manager == nullptr || m_RecordIndex != 0 || manager->GetRecordCount() > kMaximumLODRecords)
        return;
    LODGroupRecord record;
    record.owner = this;
    // The index must be stored first: UpdateRecord returns early without it, and claimed renderers
    // look it up through the group.
    m_RecordIndex = manager->AddRecord(record);
    UpdateRecord();
    ClaimRenderers();
}

void LODGroup::RemoveFromManager()
{
    // Renderers let go while the group still has its index and record.
    ReleaseRenderers();
    if (m_RecordIndex == 0)
        return;
    const int32_t index = m_RecordIndex;
    m_RecordIndex = 0;
    if (LODGroupManager* manager = GetLODGroupManager())
    {
        // RemoveRecord returns the group whose record now sits at the freed index, if there is
        // one. That group must learn its new index, or it would go on writing to its old slot.
        if (LODGroup* moved = manager->RemoveRecord(index))
            moved->SetRecordIndex(index);
    }
}

void LODGroup::SetRecordIndex(int32_t index)
{
    m_RecordIndex = index;
    // The scene nodes hold a copy of the record index, so each claimed renderer has to write it
    // again.
    for (Renderer* renderer : m_Claimed)
        renderer->ApplyLODToSceneNode();
}

void LODGroup::UpdateRecord()
{
    LODGroupManager* manager = GetLODGroupManager();
    // Lets setters run while the group has no record.
    if (manager == nullptr || m_RecordIndex <= 0 || m_RecordIndex >= manager->GetRecordCount())
        return;
    LODGroupRecord& record = manager->GetRecord(m_RecordIndex);
    // Without a transform the reference point is used as it stands and the scale is 1.
    float scale = 1.0f;
    record.referencePoint = m_ReferencePoint;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        if (Transform* transform = static_cast<Transform*>(gameObject->GetTransform()))
        {
            record.referencePoint = transform->TransformPoint(m_ReferencePoint);
            scale = LargestAbsoluteComponent(transform->GetWorldScale());
        }
    }
    if (!std::isfinite(scale))
        scale = 1.0f;
    // A transform scaled to zero makes this 0. Infinite end values therefore skip the
    // multiplication below, as infinity times 0 is not a number.
    const float worldSize = m_GroupSize * scale;
    // End values grow from level to level; a value that is not a number (or minus
    // infinity) leaves no order to restore, and the group shows its first level only.
    bool firstLevelOnly = false;
    float ends[kMaxLevels] = {};
    float previous = 0.0f;
    const int32_t count = static_cast<int32_t>(std::min(m_Levels.size(), static_cast<size_t>(kMaxLevels)));
    record.lodCount = count;
    record.startValue = 0.0f;
    for (int32_t i = 0; i < kMaxLevels; ++i)
    {
        record.endValues[i] = 0.0f;
        record.fadeParameters[i] = 0;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        float end = m_Levels[static_cast<size_t>(i)].end;
        if (std::isnan(end) || end == -std::numeric_limits<float>::infinity())
        {
            firstLevelOnly = true;
            end = previous;
        }
        else if (i > 0 && !(end > previous))
        {
            end = previous == std::numeric_limits<float>::infinity()
                      ? previous
                      : std::nextafter(previous, std::numeric_limits<float>::infinity());
        }
        else if (end < 0.0f)
        {
            end = 0.0f;
        }
        ends[i] = previous = end;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const LODLevel& level = m_Levels[static_cast<size_t>(i)];
        // A level that never ends stays so at any size.
        record.endValues[i] = std::isinf(ends[i]) ? ends[i] : ends[i] * worldSize;
        uint32_t fade = m_FadeKind == kFadeByLevel ? level.fade : 0u;
        // A band width (a positive float) scales with the group like its end values.
        const float width = std::bit_cast<float>(fade);
        // With the top bit set the value is not a width and passes unchanged. Otherwise a width of
        // 2 at world size 3 is stored as the bits of 6.
        if ((fade & 0x80000000u) == 0 && width > 0.0f)
            fade = std::bit_cast<uint32_t>(width * worldSize);
        record.fadeParameters[i] = fade;
    }
    // The end of the last level is also where the whole group ends; a group without levels gets 0.
    record.cullValue = count > 0 ? record.endValues[count - 1] : 0.0f;
    // A forced level takes precedence over firstLevelOnly. Level 2 gives mask 4, and a mask of 0
    // forces nothing.
    if (m_ForcedLevel >= 0)
        // Past the eight bits of a mask the forced mask still forces, and shows nothing.
        record.forcedLODMask = m_ForcedLevel < kMaxLevels ? static_cast<int32_t>(1u << m_ForcedLevel) : 0x100;
    else
        record.forcedLODMask = firstLevelOnly && count > 0 ? 1 : 0;
    record.owner = this;
}

void LODGroup::ClaimRenderers()
{
    for (const LODLevel& level : m_Levels)
    {
        for (const PPtr<Renderer>& reference : level.renderers)
        {
            // Renderers that are gone or were never stored are skipped.
            Renderer* renderer = reference;
            // A renderer listed in several levels is claimed once, at its first mention.
            if (renderer == nullptr || renderer->GetLODGroup() == this)
                continue;
            // Leaving the other group first keeps a renderer in one group's claimed list at a
            // time, so the latest claim wins.
            if (LODGroup* other = renderer->GetLODGroup())
                RemoveRendererFromLODList(*other, *renderer);
            m_Claimed.push_back(renderer);
            renderer->SetLODGroup(this);
        }
    }
}

void LODGroup::ReleaseRenderers()
{
    // Each pass removes the last entry from m_Claimed, which is what ends the loop.
    while (!m_Claimed.empty())
        RemoveRendererFromLODList(*this, *m_Claimed.back());
}

void LODGroup::Refresh()
{
    UpdateRecord();
    if (m_RecordIndex == 0)
        return;
    // Releasing everything first also frees renderers that the new levels no longer list. A group
    // without a record claims none.
    ReleaseRenderers();
    ClaimRenderers();
}

void LODGroup::SetReferencePoint(const Vector3f& point)
{
    m_ReferencePoint = point;
    CheckConsistency();
    UpdateRecord();
}

void LODGroup::SetGroupSize(float size)
{
    m_GroupSize = size;
    CheckConsistency();
    UpdateRecord();
}

void LODGroup::SetLevels(const dynamic_array<LODLevel>& levels)
{
    m_Levels = levels;
    CheckConsistency();
    Refresh();
}

void LODGroup::SetFadeKind(int32_t kind)
{
    m_FadeKind = kind;
    CheckConsistency();
    UpdateRecord();
}

void LODGroup::SetForcedLevel(int32_t level)
{
    m_ForcedLevel = level;
    CheckConsistency();
    UpdateRecord();
}

// Sets bit i for each level i that lists the renderer, so one found in levels 0 and 2 gets mask 5.
// Instance ids are compared, and one match per level is enough.
RendererLODMask CalculateRendererLODMask(const LODGroup& group, const Renderer& renderer)
{
    RendererLODMask out;
    out.recordIndex = group.GetRecordIndex();
    const int32_t id = renderer.GetInstanceID();
    const dynamic_array<LODLevel>& levels = group.GetLevels();
    const size_t count = std::min(levels.size(), static_cast<size_t>(LODGroup::kMaxLevels));
    for (size_t i = 0; i < count; ++i)
    {
        for (const PPtr<Renderer>& reference : levels[i].renderers)
        {
            if (reference.GetInstanceID() == id)
            {
                out.mask |= 1u << i;
                break;
            }
        }
    }
    return out;
}

void RemoveRendererFromLODList(LODGroup& group, Renderer& renderer)
{
    dynamic_array<Renderer*>& claimed = group.m_Claimed;
    for (size_t i = 0; i < claimed.size(); ++i)
    {
        if (claimed[i] == &renderer)
        {
            // The last entry fills the gap, so the order of the claimed list is not kept.
            claimed[i] = claimed.back();
            claimed.pop_back();
            break;
        }
    }
    // The renderer is detached only if it still points at this group, so another group's claim
    // survives.
    if (renderer.GetLODGroup() == &group)
        renderer.SetLODGroup(nullptr);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

void RegisterLODGroupClass()
{
    RegisterClass<LODGroup>();
}
