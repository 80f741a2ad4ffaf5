/*
 * Sets up the state a render loop draws with: a property sheet and two pending lists, all under
 * the temporary allocation label, beside pointers to the graphics device and its built-in
 * parameter values.
 */
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

// Both pointers come from the device current at construction and are not owned, so that device
// must outlive this object.
BatchRenderer::BatchRenderer()
    : m_Properties(kMemTempAlloc), m_BuiltinParamValues(&GetGfxDevice().GetBuiltinParamValues()),
      m_Device(&GetGfxDevice()), m_Pending(kMemTempAlloc), m_PendingNodeIndices(kMemTempAlloc)
{
}

BatchRenderer::~BatchRenderer() = default;

void BatchRenderer::Add(BaseRenderer*, const VisibleRenderer&, int32_t, const PassBindings&) {}
void BatchRenderer::RenderSingle(BaseRenderer*, const VisibleRenderer&, int32_t, const PassBindings&) {}
void BatchRenderer::AddNode(int32_t, int32_t, const PassBindings&) {}
void BatchRenderer::RenderNodeSingle(int32_t, int32_t, const PassBindings&) {}
void BatchRenderer::Flush() {}
void BatchRenderer::ApplyPendingProperties() {}

void ApplyLODFade(GfxDevice&, ShaderPassContext&, float) {}
void ApplyOddNegativeScale(GfxDevice&, bool) {}
void SetDynamicBatchingEnabledQuery(bool (*)()) {}
