#pragma once

// The staging of array and list elements: the elements a ScriptArrayView names are
// copied out of the managed array into a vector of native values (temporary memory,
// freed by the element function that made it), transferred as one vector and, for the
// reading kinds, copied back.

#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

template <class T>
using StagingVector = std::vector<T, StlAllocator<T, kMemTempAlloc>>;

// A math value type staged as its raw words (layouts are byte-identical on both sides).
template <int kWords>
struct ScriptStagedWords
{
    uint32_t words[kWords];
};

// A staged engine reference: the instance ID and two reserved words.
struct ScriptStagedReference
{
    int32_t instanceID = 0;
    void* reserved[2] = {nullptr, nullptr};
};

// Staging element of each value kind, and its size in the managed array.
template <ScriptCommandKind kKind>
struct ScriptStagingTraits;

#define TALVO_SCRIPT_STAGING(KIND, TYPE, MANAGED_SIZE)                                                                 \
    template <>                                                                                                        \
    struct ScriptStagingTraits<KIND>                                                                                   \
    {                                                                                                                  \
        using Type = TYPE;                                                                                             \
        static constexpr int32_t kManagedSize = MANAGED_SIZE;                                                          \
    };
TALVO_SCRIPT_STAGING(kScriptCommandString, TempString, 8)
TALVO_SCRIPT_STAGING(kScriptCommandBool, uint8_t, 1)
TALVO_SCRIPT_STAGING(kScriptCommandChar, uint16_t, 2)
TALVO_SCRIPT_STAGING(kScriptCommandSInt8, int8_t, 1)
TALVO_SCRIPT_STAGING(kScriptCommandUInt8, uint8_t, 1)
TALVO_SCRIPT_STAGING(kScriptCommandSInt16, int16_t, 2)
TALVO_SCRIPT_STAGING(kScriptCommandUInt16, uint16_t, 2)
TALVO_SCRIPT_STAGING(kScriptCommandSInt32, int32_t, 4)
TALVO_SCRIPT_STAGING(kScriptCommandUInt32, uint32_t, 4)
TALVO_SCRIPT_STAGING(kScriptCommandSInt64, int64_t, 8)
TALVO_SCRIPT_STAGING(kScriptCommandUInt64, uint64_t, 8)
TALVO_SCRIPT_STAGING(kScriptCommandFloat, float, 4)
TALVO_SCRIPT_STAGING(kScriptCommandDouble, double, 8)
TALVO_SCRIPT_STAGING(kScriptCommandVector3f, ScriptStagedWords<3>, 12)
TALVO_SCRIPT_STAGING(kScriptCommandVector2f, ScriptStagedWords<2>, 8)
TALVO_SCRIPT_STAGING(kScriptCommandVector4f, ScriptStagedWords<4>, 16)
TALVO_SCRIPT_STAGING(kScriptCommandRectf, ScriptStagedWords<4>, 16)
TALVO_SCRIPT_STAGING(kScriptCommandQuaternionf, ScriptStagedWords<4>, 16)
TALVO_SCRIPT_STAGING(kScriptCommandMatrix4x4f, ScriptStagedWords<16>, 64)
TALVO_SCRIPT_STAGING(kScriptCommandAABB, ScriptStagedWords<6>, 24)
TALVO_SCRIPT_STAGING(kScriptCommandColorRGBAf, ScriptStagedWords<4>, 16)
TALVO_SCRIPT_STAGING(kScriptCommandColorRGBA32, ScriptStagedWords<1>, 4)
TALVO_SCRIPT_STAGING(kScriptCommandBitField, uint32_t, 4)
TALVO_SCRIPT_STAGING(kScriptCommandAnimationCurve, AnimationCurve, 8)
TALVO_SCRIPT_STAGING(kScriptCommandGradient, Gradient, 8)
TALVO_SCRIPT_STAGING(kScriptCommandRectOffset, RectOffset, 8)
TALVO_SCRIPT_STAGING(kScriptCommandGUIStyle, IMGUI::GUIStyleFields, 8)
TALVO_SCRIPT_STAGING(kScriptCommandPPtr, ScriptStagedReference, 8)
#undef TALVO_SCRIPT_STAGING

template <ScriptCommandKind kKind>
using ScriptStagingType = typename ScriptStagingTraits<kKind>::Type;

// The stored type name of each number kind (bools and chars as their unsigned width).
template <ScriptCommandKind kKind>
const char* NumberTypeName()
{
    switch (kKind)
    {
    case kScriptCommandBool:
    case kScriptCommandUInt8: return CommonString(kCommonString_UInt8);
    case kScriptCommandChar:
    case kScriptCommandUInt16: return CommonString(kCommonString_UInt16);
    case kScriptCommandSInt8: return CommonString(kCommonString_SInt8);
    case kScriptCommandSInt16: return CommonString(kCommonString_SInt16);
    case kScriptCommandSInt32: return CommonString(kCommonString_int);
    case kScriptCommandUInt32: return CommonString(kCommonString_unsigned_int);
    case kScriptCommandSInt64: return CommonString(kCommonString_SInt64);
    case kScriptCommandUInt64: return CommonString(kCommonString_UInt64);
    case kScriptCommandFloat: return CommonString(kCommonString_float);
    default: return CommonString(kCommonString_double);
    }
}

