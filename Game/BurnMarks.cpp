/*
 * Makes, grows, measures and stores the burns on the work piece, each either a single dot or a
 * stroke drawn as a ribbon. The factories make an empty mark and AddPoint feeds it; a stroke shows
 * its new points only after a Rebuild. GetLevelAt tells how dark a new point over the mark would
 * be, and TrySnap pulls a point onto a stroke's ends. ToRecord and FromRecord turn a mark into
 * plain data and back, with IsUsable as the test for a record that can be restored.
 */
#include "Game/BurnMarks.h"

#include <cmath>

#include "Game/BurnMarkManager.h"
#include "Game/DrawingSettings.h"
#include "Game/StrokeMeshBuilder.h"

using System::Collections::Generic::List;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::MarkPoint, "", "MarkPoint")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    AOT_CONSTRUCTOR(float, float, float);
}

AOT_DEFINE_CLASS(Game::BurnMarkRecord, "", "BurnMarkRecord")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD(kind);
    AOT_FIELD(points);
    AOT_FIELD(levels);
    AOT_FIELD(sizes);
}

AOT_DEFINE_CLASS(Game::SavedWork, "", "SavedWork")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSerializable);
    AOT_FIELD(records);
}

// DotMark overrides neither Rebuild nor TrySnap: a dot updates its sprite inside AddPoint, and the
// inherited TrySnap hands the point back unchanged.
AOT_DEFINE_CLASS(Game::BurnMark, "", "BurnMark")
{
    AOT_METHOD(GetPointCount).Virtual();
    AOT_METHOD(AddPoint).Virtual();
    AOT_METHOD(Rebuild).Virtual();
    AOT_METHOD(GetLevelAt).Virtual();
    AOT_METHOD(ToRecord).Virtual();
    AOT_METHOD(FromRecord).Virtual();
    AOT_METHOD(TrySnap).Virtual();
    AOT_METHOD(CreateStrokeMark);
    AOT_METHOD(CreateDotMark);
}

AOT_DEFINE_CLASS(Game::DotMark, "", "DotMark")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(dotTransform);
    AOT_FIELD(spriteRenderer);
    AOT_FIELD(points).Flags(aot::kFieldPrivate);
    AOT_FIELD(level).Flags(aot::kFieldPrivate);
    AOT_FIELD(scale);
    AOT_FIELD(growth);
    AOT_STATIC_FIELD(dotReach);
}

AOT_DEFINE_CLASS(Game::StrokeMark, "", "StrokeMark")
{
    d.Flags(aot::kTypeAttrSealed);
    // Entry i of points, levels and sizes describes one point, so code that adds or removes
    // entries must change all three lists together.
    AOT_FIELD(points).Flags(aot::kFieldPrivate);
    AOT_FIELD(levels).Flags(aot::kFieldPrivate);
    AOT_FIELD(sizes).Flags(aot::kFieldPrivate);
    AOT_FIELD(pieces).Flags(aot::kFieldPrivate);
    AOT_FIELD(maxPiecePoints);
    AOT_FIELD(pieceStart).Flags(aot::kFieldPrivate);
    AOT_FIELD(snapDistance);
    AOT_FIELD(pointSet).Flags(aot::kFieldPrivate);
    AOT_FIELD(pointSetCount).Flags(aot::kFieldPrivate);
    AOT_METHOD(OnDestroy).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
// The distance from the point, laid flat on the work piece, to a mark's point.
float FlatDistance(Vector3 point, Vector3 to)
{
    return Vector3::Distance(Vector3(point.x, point.y, 0.0f), to);
}

float Zoom()
{
    return DrawingSettings::get_Instance()->get_Zoom();
}

// The key a point is found by in a stroke's set: equal points (component-wise, as floats
// compare) have equal bytes once a negative zero reads as zero.
Vector3 PointKey(Vector3 p)
{
    // Adding zero turns -0 into +0 and leaves other numbers as they are, so (-0, 1, 0) and (0, 1,
    // 0) share a key; the additions must not be simplified away.
    return Vector3(p.x + 0.0f, p.y + 0.0f, p.z + 0.0f);
}

bool HasNaN(Vector3 p)
{
    return p.x != p.x || p.y != p.y || p.z != p.z;
}
} // namespace

bool BurnMark::IsFinitePoint(Vector3 point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool BurnMarkRecord::IsUsable(BurnMarkRecord* record, int32_t colourCount)
{
    if (record == nullptr || record->points == nullptr || record->levels == nullptr || record->sizes == nullptr)
        return false;
    int32_t count = record->points->get_Count();
    if (record->levels->Length() != count || record->sizes->Length() != count)
        return false;
    // Any kind but a stroke is restored as a dot and needs exactly one point. A stroke may have
    // none: the loop below is then skipped and the record passes.
    if (record->kind != kStroke && count != 1)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t level = record->levels->Items()[i];
        MarkPoint* point = record->points->get_Item(i);
        if (point == nullptr || level < 0 || level >= colourCount)
            return false;
        if (!BurnMark::IsFinitePoint(point->ToVector()) || !std::isfinite(record->sizes->Items()[i]))
            return false;
    }
    return true;
}

