/*
 * Puts small scripted GUI components on a game object and checks the GUI layout, text editing and
 * skin code directly. An Add function attaches a component, its OnGUI then draws controls and
 * leaves what it saw in static or file-level state, and accessor functions hand that state to the
 * caller. The state belongs to the process and not to a component, so two copies of one probe
 * write to the same place and results stay until they are overwritten or cleared. The three Run
 * functions need no component: each builds its own objects, collects mismatches in a Checks value
 * and returns them as text, empty when every check held.
 */
#include "Classes/Tests/IMGUIFramesScene.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/IMGUI.h"
#include "Managed/TalvoEngine/IMGUILayout.h"
#include "Managed/TalvoEngine/IMGUITextEditor.h"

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
        // Button returns true only in the call that completes a press, so this counts presses and
        // not the calls that draw the button.
        if (te::GUI::Button(te::Rect(kButtonX, kButtonY, kButtonWidth, kButtonHeight), AOT_STRING("Press")))
            ++s_Clicks;
    }

    // Static so that GuiProbeClicks can read it without an instance. It is never reset here, so a
    // caller should compare counts from before and after a press.
    static int32_t s_Clicks;
};

int32_t GuiProbe::s_Clicks = 0;

AOT_DEFINE_CLASS(GuiProbe, "", "GuiProbe")
{
    AOT_METHOD(OnGUI);
}

// Shared by the layout, plain and dialog probes, so the order of entries is the order in which
// their OnGUI methods ran. It grows until ClearOrderLog is called.
std::string g_OrderLog;

// Appends one entry made of the name, a colon, the event type and a space, so two probes handling
// a repaint leave "layout:Repaint plain:Repaint ". The trailing space separates entries and is
// part of what a comparison sees.
void LogEvent(const char* name)
{
    te::Event* current = te::Event::get_current();
    // Ignore only gives the variable a value when there is no current event. The text is then
    // "none", because the boxing below is skipped.
    const te::EventType seen = current != nullptr ? current->get_type() : te::EventType::Ignore;
    // Boxing the value lets the managed ToString supply the text, so no table of event names has
    // to be kept here.
    System::String* type = current != nullptr ? aot::Box(aot::ClassOf<te::EventType>(), &seen)->ToString()
                                              : System::String::New("none");
    g_OrderLog += name;
    g_OrderLog += ':';
    // Each UTF-16 unit is cut down to one char, which is enough for plain ASCII type names.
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

// The script of the user-authorization dialog, as the player data would name it.
class UserAuthorizationDialog final : public te::MonoBehaviour
{
    AOT_CLASS(UserAuthorizationDialog, te::MonoBehaviour)
    UserAuthorizationDialog() {}
    void OnGUI() { LogEvent("dialog"); }
};

AOT_DEFINE_CLASS(UserAuthorizationDialog, "", "UserAuthorizationDialog")
{
    AOT_METHOD(OnGUI);
}

aot::Class* DialogProbeClass()
{
    return UserAuthorizationDialog::StaticClass();
}

// Call this before the events of interest, since entries from earlier events otherwise stay at the
// front of the log.
void ClearOrderLog()
{
    g_OrderLog.clear();
}

aot::Class* LayoutProbeClass()
{
    return LayoutProbe::StaticClass();
}

aot::Class* PlainProbeClass()
{
    return PlainProbe::StaticClass();
}

// Adds the layout probe first and the plain probe second. The result is "ok" or the reason for
// stopping; if the second add fails, the first component stays on the object.
std::string AddOrderProbes(System::Object* gameObject)
{
    // The cast gives null for an object of another type as well as for null, so both end in the
    // same message.
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    if (go->AddComponent<LayoutProbe>() == nullptr)
        return "no layout probe";
    PlainProbe* plain = go->AddComponent<PlainProbe>();
    if (plain == nullptr)
        return "no plain probe";
    // Only the plain probe opts out of automatic layout. That is the one difference between the
    // pair, so differing entries in the log come from this setting.
    plain->set_useGUILayout(false);
    return "ok";
}

// Returns a reference to the live log, so the text changes with later events. Copy it to keep a
// snapshot.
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

// Draws one line of text, with an emoji between two letters, once for each entry of
// kEmojiLineSizes. kEmojiLineTops is read with the same index, so it needs at least as many
// entries.
class EmojiLineProbe final : public te::MonoBehaviour
{
    AOT_CLASS(EmojiLineProbe, te::MonoBehaviour)
    EmojiLineProbe() {}

    void OnGUI()
    {
        // Built from UTF-16 as a managed string holds it: the face is a surrogate pair.
        static const char16_t kLine[] = u"H \U0001F600 H";
        // The array size includes the terminating zero, which must not become part of the string.
        // Here that is 7 - 1 = 6 units: H, space, two for the face, space, H.
        System::String* text = System::String::NewUTF16(kLine, static_cast<int32_t>(std::size(kLine) - 1));
        for (size_t i = 0; i < std::size(kEmojiLineSizes); ++i)
        {
            // A new style for each size keeps these settings away from the skin's own label style,
            // which other controls may draw with.
            te::GUIStyle* style = aot::New<te::GUIStyle>();
            style->set_fontSize(kEmojiLineSizes[i]);
            // Without wrapping, the text stays on one row, so each size can be looked at as a
            // single line.
            style->set_wordWrap(false);
            style->get_normal()->set_textColor(te::Color(1.0f, 1.0f, 1.0f, 1.0f));
            // The box is half as tall again as the font size, so a size of 20 gets a height of 30.
            const float height = static_cast<float>(kEmojiLineSizes[i]) * 1.5f;
            te::GUI::Label(te::Rect(kEmojiLineLeft, kEmojiLineTops[i], 1000.0f, height), text, style);
        }
    }
};

AOT_DEFINE_CLASS(EmojiLineProbe, "", "EmojiLineProbe")
{
    AOT_METHOD(OnGUI);
}

aot::Class* EmojiLineProbeClass()
{
    return EmojiLineProbe::StaticClass();
}

std::string AddEmojiLineProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    EmojiLineProbe* probe = go->AddComponent<EmojiLineProbe>();
    if (probe == nullptr)
        return "the probe was not added";
    // The labels are placed by explicit rectangles, so the component needs no automatic layout.
    probe->set_useGUILayout(false);
    return "ok";
}

