/*
 * Builds complete UI controls out of game objects, rect transforms and components. Each public
 * factory makes a root of a standard size, hangs children under it, adds images and texts, links
 * the parts to the controlling component and returns the root, which has no parent yet. Sprites
 * come from the Resources value the caller passes in; colours and sizes come from the constants in
 * the header. The dropdown and the scroll view reuse CreateScrollbar and reparent its result,
 * which is why parenting also passes the layer down the whole subtree. Nothing is kept between
 * calls.
 */
#include "Managed/TalvoEngine.UI/DefaultControls.h"

#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace TalvoEngine::UI
{
namespace
{
// The fixed names and labels of the made controls.
constexpr const char* kPanelName = "Panel";
constexpr const char* kButtonName = "Button";
constexpr const char* kTextName = "Text";
constexpr const char* kImageName = "Image";
constexpr const char* kRawImageName = "RawImage";
constexpr const char* kSliderName = "Slider";
constexpr const char* kScrollbarName = "Scrollbar";
constexpr const char* kToggleName = "Toggle";
constexpr const char* kInputFieldName = "InputField";
constexpr const char* kDropdownName = "Dropdown";
constexpr const char* kScrollViewName = "Scroll View";
// The label is the text shown on the button, while kButtonName names its game object; the two can
// change independently.
constexpr const char* kButtonLabel = "Button";
constexpr const char* kDefaultText = "New Text";
constexpr const char* kToggleLabel = "Toggle";
constexpr const char* kPlaceholderText = "Enter text...";
// All three become options of a new dropdown, and the first also serves as the sample text of its
// item template.
constexpr const char* kOptionTexts[3] = {"Option A", "Option B", "Option C"};

System::String* FactoryText(const char* text)
{
    return System::String::New(text);
}

// The object must already have its rect transform. CreateRoot and CreateChild add one; an object
// made directly with New has to get it from a component first.
RectTransform* FactoryRectOf(GameObject* go)
{
    return aot::As<RectTransform*>(go->get_transform());
}

// sizeDelta is added to the span between the anchors. With anchors (0, 0) and (1, 1), a delta of
// (0, 0) fills the parent and (-20, 0) makes the rect 20 units narrower than it. The anchored
// position is left as it was.
void SetRect(GameObject* go, Vector2 anchorMin, Vector2 anchorMax, Vector2 sizeDelta)
{
    RectTransform* rect = FactoryRectOf(go);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
    rect->set_sizeDelta(sizeDelta);
}

Image* AddImage(GameObject* go, Sprite* sprite, bool sliced, Color color)
{
    Image* image = go->AddComponent<Image>();
    image->set_sprite(sprite);
    // Without slicing the draw mode stays at the component's own default, as for the round slider
    // knob.
    if (sliced)
        image->set_drawMode(ImageDrawMode::NineSlice);
    image->set_color(color);
    return image;
}
} // namespace

GameObject* DefaultControls::CreateRoot(System::String* name, Vector2 size)
{
    auto* go = aot::New<GameObject>(name);
    // The size is the real width and height only while the two anchors coincide; a factory that
    // stretches the anchors, like CreatePanel, has to set the delta again.
    go->AddComponent<RectTransform>()->set_sizeDelta(size);
    return go;
}

GameObject* DefaultControls::CreateChild(System::String* name, GameObject* parent)
{
    auto* go = aot::New<GameObject>(name);
    go->AddComponent<RectTransform>();
    // The rect transform is in place before the parent is set, so callers can go straight on to
    // anchors and sizes.
    SetParentAndAlign(go, parent);
    return go;
}

void DefaultControls::SetParentAndAlign(GameObject* child, GameObject* parent)
{
    // With no live parent the child stays unparented and keeps its own layer.
    if (!Alive(parent))
        return;
    // Passing false keeps the child's local values rather than its place in the world, so sizes
    // set before parenting still hold.
    child->get_transform()->SetParent(parent->get_transform(), false);
    // The child may already have children of its own, as a finished scrollbar does, so the layer
    // goes to its whole subtree.
    SetLayerRecursively(child, parent->get_layer());
}

void DefaultControls::SetLayerRecursively(GameObject* go, int32_t layer)
{
    go->set_layer(layer);
    Transform* transform = go->get_transform();
    // Depth first through every descendant; an object without children ends the recursion.
    for (int32_t i = 0; i < transform->get_childCount(); ++i)
        SetLayerRecursively(transform->GetChild(i)->get_gameObject(), layer);
}

void DefaultControls::SetDefaultTextValues(Text* text)
{
    text->set_color(TextColor());
}

void DefaultControls::SetDefaultColorTransitionValues(Selectable* selectable)
{
    // The colour block is a copy, so the changes take effect only once set_colors writes it back.
    // Fields not named here, such as the normal colour, keep the values the selectable already
    // had.
    ColorBlock colors = selectable->get_colors();
    colors.m_HighlightedColor = Color(0.882f, 0.882f, 0.882f, 1.0f);
    colors.m_PressedColor = Color(0.698f, 0.698f, 0.698f, 1.0f);
    colors.m_DisabledColor = Color(0.521f, 0.521f, 0.521f, 1.0f);
    selectable->set_colors(colors);
}

GameObject* DefaultControls::CreatePanel(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kPanelName), kThickSize);
    RectTransform* rect = FactoryRectOf(root);
    // The anchors stretch to all four corners of the parent and the delta becomes zero, so the
    // panel fills whatever it is placed in and the size given to CreateRoot does not survive.
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    rect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    AddImage(root, resources.background, true, PanelColor());
    return root;
}

