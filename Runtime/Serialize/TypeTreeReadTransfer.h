#pragma once

#include <algorithm>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeReadTransfer;

// Reads a stored value of another type into the expected one, at the current field.
typedef bool (*ConversionFunction)(void* data, TypeTreeReadTransfer& transfer);

// Runs a class's ordinary Transfer against the stored layout of an older version of
// that class: every field is looked up by name among the stored children of the
// current stored node, read from where the stored layout puts it, and converted when
// its stored type differs. Fields that are not stored keep their values.
class TypeTreeReadTransfer : public TransferBase
{
public:
    enum BeginResult : int32_t
    {
        kNotFound = 0,
        kFound = 1,
        // Same type, fixed size without padding: positions can be computed directly.
        kFoundFixedSize = 2,
        kFoundOtherType = -1,
    };

    TypeTreeReadTransfer();

    // Binds the stored root and the object's bytes; the caller runs InitRead on the
    // returned cursor with the same range, then the object's read, then End.
    CachedReader& Init(TypeTreeIterator storedRoot, uint64_t basePosition, uint64_t size, int32_t flags,
                       MemoryLabel label);
    CachedReader& GetCachedReader() { return m_Cache; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    void SetRenamedFieldRegistry(const RenamedFieldRegistry* registry) { m_LocalRenames = registry; }
    bool DidReadLastField() const { return m_DidRead; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsReadingWithTypeTree() { return true; }
    bool IsSwapped() const { return (m_Flags & kTransferSwapByteOrder) != 0; }

    int32_t BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreTypeName);
    void EndTransfer();
    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int32_t version);
    void SetCurrentTypeName(const char* typeName);
    bool IsStoredVersionCurrent() const;
    bool IsStoredVersion(int32_t version) const;
    bool IsStoredVersionAtMost(int32_t version) const;
    // The stored node of the current field (null iterator at no field).
    TypeTreeIterator GetCurrentStoredNode() const;

