#pragma once

#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Meshes/PackedBitVector.h"

// A rotation curve with its keys packed: times in hundredths of a second (as deltas),
// quaternions in 32 bits each, slopes in 6 bits each over one range.
class CompressedAnimationCurve
{
public:
    void CompressQuatCurve(const EngineString& path, const QuaternionCurve& curve);
    // The curve gets one key per stored time and value. Bit vectors that do not hold their
    // items, or time and value counts that differ, log "Corrupt compressed rotation curve",
    // leave the curve and path as they were and answer false.
    bool DecompressQuatCurve(EngineString& path, QuaternionCurve& curve) const;

    static const char* GetTypeName() { return "CompressedAnimationCurve"; }
    static constexpr bool kMayHoldReferences = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    EngineString m_Path;
};
