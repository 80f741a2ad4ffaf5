/*
 * Implements game objects as ordered lists of components, together with their activation,
 * messaging and destruction. An object's effective active state combines its own switch with the
 * state of its parent, is cached, and is recomputed by a walk down the transform hierarchy, which
 * is reached through installed hooks. Active objects are linked into one of two global lists,
 * tagged or untagged. Global counters record changes to component lists and to activity. After a
 * load, the consistency checks repair the links between objects and components before anything
 * wakes.
 */
#include "Runtime/Objects/GameObject.h"

#include <atomic>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

namespace
{
const TransformHierarchyHooks* gHooks = nullptr;
GameObjectList gTagged;
GameObjectList gUntagged;

void LogObjectError(const EngineString& message, int32_t instanceID)
{
    LogString(message.c_str(), 0, "", 0, 1, instanceID);
}
} // namespace

void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks)
{
    gHooks = hooks;
}

const TransformHierarchyHooks* GetTransformHierarchyHooks()
{
    return gHooks;
}

GameObjectList& GetTaggedActiveGameObjects()
{
    return gTagged;
}

GameObjectList& GetUntaggedActiveGameObjects()
{
    return gUntagged;
}

// Component ------------------------------------------------------------------------

void Component::CheckConsistency()
{
    if (m_GameObject != nullptr && m_GameObject->GetComponentIndex(this) == -1 &&
        IsTransformClassID(GetCachedClassID()) && m_GameObject->GetTransform() != nullptr)
    {
        // A second transform would give the object two places in the hierarchy, and walks
        // down it could come back to the object: this one is left without an object.
        LogObjectError(FormatString("CheckConsistency: GameObject already has a Transform; %s left without a game "
                                    "object.",
                                    GetClassName()),
                       m_GameObject->GetInstanceID());
        m_GameObject = nullptr;
        NoteActivityChange();
        return;
    }
    if (m_GameObject != nullptr && m_GameObject->GetComponentIndex(this) == -1)
    {
        LogObjectError(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.",
                                    GetClassName()),
                       m_GameObject->GetInstanceID());
        // Listed without waking: checks run before anything of a load wakes, and waking a
        // transform here would walk a hierarchy whose loops are not broken yet. The
        // component wakes in its own turn.
        m_GameObject->AppendComponentNoNotify(this);
        m_GameObject->UpdateSupportedMessages();
    }
}

void Component::PrepareForDestroy()
{
    // A component freed while still listed (a whole hierarchy going, or a direct
    // destruction) leaves its game object's list, so no list keeps a freed pointer.
    if (m_GameObject != nullptr)
        m_GameObject->RemoveComponentSilently(this);
    // A component is active only through its game object, so losing it counts as an activity
    // change; the test has to come before the pointer is cleared.
    if (m_GameObject != nullptr)
        NoteActivityChange();
    m_GameObject = nullptr;
    Super::PrepareForDestroy();
}

const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetClassName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

bool Component::IsActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

void Component::SendMessage(const MessageDefinition& definition, MessagePayload& payload)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(definition, payload);
}

void Component::SendMessage(const MessageDefinition& definition)
{
    MessagePayload payload;
    SendMessage(definition, payload);
}

// GameObject -----------------------------------------------------------------------

GameObject::GameObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_Components(label)
{
}

// Unlinking clears m_List, so this second call does nothing after PrepareForDestroy and still
// covers an object freed without it.
GameObject::~GameObject()
{
    UnlinkFromActiveList();
}

namespace
{
// Changed on the main thread and by loading, read without a lock.
std::atomic<uint32_t> gComponentListChanges{0};
} // namespace

uint32_t GetComponentListChangeCount()
{
    return gComponentListChanges.load(std::memory_order_relaxed);
}

// Relaxed order keeps the count itself exact across threads but orders no other memory. It wraps
// from 4294967295 to 0, so compare a remembered value for equality, not by size.
void NoteComponentListChange()
{
    gComponentListChanges.fetch_add(1, std::memory_order_relaxed);
}

// Changed on the main thread and by loading, read without a lock.
std::atomic<uint32_t> game_object_detail::gActivityChanges{0};

