// The surface inputs of the kit: the emissive environment (flat, three colours, or the
// skybox rendered into six small views), the skybox's change hash, and a system's albedo
// and emission rendered through the meta pass and loaded into the kit's buffers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RenderStateSnapshot.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Containers/SpookyHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
// The view basis of each face (three rows, no translation) and the pass of a six-pass
// skybox that shows it.
struct EnvironmentFace
{
    // The rows are the view's axes in world space, and the camera looks along the negated third
    // row: (-1, 0, 0) in face 0 means a view towards +X.
    float rows[3][3];
    int32_t skyboxPass;
};
// Face order is +X, -X, +Y, -Y, +Z, -Z. The kit's buffer and the three-colour case in
// FillEnvironmentBuffer use the same order, so the entries cannot be moved on their own.
constexpr EnvironmentFace kEnvironmentFaces[6] = {
    {{{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, 2}, {{{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, 3},
    {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 4},   {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, 5},
    {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, 0},  {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, 1},
};

// Null when the sun, its game object or its transform is missing; the caller then keeps its
// default direction.
Transform* SunTransform(const RenderSettings& settings)
{
    Light* sun = settings.GetSun();
    GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    return go != nullptr ? static_cast<Transform*>(go->GetTransform()) : nullptr;
}

// Draws the six faces one after the other into a single temporary target, reading each back and
// converting it into its part of buffer before the next is drawn. buffer must hold size x size x 6
// x 4 floats.
bool FillEnvironmentFromSkybox(int32_t size, float* buffer, Talvo::Material& skybox, const RenderSettings& settings)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasRenderTextures || !HasGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    // A frame is opened only if none is running, and each exit below closes only a frame opened
    // here, so the function can be called inside or outside a frame.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    TempRenderTexturePool* pool = GetTempRenderTexturePoolPtr();
    RenderTexture* target = nullptr;
    bool floats = false;
    // Half floats come first because they keep sky values above 1. The 8-bit target is used when
    // the format is unsupported or no such buffer could be had.
    if (pool != nullptr && caps.supportsRenderTextureFormat[kRTFormatARGBHalf] != 0)
    {
        target = pool->GetTempBuffer(size, size, kDepthFormat16, kRTFormatARGBHalf, 0, 0, 1);
        floats = target != nullptr;
    }
    if (target == nullptr && pool != nullptr)
        target = pool->GetTempBuffer(size, size, kDepthFormat16, kRTFormatARGB32, 0, 0, 1);
    if (target == nullptr)
    {
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    // Saved before the first state change. The early exits above have changed no state that this
    // snapshot would have to put back.
    RenderStateSnapshot saved;
    saved.Save(device);

    RenderTexture::SetActive(target, 0, -1, 0);
    device.SetViewport(RectInt(0, 0, size, size));
    device.SetInvertFrontFace(true);
    Matrix4x4f projection;
    // 90 degrees at aspect 1 covers exactly one cube face, so the six views meet without gap or
    // overlap.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetProjectionMatrix(projection);

    // The light's local -Z turned into world space points towards the light; w = 0 in the shader
    // vector marks it as a direction. Without a sun, world -Z is used.
    Vector3f sunDirection(0.0f, 0.0f, -1.0f);
    if (Transform* sun = SunTransform(settings))
        sunDirection = sun->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(sunDirection.x, sunDirection.y, sunDirection.z, 0.0f));
    // The light colour is black, so a sky shader that scales its sun by this colour adds none to
    // the environment.
    builtins.SetVectorParam(kShaderVecLightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    Shader* shader = skybox.GetShader();
    // Exactly six passes are taken as one pass a face, picked through the table; a shader with
    // another pass count is drawn as a whole mesh for each face.
    const bool sixPasses = shader != nullptr && shader->GetActiveSubShader() != nullptr &&
                           shader->GetActiveSubShader()->GetPassCount() == 6;
    // Bytes of a texel as read back, not as stored in the target: half floats are widened to four
    // 32-bit floats, hence 16.
    const int32_t texelBytes = floats ? 16 : 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * static_cast<size_t>(size) * texelBytes);
    const size_t faceFloats = static_cast<size_t>(size) * static_cast<size_t>(size) * 4;
    for (int32_t f = 0; f < 6; ++f)
    {
        Matrix4x4f view;
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 3; ++column)
                view.Get(row, column) = kEnvironmentFaces[f].rows[row][column];
        device.SetViewMatrix(view);
        device.SetWorldMatrix(Matrix4x4f());
        // The target is shared by all faces, so without this clear the previous face would remain
        // wherever the sky draws nothing.
        device.Clear(7, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (sixPasses)
            DrawSkyboxPass(&skybox, kEnvironmentFaces[f].skyboxPass);
        else
            DrawSkyboxMesh(&skybox);
        std::fill(pixels.begin(), pixels.end(), 0);
        ImageReference image(size, size, size * texelBytes, floats ? kTexFormatARGBFloat : kTexFormatARGB32,
                             pixels.data());
        if (!device.ReadbackImage(image, 0, 0, size, size, 0, 0))
            continue;
        // OpenGL reads rows from the bottom up, as the faces are laid out.
        if (caps.isOpenGLES == 0)
            image.FlipImageY();
        // The ambient intensity is applied here, during conversion; the sky itself is drawn
        // without it.
        ConvertEnvironmentFace(image, settings.m_AmbientIntensity, buffer + f * faceFloats);
    }

    device.SetInvertFrontFace(false);
    // Undoes the setup in reverse: device state, then the target, then the frame if it was opened
    // here. pool cannot be null at this point, since target came from it.
    saved.Restore(device);
    pool->ReleaseTempBuffer(target);
    if (beganFrame)
        device.EndFrame();
    return true;
}

// Clamps before rounding, so a colour pushed above 1 by the intensity saturates at 255 and does
// not wrap: 1.5 gives 255, 0.5 gives 128.
uint8_t ColourByte(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f));
}

// Hash of one property, with an order over both words so that a list of them can be sorted.
struct SkyboxPropertyHash
{
    uint64_t words[2];
    bool operator<(const SkyboxPropertyHash& other) const
    {
        return words[0] != other.words[0] ? words[0] < other.words[0] : words[1] < other.words[1];
    }
};

// Name and value run through the same state, so equal values under different names hash
// differently. The name goes in as text, not as the FastPropertyName itself; a name without text
// adds nothing.
SkyboxPropertyHash HashNamedValue(FastPropertyName name, const void* value, size_t size)
{
    Hash128 running;
    const char* text = FastPropertyName::GetName(name);
    if (text != nullptr)
        SpookyHash::Hash128(text, std::strlen(text), running);
    SpookyHash::Hash128(value, size, running);
    return SkyboxPropertyHash{{running.u64[0], running.u64[1]}};
}
} // namespace

