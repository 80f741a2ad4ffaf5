/*
 * Lays dots and strokes onto the list `marks`, derives the level of a new point from its weight
 * and the marks already burnt there, and turns the list into saved records and back. Points enter
 * through AddDot/AddDotPoint and StartStroke/ContinueStroke, which ask MaxLevelAt and then add to
 * the newest mark. MaxLevelAt asks the grid first and scans the marks when the grid declines, so
 * each append to `marks` is followed by NoteAppended to keep the grid in step. Start runs
 * LoadWork, and SaveWork writes nothing until a load has cleared `saveRefusal`; losing focus
 * triggers the save.
 */
#include "Game/BurnMarkManager.h"

#include <string>

#include "Game/DrawingSettings.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Mathf.h"

using System::Collections::Generic::List;
using TalvoEngine::Vector3;

// The singleton base's one field comes right after the engine wrapper's two.
static_assert(AOT_OFFSETOF(Game::BurnMarkManager, awakeDone) == 32, "awakeDone sits at +32");

// The four fields registered without the private flag are the ones MissingStoredField checks
// before a load.
AOT_DEFINE_CLASS(Game::BurnMarkManager, "", "BurnMarkManager")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(dotPrefab);
    AOT_FIELD(strokeMaterial);
    AOT_FIELD(levelColors);
    AOT_FIELD(weightThresholds);
    AOT_FIELD(marks).Flags(aot::kFieldPrivate);
    AOT_FIELD(strokeAnchor).Flags(aot::kFieldPrivate);
    AOT_FIELD(levelClampReported).Flags(aot::kFieldPrivate);
    AOT_FIELD(changeCount).Flags(aot::kFieldPrivate);
    AOT_FIELD(grid).Flags(aot::kFieldPrivate);
    AOT_FIELD(saveRefusal).Flags(aot::kFieldPrivate);
    AOT_FIELD(keepBackup).Flags(aot::kFieldPrivate);
    AOT_METHOD(GetLastMark);
    AOT_METHOD(AddDot);
    AOT_METHOD(AddDotPoint);
    AOT_METHOD(StartStroke);
    AOT_METHOD(ContinueStroke);
    AOT_METHOD(LevelIndexForWeight);
    AOT_METHOD(MaxLevelAt);
    AOT_METHOD(SnapToMarks);
    AOT_METHOD(RemoveLastMark);
    AOT_METHOD(ClearMarks);
    AOT_METHOD(SaveWork);
    AOT_METHOD(LoadWork);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnApplicationFocus).Flags(aot::kMethodPrivate);
    AOT_METHOD(get_ChangeCount);
}

