#pragma once

#include <cstddef>
#include <cstdint>

// Which 16-byte address slots start a live block: a radix tree per 4 GiB region,
// with nodes created on the way down and freed when their last block goes. Five
// region entries are kept inline; further regions go to an overflow table so that
// every block stays findable. Not thread-safe: the owner locks.
class BlockMap
{
public:
    static constexpr int kInlineRegions = 5;

    BlockMap();
    ~BlockMap();

    BlockMap(const BlockMap&) = delete;
    BlockMap& operator=(const BlockMap&) = delete;

    // False when node memory could not be obtained (the block is then not entered).
    bool Insert(const void* p);
    // False (and nothing changes) when p does not start a live block.
    bool Remove(const void* p);
    bool Contains(const void* p) const;

    // Bytes of node memory in use.
    size_t GetBookKeepingBytes() const { return m_BookKeeping; }
    int GetRegionCount() const;
    // Set once a block lay outside the inline regions.
    bool UsedOverflowRegions() const { return m_OverflowCount > 0; }

    static constexpr size_t kRootNodeBytes = 1032;
    static constexpr size_t kSecondNodeBytes = 1032;
    static constexpr size_t kThirdNodeBytes = 264;
    static constexpr size_t kLeafBytes = 136;

private:
    struct Region
    {
        int32_t high;
        void* root;
    };

    // Emptied nodes are kept (zeroed, as an empty node is) for the next insertion,
    // up to kSpareNodes of each size: a block that comes and goes alone would
    // otherwise make and free its whole path every time.
    static constexpr int kSpareNodes = 4;
    enum NodeKind
    {
        kWideNode, // root and second level
        kThirdNode,
        kLeafNode,
        kNodeKinds
    };
    void* TakeNode(NodeKind kind);
    void ReleaseNode(NodeKind kind, void* node);

    Region* FindRegion(uint32_t high) const;
    Region* FindOrAddRegion(uint32_t high);
    void FreeRegion(Region* regions, int count);

    Region m_Regions[kInlineRegions];
    Region* m_Overflow;
    int m_OverflowCount;
    int m_OverflowCapacity;
    size_t m_BookKeeping;
    void* m_Spare[kNodeKinds][kSpareNodes];
    int m_SpareCount[kNodeKinds];
};
