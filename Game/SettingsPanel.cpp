/*
 * Keeps the drawing settings and the panel's controls in step: Start copies the DrawingSettings
 * values onto the controls, and the change handlers write the controls' values back. Capturing the
 * screen and picking a picture take more than one frame or wait for a callback, so both raise
 * busyBlocker at their start and lower it at their end. Sharing chains two coroutines, so that the
 * capture into screenTexture has finished before the texture is handed on. Start has to run before
 * Share, because it creates that texture.
 */
#include "Game/SettingsPanel.h"

#include "Managed/TalvoEngine/Application.h"
#include "Platform/AotRuntime/AotCoroutine.h"

AOT_DEFINE_CLASS(Game::PanelHandler, "", "PanelHandler") {}

AOT_DEFINE_CLASS(Game::SettingsPanel, "", "SettingsPanel")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(brushSlider);
    AOT_FIELD(toolToggle0);
    AOT_FIELD(toolToggle1);
    AOT_FIELD(toolToggle2);
    AOT_FIELD(smokeToggle);
    AOT_FIELD(pictureToggle);
    AOT_FIELD(infoPanel);
    AOT_FIELD(busyBlocker);
    AOT_FIELD(mainControls);
    AOT_FIELD(hiddenDuringCapture);
    // Private is only the registered flag: the coroutines in the unnamed namespace below use
    // screenTexture and CaptureScreen from outside the class.
    AOT_FIELD(screenTexture).Flags(aot::kFieldPrivate);
    AOT_FIELD(Opened).Flags(aot::kFieldPrivate);
    AOT_FIELD(Closed).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(Open);
    AOT_METHOD(Close);
    AOT_METHOD(Hide);
    AOT_METHOD(OnBrushSliderChanged);
    AOT_METHOD(SelectToolMode0);
    AOT_METHOD(SelectToolMode1);
    AOT_METHOD(SelectToolMode2);
    AOT_METHOD(OnSmokeToggleChanged);
    AOT_METHOD(OnPictureToggleChanged);
    AOT_METHOD(ShowInfo);
    AOT_METHOD(PickPicture);
    AOT_METHOD(OnPicturePicked).Flags(aot::kMethodPrivate);
    AOT_METHOD(Share);
    AOT_METHOD(ShareRoutine).Flags(aot::kMethodPrivate);
    AOT_METHOD(CaptureScreen).Flags(aot::kMethodPrivate);
    AOT_METHOD(add_Opened);
    AOT_METHOD(remove_Opened);
    AOT_METHOD(add_Closed);
    AOT_METHOD(remove_Closed);
}

