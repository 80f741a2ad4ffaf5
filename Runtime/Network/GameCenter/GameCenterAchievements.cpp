/*
 * Connects script calls for achievements to the platform's game kit. Requests go to the kit, whose
 * handlers may run on other threads; results are queued from there, and work on managed objects
 * runs in queued tasks on the main thread. Progress reports pass through a cache of known
 * achievements that is filled by the first successful load, so a report made before that loads the
 * achievements first. Each path through a report ends in one queued progress callback with 1 or 0.
 */
#include "Runtime/Network/GameCenter/GameCenterAchievements.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// Identifier to achievement, absent until the first successful load. The kit's handlers
// may run on several threads at once: the cache has its own lock.
std::mutex gCacheMutex;
// Kept apart from the map because an account may have no achievements: an empty map with this flag
// set is a loaded cache and needs no further load.
bool gHasCache = false;
std::map<std::string, gamekit::Achievement> gCache;
// Atomic because it is set without the cache lock while reports read it on other threads.
std::atomic<bool> gShowBanner{false};

// The caller holds gCacheMutex. The previous contents are dropped, and if an identifier occurs
// twice the later entry wins.
void BuildCacheLocked(const std::vector<gamekit::Achievement>& achievements)
{
    gCache.clear();
    for (const gamekit::Achievement& achievement : achievements)
        gCache[achievement.identifier] = achievement;
    gHasCache = true;
}

// Decides what to report against the cache; false when there is nothing to report.
bool PrepareReport(const std::string& identifier, double progress, gamekit::Achievement& report)
{
    // Comparing and updating happen under one lock, so of two threads reporting the same new value
    // for a known achievement only one gets through.
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto it = gCache.find(identifier);
    if (it != gCache.end())
    {
        // Progress only rises: with 50 cached, 50 or 40 is refused and 60 is reported, and at 100
        // nothing more is sent. The negated comparison also refuses NaN.
        if (it->second.percentComplete >= 100.0 || !(progress > it->second.percentComplete))
            return false;
        // The banner setting is taken at the time of the report, so changing it later does not
        // affect a report already prepared.
        it->second.showsCompletionBanner = gShowBanner.load();
        it->second.percentComplete = progress;
        // The caller gets a copy, so the kit can be called after the lock is released.
        report = it->second;
        return true;
    }
    // An identifier the load did not return is no error. It is entered in the cache and reported
    // whatever its progress, even 0.
    gamekit::Achievement created;
    created.identifier = identifier;
    created.percentComplete = progress;
    created.showsCompletionBanner = gShowBanner.load();
    gCache[identifier] = created;
    report = created;
    return true;
}

// Must be called without gCacheMutex held, since PrepareReport locks it and a std::mutex cannot be
// locked twice by one thread. A refused report still answers the script, with 0.
void ReportWithCache(const std::string& identifier, double progress)
{
    gamekit::Achievement report;
    if (!PrepareReport(identifier, progress, report))
    {
        QueueGameCenterCallback("ProgressCallbackWrapper", 0);
        return;
    }
    gamekit::ReportAchievement(report, [](const gamekit::Error* error)
                               { QueueGameCenterCallback("ProgressCallbackWrapper", error == nullptr ? 1 : 0); });
}

