#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/ShaderPassContext.h"

class Shader;
struct VisibleRenderer;
namespace Talvo
{
class Material;
}

// The replacement shader of a pass (null: the materials' own) and the tag that picks its
// sub-shader (-1: sub-shader 0 for everything).
struct ShaderReplaceData
{
    Shader* shader = nullptr;
    int32_t tagID = -1;
};

// The sub-shader of `replacement` that draws a material whose shader is `shader` and whose
// value for the tag is `materialTagValue` (-1 none); -1 when the object is not drawn.
int32_t ChooseReplacementSubShader(const Shader* shader, const ShaderReplaceData& data, int32_t materialTagValue);

// The packed sort key of a pass record: sub-shader, static-batch mesh, depth and material.
uint32_t MakeReplacementSortKey(int32_t subShaderIndex, int32_t staticBatchMeshID, float depth,
                                int32_t materialInstanceID);

struct ReplacementPassData
{
    uint32_t key;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
    uint32_t sortingKey;
    uint16_t secondaryOrder;
};

struct DepthPassData
{
    uint32_t key;
    uint32_t nodeIndex;
    int32_t subShaderIndex;
    Shader* shader;
    int32_t materialIndex;
    float lodFade;
};

// What a depth pass re-applies a pass for.
struct DepthPassState
{
    float lodFade = 0.0f;
    const void* materialData = nullptr;
    const Shader* shader = nullptr;
    int32_t subShaderIndex = -1;
    int32_t propertyBlockHash = 0;

    // Same material data, shader and sub-shader, LOD fades of the same sign and sixteenth
    // (negative ones within 1e-6), same property block.
    static bool Equals(const DepthPassState& a, const DepthPassState& b);
};

// A set of objects drawn with other passes than their materials' own, gathered and sorted
// on the calling thread and drawn by the device as an asynchronous command.
template <class Record>
class ObjectPassBase : public ThreadSharedObject
{
public:
    ObjectPassBase() : m_Queue(kMemTempJobAlloc), m_Records(kMemTempJobAlloc) {}

    RenderNodeQueue& GetQueue() { return m_Queue; }
    const dynamic_array<Record>& GetRecords() const { return m_Records; }
    ShaderPassContext& GetContext() { return m_Context; }

protected:
    RenderNodeQueue m_Queue;
    ShaderPassContext m_Context;
    dynamic_array<Record> m_Records;
    JobFence m_Fence;
    Matrix4x4f m_WorldToCamera;
};

class ReplacementPass : public ObjectPassBase<ReplacementPassData>
{
public:
    void PrepareFromVisibleNodes(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data);
    void PrepareFromRenderObjects(const RenderObjectDataList& objects, const ShaderReplaceData& data);
    // Copies the context, sorts, and hands the drawing to the device; drops the creator's
    // reference.
    void Kick(const ShaderPassContext& context);
    static void Execute(void* pass);

private:
    template <class Map>
    void AddObject(Talvo::Material* material, int32_t materialIndex, const VisibleRenderer& node,
                   const ShaderReplaceData& data, Map& nodes, float depth);
};

class DepthPass : public ObjectPassBase<DepthPassData>
{
public:
    explicit DepthPass(bool breakBatches) : m_BreakBatches(breakBatches ? 1 : 0) {}
    void PrepareFromVisibleNodes(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data);
    void PrepareFromRenderObjects(const RenderObjectDataList& objects, const ShaderReplaceData& data);
    void Kick(const ShaderPassContext& context);
    static void Execute(void* pass);

private:
    template <class Map>
    void AddObject(Talvo::Material* material, int32_t materialIndex, const VisibleRenderer& node,
                   const ShaderReplaceData& data, Map& nodes, float depth);

    int32_t m_BreakBatches;
};

// Front ends: gather, sort and draw one pass. The caller has set the target and the
// camera; the passes change only the view matrix, LOD fade, world-transform sign and
// pass states.
void RenderVisibleWithReplacement(const dynamic_array<VisibleRenderer>& nodes, Shader* shader, const char* tag,
                                  ShaderPassContext& context);
void RenderVisibleWithReplacementID(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data,
                                    ShaderPassContext& context);
void RenderObjectsWithReplacementID(const RenderObjectDataList& objects, const ShaderReplaceData& data,
                                    ShaderPassContext& context);
void RenderVisibleDepth(const dynamic_array<VisibleRenderer>& nodes, const ShaderReplaceData& data,
                        bool breakBatches, ShaderPassContext& context);
void RenderObjectsDepth(const RenderObjectDataList& objects, const ShaderReplaceData& data, bool breakBatches,
                        ShaderPassContext& context);
