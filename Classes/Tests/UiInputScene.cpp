/*
 * Builds a small managed scene of an event system, an input field and a dropdown, then clicks,
 * types and describes it for the input frames. BuildInputScene has to succeed first, since it
 * fills the static pointers that the other calls work on, and ForgetInputScene drops them at the
 * end. Listeners on the controls append to one shared string, which HeardInInputScene hands over
 * and empties. Managed exceptions caught along the way become plain text, so a caller compares an
 * answer with "ok" or prints it.
 */
#include "Classes/Tests/UiInputScene.h"

#include <cstdlib>

#include "Managed/TalvoEngine.UI/DefaultControls.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/GraphicRaycaster.h"
#include "Managed/TalvoEngine.UI/InputModules.h"
#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace ui_frames
{
namespace te = TalvoEngine;
using namespace TalvoEngine::UI;

namespace
{
// Statics: roots of the collector while the frames run.
InputField* s_Field = nullptr;
Dropdown* s_Dropdown = nullptr;
// Held only as a root: no function here reads it again, the event system being found through
// EventSystem::get_current().
te::GameObject* s_Events = nullptr;
// What the controls' events told, as plain text (no managed references).
std::string s_Heard;

std::string InputFailure(const aot::ManagedException& e)
{
    return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
}

// Reparents first and writes position and size afterwards, so the values given are the ones that
// stay, whatever the reparenting did to the rectangle.
void PlaceUnder(te::GameObject* go, te::GameObject* parent, te::Vector2 position, te::Vector2 size)
{
    auto* rect = aot::CastClass<te::RectTransform*>(go->get_transform());
    rect->SetParent(parent->get_transform(), false);
    rect->set_anchoredPosition(position);
    rect->set_sizeDelta(size);
}

void GiveFont(te::GameObject* root, te::Font* font)
{
    // The true argument takes in inactive children as well, so text in a part that is not showing
    // yet gets the font too.
    auto* texts = root->GetComponentsInChildren<Text>(true);
    for (int32_t i = 0; i < texts->Length(); ++i)
    {
        (*texts)[i]->set_font(font);
        (*texts)[i]->set_fontSize(14);
    }
}
} // namespace

std::string BuildInputScene(System::Object* canvasObject, System::Object* fontObject)
{
    try
    {
        auto* canvas = aot::FromObject<te::GameObject*>(canvasObject);
        auto* font = aot::FromObject<te::Font*>(fontObject);
        // The canvas is the parent of both controls and the font goes into their texts, so the
        // build stops here before anything has been made.
        if (canvas == nullptr || font == nullptr)
            return "no wrappers of the canvas and the font";
        canvas->AddComponent<GraphicRaycaster>();
        s_Events = aot::New<te::GameObject>(System::String::New("EventSystem"));
        s_Events->AddComponent<EventSystem>();
        s_Events->AddComponent<TouchInputModule>();

        // The factory's controls, drawn plainly (no sprites), under the canvas.
        DefaultControls::Resources resources{};
        te::GameObject* field = DefaultControls::CreateInputField(resources);
        PlaceUnder(field, canvas, te::Vector2(0.0f, 40.0f), te::Vector2(160.0f, 30.0f));
        GiveFont(field, font);
        s_Field = field->GetComponent<InputField>();
        // At a rate of zero the caret does not blink, so a frame's pixels do not depend on the
        // moment it is drawn.
        s_Field->set_caretBlinkRate(0.0f);
        // The text is converted inside the callback, so no managed reference outlives it. Setting
        // the field to Ash appends "changed 'Ash' ", the trailing space parting it from the next
        // entry.
        s_Field->get_onValueChanged()->AddListener(aot::MakeDelegate<te::Events::ScriptEventAction<System::String*>>(
            [](System::String* text) { s_Heard += "changed '" + aot::StringToUTF8(text) + "' "; }));
        s_Field->get_onEndEdit()->AddListener(aot::MakeDelegate<te::Events::ScriptEventAction<System::String*>>(
            [](System::String* text) { s_Heard += "ended '" + aot::StringToUTF8(text) + "' "; }));

        te::GameObject* dropdown = DefaultControls::CreateDropdown(resources);
        PlaceUnder(dropdown, canvas, te::Vector2(0.0f, -10.0f), te::Vector2(160.0f, 30.0f));
        GiveFont(dropdown, font);
        s_Dropdown = dropdown->GetComponent<Dropdown>();
        s_Dropdown->get_onValueChanged()->AddListener(aot::MakeDelegate<te::Events::ScriptEventAction<int32_t>>(
            [](int32_t value) { s_Heard += "value " + std::to_string(value) + " "; }));
    }
    catch (const aot::ManagedException& e)
    {
        return InputFailure(e);
    }
    return "ok";
}

std::string DescribeInputScene()
{
    try
    {
        std::string answer = "text '" + aot::StringToUTF8(aot::Checked(s_Field)->get_text()) + "'";
        answer += s_Field->get_isFocused() ? " focused" : " unfocused";
        answer += " caption '" + aot::StringToUTF8(aot::Checked(s_Dropdown)->get_captionText()->get_text()) + "'";
        answer += s_Dropdown->get_isListOpen() ? " open" : " closed";
        // The trace lengthens the answer, so a test that matches the whole description fails while
        // this variable is set.
        if (std::getenv("TALVO_UI_INPUT_TRACE") != nullptr)
        {
            EventSystem* system = EventSystem::get_current();
            answer += std::string(" [system ") + (system != nullptr ? "yes" : "no") + " module " +
                      (system != nullptr && system->get_activeModule() != nullptr ? "yes" : "no") + " touches " +
                      std::to_string(te::Input::get_touchCount()) + " selected " +
                      (system != nullptr && system->get_selectedObject() != nullptr ? aot::StringToUTF8(system->get_selectedObject()->get_name()) : "none") +
                      "]";
        }
        return answer;
    }
    catch (const aot::ManagedException& e)
    {
        return InputFailure(e);
    }
}

namespace
{
// A left click on the object as the pointer module delivers it: down (which selects), up,
// click, each to the first receiver up the hierarchy.
std::string Click(te::GameObject* target)
{
    try
    {
        EventSystem* system = EventSystem::get_current();
        if (system == nullptr || target == nullptr)
            return "no event system or no target";
        auto* pointer = aot::New<PointerEventArgs>(system);
        pointer->pointerButton = PointerButton::Left;
        // Yields the object that took the press, which may be an ancestor of the target, or null
        // when nothing up the hierarchy handles it.
        te::GameObject* pressed = UiEventDispatcher::DeliverUpward(target, pointer, UiEventDispatcher::get_downCall());
        // With no receiver for the press, nothing has selected the target, so it is selected here.
        if (pressed == nullptr)
            system->SelectObject(target, pointer);
        // Set before the up and click deliveries, so their handlers already see which object the
        // press belongs to.
        pointer->set_pressTarget(pressed != nullptr ? pressed : target);
        UiEventDispatcher::DeliverUpward(target, pointer, UiEventDispatcher::get_upCall());
        UiEventDispatcher::DeliverUpward(target, pointer, UiEventDispatcher::get_clickCall());
    }
    catch (const aot::ManagedException& e)
    {
        return InputFailure(e);
    }
    return "ok";
}
} // namespace

std::string ClickInputField()
{
    // A null target is answered by Click with a failure text, so calling this before the build or
    // after the forgetting is reported, not dereferenced.
    return Click(s_Field != nullptr ? s_Field->get_gameObject() : nullptr);
}

std::string ClickDropdown()
{
    return Click(s_Dropdown != nullptr ? s_Dropdown->get_gameObject() : nullptr);
}

std::string ClickOption(int32_t index)
{
    try
    {
        // The items are looked at only while the list is open, so a frame that opens it must have
        // come first.
        if (s_Dropdown == nullptr || !s_Dropdown->get_isListOpen())
            return "the list is not open";
        auto* items = s_Dropdown->m_Items;
        if (index < 0 || index >= items->get_Count())
            return "no such option";
        // The index counts from zero: 2 clicks the third item, after which the dropdown reports
        // value 2 and the caption "Option C".
        return Click(items->get_Item(index)->get_gameObject());
    }
    catch (const aot::ManagedException& e)
    {
        return InputFailure(e);
    }
}

std::string TypeIntoField(const char* text)
{
    try
    {
        // The change listener runs within this call, so "changed 'Ash' " can be read from
        // HeardInInputScene straight afterwards.
        aot::Checked(s_Field)->set_text(System::String::New(text));
    }
    catch (const aot::ManagedException& e)
    {
        return InputFailure(e);
    }
    return "ok";
}

std::string HeardInInputScene()
{
    std::string heard = s_Heard;
    s_Heard.clear();
    return heard;
}

void ForgetInputScene()
{
    // Drops the pointers without destroying the objects. Text not yet collected stays in s_Heard.
    s_Field = nullptr;
    s_Dropdown = nullptr;
    s_Events = nullptr;
}
} // namespace ui_frames
