#pragma once

#include <cstdint>

// Four offsets of a rectangle's edges (borders, margins, paddings of GUI styles and
// the native value behind a script's TalvoEngine.RectOffset).
struct RectOffset
{
    static const char* GetTypeName() { return "RectOffset"; }
    static constexpr bool kMayHoldReferences = false;
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};
