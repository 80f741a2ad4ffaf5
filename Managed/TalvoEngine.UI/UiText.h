/*
 * Declares a text component split into a plain settings record, the component itself and a static
 * font tracker. Text owns a UiFontSettings and reaches it through Settings(); its own setters add
 * the dirty marking that the record lacks. Enabling a Text enters it in the tracker under its font
 * and disabling takes it out, so the tracker can pass a font's texture rebuild on to the texts
 * using it.
 */
#pragma once

// Text on the canvas: the font settings record, the component that turns generated glyph
// quads into its mesh (scaled from generator pixels to UI units and snapped to whole
// pixels on pixel-perfect canvases), and the tracker that rebuilds texts when a dynamic
// font's glyph texture is rebuilt.

#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine.UI/UiMasking.h"
#include "Managed/TalvoEngine/SerializationCallbackReceiver.h"
#include "Managed/TalvoEngine/TextGenerator.h"

namespace TalvoEngine::UI
{
// Pure data: the setters neither clamp nor notify anyone. A change made directly on a record in
// use shows only once the owning Text is marked dirty by other means, so go through the Text
// setters.
class UiFontSettings final : public System::Object, public ISerializationCallbackReceiver
{
    AOT_CLASS(UiFontSettings, System::Object)
    UiFontSettings() {}

    static UiFontSettings* CreateDefault();

    Font* get_font() { return m_Font; }
    void set_font(Font* value) { m_Font = value; }
    int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    FontStyle get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(FontStyle value) { m_FontStyle = value; }
    bool get_autoSize() { return m_AutoSize; }
    void set_autoSize(bool value) { m_AutoSize = value; }
    int32_t get_autoSizeMin() { return m_AutoSizeMin; }
    void set_autoSizeMin(int32_t value) { m_AutoSizeMin = value; }
    int32_t get_autoSizeMax() { return m_AutoSizeMax; }
    void set_autoSizeMax(int32_t value) { m_AutoSizeMax = value; }
    TextAnchor get_alignment() { return m_Alignment; }
    void set_alignment(TextAnchor value) { m_Alignment = value; }
    bool get_alignToGlyphBounds() { return m_AlignToGlyphBounds; }
    void set_alignToGlyphBounds(bool value) { m_AlignToGlyphBounds = value; }
    bool get_richText() { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    int32_t get_wrapMode() { return m_WrapMode; }
    void set_wrapMode(int32_t value) { m_WrapMode = value; }
    int32_t get_clipMode() { return m_ClipMode; }
    void set_clipMode(int32_t value) { m_ClipMode = value; }
    float get_lineHeightScale() { return m_LineHeightScale; }
    void set_lineHeightScale(float value) { m_LineHeightScale = value; }

    void OnBeforeSerialize() override {}
    // Sizes in 0..300, the limits around the size.
    void OnAfterDeserialize() override;

    // May be null. Text then keeps its previous mesh and is not tracked.
    Font* m_Font;
    int32_t m_FontSize;
    FontStyle m_FontStyle;
    bool m_AutoSize;
    // This and the upper limit reach the generator only for dynamic fonts; for others both are
    // sent as 0.
    int32_t m_AutoSizeMin;
    int32_t m_AutoSizeMax;
    TextAnchor m_Alignment;
    bool m_AlignToGlyphBounds;
    bool m_RichText;
    // Handed to the generator unchanged as its horizontal overflow; m_ClipMode likewise as the
    // vertical one.
    int32_t m_WrapMode;
    int32_t m_ClipMode;
    float m_LineHeightScale;
};

class Text;

// Two rules hold between calls: no font is kept with an empty list, and the font event is
// subscribed exactly while the table has entries. Track and Untrack keep both, so change the table
// only through them.
class UiFontUpdateTracker final : public System::Object
{
    AOT_CLASS(UiFontUpdateTracker, System::Object)
    using TextList = System::Collections::Generic::List<Text*>;

    static void Track(Text* text);
    static void Untrack(Text* text);
    static void OnFontTextureRebuilt(Font* font);
    static System::Collections::Generic::Dictionary<Font*, TextList*>* get_tracked();

