#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/IntegerHash.h"

class Object;

// Robert Jenkins' 32-bit integer hash of the ID taken as unsigned.
inline uint32_t HashInstanceID(int32_t instanceID)
{
    return JenkinsIntegerHash(static_cast<uint32_t>(instanceID));
}

struct InstanceIDHasher
{
    size_t operator()(int32_t instanceID) const { return HashInstanceID(instanceID); }
};

constexpr int32_t kInstanceIDMapEmptyKey = -1;
constexpr int32_t kInstanceIDMapDeletedKey = -2;
constexpr size_t kInstanceIDMapInitialBuckets = 131072;

// The map from instance ID to object: open addressing over a power-of-two bucket
// array (under the STL label), empty key -1, deleted key -2, Jenkins-hashed IDs. It
// does not lock: every use, reads included, happens under the object-map lock
// (LockInstanceIDMap), because the loading thread inserts while the main thread reads.
class InstanceIDMap : public DenseHashMap<int32_t, Object*, InstanceIDHasher>
{
public:
    explicit InstanceIDMap(size_t expectedSize = kInstanceIDMapInitialBuckets) : DenseHashMap(expectedSize, kMemSTL)
    {
        SetEmptyKey(value_type(kInstanceIDMapEmptyKey, nullptr));
        SetDeletedKey(kInstanceIDMapDeletedKey);
    }

    // Grows or shrinks for one more entry, then inserts. An ID already present keeps
    // its object; returns false then (and for the marker IDs, which are never stored).
    bool Insert(int32_t instanceID, Object* object)
    {
        if (IsMarkerKey(instanceID))
            return false;
        ResizeDelta(1);
        return InsertNoResize(value_type(instanceID, object)).second;
    }

    Object* Find(int32_t instanceID) const
    {
        const_iterator it = find(instanceID);
        return it != end() ? it->second : nullptr;
    }
};

// The global map, or null outside the object model's lifetime. Hold the object-map
// lock while using it.
InstanceIDMap* GetInstanceIDMap();
