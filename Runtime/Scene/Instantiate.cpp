/*
 * Copies an object, or a whole game object hierarchy, in phases that share one TempRemapTable of
 * source and clone IDs. Empty clones are produced and linked first, then scripts are bound, then
 * fields are copied and references redirected, and last the clones are awakened. The table is
 * filled during production and must be sorted before lookups, because FindClone searches it by
 * bisection. The variants differ in whether they place the clone and whether they leave the waking
 * to the caller.
 */
#include "Runtime/Scene/Instantiate.h"

#include <algorithm>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
constexpr size_t kInitialPairCapacity = 64;

// A fresh object of the source's class with default fields and a new runtime ID. The
// caller holds the object-map lock.
Object* ProduceClone(Object& source)
{
    return CreateObjectOfClass(source.GetCachedClassID(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

// Copies a game object with its components and, through its transform, its children.
// Component lists and the transform hierarchy are built here directly; every other
// field is copied later through the objects' field descriptions.
GameObject* CloneGameObjectHierarchy(GameObject& source, TempRemapTable& table)
{
    GameObject* clone = ObjectCast<GameObject>(ProduceClone(source));
    if (clone == nullptr)
        return nullptr;
    table.Add(source.GetInstanceID(), clone->GetInstanceID());
    clone->CopyStateFrom(source);

    // A component whose clone cannot be made (class not producible, memory exhausted)
    // is left out rather than leaving an empty entry in the list.
    dynamic_array<GameObject::ComponentPair>& components = clone->GetComponentContainerInternal();
    const dynamic_array<GameObject::ComponentPair>& sourceComponents = source.GetComponentContainerInternal();
    components.reserve(sourceComponents.size());
    for (const GameObject::ComponentPair& entry : sourceComponents)
    {
        if (entry.component == nullptr)
            continue;
        Component* componentClone = ObjectCast<Component>(ProduceClone(*entry.component));
        if (componentClone == nullptr)
            continue;
        // The source's class ID is kept with the new pointer, and the back link to the clone is
        // set at once, so list and component agree before later phases look at them.
        components.push_back(GameObject::ComponentPair{entry.classID, componentClone});
        componentClone->SetGameObjectInternal(clone);
        table.Add(entry.component->GetInstanceID(), componentClone->GetInstanceID());
    }

    // This has to follow the component loop, since the clone's transform is one of the components
    // made there.
    Transform* sourceTransform = static_cast<Transform*>(source.GetTransform());
    if (sourceTransform == nullptr)
        return clone;
    Transform* cloneTransform = static_cast<Transform*>(clone->GetTransform());
    if (cloneTransform == nullptr)
        return clone;
    // CopyFieldsIntoClones skips plain transforms, so the local position, rotation and scale have
    // to be copied here.
    cloneTransform->CopyLocalTRS(*sourceTransform);

    dynamic_array<Transform*>& children = cloneTransform->GetChildrenInternal();
    children.reserve(static_cast<size_t>(sourceTransform->GetChildrenCount()));
    // Each child is cloned recursively and linked in both directions, in the source's order. A
    // child that yields no clone or no transform is left out, so the copy can have fewer children
    // than the source. Nothing here gives the topmost clone a parent.
    for (int32_t i = 0; i < sourceTransform->GetChildrenCount(); ++i)
    {
        GameObject* child = sourceTransform->GetChild(i).GetGameObjectPtr();
        if (child == nullptr)
            continue;
        GameObject* childClone = CloneGameObjectHierarchy(*child, table);
        Transform* childTransform =
            childClone != nullptr ? static_cast<Transform*>(childClone->GetTransform()) : nullptr;
        if (childTransform == nullptr)
            continue;
        children.push_back(childTransform);
        childTransform->SetParentInternal(cloneTransform);
    }
    return clone;
}

void ProduceCloneSet(Object& source, TempRemapTable& table)
{
    table.Reserve(kInitialPairCapacity);

    // A component stands for its whole game object: cloning one component also copies its siblings
    // and the children below. Only a component without a game object is copied alone.
    Object* chosen = &source;
    if (Component* component = ObjectCast<Component>(&source))
    {
        if (component->GetGameObjectPtr() != nullptr)
            chosen = component->GetGameObjectPtr();
    }

    {
        // ProduceClone creates objects without locking, so the lock is held here across the whole
        // recursion. The scope ends before the later phases, which must run outside it.
        InstanceIDMapAutoLock lock;
        if (GameObject* gameObject = ObjectCast<GameObject>(chosen))
        {
            CloneGameObjectHierarchy(*gameObject, table);
        }
        else if (Object* clone = ProduceClone(*chosen))
        {
            table.Add(chosen->GetInstanceID(), clone->GetInstanceID());
        }
    }
    // From here on the table is ordered by source ID, which FindClone depends on.
    table.Sort();
}

// A script component's clone takes its source's script first, so that its managed
// instance exists when the source's fields (the script's among them) are read into it.
// Outside the object-map lock: binding a script runs managed constructors.
void CopyScriptsIntoClones(const TempRemapTable& table)
{
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (hooks.copyScript == nullptr)
        return;
    // Objects are looked up again by ID, and a pair is passed over when either side is not a
    // component or is no longer in the map.
    for (const TempRemapTable::Pair& pair : table)
    {
        Component* source = ObjectCast<Component>(FindObjectInMap(pair.source));
        Component* clone = ObjectCast<Component>(FindObjectInMap(pair.clone));
        if (source != nullptr && clone != nullptr && IsScriptComponentObject(*clone))
            hooks.copyScript(*clone, *source);
    }
}

// Every clone except game objects and transforms gets its source's fields, written to
// memory and read back, then its references to copied objects redirected.
void CopyFieldsIntoClones(const TempRemapTable& table)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapTransfer remap(kTransferCloning, &functor, true);
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* source = FindObjectInMap(pair.source);
        Object* clone = FindObjectInMap(pair.clone);
        if (source == nullptr || clone == nullptr)
            continue;
        const int32_t classID = source->GetCachedClassID();
        // These two were already filled while the hierarchy was built. The test is for the exact
        // class ID, so a RectTransform, which has its own ID, still gets its fields through the
        // memory copy.
        if (classID == kClassIDGameObject || classID == kClassIDTransform)
            continue;
        // The order matters: reading back gives the clone the source's references, which still
        // point at source objects, and only then can RemapPPtrs turn them towards the copies.
        WriteObjectToMemory(*source, writer, kTransferCloning);
        ReadObjectFromMemory(*clone, writer, kTransferCloning | kTransferCloneReadBack);
        clone->RemapPPtrs(remap);
    }
}

// Extends the name the clone already has, so it must run after the copying. "Cube" becomes
// "Cube(Clone)", and cloning that copy gives "Cube(Clone)(Clone)".
void AppendCloneSuffix(Object& clone)
{
    EngineString name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}

// Null for an object that is neither a game object nor a component attached to one; such a clone
// is simply not placed.
Transform* TransformOfClone(Object& clone)
{
    if (GameObject* gameObject = ObjectCast<GameObject>(&clone))
        return static_cast<Transform*>(gameObject->GetTransform());
    if (Component* component = ObjectCast<Component>(&clone))
    {
        if (GameObject* gameObject = component->GetGameObjectPtr())
            return static_cast<Transform*>(gameObject->GetTransform());
    }
    return nullptr;
}
} // namespace

void TempRemapTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(), [](const Pair& a, const Pair& b) { return a.source < b.source; });
}

int32_t TempRemapTable::FindClone(int32_t source) const
{
    // Finds the first pair whose source is not below the wanted ID, then checks for an exact
    // match. With sources 3, 8 and 12, looking up 8 stops at 8 and returns its clone, while 9
    // stops at 12 and returns 0.
    const Pair* it = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                                      [](const Pair& pair, int32_t id) { return pair.source < id; });
    return it != m_Pairs.end() && it->source == source ? it->clone : 0;
}

int32_t RemapFunctorTempRemapTable::GenerateInstanceID(int32_t instanceID, uint32_t)
{
    const int32_t clone = m_Table.FindClone(instanceID);
    // If 10 and 12 were copied to 50 and 52, a reference to 12 becomes 52, while one to 99 stays
    // 99 and is shared by source and clone.
    return clone != 0 ? clone : instanceID;
}

Object* CopyObjectsIntoClones(Object* source, TempRemapTable& table)
{
    if (source == nullptr)
        return nullptr;
    ProduceCloneSet(*source, table);
    CopyScriptsIntoClones(table);
    CopyFieldsIntoClones(table);
    // Looks up the object that was asked for, not the one chosen for copying: a component as
    // source gives back its component clone, not the game object's.
    const int32_t cloneID = table.FindClone(source->GetInstanceID());
    return cloneID != 0 ? LookupObjectByInstanceID(cloneID, kLookupMayLoad) : nullptr;
}

void AwakeClones(TempRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    // Every clone found is queued before the first one wakes. The table is in source ID order, so
    // the waking order is left to the queue.
    for (const TempRemapTable::Pair& pair : table)
    {
        Object* clone = FindObjectInMap(pair.clone);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    queue.AwakeInExecutionOrder(kAwakeFromLoadCreatedFromCode);
}

Object* CloneSingleObject(Object* source)
{
    TempRemapTable table;
    Object* clone = CopyObjectsIntoClones(source, table);
    if (clone != nullptr)
        AppendCloneSuffix(*clone);
    // Runs even when the wanted clone is null, because the table may still hold other clones, such
    // as the game object of a component that could not be produced.
    AwakeClones(table);
    return clone;
}

Object* InstantiateSingleObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation,
                                       TempRemapTable& table)
{
    Object* clone = CopyObjectsIntoClones(source, table);
    if (clone == nullptr)
        return nullptr;
    AppendCloneSuffix(*clone);
    if (Transform* transform = TransformOfClone(*clone))
    {
        // A rect transform derives its local x and y from its anchors when it wakes, so it is
        // awakened ahead of the placement below. AwakeClones wakes it again later with the rest.
        if (transform->GetCachedClassID() == kClassIDRectTransform)
            transform->AwakeAfterLoad(kAwakeFromLoadDefault);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

Object* InstantiateSingleObject(Object* source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable table;
    // Placing comes before waking, so code that runs on awake already finds the clone at its
    // requested position and rotation.
    Object* clone = InstantiateSingleObjectNoAwake(source, position, rotation, table);
    AwakeClones(table);
    return clone;
}
