/*
 * Starts and stops particle systems through engine calls, one alone or together with those beneath
 * it. Play and Stop each hand a cached delegate to IterateParticleSystems, which invokes it on
 * this system first and then has the recursive walk do the same for the children. The delegates
 * are static, so all instances share them.
 */
#include "Managed/TalvoEngine/ParticleSystem.h"

#include "Managed/TalvoEngine/Transform.h"

namespace TalvoEngine
{
ParticleSystem::IteratorDelegate* ParticleSystem::s_PlayDelegate = nullptr;
ParticleSystem::IteratorDelegate* ParticleSystem::s_StopDelegate = nullptr;

bool ParticleSystem::get_isPlaying()
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool(*)(ParticleSystem*), "TalvoEngine.ParticleSystem::get_isPlaying()")(this));
}

void ParticleSystem::Play(bool withChildren)
{
    // The delegate wraps a static function that receives the system as its argument, so one copy
    // serves every instance.
    if (s_PlayDelegate == nullptr)
        s_PlayDelegate = aot::BindStaticDelegate<IteratorDelegate, &ParticleSystem::Internal_Play>();
    IterateParticleSystems(withChildren, s_PlayDelegate);
}

void ParticleSystem::Stop(bool withChildren)
{
    if (s_StopDelegate == nullptr)
        s_StopDelegate = aot::BindStaticDelegate<IteratorDelegate, &ParticleSystem::Internal_Stop>();
    IterateParticleSystems(withChildren, s_StopDelegate);
}

bool ParticleSystem::IterateParticleSystems(bool withChildren, IteratorDelegate* iterator)
{
    bool result = aot::Checked(iterator)->Invoke(this);
    // The recursive call stands on the left of ||, so the children are walked even when this
    // system's own call returned true; swapped operands would skip them.
    if (withChildren)
        result = IterateParticleSystemsRecursive(get_transform(), iterator) || result;
    return result;
}

bool ParticleSystem::IterateParticleSystemsRecursive(Transform* transform, IteratorDelegate* iterator)
{
    // The count is read once, so a delegate must not add or remove children of this transform
    // during the loop.
    const int32_t count = aot::Checked(transform)->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = transform->GetChild(i);
        ParticleSystem* system = aot::Checked(child)->get_gameObject()->GetComponent<ParticleSystem>();
        // The recursion comes after this test, so a skipped child hides its whole subtree: with A
        // above B above C and systems on A and C alone, C is not reached.
        if (!Object::op_Implicit(system))
            continue;
        if (iterator->Invoke(system))
            return true;
        IterateParticleSystemsRecursive(child, iterator);
    }
    return false;
}

bool ParticleSystem::Internal_Play(ParticleSystem* self)
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(ParticleSystem*),
                                       "TalvoEngine.ParticleSystem::Internal_Play(TalvoEngine.ParticleSystem)")(self));
}

bool ParticleSystem::Internal_Stop(ParticleSystem* self)
{
    return icall::FromNative(AOT_ICALL(icall::Bool(*)(ParticleSystem*),
                                       "TalvoEngine.ParticleSystem::Internal_Stop(TalvoEngine.ParticleSystem)")(self));
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::ParticleSystem, "TalvoEngine", "ParticleSystem")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_PlayDelegate).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_StopDelegate).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_isPlaying);
    // Play and Stop are overloaded, so a signature has to pick the function; the bare name would
    // be ambiguous.
    AOT_METHOD_SIG(Play, void (Self::*)());
    AOT_METHOD_SIG(Play, void (Self::*)(bool));
    AOT_METHOD_SIG(Stop, void (Self::*)());
    AOT_METHOD_SIG(Stop, void (Self::*)(bool));
    AOT_METHOD(IterateParticleSystems);
    AOT_METHOD(IterateParticleSystemsRecursive);
    AOT_METHOD(Internal_Play);
    AOT_METHOD(Internal_Stop);
}

AOT_DEFINE_CLASS(TalvoEngine::ParticleSystem::IteratorDelegate, "TalvoEngine", "IteratorDelegate")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<TalvoEngine::ParticleSystem>();
}
