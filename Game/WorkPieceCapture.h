#pragma once

// The work piece's capture: a camera drawn into a texture made at start for the camera's
// aspect, handed to a material (the work piece shows its marks through it) and read by the
// surface button's snapshot; drawn again only when the marks change.

#include "Game/GameSingleton.h"
#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Material.h"

namespace Game
{
class WorkPieceCapture final : public GameSingleton<WorkPieceCapture>
{
    AOT_CLASS(WorkPieceCapture, GameSingleton<WorkPieceCapture>)
    WorkPieceCapture() { captureWidth = 768; }

    // Makes the texture at the camera's aspect, renders the camera into it once and hands
    // it to the material. The camera keeps the texture as its target.
    void Start();
    // Draws the camera again when the burn marks changed since it last drew (and once more
    // the frame after, when marks removed in that frame are gone): a capture that nothing
    // changed is never drawn again, however many frames pass.
    void LateUpdate();
    TalvoEngine::RenderTexture* get_CaptureTexture() { return captureTexture; }
    // Draws the camera and tells the material whether the capture holds any mark.
    void RenderCapture();

    // The material's texture property that receives the capture: its main texture, which a
    // raw image without a texture of its own shows.
    static constexpr char kCaptureTexture[] = "_MainTex";
    // The material's keyword for a capture without marks: its shader reads the wood alone.
    static constexpr char kBareWoodKeyword[] = "TALVO_BARE_WOOD";
    static constexpr int32_t kDepthBits = 16;
    static constexpr int32_t kSamples = 4;

    TalvoEngine::Camera* captureCamera;
    TalvoEngine::Material* targetMaterial;
    TalvoEngine::RenderTexture* captureTexture;
    int32_t captureWidth;
    int32_t seenChanges;
    int32_t rendersLeft;
};
} // namespace Game