int32_t GuiProbeClicks()
{
    return GuiProbe::s_Clicks;
}
} // namespace imgui_frames

// ---- a window laid out automatically ----------------------------------------------------------

namespace imgui_frames
{
namespace
{
// Filled in by WindowProbe: OnGUI writes the window rectangle, DrawWindow the rest. It starts
// zeroed and is not cleared when a probe is added.
WindowProbeState g_Window{};

// Writes x, y, width and height in that order, so out must have room for four floats.
void Store(float* out, te::Rect r)
{
    out[0] = r.get_x();
    out[1] = r.get_y();
    out[2] = r.get_width();
    out[3] = r.get_height();
}

// Copies each UTF-16 unit into one char, so text that is compared through it has to be ASCII. Null
// gives an empty string.
std::string Utf8(System::String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out.push_back(static_cast<char>(s->Chars()[i]));
    return out;
}
} // namespace

// Draws a label and a window through automatic layout. The window's contents come from DrawWindow,
// which is handed over as a delegate bound to this instance.
class WindowProbe final : public te::MonoBehaviour
{
    AOT_CLASS(WindowProbe, te::MonoBehaviour)
    WindowProbe() {}

    void OnGUI()
    {
        te::GUILayoutControls::Label(AOT_STRING("Talvo"), nullptr);
        auto* function = aot::BindDelegate<te::GUI::WindowFunction, &WindowProbe::DrawWindow>(this);
        // The returned rectangle is stored and passed in again on the next call. Dropping it would
        // put the window back at its starting place each time.
        s_WindowRect = te::GUILayoutControls::Window(1, s_WindowRect, function, AOT_STRING("Oak"), nullptr);
        Store(g_Window.window, s_WindowRect);
    }

    void DrawWindow(int32_t)
    {
        // The label, field and button become children 0, 1 and 2 of the active container. The
        // indices used further down depend on this order.
        te::GUILayoutControls::Label(AOT_STRING("Name"), nullptr);
        // The field keeps no text for the caller: it returns the edited string, which has to be
        // passed in again next time.
        s_Text = te::GUILayoutControls::TextField(s_Text, nullptr);
        if (te::GUILayoutControls::Button(AOT_STRING("Burn"), nullptr))
            ++g_Window.clicks;
        g_Window.text = Utf8(s_Text);
        te::Event* e = te::Event::get_current();
        // The rectangles are read only during a repaint, when the layout pass has already placed
        // the controls. In the layout pass itself they are not final.
        if (e != nullptr && e->get_type() == te::EventType::Repaint)
        {
            auto* children = te::GUILayoutUtility::current->m_Active->m_Children;
            // Guards the fixed indices below. If a control is added to or removed from this
            // window, both the count and the indices must change, or the stored rectangles
            // silently stop updating.
            if (children->get_Count() == 3)
            {
                Store(g_Window.field, children->get_Item(1)->rect);
                Store(g_Window.button, children->get_Item(2)->rect);
            }
        }
    }

