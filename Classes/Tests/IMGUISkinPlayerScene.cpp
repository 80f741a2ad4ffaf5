/*
 * Draws a button and a focused text field through the current GUI skin on each OnGUI call, and
 * records the skin it was given in one file-wide record. AddSkinProbe attaches the script to a
 * game object, SetFieldSelection changes two indices that the next OnGUI copies into the field's
 * editor, and GetSkinSeen returns a copy of the record. All of this state is shared by the whole
 * process, so it is not kept per probe.
 */
#include "Classes/Tests/IMGUISkinPlayerScene.h"

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/IMGUITextEditor.h"
#include "Managed/TalvoEngine/Texture.h"

namespace imgui_skin_player
{
namespace te = TalvoEngine;

namespace
{
SkinSeen g_Seen;
int32_t g_Cursor = 3;
int32_t g_Select = 1;

// Narrows each UTF-16 unit to one char, which keeps an ASCII name such as "GameSkin" intact. Null
// gives an empty string, as the loop tests the pointer before it asks for the length.
std::string Utf8(System::String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out.push_back(static_cast<char>(s->Chars()[i]));
    return out;
}

// A style without a background gives 0, the value the record also holds before the first OnGUI.
int32_t IDOf(te::Texture2D* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}
} // namespace

// A button, then a field that has the keyboard and part of "ash" selected, drawn by its
// editor as a text field draws itself where no on-screen keyboard takes the text.
class SkinProbe final : public te::MonoBehaviour
{
    AOT_CLASS(SkinProbe, te::MonoBehaviour)
    SkinProbe() {}

    void OnGUI()
    {
        te::GUISkin* skin = te::GUI::get_skin();
        ++g_Seen.calls;
        g_Seen.skinInstanceID = skin->GetInstanceID();
        g_Seen.skinName = Utf8(skin->get_name());
        g_Seen.buttonBackground = IDOf(skin->get_button()->get_normal()->get_background());
        g_Seen.fieldFocusedBackground = IDOf(skin->get_textField()->get_focused()->get_background());
        g_Seen.hasHintStyle = skin->FindStyle(AOT_STRING("Hint")) != nullptr;

        te::GUI::Button(te::Rect(kButtonX, kButtonY, kButtonWidth, kButtonHeight), AOT_STRING("Burn"));

        const te::Rect field(kFieldX, kFieldY, kFieldWidth, kFieldHeight);
        // Asked for on every event, not just the repaint: IMGUI hands out IDs by call order, so
        // the field keeps its ID from event to event and gets the same editor back.
        const int32_t id = te::GUIUtility::GetControlID(te::FocusType::Keyboard);
        te::GUIUtility::set_keyboardControl(id);
        auto* editor = aot::As<te::TextEditor*>(
            te::GUIUtility::GetStateObject(aot::ClassGetSystemType(aot::ClassOf<te::TextEditor>()), id));
        System::String* text = AOT_STRING("ash");
        editor->set_text(text);
        editor->set_position(field);
        editor->style = skin->get_textField();
        editor->controlID = id;
        editor->set_cursorIndex(g_Cursor);
        editor->set_selectIndex(g_Select);
        te::Event* current = te::Event::get_current();
        if (current != nullptr && current->get_type() == te::EventType::Repaint)
            editor->DrawCursor(text);
    }
};

AOT_DEFINE_CLASS(SkinProbe, "", "SkinProbe")
{
    AOT_METHOD(OnGUI);
}

aot::Class* SkinProbeClass()
{
    return SkinProbe::StaticClass();
}

std::string AddSkinProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    SkinProbe* probe = go->AddComponent<SkinProbe>();
    if (probe == nullptr)
        return "the probe was not added";
    // OnGUI places everything with fixed rectangles, so it needs no layout pass.
    probe->set_useGUILayout(false);
    return "ok";
}

SkinSeen GetSkinSeen()
{
    return g_Seen;
}

void SetFieldSelection(int32_t cursor, int32_t select)
{
    g_Cursor = cursor;
    g_Select = select;
}
} // namespace imgui_skin_player