// Turns an image with alpha first into linear RGBA floats with alpha 1. face must hold width x
// height x 4 floats; with another format or a null pointer it stays untouched.
void ConvertEnvironmentFace(const ImageReference& image, float scale, float* face)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    const bool bytes = image.GetFormat() == kTexFormatARGB32;
    const bool floats = image.GetFormat() == kTexFormatARGBFloat;
    if ((!bytes && !floats) || face == nullptr || image.GetImageData() == nullptr)
        return;
    const bool linear = GetActiveColorSpace() == 1;
    for (int32_t y = 0; y < height; ++y)
    {
        // Rows are stepped by the image's own row size, while the output is packed.
        const uint8_t* row = image.GetImageData() + static_cast<size_t>(y) * image.GetRowBytes();
        for (int32_t x = 0; x < width; ++x)
        {
            float* out = face + (static_cast<size_t>(y) * width + x) * 4;
            for (int32_t c = 0; c < 3; ++c)
            {
                if (bytes)
                {
                    // The + 1 skips the leading alpha byte. The scale acts on the gamma value,
                    // before the conversion: byte 51 at scale 2 is 0.4 in gamma, which is more
                    // than twice the linear light of 0.2.
                    out[c] = GammaToLinearSpace(scale * row[x * 4 + 1 + c] / 255.0f);
                }
                else
                {
                    float value;
                    // Copied out because the row is a byte pointer: texels are 16 bytes apart,
                    // with alpha in the first 4.
                    std::memcpy(&value, row + x * 16 + (1 + c) * 4, sizeof(value));
                    // In linear colour space the value is taken to gamma first, so that the scale
                    // acts in gamma space as it does for bytes. At scale 1 the two conversions
                    // cancel out.
                    out[c] = GammaToLinearSpace(scale * (linear ? LinearToGammaSpace(value) : value));
                }
            }
            out[3] = 1.0f;
        }
    }
}

