/*
 * Builds small UI scenes from managed components under a canvas the caller supplies, and answers
 * with a string: "ok", a description, or the text of what went wrong. Each scene function unwraps
 * the canvas, places objects through the shared helpers and turns a managed exception into that
 * string. Three statics carry objects from one call to the next, so a mask or panel has to be
 * built before the calls that change or describe it, and forgetting the scenes ends that. A
 * separate check writes records with known values, reads them into managed instances by key name
 * and compares what the getters return.
 */
#include "Classes/Tests/UiFramesScene.h"

#include <cstdio>
#include <vector>

#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/CanvasScaler.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine.UI/LayoutGroups.h"
#include "Managed/TalvoEngine.UI/MeshEffects.h"
#include "Managed/TalvoEngine.UI/Slider.h"
#include "Managed/TalvoEngine.UI/Toggle.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Classes/Tests/ScriptFieldsReadBack.h"
#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"

namespace ui_frames
{
namespace te = TalvoEngine;
using namespace TalvoEngine::UI;

// A grid of coloured quads with a gap between them (the gaps show what lies below), or
// with `diamond` one quad through the middles of the rectangle's edges.
class TestQuads final : public UiMaskableGraphic
{
    // The using-declaration below keeps the base's other OnPopulateMesh overloads visible; the
    // override in this class would otherwise hide them by name.
    AOT_CLASS(TestQuads, UiMaskableGraphic)
    using UiGraphic::OnPopulateMesh;
    TestQuads()
    {
        useLegacyMeshPath = false;
        cells = 2;
        gap = 4.0f;
    }

    // Rebuilds the whole mesh from the current rectangle. The grid takes its colours from the
    // palette and ignores the graphic's own colour; only the diamond uses that one.
    void OnPopulateMesh(VertexHelper* vh) override
    {
        static const te::Color32 kPalette[] = {te::Color32(230, 60, 40, 255), te::Color32(40, 170, 70, 255),
                                               te::Color32(50, 90, 220, 255), te::Color32(240, 200, 40, 255)};
        te::Rect r = aot::Checked(get_rectTransform())->get_rect();
        // The diamond's indices 0 to 3 are constants, so the helper has to be empty before any
        // vertex is added.
        aot::Checked(vh)->ClearStreams();
        if (diamond)
        {
            te::Color32 c = te::Color32::op_Implicit(color);
            const float cx = r.get_x() + r.get_width() * 0.5f;
            const float cy = r.get_y() + r.get_height() * 0.5f;
            // The corners go bottom, left, top, right. Indices 0, 1, 2 then make the left half and
            // 2, 3, 0 the right half, both wound the same way as the grid's quads. The texture
            // coordinates are likewise the middles of the texture's edges.
            vh->AddVertex(te::Vector3(cx, r.get_y(), 0.0f), c, te::Vector2(0.5f, 0.0f));
            vh->AddVertex(te::Vector3(r.get_x(), cy, 0.0f), c, te::Vector2(0.0f, 0.5f));
            vh->AddVertex(te::Vector3(cx, r.get_y() + r.get_height(), 0.0f), c, te::Vector2(0.5f, 1.0f));
            vh->AddVertex(te::Vector3(r.get_x() + r.get_width(), cy, 0.0f), c, te::Vector2(1.0f, 0.5f));
            vh->AddTriangleIndices(0, 1, 2);
            vh->AddTriangleIndices(2, 3, 0);
            return;
        }
        // There is one gap fewer than there are cells, and none at the outer edge. A width of 60
        // with 2 cells and a gap of 6 gives (60 - 6) / 2 = 27 a cell. With one cell the gap drops
        // out and the quad fills the rectangle.
        const float cellWidth = (r.get_width() - gap * static_cast<float>(cells - 1)) / static_cast<float>(cells);
        const float cellHeight = (r.get_height() - gap * static_cast<float>(cells - 1)) / static_cast<float>(cells);
        for (int32_t row = 0; row < cells; ++row)
            for (int32_t column = 0; column < cells; ++column)
            {
                // Each step is a cell plus a gap: with cells of 27 and a gap of 6, column 1 starts
                // 33 from the left edge and ends at 60, the full width.
                const float x0 = r.get_x() + static_cast<float>(column) * (cellWidth + gap);
                const float y0 = r.get_y() + static_cast<float>(row) * (cellHeight + gap);
                // The colour follows the running number of the cell, row by row from the lowest y.
                // A 2 by 2 grid shows each colour once; beyond four cells they repeat.
                const te::Color32 c = kPalette[(row * cells + column) % 4];
                // Read before the four vertices are added, so the indices below are relative to
                // this quad: the second quad starts at 4 and uses 4, 5, 6 and 6, 7, 4.
                const int32_t first = vh->get_vertexCount();
                vh->AddVertex(te::Vector3(x0, y0, 0.0f), c, te::Vector2(0.0f, 0.0f));
                vh->AddVertex(te::Vector3(x0, y0 + cellHeight, 0.0f), c, te::Vector2(0.0f, 1.0f));
                vh->AddVertex(te::Vector3(x0 + cellWidth, y0 + cellHeight, 0.0f), c, te::Vector2(1.0f, 1.0f));
                vh->AddVertex(te::Vector3(x0 + cellWidth, y0, 0.0f), c, te::Vector2(1.0f, 0.0f));
                vh->AddTriangleIndices(first, first + 1, first + 2);
                vh->AddTriangleIndices(first + 2, first + 3, first);
            }
    }

