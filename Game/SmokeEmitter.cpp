/*
 * Gates and reuses the smoke particles of a burning tool. Start subscribes to the smoke setting
 * and takes over its current value; from then on SetSmokeEnabled keeps smokeAllowed up to date,
 * and Play tests that flag before it touches the prefab.
 */
#include "Game/SmokeEmitter.h"

#include "Game/DrawingSettings.h"

AOT_DEFINE_CLASS(Game::SmokeEmitter, "", "SmokeEmitter")
{
    AOT_FIELD(smokePrefab);
    AOT_FIELD(systems).Flags(aot::kFieldPrivate | aot::kFieldNotSerialized);
    AOT_FIELD(smokeAllowed).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(SetSmokeEnabled);
    AOT_METHOD(Play).Virtual();
    AOT_METHOD(StopAll).Virtual();
}

namespace Game
{
void SmokeEmitter::Start()
{
    DrawingSettings* settings = DrawingSettings::get_Instance();
    settings->add_SmokeEnabledChanged(aot::BindDelegate<BoolHandler, &SmokeEmitter::SetSmokeEnabled>(this));
    smokeAllowed = settings->get_SmokeEnabled();
    if (!smokeAllowed)
        StopAll();
}

// Switching on only lifts the block: this method starts no smoke, the next Play call does.
void SmokeEmitter::SetSmokeEnabled(bool on)
{
    smokeAllowed = on;
    if (!on)
        StopAll();
}

void SmokeEmitter::Play()
{
    if (!smokeAllowed)
        return;
    TalvoEngine::ParticleSystem* system = systems->get_Count() > 0 ? systems->get_Item(0) : nullptr;
    // A destroyed instance compares equal to null: a new one takes its place, in the
    // first entry, so that later plays reuse it instead of copying the prefab each time.
    if (!TalvoEngine::Object::op_Implicit(system))
    {
        auto* instance = aot::Checked(TalvoEngine::Object::Instantiate<TalvoEngine::GameObject>(smokePrefab));
        TalvoEngine::Transform* transform = instance->get_transform();
        // Passing true keeps the world pose, so the instance's rotation and size survive the
        // parenting; the next line then moves it onto the emitter.
        transform->SetParent(get_transform(), true);
        transform->set_localPosition(TalvoEngine::Vector3(0.0f, 0.0f, 0.0f));
        system = instance->GetComponent<TalvoEngine::ParticleSystem>();
        if (systems->get_Count() > 0)
            systems->set_Item(0, system);
        else
            systems->Add(system);
    }
    aot::Checked(system)->Play();
}

void SmokeEmitter::StopAll()
{
    for (TalvoEngine::ParticleSystem* system : *systems)
    {
        // The first test skips destroyed instances before they are asked whether they play.
        if (TalvoEngine::Object::op_Implicit(system) && system->get_isPlaying())
            system->Stop();
    }
}
} // namespace Game