namespace Game
{
aot::Class* GameSingletonDefinition()
{
    // The function-local static makes the definition once, at the first call, so callers share one
    // pointer.
    static aot::Class* const s_Definition = aot::NewGenericDefinition("", "GameSingleton`1", 1);
    return s_Definition;
}

BurnMark* BurnMarkManager::GetLastMark()
{
    int32_t count = marks->get_Count();
    return count > 0 ? marks->get_Item(count - 1) : nullptr;
}

void BurnMarkManager::AddDot(Vector3 point, float weight)
{
    // A dot without its point could not be saved, and would keep the rest from being saved.
    if (!BurnMark::IsFinitePoint(point))
        return;
    // The empty mark goes into the list first because AddDotPoint writes to whatever mark is
    // newest.
    marks->Add(BurnMark::CreateDotMark());
    NoteAppended();
    AddDotPoint(point, weight);
}

void BurnMarkManager::AddDotPoint(Vector3 point, float weight)
{
    if (!BurnMark::IsFinitePoint(point))
        return;
    if (marks->get_Count() == 0)
        AddDot(point, weight);
    // The lower bound is one level under the darkest found at the point, held at zero: a result of
    // 3 gives 2, and a result of 0 gives 0 instead of -1.
    int32_t low = MaxLevelAt(LevelIndexForWeight(weight), point) - 1;
    low = low > 0 ? low : 0;
    int32_t high = MaxLevelAt(LevelIndexForWeight(weight), point) + 1;
    int32_t lastThreshold = aot::Checked(weightThresholds)->Length() - 1;
    high = high > lastThreshold ? high : lastThreshold;
    int32_t level = TalvoEngine::Random::Range(low, high);
    // Thresholds reaching past the colour table would give a level without a colour, and
    // every dot would then fail: keep to the table and say once that the data is off.
    int32_t lastColour = aot::Checked(levelColors)->Length() - 1;
    // With an empty colour table lastColour is -1 and the level passes through unchanged, as there
    // is no index to fall back to.
    if (level > lastColour && lastColour >= 0)
    {
        if (!levelClampReported)
        {
            levelClampReported = true;
            TalvoEngine::Debug::LogWarning(System::String::Format(
                AOT_STRING("Burn level {0} has no colour (the weight thresholds reach level {1}, the colours only {2}); using level {2}."),
                aot::Box(aot::ClassOf<int32_t>(), &level), aot::Box(aot::ClassOf<int32_t>(), &lastThreshold),
                aot::Box(aot::ClassOf<int32_t>(), &lastColour)));
        }
        level = lastColour;
    }
    aot::Checked(GetLastMark())->AddPoint(level, point);
    ++changeCount;
}

void BurnMarkManager::StartStroke(Vector3 point, float weight)
{
    if (!BurnMark::IsFinitePoint(point))
        return;
    marks->Add(BurnMark::CreateStrokeMark());
    NoteAppended();
    // ContinueStroke measures from the anchor, so it has to be moved here first; the first move
    // then has distance zero and lays a single point where the stroke starts.
    strokeAnchor = point;
    ContinueStroke(point, weight);
}

void BurnMarkManager::ContinueStroke(Vector3 point, float weight)
{
    if (!BurnMark::IsFinitePoint(point))
        return;
    if (marks->get_Count() == 0)
        StartStroke(point, weight);
    float distance = Vector3::Magnitude(strokeAnchor - point);
    // The step count is taken as an integer only where it is one: a brush or a distance
    // that makes it not a number, infinite or huge would leave the conversion undefined.
    float steps = distance / DrawingSettings::get_Instance()->get_BrushSize();
    // One point is the fallback: a distance and brush of zero give not-a-number, which fails both
    // comparisons below and leaves 1. A distance of 10 with a brush of 4 gives 2.5 steps, cut to
    // 2, so the points lie 5 apart; a zero brush with a real distance gives infinity and takes the
    // cap.
    int32_t count = 1;
    if (steps >= static_cast<float>(kMaxStepsPerMove))
        count = kMaxStepsPerMove;
    else if (steps > 1.0f)
        count = static_cast<int32_t>(steps);
    Vector3 direction = Vector3::Normalize(point - strokeAnchor);
    float step = distance / static_cast<float>(count);
    for (int32_t i = 1; i <= count; ++i)
    {
        // Each position is computed from the anchor, not from the previous point, so rounding does
        // not build up; at i == count it reaches the new point, give or take rounding.
        Vector3 q = strokeAnchor + (direction * step) * static_cast<float>(i);
        BurnMark* newest = aot::Checked(GetLastMark());
        // The level is asked before the point is added, and point by point, so later points of the
        // same move are weighed against the stroke as it has grown so far.
        newest->AddPoint(MaxLevelAt(LevelIndexForWeight(weight), q), q);
    }
    // Once per move, after its last point, not once per point.
    aot::Checked(GetLastMark())->Rebuild();
    strokeAnchor = point;
    ++changeCount;
}

// Searches from the last threshold down and returns the first index whose threshold is at least
// the weight. With thresholds 0.9, 0.6, 0.3 a weight of 0.5 fails 0.3, meets 0.6 and gives 1; a
// weight of 0.95 meets none and gives 0, as does a weight that is not a number.
int32_t BurnMarkManager::LevelIndexForWeight(float weight)
{
    if (weightThresholds == nullptr)
        return 0;
    for (int32_t i = weightThresholds->Length() - 1; i >= 0; --i)
        if (weightThresholds->Items()[i] >= weight)
            return i;
    return 0;
}

void BurnMarkManager::NoteAppended()
{
    // Call this once after each single Add: the grid accepts the news only if the list is exactly
    // one version and one mark ahead of what it last read. Otherwise it drops its list and reads
    // all marks again at the next question.
    if (grid != nullptr)
        grid->NoteAppended(marks);
}

int32_t BurnMarkManager::MaxLevelAt(int32_t start, Vector3 point)
{
    int32_t level = start;
    // The grid answers without the colour cap, so the cap is applied below; the scan applies its
    // own.
    if (grid == nullptr || !grid->TryMaxLevelAt(marks, start, point, level))
        return MaxLevelAtByScan(start, point);
    int32_t last = aot::Checked(levelColors)->Length() - 1;
    return level < last ? level : last;
}

int32_t BurnMarkManager::MaxLevelAtByScan(int32_t start, Vector3 point)
{
    int32_t level = start;
    int32_t count = marks->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        BurnMark* mark = aot::Checked(marks->get_Item(i));
        // An empty mark has no say, including one just appended that is still waiting for its
        // first point.
        if (mark->GetPointCount() < 1)
            continue;
        float brushSize = DrawingSettings::get_Instance()->get_BrushSize();
        // The first argument tells the mark whether it is the newest, the one still being drawn.
        int32_t there = mark->GetLevelAt(i == count - 1, point, brushSize);
        level = there > level ? there : level;
    }
    int32_t last = aot::Checked(levelColors)->Length() - 1;
    return level < last ? level : last;
}