// ---- Factories --------------------------------------------------------------------------------

StrokeMark* BurnMark::CreateStrokeMark()
{
    auto* holder = aot::New<TalvoEngine::GameObject>(AOT_STRING(kStrokeName));
    holder->set_tag(AOT_STRING(kTag));
    holder->set_layer(kLayer);
    holder->get_transform()->set_position(Vector3(0.0f, 0.0f, 200.0f));
    return holder->AddComponent<StrokeMark>();
}

DotMark* BurnMark::CreateDotMark()
{
    BurnMarkManager* manager = BurnMarkManager::get_Instance();
    auto* copy = TalvoEngine::Object::Instantiate<TalvoEngine::GameObject>(manager->dotPrefab);
    DotMark* dot = aot::Checked(copy)->GetComponent<DotMark>();
    copy->get_transform()->set_position(Vector3(0.0f, 0.0f, 199.0f));
    // Just the field changes here; the transform follows in AddPoint. A prefab scale of 0.1 at
    // zoom 2 becomes 0.05.
    aot::Checked(dot)->scale = dot->scale / Zoom();
    return dot;
}

// ---- Dots -------------------------------------------------------------------------------------

void DotMark::AddPoint(int32_t newLevel, Vector3 point)
{
    // The first point places the dot and switches its object on. Later calls ignore their position
    // and just darken and enlarge the dot. A first point that is not finite changes nothing.
    if (points->get_Count() == 0)
    {
        if (!IsFinitePoint(point))
            return;
        aot::Checked(dotTransform)->set_position(Vector3(point.x, point.y, 199.0f));
        dotTransform->get_gameObject()->SetActive(true);
        points->Add(point);
    }
    // The level never falls: a dot at 3 given level 1 keeps 3. It indexes levelColors directly, so
    // it must stay within that table.
    level = newLevel > level ? newLevel : level;
    aot::Checked(spriteRenderer)->set_color((*aot::Checked(BurnMarkManager::get_Instance()->levelColors))[level]);
    float zoom = Zoom();
    // With a growth of 0.06, a scale of 0.1 becomes 0.16 at zoom 1, where the cap is 1; at zoom 2
    // the step is 0.03 and the cap 0.5.
    float grown = scale + growth / zoom;
    float cap = 1.0f / zoom;
    scale = grown < cap ? grown : cap;
    dotTransform->set_localScale(Vector3(scale, scale, 1.0f));
}

int32_t DotMark::GetLevelAt(bool, Vector3 point, float)
{
    // A scale of 0.2 with a dotReach of 25 covers 5 units around the point. The answer is level +
    // 1 because 0 means a miss.
    for (Vector3 p : *points)
        if (FlatDistance(point, p) <= scale * dotReach)
            return level + 1;
    return 0;
}

BurnMarkRecord* DotMark::ToRecord()
{
    Vector3 p = points->get_Item(0);
    auto* record = aot::New<BurnMarkRecord>();
    record->kind = BurnMarkRecord::kDot;
    record->points->Add(aot::New<MarkPoint>(p.x, p.y, p.z));
    record->levels = aot::Array<int32_t>::New(1);
    record->levels->Items()[0] = level;
    record->sizes = aot::Array<float>::New(1);
    record->sizes->Items()[0] = scale;
    return record;
}

void DotMark::FromRecord(BurnMarkRecord* record)
{
    AddPoint((*aot::Checked(record->levels))[0], aot::Checked(record->points->get_Item(0))->ToVector());
    // AddPoint has just grown the scale by a step, so the stored scale is put back after it. A dot
    // that already has its point keeps that position and the darker of the two levels.
    scale = (*aot::Checked(record->sizes))[0];
    dotTransform->set_localScale(Vector3(scale, scale, 1.0f));
}

// ---- Strokes ----------------------------------------------------------------------------------

StrokeMark::StrokeMark()
{
    points = aot::New<List<Vector3>>();
    levels = aot::New<List<int32_t>>();
    sizes = aot::New<List<float>>();
    pieces = aot::New<List<StrokeMeshBuilder*>>();
    maxPiecePoints = 200;
    snapDistance = 10.0f;
}

