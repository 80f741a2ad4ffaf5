#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/TextureID.h"

// The commands that carry a device call's arguments as they are (the entries of
// GfxDeviceCalls.inc with a Cmd): how each argument type travels, and from the call's
// parameter types its items, its writer and its reader. Each argument is its own item
// (form Items) or a field of one record laid out in order, each field at a multiple of its
// alignment (form Record); padding is zero.

enum class GfxWireForm
{
    kItems,
    kRecord,
};

// How an argument of type T travels: kSize bytes at a multiple of kAlignment in a record, or
// as the item Item(); Put writes it as that item, Store and Load its bytes.
template <class T, class Enable = void>
struct GfxWire; // an argument of another type needs a command of the stream's own

// A scalar as a word of Bits: a 32-bit word (integers, floats, enums, texture identifiers,
// bools as 0 or 1) or a 64-bit value at a multiple of 8 (pointers of objects and functions,
// sizes).
template <class T, class Bits>
struct GfxWireScalar
{
    static constexpr uint32_t kSize = sizeof(Bits);
    static constexpr uint32_t kAlignment = sizeof(Bits);
    static constexpr GfxItem Item() { return sizeof(Bits) == 8 ? GfxItems::P() : GfxItems::U(); }
    static Bits ToBits(T value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return value ? 1u : 0u;
        else if constexpr (std::is_same_v<T, TextureID>)
            return static_cast<Bits>(value.m_ID);
        else if constexpr (std::is_pointer_v<T>)
            return static_cast<Bits>(reinterpret_cast<uintptr_t>(value));
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
            return static_cast<Bits>(value);
        else
        {
            Bits bits = 0;
            std::memcpy(&bits, &value, sizeof(Bits));
            return bits;
        }
    }
    static T FromBits(Bits bits)
    {
        if constexpr (std::is_same_v<T, bool>)
            return bits != 0;
        else if constexpr (std::is_same_v<T, TextureID>)
            return TextureID(static_cast<int32_t>(bits));
        else if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(static_cast<uintptr_t>(bits));
        else if constexpr (std::is_integral_v<T> && sizeof(T) == 8)
            return static_cast<T>(bits);
        else
        {
            T value;
            std::memcpy(&value, &bits, sizeof(Bits));
            return value;
        }
    }
    static void Put(GfxCommandWriter& writer, T value)
    {
        if constexpr (sizeof(Bits) == 8)
            writer.P64(ToBits(value));
        else
            writer.U32(ToBits(value));
    }
    static void Store(uint8_t* to, T value)
    {
        const Bits bits = ToBits(value);
        std::memcpy(to, &bits, sizeof(Bits));
    }
    static T Load(const uint8_t* from)
    {
        Bits bits = 0;
        if (from != nullptr)
            std::memcpy(&bits, from, sizeof(Bits));
        return FromBits(bits);
    }
};

// A value of whole words copied as it lies: matrices, rectangles, colours.
template <class T>
struct GfxWireBytes
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0, "a record of whole words");
    static constexpr uint32_t kSize = sizeof(T);
    static constexpr uint32_t kAlignment = 4;
    static constexpr GfxItem Item() { return GfxItems::R(static_cast<int>(sizeof(T))); }
    static void Put(GfxCommandWriter& writer, const T& value) { writer.Record(&value, sizeof(T)); }
    static void Store(uint8_t* to, const T& value) { std::memcpy(to, &value, sizeof(T)); }
    static T Load(const uint8_t* from)
    {
        T value{};
        if (from != nullptr)
            std::memcpy(static_cast<void*>(&value), from, sizeof(T));
        return value;
    }
};

template <class T>
struct GfxWire<T, std::enable_if_t<(std::is_arithmetic_v<T> && sizeof(T) == 4) || std::is_same_v<T, bool> ||
                                   (std::is_enum_v<T> && sizeof(T) == 4) || std::is_same_v<T, TextureID>>>
    : GfxWireScalar<T, uint32_t>
{
};
template <class T>
struct GfxWire<T, std::enable_if_t<std::is_pointer_v<T> || (std::is_integral_v<T> && sizeof(T) == 8)>>
    : GfxWireScalar<T, uint64_t>
{
};
template <>
struct GfxWire<Matrix4x4f> : GfxWireBytes<Matrix4x4f>
{
};
template <>
struct GfxWire<RectInt> : GfxWireBytes<RectInt>
{
};
template <>
struct GfxWire<ColorRGBAf> : GfxWireBytes<ColorRGBAf>
{
};

