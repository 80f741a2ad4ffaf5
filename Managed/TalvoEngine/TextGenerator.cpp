/*
 * Lays out text through native calls and keeps the results for managed callers. Populate compares
 * the string and settings with the last ones and goes to PopulateAlways when they differ; that
 * stores the new input, marks the cached lists stale and calls the engine with settings adjusted
 * to the font. The vertex, character and line getters then fetch their list on the first read and
 * reuse it until the next generation. Measuring width or height goes through Populate as well, so
 * it replaces the current generation. Font forwards its queries and raises texture rebuild
 * callbacks. Tables at the end describe the types to the runtime.
 */
#include "Managed/TalvoEngine/TextGenerator.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Mathf.h"

namespace TalvoEngine
{
using System::Collections::Generic::List;

Color32 UIVertex::defaultColor = Color32(255, 255, 255, 255);
Vector4 UIVertex::defaultTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
// Repeats the color and tangent values instead of reading the two statics above, so changing those
// at run time leaves this vertex as it is.
UIVertex UIVertex::simpleVert = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Color32(255, 255, 255, 255),
                                 Vector2(0.0f, 0.0f),       Vector2(0.0f, 0.0f),        Vector4(1.0f, 0.0f, 0.0f, -1.0f)};

// Shared by all fonts; null while no handler is added.
Font::TextureRebuiltHandler* Font::textureRebuilt = nullptr;

// ---- Font ----------------------------------------------------------------------------------

Material* Font::get_material()
{
    return AOT_ICALL(Material * (*)(Font*), "TalvoEngine.Font::get_material()")(this);
}

// The native side returns icall::Bool, not a C++ bool, so the result has to pass through
// FromNative.
bool Font::HasCharacter(char16_t c)
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(Font*, char16_t), "TalvoEngine.Font::HasCharacter(System.Char)")(this, c));
}

bool Font::get_dynamic()
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(Font*), "TalvoEngine.Font::get_dynamic()")(this));
}

int32_t Font::get_fontSize()
{
    return AOT_ICALL(int32_t(*)(Font*), "TalvoEngine.Font::get_fontSize()")(this);
}

void Font::add_textureRebuilt(TextureRebuiltHandler* handler)
{
    // Combine returns a new delegate and leaves its arguments alone, so the result must be stored
    // back. It is typed as the base Delegate, hence the cast.
    textureRebuilt = aot::CastClass<TextureRebuiltHandler*>(System::Delegate::Combine(textureRebuilt, handler));
}

void Font::remove_textureRebuilt(TextureRebuiltHandler* handler)
{
    // Removing the last remaining handler gives null, which is why the invoker tests for it.
    textureRebuilt = aot::CastClass<TextureRebuiltHandler*>(System::Delegate::Remove(textureRebuilt, handler));
}

// Handlers shared by all fonts run first and receive the font; the font's own callback follows and
// takes no argument.
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (textureRebuilt != nullptr)
        textureRebuilt->Invoke(font);
    if (aot::Checked(font)->m_TextureRebuildCallback != nullptr)
        font->m_TextureRebuildCallback->Invoke();
}

// ---- TextGenerationSettings ----------------------------------------------------------------

bool TextGenerationSettings::CompareColors(Color left, Color right)
{
    return Mathf::Approximately(left.r, right.r) && Mathf::Approximately(left.g, right.g) &&
           Mathf::Approximately(left.b, right.b) && Mathf::Approximately(left.a, right.a);
}

bool TextGenerationSettings::CompareVector2(Vector2 left, Vector2 right)
{
    return Mathf::Approximately(left.x, right.x) && Mathf::Approximately(left.y, right.y);
}

