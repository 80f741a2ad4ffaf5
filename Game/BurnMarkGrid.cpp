#include "Game/BurnMarkGrid.h"

#include <cmath>
#include <cstring>

#include "Game/DrawingSettings.h"

using System::Collections::Generic::Dictionary;
using System::Collections::Generic::List;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::BurnMarkGrid, "", "BurnMarkGrid")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(list).Flags(aot::kFieldPrivate);
    AOT_FIELD(listVersion).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotReachUsed).Flags(aot::kFieldPrivate);
    AOT_FIELD(slotKind).Flags(aot::kFieldPrivate);
    AOT_FIELD(slotPoints).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotX0).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotY0).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotX1).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotY1).Flags(aot::kFieldPrivate);
    AOT_FIELD(askedSlots).Flags(aot::kFieldPrivate);
    AOT_FIELD(marksWithPoints).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeCells).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeEntrySlot).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeEntryPoint).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeEntryNext).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotCells).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotEntrySlot).Flags(aot::kFieldPrivate);
    AOT_FIELD(dotEntryNext).Flags(aot::kFieldPrivate);
}

namespace Game
{
namespace
{
// Coordinates beyond this many cells share the outermost ones: points and questions are
// clamped alike, so a search still covers every cell its points can lie in.
constexpr double kCellLimit = 1073741824.0;

int32_t CellOf(double coordinate)
{
    double cell = std::floor(coordinate / static_cast<double>(BurnMarkGrid::kCellSize));
    if (cell < -kCellLimit)
        cell = -kCellLimit;
    if (cell > kCellLimit)
        cell = kCellLimit;
    return static_cast<int32_t>(cell);
}

int64_t KeyOf(int32_t x, int32_t y)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y));
}

// Distances are computed in floats, so a point the distance test accepts can lie a few
// float steps beyond the reach: cells are chosen for a slightly wider one.
double Widened(float reach)
{
    return static_cast<double>(reach) * 1.001 + 1e-3;
}

// The cells within a reach of a point, both ends included.
struct CellBox
{
    int32_t x0, y0, x1, y1;
    int64_t Cells() const { return (static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1); }
};

CellBox BoxAround(Vector3 point, float reach)
{
    double widened = Widened(reach);
    return {CellOf(static_cast<double>(point.x) - widened), CellOf(static_cast<double>(point.y) - widened),
            CellOf(static_cast<double>(point.x) + widened), CellOf(static_cast<double>(point.y) + widened)};
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Puts entry at the head of the chain of the cell `key`.
void Chain(Dictionary<int64_t, int32_t>* cells, List<int32_t>* next, int64_t key, int32_t entry)
{
    int32_t head = -1;
    if (!cells->TryGetValue(key, head))
        head = -1;
    next->Add(head);
    cells->set_Item(key, entry);
}
} // namespace

BurnMarkGrid::BurnMarkGrid()
{
    slotKind = aot::New<List<int32_t>>();
    slotPoints = aot::New<List<int32_t>>();
    dotX0 = aot::New<List<int32_t>>();
    dotY0 = aot::New<List<int32_t>>();
    dotX1 = aot::New<List<int32_t>>();
    dotY1 = aot::New<List<int32_t>>();
    askedSlots = aot::New<List<int32_t>>();
    strokeCells = aot::New<Dictionary<int64_t, int32_t>>();
    strokeEntrySlot = aot::New<List<int32_t>>();
    strokeEntryPoint = aot::New<List<int32_t>>();
    strokeEntryNext = aot::New<List<int32_t>>();
    dotCells = aot::New<Dictionary<int64_t, int32_t>>();
    dotEntrySlot = aot::New<List<int32_t>>();
    dotEntryNext = aot::New<List<int32_t>>();
}

void BurnMarkGrid::Reset()
{
    list = nullptr;
    slotKind->Clear();
    slotPoints->Clear();
    dotX0->Clear();
    dotY0->Clear();
    dotX1->Clear();
    dotY1->Clear();
    askedSlots->Clear();
    marksWithPoints = 0;
    strokeCells->Clear();
    strokeEntrySlot->Clear();
    strokeEntryPoint->Clear();
    strokeEntryNext->Clear();
    dotCells->Clear();
    dotEntrySlot->Clear();
    dotEntryNext->Clear();
}

