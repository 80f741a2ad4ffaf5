#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialize/CommonString.h"

// One field of a serialized layout; 24 bytes in memory and in the stored blob form.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    // Name offsets: with kCommonStringFlag into the common-string table, else into the
    // tree's own string buffer.
    uint32_t m_Type;
    uint32_t m_Name;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;
};
static_assert(sizeof(TypeTreeNode) == 24, "the node is stored as it is in memory");

class TypeTree;

// (tree, node index); a null tree is the end. Every step scans the flat node array.
class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, uint32_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetIndex() const { return m_Index; }
    const TypeTreeNode& GetNode() const;
    const char* Name() const;
    const char* Type() const;
    // The recorded offset of the field in the object's memory, -1 when not recorded.
    int32_t ByteOffset() const;

    TypeTreeIterator Children() const;
    TypeTreeIterator Next() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator Last() const;

    friend bool operator==(const TypeTreeIterator& a, const TypeTreeIterator& b)
    {
        return a.m_Tree == b.m_Tree && (a.m_Tree == nullptr || a.m_Index == b.m_Index);
    }
    friend bool operator!=(const TypeTreeIterator& a, const TypeTreeIterator& b) { return !(a == b); }

private:
    const TypeTree* m_Tree = nullptr;
    uint32_t m_Index = 0;
};

// Children of `iterator` by a '.'-separated path of whole names; end when one is missing.
TypeTreeIterator FindByPath(TypeTreeIterator iterator, const char* path);

// The serialized layout of one class: nodes in depth-first pre-order, root first.
class TypeTree
{
public:
    // Largest node count and string buffer a stored tree may announce.
    static constexpr uint32_t kMaxStoredChildren = 5000;
    static constexpr int kMaxStoredDepth = 50;

    explicit TypeTree(MemoryLabel label = kMemTypeTree);

    // Back to a single root: version 1, level 0, no names, byte size -1.
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    const TypeTreeNode& GetNode(uint32_t index) const { return m_Nodes[index]; }
    TypeTreeNode& GetNode(uint32_t index) { return m_Nodes[index]; }
    TypeTreeNode& GetNode(TypeTreeIterator it) { return m_Nodes[it.GetIndex()]; }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }
    MemoryLabel GetMemoryLabel() const { return m_Nodes.get_memory_label(); }

    // The text at a name offset; "" for an offset that leads nowhere.
    const char* GetString(uint32_t offset) const;
    // Common offset when text is a common name, else the offset of an equal name
    // already in the buffer, else the text is appended.
    void InternString(uint32_t& offset, const char* text);

    // Appends a node one level below parent, after all existing nodes.
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);
    void SetType(TypeTreeIterator it, const char* type) { InternString(m_Nodes[it.GetIndex()].m_Type, type); }
    void SetName(TypeTreeIterator it, const char* name) { InternString(m_Nodes[it.GetIndex()].m_Name, name); }
    void SetByteOffset(TypeTreeIterator it, int32_t offset);

    // Stored forms. Both fail, leaving the tree unusable for reading (reset it), when the
    // data is short or inconsistent.
    // Blob: int32 node count, int32 string-buffer size, the nodes, the buffer.
    bool ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap);
    void WriteBlob(dynamic_array<uint8_t>& out) const;
    // Recursive: type and name as zero-terminated text, then the node's numbers and its
    // child count, then each child the same way.
    bool ReadNodeRecursive(TypeTreeIterator node, const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion,
                           bool swap);
    // The recursive form as written for format versions above 3.
    void WriteNodeRecursive(TypeTreeIterator node, dynamic_array<uint8_t>& out) const;

private:
    bool ReadNodeRecursiveAtDepth(uint32_t node, const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion,
                                  bool swap, int depth);
    bool ValidateStoredNodes() const;

    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};

// Same layout: byte size, version, names, type names and the padding flag of every
// node, children pairwise in order. Indices, array flags and other flags don't count.
bool TypeTreesEqual(const TypeTree& a, const TypeTree& b);
bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b);
