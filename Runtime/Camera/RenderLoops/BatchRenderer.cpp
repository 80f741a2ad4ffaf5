#include "Runtime/Camera/RenderLoops/BatchRenderer.h"

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

namespace
{
constexpr size_t kReservedDrawRecords = 128;
}

BatchRenderer::BatchRenderer()
    : m_Properties(kMemTempAlloc), m_BuiltinParamValues(&GetGfxDevice().GetBuiltinParamValues()),
      m_Device(&GetGfxDevice()), m_Pending(kMemTempAlloc), m_PendingNodeIndices(kMemTempAlloc)
{
    m_Pending.reserve(kReservedDrawRecords);
    m_PendingNodeIndices.reserve(kReservedDrawRecords);
}

BatchRenderer::~BatchRenderer() = default;

void BatchRenderer::ApplyPendingProperties()
{
    m_Device->ApplyShaderProperties(m_Properties);
    m_Properties.Clear(true);
}

bool BatchRenderer::StartsNewBatch(const PassBindings& bindings, int32_t rendererType, bool batchable)
{
    if (&bindings == m_CurrentBindings && rendererType == m_CurrentRendererType && batchable)
        return false;
    Flush();
    m_CurrentBindings = &bindings;
    m_CurrentRendererType = rendererType;
    return true;
}

void BatchRenderer::DrawAlone(BaseRenderer* renderer, int32_t nodeIndex, int32_t subsetIndex,
                              const Matrix4x4f& matrix, int32_t transformType, const PassBindings& bindings)
{
    m_Device->SetWorldMatrixAndType(matrix, transformType);
    if (nodeIndex >= 0 && m_Queue != nullptr && static_cast<size_t>(nodeIndex) < m_Queue->GetNodeCount())
    {
        RenderNode& node = m_Queue->GetNode(static_cast<size_t>(nodeIndex));
        if (node.renderNode != nullptr)
        {
            node.renderNode(*m_Queue, nodeIndex, bindings.channels, subsetIndex);
            return;
        }
    }
    if (renderer != nullptr)
        renderer->Render(subsetIndex, bindings.channels);
}

void BatchRenderer::Add(BaseRenderer* renderer, const VisibleRenderer& node, int32_t subsetIndex,
                        const PassBindings& bindings)
{
    if (m_Properties.GetPropertyCount() != 0)
        ApplyPendingProperties();
    const bool batchable = (bindings.flags & kPassFlagCanBatch) != 0 && renderer->CanRenderBatched();
    StartsNewBatch(bindings, renderer->GetRendererType(), batchable);
    if (!batchable)
    {
        DrawAlone(renderer, -1, subsetIndex, node.worldMatrix, node.transformType, bindings);
        return;
    }
    BatchDrawRecord& record = m_Pending.emplace_back();
    record.worldMatrix = node.worldMatrix;
    record.renderer = renderer;
    record.subMeshIndex = subsetIndex;
    record.transformType = static_cast<uint32_t>(node.transformType);
    m_PendingNodeIndices.push_back(-1);
}

void BatchRenderer::RenderSingle(BaseRenderer* renderer, const VisibleRenderer& node, int32_t subsetIndex,
                                 const PassBindings& bindings)
{
    if (m_Properties.GetPropertyCount() != 0)
        ApplyPendingProperties();
    DrawAlone(renderer, -1, subsetIndex, node.worldMatrix, node.transformType, bindings);
}

void BatchRenderer::AddNode(int32_t nodeIndex, int32_t subsetIndex, const PassBindings& bindings)
{
    if (m_Queue == nullptr || nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= m_Queue->GetNodeCount())
        return;
    if (m_Properties.GetPropertyCount() != 0)
        ApplyPendingProperties();
    const RenderNode& node = m_Queue->GetNode(static_cast<size_t>(nodeIndex));
    const bool batchable =
        (node.flags & RenderNode::kFlagCanRenderBatched) != 0 && (bindings.flags & kPassFlagCanBatch) != 0;
    StartsNewBatch(bindings, node.rendererType, batchable);
    if (!batchable)
    {
        DrawAlone(node.renderer, nodeIndex, subsetIndex, node.worldMatrix, node.transformType, bindings);
        return;
    }
    BatchDrawRecord& record = m_Pending.emplace_back();
    record.worldMatrix = node.worldMatrix;
    record.renderer = node.renderer;
    record.subMeshIndex = subsetIndex;
    record.transformType = static_cast<uint32_t>(node.transformType);
    m_PendingNodeIndices.push_back(nodeIndex);
}

