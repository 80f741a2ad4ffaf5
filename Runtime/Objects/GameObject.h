#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/SharedConstString.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class GameObject;
class AwakeFromLoadQueue;

constexpr int32_t kClassIDTransform = 4;
constexpr int32_t kClassIDRectTransform = 224;

// Deactivation modes passed to Component::Deactivate.
enum DeactivateOperation : int32_t
{
    kDeprecatedDeactivateToggleForLevelLoad = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2,
};

// Counts every change of any game object's component list or of a component's game
// object (what a message sent to an object reaches). While it reads the same, every
// object's components are the ones they were: a caller may keep what it learnt of them.
uint32_t GetComponentListChangeCount();
void NoteComponentListChange();

// Counts every change that can make a component's game-object test answer otherwise: a
// game object's cached active state cleared (activation, deactivation, a copied state) or
// a component's game object set. While it reads the same, a game object whose IsActive
// was read answers the same again and every component has the game object it had: the
// behaviour managers' passes keep what they learnt of both. Inline: read once per
// behaviour per pass.
namespace game_object_detail
{
extern std::atomic<uint32_t> gActivityChanges;
}
inline uint32_t GetActivityChangeCount()
{
    return game_object_detail::gActivityChanges.load(std::memory_order_relaxed);
}
void NoteActivityChange();

// A part of a game object; told when it is added, activated, deactivated or about to
// be destroyed.
class Component : public EditorExtension
{
    TALVO_OBJECT_CLASS(Component, EditorExtension, 2, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Component(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override {}
    void CheckConsistency() override;
    const char* GetName() const override;
    void SetName(const char* name) override;

    virtual int32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesChanged(int32_t mask) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(int32_t mode) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    void SetGameObjectInternal(GameObject* gameObject)
    {
        if (m_GameObject != gameObject)
        {
            NoteComponentListChange();
            NoteActivityChange();
        }
        m_GameObject = gameObject;
    }
    // Active when the owning game object is active in the hierarchy.
    bool IsActive() const;

    void SendMessage(const MessageDefinition& definition, MessagePayload& payload);
    void SendMessage(const MessageDefinition& definition);

private:
    GameObject* m_GameObject = nullptr;
};

// The object model reaches the transform hierarchy through these calls, which the
// scene library's Transform installs when it registers; the object model itself does
// not depend on the scene library.
struct TransformHierarchyHooks
{
    Component* (*getParent)(Component* transform);
    int32_t (*getChildCount)(Component* transform);
    Component* (*getChild)(Component* transform, int32_t index);
    // Detaches with notification (used when a hierarchy is destroyed).
    void (*removeFromParent)(Component* transform);
    // Moves parent link and children of from into to; with copy also the local values.
    void (*moveHierarchy)(Component* from, Component* to, bool copy);
};
void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks);
const TransformHierarchyHooks* GetTransformHierarchyHooks();

// The two lists of active game objects: tagged objects, then the others.
struct GameObjectList
{
    GameObject* first = nullptr;
    GameObject* last = nullptr;
};
GameObjectList& GetTaggedActiveGameObjects();
GameObjectList& GetUntaggedActiveGameObjects();

// A node of the scene: a named, tagged, layered container of components.
class GameObject : public EditorExtension
{
    TALVO_OBJECT_CLASS(GameObject, EditorExtension, 1, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    // Serialized version. When data of version 3 or older is read against its stored
    // type tree, a persistent game object (a prefab) reads as active.
    static constexpr int32_t kSerializedVersion = 4;

    // One entry of the component list; serialized as "pair" of the class ID ("first")
    // and the component reference ("second", a PPtr<Component>).
    struct ComponentPair
    {
        static const char* GetTypeName() { return CommonString(kCommonString_pair); }
        static constexpr uint64_t kMinimumStreamSize = 16;

        int32_t classID = 0;
        Component* component = nullptr;

        template <class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(classID, CommonString(kCommonString_first));
            transfer.Transfer(component, CommonString(kCommonString_second));
        }
    };

    GameObject(MemoryLabel label, ObjectCreationMode mode);
    ~GameObject() override;

