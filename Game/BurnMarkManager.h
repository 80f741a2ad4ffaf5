#pragma once

// Every burn mark on the work piece, oldest first; how dark each new point burns; and
// the saved work, written when the player leaves the game and read when the scene starts.

#include "Game/BurnMarkGrid.h"
#include "Game/BurnMarks.h"
#include "Game/GameSingleton.h"
#include "Game/SavedWorkFiles.h"
#include "Managed/TalvoEngine/Material.h"
#include "Platform/AotRuntime/AotObjectGraph.h"

namespace Game
{
class BurnMarkManager final : public GameSingleton<BurnMarkManager>
{
    AOT_CLASS(BurnMarkManager, GameSingleton<BurnMarkManager>)
    BurnMarkManager()
    {
        marks = aot::New<System::Collections::Generic::List<BurnMark*>>();
        grid = aot::New<BurnMarkGrid>();
        saveRefusal = AOT_STRING("the saved work was never loaded in this run");
    }

    BurnMark* GetLastMark();
    void AddDot(TalvoEngine::Vector3 point, float weight);
    void AddDotPoint(TalvoEngine::Vector3 point, float weight);
    void StartStroke(TalvoEngine::Vector3 point, float weight);
    void ContinueStroke(TalvoEngine::Vector3 point, float weight);
    int32_t LevelIndexForWeight(float weight);
    int32_t MaxLevelAt(int32_t start, TalvoEngine::Vector3 point);
    // The same level found by asking every mark: what the grid answers for, and the way
    // taken where the grid cannot bound the search.
    int32_t MaxLevelAtByScan(int32_t start, TalvoEngine::Vector3 point);
    // Tells the grid of the mark just appended to `marks`.
    void NoteAppended();
    TalvoEngine::Vector3 SnapToMarks(TalvoEngine::Vector3 point);
    // The most points one move of a stroke lays: a move across the whole work piece at the
    // smallest brush lays a few hundred.
    static constexpr int32_t kMaxStepsPerMove = 4096;
    void RemoveLastMark();
    void ClearMarks();

    // The saved work. The game goes on with what it has whatever fails, but never at the
    // cost of the player's earlier work (SavedWorkFiles): a save replaces the file in one
    // step and keeps the one before it as the backup; a damaged save gives way to an intact
    // backup and is moved aside, under a name with the time, before anything could be saved
    // over it; every save that fails says so; and nothing is saved at all in a run whose
    // load did not run over the scene's own data (saveRefusal says why).
    void SaveWork();
    void LoadWork();
    void Start();
    // Leaving the game (focus lost) saves the settings and the work.
    void OnApplicationFocus(bool focus);

    // The save file: the persistent data folder followed by this name; null when the
    // player has no data folder (nothing is saved or loaded then).
    static constexpr char kSaveFileName[] = "/savedwork.dat";
    static System::String* SaveFilePath();
    // The serializer of the saved work: it makes nothing but the work's own classes.
    static System::Runtime::Serialization::ObjectGraphSerializer* MakeSavedWorkSerializer();

    TalvoEngine::GameObject* dotPrefab;
    TalvoEngine::Material* strokeMaterial;
    aot::Array<TalvoEngine::Color>* levelColors;
    aot::Array<float>* weightThresholds;
    System::Collections::Generic::List<BurnMark*>* marks;
    TalvoEngine::Vector3 strokeAnchor;
    // Set once a dot level beyond the colour table has been reported.
    bool levelClampReported;
    // Counts every change of what the marks look like (a dot added or grown, a stroke
    // continued, marks removed or loaded): the work piece's capture draws them again only
    // when it moves.
    int32_t changeCount;
    int32_t get_ChangeCount() { return changeCount; }
    // Finds the marks near a new point; told of every mark the manager appends.
    BurnMarkGrid* grid;
    // Why this run must not write the save file (null once the load has run over the
    // scene's data and nothing of the file is left unread but what was moved aside).
    System::String* saveRefusal;
    // Set when this run found a backup it could neither read whole nor move aside: its
    // saves leave that backup as it is.
    bool keepBackup;

private:
    // The name of the first stored field the scene left empty, null when all are there.
    const char* MissingStoredField();
};
} // namespace Game