Vector3 BurnMarkManager::SnapToMarks(Vector3 point)
{
    // Goes through the marks oldest first and takes the first one that accepts the point, even if
    // a later mark would snap it closer. With no taker the point comes back unchanged.
    for (BurnMark* mark : *marks)
    {
        Vector3 result;
        if (aot::Checked(mark)->TrySnap(point, result))
            return result;
    }
    return point;
}

void BurnMarkManager::RemoveLastMark()
{
    int32_t count = marks->get_Count();
    if (count == 0)
        return;
    // The object is destroyed while the list still leads to it. The grid is not told: the removal
    // changes the list's version, which makes the grid read everything again at its next question.
    TalvoEngine::Object::Destroy(marks->get_Item(count - 1)->get_gameObject());
    marks->RemoveAt(count - 1);
    ++changeCount;
    System::GC::Collect();
}

void BurnMarkManager::ClearMarks()
{
    while (marks->get_Count() > 0)
    {
        TalvoEngine::Object::Destroy(marks->get_Item(0)->get_gameObject());
        marks->RemoveAt(0);
    }
    ++changeCount;
    System::GC::Collect();
}

// ---- Saved work -------------------------------------------------------------------------------

System::String* BurnMarkManager::SaveFilePath()
{
    // Without a data folder the name alone would point at the file system's root.
    System::String* folder = TalvoEngine::Application::get_persistentDataPath();
    if (folder == nullptr || folder->Length() == 0)
        return nullptr;
    return System::String::Concat(folder, AOT_STRING(kSaveFileName));
}

System::Runtime::Serialization::ObjectGraphSerializer* BurnMarkManager::MakeSavedWorkSerializer()
{
    return SavedWorkFiles::MakeSerializer();
}

namespace
{
System::Object* BoxedCount(int32_t count)
{
    return aot::Box(aot::ClassOf<int32_t>(), &count);
}

// The message of what went wrong, for the player's log.
System::String* WhatFailed(const aot::ManagedException& failure)
{
    System::String* message = failure.Get() != nullptr ? failure.Get()->get_Message() : nullptr;
    if (message == nullptr || message->Length() == 0)
        return AOT_STRING("it could not be read");
    // It goes inside a sentence: without its own full stop.
    std::string text = aot::StringToUTF8(message);
    // Trimming byte by byte cannot split a character: in UTF-8 the bytes for a full stop and a
    // space never occur inside a longer sequence. "Disk full. " becomes "Disk full".
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return System::String::New(text.c_str());
}
} // namespace

// LoadWork relies on a null result before it reads the length of `levelColors`. An empty colour
// table counts as missing, while an empty threshold table passes, since LevelIndexForWeight then
// answers 0.
const char* BurnMarkManager::MissingStoredField()
{
    if (levelColors == nullptr || levelColors->Length() == 0)
        return "levelColors";
    if (weightThresholds == nullptr)
        return "weightThresholds";
    if (!TalvoEngine::Object::op_Implicit(dotPrefab))
        return "dotPrefab";
    if (!TalvoEngine::Object::op_Implicit(strokeMaterial))
        return "strokeMaterial";
    return nullptr;
}

