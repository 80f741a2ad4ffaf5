/*
 * Switches the framework off and on around one registered class: its name must not resolve while
 * off, and while on the loaded bundle must create a controller with its default settings.
 */
#include <gtest/gtest.h>

#include "Platform/AVKit/PlayerViewController.h"
#include "Platform/UIKit/Bundle.h"

TEST(PlayerViewController, TheClassExistsOnlyWhileTheFrameworkIsOn)
{
    // Registered first, so the null lookup below is due to the switch and not to a class not yet
    // defined.
    avkit::RegisterAVKitClasses();
    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, false);
    EXPECT_EQ(uikit::ClassFromString("AVPlayerViewController"), nullptr);
    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, true);
    uikit::Ref<uikit::Bundle> bundle = uikit::Bundle::WithPath(uikit::kAVKitFrameworkPath);
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->Load());
    uikit::Class* cls = bundle->ClassNamed("AVPlayerViewController");
    ASSERT_NE(cls, nullptr);
    uikit::Ref<uikit::Object> instance = cls->CreateInstance();
    auto* controller = dynamic_cast<avkit::PlayerViewController*>(instance.Get());
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->ShowsPlaybackControls());
    EXPECT_EQ(controller->VideoGravity(), avfoundation::kLayerVideoGravityResizeAspect);
    uikit::SetFrameworkAvailable(uikit::Framework::kAVKit, false);
}
