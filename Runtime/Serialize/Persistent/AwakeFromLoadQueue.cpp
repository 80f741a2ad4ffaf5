/*
 * Sorts a batch of objects into ten queues by class and wakes them queue by queue, so that one
 * queue is done before the next starts. Add fills the queues, RegisterObjectsInMap makes the
 * objects findable by ID, and one of the two awake methods then sorts, optionally checks every
 * object and wakes it. The objects need to be in the ID map by then, because checking and waking
 * look each one up by instance ID and don't use the stored pointer. The queues stay filled until
 * Clear.
 */
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

#include <algorithm>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
constexpr int32_t kClassGameObject = 1;
constexpr int32_t kClassComponent = 2;
constexpr int32_t kClassTransform = 4;
constexpr int32_t kClassGameManager = 9;
constexpr int32_t kClassRigidbody = 54;
constexpr int32_t kClassRigidbodyOther = 50;
constexpr int32_t kClassCollider2D = 53;
constexpr int32_t kClassAnimator = 95;
constexpr int32_t kClassFirstQueueAsset = 156;
constexpr int32_t kClassCanvas = 223;
constexpr int32_t kClassRectTransform = 224;

ScriptExecutionOrderFunction gScriptExecutionOrder = nullptr;
} // namespace

// The order of the tests matters: classes with a queue of their own are matched before the general
// component test. A rect transform (224) gets 4 and an animator (95) gets 8 even where they also
// derive from component, while other components fall through to 7. Whatever matches no test lands
// in 2.
int32_t GetAwakeQueueIndex(int32_t classID)
{
    if (classID == kClassAnimator)
        return 8;
    if (classID == kClassIDMonoBehaviour)
        return 9;
    if (classID == kClassFirstQueueAsset)
        return 1;
    if (classID == kClassRigidbodyOther || classID == kClassRigidbody)
        return 5;
    if (IsDerivedFromClassID(classID, kClassCollider2D))
        return 6;
    if (classID == kClassGameObject)
        return 7;
    if (classID == kClassCanvas)
        return 3;
    if (classID == kClassRectTransform)
        return 4;
    if (IsDerivedFromClassID(classID, kClassComponent))
        return 7;
    if (IsDerivedFromClassID(classID, kClassGameManager))
        return 0;
    return 2;
}

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function)
{
    gScriptExecutionOrder = function;
}

ScriptExecutionOrderFunction GetScriptExecutionOrderFunction()
{
    return gScriptExecutionOrder;
}

int32_t GetScriptExecutionOrder(int32_t instanceID)
{
    Object* object = LookupObjectByInstanceID(instanceID, kLookupMayLoad);
    if (object == nullptr || gScriptExecutionOrder == nullptr ||
        !IsDerivedFromClassID(object->GetCachedClassID(), kClassIDMonoBehaviour))
        return 0;
    return gScriptExecutionOrder(*object);
}

AwakeFromLoadQueue::AwakeFromLoadQueue(MemoryLabel label)
    : m_Queues{dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
               dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
               dynamic_array<Item>(label), dynamic_array<Item>(label), dynamic_array<Item>(label),
               dynamic_array<Item>(label)}
{
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    // The split by class isn't known yet, so each queue gets room for the full count: Reserve(100)
    // makes room for 1000 items in total.
    for (dynamic_array<Item>& queue : m_Queues)
        queue.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    // Cached before the object is queued, since registration and the script order lookup both go
    // by the cached class ID.
    object.CacheClassID();
    Item item{&object, object.GetInstanceID(), object.GetClassID()};
    m_Queues[GetAwakeQueueIndex(item.classID)].push_back(item);
}

void AwakeFromLoadQueue::RegisterObjectsInMap()
{
    InstanceIDMapAutoLock lock;
    for (dynamic_array<Item>& queue : m_Queues)
    {
        for (const Item& item : queue)
            Object::RegisterWithCachedClassID(item.object);
    }
}

