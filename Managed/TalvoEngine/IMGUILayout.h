#pragma once

// Automatic layout of the immediate-mode GUI: elements with their size ranges and stretch
// weights, containers that measure and place their children, the scrolling container, the
// two-pass layout driver (GUILayoutUtility), windows laid out by it, and the controls that
// take their rectangles from it (GUILayoutControls).

#include "Managed/TalvoEngine/IMGUI.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace TalvoEngine
{
enum class GUILayoutConstraintKind : int32_t
{
    FixedWidth = 0,
    FixedHeight = 1,
    MinWidth = 2,
    MaxWidth = 3,
    MinHeight = 4,
    MaxHeight = 5,
    StretchWidth = 6,
    StretchHeight = 7,
    Spacing = 13,
};
AOT_ENUM(GUILayoutConstraintKind)

// One size override a caller passes to a control: a kind and its boxed value.
class GUILayoutConstraint final : public System::Object
{
    AOT_CLASS(GUILayoutConstraint, System::Object)
    GUILayoutConstraint(int32_t kind, System::Object* value) : kind(kind), value(value) {}

    int32_t kind;
    System::Object* value;
};
using GUILayoutConstraints = aot::Array<GUILayoutConstraint*>;

// One control's claim on space in the layout pass.
class GUILayoutElement : public System::Object
{
    AOT_CLASS(GUILayoutElement, System::Object)
    GUILayoutElement(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
    GUILayoutElement(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                     GUILayoutConstraints* constraints);

    virtual RectOffset* get_margin();
    virtual void MeasureWidth() {}
    virtual void MeasureHeight() {}
    virtual void PlaceHorizontally(float x, float width);
    virtual void PlaceVertically(float y, float height);
    virtual void AdoptStyle(GUIStyle* style);
    virtual void ApplyConstraints(GUILayoutConstraints* constraints);
    System::String* ToString() override;

    GUIStyle* get_style() { return m_Style; }
    void set_style(GUIStyle* value)
    {
        m_Style = value;
        AdoptStyle(value);
    }

    float minWidth;
    float maxWidth;
    float minHeight;
    float maxHeight;
    Rect rect;
    int32_t stretchWidth;
    int32_t stretchHeight;
    GUIStyle* m_Style;

    static int32_t s_Indent;

protected:
    // The debug line of this element, indented.
    System::String* DescribeLine();
};

// Word-wrapped text: its height follows the width it is given.
class GUIWrappedTextElement final : public GUILayoutElement
{
    AOT_CLASS(GUIWrappedTextElement, GUILayoutElement)
    GUIWrappedTextElement(GUIStyle* style, GUIContent* content, GUILayoutConstraints* constraints);

    void MeasureWidth() override;
    void MeasureHeight() override;

    GUIContent* m_Content;
    float m_ForcedMinHeight;
    float m_ForcedMaxHeight;
};

// An element holding others: stacked top to bottom or side by side.
class GUILayoutContainer : public GUILayoutElement
{
    AOT_CLASS(GUILayoutContainer, GUILayoutElement)
    GUILayoutContainer();

    RectOffset* get_margin() override { return m_OwnMargin; }
    void AdoptStyle(GUIStyle* style) override;
    void ApplyConstraints(GUILayoutConstraints* constraints) override;
    void MeasureWidth() override;
    void MeasureHeight() override;
    void PlaceHorizontally(float x, float width) override;
    void PlaceVertically(float y, float height) override;
    System::String* ToString() override;

    void Add(GUILayoutElement* element) { m_Children->Add(element); }
    void ResetCursor() { m_Next = 0; }
    GUILayoutElement* Next();

    System::Collections::Generic::List<GUILayoutElement*>* m_Children;
    bool m_Vertical;
    bool m_OriginAtZero;
    float m_Gap;
    bool m_IsWindow;
    int32_t m_WindowId;
    int32_t m_Next;
    int32_t m_StretchWeightX;
    int32_t m_StretchWeightY;
    bool m_HeightConstrained;
    bool m_WidthConstrained;
    float m_ChildrenMinWidth;
    float m_ChildrenMaxWidth;
    float m_ChildrenMinHeight;
    float m_ChildrenMaxHeight;
    RectOffset* m_OwnMargin;

private:
    // Sums along the stacking axis (heights of a stacked container, widths of a row).
    void MeasureAlong(bool horizontal);
    // Maxima across it.
    void MeasureAcross(bool horizontal);
    void PlaceAlong(bool horizontal, float position, float size);
    void PlaceAcross(bool horizontal, float position, float size);
};

// A container that may get less room than its children need and then reserves room for
// scrollbars instead of shrinking them.
class GUILayoutScrollContainer final : public GUILayoutContainer
{
    AOT_CLASS(GUILayoutScrollContainer, GUILayoutContainer)
    GUILayoutScrollContainer();

    void MeasureWidth() override;
    void PlaceHorizontally(float x, float width) override;
    void MeasureHeight() override;
    void PlaceVertically(float y, float height) override;

    float m_MeasuredMinWidth;
    float m_MeasuredMaxWidth;
    float m_MeasuredMinHeight;
    float m_MeasuredMaxHeight;
    float m_ViewWidth;
    float m_ViewHeight;
    bool m_ScrollAcross;
    bool m_ScrollDown;
    bool m_ShowsHorizontalBar;
    bool m_ShowsVerticalBar;
    GUIStyle* m_HorizontalBarStyle;
    GUIStyle* m_VerticalBarStyle;
};

// A behaviour's or a window's layout tree.
class GUILayoutRecord final : public System::Object
{
    AOT_CLASS(GUILayoutRecord, System::Object)
    GUILayoutRecord();

    GUILayoutContainer* m_Active;
    System::Collections::Generic::Stack<GUILayoutContainer*>* m_Stack;
    GUILayoutContainer* m_Floating;
};

// The two-pass layout: the layout event builds the trees, later events walk them.
class GUILayoutUtility final : public System::Object
{
    AOT_CLASS(GUILayoutUtility, System::Object)
    static GUILayoutRecord* SelectRecord(int32_t id, bool isWindow);
    static void BeginFrame(int32_t instanceID);
    static void BeginWindowFrame(int32_t windowID, GUIStyle* style, GUILayoutConstraints* constraints);
    static void LayoutScreen();
    static void LayoutFullScreen();
    static Rect ReserveRect(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints);
    static GUIStyle* get_spacerStyle();
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect rect);

    static System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>* s_Records;
    static System::Collections::Generic::Dictionary<int32_t, GUILayoutRecord*>* s_WindowRecords;
    static GUILayoutRecord* current;
    static Rect placeholderRect;
    static GUIStyle* s_SpacerStyle;

private:
    static void LayoutFloating(GUILayoutContainer* holder);
    static void LayoutOne(GUILayoutContainer* container);
};

// Runs a script's window function with the window's layout container set up.
class LayoutWindowCallback final : public System::Object
{
    AOT_CLASS(LayoutWindowCallback, System::Object)
    LayoutWindowCallback(GUI::WindowFunction* function, Rect rect, GUILayoutConstraints* constraints, GUIStyle* style)
        : m_Function(function), m_Rect(rect), m_Constraints(constraints), m_Style(style)
    {
    }
    void Run(int32_t windowID);

    GUI::WindowFunction* m_Function;
    Rect m_Rect;
    GUILayoutConstraints* m_Constraints;
    GUIStyle* m_Style;
};

// The controls placed by automatic layout.
class GUILayoutControls final : public System::Object
{
    AOT_CLASS(GUILayoutControls, System::Object)
    static void Label(System::String* text, GUILayoutConstraints* constraints);
    static void DoLabel(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints);
    static bool Button(System::String* text, GUILayoutConstraints* constraints);
    static bool DoButton(GUIContent* content, GUIStyle* style, GUILayoutConstraints* constraints);
    static System::String* TextField(System::String* text, GUILayoutConstraints* constraints);
    static System::String* DoTextField(System::String* text, int32_t maxLength, bool multiline, GUIStyle* style,
                                       GUILayoutConstraints* constraints);
    static GUILayoutConstraint* Width(float width);
    static GUILayoutConstraint* Height(float height);
    static Rect Window(int32_t id, Rect rect, GUI::WindowFunction* function, System::String* text,
                       GUILayoutConstraints* constraints);
    static Rect DoWindow(int32_t id, Rect rect, GUI::WindowFunction* function, GUIContent* content, GUIStyle* style,
                         GUILayoutConstraints* constraints);
};
} // namespace TalvoEngine
