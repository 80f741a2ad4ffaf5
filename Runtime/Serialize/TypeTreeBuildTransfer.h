/*
 * Recursion over field types that ends in a tree: Transfer opens a node, lets FieldTraits describe
 * the value through this same class, and closes the node. Scalars set a byte size, while
 * containers are described by one default element, so their contents don't influence the tree.
 * Object ranges must be set before the first field for its offset to be recorded.
 */
#pragma once

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

// Describes every field as a node of a TypeTree instead of moving bytes.
class TypeTreeBuildTransfer : public TransferBase
{
public:
    // Starts from the tree's single root, which the first BeginTransfer describes.
    TypeTreeBuildTransfer(TypeTree& tree, int32_t flags, MemoryLabel label = kMemTypeTree);

    // Where the described object lies, so that fields get their offset in it recorded.
    void SetNativeRange(const void* base, int32_t size)
    {
        // The range is half open. A null base turns off offset recording, for script memory too.
        m_NativeBase = static_cast<const char*>(base);
        m_NativeSize = size;
    }
    void SetScriptRange(const void* base, int32_t size)
    {
        m_ScriptBase = static_cast<const char*>(base);
        m_ScriptSize = size;
    }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    TypeTree& GetTypeTree() { return *m_Tree; }

    static constexpr bool IsBuildingTypeTree() { return true; }

    void BeginTransfer(const char* name, const char* typeName, const void* dataAddress, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();
    // Overrides what the children have summed up so far. Like the two setters below, it needs an
    // open node.
    void SetByteSize(int32_t size) { CurrentNode().m_ByteSize = size; }
    void SetVersion(int32_t version) { CurrentNode().m_Version = static_cast<int16_t>(version); }
    void AddMetaFlags(uint32_t flags) { CurrentNode().m_MetaFlag |= flags; }
    void Align();

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginTransfer(name, FieldTraits<T>::GetTypeName(), &data, metaFlags);
        FieldTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template <class T>
    void TransferScalar(T&)
    {
        SetByteSize(static_cast<int32_t>(sizeof(T)));
    }

    // One element describes them all.
    template <class C>
    void TransferSequence(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        // Locals give the calls something to take the address of; lying outside the described
        // object, they get no offset recorded.
        int32_t size = 0;
        BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), &size, metaFlags);
        Element element{};
        Transfer(element, CommonString(kCommonString_data));
        EndArrayTransfer();
    }
    template <class C>
    void TransferAssociative(C& data, uint32_t metaFlags)
    {
        TransferSequence(data, metaFlags);
    }

    template <class T>
    void TransferReference(PPtr<T>&)
    {
        // A reference is laid out as two hidden integers whatever T is; the PPtr itself is not
        // touched.
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kMetaHidden);
        Transfer(pathID, "m_PathID", kMetaHidden);
    }

    void TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    // The bytes have no node of their own: TransferTypeless has already described them as an
    // array.
    void TransferTypelessData(int32_t, const void*) {}
    void TransferStreamingInfo(StreamingInfo& info, const char* name);

private:
    TypeTreeNode& CurrentNode() { return m_Tree->GetNode(m_Current); }

    MemoryLabel m_MemoryLabel;
    TypeTree* m_Tree;
    // The innermost open node; null before the first BeginTransfer and again once the root is
    // closed.
    TypeTreeIterator m_Current;
    const char* m_NativeBase = nullptr;
    int32_t m_NativeSize = 0;
    const char* m_ScriptBase = nullptr;
    int32_t m_ScriptSize = 0;
    int32_t m_NextIndex = 0;
};
