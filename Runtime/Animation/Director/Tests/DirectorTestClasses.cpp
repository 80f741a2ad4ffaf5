/*
 * Describes the test playables to the ahead-of-time runtime and registers the images that hold
 * them; the test environment calls RegisterDirectorTestImages before it initializes the runtime.
 */
#include "Runtime/Animation/Director/Tests/DirectorTestClasses.h"

#include "Platform/AotRuntime/AotRuntime.h"

AOT_DEFINE_CLASS(DirectorTests::RecordingPlayable, "DirectorTests", "RecordingPlayable")
{
    AOT_FIELD(prepareCount);
    AOT_FIELD(processCount);
    AOT_METHOD(PrepareFrame).Virtual();
    AOT_METHOD(ProcessFrame).Virtual();
    AOT_METHOD(OnSetTime).Virtual();
    AOT_METHOD(OnSetPlayState).Virtual();
}

AOT_DEFINE_CLASS(DirectorTests::ProcessOnlyPlayable, "DirectorTests", "ProcessOnlyPlayable")
{
    // ProcessFrame is the one callback this class overrides, so it is the one method described.
    AOT_METHOD(ProcessFrame).Virtual();
}

AOT_DEFINE_CLASS(DirectorTests::SilentPlayable, "DirectorTests", "SilentPlayable")
{
}

namespace DirectorTests
{
void RegisterDirectorTestImages()
{
    namespace Director = TalvoEngine::Experimental::Director;
    // The captureless lambda wraps ClassOf so that PlayState fits the same list as the StaticClass
    // pointers.
    aot::RegisterImage("TalvoEngine.dll", {[] { return aot::ClassOf<Director::PlayState>(); }, &Director::FrameData::StaticClass,
                                           &Director::Playable::StaticClass});
    aot::RegisterImage("Game.dll", {&RecordingPlayable::StaticClass, &ProcessOnlyPlayable::StaticClass, &SilentPlayable::StaticClass});
}
} // namespace DirectorTests
