// The built-in textures: names, order, formats, texels, defaults per dimension and the
// device's built-in texture parameters; the texture-slot assignment and the decode values.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/LightAttenuation.h"
#include "Runtime/Graphics/TexEnv.h"

using namespace texture_test;

namespace
{
// The pointer starts at level 0, and smaller mip levels follow directly in the same block, so an
// offset past the base level reads level 1. It belongs to the texture and must be fetched again
// once the built-ins have been destroyed and remade.
const uint8_t* TexelsOf(const Texture2D* texture)
{
    return texture->GetSharedTextureData()->GetData();
}

// The index counts 16-bit texels, not bytes: index 512 reads bytes 1024 and 1025. Copying with
// memcpy avoids reading byte storage through a uint16_t pointer, which would raise alignment and
// aliasing questions.
uint16_t WordAt(const Texture2D* texture, size_t index)
{
    uint16_t value = 0;
    std::memcpy(&value, TexelsOf(texture) + index * 2, 2);
    return value;
}

class BuiltinTexturesTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Set after the base set-up so that nothing there can overwrite it, and before a test
        // creates the built-ins: the attenuation and N.H tables choose R16 or Alpha8 from this
        // flag when they are made.
        GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = 1;
    }
};
} // namespace

TEST_F(BuiltinTexturesTest, EveryBuiltinExistsOnceWithItsNameFormatAndFlags)
{
    CreateBuiltinTextures();
    // The second call must add nothing. A second set would push the count of loaded textures at
    // the end of the name checks above 16.
    CreateBuiltinTextures();
    // The order matters: the loop below compares the instance IDs of neighbours in this list, so a
    // new built-in has to be inserted at its place in the creation order.
    const char* const names[] = {
        "TalvoNormalMap",   "TalvoWhite",        "TalvoBlack",         "TalvoRandomRotation",
        "TalvoRed",         "TalvoGrey",         "TalvoGrayscaleRamp", "TalvoHalo",
        "TalvoAttenuation", "TalvoBlackCube",    "TalvoDefault2D",     "TalvoDefault3D",
        "TalvoDefaultCube", "TalvoDitherMask2D", "TalvoDitherMask3D",  "TalvoNHxRoughness",
    };
    // Starting from 0 makes the first comparison demand a negative ID, and each later one an ID
    // below its predecessor.
    int32_t previous = 0;
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const int32_t id = FindBuiltinTextureInstanceID(name);
        // 0 is the answer for an unknown name. The test has to stop here, because the object
        // looked up from the ID is dereferenced below.
        ASSERT_NE(id, 0);
        EXPECT_LT(id, previous) << "made in this order (runtime IDs count down)";
        previous = id;
        Object* object = FindObjectInMap(id);
        EXPECT_STREQ(object->GetName(), name);
        EXPECT_EQ(object->GetHideFlags(), 61u);
    }
    EXPECT_NE(ObjectCast<Texture3D>(FindObjectInMap(FindBuiltinTextureInstanceID("TalvoDitherMask3D"))), nullptr);
    EXPECT_NE(ObjectCast<Cubemap>(FindObjectInMap(FindBuiltinTextureInstanceID("TalvoBlackCube"))), nullptr);
    // Counts textures of whatever class, cubemaps and volumes included, so an extra texture made
    // under a name missing from the list is noticed too.
    dynamic_array<Object*> textures(kMemTempAlloc);
    FindLoadedObjectsOfClass(Texture::kClassID, textures, false);
    EXPECT_EQ(textures.size(), std::size(names));

    struct Expectation
    {
        const char* name;
        int32_t width;
        int32_t height;
        TextureFormat format;
        int32_t colorSpace;
        int32_t wrap;
        int32_t mips;
    };
    // TalvoRed is the one entry here with a mip chain: 4x4 halves to 2x2 and then 1x1, which gives
    // 3 levels.
    const Expectation expectations[] = {
        {"TalvoWhite", 4, 4, kTexFormatRGBA32, 1, 0, 1},
        {"TalvoRandomRotation", 16, 16, kTexFormatRGBA32, 0, 0, 1},
        {"TalvoRed", 4, 4, kTexFormatRGBA32, 1, 0, 3},
        {"TalvoGrayscaleRamp", 256, 2, kTexFormatRGBA32, 0, 1, 1},
        {"TalvoHalo", 64, 64, kTexFormatAlpha8, 0, 1, 1},
        {"TalvoAttenuation", 1024, 1, kTexFormatR16, 0, 1, 1},
        {"TalvoDitherMask2D", 4, 64, kTexFormatAlpha8, 0, 0, 1},
        {"TalvoNHxRoughness", 256, 64, kTexFormatR16, 0, 1, 1},
    };
    for (const Expectation& e : expectations)
    {
        SCOPED_TRACE(e.name);
        Texture2D* texture = FindBuiltinTexture2D(e.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), e.width);
        EXPECT_EQ(texture->GetDataHeight(), e.height);
        EXPECT_EQ(texture->GetTextureFormat(), e.format);
        EXPECT_EQ(texture->GetStoredColorSpace(), e.colorSpace);
        EXPECT_EQ(texture->GetWrapMode(), e.wrap);
        EXPECT_EQ(texture->GetMipmapCount(), e.mips);
        EXPECT_TRUE(texture->IsUploaded());
    }
    EXPECT_EQ(FindBuiltinTexture2D("TalvoDitherMask2D")->GetFilterMode(), 0);
    EXPECT_EQ(FindBuiltinTexture2D("TalvoWhite")->GetAnisoLevel(), 0);
    // The accessor functions must hand out the very objects that the lookup by name finds, not
    // copies with equal texels.
    EXPECT_EQ(GetWhiteTexture(), FindBuiltinTexture2D("TalvoWhite"));
    EXPECT_EQ(GetBlackTextureID(), GetBlackTexture()->GetTextureID());
    EXPECT_EQ(GetBlackCubeTextureID(), GetBlackCubeTexture()->GetTextureID());
    EXPECT_EQ(GetHaloTexture(), FindBuiltinTexture2D("TalvoHalo"));
    EXPECT_EQ(GetAttenuationTexture(), FindBuiltinTexture2D("TalvoAttenuation"));
}

