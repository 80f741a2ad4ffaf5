/*
 * Turns strings and font settings into glyph quads and preferred sizes, and refreshes texts when a
 * font's texture is rebuilt. The Text setters write into the UiFontSettings record and mark the
 * component dirty; a later rebuild reaches OnPopulateMesh, which fills the render generator
 * through BuildGenerationSettings and copies its vertices out. Measuring goes through a second
 * generator, so it does not overwrite the vertices meant for drawing. UiFontUpdateTracker files
 * texts under their current font, so a text must be untracked before its font changes and tracked
 * again afterwards.
 */
#include "Managed/TalvoEngine.UI/UiText.h"

namespace TalvoEngine::UI
{
System::Collections::Generic::Dictionary<Font*, UiFontUpdateTracker::TextList*>* UiFontUpdateTracker::s_Tracked = nullptr;
Font::TextureRebuiltHandler* UiFontUpdateTracker::s_Handler = nullptr;

// ---- UiFontSettings ------------------------------------------------------------------------

UiFontSettings* UiFontSettings::CreateDefault()
{
    auto* settings = aot::New<UiFontSettings>();
    settings->m_FontSize = 14;
    settings->m_FontStyle = FontStyle::Normal;
    settings->m_AutoSize = false;
    // The defaults already satisfy the rule of OnAfterDeserialize: 10 <= 14 <= 40. The font is
    // left for the caller to assign.
    settings->m_AutoSizeMin = 10;
    settings->m_AutoSizeMax = 40;
    settings->m_Alignment = TextAnchor::UpperLeft;
    settings->m_AlignToGlyphBounds = false;
    settings->m_RichText = true;
    settings->m_WrapMode = 0;
    settings->m_ClipMode = 0;
    settings->m_LineHeightScale = 1.0f;
    return settings;
}

void UiFontSettings::OnAfterDeserialize()
{
    // The size is clamped first because both limits are then clamped against it. Loaded values of
    // size 400, minimum 350 and maximum 100 all end up as 300.
    m_FontSize = Mathf::Clamp(m_FontSize, 0, 300);
    m_AutoSizeMin = Mathf::Clamp(m_AutoSizeMin, 0, m_FontSize);
    m_AutoSizeMax = Mathf::Clamp(m_AutoSizeMax, m_FontSize, 300);
}

// ---- UiFontUpdateTracker -------------------------------------------------------------------

System::Collections::Generic::Dictionary<Font*, UiFontUpdateTracker::TextList*>* UiFontUpdateTracker::get_tracked()
{
    if (s_Tracked == nullptr)
        s_Tracked = aot::New<System::Collections::Generic::Dictionary<Font*, TextList*>>();
    return s_Tracked;
}

// Files the text under its current font. A text without a live font is not tracked, and tracking
// the same text twice leaves a single entry.
void UiFontUpdateTracker::Track(Text* text)
{
    Font* font = aot::Checked(text)->get_font();
    if (!Alive(font))
        return;
    auto* tracked = get_tracked();
    TextList* list = nullptr;
    if (!tracked->TryGetValue(font, list))
    {
        // The font event is shared by all fonts, so it is subscribed once, when the first font
        // comes in. The count has to be read before the new list is added.
        if (tracked->get_Count() == 0)
        {
            // The delegate is kept so that Untrack can hand the very same one to
            // remove_textureRebuilt.
            if (s_Handler == nullptr)
                s_Handler = aot::BindStaticDelegate<Font::TextureRebuiltHandler, &UiFontUpdateTracker::OnFontTextureRebuilt>();
            Font::add_textureRebuilt(s_Handler);
        }
        list = aot::New<TextList>();
        tracked->Add(font, list);
    }
    if (!list->Contains(text))
        list->Add(text);
}

// Finds the list through the font the text has now, so it must run while the old font is still in
// the settings.
void UiFontUpdateTracker::Untrack(Text* text)
{
    Font* font = aot::Checked(text)->get_font();
    if (!Alive(font))
        return;
    auto* tracked = get_tracked();
    TextList* list = nullptr;
    if (!tracked->TryGetValue(font, list))
        return;
    list->Remove(text);
    if (list->get_Count() > 0)
        return;
    // Empty lists are dropped so that a count of zero means no text is tracked at all; that is the
    // moment to give up the event subscription.
    tracked->Remove(font);
    if (tracked->get_Count() == 0)
        Font::remove_textureRebuilt(s_Handler);
}

void UiFontUpdateTracker::OnFontTextureRebuilt(Font* font)
{
    TextList* list = nullptr;
    if (!get_tracked()->TryGetValue(font, list))
        return;
    // A text that leaves the list while it is told must not make the next one miss the
    // notification: walk a copy.
    auto* copy = UiListPool<Component*>::Get();
    for (int32_t i = 0; i < list->get_Count(); ++i)
        copy->Add(list->get_Item(i));
    // A text untracked by an earlier one in this loop is still told, as it remains in the copy.
    // The pooled list holds Component pointers, but only Text pointers were put in, which makes
    // the cast valid.
    for (int32_t i = 0; i < copy->get_Count(); ++i)
        static_cast<Text*>(copy->get_Item(i))->OnFontTextureRebuilt();
    UiListPool<Component*>::Release(copy);
}

// ---- Text ----------------------------------------------------------------------------------

Text::Text()
{
    m_FontSettings = UiFontSettings::CreateDefault();
    m_Text = System::String::Empty();
    // Room for one quad, reused for each quad OnPopulateMesh emits.
    quadScratch = aot::Array<UIVertex>::New(4);
    useLegacyMeshPath = false;
}

// False for a missing or destroyed font as well as for one with fixed glyph sizes;
// BuildGenerationSettings then passes zero sizes.
bool Text::HasLiveDynamicFont()
{
    Font* font = get_font();
    return Alive(font) && font->get_dynamic();
}

TextGenerator* Text::get_renderGenerator()
{
    if (renderGenerator == nullptr)
    {
        // The text length at first use only sets the initial capacity. The same generator is kept
        // when the text changes later.
        int32_t length = m_Text != nullptr ? m_Text->Length() : 0;
        renderGenerator = length > 0 ? aot::New<TextGenerator>(length) : aot::New<TextGenerator>();
    }
    return renderGenerator;
}

TextGenerator* Text::get_layoutGenerator()
{
    if (layoutGenerator == nullptr)
        layoutGenerator = aot::New<TextGenerator>();
    return layoutGenerator;
}

// Looks in three places in turn: the texture of the font's own material, which holds the glyphs,
// then the assigned material's, then whatever the base class supplies.
Texture* Text::get_drawTexture()
{
    Font* font = get_font();
    if (Alive(font))
    {
        Material* material = font->get_material();
        if (Alive(material) && Alive(material->get_mainTexture()))
            return material->get_mainTexture();
    }
    if (assignedMaterial != nullptr)
        return assignedMaterial->get_mainTexture();
    return UiMaskableGraphic::get_drawTexture();
}

void Text::set_text(System::String* value)
{
    // Null and empty count as the same value: going from one to the other changes nothing, and a
    // null is stored as the empty string.
    if (value == nullptr || value->Length() == 0)
    {
        if (m_Text == nullptr || m_Text->Length() == 0)
            return;
        m_Text = System::String::Empty();
        MarkVerticesDirty();
        return;
    }
    // Compares contents, not pointers, so assigning an equal string costs no rebuild.
    if (m_Text != nullptr && m_Text->EqualsString(value))
        return;
    m_Text = value;
    MarkVerticesDirty();
    MarkLayoutDirty();
}

void Text::set_font(Font* value)
{
    if (Same(get_font(), value))
        return;
    // The order matters. Untrack looks the text up under the font in the settings, so storing the
    // new font first would leave the text in the old font's list.
    UiFontUpdateTracker::Untrack(this);
    Settings()->m_Font = value;
    UiFontUpdateTracker::Track(this);
    MarkAllDirty();
}

void Text::set_richText(bool value)
{
    AssignVerticesAndLayout(Settings()->m_RichText, value);
}
void Text::set_autoSize(bool value)
{
    AssignVerticesAndLayout(Settings()->m_AutoSize, value);
}
// No range is enforced here or in the other size setters; the clamping in OnAfterDeserialize
// applies to loaded data only.
void Text::set_autoSizeMin(int32_t value)
{
    AssignVerticesAndLayout(Settings()->m_AutoSizeMin, value);
}
void Text::set_autoSizeMax(int32_t value)
{
    AssignVerticesAndLayout(Settings()->m_AutoSizeMax, value);
}
void Text::set_alignment(TextAnchor value)
{
    AssignVerticesAndLayout(Settings()->m_Alignment, value);
}
void Text::set_alignToGlyphBounds(bool value)
{
    if (Settings()->m_AlignToGlyphBounds == value)
        return;
    Settings()->m_AlignToGlyphBounds = value;
    // Only the vertices are marked, so unlike the other setters this one does not ask for a new
    // layout.
    MarkVerticesDirty();
}
void Text::set_fontSize(int32_t value)
{
    AssignVerticesAndLayout(Settings()->m_FontSize, value);
}
void Text::set_wrapMode(int32_t value)
{
    AssignVerticesAndLayout(Settings()->m_WrapMode, value);
}
void Text::set_clipMode(int32_t value)
{
    AssignVerticesAndLayout(Settings()->m_ClipMode, value);
}
void Text::set_lineHeightScale(float value)
{
    AssignVerticesAndLayout(Settings()->m_LineHeightScale, value);
}
void Text::set_fontStyle(FontStyle value)
{
    AssignVerticesAndLayout(Settings()->m_FontStyle, value);
}

// Gives the generator pixels per UI unit, by which sizes and positions are later divided. Without
// a live canvas it is 1; with a dynamic font, or none, it is the canvas scale factor.
float Text::get_pixelsPerUnit()
{
    Canvas* canvas = get_owningCanvas();
    if (!Alive(canvas))
        return 1.0f;
    Font* font = get_font();
    if (!Alive(font) || font->get_dynamic())
        return canvas->get_scaleFactor();
    int32_t requested = Settings()->m_FontSize;
    int32_t own = font->get_fontSize();
    // Guards the division below: a size of 0 on either side falls back to a ratio of 1.
    if (requested < 1 || own < 1)
        return 1.0f;
    // A fixed-size font is scaled from its own size to the requested one: a font of size 32 shown
    // at 16 gives 2, so its quads are halved when drawn.
    return static_cast<float>(own) / static_cast<float>(requested);
}

// Reads the anchor as a cell in a 3 by 3 grid, left to right and top to bottom, and returns its
// position with y pointing up. Value 5 is column 2, row 1, giving (1.0, 0.5); value 0 gives (0,
// 1). Values outside 0..8 give (0, 0).
Vector2 Text::AnchorPivot(TextAnchor anchor)
{
    int32_t value = static_cast<int32_t>(anchor);
    if (value < 0 || value > 8)
        return Vector2(0.0f, 0.0f);
    return Vector2(static_cast<float>(value % 3) * 0.5f, 1.0f - static_cast<float>(value / 3) * 0.5f);
}

// Shared by drawing and measuring, which differ only in the extents: the rectangle's size for the
// mesh, zero for the preferred width, and the width with zero height for the preferred height.
TextGenerationSettings Text::BuildGenerationSettings(Vector2 extents)
{
    UiFontSettings* fs = Settings();
    bool dynamic = HasLiveDynamicFont();
    TextGenerationSettings s{};
    s.font = fs->m_Font;
    s.color = color;
    // Fonts that are not dynamic get size 0 here and for both limits below; their requested size
    // acts through get_pixelsPerUnit instead.
    s.fontSize = dynamic ? fs->m_FontSize : 0;
    s.lineSpacing = fs->m_LineHeightScale;
    s.richText = fs->m_RichText;
    s.scaleFactor = get_pixelsPerUnit();
    s.fontStyle = fs->m_FontStyle;
    s.textAnchor = fs->m_Alignment;
    s.alignByGeometry = fs->m_AlignToGlyphBounds;
    s.resizeTextForBestFit = fs->m_AutoSize;
    s.resizeTextMinSize = dynamic ? fs->m_AutoSizeMin : 0;
    s.resizeTextMaxSize = dynamic ? fs->m_AutoSizeMax : 0;
    s.updateBounds = false;
    s.verticalOverflow = fs->m_ClipMode;
    s.horizontalOverflow = fs->m_WrapMode;
    s.generationExtents = extents;
    s.pivot = aot::Checked(get_rectTransform())->get_pivot();
    s.generateOutOfBounds = false;
    return s;
}

void Text::OnEnable()
{
    UiMaskableGraphic::OnEnable();
    // While disabled the text was off the tracker and may have missed a texture rebuild, so the
    // cached generation result is discarded.
    get_renderGenerator()->Invalidate();
    UiFontUpdateTracker::Track(this);
}

void Text::OnDisable()
{
    UiFontUpdateTracker::Untrack(this);
    UiMaskableGraphic::OnDisable();
}

void Text::ApplyGeometry()
{
    // Without a font the previous mesh stays.
    if (Alive(get_font()))
        UiMaskableGraphic::ApplyGeometry();
}

void Text::OnPopulateMesh(VertexHelper* vh)
{
    if (!Alive(get_font()))
        return;
    // Populate can make the font rebuild its texture, which calls back into OnFontTextureRebuilt
    // of this very text. Without the flag that would invalidate the generator in use and, during a
    // pass, start another ApplyGeometry from inside this one.
    suppressRebuildCallback = true;
    RectTransform* own = aot::Checked(get_rectTransform());
    TextGenerationSettings settings = BuildGenerationSettings(own->get_rect().get_size());
    get_renderGenerator()->Populate(get_text(), settings);

    Rect rect = own->get_rect();
    Vector2 pivot = AnchorPivot(Settings()->m_Alignment);
    // The point of the rectangle the text is anchored to: with x running from -50 to 50 and a
    // right-hand anchor, its x is 50.
    Vector2 refPoint(Mathf::Lerp(rect.get_xMin(), rect.get_xMax(), pivot.x), Mathf::Lerp(rect.get_yMin(), rect.get_yMax(), pivot.y));
    // One offset for the whole text, taken at the anchor point, so the distances between glyphs
    // stay as generated. If 10.3 is adjusted to 10, all vertices move by -0.3.
    Vector2 roundingOffset = PixelAdjustPoint(refPoint) - refPoint;
    bool offset = Vector2::op_Inequality(roundingOffset, Vector2::get_zero());

    auto* verts = renderGenerator->get_verts();
    // With 2 pixels per unit this is 0.5, so a generator position of 100 lands at 50 units.
    float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    // The generator's last four vertices are never drawn.
    int32_t count = verts->get_Count() - 4;
    // Cleared before the loop, so a generator result of four vertices or fewer leaves an empty
    // mesh rather than the earlier one.
    aot::Checked(vh)->ClearStreams();
    UIVertex* quad = quadScratch->Items();
    for (int32_t i = 0; i < count; ++i)
    {
        // Cycles through 0..3. The scratch quad is handed over at each fourth vertex and then
        // overwritten: i = 7 completes the second quad.
        int32_t j = i & 3;
        quad[j] = verts->get_Item(i);
        quad[j].position = Vector3::op_Multiply(quad[j].position, unitsPerPixel);
        if (offset)
        {
            // Added after the scaling, because the offset is already in UI units.
            quad[j].position.x += roundingOffset.x;
            quad[j].position.y += roundingOffset.y;
        }
        if (j == 3)
            vh->AddQuad(quadScratch);
    }
    suppressRebuildCallback = false;
}

void Text::OnFontTextureRebuilt()
{
    if (IsGone())
    {
        // Removing itself here is possible because the tracker walks a copy of its list.
        UiFontUpdateTracker::Untrack(this);
        return;
    }
    if (suppressRebuildCallback)
        return;
    // Done even when the text is not live, since glyph positions in the old texture no longer
    // hold.
    get_renderGenerator()->Invalidate();
    if (!IsLive())
        return;
    // During the graphic pass the registry refuses new graphic rebuilds, so the mesh is rebuilt on
    // the spot in either pass; outside them it is queued as usual.
    if (UiRebuildRegistry::IsRebuildingGraphics() || UiRebuildRegistry::IsRebuildingLayout())
        ApplyGeometry();
    else
        MarkAllDirty();
}

float Text::get_widthPreferred()
{
    // Zero extents, so the rectangle's present size does not influence the width asked for. The
    // result is in pixels and is divided back: 60 at a scale of 2 gives 30 units.
    TextGenerationSettings settings = BuildGenerationSettings(Vector2::get_zero());
    return get_layoutGenerator()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

float Text::get_heightPreferred()
{
    // The height depends on where lines wrap, so it is measured against the current width; that
    // width must be set before this is asked.
    float width = aot::Checked(get_rectTransform())->get_rect().get_width();
    TextGenerationSettings settings = BuildGenerationSettings(Vector2(width, 0.0f));
    return get_layoutGenerator()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}

// ---- metadata ------------------------------------------------------------------------------

AOT_DEFINE_CLASS(UiFontSettings, "TalvoEngine.UI", "UiFontSettings")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Flags(aot::kTypeAttrSerializable);
    d.Interface<ISerializationCallbackReceiver>();
    // The attribute lets data saved under the earlier field name still load. Those strings must
    // stay as they are, or values in existing assets would be lost.
    AOT_FIELD(m_Font).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"font">);
    AOT_FIELD(m_FontSize).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"fontSize">);
    AOT_FIELD(m_FontStyle).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"fontStyle">);
    AOT_FIELD(m_AutoSize).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_BestFit">);
    AOT_FIELD(m_AutoSizeMin).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_MinSize">);
    AOT_FIELD(m_AutoSizeMax).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_MaxSize">);
    AOT_FIELD(m_Alignment).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"alignment">);
    AOT_FIELD(m_AlignToGlyphBounds).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_AlignmentFlag">);
    AOT_FIELD(m_RichText).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"richText">);
    AOT_FIELD(m_WrapMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_HorizontalOverflow">);
    AOT_FIELD(m_ClipMode).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_VerticalOverflow">);
    AOT_FIELD(m_LineHeightScale).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"m_LineSpacing">);
    AOT_METHOD(CreateDefault);
    AOT_METHOD(OnBeforeSerialize).Virtual();
    AOT_METHOD(OnAfterDeserialize).Virtual();
}

