#pragma once

// The settings panel: the drawing settings on its controls, a picture from the photo
// album, a screenshot for the share sheet, and the Opened and Closed events the first-run
// guide follows.

#include "Game/DrawingSettings.h"
#include "Game/InfoPanel.h"
#include "Game/NativeUtilities.h"
#include "Managed/TalvoEngine.UI/Slider.h"
#include "Managed/TalvoEngine.UI/Toggle.h"
#include "Managed/TalvoEngine/Coroutine.h"

namespace Game
{
class PanelHandler final : public aot::DelegateOf<void()>
{
    AOT_CLASS(PanelHandler, aot::DelegateOf<void()>)
    PanelHandler() {}
};

class SettingsPanel final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(SettingsPanel, TalvoEngine::MonoBehaviour)
    SettingsPanel();

    void Start();
    void Open();
    void Close();
    void Hide();
    void OnBrushSliderChanged();
    void SelectToolMode0();
    void SelectToolMode1();
    void SelectToolMode2();
    void OnSmokeToggleChanged();
    void OnPictureToggleChanged();
    // Shows the info panel for the length of its clip.
    void ShowInfo();
    void PickPicture();
    void OnPicturePicked(ImagePickResult* result);
    void Share();
    System::Collections::IEnumerator* ShareRoutine();
    System::Collections::IEnumerator* CaptureScreen();

    void add_Opened(PanelHandler* handler) { Opened = aot::CombineDelegates(Opened, handler); }
    void remove_Opened(PanelHandler* handler) { Opened = aot::RemoveDelegate(Opened, handler); }
    void add_Closed(PanelHandler* handler) { Closed = aot::CombineDelegates(Closed, handler); }
    void remove_Closed(PanelHandler* handler) { Closed = aot::RemoveDelegate(Closed, handler); }

    TalvoEngine::UI::Slider* brushSlider;
    // Tool modes 0, 1 and 2.
    TalvoEngine::UI::Toggle* toolToggle0;
    TalvoEngine::UI::Toggle* toolToggle1;
    TalvoEngine::UI::Toggle* toolToggle2;
    TalvoEngine::UI::Toggle* smokeToggle;
    TalvoEngine::UI::Toggle* pictureToggle;
    InfoPanel* infoPanel;
    TalvoEngine::GameObject* busyBlocker;
    TalvoEngine::GameObject* mainControls;
    aot::Array<TalvoEngine::Behaviour*>* hiddenDuringCapture;
    TalvoEngine::Texture2D* screenTexture;
    PanelHandler* Opened;
    PanelHandler* Closed;
};
} // namespace Game
