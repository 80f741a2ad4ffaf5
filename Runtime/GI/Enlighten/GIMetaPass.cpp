/*
 * Renders the albedo or emission of mesh renderers into an image laid out by lightmap UVs and
 * returns it as RGBA bytes in main memory. Both public entry points check the device and then
 * share one path: draw the objects through their materials' meta passes into a temporary target,
 * read it back, reorder the bytes, and either copy the image out or dilate and shrink it first.
 * What the shaders need travels through global properties and built-in vectors, written before the
 * pass that uses them is set. The dilation and downsampling work on plain byte buffers and need no
 * device.
 */
#include "Runtime/GI/Enlighten/GIMetaPass.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/MeshDraws.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"

const char* const kGIAlbedoNeedsDeviceError = "Error: Global Illumination requires a graphics device to render albedo.";
const char* const kGINoMetaPassMessage =
    "GI: material does not have Meta pass, and could not find default material. Object will not be affecting GI.\n";

namespace
{
constexpr int32_t kNullDeviceRenderer = 4;
constexpr int32_t kMeshRendererClassID = 23;
// Scratch images up to this many bytes (both together) live on the stack.
constexpr size_t kMetaStackScratchBytes = 1999;

enum class MetaMode
{
    kAlbedo,
    kEmission,
};

// A built-in vector of the device and the global sheet of the same name.
struct MetaBuiltinVector
{
    explicit MetaBuiltinVector(const char* n) : name(n)
    {
        InitBuiltinParamNameTables();
        // A name that is not built in leaves the number at -1, and Set then writes the global
        // sheet alone.
        FindBuiltinVectorParam(n, number);
    }
    void Set(GfxDevice& device, const Vector4f& value) const
    {
        if (number >= 0)
            device.GetBuiltinParamValues().SetVectorParam(number, value);
        g_ShaderPassContext->properties.SetVector(GetPropertyNameID(name), value);
    }
    const char* name;
    int number = -1;
};

const MetaBuiltinVector& MetaLightmapST()
{
    static const MetaBuiltinVector vector("talvo_LightmapST");
    return vector;
}

const MetaBuiltinVector& MetaDynamicLightmapST()
{
    static const MetaBuiltinVector vector("talvo_DynamicLightmapST");
    return vector;
}

// A missing, zero, negative or NaN boost becomes 1, so the reciprocal taken in SetMetaGlobals has
// a positive divisor.
float AlbedoBoostOfScene()
{
    const LightmapSettings* settings = FindLightmapSettings();
    const float boost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    return boost > 0.0f ? boost : 1.0f;
}

void SetMetaGlobals(MetaMode mode, int32_t flags)
{
    ShaderPropertySheet& globals = g_ShaderPassContext->properties;
    const bool staticUVs = (flags & kGIMetaStaticUVs) != 0;
    globals.SetVector(GetPropertyNameID("talvo_MetaVertexControl"),
                      staticUVs ? Vector4f(1.0f, 0.0f, 0.0f, 0.0f) : Vector4f(0.0f, 1.0f, 0.0f, 0.0f));
    // Albedo mode turns the albedo term on whatever the flags say; the emission term follows the
    // flags alone, in either mode.
    const float albedo = ((flags & kGIMetaAlbedo) != 0 || mode == MetaMode::kAlbedo) ? 1.0f : 0.0f;
    const float emission = (flags & (kGIMetaRealtimeEmission | kGIMetaBakedEmission)) != 0 ? 1.0f : 0.0f;
    globals.SetVector(GetPropertyNameID("talvo_MetaFragmentControl"), Vector4f(albedo, emission, 0.0f, 0.0f));
    globals.SetFloat(GetPropertyNameID("talvo_OneOverOutputBoost"), 1.0f / AlbedoBoostOfScene());
    globals.SetFloat(GetPropertyNameID("talvo_MaxOutputValue"), 0.97f);
    globals.SetFloat(GetPropertyNameID("talvo_UseLinearSpace"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
}

struct MetaMaterialEntry
{
    Talvo::Material* material;
    int32_t subMesh;
};

// Draws each object's sub-meshes with the meta pass of their own material, or with the default
// material's when they have none. Target, matrices and fill mode must already be set;
// RenderMetaImage calls this once filled and once in wireframe.
void RenderMetaObjects(MetaMode mode, const std::vector<GIMetaObject>& objects, int32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    SetMetaGlobals(mode, flags);
    Talvo::Material* fallback = Talvo::Material::GetDefaultStandardMaterial();
    const int32_t fallbackPass = fallback != nullptr ? FindMetaPass(*fallback) : -1;
    std::vector<MetaMaterialEntry> entries;
    for (const GIMetaObject& object : objects)
    {
        entries.clear();
        // Terrains have no module here: only mesh renderers contribute.
        Object* found = FindObjectInMap(object.instanceID);
        if (found == nullptr || found->GetClassID() != kMeshRendererClassID)
            continue;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*found);
        Mesh* mesh = renderer.GetCachedMesh();
        // A null material still gets an entry, so its sub-mesh is drawn with the fallback instead
        // of being lost.
        for (int32_t slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            entries.push_back({dynamic_cast<Talvo::Material*>(renderer.GetMaterial(slot)), renderer.GetSubsetIndex(slot)});
        if (mesh == nullptr || entries.empty())
            continue;
        // Set before the object's first pass. Both names take the same transform, so it applies
        // whichever UV set talvo_MetaVertexControl selects.
        MetaLightmapST().Set(device, object.lightmapST);
        MetaDynamicLightmapST().Set(device, object.lightmapST);
        for (const MetaMaterialEntry& entry : entries)
        {
            Talvo::Material* material = entry.material;
            int32_t pass = material != nullptr ? FindMetaPass(*material) : -1;
            if (pass < 0)
            {
                material = fallback;
                pass = fallbackPass;
            }
            if (pass < 0 || material == nullptr)
            {
                PrintConsole("%s", kGINoMetaPassMessage);
                continue;
            }
            // Tested after the fallback is chosen, so a replaced material is judged by the default
            // material's flags.
            if (mode == MetaMode::kEmission && !ShouldDrawEmissionMaterial(flags, material->GetLightmapFlags()))
                continue;
            // Shader and active sub-shader need no null test here: FindMetaPass returns a pass
            // only when both exist.
            Shader* shader = material->GetShader();
            Vantrel::Pass* chosen = shader->GetActiveSubShader()->GetPass(pass);
            const VertexChannelBindings bindings =
                material->SetPassWithShader(*chosen, *g_ShaderPassContext, shader, pass);
            DrawMesh(bindings, *mesh, entry.subMesh, renderer.GetAdditionalVertexStreams());
        }
    }
}

// Render to image: ARGB32 texels of the objects drawn through their meta passes, then
// turned into R, G, B, A order.
bool RenderMetaImage(MetaMode mode, int32_t width, int32_t height, const std::vector<GIMetaObject>& objects,
                     int32_t flags, std::vector<uint8_t>& image)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    RenderTexture* target =
        pool != nullptr ? pool->GetTempBuffer(width, height, 0, kRTFormatARGB32, 0, mode == MetaMode::kEmission ? 1 : 0, 1)
                        : nullptr;
    if (target == nullptr)
        return false;
    image.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * kGIMetaBytesPerTexel, 0);
    GfxDevice& device = GetGfxDevice();
    // A frame is ended below only if it was begun here; a caller already inside one keeps it open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(target->GetSRGBReadWrite());
    RenderTexture::SetActive(target, 0, -1, 0);
    device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    {
        DeviceMVPMatricesState savedMatrices(device);
        Matrix4x4f projection;
        // The unit square covers the whole target, so geometry placed by its lightmap UVs lands on
        // the matching texels.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        device.SetInvertProjectionMatrix(false);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
        device.SetWorldMatrix(Matrix4x4f());
        RenderMetaObjects(mode, objects, flags);
        // Triangles thinner than a texel get their texels from their edges.
        const bool savedWireframe = device.GetWireframe();
        device.SetWireframe(true);
        RenderMetaObjects(mode, objects, flags);
        device.SetWireframe(savedWireframe);
        ImageReference reference(width, height, width * kGIMetaBytesPerTexel, kTexFormatARGB32, image.data());
        device.ReadbackImage(reference, 0, 0, width, height, 0, 0);
    }
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    // Moves alpha from the first byte to the last: 255, 10, 20, 30 become 10, 20, 30, 255. The
    // dilation depends on finding alpha in byte 3.
    for (size_t i = 0; i + 3 < image.size(); i += kGIMetaBytesPerTexel)
    {
        const uint8_t alpha = image[i];
        image[i] = image[i + 1];
        image[i + 1] = image[i + 2];
        image[i + 2] = image[i + 3];
        image[i + 3] = alpha;
    }
    device.SetSRGBWrite(savedSRGB);
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return true;
}

// Checks the request, renders, and fills dst in one of two sizes. Without post-processing dst must
// hold width x height x 4 bytes; with it both sides are halved downsampleCount times, so 64 x 32
// with a count of 2 ends as 16 x 8, or 512 bytes.
bool RenderMetaAndPostProcess(MetaMode mode, int32_t width, int32_t height, const std::vector<GIMetaObject>& objects,
                              uint8_t* dst, int32_t downsampleCount, int32_t dilationPasses, int32_t flags,
                              bool postProcess, const GIImageBlock* mask)
{
    if (dst == nullptr || width <= 0 || height <= 0 || width > 8192 || height > 8192 || downsampleCount < 0 ||
        downsampleCount > 12)
        return false;
    std::vector<uint8_t> image;
    if (!RenderMetaImage(mode, width, height, objects, flags, image))
        return false;
    if (!postProcess)
    {
        std::memcpy(dst, image.data(), image.size());
        return true;
    }
    // The mask is indexed texel for texel, so one of another size is ignored and the dilation runs
    // without it. Its four bytes per texel are compared as one number.
    const bool maskFits = mask != nullptr && mask->data != nullptr && mask->width == width && mask->height == height;
    PostProcessGIImage(image.data(), width, height, dst, downsampleCount, dilationPasses,
                       maskFits ? reinterpret_cast<const int32_t*>(mask->data) : nullptr);
    return true;
}
} // namespace