// Fills size x size x 6 RGBA float texels, face after face, from the skybox, three colours or one
// colour. Returns false, with buffer untouched, for a null buffer, a size outside 1..1024 or
// missing render settings.
bool FillEnvironmentBuffer(int32_t size, float* buffer)
{
    const RenderSettings* settings = FindRenderSettings();
    if (buffer == nullptr || size <= 0 || size > 1024 || settings == nullptr)
        return false;
    const size_t perFace = static_cast<size_t>(size) * static_cast<size_t>(size);
    const float intensity = settings->m_AmbientIntensity;
    // If the skybox cannot be rendered the call fails; it does not fall back to a colour. Skybox
    // mode without a material does go on to the cases below.
    if (settings->m_AmbientMode == RenderSettings::kAmbientSkybox && settings->GetSkyboxMaterial() != nullptr)
        return FillEnvironmentFromSkybox(size, buffer, *settings->GetSkyboxMaterial(), *settings);
    if (settings->m_AmbientMode == 1)
    {
        // Indexed by face: the sky colour is at +Y, the ground colour at -Y and the equator colour
        // on the four sides.
        const ColorRGBAf* faces[6] = {&settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor,
                                      &settings->m_AmbientSkyColor,     &settings->m_AmbientGroundColor,
                                      &settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor};
        std::vector<uint8_t> pixels(perFace * 4);
        for (int32_t f = 0; f < 6; ++f)
        {
            const ColorRGBAf colour = *faces[f] * intensity;
            // Alpha first, the layout ConvertEnvironmentFace reads. The intensity is already in
            // these bytes, which is why the scale passed below is 1; passing it again would apply
            // it twice.
            const uint8_t texel[4] = {ColourByte(colour.a), ColourByte(colour.r), ColourByte(colour.g),
                                      ColourByte(colour.b)};
            for (size_t t = 0; t < perFace; ++t)
                std::memcpy(pixels.data() + t * 4, texel, 4);
            const ImageReference image(size, size, size * 4, kTexFormatARGB32, pixels.data());
            ConvertEnvironmentFace(image, 1.0f, buffer + f * perFace * 4);
        }
        return true;
    }
    const ColorRGBAf& sky = settings->m_AmbientSkyColor;
    // The flat colour never passes through bytes, so unlike the three colours above it can exceed
    // 1. Alpha is scaled but not converted to linear.
    const float texel[4] = {GammaToLinearSpace(sky.r * intensity), GammaToLinearSpace(sky.g * intensity),
                            GammaToLinearSpace(sky.b * intensity), sky.a * intensity};
    for (size_t t = 0; t < perFace * 6; ++t)
        std::memcpy(buffer + t * 4, texel, sizeof(texel));
    return true;
}