GameObject* DefaultControls::CreateButton(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kButtonName), kThickSize);
    // The label's text component brings its own rect transform.
    auto* label = aot::New<GameObject>(FactoryText(kTextName));
    SetParentAndAlign(label, root);
    AddImage(root, resources.standard, true, SelectableColor());
    Button* button = root->AddComponent<Button>();
    SetDefaultColorTransitionValues(button);
    Text* text = label->AddComponent<Text>();
    text->set_text(FactoryText(kButtonLabel));
    text->set_alignment(TextAnchor::MiddleCenter);
    SetDefaultTextValues(text);
    // Has to come after the Text is added, because the label has no rect transform before that.
    // The label then covers the whole button, and the centred alignment puts the word in its
    // middle.
    SetRect(label, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f));
    return root;
}

// The sprites are not used, since a text draws none; the parameter keeps the signature equal to
// that of the other factories.
GameObject* DefaultControls::CreateText(Resources)
{
    GameObject* root = CreateRoot(FactoryText(kTextName), kThickSize);
    Text* text = root->AddComponent<Text>();
    text->set_text(FactoryText(kDefaultText));
    SetDefaultTextValues(text);
    return root;
}

GameObject* DefaultControls::CreateImage(Resources)
{
    GameObject* root = CreateRoot(FactoryText(kImageName), kImageSize);
    // No sprite is assigned from the resources; the caller sets one on the returned object if it
    // needs it.
    root->AddComponent<Image>();
    return root;
}

GameObject* DefaultControls::CreateRawImage(Resources)
{
    GameObject* root = CreateRoot(FactoryText(kRawImageName), kImageSize);
    root->AddComponent<RawImage>();
    return root;
}

GameObject* DefaultControls::CreateSlider(Resources resources)
{
    // The fill and the handle each sit in an area of their own, so the slider can move them
    // relative to a rect narrower than the control.
    GameObject* root = CreateRoot(FactoryText(kSliderName), kThinSize);
    GameObject* background = CreateChild(FactoryText("Background"), root);
    GameObject* fillArea = CreateChild(FactoryText("Fill Area"), root);
    GameObject* fill = CreateChild(FactoryText("Fill"), fillArea);
    GameObject* handleArea = CreateChild(FactoryText("Handle Slide Area"), root);
    GameObject* handle = CreateChild(FactoryText("Handle"), handleArea);

    AddImage(background, resources.background, true, SelectableColor());
    // Anchors at a quarter and three quarters of the height make a bar 10 units high in the middle
    // of the 20-unit slider.
    SetRect(background, Vector2(0.0f, 0.25f), Vector2(1.0f, 0.75f), Vector2(0.0f, 0.0f));

    RectTransform* fillAreaRect = FactoryRectOf(fillArea);
    fillAreaRect->set_anchorMin(Vector2(0.0f, 0.25f));
    fillAreaRect->set_anchorMax(Vector2(1.0f, 0.75f));
    // The area is 160 - 20 = 140 wide. With a centred pivot, the shift of -5 makes it run from 5
    // to 145 across the slider.
    fillAreaRect->set_anchoredPosition(Vector2(-5.0f, 0.0f));
    fillAreaRect->set_sizeDelta(Vector2(-20.0f, 0.0f));

    AddImage(fill, resources.standard, true, SelectableColor());
    // The fill is always 10 units wider than the span between its anchors, so it keeps some width
    // even when that span is zero.
    FactoryRectOf(fill)->set_sizeDelta(Vector2(10.0f, 0.0f));

    // The area is 140 wide and runs from 10 to 150. A 20-unit handle centred on either end then
    // reaches exactly to 0 or 160, the edges of the slider.
    SetRect(handleArea, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(-20.0f, 0.0f));

    Image* handleImage = AddImage(handle, resources.knob, false, SelectableColor());
    FactoryRectOf(handle)->set_sizeDelta(Vector2(20.0f, 0.0f));

    Slider* slider = root->AddComponent<Slider>();
    slider->set_fillRect(FactoryRectOf(fill));
    slider->set_handleRect(FactoryRectOf(handle));
    // The handle, not the background or the fill, is the graphic that takes the highlighted,
    // pressed and disabled colours.
    slider->set_targetGraphic(handleImage);
    slider->set_direction(SlideDirection::LeftToRight);
    SetDefaultColorTransitionValues(slider);
    return root;
}

