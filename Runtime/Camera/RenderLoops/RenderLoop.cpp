#include "Runtime/Camera/RenderLoops/RenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"

RenderLoop::RenderLoop(Camera& camera)
    : m_OpaqueObjects(kMemDynamicArray), m_TransparentObjects(kMemDynamicArray)
{
    m_Context.camera = &camera;
    m_Context.renderLoop = this;
    m_Context.worldToCamera.SetIdentity();
}

RenderLoop::~RenderLoop() = default;

void RenderLoop::SetBuiltinRenderTexture(int32_t index, RenderTexture* texture)
{
    if (index >= 0 && index < kRenderLoopTextureCount)
        m_BuiltinTextures[index] = texture;
}

RenderTexture* RenderLoop::GetBuiltinRenderTexture(int32_t index) const
{
    if (index < 0 || index >= kRenderLoopTextureCount)
        return nullptr;
    return m_BuiltinTextures[index];
}

void RenderLoop::CleanupAfterRendering()
{
}

void RenderLoopContext::PrepareFrame(bool skip, bool replacementShader)
{
    skipRenderables = skip ? 1 : 0;
    hasReplacementShader = replacementShader ? 1 : 0;
}

RenderLoop* CreateRenderLoop(Camera& camera)
{
    return new RenderLoop(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    delete loop;
}

void DoRenderLoop(RenderLoop&, int32_t, CullResults&, ShadowMapCache*, bool)
{
}

void BuildRenderObjects(RenderLoopContext&, CullResults&, RenderObjectDataList&, RenderObjectDataList&)
{
}

void RenderImageFilters(RenderLoop&, RenderTexture*, bool)
{
}

void RenderForwardLeftovers(int32_t, RenderLoopContext&, CullResults&, const PathLoopResults&)
{
}

void AddForwardObjectsToDepthTextures(Camera&, RenderTexture*, RenderTexture*, RenderObjectDataList&, CullResults&,
                                      bool, bool, uint32_t, ShaderPassContext&)
{
}

void SetReflectionProbeShaderParams(BatchRenderer&, const ReflectionProbeBlendInfo&)
{
}

void SetSHShaderParams(BatchRenderer&, const float*)
{
}

void SetSHConstants(ShaderPropertySheet&, BuiltinShaderParamValues&, const float*)
{
}

ReflectionProbeParamsState::ReflectionProbeParamsState(BatchRenderer& b) : current(), batch(&b)
{
}

void ReflectionProbeParamsState::Apply(const ReflectionProbeBlendInfo& info)
{
    current = info;
}

SHParamsState::SHParamsState(BatchRenderer& b) : current(), previous(), batch(&b)
{
}

void SHParamsState::Apply(const float*)
{
}
