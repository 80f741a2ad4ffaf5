#include "Game/WorkPieceCapture.h"

#include "Game/BurnMarkManager.h"
#include "Game/ManagedArithmetic.h"

AOT_DEFINE_CLASS(Game::WorkPieceCapture, "", "WorkPieceCapture")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(captureCamera);
    AOT_FIELD(targetMaterial);
    AOT_FIELD(captureTexture).Flags(aot::kFieldPrivate);
    AOT_FIELD(captureWidth);
    AOT_FIELD(seenChanges).Flags(aot::kFieldPrivate);
    AOT_FIELD(rendersLeft).Flags(aot::kFieldPrivate);
    AOT_METHOD(Start).Flags(aot::kMethodPrivate);
    AOT_METHOD(LateUpdate).Flags(aot::kMethodPrivate);
    AOT_METHOD(RenderCapture).Flags(aot::kMethodPrivate);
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
    RenderCapture();
    // The marks already there (the saved work, loaded when the manager started) are in this
    // drawing: drawing them again, twice, would only cost a large work its start.
    if (BurnMarkManager::get_HasInstance())
        seenChanges = BurnMarkManager::get_Instance()->get_ChangeCount();
}

void WorkPieceCapture::RenderCapture()
{
    aot::Checked(captureCamera)->Render();
    // A capture without marks is clear everywhere: the material then shows the wood alone,
    // the same pixels without reading the capture over the whole screen every frame.
    BurnMarkManager* manager = BurnMarkManager::get_HasInstance() ? BurnMarkManager::get_Instance() : nullptr;
    TalvoEngine::Material* material = aot::Checked(targetMaterial);
    if (manager != nullptr && manager->GetLastMark() != nullptr)
        material->DisableKeyword(AOT_STRING(kBareWoodKeyword));
    else
        material->EnableKeyword(AOT_STRING(kBareWoodKeyword));
}

void WorkPieceCapture::LateUpdate()
{
    // Asking for the instance when there is none would make an empty manager: look first.
    BurnMarkManager* manager = BurnMarkManager::get_HasInstance() ? BurnMarkManager::get_Instance() : nullptr;
    if (manager != nullptr && manager->get_ChangeCount() != seenChanges)
    {
        seenChanges = manager->get_ChangeCount();
        // Marks removed this frame are destroyed at its end: the second drawing no longer
        // has them.
        rendersLeft = 2;
    }
    if (rendersLeft <= 0)
        return;
    --rendersLeft;
    RenderCapture();
}
} // namespace Game