// Also used by CreateDropdown and CreateScrollView, which reparent and reshape the result; a
// change of size or structure here shows up in both.
GameObject* DefaultControls::CreateScrollbar(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kScrollbarName), kThinSize);
    GameObject* slidingArea = CreateChild(FactoryText("Sliding Area"), root);
    GameObject* handle = CreateChild(FactoryText("Handle"), slidingArea);
    AddImage(root, resources.background, true, SelectableColor());
    Image* handleImage = AddImage(handle, resources.standard, true, SelectableColor());
    // The area is 20 units smaller than the bar both ways, 140 by 0, and the handle's delta of
    // (20, 20) adds that back. A handle spanning the full area is 160 by 20, the whole bar; one
    // spanning half of it is 70 + 20 = 90 wide.
    SetRect(slidingArea, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(-20.0f, -20.0f));
    FactoryRectOf(handle)->set_sizeDelta(Vector2(20.0f, 20.0f));
    Scrollbar* scrollbar = root->AddComponent<Scrollbar>();
    scrollbar->set_handleRect(FactoryRectOf(handle));
    scrollbar->set_targetGraphic(handleImage);
    SetDefaultColorTransitionValues(scrollbar);
    return root;
}

GameObject* DefaultControls::CreateToggle(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kToggleName), kThinSize);
    GameObject* background = CreateChild(FactoryText("Background"), root);
    // The checkmark is a child of the box, so it moves with it.
    GameObject* checkmark = CreateChild(FactoryText("Checkmark"), background);
    GameObject* label = CreateChild(FactoryText("Label"), root);

    Toggle* toggle = root->AddComponent<Toggle>();
    toggle->set_isOn(true);
    Image* backgroundImage = AddImage(background, resources.standard, true, SelectableColor());
    Image* checkmarkImage = checkmark->AddComponent<Image>();
    checkmarkImage->set_sprite(resources.checkmark);
    Text* text = label->AddComponent<Text>();
    text->set_text(FactoryText(kToggleLabel));
    SetDefaultTextValues(text);

    // The checkmark is the graphic that shows the on state, while the box behind it is the one
    // tinted by the colour transitions.
    toggle->graphic = checkmarkImage;
    toggle->set_targetGraphic(backgroundImage);
    SetDefaultColorTransitionValues(toggle);

    RectTransform* backgroundRect = FactoryRectOf(background);
    // Both anchors sit on the root's upper left corner. The centre lies 10 right and 10 down from
    // there, so the 20-unit box touches the left and top edges.
    backgroundRect->set_anchorMin(Vector2(0.0f, 1.0f));
    backgroundRect->set_anchorMax(Vector2(0.0f, 1.0f));
    backgroundRect->set_anchoredPosition(Vector2(10.0f, -10.0f));
    backgroundRect->set_sizeDelta(Vector2(20.0f, 20.0f));

    RectTransform* checkmarkRect = FactoryRectOf(checkmark);
    checkmarkRect->set_anchorMin(Vector2(0.5f, 0.5f));
    checkmarkRect->set_anchorMax(Vector2(0.5f, 0.5f));
    checkmarkRect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    checkmarkRect->set_sizeDelta(Vector2(20.0f, 20.0f));

    RectTransform* labelRect = FactoryRectOf(label);
    labelRect->set_anchorMin(Vector2(0.0f, 0.0f));
    labelRect->set_anchorMax(Vector2(1.0f, 1.0f));
    // Offsets are measured from the stretched anchors: the label starts 23 units in, 3 past the
    // box, and ends 5 before the right edge, which leaves 160 - 23 - 5 = 132 units of width.
    labelRect->set_offsetMin(Vector2(23.0f, 1.0f));
    labelRect->set_offsetMax(Vector2(-5.0f, -2.0f));
    return root;
}

