// The work-piece view: the settings it follows from its start, picture fitting, surfaces
// by index, zoom and re-centring, the keys that open and close the surface list.
#include "Game/Tests/ToolScene.h"

#include "Game/SurfacePicker.h"
#include "Game/WorkPieceCapture.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Material.h"

using namespace GameTests;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

namespace
{
// Checks a view built by the ToolTest fixture against the material, image, transform and coroutine
// state it leaves behind. The tests reach the view in three ways: by calling its handlers
// directly, by changing the settings it follows once Start has run, and by sending it Update with
// a chosen set of keys down. The two helpers make a picture of a given size and read back which
// texture a material holds. Coroutines are either counted through a stub or stepped by hand with
// MoveNext, so no test waits for real time.
class WorkPieceViewTest : public ToolTest
{
protected:
    // The size is written straight into the test world's record of the texture, so no pixel data
    // is needed.
    TalvoEngine::Texture2D* Picture(int32_t width, int32_t height)
    {
        auto* picture = GameWorld::MakeAsset<TalvoEngine::Texture2D>("Picture");
        GameWorld::Of(picture).width = width;
        GameWorld::Of(picture).height = height;
        return picture;
    }
    // Gives the instance ID of the texture set under the property, or 0 when the property was
    // never set on this material.
    int32_t MaterialTexture(TalvoEngine::Material* material, const char* property)
    {
        auto& textures = GameWorld::Of(material).textures;
        auto it = textures.find(TalvoEngine::Shader::PropertyToID(System::String::New(property)));
        return it != textures.end() ? it->second : 0;
    }
};
} // namespace

TEST_F(WorkPieceViewTest, PicturesAreFittedToTheFrameInWholeReferencePixels)
{
    // A 4:3 screen: the frame is 1536 by 1152.
    struct Case
    {
        int32_t width, height;
        Vector2 size;
    };
    // The frame's ratio is 1.333. 3000 x 2000 is 1.5, so the width is 1536 and the height 1536 x
    // 2000 / 3000 = 1024. 2000 x 3000 is 0.667, so the height is 1152 and the width 1152 x 2000 /
    // 3000 = 768. In the last row 4.608 becomes 4.
    const Case cases[] = {
        {3000, 2000, Vector2(1536.0f, 1024.0f)}, // relatively wider: full width
        {2000, 3000, Vector2(768.0f, 1152.0f)},  // relatively taller: full height
        {1000, 3, Vector2(1536.0f, 4.0f)},       // 3 x 1536 / 1000 truncates
    };
    for (const Case& c : cases)
    {
        // The hint is shown again, and the dirty flag below cleared, on each pass, so that a case
        // can't succeed on what the case before it left behind.
        view->hintObject->SetActive(true);
        TalvoEngine::Texture2D* picture = Picture(c.width, c.height);
        pictureGraphic->materialDirty = false;
        view->OnPictureChanged(picture);
        EXPECT_TRUE(Same(Vector3(GameWorld::Of(pictureGraphic->get_transform()).sizeDelta), Vector3(c.size))) << c.width << "x" << c.height;
        EXPECT_EQ(MaterialTexture(view->pictureMaterial, Game::WorkPieceView::kPictureTexture), picture->m_InstanceID);
        EXPECT_TRUE(pictureGraphic->materialDirty) << "the canvas redraws the picture";
        EXPECT_FALSE(view->hintObject->get_activeSelf());
    }
    // No picture: nothing changes.
    view->hintObject->SetActive(true);
    view->OnPictureChanged(nullptr);
    EXPECT_TRUE(view->hintObject->get_activeSelf());
}

