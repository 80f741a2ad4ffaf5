/*
 * Collisions heard by a script component are tallied in one file-wide state that its instances
 * share and nothing here resets, so counts from several probed objects add up.
 */
#include "Classes/Tests/ParticleWorldProbe.h"

#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotRuntime.h"

namespace particle_world
{
namespace te = TalvoEngine;

namespace
{
ParticleHitProbeState g_State;
} // namespace

class ParticleHitProbe final : public te::MonoBehaviour
{
    AOT_CLASS(ParticleHitProbe, te::MonoBehaviour)
    ParticleHitProbe() {}

    void OnParticleCollision(te::GameObject* other)
    {
        if (other == nullptr)
        {
            ++g_State.nullOthers;
            return;
        }
        // The post-increment makes this true once, for the first non-null other: after null, A, B,
        // messages is 2, nullOthers 1 and firstOther holds A's name.
        if (g_State.messages++ == 0)
            g_State.firstOther = aot::StringToUTF8(other->get_name());
    }
};

AOT_DEFINE_CLASS(ParticleHitProbe, "", "ParticleHitProbe")
{
    AOT_METHOD(OnParticleCollision);
}

aot::Class* ParticleHitProbeClass()
{
    return ParticleHitProbe::StaticClass();
}

std::string AddParticleHitProbe(System::Object* gameObject)
{
    te::GameObject* go = aot::As<te::GameObject*>(gameObject);
    // A null cast result is answered first, so AddComponent is not called through it.
    return go == nullptr ? "no game object" : go->AddComponent<ParticleHitProbe>() != nullptr ? "ok" : "not added";
}

const ParticleHitProbeState& GetParticleHitProbeState()
{
    return g_State;
}
} // namespace particle_world