// Floats are compared with Approximately and the rest exactly. The font goes through the engine's
// own object equality instead of a pointer comparison. Populate relies on this to decide whether
// the last layout can be reused.
bool TextGenerationSettings::Equals(TextGenerationSettings other)
{
    return CompareColors(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(scaleFactor, other.scaleFactor) && resizeTextMinSize == other.resizeTextMinSize &&
           resizeTextMaxSize == other.resizeTextMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
           fontStyle == other.fontStyle && textAnchor == other.textAnchor && richText == other.richText &&
           alignByGeometry == other.alignByGeometry && resizeTextForBestFit == other.resizeTextForBestFit &&
           updateBounds == other.updateBounds && horizontalOverflow == other.horizontalOverflow &&
           verticalOverflow == other.verticalOverflow && CompareVector2(generationExtents, other.generationExtents) &&
           CompareVector2(pivot, other.pivot) && TalvoEngine::Object::op_Equality(font, other.font);
}

// ---- TextGenerator -------------------------------------------------------------------------

TextGenerator::TextGenerator(int32_t initialCapacity)
{
    // Four vertices per character plus one more quad, matching the cursor quad that
    // get_characterCountVisible subtracts. A capacity of 50 reserves 204 vertices and 51
    // characters. These are starting sizes, not limits.
    m_Verts = aot::New<List<UIVertex>>((initialCapacity + 1) * 4);
    m_Characters = aot::New<List<UICharInfo>>(initialCapacity + 1);
    m_Lines = aot::New<List<UILineInfo>>(20);
    Init();
}

void TextGenerator::Init()
{
    AOT_ICALL(void (*)(TextGenerator*), "TalvoEngine.TextGenerator::Init()")(this);
}

void TextGenerator::Dispose_cpp()
{
    AOT_ICALL(void (*)(TextGenerator*), "TalvoEngine.TextGenerator::Dispose_cpp()")(this);
}

// Keeps no flag of its own, so each call reaches the native release.
void TextGenerator::Dispose()
{
    Dispose_cpp();
}

// Hands Dispose to the helper, so a generator nobody disposed still gives up its native side when
// it is finalized.
void TextGenerator::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { Dispose(); });
}

// Fills the caller's list straight from the engine and leaves the cache flags alone. The list goes
// as a plain System.Object because the native signature declares it that way.
void TextGenerator::GetVertices(List<UIVertex>* vertices)
{
    AOT_ICALL(void (*)(TextGenerator*, System::Object*), "TalvoEngine.TextGenerator::GetVerticesInternal(System.Object)")(this, vertices);
}

void TextGenerator::GetCharacters(List<UICharInfo>* characters)
{
    AOT_ICALL(void (*)(TextGenerator*, System::Object*), "TalvoEngine.TextGenerator::GetCharactersInternal(System.Object)")
    (this, characters);
}

void TextGenerator::GetLines(List<UILineInfo>* lines)
{
    AOT_ICALL(void (*)(TextGenerator*, System::Object*), "TalvoEngine.TextGenerator::GetLinesInternal(System.Object)")(this, lines);
}

// Returns the generator's own list, not a copy. The same object is filled again after the next
// generation, so a caller who needs the old vertices must copy them, and one who edits the list
// edits the cache.
List<UIVertex>* TextGenerator::get_verts()
{
    if (!m_CachedVerts)
    {
        GetVertices(m_Verts);
        // Set after the fetch, so an exception in it leaves the list marked stale.
        m_CachedVerts = true;
    }
    return m_Verts;
}

// Has a flag separate from the vertices, so reading one list doesn't fetch the other.
List<UICharInfo>* TextGenerator::get_characters()
{
    if (!m_CachedCharacters)
    {
        GetCharacters(m_Characters);
        m_CachedCharacters = true;
    }
    return m_Characters;
}

List<UILineInfo>* TextGenerator::get_lines()
{
    if (!m_CachedLines)
    {
        GetLines(m_Lines);
        m_CachedLines = true;
    }
    return m_Lines;
}

// Asks the engine on each call; unlike the lists, the extents aren't cached here.
Rect TextGenerator::get_rectExtents()
{
    return icall::GetValue(
        AOT_ICALL(void (*)(TextGenerator*, Rect*), "TalvoEngine.TextGenerator::INTERNAL_get_rectExtents(TalvoEngine.Rect&)"), this);
}

int32_t TextGenerator::get_vertexCount()
{
    return AOT_ICALL(int32_t(*)(TextGenerator*), "TalvoEngine.TextGenerator::get_vertexCount()")(this);
}

int32_t TextGenerator::get_characterCount()
{
    return AOT_ICALL(int32_t(*)(TextGenerator*), "TalvoEngine.TextGenerator::get_characterCount()")(this);
}

int32_t TextGenerator::get_lineCount()
{
    return AOT_ICALL(int32_t(*)(TextGenerator*), "TalvoEngine.TextGenerator::get_lineCount()")(this);
}

int32_t TextGenerator::get_characterCountVisible()
{
    if (m_LastString == nullptr || m_LastString->Length() == 0)
        return 0;
    // Each visible character has a quad; the last quad is the cursor's.
    const int32_t quads = (get_vertexCount() - 4) / 4;
    // For a five-character string, 24 vertices give (24 - 4) / 4 = 5 visible characters, and 12
    // vertices give 2. With no vertices the quotient is -1, which Max raises to 0. Min keeps extra
    // quads from exceeding the string's length.
    return Mathf::Min(m_LastString->Length(), Mathf::Max(0, quads));
}