bool RenderAlbedo(int32_t width, int32_t height, const std::vector<GIMetaObject>& objects, uint8_t* dst,
                  int32_t downsampleCount, int32_t dilationPasses, int32_t flags, bool postProcess,
                  const GIImageBlock* mask)
{
    if (!HasGfxDevice() || GetGfxDevice().GetRenderer() == kNullDeviceRenderer)
    {
        ErrorString(kGIAlbedoNeedsDeviceError);
        return false;
    }
    return RenderMetaAndPostProcess(MetaMode::kAlbedo, width, height, objects, dst, downsampleCount, dilationPasses,
                                    flags, postProcess, mask);
}

bool RenderEmission(int32_t width, int32_t height, const std::vector<GIMetaObject>& objects, uint8_t* dst,
                    int32_t downsampleCount, int32_t dilationPasses, int32_t flags, bool postProcess,
                    const GIImageBlock* mask)
{
    if (!HasGfxDevice())
        return false;
    return RenderMetaAndPostProcess(MetaMode::kEmission, width, height, objects, dst, downsampleCount, dilationPasses,
                                    flags, postProcess, mask);
}

// Searches from the last pass to the first, so the last meta pass wins if there are several. The
// index refers to the active sub-shader; -1 also stands for a missing shader or sub-shader.
int32_t FindMetaPass(Talvo::Material& material)
{
    Shader* shader = material.GetShader();
    Vantrel::SubShader* subShader = shader != nullptr ? shader->GetActiveSubShader() : nullptr;
    if (subShader == nullptr)
        return -1;
    for (int32_t pass = subShader->GetPassCount() - 1; pass >= 0; --pass)
    {
        const Vantrel::Pass* candidate = subShader->GetPass(pass);
        if (candidate != nullptr && candidate->GetLightMode() == Vantrel::kLightModeMeta)
            return pass;
    }
    return -1;
}

