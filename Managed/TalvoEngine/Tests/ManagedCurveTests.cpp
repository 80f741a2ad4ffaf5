// Animation curves: the keys reach the engine's curve as the script gave them, and the
// finalizer releases the native curve before the base finalizer.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/AnimationCurve.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
using CurveInitStub = Stub<"TalvoEngine.AnimationCurve::Init(TalvoEngine.Keyframe[])", void(AnimationCurve*, aot::Array<Keyframe>*)>;
using CurveCleanupStub = Stub<"TalvoEngine.AnimationCurve::Cleanup()", void(AnimationCurve*)>;

TEST(ManagedAnimationCurve, ConstructorsHandTheKeysOverAndFinalizerReleases)
{
    AnimationCurve* initialised = nullptr;
    aot::Array<Keyframe>* given = nullptr;
    int inits = 0;
    CurveInitStub::Set(
        [&](AnimationCurve* self, aot::Array<Keyframe>* keys)
        {
            ++inits;
            initialised = self;
            given = keys;
            self->m_Ptr = reinterpret_cast<void*>(0x40);
        });
    auto* keys = aot::Array<Keyframe>::New(2);
    (*keys)[0] = Keyframe(1.0f, 2.0f);
    (*keys)[1] = Keyframe(0.5f, 3.0f, 4.0f, 5.0f);
    AnimationCurve* curve = aot::New<AnimationCurve>(keys);
    EXPECT_EQ(initialised, curve);
    EXPECT_EQ(given, keys);
    EXPECT_EQ(curve->m_Ptr, reinterpret_cast<void*>(0x40));

    AnimationCurve* empty = aot::New<AnimationCurve>();
    EXPECT_EQ(initialised, empty);
    EXPECT_EQ(given, nullptr) << "no keys: null, not an empty array";
    EXPECT_EQ(inits, 2);

    AnimationCurve* released = nullptr;
    CurveCleanupStub::Set([&](AnimationCurve* self) { released = self; });
    curve->Finalize();
    EXPECT_EQ(released, curve);

    // A release that raises still leaves the finalizer (the runtime reports it).
    CurveCleanupStub::Set([](AnimationCurve*) { aot::RaiseInvalidOperation("cleanup failed"); });
    EXPECT_EQ(RaisedClass([&] { empty->Finalize(); }), "System.InvalidOperationException");
}
} // namespace
