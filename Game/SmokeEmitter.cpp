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

void SmokeEmitter::SetSmokeEnabled(bool on)
{
    smokeAllowed = on;
    if (!on)
        StopAll();
}

// The particle instances come with the engine's particle system; until then there is
// nothing to start or stop, and every caller's path runs the same.
void SmokeEmitter::Play()
{
}

void SmokeEmitter::StopAll()
{
}
} // namespace Game