GameObject* DefaultControls::CreateInputField(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kInputFieldName), kThickSize);
    GameObject* placeholder = CreateChild(FactoryText("Placeholder"), root);
    GameObject* textObject = CreateChild(FactoryText("Text"), root);

    AddImage(root, resources.inputField, true, SelectableColor());
    InputField* field = root->AddComponent<InputField>();
    SetDefaultColorTransitionValues(field);

    Text* text = textObject->AddComponent<Text>();
    text->set_text(System::String::Empty());
    // With rich text off, tags typed by the user show as plain characters.
    text->set_richText(false);
    SetDefaultTextValues(text);

    Text* placeholderText = placeholder->AddComponent<Text>();
    placeholderText->set_text(FactoryText(kPlaceholderText));
    placeholderText->set_fontStyle(FontStyle::Italic);
    // Taken from the text after its default colour is set, so the placeholder has the same shade
    // at half the alpha, 1 * 0.5 = 0.5. Reading it earlier would miss that default.
    Color faded = text->get_color();
    faded.a *= 0.5f;
    placeholderText->set_color(faded);

    // Both texts get the same rect, so typed text appears just where the placeholder stood. The
    // offsets replace the zero delta and leave 160 - 20 = 140 by 30 - 13 = 17 units.
    for (GameObject* go : {textObject, placeholder})
    {
        RectTransform* rect = FactoryRectOf(go);
        rect->set_anchorMin(Vector2(0.0f, 0.0f));
        rect->set_anchorMax(Vector2(1.0f, 1.0f));
        rect->set_sizeDelta(Vector2(0.0f, 0.0f));
        rect->set_offsetMin(Vector2(10.0f, 6.0f));
        rect->set_offsetMax(Vector2(-10.0f, -7.0f));
    }
    // The field was added before its texts had components, so they are linked here, once both
    // exist.
    field->set_textComponent(text);
    field->set_placeholder(placeholderText);
    return root;
}

