#pragma once

// The burn marks near a point, without visiting every mark: the work piece is cut into
// square cells, and each cell lists the stroke points that lie in it and the dots whose
// reach touches it. A new point asks only the cells its brush can reach, so a drawing
// session costs what the marks around each point cost, not what the whole work costs.

#include "Game/BurnMarks.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace Game
{
class BurnMarkGrid final : public System::Object
{
    AOT_CLASS(BurnMarkGrid, System::Object)
    BurnMarkGrid();

    // The manager added one mark at the end of `marks`.
    void NoteAppended(System::Collections::Generic::List<BurnMark*>* marks);
    // The darkest level the marks give a new point, before the colour table's cap: `start`,
    // raised to what each mark with points answers through `BurnMark::GetLevelAt`, exactly as
    // visiting every mark would. False when the search cannot be bounded (a point or a brush
    // that is not finite, or a brush wider than the grid serves); the caller then visits
    // every mark itself.
    //
    // Marks stay put once made; only the newest mark gains points, grows or darkens, and the
    // grid reads it again at every question. A change of the list that the manager did not
    // report through NoteAppended (a removal, a mark put in by other code) re-reads every mark.
    bool TryMaxLevelAt(System::Collections::Generic::List<BurnMark*>* marks, int32_t start, TalvoEngine::Vector3 point,
                       int32_t& level);

    // World units a side, about twice the game's widest brush: a point's search covers two
    // or three cells each way.
    static constexpr float kCellSize = 32.0f;
    // A brush or a dot reaching over more cells than these is not worth the cells: a brush
    // so wide falls back to the full visit, a dot so wide is asked at every question.
    static constexpr int64_t kMaxSearchCells = 1024;
    static constexpr int64_t kMaxDotCells = 64;

    // What each entry of `slotKind` says of the mark at that index of the list.
    static constexpr int32_t kStrokeSlot = 0;
    static constexpr int32_t kDotSlot = 1;
    // Asked at every question (another kind of mark, a missing one, a dot too wide).
    static constexpr int32_t kAskedSlot = 2;

    // The list followed, its version when last read and the dot reach it was read with.
    System::Collections::Generic::List<BurnMark*>* list;
    int32_t listVersion;
    float dotReachUsed;
    // Per mark of the list: kind, points placed in the grid (strokes) and, for dots, the
    // cells already listing the dot (x0 > x1 while none do).
    System::Collections::Generic::List<int32_t>* slotKind;
    System::Collections::Generic::List<int32_t>* slotPoints;
    System::Collections::Generic::List<int32_t>* dotX0;
    System::Collections::Generic::List<int32_t>* dotY0;
    System::Collections::Generic::List<int32_t>* dotX1;
    System::Collections::Generic::List<int32_t>* dotY1;
    System::Collections::Generic::List<int32_t>* askedSlots;
    // Marks of the grid's own kinds with at least one point.
    int32_t marksWithPoints;
    // Cell key to the first entry of the cell's chain; entries chain through `*Next`.
    System::Collections::Generic::Dictionary<int64_t, int32_t>* strokeCells;
    System::Collections::Generic::List<int32_t>* strokeEntrySlot;
    System::Collections::Generic::List<int32_t>* strokeEntryPoint;
    System::Collections::Generic::List<int32_t>* strokeEntryNext;
    System::Collections::Generic::Dictionary<int64_t, int32_t>* dotCells;
    System::Collections::Generic::List<int32_t>* dotEntrySlot;
    System::Collections::Generic::List<int32_t>* dotEntryNext;

private:
    void Reset();
    void Rebuild(System::Collections::Generic::List<BurnMark*>* marks);
    void AddSlot(BurnMark* mark);
    void ReadSlot(int32_t slot);
    void ReadStroke(int32_t slot, StrokeMark* stroke);
    void ReadDot(int32_t slot, DotMark* dot);
    // From now on the mark at slot is asked at every question.
    void Ask(int32_t slot);
    void Sync(System::Collections::Generic::List<BurnMark*>* marks);
};
} // namespace Game
