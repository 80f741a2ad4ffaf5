#include "Runtime/Objects/Behaviour.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInlineInvoke.h"

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

// A pass walks each order's active list in place, its next node kept here: a node that
// leaves its list while the pass runs moves the pass on past it. A pass of the same
// manager run from inside it detaches what the outer one has yet to call into the outer
// one's own list, which it then walks moving each node back to the active list before
// its call (so the inner pass sees only what the outer one called, and what it
// integrates stays out of the outer one's way).
struct BehaviourPass
{
    BaseBehaviourManager* manager = nullptr;
    BehaviourPass* outer = nullptr;
    // The active list being walked; null between orders.
    BehaviourListNode* head = nullptr;
    // In place: the next node to call (the head at the end, and once detached).
    BehaviourListNode* next = nullptr;
    bool detached = false;
    // Detached: the nodes yet to call.
    BehaviourListNode rest;
};

// Passes run on the main thread only, as do all changes of the managers' lists.
BehaviourPass* gRunningBehaviourPasses = nullptr;

void NoteBehaviourNodeLeaving(BehaviourListNode& node)
{
    for (BehaviourPass* pass = gRunningBehaviourPasses; pass != nullptr; pass = pass->outer)
    {
        if (!pass->detached && pass->next == &node)
            pass->next = node.next;
    }
}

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

void BaseBehaviourManager::AddBehaviour(BehaviourUpdateNode& node, int32_t executionOrder)
{
    BehaviourOrderLists& lists = m_Lists[executionOrder];
    if (lists.active == nullptr)
    {
        lists.active = NewListHead();
        lists.pending = NewListHead();
    }
    // What the behaviour learnt before it left is not known to hold.
    node.Disarm();
    node.link.InsertBefore(*lists.pending);
}

void BaseBehaviourManager::DetachRunningPasses()
{
    for (BehaviourPass* pass = gRunningBehaviourPasses; pass != nullptr; pass = pass->outer)
    {
        if (pass->manager != this || pass->head == nullptr || pass->detached)
            continue;
        BehaviourListNode& head = *pass->head;
        BehaviourListNode* first = pass->next;
        pass->detached = true;
        pass->next = &head;
        pass->rest.previous = &pass->rest;
        pass->rest.next = &pass->rest;
        if (first == &head)
            continue;
        // [first, last] leaves the active list for the pass's own.
        BehaviourListNode* last = head.previous;
        first->previous->next = &head;
        head.previous = first->previous;
        first->previous = &pass->rest;
        last->next = &pass->rest;
        pass->rest.next = first;
        pass->rest.previous = last;
    }
}

void BaseBehaviourManager::IntegratePending()
{
    if (gRunningBehaviourPasses != nullptr)
        DetachRunningPasses();
    for (auto& entry : m_Lists)
        SpliceAllToEnd(*entry.second.pending, *entry.second.active);
}

namespace
{
// Registers the pass while it runs, whatever way it ends.
struct RunningPassScope
{
    explicit RunningPassScope(BehaviourPass& pass) : pass(pass)
    {
        pass.outer = gRunningBehaviourPasses;
        gRunningBehaviourPasses = &pass;
    }
    ~RunningPassScope()
    {
        gRunningBehaviourPasses = pass.outer;
        // Its own list is a stack head that must not be unlinked as a node.
        pass.rest.previous = nullptr;
        pass.rest.next = nullptr;
    }
    RunningPassScope(const RunningPassScope&) = delete;
    RunningPassScope& operator=(const RunningPassScope&) = delete;
    BehaviourPass& pass;
};
} // namespace

namespace
{
// One call of a pass: the armed call made here, or the behaviour's operation.
template <class Operation>
[[gnu::always_inline]] inline void CallNode(BehaviourListNode& node, Operation operation)
{
    BehaviourUpdateNode& update = BehaviourUpdateNode::FromLink(node);
    if (update.method != nullptr && update.armedActivity == GetActivityChangeCount()) [[likely]]
    {
        // What the behaviour's own call would do, its answers known: a script of this
        // pass may have taken the native object away.
        if (ScriptingObjectGetCachedPtr(update.target) != nullptr)
            ScriptingMethodInvokeNoArgsLoggedInline(update.method, update.target, update.contextID);
    }
    else
        (node.owner->*operation)();
}
} // namespace

void BaseBehaviourManager::CommonUpdate(BehaviourOperation operation)
{
    IntegratePending();
    BehaviourPass pass;
    pass.manager = this;
    RunningPassScope scope(pass);
    // New orders may be entered while the pass runs; map iterators stay valid and a new
    // order's active list is empty until the next pass.
    for (auto& entry : m_Lists)
    {
        BehaviourListNode& active = *entry.second.active;
        pass.head = &active;
        pass.next = active.next;
        pass.detached = false;
        // In place; a detached pass finds its next node at the head.
        for (BehaviourListNode* node = pass.next; node != &active; node = pass.next)
        {
            pass.next = node->next;
            CallNode(*node, operation);
        }
        // Detached: the first node of the rest moves to the end of the active list before
        // its call; its neighbours are known, so the move is the six stores alone.
        BehaviourListNode& rest = pass.rest;
        while (pass.detached && rest.next != &rest)
        {
            BehaviourListNode* node = rest.next;
            BehaviourListNode* after = node->next;
            rest.next = after;
            after->previous = &rest;
            BehaviourListNode* last = active.previous;
            node->previous = last;
            node->next = &active;
            last->next = node;
            active.previous = node;
            CallNode(*node, operation);
        }
        pass.head = nullptr;
    }
}

int32_t BaseBehaviourManager::CountActive() const
{
    int32_t count = 0;
    for (const auto& entry : m_Lists)
        count += CountList(entry.second.active);
    // A running pass has yet to call the rest of its list: not active yet, as for a pass
    // that moves each node back before its call.
    for (const BehaviourPass* pass = gRunningBehaviourPasses; pass != nullptr; pass = pass->outer)
    {
        if (pass->manager != this || pass->head == nullptr || pass->detached)
            continue;
        for (const BehaviourListNode* node = pass->next; node != pass->head; node = node->next)
            --count;
    }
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
