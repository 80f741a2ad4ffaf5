/*
 * Turns the alpha of a pixel rectangle into simplified polygon outlines. GenerateOutline marks
 * pixel corners through BuildCornerGrid, then FindNextOutline walks one boundary at a time and
 * flips its inside in the working grid, so holes and the islands within them turn up in later
 * walks. BuildOutlinePath straightens and shifts each walk and stores the result as sourcePoints,
 * from which SimplifyOutline restarts on each call, either removing cheap points one by one or
 * splitting arcs until enough points are kept. The reference grid must stay unchanged while
 * tracing, as it tells outer outlines from holes.
 */
#include "Runtime/Camera/Culling/SpriteOutline.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
// A corner position in the grid, not a pixel position: a rectangle 4 pixels wide has corner
// columns 0 to 4.
struct TracePoint
{
    int32_t x;
    int32_t y;
    bool operator==(const TracePoint& o) const { return x == o.x && y == o.y; }
};

// ---------------------------------------------------------------------------------
// Small geometry helpers on outline points.

inline Vector2f OutlinePos(const OutlinePoint& p)
{
    return Vector2f(p.x, p.y);
}

// Unit vector, or zero when the vector is 0.00001 long or shorter.
inline Vector2f OutlineNormalizeOrZero(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector2f::zero;
}

// Distance from p to the nearest point of the segment, ends included, not to the endless line.
// With a (0,0), b (4,0) and p (5,3), t is 20/16, limited to 1, and the result is the distance to
// b, about 3.16.
float DistanceToOutlineSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float lengthSquared = SqrMagnitude(ab);
    // Equal end points leave no direction to project on, and the division below would be by zero.
    if (lengthSquared <= 0.0f)
        return Magnitude(p - a);
    const float t = Clamp(Dot(p - a, ab) / lengthSquared, 0.0f, 1.0f);
    return Magnitude(p - (a + ab * t));
}

// Index lying steps places before i on a ring of n points; n must not be 0. The values are
// unsigned, so n is added before the subtraction: i 1, n 5, steps 2 gives (1 + 5 - 2) % 5 = 4.
inline size_t OutlineWrapPrev(size_t i, size_t n, size_t steps = 1)
{
    return (i + n - steps % n) % n;
}

inline size_t OutlineWrapNext(size_t i, size_t n, size_t steps = 1)
{
    return (i + steps) % n;
}

// A detail outside [0, 1], NaN included, limited to it.
inline float ClampOutlineDetail(float detail)
{
    // NaN fails the comparison and takes the 0 branch; a detail of 0 makes SimplifyOutline aim for
    // the full point count.
    return detail >= 0.0f ? Min(detail, 1.0f) : 0.0f;
}

// Whether two floats are at most maxSteps representable values apart.
bool OutlineFloatsWithinSteps(float a, float b, int32_t maxSteps)
{
    // Maps float bits to integers that rise with the float's value. Negative floats are stored as
    // sign and magnitude, so their order is mirrored; -0.0 has the bits INT32_MIN and maps to 0,
    // the same as +0.0.
    auto ordered = [](float f) -> int64_t
    {
        const int32_t bits = static_cast<int32_t>(FloatAsBits(f));
        return bits < 0 ? static_cast<int64_t>(INT32_MIN) - bits : bits;
    };
    // The difference of two such values can exceed 32 bits, hence the 64-bit arithmetic.
    const int64_t distance = ordered(a) - ordered(b);
    return (distance < 0 ? -distance : distance) <= maxSteps;
}

// ---------------------------------------------------------------------------------
// Tracing.

const int kTraceNeighbourOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

inline int TraceSign(int v)
{
    return (v > 0) - (v < 0);
}

// The next set corner around current, searched in circular order from the neighbour
// after the one towards previous.
bool NextTracePoint(const CornerGrid& grid, const TracePoint& previous, const TracePoint& current, TracePoint& next)
{
    const int dx = TraceSign(previous.x - current.x);
    const int dy = TraceSign(previous.y - current.y);
    if (dx == 0 && dy == 0)
        return false;
    // The offsets list all eight sign pairs in circular order and (0, 0) was ruled out above, so
    // this search always ends.
    int from = 0;
    while (kTraceNeighbourOffsets[from][0] != dx || kTraceNeighbourOffsets[from][1] != dy)
        ++from;
    // The neighbour towards previous comes last, at k = 8. A walk can therefore turn back along a
    // line one corner thick, and false from here means that current has no set neighbour at all.
    for (int k = 1; k <= 8; ++k)
    {
        const int* offset = kTraceNeighbourOffsets[(from + k) % 8];
        const int x = current.x + offset[0];
        const int y = current.y + offset[1];
        if (grid.IsSet(x, y))
        {
            next = TracePoint{x, y};
            return true;
        }
    }
    return false;
}

// Finds the lowest set bit at or after from, a word of 32 bits at a time. The mask drops the bits
// below from in the first word: from 37 starts in word 1 without its lowest 5 bits. Bit 3 of word
// 2 is reported as 67.
bool FindFirstSetCorner(const DynamicBitSet& bits, size_t from, size_t& found)
{
    const uint32_t* words = bits.Words();
    const size_t bitCount = bits.Size();
    if (from >= bitCount)
        return false;
    size_t word = from >> 5;
    uint32_t current = words[word] & (~0u << (from & 31));
    for (;;)
    {
        if (current != 0)
        {
            found = (word << 5) + static_cast<size_t>(__builtin_ctz(current));
            // The last word can reach past the end of the set, so a bit found there does not
            // count.
            return found < bitCount;
        }
        if (++word >= bits.WordCount())
            return false;
        current = words[word];
    }
}

// Flips the corners from <= x < to of one row; the parts of the span outside the grid are ignored.
void ToggleCornerSpan(CornerGrid& grid, int row, int from, int to)
{
    if (row < 0 || row >= grid.height)
        return;
    for (int x = Max(from, 0), end = Min(to, grid.width); x < end; ++x)
        grid.Toggle(x, row);
}

