// Seeds of the Material fuzz entry, made by the stored forms' own writers, and the bounded
// mutation test that runs damaged copies of them through the entry.
#include "Runtime/Graphics/MaterialTransfer.h"
#include "Runtime/Graphics/Tests/Fuzz/MaterialFuzzTarget.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace shader_test
{
using MaterialFuzzTest = ShaderFixture;

// Declares the shader "wood" in the given language before making a material from it, so the
// fixture has to be set up first. The four seeds cover three stored kinds, with the material in
// both byte orders.
FuzzSeeds MakeMaterialFuzzSeeds(StandInLanguage& language)
{
    FuzzSeeds seeds("Runtime/Graphics", "Material");
    auto add = [&](const char* name, uint8_t kind, uint8_t options, const std::vector<uint8_t>& payload)
    { seeds.Add(name, MakeMaterialFuzzInput(kind, options, payload.data(), payload.size())); };

    const std::vector<uint8_t> blob = MakeSubProgramBlob({"vertex", "fragment", ""});
    // The stored form gives the size before compression next to the compressed bytes.
    add("shader-two-programs", kMaterialFuzzShader, 0,
        StoredShader("Wood", "text", static_cast<uint32_t>(blob.size()), Lz4Compress(blob), {{0, 3}}, false));

    language.Declare("wood", "Custom/Wood",
                     [](StandInParsedShader& parsed)
                     {
                         parsed.AddSubShader();
                         parsed.defaultProperties->SetFloat(Name("_Gloss"), 0.5f);
                         parsed.defaultProperties->SetVector(Name("_Color"), Vector4f(1, 0.5f, 0.25f, 1), true);
                         parsed.defaultProperties->AddTextureProperty(Name("_MainTex"));
                     });
    Material* material = Material::CreateMaterial(NewShader("wood"), 0);
    material->SetShaderKeywords("EMBER CHAR");
    material->SetTag(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
    const dynamic_array<uint8_t> stored = WriteFields(*material);
    add("material-wood", kMaterialFuzzMaterial, 0, std::vector<uint8_t>(stored.begin(), stored.end()));
    // The same material again in the other byte order; the option tells the entry to read it
    // swapped.
    add("material-wood-swapped", kMaterialFuzzMaterial, kMaterialFuzzSwapped, serialize_test::WriteSwappedBytes(*material));

    ScriptMapper* mapper = static_cast<ScriptMapper*>(
        CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mapper->AddShader(material->GetShader(), "Standard");
    const dynamic_array<uint8_t> map = WriteFields(*mapper);
    add("script-mapper", kMaterialFuzzScriptMapper, 0, std::vector<uint8_t>(map.begin(), map.end()));
    return seeds;
}

TEST_F(MaterialFuzzTest, MaterialFuzzSeedsReadWholeAndAreWritten)
{
    const FuzzSeeds seeds = MakeMaterialFuzzSeeds(language);
    for (const auto& [name, input] : seeds.Get())
    {
        SCOPED_TRACE(name);
        // A fresh capture for each seed keeps the errors of one from being counted against the
        // next.
        LogCapture log;
        EXPECT_TRUE(ReadAndUseStoredMaterialInput(input.data(), input.size()));
        EXPECT_EQ(std::vector<std::string>{}, LogCapture::Errors());
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST_F(MaterialFuzzTest, RandomlyDamagedStoredShadersAndMaterialsReadSafely)
{
    const FuzzSeeds seeds = MakeMaterialFuzzSeeds(language);
    // A fixed seed repeats the same random sequence on each run, so a failure can be reproduced.
    std::mt19937 random(54);
    LogCapture quiet;
    for (int round = 0; round < 300; ++round)
    {
        for (const auto& [name, input] : seeds.Get())
        {
            std::vector<uint8_t> damaged = input;
            // The length is given because the text starts with a zero byte; without it the string
            // would end up empty.
            MutateFuzzInput(damaged, random, std::string("\0\1\x7F\xFF_ ", 6));
            // The first byte of the header is put back, so the damage falls on the rest of the
            // input. Copies cut shorter than the header stay as they are.
            if (damaged.size() >= kMaterialFuzzHeaderSize)
                damaged[0] = input[0];
            // The result is ignored, as damaged input may be refused; the point is that reading
            // and using it comes back.
            ReadAndUseStoredMaterialInput(damaged.data(), damaged.size());
        }
        quiet.Clear();
    }
}
} // namespace shader_test
