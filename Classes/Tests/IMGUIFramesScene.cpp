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

std::string g_OrderLog;

void LogEvent(const char* name)
{
    te::Event* current = te::Event::get_current();
    const te::EventType seen = current != nullptr ? current->get_type() : te::EventType::Ignore;
    System::String* type = current != nullptr ? aot::Box(aot::ClassOf<te::EventType>(), &seen)->ToString()
                                              : System::String::New("none");
    g_OrderLog += name;
    g_OrderLog += ':';
    for (int32_t i = 0; i < type->Length(); ++i)
        g_OrderLog.push_back(static_cast<char>(type->Chars()[i]));
    g_OrderLog += ' ';
}

class LayoutProbe final : public te::MonoBehaviour
{
    AOT_CLASS(LayoutProbe, te::MonoBehaviour)
    LayoutProbe() {}
    void OnGUI() { LogEvent("layout"); }
};

class PlainProbe final : public te::MonoBehaviour
{
    AOT_CLASS(PlainProbe, te::MonoBehaviour)
    PlainProbe() {}
    void OnGUI() { LogEvent("plain"); }
};

AOT_DEFINE_CLASS(LayoutProbe, "", "LayoutProbe")
{
    AOT_METHOD(OnGUI);
}

AOT_DEFINE_CLASS(PlainProbe, "", "PlainProbe")
{
    AOT_METHOD(OnGUI);
}

aot::Class* LayoutProbeClass()
{
    return LayoutProbe::StaticClass();
}

aot::Class* PlainProbeClass()
{
    return PlainProbe::StaticClass();
}

std::string AddOrderProbes(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    if (go->AddComponent<LayoutProbe>() == nullptr)
        return "no layout probe";
    PlainProbe* plain = go->AddComponent<PlainProbe>();
    if (plain == nullptr)
        return "no plain probe";
    plain->set_useGUILayout(false);
    return "ok";
}

const std::string& OrderLog()
{
    return g_OrderLog;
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
