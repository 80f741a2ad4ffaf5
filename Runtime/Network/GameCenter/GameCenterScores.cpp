/*
 * Sends scores to the kit and turns its leaderboard, score and player answers into managed records
 * for the scripts. An internal call copies its managed strings into native ones and starts the
 * request; the kit's handler copies the result, and a queued task builds the managed objects on
 * the main thread. When nobody is signed in, the answer still comes through the queue, as a
 * failure or an empty result. Board loads also carry a shared holder, listed in a mutex-guarded
 * table, which ties a late answer to its board and lets a newer load or a disposal cancel it.
 */
#include "Runtime/Network/GameCenter/GameCenterScores.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// What a GcLeaderboard's load needs across threads: the managed board, held by a strong
// handle until the load's answer has reached it, and whether it still loads. The managed
// object names its holder; a second load or the board's disposal retires the holder, so a
// late answer finds it retired and touches nothing.
struct LeaderboardHolder
{
    // Strong GC handle; 0 once it has been released.
    ScriptingGCHandle board = 0;
    // Starts true because a holder is made only when a load begins.
    std::atomic<bool> loading{true};
    bool retired = false; // main thread only
};

// Guards the table alone; GC handles are freed outside it.
std::mutex gHoldersMutex;
// Keyed by the raw address because that is what the managed board stores. Looking an address up
// shows whether its holder is still listed without dereferencing it; the shared pointer keeps a
// listed holder alive.
std::map<LeaderboardHolder*, std::shared_ptr<LeaderboardHolder>>& Holders()
{
    static std::map<LeaderboardHolder*, std::shared_ptr<LeaderboardHolder>> holders;
    return holders;
}

// Setting the handle to 0 makes a second call harmless, as when a board is disposed after its
// answer was delivered.
void ReleaseBoardHandle(LeaderboardHolder& holder)
{
    if (holder.board != 0)
        ScriptingGCHandleFree(holder.board);
    holder.board = 0;
}

// Main thread: the holder leaves the table and lets go of the board.
void RetireHolder(LeaderboardHolder* holder)
{
    // Keeps the holder alive past the erase, which may drop the last other reference, so its
    // fields can be changed outside the lock.
    std::shared_ptr<LeaderboardHolder> kept;
    {
        std::lock_guard<std::mutex> lock(gHoldersMutex);
        auto found = Holders().find(holder);
        // Already out of the table: the address is not dereferenced.
        if (found == Holders().end())
            return;
        kept = found->second;
        Holders().erase(found);
    }
    kept->retired = true;
    kept->loading = false;
    ReleaseBoardHandle(*kept);
}

// Copies the text by its size into a native string that can outlive the call and be used by the
// kit.
std::string TextOf(ScriptingStringArg text)
{
    const EngineString utf8 = text.ToUTF8();
    return std::string(utf8.c_str(), utf8.size());
}

// The non-null strings of a managed string array; nulls are skipped.
std::vector<std::string> TextsOf(ScriptingArrayRef array)
{
    std::vector<std::string> texts;
    // A null array counts as empty.
    const int count = array != nullptr ? ScriptingArrayLength(array) : 0;
    for (int i = 0; i < count; ++i)
    {
        ScriptingObjectRef element = ScriptingArrayGetElement(array, i);
        if (element == nullptr)
            continue;
        const EngineString utf8 = ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(element));
        texts.emplace_back(utf8.c_str(), utf8.size());
    }
    return texts;
}

// Makes new managed strings, so it belongs on the main thread. The 64-bit value travels as two
// halves and the date is narrowed to 32 bits.
GcScoreDataRecord ToRecord(const gamekit::Score& score)
{
    GcScoreDataRecord record = {};
    record.category = ScriptingStringNew(score.leaderboardIdentifier.c_str());
    SplitScoreValue(score.value, record.valueLow, record.valueHigh);
    record.date = static_cast<int32_t>(score.date);
    record.formattedValue = ScriptingStringNew(score.formattedValue.c_str());
    record.playerID = ScriptingStringNew(score.playerID.c_str());
    record.rank = score.rank;
    return record;
}

