/*
 * Records block start addresses in a four-level tree for each 4 GiB region, one bit for each
 * 16-byte slot. The upper 32 address bits choose the region and the lower bits choose the path
 * from root to leaf. Insert obtains the nodes its path lacks before linking them, and Remove walks
 * the same path and takes out nodes that become empty. Both keep a block count in every node on
 * the path, which is what tells Remove when a node can go. Emptied nodes pass through a small
 * spare store shared by all regions.
 */
#include "Runtime/Core/Memory/BlockMap.h"

#include <cstdlib>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// In all three node types count is the number of live blocks anywhere below the node, not the
// number of children in use.
struct Node128
{
    void* children[128];
    uint64_t count;
};
struct Node32
{
    void* children[32];
    uint64_t count;
};
// A leaf covers 8 KiB: 16 words of 32 slots, each slot 16 bytes.
struct Leaf
{
    uint64_t words[16]; // the low 32 bits of each word are used
    uint64_t count;
};
// The book-keeping adds and subtracts the header's constants, not sizeof, so the two must agree. A
// wide node is 128 * 8 + 8 = 1032 bytes with 8-byte pointers.
static_assert(sizeof(Node128) == BlockMap::kRootNodeBytes);
static_assert(sizeof(Node32) == BlockMap::kThirdNodeBytes);
static_assert(sizeof(Leaf) == BlockMap::kLeafBytes);

// The five indices split the low 32 bits without gaps: 7 + 7 + 5 + 4 + 5 bits above the 4
// alignment bits. For 0x12345670 they are root 9, second 13, third 2, word 11 and bit 7. A root
// slot thus spans 32 MiB, a second-level slot 256 KiB and a third-level slot 8 KiB.
inline unsigned RootIndex(uintptr_t a) { return (a >> 25) & 127; }
inline unsigned SecondIndex(uintptr_t a) { return (a >> 18) & 127; }
inline unsigned ThirdIndex(uintptr_t a) { return (a >> 13) & 31; }
inline unsigned WordIndex(uintptr_t a) { return (a >> 9) & 15; }
inline unsigned BitIndex(uintptr_t a) { return (a >> 4) & 31; }

// Shared by all maps, so the failure to grow a region table is logged once per process.
std::atomic<bool> s_ReportedManyRegions{false};
}

BlockMap::BlockMap()
    : m_Regions{}, m_Overflow(nullptr), m_OverflowCount(0), m_OverflowCapacity(0), m_BookKeeping(0), m_Spare{}, m_SpareCount{}
{
}

// The node is all zero whether it is spare or new, and null means no memory. It is not booked
// here: Insert adds its bytes when it links the node, so nodes handed back unused leave the figure
// alone.
void* BlockMap::TakeNode(NodeKind kind)
{
    if (m_SpareCount[kind] > 0)
        return m_Spare[kind][--m_SpareCount[kind]];
    static constexpr size_t kSizes[kNodeKinds] = {sizeof(Node128), sizeof(Node32), sizeof(Leaf)};
    return AllocateZeroedSystem(1, kSizes[kind]);
}

// Only nodes whose count is zero come here: every child pointer, bit word and the
// count are zero again, so the node is as a new one.
void BlockMap::ReleaseNode(NodeKind kind, void* node)
{
    if (m_SpareCount[kind] < kSpareNodes)
        m_Spare[kind][m_SpareCount[kind]++] = node;
    else
        std::free(node);
}

BlockMap::~BlockMap()
{
    // The main thread's memory clean-up destroys allocators whose blocks are still
    // live; their nodes go with the map (nothing else points at them).
    FreeRegion(m_Regions, kInlineRegions);
    FreeRegion(m_Overflow, m_OverflowCount);
    std::free(m_Overflow);
    for (int kind = 0; kind < kNodeKinds; ++kind)
    {
        for (int i = 0; i < m_SpareCount[kind]; ++i)
            std::free(m_Spare[kind][i]);
    }
}

// Frees children before their parent, because the child pointers live in the parent.
void BlockMap::FreeRegion(Region* regions, int count)
{
    for (int r = 0; r < count; ++r)
    {
        Node128* root = static_cast<Node128*>(regions[r].root);
        if (root == nullptr)
            continue;
        for (void* s : root->children)
        {
            Node128* second = static_cast<Node128*>(s);
            if (second == nullptr)
                continue;
            for (void* t : second->children)
            {
                Node32* third = static_cast<Node32*>(t);
                if (third == nullptr)
                    continue;
                for (void* leaf : third->children)
                {
                    // The leaf pointer may be null, which free accepts, but only a real leaf was
                    // booked.
                    if (leaf != nullptr)
                        m_BookKeeping -= kLeafBytes;
                    std::free(leaf);
                }
                std::free(third);
                m_BookKeeping -= kThirdNodeBytes;
            }
            std::free(second);
            m_BookKeeping -= kSecondNodeBytes;
        }
        std::free(root);
        m_BookKeeping -= kRootNodeBytes;
        regions[r].root = nullptr;
    }
}

