#pragma once

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferBase.h"

#include <cstring>

// Serialized forms of the core math types: structures of floats under their own type
// names, so that every class transfers them the same way.

// Structures whose fields are floats only: fixed size, no references.
template <class T, const char* (*kTypeName)(), int kFieldCount>
struct FloatStructFieldTraits
{
    static const char* GetTypeName() { return kTypeName(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4 * kFieldCount; }
    static constexpr bool IsFieldList() { return true; }
};

namespace serialize_detail
{
// Float vectors, quaternions and float colours mark the node that holds them, before
// their components are described (so the components carry the flag too).
template <class TransferFunction>
void MarkVectorValue(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.AddMetaFlags(kMetaVectorValue);
}

inline const char* Vector2Name() { return CommonString(kCommonString_Vector2f); }
inline const char* Vector3Name() { return CommonString(kCommonString_Vector3f); }
inline const char* Vector4Name() { return CommonString(kCommonString_Vector4f); }
inline const char* QuaternionName() { return CommonString(kCommonString_Quaternionf); }
inline const char* RectName() { return CommonString(kCommonString_Rectf); }
inline const char* ColorName() { return CommonString(kCommonString_ColorRGBA); }
inline const char* AABBName() { return CommonString(kCommonString_AABB); }
inline const char* MatrixName() { return CommonString(kCommonString_Matrix4x4f); }

// Where a read transfer reverses multi-byte scalars (a stream of the other byte order).
template <class TransferFunction>
bool ReadsSwapped(const TransferFunction& transfer)
{
    if constexpr (requires { transfer.IsSwapped(); })
        return TransferFunction::IsReading() && transfer.IsSwapped();
    else
        return false;
}
} // namespace serialize_detail

template <>
struct FieldTraits<Vector2f> : FloatStructFieldTraits<Vector2f, &serialize_detail::Vector2Name, 2>
{
    template <class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        serialize_detail::MarkVectorValue(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template <>
struct FieldTraits<Vector3f> : FloatStructFieldTraits<Vector3f, &serialize_detail::Vector3Name, 3>
{
    template <class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        serialize_detail::MarkVectorValue(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

template <>
struct FieldTraits<Vector4f> : FloatStructFieldTraits<Vector4f, &serialize_detail::Vector4Name, 4>
{
    template <class TransferFunction>
    static void Transfer(Vector4f& data, TransferFunction& transfer)
    {
        serialize_detail::MarkVectorValue(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <>
struct FieldTraits<Quaternionf> : FloatStructFieldTraits<Quaternionf, &serialize_detail::QuaternionName, 4>
{
    template <class TransferFunction>
    static void Transfer(Quaternionf& data, TransferFunction& transfer)
    {
        serialize_detail::MarkVectorValue(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template <>
struct FieldTraits<Rectf> : FloatStructFieldTraits<Rectf, &serialize_detail::RectName, 4>
{
    template <class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template <>
struct FieldTraits<ColorRGBAf> : FloatStructFieldTraits<ColorRGBAf, &serialize_detail::ColorName, 4>
{
    template <class TransferFunction>
    static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        serialize_detail::MarkVectorValue(transfer);
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template <>
struct FieldTraits<AABB> : FloatStructFieldTraits<AABB, &serialize_detail::AABBName, 6>
{
    template <class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

// Elements by row and column: e00, e01, ... e33.
template <>
struct FieldTraits<Matrix4x4f> : FloatStructFieldTraits<Matrix4x4f, &serialize_detail::MatrixName, 16>
{
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[4][4] = {{"e00", "e01", "e02", "e03"},
                                                 {"e10", "e11", "e12", "e13"},
                                                 {"e20", "e21", "e22", "e23"},
                                                 {"e30", "e31", "e32", "e33"}};
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
        }
    }
};

// A 32-bit colour travels as "ColorRGBA" version 2: one "unsigned int" field "rgba" whose
// four bytes are r, g, b, a in this order in every stream. A read of the other byte order
// reverses the word like any scalar, so it is turned back.
template <>
struct FieldTraits<ColorRGBA32>
{
    static const char* GetTypeName() { return serialize_detail::ColorName(); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        const uint8_t bytes[4] = {data.r, data.g, data.b, data.a};
        uint32_t rgba = 0;
        std::memcpy(&rgba, bytes, sizeof(rgba));
        // Reversed around the read, so that a field the stored tree lacks comes back as it was.
        const bool swapped = serialize_detail::ReadsSwapped(transfer);
        if (swapped)
            ReverseBytes(rgba);
        transfer.Transfer(rgba, "rgba", kMetaHidden);
        if (swapped)
            ReverseBytes(rgba);
        if constexpr (TransferFunction::IsReading())
        {
            uint8_t read[4];
            std::memcpy(read, &rgba, sizeof(read));
            data = ColorRGBA32(read[0], read[1], read[2], read[3]);
        }
    }
};
static_assert(sizeof(ColorRGBA32) == 4, "a 32-bit colour is its four bytes");

// The gradient as "GradientNEW": key0 ... key7, ctime0 ... ctime7, atime0 ... atime7,
// m_NumColorKeys, m_NumAlphaKeys, then padding to 4 bytes. Every read (stream, swapped
// stream, or by name against a stored type tree, which keeps fields the tree lacks) ends
// with the two-key repair, which also clamps counts above the eight keys held.
template <>
struct FieldTraits<Gradient>
{
    static const char* GetTypeName() { return CommonString(kCommonString_GradientNEW); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return Gradient::kMaxKeys * (4 + 2 + 2) + 2; }
    template <class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3",
                                                                  "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                                        "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                                        "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.m_Keys[i], kKeyNames[i], kMetaHidden);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimeNames[i], kMetaHidden);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimeNames[i], kMetaHidden);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", kMetaHidden);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaHidden);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            data.RepairAfterRead();
    }
};

// A mask of 32 layers, stored as "BitField" version 2 around "m_Bits". Masks of version 1
// held 16 layers: one with bit 5 set (the layer that stood for "everything above") reads
// with the upper sixteen layers set too.
struct BitField
{
    uint32_t m_Bits = 0;
};
static_assert(sizeof(BitField) == 4, "a layer mask is its bits");

template <>
struct FieldTraits<BitField>
{
    static const char* GetTypeName() { return CommonString(kCommonString_BitField); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 4; }
    template <class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Bits, "m_Bits", kMetaBit22);
        if constexpr (TransferFunction::IsReadingWithTypeTree())
        {
            if (transfer.IsStoredVersion(1) && (data.m_Bits & (1u << 5)) != 0)
                data.m_Bits |= 0xFFFF0000u;
        }
    }
};

// A float curve as "AnimationCurve": "m_Curve", a "vector" of "Keyframe" (time, value,
// inSlope, outSlope), then the wrap modes and the rotation order.
template <>
struct FieldTraits<Keyframe>
{
    static const char* GetTypeName() { return "Keyframe"; }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return sizeof(Keyframe); }
    static constexpr bool IsFieldList() { return true; }
    template <class TransferFunction>
    static void Transfer(Keyframe& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};

template <>
struct FieldTraits<AnimationCurve>
{
    static const char* GetTypeName() { return CommonString(kCommonString_AnimationCurve); }
    static constexpr bool IsScalar() { return false; }
    static constexpr bool MayHoldReferences() { return false; }
    static constexpr uint64_t MinimumStreamSize() { return 16; }
    template <class TransferFunction>
    static void Transfer(AnimationCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Curve, CommonString(kCommonString_m_Curve));
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder");
    }
};
