#pragma once

// The stored fields of a GUI style: what a style is made of, without its drawing. The
// script-data serializer moves a script's style fields through this record and its
// Transfer (header only, so the serializer needs nothing else of the GUI module), and
// IMGUI::GUIStyle draws and measures with it.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

namespace IMGUI
{
namespace style_detail
{
inline const char* TextureReferenceName()
{
    return "PPtr<Texture2D>";
}
inline const char* FontReferenceName()
{
    return "PPtr<Font>";
}

// A style's reference (an instance ID) stored as the engine stores a reference to a
// texture or a font: file and path, mapped by the transfer's flags.
template <const char* (*kTypeName)()>
struct StoredReference
{
    static const char* GetTypeName() { return kTypeName(); }
    static constexpr uint64_t kMinimumStreamSize = 12;
    int32_t instanceID = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Object> reference(instanceID);
        transfer.TransferReference(reference);
        instanceID = reference.GetInstanceID();
    }
};

// Whether a reading transfer has run past its bytes (it then yields zeros).
template <class TransferFunction>
bool RanPastTheData(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().IsOutOfRange(); })
        return transfer.GetCachedReader().IsOutOfRange();
    else
        return false;
}

// One member: written or described in place; read into a copy that is kept only while
// the data lasts, so a record cut short keeps the defaults of what it lost.
template <class TransferFunction, class T>
void TransferMember(TransferFunction& transfer, T& member, const char* name)
{
    if constexpr (TransferFunction::IsReading())
    {
        T read = member;
        transfer.Transfer(read, name);
        if (!RanPastTheData(transfer))
            member = read;
    }
    else
    {
        transfer.Transfer(member, name);
    }
}

template <class TransferFunction, const char* (*kTypeName)()>
void TransferReferenceMember(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<kTypeName> stored;
    stored.instanceID = instanceID;
    TransferMember(transfer, stored, name);
    instanceID = stored.instanceID;
}
} // namespace style_detail

// One appearance of a style: its background and text colour.
struct GUIStyleState
{
    static const char* GetTypeName() { return "GUIStyleState"; }
    int32_t m_Background = 0; // instance ID of a Texture2D, 0 for none
    ColorRGBAf m_TextColor{0.0f, 0.0f, 0.0f, 1.0f};

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        style_detail::TransferReferenceMember<TransferFunction, &style_detail::TextureReferenceName>(
            transfer, m_Background, "m_Background");
        style_detail::TransferMember(transfer, m_TextColor, "m_TextColor");
    }
};

// Every field of a style, with the defaults of a new one. The clip offset is a field of
// the record but never stored.
struct GUIStyleFields
{
    static const char* GetTypeName() { return "GUIStyle"; }
    static constexpr int32_t kStateCount = 8;
    static constexpr int32_t kOffsetCount = 4;
    // References a stored style holds: eight backgrounds and the font.
    static constexpr int32_t kReferenceCount = kStateCount + 1;
    // The fewest bytes a stored style takes: an empty name, the eight states (a reference
    // and a colour), four offsets, the font, three ints, two padded bools, two ints, the
    // content offset, two floats, two padded bools.
    static constexpr uint64_t kMinimumStreamSize = 4 + kStateCount * 28 + kOffsetCount * 16 + 12 + 12 + 4 + 8 + 8 + 8 + 4;

    EngineString m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    int32_t m_Font = 0; // instance ID of a Font, 0 for none
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    Vector2f m_ClipOffset{0.0f, 0.0f};
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    // State 0 to 7: normal, hover, active, focused, then the four "on" ones; null outside.
    GUIStyleState* GetState(int32_t index)
    {
        GUIStyleState* states[kStateCount] = {&m_Normal,   &m_Hover,   &m_Active,   &m_Focused,
                                              &m_OnNormal, &m_OnHover, &m_OnActive, &m_OnFocused};
        return index >= 0 && index < kStateCount ? states[index] : nullptr;
    }
    // Offset 0 to 3: border, margin, padding, overflow; null outside.
    RectOffset* GetOffset(int32_t index)
    {
        RectOffset* offsets[kOffsetCount] = {&m_Border, &m_Margin, &m_Padding, &m_Overflow};
        return index >= 0 && index < kOffsetCount ? offsets[index] : nullptr;
    }
    // The references in their stored order: the eight backgrounds, then the font.
    template <class Visit>
    void ForEachReference(Visit visit)
    {
        for (int32_t i = 0; i < kStateCount; ++i)
            visit(GetState(i)->m_Background);
        visit(m_Font);
    }

    // The stored layout: name (aligned), the eight states, the four offsets, the font,
    // font size and style, alignment, the two text flags (aligned), clipping, image
    // position, content offset, fixed sizes, the two stretch flags (aligned).
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        using namespace style_detail;
        TransferMember(transfer, m_Name, "m_Name");
        transfer.Align();
        static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        for (int32_t i = 0; i < kStateCount; ++i)
            TransferMember(transfer, *GetState(i), kStateNames[i]);
        static const char* const kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
        for (int32_t i = 0; i < kOffsetCount; ++i)
            TransferMember(transfer, *GetOffset(i), kOffsetNames[i]);
        TransferReferenceMember<TransferFunction, &FontReferenceName>(transfer, m_Font, "m_Font");
        TransferMember(transfer, m_FontSize, "m_FontSize");
        TransferMember(transfer, m_FontStyle, "m_FontStyle");
        TransferMember(transfer, m_Alignment, "m_Alignment");
        TransferMember(transfer, m_WordWrap, "m_WordWrap");
        TransferMember(transfer, m_RichText, "m_RichText");
        transfer.Align();
        TransferMember(transfer, m_TextClipping, "m_TextClipping");
        TransferMember(transfer, m_ImagePosition, "m_ImagePosition");
        TransferMember(transfer, m_ContentOffset, "m_ContentOffset");
        TransferMember(transfer, m_FixedWidth, "m_FixedWidth");
        TransferMember(transfer, m_FixedHeight, "m_FixedHeight");
        TransferMember(transfer, m_StretchWidth, "m_StretchWidth");
        TransferMember(transfer, m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};
} // namespace IMGUI
