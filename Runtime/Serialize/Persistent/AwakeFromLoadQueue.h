#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

class Object;

// Objects that become live together, woken in a fixed class order: managers, assets,
// canvases, rect transforms, rigid bodies, 2D colliders, game objects and the other
// components, animators, scripts.
class AwakeFromLoadQueue
{
public:
    static constexpr int32_t kQueueCount = 10;

    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit AwakeFromLoadQueue(MemoryLabel label);

    void Reserve(size_t count);
    void Add(Object& object);
    // Enters every queued object in the instance-ID map, queue 0 to 9, under its lock.
    void RegisterObjectsInMap();
    // Each queue sorted by instance ID; for objects read from files. With checkConsistency
    // (every load from a file, scene or bundle), every queued object that still exists runs
    // CheckConsistency first, so damaged references are repaired before anything wakes.
    void AwakeInInstanceIDOrder(int32_t mode, bool checkConsistency = false);
    // Insertion order, scripts by execution order; for activation and instantiation.
    // With checkConsistency, every queued object that still exists runs CheckConsistency
    // first, in the same order.
    void AwakeInExecutionOrder(int32_t mode, bool checkConsistency = false);
    void Clear();

    bool IsEmpty() const;
    size_t GetSize() const;
    const dynamic_array<Item>& GetQueue(int32_t index) const { return m_Queues[index]; }

private:
    static void AwakeQueue(dynamic_array<Item>& queue, int32_t mode);
    void CheckConsistencyOfQueued();
    void SortScriptsByExecutionOrder();

    dynamic_array<Item> m_Queues[kQueueCount];
};

int32_t GetAwakeQueueIndex(int32_t classID);

// Execution order of a script component's script; 0 when unknown. The scripting bridge
// installs the answer; without it every script has order 0.
typedef int32_t (*ScriptExecutionOrderFunction)(Object& behaviour);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction function);
ScriptExecutionOrderFunction GetScriptExecutionOrderFunction();
int32_t GetScriptExecutionOrder(int32_t instanceID);