// Toggles every corner inside the outline, row by row from the first point's column,
// so that the traced region vanishes from the grid and the corners of its holes
// become set; then clears the outline's own corners.
void XorOutlineInterior(CornerGrid& grid, const dynamic_array<TracePoint>& points)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    // The columns are measured from the walk's start, so the points must still be in walking order
    // with the start first.
    const int x0 = points[0].x;
    int previousRow = points[n - 1].y;
    size_t i = 0;
    while (i < n)
    {
        int cx = points[i].x;
        const int cy = points[i].y;
        ++i;
        // Successive points in one row form a run that counts as a single column: its largest x
        // when the walk came from a smaller row, its smallest when it came from a larger one.
        for (; i < n && points[i].y == cy; ++i)
        {
            const int px = points[i].x;
            if (px > cx && previousRow < cy)
                cx = px;
            else if (px < cx && previousRow > cy)
                cx = px;
        }
        // A corner covered by two spans of its row is flipped twice and so unchanged; what stays
        // flipped lies between the boundary columns. For a block of 3 by 3 pixels, the runs of row
        // 1 are at columns 3 and 0: the first flips columns 0 to 2, the second nothing.
        const int lo = Min(cx, x0);
        const int hi = Max(cx, x0);
        ToggleCornerSpan(grid, cy, lo, hi);
        // An outline that only touches this row leaves it as it was.
        if (i < n && previousRow != cy && lo < hi && points[i].y == previousRow)
            ToggleCornerSpan(grid, cy, lo, hi);
        previousRow = cy;
    }
    // The half-open spans flip some boundary corners and miss others, so all of them are cleared
    // outright. This also removes the walk's start, without which the same outline could be found
    // again.
    for (const TracePoint& p : points)
        grid.Set(p.x, p.y, false);
}

// Traces the next outline of the working grid into points. Outlines under 4 square
// pixels are dropped on the way. Outer outlines come back with positive winding,
// holes with negative; area receives the absolute area.
bool FindNextOutline(OutlineSet& set, dynamic_array<TracePoint>& points, int32_t& sign, float& area)
{
    CornerGrid& working = set.working;
    const size_t cornerCount = working.bits.Size();
    // A boundary walk visits a corner at most once from each side; the limit only
    // stops a walk that would never come back to its start.
    const size_t stepLimit = 4 * cornerCount + 8;
    for (;;)
    {
        points.clear();
        size_t start;
        if (!FindFirstSetCorner(working.bits, set.nextSearchCorner, start))
            return false;
        // Corners before start are unset, and the walk and its flips touch none of them, because
        // start is the first set corner in row order. The next search can go on from here instead
        // of from 0.
        set.nextSearchCorner = start + 1;

        const TracePoint startPoint{static_cast<int32_t>(start % static_cast<size_t>(working.width)),
                                    static_cast<int32_t>(start / static_cast<size_t>(working.width))};
        // A corner set in the reference grid belongs to a solid region. One that is set in the
        // working grid alone was flipped on as the inside of an earlier outline, so it lies in a
        // hole.
        sign = set.reference.bits.Test(start) ? kOutlineOuter : kOutlineHole;

        // The walk pretends to have arrived from the left, where the neighbour is unset or outside
        // the grid, so the circular search starts on the outer side.
        TracePoint previous{startPoint.x - 1, startPoint.y};
        TracePoint current = startPoint;
        double twiceArea = 0.0;
        bool endless = true;
        for (size_t step = 0; step < stepLimit; ++step)
        {
            points.push_back(current);
            TracePoint next;
            // Only a lone corner ends here; after one step the previous corner is always available
            // to go back to.
            if (!NextTracePoint(working, previous, current, next))
            {
                endless = false;
                break;
            }
            // Shoelace sum, summed in double to keep long outlines exact: each step adds the cross
            // product of its two end points. The 12 corners around a block of 3 by 3 pixels give
            // 18, an area of 9.
            twiceArea += static_cast<double>(current.x) * next.y - static_cast<double>(current.y) * next.x;
            if (next == startPoint)
            {
                endless = false;
                break;
            }
            previous = current;
            current = next;
        }

        // Done before the size check, so that dropped and endless walks leave the grid too;
        // otherwise the regions inside them would stay hidden and their remaining corners would be
        // walked again.
        XorOutlineInterior(working, points);
        const float signedArea = static_cast<float>(twiceArea * 0.5);
        // Areas are measured between corners. A solid block of 2 by 2 pixels has area 4 and is
        // kept. A gap of 4 by 4 pixels leaves 3 by 3 corners unset, which span 2 by 2, so it is
        // just kept as well.
        if (endless || std::fabs(signedArea) < 4.0f)
            continue;
        // The points are reversed only now because XorOutlineInterior reads them in walking order
        // from the start.
        if ((signedArea < 0.0f && sign == kOutlineOuter) || (signedArea > 0.0f && sign == kOutlineHole))
            std::reverse(points.begin(), points.end());
        area = std::fabs(signedArea);
        return true;
    }
}

// ---------------------------------------------------------------------------------
// Straightening.

Vector2f CalculatePointNormal(const dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const Vector2f prev = OutlinePos(points[OutlineWrapPrev(i, n)]);
    const Vector2f here = OutlinePos(points[i]);
    const Vector2f next = OutlinePos(points[OutlineWrapNext(i, n)]);
    const Vector2f in = here - prev;
    const Vector2f out = next - here;
    // Right-hand normals: outward for positive winding.
    const Vector2f sum =
        OutlineNormalizeOrZero(Vector2f(in.y, -in.x)) + OutlineNormalizeOrZero(Vector2f(out.y, -out.x));
    // Both edge normals have unit length, so edge lengths do not tilt the result: a step along +x
    // followed by one along +y gives (0,-1) + (1,0), about (0.71,-0.71). Where the outline turns
    // straight back, the two cancel and the normal is zero.
    return OutlineNormalizeOrZero(sum);
}