// An empty list gives an array of length 0; null comes back only when the record class is absent
// or no array could be made.
ScriptingArrayRef ToScoreArray(const std::vector<gamekit::Score>& scores)
{
    ScriptingClassRef klass = GetEngineScriptingClasses().gcScoreData;
    if (klass == nullptr)
        return nullptr;
    const int count = static_cast<int>(scores.size());
    ScriptingArrayRef array = ScriptingArrayNew(klass, sizeof(GcScoreDataRecord), count);
    for (int i = 0; i < count; ++i)
    {
        const GcScoreDataRecord record = ToRecord(scores[static_cast<size_t>(i)]);
        // The record is copied byte for byte, so its layout must match the managed element
        // exactly.
        std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(record)), &record, sizeof(record));
    }
    return array;
}

void CallPlatform(const char* method, ScriptingArrayRef array)
{
    ScriptingClassRef klass = GetEngineScriptingClasses().gameCenterPlatform;
    if (klass == nullptr)
        return;
    ScriptingInvocation invocation(klass, method);
    invocation.Arguments().AddArray(array);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}

// Calls an instance method found by name on the board's own class. If the method is absent, this
// returns before add runs and nothing is called.
void CallBoard(ScriptingObjectRef board, const char* method, const std::function<void(ScriptingArguments&)>& add)
{
    ScriptingInvocation invocation(ScriptingObjectGetClass(board), method);
    if (invocation.method == nullptr)
        return;
    invocation.target = board;
    add(invocation.Arguments());
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}

// Main thread: the board's answer, unless its holder was retired meanwhile.
void DeliverBoard(const std::shared_ptr<LeaderboardHolder>& holder, const gamekit::LeaderboardResult* result)
{
    if (holder->retired)
        return;
    ScriptingObjectRef board = ScriptingGCHandleGetTarget(holder->board);
    // Cleared before the setters run, so a script that asks from inside them is told that the load
    // is over.
    holder->loading = false;
    if (board != nullptr && result != nullptr)
    {
        ScriptingArrayRef scores = ToScoreArray(result->scores);
        CallBoard(board, "SetScores", [&](ScriptingArguments& arguments) { arguments.AddArray(scores); });
        // Without a local score SetLocalScore is not called, and the board keeps what it had.
        if (result->hasLocalScore)
        {
            GcScoreDataRecord local = ToRecord(result->localScore);
            CallBoard(board, "SetLocalScore", [&](ScriptingArguments& arguments) { arguments.AddStruct(&local); });
        }
        const uint32_t maxRange = result->maxRange;
        CallBoard(board, "SetMaxRange", [&](ScriptingArguments& arguments) { arguments.AddInt(static_cast<int32_t>(maxRange)); });
        ScriptingStringRef title = ScriptingStringNew(result->title.c_str());
        CallBoard(board, "SetTitle", [&](ScriptingArguments& arguments) { arguments.AddObject(reinterpret_cast<ScriptingObjectRef>(title)); });
    }
    // The answer has reached the board: it may be collected from now on.
    ReleaseBoardHandle(*holder);
    // Comes after the setters, so the script finds the board filled. It gets 0 when there was no
    // result, including when nobody was signed in.
    InvokeGameCenterMethod("LeaderboardCallbackWrapper", result != nullptr ? 1 : 0);
}