void NoteActivityChange()
{
    game_object_detail::gActivityChanges.fetch_add(1, std::memory_order_relaxed);
}

void GameObject::PrepareForDestroy()
{
    NoteComponentListChange();
    UnlinkFromActiveList();
    // Components that outlive their game object are left detached, not dangling.
    for (ComponentPair& pair : m_Components)
    {
        if (pair.component != nullptr && pair.component->GetGameObjectPtr() == this)
            pair.component->SetGameObjectInternal(nullptr);
    }
    m_Components.clear();
    Super::PrepareForDestroy();
}

// Takes out the first entry with this pointer, sends no message and leaves the message mask and
// the component's own pointer alone, which suits a component that is itself being destroyed. For
// an unlisted component nothing changes.
void GameObject::RemoveComponentSilently(const Component* component)
{
    int32_t index = GetComponentIndex(component);
    if (index >= 0)
    {
        m_Components.erase(m_Components.begin() + index);
        NoteComponentListChange();
    }
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.SetText(name != nullptr ? name : "", GetMemoryLabel());
}

// Serialized form (version 4): the component list (left out when cloning), the layer,
// the name (padded to 4), the tag and the active switch.
template <class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    if ((transfer.GetFlags() & kTransferCloning) == 0)
    {
        // A list that owns no storage yet takes the label of the object being read.
        if constexpr (TransferFunction::IsReading())
        {
            if (m_Components.capacity() == 0)
                m_Components.set_memory_label(transfer.GetMemoryLabel());
        }
        if constexpr (TransferFunction::IsReading())
            NoteComponentListChange();
        transfer.Transfer(m_Components, "m_Component", kMetaHidden | kMetaStrongReference | kMetaBit16);
    }
    // A remapping pass deals with object references, which the component list above holds; the
    // plain values below need no visit.
    if constexpr (TransferFunction::IsRemapping())
        return;

    transfer.Transfer(m_Layer, "m_Layer");
    EngineString name(m_Name.c_str());
    transfer.Transfer(name, CommonString(kCommonString_m_Name));
    transfer.Align();
    transfer.Transfer(m_Tag, "m_Tag");
    bool active = m_IsActive != 0;
    transfer.Transfer(active, "m_IsActive");

    if constexpr (TransferFunction::IsReading())
    {
        if (name != m_Name.c_str())
            m_Name.SetText(name.c_str(), kMemString);
        m_IsActive = active ? 1 : 0;
        // The layer indexes a 32-bit mask; a damaged value must not reach the shift.
        if (m_Layer >= 32)
        {
            LogObjectError("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                           GetInstanceID());
            m_Layer = 0;
        }
        // Older data: a game object that belongs to a file (a prefab) counts as active.
        if (transfer.IsStoredVersionAtMost(3) && IsPersistent())
            m_IsActive = 1;
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(GameObject)
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Component)

void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].component != nullptr)
            m_Components[i].component->SetHideFlags(flags);
    }
}

void GameObject::AwakeAfterLoad(int32_t mode)
{
    UpdateSupportedMessages();
    UpdateActiveListMembership();
}

// The component is listed and points back to this object before it wakes, so its wake-up code can
// already reach the object and its siblings. The wake mode depends on whether the object is active
// now, and the message mask is refreshed once waking is over.
void GameObject::AddComponentInternal(Component* component)
{
    NoteComponentListChange();
    m_Components.push_back(ComponentPair{component->GetCachedClassID(), component});
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    component->AwakeAfterLoad(IsActive() ? kAwakeFromLoadActivated : kAwakeFromLoadDefault);
    UpdateSupportedMessages();
}

// Does the linking alone: hide flags, waking and the message mask are left to the caller, as
// Component::CheckConsistency does for the mask.
void GameObject::AppendComponentNoNotify(Component* component)
{
    NoteComponentListChange();
    m_Components.push_back(ComponentPair{component->GetCachedClassID(), component});
    component->SetGameObjectInternal(this);
}

