#include "Runtime/Particles/ParticleSystemBindings.h"

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scripting/InternalCallConventions.h"

namespace
{
// A null or destroyed system raises before any job is waited for; the system is looked
// up again afterwards, since completing the jobs may run engine code.
ParticleSystem& SyncedSystem(ScriptingObjectRef self)
{
    GetNativeObjectOrThrow<ParticleSystem>(self);
    ParticleSystemManager::SyncJobs(true);
    return *GetNativeObjectOrThrow<ParticleSystem>(self);
}
} // namespace

int32_t ParticleSystem_CUSTOM_get_isPlaying(ScriptingObjectRef self)
{
    return ScriptingBoolOut(SyncedSystem(self).IsPlaying());
}

// Both answer false: they are the targets of the managed walks over child systems, where
// true would end the walk.
int32_t ParticleSystem_CUSTOM_Internal_Play(ScriptingObjectRef self)
{
    SyncedSystem(self).Play(true);
    return ScriptingBoolOut(false);
}

int32_t ParticleSystem_CUSTOM_Internal_Stop(ScriptingObjectRef self)
{
    SyncedSystem(self).Stop();
    return ScriptingBoolOut(false);
}
