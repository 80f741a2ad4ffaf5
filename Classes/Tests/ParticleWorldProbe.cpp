#include "Classes/Tests/ParticleWorldProbe.h"

#include "Managed/TalvoEngine/GameObject.h"

namespace particle_world
{
namespace te = TalvoEngine;

namespace
{
ParticleHitProbeState g_State;

std::string Utf8Of(System::String* s)
{
    std::string out;
    for (int32_t i = 0; s != nullptr && i < s->Length(); ++i)
        out.push_back(static_cast<char>(s->Chars()[i]));
    return out;
}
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
        if (g_State.messages++ == 0)
            g_State.firstOther = Utf8Of(other->get_name());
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
    if (go == nullptr)
        return "no game object";
    return go->AddComponent<ParticleHitProbe>() != nullptr ? "ok" : "the probe was not added";
}

const ParticleHitProbeState& GetParticleHitProbeState()
{
    return g_State;
}
} // namespace particle_world