    // Quads along each side, not in total: 2 makes four quads. Like the two fields below it is a
    // plain field, so writing it notifies nothing and the writer has to call MarkVerticesDirty
    // afterwards.
    int32_t cells;
    // In the units of the rectangle, between neighbouring quads only.
    float gap;
    // When set, cells and gap have no effect.
    bool diamond;
};

AOT_DEFINE_CLASS(TestQuads, "", "TestQuads") {}

// The type is defined in this source only, so this is how other code gets hold of its class.
aot::Class* TestQuadsClass()
{
    return TestQuads::StaticClass();
}

namespace
{
// Statics: roots of the collector while the frames run.
Mask* s_Mask = nullptr;
// Set by BuildPanelScene and read by DescribePanel for the scale factor.
te::Canvas* s_PanelCanvas = nullptr;
// The rectangle of the first row in the panel's column, whose position shows whether the group has
// laid it out.
te::RectTransform* s_FirstText = nullptr;

// Gives the class's full name, a colon and the message. The scene functions return this in place
// of "ok", so a caller comparing with "ok" sees the exception's text.
std::string Failure(const aot::ManagedException& e)
{
    return e.Get()->GetClass()->fullName + ": " + aot::StringToUTF8(e.Get()->get_Message());
}

// A UI object under parent: its anchors and pivot in the parent's middle, at position,
// of size.
te::GameObject* Place(const char* name, te::GameObject* parent, te::Vector2 position, te::Vector2 size)
{
    // The parent crosses to the native half as an instance ID, and the new object comes back as a
    // plain managed object that has to be converted.
    auto* go = aot::FromObject<te::GameObject*>(MakeUiObject(name, aot::Checked(parent)->GetInstanceID()));
    // Raised rather than returned: callers use the result without a null test, and the catch in
    // the scene function turns the exception into its answer.
    if (go == nullptr)
        aot::RaiseInvalidOperation("no UI object made");
    // With anchors and pivot in the middle, position is the offset between the two centres. At
    // (-32, 32) with size 56 by 56 the object spans -60 to -4 across and 4 to 60 up.
    auto* rect = aot::CastClass<te::RectTransform*>(go->get_transform());
    rect->set_anchoredPosition(position);
    rect->set_sizeDelta(size);
    return go;
}

// Adds a component or raises, so that callers can use the result at once.
template <class T>
T* Add(te::GameObject* go)
{
    T* component = go->AddComponent<T>();
    if (component == nullptr)
        aot::RaiseInvalidOperation("a component was not added");
    return component;
}

// The component already holds its constructor's values when the fields are written here, hence the
// call that marks its vertices for rebuilding.
TestQuads* AddQuads(te::GameObject* go, int32_t cells, float gap)
{
    TestQuads* quads = Add<TestQuads>(go);
    quads->cells = cells;
    quads->gap = gap;
    quads->MarkVerticesDirty();
    return quads;
}

// The text is centred in its rectangle, so where the glyphs end up follows the size and place
// given by the caller or by a layout group.
Text* AddText(te::GameObject* go, te::Font* font, const char* text, int32_t size, te::Color colour)
{
    Text* label = Add<Text>(go);
    label->set_font(font);
    label->set_fontSize(size);
    label->set_alignment(te::TextAnchor::MiddleCenter);
    label->set_color(colour);
    label->set_text(System::String::New(text));
    return label;
}
} // namespace

namespace
{
// A layout element as stored under the earlier keys.
struct StoredLayoutElement
{
    uint8_t ignore = 1; // script data stores a bool as one UInt8
    // All six differ, so a key read into the wrong field shows up as a mismatch. Their order is
    // that of the keys in Transfer and of the getters in CheckStoredKeys; change all three
    // together.
    float values[6] = {11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ignore, "m_IgnoreLayout");
        // Pads after the single byte so that the floats that follow start aligned.
        transfer.Align();
        const char* keys[6] = {"m_MinWidth",      "m_MinHeight",     "m_PreferredWidth",
                               "m_PreferredHeight", "m_FlexibleWidth", "m_FlexibleHeight"};
        for (int32_t i = 0; i < 6; ++i)
            transfer.Transfer(values[i], keys[i]);
    }
};

struct StoredFitter
{
    // CheckStoredKeys expects 2 to come back as PreferredSize and the 1 below as MinSize; as they
    // differ, swapped keys would be noticed.
    int32_t horizontal = 2;
    int32_t vertical = 1;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(horizontal, "m_HorizontalFit");
        transfer.Transfer(vertical, "m_VerticalFit");
    }
};