// Value 1 marks realtime emission, value 2 (tested below) baked emission, and value 4 overrules
// both: flags of 3 count for both kinds, 5 and 6 for neither.
bool IsRealtimeEmissiveMaterial(uint32_t lightmapFlags)
{
    return (lightmapFlags & 1u) != 0 && (lightmapFlags & 4u) == 0;
}

bool IsBakedEmissiveMaterial(uint32_t lightmapFlags)
{
    return (lightmapFlags & 2u) != 0 && (lightmapFlags & 4u) == 0;
}

bool ShouldDrawEmissionMaterial(int32_t metaFlags, uint32_t lightmapFlags)
{
    return ((metaFlags & kGIMetaRealtimeEmission) != 0 && IsRealtimeEmissiveMaterial(lightmapFlags)) ||
           ((metaFlags & kGIMetaBakedEmission) != 0 && IsBakedEmissiveMaterial(lightmapFlags));
}

// Fills each empty texel (alpha 0) from its 3 x 3 neighbourhood and copies the others unchanged,
// so one pass grows the covered area by one texel. Colour is weighted by alpha, and the new alpha
// is the mean over the covered neighbours: red 200 at alpha 255 and red 100 at alpha 128 give red
// 166 and alpha 191. Source and destination must be separate buffers; in place, texels just filled
// would feed the ones after them.
void DilateGIImage(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, const int32_t* mask)
{
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t centre = static_cast<size_t>(y) * width + x;
            const uint8_t* texel = source + centre * 4;
            uint8_t* out = destination + centre * 4;
            if (texel[3] != 0)
            {
                std::memcpy(out, texel, 4);
                continue;
            }
            float sums[3] = {0.0f, 0.0f, 0.0f};
            float weight = 0.0f;
            float count = 0.0f;
            for (int32_t dy = -1; dy <= 1; ++dy)
            {
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t index = static_cast<size_t>(ny) * width + nx;
                    // Colour does not cross between texels with different mask values, so
                    // adjoining regions cannot bleed into each other.
                    if (mask != nullptr && mask[index] != mask[centre])
                        continue;
                    const uint8_t* neighbour = source + index * 4;
                    const float w = neighbour[3] / 255.0f;
                    for (int c = 0; c < 3; ++c)
                        sums[c] += neighbour[c] / 255.0f * w;
                    weight += w;
                    if (neighbour[3] > 0)
                        count += 1.0f;
                }
            }
            // A covered neighbour adds at least 1/255, so weight is above zero whenever count is.
            if (count > 0.5f)
            {
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(static_cast<int32_t>(sums[c] / weight * 255.0f));
                out[3] = static_cast<uint8_t>(static_cast<int32_t>(weight / count * 255.0f));
            }
            else
            {
                std::memset(out, 0, 4);
            }
        }
    }
}