void LoadBoard(ScriptingObjectRef self, gamekit::LeaderboardQuery query)
{
    if (self == nullptr)
        return;
    // A second load on the same board retires the first holder.
    if (LeaderboardHolder* previous = GetHandleRecord<LeaderboardHolder>(self))
        RetireHolder(previous);
    auto holder = std::make_shared<LeaderboardHolder>();
    holder->board = ScriptingGCHandleNew(self);
    {
        std::lock_guard<std::mutex> lock(gHoldersMutex);
        Holders()[holder.get()] = holder;
    }
    SetHandleRecord(self, holder.get());
    // The failure is queued, not delivered here, so the script's load call returns first and the
    // board reads as loading until the task runs.
    if (!IsLocalPlayerAuthenticated())
    {
        QueueGameCenterTask([holder] { DeliverBoard(holder, nullptr); });
        return;
    }
    gamekit::LoadScores(query,
                        [holder](const gamekit::LeaderboardResult* result, const gamekit::Error*)
                        {
                            // The task runs later on the main thread, so it takes its own copy; a
                            // null result stays null and is reported as 0.
                            std::shared_ptr<gamekit::LeaderboardResult> copy =
                                result != nullptr ? std::make_shared<gamekit::LeaderboardResult>(*result) : nullptr;
                            QueueGameCenterTask([holder, copy] { DeliverBoard(holder, copy.get()); });
                        });
}

// Main thread. Two players give ClearUsers(2), SetUser with index 0, SetUser with index 1, then
// the trigger. With none, ClearUsers(0) and the trigger still run, so the script hears an answer.
void DeliverUsers(const std::vector<gamekit::Player>& players)
{
    const EngineScriptingClasses& classes = GetEngineScriptingClasses();
    InvokeGameCenterMethod("ClearUsers", static_cast<int32_t>(players.size()));
    // Looked up once for the whole list; if it is missing, the loop is skipped but the final
    // trigger is still sent.
    ScriptingMethodRef setUser =
        classes.gameCenterPlatform != nullptr ? ScriptingInvocation(classes.gameCenterPlatform, "SetUser").method : nullptr;
    for (size_t i = 0; i < players.size() && setUser != nullptr; ++i)
    {
        GcUserProfileDataRecord record = {};
        record.userName = ScriptingStringNew(players[i].alias.c_str());
        record.userID = ScriptingStringNew(players[i].playerID.c_str());
        record.isFriend = players[i].isFriend ? 1 : 0;
        record.image = CreatePlaceholderUserImage();
        ScriptingInvocation invocation(setUser);
        invocation.Arguments().AddStruct(&record);
        invocation.Arguments().AddInt(static_cast<int32_t>(i));
        ScriptingExceptionRef exception = nullptr;
        invocation.Invoke(&exception);
    }
    InvokeGameCenterMethod("TriggerUsersCallbackWrapper");
}
} // namespace

// Cuts the 64 bits into two 32-bit halves, each reinterpreted as signed. 4294967301, which is 2^32
// + 5, gives low 5 and high 1; -1 gives -1 in both. A reader must treat low as unsigned when
// joining them again.
void SplitScoreValue(int64_t value, int32_t& low, int32_t& high)
{
    const uint64_t bits = static_cast<uint64_t>(value);
    low = static_cast<int32_t>(static_cast<uint32_t>(bits));
    high = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
}

// Includes holders whose answer has been delivered: they stay listed until a new load, a disposal
// or shutdown.
size_t GetLiveLeaderboardHolderCount()
{
    std::lock_guard<std::mutex> lock(gHoldersMutex);
    return Holders().size();
}

// Swaps the table out under the lock and frees the handles after it. The retired mark makes a
// delivery task that still owns its holder return without touching the board.
void ReleaseLeaderboardHolders()
{
    std::map<LeaderboardHolder*, std::shared_ptr<LeaderboardHolder>> holders;
    {
        std::lock_guard<std::mutex> lock(gHoldersMutex);
        holders.swap(Holders());
    }
    for (auto& [raw, holder] : holders)
    {
        holder->retired = true;
        ReleaseBoardHandle(*holder);
    }
}

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringArg leaderboardID)
{
    if (!IsLocalPlayerAuthenticated())
    {
        QueueGameCenterCallback("ScoreCallbackWrapper", 0);
        return;
    }
    gamekit::Score report;
    report.leaderboardIdentifier = TextOf(leaderboardID);
    report.value = score;
    // The outcome is queued as 1 for no error and 0 for an error.
    gamekit::ReportScore(report, [](const gamekit::Error* error)
                         { QueueGameCenterCallback("ScoreCallbackWrapper", error == nullptr ? 1 : 0); });
}