bool TextGenerator::Populate(System::String* str, TextGenerationSettings settings)
{
    // Ordinal equality; two nulls are equal.
    const bool sameString = str == m_LastString || (str != nullptr && m_LastString != nullptr && str->EqualsString(m_LastString));
    // The flag matters for a generator that has produced nothing yet: a null string would equal
    // its unset last string. A remembered failure is returned as well, so the same bad input isn't
    // tried again.
    if (m_HasGenerated && sameString && settings.Equals(m_LastSettings))
        return m_LastValid;
    return PopulateAlways(str, settings);
}

bool TextGenerator::PopulateAlways(System::String* str, TextGenerationSettings settings)
{
    m_LastString = str;
    m_HasGenerated = true;
    // The lists still hold the previous text; clearing the flags makes the getters fetch again.
    m_CachedVerts = false;
    m_CachedCharacters = false;
    m_CachedLines = false;
    // Stores the caller's settings, not the validated ones. With a font that isn't dynamic, size
    // 14 is validated to 0; comparing 14 with a stored 0 would miss the cache and repeat the
    // warning on every Populate.
    m_LastSettings = settings;
    TextGenerationSettings v = ValidatedSettings(settings);
    using PopulateCall = icall::Bool (*)(TextGenerator*, System::String*, Font*, Color*, int32_t, float, float, FontStyle,
                                         icall::Bool, icall::Bool, int32_t, int32_t, int32_t, int32_t, icall::Bool, TextAnchor,
                                         float, float, float, float, icall::Bool, icall::Bool);
    // The name spells out the native parameter list, so a change to the call must be made in the
    // function type, this string and the arguments together.
    PopulateCall populate = AOT_ICALL(
        PopulateCall,
        "TalvoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(TalvoEngine.TextGenerator,System.String,TalvoEngine.Font,"
        "TalvoEngine.Color&,System.Int32,System.Single,System.Single,TalvoEngine.FontStyle,System.Boolean,System.Boolean,System."
        "Int32,System.Int32,System.Int32,System.Int32,System.Boolean,TalvoEngine.TextAnchor,System.Single,System.Single,System."
        "Single,System.Single,System.Boolean,System.Boolean)");
    // The call takes the color by address, so it needs a variable that lives until the call
    // returns.
    Color color = v.color;
    // Vertical overflow goes before horizontal. Both are int32_t, so swapping them would compile
    // without complaint; the same holds for the four floats of extents and pivot.
    m_LastValid = icall::FromNative(populate(
        this, str, v.font, &color, v.fontSize, v.scaleFactor, v.lineSpacing, v.fontStyle, icall::ToNative(v.richText),
        icall::ToNative(v.resizeTextForBestFit), v.resizeTextMinSize, v.resizeTextMaxSize, v.verticalOverflow, v.horizontalOverflow,
        icall::ToNative(v.updateBounds), v.textAnchor, v.generationExtents.x, v.generationExtents.y, v.pivot.x, v.pivot.y,
        icall::ToNative(v.generateOutOfBounds), icall::ToNative(v.alignByGeometry)));
    return m_LastValid;
}

// The settings are a copy, so the caller's stay unchanged, but the generator now holds the
// measuring layout. A later Populate with the original settings generates again unless they
// already had these values. Repeating the same measurement reuses the layout.
float TextGenerator::GetPreferredWidth(System::String* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = 1;
    settings.verticalOverflow = 1;
    // Set because the answer is read from the extents just below.
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().get_width();
}

// Unlike the width, this keeps the caller's horizontal overflow, so the height follows the
// wrapping the caller chose.
float TextGenerator::GetPreferredHeight(System::String* str, TextGenerationSettings settings)
{
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().get_height();
}

