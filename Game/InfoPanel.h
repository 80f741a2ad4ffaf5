#pragma once

// A panel that animates in and out: its animation plays one of two clips while a cover
// object (the panel's touch blocker) is shown.

#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/Coroutine.h"

namespace Game
{
class InfoPanel final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(InfoPanel, TalvoEngine::MonoBehaviour)
    InfoPanel() {}

    // The clips the panel's animation holds.
    static constexpr const char* kShowAndCloseClip = "InfoShowAndClose";
    static constexpr const char* kShowClip = "InfoShow";

    // Shows the panel, plays the show-and-close clip and hides the panel when it ends.
    void PlayAndClose();
    // Plays the show clip on a panel that is already active and leaves it shown.
    void PlayAndKeep();
    System::Collections::IEnumerator* CloseSequence();
    System::Collections::IEnumerator* KeepSequence();

    TalvoEngine::Animation* panelAnimation;
    TalvoEngine::GameObject* cover;
};
} // namespace Game