void BurnMarkManager::SaveWork()
{
    System::String* path = SaveFilePath();
    if (path == nullptr)
        return;
    // Non-null from construction on, so a focus loss before LoadWork has run cannot replace the
    // file with an empty list.
    if (saveRefusal != nullptr)
    {
        TalvoEngine::Debug::LogWarning(
            System::String::Format(AOT_STRING("The work is not saved: {0}. \"{1}\" is left as it is."), saveRefusal, path));
        return;
    }
    auto* work = aot::New<SavedWork>();
    // All records are gathered before the file is touched, so a mark that cannot be turned into a
    // record ends the save with nothing written.
    try
    {
        for (BurnMark* mark : *marks)
            work->records->Add(aot::Checked(mark)->ToRecord());
    }
    catch (const aot::ManagedException& failure)
    {
        TalvoEngine::Debug::LogWarning(System::String::Format(
            AOT_STRING("The work could not be saved to \"{0}\": {1}. The save before it is left as it is."), path,
            WhatFailed(failure)));
        return;
    }
    if (System::String* warning = SavedWorkFiles::Save(work, path, !keepBackup))
        TalvoEngine::Debug::LogWarning(warning);
}

void BurnMarkManager::LoadWork()
{
    System::String* path = SaveFilePath();
    if (path == nullptr)
        return;
    // A manager without its scene data (a damaged scene, or one made because the scene had
    // none) can neither rebuild the marks nor draw new ones that are worth more than them.
    if (const char* missing = MissingStoredField())
    {
        saveRefusal = System::String::Format(AOT_STRING("the burn-mark manager has no {0} (its scene data is missing or damaged)"),
                                             System::String::New(missing));
        if (System::IO::File::Exists(path))
            TalvoEngine::Debug::LogWarning(System::String::Format(
                AOT_STRING("The saved work \"{0}\" is not loaded: {1}. It is kept as it is, and nothing is saved over it in this run."),
                path, saveRefusal));
        return;
    }
    SavedWorkLoad* load = SavedWorkFiles::Load(path, levelColors->Length());
    if (load->warning != nullptr)
        TalvoEngine::Debug::LogWarning(load->warning);
    keepBackup = load->keepBackup;
    int32_t restored = 0;
    try
    {
        for (BurnMarkRecord* record : *load->records)
        {
            // Any kind other than a stroke is restored as a dot.
            marks->Add(record->kind != BurnMarkRecord::kStroke ? static_cast<BurnMark*>(BurnMark::CreateDotMark())
                                                                : static_cast<BurnMark*>(BurnMark::CreateStrokeMark()));
            // The grid hears of the mark while it is still empty; it picks up the restored points
            // when the next mark is appended or at the next question.
            NoteAppended();
            aot::Checked(GetLastMark())->FromRecord(record);
            ++changeCount;
            // Counted only after FromRecord has returned, so the message below leaves out the mark
            // that failed.
            ++restored;
        }
    }
    catch (const aot::ManagedException& failure)
    {
        // The file was fine but this run could not rebuild it: a save would lose the rest.
        saveRefusal = System::String::Format(AOT_STRING("only {0} of its marks could be restored ({1})"), BoxedCount(restored),
                                             WhatFailed(failure));
        TalvoEngine::Debug::LogWarning(System::String::Format(
            AOT_STRING("The saved work \"{0}\" was not loaded whole: {1}. It is kept as it is, and nothing is saved over it in this run."),
            path, saveRefusal));
        return;
    }
    // Assigned last, after every record is restored: a null refusal is what allows SaveWork to
    // write.
    saveRefusal = load->refusal;
}

void BurnMarkManager::Start()
{
    LoadWork();
}

void BurnMarkManager::OnApplicationFocus(bool focus)
{
    if (focus)
        return;
    // Settings are saved first and on their own, so they are kept even in a run where
    // `saveRefusal` blocks the work.
    DrawingSettings::get_Instance()->SavePreferences();
    SaveWork();
}
} // namespace Game
