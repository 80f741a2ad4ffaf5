/*
 * Translates between file objects and instance IDs in two ways. Normally a pair of maps, changed
 * together, holds one entry per object, and an unknown identifier gets the highest ID plus 2.
 * While a preallocated range is active, IDs of its file are computed from the local ID instead and
 * need no map entry. Both ways advance the same counter, so their IDs don't collide.
 */
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/InstanceIDMap.h"

bool InstanceIDRemapper::InstanceIDToSerializedObjectIdentifier(int32_t instanceID,
                                                                SerializedObjectIdentifier& out) const
{
    // The range is tried before the maps. With a range starting at 102, ID 106 gives local ID (106
    // - 102) / 2 = 2.
    if (m_RangeFileIndex != -1 && instanceID >= m_RangeStart && instanceID <= m_RangeEnd)
    {
        out.serializedFileIndex = m_RangeFileIndex;
        out.localIdentifierInFile = (static_cast<int64_t>(instanceID) - m_RangeStart) / 2;
        return true;
    }
    auto found = m_ByInstanceID.find(instanceID);
    if (found == m_ByInstanceID.end())
    {
        out.serializedFileIndex = -1;
        out.localIdentifierInFile = 0;
        return false;
    }
    out = found->second;
    return true;
}

int32_t InstanceIDRemapper::SerializedObjectIdentifierToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (m_RangeFileIndex != -1 && identifier.serializedFileIndex == m_RangeFileIndex)
    {
        // Outside the reserved range the object is not part of the file being loaded.
        // The stored identifier is compared before it is doubled: a damaged one may be huge.
        if (identifier.localIdentifierInFile < 0 ||
            identifier.localIdentifierInFile > (static_cast<int64_t>(m_RangeEnd) - m_RangeStart) / 2)
            return 0;
        const int64_t id = static_cast<int64_t>(m_RangeStart) + 2 * identifier.localIdentifierInFile;
        if (id > m_RangeEnd)
            return 0;
        return static_cast<int32_t>(id);
    }
    auto found = m_ByIdentifier.find(identifier);
    if (found != m_ByIdentifier.end())
        return found->second;
    // Tested before the addition, so the counter stops at the largest persistent ID and can't
    // overflow.
    if (m_HighestInstanceID > kMaxPersistentInstanceID - 2)
    {
        ErrorString("Out of persistent instance IDs.");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_ByIdentifier.emplace(identifier, m_HighestInstanceID);
    m_ByInstanceID.emplace(m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

void InstanceIDRemapper::Remove(int32_t instanceID)
{
    auto found = m_ByInstanceID.find(instanceID);
    if (found == m_ByInstanceID.end())
        return;
    // The identifier is read through found, so this erase has to come before found itself is
    // erased. The counter isn't lowered, so the ID isn't handed out again.
    m_ByIdentifier.erase(found->second);
    m_ByInstanceID.erase(found);
}

void InstanceIDRemapper::RemoveCompleteFileIndex(int32_t fileIndex, dynamic_array<int32_t>& removedInstanceIDs)
{
    SerializedObjectIdentifier first;
    first.serializedFileIndex = fileIndex;
    // The smallest possible local ID makes lower_bound land on the file's first entry; the file's
    // other entries follow directly, because keys sort by file index first.
    first.localIdentifierInFile = INT64_MIN;
    auto begin = m_ByIdentifier.lower_bound(first);
    auto end = begin;
    while (end != m_ByIdentifier.end() && end->first.serializedFileIndex == fileIndex)
    {
        m_ByInstanceID.erase(end->second);
        removedInstanceIDs.push_back(end->second);
        ++end;
    }
    m_ByIdentifier.erase(begin, end);
}

void InstanceIDRemapper::GetLoadedInstanceIDsOfFileIndex(int32_t fileIndex, std::set<int32_t>& out) const
{
    SerializedObjectIdentifier first;
    first.serializedFileIndex = fileIndex;
    first.localIdentifierInFile = INT64_MIN;
    for (auto it = m_ByIdentifier.lower_bound(first);
         it != m_ByIdentifier.end() && it->first.serializedFileIndex == fileIndex; ++it)
    {
        // IDs that exist only through the preallocated range have no mapping and aren't reported
        // here.
        if (FindObjectInMap(it->second) != nullptr)
            out.insert(it->second);
    }
}

bool InstanceIDRemapper::PreallocateRange(int32_t fileIndex, int64_t largestLocalID, int32_t& outStart)
{
    if (m_RangeFileIndex != -1 || fileIndex < 0 || largestLocalID < 0)
        return false;
    const int64_t start = static_cast<int64_t>(m_HighestInstanceID) + 2;
    // Compared before multiplying: largestLocalID may be anything up to 2^63 - 1.
    if (start > kMaxPersistentInstanceID || largestLocalID > (kMaxPersistentInstanceID - start) / 2)
        return false;
    // With highest ID 100 and largest local ID 5, the range is 102 to 112 and the next new ID is
    // 114.
    const int64_t end = start + 2 * largestLocalID;
    m_RangeStart = static_cast<int32_t>(start);
    m_RangeEnd = static_cast<int32_t>(end);
    m_RangeFileIndex = fileIndex;
    m_HighestInstanceID = m_RangeEnd;
    outStart = m_RangeStart;
    return true;
}

void InstanceIDRemapper::ClearPreallocatedRange()
{
    // The highest ID stays as it is, so IDs of the former range aren't assigned to other objects.
    m_RangeStart = 0;
    m_RangeEnd = 0;
    m_RangeFileIndex = -1;
}

void InstanceIDRemapper::Clear()
{
    // Only the mappings go; the counter and an active range are kept.
    m_ByIdentifier.clear();
    m_ByInstanceID.clear();
}
