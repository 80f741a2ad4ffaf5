#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class BuiltinShaderParamValues;
class GfxDevice;
struct ShaderPassContext;
struct VisibleRenderer;

// What applying a pass gives a loop: the vertex channel bindings and the pass's flag word
// (bit 0: the pass may be drawn batched). Draws share a batch only with the same object
// (compared by address), so a loop flushes before it applies a new pass into it.
struct PassBindings
{
    VertexChannelBindings channels;
    uint32_t flags = 0;
};

// One pending draw: laid out as a renderer's batched entry reads it.
typedef BatchInstanceData BatchDrawRecord;
// What a renderer's RenderMultiple receives: the pending records and whether dynamic
// batching may merge them.
typedef BatchRenderingInstances BatchDrawList;

// The per-draw property sheet of a loop and a short queue of draws that share one applied
// pass. A change of pass, renderer type or batchability flushes the queue: one pending draw
// is drawn alone, several go to the first renderer's batched entry together.
class BatchRenderer
{
public:
    BatchRenderer();
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // A draw of a visible renderer of the cull results.
    void Add(BaseRenderer* renderer, const VisibleRenderer& node, int32_t subsetIndex,
             const PassBindings& bindings);
    void RenderSingle(BaseRenderer* renderer, const VisibleRenderer& node, int32_t subsetIndex,
                      const PassBindings& bindings);
    // The same for a node of the attached queue (nothing without one).
    void AddNode(int32_t nodeIndex, int32_t subsetIndex, const PassBindings& bindings);
    void RenderNodeSingle(int32_t nodeIndex, int32_t subsetIndex, const PassBindings& bindings);
    void Flush();
    // Applies the sheet to the device and empties it, keeping its memory.
    void ApplyPendingProperties();

    ShaderPropertySheet& GetProperties() { return m_Properties; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return *m_BuiltinParamValues; }
    GfxDevice& GetDevice() { return *m_Device; }
    void SetDynamicBatchingAllowed(bool allowed) { m_DynamicBatchingAllowed = allowed ? 1 : 0; }
    void AttachRenderNodeQueue(RenderNodeQueue* queue) { m_Queue = queue; }
    RenderNodeQueue* GetRenderNodeQueue() const { return m_Queue; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    bool StartsNewBatch(const PassBindings& bindings, int32_t rendererType, bool batchable);
    void DrawRecordAlone(const BatchDrawRecord& record, int32_t nodeIndex);

    ShaderPropertySheet m_Properties;
    BuiltinShaderParamValues* m_BuiltinParamValues;
    GfxDevice* m_Device;
    dynamic_array<BatchDrawRecord> m_Pending;
    dynamic_array<int32_t> m_PendingNodeIndices;
    const PassBindings* m_CurrentBindings = nullptr;
    int32_t m_CurrentRendererType = 0;
    uint8_t m_DynamicBatchingAllowed = 1;
    RenderNodeQueue* m_Queue = nullptr;
};

// Bit 0 of a pass's flags word: the pass may be drawn batched.
constexpr uint32_t kPassFlagCanBatch = 1;

// Device LOD fade: |fade|, with "LOD_FADE_CROSSFADE" for fade > 0 and
// "LOD_FADE_PERCENTAGE" for fade < 0 in the context's keywords.
void ApplyLODFade(GfxDevice& device, ShaderPassContext& context, float fade);
// w of "talvo_WorldTransformParams": -1 for odd negative scale, else 1.
void ApplyOddNegativeScale(GfxDevice& device, bool oddNegativeScale);

// The build settings' "enableDynamicBatching" as the flush reads it; installed by the
// player (null = on).
void SetDynamicBatchingEnabledQuery(bool (*query)());
