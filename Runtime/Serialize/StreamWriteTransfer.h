/*
 * Serialises objects into a CachedWriter. A structure's own Transfer hands each field to this
 * class, FieldTraits passes it on for its type, and the methods below append the bytes. Sequences,
 * associative containers and typeless blocks start with a 32-bit count, which is what
 * StreamReadTransferBase reads first, so the order and width of writes here must stay in step with
 * that class.
 */
#pragma once

#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/TransferBase.h"

// Appends every field's bytes, in declaration order and native byte order.
class StreamWriteTransfer : public TransferBase
{
public:
    StreamWriteTransfer() = default;

    void SetFlagsAndTarget(int32_t flags, int32_t targetPlatform = kCurrentBuildTarget)
    {
        m_Flags = flags;
        m_TargetPlatform = targetPlatform;
    }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    CachedWriter& GetCachedWriter() { return m_Cache; }

    static constexpr bool IsWriting() { return true; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        FieldTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferScalar(T& data)
    {
        m_Cache.Write(&data, sizeof(T));
    }

    template <class C>
    void TransferSequence(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        // Stored as int32_t because the reader takes a signed 32-bit count. An empty container
        // writes these four bytes and nothing more.
        int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        if constexpr (FieldTraits<Element>::IsScalar() && IsContiguousContainer<C>::value)
        {
            // A contiguous run of scalars already has its stream form in memory, so it goes out as
            // one block: three int32_t values make 4 + 12 bytes.
            if (count > 0)
                m_Cache.Write(data.data(), sizeof(Element) * static_cast<size_t>(count));
        }
        else
        {
            for (auto& element : data)
                FieldTraits<Element>::Transfer(element, *this);
        }
    }

    template <class C>
    void TransferAssociative(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = static_cast<int32_t>(data.size());
        m_Cache.Write(count);
        for (const auto& element : data)
        {
            // The loop's element is const, as a map's key is in any case, while Transfer takes a
            // mutable reference because reading shares it. The copy bridges the two.
            Element copy(element);
            FieldTraits<Element>::Transfer(copy, *this);
        }
    }

    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        LocalPPtrIdentifier identifier;
        // Without file references the raw instance ID travels in m_FileID. Both identifier fields
        // are written either way, because the reader consumes both before it looks at the flag.
        if (UsesFileReferences())
            identifier = InstanceIDToLocalPPtrIdentifier(data.GetInstanceID());
        else
            identifier.m_FileID = data.GetInstanceID();
        m_Cache.Write(identifier.m_FileID);
        m_Cache.Write(identifier.m_PathID);
    }

    void Align() { m_Cache.Align4(); }

    void TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags = 0) { m_Cache.Write(byteCount); }
    void TransferTypelessData(int32_t byteCount, const void* source)
    {
        if (byteCount > 0)
            m_Cache.Write(source, static_cast<size_t>(byteCount));
        m_Cache.Align4();
    }

    void TransferStreamingInfo(StreamingInfo& info, const char* name)
    {
        m_Cache.Write(info.offset);
        m_Cache.Write(info.size);
        // The path is a count and its characters, so it can end anywhere. From an aligned start,
        // five characters take 4 + 5 bytes and the alignment adds 3.
        TransferSequence(info.path, kMetaHidden);
        m_Cache.Align4();
    }

    void WriteDirect(const void* source, size_t size) { m_Cache.Write(source, size); }

private:
    CachedWriter m_Cache;
    int32_t m_TargetPlatform = kCurrentBuildTarget;
};