void GameObject::RemoveComponentAtIndex(int32_t index)
{
    if (index < 0 || index >= GetComponentCount())
        return;
    Component* component = m_Components[index].component;
    m_Components.erase(m_Components.begin() + index);
    NoteComponentListChange();
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    // Sent after the entry is gone, so it reaches the components that remain. The payload pointer
    // is null when the entry had no component.
    MessagePayload payload = MessagePayload::FromPointer(component, kClassIDComponent);
    SendMessage(kOnDidRemoveComponent, payload);
    UpdateSupportedMessages();
}

int32_t GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Components.size(); ++i)
    {
        if (m_Components[i].component == component)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Compares the class ID stored in the entry, without touching the component. A matching entry may
// hold a null component, so a null answer does not prove that the class is absent.
Component* GameObject::FindComponentOfExactClass(int32_t classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.classID == classID)
            return pair.component;
    }
    return nullptr;
}

Component* GameObject::FindComponentOfClass(int32_t classID) const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (IsDerivedFromClassID(pair.classID, classID))
            return pair.component;
    }
    return nullptr;
}

// EnsureSingleTransform moves the transform to index 0, so on a checked object the search ends at
// the first entry.
Component* GameObject::GetTransform() const
{
    for (const ComponentPair& pair : m_Components)
    {
        if (IsTransformClassID(pair.classID))
            return pair.component;
    }
    return nullptr;
}

int32_t GameObject::CountDerivedComponents(int32_t classID) const
{
    int32_t count = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (IsDerivedFromClassID(pair.classID, classID))
            ++count;
    }
    return count;
}

Component* GameObject::FindConflictingComponent(int32_t classID) const
{
    const dynamic_array<int32_t>& conflicts = GetConflictingComponentClasses(classID);
    if (conflicts.empty())
        return nullptr;
    for (const ComponentPair& pair : m_Components)
    {
        for (int32_t conflict : conflicts)
        {
            if (IsDerivedFromClassID(pair.classID, conflict))
                return pair.component;
        }
    }
    return nullptr;
}

// Merges extra transforms into one survivor, moves it to the front of the list and returns how
// many were found: 0 when one had to be added, 1 for a healthy object, 2 or more after a merge.
// With includePersistent false, a persistent object with several is left untouched and the count
// stops at 2, even if it holds three.
int32_t GameObject::EnsureSingleTransform(bool keepLater, bool includePersistent)
{
    Component* kept = nullptr;
    int32_t count = 0;
    bool mixedResolved = false;
    for (int32_t i = 0; i < GetComponentCount();)
    {
        Component* component = m_Components[i].component;
        if (component == nullptr || !IsTransformClassID(component->GetCachedClassID()))
        {
            ++i;
            continue;
        }
        ++count;
        if (kept == nullptr)
        {
            kept = component;
            ++i;
            continue;
        }
        if (!includePersistent && IsPersistent())
            return count;
        bool sameClass = component->GetCachedClassID() == kept->GetCachedClassID();
        // Of two with the same class the earlier stays. Once a mixed pair has been settled,
        // further transforms also fold into the survivor, whatever their class.
        if (sameClass || mixedResolved)
        {
            // The hierarchy is moved while both transforms are still alive and listed. After the
            // removal i stays, as the next entry has slid into its place.
            if (gHooks != nullptr)
                gHooks->moveHierarchy(component, kept, false);
            RemoveComponentAtIndex(i);
            DestroyObject(component);
            continue;
        }
        mixedResolved = true;
        // For a mixed pair the rect transform survives when keepLater is false, whichever came
        // first; with keepLater true the later one survives.
        if (kept->GetCachedClassID() == kClassIDRectTransform && !keepLater)
        {
            if (gHooks != nullptr)
                gHooks->moveHierarchy(component, kept, true);
            RemoveComponentAtIndex(i);
            DestroyObject(component);
            continue;
        }
        if (gHooks != nullptr)
            gHooks->moveHierarchy(kept, component, true);
        int32_t keptIndex = GetComponentIndex(kept);
        RemoveComponentAtIndex(keptIndex);
        DestroyObject(kept);
        kept = component;
        // The removal shifted the later entries up by one.
        if (keptIndex < i)
            --i;
        // With the old one at 0 and the new survivor at 2, the removal moves the survivor to 1; i
        // drops to 1 and the increment continues at 2, the entry after it.
        ++i;
    }

    if (kept == nullptr)
    {
        LogObjectError("Transform component could not be found on game object. Adding one!", GetInstanceID());
        kept = AddComponent(*this, kClassIDTransform, nullptr, nullptr);
    }

    int32_t index = GetComponentIndex(kept);
    if (index > 0)
    {
        ComponentPair pair = m_Components[index];
        m_Components.erase(m_Components.begin() + index);
        m_Components.insert(m_Components.begin(), pair);
        NoteComponentListChange();
    }
    return count;
}