void AwakeFromLoadQueue::AwakeQueue(dynamic_array<Item>& queue, int32_t mode)
{
    for (const Item& item : queue)
    {
        // Looked up again: an earlier object of the batch may have destroyed this one.
        Object* object = LookupObjectByInstanceID(item.instanceID, kLookupMayLoad);
        if (object != nullptr)
            object->AwakeAfterLoad(mode);
    }
}

void AwakeFromLoadQueue::CheckConsistencyOfQueued()
{
    // The hierarchy first: game objects mend their component lists, then transforms break
    // father loops, so that checks of other classes that send messages down a hierarchy
    // (canvases) walk only lists that are already sound.
    const auto isHierarchyStage = [](const Item& item, int32_t stage)
    {
        if (stage == 0)
            return item.classID == kClassGameObject;
        if (stage == 1)
            return IsDerivedFromClassID(item.classID, kClassTransform);
        return item.classID != kClassGameObject && !IsDerivedFromClassID(item.classID, kClassTransform);
    };
    // Three passes over all queues, because queue order alone would check rect transforms (queue
    // 4) before game objects (queue 7). An item matches exactly one stage, so it is visited for
    // checking once.
    for (int32_t stage = 0; stage < 3; ++stage)
    {
        for (dynamic_array<Item>& queue : m_Queues)
        {
            for (const Item& item : queue)
            {
                if (!isHierarchyStage(item, stage))
                    continue;
                if (Object* object = LookupObjectByInstanceID(item.instanceID, kLookupMayLoad))
                    object->CheckConsistency();
            }
        }
    }
}

void AwakeFromLoadQueue::AwakeInInstanceIDOrder(int32_t mode, bool checkConsistency)
{
    // Sorting comes before the check, so within a queue both checking and waking follow ascending
    // IDs.
    for (dynamic_array<Item>& queue : m_Queues)
        std::stable_sort(queue.begin(), queue.end(),
                         [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
    if (checkConsistency)
        CheckConsistencyOfQueued();
    for (dynamic_array<Item>& queue : m_Queues)
        AwakeQueue(queue, mode);
}

void AwakeFromLoadQueue::SortScriptsByExecutionOrder()
{
    // The last queue, index 9, is the one GetAwakeQueueIndex gives to scripts.
    dynamic_array<Item>& queue = m_Queues[kQueueCount - 1];
    // Orders are looked up once per entry, not once per comparison.
    struct Keyed
    {
        int32_t order;
        Item item;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(queue.size());
    // The lookup may load the object; one that can't be found counts as order 0.
    for (const Item& item : queue)
        keyed.push_back(Keyed{GetScriptExecutionOrder(item.instanceID), item});
    // Lower orders wake first, and equal orders go by descending instance ID. Order 0 with ID 10,
    // order 0 with ID 14 and order -5 with ID 12 come out as 12, 14, 10.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b)
                     {
                         if (a.order != b.order)
                             return a.order < b.order;
                         return a.item.instanceID > b.item.instanceID;
                     });
    for (size_t i = 0; i < keyed.size(); ++i)
        queue[i] = keyed[i].item;
}

void AwakeFromLoadQueue::AwakeInExecutionOrder(int32_t mode, bool checkConsistency)
{
    // Only the scripts are sorted; the other queues keep their insertion order.
    SortScriptsByExecutionOrder();
    if (checkConsistency)
        CheckConsistencyOfQueued();
    for (dynamic_array<Item>& queue : m_Queues)
        AwakeQueue(queue, mode);
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& queue : m_Queues)
    {
        queue.clear();
        queue.shrink_to_fit();
    }
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    return GetSize() == 0;
}

size_t AwakeFromLoadQueue::GetSize() const
{
    size_t size = 0;
    for (const dynamic_array<Item>& queue : m_Queues)
        size += queue.size();
    return size;
}