void BurnMarkGrid::Rebuild(List<BurnMark*>* marks)
{
    Reset();
    list = marks;
    listVersion = marks->_version;
    dotReachUsed = DotMark::dotReach;
    int32_t count = marks->get_Count();
    for (int32_t i = 0; i < count; ++i)
        AddSlot(marks->get_Item(i));
    for (int32_t i = 0; i < count; ++i)
        ReadSlot(i);
}

void BurnMarkGrid::AddSlot(BurnMark* mark)
{
    int32_t kind = aot::As<StrokeMark*>(mark) != nullptr ? kStrokeSlot : aot::As<DotMark*>(mark) != nullptr ? kDotSlot : kAskedSlot;
    if (kind == kAskedSlot)
        askedSlots->Add(slotKind->get_Count());
    slotKind->Add(kind);
    slotPoints->Add(0);
    dotX0->Add(1);
    dotY0->Add(1);
    dotX1->Add(0);
    dotY1->Add(0);
}

// Reads what the mark at slot gained since the grid last read it. A mark that lost points
// leaves the grid unfollowed (`list` null): only a full read can follow that.
void BurnMarkGrid::ReadSlot(int32_t slot)
{
    int32_t kind = slotKind->get_Item(slot);
    BurnMark* mark = list->get_Item(slot);
    if (kind == kStrokeSlot)
        ReadStroke(slot, static_cast<StrokeMark*>(mark));
    else if (kind == kDotSlot)
        ReadDot(slot, static_cast<DotMark*>(mark));
}

void BurnMarkGrid::ReadStroke(int32_t slot, StrokeMark* stroke)
{
    int32_t count = stroke->points->get_Count();
    int32_t done = slotPoints->get_Item(slot);
    if (count < done)
    {
        // Points taken away: read every mark again at the next question.
        list = nullptr;
        return;
    }
    if (done == 0 && count > 0)
        ++marksWithPoints;
    for (int32_t i = done; i < count; ++i)
    {
        Vector3 p = stroke->points->get_Item(i);
        // A point off every finite coordinate is never within a finite brush of one.
        if (!IsFinite(p.x) || !IsFinite(p.y))
            continue;
        int32_t entry = strokeEntrySlot->get_Count();
        strokeEntrySlot->Add(slot);
        strokeEntryPoint->Add(i);
        Chain(strokeCells, strokeEntryNext, KeyOf(CellOf(p.x), CellOf(p.y)), entry);
    }
    slotPoints->set_Item(slot, count);
}

void BurnMarkGrid::ReadDot(int32_t slot, DotMark* dot)
{
    int32_t count = dot->points->get_Count();
    if (count == 0)
        return;
    if (slotPoints->get_Item(slot) == 0)
    {
        slotPoints->set_Item(slot, 1);
        ++marksWithPoints;
    }
    float reach = dot->scale * DotMark::dotReach;
    if (count > 1 || std::isinf(reach))
    {
        Ask(slot);
        return;
    }
    Vector3 p = dot->points->get_Item(0);
    // A reach below zero (or not a number) takes in no point, and a dot off every finite
    // coordinate is beyond any finite reach of one; read again while the dot is the newest.
    if (!(reach >= 0.0f) || !IsFinite(p.x) || !IsFinite(p.y))
        return;
    CellBox box = BoxAround(p, reach);
    if (box.Cells() > kMaxDotCells)
    {
        Ask(slot);
        return;
    }
    // The dot's point stays where it is, so a grown reach covers the cells it covered.
    CellBox listed{dotX0->get_Item(slot), dotY0->get_Item(slot), dotX1->get_Item(slot), dotY1->get_Item(slot)};
    for (int32_t x = box.x0; x <= box.x1; ++x)
        for (int32_t y = box.y0; y <= box.y1; ++y)
        {
            if (x >= listed.x0 && x <= listed.x1 && y >= listed.y0 && y <= listed.y1)
                continue;
            int32_t entry = dotEntrySlot->get_Count();
            dotEntrySlot->Add(slot);
            Chain(dotCells, dotEntryNext, KeyOf(x, y), entry);
        }
    if (listed.x0 > listed.x1 || box.Cells() > listed.Cells())
    {
        dotX0->set_Item(slot, box.x0);
        dotY0->set_Item(slot, box.y0);
        dotX1->set_Item(slot, box.x1);
        dotY1->set_Item(slot, box.y1);
    }
}

void BurnMarkGrid::Ask(int32_t slot)
{
    slotKind->set_Item(slot, kAskedSlot);
    askedSlots->Add(slot);
}