// Repairs the list in steps that build on one another: duplicates go, then entries without a
// usable component, then class IDs and back pointers are corrected, and transforms are merged
// last. The later loops dereference components without a null test, so they must stay behind the
// second step.
void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // Duplicate entries of one component.
    for (int32_t i = 0; i < GetComponentCount(); ++i)
    {
        int32_t id = m_Components[i].component != nullptr ? m_Components[i].component->GetInstanceID() : 0;
        // IDs 12, 7, 12 become 12, 7. After an erase j stays, because the next entry has moved
        // into its place. Missing components share ID 0, so several of them shrink to one, which
        // the next loop takes out.
        for (int32_t j = i + 1; j < GetComponentCount();)
        {
            int32_t other = m_Components[j].component != nullptr ? m_Components[j].component->GetInstanceID() : 0;
            if (other == id)
            {
                LogObjectError(
                    FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                 GetClassName(), GetName(), ClassNameFromID(m_Components[j].classID)),
                    GetInstanceID());
                m_Components.erase(m_Components.begin() + j);
                NoteComponentListChange();
            }
            else
                ++j;
        }
    }

    // Components that could not be loaded.
    for (int32_t i = 0; i < GetComponentCount();)
    {
        Component* component = m_Components[i].component;
        int32_t id = component != nullptr ? component->GetInstanceID() : 0;
        if (component != nullptr && IsInstanceIDAvailable(id))
        {
            ++i;
            continue;
        }
        int32_t classID = m_Components[i].classID;
        if (classID == 17)
            DestroyObjectByInstanceID(id);
        else
            LogObjectError(FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                                        ClassNameFromID(classID)),
                           GetInstanceID());
        m_Components.erase(m_Components.begin() + i);
    }

    // The stored ID came with the data and may differ from the component's real class; the
    // searches by class and SendMessage rely on the two agreeing.
    for (ComponentPair& pair : m_Components)
        pair.classID = pair.component->GetCachedClassID();
    NoteComponentListChange();

    for (int32_t i = 0; i < GetComponentCount();)
    {
        Component* component = m_Components[i].component;
        if (component->GetGameObjectPtr() == this)
        {
            ++i;
            continue;
        }
        // A component without an owner is adopted; one that points to another game object is
        // dropped from this list below, since it can belong to only one.
        if (component->GetGameObjectPtr() == nullptr)
        {
            component->SetGameObjectInternal(this);
            LogObjectError(FormatString("Component (%s) has a broken GameObject reference. Fixing!",
                                        component->GetClassName()),
                           GetInstanceID());
            ++i;
            continue;
        }
        component->SetHideFlags(61);
        LogObjectError(FormatString("Failed to load component (%s)! Removing it!", component->GetClassName()),
                       GetInstanceID());
        m_Components.erase(m_Components.begin() + i);
        NoteComponentListChange();
    }

    int32_t transforms = EnsureSingleTransform(false, false);
    if (transforms > 1)
    {
        if (IsPersistent())
            LogObjectError("Prefab has multiple Transform components! Removing them automatically would not be safe.",
                           GetInstanceID());
        else
            LogObjectError("GameObject has multiple Transform components! Merged into single one.", GetInstanceID());
    }
}

// Activation -----------------------------------------------------------------------

