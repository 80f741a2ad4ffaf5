#include "Runtime/Network/GameCenter/GameCenterAchievements.h"

#include <atomic>
#include <cstring>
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
#include "Runtime/Scripting/ScriptingThreadAttach.h"

namespace
{
// Identifier to achievement, absent until the first successful load. The kit's handlers
// may run on several threads at once: the cache has its own lock.
std::mutex gCacheMutex;
bool gHasCache = false;
std::map<std::string, gamekit::Achievement> gCache;
std::atomic<bool> gShowBanner{false};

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
    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto it = gCache.find(identifier);
    if (it != gCache.end())
    {
        if (it->second.percentComplete >= 100.0 || !(progress > it->second.percentComplete))
            return false;
        it->second.showsCompletionBanner = gShowBanner.load();
        it->second.percentComplete = progress;
        report = it->second;
        return true;
    }
    gamekit::Achievement created;
    created.identifier = identifier;
    created.percentComplete = progress;
    created.showsCompletionBanner = gShowBanner.load();
    gCache[identifier] = created;
    report = created;
    return true;
}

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

void DeliverAchievements(const std::vector<gamekit::Achievement>& achievements)
{
    ScriptingThreadAttachScope attach;
    if (!attach.CanCallManagedCode())
        return;
    const EngineScriptingClasses& classes = GetEngineScriptingClasses();
    if (classes.gcAchievementData == nullptr || classes.gameCenterPlatform == nullptr)
        return;
    const int count = static_cast<int>(achievements.size());
    ScriptingArrayRef array = ScriptingArrayNew(classes.gcAchievementData, sizeof(GcAchievementDataRecord), count);
    for (int i = 0; i < count; ++i)
    {
        const gamekit::Achievement& achievement = achievements[static_cast<size_t>(i)];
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

void LoadAchievementDescriptions()
{
    LoadGameKit();
    gamekit::LoadAchievementDescriptions(
        [](size_t count, const gamekit::Error* error)
        {
            if (error != nullptr)
            {
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
                return;
            }
            // The kit here has no descriptions (and so no images to wait for).
            InvokeGameCenterMethod("ClearAchievementDescriptions", static_cast<int32_t>(count));
            QueueGameCenterCallbackNoArgument("TriggerAchievementDescriptionCallback");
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
                DeliverAchievements({});
                return;
            }
            {
                std::lock_guard<std::mutex> lock(gCacheMutex);
                BuildCacheLocked(*achievements);
            }
            DeliverAchievements(*achievements);
        });
}

void ReportAchievementProgress(const char* identifier, double progress)
{
    LoadGameKit();
    const std::string name = identifier != nullptr ? identifier : "";
    bool cached = false;
    {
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
                QueueGameCenterCallback("ProgressCallbackWrapper", 0);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(gCacheMutex);
                if (!gHasCache)
                    BuildCacheLocked(*achievements);
            }
            ReportWithCache(name, progress);
        });
}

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

void ResetAchievementState()
{
    std::lock_guard<std::mutex> lock(gCacheMutex);
    gCache.clear();
    gHasCache = false;
    gShowBanner.store(false);
}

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
    const EngineString name = identifier.ToUTF8();
    ReportAchievementProgress(name.c_str(), progress);
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    ResetAllAchievements();
}

void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(int32_t show)
{
    SetShowDefaultAchievementBanner(ScriptingBoolIn(show));
}