// Works on its own copy and returns it. A dynamic font passes through unchanged; a missing font is
// treated like one that isn't dynamic, and the order of the test keeps get_dynamic from being
// called on it.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    if (TalvoEngine::Object::op_Inequality(settings.font, nullptr) && settings.font->get_dynamic())
        return settings;
    // Warns only when there is something to override: size 14 in bold becomes 0 and Normal with
    // one warning, while 0 and Normal pass silently.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        Debug::LogWarning(AOT_STRING("Font size and style overrides need a dynamic font; the font's own size and style are used."));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    // Checked separately, so settings with both a size and best fit log two warnings.
    if (settings.resizeTextForBestFit)
    {
        Debug::LogWarning(AOT_STRING("Best fit needs a dynamic font; the text keeps the font's own size."));
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

// The style values combine as bits: 1 | 2 is BoldAndItalic. The anchors count by rows of three,
// row * 3 + column, so MiddleCenter is 1 * 3 + 1 = 4.
AOT_DEFINE_ENUM(FontStyle, "TalvoEngine", "FontStyle", {"Normal", 0}, {"Bold", 1}, {"Italic", 2}, {"BoldAndItalic", 3})
AOT_DEFINE_ENUM(TextAnchor, "TalvoEngine", "TextAnchor", {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2},
                {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                {"LowerRight", 8})
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(UIVertex, "TalvoEngine", "UIVertex")
{
    AOT_FIELD(position);
    AOT_FIELD(normal);
    AOT_FIELD(color);
    AOT_FIELD(uv0);
    AOT_FIELD(uv1);
    AOT_FIELD(tangent);
    AOT_STATIC_FIELD(defaultColor);
    AOT_STATIC_FIELD(defaultTangent);
    AOT_STATIC_FIELD(simpleVert);
}

AOT_DEFINE_CLASS(UICharInfo, "TalvoEngine", "UICharInfo")
{
    AOT_FIELD(cursorPos);
    AOT_FIELD(charWidth);
}

AOT_DEFINE_CLASS(UILineInfo, "TalvoEngine", "UILineInfo")
{
    AOT_FIELD(startCharIdx);
    AOT_FIELD(height);
    AOT_FIELD(topY);
}

AOT_DEFINE_CLASS(Font, "TalvoEngine", "Font")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(m_TextureRebuildCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(textureRebuilt);
    AOT_METHOD(get_material);
    AOT_METHOD(HasCharacter);
    AOT_METHOD(get_dynamic);
    AOT_METHOD(get_fontSize);
    AOT_METHOD(add_textureRebuilt);
    AOT_METHOD(remove_textureRebuilt);
    AOT_METHOD(InvokeTextureRebuilt_Internal);
}

AOT_DEFINE_CLASS(Font::FontTextureRebuildCallback, "TalvoEngine", "FontTextureRebuildCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    // Marks the delegate as nested in Font, matching its C++ scope.
    d.DeclaringClass<Font>();
}

AOT_DEFINE_CLASS(Font::TextureRebuiltHandler, "TalvoEngine", "TextureRebuiltHandler")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<Font>();
}

AOT_DEFINE_CLASS(TextGenerationSettings, "TalvoEngine", "TextGenerationSettings")
{
    AOT_FIELD(font);
    AOT_FIELD(color);
    AOT_FIELD(fontSize);
    AOT_FIELD(lineSpacing);
    AOT_FIELD(richText);
    AOT_FIELD(scaleFactor);
    AOT_FIELD(fontStyle);
    AOT_FIELD(textAnchor);
    AOT_FIELD(alignByGeometry);
    AOT_FIELD(resizeTextForBestFit);
    AOT_FIELD(resizeTextMinSize);
    AOT_FIELD(resizeTextMaxSize);
    AOT_FIELD(updateBounds);
    AOT_FIELD(verticalOverflow);
    AOT_FIELD(horizontalOverflow);
    AOT_FIELD(generationExtents);
    AOT_FIELD(pivot);
    AOT_FIELD(generateOutOfBounds);
    // The two compare helpers are left out of this table; Equals calls them directly.
    AOT_METHOD(Equals);
}

AOT_DEFINE_CLASS(TextGenerator, "TalvoEngine", "TextGenerator")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_CONSTRUCTOR(int32_t);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastString).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastSettings).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_HasGenerated).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastValid).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Verts).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Characters).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Lines).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedVerts).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedCharacters).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_CachedLines).Flags(aot::kFieldPrivate);
    AOT_METHOD(Dispose);
    // Flagged as a protected virtual method, the form a managed finalizer has.
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(Init);
    AOT_METHOD(Dispose_cpp);
    AOT_METHOD(Invalidate);
    AOT_METHOD(GetVertices);
    AOT_METHOD(GetCharacters);
    AOT_METHOD(GetLines);
    AOT_METHOD(get_verts);
    AOT_METHOD(get_characters);
    AOT_METHOD(get_lines);
    AOT_METHOD(get_rectExtents);
    AOT_METHOD(get_vertexCount);
    AOT_METHOD(get_characterCount);
    AOT_METHOD(get_lineCount);
    AOT_METHOD(get_characterCountVisible);
    AOT_METHOD(Populate);
    AOT_METHOD(PopulateAlways);
    AOT_METHOD(GetPreferredWidth);
    AOT_METHOD(GetPreferredHeight);
    AOT_METHOD(ValidatedSettings);
}
