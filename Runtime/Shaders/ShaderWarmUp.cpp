/*
 * Gets shader programs created early by drawing a zero-area triangle with each requested variant.
 * WarmUpShaderVariants makes sure a frame is open, fills one dynamic vertex chunk and sets plain
 * matrices; then, for each shader and variant, it finds a pass, applies it and draws the chunk
 * with the channels that pass reads. The world, view and projection matrices and the shared
 * context's keywords are saved before the loop and put back after it, so the caller finds them
 * unchanged.
 */
#include "Runtime/Shaders/ShaderWarmUp.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
// 12 bytes of position, 12 of normal, 4 of colour, 8 for each of two texture coordinates and 16 of
// tangent make 60. It must agree with kOffsets below.
constexpr uint32_t kWarmUpStride = 60;
constexpr uint32_t kWarmUpVertices = 3;

// The zero triangle's layout: position, normal, colour, two texture coordinates and a
// tangent in one 60-byte vertex; the other texture coordinates read the second one.
void MakeWarmUpLayout(uint32_t usedChannels, ChannelInfo (&channels)[kVertexChannelCount])
{
    static const uint8_t kOffsets[kVertexChannelCount] = {0, 12, 24, 28, 36, 36, 36, 44};
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        channels[channel] = ChannelInfo();
        if ((usedChannels & (1u << channel)) == 0)
            continue;
        channels[channel].stream = 0;
        channels[channel].offset = kOffsets[channel];
        channels[channel].format = kDefaultChannelFormats[static_cast<size_t>(channel)].format;
        channels[channel].dimension = kDefaultChannelFormats[static_cast<size_t>(channel)].dimension;
    }
}

// The first pass of the light mode in the first sub-shader that has one (within the
// maximum LOD); null when none has.
Vantrel::Pass* FindWarmUpPass(const Vantrel::ParsedShader& parsed, int32_t lightMode)
{
    const int32_t maximumLOD = GetShaderGlobalMaximumLOD();
    for (const Vantrel::SubShader* subShader : parsed.subShaders)
    {
        if (subShader->passes.empty() || subShader->lod > maximumLOD)
            continue;
        for (Vantrel::Pass* pass : subShader->passes)
        {
            if (pass->GetLightMode() == lightMode)
                return pass;
        }
    }
    return nullptr;
}
} // namespace

void WarmUpShaderVariants(ShaderWarmUpCollection& collection)
{
    if (collection.warmedUp)
        return;
    // Set before the checks, so a call that returns early still uses up the collection; the device
    // and the pass context must exist by then.
    collection.warmedUp = true;
    if (collection.variants.empty() || !HasGfxDevice() || !g_ShaderPassContext.IsCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // Only a frame opened here is closed here; inside the caller's frame every exit leaves it
    // open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }
    DynamicVBO* vbo = device.GetRenderer() != kGfxRendererNull ? device.GetDynamicVBO() : nullptr;
    DynamicVBOChunkHandle chunk;
    if (vbo == nullptr || !vbo->GetChunk(kWarmUpStride, kWarmUpVertices, 0, kPrimitiveTriangles, &chunk))
    {
        if (beganFrame)
            device.EndFrame();
        return;
    }
    // All 3 * 60 = 180 bytes are zero, so the three vertices are identical and the triangle has no
    // area. The data has to be written before ReleaseChunk hands the chunk back; the draws below
    // reuse it for each variant.
    std::memset(chunk.vertexData, 0, kWarmUpStride * kWarmUpVertices);
    vbo->ReleaseChunk(chunk, kWarmUpVertices, 0);

    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    ShaderPassContext& context = *g_ShaderPassContext;
    const ShaderKeywordSet savedKeywords = context.keywords;
    for (const auto& entry : collection.variants)
    {
        Shader* shader = entry.first;
        const Vantrel::RuntimeShader* runtime = shader != nullptr ? Vantrel::AsRuntimeShader(shader->GetParsedShader()) : nullptr;
        if (runtime == nullptr)
            continue;
        for (const ShaderWarmUpVariant& variant : entry.second)
        {
            // Repeats the range check because the collection may come from a caller that does not
            // filter light modes.
            if (variant.lightMode < 0 || variant.lightMode >= Vantrel::kLightModeCount)
                continue;
            Vantrel::Pass* pass = FindWarmUpPass(*runtime, variant.lightMode);
            if (pass == nullptr || pass->type != Vantrel::Pass::kTypeNormal)
                continue;
            // ApplyPass receives the keywords through the shared context, so they have to be in
            // place before the call.
            context.keywords = variant.keywords;
            const ShaderPropertySheet empty(kMemTempAlloc);
            const ShaderPropertySheet& defaults =
                runtime->defaultProperties != nullptr ? *runtime->defaultProperties : empty;
            const VertexChannelBindings* bindings = pass->ApplyPass(0, defaults, context, shader);
            // Null bindings leave nothing to draw with, so the loop goes on with the next variant.
            if (bindings == nullptr)
                continue;
            ChannelInfo channels[kVertexChannelCount];
            MakeWarmUpLayout(bindings->usedChannels, channels);
            vbo->DrawChunk(chunk, *bindings, bindings->usedChannels, device.GetVertexDeclaration(channels), nullptr, 0);
        }
    }
    context.keywords = savedKeywords;
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    if (beganFrame)
        device.EndFrame();
}
