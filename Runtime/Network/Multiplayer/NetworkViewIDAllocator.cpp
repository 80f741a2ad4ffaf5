/*
 * Keeps two separate records of view ID batches: the owners of the batches assigned here, and the
 * batches received here with the IDs still free in them. AssignBatch only appends an owner, while
 * ReceiveBatch also adds the free range that AllocateViewID later draws from. FindOwner turns an
 * ID back into its batch number and answers from one of the two records. All the arithmetic rests
 * on the batch size, so Reset clears both records when it sets a new one.
 */
#include "Runtime/Network/Multiplayer/NetworkViewIDAllocator.h"

#include <algorithm>

namespace
{
// Whether every ID of the batch fits the allocated packing.
bool BatchFitsTheWire(uint64_t batch, uint32_t batchSize)
{
    // Batch 1 of size 50 ends at ID 2 * 50 - 1 = 99. The 64-bit batch keeps the product from
    // wrapping, and size 0 passes early because 0 - 1 would wrap to a huge value.
    return batchSize == 0 || (batch + 1) * batchSize - 1 <= NetworkViewID::kMaxAllocatedID;
}
} // namespace

void NetworkViewIDAllocator::Reset(uint32_t batchSize, uint32_t minimumAvailable, int32_t serverPlayerIndex,
                                   int32_t ownPlayerIndex)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_AvailableRanges.clear();
    m_PendingBatchRequests = 0;
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerIndex = serverPlayerIndex;
    m_OwnPlayerIndex = ownPlayerIndex;
}

int64_t NetworkViewIDAllocator::AssignBatch(int32_t playerIndex)
{
    if (!BatchFitsTheWire(m_BatchOwners.size(), m_BatchSize))
        return -1;
    // The index in this list is the batch number, so entries must keep their places until Reset.
    m_BatchOwners.push_back(static_cast<uint32_t>(playerIndex));
    return static_cast<int64_t>(m_BatchOwners.size() - 1);
}

bool NetworkViewIDAllocator::ReceiveBatch(uint32_t batch)
{
    if (m_BatchSize == 0 || !BatchFitsTheWire(batch, m_BatchSize) ||
        std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), batch) != m_ReceivedBatches.end())
        return false;
    m_ReceivedBatches.push_back(batch);
    m_AvailableRanges.emplace_back(batch * m_BatchSize, m_BatchSize);
    return true;
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& viewID) const
{
    if (viewID.IsSceneID())
        return m_ServerPlayerIndex;
    // With batches of 50, ID 120 lies in batch 2. Size 0 counts as batch 0 to avoid a division by
    // zero.
    const uint32_t batch = m_BatchSize == 0 ? 0 : viewID.m_ID / m_BatchSize;
    // Without a received batch the owner list decides; after the first one that list is no longer
    // consulted.
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? static_cast<int32_t>(m_BatchOwners[batch]) : -1;
    if (std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), batch) != m_ReceivedBatches.end())
        return m_OwnPlayerIndex;
    return m_ServerPlayerIndex;
}

NetworkViewID NetworkViewIDAllocator::AllocateViewID()
{
    while (!m_AvailableRanges.empty())
    {
        auto& range = m_AvailableRanges.front();
        if (range.second == 0)
        {
            // A range that gave out its last ID stays in front with count 0 until the next call
            // drops it here.
            m_AvailableRanges.erase(m_AvailableRanges.begin());
            continue;
        }
        const uint32_t id = range.first++;
        --range.second;
        return NetworkViewID::Allocated(id);
    }
    return NetworkViewID::Unassigned();
}

uint32_t NetworkViewIDAllocator::GetAvailableCount() const
{
    uint64_t count = 0;
    for (const auto& range : m_AvailableRanges)
        count += range.second;
    return static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
}