TEST_F(BuiltinTexturesTest, TexelsFollowTheirRules)
{
    CreateBuiltinTextures();
    const uint8_t* normal = TexelsOf(FindBuiltinTexture2D("TalvoNormalMap"));
    EXPECT_EQ(std::vector<uint8_t>(normal, normal + 4), (std::vector<uint8_t>{127, 127, 255, 127}));
    // Level 0 takes 4 * 4 texels of 4 bytes, 64 bytes in all, so byte 64 is the red channel of the
    // first texel of level 1.
    EXPECT_EQ(TexelsOf(FindBuiltinTexture2D("TalvoRed"))[64 + 0], 255) << "level 1 rebuilt red";
    // Byte 200 * 4 + 1 is the green channel of column 200 in the first row; the ramp stores the
    // column number as its brightness.
    EXPECT_EQ(TexelsOf(FindBuiltinTexture2D("TalvoGrayscaleRamp"))[200 * 4 + 1], 200);
    EXPECT_EQ(TexelsOf(FindBuiltinTexture2D("TalvoDefault2D"))[17], 128);

    // The rotation table comes from the seeded xorshift, one step per texel.
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1812433253u * z + 1u;
    const uint8_t* rotation = TexelsOf(FindBuiltinTexture2D("TalvoRandomRotation"));
    for (int texel = 0; texel < 3; ++texel)
    {
        // The state words grow from 0, each being the previous one times 1812433253 plus 1: 0, 1,
        // 1812433254 and then w. Wrapping at 32 bits is part of the sequence. One step is consumed
        // per texel, so texels have to be compared in storage order from the first.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The low 23 bits divided by 2^23 give a fraction from 0 up to but not including 1, which
        // is then scaled to a full turn in radians. A float holds 23-bit integers exactly, so the
        // conversion loses nothing.
        const float angle = static_cast<float>(w & 0x7FFFFFu) * (1.0f / 8388608.0f) * 6.2831855f;
        // The four channels hold a 2x2 rotation matrix as cos, -sin, sin, cos, each moved from the
        // range -1..1 to 0..1. That is why alpha must equal red.
        EXPECT_EQ(rotation[texel * 4 + 0], BuiltinTextureByte(std::cos(angle) * 0.5f + 0.5f));
        EXPECT_EQ(rotation[texel * 4 + 1], BuiltinTextureByte(0.5f - std::sin(angle) * 0.5f));
        EXPECT_EQ(rotation[texel * 4 + 2], BuiltinTextureByte(std::sin(angle) * 0.5f + 0.5f));
        EXPECT_EQ(rotation[texel * 4 + 3], rotation[texel * 4 + 0]);
    }
    // Copied out rather than kept as a pointer, since the texture behind it is destroyed on the
    // next line.
    const std::vector<uint8_t> firstRun(rotation, rotation + 16 * 16 * 4);
    DestroyBuiltinTextures();
    CreateBuiltinTextures();
    rotation = TexelsOf(FindBuiltinTexture2D("TalvoRandomRotation"));
    EXPECT_EQ(std::vector<uint8_t>(rotation, rotation + 16 * 16 * 4), firstRun) << "the same on every run";

    const uint8_t* halo = TexelsOf(GetHaloTexture());
    // The halo is 64x64 with one byte per texel, so the index is row * 64 + column and this is the
    // centre. Texel 0 is a corner, about 1.41 radii away and thus outside the disc.
    EXPECT_EQ(halo[32 * 64 + 32], 255);
    EXPECT_EQ(halo[0], 0);
    // Column 63 is 31 texels from the centre, 31/32 of the radius. The remaining 1/32 of 255 is
    // 7.97, which rounds to 8.
    EXPECT_EQ(halo[32 * 64 + 63], 8) << "d = 0.969 at the middle of the right edge";

    const Texture2D* attenuation = GetAttenuationTexture();
    EXPECT_EQ(WordAt(attenuation, 0), 65535);
    // Texel 512 of 1024 samples the curve at 0.5, where 1 / (1 + 25 * 0.5) is 1 / 13.5. Adding 0.5
    // before the cast rounds the result to 4854.
    EXPECT_EQ(WordAt(attenuation, 512), static_cast<uint16_t>(1.0f / 13.5f * 65535.0f + 0.5f));
    EXPECT_EQ(WordAt(attenuation, 1023), BuiltinTextureWord(LightAttenuation(1023.0f / 1024.0f)));
    // Texel 655 samples at 0.6396, just before the fade to zero begins at 0.64, while texel 1000
    // lies deep inside the fade.
    EXPECT_LT(WordAt(attenuation, 1000), WordAt(attenuation, 655));

    const Texture2D* specular = FindBuiltinTexture2D("TalvoNHxRoughness");
    EXPECT_EQ(WordAt(specular, 0), 0) << "N.H of 0";
    EXPECT_EQ(WordAt(specular, 255), 0) << "the last column fades to 0 at roughness 0";
    // In the last column the value climbs with roughness until 0.05. Row 3 has roughness 3 / 63.5
    // = 0.047 and reaches 0.945 of full scale; row 4 has 0.063, already past the limit, so it is
    // clamped to 65535.
    EXPECT_EQ(WordAt(specular, 3 * 256 + 255), BuiltinTextureWord((3.0f / 63.5f) / 0.05f));
    EXPECT_EQ(WordAt(specular, 4 * 256 + 255), 65535);

    // The 4x64 mask is a stack of sixteen 4x4 patterns, so pattern p occupies bytes 16 * p to 16 *
    // p + 15 and pattern 15 starts at 240.
    const uint8_t* mask = TexelsOf(FindBuiltinTexture2D("TalvoDitherMask2D"));
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ(mask[j], 0) << "pattern 0 is empty";
        EXPECT_EQ(mask[240 + j], 255) << "pattern 15 is full";
    }
    EXPECT_EQ(std::vector<uint8_t>(mask + 16, mask + 32),
              (std::vector<uint8_t>{255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Patterns i and 15 - i are complements: where one holds 255 the other holds 0. Pattern 1
    // lights just its first texel, so pattern 14 must light the other fifteen.
    for (int i = 0; i < 16; ++i)
    {
        for (int j = 0; j < 16; ++j)
            ASSERT_EQ(mask[16 * i + j] + mask[16 * (15 - i) + j], 255) << i << "," << j;
    }
    const Texture3D* volume = ObjectCast<Texture3D>(FindObjectInMap(FindBuiltinTextureInstanceID("TalvoDitherMask3D")));
    ASSERT_NE(volume, nullptr);
    // 256 bytes are the sixteen patterns of 16 texels, so the volume has to keep the same bytes in
    // the same order as the 2D mask.
    EXPECT_EQ(0, std::memcmp(volume->GetData(), mask, 256));
}

TEST_F(BuiltinTexturesTest, DefaultsAndDeviceParametersNameTheBuiltins)
{
    CreateBuiltinTextures();
    const TextureID default2D = FindBuiltinTexture2D("TalvoDefault2D")->GetTextureID();
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim2D), default2D);
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimAny), default2D);
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimNone), TextureID());
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim1D), TextureID());
    // A value outside the known dimensions must give the empty ID, just like a dimension that has
    // no default.
    EXPECT_EQ(GetDefaultTextureIDForDimension(9), TextureID());
    const Texture* default3D = ObjectCast<Texture>(FindObjectInMap(FindBuiltinTextureInstanceID("TalvoDefault3D")));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim3D), default3D->GetTextureID());
    const Texture* defaultCube = ObjectCast<Texture>(FindObjectInMap(FindBuiltinTextureInstanceID("TalvoDefaultCube")));
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDimCube), defaultCube->GetTextureID());

    const BuiltinTextureParamValue* env2D = GetDefaultTexEnvForDimension(kTexDim2D);
    EXPECT_EQ(env2D->textureID, default2D.m_ID);
    EXPECT_EQ(env2D->textureDimension, kTexDim2D);
    EXPECT_EQ(env2D->requiredDimension, kTexDimAny);
    // The environment of "any" is set before its default texture is.
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDimAny)->textureID, 0);
    // The dimension is filled in although the texture ID is still 0, so this environment differs
    // from the default texture ID for "any", which names the 2D default.
    EXPECT_EQ(GetDefaultTexEnvForDimension(kTexDimAny)->textureDimension, kTexDimAny);
    EXPECT_EQ(GetDefaultTexEnvForDimension(6), nullptr);

    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // The expected ID is looked up by name because texture IDs are handed out at run time. A
    // failed ASSERT inside the lambda leaves the lambda alone, so the remaining slots are still
    // checked.
    auto expectSlot = [&](int32_t slot, const char* name, TextureDimension dimension)
    {
        const int32_t instanceID = FindBuiltinTextureInstanceID(name);
        const Texture* texture = ObjectCast<Texture>(FindObjectInMap(instanceID));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(values.GetTextureParam(slot).textureID, texture->GetTextureID().m_ID) << slot;
        EXPECT_EQ(values.GetTextureParam(slot).textureDimension, dimension) << slot;
    };
    expectSlot(0, "TalvoWhite", kTexDim2D);
    expectSlot(2, "TalvoRed", kTexDim2D);
    expectSlot(4, "TalvoGrey", kTexDim2D);
    expectSlot(6, "TalvoGrayscaleRamp", kTexDim2D);
    expectSlot(7, "TalvoNormalMap", kTexDim2D);
    expectSlot(8, "TalvoBlackCube", kTexDimCube);
    expectSlot(14, "TalvoBlack", kTexDim2D);
    expectSlot(15, "TalvoDitherMask3D", kTexDim3D);
    expectSlot(16, "TalvoDitherMask2D", kTexDim2D);
    expectSlot(17, "TalvoRandomRotation", kTexDim2D);
    expectSlot(18, "TalvoNHxRoughness", kTexDim2D);
    expectSlot(19, "TalvoBlackCube", kTexDimCube);
    // Slot 20 comes after the last one checked above and must stay unassigned.
    EXPECT_EQ(values.GetTextureParam(20).textureID, 0);
}