// A call's parameters (as the list declares them) on the wire.
template <GfxWireForm kForm, class... Params>
struct GfxCallWire
{
    template <class P>
    using WireOf = GfxWire<std::remove_cv_t<std::remove_reference_t<P>>>;
    using Values = std::tuple<std::remove_cv_t<std::remove_reference_t<Params>>...>;
    static constexpr size_t kCount = sizeof...(Params);

    // The record form's field offsets, size and alignment.
    struct Layout
    {
        std::array<uint32_t, kCount + 1> offsets{};
        uint32_t size = 0;
        uint32_t alignment = 4;
    };
    static constexpr Layout MakeLayout()
    {
        Layout layout;
        const uint32_t sizes[kCount + 1] = {WireOf<Params>::kSize..., 0};
        const uint32_t alignments[kCount + 1] = {WireOf<Params>::kAlignment..., 4};
        uint32_t at = 0;
        for (size_t i = 0; i < kCount; ++i)
        {
            at = (at + alignments[i] - 1) & ~(alignments[i] - 1);
            layout.offsets[i] = at;
            at += sizes[i];
            layout.alignment = alignments[i] > layout.alignment ? alignments[i] : layout.alignment;
        }
        layout.size = (at + layout.alignment - 1) & ~(layout.alignment - 1);
        return layout;
    }
    static constexpr Layout kLayout = MakeLayout();
    static constexpr int32_t kItemCount =
        kForm == GfxWireForm::kRecord ? (kCount > 0 ? 1 : 0) : static_cast<int32_t>(kCount);

    // The items after a placeholder, so that an empty payload is a valid list.
    static constexpr std::array<GfxItem, static_cast<size_t>(kItemCount) + 1> Items()
    {
        if constexpr (kForm == GfxWireForm::kRecord)
        {
            if constexpr (kCount == 0)
                return {GfxItem()};
            else
                return {GfxItem(), kLayout.alignment == 8 ? GfxItems::R8(static_cast<int>(kLayout.size))
                                                          : GfxItems::R(static_cast<int>(kLayout.size))};
        }
        else
            return {GfxItem(), WireOf<Params>::Item()...};
    }

    static void Write(GfxCommandWriter& writer, Params... values)
    {
        if constexpr (kForm == GfxWireForm::kRecord)
        {
            if constexpr (kCount > 0)
            {
                uint8_t bytes[kLayout.size] = {};
                StoreAll(bytes, std::index_sequence_for<Params...>(), values...);
                writer.Record(bytes, kLayout.size, kLayout.alignment == 8);
            }
        }
        else
            (WireOf<Params>::Put(writer, values), ...);
    }

    // The arguments from a walked payload's items.
    static Values Read(const uint8_t* const* items) { return ReadAll(items, std::index_sequence_for<Params...>()); }

private:
    template <size_t... I>
    static void StoreAll(uint8_t* bytes, std::index_sequence<I...>, Params... values)
    {
        (WireOf<Params>::Store(bytes + kLayout.offsets[I], values), ...);
    }
    template <size_t... I>
    static Values ReadAll(const uint8_t* const* items, std::index_sequence<I...>)
    {
        if constexpr (kForm == GfxWireForm::kRecord)
        {
            const uint8_t* record = items[0];
            return Values{WireOf<Params>::Load(record != nullptr ? record + kLayout.offsets[I] : nullptr)...};
        }
        else
            return Values{WireOf<Params>::Load(items[I])...};
    }
};

// What the list says of a call's command: GfxCallCommand<id>::kPublishes, kWaits and Wire.
template <uint32_t kId>
struct GfxCallCommand;

#define TALVO_GFX_CALL_COMMAND_TRAITS(name, id, publishes, waits, form, parameters)                                \
    template <>                                                                                                     \
    struct GfxCallCommand<id>                                                                                       \
    {                                                                                                               \
        static constexpr bool kPublishes = publishes != 0;                                                          \
        static constexpr bool kWaits = waits != 0;                                                                  \
        using Wire = GfxCallWire<GfxWireForm::k##form TALVO_GFX_COMMA_TYPES parameters>;                            \
    };
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_WHEN_COMMAND(TALVO_GFX_CALL_COMMAND_TRAITS, command, name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_GFX_CALL_COMMAND_TRAITS

// Writes a call's command: its id, its arguments, the publication its declaration asks for.
// A command whose reader replies is left to the caller to wait for.
template <uint32_t kId, class... Args>
void WriteGfxCall(GfxCommandWriter& writer, Args&&... arguments)
{
    using Call = GfxCallCommand<kId>;
    writer.Command(static_cast<GfxCommand>(kId));
    Call::Wire::Write(writer, std::forward<Args>(arguments)...);
    if constexpr (Call::kPublishes)
        writer.Publish();
}
