#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"

void Camera::Render(CullResults&, ShaderPassContext&, const CameraMatrixState*, uint32_t) {}
void Camera::RenderWithCullResults(CullResults&, uint32_t) {}
void Camera::StandaloneRender(int32_t renderFlags, Shader*, const char*)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderStandalone(*this, renderFlags);
}
void Camera::SetupRender(ShaderPassContext&, uint32_t) {}
void Camera::SetupRenderState(ShaderPassContext&, const CameraMatrixState&, uint32_t) {}
void Camera::SetCameraShaderProps(ShaderPassContext&, const CameraMatrixState&) {}
int32_t Camera::CalculateRenderingPath() { return m_RenderingPath; }
bool Camera::CalculateHDRActive() { return false; }
bool Camera::CalculateNeedsImageFilterTarget() { return false; }
int32_t Camera::GetTargetAntiAliasing() { return 1; }
bool Camera::GetUsesScreenForCompositing(bool) const { return false; }
Rectf Camera::GetRenderTargetRect() const { return GetPixelRect(); }
bool Camera::SetActiveTargetTexture() { return false; }
void Camera::ClearNoSkybox(bool) {}
void Camera::RenderSkybox() {}
Object* Camera::GetSkyboxMaterial() const { return nullptr; }
RenderTexture* Camera::GetRenderLoopTexture(int32_t index) const { return m_RenderLoop->GetBuiltinRenderTexture(index); }
void Camera::AddImageFilter(const ImageFilter& filter) { m_RenderLoop->GetImageFilters().AddFilter(filter); }
void Camera::RemoveImageFilter(const ImageFilter& filter) { m_RenderLoop->GetImageFilters().RemoveFilter(filter); }
void Camera::CleanupAfterRendering(CullResults*) {}
void Camera::DoRender(CullResults&, uint32_t) {}
void Camera::RenderFlaresAndRenderObjects() {}
void Camera::ClearRenderTargetRect(uint32_t, const Rectf&, const ColorRGBAf&) {}