void StoreOutlineNormal(dynamic_array<OutlinePoint>& points, size_t i)
{
    const Vector2f normal = CalculatePointNormal(points, i);
    points[i].normalX = normal.x;
    points[i].normalY = normal.y;
}

// Circular direction code of a step from the signs of (earlier - later); -1 for a
// step between equal points.
int StraightenDirectionCode(const OutlinePoint& earlier, const OutlinePoint& later)
{
    static const int kCodes[3][3] = {
        // rows by dx, columns by dy: -, 0, +
        {2, 1, 0},
        {3, -1, 7},
        {4, 5, 6},
    };
    // Neighbouring directions get neighbouring codes: a step towards +x is 1, one towards +x and
    // +y is 2, one towards +y is 3. StraightenOutline relies on this to compare directions modulo
    // 8.
    const int dx = (earlier.x > later.x) - (earlier.x < later.x);
    const int dy = (earlier.y > later.y) - (earlier.y < later.y);
    return kCodes[dx + 1][dy + 1];
}

// Appends the indices kept between corners a and b (b included, a not): the run is
// split at its farthest point from the chord until every point lies within half a
// pixel of it.
void SplitRunAtFarthestPoint(const dynamic_array<OutlinePoint>& points, dynamic_array<int32_t>& out, size_t a, size_t b,
                             dynamic_array<size_t>& pending)
{
    const size_t n = points.size();
    // Each pending entry is an end still to be reached from a; the loop replaces the
    // recursion on (a, farthest) so that long runs cannot exhaust the stack.
    pending.clear();
    pending.push_back(b);
    while (!pending.empty())
    {
        const size_t end = pending.back();
        // A run without inner points has nothing to split. The end becomes the new a, and the
        // entry below it on the stack is the next end to reach.
        if (end == a || end == OutlineWrapNext(a, n))
        {
            out.push_back(static_cast<int32_t>(end));
            a = end;
            pending.pop_back();
            continue;
        }
        const OutlinePoint& pa = points[a];
        const OutlinePoint& pb = points[end];
        // Line through both ends in the form nx * x + ny * y + c = 0. The normal is not scaled to
        // unit length, so the values below are distances times the chord's length.
        const float nx = pa.y - pb.y;
        const float ny = pb.x - pa.x;
        const float c = -(nx * pa.x + ny * pa.y);
        float farthestValue = -1.0f;
        size_t farthest = a;
        for (size_t k = a;; k = OutlineWrapNext(k, n))
        {
            const float value = std::fabs(nx * points[k].x + ny * points[k].y + c);
            if (value > farthestValue)
            {
                farthestValue = value;
                farthest = k;
            }
            if (k == end)
                break;
        }
        // Dividing by the larger of |nx| and |ny| gives the deviation along one axis, which is
        // what is held to half a pixel. For a chord from (0,0) to (8,2), the point (4,2) has value
        // 8 against a limit of 4, so the run is split; (3,1) has value 2 and may go.
        if (farthestValue <= Max(std::fabs(nx), std::fabs(ny)) * 0.5f || farthest == a || farthest == end)
        {
            out.push_back(static_cast<int32_t>(end));
            a = end;
            pending.pop_back();
            continue;
        }
        // The farthest point lies strictly between a and end, so each push shortens the run and
        // the loop ends.
        pending.push_back(farthest);
    }
}

// Reduces the corner-by-corner walk to few points and moves them along their normals by shift.
// Holes wind the other way, so normals point away from the solid area on both kinds of outline and
// a positive shift enlarges that area. Outlines under 3 points are left as they are.
void StraightenOutline(OutlinePath& path, float shift)
{
    dynamic_array<OutlinePoint>& points = path.points;
    const size_t n = points.size();
    if (n < 3)
        return;

    // Corners: where a run of steps in at most two neighbouring directions ends.
    dynamic_array<size_t> corners(kMemDefault);
    corners.push_back(0);
    int opening = -1;
    uint32_t seen = 0;
    int seenCount = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const int code = StraightenDirectionCode(points[i], points[OutlineWrapNext(i, n)]);
        if (code < 0)
            continue;
        if (opening < 0)
        {
            opening = code;
            seen = 1u << code;
            seenCount = 1;
            continue;
        }
        // A run may use its opening direction and one direct neighbour of it, which fits a
        // straight line drawn in pixels. With opening code 1, the codes 1, 1, 2, 1 continue the
        // run; 3 is not a neighbour and ends it, and so does 0 because it would be a third
        // direction.
        const bool neighbouring = code == opening || code == (opening + 1) % 8 || code == (opening + 7) % 8;
        const int countWithThis = seenCount + ((seen >> code) & 1u ? 0 : 1);
        if (neighbouring && countWithThis < 3)
        {
            seen |= 1u << code;
            seenCount = countWithThis;
            continue;
        }
        if (i != 0)
            corners.push_back(i);
        opening = -1;
        seen = 0;
        seenCount = 0;
    }

    dynamic_array<int32_t> kept(kMemDefault);
    dynamic_array<size_t> pending(kMemDefault);
    // The last run goes from the last corner round to point 0. Each call leaves out its first
    // corner, so a corner shared by two runs is stored once, and point 0 ends up last.
    for (size_t k = 0; k < corners.size(); ++k)
        SplitRunAtFarthestPoint(points, kept, corners[k], corners[(k + 1) % corners.size()], pending);

    dynamic_array<OutlinePoint> straightened(kMemDefault);
    straightened.reserve(kept.size());
    for (int32_t index : kept)
        straightened.push_back(points[static_cast<size_t>(index)]);
    points.swap(straightened);

    // All normals are computed before any point moves; moving points in the same loop would bend
    // the normals of their neighbours.
    for (size_t i = 0; i < points.size(); ++i)
        StoreOutlineNormal(points, i);
    for (OutlinePoint& p : points)
    {
        p.x += shift * p.normalX;
        p.y += shift * p.normalY;
    }
}

