/*
 * Builds the default GUI skin from tables and code: small panel textures are made and placed
 * first, then the styles that use them as backgrounds, then the skin object that stores those
 * styles. Styles name their panels by text, which is looked up in the panel table and turned into
 * the texture's instance ID. The styles are written as raw script fields whose references stay
 * open until the data file is written. The order of the panel table and of the slots is part of
 * the stored result, so neither may be rearranged freely.
 */
#include "Tools/DataBuilder/BuiltinSkin.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Scripting/Serialization/GUIStyleFields.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Tools/DataBuilder/PlayerDataBuild.h"
#include "Tools/DataBuilder/Textures.h"

namespace
{
using IMGUI::GUIStyleFields;

// A style's stored form through the style's own transfer, into a script's stored fields:
// the layout is the one the engine reads, references resolved when the file is written.
class StyleFieldsWriter : public TransferBase
{
public:
    explicit StyleFieldsWriter(ScriptFields& out) : m_Out(out) {}
    static constexpr bool IsWriting() { return true; }

    template <class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        // Sends each type to its own traits, which call back into the scalar, sequence, reference
        // and align methods below.
        FieldTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferScalar(T& data)
    {
        // Copies the value's bytes with no padding, so a bool takes one byte here, unlike
        // ScriptFields::Bool, which pads to four. Padding comes only from calls to Align.
        m_Out.Raw(&data, sizeof(T));
    }
    // Only the name is a sequence here.
    template <class C>
    void TransferSequence(C& data, uint32_t)
    {
        // The count is the text's length in bytes, without a terminator or any padding.
        m_Out.Int(static_cast<int32_t>(data.size()));
        m_Out.Raw(data.c_str(), data.size());
    }
    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        // The instance ID is only noted against twelve empty bytes. DataFile::Write fills in the
        // file and path later, once the places are known.
        m_Out.ReferenceID(data.GetInstanceID());
    }
    void Align() { m_Out.Align(); }

private:
    ScriptFields& m_Out;
};

void WriteStyle(ScriptFields& out, GUIStyleFields style)
{
    // The style is taken by value because its transfer works on a changeable object; the caller's
    // style stays as it was.
    StyleFieldsWriter writer(out);
    style.Transfer(writer);
}

