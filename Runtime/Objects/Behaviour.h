#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class Behaviour;
struct BehaviourListNode;

// A pass of a behaviour manager that is running (Behaviour.cpp): a node leaving a list
// while one runs may be the node that pass calls next.
struct BehaviourPass;
extern BehaviourPass* gRunningBehaviourPasses;
void NoteBehaviourNodeLeaving(BehaviourListNode& node);

// The link by which a behaviour sits in one manager list. The behaviour owns it; a node
// with a null previous link is not in any list.
struct BehaviourListNode
{
    explicit BehaviourListNode(Behaviour* owner = nullptr) : owner(owner) {}
    // A node freed while linked would leave its list pointing at freed memory.
    ~BehaviourListNode() { Unlink(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsLinked() const { return previous != nullptr; }
    // Both inline: passes over some lists (the render manager's) move every node every
    // frame.
    void Unlink()
    {
        if (previous == nullptr)
            return;
        if (gRunningBehaviourPasses != nullptr) [[unlikely]]
            NoteBehaviourNodeLeaving(*this);
        previous->next = next;
        next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
    // Links this node in front of position (at the end when position is a list head).
    void InsertBefore(BehaviourListNode& position)
    {
        Unlink();
        BehaviourListNode* before = position.previous;
        previous = before;
        next = &position;
        before->next = this;
        position.previous = this;
    }

    // The next link first: the one a pass reads of every node.
    BehaviourListNode* next = nullptr;
    BehaviourListNode* previous = nullptr;
    Behaviour* owner;
};

// A node of the per-frame managers. Beside its link it may hold the managed call that
// stands for the behaviour's operation: a parameterless method, its target and the log
// context of an exception. A pass then makes that call itself (while the target is bound
// to its native object) without reading the behaviour or its game object. The behaviour
// arms the node after its own checks passed and disarms it whenever what they read
// changes; what only its game object's state decides holds while the activity count it
// was armed at (GetActivityChangeCount) stays. Disarmed, a pass calls the operation.
// What a pass reads of an armed node, the link's next pointer included, is its first 32
// bytes: at a 16-byte boundary they lie on one cache line three times in four.
struct alignas(16) BehaviourUpdateNode
{
    explicit BehaviourUpdateNode(Behaviour* owner = nullptr) : link(owner) {}

    // The node whose link this is (a node of the per-frame managers' lists).
    static BehaviourUpdateNode& FromLink(BehaviourListNode& link)
    {
        return *reinterpret_cast<BehaviourUpdateNode*>(reinterpret_cast<char*>(&link) -
                                                       offsetof(BehaviourUpdateNode, link));
    }

    bool IsLinked() const { return link.IsLinked(); }
    void Unlink() { link.Unlink(); }

    void Arm(ScriptingMethodRef armedMethod, ScriptingObjectRef armedTarget, int32_t armedContextID,
             uint32_t activityChangeCount)
    {
        method = armedMethod;
        target = armedTarget;
        contextID = armedContextID;
        armedActivity = activityChangeCount;
    }
    void Disarm() { method = nullptr; }
    bool IsArmed() const { return method != nullptr; }

    ScriptingMethodRef method = nullptr;
    ScriptingObjectRef target = nullptr;
    int32_t contextID = 0;
    uint32_t armedActivity = 0;
    BehaviourListNode link;
};

// A component that can be switched on and off. While it is enabled and its game object
// is active it sits in its update managers.
class Behaviour : public Component
{
    TALVO_OBJECT_CLASS(Behaviour, Component, 8, true)
    // Component's fields, then "m_Enabled" (UInt8, meta flags 257) padded to 4 bytes.
    // Reading only stores the value: AwakeAfterLoad brings the managers in line. The
    // field operations live here so that a subclass without fields of its own still
    // stores m_Enabled.
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Behaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

    void AwakeAfterLoad(int32_t mode) override;
    void Deactivate(int32_t mode) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // The render manager calls it, once per camera render, for every behaviour in its list
    // of render-object receivers.
    virtual void CallOnRenderObject() {}
    virtual void SetEnabled(bool enabled);
    // Concrete behaviours link and unlink their own list nodes.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    // Set exactly while the behaviour is in its managers.
    bool IsActiveAndEnabled() const { return m_IsActiveAndEnabled != 0; }
    // Brings the active-and-enabled flag in line with m_Enabled and active.
    void UpdateEnabledState(bool active);

    // Direct access to the stored value, without the manager bookkeeping of SetEnabled.
    uint8_t& GetEnabledField() { return m_Enabled; }

private:
    bool IsGameObjectActive() const;

    uint8_t m_Enabled = 1;
    uint8_t m_IsActiveAndEnabled = 0;
};

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, CommonString(kCommonString_m_Enabled), kMetaHidden | kMetaCheckBox);
    transfer.Align();
}

// Base of the per-phase update managers: per execution order (smallest first) an
// active list that passes visit and a pending list of behaviours added since the last
// pass.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Moves the node (out of any list it is in) to the end of the order's pending list.
    void AddBehaviour(BehaviourUpdateNode& node, int32_t executionOrder);
    // Appends every pending list to its active list.
    void IntegratePending();

    // Diagnostics: the behaviours in the active lists, in visiting order.
    int32_t CountActive() const;
    int32_t CountPending() const;

protected:
    typedef void (Behaviour::*BehaviourOperation)();
    // One pass: integrates the pending behaviours, then calls the operation (or makes the
    // armed call) for every active behaviour. Behaviours may add or remove behaviours
    // (themselves included) while it runs: a removed one is not called later in the
    // pass, an added one first in the next pass, and no one twice. A pass run from inside
    // a pass calls those the outer one called and those added since; the outer one then
    // goes on with the rest.
    void CommonUpdate(BehaviourOperation operation);

private:
    // The outer passes of this manager stop walking their lists in place: what they have
    // yet to call moves to their own lists (before the pending ones are integrated).
    void DetachRunningPasses();

    struct BehaviourOrderLists
    {
        BehaviourListNode* active = nullptr;
        BehaviourListNode* pending = nullptr;
    };

    std::map<int32_t, BehaviourOrderLists, std::less<int32_t>,
             StlAllocator<std::pair<const int32_t, BehaviourOrderLists>, kMemBaseObject>>
        m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::FixedUpdate); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::LateUpdate); }
};

// Run before rendering; no engine behaviour joins it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

// Null outside the lifetime of the Behaviour class (class init to class clean-up).
BehaviourManager* GetBehaviourManagerPtr();
FixedBehaviourManager* GetFixedBehaviourManagerPtr();
LateBehaviourManager* GetLateBehaviourManagerPtr();
UpdateManager* GetUpdateManagerPtr();
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();

// Registers the Behaviour class's register function with the managers' creation as
// its class init and their deletion as its class clean-up.
void RegisterBehaviourClassCallbacks();