GameObject* DefaultControls::CreateDropdown(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kDropdownName), kThickSize);
    GameObject* label = CreateChild(FactoryText("Label"), root);
    GameObject* arrow = CreateChild(FactoryText("Arrow"), root);
    // The template holds the pattern for the drop-down list: Template, Viewport, Content, then one
    // Item with its background, checkmark and label. The label and arrow beside it belong to the
    // closed control.
    GameObject* templateObject = CreateChild(FactoryText("Template"), root);
    GameObject* viewport = CreateChild(FactoryText("Viewport"), templateObject);
    GameObject* content = CreateChild(FactoryText("Content"), viewport);
    GameObject* item = CreateChild(FactoryText("Item"), content);
    GameObject* itemBackground = CreateChild(FactoryText("Item Background"), item);
    GameObject* itemCheckmark = CreateChild(FactoryText("Item Checkmark"), item);
    GameObject* itemLabel = CreateChild(FactoryText("Item Label"), item);

    GameObject* scrollbarObject = CreateScrollbar(resources);
    scrollbarObject->set_name(FactoryText(kScrollbarName));
    // Moves the finished scrollbar with its sliding area and handle under the template and gives
    // all of them the template's layer.
    SetParentAndAlign(scrollbarObject, templateObject);
    Scrollbar* scrollbar = scrollbarObject->GetComponent<Scrollbar>();
    scrollbar->SetDirection(SlideDirection::BottomToTop, true);
    RectTransform* scrollbarRect = FactoryRectOf(scrollbarObject);
    // Anchors and pivot on the right edge make the bar run the full height of the template, inside
    // its border.
    scrollbarRect->set_anchorMin(Vector2(1.0f, 0.0f));
    scrollbarRect->set_anchorMax(Vector2(1.0f, 1.0f));
    scrollbarRect->set_pivot(Vector2(1.0f, 1.0f));
    // The width is read after SetDirection, which can change the rect's size; only the height
    // delta is reset to zero.
    scrollbarRect->set_sizeDelta(Vector2(scrollbarRect->get_sizeDelta().x, 0.0f));

    Toggle* itemToggle = item->AddComponent<Toggle>();
    itemToggle->set_isOn(true);
    Image* itemBackgroundImage = itemBackground->AddComponent<Image>();
    // A byte colour converted to floats: 245 / 255 is about 0.96, a very light grey.
    itemBackgroundImage->set_color(Color32::op_Implicit(Color32(245, 245, 245, 255)));
    Image* itemCheckmarkImage = itemCheckmark->AddComponent<Image>();
    itemCheckmarkImage->set_sprite(resources.checkmark);
    Text* itemLabelText = itemLabel->AddComponent<Text>();
    SetDefaultTextValues(itemLabelText);
    itemLabelText->set_alignment(TextAnchor::MiddleLeft);
    itemLabelText->set_text(FactoryText(kOptionTexts[0]));
    itemToggle->set_targetGraphic(itemBackgroundImage);
    itemToggle->graphic = itemCheckmarkImage;

    AddImage(templateObject, resources.standard, true, SelectableColor());
    ScrollRect* scrollRect = templateObject->AddComponent<ScrollRect>();
    scrollRect->set_content(FactoryRectOf(content));
    scrollRect->set_viewport(FactoryRectOf(viewport));
    // The list scrolls only vertically, so just one scrollbar is linked.
    scrollRect->set_horizontal(false);
    scrollRect->set_movementType(ScrollMovement::Clamped);
    scrollRect->set_verticalScrollbar(scrollbar);
    scrollRect->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    // A negative spacing lets the viewport and the bar overlap by 3 units instead of leaving a
    // gap.
    scrollRect->set_verticalScrollbarSpacing(-3.0f);

    // The mask clips the items to the shape of the image added next, while that image itself is
    // not drawn.
    viewport->AddComponent<Mask>()->set_showGraphic(false);
    AddImage(viewport, resources.mask, true, SelectableColor());

    Text* labelText = label->AddComponent<Text>();
    SetDefaultTextValues(labelText);
    labelText->set_alignment(TextAnchor::MiddleLeft);

    Image* arrowImage = arrow->AddComponent<Image>();
    arrowImage->set_sprite(resources.dropdownArrow);

    Image* rootImage = AddImage(root, resources.standard, true, SelectableColor());
    Dropdown* dropdown = root->AddComponent<Dropdown>();
    dropdown->set_targetGraphic(rootImage);
    SetDefaultColorTransitionValues(dropdown);
    dropdown->set_template(FactoryRectOf(templateObject));
    dropdown->set_captionText(labelText);
    // This text lies inside the item pattern; the caption text above is the one on the closed
    // control.
    dropdown->set_itemText(itemLabelText);
    // The options go straight into the list, so the caption knows nothing of them until
    // RefreshShownValue runs. That call has to follow both this loop and set_captionText.
    for (const char* option : kOptionTexts)
        dropdown->get_options()->Add(aot::New<OptionData>(FactoryText(option)));
    dropdown->RefreshShownValue();

    RectTransform* labelRect = FactoryRectOf(label);
    labelRect->set_anchorMin(Vector2(0.0f, 0.0f));
    labelRect->set_anchorMax(Vector2(1.0f, 1.0f));
    labelRect->set_offsetMin(Vector2(10.0f, 6.0f));
    // The label ends 25 units before the right edge. The 20-unit arrow centred 15 from that edge
    // covers 25 to 5, so the two meet without overlapping.
    labelRect->set_offsetMax(Vector2(-25.0f, -7.0f));

    RectTransform* arrowRect = FactoryRectOf(arrow);
    arrowRect->set_anchorMin(Vector2(1.0f, 0.5f));
    arrowRect->set_anchorMax(Vector2(1.0f, 0.5f));
    arrowRect->set_sizeDelta(Vector2(20.0f, 20.0f));
    arrowRect->set_anchoredPosition(Vector2(-15.0f, 0.0f));

    RectTransform* templateRect = FactoryRectOf(templateObject);
    // Anchored to the bottom edge with its pivot at the top, the template hangs below the control.
    // The offset of 2 lets it overlap the control slightly: it reaches from 2 above that edge to
    // 148 below it.
    templateRect->set_anchorMin(Vector2(0.0f, 0.0f));
    templateRect->set_anchorMax(Vector2(1.0f, 0.0f));
    templateRect->set_pivot(Vector2(0.5f, 1.0f));
    templateRect->set_anchoredPosition(Vector2(0.0f, 2.0f));
    templateRect->set_sizeDelta(Vector2(0.0f, 150.0f));

    RectTransform* viewportRect = FactoryRectOf(viewport);
    viewportRect->set_anchorMin(Vector2(0.0f, 0.0f));
    viewportRect->set_anchorMax(Vector2(1.0f, 1.0f));
    // The viewport is 18 units narrower than the template and, with its pivot on the left, leaves
    // that strip free at the right for the scrollbar.
    viewportRect->set_sizeDelta(Vector2(-18.0f, 0.0f));
    viewportRect->set_pivot(Vector2(0.0f, 1.0f));

    RectTransform* contentRect = FactoryRectOf(content);
    contentRect->set_anchorMin(Vector2(0.0f, 1.0f));
    contentRect->set_anchorMax(Vector2(1.0f, 1.0f));
    contentRect->set_pivot(Vector2(0.5f, 1.0f));
    contentRect->set_anchoredPosition(Vector2(0.0f, 0.0f));
    // Tall enough for one 20-unit item, centred by its anchors, with 4 units above and below it.
    contentRect->set_sizeDelta(Vector2(0.0f, 28.0f));

    RectTransform* itemRect = FactoryRectOf(item);
    itemRect->set_anchorMin(Vector2(0.0f, 0.5f));
    itemRect->set_anchorMax(Vector2(1.0f, 0.5f));
    itemRect->set_sizeDelta(Vector2(0.0f, 20.0f));

    SetRect(itemBackground, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f));

    RectTransform* itemCheckmarkRect = FactoryRectOf(itemCheckmark);
    itemCheckmarkRect->set_anchorMin(Vector2(0.0f, 0.5f));
    itemCheckmarkRect->set_anchorMax(Vector2(0.0f, 0.5f));
    itemCheckmarkRect->set_sizeDelta(Vector2(20.0f, 20.0f));
    // The checkmark covers the first 20 units of the item, and the label's left offset of 20 below
    // starts right after it. Change the two together.
    itemCheckmarkRect->set_anchoredPosition(Vector2(10.0f, 0.0f));

    RectTransform* itemLabelRect = FactoryRectOf(itemLabel);
    itemLabelRect->set_anchorMin(Vector2(0.0f, 0.0f));
    itemLabelRect->set_anchorMax(Vector2(1.0f, 1.0f));
    itemLabelRect->set_offsetMin(Vector2(20.0f, 1.0f));
    itemLabelRect->set_offsetMax(Vector2(-10.0f, -2.0f));

    // The template is only a pattern, so it is switched off once everything in it is configured.
    // The root and its label stay active.
    templateObject->SetActive(false);
    return root;
}

