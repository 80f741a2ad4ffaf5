/*
 * Turns a text and its settings into a mesh and keeps the result in one process-wide list, so that
 * asking for the same text again costs a search instead of a layout. Get normalises the request,
 * scans the list with Matches and, on a miss, runs Generate, which lays the text out and hands the
 * vertices to BuildMesh. The generator keeps the mesh, the bounds and the cursor positions; the
 * cursor queries work from those and add the rectangle's offset at call time, so one entry serves
 * any rectangle. CollectStale and ReleaseAll delete entries, and the destructor takes the mesh
 * along.
 */
#include "Runtime/Text/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshScriptingAccess.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextLayout.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Time/TimeManager.h"

namespace TextRendering
{
namespace
{
// Stays null until the first Get; the functions that only read or empty the cache test for that
// instead of allocating.
std::vector<TextMeshGenerator*>* gGenerators = nullptr;
// An instance ID and not a pointer, so GetDefaultFont resolves the font afresh on each call.
int32_t gDefaultFontID = 0;
bool gDefaultFontLooked = false;
Font* gTestingDefaultFont = nullptr;

// Without a time manager each stamp is 0, so entries made and checked in that state never age.
int32_t CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

std::vector<TextMeshGenerator*>& Generators()
{
    if (gGenerators == nullptr)
        gGenerators = new std::vector<TextMeshGenerator*>();
    return *gGenerators;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float PixelRound(float v, bool pixelCorrect)
{
    return pixelCorrect ? std::floor(v + 0.5f) : v;
}
} // namespace

Font* GetDefaultFont()
{
    if (gTestingDefaultFont != nullptr)
        return gTestingDefaultFont;
    // The lookup waits for the built-in resources. A call before that leaves the flag unset, so a
    // later call still gets its try.
    if (!gDefaultFontLooked && AreBuiltinResourcesInitialized())
    {
        // Set before the lookup, so a font that is not found is not searched for again on every
        // text.
        gDefaultFontLooked = true;
        if (Font* font = GetBuiltinResourceManager().GetResource<Font>("Arial.ttf"))
            gDefaultFontID = font->GetInstanceID();
    }
    return PPtr<Font>(gDefaultFontID);
}

void SetDefaultFontForTesting(Font* font)
{
    gTestingDefaultFont = font;
}

Mesh* TextMeshGenerator::GetMesh() const
{
    return m_Mesh;
}

TextMeshGenerator::~TextMeshGenerator()
{
    // The generator owns its mesh, but something else may have destroyed it already, hence the
    // test.
    if (Mesh* mesh = m_Mesh)
        DestroyObject(mesh);
}

// Compares against the normalised values Get stored, so the request must have gone through the
// same normalisation first. Floats are compared exactly: a wrap width of 100 and one of 100.01 are
// two entries.
bool TextMeshGenerator::Matches(const TextMeshRequest& r, int32_t fontID) const
{
    // Cheap keys first: the text is compared last.
    if (m_FontID != fontID)
        return false;
    // Anchor 9 skips both tests and takes the first entry that agrees in the rest; the caller then
    // gets that entry's anchor and alignment.
    if (r.anchor != 9 && (m_Anchor != r.anchor || m_Alignment != r.alignment))
        return false;
    if (m_WrapWidth != r.wrapWidth || m_TabSize != r.tabSize || m_LineSpacing != r.lineSpacing || m_Size != r.size ||
        m_Scale != r.scale || m_Style != r.style || m_RichText != r.richText || m_PixelCorrect != r.pixelCorrect)
        return false;
    if (m_Color.r != r.color.r || m_Color.g != r.color.g || m_Color.b != r.color.b || m_Color.a != r.color.a)
        return false;
    // A null text or a negative length counts as empty, just as Get stores no text for them.
    const int32_t length = r.text != nullptr ? std::max(r.length, 0) : 0;
    if (static_cast<int32_t>(m_Text.size()) != length)
        return false;
    // The sizes are equal here, so a null text means an empty range, and m_Text.data() only stands
    // in as a pointer that is not read.
    return std::equal(m_Text.begin(), m_Text.end(), r.text != nullptr ? r.text : m_Text.data());
}

TextMeshGenerator* TextMeshGenerator::Get(const TextMeshRequest& input)
{
    TextMeshRequest request = input;
    Font* font = request.font != nullptr ? request.font : GetDefaultFont();
    if (font == nullptr)
        return nullptr;
    bool overridden = false;
    // A font that is not dynamic ignores size and style. Zeroing them before the search lets
    // requests that differ only in these share one entry.
    if (!font->IsDynamic())
    {
        overridden = request.size != 0 || request.style != 0;
        request.size = 0;
        request.style = 0;
    }
    else
        request.size = std::min(request.size, static_cast<int32_t>(Font::kMaxRequestSize));
    // Anchors run row by row in threes, so the remainder is the column: anchor 5 gives 5 % 3 = 2,
    // right-aligned.
    if (request.anchor >= 0 && request.anchor <= 8 && request.alignment == 3)
        request.alignment = request.anchor % 3;

    const int32_t fontID = font->GetInstanceID();
    for (TextMeshGenerator* generator : Generators())
    {
        if (generator->Matches(request, fontID))
        {
            // A hit renews the stamp, which is what keeps an entry in use out of CollectStale's
            // reach.
            generator->m_LastUsedFrame = CurrentFrame();
            return generator;
        }
    }
    // Reached only on a miss, so a text drawn every frame warns when it is built and not on each
    // draw.
    if (overridden)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");

    TextMeshGenerator* generator = new TextMeshGenerator();
    generator->m_FontID = fontID;
    // Anchor 9 is a wildcard for searching only; the new entry needs a real position and gets the
    // top left.
    generator->m_Anchor = request.anchor == 9 ? 0 : request.anchor;
    generator->m_Alignment = request.alignment;
    generator->m_PixelCorrect = request.pixelCorrect;
    generator->m_WrapWidth = request.wrapWidth;
    generator->m_LineSpacing = request.lineSpacing;
    generator->m_TabSize = request.tabSize;
    generator->m_RichText = request.richText;
    generator->m_Size = request.size;
    generator->m_Scale = request.scale;
    generator->m_Style = request.style;
    generator->m_Color = request.color;
    if (request.text != nullptr && request.length > 0)
        generator->m_Text.assign(request.text, request.text + request.length);
    generator->Generate(*font);
    generator->m_LastUsedFrame = CurrentFrame();
    // Listed only once it is complete: a ReleaseAll during Generate cannot delete the generator
    // being built.
    Generators().push_back(generator);
    return generator;
}

void TextMeshGenerator::Generate(Font& font)
{
    // A text longer than a mesh holds is cut by the layout; the buffer need not be larger.
    const int32_t characters = std::min(static_cast<int32_t>(m_Text.size()), kMaxLayoutCharacters);
    // Four vertices per code unit and four for the end quad: 10 units need 44, and the limit of
    // 16249 units gives exactly 65000.
    std::vector<UIVertex> vertices(static_cast<size_t>(characters) * 4 + 4);
    TextLayoutSettings settings;
    settings.font = &font;
    settings.color = m_Color;
    settings.size = m_Size;
    settings.wrapWidth = m_WrapWidth;
    // No height limit, so the text is not cut for being too tall; fitting it into a rectangle is
    // left to GetRectOffset.
    settings.maxHeight = std::numeric_limits<float>::max();
    settings.richText = m_RichText;
    settings.style = m_Style;
    settings.sizeTagScale = 1.0f;
    settings.lineSpacing = m_LineSpacing;
    settings.pixelGrid = m_Scale;
    settings.sizeRatio = 1.0f;
    settings.alignment = m_Alignment;
    // Truncation makes 4.9 lay out as 4, though the cache key keeps the float and so holds 4.0 and
    // 4.9 apart.
    settings.tabSize = TruncateToInt32(m_TabSize);
    settings.pixelSnapping = m_PixelCorrect;
    settings.keepOverflow = false;
    settings.alignByGeometry = false;
    TextLayout layout(m_Text.data(), static_cast<int32_t>(m_Text.size()), settings, vertices.data(),
                      static_cast<int32_t>(vertices.size()));
    layout.Prepare();
    layout.Layout();
    // Must be set before BuildMesh, which derives the mesh's bounding box from it.
    m_Bounds = layout.GetTextBounds();
    BuildMesh(vertices.data(), layout.GetVertexCount(), layout);
}

void TextMeshGenerator::BuildMesh(const UIVertex* vertices, int32_t vertexCount, const TextLayout& layout)
{
    Mesh* mesh = m_Mesh;
    if (mesh != nullptr)
        mesh->Clear(true);
    else
    {
        mesh = MeshScripting::CreateMesh();
        mesh->SetHideFlags(61);
        m_Mesh = mesh;
    }
    const uint32_t count = static_cast<uint32_t>(std::max(vertexCount, 0));
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    for (uint32_t v = 0; v < count; ++v)
    {
        positions[v] = vertices[v].position;
        colors[v] = vertices[v].color;
        uvs[v] = vertices[v].texCoord0;
    }
    mesh->SetVertices(positions.data(), count);
    mesh->SetColors32(colors.data(), count);
    mesh->SetUVs(0, uvs.data(), count);
    mesh->SetSubMeshCount(static_cast<uint32_t>(layout.GetMaterialCount()), false);
    for (int32_t m = 0; m < layout.GetMaterialCount(); ++m)
    {
        const std::vector<uint16_t>& indices = layout.GetIndices(m);
        // A material without triangles keeps its submesh, so submesh numbers still equal material
        // numbers.
        if (!indices.empty())
            mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(m),
                             kPrimitiveTriangles, kMeshIndicesAre16Bit);
    }
    // The box takes a centre and half sizes: x 10 and width 100 give centre 60 and extent 50.
    // Depth is 0 because the text is flat.
    mesh->SetBounds(AABB(Vector3f(m_Bounds.x + m_Bounds.width / 2.0f, m_Bounds.y + m_Bounds.height / 2.0f, 0.0f),
                         Vector3f(m_Bounds.width / 2.0f, m_Bounds.height / 2.0f, 0.0f)));
    mesh->SetChannelsDirty(kVertexChannelMaskPosition | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0, true);
    const std::vector<Vector2f>& cursors = layout.GetCursorPositions();
    // The layout dies with Generate, so the cursors are copied, and only those of the characters
    // it kept.
    const size_t kept = std::min(cursors.size(), static_cast<size_t>(std::max(layout.GetKeptCharacterCount(), 0)));
    m_Cursors.assign(cursors.begin(), cursors.begin() + static_cast<std::ptrdiff_t>(kept));
}

// Only the height is subtracted, never the width: the layout already puts each line's alignment
// point at x = 0. Anchor 7 is column 1, row 2; with a rectangle at (10, 20) of 200 by 100 and a
// text 30 high, the origin is (110, 90).
Vector2f TextMeshGenerator::GetRectOffset(const TextMeshGenerator& generator, const Rectf& rect)
{
    const float h = generator.m_Bounds.height;
    float x = 0.0f;
    float y = 0.0f;
    const int32_t anchor = generator.m_Anchor;
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    switch (anchor % 3)
    {
        case 0: x = rect.x; break;
        case 1: x = rect.x + rect.width / 2.0f; break;
        default: x = rect.x + rect.width; break;
    }
    switch (anchor / 3)
    {
        case 0: y = rect.y; break;
        // A text taller than the rectangle makes this term negative and sticks out equally above
        // and below.
        case 1: y = rect.y + (rect.height - h) / 2.0f; break;
        default: y = rect.y + rect.height - h; break;
    }
    return Vector2f(PixelRound(x, generator.m_PixelCorrect), PixelRound(y, generator.m_PixelCorrect));
}

// An index outside the text is clamped to its ends, then to the last stored cursor, since a cut
// text has fewer cursors than units.
Vector2f TextMeshGenerator::GetCursorPosition(const TextMeshGenerator& generator, const Rectf& rect, int32_t index)
{
    int32_t n = index < 0 ? 0 : std::min(index, static_cast<int32_t>(generator.m_Text.size()));
    n = std::min(n, kMaxLayoutCharacters);
    const Vector2f offset = GetRectOffset(generator, rect);
    if (generator.m_Cursors.empty())
        return offset;
    n = std::min(n, static_cast<int32_t>(generator.m_Cursors.size()) - 1);
    return Vector2f(generator.m_Cursors[n].x + offset.x, generator.m_Cursors[n].y + offset.y);
}

// Binary search over the cursors, which run line by line downwards and left to right within a
// line. The line is settled first, then the nearest cursor on it.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const TextMeshGenerator& generator, const Rectf& rect,
                                                    const Vector2f& point)
{
    const Vector2f offset = GetRectOffset(generator, rect);
    const float px = point.x - offset.x;
    const float py = point.y - offset.y;
    float lh = 0.0f;
    // If the font is gone the height stays 0, and the search goes by y alone.
    if (Font* font = PPtr<Font>(generator.m_FontID))
        lh = TextLayout::LineHeightOfSize(*font, static_cast<float>(generator.m_Size));
    if (generator.m_PixelCorrect)
        lh = std::floor(lh + 0.5f);
    const std::vector<Vector2f>& cursors = generator.m_Cursors;
    const int32_t count = static_cast<int32_t>(cursors.size());
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f c = cursors[mid];
        // A cursor is on the point's line when its y lies above or at the point by less than one
        // line height.
        if (c.y <= py - lh)
            lo = mid + 1;
        else if (c.y > py)
            hi = mid - 1;
        else
        {
            const Vector2f& next = cursors[mid + 1 < count ? mid + 1 : mid];
            // Each cursor owns the space up to halfway to its neighbours: with x at 0, 10 and 20,
            // a point at 14 lies between 5 and 15 and gives 1. At a line's end a far-off x stands
            // in for the neighbour, so the last cursor takes the rest of the line.
            const float nx = next.y == c.y ? next.x : 10000.0f;
            if ((c.x + nx) / 2.0f < px)
            {
                lo = mid + 1;
                continue;
            }
            const Vector2f& previous = cursors[mid > 0 ? mid - 1 : 0];
            const float vx = previous.y == c.y ? previous.x : -10000.0f;
            if ((c.x + vx) / 2.0f > px)
            {
                hi = mid - 1;
                continue;
            }
            return mid;
        }
    }
    // No cursor claimed the point. A point above the text, or a text without cursors, gives 0; one
    // below the last line gives the last cursor.
    return hi < 0 ? 0 : hi;
}

void TextMeshGenerator::ReleaseAll()
{
    if (gGenerators == nullptr)
        return;
    std::vector<TextMeshGenerator*>& generators = *gGenerators;
    while (!generators.empty())
    {
        TextMeshGenerator* generator = generators.back();
        // Taken off the list before the delete, so the list never holds a pointer to a generator
        // under destruction.
        generators.pop_back();
        delete generator;
    }
}

void TextMeshGenerator::CollectStale()
{
    if (gGenerators == nullptr)
        return;
    const int32_t frame = CurrentFrame();
    std::vector<TextMeshGenerator*>& generators = *gGenerators;
    // Walks backwards because erase shifts the later elements, which have been visited already.
    for (size_t i = generators.size(); i-- > 0;)
    {
        // An entry last used in frame 10 survives frame 15 and goes in frame 16.
        if (frame - generators[i]->m_LastUsedFrame > 5)
        {
            TextMeshGenerator* generator = generators[i];
            generators.erase(generators.begin() + static_cast<std::ptrdiff_t>(i));
            delete generator;
        }
    }
}

size_t TextMeshGenerator::GetCacheSize()
{
    return gGenerators != nullptr ? gGenerators->size() : 0;
}
} // namespace TextRendering
