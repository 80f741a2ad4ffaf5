#include "Game/InfoPanel.h"

#include "Platform/AotRuntime/AotCoroutine.h"

AOT_DEFINE_CLASS(Game::InfoPanel, "", "InfoPanel")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(panelAnimation);
    AOT_FIELD(cover);
    AOT_METHOD(PlayAndClose);
    AOT_METHOD(PlayAndKeep);
    AOT_METHOD(CloseSequence).Flags(aot::kMethodPrivate);
    AOT_METHOD(KeepSequence).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
// The cover shows while the clip runs; the panel then stays, or goes with it.
aot::Enumerator Playing(InfoPanel* panel, const char* clip, bool close)
{
    aot::Checked(panel->cover)->SetActive(true);
    aot::Checked(panel->panelAnimation)->Play(System::String::New(clip));
    while (panel->panelAnimation->get_isPlaying())
        co_yield nullptr;
    panel->cover->SetActive(false);
    if (close)
        panel->get_gameObject()->SetActive(false);
}
} // namespace

void InfoPanel::PlayAndClose()
{
    get_gameObject()->SetActive(true);
    StartCoroutine(CloseSequence());
}

void InfoPanel::PlayAndKeep()
{
    // An inactive panel refuses the coroutine: the caller shows it first.
    StartCoroutine(KeepSequence());
}

System::Collections::IEnumerator* InfoPanel::CloseSequence()
{
    return Playing(this, kShowAndCloseClip, true);
}

System::Collections::IEnumerator* InfoPanel::KeepSequence()
{
    return Playing(this, kShowClip, false);
}
} // namespace Game