namespace Game
{
namespace
{
void SetEnabled(aot::Array<TalvoEngine::Behaviour*>* behaviours, bool on)
{
    for (TalvoEngine::Behaviour* behaviour : *aot::Checked(behaviours))
        aot::Checked(behaviour)->set_enabled(on);
}

aot::Enumerator Capturing(SettingsPanel* panel)
{
    aot::Checked(panel->busyBlocker)->SetActive(true);
    co_yield aot::New<TalvoEngine::WaitForEndOfFrame>();
    // Our own controls stay out of the picture: hidden for exactly the frame that is read.
    SetEnabled(panel->hiddenDuringCapture, false);
    // The controls were still part of the frame that has just ended, so one more frame has to be
    // drawn before the read; without this wait they would show in the picture.
    co_yield aot::New<TalvoEngine::WaitForEndOfFrame>();
    TalvoEngine::Texture2D* texture = aot::Checked(panel->screenTexture);
    texture->ReadPixels(TalvoEngine::Rect(0.0f, 0.0f, static_cast<float>(TalvoEngine::Screen::get_width()),
                                          static_cast<float>(TalvoEngine::Screen::get_height())),
                        0, 0);
    // ReadPixels fills the texture's copy in main memory; Apply passes it on to the graphics side.
    texture->Apply();
    SetEnabled(panel->hiddenDuringCapture, true);
    panel->busyBlocker->SetActive(false);
}

aot::Enumerator Sharing(SettingsPanel* panel)
{
    // Yielding the inner coroutine holds this one back until the capture has ended.
    co_yield panel->StartCoroutine(panel->CaptureScreen());
    NativeUtilities::Share(AOT_STRING(""), panel->screenTexture);
}
} // namespace

SettingsPanel::SettingsPanel()
{
    // Listeners may come and go without checking for an empty event.
    Opened = aot::MakeDelegate<PanelHandler>([] {});
    Closed = aot::MakeDelegate<PanelHandler>([] {});
}

void SettingsPanel::Start()
{
    // The screen's size of this moment: a later rotation reads into the same texture.
    screenTexture = aot::New<TalvoEngine::Texture2D>(TalvoEngine::Screen::get_width(), TalvoEngine::Screen::get_height(),
                                                     TalvoEngine::TextureFormat::RGB24, false);
    DrawingSettings* settings = DrawingSettings::get_Instance();
    // The size as seen at the current zoom; the slider sets the raw size (the same at zoom 1).
    aot::Checked(brushSlider)->set_value((settings->get_BrushSize() - BrushSizeLimits::Min) / (BrushSizeLimits::Max - BrushSizeLimits::Min));
    aot::Checked(smokeToggle)->set_isOn(settings->get_SmokeEnabled());
    aot::Checked(pictureToggle)->set_isOn(settings->get_PictureVisible());
    // Switched on through the property, so the toggle's listeners hear it as a click.
    switch (settings->get_ToolMode())
    {
    // Each mode switches on the toggle with the same number as its SelectToolMode method. A mode
    // other than these three would leave the toggles as they stand.
    case DrawingToolMode::TipLine:
        aot::Checked(toolToggle0)->set_isOn(true);
        break;
    case DrawingToolMode::FingerLine:
        aot::Checked(toolToggle1)->set_isOn(true);
        break;
    case DrawingToolMode::Dots:
        aot::Checked(toolToggle2)->set_isOn(true);
        break;
    }
}

void SettingsPanel::OnBrushSliderChanged()
{
    // The inverse of the mapping in Start. With limits of 2 and 10, say, a size of 4 puts the
    // slider at (4 - 2) / 8 = 0.25, and 0.25 gives back 2 + 0.25 * 8 = 4.
    DrawingSettings::get_Instance()->set_BrushSize(BrushSizeLimits::Min + aot::Checked(brushSlider)->get_value() *
                                                                              (BrushSizeLimits::Max - BrushSizeLimits::Min));
}

// The SelectToolMode methods do not look at their toggles: a call sets the mode whatever state the
// toggle is in.
void SettingsPanel::SelectToolMode0()
{
    DrawingSettings::get_Instance()->set_ToolMode(DrawingToolMode::TipLine);
}

void SettingsPanel::SelectToolMode1()
{
    DrawingSettings::get_Instance()->set_ToolMode(DrawingToolMode::FingerLine);
}

void SettingsPanel::SelectToolMode2()
{
    DrawingSettings::get_Instance()->set_ToolMode(DrawingToolMode::Dots);
}

void SettingsPanel::OnSmokeToggleChanged()
{
    DrawingSettings::get_Instance()->set_SmokeEnabled(aot::Checked(smokeToggle)->get_isOn());
}

void SettingsPanel::OnPictureToggleChanged()
{
    DrawingSettings::get_Instance()->set_PictureVisible(aot::Checked(pictureToggle)->get_isOn());
}

void SettingsPanel::ShowInfo()
{
    aot::Checked(infoPanel)->PlayAndClose();
}

void SettingsPanel::Open()
{
    // Switched off before the event, so that Opened listeners already find the main controls
    // hidden.
    aot::Checked(mainControls)->SetActive(false);
    Opened->Invoke();
}

void SettingsPanel::Close()
{
    aot::Checked(mainControls)->SetActive(true);
    Closed->Invoke();
    // Saved last, so that settings changed by Closed listeners are included.
    DrawingSettings::get_Instance()->SavePreferences();
}

void SettingsPanel::Hide()
{
    get_gameObject()->SetActive(false);
}

void SettingsPanel::PickPicture()
{
    aot::Checked(busyBlocker)->SetActive(true);
    // Subscribed before the picker opens, so that even an immediate answer arrives. Each pick adds
    // one subscription, which OnPicturePicked takes off again.
    NativeUtilities::add_ImagePicked(aot::BindDelegate<ImagePickedHandler, &SettingsPanel::OnPicturePicked>(this));
    NativeUtilities::PickImage(NativeUtilities::kSavedPhotosAlbum);
}

void SettingsPanel::OnPicturePicked(ImagePickResult* result)
{
    if (aot::Checked(result)->success)
    {
        // The picture goes in before the toggle, so that the toggle's listeners find it in place.
        // A failed pick leaves both as they were.
        DrawingSettings::get_Instance()->set_Picture(result->image);
        aot::Checked(pictureToggle)->set_isOn(true);
    }
    // This new delegate matches the one from PickPicture by object and method. If it stayed
    // subscribed, the second pick would run this handler twice.
    NativeUtilities::remove_ImagePicked(aot::BindDelegate<ImagePickedHandler, &SettingsPanel::OnPicturePicked>(this));
    // Reached on success and failure alike, so a pick without a picture does not leave the panel
    // blocked.
    aot::Checked(busyBlocker)->SetActive(false);
}

void SettingsPanel::Share()
{
    StartCoroutine(ShareRoutine());
}

System::Collections::IEnumerator* SettingsPanel::ShareRoutine()
{
    return Sharing(this);
}

System::Collections::IEnumerator* SettingsPanel::CaptureScreen()
{
    return Capturing(this);
}
} // namespace Game