AOT_DEFINE_CLASS(UiFontUpdateTracker, "TalvoEngine.UI", "UiFontUpdateTracker")
{
    // Abstract and sealed together is how .NET metadata expresses a static class.
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_Tracked).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_STATIC_FIELD(s_Handler).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(Track);
    AOT_METHOD(Untrack);
    AOT_METHOD(OnFontTextureRebuilt);
}

AOT_DEFINE_CLASS(Text, "TalvoEngine.UI", "Text")
{
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Text">);
    d.Interface<ILayoutSizeSource>();
    AOT_FIELD(m_FontSettings).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Text).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // This and the next three fields are runtime state kept out of saved data; both generators are
    // made again on demand by their getters.
    AOT_FIELD(renderGenerator).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(layoutGenerator).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(suppressRebuildCallback).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(quadScratch).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(get_drawTexture).Virtual();
    AOT_METHOD(ApplyGeometry).Virtual();
    // The signature is spelled out because the header also brings in the base class's overloads of
    // this name.
    AOT_METHOD_SIG(OnPopulateMesh, void (Self::*)(VertexHelper*)).Virtual();
    AOT_METHOD(get_text).Virtual();
    AOT_METHOD(set_text).Virtual();
    AOT_METHOD(ComputeWidthInputs).Virtual();
    AOT_METHOD(ComputeHeightInputs).Virtual();
    AOT_METHOD(get_widthMinimum).Virtual();
    AOT_METHOD(get_widthPreferred).Virtual();
    AOT_METHOD(get_widthFlexible).Virtual();
    AOT_METHOD(get_heightMinimum).Virtual();
    AOT_METHOD(get_heightPreferred).Virtual();
    AOT_METHOD(get_heightFlexible).Virtual();
    AOT_METHOD(get_sizePriority).Virtual();
    AOT_METHOD(get_font);
    AOT_METHOD(set_font);
    AOT_METHOD(get_richText);
    AOT_METHOD(set_richText);
    AOT_METHOD(get_autoSize);
    AOT_METHOD(set_autoSize);
    AOT_METHOD(get_autoSizeMin);
    AOT_METHOD(set_autoSizeMin);
    AOT_METHOD(get_autoSizeMax);
    AOT_METHOD(set_autoSizeMax);
    AOT_METHOD(get_alignment);
    AOT_METHOD(set_alignment);
    AOT_METHOD(get_alignToGlyphBounds);
    AOT_METHOD(set_alignToGlyphBounds);
    AOT_METHOD(get_fontSize);
    AOT_METHOD(set_fontSize);
    AOT_METHOD(get_wrapMode);
    AOT_METHOD(set_wrapMode);
    AOT_METHOD(get_clipMode);
    AOT_METHOD(set_clipMode);
    AOT_METHOD(get_lineHeightScale);
    AOT_METHOD(set_lineHeightScale);
    AOT_METHOD(get_fontStyle);
    AOT_METHOD(set_fontStyle);
    AOT_METHOD(get_renderGenerator);
    AOT_METHOD(get_layoutGenerator);
    AOT_METHOD(get_pixelsPerUnit);
    AOT_METHOD(BuildGenerationSettings);
    AOT_METHOD(AnchorPivot);
    AOT_METHOD(OnFontTextureRebuilt);
}
} // namespace TalvoEngine::UI
