/*
 * Ties a managed curve to its native one: Init has the engine create it from the keys, and
 * Finalize releases it through Cleanup.
 */
#include "Managed/TalvoEngine/AnimationCurve.h"

#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine
{
void AnimationCurve::Init(aot::Array<Keyframe>* keys)
{
    AOT_ICALL(void (*)(AnimationCurve*, aot::Array<Keyframe>*), "TalvoEngine.AnimationCurve::Init(TalvoEngine.Keyframe[])")
    (this, keys);
}

void AnimationCurve::Cleanup()
{
    AOT_ICALL(void (*)(AnimationCurve*), "TalvoEngine.AnimationCurve::Cleanup()")(this);
}

void AnimationCurve::Finalize()
{
    // Cleanup is passed as a callback so that the helper can run it ahead of the base finalizer.
    ReleaseBeforeBaseFinalizer(this, [this] { Cleanup(); });
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::AnimationCurve, "TalvoEngine", "AnimationCurve")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR(aot::Array<TalvoEngine::Keyframe>*);
}