    static te::Rect s_WindowRect;
    static System::String* s_Text;
};

te::Rect WindowProbe::s_WindowRect = te::Rect(48.0f, 6.0f, 108.0f, 90.0f);
System::String* WindowProbe::s_Text = nullptr;

AOT_DEFINE_CLASS(WindowProbe, "", "WindowProbe")
{
    // Of the two statics only s_Text refers to a managed object, and only it is listed;
    // s_WindowRect is a plain value.
    AOT_STATIC_FIELD(s_Text);
    AOT_METHOD(OnGUI);
    AOT_METHOD(DrawWindow);
}

aot::Class* WindowProbeClass()
{
    return WindowProbe::StaticClass();
}

std::string AddWindowProbe(System::Object* gameObject)
{
    // The text is set before the object is checked, so it goes back to "ash" even when the call
    // fails. The window rectangle and the recorded state are left as they were.
    WindowProbe::s_Text = System::String::New("ash");
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    return go->AddComponent<WindowProbe>() != nullptr ? "ok" : "the probe was not added";
}

// Returns a copy, so the caller's value does not change as later events are handled.
WindowProbeState GetWindowProbeState()
{
    return g_Window;
}

// ---- a text field edited with keys ---------------------------------------------------------------

class KeyFieldProbe final : public te::MonoBehaviour
{
    AOT_CLASS(KeyFieldProbe, te::MonoBehaviour)
    KeyFieldProbe() {}

    // Takes one of two paths, chosen by s_Multiline: a single-line field of fixed height, or a
    // text area of s_Height. Both end by calling Record with the style that drew the text, since
    // cursor positions depend on it.
    void OnGUI()
    {
        if (!s_Multiline)
        {
            s_Text = te::GUI::TextField(te::Rect(kFieldX, kFieldY, kFieldWidth, kFieldHeight), s_Text);
            Record(te::GUI::get_skin()->get_textField());
            return;
        }
        // A text area: the field's own path with lines.
        te::GUIContent* content = te::GUIContent::Temp(s_Text);
        const int32_t id = te::GUIUtility::GetControlID(0, te::FocusType::Keyboard);
        te::GUI::TextFieldCore(te::Rect(kFieldX, kFieldY, kFieldWidth, s_Height), id, content, true, -1,
                               te::GUI::get_skin()->get_textArea());
        // The edit is made in content, so the text has to be taken back before Record, which
        // measures s_Text.
        s_Text = content->get_text();
        Record(te::GUI::get_skin()->get_textArea());
    }

    // What the tests read between events: where the field draws the cursor at each index,
    // and its editor's state.
    static void Record(te::GUIStyle* style)
    {
        // Must be the same rectangle that OnGUI drew with; otherwise the recorded positions would
        // not match the visible field.
        const te::Rect rect(kFieldX, kFieldY, kFieldWidth, s_Multiline ? s_Height : kFieldHeight);
        te::GUIContent* content = te::GUIContent::Temp(s_Text);
        s_Cursors.clear();
        // A cursor can also stand after the last character, so there is one more position than
        // characters: "ash" gives four, for indices 0 to 3. Null text gives one.
        for (int32_t i = 0; i <= (s_Text != nullptr ? s_Text->Length() : 0); ++i)
            s_Cursors.push_back(style->GetCursorPixelPosition(rect, content, i));
        // An id of 0 means that no control has the keyboard. Editor state is looked up only for
        // another id, and the cursor positions above are recorded either way.
        const int32_t id = te::GUIUtility::get_keyboardControl();
        auto* editor = id == 0 ? nullptr
                               : aot::As<te::TextEditor*>(te::GUIUtility::GetStateObject(
                                     aot::ClassGetSystemType(aot::ClassOf<te::TextEditor>()), id));
        if (editor == nullptr)
        {
            s_State = "no field has the keyboard";
            return;
        }
        char scroll[64];
        std::snprintf(scroll, sizeof(scroll), "%.0f,%.0f", editor->scrollOffset.x, editor->scrollOffset.y);
        // With "ash" fully selected from the front and no scrolling, this reads: cursor 3 select 0
        // scroll 0,0 selected "ash". Scroll values are rounded to whole numbers.
        s_State = "cursor " + std::to_string(editor->get_cursorIndex()) + " select " +
                  std::to_string(editor->get_selectIndex()) + " scroll " + scroll + " selected \"" +
                  Utf8(editor->get_SelectedText()) + "\"";
    }