template <ScriptCommandKind kKind>
constexpr bool IsNumberKind()
{
    return kKind >= kScriptCommandBool && kKind <= kScriptCommandDouble;
}

// The native value type behind each math kind and the layer mask (same layout as the
// managed value), whose transfers describe and read it.
template <ScriptCommandKind kKind>
struct MathTypeOf;
#define TALVO_SCRIPT_MATH_TYPE(KIND, TYPE)                                                                            \
    template <>                                                                                                        \
    struct MathTypeOf<KIND>                                                                                            \
    {                                                                                                                  \
        using Type = TYPE;                                                                                             \
        static_assert(sizeof(TYPE) == sizeof(ScriptStagingType<KIND>), "the native value has the managed layout");     \
    };
TALVO_SCRIPT_MATH_TYPE(kScriptCommandVector3f, Vector3f)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandVector2f, Vector2f)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandVector4f, Vector4f)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandRectf, Rectf)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandQuaternionf, Quaternionf)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandMatrix4x4f, Matrix4x4f)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandAABB, AABB)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandColorRGBAf, ColorRGBAf)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandColorRGBA32, ColorRGBA32)
TALVO_SCRIPT_MATH_TYPE(kScriptCommandBitField, BitField)
#undef TALVO_SCRIPT_MATH_TYPE

// Vector2f to ColorRGBA32 (the layer mask is not one).
template <ScriptCommandKind kKind>
constexpr bool IsMathKind()
{
    return kKind >= kScriptCommandVector3f && kKind <= kScriptCommandColorRGBA32;
}

template <ScriptCommandKind kKind>
constexpr bool IsScriptBuiltinKind()
{
    return kKind == kScriptCommandAnimationCurve || kKind == kScriptCommandGradient || kKind == kScriptCommandRectOffset ||
           kKind == kScriptCommandGUIStyle;
}

// 1- and 2-byte kinds: padded to 4 after a field and after an array's elements.
template <ScriptCommandKind kKind>
constexpr bool IsSmallScalarKind()
{
    return kKind >= kScriptCommandBool && kKind <= kScriptCommandUInt16;
}

// Growing appends default elements, shrinking destroys the tail; more than 2^31 - 1
// elements is the standard length error.
template <class T>
void ResizeStaging(StagingVector<T>& staging, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("staging vector");
    staging.resize(size);
}

// The text of a managed string, cut at its first NUL; null gives the empty text.
void ScriptStringToTempString(ScriptingStringRef string, TempString& out);
// The bytes of UTF-8 text up to (not including) its first NUL.
inline size_t ScriptUTF8LengthBeforeNul(const char* text, size_t size)
{
    const void* nul = size > 0 ? std::memchr(text, 0, size) : nullptr;
    return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
}

// The native value behind a built-in wrapper (its first field); null when the wrapper has none.
inline void* GetScriptBuiltinNativePtr(ScriptingObjectRef wrapper)
{
    void* native = nullptr;
    if (wrapper != nullptr)
        std::memcpy(&native, reinterpret_cast<const char*>(wrapper) + kScriptingObjectHeaderSize, sizeof(native));
    return native;
}

// Reads the wrapper in the slot, making, constructing and storing a new one of the class
// when it is null, then copies its native value into `out`.
template <class T>
void ManagedToNative(ScriptingClassRef klass, ScriptingObjectRef* slot, T& out)
{
    ScriptingObjectRef wrapper = *slot;
    if (wrapper == nullptr)
    {
        wrapper = ScriptingObjectNew(klass);
        ScriptingObjectConstructAndLog(wrapper);
        *slot = wrapper;
    }
    if (const T* native = static_cast<const T*>(GetScriptBuiltinNativePtr(wrapper)))
        out = *native;
}

// The same in the other direction: the wrapper's native value is overwritten.
template <class T>
void NativeToManaged(ScriptingClassRef klass, const T& value, ScriptingObjectRef* slot)
{
    ScriptingObjectRef wrapper = *slot;
    if (wrapper == nullptr)
    {
        wrapper = ScriptingObjectNew(klass);
        ScriptingObjectConstructAndLog(wrapper);
        *slot = wrapper;
    }
    if (T* native = static_cast<T*>(GetScriptBuiltinNativePtr(wrapper)))
        *native = value;
}

