// The audio callbacks the engine invokes by name: the changed-configuration event of
// AudioSettings and a clip's PCM reader and position setter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Audio.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace TalvoEngine;

namespace
{
// The event is a static that outlives a test, and the handlers below hold a local string by
// reference. Clearing it afterwards keeps a later event from calling into a string that no longer
// exists.
class ManagedAudioSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { AudioSettings::OnAudioConfigurationChanged = nullptr; }
    void TearDown() override { AudioSettings::OnAudioConfigurationChanged = nullptr; }
};

TEST_F(ManagedAudioSettingsTest, EventGetsDeviceWasChangedInHandlerOrder)
{
    AudioSettings::InvokeOnAudioConfigurationChanged(true); // no handler: nothing happens
    // Each handler adds its letter and the flag as 1 or 0, so the text shows both order and
    // argument: true then false through two handlers gives "a1 b1 a0 b0 ".
    std::string heard;
    auto* first = aot::MakeDelegate<AudioSettings::AudioConfigurationChangeHandler>(
        [&heard](bool changed) { heard += changed ? "a1 " : "a0 "; });
    auto* second = aot::MakeDelegate<AudioSettings::AudioConfigurationChangeHandler>(
        [&heard](bool changed) { heard += changed ? "b1 " : "b0 "; });
    AudioSettings::add_OnAudioConfigurationChanged(first);
    AudioSettings::add_OnAudioConfigurationChanged(second);
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    AudioSettings::InvokeOnAudioConfigurationChanged(false);
    EXPECT_EQ("a1 b1 a0 b0 ", heard);

    // Only the first handler is taken out; the second stays registered and still gets the event.
    AudioSettings::remove_OnAudioConfigurationChanged(first);
    heard.clear();
    AudioSettings::InvokeOnAudioConfigurationChanged(true);
    EXPECT_EQ("b1 ", heard);
}

TEST_F(ManagedAudioSettingsTest, EngineFindsTheCallbacksByName)
{
    // The callbacks are looked up by name with one parameter each, so a rename would compile and
    // fail only here.
    EXPECT_NE(nullptr, aot::ClassFindMethod(AudioSettings::StaticClass(), "InvokeOnAudioConfigurationChanged", 1, 0));
    EXPECT_NE(nullptr, aot::ClassFindMethod(AudioClip::StaticClass(), "InvokePCMReaderCallback_Internal", 1, 0));
    EXPECT_NE(nullptr, aot::ClassFindMethod(AudioClip::StaticClass(), "InvokePCMSetPositionCallback_Internal", 1, 0));
}

TEST_F(ManagedAudioSettingsTest, PCMInvokesCallTheirDelegatesOnlyWhenSet)
{
    // Both callback fields are still null on this clip, which the first two calls depend on.
    AudioClip* clip = static_cast<AudioClip*>(aot::ObjectNew(AudioClip::StaticClass()));
    aot::Array<float>* data = aot::Array<float>::New(4);
    // Nothing set: nothing happens, nothing is raised.
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(12);

    std::vector<int32_t> positions;
    clip->m_PCMReaderCallback = aot::MakeDelegate<AudioClip::PCMReaderCallback>(
        [](aot::Array<float>* samples)
        {
            // The reader fills the caller's array in place: four samples become 0, 0.25, 0.5 and
            // 0.75. These values are exact in binary, so the last one can be compared without a
            // tolerance.
            for (int32_t i = 0; i < samples->Length(); ++i)
                (*samples)[i] = 0.25f * static_cast<float>(i);
        });
    clip->m_PCMSetPositionCallback =
        aot::MakeDelegate<AudioClip::PCMSetPositionCallback>([&positions](int32_t at) { positions.push_back(at); });
    clip->InvokePCMReaderCallback_Internal(data);
    clip->InvokePCMSetPositionCallback_Internal(4410);
    EXPECT_EQ(0.75f, (*data)[3]);
    // Exactly one position is recorded; the 12 sent before the delegate was set is neither kept
    // nor delivered later.
    EXPECT_EQ(std::vector<int32_t>{4410}, positions);
}
} // namespace
