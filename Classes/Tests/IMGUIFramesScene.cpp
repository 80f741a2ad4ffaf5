#include "Classes/Tests/IMGUIFramesScene.h"

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/IMGUI.h"

namespace imgui_frames
{
namespace te = TalvoEngine;

class GuiProbe final : public te::MonoBehaviour
{
    AOT_CLASS(GuiProbe, te::MonoBehaviour)
    GuiProbe() {}

    void OnGUI()
    {
        te::GUI::Box(te::Rect(10.0f, 10.0f, 140.0f, 100.0f), AOT_STRING("Box"));
        te::GUI::Label(te::Rect(20.0f, 36.0f, 120.0f, 24.0f), AOT_STRING("Label"));
        if (te::GUI::Button(te::Rect(kButtonX, kButtonY, kButtonWidth, kButtonHeight), AOT_STRING("Press")))
            ++s_Clicks;
    }

    static int32_t s_Clicks;
};

int32_t GuiProbe::s_Clicks = 0;

AOT_DEFINE_CLASS(GuiProbe, "", "GuiProbe")
{
    AOT_METHOD(OnGUI);
}

aot::Class* GuiProbeClass()
{
    return GuiProbe::StaticClass();
}

std::string AddGuiProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    return go->AddComponent<GuiProbe>() != nullptr ? "ok" : "the probe was not added";
}

int32_t GuiProbeClicks()
{
    return GuiProbe::s_Clicks;
}
} // namespace imgui_frames
