#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/TransferFlags.h"

// How a value of type T is transferred. Every transfer kind calls
//     FieldTraits<T>::Transfer(value, transfer)
// which ends in one of the kind's primitives: TransferScalar (scalars),
// TransferSequence (resizable sequences and strings), TransferAssociative (maps
// and sets), TransferReference (object references), or the value's own Transfer.
//
// A structure becomes transferable with a static GetTypeName() and a Transfer
// template member:
//     struct Keyframe
//     {
//         static const char* GetTypeName() { return "Keyframe"; }
//         template <class TransferFunction> void Transfer(TransferFunction& transfer);
//     };
template <class T, class Enable = void>
struct FieldTraits
{
    static const char* GetTypeName()
    {
        if constexpr (requires { T::GetTypeName(); })
            return T::GetTypeName();
        else
            return T::GetClassNameStatic();
    }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences()
    {
        if constexpr (requires { T::kMayHoldReferences; })
            return T::kMayHoldReferences;
        else
            return true;
    }
    // The fewest stream bytes one value can take; bounds element counts read from a
    // stream. A structure of no fields at all can declare kMinimumStreamSize = 0.
    static constexpr uint64_t MinimumStreamSize()
    {
        if constexpr (requires { T::kMinimumStreamSize; })
            return T::kMinimumStreamSize;
        else
            return 1;
    }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Whether a structure's transfer is only the list of its fields, with nothing computed
// around them (no check or derived value after a read). An array of such a structure
// may be read in one piece when its stream layout turns out to be its memory layout
// (StreamReadTransfer checks that once per array). Structures say so with
//     static constexpr bool kTransferIsFieldList = true;
// and traits with a static IsFieldList().
template <class T>
constexpr bool IsFieldListTransfer()
{
    if constexpr (requires { FieldTraits<T>::IsFieldList(); })
        return FieldTraits<T>::IsFieldList();
    else if constexpr (requires { T::kTransferIsFieldList; })
        return T::kTransferIsFieldList;
    else
        return false;
}

#define TALVO_SCALAR_FIELD_TRAITS(TYPE, NAME)                                                                       \
    template <>                                                                                                        \
    struct FieldTraits<TYPE>                                                                                       \
    {                                                                                                                  \
        static const char* GetTypeName() { return CommonString(NAME); }                                              \
        static constexpr bool IsScalar() { return true; }                                                           \
        static constexpr bool MayHoldReferences() { return false; }                                                     \
        static constexpr uint64_t MinimumStreamSize() { return sizeof(TYPE); }                                         \
        template <class TransferFunction>                                                                              \
        static void Transfer(TYPE& data, TransferFunction& transfer)                                                   \
        {                                                                                                              \
            transfer.TransferScalar(data);                                                                          \
        }                                                                                                              \
    };

static_assert(sizeof(bool) == 1, "bool travels as one byte");
TALVO_SCALAR_FIELD_TRAITS(bool, kCommonString_bool)
TALVO_SCALAR_FIELD_TRAITS(char, kCommonString_char)
TALVO_SCALAR_FIELD_TRAITS(unsigned char, kCommonString_UInt8)
TALVO_SCALAR_FIELD_TRAITS(signed char, kCommonString_SInt8)
TALVO_SCALAR_FIELD_TRAITS(unsigned short, kCommonString_UInt16)
TALVO_SCALAR_FIELD_TRAITS(short, kCommonString_SInt16)
TALVO_SCALAR_FIELD_TRAITS(int, kCommonString_int)
TALVO_SCALAR_FIELD_TRAITS(unsigned int, kCommonString_unsigned_int)
TALVO_SCALAR_FIELD_TRAITS(long, kCommonString_SInt64)
TALVO_SCALAR_FIELD_TRAITS(unsigned long, kCommonString_UInt64)
TALVO_SCALAR_FIELD_TRAITS(long long, kCommonString_SInt64)
TALVO_SCALAR_FIELD_TRAITS(unsigned long long, kCommonString_UInt64)
TALVO_SCALAR_FIELD_TRAITS(float, kCommonString_float)
TALVO_SCALAR_FIELD_TRAITS(double, kCommonString_double)
#undef TALVO_SCALAR_FIELD_TRAITS
static_assert(sizeof(long) == 8, "SInt64 is long on the targets we build for");

// Containers -----------------------------------------------------------------------------

// Sequences whose elements sit back to back in memory: scalars among them are read and
// written in one piece.
template <class C>
struct IsContiguousContainer : std::false_type
{
};
template <class T>
struct IsContiguousContainer<dynamic_array<T>> : std::true_type
{
};
template <class T, class A>
struct IsContiguousContainer<std::vector<T, A>> : std::bool_constant<!std::is_same_v<T, bool>>
{
};
template <MemoryLabel kLabel>
struct IsContiguousContainer<BasicString<kLabel>> : std::true_type
{
};

// The element type a container is rebuilt from (a map's pairs without the const key).
template <class C>
struct ContainerElement
{
    using Type = std::remove_const_t<typename C::value_type>;
};
template <class K, class V, class Cmp, class A>
struct ContainerElement<std::map<K, V, Cmp, A>>
{
    using Type = std::pair<K, V>;
};

template <class C, const char* (*kTypeName)(), uint32_t kArrayMetaFlags = 0>
struct SequenceFieldTraits
{
    using Element = typename ContainerElement<C>::Type;
    static const char* GetTypeName() { return kTypeName(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return FieldTraits<Element>::MayHoldReferences(); }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(C& data, TransferFunction& transfer)
    {
        transfer.TransferSequence(data, kArrayMetaFlags);
    }
};

template <class C, const char* (*kTypeName)()>
struct AssociativeFieldTraits
{
    using Element = typename ContainerElement<C>::Type;
    static const char* GetTypeName() { return kTypeName(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return FieldTraits<Element>::MayHoldReferences(); }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(C& data, TransferFunction& transfer)
    {
        transfer.TransferAssociative(data, 0);
    }
};

namespace serialize_detail
{
inline const char* VectorName() { return CommonString(kCommonString_vector); }
inline const char* StringName() { return CommonString(kCommonString_string); }
inline const char* MapName() { return CommonString(kCommonString_map); }
inline const char* SetName() { return CommonString(kCommonString_set); }
} // namespace serialize_detail

template <class T>
struct FieldTraits<dynamic_array<T>> : SequenceFieldTraits<dynamic_array<T>, &serialize_detail::VectorName>
{
};
template <class T, class A>
struct FieldTraits<std::vector<T, A>> : SequenceFieldTraits<std::vector<T, A>, &serialize_detail::VectorName>
{
};
// The character array of a string is hidden in editors.
template <MemoryLabel kLabel>
struct FieldTraits<BasicString<kLabel>>
    : SequenceFieldTraits<BasicString<kLabel>, &serialize_detail::StringName, kMetaHidden>
{
};
template <class K, class V, class Cmp, class A>
struct FieldTraits<std::map<K, V, Cmp, A>> : AssociativeFieldTraits<std::map<K, V, Cmp, A>, &serialize_detail::MapName>
{
};
template <class T, class Cmp, class A>
struct FieldTraits<std::set<T, Cmp, A>> : AssociativeFieldTraits<std::set<T, Cmp, A>, &serialize_detail::SetName>
{
};

template <class A, class B>
struct FieldTraits<std::pair<A, B>>
{
    static const char* GetTypeName() { return CommonString(kCommonString_pair); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences()
    {
        return FieldTraits<A>::MayHoldReferences() || FieldTraits<B>::MayHoldReferences();
    }
    static constexpr uint64_t MinimumStreamSize()
    {
        return FieldTraits<A>::MinimumStreamSize() + FieldTraits<B>::MinimumStreamSize();
    }
    template <class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, CommonString(kCommonString_first));
        transfer.Transfer(data.second, CommonString(kCommonString_second));
    }
};

// Object references ------------------------------------------------------------------

// "PPtr<" + class name + ">", made once per referenced class.
template <class T>
const char* ReferenceTypeName()
{
    struct Name
    {
        char text[128];
        Name() { std::snprintf(text, sizeof(text), "PPtr<%s>", T::GetClassNameStatic()); }
    };
    static const Name name;
    return name.text;
}

template <class T>
struct FieldTraits<PPtr<T>>
{
    static const char* GetTypeName() { return ReferenceTypeName<T>(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 12; }
    template <class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data);
    }
};

// A direct pointer to an engine object travels like a PPtr. Reads resolve the read ID
// to the object (through the persistent manager's locked lookup on the loading thread);
// a remap with write-back stores the object of the answered ID.
template <class T>
struct FieldTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>>
{
    static const char* GetTypeName() { return ReferenceTypeName<T>(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return true; }
    static constexpr uint64_t MinimumStreamSize() { return 12; }
    template <class TransferFunction>
    static void Transfer(T*& data, TransferFunction& transfer)
    {
        PPtr<T> reference(data);
        transfer.TransferReference(reference);
        bool store = TransferFunction::IsReading();
        if constexpr (TransferFunction::IsRemapping())
            store = transfer.IsWritingBack();
        if (store)
        {
            const bool loadingThread = (transfer.GetFlags() & kTransferOnLoadingThread) != 0;
            data = ObjectCast<T>(ResolveInstanceIDForRead(reference.GetInstanceID(), loadingThread));
        }
    }
};

// The 16 bytes of a hash travel in memory order and are never byte-swapped.
template <>
struct FieldTraits<Hash128>
{
    static const char* GetTypeName() { return "Hash128"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 16; }
    template <class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t* bytes = data.Bytes();
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};

// Raw bytes kept outside the object (a resource file).
struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EngineString path;
};
