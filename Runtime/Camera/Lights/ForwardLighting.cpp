/*
 * Gives the forward render loop its lights in two stages. First an object's slice of the cull's
 * light lists is turned into a ForwardLightBlock, appended to a byte buffer. The set-up functions
 * then read that block for each pass; its light array holds the additional lights first and the
 * vertex lights behind them. The array stores pointers to ActiveLight records, which must still be
 * alive when the passes are set up.
 */
#include "Runtime/Camera/Lights/ForwardLighting.h"

#include <cstring>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

namespace
{
// A block with the ambient light alone, for an object whose renderer is gone.
void AppendAmbientOnlyBlock(dynamic_array<uint8_t>& blocks, const ForwardLightParams& params)
{
    // Zeroed whole, padding included: blocks are compared byte for byte.
    ForwardLightBlock block;
    std::memset(&block, 0, sizeof(block));
    std::memcpy(block.sh, params.ambientSH, sizeof(block.sh));
    block.mainLight = nullptr;
    block.additionalCount = 0;
    block.vertexCount = 0;
    block.lastAdditionalFade = 1.0f;
    block.vertexFade = 1.0f;
    const size_t offset = blocks.size();
    // Growing may move the buffer, so the offset is taken before and the address after.
    blocks.resize(offset + sizeof(block), 0);
    std::memcpy(blocks.data() + offset, &block, sizeof(block));
}
} // namespace

void AssignForwardObjectLights(dynamic_array<uint8_t>& blocks, const CullResults& cullResults,
                               const VisibleRenderer& node, const ForwardLightParams& params)
{
    if (node.renderer == nullptr)
    {
        AppendAmbientOnlyBlock(blocks, params);
        return;
    }
    // The node's list, by its place among the cull's visible records.
    const LightIndexImportance* lights = nullptr;
    int count = 0;
    const dynamic_array<VisibleRenderer>& records = cullResults.visibleRenderers;
    const PerObjectLightLists& lists = cullResults.perObjectLightLists;
    // The index comes from the node's address, so node must refer to the element inside
    // visibleRenderers. A copy of it ends up with no lights.
    if (&node >= records.data() && &node < records.data() + records.size())
    {
        const size_t index = static_cast<size_t>(&node - records.data());
        // Each node needs its own offset and the next one. With offsets 0, 2, 5, node 1 takes
        // entries 2 to 4, a count of 3.
        if (index + 1 < lists.lightOffsets.size())
        {
            const uint32_t begin = lists.lightOffsets[index];
            const uint32_t end = lists.lightOffsets[index + 1];
            if (begin <= end && end <= lists.lightEntries.size())
            {
                lights = lists.lightEntries.data() + begin;
                count = static_cast<int>(end - begin);
            }
        }
    }
    AssignForwardLights(blocks, lights, count, cullResults.activeLights, *node.renderer, node.worldAABB,
                        node.offScreenLights != 0, params);
}

void SetupForwardVertexLitLights(const ForwardLightBlock& block, ShaderPassContext& context)
{
    // With two additional lights, the vertex lights start at index 2.
    SetupVertexLitLights(block.vertexCount, block.GetLights() + block.additionalCount, context);
}

void ClearForwardVertexLights(ShaderPassContext& context)
{
    SetupVertexLights(0, nullptr, context);
}

bool SetupForwardAdditionalLight(const ForwardLightBlock& block, int32_t lightIndex, float fade,
                                 ShaderPassContext& context)
{
    if (lightIndex < 0 || lightIndex >= block.additionalCount)
        return false;
    const ActiveLight& light = *block.GetLights()[lightIndex];
    SetupLight(*light.sharedData, context, fade);
    // A directional light has no screen rectangle to limit it; false tells the loop that there is
    // no scissor to restore.
    if (light.type == kLightDirectional)
        return false;
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    // screenRect is in fractions of the viewport, so the current viewport goes along to turn it
    // into pixels.
    SetLightScissorRect(light.screenRect,
                        Rectf(static_cast<float>(viewport.x), static_cast<float>(viewport.y),
                              static_cast<float>(viewport.width), static_cast<float>(viewport.height)),
                        0, device);
    return true;
}
