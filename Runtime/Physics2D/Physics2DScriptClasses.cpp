/*
 * Keeps one cache of the managed class references that 2D physics needs, built on first request
 * and then refilled or freed through the scripting class cache callbacks.
 */
#include "Runtime/Physics2D/Physics2DScriptClasses.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
Physics2DScriptClasses* gPhysics2DClasses = nullptr;

void LookUpPhysics2DClasses()
{
    // A repeated lookup refills the same struct, so a reference handed out earlier sees the newly
    // found classes.
    if (gPhysics2DClasses == nullptr)
        gPhysics2DClasses = TALVO_NEW(Physics2DScriptClasses, kMemScriptManager)();
    Physics2DScriptClasses& classes = *gPhysics2DClasses;
    const char* assembly = "TalvoEngine.dll";
    const char* space = "TalvoEngine";
    classes.collision2D = RequireScriptingClass(assembly, space, "Collision2D");
    classes.contactPoint2D = FindScriptingClass(assembly, space, "ContactPoint2D");
    classes.raycastHit2D = FindScriptingClass(assembly, space, "RaycastHit2D");
}

void ReleasePhysics2DClasses()
{
    TALVO_DELETE(gPhysics2DClasses, kMemScriptManager);
    gPhysics2DClasses = nullptr;
}
} // namespace

const Physics2DScriptClasses& GetPhysics2DClassCache()
{
    if (gPhysics2DClasses == nullptr)
    {
        LookUpPhysics2DClasses();
        // ReleasePhysics2DClasses leaves the callbacks registered, so a request after a release
        // comes back here and must not register them twice.
        if (!IsScriptingClassCacheInitCallbackRegistered(&LookUpPhysics2DClasses))
            RegisterScriptingClassCacheCallbacks(&LookUpPhysics2DClasses, &ReleasePhysics2DClasses);
    }
    return *gPhysics2DClasses;
}
