/*
 * Makes the engine's built-in textures in code and serves them by accessor, name or dimension.
 * CreateBuiltinTextures runs per-texel generators, stores the instance ID of each texture it made,
 * fills the per-dimension defaults and finally enters the textures in the device's built-in
 * parameter slots. Lookups go from the stored ID through the object map, so no pointer to a
 * texture is kept. DestroyBuiltinTextures returns this state to its start, after which creation
 * can run again. The HDR decode functions at the end are independent of all this and hold no
 * state.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/LightAttenuation.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
constexpr uint32_t kBuiltinHideFlags = 61;
constexpr float kTwoPi = 6.2831855f;

// Every built-in, in creation order; the instance ID is 0 until it exists.
enum BuiltinTextureIndex
{
    kBuiltinNormalMap,
    kBuiltinWhite,
    kBuiltinBlack,
    kBuiltinRandomRotation,
    kBuiltinRed,
    kBuiltinGrey,
    kBuiltinGrayscaleRamp,
    kBuiltinHalo,
    kBuiltinAttenuation,
    kBuiltinBlackCube,
    kBuiltinDefault2D,
    kBuiltinDefault3D,
    kBuiltinDefaultCube,
    kBuiltinDitherMask2D,
    kBuiltinDitherMask3D,
    kBuiltinNHxRoughness,
    kBuiltinTextureCount,
};

// Indexed by BuiltinTextureIndex, so the order here has to match the enum. The names are also the
// keys of FindBuiltinTextureInstanceID.
const char* const kBuiltinNames[kBuiltinTextureCount] = {
    "TalvoNormalMap",   "TalvoWhite",        "TalvoBlack",         "TalvoRandomRotation",
    "TalvoRed",         "TalvoGrey",         "TalvoGrayscaleRamp", "TalvoHalo",
    "TalvoAttenuation", "TalvoBlackCube",    "TalvoDefault2D",     "TalvoDefault3D",
    "TalvoDefaultCube", "TalvoDitherMask2D", "TalvoDitherMask3D",  "TalvoNHxRoughness",
};

// IDs rather than pointers: if a texture is destroyed elsewhere, looking up its ID finds nothing
// instead of leaving a dangling pointer.
int32_t gBuiltinInstanceIDs[kBuiltinTextureCount] = {};
// Both default tables are indexed by texture dimension. An entry stays empty when its texture
// could not be made, such as the 3D one on a device without 3D textures.
TextureID gDefaultTextureIDs[kTexDimCount];
BuiltinTextureParamValue gDefaultTexEnvs[kTexDimCount];
bool gBuiltinTexturesCreated = false;

// The random-rotation table's generator, seeded from 0.
XorshiftRandom gRotationRandom;

// Shared by static initialisation and DestroyBuiltinTextures. Seeding the generator again makes a
// second creation produce the same rotation table as the first.
void ResetBuiltinTextureState()
{
    for (int32_t& id : gBuiltinInstanceIDs)
        id = 0;
    for (TextureID& id : gDefaultTextureIDs)
        id = TextureID();
    for (BuiltinTextureParamValue& env : gDefaultTexEnvs)
        env = BuiltinTextureParamValue{0, kTexDimNone, kTexDimAny, -1};
    gRotationRandom.SetSeed(0);
}

// The state the static initialiser gives: runs before anything reads it.
struct BuiltinTextureStateInitializer
{
    // Has to stay below the variables it resets. Globals of one source file are initialised in the
    // order they are defined, so a generator defined further down would be constructed after its
    // seed had been set.
    BuiltinTextureStateInitializer() { ResetBuiltinTextureState(); }
} gBuiltinTextureStateInitializer;

template <class T>
T* FindBuiltin(int32_t index)
{
    return ObjectCast<T>(FindObjectInMap(gBuiltinInstanceIDs[index]));
}

Texture* FindBuiltinTexture(int32_t index)
{
    return FindBuiltin<Texture>(index);
}

// Clamping keeps filtering at a table's edge from blending in the opposite edge, which would mix
// the first and last values of a ramp or lookup.
void SetClampAndApply(Texture& texture)
{
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

void WriteRGBA(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

// Generators -----------------------------------------------------------------------------

// A plain colour in every texel.
template <uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void GenerateColor(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    WriteRGBA(texel, R, G, B, A);
}
// The ramp is 256 texels wide, so x runs from 0 to 255 and is the byte value itself. In a wider
// texture the cast would start again at 0 from x = 256.
void GenerateGrayscaleRamp(uint8_t* texel, int32_t x, int32_t, int32_t, int32_t)
{
    const uint8_t v = static_cast<uint8_t>(x);
    WriteRGBA(texel, v, v, v, v);
}

// Stores a 2 x 2 rotation matrix per texel as (cos, -sin, sin, cos), moved from -1..1 to 0..1. An
// angle of 0 gives cos 1 and sin 0, hence the bytes 255, 128, 128, 255. Each texel draws one
// random number, so the table depends on the order in which texels are visited.
void GenerateRandomRotation(uint8_t* texel, int32_t, int32_t, int32_t, int32_t)
{
    const float angle = gRotationRandom.GetFloat() * kTwoPi;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const uint8_t r = BuiltinTextureByte(c * 0.5f + 0.5f);
    WriteRGBA(texel, r, BuiltinTextureByte(0.5f - s * 0.5f), BuiltinTextureByte(s * 0.5f + 0.5f), r);
}

float HaloValue(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t hx = width >> 1;
    const int32_t hy = height >> 1;
    const float fx = (static_cast<float>(x - hx) + 0.5f) / static_cast<float>(hx);
    const float fy = (static_cast<float>(y - hy) + 0.5f) / static_cast<float>(hy);
    const float d = fx * fx + fy * fy;
    return d > 1.0f ? 0.0f : 1.0f - d;
}

// Divides by width, not width - 1: the 1024 texels cover 0 to 1023/1024, and 1 itself is not
// sampled.
float AttenuationValue(int32_t x, int32_t, int32_t width, int32_t)
{
    return LightAttenuation(static_cast<float>(x) / static_cast<float>(width));
}

// The display-encoded specular term of a normalised Blinn-Phong lobe over (N.H, roughness).
float SpecularLookupValue(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The fourth root spends most columns on values near 1, where a narrow lobe changes fastest.
    // With 256 columns, x = 16 already stands for n of about 0.5.
    const float n = std::pow(static_cast<float>(x) / static_cast<float>(width - 1), 0.25f);
    // Subtracting 0.5 keeps r below 1: the last of 64 rows gives 63 / 63.5, about 0.992.
    const float r = static_cast<float>(y) / (static_cast<float>(height) - 0.5f);
    // At r = 0 the argument is 0.998, the largest it gets, so the logarithm stays below 0 and the
    // division that follows never meets a zero.
    const float s = std::log2((1.0f - r) * 0.968f + 0.03f);
    const float q = 10.0f / s;
    const float p = q * q * 0.25f;
    // The exponent p is large for small r, about 3 million in row 0, where the lobe's peak comes
    // to over 1000. The clamp that follows is therefore needed before the value can go into a
    // texel.
    float v = (p + 2.0f) / kTwoPi * std::pow(n, p) / 445.72195f;
    v = std::fmin(std::fmax(v, 0.0f), 1.0f);
    // The sRGB encoding curve: linear near 0, a power of 1/2.4 above. 0 and 1 map to themselves
    // and skip it.
    if (v > 0.0f && v < 1.0f)
        v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    // In the last column n is exactly 1, so the power no longer falls off and small r always
    // clamps to 1. This fades the value towards 0 instead: with 64 rows, row 0 gives 0, row 1
    // about 0.315, row 3 about 0.945, and row 4 is left alone.
    if (x >= width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    return v;
}

// A lookup value into an Alpha8 or R16 texel.
typedef float (*LookupValue)(int32_t x, int32_t y, int32_t width, int32_t height);

// The value function is a template argument, so each table becomes a plain function that fits the
// generator pointer and needs no extra state.
template <LookupValue Value>
void GenerateLookup8(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    *texel = BuiltinTextureByte(Value(x, y, width, height));
}

template <LookupValue Value>
void GenerateLookup16(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Writes two bytes, so the texture must be R16; in an Alpha8 texture it would run into the
    // next texel and past the end at the last one.
    const uint16_t value = BuiltinTextureWord(Value(x, y, width, height));
    // The texel is a byte pointer, and memcpy writes the 16-bit value without relying on its
    // alignment.
    std::memcpy(texel, &value, sizeof(value));
}

// Cubes, the volume and the dither masks ------------------------------------------------

// The direction of a cube texel; the built-in cubes are plain colours and ignore it.
void CubeTexelDirection(int32_t face, int32_t x, int32_t y, int32_t size, float direction[3])
{
    // Maps 0..size to -1..1 at the texel's corner, not its centre. For the 1 x 1 cubes a and b are
    // both -1, which gives (1, 1, 1) on face 0. The direction is not normalised.
    const float a = 2.0f * static_cast<float>(x) / static_cast<float>(size) - 1.0f;
    const float b = 2.0f * static_cast<float>(y) / static_cast<float>(size) - 1.0f;
    const float table[6][3] = {{1, -b, -a}, {-1, -b, a}, {a, 1, b}, {a, -1, -b}, {a, -b, 1}, {-a, -b, -1}};
    for (int i = 0; i < 3; ++i)
        direction[i] = table[face][i];
}

typedef void (*CubeTexelGenerator)(uint8_t* texel, const float direction[3]);

template <uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void CubeColor(uint8_t* texel, const float*)
{
    WriteRGBA(texel, R, G, B, A);
}

// Returns null if the texture cannot be initialised; the half-made cube is destroyed and its ID
// stays unset, so later lookups find nothing.
Cubemap* CreateBuiltinCube(int32_t index, int32_t size, TextureFormat format, CubeTexelGenerator generator,
                           int32_t colorSpace)
{
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    cube->SetHideFlags(kBuiltinHideFlags);
    if (!cube->InitTexture(size, size, format, 0, 6, -1, 0))
    {
        DestroyObject(cube);
        return nullptr;
    }
    cube->SetStoredColorSpaceNoApply(colorSpace);
    cube->SetName(kBuiltinNames[index]);
    SharedTextureData* data = cube->GetSharedTextureData();
    const int32_t bytesPerPixel = GetBytesFromTextureFormat(format);
    for (int32_t face = 0; face < 6; ++face)
    {
        // Each face has image data of its own, so the pointer is fetched again per face and then
        // moves through the rows without gaps.
        uint8_t* texel = data->GetImageData(face);
        for (int32_t y = 0; y < size; ++y)
        {
            for (int32_t x = 0; x < size; ++x, texel += bytesPerPixel)
            {
                float direction[3];
                CubeTexelDirection(face, x, y, size, direction);
                generator(texel, direction);
            }
        }
    }
    cube->UploadTexture(false);
    SetClampAndApply(*cube);
    gBuiltinInstanceIDs[index] = cube->GetInstanceID();
    return cube;
}

// Copies ready-made texels instead of calling a generator, and leaves the upload to the caller, so
// that the dither mask can change its filter settings first.
Texture3D* CreateBuiltinVolume(int32_t index, int32_t width, int32_t height, int32_t depth, const uint8_t* texels,
                               int32_t colorSpace)
{
    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    volume->SetHideFlags(kBuiltinHideFlags);
    // The format follows from the index: one byte per texel for the dither mask, four for any
    // other volume.
    const TextureFormat format = index == kBuiltinDitherMask3D ? kTexFormatAlpha8 : kTexFormatRGBA32;
    if (!volume->Init(width, height, depth, format, false))
    {
        DestroyObject(volume);
        return nullptr;
    }
    volume->SetStoredColorSpaceNoApply(colorSpace);
    volume->SetName(kBuiltinNames[index]);
    // The size comes from the volume, so texels has to hold that many bytes: 256 for the 4 x 4 x
    // 16 mask, 4 for the single grey texel.
    std::memcpy(volume->GetData(), texels, volume->GetDataSize());
    gBuiltinInstanceIDs[index] = volume->GetInstanceID();
    return volume;
}

// 16 stacked 4 x 4 patterns of growing coverage (8-15 the complements of 7-0).
void FillDitherMask(uint8_t bytes[256])
{
    // The step at which each texel of the 4 x 4 pattern lights up. The eight 9s form a
    // checkerboard and, like the 7, are never below i, so they stay dark in the first eight
    // patterns.
    static const int32_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int32_t i = 0; i < 8; ++i)
    {
        for (int32_t j = 0; j < 16; ++j)
        {
            // Pattern i lights the texels whose step is below i, which makes exactly i of them:
            // none for i = 0, seven for i = 7.
            bytes[16 * i + j] = kOrder[j] < i ? 255 : 0;
            // Writes the complement into pattern 15 - i: i = 0 fills pattern 15 completely, and i
            // = 7 gives pattern 8 nine lit texels. Coverage thus grows from 0 to 16 texels and
            // leaves out 8.
            bytes[240 + j - 16 * i] = kOrder[j] >= i ? 255 : 0;
        }
    }
}

// The mask holds only 0 and 255; filtering would blend neighbouring texels into values in between
// and blur one pattern into the next.
void PointFilterWithoutAniso(Texture& texture)
{
    texture.GetSettings().m_FilterMode = 0;
    texture.GetSettings().m_Aniso = 0;
    texture.ApplySettings();
}

// Makes the mask twice from the same 256 bytes: as a 4 x 64 strip, and as a 4 x 4 x 16 volume
// where the device has 3D textures. If the strip cannot be made, the volume is not tried either.
void CreateDitherMasks()
{
    uint8_t bytes[256];
    FillDitherMask(bytes);
    Texture2D* mask = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    mask->SetHideFlags(kBuiltinHideFlags);
    if (!mask->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1, 0))
    {
        DestroyObject(mask);
        return;
    }
    mask->SetName(kBuiltinNames[kBuiltinDitherMask2D]);
    PointFilterWithoutAniso(*mask);
    std::memcpy(mask->GetSharedTextureData()->GetData(), bytes, sizeof(bytes));
    gBuiltinInstanceIDs[kBuiltinDitherMask2D] = mask->GetInstanceID();

    if (GetGraphicsCaps().has3DTextures)
    {
        if (Texture3D* volume = CreateBuiltinVolume(kBuiltinDitherMask3D, 4, 4, 16, bytes, 0))
        {
            PointFilterWithoutAniso(*volume);
            volume->UploadTexture(false);
        }
    }
    mask->UpdateImageData();
}

// The device's built-in texture parameters 0-19 and the textures they name.
void RegisterBuiltinTextureParams()
{
    // Without a device there are no slots to fill, and the textures themselves remain usable
    // through the accessors.
    GfxDevice* device = GetTextureDevice();
    if (device == nullptr)
        return;
    // The position in this table is the device's parameter index, so entries must not be moved.
    // Several slots share one texture.
    static const int32_t kSlotTextures[20] = {
        kBuiltinWhite,        kBuiltinBlack,          kBuiltinRed,           kBuiltinGrey,
        kBuiltinGrey,         kBuiltinGrayscaleRamp,  kBuiltinGrayscaleRamp, kBuiltinNormalMap,
        kBuiltinBlackCube,    kBuiltinBlack,          kBuiltinBlack,         kBuiltinBlack,
        kBuiltinBlack,        kBuiltinBlack,          kBuiltinBlack,         kBuiltinDitherMask3D,
        kBuiltinDitherMask2D, kBuiltinRandomRotation, kBuiltinNHxRoughness,  kBuiltinBlackCube,
    };
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    for (int32_t slot = 0; slot < 20; ++slot)
    {
        Texture* texture = FindBuiltinTexture(kSlotTextures[slot]);
        // A texture that does not exist, like the 3D dither mask on a device without 3D textures,
        // still gets its slot written, with an empty ID and no dimension.
        const TextureID id = texture != nullptr ? texture->GetTextureID() : TextureID();
        const TextureDimension dimension = texture != nullptr ? texture->GetDimension() : kTexDimNone;
        TexEnv::SetTextureInfo(values.GetWritableTextureParam(slot), id, dimension,
                               FastPropertyName(static_cast<int32_t>(kPropertyNameKindBuiltinTexture | slot)));
    }
}
} // namespace

// Creation -----------------------------------------------------------------------------------

uint8_t BuiltinTextureByte(float value)
{
    // The range checks come before the cast because converting an out-of-range float to an integer
    // is undefined.
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 255;
    // Adding 0.5 rounds to nearest: 0.5 becomes 128 and 1.0 becomes 255.
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

uint16_t BuiltinTextureWord(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 1.0f)
        return 65535;
    // Rounds like the byte version: 0.5 becomes 32768 and 1.0 becomes 65535.
    return static_cast<uint16_t>(value * 65535.0f + 0.5f);
}

// Creates the texture, calls the generator once per texel, row by row, and uploads the result. It
// does not record the texture among the built-ins; CreateBuiltinTextures does that with the
// returned pointer. Returns null if the size or format is refused.
Texture2D* CreateBuiltinTexture2D(const char* name, int32_t width, int32_t height, TextureFormat format,
                                  BuiltinTextureGenerator generator, int32_t colorSpace, uint32_t creationFlags)
{
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    texture->SetHideFlags(kBuiltinHideFlags);
    if (!texture->InitTexture(width, height, format, creationFlags, 1, -1, 0))
    {
        DestroyObject(texture);
        return nullptr;
    }
    texture->SetStoredColorSpaceNoApply(colorSpace);
    texture->SetName(name);
    texture->GetSettings().m_Aniso = 0;
    // The generator has to write exactly this many bytes per texel, since the pointer advances by
    // it.
    const int32_t bytesPerPixel = GetBytesFromTextureFormat(format);
    uint8_t* texel = texture->GetSharedTextureData()->GetData();
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x, texel += bytesPerPixel)
            generator(texel, x, y, width, height);
    }
    // The generator fills only the top level, so a texture with mipmaps takes the path through
    // UpdateImageData.
    if ((creationFlags & kTextureCreateMipMaps) != 0)
        texture->UpdateImageData();
    else
        texture->UploadTexture(false);
    return texture;
}

bool AreBuiltinTexturesCreated()
{
    return gBuiltinTexturesCreated;
}

// Runs once until DestroyBuiltinTextures; further calls return at once. A texture that cannot be
// made is skipped and the others are still created. The device slots are filled last because they
// look the textures up by the IDs stored on the way.
void CreateBuiltinTextures()
{
    if (gBuiltinTexturesCreated)
        return;
    gBuiltinTexturesCreated = true;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool hasR16 = caps.supportsTextureFormat[kTexFormatR16] != 0;

    // Stores the ID only on success, so a failed texture keeps ID 0.
    auto make2D = [](int32_t index, int32_t width, int32_t height, TextureFormat format,
                     BuiltinTextureGenerator generator, int32_t colorSpace, uint32_t flags) -> Texture2D*
    {
        Texture2D* texture =
            CreateBuiltinTexture2D(kBuiltinNames[index], width, height, format, generator, colorSpace, flags);
        if (texture != nullptr)
            gBuiltinInstanceIDs[index] = texture->GetInstanceID();
        return texture;
    };
    // Accepts null, so the result of make2D can be passed straight in.
    auto clamp = [](Texture* texture)
    {
        if (texture != nullptr)
            SetClampAndApply(*texture);
    };

    make2D(kBuiltinNormalMap, 4, 4, kTexFormatRGBA32, &GenerateColor<127, 127, 255, 127>, 0, 0);
    make2D(kBuiltinWhite, 4, 4, kTexFormatRGBA32, &GenerateColor<255, 255, 255, 255>, 1, 0);
    make2D(kBuiltinBlack, 4, 4, kTexFormatRGBA32, &GenerateColor<0, 0, 0, 0>, 1, 0);
    make2D(kBuiltinRandomRotation, 16, 16, kTexFormatRGBA32, &GenerateRandomRotation, 0, 0);
    make2D(kBuiltinRed, 4, 4, kTexFormatRGBA32, &GenerateColor<255, 0, 0, 0>, 1, kTextureCreateMipMaps);
    make2D(kBuiltinGrey, 4, 4, kTexFormatRGBA32, &GenerateColor<127, 127, 127, 127>, 1, 0);
    clamp(make2D(kBuiltinGrayscaleRamp, 256, 2, kTexFormatRGBA32, &GenerateGrayscaleRamp, 0, 0));
    clamp(make2D(kBuiltinHalo, 64, 64, kTexFormatAlpha8, &GenerateLookup8<&HaloValue>, 0, 0));
    // Format and generator are chosen by the same flag and must change together: the 16-bit
    // generator writes two bytes per texel, the 8-bit one a single byte.
    clamp(make2D(kBuiltinAttenuation, 1024, 1, hasR16 ? kTexFormatR16 : kTexFormatAlpha8,
                 hasR16 ? &GenerateLookup16<&AttenuationValue> : &GenerateLookup8<&AttenuationValue>, 0, 0));
    CreateBuiltinCube(kBuiltinBlackCube, 1, kTexFormatRGBA32, &CubeColor<0, 0, 0, 0>, 1);

    if (Texture2D* default2D =
            make2D(kBuiltinDefault2D, 16, 16, kTexFormatRGBA32, &GenerateColor<128, 128, 128, 128>, 1, 0))
        gDefaultTextureIDs[kTexDim2D] = default2D->GetTextureID();
    if (caps.has3DTextures)
    {
        const uint8_t grey[4] = {128, 128, 128, 128};
        if (Texture3D* default3D = CreateBuiltinVolume(kBuiltinDefault3D, 1, 1, 1, grey, 1))
        {
            default3D->UploadTexture(false);
            gDefaultTextureIDs[kTexDim3D] = default3D->GetTextureID();
        }
    }
    if (Cubemap* defaultCube =
            CreateBuiltinCube(kBuiltinDefaultCube, 1, kTexFormatRGBA32, &CubeColor<128, 128, 128, 128>, 1))
        gDefaultTextureIDs[kTexDimCube] = defaultCube->GetTextureID();

    // Kept across destruction and a new creation, so the name is initialised only once.
    static FastPropertyName s_DefaultTexEnvsName;
    if (!s_DefaultTexEnvsName.IsValid())
        FastPropertyName::Init(s_DefaultTexEnvsName, "default TexEnvs");
    // Reads the IDs stored just above, so it has to follow the creation of the three default
    // textures.
    for (int32_t dimension = 0; dimension < kTexDimCount; ++dimension)
    {
        TexEnv::SetTextureInfo(gDefaultTexEnvs[dimension], gDefaultTextureIDs[dimension],
                               static_cast<TextureDimension>(dimension), s_DefaultTexEnvsName);
    }

    CreateDitherMasks();
    clamp(make2D(kBuiltinNHxRoughness, 256, 64, hasR16 ? kTexFormatR16 : kTexFormatAlpha8,
                 hasR16 ? &GenerateLookup16<&SpecularLookupValue> : &GenerateLookup8<&SpecularLookupValue>, 0, 0));
    // Parameters that accept any dimension share the 2D grey.
    gDefaultTextureIDs[kTexDimAny] = gDefaultTextureIDs[kTexDim2D];
    RegisterBuiltinTextureParams();
}

// Looks each texture up first, so one that was never made or has already gone is passed over.
// Clearing the flag lets CreateBuiltinTextures build the whole set again.
void DestroyBuiltinTextures()
{
    for (int32_t index = 0; index < kBuiltinTextureCount; ++index)
    {
        if (Object* texture = FindObjectInMap(gBuiltinInstanceIDs[index]))
            DestroyObject(texture);
    }
    // Has to follow the loop, which still needs the IDs.
    ResetBuiltinTextureState();
    gBuiltinTexturesCreated = false;
}

// Accessors ----------------------------------------------------------------------------------

Texture2D* GetWhiteTexture()
{
    return FindBuiltin<Texture2D>(kBuiltinWhite);
}

Texture2D* GetBlackTexture()
{
    return FindBuiltin<Texture2D>(kBuiltinBlack);
}

Texture2D* GetAttenuationTexture()
{
    return FindBuiltin<Texture2D>(kBuiltinAttenuation);
}

Texture2D* GetHaloTexture()
{
    return FindBuiltin<Texture2D>(kBuiltinHalo);
}

Cubemap* GetBlackCubeTexture()
{
    return FindBuiltin<Cubemap>(kBuiltinBlackCube);
}

// Answers an empty ID instead of failing when the texture does not exist.
TextureID GetBlackTextureID()
{
    Texture2D* texture = GetBlackTexture();
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

TextureID GetBlackCubeTextureID()
{
    Cubemap* texture = GetBlackCubeTexture();
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

// Compares the exact name, including case. The answer is 0 for a null or unknown name and also for
// a known texture whose object no longer exists, so a non-zero result always refers to a live
// object.
int32_t FindBuiltinTextureInstanceID(const char* name)
{
    for (int32_t index = 0; index < kBuiltinTextureCount; ++index)
    {
        if (name != nullptr && std::strcmp(name, kBuiltinNames[index]) == 0)
            return FindObjectInMap(gBuiltinInstanceIDs[index]) != nullptr ? gBuiltinInstanceIDs[index] : 0;
    }
    return 0;
}

Texture2D* FindBuiltinTexture2D(const char* name)
{
    // The cast is needed because the name list also contains cubes and volumes.
    return ObjectCast<Texture2D>(FindObjectInMap(FindBuiltinTextureInstanceID(name)));
}

// A dimension out of range gets an empty ID, the same answer as a dimension without a default
// texture.
TextureID GetDefaultTextureIDForDimension(int32_t dimension)
{
    return dimension >= 0 && dimension < kTexDimCount ? gDefaultTextureIDs[dimension] : TextureID();
}

// Points into the static table, so the pointer stays valid while its contents change with creation
// and destruction. Null for a dimension out of range.
const BuiltinTextureParamValue* GetDefaultTexEnvForDimension(int32_t dimension)
{
    return dimension >= 0 && dimension < kTexDimCount ? &gDefaultTexEnvs[dimension] : nullptr;
}

// HDR decode values ---------------------------------------------------------------------------

namespace
{
// The sRGB decoding curve up to 1, and a plain power of 2.2 above it, where intensities may go.
// 2.0 therefore gives about 4.5948, the constant used for modes 1 and 7 below.
float GammaToLinearForDecode(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}
} // namespace

// The linear variants are the gamma factors raised to 2.2: 2 becomes 4.594794 and 5 becomes
// 34.493244. Mode 4 answers the same for both, and a mode without a case gets the neutral factor
// 1.
Vector4f GetTextureHDRDecodeValues(int32_t usageMode, bool linearDecode)
{
    switch (usageMode)
    {
    case 1:
    case 7:
        return linearDecode ? Vector4f(4.594794f, 0.01f, 0.0f, 0.0f) : Vector4f(2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        return linearDecode ? Vector4f(34.493244f, 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

// With an intensity of 1 this agrees with GetTextureHDRDecodeValues for every mode. Mode 4 and
// modes without a case ignore the intensity.
Vector4f GetTextureHDRDecodeValuesScaled(int32_t usageMode, bool linearDecode, float intensity)
{
    switch (usageMode)
    {
    case 0:
        return Vector4f(linearDecode ? GammaToLinearForDecode(intensity) : intensity, 0.01f, 0.0f, 0.0f);
    case 1:
    case 7:
        // Converts the product, not the intensity alone: an intensity of 0.5 gives 2 * 0.5 = 1,
        // which stays 1 in linear.
        return Vector4f(linearDecode ? GammaToLinearForDecode(2.0f * intensity) : 2.0f * intensity, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        // Here only the intensity is converted, as the constant is already linear: 0.5 becomes
        // about 0.214, and the factor about 7.38.
        return linearDecode ? Vector4f(GammaToLinearForDecode(intensity) * 34.493244f, 2.2f, 0.0f, 0.0f)
                            : Vector4f(5.0f * intensity, 1.0f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}
