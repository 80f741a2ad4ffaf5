/*
 * Keeps a type tree as one flat array of nodes in depth-first order, where the level alone tells a
 * node's place: its first child comes right after it, one level deeper, and its subtree ends at
 * the next node of the same or a lower level. Iterators hold a tree and an index and find
 * relatives by scanning levels. Names are offsets, into the common block when the flag bit is set
 * and otherwise into the tree's own string buffer. Trees are stored as a blob, validated once
 * read, or recursively, checked node by node.
 */
#include "Runtime/Serialize/TypeTree.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferBase.h"

namespace
{
// Name offsets of 0 read as empty only while the string buffer is empty. After that they lead to
// its first text, so a new node needs both its type and its name set.
TypeTreeNode MakeNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_IsArray = 0;
    node.m_Type = 0;
    node.m_Name = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

const char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

template <class T>
bool ReadValue(const uint8_t*& cursor, const uint8_t* end, bool swap, T& value)
{
    // Needs cursor <= end, since a negative distance would turn into a huge size. On failure
    // neither the cursor nor the value changes.
    if (static_cast<size_t>(end - cursor) < sizeof(T))
        return false;
    std::memcpy(&value, cursor, sizeof(T));
    cursor += sizeof(T);
    if (swap)
        ReverseBytes(value);
    return true;
}

template <class T>
void AppendValue(dynamic_array<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize_uninitialized(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

void AppendText(dynamic_array<uint8_t>& out, const char* text)
{
    // The terminator is stored too, because the reader finds the end of a name by it.
    const size_t length = std::strlen(text) + 1;
    const size_t at = out.size();
    out.resize_uninitialized(at + length);
    std::memcpy(out.data() + at, text, length);
}
} // namespace

// Iterator ----------------------------------------------------------------------------------

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->GetNode(m_Index);
}

const char* TypeTreeIterator::Name() const
{
    return m_Tree->GetString(GetNode().m_Name);
}

const char* TypeTreeIterator::Type() const
{
    return m_Tree->GetString(GetNode().m_Type);
}

int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    // The offset array may be shorter than the node array, as SetByteOffset grows it only as far
    // as needed. -1 means that no offset was set.
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::Children() const
{
    const uint32_t next = m_Index + 1;
    if (next < m_Tree->GetNodeCount() && m_Tree->GetNode(next).m_Level == GetNode().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

// Skips the node's own subtree and gives up at the first shallower node, where the parent's
// subtree ends. With levels 0 1 2 2 1, Next() from node 1 passes nodes 2 and 3 and gives node 4.
TypeTreeIterator TypeTreeIterator::Next() const
{
    const uint8_t level = GetNode().m_Level;
    const size_t count = m_Tree->GetNodeCount();
    for (size_t i = m_Index + 1; i < count; ++i)
    {
        const uint8_t other = m_Tree->GetNode(static_cast<uint32_t>(i)).m_Level;
        if (other == level)
            return TypeTreeIterator(m_Tree, static_cast<uint32_t>(i));
        if (other < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const uint8_t level = GetNode().m_Level;
    if (level == 0)
        return TypeTreeIterator();
    for (uint32_t i = m_Index; i-- > 0;)
    {
        // Going backwards, the first node one level up is the parent, since levels rise by at most
        // one from node to node.
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Last() const
{
    TypeTreeIterator it = *this;
    for (TypeTreeIterator next = it.Next(); !next.IsNull(); next = next.Next())
        it = next;
    return it;
}

// The path holds child names joined by dots and starts below the given node; an empty path gives
// that node back. Of siblings with the same name only the first is followed, and a part without a
// match gives a null iterator.
TypeTreeIterator FindByPath(TypeTreeIterator iterator, const char* path)
{
    while (!iterator.IsNull() && *path != 0)
    {
        const char* dot = std::strchr(path, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
        TypeTreeIterator child = iterator.Children();
        while (!child.IsNull())
        {
            const char* name = child.Name();
            // strncmp alone would accept "m_PathID" for "m_Path"; the character after the compared
            // part, here 'I', shows that the name goes on.
            if (std::strncmp(name, path, length) == 0 && name[length] == 0)
                break;
            child = child.Next();
        }
        iterator = child;
        path = dot != nullptr ? dot + 1 : path + length;
    }
    return iterator;
}

// Tree ------------------------------------------------------------------------------------

TypeTree::TypeTree(MemoryLabel label) : m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label)
{
    m_Nodes.push_back(MakeNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_Nodes.push_back(MakeNode(0));
}

// Offsets out of range read as the empty string. The result may point into the string buffer,
// which a later InternString can move.
const char* TypeTree::GetString(uint32_t offset) const
{
    if ((offset & kCommonStringFlag) != 0)
    {
        const uint32_t common = offset & ~kCommonStringFlag;
        return common < kCommonStringTableSize ? GetCommonStringTable() + common : CommonString(kCommonString_Empty);
    }
    if (offset < m_StringBuffer.size())
        return m_StringBuffer.data() + offset;
    return CommonString(kCommonString_Empty);
}

void TypeTree::InternString(uint32_t& offset, const char* text)
{
    if (const char* common = FindCommonString(text))
    {
        offset = static_cast<uint32_t>(common - GetCommonStringTable()) | kCommonStringFlag;
        return;
    }
    const size_t size = m_StringBuffer.size();
    // Steps from one zero-terminated text to the next, so only whole entries match: "Custom" isn't
    // found inside "m_Custom".
    for (size_t at = 0; at < size;)
    {
        const char* existing = m_StringBuffer.data() + at;
        const size_t length = strnlen(existing, size - at);
        if (std::strcmp(existing, text) == 0)
        {
            offset = static_cast<uint32_t>(at);
            return;
        }
        at += length + 1;
    }
    const size_t length = std::strlen(text) + 1;
    m_StringBuffer.resize(size + length);
    std::memcpy(m_StringBuffer.data() + size, text, length);
    offset = static_cast<uint32_t>(size);
}

// The node goes to the end of the array, so the last node must be the parent or lie in its
// subtree. Otherwise the levels would make the new node a child of a later sibling of the parent.
// Growing may also move the nodes, which ends references to them.
TypeTreeIterator TypeTree::AddChildNode(TypeTreeIterator parent)
{
    const uint8_t level = static_cast<uint8_t>(m_Nodes[parent.GetIndex()].m_Level + 1);
    m_Nodes.push_back(MakeNode(level));
    return TypeTreeIterator(this, static_cast<uint32_t>(m_Nodes.size() - 1));
}

void TypeTree::SetByteOffset(TypeTreeIterator it, int32_t offset)
{
    // Nodes skipped over get -1: setting index 3 in an empty array gives -1, -1, -1 and the
    // offset.
    if (m_ByteOffsets.size() < it.GetIndex() + 1u)
        m_ByteOffsets.resize(it.GetIndex() + 1u, -1);
    m_ByteOffsets[it.GetIndex()] = offset;
}

// Stored forms --------------------------------------------------------------------------

bool TypeTree::ValidateStoredNodes() const
{
    // Names must lead to zero-terminated text inside the buffer or the common block.
    if (!m_StringBuffer.empty() && m_StringBuffer.back() != 0)
        return false;
    // The final terminator checked above is enough for each offset inside the buffer to lead to
    // ended text, even one into the middle of a name. With an empty buffer only common names pass.
    // Levels 0 1 2 1 are accepted; 0 1 3 is refused, as 3 is more than 1 + 1.
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        const TypeTreeNode& node = m_Nodes[i];
        for (uint32_t offset : {node.m_Type, node.m_Name})
        {
            if ((offset & kCommonStringFlag) != 0 ? (offset & ~kCommonStringFlag) >= kCommonStringTableSize
                                                  : offset >= m_StringBuffer.size())
                return false;
        }
        // One root, and every other node at most one level below the one before it, so
        // that parent and child walks stay inside the tree.
        if (i == 0 ? node.m_Level != 0 : (node.m_Level == 0 || node.m_Level > m_Nodes[i - 1].m_Level + 1))
            return false;
    }
    return true;
}

bool TypeTree::ReadBlob(const uint8_t*& cursor, const uint8_t* end, bool swap)
{
    // Reading goes through a copy, so the caller's cursor moves only on success.
    const uint8_t* p = cursor;
    int32_t nodeCount = 0;
    int32_t bufferSize = 0;
    if (!ReadValue(p, end, swap, nodeCount) || !ReadValue(p, end, swap, bufferSize))
        return false;
    if (nodeCount <= 0 || bufferSize < 0)
        return false;
    // In 64 bits the sum can't wrap: 0x0AAAAAAB nodes need 2^32 + 8 bytes, not 8. Checking before
    // the resize keeps a false count from causing a huge allocation. 24 has to equal
    // sizeof(TypeTreeNode), which the copy below uses.
    const uint64_t needed = uint64_t(24) * static_cast<uint64_t>(nodeCount) + static_cast<uint64_t>(bufferSize);
    if (static_cast<uint64_t>(end - p) < needed)
        return false;

    m_Nodes.resize_uninitialized(static_cast<size_t>(nodeCount));
    std::memcpy(m_Nodes.data(), p, sizeof(TypeTreeNode) * static_cast<size_t>(nodeCount));
    p += sizeof(TypeTreeNode) * static_cast<size_t>(nodeCount);
    if (swap)
    {
        for (TypeTreeNode& node : m_Nodes)
        {
            // m_Level and m_IsArray are single bytes and have no order to reverse.
            ReverseBytes(node.m_Version);
            ReverseBytes(node.m_Type);
            ReverseBytes(node.m_Name);
            ReverseBytes(node.m_ByteSize);
            ReverseBytes(node.m_Index);
            ReverseBytes(node.m_MetaFlag);
        }
    }
    m_StringBuffer.resize_uninitialized(static_cast<size_t>(bufferSize));
    if (bufferSize > 0)
        std::memcpy(m_StringBuffer.data(), p, static_cast<size_t>(bufferSize));
    p += bufferSize;
    m_ByteOffsets.clear();
    // Earlier failures leave the tree as it was. Here its contents are already overwritten, so it
    // goes back to a lone root.
    if (!ValidateStoredNodes())
    {
        ErrorString(kHeaderInvalid);
        Reset();
        return false;
    }
    cursor = p;
    return true;
}

// Appends to what out already holds, in the machine's byte order. A reader with the other order
// has to pass swap. Byte offsets aren't stored.
void TypeTree::WriteBlob(dynamic_array<uint8_t>& out) const
{
    AppendValue(out, static_cast<int32_t>(m_Nodes.size()));
    AppendValue(out, static_cast<int32_t>(m_StringBuffer.size()));
    const size_t at = out.size();
    out.resize_uninitialized(at + sizeof(TypeTreeNode) * m_Nodes.size() + m_StringBuffer.size());
    std::memcpy(out.data() + at, m_Nodes.data(), sizeof(TypeTreeNode) * m_Nodes.size());
    if (!m_StringBuffer.empty())
        std::memcpy(out.data() + at + sizeof(TypeTreeNode) * m_Nodes.size(), m_StringBuffer.data(), m_StringBuffer.size());
}

bool TypeTree::ReadNodeRecursive(TypeTreeIterator node, const uint8_t*& cursor, const uint8_t* end,
                                 int32_t formatVersion, bool swap)
{
    // Starting from the node's own level makes the depth limit count from the root of the tree.
    // Unlike in ReadBlob, a failure can leave the cursor moved and the nodes read so far in place.
    return ReadNodeRecursiveAtDepth(node.GetIndex(), cursor, end, formatVersion, swap, m_Nodes[node.GetIndex()].m_Level);
}

bool TypeTree::ReadNodeRecursiveAtDepth(uint32_t nodeIndex, const uint8_t*& cursor, const uint8_t* end,
                                        int32_t formatVersion, bool swap, int depth)
{
    // Bounds the recursion, whose depth is otherwise decided by the stream.
    if (depth >= kMaxStoredDepth)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    const char* names[2];
    for (const char*& name : names)
    {
        const void* terminator = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
        if (terminator == nullptr)
            return false;
        name = reinterpret_cast<const char*>(cursor);
        cursor = static_cast<const uint8_t*>(terminator) + 1;
    }
    const char* type = names[0];
    if (std::strcmp(type, "SInt32") == 0)
        type = CommonString(kCommonString_int);
    else if (std::strcmp(type, "UInt32") == 0)
        type = CommonString(kCommonString_unsigned_int);
    // Interning changes only the string buffer, so the reference into m_Nodes holds during the
    // call.
    InternString(m_Nodes[nodeIndex].m_Type, type);
    InternString(m_Nodes[nodeIndex].m_Name, names[1]);

    // These values stay for fields a format lacks: format 3 has neither index nor flags. Format 2
    // has one more word before the index, which is read and dropped.
    int32_t byteSize = 0, index = -1, isArray = 0, version = 1, metaFlags = 0, ignored = 0;
    bool ok = ReadValue(cursor, end, swap, byteSize);
    if (formatVersion == 3)
        ok = ok && ReadValue(cursor, end, swap, isArray) && ReadValue(cursor, end, swap, version);
    else
    {
        if (formatVersion == 2)
            ok = ok && ReadValue(cursor, end, swap, ignored);
        ok = ok && ReadValue(cursor, end, swap, index) && ReadValue(cursor, end, swap, isArray) &&
             ReadValue(cursor, end, swap, version) && ReadValue(cursor, end, swap, metaFlags);
    }
    uint32_t childCount = 0;
    ok = ok && ReadValue(cursor, end, swap, childCount);
    if (!ok)
        return false;
    // Used only before the loop, because AddChildNode may move m_Nodes. The recursion passes
    // indices for the same reason.
    TypeTreeNode& node = m_Nodes[nodeIndex];
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    // Stored as 4 bytes and cut to the field: an array word of 0x100 becomes 0, and a version word
    // of 0x10002 becomes 2.
    node.m_IsArray = static_cast<uint8_t>(isArray);
    node.m_Version = static_cast<int16_t>(version);
    node.m_MetaFlag = static_cast<uint32_t>(metaFlags);
    // The count is unsigned, so a stored -1 is refused as too large.
    if (childCount > kMaxStoredChildren)
    {
        ErrorString(kHeaderInvalid);
        return false;
    }
    // Each child reads its whole subtree before the next is added, which keeps the depth-first
    // order AddChildNode relies on.
    for (uint32_t i = 0; i < childCount; ++i)
    {
        const uint32_t child = AddChildNode(TypeTreeIterator(this, nodeIndex)).GetIndex();
        if (!ReadNodeRecursiveAtDepth(child, cursor, end, formatVersion, swap, depth + 1))
            return false;
    }
    return true;
}

void TypeTree::WriteNodeRecursive(TypeTreeIterator it, dynamic_array<uint8_t>& out) const
{
    const TypeTreeNode& node = it.GetNode();
    AppendText(out, it.Type());
    AppendText(out, it.Name());
    AppendValue(out, node.m_ByteSize);
    AppendValue(out, node.m_Index);
    AppendValue(out, static_cast<int32_t>(node.m_IsArray));
    AppendValue(out, static_cast<int32_t>(node.m_Version));
    AppendValue(out, node.m_MetaFlag);
    int32_t childCount = 0;
    // The count comes before the children in the stream, so siblings are walked once to count and
    // again to write. The field order is the one read for formats other than 2 and 3.
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        ++childCount;
    AppendValue(out, childCount);
    for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
        WriteNodeRecursive(child, out);
}

// Comparison ------------------------------------------------------------------------------

bool TypeTreesEqual(TypeTreeIterator a, TypeTreeIterator b)
{
    // Names are compared as text, because the same name can sit at different offsets in two trees.
    // Index, array flag and flags other than kMetaAlignAfter may differ.
    const TypeTreeNode& na = a.GetNode();
    const TypeTreeNode& nb = b.GetNode();
    if (na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
        (na.m_MetaFlag & kMetaAlignAfter) != (nb.m_MetaFlag & kMetaAlignAfter) || std::strcmp(a.Name(), b.Name()) != 0 ||
        std::strcmp(a.Type(), b.Type()) != 0)
        return false;
    TypeTreeIterator ca = a.Children();
    TypeTreeIterator cb = b.Children();
    while (!ca.IsNull() && !cb.IsNull())
    {
        if (!TypeTreesEqual(ca, cb))
            return false;
        ca = ca.Next();
        cb = cb.Next();
    }
    // Both sides have to run out together; a child left over on one of them makes the trees
    // unequal.
    return ca.IsNull() && cb.IsNull();
}

bool TypeTreesEqual(const TypeTree& a, const TypeTree& b)
{
    return TypeTreesEqual(a.Root(), b.Root());
}
