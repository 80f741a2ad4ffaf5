/*
 * Moves an AnimationClip's fields between memory and a stored stream, using one set of templates
 * whose compile-time branches serve type tree building, reading, writing and reference remapping.
 * AnimationClip::Transfer fixes the field order and leaves the rotation curves and the muscle
 * constant to two helpers. The order carries dependencies: m_Compressed must be known before the
 * rotation curves, and the muscle constant must be in place before missing bindings are derived
 * from it. Older stored versions are converted only when a type tree accompanies the data.
 */
#pragma once

// The stored form of AnimationClip; included where AnimationClip::Transfer is
// instantiated.
#include <algorithm>
#include <cstddef>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// The largest first block a stored muscle constant's size hint reserves.
constexpr size_t kMuscleClipReserveLimit = 1024 * 1024;

// Two fields stand for one set of curves: m_Compressed picks the one that carries data, and the
// other passes as an empty or discarded array. The tree, read and write branches must agree on
// which fields exist: m_RotationCurves in each case, m_CompressedRotationCurves unless the clip is
// compressed and kTransferUnloadTracking is set. If they differed, a reader without a type tree
// would take later fields from the wrong place.
template <class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    const bool unloadTracking = (transfer.GetFlags() & kTransferUnloadTracking) != 0;
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
        if (!(m_Compressed && unloadTracking))
        {
            dynamic_array<CompressedAnimationCurve> none(kMemTempAlloc);
            transfer.Transfer(none, "m_CompressedRotationCurves", kMetaHidden);
        }
    }
    else if constexpr (TransferFunction::IsReading())
    {
        if (m_Compressed)
        {
            // Reading into a throwaway array steps past the field while m_RotationCurves keeps its
            // content. With unload tracking set, the keys already in memory therefore stay.
            QuaternionCurves ignored(kMemTempAlloc);
            transfer.Transfer(ignored, "m_RotationCurves", kMetaHidden);
            if (!unloadTracking)
            {
                dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
                // Data with a type tree may lack the compressed field. An absent field must not
                // count as an empty set of curves, so decompression is skipped then.
                bool stored = true;
                if constexpr (TransferFunction::IsReadingWithTypeTree())
                    stored = transfer.DidReadLastField();
                if (stored)
                    DecompressRotationCurves(compressed);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
            dynamic_array<CompressedAnimationCurve> ignored(kMemTempAlloc);
            transfer.Transfer(ignored, "m_CompressedRotationCurves", kMetaHidden);
        }
        for (ClipQuaternionCurve& curve : m_RotationCurves)
            curve.hash = 0;
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        if (m_Compressed)
        {
            QuaternionCurves empty(kMemTempAlloc);
            transfer.Transfer(empty, "m_RotationCurves", kMetaHidden);
            if (!unloadTracking)
            {
                dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
                CompressRotationCurves(compressed);
                transfer.Transfer(compressed, "m_CompressedRotationCurves", kMetaHidden);
            }
        }
        else
        {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kMetaHidden);
            dynamic_array<CompressedAnimationCurve> empty(kMemTempAlloc);
            transfer.Transfer(empty, "m_CompressedRotationCurves", kMetaHidden);
        }
    }
}

template <class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    // Nested transfers find their allocator through this pointer. Writing needs it too, because
    // TransferOffsetPtr creates a missing record there as well.
    transfer.SetUserData(&m_Allocator);
    if constexpr (TransferFunction::IsReading())
        ChangeClipConstantsGeneration();
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        ClipMuscleConstant described;
        transfer.Transfer(described, "m_MuscleClip");
    }
    else
    {
        // An existing record is reused in place. For a new one, the size read just above sets the
        // first block: 3000 reserves 3000 bytes, 5 MiB reserves 1 MiB, and 0 reserves nothing.
        if (m_MuscleClip == nullptr)
        {
            // The stored size is only a hint for the first block; a damaged one must not
            // allocate what the data cannot fill (later blocks come as the blob needs them).
            if constexpr (TransferFunction::IsReading())
                m_Allocator.Reserve(std::min<size_t>(m_MuscleClipSize, kMuscleClipReserveLimit));
            void* memory = m_Allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
            if (memory != nullptr)
                m_MuscleClip = new (memory) ClipMuscleConstant();
        }
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
    }
    transfer.SetUserData(nullptr);
}

template <class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);

    if constexpr (TransferFunction::IsRemapping())
    {
        // Only these hold references; the walk visits them in this order.
        transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
        transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);
        transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
        transfer.Transfer(m_Events, "m_Events", kMetaHidden);
        return;
    }

    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kMetaNotEditable);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kMetaNotEditable);
    // Reader and writer must both align at this point, or the curve arrays after the flags would
    // be read from shifted positions.
    transfer.Align();

    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kMetaHidden);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kMetaHidden);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kMetaHidden);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kMetaHidden);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kMetaHidden);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");

    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // The checks accumulate: version 3 data passes this one and the next, version 5 only the
        // next, version 6 neither.
        if (transfer.IsStoredVersionAtMost(4) && !IsHumanMotion())
            ConvertOldRootMotionNames();
        if (transfer.IsStoredVersionAtMost(5))
        {
            // Replaces the m_Legacy value transferred earlier: a stored 1 makes the clip legacy, a
            // stored 2 does not. The variable starts at 1, the legacy case.
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    // Rotation curves are missing here because TransferRotationCurves has already cleared their
    // hashes.
    if constexpr (TransferFunction::IsReading())
    {
        for (ClipVector3Curve& curve : m_EulerCurves)
            curve.hash = 0;
        for (ClipVector3Curve& curve : m_PositionCurves)
            curve.hash = 0;
        for (ClipVector3Curve& curve : m_ScaleCurves)
            curve.hash = 0;
        for (ClipFloatCurve& curve : m_FloatCurves)
            curve.hash = 0;
    }

    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Data from before stored bindings existed names none: derive them from the
        // muscle clip's value table. Data that stores its own bindings keeps them alone,
        // so a clip read twice does not collect a second copy.
        if (m_ClipBindingConstant.genericBindings.empty())
            DeriveBindingsFromMuscleClip(m_MuscleClip, m_ClipBindingConstant.genericBindings);
    }
    transfer.Transfer(m_Events, "m_Events", kMetaHidden);
}
