#pragma once

// Text layout as the UI framework asks for it: the generator hands a string and its
// settings to the native text generator and keeps the last ones, so redrawing unchanged
// text costs no generation; results reach the managed lists only when first read. Also
// the font as scripts see it and the three records the results come in.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Material.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
enum class FontStyle : int32_t
{
    Normal = 0,
    Bold = 1,
    Italic = 2,
    BoldAndItalic = 3,
};
AOT_ENUM(FontStyle)

// Three rows of three from the upper left.
enum class TextAnchor : int32_t
{
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};
AOT_ENUM(TextAnchor)

// One vertex of UI geometry, written by the native side with exactly this layout.
struct UIVertex
{
    AOT_STRUCT(UIVertex)
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;

    static Color32 defaultColor;
    static Vector4 defaultTangent;
    static UIVertex simpleVert;
};
static_assert(sizeof(UIVertex) == 60 && offsetof(UIVertex, color) == 24 && offsetof(UIVertex, uv0) == 28 &&
                  offsetof(UIVertex, tangent) == 44,
              "the native side writes vertices with this layout");

struct UICharInfo
{
    AOT_STRUCT(UICharInfo)
    Vector2 cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12);

struct UILineInfo
{
    AOT_STRUCT(UILineInfo)
    int32_t startCharIdx;
    int32_t height;
    float topY;
};
static_assert(sizeof(UILineInfo) == 12);

class Font final : public Object
{
    AOT_CLASS(Font, Object)
    Font() {}

    class FontTextureRebuildCallback;
    class TextureRebuiltHandler;

    Material* get_material();
    bool HasCharacter(char16_t c);
    bool get_dynamic();
    int32_t get_fontSize();

    static void add_textureRebuilt(TextureRebuiltHandler* handler);
    static void remove_textureRebuilt(TextureRebuiltHandler* handler);
    // Called by the native font code, by name, when a dynamic font's texture was rebuilt:
    // the static event first, then the font's own callback.
    static void InvokeTextureRebuilt_Internal(Font* font);

    FontTextureRebuildCallback* m_TextureRebuildCallback;
    static TextureRebuiltHandler* textureRebuilt;
};

class Font::FontTextureRebuildCallback final : public aot::DelegateOf<void()>
{
    AOT_CLASS(FontTextureRebuildCallback, aot::DelegateOf<void()>)
    FontTextureRebuildCallback() {}
};

class Font::TextureRebuiltHandler final : public aot::DelegateOf<void(Font*)>
{
    AOT_CLASS(TextureRebuiltHandler, aot::DelegateOf<void(Font*)>)
    TextureRebuiltHandler() {}
};

struct TextGenerationSettings
{
    AOT_STRUCT(TextGenerationSettings)
    Font* font;
    Color color;
    int32_t fontSize; // 0: the font's own
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle; // 0: the font's own
    TextAnchor textAnchor;
    bool alignByGeometry;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize;
    int32_t resizeTextMaxSize;
    bool updateBounds;
    int32_t verticalOverflow;   // 1: text may run past the extents
    int32_t horizontalOverflow; // 1: text may run past the extents
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;

    // Field by field in a fixed order, colours and vectors approximately; whether text
    // out of bounds is generated is not compared.
    bool Equals(TextGenerationSettings other);

private:
    static bool CompareColors(Color left, Color right);
    static bool CompareVector2(Vector2 left, Vector2 right);
};

// Disposed through Dispose (not through the runtime's disposable interface: a C++
// interface base would move the native record away from +16, where the engine reads it).
class TextGenerator final : public System::Object
{
    AOT_CLASS(TextGenerator, System::Object)
    TextGenerator() : TextGenerator(50) {}
    explicit TextGenerator(int32_t initialCapacity);

    // Frees the native generator; the finaliser does it too, in the runtime's main-thread
    // finaliser pass only, never while the UI's text cache may be using it.
    void Dispose();
    void Finalize() override;
    void Init();
    void Dispose_cpp();

    // The next Populate generates even for unchanged text.
    void Invalidate() { m_HasGenerated = false; }
    void GetVertices(System::Collections::Generic::List<UIVertex>* vertices);
    void GetCharacters(System::Collections::Generic::List<UICharInfo>* characters);
    void GetLines(System::Collections::Generic::List<UILineInfo>* lines);
    System::Collections::Generic::List<UIVertex>* get_verts();
    System::Collections::Generic::List<UICharInfo>* get_characters();
    System::Collections::Generic::List<UILineInfo>* get_lines();
    Rect get_rectExtents();
    int32_t get_vertexCount();
    int32_t get_characterCount();
    int32_t get_lineCount();
    int32_t get_characterCountVisible();

    // Skips the native generator when the string and the settings are those of the last
    // generation; answers whether that generation succeeded.
    bool Populate(System::String* str, TextGenerationSettings settings);
    bool PopulateAlways(System::String* str, TextGenerationSettings settings);
    float GetPreferredWidth(System::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(System::String* str, TextGenerationSettings settings);
    // Size and style overrides and best fit need a dynamic font: without one they are
    // dropped with a warning.
    static TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);

    void* m_Ptr; // the native generator; 0 after disposal
    System::String* m_LastString;
    TextGenerationSettings m_LastSettings;
    bool m_HasGenerated;
    bool m_LastValid;
    System::Collections::Generic::List<UIVertex>* m_Verts;
    System::Collections::Generic::List<UICharInfo>* m_Characters;
    System::Collections::Generic::List<UILineInfo>* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;
};
static_assert(AOT_OFFSETOF(TextGenerator, m_Ptr) == 16, "a handle class keeps its native record first");
} // namespace TalvoEngine