// A null root marks an unused entry, whatever its high value still says. Entry 0 is reserved for
// addresses below 4 GiB, so the searches for other regions start at 1.
BlockMap::Region* BlockMap::FindRegion(uint32_t high) const
{
    Region* regions = const_cast<Region*>(m_Regions);
    if (high == 0)
        return regions[0].root ? &regions[0] : nullptr;
    for (int i = 1; i < kInlineRegions; ++i)
    {
        if (regions[i].root != nullptr && static_cast<uint32_t>(regions[i].high) == high)
            return &regions[i];
    }
    for (int i = 0; i < m_OverflowCount; ++i)
    {
        if (m_Overflow[i].root != nullptr && static_cast<uint32_t>(m_Overflow[i].high) == high)
            return &m_Overflow[i];
    }
    return nullptr;
}

// May return an entry whose root is still null; the entry counts as taken only once Insert sets
// the root. A pointer into the overflow table holds until the table next grows, since realloc may
// move it.
BlockMap::Region* BlockMap::FindOrAddRegion(uint32_t high)
{
    if (high == 0)
        return &m_Regions[0];
    if (Region* found = FindRegion(high))
        return found;
    for (int i = 1; i < kInlineRegions; ++i)
    {
        if (m_Regions[i].root == nullptr)
        {
            m_Regions[i].high = static_cast<int32_t>(high);
            return &m_Regions[i];
        }
    }
    // Regions beyond the inline five go to the overflow table; only a region that
    // cannot be tracked at all is worth an error.
    for (int i = 0; i < m_OverflowCount; ++i)
    {
        if (m_Overflow[i].root == nullptr)
        {
            m_Overflow[i].high = static_cast<int32_t>(high);
            return &m_Overflow[i];
        }
    }
    if (m_OverflowCount == m_OverflowCapacity)
    {
        // Capacity runs 8, 16, 32 and so on. If realloc fails the old table stays valid, and the
        // regions already in it remain findable.
        int capacity = m_OverflowCapacity == 0 ? 8 : m_OverflowCapacity * 2;
        void* grown = std::realloc(m_Overflow, sizeof(Region) * static_cast<size_t>(capacity));
        if (grown == nullptr)
        {
            if (!s_ReportedManyRegions.exchange(true))
                LogString("Using memoryadresses from more that 16GB of memory", 0, "", 121, kLogFlagError);
            return nullptr;
        }
        m_Overflow = static_cast<Region*>(grown);
        m_OverflowCapacity = capacity;
    }
    // The new entry is raw memory from realloc, so the root must be cleared here. If Insert then
    // fails, the entry stays in the table with a null root and a later region can reuse it.
    Region* region = &m_Overflow[m_OverflowCount++];
    region->high = static_cast<int32_t>(high);
    region->root = nullptr;
    return region;
}

int BlockMap::GetRegionCount() const
{
    int count = 0;
    for (const Region& r : m_Regions)
        count += r.root != nullptr;
    for (int i = 0; i < m_OverflowCount; ++i)
        count += m_Overflow[i].root != nullptr;
    return count;
}

