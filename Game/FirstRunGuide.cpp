/*
 * Walks a new player through four hints by a chain of event handlers, begun from Start when a
 * stored flag says the guide has not run. A finished stroke swaps hint 0 for 1, opening the
 * settings swaps 1 for 2, closing them swaps 2 for 3, and a later use of the pointer takes 3 away.
 * The stroke and panel handlers unhook themselves, so those steps run once.
 */
#include "Game/FirstRunGuide.h"

#include "Game/WorkPieceInputController.h"
#include "Managed/TalvoEngine/Application.h"
#include "Platform/AotRuntime/AotCoroutine.h"

AOT_DEFINE_CLASS(Game::FirstRunGuide, "", "FirstRunGuide")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(lineTool);
    AOT_FIELD(settingsPanel);
    AOT_FIELD(firstRunObjects);
    AOT_FIELD(hints);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(ShowFirstHint).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnFirstStroke).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnSettingsOpened).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnSettingsClosed).Flags(aot::kMethodPrivate);
    AOT_METHOD(HookLastHint).Flags(aot::kMethodPrivate);
    AOT_METHOD(HideLastHint).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
void SetAllActive(aot::Array<TalvoEngine::GameObject*>* objects, bool on)
{
    for (TalvoEngine::GameObject* object : *aot::Checked(objects))
        aot::Checked(object)->SetActive(on);
}

// The guide uses indices 0 to 3, so hints needs at least four entries.
void SetHint(FirstRunGuide* guide, int32_t index, bool on)
{
    aot::Checked((*aot::Checked(guide->hints))[index])->SetActive(on);
}

aot::Enumerator HookingLastHint(FirstRunGuide* guide)
{
    // The wait comes before the hook, so touches made meanwhile go unheard: with the panel closed
    // at 10 s and a delay of 2 s, a touch at 11 s leaves the hint up.
    co_yield aot::New<TalvoEngine::WaitForSeconds>(FirstRunGuide::kLastHintDelay);
    WorkPieceInputController::get_Instance()->add_pointerUsed(
        aot::BindDelegate<PointerUsedHandler, &FirstRunGuide::HideLastHint>(guide));
}
} // namespace

void FirstRunGuide::Start()
{
    // Read before the flag is overwritten below: a missing key gives 0, a first run, and later
    // starts get 1.
    int32_t seen = TalvoEngine::PlayerPrefs::GetInt(AOT_STRING(kSeenKey), 0);
    // Written before the guide runs: quitting halfway does not bring it back.
    TalvoEngine::PlayerPrefs::SetInt(AOT_STRING(kSeenKey), 1);
    TalvoEngine::PlayerPrefs::Save();
    // Runs on later starts too, where it switches off first-run objects that the scene may have
    // left active.
    SetAllActive(firstRunObjects, seen <= 0);
    if (seen <= 0)
        ShowFirstHint();
}

void FirstRunGuide::ShowFirstHint()
{
    SetHint(this, 0, true);
    aot::Checked(lineTool)->add_strokeEnded(aot::BindDelegate<StrokeEndedHandler, &FirstRunGuide::OnFirstStroke>(this));
}

void FirstRunGuide::OnFirstStroke()
{
    // Unhooked first, so that the strokes that follow do not bring the second hint back.
    aot::Checked(lineTool)->remove_strokeEnded(aot::BindDelegate<StrokeEndedHandler, &FirstRunGuide::OnFirstStroke>(this));
    // Both at once: each acts on its own event, whichever comes first.
    aot::Checked(settingsPanel)->add_Opened(aot::BindDelegate<PanelHandler, &FirstRunGuide::OnSettingsOpened>(this));
    settingsPanel->add_Closed(aot::BindDelegate<PanelHandler, &FirstRunGuide::OnSettingsClosed>(this));
    SetHint(this, 0, false);
    SetHint(this, 1, true);
}

void FirstRunGuide::OnSettingsOpened()
{
    aot::Checked(settingsPanel)->remove_Opened(aot::BindDelegate<PanelHandler, &FirstRunGuide::OnSettingsOpened>(this));
    SetHint(this, 1, false);
    SetHint(this, 2, true);
}

void FirstRunGuide::OnSettingsClosed()
{
    aot::Checked(settingsPanel)->remove_Closed(aot::BindDelegate<PanelHandler, &FirstRunGuide::OnSettingsClosed>(this));
    SetAllActive(firstRunObjects, false);
    SetHint(this, 2, false);
    SetHint(this, 3, true);
    StartCoroutine(HookLastHint());
}

System::Collections::IEnumerator* FirstRunGuide::HookLastHint()
{
    return HookingLastHint(this);
}

void FirstRunGuide::HideLastHint()
{
    SetHint(this, 3, false);
}
} // namespace Game