bool StrokeMark::HasPoint(Vector3 point)
{
    if (pointSet == nullptr)
        pointSet = aot::New<System::Collections::Generic::Dictionary<Vector3, int32_t>>();
    int32_t count = points->get_Count();
    if (count < pointSetCount)
    {
        pointSet->Clear();
        pointSetCount = 0;
    }
    // Points can arrive without AddPoint (a restored record): the set catches up first.
    for (int32_t i = pointSetCount; i < count; ++i)
    {
        Vector3 p = points->get_Item(i);
        // set_Item replaces an equal key, where a Dictionary's Add would fail on a repeated point.
        // With pointSetCount 3 and 5 points, only entries 3 and 4 are visited.
        if (!HasNaN(p))
            pointSet->set_Item(PointKey(p), i);
    }
    pointSetCount = count;
    // Not a number equals nothing, itself included.
    return !HasNaN(point) && pointSet->ContainsKey(PointKey(point));
}

void StrokeMark::AddPoint(int32_t level, Vector3 point)
{
    if (!IsFinitePoint(point) || HasPoint(point))
        return;
    points->Add(point);
    levels->Add(level);
    sizes->Add(DrawingSettings::get_Instance()->get_BrushSize());
}

void StrokeMark::Rebuild()
{
    int32_t count = points->get_Count();
    if (count < 2)
        return;
    if (pieces->get_Count() == 0)
        pieces->Add(StrokeMeshBuilder::CreatePiece(0.0f));
    StrokeMeshBuilder* piece = pieces->get_Item(pieces->get_Count() - 1);
    int32_t built = aot::Checked(piece)->get_PointCount();
    // The count is what the last piece held after its previous build, so one call opens at most
    // one new piece. With the limit at 200, a piece built from points 0 to 200 is closed and the
    // next starts at 0 + 201 - 1 = 200.
    if (built > maxPiecePoints)
    {
        // The new piece starts at the closed one's last point, so the ribbon has no gap.
        pieceStart = pieceStart + built - 1;
        piece = StrokeMeshBuilder::CreatePiece(0.0f);
        pieces->Add(piece);
    }
    // A piece needs two points of its own: right after a split (or when the newest point
    // was a duplicate) it has one, and its ribbon would read before its first point.
    if (count - pieceStart < 2)
        return;
    int32_t n = count - pieceStart;
    piece->Build(points->GetRange(pieceStart, n), levels->GetRange(pieceStart, n), sizes->GetRange(pieceStart, n), 0.0f, 1.0f);
}

int32_t StrokeMark::GetLevelAt(bool isNewest, Vector3 point, float brushSize)
{
    int32_t n = points->get_Count();
    // A stroke does not darken against the points it has just laid.
    if (isNewest)
        n = n - kRecentPoints > 0 ? n - kRecentPoints : 0;
    // For the newest stroke, 8 points leave the first 3 to compare; 5 or fewer leave none, and the
    // result is 0.
    int32_t best = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t level = LevelOfPointAt(i, point, brushSize);
        best = level > best ? level : best;
    }
    return best;
}

int32_t StrokeMark::LevelOfPointAt(int32_t index, Vector3 point, float brushSize)
{
    return FlatDistance(point, points->get_Item(index)) <= brushSize ? levels->get_Item(index) + 1 : 0;
}

bool StrokeMark::TrySnap(Vector3 point, Vector3& result)
{
    float reach = snapDistance / Zoom();
    int32_t count = points->get_Count();
    if (count > 0)
    {
        // The start is tried before the end, so where both are in reach the point closes the loop.
        // A snapDistance of 10 reaches 5 units at zoom 2.
        Vector3 first = points->get_Item(0);
        if (Vector3::Distance(point, first) <= reach)
        {
            result = first;
            return true;
        }
        Vector3 last = points->get_Item(count - 1);
        if (Vector3::Distance(point, last) <= reach)
        {
            result = last;
            return true;
        }
    }
    result = point;
    return false;
}

BurnMarkRecord* StrokeMark::ToRecord()
{
    auto* record = aot::New<BurnMarkRecord>();
    record->kind = BurnMarkRecord::kStroke;
    for (Vector3 p : *points)
        record->points->Add(aot::New<MarkPoint>(p.x, p.y, p.z));
    record->levels = levels->ToArray();
    record->sizes = sizes->ToArray();
    return record;
}

void StrokeMark::FromRecord(BurnMarkRecord* record)
{
    // The lists are filled directly, not through AddPoint, which would store the current brush
    // size and drop repeated points. Entries are appended, so the stroke should be empty
    // beforehand.
    for (MarkPoint* p : *aot::Checked(record->points))
        points->Add(aot::Checked(p)->ToVector());
    for (int32_t level : *aot::Checked(record->levels))
        levels->Add(level);
    for (float size : *aot::Checked(record->sizes))
        sizes->Add(size);
    Rebuild();
}

void StrokeMark::OnDestroy()
{
    // The pieces' game objects go together with the mark; the piece itself is tested before its
    // game object is asked for.
    for (StrokeMeshBuilder* piece : *pieces)
        if (TalvoEngine::Object::op_Implicit(piece) && TalvoEngine::Object::op_Implicit(piece->get_gameObject()))
            TalvoEngine::Object::Destroy(piece->get_gameObject());
    pieces->Clear();
}
} // namespace Game