void CalculateOutlineBounds(OutlinePath& path)
{
    float minX = FLT_MAX, minY = FLT_MAX;
    float maxX = FLT_MIN, maxY = FLT_MIN;
    for (const OutlinePoint& p : path.points)
    {
        minX = Min(minX, p.x);
        minY = Min(minY, p.y);
        maxX = Max(maxX, p.x);
        maxY = Max(maxY, p.y);
    }
    // The shift can push points over the edge of the rectangle, so the bounds are limited to it.
    // SimplifyIteratively later clips outer outlines to these bounds.
    const float width = static_cast<float>(path.width);
    const float height = static_cast<float>(path.height);
    path.minX = Min(Max(minX, 0.0f), width);
    path.maxX = Min(Max(maxX, 0.0f), width);
    path.minY = Min(Max(minY, 0.0f), height);
    path.maxY = Min(Max(maxY, 0.0f), height);
}

// Fills the path in a fixed order: the bounds must follow the straightening, which moves points,
// and need width and height to be set.
void BuildOutlinePath(OutlinePath& path, const dynamic_array<TracePoint>& traced, int width, int height, int32_t sign,
                      float area, float shift)
{
    path.points.clear();
    path.points.reserve(traced.size());
    for (const TracePoint& t : traced)
    {
        OutlinePoint p;
        p.x = static_cast<float>(t.x);
        p.y = static_cast<float>(t.y);
        path.points.push_back(p);
    }
    path.width = width;
    path.height = height;
    path.sign = sign;
    path.area = area;
    StraightenOutline(path, shift);
    CalculateOutlineBounds(path);
    // Kept so that SimplifyOutline can run again with another detail without building on an
    // earlier simplification.
    path.sourcePoints = path.points;
}

// ---------------------------------------------------------------------------------
// Iterative simplification.

// +1 when removing point i adds area to a positively wound outline, else -1.
int CalculatePointTurn(const dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& prev = points[OutlineWrapPrev(i, n)];
    const OutlinePoint& here = points[i];
    const OutlinePoint& next = points[OutlineWrapNext(i, n)];
    // The corner (3,0) between (0,0) and (3,3) gives -9: it sticks out, cutting it off would lose
    // area, and the result is -1.
    const float cross = (prev.x - here.x) * (next.y - here.y) - (prev.y - here.y) * (next.x - here.x);
    if (cross > 0.0f)
        return 1;
    // Points in line have no turn, so the order of the two neighbours decides, which puts every
    // point in one of the two cost functions.
    if (cross == 0.0f && (next.y == prev.y ? prev.x > next.x : prev.y > next.y))
        return 1;
    return -1;
}

// Removing a point that adds area costs twice the triangle it cuts.
void CalculateConvexCost(dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& prev = points[OutlineWrapPrev(i, n)];
    const OutlinePoint& next = points[OutlineWrapNext(i, n)];
    OutlinePoint& here = points[i];
    // Cross product of the chord and the edge to the point: prev (0,0), here (2,1) and next (4,0)
    // give 4 for a triangle of area 2. A negative cost marks a point that RemoveCheapestPoint must
    // skip.
    const float cost = (next.x - prev.x) * (here.y - prev.y) - (prev.y - next.y) * (prev.x - here.x);
    here.cost = cost < 0.0f ? -1.0f : cost;
    // The neighbours of such a point stay where they are when it goes.
    here.shift = 0.0f;
}

// Removing a point that takes area away pushes both neighbours out along their
// normals by the distance that keeps the area; the cost is the area still changed
// around the point.
void CalculateConcaveCost(dynamic_array<OutlinePoint>& points, size_t i)
{
    const size_t n = points.size();
    const OutlinePoint& pp = points[OutlineWrapPrev(i, n, 2)];
    const OutlinePoint& p = points[OutlineWrapPrev(i, n)];
    const OutlinePoint& q = points[OutlineWrapNext(i, n)];
    const OutlinePoint& qq = points[OutlineWrapNext(i, n, 2)];
    OutlinePoint& here = points[i];
    auto refuse = [&]()
    {
        here.cost = -1.0f;
        here.shift = 0.0f;
    };

    const Vector2f m(p.normalX, p.normalY);
    const Vector2f k(q.normalX, q.normalY);
    const float mk = Dot(m, k);
    // The neighbours' normals must be less than 90 degrees apart yet not practically equal.
    // Otherwise no useful common push exists and the point is refused.
    if (mk < 0.0f || OutlineFloatsWithinSteps(mk, 0.0f, 10) || OutlineFloatsWithinSteps(mk, 1.0f, 10))
        return refuse();

    // F*s*s - G*s + H = 0 holds when the removed point lies on the line through both neighbours
    // moved by s. The new edge then passes through that point instead of cutting it off.
    const float F = m.y * k.x - k.y * m.x;
    const float G = m.y * (p.x - q.x) - (p.y - q.y) * m.x + (k.x - m.x) * (here.y - p.y) - (k.y - m.y) * (here.x - p.x);
    const float H = (p.x - q.x) * (here.y - p.y) - (p.y - q.y) * (here.x - p.x);
    float s;
    // With F near 0 the equation is linear and the division by 2F below would blow up.
    if (std::fabs(F) < 0.00001f)
    {
        if (std::fabs(G) <= 0.00001f)
            return refuse();
        s = H / G;
        // Catches NaN as well as large negative values; the -1 is then refused by the check on s
        // below.
        if (!(s > -1.0f))
            s = -1.0f;
    }
    else
    {
        const float discriminant = G * G - 4.0f * F * H;
        if (discriminant < 0.0f)
            return refuse();
        const float root = std::sqrt(discriminant);
        const float s1 = (G + root) / (2.0f * F);
        const float s2 = (G - root) / (2.0f * F);
        // Takes the smallest push when both solutions are positive, otherwise the larger one: 3
        // and 1 give 1, 2 and -1 give 2, while -1 and -2 give -1, which is refused next.
        s = (s1 > 0.0f && s2 > 0.0f) ? Min(s1, s2) : Max(s1, s2);
    }
    if (!(s >= 0.0f))
        return refuse();

    const Vector2f pm(p.x + s * m.x, p.y + s * m.y);
    const Vector2f qm(q.x + s * k.x, q.y + s * k.y);
    // Twice the area of the four triangles gained: one on each side of p as it moves to pm, and
    // one on each side of q as it moves to qm. This is the same scale as in CalculateConvexCost,
    // so both kinds of cost can be compared.
    here.cost = (q.y - here.y) * (qm.x - here.x) - (here.x - q.x) * (here.y - qm.y) + (here.x - pm.x) * (p.y - pm.y) -
                (pm.x - p.x) * (pm.y - here.y) + (pm.x - pp.x) * (p.y - pp.y) - (pp.x - p.x) * (pp.y - pm.y) +
                (q.y - qm.y) * (qq.x - qm.x) - (qm.x - q.x) * (qm.y - qq.y);
    here.shift = s;
}

