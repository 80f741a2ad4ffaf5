#include "Game/WorkPieceCapture.h"

#include "Game/ManagedArithmetic.h"

AOT_DEFINE_CLASS(Game::WorkPieceCapture, "", "WorkPieceCapture")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(captureCamera);
    AOT_FIELD(targetMaterial);
    AOT_FIELD(captureTexture).Flags(aot::kFieldPrivate);
    AOT_FIELD(captureWidth);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(get_CaptureTexture);
}

namespace Game
{
void WorkPieceCapture::Start()
{
    TalvoEngine::Camera* camera = aot::Checked(captureCamera);
    const int32_t height = Divide(Multiply(captureWidth, camera->get_pixelHeight()), camera->get_pixelWidth());
    captureTexture = aot::New<TalvoEngine::RenderTexture>(captureWidth, height, kDepthBits, TalvoEngine::RenderTextureFormat::ARGB32);
    captureTexture->set_antiAliasing(kSamples);
    captureTexture->Create();
    camera->set_targetTexture(captureTexture);
    aot::Checked(targetMaterial)->SetTexture(AOT_STRING(kCaptureTexture), captureTexture);
    camera->Render();
}
} // namespace Game