TEST_F(WorkPieceViewTest, SurfacesAreChosenByIndexClampedToTheSurfacesThereAre)
{
    struct Case
    {
        int32_t index;
        int32_t shown;
    };
    // There are ten surfaces, 0 to 9: 12 is past the end and gives 9, -4 gives 0, and 3 is used as
    // it is.
    const Case cases[] = {{3, 3}, {12, 9}, {-4, 0}};
    for (const Case& c : cases)
    {
        view->OnSurfaceIndexChanged(c.index);
        EXPECT_EQ(surfaceImage->get_texture(), surfaceTextures[static_cast<size_t>(c.shown)]) << c.index;
        EXPECT_EQ(MaterialTexture(view->surfaceMaterial, Game::WorkPieceView::kSurfaceTexture), surfaceTextures[static_cast<size_t>(c.shown)]->m_InstanceID);
        // The sprite lookup gets the unclamped index, so it has to clamp for itself and agree with
        // the texture shown.
        EXPECT_EQ(view->GetSurfaceSprite(c.index, true), (*view->surfaceThumbnails)[c.shown]);
    }
}

TEST_F(WorkPieceViewTest, TheViewFollowsTheSettingsFromItsStart)
{
    // One index is set before Start and another after it: the view must take up the value already
    // there as well as later changes.
    settings->set_SurfaceIndex(12);
    GameWorld::SendMessage(view, "Start");
    EXPECT_EQ(surfaceImage->get_texture(), surfaceTextures[9]);
    settings->set_SurfaceIndex(2);
    EXPECT_EQ(surfaceImage->get_texture(), surfaceTextures[2]);

    // Zooming scales the content; back at 1 it is centred again, at 1.5 the pan stays.
    settings->set_Zoom(2.0f);
    EXPECT_TRUE(Same(workPiece->get_transform()->get_localScale(), Vector3(2.0f, 2.0f, 2.0f)));
    // The content is moved off centre by hand, so that keeping the pan at 1.5 and dropping it at 1
    // give different positions.
    workPiece->get_transform()->set_localPosition(Vector3(120.0f, -40.0f, 0.0f));
    settings->set_Zoom(1.5f);
    EXPECT_TRUE(Same(workPiece->get_transform()->get_localPosition(), Vector3(120.0f, -40.0f, 0.0f)));
    settings->set_Zoom(1.0f);
    EXPECT_TRUE(Same(workPiece->get_transform()->get_localScale(), Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(Same(workPiece->get_transform()->get_localPosition(), Vector3(0.0f, 0.0f, 0.0f)));

    // Showing the picture matters only once there is one.
    pictureGraphic->get_gameObject()->SetActive(true);
    settings->set_PictureVisible(false);
    EXPECT_TRUE(pictureGraphic->get_gameObject()->get_activeSelf());
    // The same call that did nothing a moment ago hides the graphic now, because a picture has
    // been set in between.
    settings->set_Picture(Picture(400, 300));
    settings->set_PictureVisible(false);
    EXPECT_FALSE(pictureGraphic->get_gameObject()->get_activeSelf());
    settings->set_PictureVisible(true);
    EXPECT_TRUE(pictureGraphic->get_gameObject()->get_activeSelf());
}

// The stub counts the coroutines and runs none of them, so what is checked after each key is what
// Update does itself, before any transition step.
TEST_F(WorkPieceViewTest, TheOKeyOpensTheSurfaceListAndThePKeyClosesIt)
{
    int32_t started = 0;
    ManagedTests::Stub<TalvoEngine::MonoBehaviourCalls::StartCoroutine_Auto,
                       TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
        [&](TalvoEngine::MonoBehaviour*, System::Object*) -> TalvoEngine::Coroutine* {
            ++started;
            return nullptr;
        });
    // The list is made active by hand because the opening coroutine never runs here; otherwise
    // there would be nothing for the P key to hide.
    view->surfaceListRoot->SetActive(true);
    KeysDown() = {static_cast<int32_t>(TalvoEngine::KeyCode::O)};
    GameWorld::SendMessage(view, "Update");
    EXPECT_TRUE(view->surfaceListOpen);
    EXPECT_FALSE(view->hintObject->get_activeSelf());
    EXPECT_EQ(started, 1);
    // The whole set is replaced, so O is no longer down in the second Update.
    KeysDown() = {static_cast<int32_t>(TalvoEngine::KeyCode::P)};
    GameWorld::SendMessage(view, "Update");
    EXPECT_FALSE(view->surfaceListOpen);
    EXPECT_FALSE(view->surfaceListRoot->get_activeSelf());
    EXPECT_EQ(started, 2);
}

// Steps both transitions by hand and checks the state at the first pause, at the end of the
// opening and at the end of the closing. The closing has to follow the opening on the same view,
// as it undoes what the opening did.
TEST_F(WorkPieceViewTest, TheTransitionsShrinkAndRestoreTheWorkPieceAndPauseTheInput)
{
    settings->set_Zoom(2.0f);
    // A scale other than 1 shows that closing brings back the scale the target had, not simply a
    // scale of 1.
    view->transitionTarget->get_transform()->set_localScale(Vector3(0.9f, 0.9f, 1.0f));
    auto* capture = GameWorld::MakeWithComponent<Game::WorkPieceCapture>("Capture");
    capture->Awake();
    // The texture is put in directly, so the snapshot can be checked without a camera rendering
    // one.
    capture->captureTexture = GameWorld::MakeAsset<TalvoEngine::RenderTexture>("Capture Texture");
    auto* picker = GameWorld::MakeWithComponent<Game::SurfacePicker>("Surface Picker");
    // The picker starts out tracking, so that finding it not tracking later proves that the
    // opening stopped it.
    picker->initialized = true;
    picker->tracking = true;
    view->surfacePicker = picker;
    int32_t recentred = 0;
    ManagedTests::Stub<TalvoEngine::MonoBehaviourCalls::StartCoroutine_Auto,
                       TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
        [&](TalvoEngine::MonoBehaviour*, System::Object*) -> TalvoEngine::Coroutine* {
            ++recentred;
            return nullptr;
        });
    System::Collections::IEnumerator* opening = view->OpenTransition(0.04f);
    // The first MoveNext runs the transition up to its first pause; the controller must already be
    // inactive by then.
    ASSERT_TRUE(opening->MoveNext());
    EXPECT_FALSE(controller->get_gameObject()->get_activeSelf()) << "touches burn nothing while the list is open";
    auto* pause = aot::As<TalvoEngine::WaitForSeconds*>(opening->get_Current());
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->m_Seconds, 0.01f);
    // At zoom 2 it steps by 0.08 from 1 while t stays above 0.25.
    int32_t steps = 1;
    while (opening->MoveNext())
        ++steps;
    EXPECT_EQ(steps, 10);
    EXPECT_TRUE(view->surfaceListRoot->get_activeSelf());
    // The button and its first child show the current surface's thumbnail.
    TalvoEngine::Sprite* thumbnail = (*view->surfaceThumbnails)[9];
    EXPECT_EQ(view->surfaceButton->GetComponent<TalvoEngine::UI::Image>()->get_sprite(), thumbnail);
    EXPECT_EQ(view->surfaceButton->get_transform()->GetChild(0)->GetComponent<TalvoEngine::UI::Image>()->get_sprite(), thumbnail);
    // Its second child shows the snapshot of the work piece.
    EXPECT_EQ(view->surfaceButton->get_transform()->GetChild(1)->GetComponent<TalvoEngine::UI::RawImage>()->get_texture(),
              capture->captureTexture);
    EXPECT_TRUE(Same(Vector3(fadeOverlay->get_color().r, fadeOverlay->get_color().g, fadeOverlay->get_color().b), Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(fadeOverlay->get_color().a, 1.0f);
    EXPECT_TRUE(fadeOverlay->get_enabled()) << "the fade is drawn while the list shows";
    EXPECT_EQ(recentred, 1) << "the picker opens on its default item";
    EXPECT_FALSE(picker->tracking);

    System::Collections::IEnumerator* closing = view->CloseTransition(0.04f);
    // Only the end state of the closing matters here, so its pauses are stepped through unchecked.
    while (closing->MoveNext())
    {
    }
    EXPECT_TRUE(Same(view->transitionTarget->get_transform()->get_localScale(), Vector3(0.9f, 0.9f, 1.0f)));
    EXPECT_EQ(fadeOverlay->get_color().a, 0.0f);
    EXPECT_FALSE(fadeOverlay->get_enabled()) << "a clear fade is still drawn";
    EXPECT_TRUE(controller->get_gameObject()->get_activeSelf());
}
