/*
 * Checks the controller classes without any device: lookup by name, connection order, profiles,
 * direction buttons and the pause handler. The connected list and the framework switch outlive a
 * test, so the fixture's TearDown puts both back and each test starts with the framework off and
 * nothing connected.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Platform/GameController/GameController.h"
#include "Platform/UIKit/Bundle.h"

using namespace gamecontroller;

namespace
{
class GameControllerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Controller::DisconnectAll();
        uikit::SetFrameworkAvailable(uikit::Framework::kGameController, false);
    }
};
} // namespace

TEST_F(GameControllerTest, ClassIsFoundOnlyWithTheFramework)
{
    // The class is registered first, so the null lookup below shows the framework switch at work
    // and not merely a class that is yet to be defined.
    Controller::StaticClass();
    EXPECT_EQ(uikit::ClassFromString("GCController"), nullptr);
    EXPECT_FALSE(uikit::Bundle::WithPath(uikit::kGameControllerFrameworkPath));

    uikit::SetFrameworkAvailable(uikit::Framework::kGameController, true);
    uikit::Ref<uikit::Bundle> framework = uikit::Bundle::WithPath(uikit::kGameControllerFrameworkPath);
    ASSERT_TRUE(framework);
    ASSERT_TRUE(framework->Load());
    uikit::Class* cls = framework->ClassNamed("GCController");
    // Comparing addresses shows that the bundle finds the very class object the C++ code uses.
    ASSERT_EQ(cls, &Controller::StaticClass());
    ASSERT_TRUE(cls->RespondsToClassSelector("controllers"));

    // None until one connects, then in connection order.
    using List = std::vector<uikit::Ref<Controller>>;
    EXPECT_TRUE((uikit::SendClass<List()>(cls, "controllers")).empty());
    uikit::Ref<Controller> first = uikit::New<Controller>();
    uikit::Ref<Controller> second = uikit::New<Controller>(Controller::kBasic, true);
    Controller::Connect(first.Get());
    Controller::Connect(second.Get());
    // Connecting the first again must neither add a third entry nor move it behind the second.
    Controller::Connect(first.Get());
    List list = uikit::SendClass<List()>(cls, "controllers");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second);
    Controller::Disconnect(first.Get());
    EXPECT_EQ(Controller::Controllers().size(), 1u);
}

TEST_F(GameControllerTest, ProfilesAndElements)
{
    uikit::Ref<Controller> extended = uikit::New<Controller>();
    ASSERT_NE(extended->GetExtendedGamepad(), nullptr);
    EXPECT_EQ(extended->GetGamepad(), extended->GetExtendedGamepad()) << "an extended pad answers the basic profile";
    EXPECT_EQ(extended->GetMotion(), nullptr);

    uikit::Ref<Controller> basic = uikit::New<Controller>(Controller::kBasic, true);
    EXPECT_EQ(basic->GetExtendedGamepad(), nullptr);
    ASSERT_NE(basic->GetGamepad(), nullptr);
    ASSERT_NE(basic->GetMotion(), nullptr);
    // A resting attitude is the identity rotation, so w is 1 and not 0.
    EXPECT_DOUBLE_EQ(basic->GetMotion()->attitude.w, 1);

    DirectionPad& pad = *basic->GetGamepad()->Dpad();
    // Full left and half up: one button of each axis follows, its opposite stays at zero.
    pad.SetValue(-1, 0.5f);
    EXPECT_FLOAT_EQ(pad.XAxis()->Value(), -1);
    EXPECT_TRUE(pad.Left()->IsPressed());
    EXPECT_FALSE(pad.Right()->IsPressed());
    EXPECT_TRUE(pad.Up()->IsPressed());
    EXPECT_FLOAT_EQ(pad.Up()->Value(), 0.5f);
    EXPECT_FALSE(pad.Down()->IsPressed());
}

TEST_F(GameControllerTest, PauseRunsTheHandlerWithTheController)
{
    uikit::Ref<Controller> controller = uikit::New<Controller>();
    controller->PressPause(); // no handler: nothing
    std::vector<Controller*> paused;
    controller->SetControllerPausedHandler([&paused](Controller* c) { paused.push_back(c); });
    controller->PressPause();
    controller->PressPause();
    // Two presses give two entries, so the handler stays set after it has run.
    EXPECT_EQ(paused, (std::vector<Controller*>{controller.Get(), controller.Get()}));
}