void BurnMarkGrid::Sync(List<BurnMark*>* marks)
{
    int32_t count = marks->get_Count();
    if (marks == list && marks->_version == listVersion && SameBits(DotMark::dotReach, dotReachUsed) && slotKind->get_Count() == count)
    {
        if (count > 0)
            ReadSlot(count - 1);
        if (list == marks)
            return;
    }
    Rebuild(marks);
}

void BurnMarkGrid::NoteAppended(List<BurnMark*>* marks)
{
    int32_t count = marks->get_Count();
    bool followed = marks == list && static_cast<uint32_t>(listVersion) + 1u == static_cast<uint32_t>(marks->_version) &&
                    slotKind->get_Count() + 1 == count && SameBits(DotMark::dotReach, dotReachUsed);
    if (!followed)
    {
        list = nullptr;
        return;
    }
    // The mark that was the newest is read one last time: from now on it stays as it is.
    if (count > 1)
        ReadSlot(count - 2);
    if (list != marks)
        return;
    listVersion = marks->_version;
    AddSlot(marks->get_Item(count - 1));
    ReadSlot(count - 1);
}

bool BurnMarkGrid::TryMaxLevelAt(List<BurnMark*>* marks, int32_t start, Vector3 point, int32_t& level)
{
    // Below zero a mark that misses the point (answering 0) would count: the full visit
    // knows which marks those are.
    if (start < 0 || !IsFinite(point.x) || !IsFinite(point.y))
        return false;
    Sync(marks);
    int32_t count = marks->get_Count();
    bool anyPoints = marksWithPoints > 0;
    for (int32_t i = 0; i < askedSlots->get_Count() && !anyPoints; ++i)
        anyPoints = aot::Checked(marks->get_Item(askedSlots->get_Item(i)))->GetPointCount() >= 1;
    level = start;
    if (!anyPoints)
        return true;
    // Read as the full visit reads it: only when some mark has a point.
    float brushSize = DrawingSettings::get_Instance()->get_BrushSize();
    if (!IsFinite(brushSize))
        return false;

    // Strokes: every cell within the brush.
    if (brushSize >= 0.0f)
    {
        CellBox box = BoxAround(point, brushSize);
        if (box.Cells() > kMaxSearchCells)
            return false;
        for (int32_t x = box.x0; x <= box.x1; ++x)
            for (int32_t y = box.y0; y <= box.y1; ++y)
            {
                int32_t entry = -1;
                if (!strokeCells->TryGetValue(KeyOf(x, y), entry))
                    continue;
                for (; entry >= 0; entry = strokeEntryNext->get_Item(entry))
                {
                    int32_t slot = strokeEntrySlot->get_Item(entry);
                    if (slotKind->get_Item(slot) != kStrokeSlot)
                        continue;
                    auto* stroke = static_cast<StrokeMark*>(marks->get_Item(slot));
                    int32_t index = strokeEntryPoint->get_Item(entry);
                    // The newest stroke does not darken against the points it has just laid.
                    if (slot == count - 1 && index >= stroke->points->get_Count() - StrokeMark::kRecentPoints)
                        continue;
                    int32_t there = stroke->LevelOfPointAt(index, point, brushSize);
                    level = there > level ? there : level;
                }
            }
    }

    // Dots: those listed in the point's own cell.
    int32_t entry = -1;
    if (dotCells->TryGetValue(KeyOf(CellOf(static_cast<double>(point.x)), CellOf(static_cast<double>(point.y))), entry))
        for (; entry >= 0; entry = dotEntryNext->get_Item(entry))
        {
            int32_t slot = dotEntrySlot->get_Item(entry);
            if (slotKind->get_Item(slot) != kDotSlot)
                continue;
            int32_t there = static_cast<DotMark*>(marks->get_Item(slot))->GetLevelAt(slot == count - 1, point, brushSize);
            level = there > level ? there : level;
        }

    for (int32_t i = 0; i < askedSlots->get_Count(); ++i)
    {
        int32_t slot = askedSlots->get_Item(i);
        BurnMark* mark = aot::Checked(marks->get_Item(slot));
        if (mark->GetPointCount() < 1)
            continue;
        int32_t there = mark->GetLevelAt(slot == count - 1, point, brushSize);
        level = there > level ? there : level;
    }
    return true;
}
} // namespace Game
