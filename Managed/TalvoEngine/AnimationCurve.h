#pragma once

// A keyframed curve kept by the engine: the managed object owns the native curve through
// the address in its first field and releases it in its finalizer, which runs only in the
// runtime's finalizer pass on the main thread.

#include "Managed/TalvoEngine/Keyframe.h"
#include "Platform/AotRuntime/AotCore.h"

namespace TalvoEngine
{
class AnimationCurve final : public System::Object
{
    AOT_CLASS(AnimationCurve, System::Object)
    // A curve of the keys: those whose time or value is not finite are dropped, the rest
    // sorted by time. Null gives an empty curve.
    explicit AnimationCurve(aot::Array<Keyframe>* keys) { Init(keys); }
    AnimationCurve() { Init(nullptr); }

    // Releases the native curve; the base finalizer runs whatever happens.
    void Finalize() override;

    void* m_Ptr; // the native curve, written by the engine
private:
    void Init(aot::Array<Keyframe>* keys);
    void Cleanup();
};
static_assert(AOT_OFFSETOF(AnimationCurve, m_Ptr) == 16, "a handle class keeps its native record first");
} // namespace TalvoEngine
