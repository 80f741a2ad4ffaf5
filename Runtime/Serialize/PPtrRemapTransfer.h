#pragma once

#include <set>

#include "Runtime/Serialize/TransferBase.h"

// Answers a new instance ID for every reference a remap transfer meets.
class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

// Touches no bytes: hands every object reference to a functor with the meta flags that
// apply to it and, with write-back, stores the answer.
class PPtrRemapTransfer : public TransferBase
{
public:
    PPtrRemapTransfer(int32_t flags, GenerateIDFunctor* functor, bool writeBack);

    static constexpr bool IsRemapping() { return true; }

    // The new top is the given flags with those of the enclosing fields.
    void PushMetaFlags(uint32_t flags)
    {
        m_MetaFlags.push_back(static_cast<int32_t>(flags) | m_MetaFlags.back());
        m_CurrentMetaFlags = m_MetaFlags.back();
    }
    void PopMetaFlags()
    {
        m_MetaFlags.pop_back();
        m_CurrentMetaFlags = m_MetaFlags.back();
    }
    uint32_t GetCurrentMetaFlags() const { return static_cast<uint32_t>(m_CurrentMetaFlags); }
    GenerateIDFunctor* GetFunctor() const { return m_Functor; }
    bool IsWritingBack() const { return m_WriteBack; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (FieldTraits<T>::MayHoldReferences())
        {
            if (metaFlags != 0)
                PushMetaFlags(metaFlags);
            FieldTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlags();
        }
    }

    template <class T>
    void TransferScalar(T&)
    {
    }

    template <class C>
    void TransferSequence(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        if constexpr (FieldTraits<Element>::MayHoldReferences())
        {
            for (auto& element : data)
                FieldTraits<Element>::Transfer(element, *this);
        }
    }

    // Elements of ordered containers are rebuilt, since a changed key may move them.
    template <class C>
    void TransferAssociative(C& data, uint32_t metaFlags)
    {
        using Element = typename ContainerElement<C>::Type;
        if constexpr (FieldTraits<Element>::MayHoldReferences())
        {
            dynamic_array<Element> elements(kMemTempAlloc);
            elements.reserve(data.size());
            for (const auto& element : data)
                elements.push_back(Element(element));
            for (Element& element : elements)
                FieldTraits<Element>::Transfer(element, *this);
            if (m_WriteBack)
            {
                data.clear();
                for (Element& element : elements)
                    data.insert(std::move(element));
            }
        }
    }

    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        const int32_t id = m_Functor->GenerateInstanceID(data.GetInstanceID(), GetCurrentMetaFlags());
        if (m_WriteBack)
            data.SetInstanceID(id);
    }

    void TransferTypeless(int32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessData(int32_t, void*) {}
    void TransferStreamingInfo(StreamingInfo&, const char*) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<int32_t> m_MetaFlags;
    int32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};

class Object;

// Follows strong references (meta flag kMetaStrongReference) depth-first, loading persistent
// objects on the way, and collects every instance ID it reaches once.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>& collected) : m_Collected(collected) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    std::set<int32_t>& m_Collected;
};

// The object's own ID and everything reachable from it through strong references.
void CollectStrongReferences(Object& object, std::set<int32_t>& collected);
