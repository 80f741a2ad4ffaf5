#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/ClassRegistry.h"

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;

BehaviourListNode* NewListHead()
{
    BehaviourListNode* head = new BehaviourListNode(nullptr);
    head->previous = head;
    head->next = head;
    return head;
}

bool IsEmptyList(const BehaviourListNode& head)
{
    return head.next == &head;
}

// Moves every node of source to the end of destination; source is left empty.
void SpliceAllToEnd(BehaviourListNode& source, BehaviourListNode& destination)
{
    if (IsEmptyList(source))
        return;
    BehaviourListNode* first = source.next;
    BehaviourListNode* last = source.previous;
    BehaviourListNode* oldLast = destination.previous;
    oldLast->next = first;
    first->previous = oldLast;
    last->next = &destination;
    destination.previous = last;
    source.next = &source;
    source.previous = &source;
}

// Unlinks every node of the list and frees its head.
void FreeListHead(BehaviourListNode* head)
{
    if (head == nullptr)
        return;
    while (!IsEmptyList(*head))
        head->next->Unlink();
    head->previous = nullptr;
    head->next = nullptr;
    delete head;
}

int32_t CountList(const BehaviourListNode* head)
{
    int32_t count = 0;
    for (const BehaviourListNode* node = head->next; node != head; node = node->next)
        ++count;
    return count;
}
} // namespace

// Behaviour --------------------------------------------------------------------------------

bool Behaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    // The flag changes before the subclass runs, so a re-entrant call sees the new state.
    if (active && m_Enabled != 0 && m_IsActiveAndEnabled == 0)
    {
        m_IsActiveAndEnabled = 1;
        AddToManager();
    }
    else if (m_IsActiveAndEnabled != 0 && (!active || m_Enabled == 0))
    {
        m_IsActiveAndEnabled = 0;
        RemoveFromManager();
    }
}

void Behaviour::AwakeAfterLoad(int32_t mode)
{
    Component::AwakeAfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int32_t mode)
{
    if (m_IsActiveAndEnabled != 0)
    {
        m_IsActiveAndEnabled = 0;
        RemoveFromManager();
    }
}

// BaseBehaviourManager -----------------------------------------------------------------------

BaseBehaviourManager::~BaseBehaviourManager()
{
    // Behaviours that are still listed keep valid (unlinked) nodes.
    for (auto& entry : m_Lists)
    {
        FreeListHead(entry.second.active);
        FreeListHead(entry.second.pending);
    }
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    BehaviourOrderLists& lists = m_Lists[executionOrder];
    if (lists.active == nullptr)
    {
        lists.active = NewListHead();
        lists.pending = NewListHead();
    }
    node.InsertBefore(*lists.pending);
}

void BaseBehaviourManager::IntegratePending()
{
    for (auto& entry : m_Lists)
        SpliceAllToEnd(*entry.second.pending, *entry.second.active);
}

void BaseBehaviourManager::CommonUpdate(BehaviourOperation operation)
{
    IntegratePending();
    // New orders may be entered while the pass runs; map iterators stay valid and a new
    // order's active list is empty until the next pass.
    for (auto& entry : m_Lists)
    {
        BehaviourListNode& active = *entry.second.active;
        BehaviourListNode remaining(nullptr);
        remaining.previous = &remaining;
        remaining.next = &remaining;
        SpliceAllToEnd(active, remaining);
        while (!IsEmptyList(remaining))
        {
            // The first remaining node moves to the end of the active list before its
            // call; its neighbours are known, so the move is the six stores alone.
            BehaviourListNode* node = remaining.next;
            BehaviourListNode* after = node->next;
            remaining.next = after;
            after->previous = &remaining;
            BehaviourListNode* last = active.previous;
            node->previous = last;
            node->next = &active;
            last->next = node;
            active.previous = node;
            (node->owner->*operation)();
        }
        remaining.previous = nullptr;
        remaining.next = nullptr;
    }
}

int32_t BaseBehaviourManager::CountActive() const
{
    int32_t count = 0;
    for (const auto& entry : m_Lists)
        count += CountList(entry.second.active);
    return count;
}

int32_t BaseBehaviourManager::CountPending() const
{
    int32_t count = 0;
    for (const auto& entry : m_Lists)
        count += CountList(entry.second.pending);
    return count;
}

// The four managers ---------------------------------------------------------------------------

BehaviourManager* GetBehaviourManagerPtr()
{
    return gBehaviourManager;
}

FixedBehaviourManager* GetFixedBehaviourManagerPtr()
{
    return gFixedBehaviourManager;
}

LateBehaviourManager* GetLateBehaviourManagerPtr()
{
    return gLateBehaviourManager;
}

UpdateManager* GetUpdateManagerPtr()
{
    return gUpdateManager;
}

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

void CreateBehaviourManagers()
{
    if (gBehaviourManager == nullptr)
        gBehaviourManager = new BehaviourManager();
    if (gFixedBehaviourManager == nullptr)
        gFixedBehaviourManager = new FixedBehaviourManager();
    if (gLateBehaviourManager == nullptr)
        gLateBehaviourManager = new LateBehaviourManager();
    if (gUpdateManager == nullptr)
        gUpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    delete gBehaviourManager;
    gBehaviourManager = nullptr;
    delete gFixedBehaviourManager;
    gFixedBehaviourManager = nullptr;
    delete gLateBehaviourManager;
    gLateBehaviourManager = nullptr;
    delete gUpdateManager;
    gUpdateManager = nullptr;
}

void RegisterBehaviourClassCallbacks()
{
    RegisterClassCallbacks(Behaviour::kClassID, &RegisterClass<Behaviour>, &CreateBehaviourManagers, nullptr,
                           &DestroyBehaviourManagers);
}
