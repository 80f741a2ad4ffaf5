#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"

// Names one object of one serialized file engine-wide.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int64_t localIdentifierInFile = 0;

    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
};

// Binds (file index, local ID) to positive even instance IDs in both directions. Not
// locked: the persistent manager calls it under its own mutex.
class InstanceIDRemapper
{
public:
    // Highest instance ID a file object may get; keeps the counter clear of overflow.
    static constexpr int32_t kMaxPersistentInstanceID = 0x7FFFFFFE;

    bool InstanceIDToSerializedObjectIdentifier(int32_t instanceID, SerializedObjectIdentifier& out) const;
    // Assigns an ID when the identifier has none; 0 for file index -1 or when the ID
    // space is used up.
    int32_t SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier);

    void Remove(int32_t instanceID);
    void RemoveCompleteFileIndex(int32_t fileIndex, dynamic_array<int32_t>& removedInstanceIDs);
    // IDs of the file's mappings whose objects are in the instance-ID map.
    void GetLoadedInstanceIDsOfFileIndex(int32_t fileIndex, std::set<int32_t>& out) const;

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int32_t value) { m_HighestInstanceID = value; }

    // Reserves start = highest + 2 up to start + 2 * largestLocalID for one file and
    // makes the end the highest ID. Refused (false, nothing changed) when a range is
    // already active, largestLocalID is negative, or the range would pass the largest
    // persistent ID: such a range would wrap into the run-time IDs.
    bool PreallocateRange(int32_t fileIndex, int64_t largestLocalID, int32_t& outStart);
    void ClearPreallocatedRange();
    bool HasPreallocatedRange() const { return m_RangeFileIndex != -1; }
    int32_t GetRangeStart() const { return m_RangeStart; }
    int32_t GetRangeEnd() const { return m_RangeEnd; }

    size_t GetMappingCount() const { return m_ByIdentifier.size(); }
    void Clear();

private:
    std::map<SerializedObjectIdentifier, int32_t> m_ByIdentifier;
    std::map<int32_t, SerializedObjectIdentifier> m_ByInstanceID;
    int32_t m_HighestInstanceID = 0;
    int32_t m_RangeStart = 0;
    int32_t m_RangeEnd = 0;
    int32_t m_RangeFileIndex = -1;
};