bool GameObject::ComputeIsActive() const
{
    // A persistent object counts as inactive even with its switch on. The object's own result is
    // cached first and replaced when a parent has the last word: a switch that is on under an
    // inactive parent stores 1, then 0.
    bool result = m_IsActive != 0 && !IsPersistent();
    m_IsActiveCached = result ? 1 : 0;
    Component* transform = GetTransform();
    if (transform == nullptr || gHooks == nullptr)
        return result;
    Component* parent = gHooks->getParent(transform);
    if (parent == nullptr || parent->GetGameObjectPtr() == nullptr)
        return result;
    // Off by itself: no parent can turn it on, and the cache already holds 0.
    if (!result)
        return false;
    result = parent->GetGameObjectPtr()->IsActive();
    m_IsActiveCached = result ? 1 : 0;
    return result;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kDeprecatedDeactivateToggleForLevelLoad);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    // Under an inactive parent the switch is set but the recomputed state stays 0, so the walk
    // wakes nothing until the parent is activated.
    m_IsActive = 1;
    ActivateHierarchy(0);
}

void GameObject::Deactivate(int32_t mode)
{
    // Already inactive, perhaps because of a parent: the switch is recorded so that the object
    // stays off when the parent returns, and there is nothing to walk.
    if (!IsActive())
    {
        m_IsActive = 0;
        return;
    }
    m_IsActive = 0;
    ActivateHierarchy(mode);
}

// Collects the components to wake during the walk and wakes them after it, in execution order
// rather than hierarchy order, so wake-up code runs when the states of the whole subtree are
// settled. Deactivation calls are made during the walk itself.
void GameObject::ActivateHierarchy(int32_t mode)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateRecursively(mode, queue);
    queue.AwakeInExecutionOrder(kAwakeFromLoadActivated);
}

void GameObject::RefreshActiveState()
{
    if (m_IsActiveCached != 255)
        ActivateHierarchy(0);
}

