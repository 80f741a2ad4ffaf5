// The immediate-mode GUI's managed half: scratch contents, the exit request the GUI module
// hands to EndGUIFromException, the display mask of an OnGUI's target attribute, skin
// lookups, and what controls do outside OnGUI.
#include <gtest/gtest.h>

#include <string>

#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
class OnGUIOnDisplay2 final : public System::Object
{
    AOT_CLASS(OnGUIOnDisplay2, System::Object)
    OnGUIOnDisplay2() {}
    void OnGUI() {}
};

class OnGUIWithoutTarget final : public System::Object
{
    AOT_CLASS(OnGUIWithoutTarget, System::Object)
    OnGUIWithoutTarget() {}
    void OnGUI() {}
};

class WithoutOnGUI final : public System::Object
{
    AOT_CLASS(WithoutOnGUI, System::Object)
    WithoutOnGUI() {}
    void Update() {}
};

using ExitStub = Stub<"TalvoEngine.GUIUtility::Internal_ExitGUI()", void()>;
using DepthStub = Stub<"TalvoEngine.GUIUtility::Internal_GetGUIDepth()", int32_t()>;

TEST(ManagedIMGUITest, ScratchContentsAreSharedAndCleared)
{
    GUIContent* first = GUIContent::Temp(AOT_STRING("one"));
    GUIContent* second = GUIContent::Temp(AOT_STRING("two"));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(second->get_text()->EqualsUTF8("two"));

    GUIContent* copy = aot::New<GUIContent>(second);
    EXPECT_EQ(second->m_Text, copy->m_Text) << "a copy shares the text object";

    GUIContent::ClearStaticCache();
    EXPECT_EQ(nullptr, second->m_Text);
    ASSERT_NE(nullptr, second->m_Tooltip);
    EXPECT_EQ(0, second->m_Tooltip->Length());
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { aot::New<GUIContent>(static_cast<GUIContent*>(nullptr)); }));
}

TEST(ManagedIMGUITest, OnlyAnExitRequestOrOneWrappingItEndsTheGUIQuietly)
{
    ExitStub::Set();
    auto* exit = aot::New<ExitGUIException>();
    auto* other = aot::New<System::Exception>(AOT_STRING("boom"));
    auto* wrapped = aot::New<System::Exception>(AOT_STRING("outer"), exit);
    auto* twice = aot::New<System::Exception>(AOT_STRING("outer"), wrapped);
    const struct
    {
        const char* what;
        System::Exception* exception;
        bool handled;
    } rows[] = {{"null", nullptr, false},
                {"exit", exit, true},
                {"other", other, false},
                {"exit inside", wrapped, true},
                {"exit two levels down", twice, false}};
    int exits = 0;
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.handled, GUIUtility::EndGUIFromException(row.exception)) << row.what;
        exits += row.handled ? 1 : 0;
    }
    EXPECT_EQ(exits, ExitStub::Calls()) << "each handled exit leaves the GUI";
}

TEST(ManagedIMGUITest, TargetAttributeGivesTheDisplayMask)
{
    EXPECT_EQ(4, GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<OnGUIOnDisplay2>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1,
              GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<OnGUIWithoutTarget>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(aot::TypeObjectOf<WithoutOnGUI>(), AOT_STRING("OnGUI")));
    EXPECT_EQ(-1, GUITargetAttribute::GetGUITargetAttrValue(nullptr, AOT_STRING("OnGUI")));
}

TEST(ManagedIMGUITest, ControlsOutsideOnGUIThrowBeforeTouchingState)
{
    DepthStub::Set([] { return 0; });
    using ControlIDStub = Stub<"TalvoEngine.GUIUtility::GetControlID(System.Int32,TalvoEngine.FocusType)",
                               int32_t(int32_t, int32_t)>;
    ControlIDStub::Set();
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([] { GUI::Box(Rect(0.0f, 0.0f, 10.0f, 10.0f), GUIContent::get_none(), nullptr); }));
    EXPECT_EQ("System.ArgumentException", RaisedClass([] { GUI::get_skin(); }));
    EXPECT_EQ(0, ControlIDStub::Calls());
}
} // namespace

AOT_DEFINE_CLASS(OnGUIOnDisplay2, "", "OnGUIOnDisplay2")
{
    AOT_METHOD(OnGUI).Attribute<GUITargetAttribute>([](System::Object* a) {
        static_cast<GUITargetAttribute*>(a)->displayMask = 1 << 2;
    });
}

AOT_DEFINE_CLASS(OnGUIWithoutTarget, "", "OnGUIWithoutTarget")
{
    AOT_METHOD(OnGUI);
}

AOT_DEFINE_CLASS(WithoutOnGUI, "", "WithoutOnGUI")
{
    AOT_METHOD(Update);
}