// p must be 16-byte aligned and not yet present: the low four bits are dropped, and a repeated
// insertion would raise the counts without setting a new bit, so the nodes would outlive their
// blocks.
bool BlockMap::Insert(const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    Region* region = FindOrAddRegion(static_cast<uint32_t>(a >> 32));
    if (region == nullptr)
        return false;

    // Create what is missing first, so that a refusal leaves the map unchanged.
    Node128* root = static_cast<Node128*>(region->root);
    // Once one level is missing, all levels below it are null too.
    Node128* second = root ? static_cast<Node128*>(root->children[RootIndex(a)]) : nullptr;
    Node32* third = second ? static_cast<Node32*>(second->children[SecondIndex(a)]) : nullptr;
    Leaf* leaf = third ? static_cast<Leaf*>(third->children[ThirdIndex(a)]) : nullptr;

    Node128* newRoot = root ? nullptr : static_cast<Node128*>(TakeNode(kWideNode));
    Node128* newSecond = second ? nullptr : static_cast<Node128*>(TakeNode(kWideNode));
    Node32* newThird = third ? nullptr : static_cast<Node32*>(TakeNode(kThirdNode));
    Leaf* newLeaf = leaf ? nullptr : static_cast<Leaf*>(TakeNode(kLeafNode));
    if ((!root && !newRoot) || (!second && !newSecond) || (!third && !newThird) || (!leaf && !newLeaf))
    {
        if (newRoot)
            ReleaseNode(kWideNode, newRoot);
        if (newSecond)
            ReleaseNode(kWideNode, newSecond);
        if (newThird)
            ReleaseNode(kThirdNode, newThird);
        if (newLeaf)
            ReleaseNode(kLeafNode, newLeaf);
        return false;
    }
    if (!root)
    {
        root = newRoot;
        region->root = root;
        m_BookKeeping += kRootNodeBytes;
    }
    if (!second)
    {
        second = newSecond;
        root->children[RootIndex(a)] = second;
        m_BookKeeping += kSecondNodeBytes;
    }
    if (!third)
    {
        third = newThird;
        second->children[SecondIndex(a)] = third;
        m_BookKeeping += kThirdNodeBytes;
    }
    if (!leaf)
    {
        leaf = newLeaf;
        third->children[ThirdIndex(a)] = leaf;
        m_BookKeeping += kLeafBytes;
    }
    // Every node on the path counts the block, matching the four decrements in Remove.
    root->count++;
    second->count++;
    third->count++;
    leaf->count++;
    leaf->words[WordIndex(a)] |= uint64_t(1) << BitIndex(a);
    return true;
}

bool BlockMap::Remove(const void* p)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if ((a & 15) != 0)
        return false; // blocks start on 16-byte slots
    Region* region = FindRegion(static_cast<uint32_t>(a >> 32));
    if (region == nullptr)
        return false;
    Node128* root = static_cast<Node128*>(region->root);
    Node128* second = static_cast<Node128*>(root->children[RootIndex(a)]);
    if (second == nullptr)
        return false;
    Node32* third = static_cast<Node32*>(second->children[SecondIndex(a)]);
    if (third == nullptr)
        return false;
    Leaf* leaf = static_cast<Leaf*>(third->children[ThirdIndex(a)]);
    if (leaf == nullptr)
        return false;
    // The bit is tested before anything changes, so removing a block twice returns false and
    // leaves the counts right.
    uint64_t bit = uint64_t(1) << BitIndex(a);
    if ((leaf->words[WordIndex(a)] & bit) == 0)
        return false;
    leaf->words[WordIndex(a)] &= ~bit;
    // Works from the leaf upwards, since a parent may be released only after its pointer to the
    // child is cleared; spare nodes must be all zero. Removing the only block of a region empties
    // all four levels and takes 136 + 264 + 1032 + 1032 = 2464 bytes off the book-keeping.
    if (--leaf->count == 0)
    {
        ReleaseNode(kLeafNode, leaf);
        third->children[ThirdIndex(a)] = nullptr;
        m_BookKeeping -= kLeafBytes;
    }
    if (--third->count == 0)
    {
        ReleaseNode(kThirdNode, third);
        second->children[SecondIndex(a)] = nullptr;
        m_BookKeeping -= kThirdNodeBytes;
    }
    if (--second->count == 0)
    {
        ReleaseNode(kWideNode, second);
        root->children[RootIndex(a)] = nullptr;
        m_BookKeeping -= kSecondNodeBytes;
    }
    if (--root->count == 0)
    {
        ReleaseNode(kWideNode, root);
        region->root = nullptr;
        m_BookKeeping -= kRootNodeBytes;
    }
    return true;
}

// True only for the start of a block; an address inside one finds a clear bit.
bool BlockMap::Contains(const void* p) const
{
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    if ((a & 15) != 0)
        return false; // blocks start on 16-byte slots
    Region* region = FindRegion(static_cast<uint32_t>(a >> 32));
    if (region == nullptr)
        return false;
    Node128* second = static_cast<Node128*>(static_cast<Node128*>(region->root)->children[RootIndex(a)]);
    if (second == nullptr)
        return false;
    Node32* third = static_cast<Node32*>(second->children[SecondIndex(a)]);
    if (third == nullptr)
        return false;
    Leaf* leaf = static_cast<Leaf*>(third->children[ThirdIndex(a)]);
    if (leaf == nullptr)
        return false;
    return (leaf->words[WordIndex(a)] >> BitIndex(a)) & 1;
}