// The skin's panels, in the order of their places 11001 to 11026 (the engine's resource
// table names them "GameSkin/<name>.png"): a fill and a one-pixel edge each.
struct Panel
{
    const char* name;
    ColorRGBAf fill;
    ColorRGBAf edge;
};
// The index in this table decides the path ID: "button hover" is entry 2 and lands at 11001 + 2 =
// 11003. An entry put in the middle would move all those after it. The names are also the keys the
// styles look up, so they must match letter for letter, "slidert humb hover" included.
const Panel kPanels[] = {
    {"box", {0.15f, 0.15f, 0.15f, 0.8f}, {0.4f, 0.4f, 0.4f, 0.8f}},
    {"button active", {0.2f, 0.2f, 0.2f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
    {"button hover", {0.38f, 0.38f, 0.38f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}},
    {"button on hover", {0.34f, 0.4f, 0.52f, 1.0f}, {0.72f, 0.8f, 0.95f, 1.0f}},
    {"button on", {0.26f, 0.32f, 0.44f, 1.0f}, {0.6f, 0.7f, 0.85f, 1.0f}},
    {"button", {0.3f, 0.3f, 0.3f, 1.0f}, {0.55f, 0.55f, 0.55f, 1.0f}},
    {"horizontal scrollbar thumb", {0.45f, 0.45f, 0.45f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}},
    {"horizontal scrollbar", {0.12f, 0.12f, 0.12f, 0.9f}, {0.3f, 0.3f, 0.3f, 0.9f}},
    {"horizontalslider", {0.12f, 0.12f, 0.12f, 0.9f}, {0.35f, 0.35f, 0.35f, 0.9f}},
    {"slider thumb active", {0.55f, 0.55f, 0.55f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}},
    {"slider thumb", {0.4f, 0.4f, 0.4f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}},
    {"slidert humb hover", {0.48f, 0.48f, 0.48f, 1.0f}, {0.72f, 0.72f, 0.72f, 1.0f}},
    {"toggle active", {0.2f, 0.2f, 0.2f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
    {"toggle hover", {0.32f, 0.32f, 0.32f, 1.0f}, {0.65f, 0.65f, 0.65f, 1.0f}},
    {"toggle on hover", {0.45f, 0.55f, 0.75f, 1.0f}, {0.72f, 0.8f, 0.95f, 1.0f}},
    {"toggle on", {0.35f, 0.45f, 0.65f, 1.0f}, {0.6f, 0.7f, 0.85f, 1.0f}},
    {"toggle on active", {0.28f, 0.36f, 0.52f, 1.0f}, {0.55f, 0.65f, 0.8f, 1.0f}},
    {"toggle", {0.25f, 0.25f, 0.25f, 1.0f}, {0.55f, 0.55f, 0.55f, 1.0f}},
    {"vertical scrollbar thumb", {0.45f, 0.45f, 0.45f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}},
    {"vertical scrollbar", {0.12f, 0.12f, 0.12f, 0.9f}, {0.3f, 0.3f, 0.3f, 0.9f}},
    {"verticalslider", {0.12f, 0.12f, 0.12f, 0.9f}, {0.35f, 0.35f, 0.35f, 0.9f}},
    {"window on", {0.24f, 0.24f, 0.27f, 0.95f}, {0.7f, 0.7f, 0.75f, 1.0f}},
    {"window", {0.2f, 0.2f, 0.22f, 0.95f}, {0.5f, 0.5f, 0.55f, 1.0f}},
    {"textfield", {0.1f, 0.1f, 0.1f, 1.0f}, {0.45f, 0.45f, 0.45f, 1.0f}},
    {"textfield on", {0.1f, 0.1f, 0.1f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}},
    {"textfield hover", {0.1f, 0.1f, 0.1f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f}},
};
constexpr int64_t kSkinPathID = 11000;
constexpr int64_t kFirstPanelPathID = 11001;
constexpr int64_t kSkinScriptPathID = 12001;
// Width and height are one value: the panels are stretched by their borders, so a few pixels are
// enough.
constexpr int32_t kPanelSize = 8;

const ColorRGBAf kText(0.9f, 0.9f, 0.9f, 1.0f);
const ColorRGBAf kBrightText(1.0f, 1.0f, 1.0f, 1.0f);

// Text alignments by name, as the style stores them.
enum Anchor : int32_t
{
    // The value is row times three plus column: middle centre is 1 * 3 + 1 = 4. The values left
    // out are alignments this skin does not use.
    kUpperLeft = 0,
    kUpperCenter = 1,
    kMiddleLeft = 3,
    kMiddleCenter = 4,
};

// Makes styles and binds panels to their states. The list of panels is held by reference, so it
// must outlive this object, and it must have one entry for each table entry in the same order,
// because an index found in the table is used directly in the list.
class SkinStyles
{
public:
    explicit SkinStyles(const std::vector<Object*>& panels) : m_Panels(panels) {}

    // A style with light text in every state and no background.
    static GUIStyleFields Plain()
    {
        GUIStyleFields style;
        for (int32_t i = 0; i < GUIStyleFields::kStateCount; ++i)
            style.GetState(i)->m_TextColor = kText;
        return style;
    }
    // State `state` drawn with the named panel, its edge kept unstretched.
    void Background(GUIStyleFields& style, int32_t state, const char* panel, const ColorRGBAf& text = kText) const
    {
        // An unknown panel name gives 0 here, which is stored as an empty reference: the state
        // then has no background and nothing fails.
        style.GetState(state)->m_Background = Panel(panel);
        style.GetState(state)->m_TextColor = text;
        // The border belongs to the whole style, not to one state, so repeated calls set the same
        // value again. Two pixels on each side cover the one-pixel edge and leave 8 - 2 - 2 = 4
        // pixels in the middle to stretch.
        style.m_Border = RectOffset{2, 2, 2, 2};
    }

private:
    int32_t Panel(const char* name) const
    {
        // A linear search by exact text. The index found serves both the table and the list of
        // made textures.
        for (size_t i = 0; i < std::size(kPanels); ++i)
        {
            if (std::strcmp(kPanels[i].name, name) == 0)
                return m_Panels[i]->GetInstanceID();
        }
        return 0;
    }
    const std::vector<Object*>& m_Panels;
};

// Indices for GetState. The "on" states repeat the first ones four places later: kOnHover is
// kHover + 4 = 5.
enum State : int32_t
{
    kNormal = 0,
    kHover = 1,
    kActive = 2,
    kFocused = 3,
    kOnNormal = 4,
    kOnHover = 5,
    kOnActive = 6,
};

// The twenty slots in slot order (box, button, toggle, label, text field, text area,
// window, then the sliders', scroll bars' and scroll view's).
std::vector<GUIStyleFields> MakeSlots(const SkinStyles& skin)
{
    // The slots are written one after another with no count, so only the position tells which
    // style is which. Adding, dropping or swapping a push_back shifts every style after it.
    std::vector<GUIStyleFields> slots;
    const RectOffset controlMargin{4, 4, 3, 3};

    GUIStyleFields box = SkinStyles::Plain();
    skin.Background(box, kNormal, "box");
    box.m_Alignment = kUpperCenter;
    box.m_Padding = RectOffset{4, 4, 4, 4};
    slots.push_back(box);

    GUIStyleFields button = SkinStyles::Plain();
    skin.Background(button, kNormal, "button");
    skin.Background(button, kHover, "button hover", kBrightText);
    skin.Background(button, kActive, "button active", kBrightText);
    skin.Background(button, kOnNormal, "button on");
    // States given no panel, such as the focused one here, keep the plain text colour and no
    // background.
    skin.Background(button, kOnHover, "button on hover", kBrightText);
    button.m_Alignment = kMiddleCenter;
    button.m_Padding = RectOffset{6, 6, 3, 3};
    button.m_Margin = controlMargin;
    slots.push_back(button);

    GUIStyleFields toggle = SkinStyles::Plain();
    skin.Background(toggle, kNormal, "toggle");
    skin.Background(toggle, kHover, "toggle hover", kBrightText);
    skin.Background(toggle, kActive, "toggle active", kBrightText);
    skin.Background(toggle, kOnNormal, "toggle on");
    skin.Background(toggle, kOnHover, "toggle on hover", kBrightText);
    skin.Background(toggle, kOnActive, "toggle on active", kBrightText);
    toggle.m_Alignment = kMiddleLeft;
    toggle.m_Padding = RectOffset{6, 6, 3, 3};
    toggle.m_Margin = controlMargin;
    slots.push_back(toggle);

    GUIStyleFields label = SkinStyles::Plain();
    label.m_WordWrap = true;
    label.m_Padding = RectOffset{2, 2, 3, 3};
    slots.push_back(label);

    GUIStyleFields field = SkinStyles::Plain();
    skin.Background(field, kNormal, "textfield");
    skin.Background(field, kHover, "textfield hover");
    skin.Background(field, kFocused, "textfield on", kBrightText);
    field.m_Alignment = kMiddleLeft;
    field.m_TextClipping = 1;
    field.m_Padding = RectOffset{3, 3, 3, 3};
    field.m_Margin = controlMargin;
    slots.push_back(field);

    // Copied once the text field is finished, so it shares the field's panels, clipping, padding
    // and margin; a later change to the field must be made above this line to reach both.
    GUIStyleFields area = field;
    area.m_Alignment = kUpperLeft;
    area.m_WordWrap = true;
    slots.push_back(area);

    GUIStyleFields window = SkinStyles::Plain();
    skin.Background(window, kNormal, "window");
    skin.Background(window, kOnNormal, "window on");
    window.m_Alignment = kUpperCenter;
    window.m_StretchWidth = false;
    window.m_Padding = RectOffset{4, 4, 18, 4};
    // The padding keeps 18 units free above the window's content, and the offset moves the title
    // back up into that strip: 18 - 16 = 2 units below the top edge.
    window.m_ContentOffset = Vector2f(0.0f, -16.0f);
    slots.push_back(window);

    // A track is fixed in thickness and stretches along its length: a horizontal one is 12 high
    // and stretches in width, a vertical one is 12 wide and stretches in height.
    const auto track = [&](const char* panel, bool horizontal) {
        GUIStyleFields style = SkinStyles::Plain();
        skin.Background(style, kNormal, panel);
        (horizontal ? style.m_FixedHeight : style.m_FixedWidth) = 12.0f;
        style.m_StretchWidth = horizontal;
        style.m_StretchHeight = !horizontal;
        style.m_Margin = controlMargin;
        return style;
    };
    const auto thumb = [&](bool horizontal) {
        GUIStyleFields style = SkinStyles::Plain();
        skin.Background(style, kNormal, "slider thumb");
        skin.Background(style, kHover, "slidert humb hover");
        skin.Background(style, kActive, "slider thumb active");
        // The thumb is 12 across, the same as the slider's track, and 10 along it.
        style.m_FixedWidth = horizontal ? 10.0f : 12.0f;
        style.m_FixedHeight = horizontal ? 12.0f : 10.0f;
        return style;
    };
    slots.push_back(track("horizontalslider", true));
    slots.push_back(thumb(true));
    slots.push_back(track("verticalslider", false));
    slots.push_back(thumb(false));

    const auto bar = [&](const char* panel, bool horizontal) {
        // Starts from the slider's track and then replaces its thickness of 12 with 10, so the
        // assignment must follow the call.
        GUIStyleFields style = track(panel, horizontal);
        (horizontal ? style.m_FixedHeight : style.m_FixedWidth) = 10.0f;
        return style;
    };
    const auto barThumb = [&](const char* panel, bool horizontal) {
        GUIStyleFields style = SkinStyles::Plain();
        skin.Background(style, kNormal, panel);
        (horizontal ? style.m_FixedHeight : style.m_FixedWidth) = 10.0f;
        return style;
    };
    // The scroll bars' end buttons are not drawn: a bar is only its track and thumb.
    const auto endButton = [](bool horizontal) {
        GUIStyleFields style = SkinStyles::Plain();
        style.m_StretchWidth = false;
        (horizontal ? style.m_FixedHeight : style.m_FixedWidth) = 10.0f;
        return style;
    };
    slots.push_back(bar("horizontal scrollbar", true));
    slots.push_back(barThumb("horizontal scrollbar thumb", true));
    // Two undrawn end buttons still take their slots. Without them the vertical scroll bar would
    // move from the sixteenth place to the fourteenth.
    slots.push_back(endButton(true));
    slots.push_back(endButton(true));
    slots.push_back(bar("vertical scrollbar", false));
    slots.push_back(barThumb("vertical scrollbar thumb", false));
    slots.push_back(endButton(false));
    slots.push_back(endButton(false));

    slots.push_back(SkinStyles::Plain()); // the scroll view
    return slots;
}

// Hints under controls: dimmer, italic, wrapped.
GUIStyleFields MakeHintStyle()
{
    GUIStyleFields hint = SkinStyles::Plain();
    hint.m_Name = "hint";
    // Replaces the colour that Plain gave to every state, so the hint stays dim whichever state is
    // drawn.
    for (int32_t i = 0; i < GUIStyleFields::kStateCount; ++i)
        hint.GetState(i)->m_TextColor = ColorRGBAf(0.7f, 0.7f, 0.7f, 1.0f);
    hint.m_FontStyle = 2;
    hint.m_Alignment = kMiddleLeft;
    hint.m_WordWrap = true;
    hint.m_Padding = RectOffset{2, 2, 2, 2};
    return hint;
}
} // namespace

bool AddBuiltinSkin(PlayerDataBuild& build, DataFile& builtin)
{
    // Filled in table order, one texture for each entry, as SkinStyles needs; a failure returns
    // before any style could use a shorter list.
    std::vector<Object*> panels;
    for (size_t i = 0; i < std::size(kPanels); ++i)
    {
        Object* panel = MakePanelTexture(build, kPanelSize, kPanels[i].name, kPanels[i].fill, kPanels[i].edge);
        // Adding fails when the path ID is already taken in this file, so the skin must be added
        // while the places from 11001 up are still free.
        if (panel == nullptr || !builtin.Add(*panel, kFirstPanelPathID + static_cast<int64_t>(i)))
        {
            build.Fail(std::string("cannot place the skin texture '") + kPanels[i].name + "'");
            return false;
        }
        panels.push_back(panel);
    }
    Object& script = build.Script(builtin, "TalvoEngine.dll", "GUISkin", "TalvoEngine", kSkinScriptPathID);
    Object* skin = build.Make(kSerializedMonoBehaviourClassID);
    if (skin == nullptr)
        return false;

    // The skin's stored fields in its class's order: font (none: the built-in one), the
    // twenty slots, the custom styles, the settings.
    ScriptFields fields;
    fields.Reference(nullptr);
    const SkinStyles styles(panels);
    for (const GUIStyleFields& slot : MakeSlots(styles))
        WriteStyle(fields, slot);
    // The custom styles are an array, so their count goes first, unlike the fixed slots. The
    // number must equal the styles written after it.
    fields.Int(1);
    WriteStyle(fields, MakeHintStyle());
    // Settings: a double click selects a word, a triple click the line; a white cursor
    // blinking at the platform's speed over a blue selection.
    fields.Bool(true).Bool(true);
    fields.Colour(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)).Float(-1.0f).Colour(ColorRGBAf(0.3f, 0.45f, 0.85f, 1.0f));
    // The fields are copied into the file's entry. Their references to the panels are looked up
    // only when the file is written.
    if (!builtin.AddScriptComponent(*skin, kSkinPathID, script, true, fields, "GameSkin"))
    {
        build.Fail("cannot place the built-in GUI skin");
        return false;
    }
    // Script returns a reference with no null to test, so the build itself is asked whether
    // anything failed on the way.
    return !build.Failed();
}
