#pragma once

// Every module that calls managed code keeps its managed classes and methods in one
// class cache, looked up by name on first use. The assemblies can be loaded again (the
// scripting manager's AwakeAfterLoad), which makes every cached handle stale: each cache
// registers a function that rebuilds it and one that releases it.

typedef void (*ScriptingClassCacheCallback)();

// Appends init to the init list and cleanup to the clean-up list (at most 64 each; a
// 65th is refused with the lists' message). A null function is not entered.
void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback init, ScriptingClassCacheCallback cleanup);
bool IsScriptingClassCacheInitCallbackRegistered(ScriptingClassCacheCallback init);

// After every load of the assemblies, in registration order.
void RunScriptingClassCacheInitCallbacks();
// When the runtime stops: no cache may outlive the classes it points to.
void RunScriptingClassCacheCleanupCallbacks();