TEST_F(BuiltinTexturesTest, WithoutVolumesAndSixteenBitTexturesTheDefaultsFallBack)
{
    // Both flags have to be cleared before creation, which reads them; the fixture has switched
    // R16 on by this point.
    GetGraphicsCaps().has3DTextures = 0;
    GetGraphicsCaps().supportsTextureFormat[kTexFormatR16] = 0;
    CreateBuiltinTextures();
    EXPECT_EQ(GetDefaultTextureIDForDimension(kTexDim3D), TextureID());
    // Without volume support the 3D textures are left out rather than replaced: their names find
    // nothing and slot 15 keeps ID 0 and no dimension.
    EXPECT_EQ(FindBuiltinTextureInstanceID("TalvoDitherMask3D"), 0);
    EXPECT_EQ(FindBuiltinTextureInstanceID("TalvoDefault3D"), 0);
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(15).textureID, 0);
    EXPECT_EQ(device.GetBuiltinParamValues().GetTextureParam(15).textureDimension, kTexDimNone);
    EXPECT_EQ(GetAttenuationTexture()->GetTextureFormat(), kTexFormatAlpha8);
    // The table keeps its shape with one byte per texel, so full brightness is 255 here instead of
    // 65535.
    EXPECT_EQ(TexelsOf(GetAttenuationTexture())[0], 255);
    EXPECT_EQ(FindBuiltinTexture2D("TalvoNHxRoughness")->GetTextureFormat(), kTexFormatAlpha8);
    // The device logs each upload as a line starting with the call's name, so a count of 0 shows
    // that no volume reached it.
    EXPECT_EQ(device.CountCalls("UploadTexture3D"), 0u);
}