    // Padding is part of the stored layout.
    void Align() {}

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        ConversionFunction conversion = nullptr;
        const int32_t result =
            BeginTransfer(name, FieldTraits<T>::GetTypeName(), &conversion, !FieldTraits<T>::IsScalar());
        if (result == kNotFound)
            return;
        if (result > 0)
            FieldTraits<T>::Transfer(data, *this);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndTransfer();
    }

    template <class T>
    void TransferScalar(T& data)
    {
        ReadStored(&data, sizeof(T));
        if constexpr (std::is_same_v<T, bool>)
            NormalizeBoolBytes(&data, 1);
    }

    template <class C>
    void TransferSequence(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = static_cast<int32_t>(data.size());
        if (!BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), count))
            return;
        data.resize(static_cast<size_t>(count));
        if (count > 0)
        {
            int64_t elementSize = 0;
            const int32_t probe = ProbeArrayElement(FieldTraits<Element>::GetTypeName(),
                                                    !FieldTraits<Element>::IsScalar(), elementSize);
            if (probe == kFoundFixedSize)
            {
                if constexpr (FieldTraits<Element>::IsScalar() && IsContiguousContainer<C>::value)
                {
                    if (elementSize == static_cast<int64_t>(sizeof(Element)))
                    {
                        ReadStoredArray(data.data(), sizeof(Element), static_cast<size_t>(count));
                        if constexpr (std::is_same_v<Element, bool>)
                            NormalizeBoolBytes(data.data(), static_cast<size_t>(count));
                        EndTransfer();
                        EndArrayTransfer();
                        return;
                    }
                }
                size_t index = 0;
                for (auto& element : data)
                {
                    MoveToFixedElement(index++, elementSize);
                    FieldTraits<Element>::Transfer(element, *this);
                }
                EndTransfer();
            }
            else if (probe != kNotFound)
            {
                for (auto& element : data)
                    Transfer(element, CommonString(kCommonString_data));
            }
        }
        EndArrayTransfer();
    }

    template <class C>
    void TransferAssociative(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = static_cast<int32_t>(data.size());
        if (!BeginArrayTransfer(CommonString(kCommonString_Array), CommonString(kCommonString_Array), count))
            return;
        dynamic_array<Element> elements(kMemTempAlloc);
        elements.resize(static_cast<size_t>(count));
        if (count > 0)
        {
            int64_t elementSize = 0;
            const int32_t probe = ProbeArrayElement(FieldTraits<Element>::GetTypeName(),
                                                    !FieldTraits<Element>::IsScalar(), elementSize);
            if (probe == kFoundFixedSize)
            {
                for (size_t i = 0; i < elements.size(); ++i)
                {
                    MoveToFixedElement(i, elementSize);
                    FieldTraits<Element>::Transfer(elements[i], *this);
                }
                EndTransfer();
            }
            else if (probe != kNotFound)
            {
                for (Element& element : elements)
                    Transfer(element, CommonString(kCommonString_data));
            }
        }
        data.clear();
        for (Element& element : elements)
            data.insert(std::move(element));
        EndArrayTransfer();
    }

    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        LocalPPtrIdentifier identifier;
        Transfer(identifier.m_FileID, "m_FileID");
        Transfer(identifier.m_PathID, "m_PathID");
        if (UsesFileReferences())
            data.SetInstanceID(LocalPPtrIdentifierToInstanceID(identifier));
        else
            data.SetInstanceID(identifier.m_FileID);
    }

    void TransferTypeless(int32_t& byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(int32_t byteCount, void* destination);
    void TransferStreamingInfo(StreamingInfo& info, const char* name);

    // For conversions: the stored bytes of the current field, byte-reversed for a
    // swapped stream.
    void ReadStored(void* destination, size_t size);

    // Element by element reads of the array begun with BeginArrayTransfer, for readers
    // that stage elements of their own types. ProbeArrayElement begins the first stored
    // element; on kFoundFixedSize it stays begun and every element is placed with
    // MoveToFixedElement (then EndTransfer once), or read in one piece with
    // ReadStoredArray; on any other result nothing is left begun and each element is
    // looked up as "data".
    int32_t ProbeArrayElement(const char* typeName, bool ignoreTypeName, int64_t& elementSize);
    void MoveToFixedElement(size_t index, int64_t elementSize);
    void ReadStoredArray(void* destination, size_t elementSize, size_t count);

private:
    struct FieldEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        int64_t position;
        int32_t version;
        int64_t nextChildPosition;
        TypeTreeIterator nextChild;
    };
    struct ArrayEntry
    {
        int32_t index;
        int64_t cachedPosition;
        int32_t cachedIndex;
        // Where element 0 starts, and the field-stack slot of the array node itself.
        int64_t firstPosition;
        size_t fieldDepth;
    };

    // Where the stored node starting at position ends (padding included); the object's
    // end when the stored data runs past it.
    int64_t SkipNode(TypeTreeIterator node, int64_t position, int depth = 0);
    // Reports the read as out of range (once) and answers the object's end.
    int64_t EndOutOfRange(int64_t position);
    bool IsFixedSize(const TypeTreeNode& node) const
    {
        return node.m_ByteSize != -1 && (node.m_MetaFlag & (kMetaAlignAfter | kMetaChildAligns)) == 0;
    }
    int32_t ReadStoredCount(int64_t position);
    // The fewest stored bytes one value of the node can take.
    int64_t MinimumStoredSize(TypeTreeIterator node, int depth = 0) const;
    // What each element of an array counts against the bytes left: at least 1.
    int64_t MinimumElementSize(TypeTreeIterator element) const;
    bool IsRenamed(const char* parentType, const char* name, const char* storedName) const;
    void PushField(TypeTreeIterator node, int64_t position, const char* typeName);
    int64_t ObjectEnd() const { return static_cast<int64_t>(m_BasePosition + m_Size); }

    MemoryLabel m_MemoryLabel = kMemBaseObject;
    CachedReader m_Cache;
    uint64_t m_BasePosition = 0;
    uint64_t m_Size = 0;
    TypeTreeIterator m_OldBaseType;
    FieldEntry* m_CurrentField = nullptr;
    ArrayEntry* m_CurrentArray = nullptr;
    dynamic_array<FieldEntry> m_FieldStack;
    dynamic_array<ArrayEntry> m_ArrayStack;
    bool m_DidRead = false;
    const RenamedFieldRegistry* m_LocalRenames = nullptr;
    int64_t m_TypelessDataPosition = -1;
};

// The table of conversions between stored and expected basic types.
void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction function);
ConversionFunction FindConversionFunction(const char* storedType, const char* expectedType);
// Fills the table with the engine's conversions between basic types (the persistent
// manager does this when it is made).
void RegisterBasicTypeConversions();
void ClearConversionFunctions();