    void PrepareForDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Components --------------------------------------------------------------------
    int32_t GetComponentCount() const { return static_cast<int32_t>(m_Components.size()); }
    Component& GetComponentAtIndex(int32_t index) const { return *m_Components[index].component; }
    int32_t GetComponentClassIDAtIndex(int32_t index) const { return m_Components[index].classID; }
    // Null where the list holds a missing component.
    Component* GetComponentPtrAtIndex(int32_t index) const { return m_Components[index].component; }
    // The caller may change the list as it likes: counted as a change.
    dynamic_array<ComponentPair>& GetComponentContainerInternal()
    {
        NoteComponentListChange();
        return m_Components;
    }

    void AddComponentInternal(Component* component);
    void AppendComponentNoNotify(Component* component);
    void RemoveComponentAtIndex(int32_t index);
    // Drops the entry without messages (a component that is being freed).
    void RemoveComponentSilently(const Component* component);
    int32_t GetComponentIndex(const Component* component) const;
    Component* FindComponentOfExactClass(int32_t classID) const;
    Component* FindComponentOfClass(int32_t classID) const;
    template <class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(FindComponentOfClass(T::kClassID));
    }
    Component* GetTransform() const;
    int32_t CountDerivedComponents(int32_t classID) const;
    Component* FindConflictingComponent(int32_t classID) const;
    int32_t EnsureSingleTransform(bool keepLater, bool includePersistent);

    // Activation --------------------------------------------------------------------
    // Asked for every behaviour every frame: the cached answer is read in place.
    bool IsActive() const { return m_IsActiveCached != 255 ? m_IsActiveCached != 0 : ComputeIsActive(); }
    bool IsSelfActive() const { return m_IsActive != 0; }
    void SetSelfActiveInternal(bool active) { m_IsActive = active ? 1 : 0; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int32_t mode);
    void ActivateHierarchy(int32_t mode);
    void RefreshActiveState();
    bool IsActivating() const { return m_IsActivating != 0; }
    bool IsDestroying() const { return m_IsDestroying != 0; }
    uint8_t GetActiveCacheInternal() const { return m_IsActiveCached; }

    // Other state -------------------------------------------------------------------
    uint32_t GetLayer() const { return m_Layer; }
    uint32_t GetLayerMask() const { return 1u << m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    void CopyStateFrom(const GameObject& source);
    void MarkBeingDestroyed();
    void UpdateSupportedMessages();
    int32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateActiveListMembership();
    bool IsInActiveList() const { return m_List != nullptr; }
    GameObject* GetNextInActiveList() const { return m_Next; }

    // Messages ----------------------------------------------------------------------
    void SendMessage(const MessageDefinition& definition, MessagePayload& payload);
    void SendMessage(const MessageDefinition& definition);
    bool WillHandleMessage(const MessageDefinition& definition);

private:
    // Works the active state out from the hierarchy and caches it.
    bool ComputeIsActive() const;
    void ActivateRecursively(int32_t mode, AwakeFromLoadQueue& queue);
    void UnlinkFromActiveList();
    void LinkToActiveList(GameObjectList& list);

    dynamic_array<ComponentPair> m_Components;
    uint32_t m_Layer = 0;
    uint16_t m_Tag = 0;
    uint8_t m_IsActive = 0;
    mutable uint8_t m_IsActiveCached = 255;
    uint8_t m_IsDestroying = 0;
    uint8_t m_IsActivating = 0;
    int32_t m_SupportedMessages = 0;
    SharedConstString m_Name;
    GameObject* m_Prev = nullptr;
    GameObject* m_Next = nullptr;
    GameObjectList* m_List = nullptr;
};

inline bool IsTransformClassID(int32_t classID)
{
    return classID == kClassIDTransform || classID == kClassIDRectTransform;
}

// Every component class transfers its game object first. A clone is attached by the
// game object that owns it, so cloning leaves the reference out.
template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if ((transfer.GetFlags() & kTransferCloning) == 0)
    {
        GameObject* before = m_GameObject;
        transfer.Transfer(m_GameObject, CommonString(kCommonString_m_GameObject),
                          kMetaHidden | kMetaStrongReference | kMetaBit16);
        if (m_GameObject != before)
            NoteActivityChange();
    }
}

// Registers Component and GameObject (and their ancestors).
void RegisterGameObjectClasses();