// Halves the image in place with a 2 x 2 box average and updates the size for the next step. This
// works in place because an output index never lies beyond the first input index of its block, so
// nothing unread is overwritten. An odd last column or row is dropped: 5 x 3 becomes 2 x 1.
void DownsampleGIImage(uint8_t* image, int32_t& width, int32_t& height)
{
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    for (int32_t y = 0; y < outHeight; ++y)
    {
        for (int32_t x = 0; x < outWidth; ++x)
        {
            const uint8_t* a = image + (static_cast<size_t>(2 * y) * width + 2 * x) * 4;
            const uint8_t* b = a + 4;
            const uint8_t* c = a + static_cast<size_t>(width) * 4;
            const uint8_t* d = c + 4;
            uint8_t* out = image + (static_cast<size_t>(y) * outWidth + x) * 4;
            // The average is cut, not rounded, and colour is not weighted by alpha, so empty
            // texels darken it: 255, 255, 0 and 0 give 127.
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
        }
    }
    width = outWidth;
    height = outHeight;
}

void PostProcessGIImage(const uint8_t* image, int32_t width, int32_t height, uint8_t* dst, int32_t downsampleCount,
                        int32_t dilationPasses, const int32_t* mask)
{
    if (image == nullptr || dst == nullptr || width <= 0 || height <= 0)
        return;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    alignas(16) uint8_t stackScratch[kMetaStackScratchBytes];
    // Keeps the start of the allocation for the release, because first and second trade places and
    // first may end up in the middle of it.
    uint8_t* block = nullptr;
    uint8_t* first = stackScratch;
    // Both images share one buffer: 15 x 15 texels need 1800 bytes and stay on the stack, 16 x 16
    // need 2048 and go to the heap.
    if (bytes * 2 > sizeof(stackScratch))
    {
        block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, bytes * 2, 16));
        if (block == nullptr)
            return;
        first = block;
    }
    uint8_t* second = first + bytes;
    std::memset(first, 0, bytes * 2);
    std::memcpy(first, image, bytes);
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
    {
        DilateGIImage(first, second, width, height, mask);
        std::swap(first, second);
    }
    int32_t w = width, h = height;
    // Stops once a side reaches zero: 8 x 8 goes through 4, 2 and 1 to 0 on the fourth step, and
    // then nothing is copied to dst.
    for (int32_t step = 0; step < downsampleCount && w > 0 && h > 0; ++step)
        DownsampleGIImage(first, w, h);
    std::memcpy(dst, first, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (block != nullptr)
        TALVO_FREE(kMemTempAlloc, block);
}
