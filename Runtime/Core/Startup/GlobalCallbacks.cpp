/*
 * Owns the two process-wide callback tables and runs the one-time static initialisation. The
 * engine event table is constant-initialised, while the module lists are built in a lazy holder on
 * first access. The module registration function has to be installed before
 * RunStaticInitialization, which otherwise skips that step.
 */
#include "Runtime/Core/Startup/GlobalCallbacks.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"

namespace
{
// Constant-initialised so that static registrations of any file may use it.
constinit EngineEventCallbacks s_EngineEventCallbacks{};
void (*s_RegisterStaticModules)() = nullptr;

struct GlobalCallbacksHolder
{
    LazyStaticHolder<GlobalCallbacks> holder{kMemManager, 16, kLazyStaticCreateOnFirstAccess, 0};
};

LazyStaticHolder<GlobalCallbacks>& Holder()
{
    // Built on first use so that static registrations in other files find it ready.
    static GlobalCallbacksHolder s_Holder;
    return s_Holder.holder;
}
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return *Holder().Get();
}

void SetStaticModuleRegistration(void (*registerStaticModules)())
{
    s_RegisterStaticModules = registerStaticModules;
}

void GlobalCallbacks::RunStaticInitialization()
{
    if (staticInitializationDone)
        return;
    // Modules register first, so that entries they add to the init registry or to the last list
    // are still run below.
    if (s_RegisterStaticModules != nullptr)
        s_RegisterStaticModules();
    InitCleanupRegistry::RunInits();
    // The count is read on each pass, and each callback receives this object.
    for (uint32_t i = 0; i < afterStaticInitialization.Count(); ++i)
        afterStaticInitialization[i](*this);
    staticInitializationDone = true;
}

EngineEventCallbacks& GetEngineEventCallbacks()
{
    return s_EngineEventCallbacks;
}

CallbackArrayT<RendererTypeCallback>* GetRendererTypeCallbacks(int32_t rendererType)
{
    using List = CallbackArrayT<RendererTypeCallback> EngineEventCallbacks::*;
    // Indexed by renderer type: type 0 selects event28 and type 10 event38, so the order must
    // follow the member order.
    static constexpr List kLists[] = {
        &EngineEventCallbacks::event28, &EngineEventCallbacks::event29, &EngineEventCallbacks::event30,
        &EngineEventCallbacks::event31, &EngineEventCallbacks::event32, &EngineEventCallbacks::event33,
        &EngineEventCallbacks::event34, &EngineEventCallbacks::event35, &EngineEventCallbacks::event36,
        &EngineEventCallbacks::event37, &EngineEventCallbacks::event38,
    };
    if (rendererType < 0 || rendererType >= static_cast<int32_t>(sizeof(kLists) / sizeof(kLists[0])))
        return nullptr;
    return &(s_EngineEventCallbacks.*kLists[rendererType]);
}
