#pragma once

// The hints of the very first run, each taken away by doing what it asks: a first stroke,
// opening the settings panel, closing it, then touching the work piece again.

#include "Game/LineBurnTool.h"
#include "Game/SettingsPanel.h"

namespace Game
{
class FirstRunGuide final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(FirstRunGuide, TalvoEngine::MonoBehaviour)
    FirstRunGuide() {}

    void Start();
    void ShowFirstHint();
    void OnFirstStroke();
    void OnSettingsOpened();
    void OnSettingsClosed();
    System::Collections::IEnumerator* HookLastHint();
    void HideLastHint();

    // Set once the guide has started: it never shows again.
    static constexpr char kSeenKey[] = "FirstRunGuideSeen";
    // How long the last hint stays before a touch may take it away.
    static constexpr float kLastHintDelay = 2.0f;

    LineBurnTool* lineTool;
    SettingsPanel* settingsPanel;
    aot::Array<TalvoEngine::GameObject*>* firstRunObjects;
    aot::Array<TalvoEngine::GameObject*>* hints;
};
} // namespace Game