GameObject* DefaultControls::CreateScrollView(Resources resources)
{
    GameObject* root = CreateRoot(FactoryText(kScrollViewName), Vector2(200.0f, 200.0f));
    GameObject* viewport = CreateChild(FactoryText("Viewport"), root);
    GameObject* content = CreateChild(FactoryText("Content"), viewport);

    // The view gets two separate scrollbars, each built whole and then renamed and parented.
    GameObject* horizontalObject = CreateScrollbar(resources);
    horizontalObject->set_name(FactoryText("Scrollbar Horizontal"));
    SetParentAndAlign(horizontalObject, root);
    RectTransform* horizontalRect = FactoryRectOf(horizontalObject);
    horizontalRect->set_anchorMin(Vector2(0.0f, 0.0f));
    horizontalRect->set_anchorMax(Vector2(1.0f, 0.0f));
    horizontalRect->set_pivot(Vector2(0.0f, 0.0f));
    // Stretches along the bottom edge for the full width of 200 and keeps the 20-unit height that
    // CreateScrollbar gave it.
    horizontalRect->set_sizeDelta(Vector2(0.0f, horizontalRect->get_sizeDelta().y));

    GameObject* verticalObject = CreateScrollbar(resources);
    verticalObject->set_name(FactoryText("Scrollbar Vertical"));
    SetParentAndAlign(verticalObject, root);
    verticalObject->GetComponent<Scrollbar>()->SetDirection(SlideDirection::BottomToTop, true);
    RectTransform* verticalRect = FactoryRectOf(verticalObject);
    verticalRect->set_anchorMin(Vector2(1.0f, 0.0f));
    verticalRect->set_anchorMax(Vector2(1.0f, 1.0f));
    verticalRect->set_pivot(Vector2(1.0f, 1.0f));
    // As in the dropdown, the width must be read after the bar has been turned, and the height
    // then follows the right edge.
    verticalRect->set_sizeDelta(Vector2(verticalRect->get_sizeDelta().x, 0.0f));

    RectTransform* viewportRect = FactoryRectOf(viewport);
    viewportRect->set_anchorMin(Vector2(0.0f, 0.0f));
    viewportRect->set_anchorMax(Vector2(1.0f, 1.0f));
    // The viewport starts as large as the view, 200 by 200, without the strip that the dropdown's
    // viewport leaves for its bar.
    viewportRect->set_sizeDelta(Vector2(0.0f, 0.0f));
    viewportRect->set_pivot(Vector2(0.0f, 1.0f));

    RectTransform* contentRect = FactoryRectOf(content);
    contentRect->set_anchorMin(Vector2(0.0f, 1.0f));
    contentRect->set_anchorMax(Vector2(1.0f, 1.0f));
    // At 300 units high in a 200-unit viewport, the content can scroll 100 units vertically. Its
    // width equals the viewport's, so horizontal scrolling needs wider content.
    contentRect->set_sizeDelta(Vector2(0.0f, 300.0f));
    contentRect->set_pivot(Vector2(0.0f, 1.0f));

    // The panel colour has an alpha of 0.392, so what lies behind the view shows through.
    AddImage(root, resources.background, true, PanelColor());
    ScrollRect* scrollRect = root->AddComponent<ScrollRect>();
    scrollRect->set_content(contentRect);
    scrollRect->set_viewport(viewportRect);
    // The bars were reparented as game objects, so their components are fetched here to link them
    // to the scroll rect.
    scrollRect->set_horizontalScrollbar(horizontalObject->GetComponent<Scrollbar>());
    scrollRect->set_verticalScrollbar(verticalObject->GetComponent<Scrollbar>());
    scrollRect->set_horizontalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    scrollRect->set_horizontalScrollbarSpacing(-3.0f);
    scrollRect->set_verticalScrollbarSpacing(-3.0f);

    // The same arrangement as in the dropdown: the image added next gives the clipping shape and
    // stays undrawn.
    viewport->AddComponent<Mask>()->set_showGraphic(false);
    AddImage(viewport, resources.mask, true, SelectableColor());
    return root;
}

