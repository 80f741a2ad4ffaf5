#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Network/Multiplayer/NetworkTypes.h"

// Hands out allocated view IDs in batches: the server owns the numbering and records who
// owns each batch; a client records the batches it received. Batch b covers the IDs
// b * batchSize to b * batchSize + batchSize - 1.
class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator() { Reset(50, 100, 0, -1); }

    void Reset(uint32_t batchSize, uint32_t minimumAvailable, int32_t serverPlayerIndex, int32_t ownPlayerIndex);
    // Server: the new batch's number, owned by the player. Refused (-1) once the next batch
    // would hold IDs the wire cannot carry.
    int64_t AssignBatch(int32_t playerIndex);
    // Client: false for a batch that cannot exist on the wire or was already received.
    bool ReceiveBatch(uint32_t batch);
    int32_t FindOwner(const NetworkViewID& viewID) const;
    // Takes the next free ID (unassigned when none is left).
    NetworkViewID AllocateViewID();
    uint32_t GetAvailableCount() const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    int32_t GetPendingBatchRequests() const { return m_PendingBatchRequests; }
    void AddPendingBatchRequest(int32_t delta) { m_PendingBatchRequests += delta; }
    const std::vector<uint32_t>& GetReceivedBatches() const { return m_ReceivedBatches; }
    size_t GetAssignedBatchCount() const { return m_BatchOwners.size(); }

private:
    std::vector<uint32_t> m_BatchOwners;
    std::vector<uint32_t> m_ReceivedBatches;
    std::vector<std::pair<uint32_t, uint32_t>> m_AvailableRanges; // first ID, count
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumAvailable = 100;
    int32_t m_PendingBatchRequests = 0;
    int32_t m_OwnPlayerIndex = -1;
    int32_t m_ServerPlayerIndex = 0;
};
