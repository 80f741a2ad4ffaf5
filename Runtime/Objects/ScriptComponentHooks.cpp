#include "Runtime/Objects/ScriptComponentHooks.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Written at start-up by the composition root, read on the main thread.
ScriptComponentHooks gScriptComponentHooks;
} // namespace

void SetScriptComponentHooks(const ScriptComponentHooks& hooks)
{
    gScriptComponentHooks = hooks;
}

const ScriptComponentHooks& GetScriptComponentHooks()
{
    return gScriptComponentHooks;
}

bool IsScriptComponentObject(const Component& component)
{
    return IsDerivedFromClassID(component.GetCachedClassID(), kClassIDMonoBehaviour);
}
