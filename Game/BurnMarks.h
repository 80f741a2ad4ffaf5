#pragma once

// Burn marks on the work piece (dots and strokes) and the records the saved work keeps
// of them.

#include "Managed/TalvoEngine/Mesh.h"
#include "Managed/TalvoEngine/Sprite.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace Game
{
class StrokeMeshBuilder;

// One point of a record (a class, so that the saved file stays a plain object graph).
class MarkPoint final : public System::Object
{
    AOT_CLASS(MarkPoint, System::Object)
    MarkPoint(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }
    TalvoEngine::Vector3 ToVector() { return TalvoEngine::Vector3(x, y, z); }

    float x;
    float y;
    float z;
};

// The stored form of one mark.
class BurnMarkRecord final : public System::Object
{
    AOT_CLASS(BurnMarkRecord, System::Object)
    static constexpr int32_t kStroke = 0;
    static constexpr int32_t kDot = 1;

    BurnMarkRecord() { points = aot::New<System::Collections::Generic::List<MarkPoint*>>(); }

    // Whether a mark can be made from the record: every list present, as long as the
    // others, no missing point, one point for a dot, and every level a colour of the
    // table, every point and size finite. A record read from a file is checked with this
    // before anything is made of it.
    static bool IsUsable(BurnMarkRecord* record, int32_t colourCount);

    int32_t kind; // 0 stroke; anything else is read as a dot
    System::Collections::Generic::List<MarkPoint*>* points;
    aot::Array<int32_t>* levels;
    aot::Array<float>* sizes;
};

// The root of the saved file.
class SavedWork final : public System::Object
{
    AOT_CLASS(SavedWork, System::Object)
    SavedWork() { records = aot::New<System::Collections::Generic::List<BurnMarkRecord*>>(); }

    System::Collections::Generic::List<BurnMarkRecord*>* records;
};

// A burn on the work piece. Only dots and strokes are made.
class BurnMark : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(BurnMark, TalvoEngine::MonoBehaviour)
    BurnMark() {}

    virtual int32_t GetPointCount() { return 0; }
    virtual void AddPoint(int32_t level, TalvoEngine::Vector3 point) {}
    virtual void Rebuild() {}
    // How dark a new point at `point` would be over this mark (0: not over it).
    virtual int32_t GetLevelAt(bool isNewest, TalvoEngine::Vector3 point, float brushSize) { return 0; }
    virtual BurnMarkRecord* ToRecord() { return nullptr; }
    virtual void FromRecord(BurnMarkRecord* record) {}
    virtual bool TrySnap(TalvoEngine::Vector3 point, TalvoEngine::Vector3& result)
    {
        result = point;
        return false;
    }

    // A new, empty stroke on a game object of its own.
    static class StrokeMark* CreateStrokeMark();
    // A copy of the manager's dot prefab, its size taken down by the zoom.
    static class DotMark* CreateDotMark();
    // Marks take only finite points: a point that is not a number or infinite would be
    // drawn nowhere and saved as it is.
    static bool IsFinitePoint(TalvoEngine::Vector3 point);

    // Texts of the game objects marks make; pieces of strokes share the tag.
    static constexpr char kStrokeName[] = "StrokeMark";
    static constexpr char kTag[] = "BurnMark";
    static constexpr int32_t kLayer = 8;
};

class DotMark final : public BurnMark
{
    AOT_CLASS(DotMark, BurnMark)
    DotMark()
    {
        points = aot::New<System::Collections::Generic::List<TalvoEngine::Vector3>>();
        scale = 0.1f;
        growth = 0.06f;
    }

    int32_t GetPointCount() override { return points->get_Count(); }
    void AddPoint(int32_t level, TalvoEngine::Vector3 point) override;
    int32_t GetLevelAt(bool isNewest, TalvoEngine::Vector3 point, float brushSize) override;
    BurnMarkRecord* ToRecord() override;
    void FromRecord(BurnMarkRecord* record) override;

    TalvoEngine::Transform* dotTransform;
    TalvoEngine::SpriteRenderer* spriteRenderer;
    System::Collections::Generic::List<TalvoEngine::Vector3>* points;
    int32_t level;
    float scale;
    float growth;

    // A point is on the dot within scale times this of its point.
    static inline float dotReach = 25.0f;
};

class StrokeMark final : public BurnMark
{
    AOT_CLASS(StrokeMark, BurnMark)
    StrokeMark();

    int32_t GetPointCount() override { return points->get_Count(); }
    void AddPoint(int32_t level, TalvoEngine::Vector3 point) override;
    void Rebuild() override;
    int32_t GetLevelAt(bool isNewest, TalvoEngine::Vector3 point, float brushSize) override;
    bool TrySnap(TalvoEngine::Vector3 point, TalvoEngine::Vector3& result) override;
    BurnMarkRecord* ToRecord() override;
    void FromRecord(BurnMarkRecord* record) override;
    void OnDestroy();

    // How dark a new point at `point` would be over point `index` alone (0: not over it);
    // GetLevelAt is the darkest of these.
    int32_t LevelOfPointAt(int32_t index, TalvoEngine::Vector3 point, float brushSize);
    // Whether the stroke already holds exactly this point.
    bool HasPoint(TalvoEngine::Vector3 point);
    // The newest stroke's last points that do not darken a new point.
    static constexpr int32_t kRecentPoints = 5;

    System::Collections::Generic::List<TalvoEngine::Vector3>* points;
    System::Collections::Generic::List<int32_t>* levels;
    System::Collections::Generic::List<float>* sizes;
    System::Collections::Generic::List<StrokeMeshBuilder*>* pieces;
    int32_t maxPiecePoints;
    int32_t pieceStart;
    float snapDistance;
    // The points already laid, by value, and how many of `points` it holds: a repeated
    // point is found without visiting the whole stroke.
    System::Collections::Generic::Dictionary<TalvoEngine::Vector3, int32_t>* pointSet;
    int32_t pointSetCount;
};
} // namespace Game
