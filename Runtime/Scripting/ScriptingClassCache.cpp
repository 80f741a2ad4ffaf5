/*
 * Keeps two independent callback lists, so a cache may register just one half of its pair. Both
 * lists are constant-initialized, which means a registration made from another file's static
 * constructor already finds them ready for use.
 */
#include "Runtime/Scripting/ScriptingClassCache.h"

#include "Runtime/Core/Containers/CallbackArray.h"

namespace
{
constinit CallbackArray s_ClassCacheInit{};
constinit CallbackArray s_ClassCacheCleanup{};
} // namespace

void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback init, ScriptingClassCacheCallback cleanup)
{
    if (init != nullptr)
        s_ClassCacheInit.Register(init);
    if (cleanup != nullptr)
        s_ClassCacheCleanup.Register(cleanup);
}

bool IsScriptingClassCacheInitCallbackRegistered(ScriptingClassCacheCallback init)
{
    return s_ClassCacheInit.IsRegistered(init);
}

void RunScriptingClassCacheInitCallbacks()
{
    s_ClassCacheInit.Invoke();
}

void RunScriptingClassCacheCleanupCallbacks()
{
    s_ClassCacheCleanup.Invoke();
}
