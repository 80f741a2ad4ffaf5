/*
 * Holds the process-wide links between the core and its optional modules: one pointer slot per
 * module interface, a skinning hook, and the colour space source with its cached answer. Modules
 * fill the slots through setters and callers read them through getters, while interfaces without a
 * slot answer null. Two stateless helpers at the end work out boxes around ray segments, for
 * choosing collision candidates.
 */
#include "Runtime/Core/Modules/ModuleInterfaces.h"

#include <cmath>
#include <limits>

// Module slots: written on the main thread at start-up and shutdown, read anywhere.
#define TALVO_DEFINE_MODULE_SLOT(Type, Name)                                                                           \
    namespace                                                                                                          \
    {                                                                                                                  \
    Type* g_##Name = nullptr;                                                                                          \
    }                                                                                                                  \
    Type* Get##Name()                                                                                                  \
    {                                                                                                                  \
        return g_##Name;                                                                                               \
    }                                                                                                                  \
    void Set##Name(Type* module)                                                                                       \
    {                                                                                                                  \
        g_##Name = module;                                                                                             \
    }

// Type and Name are separate arguments because a qualified type such as
// TextRendering::ITextRendering cannot be pasted into a function name. The setter stores the bare
// pointer and does not delete the one it replaces, so ownership stays outside the slot.
TALVO_DEFINE_MODULE_SLOT(IAnimationStateNetworkProvider, IAnimationStateNetworkProvider)
TALVO_DEFINE_MODULE_SLOT(IAnimation, IAnimation)
TALVO_DEFINE_MODULE_SLOT(IEnlighten, IEnlighten)
TALVO_DEFINE_MODULE_SLOT(IIMGUI, IIMGUI)
TALVO_DEFINE_MODULE_SLOT(IPhysics2D, IPhysics2D)
TALVO_DEFINE_MODULE_SLOT(IPhysics, IPhysics)
TALVO_DEFINE_MODULE_SLOT(TextRendering::ITextRendering, ITextRendering)
TALVO_DEFINE_MODULE_SLOT(IRaycast, IRaycast)
TALVO_DEFINE_MODULE_SLOT(IAudio, IAudio)
TALVO_DEFINE_MODULE_SLOT(IParticleSystem, IParticleSystem)

#undef TALVO_DEFINE_MODULE_SLOT

namespace
{
AnimatorSkinningHook g_AnimatorSkinningHook = nullptr;
}

AnimatorSkinningHook GetAnimatorSkinningHook()
{
    return g_AnimatorSkinningHook;
}

void SetAnimatorSkinningHook(AnimatorSkinningHook hook)
{
    g_AnimatorSkinningHook = hook;
}

ITerrainManager* GetITerrainManager()
{
    return nullptr;
}

IOcclusionCulling* GetIOcclusionCulling()
{
    return nullptr;
}

IVRDevice* GetIVRDevice()
{
    return nullptr;
}

IOptionalPlayerHooks* GetIOptionalPlayerHooks()
{
    return nullptr;
}

IOptionalFrameHooks* GetIOptionalFrameHooks()
{
    return nullptr;
}

namespace
{
ActiveColorSpaceSource g_ColorSpaceSource = {nullptr, nullptr, nullptr};
// -1 means that no colour space has been worked out since start-up or the last reset.
int32_t g_CachedColorSpace = -1;
} // namespace

void SetActiveColorSpaceSource(const ActiveColorSpaceSource* source)
{
    // The three pointers are copied, so the caller's struct need not outlive the call. Null clears
    // them, but leaves the cached colour space as it was.
    g_ColorSpaceSource = source != nullptr ? *source : ActiveColorSpaceSource{nullptr, nullptr, nullptr};
}

int32_t GetActiveColorSpace()
{
    const ActiveColorSpaceSource& source = g_ColorSpaceSource;
    // Returning before the cache is written keeps the last known answer: after a result of 1,
    // clearing the source makes this function answer -1 while GetCachedActiveColorSpace still
    // answers 1.
    if (source.playerSettingsLoaded == nullptr || !source.playerSettingsLoaded())
        return -1;
    const bool srgb = source.graphicsSupportsSRGB != nullptr && source.graphicsSupportsSRGB();
    // Without sRGB support the answer is 0 and the player settings are not asked for their colour
    // space.
    g_CachedColorSpace = srgb && source.playerSettingsColorSpace != nullptr ? source.playerSettingsColorSpace() : 0;
    return g_CachedColorSpace;
}

int32_t GetCachedActiveColorSpace()
{
    return g_CachedColorSpace;
}

void ResetCachedActiveColorSpace()
{
    g_CachedColorSpace = -1;
}

int32_t AdjustForVRDevice(int32_t value)
{
    return value;
}

void ComputeSegmentsBounds(const RaycastSegment* segments, size_t count, Vector3f& outMin, Vector3f& outMax)
{
    // Infinite starting values give way to the first finite point. One segment from (1, 5, 0) to
    // (3, 2, 0) gives minimum (1, 2, 0) and maximum (3, 5, 0), whichever way it runs.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (size_t i = 0; i < count; ++i)
    {
        minimum = Min(minimum, Min(segments[i].start, segments[i].end));
        maximum = Max(maximum, Max(segments[i].start, segments[i].end));
    }
    outMin = minimum;
    outMax = maximum;
}

bool SegmentBoundsOverlapAny(const RaycastSegment& segment, const SegmentBoundsBox* boxes, size_t count)
{
    // Half keeps its sign so that start + half is the midpoint; only the extent needs absolute
    // values, as a negative one would shrink the reach in the test below. On one axis, a segment
    // from 4 to 0 has half -2, centre 2 and extent 2.
    const Vector3f half = (segment.end - segment.start) * 0.5f;
    const Vector3f center = segment.start + half;
    const Vector3f extent = Abs(half);
    for (size_t i = 0; i < count; ++i)
    {
        bool overlaps = true;
        // Boxes overlap only if they do on all three axes, so the loop stops at the first axis
        // that separates them. With centre 2 and extent 2, a box at 5 with extent 1 just touches:
        // 3 <= 3. The test uses the segment's box, so a diagonal segment may pass it and still
        // miss the other box.
        for (int axis = 0; axis < 3 && overlaps; ++axis)
            overlaps = std::fabs(center[axis] - boxes[i].center[axis]) <= extent[axis] + boxes[i].extent[axis];
        if (overlaps)
            return true;
    }
    // Also the answer for an empty box array.
    return false;
}
