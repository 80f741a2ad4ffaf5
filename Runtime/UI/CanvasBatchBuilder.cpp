/*
 * Puts a canvas's draw entries into an order that keeps overlapping elements correctly layered,
 * then cuts that order into batches and draw calls. SortCanvasDrawEntries gives each entry a depth
 * from the entries it overlaps and sorts by depth, material and texture, so that entries which can
 * share a draw call tend to become neighbours. BuildCanvasBatches merges only neighbours, so its
 * result depends on that order. It writes one sub-batch per entry and fills a property sheet per
 * draw call. The sheets use the four shared property names, so InitCanvasPropertyNames has to have
 * interned them first.
 */
#include "Runtime/UI/CanvasBatchBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace UI
{
const char* const kCanvasEntryTooLargeWarning =
    "%d canvas element(s) have more than 65535 vertices in one submesh and are not drawn.";

namespace
{
FastPropertyName gMainTex;
FastPropertyName gTextureSampleAdd;
FastPropertyName gUseClipRect;
FastPropertyName gClipRect;

// An entry covering more cells than this is placed like an entry outside the canvas plane
// (after everything before it): the grid walk stays bounded whatever the bounds say.
constexpr int64_t kMaxCellsPerEntry = 4096;

bool IsGridEntry(const CanvasDrawEntry& entry)
{
    // Only entries that pass this test may share a depth layer; a nested canvas is excluded even
    // when it is flat.
    return entry.flat && !entry.nestedCanvas;
}

struct CellRange
{
    // Both ends are inclusive, so the defaults (0 to -1) describe an empty range. CellsOf relies
    // on this when it returns early for NaN bounds.
    int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;

    bool Empty() const { return x1 < x0 || y1 < y0; }
    // Saturates just above the limit: huge ranges must not overflow the product.
    int64_t Count() const
    {
        if (Empty())
            return 0;
        const int64_t width = x1 - x0 + 1;
        const int64_t height = y1 - y0 + 1;
        // Each side is tested before multiplying, because clamped coordinates can still give sides
        // near 2e12, whose product does not fit in 64 bits. A range of 64 by 64 cells gives 4096
        // and is still accepted by the sort; 5000 by 1 gives 4097 and is not.
        if (width > kMaxCellsPerEntry || height > kMaxCellsPerEntry)
            return kMaxCellsPerEntry + 1;
        return width * height;
    }
};

// Cell coordinates clamped to a range that cannot overflow; NaN bounds touch no cell.
int64_t CellCoordinate(double value)
{
    if (std::isnan(value))
        return 0;
    // The clamp has to come before the cast: converting an infinite or out-of-range double to an
    // integer is undefined.
    return static_cast<int64_t>(std::clamp(value, -1e12, 1e12));
}

CellRange CellsOf(const CanvasDrawEntry& entry, int32_t cellSize)
{
    // A cell size of zero or less becomes 1, which keeps the divisions below valid.
    const double s = static_cast<double>(std::max(cellSize, 1));
    const double minX = entry.overlapLow[0];
    const double minY = entry.overlapLow[1];
    const double maxX = entry.overlapHigh[0];
    const double maxY = entry.overlapHigh[1];
    CellRange range;
    if (std::isnan(minX) || std::isnan(minY) || std::isnan(maxX) || std::isnan(maxY))
        return range;
    // The low edge rounds down and the high edge rounds up, less one for the inclusive end. With
    // cells of 100, an extent of 50 to 150 covers cells 0 to 1, while 0 to 100 covers only cell 0.
    // A zero-width extent exactly on a cell border, such as 100 to 100, gives 1 to 0, which is
    // empty.
    range.x0 = CellCoordinate(std::floor(minX / s));
    range.x1 = CellCoordinate(std::ceil(maxX / s)) - 1;
    range.y0 = CellCoordinate(std::floor(minY / s));
    range.y1 = CellCoordinate(std::ceil(maxY / s)) - 1;
    return range;
}

// The placed entry's low lanes against the new entry's high lanes: all four strict, so
// rectangles touching along an edge do not overlap.
bool Overlaps(const CanvasDrawEntry& placed, const CanvasDrawEntry& entry)
{
    return placed.overlapLow[0] < entry.overlapHigh[0] && placed.overlapLow[1] < entry.overlapHigh[1] &&
           placed.overlapLow[2] < entry.overlapHigh[2] && placed.overlapLow[3] < entry.overlapHigh[3];
}

// One placed entry as a cell remembers it: its index in the entry array and its depth relative to
// the current base depth. Relative depths suffice because the grid is cleared whenever the base
// changes.
struct CellItem
{
    int32_t entry;
    int32_t localDepth;
};

struct CellKey
{
    int64_t x;
    int64_t y;
    bool operator==(const CellKey& other) const { return x == other.x && y == other.y; }
};

struct CellKeyHash
{
    size_t operator()(const CellKey& key) const
    {
        return std::hash<int64_t>()(key.x * 73856093LL) ^ std::hash<int64_t>()(key.y * 19349663LL);
    }
};

using CellItems = std::vector<CellItem, StlAllocator<CellItem, kMemTempAlloc>>;
using DepthGridCells = std::unordered_map<CellKey, CellItems, CellKeyHash, std::equal_to<CellKey>,
                                          StlAllocator<std::pair<const CellKey, CellItems>, kMemTempAlloc>>;

// What the sort compares for one entry. The depth here is absolute, with the base depth already
// added.
struct DepthSortKey
{
    int32_t entryIndex;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};

// The local depth of a flat entry among those already in the grid; stores it in its cells.
// touched is scratch space for the cells the entry covers (each looked up once).
int32_t PlaceInGrid(DepthGridCells& cells, const CanvasDrawEntry* entries, int32_t index, const CellRange& range,
                    std::vector<CellItems*, StlAllocator<CellItems*, kMemTempAlloc>>& touched)
{
    // The entry joins the highest layer it overlaps if it is compatible with everything it
    // overlaps there, and otherwise goes one above. For example, two labels with the same
    // material, texture and clip, each over the same image, both get depth 1 above the image's 0,
    // even though they come from different widgets, and so can be drawn together.
    const CanvasDrawEntry& e = entries[index];
    touched.clear();
    int32_t local = 0;
    for (int64_t y = range.y0; y <= range.y1; ++y)
    {
        for (int64_t x = range.x0; x <= range.x1; ++x)
        {
            // Looking up a missing cell creates it empty. Pointers to the elements of an
            // unordered_map survive rehashing, so those gathered in touched stay valid while
            // further cells are added.
            CellItems& items = cells[CellKey{x, y}];
            touched.push_back(&items);
            int32_t highest = -1;
            bool differs = false;
            for (const CellItem& item : items)
            {
                const CanvasDrawEntry& p = entries[item.entry];
                if (!Overlaps(p, e))
                    continue;
                // A higher layer discards the verdict of the lower ones: they are drawn earlier
                // anyway, so only the topmost overlapped layer decides.
                if (item.localDepth > highest)
                {
                    highest = item.localDepth;
                    differs = EntriesDiffer(p, e);
                }
                else if (item.localDepth == highest)
                {
                    differs = differs || EntriesDiffer(p, e);
                }
            }
            // With a highest overlapped depth of 2, the cell asks for 2 if all entries met at that
            // depth are compatible and 3 if one differs. With no overlap it asks for 0.
            const int32_t cellDepth = highest < 0 ? 0 : highest + (differs ? 1 : 0);
            local = std::max(local, cellDepth);
        }
    }
    // Stored only after all cells are examined, so that each cell records the final depth and not
    // just the depth that cell asked for. Later entries meeting this one in any cell then see the
    // same value.
    for (CellItems* items : touched)
        items->push_back(CellItem{index, local});
    return local;
}

void SetSheet(ShaderPropertySheet& sheet, const CanvasDrawEntry& f)
{
    // Draw call slots are reused with their sheets, so values left by the previous use have to go
    // first.
    sheet.Clear(true);
    sheet.ReserveProperties(4);
    sheet.SetTextureWithExplicitSize(gMainTex, TextureID(f.textureID), static_cast<int32_t>(f.textureSize[0]),
                                     static_cast<int32_t>(f.textureSize[1]), f.texelSize[0], f.texelSize[1]);
    const float add = f.alphaOnlyTexture ? 1.0f : 0.0f;
    sheet.SetVector(gTextureSampleAdd, Vector4f(add, add, add, 0.0f), false);
    sheet.SetFloat(gUseClipRect, f.clipEnabled ? 1.0f : 0.0f, false);
    const float inf = std::numeric_limits<float>::infinity();
    const Rectf& r = f.clipRect;
    // The rectangle becomes its two corners: x 10, y 20, width 100, height 50 gives (10, 20, 110,
    // 70). Without clipping the bounds are infinite, so they exclude no finite point.
    const Vector4f clip = f.clipEnabled ? Vector4f(r.x, r.y, r.x + r.width, r.y + r.height) : Vector4f(-inf, -inf, inf, inf);
    sheet.SetVector(gClipRect, clip, false);
}

bool SameClip(const CanvasDrawEntry& a, const CanvasDrawEntry& b)
{
    // Two entries without clipping match whatever their rectangles hold. With clipping, a NaN in
    // either rectangle makes the comparison fail, even for an entry compared with itself.
    if (a.clipEnabled != b.clipEnabled)
        return false;
    if (!a.clipEnabled)
        return true;
    return std::fabs(a.clipRect.x - b.clipRect.x) <= 1e-6f && std::fabs(a.clipRect.y - b.clipRect.y) <= 1e-6f &&
           std::fabs(a.clipRect.width - b.clipRect.width) <= 1e-6f &&
           std::fabs(a.clipRect.height - b.clipRect.height) <= 1e-6f;
}

bool JoinsDrawCall(const CanvasDrawEntry& first, const CanvasDrawEntry& entry)
{
    // Candidates are compared with the first entry of the call, since its values fill the sheet.
    // Comparing with the previous entry instead would let small clip differences within the
    // tolerance add up.
    return !entry.nestedCanvas && entry.materialID == first.materialID && entry.textureID == first.textureID &&
           entry.alphaOnlyTexture == first.alphaOnlyTexture && SameClip(first, entry);
}

int64_t VertexCountOf(const CanvasDrawEntry& entry)
{
    return static_cast<int64_t>(entry.subMesh.vertexCount);
}

CanvasDrawCall& TakeDrawCall(CanvasBatchData& data)
{
    // usedDrawCalls is a cursor over a pool: slots past it are reused before the array grows.
    // Growing may move the slots, so finish with one returned reference before taking the next.
    if (data.usedDrawCalls >= static_cast<int32_t>(data.drawCalls.size()))
        data.drawCalls.push_back(CanvasDrawCall());
    CanvasDrawCall& call = data.drawCalls[static_cast<size_t>(data.usedDrawCalls)];
    ++data.usedDrawCalls;
    // Allocated once for a slot and then kept with it.
    if (call.sheet == nullptr)
        call.sheet = TALVO_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    return call;
}
} // namespace

void InitCanvasPropertyNames()
{
    // Before the table exists an id would be queued once per call; the next call (the
    // batch build on the main thread) interns them.
    if (!IsPropertyNameTableInitialized())
        return;
    // Each name is checked separately, so repeated calls leave names that are already valid alone.
    if (!gMainTex.IsValid())
        FastPropertyName::Init(gMainTex, "_MainTex");
    if (!gTextureSampleAdd.IsValid())
        FastPropertyName::Init(gTextureSampleAdd, "_TextureSampleAdd");
    if (!gUseClipRect.IsValid())
        FastPropertyName::Init(gUseClipRect, "_UseClipRect");
    if (!gClipRect.IsValid())
        FastPropertyName::Init(gClipRect, "_ClipRect");
}

bool EntriesDiffer(const CanvasDrawEntry& placed, const CanvasDrawEntry& entry)
{
    if (&placed == &entry)
        return false;
    // The test is not symmetric: only the new entry is checked for being a grid entry. A new entry
    // that is not one differs from everything but itself.
    const bool compatible = IsGridEntry(entry) && placed.materialID == entry.materialID &&
                            placed.textureID == entry.textureID && placed.alphaOnlyTexture == entry.alphaOnlyTexture &&
                            SameClip(placed, entry);
    return !compatible;
}

void SortCanvasDrawEntries(const CanvasDrawEntry* entries, int32_t count, CanvasDrawEntry* out, int32_t cellSize)
{
    if (count <= 0)
        return;
    std::vector<DepthSortKey, StlAllocator<DepthSortKey, kMemTempAlloc>> keys(static_cast<size_t>(count));
    DepthGridCells cells;
    cells.reserve(static_cast<size_t>(std::min(count, 4096)));
    std::vector<CellItems*, StlAllocator<CellItems*, kMemTempAlloc>> touched;
    // Depths restart from baseDepth each time the grid is cleared, while maxDepth is the highest
    // depth given out so far.
    int32_t baseDepth = 0;
    int32_t maxDepth = 0;
    int32_t i = 0;
    // Also fills the range for the caller. An empty range counts zero cells and so passes; such an
    // entry takes the base depth without being stored in the grid.
    auto placedInGrid = [&](int32_t index, CellRange& range) {
        if (!IsGridEntry(entries[index]))
            return false;
        range = CellsOf(entries[index], cellSize);
        return range.Count() <= kMaxCellsPerEntry;
    };
    while (i < count)
    {
        CellRange range;
        if (placedInGrid(i, range))
        {
            const int32_t local = range.Empty() ? 0 : PlaceInGrid(cells, entries, i, range, touched);
            const int32_t depth = baseDepth + local;
            maxDepth = std::max(maxDepth, depth);
            keys[static_cast<size_t>(i)] = DepthSortKey{entries[i].entryIndex, depth, entries[i].materialID,
                                                        static_cast<uint32_t>(entries[i].textureID)};
            ++i;
            continue;
        }
        // A run of entries that cannot share layers: each gets a layer of its own, and
        // everything after the run starts above them.
        while (i < count && !placedInGrid(i, range))
        {
            // If the grid so far reached depth 2, a run of two gets 3 and 4 and the next grid
            // starts at 5. Gaps in the numbering do no harm, since depths are only compared.
            ++maxDepth;
            keys[static_cast<size_t>(i)] = DepthSortKey{entries[i].entryIndex, maxDepth, entries[i].materialID,
                                                        static_cast<uint32_t>(entries[i].textureID)};
            ++i;
        }
        if (i < count)
        {
            // Everything placed later lies above the run, so overlaps with earlier entries no
            // longer matter.
            cells.clear();
            baseDepth = maxDepth + 1;
        }
    }
    // Keys remember their position so that the copy below reads the entry they came from.
    std::vector<int32_t, StlAllocator<int32_t, kMemTempAlloc>> order(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        order[static_cast<size_t>(k)] = k;
    // Depth comes first because it carries the overlap order. Material precedes texture because a
    // change of material ends a batch, while a change of texture only ends a draw call. The final
    // comparison of positions makes the order total, so equal keys give the same result on each
    // run.
    std::sort(order.begin(), order.end(), [&keys](int32_t a, int32_t b) {
        const DepthSortKey& x = keys[static_cast<size_t>(a)];
        const DepthSortKey& y = keys[static_cast<size_t>(b)];
        if (x.depth != y.depth)
            return x.depth < y.depth;
        if (x.materialID != y.materialID)
            return x.materialID < y.materialID;
        if (x.textureID != y.textureID)
            return x.textureID < y.textureID;
        if (x.entryIndex != y.entryIndex)
            return x.entryIndex < y.entryIndex;
        return a < b;
    });
    // The out array must not overlap entries, as the copy still reads entries after writing to
    // out.
    for (int32_t k = 0; k < count; ++k)
        out[k] = entries[order[static_cast<size_t>(k)]];
}

int32_t BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawEntry* entries, CanvasSubBatch* subBatches,
                           int32_t count, const float canvasColor[4], bool linearColorSpace)
{
    // The canvas colour is rounded to 8 bits per channel before it tints the entries, so changes
    // too small to alter the rounded value leave the sub-batch colours unchanged.
    const ColorRGBA32 quantised =
        ColorRGBA32::FromColorRGBAf(ColorRGBAf(canvasColor[0], canvasColor[1], canvasColor[2], canvasColor[3]));
    const ColorRGBAf c = quantised.ToColorRGBAf();
    // Running totals over all draw calls of this build, starting at zero. Batches are appended and
    // draw calls taken from the current cursor, so both must be reset before data is used for a
    // fresh build.
    int64_t vertices = 0;
    int64_t indices = 0;
    int32_t dropped = 0;
    MinMaxAABB bounds;
    int32_t i = 0;
    while (i < count)
    {
        data.batches.push_back(CanvasBatch());
        const size_t batchIndex = data.batches.size() - 1;
        const CanvasDrawEntry& b = entries[i];
        if (b.nestedCanvas)
        {
            // A placeholder without draw calls: it ends the current batch, so nothing merges
            // across the nested canvas and its place in the order is kept.
            data.batches[batchIndex].nestedCanvas = true;
            subBatches[i] = CanvasSubBatch();
            ++i;
            continue;
        }
        data.batches[batchIndex].materialID = b.materialID;
        // The draw calls of a batch are consecutive in the pool, so this index and the count set
        // below describe them all.
        data.batches[batchIndex].firstDrawCall = data.usedDrawCalls;
        int32_t drawCalls = 0;
        while (i < count && !entries[i].nestedCanvas && entries[i].materialID == b.materialID)
        {
            const CanvasDrawEntry& f = entries[i];
            if (VertexCountOf(f) >= kCanvasDrawCallVertexLimit)
            {
                // No draw call can address it; left out rather than looping for ever.
                subBatches[i] = CanvasSubBatch();
                subBatches[i].meshData = f.meshData;
                ++dropped;
                ++i;
                continue;
            }
            CanvasDrawCall& call = TakeDrawCall(data);
            ++drawCalls;
            SetSheet(*call.sheet, f);
            // Indices take two bytes each and the call starts where the totals stand: after 100
            // vertices and 150 indices, that is index byte 300 and base vertex 100.
            call.range = DrawBuffersRange{kPrimitiveTriangles, static_cast<int32_t>(2 * indices), 0,
                                          static_cast<int32_t>(vertices), 0, 0, 0};
            int64_t callVertices = 0;
            // The first entry is admitted by address, because a NaN in its clip rectangle would
            // make it fail to match itself and the loop would never advance.
            while (i < count && (&entries[i] == &f || JoinsDrawCall(f, entries[i])))
            {
                const CanvasDrawEntry& e = entries[i];
                // Leaves i on the entry that did not fit, which then opens the next draw call of
                // the same batch. This cannot happen for the first entry, since one that large was
                // dropped above.
                if (callVertices + VertexCountOf(e) >= kCanvasDrawCallVertexLimit)
                    break;
                CanvasSubBatch& sub = subBatches[i];
                sub.meshData = e.meshData;
                sub.firstVertex = static_cast<int32_t>(e.subMesh.firstVertex);
                sub.vertexCount = static_cast<int32_t>(e.subMesh.vertexCount);
                sub.firstIndexByte = static_cast<int32_t>(e.subMesh.firstByte);
                sub.indexCount = static_cast<int32_t>(e.subMesh.indexCount);
                sub.toCanvas = e.toCanvas;
                sub.baseVertex = call.range.baseVertex;
                sub.drawable = true;
                if (linearColorSpace)
                {
                    // Both colours are converted before multiplying, as the conversion is not
                    // linear. Alpha is never converted, and the group alpha affects only alpha.
                    sub.color[0] = GammaToLinearSpace(c.r) * GammaToLinearSpace(e.color.r);
                    sub.color[1] = GammaToLinearSpace(c.g) * GammaToLinearSpace(e.color.g);
                    sub.color[2] = GammaToLinearSpace(c.b) * GammaToLinearSpace(e.color.b);
                }
                else
                {
                    sub.color[0] = c.r * e.color.r;
                    sub.color[1] = c.g * e.color.g;
                    sub.color[2] = c.b * e.color.b;
                }
                sub.color[3] = c.a * e.color.a * e.groupAlpha;
                callVertices += VertexCountOf(e);
                vertices += VertexCountOf(e);
                indices += static_cast<int64_t>(e.subMesh.indexCount);
                bounds.Encapsulate(e.canvasBounds);
                ++i;
            }
            // The counts are what the totals gained since the call began: from base vertex 100 to
            // a total of 164 gives 64 vertices. Halving the byte offset turns it back into an
            // index count.
            call.range.vertexCount = static_cast<int32_t>(vertices - call.range.baseVertex);
            call.range.indexCount = static_cast<int32_t>(indices - call.range.firstIndexByte / 2);
        }
        data.batches[batchIndex].drawCallCount = drawCalls;
        // Happens when every entry of the run was dropped; no batch without draw calls remains
        // except the nested canvas placeholders.
        if (drawCalls == 0)
            data.batches.pop_back();
    }
    // Covers only entries that are drawn; dropped entries and nested canvases add nothing.
    data.bounds = bounds;
    if (dropped > 0)
        WarningString(FormatString(kCanvasEntryTooLargeWarning, dropped));
    return dropped;
}
} // namespace UI