void BatchRenderer::RenderNodeSingle(int32_t nodeIndex, int32_t subsetIndex, const PassBindings& bindings)
{
    if (m_Queue == nullptr || nodeIndex < 0 || static_cast<size_t>(nodeIndex) >= m_Queue->GetNodeCount())
        return;
    if (m_Properties.GetPropertyCount() != 0)
        ApplyPendingProperties();
    const RenderNode& node = m_Queue->GetNode(static_cast<size_t>(nodeIndex));
    DrawAlone(node.renderer, nodeIndex, subsetIndex, node.worldMatrix, node.transformType, bindings);
}

void BatchRenderer::Flush()
{
    if (m_Pending.empty())
        return;
    // Every pending record was added under the current bindings.
    const PassBindings& bindings = *m_CurrentBindings;
    if (m_Pending.size() == 1)
    {
        const BatchDrawRecord& record = m_Pending[0];
        DrawAlone(record.renderer, m_PendingNodeIndices[0], record.subMeshIndex, record.worldMatrix,
                  static_cast<int32_t>(record.transformType), bindings);
    }
    else
    {
        BatchDrawList list;
        list.instances = m_Pending.data();
        list.count = static_cast<uint32_t>(m_Pending.size());
        const BuildSettings* settings = GetBuildSettingsPtr();
        const bool buildAllows = settings == nullptr || settings->IsDynamicBatchingEnabled();
        list.dynamicBatchingAllowed = (m_DynamicBatchingAllowed != 0 && buildAllows) ? 1 : 0;
        const int32_t firstNode = m_PendingNodeIndices[0];
        RenderNode* node = nullptr;
        if (firstNode >= 0 && m_Queue != nullptr && static_cast<size_t>(firstNode) < m_Queue->GetNodeCount())
            node = &m_Queue->GetNode(static_cast<size_t>(firstNode));
        if (node != nullptr && node->renderBatch != nullptr)
        {
            // Queue entries name their nodes by index.
            for (size_t i = 0; i < m_Pending.size(); ++i)
                m_Pending[i].nodeIndex = static_cast<uint32_t>(m_PendingNodeIndices[i]);
            node->renderBatch(*m_Queue, list, bindings.channels, true);
        }
        else if (m_Pending[0].renderer != nullptr)
        {
            m_Pending[0].renderer->RenderMultiple(list, bindings.channels);
        }
    }
    m_Pending.clear();
    m_PendingNodeIndices.clear();
}

void ApplyLODFade(GfxDevice& device, ShaderPassContext& context, float fade)
{
    device.SetLODFade(fade < 0.0f ? -fade : fade);
    if (fade > 0.0f)
    {
        context.keywords.Enable(kKeywordLODFadeCrossfade);
        context.keywords.Disable(kKeywordLODFadePercentage);
    }
    else if (fade < 0.0f)
    {
        context.keywords.Enable(kKeywordLODFadePercentage);
        context.keywords.Disable(kKeywordLODFadeCrossfade);
    }
    else
    {
        context.keywords.Disable(kKeywordLODFadeCrossfade);
        context.keywords.Disable(kKeywordLODFadePercentage);
    }
}

void ApplyOddNegativeScale(GfxDevice& device, bool oddNegativeScale)
{
    static const int32_t number = [] {
        InitBuiltinParamNameTables();
        int found = -1;
        FindBuiltinVectorParam("talvo_WorldTransformParams", found);
        return found;
    }();
    if (number < 0)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    Vector4f value = values.GetVectorParam(number);
    value.w = oddNegativeScale ? -1.0f : 1.0f;
    values.SetVectorParam(number, value);
}