    static System::Collections::Generic::Dictionary<Font*, TextList*>* s_Tracked;
    // Made at the first subscription and kept afterwards, so adding and removing use the same
    // delegate.
    static Font::TextureRebuiltHandler* s_Handler;
};

// Serves the layout system and the drawing side at once. Preferred sizes and mesh come from the
// same settings but from separate generators, so being measured between two draws leaves the drawn
// vertices alone.
class Text : public UiMaskableGraphic, public ILayoutSizeSource
{
    AOT_CLASS(Text, UiMaskableGraphic)
    using UiGraphic::OnPopulateMesh;
    Text();

    void OnEnable() override;
    void OnDisable() override;
    Texture* get_drawTexture() override;
    void ApplyGeometry() override;
    void OnPopulateMesh(VertexHelper* vh) override;
    virtual System::String* get_text() { return m_Text; }
    virtual void set_text(System::String* value);

    // Nothing is prepared in advance: the preferred sizes are worked out afresh each time they are
    // asked for.
    void ComputeWidthInputs() override {}
    void ComputeHeightInputs() override {}
    float get_widthMinimum() override { return 0.0f; }
    float get_widthPreferred() override;
    float get_widthFlexible() override { return -1.0f; }
    float get_heightMinimum() override { return 0.0f; }
    float get_heightPreferred() override;
    float get_heightFlexible() override { return -1.0f; }
    int32_t get_sizePriority() override { return 0; }

    UiFontSettings* get_fontSettings() { return m_FontSettings; }
    // The record; a component made without its constructor has none (the null-reference error).
    UiFontSettings* Settings() { return aot::Checked(m_FontSettings); }
    // Goes through Settings(), as the other getters do, so a missing record raises the
    // null-reference error instead of yielding a default.
    Font* get_font() { return Settings()->m_Font; }
    void set_font(Font* value);
    bool get_richText() { return Settings()->m_RichText; }
    void set_richText(bool value);
    bool get_autoSize() { return Settings()->m_AutoSize; }
    void set_autoSize(bool value);
    int32_t get_autoSizeMin() { return Settings()->m_AutoSizeMin; }
    void set_autoSizeMin(int32_t value);
    int32_t get_autoSizeMax() { return Settings()->m_AutoSizeMax; }
    void set_autoSizeMax(int32_t value);
    TextAnchor get_alignment() { return Settings()->m_Alignment; }
    void set_alignment(TextAnchor value);
    bool get_alignToGlyphBounds() { return Settings()->m_AlignToGlyphBounds; }
    void set_alignToGlyphBounds(bool value);
    int32_t get_fontSize() { return Settings()->m_FontSize; }
    void set_fontSize(int32_t value);
    int32_t get_wrapMode() { return Settings()->m_WrapMode; }
    void set_wrapMode(int32_t value);
    int32_t get_clipMode() { return Settings()->m_ClipMode; }
    void set_clipMode(int32_t value);
    float get_lineHeightScale() { return Settings()->m_LineHeightScale; }
    void set_lineHeightScale(float value);
    FontStyle get_fontStyle() { return Settings()->m_FontStyle; }
    void set_fontStyle(FontStyle value);

    TextGenerator* get_renderGenerator();
    TextGenerator* get_layoutGenerator();
    float get_pixelsPerUnit();
    TextGenerationSettings BuildGenerationSettings(Vector2 extents);
    static Vector2 AnchorPivot(TextAnchor anchor);
    void OnFontTextureRebuilt();

    UiFontSettings* m_FontSettings;
    System::String* m_Text;
    // Null until first asked for, so use the getter. OnPopulateMesh reads the field directly only
    // after its own call to the getter.
    TextGenerator* renderGenerator;
    TextGenerator* layoutGenerator;
    // True only while OnPopulateMesh is filling the mesh; OnFontTextureRebuilt ignores
    // notifications meanwhile.
    bool suppressRebuildCallback;
    aot::Array<UIVertex>* quadScratch;

private:
    bool HasLiveDynamicFont();
    // Stores and marks the vertices, then the layout, dirty on a change.
    template <typename T>
    void AssignVerticesAndLayout(T& field, T value)
    {
        // The field is a reference into the settings record, so the comparison sees the stored
        // value. Floats are compared exactly, so the smallest difference triggers a rebuild.
        if (field == value)
            return;
        field = value;
        MarkVerticesDirty();
        MarkLayoutDirty();
    }
};
} // namespace TalvoEngine::UI