TEST_F(BuiltinTexturesTest, OtherModulesMakeBuiltinsTheSameWay)
{
    Texture2D* texture = CreateBuiltinTexture2D(
        "Checker", 2, 2, kTexFormatAlpha8,
        [](uint8_t* texel, int32_t x, int32_t y, int32_t, int32_t)
        { *texel = static_cast<uint8_t>((x + y) % 2 * 255); },
        1, kTextureCreateMipMaps);
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Checker");
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(std::vector<uint8_t>(TexelsOf(texture), TexelsOf(texture) + 4), (std::vector<uint8_t>{0, 255, 255, 0}));
    // The 2x2 base level takes bytes 0 to 3, so byte 4 is the 1x1 level. The average of 0, 255,
    // 255 and 0 is 127.5, and the tolerance accepts rounding either way.
    EXPECT_NEAR(TexelsOf(texture)[4], 127.5, 0.5) << "mips rebuilt before the upload";
    EXPECT_TRUE(texture->IsUploaded());
    LogCapture log;
    // A width of 20000 is refused with a null result, so callers have to check what they get back.
    EXPECT_EQ(CreateBuiltinTexture2D("Bad", 20000, 2, kTexFormatAlpha8, nullptr, 0, 0), nullptr);
}

TEST_F(TextureTest, TextureSlotsReportDimensionMismatches)
{
    FastPropertyName name;
    FastPropertyName::Init(name, "_MainTex");
    TexEnv slot;
    slot.requiredDimension = kTexDim2D;
    LogCapture log;
    // Clearing a slot with ID 0 and no dimension is not a mismatch, even though the slot requires
    // a 2D texture. This call and the matching one after it must log nothing.
    TexEnv::SetTextureInfo(slot, TextureID(0), kTexDimNone, name);
    slot.SetTextureInfo(TextureID(12), kTexDim2D, name);
    slot.SetTextureInfo(TextureID(13), kTexDimCube, name);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{
                  "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"});
    // The mismatch is reported but does not stop the assignment: the cubemap's ID and dimension
    // are stored all the same.
    EXPECT_EQ(slot.textureID, 13);
    EXPECT_EQ(slot.textureDimension, kTexDimCube);
    EXPECT_EQ(slot.scaleOffsetOffset, -1);
}