void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringArg leaderboardID)
{
    // The first score of all time: the range 1/1.
    gamekit::LeaderboardQuery query;
    query.identifier = TextOf(leaderboardID);
    query.timeScope = 2;
    query.rangeFrom = 1;
    query.rangeCount = 1;
    auto deliver = [](std::shared_ptr<std::vector<gamekit::Score>> scores)
    {
        // Even after an error the script hears an (empty) answer.
        QueueGameCenterTask([scores] { CallPlatform("ScoreLoaderCallbackWrapper", ToScoreArray(*scores)); });
    };
    if (!IsLocalPlayerAuthenticated())
    {
        deliver(std::make_shared<std::vector<gamekit::Score>>());
        return;
    }
    gamekit::LoadScores(query,
                        [deliver](const gamekit::LeaderboardResult* result, const gamekit::Error*)
                        {
                            deliver(std::make_shared<std::vector<gamekit::Score>>(
                                result != nullptr ? result->scores : std::vector<gamekit::Score>()));
                        });
}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayRef userIDs)
{
    // Read here, before the request starts, so that the kit's handler never touches the managed
    // array.
    const std::vector<std::string> ids = TextsOf(userIDs);
    if (!IsLocalPlayerAuthenticated())
    {
        QueueGameCenterTask([] { DeliverUsers({}); });
        return;
    }
    gamekit::LoadPlayers(ids,
                         [](const std::vector<gamekit::Player>* players, const gamekit::Error*)
                         {
                             auto copy = std::make_shared<std::vector<gamekit::Player>>(
                                 players != nullptr ? *players : std::vector<gamekit::Player>());
                             QueueGameCenterTask([copy] { DeliverUsers(*copy); });
                         });
}

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectRef self, ScriptingStringArg leaderboardID, int32_t from,
                                              int32_t count, int32_t playerScope, int32_t timeScope)
{
    gamekit::LeaderboardQuery query;
    query.identifier = TextOf(leaderboardID);
    query.rangeFrom = from; // negative ranges reach the kit unchanged
    query.rangeCount = count;
    query.playerScope = playerScope;
    query.timeScope = timeScope;
    LoadBoard(self, query);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectRef self, ScriptingStringArg leaderboardID,
                                                       int32_t timeScope, ScriptingArrayRef userIDs)
{
    gamekit::LeaderboardQuery query;
    query.identifier = TextOf(leaderboardID);
    // Asks for ranks 1 to 10 along with the given player IDs.
    query.rangeFrom = 1;
    query.rangeCount = 10;
    query.playerScope = 0;
    query.timeScope = timeScope;
    query.playerIDs = TextsOf(userIDs);
    LoadBoard(self, query);
}

int32_t GcLeaderboard_CUSTOM_Loading(ScriptingObjectRef self)
{
    LeaderboardHolder* holder = GetHandleRecord<LeaderboardHolder>(self);
    if (holder == nullptr)
        return 0;
    // The stored address may belong to a holder that shutdown has dropped, so the table is asked
    // first and loading is read only if the holder is listed. The lock keeps it listed in between.
    std::lock_guard<std::mutex> lock(gHoldersMutex);
    return ScriptingBoolOut(Holders().count(holder) != 0 && holder->loading.load());
}

void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectRef self)
{
    if (LeaderboardHolder* holder = GetHandleRecord<LeaderboardHolder>(self))
        RetireHolder(holder);
    // With the address cleared, a later Loading answers 0 and a second Dispose finds nothing to
    // retire.
    if (self != nullptr)
        SetHandleRecord(self, nullptr);
}