void GameObject::ActivateRecursively(int32_t mode, AwakeFromLoadQueue& queue)
{
    // A handler called during the walk may ask for the same object again; a nested walk is refused
    // so that it cannot run over a half-finished one.
    if (m_IsActivating)
    {
        LogObjectError("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    m_IsActivating = 1;

    // The old value is kept for comparison, then 255 marks the state as unknown so that it is
    // worked out anew. This comes before the visit to the children, because their own state
    // depends on this one.
    uint8_t before = m_IsActiveCached;
    m_IsActiveCached = 255;
    NoteActivityChange();
    bool active = IsActive();
    // Going from 1 to 0 or from 0 to 1 is a change; 1 to 1 is not, and the components are then
    // left alone. An unknown earlier state counts as a change.
    bool changed = before == 255 || before != (active ? 1 : 0);

    Component* transform = GetTransform();
    if (transform != nullptr && gHooks != nullptr)
    {
        // Children first: the count is read again because a handler may change it.
        for (int32_t i = 0; i < gHooks->getChildCount(transform); ++i)
        {
            Component* child = gHooks->getChild(transform, i);
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                child->GetGameObjectPtr()->ActivateRecursively(mode, queue);
        }
    }

    if (changed)
    {
        for (int32_t i = 0; i < GetComponentCount(); ++i)
        {
            Component* component = m_Components[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->SetGameObjectInternal(this);
                queue.Add(*component);
            }
            else
                component->Deactivate(mode);
        }
        if (active)
            UpdateActiveListMembership();
        else
            UnlinkFromActiveList();
    }
    m_IsActivating = 0;
}

// m_List records which list holds the object, so it leaves the right one even when SetTag has
// already changed the tag. For a lone entry, first and last both become null. A null m_List means
// unlinked and makes a repeated call do nothing.
void GameObject::UnlinkFromActiveList()
{
    if (m_List == nullptr)
        return;
    if (m_Prev != nullptr)
        m_Prev->m_Next = m_Next;
    else
        m_List->first = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Prev = m_Prev;
    else
        m_List->last = m_Prev;
    m_Prev = m_Next = nullptr;
    m_List = nullptr;
}

void GameObject::LinkToActiveList(GameObjectList& list)
{
    m_List = &list;
    m_Prev = list.last;
    m_Next = nullptr;
    if (list.last != nullptr)
        list.last->m_Next = this;
    else
        list.first = this;
    list.last = this;
}

// Takes the object out and adds it at the end of the list for its tag, so even a refresh without a
// change can move it. Tag 0 stands for untagged.
void GameObject::UpdateActiveListMembership()
{
    UnlinkFromActiveList();
    if (IsActive())
        LinkToActiveList(m_Tag != 0 ? gTagged : gUntagged);
}

// Other state ----------------------------------------------------------------------

void GameObject::SetLayer(uint32_t layer)
{
    if (layer >= 32)
    {
        LogObjectError("A game object can only be in one layer. The layer needs to be in the range [0...31]",
                       GetInstanceID());
        return;
    }
    m_Layer = layer;
    SendMessage(kOnLayersChanged);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    UpdateActiveListMembership();
    SendMessage(kOnLayersChanged);
}

void GameObject::CopyStateFrom(const GameObject& source)
{
    m_Layer = source.m_Layer;
    m_Tag = source.m_Tag;
    m_IsActive = source.m_IsActive;
    m_Name = source.m_Name;
    // The parent may differ from the source's, so the effective state is marked unknown instead of
    // being copied. Components are not copied either.
    m_IsActiveCached = 255;
    NoteActivityChange();
}

void GameObject::MarkBeingDestroyed()
{
    // Set first: from here on UpdateSupportedMessages leaves the mask at 0, even if a component
    // triggers a refresh while being told.
    m_IsDestroying = 1;
    for (int32_t i = 0; i < GetComponentCount(); ++i)
    {
        if (m_Components[i].component != nullptr)
            m_Components[i].component->WillDestroyComponent();
    }
}

// Joins the components' masks with a bitwise or: 1 and 4 give 5. Adding another 4 keeps 5, so the
// components are not told again. The mask is cleared before the destroy test, so an object on its
// way out ends with 0.
void GameObject::UpdateSupportedMessages()
{
    int32_t before = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    int32_t mask = 0;
    for (const ComponentPair& pair : m_Components)
    {
        if (pair.component != nullptr)
            mask |= pair.component->GetSupportedMessages();
    }
    m_SupportedMessages = mask;
    if (mask != before)
    {
        for (int32_t i = 0; i < GetComponentCount(); ++i)
        {
            if (m_Components[i].component != nullptr)
                m_Components[i].component->SupportedMessagesChanged(mask);
        }
    }
}

// Messages -------------------------------------------------------------------------

void GameObject::SendMessage(const MessageDefinition& definition, MessagePayload& payload)
{
    MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || !table->IsBuilt())
        return;
    const int32_t messageID = definition.messageID;
    MessageDispatchTable::MessageRow row = table->GetRow(messageID);
    // The count is read again after each delivery: a handler may add or remove components
    // (and switch deliveries: the row is taken again).
    for (int32_t i = 0; i < GetComponentCount(); ++i)
    {
        // A list read from damaged data may hold a missing component, or a class ID that is
        // not the component's: a handler only ever receives an object of its own class.
        // The table first: most components take none of the messages sent to their
        // object, and the test needs nothing of the component itself, whose memory a send
        // to many objects would otherwise fetch component by component.
        int32_t classID = m_Components[i].classID;
        if (!row.Has(classID))
            continue;
        Component* component = m_Components[i].component;
        if (component == nullptr)
            continue;
        if (classID != component->GetCachedClassID())
            continue;
        table->GetClassHandlers(classID)->Dispatch(component, messageID, payload);
        row = table->GetRow(messageID);
    }
}

void GameObject::SendMessage(const MessageDefinition& definition)
{
    MessagePayload payload;
    SendMessage(definition, payload);
}

// Stops at the first component that would take the message. The table bit is a quick filter by
// class, and WillHandle then decides for the component itself.
bool GameObject::WillHandleMessage(const MessageDefinition& definition)
{
    MessageDispatchTable* table = GetMessageDispatchTable();
    if (table == nullptr || !table->IsBuilt())
        return false;
    for (const ComponentPair& pair : m_Components)
    {
        if (table->HasBit(definition.messageID, pair.classID) &&
            table->WillHandle(pair.component, pair.classID, definition))
            return true;
    }
    return false;
}

void RegisterGameObjectClasses()
{
    // The test allows repeated calls: a class already in the registry is not registered again.
    if (FindClassInfo(GameObject::kClassID) == nullptr)
        RegisterClass<GameObject>();
    if (FindClassInfo(Component::kClassID) == nullptr)
        RegisterClass<Component>();
}
