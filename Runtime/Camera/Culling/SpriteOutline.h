#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/DynamicBitSet.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class ITessellator;

// Outlines of the opaque pixels of a sprite rectangle: traced from the alpha channel,
// straightened, pushed out, simplified and snapped to whole pixels, then tessellated
// into a 16-bit indexed mesh.
//
// Coordinates are pixel units of the rectangle: x is the column and y the row of the
// pixel array (row 0 first); corner (x, y) is the corner of pixel (x, y) with the
// smallest coordinates. Areas are signed by the shoelace formula in these
// coordinates: outer outlines have positive area, holes negative.

// One bit per pixel corner of a (width - 1) x (height - 1) pixel rectangle, row-major.
// A corner is set when one of the four pixels around it is solid.
struct CornerGrid
{
    int32_t width = 0;
    int32_t height = 0;
    DynamicBitSet bits{kMemDefault};

    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    size_t BitIndex(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(width) + x; }
    bool IsSet(int x, int y) const { return Contains(x, y) && bits.Test(BitIndex(x, y)); }
    // Both ignore corners outside the grid.
    void Set(int x, int y, bool value)
    {
        if (Contains(x, y))
            bits.Set(BitIndex(x, y), value);
    }
    void Toggle(int x, int y)
    {
        if (Contains(x, y))
            bits.Flip(BitIndex(x, y));
    }
};

struct OutlinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    // Unit normal pointing away from the solid side.
    float normalX = 0.0f;
    float normalY = 0.0f;
    // +1 when removing the point adds area, -1 when it takes area away.
    int32_t turn = 0;
    // Cost accumulated from removed neighbours.
    float total = 0.0f;
    // Cost of removing this point; -1 when it may not be removed.
    float cost = 0.0f;
    // How far removing a point that takes area away moves its neighbours out.
    float shift = 0.0f;
};

inline constexpr int32_t kOutlineOuter = '+';
inline constexpr int32_t kOutlineHole = '-';

struct OutlinePath
{
    dynamic_array<OutlinePoint> points;
    // Size of the pixel rectangle.
    int32_t width = 0;
    int32_t height = 0;
    // kOutlineOuter or kOutlineHole.
    int32_t sign = kOutlineOuter;
    // Absolute traced area.
    float area = 0.0f;
    // Bounds of the straightened outline, limited to the rectangle.
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    // The points as traced and straightened: simplification always starts from them.
    dynamic_array<OutlinePoint> sourcePoints;
    // Points whose normal, turn and cost must be recomputed.
    dynamic_array<int32_t> updateList;
};

struct OutlineSet
{
    dynamic_array<OutlinePath> paths;
    // The corner grid of the solid pixels, and the copy that tracing consumes.
    CornerGrid reference;
    CornerGrid working;
    // Tracing never sets a corner before the last outline's start, so the search for
    // the next one resumes here.
    size_t nextSearchCorner = 0;
};

enum OutlineSimplifyMode
{
    kOutlineSimplifyIterative = 1, // any other value selects the splitting mode
};

// The largest pixel rectangle side outlines are traced for.
inline constexpr int kMaxOutlineRectSize = 16384;

// Traces the outlines of the pixels whose alpha is above alphaTolerance into out
// (which is reset first). pixels holds pixelCount RGBA32 pixels, row by row, at least
// width x height of them. holeFlags bit 0 keeps holes; extrude grows the solid area by
// that city-block pixel distance; simplifyMode kOutlineSimplifyIterative selects the
// iterative simplification, anything else the splitting one; detail in [0, 1] is the
// fraction of points to remove, a negative detail asks for one chosen from the
// outline areas (and drops holes under a quarter of the rectangle); shift pushes the
// straightened outline out. An empty rectangle gives no paths. A rectangle larger
// than kMaxOutlineRectSize a side or a pixel buffer too small for it is refused with
// an error and gives no paths; the result is then false.
bool GenerateOutline(OutlineSet& out, const ColorRGBA32* pixels, size_t pixelCount, int width, int height,
                     int alphaTolerance, int holeFlags, int extrude, int simplifyMode, float detail, float shift);

// The corner grid of the solid (and, for extrude != 0, dilated) pixels. The caller
// has checked the sizes against the pixel buffer.
void BuildCornerGrid(const ColorRGBA32* pixels, int width, int height, int alphaTolerance, int extrude,
                     CornerGrid& out);

// Simplifies a path again from its source points.
void SimplifyOutline(OutlinePath& path, int mode, float detail);

// A copy of one path with its collinear points removed; an index outside the set
// gives an empty path.
OutlinePath CopyOutlinePath(const OutlineSet& set, size_t index);
// Sets the rectangle size of a path supplied from outside and recomputes its bounds.
void SetOutlineSize(OutlinePath& path, int width, int height);
// The rectangle around every path's bounds; false when the set has no paths.
bool GetOutlinesBounds(const OutlineSet& set, Rectf& out);
// Erases every point within 0.0001 of the segment between its neighbours.
void RemoveCollinearPoints(dynamic_array<OutlinePoint>& points);

// Triangulates the outlines (non-zero winding) into welded vertices and 16-bit
// triangle indices. A set without paths leaves both outputs alone. On failure (the
// tessellator fails or gives more vertices than 16-bit indices can address) both outputs are cleared and the result is
// false. roundVertices snaps the vertices to whole units.
bool TessellateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                        bool roundVertices);
// The same through a given tessellator (which must be fresh).
bool TessellateOutlines(const OutlineSet& set, dynamic_array<Vector2f>& vertices, dynamic_array<uint16_t>& indices,
                        bool roundVertices, ITessellator& tessellator);