TEST(LightAttenuationCurve, FallsToZeroAtTheRange)
{
    EXPECT_EQ(LightAttenuation(0.0f), 1.0f);
    // At 0.64 the plain curve still applies: 1 / (1 + 25 * 0.64) = 1 / 17.
    EXPECT_NEAR(LightAttenuation(0.64f), 1.0f / 17.0f, 1e-6f);
    // 0.82 is midway between 0.64 and 1, so the linear fade halves the plain curve. Without the
    // fade the curve would still be 1 / 26 at the range instead of 0.
    EXPECT_NEAR(LightAttenuation(0.82f), 1.0f / (1.0f + 25.0f * 0.82f) * 0.5f, 1e-4f);
    EXPECT_EQ(LightAttenuation(1.0f), 0.0f);
    EXPECT_EQ(LightAttenuation(2.0f), 0.0f);
}

TEST(TextureHDRDecodeValues, ByUsageModeAndColourSpace)
{
    struct Case
    {
        int32_t mode;
        bool linear;
        Vector4f expected;
    };
    // The linear multipliers are gamma ones raised to 2.2: 4.594794 is 2^2.2 and 34.493244 is
    // 5^2.2. Mode 9 is not a known mode and gets the same neutral values as mode 0.
    const Case cases[] = {
        {1, false, Vector4f(2.0f, 0.01f, 0, 0)},    {7, true, Vector4f(4.594794f, 0.01f, 0, 0)},
        {2, false, Vector4f(5.0f, 1.0f, 0, 0)},     {5, true, Vector4f(34.493244f, 2.2f, 0, 0)},
        {4, true, Vector4f(2.0f, 0.01f, -1.0f, 0)}, {0, true, Vector4f(1.0f, 0.01f, 0, 0)},
        {9, false, Vector4f(1.0f, 0.01f, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetTextureHDRDecodeValues(c.mode, c.linear), c.expected) << c.mode << c.linear;

    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(0, false, 0.5f), Vector4f(0.5f, 0.01f, 0, 0));
    // In linear space a multiplier below 1 goes through the sRGB curve: ((0.5 + 0.055) /
    // 1.055)^2.4 = 0.214. The 0.02 below falls in the curve's straight part near black, hence the
    // division by 12.92.
    EXPECT_NEAR(GetTextureHDRDecodeValuesScaled(0, true, 0.5f).x, 0.21404114f, 1e-6f);
    EXPECT_NEAR(GetTextureHDRDecodeValuesScaled(0, true, 0.02f).x, 0.02f / 12.92f, 1e-7f);
    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(1, false, 0.75f), Vector4f(1.5f, 0.01f, 0, 0));
    // The scale is applied before the conversion: 2 * 0.75 = 1.5. Above 1 the plain power 2.2 is
    // used instead of the sRGB curve, and a product of exactly 1 stays 1.
    EXPECT_NEAR(GetTextureHDRDecodeValuesScaled(1, true, 0.75f).x, std::pow(1.5f, 2.2f), 1e-5f);
    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(1, true, 0.5f).x, 1.0f);
    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(2, false, 2.0f), Vector4f(10.0f, 1.0f, 0, 0));
    EXPECT_NEAR(GetTextureHDRDecodeValuesScaled(5, true, 1.0f).x, 34.493244f, 1e-4f);
    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(5, true, 1.0f).y, 2.2f);
    // Mode 4 ignores the scale: 3.0 leaves the multiplier at 2.0.
    EXPECT_EQ(GetTextureHDRDecodeValuesScaled(4, true, 3.0f), Vector4f(2.0f, 0.01f, -1.0f, 0));
}