// Wraps the engine's global RectOffset, not the managed class of that name which the check reads
// back. Transfer hands straight on to the wrapped value, so the wrapper adds no level of its own
// to the record.
struct StoredOffsets
{
    static const char* GetTypeName() { return "RectOffset"; }
    static constexpr bool kMayHoldReferences = false;
    ::RectOffset values{1, 2, 3, 4};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        values.Transfer(transfer);
    }
};

struct StoredGroup
{
    StoredOffsets padding;
    // Expected back as MiddleCenter.
    int32_t alignment = 4;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(padding, "m_Padding");
        transfer.Transfer(alignment, "m_ChildAlignment");
    }
};

struct StoredFontSettings
{
    // A flag stored as one byte, like alignmentFlag below. Each is followed by an Align in
    // Transfer, because a wider integer comes next.
    uint8_t bestFit = 1;
    int32_t minSize = 7;
    int32_t maxSize = 33;
    uint8_t alignmentFlag = 1;
    int32_t horizontalOverflow = 1;
    int32_t verticalOverflow = 1;
    float lineSpacing = 1.5f;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bestFit, "m_BestFit");
        transfer.Align();
        transfer.Transfer(minSize, "m_MinSize");
        transfer.Transfer(maxSize, "m_MaxSize");
        transfer.Transfer(alignmentFlag, "m_AlignmentFlag");
        transfer.Align();
        transfer.Transfer(horizontalOverflow, "m_HorizontalOverflow");
        transfer.Transfer(verticalOverflow, "m_VerticalOverflow");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
    }
};

// The record's layout and bytes as a script's stored fields, then read by name into the
// managed instance as a script component's read with a type tree does.
template <class Stored>
void ReadStoredInto(Stored& stored, System::Object* instance)
{
    // The qualified name is needed to reach the shared helper, since this wrapper has the same
    // name. A false result raises, so the check stops with a message instead of comparing fields
    // that were not read.
    if (!script_fields_read_back::ReadStoredInto(stored, reinterpret_cast<ScriptingObjectRef>(instance)))
        aot::RaiseInvalidOperation("the stored layout has no root");
}

} // namespace

