#include "Managed/TalvoEngine/ParticleSystem.h"

namespace TalvoEngine
{
bool ParticleSystem::get_isPlaying()
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool(*)(ParticleSystem*), "TalvoEngine.ParticleSystem::get_isPlaying()")(this));
}

void ParticleSystem::Play()
{
    Internal_Play(this);
}

void ParticleSystem::Stop()
{
    Internal_Stop(this);
}

void ParticleSystem::Internal_Play(ParticleSystem* self)
{
    AOT_ICALL(void (*)(ParticleSystem*), "TalvoEngine.ParticleSystem::Internal_Play(TalvoEngine.ParticleSystem)")(self);
}

void ParticleSystem::Internal_Stop(ParticleSystem* self)
{
    AOT_ICALL(void (*)(ParticleSystem*), "TalvoEngine.ParticleSystem::Internal_Stop(TalvoEngine.ParticleSystem)")(self);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::ParticleSystem, "TalvoEngine", "ParticleSystem")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_isPlaying);
    AOT_METHOD(Play);
    AOT_METHOD(Stop);
    AOT_METHOD(Internal_Play);
    AOT_METHOD(Internal_Stop);
}
