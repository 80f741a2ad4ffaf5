#pragma once

#include <algorithm>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/TransferBase.h"

// What the persistent manager hands a read of one object: the resource images of the
// file being read. The transfer only keeps them for the classes that look.
struct ResourceImageGroup
{
    void* images[3] = {nullptr, nullptr, nullptr};
};

class StreamLayoutProbe;

// Reads every field's bytes in declaration order. kSwap reverses the byte order of
// every multi-byte scalar. Counts read from the stream are checked against the bytes
// that remain before anything is allocated for them.
template <class Derived, bool kSwap>
class StreamReadTransferBase : public TransferBase
{
public:
    StreamReadTransferBase() = default;

    void SetFlagsAndLabel(int32_t flags, MemoryLabel label)
    {
        m_Flags = flags;
        m_MemoryLabel = label;
    }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    CachedReader& GetCachedReader() { return m_Cache; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsSwapped() { return kSwap; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        FieldTraits<T>::Transfer(data, AsDerived());
    }

    template <class T>
    void TransferScalar(T& data)
    {
        m_Cache.Read(&data, sizeof(T));
        if constexpr (std::is_same_v<T, bool>)
            NormalizeBoolBytes(&data, 1);
        if constexpr (kSwap)
            ReverseBytes(data);
    }

    template <class C>
    void TransferSequence(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = 0;
        TransferScalar(count);
        if (!m_Cache.CheckCount(count, FieldTraits<Element>::MinimumStreamSize()))
        {
            data.clear();
            return;
        }
        if constexpr (FieldTraits<Element>::IsScalar() && IsContiguousContainer<C>::value)
        {
            data.resize(static_cast<size_t>(count));
            if (count > 0)
                m_Cache.Read(data.data(), sizeof(Element) * static_cast<size_t>(count));
            if constexpr (std::is_same_v<Element, bool>)
                NormalizeBoolBytes(data.data(), static_cast<size_t>(count));
            if constexpr (kSwap && sizeof(Element) > 1)
            {
                for (auto& element : data)
                    ReverseBytes(element);
            }
        }
        else
        {
            if constexpr (!kSwap && IsFieldListTransfer<Element>() && std::is_trivially_copyable_v<Element> &&
                          IsContiguousContainer<C>::value)
            {
                if (ReadElementsInOnePiece(data, static_cast<size_t>(count)))
                    return;
            }
            // Structures may be far larger in memory than in the stream: allocate at
            // most as many bytes as the stream has left, then grow as the elements
            // really arrive, so that a damaged count cannot allocate more than a small
            // multiple of what the stream holds.
            size_t done = 0;
            const size_t total = static_cast<size_t>(count);
            const size_t affordable = static_cast<size_t>(m_Cache.GetBytesRemaining() / sizeof(Element));
            data.resize(std::min<size_t>(total, std::max<size_t>(affordable, kFirstBatch)));
            while (done < total)
            {
                const size_t batchEnd = data.size();
                for (size_t i = done; i < batchEnd; ++i)
                    FieldTraits<Element>::Transfer(data[i], AsDerived());
                done = batchEnd;
                if (m_Cache.IsOutOfRange())
                    break;
                if (done < total)
                    data.resize(std::min<size_t>(total, done * 2));
            }
        }
    }

    template <class C>
    void TransferAssociative(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = 0;
        TransferScalar(count);
        data.clear();
        if (!m_Cache.CheckCount(count, FieldTraits<Element>::MinimumStreamSize()))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            FieldTraits<Element>::Transfer(element, AsDerived());
            data.insert(std::move(element));
            if (m_Cache.IsOutOfRange())
                break;
        }
    }

    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        LocalPPtrIdentifier identifier;
        TransferScalar(identifier.m_FileID);
        TransferScalar(identifier.m_PathID);
        if (UsesFileReferences())
            data.SetInstanceID(LocalPPtrIdentifierToInstanceID(identifier));
        else
            data.SetInstanceID(identifier.m_FileID);
    }

    void Align() { m_Cache.Align4(); }

    // A count the stream cannot hold reads as 0 (after the corruption message).
    void TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags = 0)
    {
        TransferScalar(byteCount);
        if (!m_Cache.CheckCount(byteCount, 1))
            byteCount = 0;
    }
    // Reads the bytes, or skips them for a null destination, then aligns; a count of 0
    // neither reads nor aligns.
    void TransferTypelessData(int32_t byteCount, void* destination)
    {
        if (byteCount <= 0)
            return;
        if (destination != nullptr)
            m_Cache.Read(destination, static_cast<size_t>(byteCount));
        else
            m_Cache.Skip(byteCount);
        m_Cache.Align4();
    }

    void TransferStreamingInfo(StreamingInfo& info, const char* name)
    {
        TransferScalar(info.offset);
        TransferScalar(info.size);
        TransferSequence(info.path, kMetaHidden);
        m_Cache.Align4();
    }

    void ReadDirect(void* destination, size_t size) { m_Cache.Read(destination, size); }

    const ResourceImageGroup& GetResourceImageGroup() const { return m_ResourceImages; }
    void SetResourceImageGroup(const ResourceImageGroup& group) { m_ResourceImages = group; }