// Main thread: the records are managed objects, and the script's callback must not run
// beside the player loop.
void DeliverAchievements(const std::vector<gamekit::Achievement>& achievements)
{
    const EngineScriptingClasses& classes = GetEngineScriptingClasses();
    // Without these script classes there is neither a record type nor a receiver, so nothing is
    // delivered.
    if (classes.gcAchievementData == nullptr || classes.gameCenterPlatform == nullptr)
        return;
    // An empty list still makes an array of length 0 and calls the script; this is also how a
    // failed load is delivered.
    const int count = static_cast<int>(achievements.size());
    ScriptingArrayRef array = ScriptingArrayNew(classes.gcAchievementData, sizeof(GcAchievementDataRecord), count);
    for (int i = 0; i < count; ++i)
    {
        const gamekit::Achievement& achievement = achievements[static_cast<size_t>(i)];
        // Zeroed first, so that any field not set below holds a defined value when the whole
        // record is copied into the array.
        GcAchievementDataRecord record = {};
        record.identifier = ScriptingStringNew(achievement.identifier.c_str());
        record.percentComplete = achievement.percentComplete;
        record.isCompleted = achievement.isCompleted() ? 1 : 0;
        record.isHidden = achievement.isHidden ? 1 : 0;
        record.lastReportedDate = static_cast<int32_t>(achievement.lastReportedDate);
        std::memcpy(ScriptingArrayElementPtr(array, i, sizeof(record)), &record, sizeof(record));
    }
    ScriptingInvocation invocation(classes.gameCenterPlatform, "AchievementCallbackWrapper");
    invocation.Arguments().AddArray(array);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

namespace
{
// The images of one description load, counted on the main thread: each load has its own
// count, so overlapping loads never complete each other.
struct DescriptionImageCount
{
    // The full number is set before the first image load starts. Otherwise an image that arrived
    // early could match a partial count and complete the load too soon.
    size_t expected = 0;
    size_t arrived = 0;
};

// Main thread: the records, then an image load per description; the completion follows the
// last image, whether it came or not (or at once when there are no descriptions).
void ProcessDescriptions(const std::vector<gamekit::AchievementDescription>& descriptions)
{
    // The clear runs before any record is set, and passes the number of records that follow by
    // index.
    InvokeGameCenterMethod("ClearAchievementDescriptions", static_cast<int32_t>(descriptions.size()));
    if (descriptions.empty())
    {
        QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
        return;
    }
    // Shared with the handlers and their queued tasks, because the images can arrive long after
    // this function has returned.
    auto count = std::make_shared<DescriptionImageCount>();
    count->expected = descriptions.size();
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        const gamekit::AchievementDescription& description = descriptions[i];
        const int32_t index = static_cast<int32_t>(i);
        GcAchievementDescriptionDataRecord record = {};
        record.identifier = ScriptingStringNew(description.identifier.c_str());
        record.title = ScriptingStringNew(description.title.c_str());
        record.achievedDescription = ScriptingStringNew(description.achievedDescription.c_str());
        record.unachievedDescription = ScriptingStringNew(description.unachievedDescription.c_str());
        record.isHidden = description.isHidden ? 1 : 0;
        record.maximumPoints = description.maximumPoints;
        // The record is handed over before its image is requested, so the image task finds the
        // record at that index already set.
        InvokeGameCenterMethodWithRecord("SetAchievementDescription", &record, index);
        gamekit::LoadDescriptionImage(
            description,
            [count, index](const gamekit::Image* image, const gamekit::Error* error)
            {
                // The task may run after the handler has returned, so it holds its own copy rather
                // than the kit's pointer. A failed load gives a null copy, and its task is queued
                // all the same.
                auto copy = image != nullptr && error == nullptr ? std::make_shared<gamekit::Image>(*image) : nullptr;
                QueueGameCenterTask(
                    [count, index, copy]
                    {
                        if (copy != nullptr)
                            InvokeGameCenterMethodWithObject("SetAchievementDescriptionImage",
                                                             CreateTextureFromImage(*copy), index);
                        // Counted only in main-thread tasks, so a plain integer is enough. With
                        // three descriptions the third arrival triggers the callback, in whatever
                        // order the images come and whether or not they loaded.
                        if (++count->arrived == count->expected)
                            QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                    });
            });
    }
}
} // namespace