// Hashes each saved property on its own, sorts the hashes and hashes the sorted list, so the order
// in which the material stores its properties does not matter. The lightmap flags go in last.
Hash128 ComputeMaterialHash(const Talvo::Material& material)
{
    const TalvoPropertySheet& saved = material.GetSavedProperties();
    std::vector<SkyboxPropertyHash> hashes;
    for (const auto& entry : saved.m_TexEnvs)
    {
        // The texture reference first, then what follows it up to 16 bytes.
        const int32_t value[4] = {entry.second.m_Texture.GetInstanceID(), 0, 0, 0};
        int32_t scale[2];
        std::memcpy(scale, &entry.second.m_Scale, sizeof(scale));
        // The texture counts by instance ID, not by content: assigning another texture changes the
        // hash, repainting the same one does not.
        const int32_t block[4] = {value[0], value[1], scale[0], scale[1]};
        hashes.push_back(HashNamedValue(entry.first, block, sizeof(block)));
    }
    for (const auto& entry : saved.m_Floats)
        hashes.push_back(HashNamedValue(entry.first, &entry.second, sizeof(float)));
    for (const auto& entry : saved.m_Colors)
    {
        // Copied into an array so that exactly r, g, b and a are hashed, whatever the layout of
        // the colour type.
        const float colour[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
        hashes.push_back(HashNamedValue(entry.first, colour, sizeof(colour)));
    }
    // Needed for a stable result: hashing the list is order-dependent, so the same properties in
    // another order would otherwise look like a change.
    std::sort(hashes.begin(), hashes.end());
    Hash128 running;
    SpookyHash::Hash128(hashes.data(), hashes.size() * sizeof(SkyboxPropertyHash), running);
    const int32_t flags = static_cast<int32_t>(material.GetLightmapFlags());
    SpookyHash::Hash128(&flags, sizeof(flags), running);
    return running;
}

// Renders the system's renderers into the stored albedo and emission texels, then loads both into
// the kit's buffers. renderEmission decides whether emission is drawn at all; emission adds baked
// emissive materials to the realtime ones. Returns false as soon as a step fails.
bool UpdateSystemAlbedoAndEmission(const Geo::GeoGuid& guid, bool renderEmission, bool emission)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return false;
    RadiosityData* data = manager->GetRadiosityData().FindSystemData(manager->GetSystemDataHash(guid));
    if (data == nullptr)
        return false;
    uint8_t* albedoTexels = data->GetAlbedoTextureData();
    uint8_t* emissionTexels = data->GetEmissionTextureData();
    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* emissive = data->GetEmissionBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    int32_t width = 0, height = 0;
    // Checked before anything is allocated or written, so a system with a missing piece is left as
    // it was.
    if (albedoTexels == nullptr || emissionTexels == nullptr || albedo == nullptr || emissive == nullptr ||
        workspace == nullptr || data->materialData == nullptr || !data->GetAlbedoTextureSize(width, height))
        return false;
    // Size of the finished image, not of the doubled render: the meta pass writes only the
    // downsampled result into block.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    uint8_t* block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    if (block == nullptr)
        return false;

    // The system's renderers with their scale and offset in the system's texture.
    std::vector<GIMetaObject> objects;
    if (LightmapSettings* settings = FindLightmapSettings())
    {
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        const int32_t system = mapping.FindSystemIndex(Hash128(guid.A, guid.B));
        const EnlightenRendererInformation* records = mapping.GetSystemRenderers(system);
        const int32_t count = records != nullptr ? mapping.GetSystemRendererCount(system) : 0;
        for (int32_t i = 0; i < count; ++i)
        {
            const EnlightenRendererInformation& record = records[i];
            GIMetaObject object;
            object.instanceID = record.renderer.GetInstanceID();
            Object* renderer = FindObjectInMap(object.instanceID);
            // The cast yields null both for an object that is not loaded and for one that is not a
            // mesh renderer; the recorded scale and offset are used for both.
            MeshRenderer* meshRenderer = dynamic_cast<MeshRenderer*>(renderer);
            object.lightmapST = meshRenderer != nullptr ? ComputeDynamicLightmapST(meshRenderer, record)
                                                        : record.dynamicLightmapSTInSystem;
            objects.push_back(object);
        }
    }

    // Rendered at twice the size and halved once: a 64 x 32 texture is drawn at 128 x 64 and
    // written as 128 >> 1 by 64 >> 1.
    if (!RenderAlbedo(width * 2, height * 2, objects, block, 1, 1, kGIMetaAlbedo, true, data->ecmImage))
    {
        TALVO_FREE(kMemTempAlloc, block);
        return false;
    }
    // Copied only after a successful render, so a failure keeps the old albedo. It must also
    // happen before the emission render, which reuses block.
    std::memcpy(albedoTexels, block, bytes);
    if (!renderEmission)
    {
        // Clears what an earlier call may have stored; the black image is still loaded below, so
        // the kit's emission is reset too.
        std::memset(emissionTexels, 0, bytes);
    }
    else
    {
        const int32_t flags = emission ? (kGIMetaRealtimeEmission | kGIMetaBakedEmission) : kGIMetaRealtimeEmission;
        if (!RenderEmission(width * 2, height * 2, objects, block, 1, 1, flags, true, data->ecmImage))
        {
            TALVO_FREE(kMemTempAlloc, block);
            return false;
        }
        std::memcpy(emissionTexels, block, bytes);
    }
    TALVO_FREE(kMemTempAlloc, block);

    // Describes the stored texels, not the freed block, with tightly packed rows of width x 4
    // bytes.
    const Enlighten::InputTextureSamplePars albedoTexture{albedoTexels, width, height, width * 4};
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(data->inputWorkspace, workspace, data->materialData,
                                                      albedoTexture, 1, albedo))
        return false;
    const Enlighten::InputTextureSamplePars emissionTexture{emissionTexels, width, height, width * 4};
    // Reached only when the albedo was loaded, so true means that both of the kit's buffers were
    // filled.
    return Enlighten::InitialiseEmissiveBufferFromTexture(data->inputWorkspace, workspace, data->materialData,
                                                          emissionTexture, 1, emissive, 97.0f);
}