private:
    static constexpr size_t kFirstBatch = 1024;
    // Below this many elements the probe of the layout costs about what it saves.
    static constexpr size_t kOnePieceMinimum = 16;

    // An array of structures whose stream layout is their memory layout is one copy
    // from the stream straight into the array, and a single hand-off to the file
    // reader for its whole blocks. Only when every byte is there: a damaged stream
    // takes the element path, which reports it and keeps what was read.
    template <class C>
    bool ReadElementsInOnePiece(C& data, size_t count);

    Derived& AsDerived() { return static_cast<Derived&>(*this); }

    MemoryLabel m_MemoryLabel = kMemBaseObject;
    CachedReader m_Cache;
    ResourceImageGroup m_ResourceImages;
};

// Runs a structure's transfer over one value without reading anything, to find out
// whether its fields follow each other in the stream exactly as in memory: every
// field a scalar at the stream offset equal to its offset in the value (Align
// counted from an element start at a multiple of 4), and the stream size of the
// value equal to its size in memory. Bool fields are noted for normalising.
class StreamLayoutProbe : public StreamReadTransferBase<StreamLayoutProbe, false>
{
public:
    static constexpr int kMaxBoolFields = 16;

    StreamLayoutProbe(const void* value, int32_t flags) : m_Value(static_cast<const char*>(value)) { m_Flags = flags; }

    template <class T>
    void TransferScalar(T& data)
    {
        const size_t offset = static_cast<size_t>(reinterpret_cast<const char*>(&data) - m_Value);
        if (offset != m_StreamSize)
            m_MatchesMemory = false;
        if constexpr (std::is_same_v<T, bool>)
        {
            if (m_BoolCount == kMaxBoolFields)
                m_MatchesMemory = false;
            else
                m_BoolOffsets[m_BoolCount++] = offset;
        }
        m_StreamSize += sizeof(T);
    }
    template <class C>
    void TransferSequence(C&, uint32_t)
    {
        m_MatchesMemory = false;
    }
    template <class C>
    void TransferAssociative(C&, uint32_t)
    {
        m_MatchesMemory = false;
    }
    template <class T>
    void TransferReference(PPtr<T>&)
    {
        m_MatchesMemory = false;
    }
    void Align()
    {
        m_StreamSize = (m_StreamSize + 3) & ~size_t(3);
        m_Aligns = true;
    }
    void TransferTypeless(int32_t&, const char*, uint32_t = 0) { m_MatchesMemory = false; }
    void TransferTypelessData(int32_t, void*) { m_MatchesMemory = false; }
    void TransferStreamingInfo(StreamingInfo&, const char*) { m_MatchesMemory = false; }
    void ReadDirect(void*, size_t) { m_MatchesMemory = false; }

    bool MatchesMemory(size_t valueSize) const { return m_MatchesMemory && m_StreamSize == valueSize; }
    bool Aligns() const { return m_Aligns; }
    int GetBoolCount() const { return m_BoolCount; }
    size_t GetBoolOffset(int i) const { return m_BoolOffsets[i]; }

private:
    const char* m_Value;
    size_t m_StreamSize = 0;
    bool m_MatchesMemory = true;
    bool m_Aligns = false;
    int m_BoolCount = 0;
    size_t m_BoolOffsets[kMaxBoolFields] = {};
};

template <class Derived, bool kSwap>
template <class C>
bool StreamReadTransferBase<Derived, kSwap>::ReadElementsInOnePiece(C& data, size_t count)
{
    using Element = typename ContainerElement<C>::Type;
    if (count < kOnePieceMinimum)
        return false;
    Element sample{};
    StreamLayoutProbe probe(&sample, GetFlags());
    FieldTraits<Element>::Transfer(sample, probe);
    if (!probe.MatchesMemory(sizeof(Element)))
        return false;
    // The probe counted its Aligns from a multiple of 4.
    if (probe.Aligns() && (m_Cache.GetPosition() & 3) != 0)
        return false;
    if (count > SIZE_MAX / sizeof(Element) || !m_Cache.CanRead(count * sizeof(Element)))
        return false;
    data.resize(count);
    m_Cache.Read(data.data(), count * sizeof(Element));
    char* bytes = reinterpret_cast<char*>(data.data());
    for (int b = 0; b < probe.GetBoolCount(); ++b)
    {
        for (size_t i = 0; i < count; ++i)
            NormalizeBoolBytes(bytes + i * sizeof(Element) + probe.GetBoolOffset(b), 1);
    }
    return true;
}

class StreamReadTransfer : public StreamReadTransferBase<StreamReadTransfer, false>
{
};

class SwappedStreamReadTransfer : public StreamReadTransferBase<SwappedStreamReadTransfer, true>
{
};
