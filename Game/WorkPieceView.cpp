/*
 * Shows the drawing settings on the work piece and runs the transition around the surface list.
 * Start sends the current settings through the same four handlers it then subscribes, so first
 * values and later changes take one path. Opening and closing the list are coroutines that scale
 * transitionTarget and fade the overlay step by step. They share savedScale and savedPosition:
 * Opening stores them and Closing puts them back. The input controller's object is off from the
 * first step of Opening to the last of Closing.
 */
#include "Game/WorkPieceView.h"

#include <cstdint>

#include "Game/ManagedArithmetic.h"
#include "Game/SurfacePicker.h"
#include "Game/WorkPieceCapture.h"
#include "Game/WorkPieceInputController.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Platform/AotRuntime/AotCoroutine.h"

using TalvoEngine::Color;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::WorkPieceView, "", "WorkPieceView")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(surfaceSprites);
    AOT_FIELD(surfaceThumbnails);
    AOT_FIELD(surfaceImage);
    AOT_FIELD(hintObject);
    AOT_FIELD(surfaceButton);
    AOT_FIELD(surfaceListRoot);
    AOT_FIELD(surfacePicker);
    AOT_FIELD(content);
    AOT_FIELD(transitionTarget);
    AOT_FIELD(surfaceMaterial);
    AOT_FIELD(pictureMaterial);
    AOT_FIELD(pictureGraphic);
    AOT_FIELD(fadeOverlay);
    // The C++ members are public, which lets the coroutine functions below use savedScale and
    // savedPosition; private is recorded only in this registration.
    AOT_FIELD(surfaceListOpen).Flags(aot::kFieldPrivate);
    AOT_FIELD(savedScale).Flags(aot::kFieldPrivate);
    AOT_FIELD(savedPosition).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(Update).Flags(aot::kMethodPrivate);
    AOT_METHOD(OnSurfaceIndexChanged);
    AOT_METHOD(OnZoomChanged);
    AOT_METHOD(OnPictureChanged);
    AOT_METHOD(OnPictureVisibleChanged);
    AOT_METHOD(GetSurfaceSprite);
    AOT_METHOD(OpenSurfaceList);
    AOT_METHOD(CloseSurfaceList);
    AOT_METHOD(OpenTransition).Flags(aot::kMethodPrivate);
    AOT_METHOD(CloseTransition).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
// Sets an absolute scale in x and y and leaves z at 1: the target's earlier scale is not
// multiplied in.
void SetTargetScale(TalvoEngine::GameObject* target, float t)
{
    aot::Checked(target)->get_transform()->set_localScale(Vector3(t, t, 1.0f));
}

// Covers a share of the remaining gap, not a fixed amount: a frame of 0.02 s closes 6% of it. The
// steps get smaller towards the target colour, so both coroutines set the final colour outright
// after their loop.
void FadeTowards(TalvoEngine::UI::UiGraphic* overlay, Color target)
{
    aot::Checked(overlay)->set_color(Color::Lerp(overlay->get_color(), target, TalvoEngine::Time::get_deltaTime() * 3.0f));
}

TalvoEngine::WaitForSeconds* TransitionPause()
{
    return aot::New<TalvoEngine::WaitForSeconds>(0.01f);
}

// With step 0.04 and zoom 1, t runs from 1.0 down to 0.52 in 13 passes and the loop ends at 0.48.
// With zoom 2 the limit is 0.25 and each step 0.08, so 10 passes end at a drawn scale of 0.28.
aot::Enumerator Opening(WorkPieceView* view, float step)
{
    // Input goes off before anything moves, so the controller's Update cannot burn or pan on a
    // work piece that is shrinking.
    aot::Checked(WorkPieceInputController::get_Instance())->get_gameObject()->SetActive(false);
    // The fade is drawn only while the list opens, shows or closes (see Start).
    aot::Checked(view->fadeOverlay)->set_enabled(true);
    TalvoEngine::Transform* target = aot::Checked(view->transitionTarget)->get_transform();
    // Stored before the first scaling step; any later, and Closing would restore a shrunken size.
    view->savedScale = target->get_localScale();
    view->savedPosition = target->get_localPosition();
    float t = 1.0f;
    // The zoom is read anew at every step: the list opens further on a zoomed work piece.
    while (t > 0.5f / DrawingSettings::get_Instance()->get_Zoom())
    {
        SetTargetScale(view->transitionTarget, t);
        FadeTowards(view->fadeOverlay, Color(0.0f, 0.0f, 0.0f, 1.0f));
        t = t - step * DrawingSettings::get_Instance()->get_Zoom();
        co_yield TransitionPause();
    }
    // The loop leaves the overlay short of full black, so it is completed before the list appears.
    aot::Checked(view->fadeOverlay)->set_color(Color(0.0f, 0.0f, 0.0f, 1.0f));
    aot::Checked(view->surfaceListRoot)->SetActive(true);
    TalvoEngine::Sprite* thumbnail = view->GetSurfaceSprite(DrawingSettings::get_Instance()->get_SurfaceIndex(), true);
    TalvoEngine::GameObject* button = aot::Checked(view->surfaceButton);
    aot::Checked(button->GetComponent<TalvoEngine::UI::Image>())->set_sprite(thumbnail);
    // The button's child order matters: child 0 must carry an Image for the thumbnail and child 1
    // a RawImage for the captured work piece. Reordering them in the scene breaks these lookups.
    TalvoEngine::Transform* buttonTransform = button->get_transform();
    aot::Checked(aot::Checked(buttonTransform->GetChild(0))->GetComponent<TalvoEngine::UI::Image>())->set_sprite(thumbnail);
    aot::Checked(aot::Checked(buttonTransform->GetChild(1))->GetComponent<TalvoEngine::UI::RawImage>())
        ->set_texture(WorkPieceCapture::get_Instance()->get_CaptureTexture());
    aot::Checked(view->surfacePicker)->Open(false);
}