    static System::String* s_Text;
    static bool s_Multiline;
    static float s_Height;
    // Rebuilt by each Record call and empty until the first OnGUI.
    static std::vector<te::Vector2> s_Cursors;
    static std::string s_State;
};

std::vector<te::Vector2> KeyFieldProbe::s_Cursors;
std::string KeyFieldProbe::s_State;

System::String* KeyFieldProbe::s_Text = nullptr;
bool KeyFieldProbe::s_Multiline = false;
float KeyFieldProbe::s_Height = kFieldHeight;

AOT_DEFINE_CLASS(KeyFieldProbe, "", "KeyFieldProbe")
{
    AOT_STATIC_FIELD(s_Text);
    AOT_METHOD(OnGUI);
}

aot::Class* KeyFieldProbeClass()
{
    return KeyFieldProbe::StaticClass();
}

// The text is replaced before the object is checked, so a failed call changes it too. The line
// mode, height, cursor positions and editor state keep their earlier values.
std::string AddKeyFieldProbe(System::Object* gameObject, const char* text)
{
    KeyFieldProbe::s_Text = System::String::New(text);
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    if (go == nullptr)
        return "no game object";
    KeyFieldProbe* probe = go->AddComponent<KeyFieldProbe>();
    if (probe == nullptr)
        return "the probe was not added";
    probe->set_useGUILayout(false);
    return "ok";
}

std::string KeyFieldText()
{
    return Utf8(KeyFieldProbe::s_Text);
}

// Changes only the stored text. Cursor positions and editor state still describe the old text
// until OnGUI runs again.
void SetKeyFieldText(const char* text)
{
    KeyFieldProbe::s_Text = System::String::New(text);
}

// The height matters only when multiline is true; the single-line field uses kFieldHeight.
void SetKeyFieldLines(bool multiline, float height)
{
    KeyFieldProbe::s_Multiline = multiline;
    KeyFieldProbe::s_Height = height;
}

// Returns y when vertical is set and x otherwise. An index outside the recorded range gives -1:
// with "ash" the valid ones are 0 to 3, and before the first OnGUI there are none.
float KeyFieldCursorPosition(int32_t index, bool vertical)
{
    if (index < 0 || static_cast<size_t>(index) >= KeyFieldProbe::s_Cursors.size())
        return -1.0f;
    return vertical ? KeyFieldProbe::s_Cursors[index].y : KeyFieldProbe::s_Cursors[index].x;
}

std::string KeyFieldEditorState()
{
    return KeyFieldProbe::s_State;
}

// ---- checks with the engine's styles ------------------------------------------------------------

namespace
{
// Collects mismatches instead of stopping at the first, so one run reports them all. Empty
// failures means that every check held.
struct Checks
{
    std::string failures;
    // Compares exactly, with no tolerance. That suits the whole-number results expected here; a
    // fraction such as 0.1f would differ from the double 0.1.
    void Equal(const std::string& what, double want, double got)
    {
        if (want != got)
            failures += what + ": want " + std::to_string(want) + " got " + std::to_string(got) + "\n";
    }
    void True(const std::string& what, bool value)
    {
        if (!value)
            failures += what + "\n";
    }
};

te::GUIStyle* StyleWithMargin(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    te::GUIStyle* style = aot::New<te::GUIStyle>();
    te::RectOffset* margin = style->get_margin();
    margin->set_left(left);
    margin->set_right(right);
    margin->set_top(top);
    margin->set_bottom(bottom);
    return style;
}

// Passes each size as both minimum and maximum, which leaves the element no room to grow or shrink
// unless a stretch weight is set.
te::GUILayoutElement* Fixed(float w, float h, te::GUIStyle* style)
{
    return aot::New<te::GUILayoutElement>(w, w, h, h, style);
}

// Boxes the value as a float. The boxed type matters, because a constraint that wants an integer
// rejects a float; IntConstraint is for those.
te::GUILayoutConstraint* Constraint(int32_t kind, float value)
{
    return aot::New<te::GUILayoutConstraint>(kind, aot::Box(aot::ClassOf<float>(), &value));
}

te::GUILayoutConstraint* IntConstraint(int32_t kind, int32_t value)
{
    return aot::New<te::GUILayoutConstraint>(kind, aot::Box(aot::ClassOf<int32_t>(), &value));
}

// Copies the list into a managed array in the order given. The order counts, since a later
// constraint can change what an earlier one set.
te::GUILayoutConstraints* Constraints(std::initializer_list<te::GUILayoutConstraint*> items)
{
    auto* array = te::GUILayoutConstraints::New(static_cast<int32_t>(items.size()));
    int32_t i = 0;
    for (auto* item : items)
        (*array)[i++] = item;
    return array;
}

// Runs f and returns the class name of the managed exception it raises, or "nothing" if it returns
// normally. Other C++ exceptions pass through to the caller.
template <typename F>
std::string Raised(F&& f)
{
    try
    {
        f();
    }
    catch (const aot::ManagedException& e)
    {
        const char* name = aot::ClassGetName(aot::ObjectGetClass(e.Get()));
        return name != nullptr ? name : "?";
    }
    return "nothing";
}
} // namespace

// Each block builds its own container and measures an axis before placing it, because placing uses
// the measured sizes and margins.
std::string RunLayoutChecks()
{
    Checks c;
    te::GUIStyle* none = te::GUIStyle::get_none();
    none->set_stretchWidth(false);

    // A plain stacked container passes its children's smallest left margin up.
    {
        auto* box = aot::New<te::GUILayoutContainer>();
        box->Add(Fixed(10, 10, StyleWithMargin(4, 0, 0, 0)));
        box->Add(Fixed(10, 10, StyleWithMargin(6, 0, 0, 0)));
        box->Add(Fixed(10, 10, StyleWithMargin(4, 0, 0, 0)));
        box->MeasureWidth();
        c.Equal("common left margin", 4, box->get_margin()->get_left());
        // The smallest margin, 4, now belongs to the container, so each child is inset only by
        // what it has beyond that: 4 - 4 = 0 puts the first at 100, and 6 - 4 = 2 puts the second
        // at 102.
        box->PlaceHorizontally(100.0f, 50.0f);
        c.Equal("first child x", 100, box->m_Children->get_Item(0)->rect.get_x());
        c.Equal("second child x", 102, box->m_Children->get_Item(1)->rect.get_x());
    }
    // Neighbouring margins collapse to the larger one, plus the gap.
    {
        auto* box = aot::New<te::GUILayoutContainer>();
        box->ApplyConstraints(Constraints({IntConstraint(13, 2)}));
        box->Add(Fixed(10, 10, StyleWithMargin(0, 0, 0, 8)));
        box->Add(Fixed(10, 10, StyleWithMargin(0, 0, 5, 0)));
        // Margins of 8 below and 5 above collapse to 8, and the gap adds 2. The total is 10 + 8 +
        // 2 + 10 = 30, and the second child starts at 10 + 10 = 20.
        box->MeasureHeight();
        c.Equal("children min height", 30, box->m_ChildrenMinHeight);
        box->PlaceVertically(0.0f, 30.0f);
        c.Equal("second child y", 20, box->m_Children->get_Item(1)->rect.get_y());
    }
    // Spare height is shared by stretch weight; positions round half to even.
    {
        auto* box = aot::New<te::GUILayoutContainer>();
        te::GUILayoutElement* a = Fixed(10, 10, none);
        te::GUILayoutElement* b = Fixed(10, 10, none);
        a->stretchHeight = 1;
        b->stretchHeight = 3;
        box->Add(a);
        box->Add(b);
        box->MeasureHeight();
        // The children need 20 of the 30, and the spare 10 is split 1 to 3 as 2.5 and 7.5. Heights
        // of 12.5 and 17.5 round to 12 and 18, and the second child's start of 12.5 rounds to 12,
        // so the two still meet and fill 30.
        box->PlaceVertically(0.0f, 30.0f);
        c.Equal("first stretched height (12.5)", 12, a->rect.get_height());
        c.Equal("second stretched height (17.5)", 18, b->rect.get_height());
        c.Equal("second y (12.5)", 12, b->rect.get_y());
    }
    // A fixed-height constraint keeps the padding in the width measure.
    {
        auto* box = aot::New<te::GUILayoutContainer>();
        box->Add(Fixed(10, 10, StyleWithMargin(3, 3, 0, 0)));
        box->ApplyConstraints(Constraints({Constraint(1, 40.0f)}));
        // The child's side margins are counted inside the container: 3 + 10 + 3 = 16. They are
        // then no longer passed up, hence the margin of 0.
        box->MeasureWidth();
        c.Equal("constrained container keeps the margins as padding", 16, box->minWidth);
        c.Equal("and shows no margin", 0, box->get_margin()->get_left());
        auto* empty = aot::New<te::GUILayoutContainer>();
        empty->MeasureWidth();
        c.Equal("an empty container measures to its padding", 0, empty->maxWidth);
    }
    // Constraint rules.
    {
        // Constraints apply in array order: the minimum becomes 80, then the maximum of 50 pulls
        // it down to 50.
        te::GUILayoutElement* e = aot::New<te::GUILayoutElement>(0.0f, 0.0f, 0.0f, 0.0f, none,
                                                                 Constraints({Constraint(2, 80.0f), Constraint(3, 50.0f)}));
        c.Equal("max after min: min", 50, e->minWidth);
        c.Equal("max after min: max", 50, e->maxWidth);
        c.Equal("max after min: no stretch", 0, e->stretchWidth);
        // The later stretch sets the weight to 1 but leaves the fixed width of 30 as it was.
        te::GUILayoutElement* f = aot::New<te::GUILayoutElement>(0.0f, 0.0f, 0.0f, 0.0f, none,
                                                                 Constraints({Constraint(0, 30.0f), IntConstraint(6, 1)}));
        c.Equal("fixed then stretch: width", 30, f->maxWidth);
        c.Equal("fixed then stretch: stretches", 1, f->stretchWidth);
        // The arguments are minimum width, maximum width, minimum height and maximum height, so a
        // maximum width still at 2 shows that nothing was applied.
        te::GUILayoutElement* g = aot::New<te::GUILayoutElement>(1.0f, 2.0f, 3.0f, 4.0f, none,
                                                                 Constraints({IntConstraint(10, 7)}));
        c.Equal("kind 10 is ignored", 2, g->maxWidth);
        c.True("a float where an int belongs is an invalid cast",
               Raised([&] { g->ApplyConstraints(Constraints({Constraint(6, 1.0f)})); }) == "InvalidCastException");
    }
    // A scroll container keeps its children at their size and asks for a bar.
    {
        auto* scroll = aot::New<te::GUILayoutScrollContainer>();
        scroll->m_VerticalBarStyle = aot::New<te::GUIStyle>();
        scroll->m_HorizontalBarStyle = aot::New<te::GUIStyle>();
        scroll->m_HorizontalBarStyle->set_fixedHeight(10.0f);
        scroll->Add(Fixed(500, 20, none));
        scroll->MeasureWidth();
        c.Equal("scroll min width", 32, scroll->minWidth);
        // The child is 500 wide and the container gets 300, so a horizontal bar is needed. The
        // child keeps its 500 and scrolls instead of being squeezed.
        scroll->PlaceHorizontally(0.0f, 300.0f);
        c.True("horizontal bar needed", scroll->m_ShowsHorizontalBar);
        c.Equal("child width", 500, scroll->m_Children->get_Item(0)->rect.get_width());
        c.Equal("container width", 300, scroll->rect.get_width());
        // Height is measured after the horizontal placement that decides on the bar. The result is
        // 20 for the child plus the bar's fixed height of 10.
        scroll->MeasureHeight();
        c.Equal("small content keeps its own minimum plus the bar", 30, scroll->minHeight);
    }
    return c.failures;
}

// One editor serves all the steps, so their order matters: text, cursor and flags carry over from
// one to the next. After the paste, the later checks rely on the text being "a b c".
std::string RunTextEditorChecks()
{
    Checks c;
    auto* editor = aot::New<te::TextEditor>();
    editor->style = aot::New<te::GUIStyle>();
    editor->set_position(te::Rect(0.0f, 0.0f, 300.0f, 20.0f));

    editor->set_text(System::String::New("hello world"));
    editor->set_cursorIndex(11);
    editor->set_selectIndex(8);
    // The new text has three characters, so the cursor at 11 and the anchor at 8 must both come
    // back to 3 or they would point past the end.
    editor->set_text(System::String::New("hey"));
    c.Equal("cursor pulled back", 3, editor->get_cursorIndex());
    c.Equal("anchor pulled back", 3, editor->get_selectIndex());

    editor->set_text(System::String::New("don't stop"));
    editor->set_cursorIndex(2);
    editor->SelectCurrentWord();
    c.True("word with apostrophe: " + Utf8(editor->get_SelectedText()), Utf8(editor->get_SelectedText()) == "don't");

    editor->set_text(System::String::New("foo.bar baz"));
    // In "foo.bar baz" the dot is at 3, the space at 7 and the last word at 8. From 0 the search
    // stops at the dot; from 4 it passes "bar" and the space; going back from the end at 11 it
    // also lands on 8.
    c.Equal("start of next word stops at punctuation", 3, editor->FindStartOfNextWord(0));
    c.Equal("then skips the space", 8, editor->FindStartOfNextWord(4));
    c.Equal("end of previous word", 8, editor->FindEndOfPreviousWord(11));

    // Positions 1 to 3 cover "oo". Backspace must remove just those and not also the character
    // before them.
    editor->set_cursorIndex(1);
    editor->set_selectIndex(3);
    c.True("backspace deletes the selection", editor->Backspace());
    c.True("only the selection went: " + Utf8(editor->get_text()), Utf8(editor->get_text()) == "f.bar baz");

    // Holds both kinds of line break. In a single-line editor each becomes one space, and the pair
    // \r\n must not become two. Selecting everything first makes the paste replace the old text.
    te::GUIUtility::set_systemCopyBuffer(System::String::New("a\nb\r\nc"));
    editor->multiline = false;
    editor->SelectAll();
    c.True("paste", editor->Paste());
    c.True("pasted on one line: " + Utf8(editor->get_text()), Utf8(editor->get_text()) == "a b c");

    editor->isPassword = true;
    // A known value in the copy buffer makes any unwanted copy visible, since it would overwrite
    // "kept".
    te::GUIUtility::set_systemCopyBuffer(System::String::New("kept"));
    editor->SelectAll();
    c.True("a password editor refuses to cut", !editor->Cut());
    c.True("and copies nothing", Utf8(te::GUIUtility::get_systemCopyBuffer()) == "kept");
    // The key counts as handled because it has a binding, even though a password editor copies
    // nothing.
    c.True("a bound copy key is handled anyway", editor->HandleKeyEvent(te::Event::KeyboardEvent(System::String::New("^c"))));
    c.True("text kept", Utf8(editor->get_text()) == "a b c");
    editor->isPassword = false;

    for (int32_t op : {8, 46, -1})
        c.True("operation " + std::to_string(op) + " does nothing",
               !editor->PerformOperation(static_cast<te::TextEditOp>(op)) && Utf8(editor->get_text()) == "a b c");

    // Equal cursor and anchor mean no selection, so the left key moves one step, from 3 to 2.
    editor->set_cursorIndex(3);
    editor->set_selectIndex(3);
    te::Event* left = te::Event::KeyboardEvent(System::String::New("left"));
    // Adds the caps lock bit to the modifiers the event already has, so that the left key's other
    // flags survive.
    left->set_modifiers(static_cast<te::EventModifiers>(static_cast<int32_t>(left->get_modifiers()) | 32));
    c.True("caps lock finds the binding", editor->HandleKeyEvent(left));
    c.Equal("moved left", 2, editor->get_cursorIndex());
    // The event belongs to the caller, so a bit hidden while looking up the binding has to be set
    // again afterwards.
    c.True("caps lock is put back", (static_cast<int32_t>(left->get_modifiers()) & 32) != 0);
    // The player's platform takes the second layout, where ^a selects everything.
    c.Equal("platform", 8, te::Application::get_platform());
    c.True("^a", editor->HandleKeyEvent(te::Event::KeyboardEvent(System::String::New("^a"))));
    // Selecting everything leaves the cursor at the start and the anchor at the end, which is 5
    // for "a b c".
    c.Equal("select all: cursor", 0, editor->get_cursorIndex());
    c.Equal("select all: anchor", 5, editor->get_selectIndex());
    return c.failures;
}
std::string RunSkinSlotChecks()
{
    Checks c;
    // Ties a slot's lookup name to its getter and setter through member pointers, so one loop can
    // run the same checks on every slot.
    struct Slot
    {
        const char* name;
        te::GUIStyle* (te::GUISkin::*get)();
        void (te::GUISkin::*set)(te::GUIStyle*);
    };
    // The table has 20 entries, and the enumeration counts further down, 20 and 21, depend on that
    // number.
    const Slot slots[] = {
        {"box", &te::GUISkin::get_box, &te::GUISkin::set_box},
        {"button", &te::GUISkin::get_button, &te::GUISkin::set_button},
        {"toggle", &te::GUISkin::get_toggle, &te::GUISkin::set_toggle},
        {"label", &te::GUISkin::get_label, &te::GUISkin::set_label},
        {"textfield", &te::GUISkin::get_textField, &te::GUISkin::set_textField},
        {"textarea", &te::GUISkin::get_textArea, &te::GUISkin::set_textArea},
        {"window", &te::GUISkin::get_window, &te::GUISkin::set_window},
        {"horizontalslider", &te::GUISkin::get_horizontalSlider, &te::GUISkin::set_horizontalSlider},
        {"horizontalsliderthumb", &te::GUISkin::get_horizontalSliderThumb, &te::GUISkin::set_horizontalSliderThumb},
        {"verticalslider", &te::GUISkin::get_verticalSlider, &te::GUISkin::set_verticalSlider},
        {"verticalsliderthumb", &te::GUISkin::get_verticalSliderThumb, &te::GUISkin::set_verticalSliderThumb},
        {"horizontalscrollbar", &te::GUISkin::get_horizontalScrollbar, &te::GUISkin::set_horizontalScrollbar},
        {"horizontalscrollbarthumb", &te::GUISkin::get_horizontalScrollbarThumb, &te::GUISkin::set_horizontalScrollbarThumb},
        {"horizontalscrollbarleftbutton", &te::GUISkin::get_horizontalScrollbarLeftButton, &te::GUISkin::set_horizontalScrollbarLeftButton},
        {"horizontalscrollbarrightbutton", &te::GUISkin::get_horizontalScrollbarRightButton, &te::GUISkin::set_horizontalScrollbarRightButton},
        {"verticalscrollbar", &te::GUISkin::get_verticalScrollbar, &te::GUISkin::set_verticalScrollbar},
        {"verticalscrollbarthumb", &te::GUISkin::get_verticalScrollbarThumb, &te::GUISkin::set_verticalScrollbarThumb},
        {"verticalscrollbarupbutton", &te::GUISkin::get_verticalScrollbarUpButton, &te::GUISkin::set_verticalScrollbarUpButton},
        {"verticalscrollbardownbutton", &te::GUISkin::get_verticalScrollbarDownButton, &te::GUISkin::set_verticalScrollbarDownButton},
        {"scrollview", &te::GUISkin::get_scrollView, &te::GUISkin::set_scrollView},
    };
    te::GUISkin* skin = te::ScriptableObject::CreateInstance<te::GUISkin>();
    // Ends in a newline like the collected failures, so the caller can treat both results alike.
    if (skin == nullptr)
        return "no skin\n";
    skin->Apply();
    for (const Slot& slot : slots)
    {
        te::GUIStyle* builtIn = (skin->*slot.get)();
        c.True(std::string(slot.name) + " has a style", builtIn != nullptr);
        c.True(std::string(slot.name) + " found by name", skin->FindStyle(System::String::New(slot.name)) == builtIn);
        // The new style is given no name here, so the name checked below can only have come from
        // the setter. The replacements stay in the skin for the rest of the function.
        te::GUIStyle* replacement = aot::New<te::GUIStyle>();
        (skin->*slot.set)(replacement);
        c.True(std::string(slot.name) + " set", (skin->*slot.get)() == replacement);
        c.True(std::string(slot.name) + " named by its slot", Utf8(replacement->get_name()) == slot.name);
        c.True(std::string(slot.name) + " replaced in the table",
               skin->FindStyle(System::String::New(slot.name)) == replacement);
    }

    int32_t enumerated = 0;
    // Counts only entries that really are styles, so a null or an object of another type would
    // show up as a count below 20.
    for (System::Collections::IEnumerator* styles = skin->GetEnumerator(); styles->MoveNext();)
        enumerated += aot::As<te::GUIStyle*>(styles->get_Current()) != nullptr ? 1 : 0;
    c.Equal("styles enumerated", 20, enumerated);

    // A custom style named like a slot in other case wins the lookup; the slot keeps its own.
    te::GUIStyle* loud = aot::New<te::GUIStyle>();
    loud->set_name(System::String::New("BUTTON"));
    te::GUIStyle* extra = aot::New<te::GUIStyle>();
    extra->set_name(System::String::New("ember"));
    // Entry 1 is left null on purpose of the check: an empty place in the array must be skipped
    // and not counted.
    aot::Array<te::GUIStyle*>* custom = aot::Array<te::GUIStyle*>::New(3);
    (*custom)[0] = loud;
    (*custom)[2] = extra;
    skin->set_customStyles(custom);
    // The name is asked for in a third spelling, so the match has to ignore case.
    c.True("custom style wins the lookup", skin->FindStyle(System::String::New("Button")) == loud);
    c.True("the slot keeps the built-in", skin->get_button() != loud);
    c.True("custom style found", skin->GetStyle(System::String::New("EMBER")) == extra);
    enumerated = 0;
    for (System::Collections::IEnumerator* styles = skin->GetEnumerator(); styles->MoveNext();)
        ++enumerated;
    // The style named "BUTTON" takes over an existing name and adds nothing, "ember" adds one and
    // the null entry none: 20 + 1 = 21.
    c.Equal("styles enumerated with the custom ones", 21, enumerated);

    // Each MakeCurrent tells skinChanged once.
    int32_t changes = 0;
    // The callback holds a reference to the local counter, so it must be removed before this
    // function returns.
    te::GUISkin::skinChanged = aot::MakeDelegate<te::GUISkin::SkinChangedCallback>([&changes] { ++changes; });
    te::GUISkin* before = te::GUISkin::current;
    skin->MakeCurrent();
    c.Equal("one change", 1, changes);
    // Making the same skin current again must still notify, so the call may not be skipped when
    // nothing changes.
    skin->MakeCurrent();
    c.Equal("two changes", 2, changes);
    // Removed before the earlier skin is restored, so that the restoring call is not counted. If
    // there was no earlier skin, this one stays current.
    te::GUISkin::skinChanged = nullptr;
    if (before != nullptr)
        before->MakeCurrent();
    return c.failures;
}

} // namespace imgui_frames