void LoadAchievementDescriptions()
{
    LoadGameKit();
    gamekit::LoadAchievementDescriptions(
        [](const std::vector<gamekit::AchievementDescription>* descriptions, const gamekit::Error* error)
        {
            if (error != nullptr || descriptions == nullptr)
            {
                // The platform's log, as the device writes it; the scripts hear an empty list.
                std::fprintf(stderr, "Failed to load achievement descriptions %s\n",
                             error != nullptr ? error->localizedDescription.c_str() : "(null)");
                // Clearing with 0 goes first, so the completion callback finds no records left
                // from an earlier load.
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                return;
            }
            // Records and textures are made on the main thread.
            auto copy = std::make_shared<std::vector<gamekit::AchievementDescription>>(*descriptions);
            QueueGameCenterTask([copy] { ProcessDescriptions(*copy); });
        });
}

void LoadAchievements()
{
    LoadGameKit();
    gamekit::LoadAchievements(
        [](const std::vector<gamekit::Achievement>* achievements, const gamekit::Error* error)
        {
            if (error != nullptr || achievements == nullptr)
            {
                // A failure reaches the script as an empty list and leaves the cache as it was.
                QueueGameCenterTask([] { DeliverAchievements({}); });
                return;
            }
            {
                // An explicit load replaces the cache even if one exists, so the kit's values take
                // over from those recorded here. The block ends the lock before the list is copied
                // and queued.
                std::lock_guard<std::mutex> lock(gCacheMutex);
                BuildCacheLocked(*achievements);
            }
            auto copy = std::make_shared<std::vector<gamekit::Achievement>>(*achievements);
            QueueGameCenterTask([copy] { DeliverAchievements(*copy); });
        });
}

// With a cache the report is decided at once; without one, the achievements are loaded and the
// report continues in the handler.
void ReportAchievementProgress(const char* identifier, double progress)
{
    LoadGameKit();
    // An owned string, because the handler may run after the caller's text is gone. A null
    // identifier becomes an empty one.
    const std::string name = identifier != nullptr ? identifier : "";
    bool cached = false;
    {
        // Only the flag is read under the lock; it must be released before ReportWithCache, which
        // locks the same mutex.
        std::lock_guard<std::mutex> lock(gCacheMutex);
        cached = gHasCache;
    }
    if (cached)
    {
        ReportWithCache(name, progress);
        return;
    }
    gamekit::LoadAchievements(
        [name, progress](const std::vector<gamekit::Achievement>* achievements, const gamekit::Error* error)
        {
            if (error != nullptr || achievements == nullptr)
            {
                // The cache stays unset after a failed load, so the next report tries to load
                // again.
                QueueGameCenterCallback("ProgressCallbackWrapper", 0);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(gCacheMutex);
                // Several reports may be waiting for their own loads. Only the first to finish
                // fills the cache; a later one rebuilding it would discard progress recorded in
                // the meantime.
                if (!gHasCache)
                    BuildCacheLocked(*achievements);
            }
            ReportWithCache(name, progress);
        });
}

// The outcome is queued for the script as 1 or 0 once the kit has answered.
void ResetAllAchievements()
{
    LoadGameKit();
    gamekit::ResetAchievements([](const gamekit::Error* error)
                               { QueueGameCenterCallback("TriggerResetAchievementCallback", error == nullptr ? 1 : 0); });
}

void SetShowDefaultAchievementBanner(bool show)
{
    gShowBanner.store(show);
}

// Clears the state held in this process and asks nothing of the kit. The next progress report
// loads the achievements again, and the banner is off until it is set anew.
void ResetAchievementState()
{
    std::lock_guard<std::mutex> lock(gCacheMutex);
    gCache.clear();
    gHasCache = false;
    gShowBanner.store(false);
}

// The functions from here on are the script-facing entry points: they convert arguments where
// needed and forward.
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions()
{
    LoadAchievementDescriptions();
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievements()
{
    LoadAchievements();
}

void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringArg identifier, double progress)
{
    // The converted string is kept in a local so that the pointer from c_str() stays valid during
    // the call.
    const EngineString name = identifier.ToUTF8();
    ReportAchievementProgress(name.c_str(), progress);
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    ResetAllAchievements();
}

// The script's boolean arrives as a 32-bit integer and is converted before it is stored.
void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(int32_t show)
{
    SetShowDefaultAchievementBanner(ScriptingBoolIn(show));
}