// The mirror of Opening: at zoom 1 and step 0.04 it draws 0.5 up to 0.98 in 13 passes. The start
// is worked out from the current zoom, not from where Opening stopped.
aot::Enumerator Closing(WorkPieceView* view, float step)
{
    float t = 0.5f / DrawingSettings::get_Instance()->get_Zoom();
    while (t < 1.0f)
    {
        SetTargetScale(view->transitionTarget, t);
        FadeTowards(view->fadeOverlay, Color(0.0f, 0.0f, 0.0f, 0.0f));
        t = t + step * DrawingSettings::get_Instance()->get_Zoom();
        co_yield TransitionPause();
    }
    // The last drawn step lies below 1, and the original scale need not be 1, so the stored values
    // are put back exactly.
    TalvoEngine::Transform* target = aot::Checked(view->transitionTarget)->get_transform();
    target->set_localScale(view->savedScale);
    target->set_localPosition(view->savedPosition);
    aot::Checked(view->fadeOverlay)->set_color(Color(0.0f, 0.0f, 0.0f, 0.0f));
    view->fadeOverlay->set_enabled(false);
    // Input returns last, once the work piece has its own scale and position again.
    aot::Checked(WorkPieceInputController::get_Instance())->get_gameObject()->SetActive(true);
}
} // namespace

void WorkPieceView::Start()
{
    // A clear fade covering the whole screen would still be drawn every frame (a full
    // screen of blending for nothing): it is off until the surface list opens.
    aot::Checked(fadeOverlay)->set_enabled(false);
    // The handlers run once by hand so that the view matches the settings without waiting for a
    // first change.
    DrawingSettings* settings = DrawingSettings::get_Instance();
    OnSurfaceIndexChanged(settings->get_SurfaceIndex());
    OnZoomChanged(settings->get_Zoom());
    OnPictureChanged(settings->get_Picture());
    OnPictureVisibleChanged(settings->get_PictureVisible());
    settings->add_SurfaceIndexChanged(aot::BindDelegate<IntHandler, &WorkPieceView::OnSurfaceIndexChanged>(this));
    settings->add_ZoomChanged(aot::BindDelegate<FloatHandler, &WorkPieceView::OnZoomChanged>(this));
    settings->add_PictureChanged(aot::BindDelegate<TextureHandler, &WorkPieceView::OnPictureChanged>(this));
    settings->add_PictureVisibleChanged(aot::BindDelegate<BoolHandler, &WorkPieceView::OnPictureVisibleChanged>(this));
}

// The O and P keys do the same as the scene's open and close buttons.
void WorkPieceView::Update()
{
    if (TalvoEngine::Input::GetKeyDown(TalvoEngine::KeyCode::O))
        OpenSurfaceList();
    if (TalvoEngine::Input::GetKeyDown(TalvoEngine::KeyCode::P))
        CloseSurfaceList();
}

void WorkPieceView::OnSurfaceIndexChanged(int32_t index)
{
    // An index out of range still yields a sprite, as GetSurfaceSprite clamps it. The image and
    // the material must get the same texture, or the two would show different woods.
    TalvoEngine::Sprite* sprite = GetSurfaceSprite(index, false);
    TalvoEngine::Texture2D* texture = aot::Checked(sprite)->get_texture();
    aot::Checked(surfaceImage)->set_texture(texture);
    aot::Checked(surfaceMaterial)->SetTexture(AOT_STRING(kSurfaceTexture), texture);
}

