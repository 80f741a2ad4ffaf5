/*
 * Tests the property sheet of a material: typed values in one byte buffer, found by name and kind,
 * with a hash and a flat binary form. Properties are indexed by section in the order float,
 * vector, matrix, texture, buffer, while their byte offsets follow the order in which they were
 * added. A texture's entry points by offset at its scale, texel-size and decode vectors, which are
 * vector properties of the same sheet. Setters leave the hash to ComputeHash, which has to run
 * before a hash is compared or flattened. Colour-space scopes decide whether gamma values are
 * converted on the way in and out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Tests/Fuzz/ShaderPropertySheetFuzzTarget.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// The callbacks below capture nothing, so the colour space they report has to live in a global.
int32_t gColorSpace = 0;
const ActiveColorSpaceSource kTestColorSpace = {
    [] { return true; },
    [] { return gColorSpace; },
    [] { return true; },
};

// Rendering in the colour space asked for while it lives.
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int32_t colorSpace)
    {
        // The value is set before the source is installed, so the first query already sees the
        // space asked for.
        gColorSpace = colorSpace;
        SetActiveColorSpaceSource(&kTestColorSpace);
    }
    ~ColorSpaceScope()
    {
        // This detaches the source and does not bring back that of an enclosing scope. Once a
        // nested scope has ended, the outer colour space is no longer in force, so checks that
        // depend on it belong before the nested block.
        SetActiveColorSpaceSource(nullptr);
        ResetCachedActiveColorSpace();
    }
};

FastPropertyName Name(const char* text)
{
    // Most tests here have no fixture to prepare the name table, so the first name asked for
    // creates it, whichever test runs first.
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    return GetPropertyNameID(text);
}

void ExpectVector(const Vector4f& actual, const Vector4f& expected, float tolerance = 0.0f)
{
    // With the default tolerance of 0 the comparison is exact, which suits values that are stored
    // without conversion.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Returns the start of each of the five sections and then the property count, so section k covers
// the indices from entry k up to entry k + 1. For example {0, 1, 2, 2, 2, 2} means one float, one
// vector and nothing else.
std::vector<int32_t> Bounds(const ShaderPropertySheet& sheet)
{
    std::vector<int32_t> bounds;
    for (int k = 0; k < kShaderPropKindCount; ++k)
        bounds.push_back(sheet.GetSectionBegin(static_cast<ShaderPropertyKind>(k)));
    bounds.push_back(sheet.GetPropertyCount());
    return bounds;
}

std::vector<uint8_t> Flatten(const ShaderPropertySheet& sheet)
{
    // The filler is not zero, so a byte that WriteFlat leaves out, such as padding, shows up in
    // comparisons instead of passing as a written zero.
    std::vector<uint8_t> bytes(sheet.GetFlatSize(), 0xEE);
    sheet.WriteFlat(bytes.data());
    return bytes;
}

// A sheet with every kind: gamma and plain floats and vectors, a matrix, a texture with
// its vectors, a texture alone and a buffer.
void FillEveryKind(ShaderPropertySheet& sheet)
{
    // The order of these calls fixes the byte offsets: the two floats take 0 and 4, the colour 8
    // and the matrix 24. The damage test below relies on the resulting indices, where the matrix
    // is property 6.
    sheet.SetFloat(Name("_Glossiness"), 0.25f);
    sheet.SetFloat(Name("_Char"), 0.5f, true);
    sheet.SetVector(Name("_Color"), Vector4f(0.5f, 0.25f, 1.0f, 0.75f), true);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = static_cast<float>(i) * 0.5f;
    sheet.SetMatrix(Name("_BurnMatrix"), matrix);
    sheet.SetTextureWithExplicitSize(Name("_MainTex"), TextureID(7), 64, 32, 1.0f / 64, 1.0f / 32);
    sheet.SetTextureScaleOffset(Name("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    sheet.SetTextureID(Name("_GrainTex"), TextureID(9), kTexDim2D);
    // Buffers have no setter; a new one holds handle 0, none.
    sheet.AddNewProperty(Name("_Sparks"), kShaderPropBuffer, 4, 0);
    // The hash comes last so that it covers all ten properties; the flat form carries it along.
    sheet.ComputeHash();
}
} // namespace

TEST(ShaderPropertySheetTest, EmptySheetHashesToZeroAndFlattensToTwentyEightBytes)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.ComputeHash();
    EXPECT_EQ(sheet.GetHash(), 0u);
    // The 28 bytes are six 4-byte section bounds followed by the 4-byte hash, which is all that
    // remains with no properties.
    ASSERT_EQ(sheet.GetFlatSize(), 28u);
    std::vector<uint8_t> flat = Flatten(sheet);
    EXPECT_EQ(flat, std::vector<uint8_t>(28, 0));

    ShaderPropertySheet view(kMemTempAlloc);
    // The earlier property proves that ReadFlat replaces the sheet's contents and does not merge
    // into them.
    view.SetFloat(Name("_Gone"), 1.0f);
    ASSERT_TRUE(view.ReadFlat(flat.data(), flat.size()));
    EXPECT_EQ(view.GetPropertyCount(), 0);
    EXPECT_EQ(view.GetHash(), 0u);
    EXPECT_FALSE(view.HasProperty(Name("_Gone")));
}

TEST(ShaderPropertySheetTest, PropertiesInsertIntoTheirSectionAndKeepTheirOffsets)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
    // The Find functions return byte offsets into the value buffer, or -1 if there is no such
    // property, whereas GetName and the At functions take an index.
    EXPECT_EQ(sheet.FindVector(Name("_Color")), 0);
    sheet.SetFloat(Name("_Cutoff"), 0.5f);

    // The float goes to index 0 and moves the vector up, but each keeps its bytes.
    EXPECT_EQ(sheet.GetName(0), Name("_Cutoff"));
    EXPECT_EQ(sheet.GetName(1), Name("_Color"));
    EXPECT_EQ(sheet.FindFloat(Name("_Cutoff")), 16);
    EXPECT_EQ(sheet.FindVector(Name("_Color")), 0);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 1, 2, 2, 2, 2}));
    ExpectVector(sheet.GetVectorAt(1), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);

    // The same name may live in two sections; a look-up only sees its own kind.
    sheet.SetFloat(Name("_Color"), 9.0f);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    // The new float is appended after the 16-byte vector and the 4-byte float, at 20. The buffer
    // is then 24 bytes long, and the later overwrite of the vector must not change that.
    EXPECT_EQ(sheet.FindFloat(Name("_Color")), 20);
    EXPECT_EQ(sheet.FindMatrix(Name("_Color")), -1);
    EXPECT_EQ(sheet.FindTexture(Name("_Cutoff")), -1);
    EXPECT_TRUE(sheet.HasProperty(Name("_Cutoff")));
    EXPECT_FALSE(sheet.HasProperty(Name("_Missing")));

    // Setting again writes in place.
    sheet.SetVector(Name("_Color"), Vector4f(5, 6, 7, 8));
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(sheet.GetValueBufferSize(), 24u);
    ExpectVector(sheet.GetVectorAtOffset(0), Vector4f(5, 6, 7, 8));

    // Offset -1 stands for a missing vector and reads as scale 1 and offset 0, so a texture
    // without a scale vector still yields a usable neutral value.
    ExpectVector(sheet.GetVectorAtOffset(-1), Vector4f(1, 1, 0, 0));
}

TEST(ShaderPropertySheetTest, ColourCurvesFollowTheirBranches)
{
    struct Case
    {
        float gamma;
        float linear;
    };
    // There are three branches. Up to and including 0.04045 the value is divided by 12.92,
    // negatives too, so -0.5 gives about -0.0387. Up to 1 the curve is ((v + 0.055) / 1.055) to
    // the power 2.4, so 0.5 gives about 0.2140. Above 1 it is a plain power of 2.2, so 2 gives
    // about 4.595.
    const Case cases[] = {
        {0.5f, powf(0.555f / 1.055f, 2.4f)},
        {1.0f, 1.0f},
        {0.04045f, 0.04045f / 12.92f},
        {-0.5f, -0.5f / 12.92f},
        {2.0f, powf(2.0f, 2.2f)},
        {0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GammaToLinearSpace(c.gamma), c.linear) << c.gamma;
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.2140f, 1e-4f);

    // The way back is not a mirror for negatives: they become 0 here, while the other direction
    // keeps their sign. Round trips are therefore checked for values between 0 and 1 only.
    EXPECT_EQ(LinearToGammaSpace(-1.0f), 0.0f);
    EXPECT_FLOAT_EQ(LinearToGammaSpace(0.002f), 12.92f * 0.002f);
    EXPECT_EQ(LinearToGammaSpace(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(LinearToGammaSpace(powf(2.0f, 2.2f)), 2.0f);
    for (float v : {0.1f, 0.5f, 0.9f})
        EXPECT_NEAR(LinearToGammaSpace(GammaToLinearSpace(v)), v, 1e-5f);
}

TEST(ShaderPropertySheetTest, GammaValuesAreStoredLinearWhileRenderingIsLinear)
{
    ColorSpaceScope linear(1);
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetFloat(Name("_Char"), 0.5f, true);
    const int32_t offset = sheet.FindFloat(Name("_Char"));
    // Reading by offset returns the stored number, here the linear 0.2140, while reading by index
    // converts a gamma property back to the 0.5 that was set.
    EXPECT_NEAR(sheet.GetFloatAtOffset(offset), 0.2140f, 1e-4f);
    EXPECT_NEAR(sheet.GetFloatAt(0), 0.5f, 1e-5f);
    EXPECT_EQ(sheet.GetFlags(0), kShaderPropFlagGamma);

    // The flag stays: a later plain set still converts.
    sheet.SetFloat(Name("_Char"), 0.5f, false);
    // If the false argument cleared the flag, 0.5 would be stored raw, and a reader would take it
    // for a linear value.
    EXPECT_NEAR(sheet.GetFloatAtOffset(offset), 0.2140f, 1e-4f);
    EXPECT_EQ(sheet.GetFlags(0), kShaderPropFlagGamma);

    // Vectors convert x, y, z and leave w.
    sheet.SetVector(Name("_Color"), Vector4f(0.5f, 1.0f, 2.0f, 0.5f), true);
    const int32_t color = sheet.FindVector(Name("_Color"));
    ExpectVector(sheet.GetVectorAtOffset(color), Vector4f(GammaToLinearSpace(0.5f), 1.0f, powf(2.0f, 2.2f), 0.5f));
    ExpectVector(sheet.GetVectorAt(1), Vector4f(0.5f, 1.0f, 2.0f, 0.5f), 1e-5f);

    // A plain property is stored as given; in gamma space nothing converts.
    sheet.SetFloat(Name("_Plain"), 0.5f);
    EXPECT_EQ(sheet.GetFloatAtOffset(sheet.FindFloat(Name("_Plain"))), 0.5f);
    {
        // The same four bytes are rewritten under the other colour space. The flag is still set
        // but no conversion takes place, so both ways of reading give 0.5.
        ColorSpaceScope gamma(0);
        sheet.SetFloat(Name("_Char"), 0.5f, true);
        EXPECT_EQ(sheet.GetFloatAtOffset(offset), 0.5f);
        EXPECT_EQ(sheet.GetFloatAt(0), 0.5f);
    }
}

TEST(ShaderPropertySheetTest, VectorComponentsFillNewVectorsFromTheDefault)
{
    ColorSpaceScope linear(1);
    ShaderPropertySheet sheet(kMemMaterial);
    // The component number picks what the last argument replaces: the new vector starts as (1, 2,
    // 3, 4) and component 2 becomes 9. On the second call the vector exists, so its default of
    // sevens is ignored and only x changes.
    sheet.SetVectorComponent(Name("_Plain"), 2, Vector4f(1, 2, 3, 4), false, 9.0f);
    ExpectVector(sheet.GetVectorAtOffset(sheet.FindVector(Name("_Plain"))), Vector4f(1, 2, 9, 4));
    sheet.SetVectorComponent(Name("_Plain"), 0, Vector4f(7, 7, 7, 7), false, 5.0f);
    ExpectVector(sheet.GetVectorAtOffset(sheet.FindVector(Name("_Plain"))), Vector4f(5, 2, 9, 4));

    // A new gamma vector converts its default's colour and the component.
    sheet.SetVectorComponent(Name("_Tint"), 1, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), true, 2.0f);
    ExpectVector(sheet.GetVectorAtOffset(sheet.FindVector(Name("_Tint"))),
                 Vector4f(GammaToLinearSpace(0.5f), powf(2.0f, 2.2f), GammaToLinearSpace(0.5f), 0.5f));

    // Out-of-range components change nothing.
    sheet.SetVectorComponent(Name("_Other"), 4, Vector4f(), false, 1.0f);
    EXPECT_FALSE(sheet.HasProperty(Name("_Other")));
}

TEST(ShaderPropertySheetTest, MatricesAndCopiesKeepEveryValue)
{
    ShaderPropertySheet sheet(kMemMaterial);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = static_cast<float>(i);
    sheet.SetFloat(Name("_A"), 1.0f);
    const int32_t offset = sheet.SetMatrix(Name("_M"), matrix);
    // The matrix follows the 4-byte float directly, so values are aligned to 4 bytes and no more,
    // even for a matrix. Setting it again returns the same offset.
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(sheet.SetMatrix(Name("_M"), matrix), 4);
    EXPECT_EQ(std::memcmp(sheet.GetMatrixAtOffset(offset).GetPtr(), matrix.GetPtr(), 64), 0);
    sheet.ComputeHash();

    ShaderPropertySheet copy(kMemTempAlloc, sheet);
    // The copy has not computed a hash itself, so this shows that copying takes the stored hash
    // along.
    EXPECT_EQ(copy.GetHash(), sheet.GetHash());
    EXPECT_EQ(Flatten(copy), Flatten(sheet));

    ShaderPropertySheet target(kMemShader);
    target.SetVector(Name("_Gone"), Vector4f(1, 1, 1, 1));
    target.CopyFrom(sheet);
    EXPECT_EQ(Flatten(target), Flatten(sheet));
    EXPECT_FALSE(target.HasProperty(Name("_Gone")));

    target.Clear(true);
    EXPECT_EQ(target.GetPropertyCount(), 0);
    EXPECT_EQ(target.GetValueBufferSize(), 0u);
    EXPECT_EQ(target.GetHash(), 0u);
    // Reserving room must not count as content: the next value still lands at offset 0, and after
    // the last Clear the flat form is back to its 28 bytes.
    target.ReserveProperties(40);
    target.SetFloat(Name("_A"), 2.0f);
    EXPECT_EQ(target.FindFloat(Name("_A")), 0);
    target.Clear(false);
    EXPECT_EQ(target.GetFlatSize(), 28u);
}

TEST(ShaderPropertySheetTest, HashFollowsEveryChangeAndMatchesForEqualSteps)
{
    auto build = [](ShaderPropertySheet& sheet) {
        sheet.SetFloat(Name("_Glossiness"), 0.25f);
        sheet.SetVector(Name("_Color"), Vector4f(0.5f, 0.25f, 1.0f, 0.75f), true);
        sheet.SetTextureWithExplicitSize(Name("_MainTex"), TextureID(7), 64, 32, 1.0f / 64, 1.0f / 32);
        sheet.ComputeHash();
    };
    ShaderPropertySheet a(kMemMaterial);
    ShaderPropertySheet b(kMemMaterial);
    build(a);
    build(b);
    // An empty sheet hashes to 0, so a non-zero value shows that the contents were really hashed
    // before two sheets are compared.
    ASSERT_NE(a.GetHash(), 0u);
    EXPECT_EQ(a.GetHash(), b.GetHash());

    // Each change of a value, a flag or the layout gives another hash.
    std::vector<uint32_t> seen = {a.GetHash()};
    // The changes are applied to one sheet in turn, so each starts from the result of the one
    // before. Several are as small as they can be: the second alters only w, from 0.75 to 0.5, the
    // fourth only the texture ID, and the last adds a float of 0, which changes the layout but
    // brings no new non-zero value.
    const std::vector<std::function<void(ShaderPropertySheet&)>> changes = {
        [](ShaderPropertySheet& s) { s.SetFloat(Name("_Glossiness"), 0.3f); },
        [](ShaderPropertySheet& s) { s.SetVector(Name("_Color"), Vector4f(0.5f, 0.25f, 1.0f, 0.5f)); },
        [](ShaderPropertySheet& s) { s.SetTextureScaleOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(0, 0)); },
        [](ShaderPropertySheet& s) { s.SetTextureID(Name("_MainTex"), TextureID(8), kTexDim2D); },
        [](ShaderPropertySheet& s) { s.SetFloat(Name("_Glossiness"), 0.3f, true); },
        [](ShaderPropertySheet& s) { s.SetFloat(Name("_Extra"), 0.0f); },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        changes[i](a);
        a.ComputeHash();
        // The hash is compared with all earlier ones and not just the previous one, so a change
        // that led back to an old hash would be noticed too.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), a.GetHash()), seen.end()) << "change " << i;
        seen.push_back(a.GetHash());
    }

    ShaderPropertySheet copy(kMemShader);
    copy.CopyFrom(a);
    // Recomputing on the copy gives the same result although it was made under a different memory
    // label, so the hash depends on the contents alone.
    copy.ComputeHash();
    EXPECT_EQ(copy.GetHash(), a.GetHash());
}

TEST(ShaderPropertySheetTest, FlatFormRoundTripsEveryKind)
{
    ColorSpaceScope linear(1);
    ShaderPropertySheet sheet(kMemMaterial);
    FillEveryKind(sheet);
    // There are two floats, then four vectors (the colour and the three that belong to _MainTex),
    // one matrix, two textures and one buffer. _GrainTex adds no vectors because it was set by ID
    // alone.
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 2, 6, 7, 9, 10}));

    // 28 + 8n + align4(n) + V: ten properties, 2 floats, 4 vectors, 1 matrix, 2 textures,
    // 1 buffer.
    const size_t values = 2 * 4 + 4 * 16 + 64 + 2 * 28 + 4;
    EXPECT_EQ(sheet.GetValueBufferSize(), values);
    std::vector<uint8_t> flat = Flatten(sheet);
    ASSERT_EQ(flat.size(), 28u + 80u + 12u + values);
    // The ten flag bytes start at 104 and end at 113; bytes 114 and 115 pad them to a multiple of
    // four. They must be written as zero, or two equal sheets could flatten to different bytes.
    EXPECT_EQ(flat[24 + 80 + 10], 0);
    EXPECT_EQ(flat[24 + 80 + 11], 0);

    ShaderPropertySheet view(kMemTempAlloc);
    ASSERT_TRUE(view.ReadFlat(flat.data(), flat.size()));
    EXPECT_EQ(view.GetHash(), sheet.GetHash());
    EXPECT_EQ(Bounds(view), Bounds(sheet));
    EXPECT_EQ(Flatten(view), flat);
    // This gives 0.5 only if the gamma flag survived the trip, because the stored number is the
    // linear one.
    EXPECT_NEAR(view.GetFloatAt(view.FindIndex(kShaderPropFloat, Name("_Char"))), 0.5f, 1e-5f);
    const TexEnv& main = view.GetTexEnvAtOffset(view.FindTexture(Name("_MainTex")));
    EXPECT_EQ(main.textureID, 7);
    ExpectVector(view.GetVectorAtOffset(main.scaleOffsetOffset), Vector4f(2, 3, 0.5f, 0.25f));
    ExpectVector(view.GetVectorAtOffset(main.texelSizeOffset), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    EXPECT_EQ(view.GetTexEnvAtOffset(view.FindTexture(Name("_GrainTex"))).textureID, 9);
    EXPECT_EQ(view.GetBufferAtOffset(view.FindBuffer(Name("_Sparks"))), 0u);
    view.ComputeHash();
    EXPECT_EQ(view.GetHash(), sheet.GetHash());

    // The view reads the buffer in place; growing it copies away and leaves the buffer.
    const std::vector<uint8_t> before = flat;
    // ReadFlat does not copy the values, so the flat buffer has to outlive the view for as long as
    // the view reads from it. Adding a property forces the view to take storage of its own.
    view.SetFloat(Name("_Added"), 3.0f);
    EXPECT_EQ(flat, before);
    EXPECT_EQ(view.GetFloatAtOffset(view.FindFloat(Name("_Added"))), 3.0f);
    EXPECT_EQ(view.GetTexEnvAtOffset(view.FindTexture(Name("_GrainTex"))).textureID, 9);
}

TEST(ShaderPropertySheetTest, DamagedFlatFormsAreRefused)
{
    ShaderPropertySheet sheet(kMemMaterial);
    FillEveryKind(sheet);
    const std::vector<uint8_t> good = Flatten(sheet);
    const size_t n = 10;
    // The layout is 24 bytes of bounds, then 4 bytes of name and 4 of offset per property, the
    // padded flags, the values and last the hash. With ten properties the offsets start at 64 and
    // the values at 116.
    const size_t offsets = 24 + 4 * n;
    const size_t values = 24 + 8 * n + 12;
    const int32_t mainTex = sheet.FindTexture(Name("_MainTex"));

    auto put = [](std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); };
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Most cases break one rule and keep the others. The matrix is moved to 196 - 16 = 180, where
    // it starts inside the values but would end at 244. The overlapping float is aligned and in
    // range, yet covers one of the vector offsets of _MainTex. The bounds case sets the start of
    // the matrix section to 1, below the vector section's 2.
    const Case cases[] = {
        {"shorter than bounds and hash", [](std::vector<uint8_t>& b) { b.resize(27); }},
        {"first bound not zero", [&](std::vector<uint8_t>& b) { put(b, 0, 1); }},
        {"bounds out of order", [&](std::vector<uint8_t>& b) { put(b, 8, 1); }},
        {"count past the bytes", [&](std::vector<uint8_t>& b) { put(b, 20, 0x7FFFFFFF); }},
        {"count of a negative size", [&](std::vector<uint8_t>& b) { put(b, 20, -4); }},
        {"values cut short", [&](std::vector<uint8_t>& b) { b.erase(b.begin() + static_cast<long>(values), b.begin() + static_cast<long>(values) + 60); }},
        {"offset past the values", [&](std::vector<uint8_t>& b) { put(b, offsets, 100000); }},
        {"negative offset", [&](std::vector<uint8_t>& b) { put(b, offsets + 4, -16); }},
        {"unaligned offset", [&](std::vector<uint8_t>& b) { put(b, offsets, 2); }},
        {"matrix ending past the values", [&](std::vector<uint8_t>& b) { put(b, offsets + 4 * 6, static_cast<int32_t>(sheet.GetValueBufferSize()) - 16); }},
        {"texture vector past the values", [&](std::vector<uint8_t>& b) { put(b, values + static_cast<size_t>(mainTex) + 16, 1 << 20); }},
        {"texture vector unaligned", [&](std::vector<uint8_t>& b) { put(b, values + static_cast<size_t>(mainTex) + 20, 6); }},
        // A float over a TexEnv: writing it would redirect the texture's vectors.
        {"values overlapping", [&](std::vector<uint8_t>& b) { put(b, offsets, mainTex + 16); }},
        {"two properties at one offset", [&](std::vector<uint8_t>& b) { put(b, offsets, 0); put(b, offsets + 4, 0); }},
        // Inside the values but not a vector property: here the texture's own bytes.
        {"texture vector not a vector property", [&](std::vector<uint8_t>& b) { put(b, values + static_cast<size_t>(mainTex) + 16, mainTex); }},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        ShaderPropertySheet view(kMemTempAlloc);
        // The view already holds a property, so the checks after the refusal prove that it ends up
        // empty and keeps neither its old contents nor a half-read form.
        view.SetFloat(Name("_Before"), 1.0f);
        EXPECT_FALSE(view.ReadFlat(bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ(view.GetPropertyCount(), 0) << c.what;
        EXPECT_EQ(view.GetFlatSize(), 28u) << c.what;
    }

    // A buffer that is not 4-byte aligned is refused rather than read misaligned.
    std::vector<uint8_t> shifted(good.size() + 1);
    // The bytes themselves are the good form, so the odd address is the only possible reason for
    // the refusal.
    std::memcpy(shifted.data() + 1, good.data(), good.size());
    ShaderPropertySheet view(kMemTempAlloc);
    EXPECT_FALSE(view.ReadFlat(shifted.data() + 1, good.size()));
    // The size given is that of a valid empty form, so the length check alone cannot be what turns
    // the null pointer away.
    EXPECT_FALSE(view.ReadFlat(nullptr, 28));
}

// Bounded mutation of a good form through the fuzz entry's work: whatever ReadFlat accepts
// is safe to look up, read, flatten again and grow (the sanitizers watch every access).
TEST(ShaderPropertySheetTest, RandomlyDamagedFlatFormsReadSafely)
{
    ShaderPropertySheet sheet(kMemMaterial);
    FillEveryKind(sheet);
    const std::vector<uint8_t> good = Flatten(sheet);
    XorshiftRandom random;
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
    random.SetSeed(0x5eed);
    int accepted = 0;
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<uint8_t> bytes = good;
        const int edits = 1 + static_cast<int>(random.Get() % 4);
        for (int e = 0; e < edits; ++e)
        {
            const uint32_t pick = random.Get();
            // The position is drawn again from the current size because an earlier edit may have
            // shortened the form. Cutting to at + 1 leaves one byte or more, so the remainder
            // never divides by zero.
            const size_t at = random.Get() % bytes.size();
            if (pick % 7 == 0)
                bytes.resize(at + 1);
            else if (pick % 7 == 1)
                bytes[at] = 0xFF;
            else
                bytes[at] = static_cast<uint8_t>(random.Get());
        }
        if (ReadAndUseFlatSheet(bytes.data(), bytes.size()))
            ++accepted;
    }
    // If all the damaged forms were refused, the reading and growing of accepted ones would never
    // have been exercised and the test would prove little.
    EXPECT_GT(accepted, 0);
}

using ShaderPropertySheetTextureTest = texture_test::TextureTest;

TEST_F(ShaderPropertySheetTextureTest, ATexturePropertyComesWithItsThreeVectors)
{
    ShaderPropertySheet sheet(kMemMaterial);
    const int32_t env = sheet.GetOrCreateTexEnv(Name("_MainTex"));
    // One call adds four properties: three vectors at indices 0 to 2 and the texture at 3. The
    // flag on the vectors marks them as belonging to a texture.
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 0, 3, 3, 4, 4}));
    const char* const suffixes[] = {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sheet.GetName(i), Name(suffixes[i]));
        EXPECT_EQ(sheet.GetFlags(i), kShaderPropFlagAuxiliary);
    }
    const TexEnv& value = sheet.GetTexEnvAtOffset(env);
    EXPECT_EQ(value.textureID, 0);
    EXPECT_EQ(value.textureDimension, kTexDimNone);
    EXPECT_EQ(value.requiredDimension, kTexDimAny);
    EXPECT_EQ(value.defaultTextureName, -1);
    ExpectVector(sheet.GetVectorAtOffset(value.scaleOffsetOffset), Vector4f(1, 1, 0, 0));
    ExpectVector(sheet.GetVectorAtOffset(value.texelSizeOffset), Vector4f(1, 1, 1, 1));
    ExpectVector(sheet.GetVectorAtOffset(value.hdrOffset), Vector4f(1, 0.01f, 0, 0));
    EXPECT_EQ(sheet.GetOrCreateTexEnv(Name("_MainTex")), env);

    // A vector the shader declared under a texture's name is reused and only marked.
    ShaderPropertySheet declared(kMemMaterial);
    declared.SetVector(Name("_BumpMap_ST"), Vector4f(4, 4, 0, 0), true);
    const int32_t bump = declared.AddTextureProperty(Name("_BumpMap"), kTexDim2D, "bump");
    // The declared vector counts as one of the texture's three, so there are four properties and
    // not five. Its gamma flag stays beside the new mark, and the texture points to its old offset
    // 0.
    EXPECT_EQ(declared.GetPropertyCount(), 4);
    EXPECT_EQ(declared.GetFlags(0), kShaderPropFlagGamma | kShaderPropFlagAuxiliary);
    EXPECT_EQ(declared.GetTexEnvAtOffset(bump).scaleOffsetOffset, 0);
    EXPECT_EQ(declared.GetTexEnvAtOffset(bump).requiredDimension, kTexDim2D);
    EXPECT_EQ(declared.GetTexEnvAtOffset(bump).defaultTextureName, Name("bump").index);
}

TEST_F(ShaderPropertySheetTextureTest, ScaleAndOffsetSnapOnlyAsPairs)
{
    struct Case
    {
        Vector2f scale;
        Vector2f offset;
        Vector4f stored;
    };
    // A pair snaps to (1, 1) or (0, 0) only if both numbers are close enough. In the second case
    // 1.5 is not near 1, so 1.0000005 is kept as well. The last case brackets the tolerance: a
    // difference of 0.00001 is kept, one of 0.0000009 is snapped.
    const Case cases[] = {
        {{1.0000005f, 0.9999995f}, {0.25f, 0.5f}, {1, 1, 0.25f, 0.5f}},
        {{1.0000005f, 1.5f}, {0, 0}, {1.0000005f, 1.5f, 0, 0}},
        {{2, 2}, {0.0000005f, 0}, {2, 2, 0, 0}},
        {{2, 2}, {0.0000005f, 0.5f}, {2, 2, 0.0000005f, 0.5f}},
        {{1.00001f, 1}, {-0.0000009f, 0.0000009f}, {1.00001f, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet(kMemMaterial);
        sheet.SetTextureScaleOffset(Name("_MainTex"), c.scale, c.offset);
        const TexEnv& env = sheet.GetTexEnvAtOffset(sheet.FindTexture(Name("_MainTex")));
        const Vector4f stored = sheet.GetVectorAtOffset(env.scaleOffsetOffset);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(stored[i], c.stored[i]) << c.scale.x << " " << c.scale.y << " component " << i;
    }
}

TEST_F(ShaderPropertySheetTextureTest, TextureIDAloneAddsNoVectorsUntilATextureOrScaleNeedsThem)
{
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTextureID(Name("_CameraDepth"), TextureID(5), kTexDim2D);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));
    const int32_t env = sheet.FindTexture(Name("_CameraDepth"));
    EXPECT_EQ(sheet.GetTexEnvAtOffset(env).textureID, 5);
    EXPECT_EQ(sheet.GetTexEnvAtOffset(env).scaleOffsetOffset, -1);

    // Even a null texture needs neutral size and decode vectors, so two properties join the
    // texture. The scale vector is still left out until a scale or offset is set.
    sheet.SetTexture(Name("_CameraDepth"), nullptr);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(sheet.FindVector(Name("_CameraDepth_ST")), -1);
    EXPECT_GE(sheet.FindVector(Name("_CameraDepth_TexelSize")), 0);
    EXPECT_GE(sheet.FindVector(Name("_CameraDepth_HDR")), 0);

    // Component 2 is the x offset. The missing vector is created as (1, 1, 0, 0) before the one
    // number is written.
    sheet.SetTextureScaleOffsetComponent(Name("_CameraDepth"), 2, 0.5f);
    // The offset found before the additions is still valid because properties keep their bytes,
    // but the reference is taken afresh, since growing the sheet may move the buffer.
    const TexEnv& value = sheet.GetTexEnvAtOffset(env);
    ASSERT_GE(value.scaleOffsetOffset, 0);
    EXPECT_EQ(value.scaleOffsetOffset, sheet.FindVector(Name("_CameraDepth_ST")));
    ExpectVector(sheet.GetVectorAtOffset(value.scaleOffsetOffset), Vector4f(1, 1, 0.5f, 0));
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
}

TEST_F(ShaderPropertySheetTextureTest, SettingTexturesWritesTheirIDsSizesAndDecodeVectors)
{
    LogCapture log;
    ShaderPropertySheet sheet(kMemMaterial);
    sheet.SetTextureID(Name("_MainTex"), TextureID(3), kTexDim2D);
    sheet.SetTexture(Name("_MainTex"), nullptr);
    const int32_t env = sheet.FindTexture(Name("_MainTex"));
    // Setting null clears the ID 3 given before along with its dimension, and logs nothing.
    EXPECT_EQ(sheet.GetTexEnvAtOffset(env).textureID, 0);
    EXPECT_EQ(sheet.GetTexEnvAtOffset(env).textureDimension, kTexDimNone);
    ExpectVector(sheet.GetVectorAtOffset(sheet.GetTexEnvAtOffset(env).texelSizeOffset), Vector4f(1, 1, 1, 1));
    ExpectVector(sheet.GetVectorAtOffset(sheet.GetTexEnvAtOffset(env).hdrOffset), Vector4f(1, 0.01f, 0, 0));
    EXPECT_TRUE(log.Messages().empty());

    Texture2D* texture = NewFilledTexture(64, 32, kTexFormatRGBA32);
    sheet.SetTextureWithScaleOffset(Name("_MainTex"), texture, Vector2f(2, 2), Vector2f(0.5f, 0));
    const TexEnv& value = sheet.GetTexEnvAtOffset(env);
    EXPECT_EQ(value.textureID, texture->GetTextureID().m_ID);
    EXPECT_EQ(value.textureDimension, kTexDim2D);
    ExpectVector(sheet.GetVectorAtOffset(value.texelSizeOffset),
                 Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), 64, 32));
    ExpectVector(sheet.GetVectorAtOffset(value.hdrOffset),
                 GetTextureHDRDecodeValues(texture->GetLightmapFormat(), false));
    ExpectVector(sheet.GetVectorAtOffset(value.scaleOffsetOffset), Vector4f(2, 2, 0.5f, 0));
    EXPECT_TRUE(log.Messages().empty());

    // Explicit sizes: a render target known by its ID; ID 0 puts the neutral vectors back.
    sheet.SetTextureWithExplicitSize(Name("_Target"), TextureID(11), 128, 64, 1.0f / 128, 1.0f / 64);
    const int32_t target = sheet.FindTexture(Name("_Target"));
    EXPECT_EQ(sheet.GetTexEnvAtOffset(target).textureDimension, kTexDim2D);
    ExpectVector(sheet.GetVectorAtOffset(sheet.GetTexEnvAtOffset(target).texelSizeOffset),
                 Vector4f(1.0f / 128, 1.0f / 64, 128, 64));
    // With ID 0 the sizes passed in are ignored, and the slot goes back to having no dimension.
    sheet.SetTextureWithExplicitSize(Name("_Target"), TextureID(0), 128, 64, 1.0f / 128, 1.0f / 64);
    EXPECT_EQ(sheet.GetTexEnvAtOffset(target).textureID, 0);
    EXPECT_EQ(sheet.GetTexEnvAtOffset(target).textureDimension, kTexDimNone);
    ExpectVector(sheet.GetVectorAtOffset(sheet.GetTexEnvAtOffset(target).texelSizeOffset), Vector4f(1, 1, 1, 1));

    // A slot that requires a cubemap keeps the 2D texture and reports the mismatch.
    ShaderPropertySheet cube(kMemMaterial);
    const int32_t sky = cube.AddTextureProperty(Name("_Sky"), kTexDimCube);
    cube.SetTexture(Name("_Sky"), texture);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{
                                "Error assigning 2D texture to cubemap texture property '_Sky': Dimensions must match"});
    // The mismatch is only reported: the 2D texture's ID is stored all the same, so callers cannot
    // take a logged error to mean that the slot is unchanged.
    EXPECT_EQ(cube.GetTexEnvAtOffset(sky).textureID, texture->GetTextureID().m_ID);

    // SetTexEnv copies all 28 bytes, vector offsets included.
    TexEnv copy = sheet.GetTexEnvAtOffset(env);
    sheet.SetTexEnv(Name("_Copy"), copy);
    EXPECT_EQ(std::memcmp(&sheet.GetTexEnvAtOffset(sheet.FindTexture(Name("_Copy"))), &copy, sizeof(TexEnv)), 0);
}

// The seed corpus of the flat-form fuzz entry (Tests/Fuzz/Corpus/ShaderPropertySheet;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): an empty sheet, a sheet of every kind, and a
// material-like sheet with gamma colours in linear space. Every seed reads back whole.
TEST(ShaderPropertySheetTest, ShaderPropertySheetFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Graphics", "ShaderPropertySheet");
    seeds.Add("empty", Flatten(ShaderPropertySheet(kMemTempAlloc)));
    {
        ShaderPropertySheet sheet(kMemMaterial);
        FillEveryKind(sheet);
        seeds.Add("every-kind", Flatten(sheet));
    }
    {
        // The scope has to be open before the colour is set, since conversion happens in the
        // setter; this is how the seed comes to hold linear numbers with the gamma flag.
        ColorSpaceScope linear(1);
        ShaderPropertySheet sheet(kMemMaterial);
        sheet.SetVector(Name("_Color"), Vector4f(0.8f, 0.6f, 0.4f, 1.0f), true);
        sheet.SetFloat(Name("_BurnDepth"), 0.3f);
        sheet.SetTextureWithExplicitSize(Name("_MainTex"), TextureID(3), 512, 512, 1.0f / 512, 1.0f / 512);
        sheet.SetTextureWithExplicitSize(Name("_BurnTex"), TextureID(4), 256, 256, 1.0f / 256, 1.0f / 256);
        sheet.ComputeHash();
        seeds.Add("material-linear", Flatten(sheet));
    }
    for (const auto& [name, input] : seeds.Get())
    {
        SCOPED_TRACE(name);
        // The seeds are read back on every run, whether or not they are written, so a change of
        // the flat layout that breaks them is noticed at once.
        EXPECT_TRUE(ReadAndUseFlatSheet(input.data(), input.size()));
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
