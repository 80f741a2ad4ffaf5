/*
 * Turns a walk over a class's fields into TypeTree nodes. BeginTransfer opens a node below the
 * current one and makes it current; EndTransfer closes it and folds its byte size and alignment
 * flag into the parent, so the calls must nest as the fields do. An array becomes a node with a
 * size child followed by one element child, the shape TypeTreeReadTransfer looks for.
 */
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, int32_t flags, MemoryLabel label)
    : m_MemoryLabel(label), m_Tree(&tree)
{
    m_Flags = flags;
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* dataAddress,
                                          uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (!m_Current.IsNull())
    {
        // Flags pass from parent to child, except the one that tells of padding inside the
        // parent's own subtree. The value is copied before AddChildNode, which may move the nodes.
        const uint32_t inherited = CurrentNode().m_MetaFlag & ~static_cast<uint32_t>(kMetaChildAligns);
        node = m_Tree->AddChildNode(m_Current);
        m_Tree->GetNode(node).m_MetaFlag = metaFlags | inherited;
    }
    else
    {
        node = m_Tree->Root();
        m_Tree->GetNode(node).m_MetaFlag = metaFlags;
    }
    m_Tree->SetType(node, typeName);
    m_Tree->SetName(node, name);
    TypeTreeNode& built = m_Tree->GetNode(node);
    built.m_ByteSize = 0;
    // A node left out of the numbering uses up no index, so the next one continues without a gap.
    if ((built.m_MetaFlag & kMetaNoIndexWhenAsked) != 0 && (m_Flags & kTransferNoIndexForFlaggedNodes) != 0)
        built.m_Index = -1;
    else
        built.m_Index = m_NextIndex++;

    // With a native base of 1000 and size 64, address 1016 records 16. Script memory gets the top
    // bit set, so its byte 8 becomes 0x80000008.
    if (dataAddress != nullptr && m_NativeBase != nullptr)
    {
        const char* address = static_cast<const char*>(dataAddress);
        // Offsets are compared as addresses so that unrelated memory never wraps into range.
        if (address >= m_NativeBase && address < m_NativeBase + m_NativeSize)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(address - m_NativeBase));
        else if (m_ScriptBase != nullptr && address >= m_ScriptBase && address < m_ScriptBase + m_ScriptSize)
            m_Tree->SetByteOffset(node, static_cast<int32_t>(static_cast<uint32_t>(address - m_ScriptBase) | 0x80000000u));
    }
    m_Current = TypeTreeIterator(m_Tree, node.GetIndex());
}

void TypeTreeBuildTransfer::EndTransfer()
{
    const TypeTreeIterator finished = m_Current;
    m_Current = finished.Parent();
    if (m_Current.IsNull())
        return;
    const TypeTreeNode& child = m_Tree->GetNode(finished);
    TypeTreeNode& parent = CurrentNode();
    // -1 is sticky: children of 4 and 8 bytes give 12, but one child of unknown size makes the
    // parent unknown too.
    if (parent.m_ByteSize == -1 || child.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += child.m_ByteSize;
    if ((child.m_MetaFlag & kMetaChildAligns) != 0)
        parent.m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress,
                                               uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    CurrentNode().m_IsArray = 1;
    BeginTransfer(CommonString(kCommonString_size), CommonString(kCommonString_int), sizeAddress, 0);
    SetByteSize(4);
    EndTransfer();
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    // Replaces the sum of the count and one element. It must precede EndTransfer, so that the
    // parent becomes variable in size as well.
    SetByteSize(-1);
    EndTransfer();
}

// Marks padding after the child closed last, so call it after that child's EndTransfer.
void TypeTreeBuildTransfer::Align()
{
    TypeTreeIterator child = m_Current.Children();
    if (child.IsNull())
        return;
    child = child.Last();
    // The padding after a string belongs to its characters, so that a string reads the
    // same wherever it sits.
    TypeTreeIterator characters = child.Children();
    if (child.GetNode().m_Type == (kCommonString_string | kCommonStringFlag) && !characters.IsNull() &&
        characters.GetNode().m_IsArray != 0)
    {
        m_Tree->GetNode(characters).m_MetaFlag |= kMetaAlignAfter;
        m_Tree->GetNode(child).m_MetaFlag |= kMetaChildAligns;
    }
    else
    {
        m_Tree->GetNode(child).m_MetaFlag |= kMetaAlignAfter;
    }
    // Makes SkipNode walk the children instead of using the summed byte size, which leaves padding
    // out.
    CurrentNode().m_MetaFlag |= kMetaChildAligns;
}

void TypeTreeBuildTransfer::TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, CommonString(kCommonString_TypelessData), &byteCount, metaFlags);
    uint8_t element = 0;
    Transfer(element, CommonString(kCommonString_data));
    EndArrayTransfer();
    Align();
}

void TypeTreeBuildTransfer::TransferStreamingInfo(StreamingInfo& info, const char* name)
{
    BeginTransfer(name, "StreamingInfo", &info, 0);
    Transfer(info.offset, "offset");
    Transfer(info.size, CommonString(kCommonString_size));
    Transfer(info.path, "path");
    Align();
    EndTransfer();
}