void WorkPieceView::OnZoomChanged(float zoom)
{
    // The test below reads the zoom from the settings, not from the argument, so the settings must
    // already hold the new value when this runs.
    aot::Checked(content)->get_transform()->set_localScale(Vector3(zoom, zoom, zoom));
    // Back at full view the pan has nothing left to show: centre the work piece again.
    if (TalvoEngine::Mathf::Approximately(DrawingSettings::get_Instance()->get_Zoom(), 1.0f))
        aot::CastClass<TalvoEngine::RectTransform*>(content->get_transform())->set_anchoredPosition(TalvoEngine::Vector2(0.0f, 0.0f));
}

// Fits the whole picture into the screen's shape at the reference width. On a 2048x1536 screen the
// frame is 1536x1152: a 4000x3000 picture fills it exactly, while a 3000x4000 one becomes
// 864x1152.
void WorkPieceView::OnPictureChanged(TalvoEngine::Texture2D* picture)
{
    // A null picture changes nothing: the last texture and size stay.
    if (picture == nullptr)
        return;
    // Integer arithmetic throughout, as the layout was measured in whole reference pixels.
    int32_t frameHeight = Divide(Multiply(TalvoEngine::Screen::get_height(), kReferenceWidth), TalvoEngine::Screen::get_width());
    int32_t width = picture->get_width();
    int32_t height = picture->get_height();
    // Multiplying before dividing keeps the ratio; in whole numbers, width / height alone would
    // lose its fraction.
    int32_t fitWidth = Divide(Multiply(width, frameHeight), height);
    TalvoEngine::RectTransform* rect = aot::Checked(pictureGraphic)->get_rectTransform();
    // At least as wide as the frame: the width is the limit and the height follows. Otherwise the
    // height is the limit.
    if (fitWidth >= kReferenceWidth)
    {
        rect->SetSizeWithCurrentAnchors(TalvoEngine::RectTransform::Axis::Vertical, static_cast<float>(Divide(Multiply(height, kReferenceWidth), width)));
        rect->SetSizeWithCurrentAnchors(TalvoEngine::RectTransform::Axis::Horizontal, static_cast<float>(kReferenceWidth));
    }
    else
    {
        rect->SetSizeWithCurrentAnchors(TalvoEngine::RectTransform::Axis::Vertical, static_cast<float>(frameHeight));
        rect->SetSizeWithCurrentAnchors(TalvoEngine::RectTransform::Axis::Horizontal, static_cast<float>(fitWidth));
    }
    aot::Checked(pictureMaterial)->SetTexture(AOT_STRING(kPictureTexture), picture);
    // The texture was swapped inside the material, so the graphic has to be told to take it up.
    pictureGraphic->MarkMaterialDirty();
    aot::Checked(hintObject)->SetActive(false);
}

void WorkPieceView::OnPictureVisibleChanged(bool visible)
{
    // Without a picture the change is ignored and the graphic's object stays as it is.
    if (!TalvoEngine::Object::op_Implicit(DrawingSettings::get_Instance()->get_Picture()))
        return;
    aot::Checked(pictureGraphic)->get_gameObject()->SetActive(visible);
}

TalvoEngine::Sprite* WorkPieceView::GetSurfaceSprite(int32_t index, bool thumbnail)
{
    // Each array is clamped to its own length: with 5 sprites, index 7 gives the last and -1 the
    // first. Both arrays need at least one sprite, and the same order for a thumbnail to match its
    // surface.
    aot::Array<TalvoEngine::Sprite*>* sprites = aot::Checked(thumbnail ? surfaceThumbnails : surfaceSprites);
    return (*sprites)[TalvoEngine::Mathf::Clamp(index, 0, sprites->Length() - 1)];
}

void WorkPieceView::OpenSurfaceList()
{
    surfaceListOpen = true;
    // Nothing in this class shows the hint again, so it stays hidden after the list closes.
    aot::Checked(hintObject)->SetActive(false);
    StartCoroutine(OpenTransition(0.04f));
}

void WorkPieceView::CloseSurfaceList()
{
    surfaceListOpen = false;
    // The list disappears before the work piece grows back; on opening it appears only after the
    // shrinking is done.
    aot::Checked(surfaceListRoot)->SetActive(false);
    StartCoroutine(CloseTransition(0.04f));
}

System::Collections::IEnumerator* WorkPieceView::OpenTransition(float step)
{
    return Opening(this, step);
}

System::Collections::IEnumerator* WorkPieceView::CloseTransition(float step)
{
    return Closing(this, step);
}
} // namespace Game