// Each block makes a record with known values, reads it into a new managed instance and compares
// the getters with those values. The placed objects stay under the canvas afterwards.
std::string CheckStoredKeys(System::Object* canvasObject)
{
    try
    {
        auto* canvas = aot::FromObject<te::GameObject*>(canvasObject);
        if (canvas == nullptr)
            return "no wrapper of the canvas";
        std::string failures;
        // Collects names instead of stopping at the first mismatch, so one call reports them all,
        // as in "padding; min size; ".
        auto expect = [&failures](const char* what, bool ok) { failures += ok ? "" : std::string(what) + "; "; };

        StoredLayoutElement storedElement;
        auto* element = Add<LayoutElement>(Place("element", canvas, te::Vector2(0.0f, 0.0f), te::Vector2(10.0f, 10.0f)));
        ReadStoredInto(storedElement, element);
        expect("ignore layout", element->get_excludedFromLayout());
        // The getters stand in the order of StoredLayoutElement's keys, because the loop below
        // pairs them by index.
        const float read[6] = {element->get_widthMinimum(),   element->get_heightMinimum(),
                               element->get_widthPreferred(), element->get_heightPreferred(),
                               element->get_widthFlexible(),  element->get_heightFlexible()};
        // Exact comparison is right here: 11 to 16 are whole numbers that a float holds exactly.
        // All six share one label, so two mismatches list it twice.
        for (int32_t i = 0; i < 6; ++i)
            expect("element sizes", storedElement.values[i] == read[i]);

        StoredFitter storedFitter;
        auto* fitter = Add<ContentSizeFitter>(Place("fitter", canvas, te::Vector2(0.0f, 0.0f), te::Vector2(10.0f, 10.0f)));
        ReadStoredInto(storedFitter, fitter);
        expect("horizontal fit", fitter->get_widthFit() == SizeFitMode::PreferredSize);
        expect("vertical fit", fitter->get_heightFit() == SizeFitMode::MinSize);

        StoredGroup storedGroup;
        auto* group = Add<VerticalLayoutGroup>(Place("group", canvas, te::Vector2(0.0f, 0.0f), te::Vector2(10.0f, 10.0f)));
        ReadStoredInto(storedGroup, group);
        expect("child alignment", group->get_childAnchor() == te::TextAnchor::MiddleCenter);
        // The null test comes first in the condition below, so missing insets count as a failed
        // "padding" rather than being dereferenced.
        te::RectOffset* padding = group->get_edgeInsets();
        expect("padding", padding != nullptr && padding->get_left() == 1 && padding->get_right() == 2 &&
                              padding->get_top() == 3 && padding->get_bottom() == 4);

        StoredFontSettings storedFont;
        // Font settings are not added as a component, so they need no UI object; the record is
        // read straight into the managed instance.
        UiFontSettings* settings = UiFontSettings::CreateDefault();
        ReadStoredInto(storedFont, settings);
        expect("best fit", settings->get_autoSize());
        expect("min size", settings->get_autoSizeMin() == 7);
        expect("max size", settings->get_autoSizeMax() == 33);
        expect("alignment flag", settings->get_alignToGlyphBounds());
        expect("horizontal overflow", settings->get_wrapMode() == 1);
        expect("vertical overflow", settings->get_clipMode() == 1);
        // 1.5 has an exact binary form, so equality holds if the value was read unchanged.
        expect("line spacing", settings->get_lineHeightScale() == 1.5f);
        return failures.empty() ? "ok" : failures;
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
}

// Lays out four cases, one in each quarter of the canvas. After an exception, whatever was already
// placed stays there, since nothing is taken down.
std::string BuildMaskScene(System::Object* canvasObject)
{
    try
    {
        auto* canvas = aot::FromObject<te::GameObject*>(canvasObject);
        if (canvas == nullptr)
            return "no canvas wrapper";
        // Upper left: the stencil mask, a white diamond, over a grid larger than it.
        te::GameObject* masked = Place("stencil mask", canvas, te::Vector2(-32.0f, 32.0f), te::Vector2(56.0f, 56.0f));
        TestQuads* diamond = Add<TestQuads>(masked);
        diamond->diamond = true;
        diamond->MarkVerticesDirty();
        // Sits on the same object as the diamond, whose shape does the masking. Kept in a static
        // so that ShowMaskGraphic can reach it later.
        s_Mask = Add<Mask>(masked);
        // A child of the mask, 60 units against the diamond's 56, so it reaches 2 units past the
        // diamond's tips on each side.
        te::GameObject* inside = Place("masked quads", masked, te::Vector2(0.0f, 0.0f), te::Vector2(60.0f, 60.0f));
        AddQuads(inside, 2, 6.0f);

        // Upper right: a rectangle mask; its grid pokes out on every side, one quad lies
        // wholly outside and is culled.
        te::GameObject* clip = Place("rect mask", canvas, te::Vector2(32.0f, 32.0f), te::Vector2(40.0f, 40.0f));
        Add<RectMask2D>(clip);
        // Measured from the mask's centre, the grid spans -22 to 34 across and -34 to 22 up, while
        // the mask ends at 20 each way. It therefore sticks out by 2 at the left and top and by 14
        // at the right and bottom.
        te::GameObject* clipped = Place("clipped quads", clip, te::Vector2(6.0f, -6.0f), te::Vector2(56.0f, 56.0f));
        AddQuads(clipped, 2, 4.0f);
        // Spans 22 to 34 above the mask's centre, clear of its upper edge at 20, so no part of it
        // is inside.
        te::GameObject* outside = Place("culled quad", clip, te::Vector2(0.0f, 28.0f), te::Vector2(12.0f, 12.0f));
        AddQuads(outside, 1, 0.0f);

        // Lower left: a quad with a black shadow down and to the right.
        te::GameObject* shadowed = Place("shadowed", canvas, te::Vector2(-36.0f, -32.0f), te::Vector2(32.0f, 32.0f));
        AddQuads(shadowed, 1, 0.0f);
        Shadow* shadow = Add<Shadow>(shadowed);
        shadow->set_shadowColor(te::Color(0.0f, 0.0f, 0.0f, 1.0f));
        shadow->set_shadowOffset(te::Vector2(6.0f, -6.0f));

        // Lower right: a quad with a white outline four units wide.
        te::GameObject* outlined = Place("outlined", canvas, te::Vector2(32.0f, -32.0f), te::Vector2(28.0f, 28.0f));
        AddQuads(outlined, 1, 0.0f);
        // The outline takes its colour and its width through the setters named for a shadow.
        Outline* outline = Add<Outline>(outlined);
        outline->set_shadowColor(te::Color(1.0f, 1.0f, 1.0f, 1.0f));
        outline->set_shadowOffset(te::Vector2(4.0f, 4.0f));
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
    return "ok";
}

// Works on the mask kept by BuildMaskScene, so it belongs between that call and ForgetScenes.
std::string ShowMaskGraphic(bool show)
{
    try
    {
        aot::Checked(s_Mask)->set_showGraphic(show);
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
    return "ok";
}

std::string BuildPanelScene(System::Object* canvasObject, const PanelAssets& assets)
{
    try
    {
        // The canvas and all three assets are converted and tested before anything is added, so a
        // missing one leaves the canvas as it was.
        auto* canvas = aot::FromObject<te::GameObject*>(canvasObject);
        auto* frame = aot::FromObject<te::Sprite*>(assets.frameSprite);
        auto* fill = aot::FromObject<te::Sprite*>(assets.fillSprite);
        auto* font = aot::FromObject<te::Font*>(assets.font);
        if (canvas == nullptr || frame == nullptr || fill == nullptr || font == nullptr)
            return "no wrappers of the canvas or the assets";
        s_PanelCanvas = canvas->GetComponent<te::Canvas>();
        CanvasScaler* scaler = Add<CanvasScaler>(canvas);
        scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreenSize);
        // With the width alone deciding, a screen 200 wide gives a scale of 200 / 400 = 0.5, and
        // the panel's 380 units take 190 pixels.
        scaler->set_designResolution(te::Vector2(400.0f, 300.0f));
        // Follows the screen's width: a narrow screen shows the whole panel, smaller.
        scaler->set_matchWeight(0.0f);
        // What the frame's script update does.
        scaler->Update();

        // Leaves a margin of 10 units on every side at the design resolution.
        te::GameObject* panel = Place("panel", canvas, te::Vector2(0.0f, 0.0f), te::Vector2(380.0f, 280.0f));
        Image* background = Add<Image>(panel);
        background->set_sprite(frame);
        background->set_drawMode(ImageDrawMode::NineSlice);

        // Upper right: a radial fill of seven tenths, clockwise from the top.
        te::GameObject* dial = Place("dial", panel, te::Vector2(110.0f, 60.0f), te::Vector2(120.0f, 120.0f));
        Image* fillImage = Add<Image>(dial);
        fillImage->set_sprite(fill);
        fillImage->set_drawMode(ImageDrawMode::Fill);
        fillImage->set_fillShape(ImageFillShape::FullRadial);
        // Only the start is set here; that the fill runs clockwise is left to the image's default.
        fillImage->set_fillStart(2);
        fillImage->set_fillFraction(0.7f);
        fillImage->set_color(te::Color(1.0f, 0.6f, 0.1f, 1.0f));

        // Left: a column of three texts.
        te::GameObject* column = Place("column", panel, te::Vector2(-90.0f, 20.0f), te::Vector2(170.0f, 200.0f));
        VerticalLayoutGroup* group = Add<VerticalLayoutGroup>(column);
        // Ten units at each edge leave 150 by 180 of the column's 170 by 200, which is just the
        // width the rows are made with.
        group->set_edgeInsets(aot::New<te::RectOffset>(10, 10, 10, 10));
        group->set_gap(8.0f);
        group->set_growChildHeight(false);
        const char* const names[] = {"Oak", "Birch", "Walnut"};
        for (int32_t i = 0; i < 3; ++i)
        {
            // The zero position is only a start: the group places the rows, and DescribePanel
            // reports where the first one went.
            te::GameObject* row = Place(names[i], column, te::Vector2(0.0f, 0.0f), te::Vector2(150.0f, 48.0f));
            AddText(row, font, names[i], 40, te::Color(0.1f, 0.1f, 0.1f, 1.0f));
            if (i == 0)
                s_FirstText = aot::CastClass<te::RectTransform*>(row->get_transform());
        }

        // Lower right: a grid of two columns of numbered cells.
        te::GameObject* grid = Place("grid", panel, te::Vector2(100.0f, -70.0f), te::Vector2(150.0f, 110.0f));
        GridLayoutGroup* cells = Add<GridLayoutGroup>(grid);
        // Two columns need 2 * 64 + 8 = 136 of the grid's 150 units, and two rows 2 * 44 + 8 = 96
        // of its 110, so the four cells fit.
        cells->set_cellDimensions(te::Vector2(64.0f, 44.0f));
        cells->set_cellGap(te::Vector2(8.0f, 8.0f));
        cells->set_countRule(GridConstraint::FixedColumnCount);
        cells->set_fixedCount(2);
        const char* const numbers[] = {"1", "2", "3", "4"};
        for (const char* number : numbers)
        {
            // Position and size are placeholders, as the grid arranges its children by the cell
            // dimensions above.
            te::GameObject* cell = Place(number, grid, te::Vector2(0.0f, 0.0f), te::Vector2(10.0f, 10.0f));
            AddText(cell, font, number, 36, te::Color(0.1f, 0.3f, 0.7f, 1.0f));
        }
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
    return "ok";
}

// No sprite is set, so the image is a plain rectangle of the given colour.
Image* AddPlainImage(te::GameObject* go, te::Color colour)
{
    Image* image = Add<Image>(go);
    image->set_color(colour);
    return image;
}

std::string BuildControlsScene(System::Object* canvasObject)
{
    try
    {
        auto* canvas = aot::FromObject<te::GameObject*>(canvasObject);
        if (canvas == nullptr)
            return "no wrapper of the canvas";
        // A local copy of the default colours with no fade, shared by both buttons and the slider.
        // A frame drawn right after a change of state then shows the final tint, however little
        // time has passed.
        ColorBlock instant = ColorBlock::get_defaultColorBlock();
        instant.m_FadeDuration = 0.0f;
        instant.m_PressedColor = te::Color(1.0f, 0.5f, 0.5f, 1.0f);
        const te::Color blue(0.2f, 0.4f, 0.9f, 1.0f);

        te::GameObject* pressedObject = Place("pressed button", canvas, te::Vector2(-50.0f, 40.0f), te::Vector2(80.0f, 30.0f));
        AddPlainImage(pressedObject, blue);
        Button* pressed = Add<Button>(pressedObject);
        pressed->set_colors(instant);
        auto* pointer = aot::New<PointerEventArgs>(EventSystem::get_current());
        pointer->set_pressTarget(pressedObject);
        // Entering comes before pressing, as with a real pointer. No release follows, so the
        // button stays held down. The colours were set earlier so that this change already uses
        // the zero fade.
        pressed->PointerEntered(pointer);
        pressed->PointerPressed(pointer);

        te::GameObject* disabledObject = Place("disabled button", canvas, te::Vector2(50.0f, 40.0f), te::Vector2(80.0f, 30.0f));
        AddPlainImage(disabledObject, blue);
        Button* disabled = Add<Button>(disabledObject);
        disabled->set_colors(instant);
        // Comes after set_colors, so the switch to the disabled look has no fade either.
        disabled->set_interactable(false);

        const float toggleX[] = {-50.0f, 0.0f};
        for (int32_t i = 0; i < 2; ++i)
        {
            te::GameObject* box = Place(i == 0 ? "toggle on" : "toggle off", canvas, te::Vector2(toggleX[i], -10.0f), te::Vector2(20.0f, 20.0f));
            AddPlainImage(box, te::Color(0.85f, 0.85f, 0.85f, 1.0f));
            te::GameObject* mark = Place("check mark", box, te::Vector2(0.0f, 0.0f), te::Vector2(12.0f, 12.0f));
            Image* check = AddPlainImage(mark, te::Color(0.1f, 0.7f, 0.2f, 1.0f));
            Toggle* toggle = Add<Toggle>(box);
            // The transition and the check mark are assigned before isOn changes, so that the
            // change acts on this mark and without a fade.
            toggle->toggleTransition = ToggleTransition::None;
            toggle->graphic = check;
            // Both toggles are switched on first. The second is then switched off, so its hidden
            // mark comes from a real change of state and not from how a new toggle starts.
            toggle->set_isOn(true);
            if (i == 1)
                toggle->set_isOn(false);
        }

        te::GameObject* track = Place("slider", canvas, te::Vector2(0.0f, -50.0f), te::Vector2(160.0f, 16.0f));
        AddPlainImage(track, te::Color(0.3f, 0.3f, 0.3f, 1.0f));
        te::GameObject* fillArea = Place("fill area", track, te::Vector2(0.0f, 0.0f), te::Vector2(160.0f, 16.0f));
        // Has no size of its own; its extent comes from the slider that is handed this rectangle
        // below. Three tenths of the 160 unit area make 48 units.
        te::GameObject* fill = Place("fill", fillArea, te::Vector2(0.0f, 0.0f), te::Vector2(0.0f, 0.0f));
        AddPlainImage(fill, te::Color(1.0f, 0.6f, 0.1f, 1.0f));
        te::GameObject* handleArea = Place("handle area", track, te::Vector2(0.0f, 0.0f), te::Vector2(160.0f, 16.0f));
        // Only the width of 6 is its own; the slider positions it within its area.
        te::GameObject* handle = Place("handle", handleArea, te::Vector2(0.0f, 0.0f), te::Vector2(6.0f, 0.0f));
        AddPlainImage(handle, te::Color(1.0f, 1.0f, 1.0f, 1.0f));
        Slider* slider = Add<Slider>(track);
        slider->set_colors(instant);
        slider->set_fillRect(aot::CastClass<te::RectTransform*>(fill->get_transform()));
        slider->set_handleRect(aot::CastClass<te::RectTransform*>(handle->get_transform()));
        // Set last, once the fill and handle are known to the slider, so that both take up the
        // value.
        slider->set_value(0.3f);
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
    return "ok";
}

// Needs BuildPanelScene first. It reads the position as it is at the time of the call, so before
// the group's layout has run it would still give the (0, 0) the row was placed at.
std::string DescribePanel()
{
    try
    {
        char text[96];
        te::Vector2 first = aot::Checked(s_FirstText)->get_anchoredPosition();
        // The output is cut to the buffer and always terminated, so an unusually long number
        // shortens the text rather than overrunning it.
        std::snprintf(text, sizeof(text), "scale %.4f, first (%.1f, %.1f)", aot::Checked(s_PanelCanvas)->get_scaleFactor(),
                      static_cast<double>(first.x), static_cast<double>(first.y));
        return text;
    }
    catch (const aot::ManagedException& e)
    {
        return Failure(e);
    }
}

// Clears the references only and destroys no object. ShowMaskGraphic and DescribePanel need their
// scene built again after this.
void ForgetScenes()
{
    s_Mask = nullptr;
    s_PanelCanvas = nullptr;
    s_FirstText = nullptr;
}
} // namespace ui_frames
