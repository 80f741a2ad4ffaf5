#pragma once

// The work piece on the canvas: the chosen wood surface, the zoom, the picture from the
// photo library and whether it shows; and the transition that opens and closes the
// surface list.

#include "Game/DrawingSettings.h"
#include "Game/GameSingleton.h"
#include "Managed/TalvoEngine.UI/Image.h"
#include "Managed/TalvoEngine/Material.h"
#include "Managed/TalvoEngine/Sprite.h"

namespace Game
{
class SurfacePicker;

class WorkPieceView final : public GameSingleton<WorkPieceView>
{
    AOT_CLASS(WorkPieceView, GameSingleton<WorkPieceView>)
    WorkPieceView()
    {
        savedScale = TalvoEngine::Vector3(1.0f, 1.0f, 1.0f);
    }

    void Start();
    void Update();
    void OnSurfaceIndexChanged(int32_t index);
    void OnZoomChanged(float zoom);
    void OnPictureChanged(TalvoEngine::Texture2D* picture);
    void OnPictureVisibleChanged(bool visible);
    // The surface at index, clamped to the surfaces there are.
    TalvoEngine::Sprite* GetSurfaceSprite(int32_t index, bool thumbnail);
    // Buttons of the scene call these.
    void OpenSurfaceList();
    void CloseSurfaceList();

    System::Collections::IEnumerator* OpenTransition(float step);
    System::Collections::IEnumerator* CloseTransition(float step);

    // Texture property names of the two materials.
    static constexpr char kSurfaceTexture[] = "_SurfaceTex";
    static constexpr char kPictureTexture[] = "_PictureTex";
    // The canvas's reference width the picture is fitted at.
    static constexpr int32_t kReferenceWidth = 1536;

    aot::Array<TalvoEngine::Sprite*>* surfaceSprites;
    aot::Array<TalvoEngine::Sprite*>* surfaceThumbnails;
    TalvoEngine::UI::RawImage* surfaceImage;
    TalvoEngine::GameObject* hintObject;
    TalvoEngine::GameObject* surfaceButton;
    TalvoEngine::GameObject* surfaceListRoot;
    // The surface list's picker: opened once the list shows.
    SurfacePicker* surfacePicker;
    TalvoEngine::GameObject* content;
    TalvoEngine::GameObject* transitionTarget;
    TalvoEngine::Material* surfaceMaterial;
    TalvoEngine::Material* pictureMaterial;
    TalvoEngine::UI::UiGraphic* pictureGraphic;
    TalvoEngine::UI::UiGraphic* fadeOverlay;
    bool surfaceListOpen;
    TalvoEngine::Vector3 savedScale;
    TalvoEngine::Vector3 savedPosition;
};
} // namespace Game