AOT_DEFINE_CLASS(DefaultControls::Resources, "TalvoEngine.UI", "Resources")
{
    // Registers Resources as a type nested in DefaultControls, matching its place in the C++
    // class.
    d.DeclaringClass<DefaultControls>();
    AOT_FIELD(standard);
    AOT_FIELD(background);
    AOT_FIELD(inputField);
    AOT_FIELD(knob);
    AOT_FIELD(checkmark);
    AOT_FIELD(dropdownArrow);
    AOT_FIELD(mask);
}

AOT_DEFINE_CLASS(DefaultControls, "TalvoEngine.UI", "DefaultControls")
{
    // Sealed and abstract together mark a static class in .NET metadata: it can be neither derived
    // from nor instantiated. Only the control factories are registered below; helpers such as
    // CreateRoot and SetParentAndAlign are not.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(CreatePanel);
    AOT_METHOD(CreateButton);
    AOT_METHOD(CreateText);
    AOT_METHOD(CreateImage);
    AOT_METHOD(CreateRawImage);
    AOT_METHOD(CreateSlider);
    AOT_METHOD(CreateScrollbar);
    AOT_METHOD(CreateToggle);
    AOT_METHOD(CreateInputField);
    AOT_METHOD(CreateDropdown);
    AOT_METHOD(CreateScrollView);
}
} // namespace TalvoEngine::UI