// Whether the segment crosses an edge of the outline. Edges sharing an end point with
// the segment and edges nearly parallel to it do not count.
bool SegmentIntersectsOutline(const dynamic_array<OutlinePoint>& points, const Vector2f& a, const Vector2f& b)
{
    const size_t n = points.size();
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    for (size_t j = 0; j < n; ++j)
    {
        const Vector2f e0 = OutlinePos(points[j]);
        const Vector2f e1 = OutlinePos(points[OutlineWrapNext(j, n)]);
        if (e0 == a || e0 == b || e1 == a || e1 == b)
            continue;
        const double ex = static_cast<double>(e1.x) - e0.x;
        const double ey = static_cast<double>(e1.y) - e0.y;
        const double cross = dx * ey - dy * ex;
        // Besides skipping near-parallel edges, this keeps the divisions by cross from blowing up.
        if (std::fabs(cross) < 0.00001)
            continue;
        const double ax = static_cast<double>(e0.x) - a.x;
        const double ay = static_cast<double>(e0.y) - a.y;
        // t is the place of the crossing along a-b and u its place along the edge; touching an end
        // counts. From (0,0) to (4,0) against the edge (2,-1) to (2,3), cross is 16, t is 0.5 and
        // u is 0.25, so they intersect.
        const double t = (ax * ey - ay * ex) / cross;
        const double u = (ax * dy - ay * dx) / cross;
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

// Removes the one point whose removal costs least and does not make the outline cross itself, and
// lists in updateList the points to be recomputed. Returns false when no point can go. Costs,
// shifts, turns and normals must be current, and updateList empty, on entry.
bool RemoveCheapestPoint(OutlinePath& path)
{
    dynamic_array<OutlinePoint>& points = path.points;
    const size_t n = points.size();
    // From 5 points up, the two neighbours on either side are four different points, and a removal
    // leaves at least 4.
    if (n < 5)
        return false;

    // Each round either returns or marks one more point as refused, so there are at most n + 1
    // rounds.
    for (;;)
    {
        size_t best = n;
        float bestValue = 0.0f;
        for (size_t j = 0; j < n; ++j)
        {
            // Written this way round so that a NaN cost is skipped along with the negative ones.
            if (!(points[j].cost >= 0.0f))
                continue;
            // total holds what earlier removals next to this point have cost, so repeated removals
            // in one place grow dearer and spread along the outline. On equal values the lower
            // index wins.
            const float value = points[j].cost + points[j].total;
            if (best == n || value < bestValue)
            {
                best = j;
                bestValue = value;
            }
        }
        if (best == n)
            return false;

        const size_t i = best;
        const size_t ipp = OutlineWrapPrev(i, n, 2), ip = OutlineWrapPrev(i, n);
        const size_t iq = OutlineWrapNext(i, n), iqq = OutlineWrapNext(i, n, 2);
        OutlinePoint& candidate = points[i];
        if (candidate.turn == -1)
        {
            // The neighbours are moved in place first, so that the new segments are
            // checked against the outline as it would be (edges through the moved
            // points share an end with them and do not count); a refusal moves them
            // back.
            const float s = candidate.shift;
            const Vector2f oldP = OutlinePos(points[ip]);
            const Vector2f oldQ = OutlinePos(points[iq]);
            const Vector2f pm(oldP.x + s * points[ip].normalX, oldP.y + s * points[ip].normalY);
            const Vector2f qm(oldQ.x + s * points[iq].normalX, oldQ.y + s * points[iq].normalY);
            points[ip].x = pm.x;
            points[ip].y = pm.y;
            points[iq].x = qm.x;
            points[iq].y = qm.y;
            if (SegmentIntersectsOutline(points, OutlinePos(points[ipp]), pm) ||
                SegmentIntersectsOutline(points, pm, qm) ||
                SegmentIntersectsOutline(points, qm, OutlinePos(points[iqq])))
            {
                points[ip].x = oldP.x;
                points[ip].y = oldP.y;
                points[iq].x = oldQ.x;
                points[iq].y = oldQ.y;
                // The refusal lasts until the point is listed in updateList again and its cost is
                // recomputed.
                candidate.cost = -1.0f;
                continue;
            }
            points[ip].total += candidate.cost;
            points[iq].total += candidate.cost;
            // Moving both neighbours also changes the edges at the points beyond them, so four
            // points need new normals and costs; without a move, the two neighbours are enough.
            for (size_t index : {ipp, ip, iq, iqq})
                path.updateList.push_back(static_cast<int32_t>(index));
        }
        else
        {
            if (SegmentIntersectsOutline(points, OutlinePos(points[ip]), OutlinePos(points[iq])))
            {
                candidate.cost = -1.0f;
                continue;
            }
            points[ip].total += candidate.cost;
            points[iq].total += candidate.cost;
            path.updateList.push_back(static_cast<int32_t>(ip));
            path.updateList.push_back(static_cast<int32_t>(iq));
        }

        // The candidate is a reference into points, so its cost and shift must be read before this
        // erase. The indices behind it move down by one: removing point 3 turns a list of 1, 2, 4,
        // 5 into 1, 2, 3, 4.
        points.erase(points.begin() + static_cast<ptrdiff_t>(i));
        for (int32_t& index : path.updateList)
        {
            if (index > static_cast<int32_t>(i))
                --index;
        }
        return true;
    }
}

// Keeps the part of the outline on one side of an axis-aligned border; crossing
// points are computed in double precision on the line through the edge.
void ClipOutlineAtBorder(dynamic_array<OutlinePoint>& points, int axis, float limit, bool keepAbove,
                         dynamic_array<OutlinePoint>& scratch)
{
    const size_t n = points.size();
    if (n == 0)
        return;
    auto inside = [&](const OutlinePoint& p)
    {
        const float v = axis == 0 ? p.x : p.y;
        return keepAbove ? v >= limit : v <= limit;
    };
    scratch.clear();
    for (size_t k = 0; k < n; ++k)
    {
        const OutlinePoint& a = points[k];
        const OutlinePoint& b = points[OutlineWrapNext(k, n)];
        const bool aInside = inside(a);
        if (aInside)
            scratch.push_back(a);
        // A crossing is added only where an edge changes sides, so the divisors below are not
        // zero. Points exactly on the border count as inside.
        if (aInside == inside(b))
            continue;
        OutlinePoint crossing;
        if (axis == 0)
        {
            crossing.x = limit;
            // Cutting the edge from (2,1) to (6,3) at x = 4 gives y = 1 + 2 * 2 / 4 = 2.
            crossing.y =
                static_cast<float>(a.y + (static_cast<double>(limit) - a.x) * (static_cast<double>(b.y) - a.y) /
                                             (static_cast<double>(b.x) - a.x));
        }
        else
        {
            crossing.y = limit;
            // An edge along the border's normal keeps its x exactly, free of rounding.
            crossing.x = a.x == b.x ? a.x
                                    : static_cast<float>(a.x + (static_cast<double>(limit) - a.y) *
                                                                   (static_cast<double>(b.x) - a.x) /
                                                                   (static_cast<double>(b.y) - a.y));
        }
        scratch.push_back(crossing);
    }
    points.swap(scratch);
}

// Cuts at the four borders in turn, each working on the result of the one before.
void ClipOutlineToBounds(OutlinePath& path)
{
    dynamic_array<OutlinePoint> scratch(kMemDefault);
    ClipOutlineAtBorder(path.points, 0, path.minX, true, scratch);
    ClipOutlineAtBorder(path.points, 0, path.maxX, false, scratch);
    ClipOutlineAtBorder(path.points, 1, path.minY, true, scratch);
    ClipOutlineAtBorder(path.points, 1, path.maxY, false, scratch);
}

// Removes points one at a time, recomputing just the points affected by the last removal. Needs at
// least 5 points, which SimplifyOutline ensures, because the cost functions look two points to
// each side.
void SimplifyIteratively(OutlinePath& path, size_t target)
{
    dynamic_array<OutlinePoint>& points = path.points;
    target = Max<size_t>(target, 5);
    path.updateList.clear();
    // Nothing has been computed yet, so the first round covers every point.
    for (size_t i = 0; i < points.size(); ++i)
        path.updateList.push_back(static_cast<int32_t>(i));

    size_t countBefore;
    bool removed;
    do
    {
        // Normals and turns first: the costs read the neighbours' normals.
        for (int32_t index : path.updateList)
        {
            StoreOutlineNormal(points, static_cast<size_t>(index));
            points[static_cast<size_t>(index)].turn = CalculatePointTurn(points, static_cast<size_t>(index));
        }
        for (int32_t index : path.updateList)
        {
            if (points[static_cast<size_t>(index)].turn == -1)
                CalculateConcaveCost(points, static_cast<size_t>(index));
            else
                CalculateConvexCost(points, static_cast<size_t>(index));
        }
        path.updateList.clear();
        countBefore = points.size();
        // The count compared is the one before the removal: with target 10, the round that starts
        // with 10 points still removes one and the loop ends at 9, unless it runs out of removable
        // points earlier.
        removed = RemoveCheapestPoint(path);
    } while (countBefore > target && removed);

    // Pushing neighbours outwards can carry an outer outline past its bounds; the normals of a
    // hole point into the hole instead.
    if (path.sign == kOutlineOuter)
        ClipOutlineToBounds(path);
}

// ---------------------------------------------------------------------------------
// Simplification by splitting.

struct OutlineArc
{
    // start and end are kept points, given as indices into the full outline. size counts the
    // points from one to the other with both ends, and order is the number of the arc in the
    // queue.
    size_t start;
    size_t end;
    size_t split;
    size_t size;
    size_t order;
};

// Larger arcs first; among equal sizes the one queued first.
struct OutlineArcLess
{
    bool operator()(const OutlineArc& a, const OutlineArc& b) const
    {
        // Standard heaps bring the greatest element to the front, so among equal sizes the higher
        // order number has to compare as less. Arcs are ranked by their number of points, not by
        // how far they bulge.
        return a.size != b.size ? a.size < b.size : a.order > b.order;
    }
};

// Queues the arc from start to end (along the outline) when it has points inside;
// its split point is the one farthest from its chord.
void QueueOutlineArc(const dynamic_array<OutlinePoint>& points, size_t start, size_t end,
                     dynamic_array<OutlineArc>& heap, size_t& order)
{
    const size_t n = points.size();
    // Adding n lets an arc run past the last index: with n 10, start 8 and end 2, the size is 5,
    // for the points 8, 9, 0, 1 and 2.
    const size_t size = (end + n - start) % n + 1;
    if (size < 3)
        return;
    const Vector2f a = OutlinePos(points[start]);
    const Vector2f b = OutlinePos(points[end]);
    size_t split = OutlineWrapNext(start, n);
    float farthest = -1.0f;
    for (size_t k = split; k != end; k = OutlineWrapNext(k, n))
    {
        const float d = DistanceToOutlineSegment(OutlinePos(points[k]), a, b);
        // Among equally far points the last one along the arc is taken.
        if (d >= farthest)
        {
            farthest = d;
            split = k;
        }
    }
    heap.push_back(OutlineArc{start, end, split, size, order++});
    std::push_heap(heap.begin(), heap.end(), OutlineArcLess());
}

// Index of the point farthest from the given one. The last wins on equal distance, so if all
// points coincide the result is the last index.
size_t FarthestOutlinePointFrom(const dynamic_array<OutlinePoint>& points, size_t from)
{
    const Vector2f origin = OutlinePos(points[from]);
    size_t farthest = 0;
    float best = -1.0f;
    for (size_t k = 0; k < points.size(); ++k)
    {
        const float d = SqrMagnitude(OutlinePos(points[k]) - origin);
        if (d >= best)
        {
            best = d;
            farthest = k;
        }
    }
    return farthest;
}

// Starts from two points far apart and keeps adding the split point of the largest arc. Kept
// points stay at their places, unlike in SimplifyIteratively, which may move neighbours.
void SimplifyBySplitting(OutlinePath& path, size_t target)
{
    dynamic_array<OutlinePoint>& points = path.points;
    // Going to the farthest point twice finds a long span cheaply, without comparing every pair.
    // The two are equal only when all points coincide, and the outline then stays as it is.
    const size_t c = FarthestOutlinePointFrom(points, 0);
    const size_t d = FarthestOutlinePointFrom(points, c);
    if (c == d)
        return;

    dynamic_array<size_t> kept(kMemDefault);
    kept.push_back(c);
    kept.push_back(d);
    dynamic_array<OutlineArc> heap(kMemDefault);
    size_t order = 0;
    QueueOutlineArc(points, c, d, heap, order);
    QueueOutlineArc(points, d, c, heap, order);

    // Two points are already kept, so a target of 10 needs 8 splits; targets below 5 still get 2,
    // for 4 points. Fewer are kept if the arcs run out first.
    const size_t splits = target < 5 ? 2 : target - 2;
    for (size_t added = 0; added < splits && !heap.empty();)
    {
        std::pop_heap(heap.begin(), heap.end(), OutlineArcLess());
        const OutlineArc arc = heap.back();
        heap.pop_back();
        kept.push_back(arc.split);
        if (++added == splits)
            break;
        QueueOutlineArc(points, arc.start, arc.split, heap, order);
        QueueOutlineArc(points, arc.split, arc.end, heap, order);
    }

    // Splits come in order of arc size; sorting the indices restores the order along the outline.
    std::sort(kept.begin(), kept.end());
    dynamic_array<OutlinePoint> simplified(kMemDefault);
    simplified.reserve(kept.size());
    for (size_t index : kept)
        simplified.push_back(points[index]);
    points.swap(simplified);
}
} // namespace

// ---------------------------------------------------------------------------------

void BuildCornerGrid(const ColorRGBA32* pixels, int width, int height, int alphaTolerance, int extrude, CornerGrid& out)
{
    // Negative sizes count as 0. The pixel array must hold at least width * height entries, which
    // GenerateOutline checks before calling.
    const size_t w = static_cast<size_t>(Max(width, 0));
    const size_t h = static_cast<size_t>(Max(height, 0));
    const size_t pixelCount = w * h;

    DynamicBitSet solid(kMemDefault);
    solid.Resize(pixelCount);
    for (size_t i = 0; i < pixelCount; ++i)
    {
        if (pixels[i].a > alphaTolerance)
            solid.Set(i);
    }

    if (extrude != 0 && pixelCount != 0)
    {
        // City-block distance to the nearest solid pixel, in two passes.
        dynamic_array<int32_t> distance(pixelCount, kMemDefault);
        // More than the distance between any two pixels of the rectangle, so it stands for no
        // solid pixel reached yet.
        const int32_t far = width + height;
        for (size_t y = 0; y < h; ++y)
        {
            for (size_t x = 0; x < w; ++x)
            {
                const size_t i = y * w + x;
                int32_t d = solid.Test(i) ? 0 : far;
                if (d != 0 && y > 0)
                    d = Min(d, distance[i - w] + 1);
                if (d != 0 && x > 0)
                    d = Min(d, distance[i - 1] + 1);
                distance[i] = d;
            }
        }
        // The first pass carried distances from lower rows and columns; this one brings them back
        // from higher ones, after which they are final.
        for (size_t y = h; y-- > 0;)
        {
            for (size_t x = w; x-- > 0;)
            {
                const size_t i = y * w + x;
                int32_t d = distance[i];
                if (y + 1 < h)
                    d = Min(d, distance[i + w] + 1);
                if (x + 1 < w)
                    d = Min(d, distance[i + 1] + 1);
                distance[i] = d;
                // Growth reads the distances and never the solid bits, so newly set pixels do not
                // spread further. An extrude of 1 turns a single pixel into a plus of 5; a
                // negative one adds nothing.
                if (d <= extrude)
                    solid.Set(i);
            }
        }
    }

    // One more corner than pixels each way. Pixels side by side share corners, so touching solid
    // pixels, even diagonal ones, join into one region.
    out.width = static_cast<int32_t>(w + 1);
    out.height = static_cast<int32_t>(h + 1);
    out.bits.Clear();
    out.bits.Resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (size_t y = 0; y < h; ++y)
    {
        for (size_t x = 0; x < w; ++x)
        {
            if (!solid.Test(y * w + x))
                continue;
            const int cx = static_cast<int>(x);
            const int cy = static_cast<int>(y);
            out.Set(cx, cy, true);
            out.Set(cx + 1, cy + 1, true);
            out.Set(cx, cy + 1, true);
            out.Set(cx + 1, cy, true);
        }
    }
}

bool GenerateOutline(OutlineSet& out, const ColorRGBA32* pixels, size_t pixelCount, int width, int height,
                     int alphaTolerance, int holeFlags, int extrude, int simplifyMode, float detail, float shift)
{
    out.paths.clear();
    out.reference = CornerGrid();
    out.working = CornerGrid();
    out.nextSearchCorner = 0;
    // An empty rectangle is a success without paths, while the failures below report an error and
    // return false.
    if (width <= 0 || height <= 0)
        return true;
    if (width > kMaxOutlineRectSize || height > kMaxOutlineRectSize)
    {
        ErrorString(FormatString("Outline generation failed: a %dx%d pixel rectangle is larger than %d pixels a side.",
                                 width, height, kMaxOutlineRectSize));
        return false;
    }
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels == nullptr || pixelCount < needed)
    {
        ErrorString(FormatString("Outline generation failed: %zu pixels given for a %dx%d pixel rectangle.",
                                 pixels == nullptr ? size_t(0) : pixelCount, width, height));
        return false;
    }

    BuildCornerGrid(pixels, width, height, alphaTolerance, extrude, out.reference);
    // Tracing uses up the working copy.
    out.working = out.reference;

    const bool automaticDetail = detail < 0.0f;
    const float smallHoleArea = static_cast<float>(width) * static_cast<float>(height) * 0.25f;
    dynamic_array<TracePoint> traced(kMemDefault);
    int32_t sign;
    float area;
    float totalArea = 0.0f;
    while (FindNextOutline(out, traced, sign, area))
    {
        // FindNextOutline has already flipped the hole's inside, so solid islands in a skipped
        // hole are still found. With automatic detail, holes under a quarter of the rectangle's
        // area are skipped even when holes are asked for.
        if (sign == kOutlineHole && ((holeFlags & 1) == 0 || (automaticDetail && area < smallHoleArea)))
            continue;
        OutlinePath& path = out.paths.emplace_back();
        BuildOutlinePath(path, traced, width, height, sign, area, shift);
        totalArea += sign == kOutlineOuter ? area : -area;
    }

    // Needs all paths, so simplification waits until tracing is done. More area per unit of weight
    // lowers the detail and keeps more points: an area of 4096 with one outline of 12 points gives
    // 1 - 1.667 / 10, about 0.83.
    if (automaticDetail)
    {
        float weight = 0.0f;
        for (const OutlinePath& path : out.paths)
            weight += path.sign == kOutlineHole ? 2.0f : static_cast<float>(path.points.size()) - 2.0f;
        // Without any weight the ratio would be unbounded: keep every point.
        detail = weight > 0.0f ? Clamp01(1.0f - 0.00040690103f * totalArea / weight) : 0.0f;
    }

    for (OutlinePath& path : out.paths)
    {
        SimplifyOutline(path, simplifyMode, detail);
        for (OutlinePoint& p : path.points)
        {
            // Halves always round up, also below zero: 2.5 becomes 3 and -0.5 becomes 0. Only
            // points is rounded, so sourcePoints keeps its fractions.
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
    }
    return true;
}

void SimplifyOutline(OutlinePath& path, int mode, float detail)
{
    path.points = path.sourcePoints;
    const size_t count = path.points.size();
    if (count <= 4)
        return;
    // The fraction is cut off: 20 points at detail 0.75 aim for 5. Each method applies its own
    // minimum to this target.
    const size_t target = static_cast<size_t>(static_cast<float>(count) * (1.0f - ClampOutlineDetail(detail)));
    if (mode == kOutlineSimplifyIterative)
        SimplifyIteratively(path, target);
    else
        SimplifyBySplitting(path, target);
}

// The points in line are removed from the copy alone, and the set stays as it is. An index out of
// range gives a default path.
OutlinePath CopyOutlinePath(const OutlineSet& set, size_t index)
{
    if (index >= set.paths.size())
        return OutlinePath();
    OutlinePath copy = set.paths[index];
    RemoveCollinearPoints(copy.points);
    return copy;
}

// The bounds depend on the size limits, so they are computed again from the current points.
void SetOutlineSize(OutlinePath& path, int width, int height)
{
    path.width = width;
    path.height = height;
    CalculateOutlineBounds(path);
}

// Union of the bounds stored in the paths. Without paths it returns false and leaves out
// untouched.
bool GetOutlinesBounds(const OutlineSet& set, Rectf& out)
{
    if (set.paths.empty())
        return false;
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const OutlinePath& path : set.paths)
    {
        minX = Min(minX, path.minX);
        minY = Min(minY, path.minY);
        maxX = Max(maxX, path.maxX);
        maxY = Max(maxY, path.maxY);
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// Drops points within the tolerance of the segment between their neighbours, repeated points
// included. The tip of a spike stays, because the distance is to the segment and not to its line.
void RemoveCollinearPoints(dynamic_array<OutlinePoint>& points)
{
    const float kTolerance = 0.0001f;
    for (size_t i = 0; i + 2 < points.size();)
    {
        const Vector2f p = OutlinePos(points[i]);
        const Vector2f m = OutlinePos(points[i + 1]);
        const Vector2f q = OutlinePos(points[i + 2]);
        // After a removal i stays put, so the same first point is tested against the next middle
        // one; (0,0), (1,0), (2,0), (3,0) shrinks to its two ends.
        if (DistanceToOutlineSegment(m, p, q) <= kTolerance)
            points.erase(points.begin() + static_cast<ptrdiff_t>(i + 1));
        else
            ++i;
    }
    // The loop never tests the first and last points as middle ones, so both are checked here
    // across the closing edge, the last one against whatever point is first by then.
    if (points.size() >= 3 &&
        DistanceToOutlineSegment(OutlinePos(points[0]), OutlinePos(points.back()), OutlinePos(points[1])) <= kTolerance)
        points.erase(points.begin());
    if (points.size() >= 3 && DistanceToOutlineSegment(OutlinePos(points.back()), OutlinePos(points[points.size() - 2]),
                                                       OutlinePos(points[0])) <= kTolerance)
        points.erase(points.end() - 1);
}