// Puts a value read for a field into the field (nothing without an address): a new
// managed string ending at the text's first zero byte (length 0 gives "", never null),
// the wrapper of the referenced object when its class fits the field's (else null), a
// built-in wrapper's native value (a null field gets a new wrapper; a style's after-load
// hook then runs on it), or the value's bytes.
template <ScriptCommandKind kKind>
void StoreScriptFieldValue(const ScriptCommandData& data, char* address, const ScriptStagingType<kKind>& value,
                           int32_t transferFlags)
{
    if (address == nullptr)
        return;
    if constexpr (kKind == kScriptCommandString)
    {
        ScriptingStringRef string = ScriptingStringNew(value.c_str());
        std::memcpy(address, &string, sizeof(string));
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        ScriptingObjectRef wrapper = ResolveTypedScriptingObjectForRead(value.instanceID, transferFlags, data.fieldClass);
        std::memcpy(address, &wrapper, sizeof(wrapper));
    }
    else if constexpr (IsScriptBuiltinKind<kKind>())
    {
        ScriptingObjectRef wrapper;
        std::memcpy(&wrapper, address, sizeof(wrapper));
        NativeToManaged(data.fieldClass, value, &wrapper);
        std::memcpy(address, &wrapper, sizeof(wrapper));
        if constexpr (kKind == kScriptCommandGUIStyle)
            InvokeGUIStyleAfterLoad(wrapper);
    }
    else
    {
        std::memcpy(address, &value, sizeof(value));
    }
}

// Copies the view's first `length` elements into the staging vector.
template <ScriptCommandKind kKind>
void CopyScriptArrayToStaging(StagingVector<ScriptStagingType<kKind>>& staging, const ScriptArrayView& view)
{
    using T = ScriptStagingType<kKind>;
    constexpr int32_t size = ScriptStagingTraits<kKind>::kManagedSize;
    const int32_t length = view.array != nullptr && view.length > 0 ? view.length : 0;
    if constexpr (kKind != kScriptCommandString && kKind != kScriptCommandPPtr && !IsScriptBuiltinKind<kKind>())
    {
        // Value kinds: one bulk copy of the managed elements.
        static_assert(sizeof(T) == size, "a staged value has the size of the managed element");
        const T* first = static_cast<const T*>(length > 0 ? ScriptingArrayElementPtr(view.array, 0, size) : nullptr);
        staging.assign(first, first + length);
        return;
    }
    ResizeStaging(staging, static_cast<size_t>(length));
    if (length == 0)
        return;
    if constexpr (kKind == kScriptCommandString)
    {
        for (int32_t i = 0; i < length; ++i)
        {
            if (ScriptingObjectRef element = ScriptingArrayGetElement(view.array, i))
                ScriptStringToTempString(reinterpret_cast<ScriptingStringRef>(element), staging[i]);
        }
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        for (int32_t i = 0; i < length; ++i)
            staging[i].instanceID = ScriptingObjectGetInstanceID(ScriptingArrayGetElement(view.array, i));
    }
    else if constexpr (IsScriptBuiltinKind<kKind>())
    {
        // A null element stays the default native value: no managed object is made.
        for (int32_t i = 0; i < length; ++i)
        {
            if (const T* native = static_cast<const T*>(GetScriptBuiltinNativePtr(ScriptingArrayGetElement(view.array, i))))
                staging[i] = *native;
        }
    }
}

// Copies the staged elements into the view's array: reused when its length equals the
// staged count, otherwise replaced (in the view) by a new array of exactly that many.
// References resolve with the transfer's flags and must fit the element class; styles
// then get their after-load hook, in index order.
template <ScriptCommandKind kKind>
void CopyStagingToScriptArray(StagingVector<ScriptStagingType<kKind>>& staging, ScriptArrayView& view,
                              ScriptingClassRef elementClass, int32_t transferFlags)
{
    using T = ScriptStagingType<kKind>;
    constexpr int32_t size = ScriptStagingTraits<kKind>::kManagedSize;
    const int32_t count = static_cast<int32_t>(staging.size());
    if (view.array == nullptr || view.length != count)
    {
        view.array = ScriptingArrayNew(elementClass, size, count);
        view.length = count;
    }
    if (count == 0 || view.array == nullptr)
        return;
    if constexpr (kKind != kScriptCommandString && kKind != kScriptCommandPPtr && !IsScriptBuiltinKind<kKind>())
    {
        static_assert(sizeof(T) == size, "a staged value has the size of the managed element");
        std::memcpy(ScriptingArrayElementPtr(view.array, 0, size), staging.data(), static_cast<size_t>(count) * size);
    }
    else if constexpr (kKind == kScriptCommandString)
    {
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetElement(view.array, i,
                                     reinterpret_cast<ScriptingObjectRef>(ScriptingStringNew(staging[i].c_str())));
    }
    else if constexpr (kKind == kScriptCommandPPtr)
    {
        for (int32_t i = 0; i < count; ++i)
            ScriptingArraySetElement(view.array, i,
                                     ResolveTypedScriptingObjectForRead(staging[i].instanceID, transferFlags, elementClass));
    }
    else
    {
        for (int32_t i = 0; i < count; ++i)
            NativeToManaged(elementClass, staging[i],
                            static_cast<ScriptingObjectRef*>(ScriptingArrayElementPtr(view.array, i, size)));
        if constexpr (kKind == kScriptCommandGUIStyle)
        {
            for (int32_t i = 0; i < count; ++i)
                InvokeGUIStyleAfterLoad(ScriptingArrayGetElement(view.array, i));
        }
    }
}
