#include "Runtime/Scripting/EngineScriptingClasses.h"

#include <atomic>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
// Read from any thread without a lock; replaced only while no script code runs.
std::atomic<EngineScriptingClasses*> s_EngineClasses{nullptr};

constexpr const char kEngineAssembly[] = "TalvoEngine.dll";

struct EngineEntryCounts
{
    int requiredClasses = 0;
    int optionalClasses = 0;
    int requiredMethods = 0;
    int optionalMethods = 0;
};

constexpr EngineEntryCounts CountEngineEntries()
{
    EngineEntryCounts counts;
#define TALVO_COUNT_CLASS(required, nameSpace, className, field) ++((required) ? counts.requiredClasses : counts.optionalClasses);
#define TALVO_COUNT_METHOD(required, nameSpace, className, methodName, field)                                          \
    ++((required) ? counts.requiredMethods : counts.optionalMethods);
    TALVO_ENGINE_SCRIPTING_ENTRIES(TALVO_COUNT_CLASS, TALVO_COUNT_METHOD)
#undef TALVO_COUNT_CLASS
#undef TALVO_COUNT_METHOD
    return counts;
}
// The managed engine API relies on exactly these entries.
static_assert(CountEngineEntries().requiredClasses == 40 && CountEngineEntries().optionalClasses == 35);
static_assert(CountEngineEntries().requiredMethods == 47 && CountEngineEntries().optionalMethods == 2);

// Each lookup completes (and logs) before the next starts, so the messages of a broken
// engine assembly come out in table order. A method is looked up by its class's name
// again, so a missing class does not hide its methods' messages.
void LookUpEngineEntries(EngineScriptingClasses& classes)
{
#define TALVO_LOOK_UP_CLASS(required, nameSpace, className, field)                                                     \
    classes.field = (required) ? RequireScriptingClass(kEngineAssembly, nameSpace, className)                          \
                               : FindScriptingClass(kEngineAssembly, nameSpace, className);
#define TALVO_LOOK_UP_METHOD(required, nameSpace, className, methodName, field)                                        \
    classes.field = (required) ? RequireScriptingMethod(kEngineAssembly, nameSpace, className, methodName)             \
                               : FindScriptingMethod(kEngineAssembly, nameSpace, className, methodName);
    TALVO_ENGINE_SCRIPTING_ENTRIES(TALVO_LOOK_UP_CLASS, TALVO_LOOK_UP_METHOD)
#undef TALVO_LOOK_UP_CLASS
#undef TALVO_LOOK_UP_METHOD
}
} // namespace

void InitEngineScriptingClasses()
{
    EngineScriptingClasses* fresh = TALVO_NEW(EngineScriptingClasses, kMemScriptManager)();
    EngineScriptingClasses* replaced = s_EngineClasses.exchange(fresh);
    // Each rebuild gets a new block; the old one is no longer reachable.
    if (replaced != nullptr)
        TALVO_DELETE(replaced, kMemScriptManager);
    LookUpEngineEntries(*fresh);
}

void ReleaseEngineScriptingClasses()
{
    if (EngineScriptingClasses* current = s_EngineClasses.exchange(nullptr))
        TALVO_DELETE(current, kMemScriptManager);
}

EngineScriptingClasses& GetEngineScriptingClasses()
{
    if (s_EngineClasses.load() == nullptr)
        InitEngineScriptingClasses();
    // Registered once, however often the record is released and built again, and also
    // when it was built directly: every later assembly load must rebuild it.
    if (!IsScriptingClassCacheInitCallbackRegistered(&InitEngineScriptingClasses))
        RegisterScriptingClassCacheCallbacks(&InitEngineScriptingClasses, &ReleaseEngineScriptingClasses);
    return *s_EngineClasses.load();
}

const EngineScriptingClasses* FindEngineScriptingClasses()
{
    return s_EngineClasses.load();
}
