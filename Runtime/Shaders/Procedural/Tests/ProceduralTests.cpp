// Procedural materials, their textures, the queue's budget tables, the linker pass's channel
// layouts and UID renumbering, and the output cache's files, each over small fixtures built
// here (the kit is our own deterministic one).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Loom/LoomFormat.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Tests/ShaderTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Procedural/ProceduralMaterial.h"
#include "Runtime/Shaders/Procedural/ProceduralTexture.h"
#include "Runtime/Shaders/Procedural/SubstanceArchive.h"
#include "Runtime/Shaders/Procedural/SubstanceCache.h"
#include "Runtime/Shaders/Procedural/SubstanceLink.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

namespace procedural_test
{
// The material under test, apart from the suite of its name below.
using Procedural = ::ProceduralMaterial;

// The suite: the engine's object model with the procedural classes registered.
class ProceduralMaterial : public shader_test::ShaderFixture
{
protected:
    // The three class registrations come before the base set-up, so the procedural classes are
    // already known when the shared fixture's own set-up runs. A test that needs a further class
    // has to register it here as well, ahead of that call.
    void SetUp() override
    {
        RegisterClassCallbacks(Procedural::kClassID, &RegisterProceduralMaterialClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(ProceduralTexture::kClassID, &RegisterProceduralTextureClass, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(SubstanceArchive::kClassID, &RegisterSubstanceArchiveClass, nullptr, nullptr, nullptr);
        shader_test::ShaderFixture::SetUp();
    }

    // T has to be one of the classes registered in SetUp, because the object is created through
    // its class ID. Reset then puts the default values in place, so a test starts from those and
    // not from whatever creation left. The helper keeps no list of what it made; tests for which
    // the moment of destruction matters call DestroyObject themselves.
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }
};

// The label is derived from the name ("tone" gets "tone label"), which lets a test look an input
// up either way without setting both. The range has no effect on its own: it is the clamp flag
// that makes a set value obey it. The type, value and enumeration items stay at their defaults for
// the caller to fill in.
SubstanceInput Input(const char* name, int32_t internalType, float minimum = 0, float maximum = 0, bool clamp = false)
{
    SubstanceInput input;
    input.name = name;
    input.label = std::string(name + std::string(" label")).c_str();
    input.internalType = internalType;
    input.minimum = minimum;
    input.maximum = maximum;
    input.flags = clamp ? uint32_t(kSubstanceInputClamp) : 0u;
    return input;
}

TEST_F(ProceduralMaterial, DefaultsAreThoseOfAFreshMaterial)
{
    Procedural* material = Make<Procedural>();
    EXPECT_EQ(9, material->GetWidth());
    EXPECT_EQ(9, material->GetHeight());
    EXPECT_TRUE(material->GetGenerateMipmaps());
    EXPECT_EQ(1, material->GetLoadingBehavior());
    EXPECT_EQ(42, material->GetAnimationUpdateRate());
}

// With the range 0 to 2, an integer given 2.6 is stored as 3 when unclamped and as 2 when clamped.
// The enumeration has the items 10 and 20, so 5 is not among them and becomes 10, while 20 is kept
// as given. The -1 clamps to 0, which equals the value already stored, so that case must leave the
// changed flag clear.
TEST_F(ProceduralMaterial, SetInputRoundsClampsAndKeepsEnumerationsToTheirItems)
{
    struct Case
    {
        const char* what;
        int32_t internalType;
        int32_t type;
        bool clamp;
        float given;
        float stored;
    };
    const Case cases[] = {
        {"integer rounds", 4, 0, false, 2.6f, 3.0f},
        {"integer clamps after rounding", 4, 0, true, 2.6f, 2.0f},
        {"float clamps to the maximum", 0, 0, true, 7.5f, 2.0f},
        {"float below the minimum", 0, 0, true, -1.0f, 0.0f},
        {"float unclamped", 0, 0, false, 7.5f, 7.5f},
        {"enumeration without that item", 4, kSubstanceTypeEnumeration, false, 5.0f, 10.0f},
        {"enumeration with that item", 4, kSubstanceTypeEnumeration, false, 20.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        // A fresh material for each case keeps the stored value at 0 beforehand. The changed flag
        // checked below then depends on this case alone and not on an earlier one.
        Procedural* material = Make<Procedural>();
        SubstanceInput input = Input("value", c.internalType, 0.0f, 2.0f, c.clamp);
        input.type = c.type;
        // The items are present in the plain number cases too. It is the type that decides whether
        // they matter: the unclamped 2.6 is stored as 3 although 3 is no item of this list.
        input.enumValues = {SubstanceEnumItem{10, "ten"}, SubstanceEnumItem{20, "twenty"}};
        material->GetData().m_Inputs.push_back(input);
        SubstanceValue value;
        value.scalar[0] = c.given;
        material->SetInputValue("value", value);
        const SubstanceInput& stored = material->GetData().m_Inputs[0];
        EXPECT_FLOAT_EQ(c.stored, stored.value.scalar[0]) << c.what;
        // Only a value that differs from the stored one (0) marks the input changed.
        EXPECT_EQ(c.stored != 0.0f, (stored.flags & kSubstanceInputChanged) != 0) << c.what;
    }
}

// Setting 0 over the stored 0 must leave both the input's changed flag and the material's
// cache-stale flag clear, since marking the cache stale for nothing would cost a new generation.
// Moving to 0.25 then has to set the stale flag. Both calls go through the label, not the name.
TEST_F(ProceduralMaterial, InputsAreFoundByLabelAndTheSameValueChangesNothing)
{
    Procedural* material = Make<Procedural>();
    material->SetLoadingBehavior(int32_t(ProceduralLoadingBehavior::LoadAtStartCached));
    material->GetData().m_Inputs.push_back(Input("tone", 0));
    SubstanceValue value;
    value.scalar[0] = 0.0f;
    material->SetInputValue("tone label", value);
    EXPECT_EQ(0u, material->GetData().m_Inputs[0].flags & kSubstanceInputChanged);
    EXPECT_EQ(0u, material->GetFlags() & kProceduralFlagCacheStale);
    value.scalar[0] = 0.25f;
    material->SetInputValue("tone label", value);
    EXPECT_FLOAT_EQ(0.25f, material->GetData().m_Inputs[0].value.scalar[0]);
    EXPECT_NE(0u, material->GetFlags() & kProceduralFlagCacheStale);
    // An unknown name has no expectation after it: the call only has to come back without harm.
    material->SetInputValue("nothing of that name", value);
}

// From a last time of 1.0, a step of 0.03 is too short for the default rate and leaves the time
// alone, while 0.05 is long enough and also writes the new time into the "$time" input. A time
// below the last one, 0.5 after 1.05, is taken at once; without that rule a restarted clock would
// freeze the animation until it caught up.
TEST_F(ProceduralMaterial, AnimationWaitsForItsRateAndRestartsWithTheClock)
{
    Procedural* material = Make<Procedural>();
    material->GetData().m_Inputs.push_back(Input("$time", 0));
    material->SetLastAnimationTime(1.0f);
    material->UpdateAnimation(1.03f);
    EXPECT_FLOAT_EQ(1.0f, material->GetLastAnimationTime());
    material->UpdateAnimation(1.05f);
    EXPECT_FLOAT_EQ(1.05f, material->GetLastAnimationTime());
    EXPECT_FLOAT_EQ(1.05f, material->GetData().m_Inputs[0].value.scalar[0]);
    material->UpdateAnimation(0.5f);
    EXPECT_FLOAT_EQ(0.5f, material->GetLastAnimationTime());
}

TEST_F(ProceduralMaterial, AClonesFlagsAskForItsOwnTexturesAndSharedLinking)
{
    Procedural* material = Make<Procedural>();
    // One flag that a clone must lose and one that it must keep. The two clone flags are left out
    // here, so finding them on the copy shows that Clone added them.
    material->SetFlags(kProceduralFlagConstantSizeAndSeed | kProceduralFlagAnimated);
    Procedural* copy = material->Clone();
    EXPECT_NE(0u, copy->GetFlags() & kProceduralFlagCloneTextures);
    EXPECT_NE(0u, copy->GetFlags() & kProceduralFlagShareLinkedData);
    EXPECT_EQ(0u, copy->GetFlags() & kProceduralFlagConstantSizeAndSeed);
    EXPECT_NE(0u, copy->GetFlags() & kProceduralFlagAnimated);
}

// Internal types 6, 7 and 11 break the material whatever else the input holds. Type 4 is fine as a
// plain integer but breaks here because it is declared an enumeration and has no items. Type 2 is
// the control case that must stay whole.
TEST_F(ProceduralMaterial, UnsupportedKitTypesAndEmptyEnumerationsBreakTheMaterialOnce)
{
    const struct
    {
        int32_t internalType;
        int32_t type;
        bool broken;
    } cases[] = {{6, 0, true}, {7, 0, true}, {11, 0, true}, {4, kSubstanceTypeEnumeration, true}, {2, 0, false}};
    for (const auto& c : cases)
    {
        Procedural* material = Make<Procedural>();
        SubstanceInput input = Input("odd", c.internalType);
        input.type = c.type;
        material->GetData().m_Inputs.push_back(input);
        // The input goes through its stored bytes because the verdict is looked for on the object
        // that reads them, not on the one it was pushed into.
        const serialize_test::Bytes bytes = serialize_test::WriteBytes(*material);
        Procedural* read = Make<Procedural>();
        serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read);
        EXPECT_EQ(c.broken, read->IsBroken()) << c.internalType;
        // Read data takes the generate-everything bit.
        EXPECT_NE(0u, read->GetFlags() & kProceduralFlagGenerateAll);
    }
}

// Older data: up to version 2 one "m_MaximumSize" gives both sizes, and data without
// "m_GenerateMipmaps" generates them; after any read an empty prototype name is the
// material's own.
TEST_F(ProceduralMaterial, OlderSizesMissingMipmapsAndAnEmptyPrototypeNameReadAsTheRulesSay)
{
    Procedural* material = Make<Procedural>();
    material->SetName("Oak");
    material->SetSize(10, 4);
    material->SetGenerateMipmaps(false);
    // The fields are written once, in the current layout, and the cases never touch these bytes.
    // Old data is imitated by changing the version and the field names in the type tree that
    // describes them, so the reader meets the same values under older names.
    const dynamic_array<uint8_t> bytes = WriteFields(*material);
    TypeTree tree;
    BuildObjectTypeTree(*material, tree, 0);
    const struct
    {
        int32_t version;
        const char* widthKey;
        const char* mipmapsKey;
        int32_t width;
        int32_t height;
        bool mipmaps;
    } cases[] = {
        {2, "m_MaximumSize", "m_GenerateMipmaps", 10, 10, false},
        {1, "m_MaximumSize", "m_OldMipmaps", 10, 10, true},
        {3, "m_Width", "m_GenerateMipmaps", 10, 4, false},
        {3, "m_Width", "m_OldMipmaps", 10, 4, true},
    };
    // At version 2 or 1 the stored 10 goes by the name "m_MaximumSize" and has to give both sizes,
    // so the result is 10 by 10 and the written height of 4 is ignored. At version 3 the two sizes
    // are read separately as 10 and 4. Where the mipmap field is renamed, the written false is not
    // found and the result is true.
    for (const auto& c : cases)
    {
        // Each case renames fields in its own copy of the tree. Working on the shared one would
        // leave the names of one case in place for the next, whose comparisons look for the
        // current names.
        TypeTree stored = tree;
        stored.GetNode(0).m_Version = c.version;
        // The loop renames nodes of the tree it is walking. That works because only names change:
        // no child is added, removed or moved, so the iterator's path through the siblings stays
        // the same.
        for (TypeTreeIterator child = stored.Root().Children(); !child.IsNull(); child = child.Next())
        {
            if (std::strcmp(child.Name(), "m_Width") == 0)
                stored.SetName(child, c.widthKey);
            else if (std::strcmp(child.Name(), "m_Height") == 0 && c.version <= 2)
                stored.SetName(child, "m_OldHeight");
            else if (std::strcmp(child.Name(), "m_GenerateMipmaps") == 0)
                stored.SetName(child, c.mipmapsKey);
        }
        Procedural* read = Make<Procedural>();
        read->SetName("Oak");
        ReadFieldsWithTree(*read, stored, bytes);
        EXPECT_EQ(c.width, read->GetWidth()) << c.version << " " << c.widthKey;
        EXPECT_EQ(c.height, read->GetHeight()) << c.version << " " << c.widthKey;
        EXPECT_EQ(c.mipmaps, read->GetGenerateMipmaps()) << c.version << " " << c.mipmapsKey;
        EXPECT_STREQ("Oak", read->GetData().m_PrototypeName.c_str());
    }
    // No name is set on this object, unlike in the loop above, so the "Oak" that fills the empty
    // prototype name can only have come out of the stored bytes. The name must therefore be read
    // before the prototype name is completed.
    Procedural* streamed = Make<Procedural>();
    ASSERT_TRUE(ReadFields(*streamed, bytes));
    EXPECT_STREQ("Oak", streamed->GetData().m_PrototypeName.c_str());
}

// The stored forms read back as written; with TALVO_WRITE_FUZZ_SEEDS set they are also the
// seeds of the stored-fields fuzz entry (its byte 0 picks the reader).
TEST_F(ProceduralMaterial, TheStoredFormsReadBackAndKeepTheirReadRules)
{
    Procedural* material = Make<Procedural>();
    material->SetSize(7, 8);
    material->SetLoadingBehavior(int32_t(ProceduralLoadingBehavior::LoadAtStartCached));
    // Of these three flags only the animated one survives the round trip. The stale-cache and
    // generate-at-load flags describe a moment in the running program and are gone after the read,
    // while the generate-everything flag, not set here, is added by it.
    material->SetFlags(kProceduralFlagAnimated | kProceduralFlagCacheStale | kProceduralFlagGenerateAtLoad);
    material->GetData().m_PrototypeName = "Bark";
    SubstanceInput size = Input("$outputsize", 8);
    size.value.scalar[0] = 5;
    size.value.scalar[1] = 4;
    size.internalIdentifier = 11;
    // The input records which outputs depend on it by package UID. The set must come back whole,
    // because it tells which textures a change of this input affects.
    size.alteredTexturesUID = {100};
    SubstanceInput choice = Input("choice", 4);
    choice.type = kSubstanceTypeEnumeration;
    choice.enumValues = {SubstanceEnumItem{1, "one"}, SubstanceEnumItem{2, "two"}};
    material->GetData().m_Inputs = {size, choice};
    // A single byte away from the start of the hash is set, so a hash that was skipped, shortened
    // or shifted while being stored would not give 9 back at index 3.
    material->GetData().m_Hash.Bytes()[3] = 9;
    const serialize_test::Bytes bytes = serialize_test::WriteBytes(*material);
    Procedural* read = Make<Procedural>();
    serialize_test::ReadBytes<StreamReadTransfer>(bytes, *read);
    EXPECT_EQ(7, read->GetWidth());
    EXPECT_EQ(8, read->GetHeight());
    EXPECT_EQ(int32_t(ProceduralLoadingBehavior::LoadAtStartCached), read->GetLoadingBehavior());
    EXPECT_EQ(kProceduralFlagAnimated | kProceduralFlagGenerateAll, read->GetFlags());
    ASSERT_EQ(2u, read->GetData().m_Inputs.size());
    // The mask picks two flags at once: the dirty one must be set after a read and the hint one
    // must be clear. Other flags of the input are left open by this check.
    EXPECT_EQ(kSubstanceInputDirty, read->GetData().m_Inputs[0].flags & (kSubstanceInputDirty | kSubstanceInputHint));
    EXPECT_EQ(std::set<uint32_t>{100}, read->GetData().m_Inputs[0].alteredTexturesUID);
    EXPECT_EQ(2u, read->GetData().m_Inputs[1].enumValues.size());
    EXPECT_EQ(9, read->GetData().m_Hash.Bytes()[3]);

    ProceduralTexture* texture = Make<ProceduralTexture>();
    ProceduralOutputDesc output;
    // The 64-bit texture UID holds two numbers. The high 32 bits are the UID the package gave the
    // output and the low 32 bits are the one the linker uses, so shifting 100 by 32 gives package
    // UID 100 with a linker UID of 0 until linking fills it in.
    output.substanceTextureUID = 100ull << 32;
    // Deliberately beyond the highest format the reader accepts, so that reading the bytes back
    // shows the fallback to 0. The same bytes then serve as a seed that reaches this branch.
    output.format = 7;
    texture->ApplyOutput(output);
    const serialize_test::Bytes textureBytes = serialize_test::WriteBytes(*texture);
    ProceduralTexture* readTexture = Make<ProceduralTexture>();
    serialize_test::ReadBytes<StreamReadTransfer>(textureBytes, *readTexture);
    // A Format past 3 is read as 0.
    EXPECT_EQ(0, readTexture->GetOutputForMaterial().format);
    EXPECT_EQ(100u, readTexture->GetOutputForMaterial().PackageUID());

    if (const char* folder = std::getenv("TALVO_WRITE_FUZZ_SEEDS"))
    {
        // The kind goes in front of the stored bytes because the fuzz entry takes its first byte
        // as the choice of reader: 0 is even and picks the material, 1 is odd and picks the
        // texture. The folder has to exist already, since opening a file does not create it. A
        // failed assertion leaves only this lambda, and the test goes on with the next seed.
        const auto write = [&](const char* name, uint8_t kind, const serialize_test::Bytes& stored) {
            std::vector<uint8_t> seed{kind};
            seed.insert(seed.end(), stored.begin(), stored.end());
            const std::string path = std::string(folder) + "/" + name;
            std::FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.data(), 1, seed.size(), file);
            std::fclose(file);
        };
        write("material-two-inputs", 0, bytes);
        write("texture-format-7", 1, textureBytes);
    }
}

// Procedural textures under the same object model.
class ProceduralTexture : public ProceduralMaterial
{
protected:
    using Texture = ::ProceduralTexture;

    // A generated result over storage of its whole chain (RGBA8).
    static SubstanceResult Result(std::vector<uint8_t>& storage, uint16_t width, uint16_t height, uint8_t mipCount)
    {
        // The result only points into the caller's storage, so the vector must outlive it and must
        // not be resized while it is in use. For the same reason such a result is not one to pass
        // to FreeSubstanceResult. A mip count of 0 stands for the whole chain, and the storage is
        // sized to match.
        SubstanceResult result;
        result.width = width;
        result.height = height;
        result.format = loom::kFormatRGBA8;
        result.mipCount = mipCount;
        storage.assign(loom::GetChainSize(loom::kFormatRGBA8, width, height, mipCount), 0);
        for (size_t i = 0; i < storage.size(); ++i)
            storage[i] = uint8_t(i);
        result.pixels = storage.data();
        result.dataSize = storage.size();
        return result;
    }
};

// For 256 x 128 the longer side decides the count: 256, 128, 64, 32, 16, 8, 4, 2 and 1 make nine
// levels. The texture must report those nine and not the 0 it was given.
TEST_F(ProceduralTexture, AResultOfMipCountZeroGetsTheWholeChain)
{
    Texture* texture = Make<Texture>();
    std::vector<uint8_t> storage;
    SubstanceResult result = Result(storage, 256, 128, 0);
    texture->UploadResult(result);
    EXPECT_EQ(9, texture->GetMipmapCount());
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kProceduralUploadGenerated, texture->GetOutputForMaterial().uploadState);
}

TEST_F(ProceduralTexture, AReadableRawOutputKeepsItsPixelsAndOtherFormatsWarn)
{
    Procedural* material = Make<Procedural>();
    // Whether the pixels are kept is asked of the material, not of the texture, so the flag is set
    // and the material attached before the upload. Output format 1 is the raw one that makes them
    // readable.
    material->SetFlags(kProceduralFlagReadable);
    material->SetName("Oak");
    Texture* texture = Make<Texture>();
    texture->SetSubstanceMaterial(material);
    ProceduralOutputDesc output;
    output.format = 1;
    texture->ApplyOutput(output);
    std::vector<uint8_t> storage;
    SubstanceResult result = Result(storage, 64, 64, 1);
    texture->UploadResult(result);
    std::vector<ColorRGBA32> pixels(64 * 64);
    ASSERT_TRUE(texture->CopyPixels32(pixels.data()));
    EXPECT_EQ(0, std::memcmp(pixels.data(), storage.data(), 64 * 64 * 4));

    output.format = 0;
    texture->ApplyOutput(output);
    // The capture starts after the successful copy, so the single message counted below belongs to
    // the refused one. The texture has the same upload as before; only its output format went from
    // 1 to 0.
    LogCapture log;
    EXPECT_FALSE(texture->CopyPixels32(pixels.data()));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Substance Oak should be set to RAW in order to use GetPixels32 on its texture outputs.",
              log.messages()[0].text);
}

TEST_F(ProceduralTexture, AResultSmallerThanItsDescriptionIsNotUploaded)
{
    Texture* texture = Make<Texture>();
    std::vector<uint8_t> storage;
    SubstanceResult result = Result(storage, 32, 32, 1);
    // One byte less than 32 x 32 pixels need. The upload has to compare the size with the
    // description before it reads any pixels, or it would run past the end. Refusal shows as a
    // data width still at 0 and one logged message.
    result.dataSize -= 1;
    LogCapture log;
    texture->UploadResult(result);
    EXPECT_EQ(0, texture->GetDataWidth());
    EXPECT_EQ(1u, log.messages().size());
}

// Uploads reach the device as a texture of the generated size: the placeholder is one red
// texel, a result of the size already uploaded updates it in place, any other is a fresh one.
TEST_F(ProceduralTexture, ThePlaceholderIsOneRedTexelAndSameSizedResultsUpdateInPlace)
{
    RecordingGfxDevice device;
    device.Init(2);
    // The recording device is made current before the texture exists, so that everything the
    // texture does on a device, from its first upload to its deletion, lands in this recorder.
    SetGfxDevice(&device);
    Texture* texture = Make<Texture>();
    const int32_t id = texture->GetTextureID().m_ID;
    texture->UploadPlaceholder();
    ASSERT_EQ(1u, device.GetTextures().count(id));
    const RecordingGfxDevice::UploadedTexture& placeholder = device.GetTextures().at(id);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x00, 0x00, 0xFF}), placeholder.bytes);
    EXPECT_EQ(1, placeholder.width);
    EXPECT_EQ(int32_t(kTexFormatARGB32), placeholder.format);
    EXPECT_EQ(kProceduralUploadPlaceholder, texture->GetOutputForMaterial().uploadState);

    struct Step
    {
        const char* what;
        uint16_t width;
        uint16_t height;
        uint8_t mipCount;
        bool inPlace;
    };
    // The order of the steps matters, since each is compared with the upload just before it. The
    // fourth keeps 32 x 16 but asks for the whole chain instead of one level, and that alone
    // forces a fresh texture. The fifth changes the size, and the sixth repeats it and may update
    // in place again.
    const Step steps[] = {
        {"after the placeholder", 32, 16, 1, false},
        {"the same size", 32, 16, 1, true},
        {"the same size again", 32, 16, 1, true},
        {"more levels", 32, 16, 0, false},
        {"another size", 16, 16, 0, false},
        {"that size again", 16, 16, 0, true},
    };
    for (const Step& step : steps)
    {
        std::vector<uint8_t> storage;
        SubstanceResult result = Result(storage, step.width, step.height, step.mipCount);
        // The record of calls is emptied first, so the count of deletions below is that of this
        // step and not a running total.
        device.ClearCalls();
        texture->UploadResult(result);
        // A fresh upload gives the old texture back first and creates the new one.
        EXPECT_EQ(step.inPlace ? 0u : 1u, device.CountCalls("DeleteTexture")) << step.what;
        ASSERT_EQ(1u, device.GetTextures().count(id)) << step.what;
        const RecordingGfxDevice::UploadedTexture& uploaded = device.GetTextures().at(id);
        EXPECT_EQ(step.inPlace ? 0u : kUploadTextureCreate, uploaded.uploadFlags & kUploadTextureCreate) << step.what;
        EXPECT_EQ(step.width, uploaded.width) << step.what;
        EXPECT_EQ(storage, uploaded.bytes) << step.what;
        EXPECT_EQ(kProceduralUploadGenerated, texture->GetOutputForMaterial().uploadState) << step.what;
    }
    // The texture has to go while the recorder is still the current device, because the recorder
    // is a local of this test. Clearing the device pointer afterwards keeps later tests from
    // reaching an object that no longer exists.
    DestroyObject(texture);
    SetGfxDevice(nullptr);
}

// The queue end to end with its worker: the same fixture, under the suite of the queue.
class SubstanceSystem : public ProceduralMaterial
{
protected:
    // A package of one prototype with one 16 x 16 output (UID 100).
    SubstanceArchive* MakePackage()
    {
        loom::Assembly assembly;
        loom::AssemblyPrototype prototype;
        prototype.name = "Bark";
        // The default of 4 in both directions is a power of two: 2 to the 4th is 16, the width the
        // queue test expects of the finished texture.
        prototype.inputs = {{1, loom::kInputInteger2, "$outputsize", {4, 4, 0, 0}}};
        loom::AssemblyOutput output;
        output.uid = 100;
        prototype.outputs.push_back(output);
        assembly.prototypes.push_back(prototype);
        const std::vector<uint8_t> bytes = loom::WriteAssembly(assembly);
        SubstanceArchive* package = Make<SubstanceArchive>();
        package->SetAssembly(bytes.data(), bytes.size());
        return package;
    }
    Procedural* MakeMaterial(SubstanceArchive& package, ::ProceduralTexture*& texture)
    {
        // SetupTextures runs last because it needs everything set before it: the package, the
        // texture list and the prototype name. The name "Bark" and the package UID 100 have to
        // match those in MakePackage, otherwise the material has no prototype or output to attach
        // to.
        Procedural* material = Make<Procedural>();
        texture = Make<::ProceduralTexture>();
        ProceduralOutputDesc output;
        output.substanceTextureUID = 100ull << 32;
        output.format = 1;
        output.mipmaps = 1;
        texture->ApplyOutput(output);
        texture->SetSubstanceMaterial(material);
        material->SetSubstancePackage(&package);
        material->GetTextures().push_back(PPtr<::ProceduralTexture>(texture));
        material->GetData().m_PrototypeName = "Bark";
        material->GetData().m_Flags = kProceduralFlagGenerateAll;
        material->GetData().instanceID = uint32_t(material->GetInstanceID());
        material->SetupTextures();
        return material;
    }
    // Updates until the condition holds (at most a few seconds).
    template <class Condition>
    bool UpdateUntil(::SubstanceSystem& system, Condition condition)
    {
        // The condition is tested before each update, so one that already holds causes no update
        // at all. With 5000 rounds of at least a millisecond each, a condition that never comes
        // true fails the test after some seconds instead of hanging it. The final test of the
        // condition also counts what the last update brought.
        for (int32_t i = 0; i < 5000 && !condition(); ++i)
        {
            system.Update(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }
};

TEST_F(SubstanceSystem, FortyOneMaterialsAreLinkedGeneratedAndIntegratedFortyPerUpdate)
{
    ::SubstanceSystem system(2);
    ASSERT_TRUE(system.IsValid());
    system.EnableGeneration();
    SubstanceArchive* package = MakePackage();
    std::vector<Procedural*> materials;
    std::vector<::ProceduralTexture*> textures;
    for (int32_t i = 0; i < 41; ++i)
    {
        ::ProceduralTexture* texture = nullptr;
        materials.push_back(MakeMaterial(*package, texture));
        textures.push_back(texture);
        ASSERT_FALSE(materials.back()->IsBroken());
        materials.back()->SetPendingGenerations(1);
        system.QueueSubstance(*materials.back(), false);
    }
    // Queued twice before the worker ran: still one link request each (and the switch that
    // enables generation).
    system.QueueSubstance(*materials[0], false);
    EXPECT_EQ(42u, system.GetMainToWorkerList().size());
    EXPECT_EQ(0, materials[0]->GetPendingGenerations());
    // Queueing material 0 a second time cost it the one pending generation set above, while no
    // entry was added to the list. The count goes back to 1 so that it matches the single
    // generation still to come and ends at 0 like the others.
    materials[0]->SetPendingGenerations(1);
    // Linked: every material's generation request is queued by the next updates.
    ASSERT_TRUE(UpdateUntil(system, [&] {
        for (Procedural* material : materials)
            if (material->GetData().linkedData == nullptr)
                return false;
        return true;
    }));
    // The worker generates all 41 while the main thread stays away: one apply and one
    // result each.
    for (int32_t i = 0; i < 5000 && system.CountWorkerToMain() < 82; ++i)
    {
        // Only to hand the generation requests over.
        if (!system.GetMainToWorkerList().empty())
            system.Update(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // 41 materials with one apply and one result each make 82 commands. The count must be complete
    // before the next update, because the limit of forty shows only when all the results are
    // waiting together.
    ASSERT_EQ(82u, system.CountWorkerToMain());
    // The first update integrates forty of the 41 results and leaves one, with its output still
    // counted as pending. The second takes that last one. Only then do the textures have their
    // size and the pending counts reach 0.
    system.Update(true);
    EXPECT_EQ(1u, system.GetResultsToIntegrateCount());
    EXPECT_EQ(1, system.GetOutputsPending());
    system.Update(true);
    EXPECT_EQ(0u, system.GetResultsToIntegrateCount());
    EXPECT_EQ(0, system.GetOutputsPending());
    for (size_t i = 0; i < textures.size(); ++i)
    {
        EXPECT_EQ(16, textures[i]->GetDataWidth()) << i;
        EXPECT_EQ(0, materials[i]->GetPendingGenerations()) << i;
    }
    system.WaitForProcessing();
    EXPECT_FALSE(system.IsProcessing());
}

TEST_F(SubstanceSystem, AMaterialDestroyedWhileItsResultsWaitHasThemFreed)
{
    ::SubstanceSystem system(1);
    system.EnableGeneration();
    SubstanceArchive* package = MakePackage();
    ::ProceduralTexture* texture = nullptr;
    Procedural* material = MakeMaterial(*package, texture);
    material->SetPendingGenerations(1);
    system.QueueSubstance(*material, false);
    ASSERT_TRUE(UpdateUntil(system, [&] { return material->GetData().linkedData != nullptr; }));
    for (int32_t i = 0; i < 5000 && system.CountWorkerToMain() < 2; ++i)
    {
        if (!system.GetMainToWorkerList().empty())
            system.Update(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One apply and one result are waiting and have not been taken in by the main thread. This is
    // the state the test needs, as the material must vanish between generation and integration.
    ASSERT_EQ(2u, system.CountWorkerToMain());
    // Only the material is destroyed; its texture lives on. The update has to notice that the
    // owner is gone, free the pixels and bring the pending count to 0, so the texture must still
    // have no data afterwards.
    DestroyObject(material);
    system.Update(true);
    EXPECT_EQ(0, system.GetOutputsPending());
    EXPECT_EQ(0, texture->GetDataWidth());
    system.WaitForProcessing();
}

TEST_F(SubstanceSystem, AnInjectedKitErrorIsReportedWithTheMaterialAndBreaksIt)
{
    // Generation stays off, so that the worker drops the queued request and the test runs
    // the generation itself.
    ::SubstanceSystem system(1);
    SubstanceArchive* package = MakePackage();
    ::ProceduralTexture* texture = nullptr;
    Procedural* material = MakeMaterial(*package, texture);
    material->SetName("Oak");
    material->SetPendingGenerations(1);
    system.QueueSubstance(*material, false);
    // Being linked is not enough here. The wait also asks for the queue to be idle, so that the
    // worker has nothing left to run when the test arms the failing call and computes on its own
    // thread.
    ASSERT_TRUE(UpdateUntil(system, [&] { return material->GetData().linkedData != nullptr && !system.IsProcessing(); }));
    // The run works on a copy, as a queued request would, so the material itself can learn of the
    // failure only through the update below. The copy belongs to the test and is destroyed at its
    // end.
    ProceduralMaterialData* request = ProceduralMaterialData::CreateCopy(material->GetData());
    // The budget's options and run, then the outputs: the third call fails.
    loom::SetFailingCall(3);
    system.Compute(*request);
    loom::SetFailingCall(0);
    // Whatever the failed run left behind is freed and the list emptied before the update, which
    // would otherwise find entries whose pixels are already gone.
    for (auto& [id, result] : system.GetResults())
        FreeSubstanceResult(result);
    system.GetResults().clear();
    // Capturing starts after the run, so the one message comes from the update: the error travels
    // to the main thread as a command and is reported there, where the material's name is at hand
    // and the material can be marked broken.
    LogCapture log;
    system.Update(true);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Failed to apply substance texture outputs Material(Oak) Error Code (100)", log.messages()[0].text);
    EXPECT_TRUE(material->IsBroken());
    ProceduralMaterialData::Destroy(request);
    system.WaitForProcessing();
}

// The test holds the lock on the very thread that calls Update. If the update waited for the lock
// instead of going on without it, the test would hang here. The command stays in flight meanwhile,
// and the system keeps counting as busy until an update gets the list.
TEST_F(SubstanceSystem, TheMainThreadSkipsTheWorkersListWhileTheWorkerHoldsItsLock)
{
    ::SubstanceSystem system(1);
    SubstanceCommand nothing;
    nothing.id = kSubstanceNothing;
    system.PostToMain(nothing);
    EXPECT_EQ(1, system.GetCommandsInFlight());
    // Held as the worker holds it while it posts: the update goes on without the list.
    system.TakeListLock();
    system.Update(true);
    system.Update(true);
    // An update that did not get the lock must not release it either; the lock has to be as the
    // test left it.
    EXPECT_TRUE(system.IsListLockTaken());
    EXPECT_EQ(1, system.GetCommandsInFlight());
    EXPECT_TRUE(system.IsProcessing());
    system.ReleaseListLock();
    system.Update(true);
    EXPECT_EQ(0, system.GetCommandsInFlight());
    EXPECT_FALSE(system.IsProcessing());

    // A worker posting while the lock is held waits for it, and posts once it is let go.
    std::atomic<bool> posted{false};
    // This is the opposite rule for the posting side: a worker must wait, because skipping would
    // lose its command. The flag is atomic since this thread reads it while the other may be
    // writing it.
    system.TakeListLock();
    std::thread worker([&] {
        system.PostToMain(nothing);
        posted.store(true);
    });
    // The pause gives the thread time to reach the lock. If it is slow to start, the check below
    // still holds, so a loaded machine cannot make this test fail by mistake.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(posted.load());
    system.ReleaseListLock();
    worker.join();
    EXPECT_TRUE(posted.load());
    system.Update(true);
    EXPECT_EQ(0, system.GetCommandsInFlight());
}

TEST_F(SubstanceSystem, AListThatGrewPastThirtyTwoCommandsGivesItsStorageBack)
{
    ::SubstanceSystem system(1);
    // Capacity doubles from 1: 32 commands fit in 32, the 33rd makes it 64.
    for (const auto& [count, kept] : {std::pair<int32_t, bool>{32, true}, {33, false}, {1, true}})
    {
        // A new list per round, since capacity only grows as commands are pushed and would carry
        // over. With 32 commands the capacity stays at 32 and the storage is kept for reuse; the
        // 33rd doubles it to 64, and after processing it has to be 0.
        dynamic_array<SubstanceCommand> list(kMemSubstance);
        for (int32_t i = 0; i < count; ++i)
        {
            SubstanceCommand nothing;
            nothing.id = kSubstanceNothing;
            list.push_back(nothing);
        }
        const size_t capacity = list.capacity();
        system.ProcessCommands(list, false);
        EXPECT_EQ(0u, list.size()) << count;
        EXPECT_EQ(kept ? capacity : 0u, list.capacity()) << count;
    }
}

TEST_F(SubstanceSystem, SetMemoryBudgetTablesFollowTheProcessorUsage)
{
    struct Case
    {
        int32_t usage;
        int32_t cores;
        std::vector<uint8_t> first;
    };
    // Usage 1 marks one entry with 9 and leaves the rest at 1. Usage 2 marks three entries with
    // six cores but still one with a single core, so the table never ends up without a marked
    // entry in these cases. Usage 3 marks all four that are looked at.
    const Case cases[] = {{1, 6, {9, 1, 1, 1}}, {2, 6, {9, 9, 9, 1}}, {3, 6, {9, 9, 9, 9}}, {2, 1, {9, 1, 1, 1}}};
    for (const Case& c : cases)
    {
        uint8_t record[loom::kOptionsSize];
        BuildSubstanceOptions(c.usage, c.cores, 77, record);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(c.first[i], record[4 + i]) << "usage " << c.usage << " entry " << i;
        uint64_t budget = 0;
        // The 64-bit budget sits at byte 72 of the record, behind the table that starts at byte 4.
        // It is copied out because a plain byte array gives no promise of the alignment a 64-bit
        // read needs.
        std::memcpy(&budget, record + 72, 8);
        EXPECT_EQ(77u, budget);
        EXPECT_EQ(0, record[0]);
    }
    uint8_t all[loom::kOptionsSize];
    BuildSubstanceOptions(3, 6, 1, all);
    // Usage 3 fills all 32 entries, although only six cores were given, so here the core count
    // does not limit the table.
    for (int32_t i = 0; i < 32; ++i)
        EXPECT_EQ(9, all[4 + i]);
    EXPECT_EQ(64ull << 20, GetSubstanceMemoryBudget(5));
    EXPECT_EQ(0u, GetSubstanceMemoryBudget(3));
    EXPECT_EQ(256ull << 20, GetSubstanceMemoryBudget(2));
}

// One assembly of one prototype whose outputs 10 and 11 carry the two given usages.
std::vector<uint8_t> TwoOutputAssembly()
{
    loom::Assembly assembly;
    loom::AssemblyPrototype prototype;
    prototype.name = "Moss";
    prototype.inputs = {{1, loom::kInputFloat1, "tone", {0, 0, 0, 0}}};
    // The UIDs 10 and 11 and the input's UID 1 are relied on by the linking tests below, which use
    // them to tell an output that kept its package UID from one that was renumbered.
    for (uint32_t uid : {10u, 11u})
    {
        loom::AssemblyOutput output;
        output.uid = uid;
        prototype.outputs.push_back(output);
    }
    assembly.prototypes.push_back(prototype);
    return loom::WriteAssembly(assembly);
}

TEST(SubstanceLink, ShuffleOutputsLaysOutChannelsByUsageAndAlphaSource)
{
    const std::vector<uint8_t> assembly = TwoOutputAssembly();
    loom::LinkerContext* context = nullptr;
    loom::Linker* linker = nullptr;
    // The context comes first, then a linker made from it, then the assembly: each step needs the
    // one before. The release at the end runs the other way, linker before context.
    ASSERT_EQ(loom::kOk, loom::CreateLinkerContext(&context, loom::kLinkerVersion, loom::kLinkerOptions));
    ASSERT_EQ(loom::kOk, loom::CreateLinker(&linker, context));
    ASSERT_EQ(loom::kOk, loom::PushAssembly(linker, assembly.data(), assembly.size()));
    // Three descriptions share two package outputs. The first and third both come from UID 10 but
    // ask for different layouts, and the second, from UID 11, takes its alpha from UID 10.
    std::vector<ProceduralOutputDesc> outputs(3);
    outputs[0].substanceTextureUID = (10ull << 32) | 10;
    outputs[0].recordedUsage = 3;
    outputs[1].substanceTextureUID = (11ull << 32) | 11;
    outputs[1].alphaSource = 2;
    outputs[1].alphaSourceUID = (10ull << 32) | 10;
    outputs[2].substanceTextureUID = (10ull << 32) | 10;
    outputs[2].engineFormat = kTexFormatARGB32;
    std::vector<SubstanceInput> inputs(1);
    // Before the pass the input affects output 10 alone. As output 11 reads its alpha from 10, a
    // change of this input also changes 11, and the set has to grow to both; otherwise 11 would
    // not be generated again and would keep old alpha.
    inputs[0].alteredTexturesUID = {10};
    ASSERT_EQ(0u, ShuffleOutputs(linker, outputs, inputs));
    // Every output got a laid-out UID of its own, and the input that changes the alpha
    // source now changes the output that reads it too.
    EXPECT_NE(10u, outputs[0].LinkerUID());
    EXPECT_NE(outputs[0].LinkerUID(), outputs[1].LinkerUID());
    EXPECT_EQ(10u, outputs[0].shuffleSourceUID);
    EXPECT_EQ(11u, outputs[1].shuffleSourceUID);
    EXPECT_EQ((std::set<uint32_t>{10, 11}), inputs[0].alteredTexturesUID);
    loom::ReleaseLinker(linker);
    loom::ReleaseLinkerContext(context);
}

TEST(SubstanceLink, TheCollisionCallbackRenumbersTheCurrentRequestsUIDs)
{
    ProceduralMaterialData request;
    request.outputs.resize(2);
    request.outputs[0].substanceTextureUID = (10ull << 32) | 10;
    request.outputs[1].substanceTextureUID = (11ull << 32) | 11;
    request.outputs[1].alphaSourceUID = (10ull << 32) | 10;
    request.m_Inputs.resize(2);
    request.m_Inputs[0].internalIdentifier = 1;
    request.m_Inputs[1].internalIdentifier = 1;
    // The callback is given only a kind and two UIDs, so it finds the request to change through
    // this pointer. It has to be set before the linker can report a collision and cleared
    // afterwards, as the request here is a local.
    SetLinkerCurrentRequest(&request);
    // Output UID 10 becomes 500 wherever the linker's half is used: in the first output and in the
    // second one's alpha source. The package half stays 10, since it is what still identifies the
    // output in the package.
    OnLinkerUIDCollision(loom::kCollisionOutput, 10, 500);
    OnLinkerUIDCollision(loom::kCollisionInput, 1, 600);
    // A collision kind that is neither output nor input. It names UID 11, which the second output
    // does have, so finding 11 unchanged shows that the call was ignored and not merely without a
    // match.
    OnLinkerUIDCollision(7, 11, 700);
    SetLinkerCurrentRequest(nullptr);
    EXPECT_EQ(500u, request.outputs[0].LinkerUID());
    EXPECT_EQ(10u, request.outputs[0].PackageUID());
    EXPECT_EQ(500u, request.outputs[1].AlphaLinkerUID());
    EXPECT_EQ(11u, request.outputs[1].LinkerUID());
    // Only the first input of that UID.
    EXPECT_EQ(600u, request.m_Inputs[0].linkedIdentifier);
    EXPECT_EQ(0u, request.m_Inputs[1].linkedIdentifier);
}

// Link requests of the Moss prototype over one package, as the loader hands them over.
struct LinkRequests
{
    // The outputs start with a package UID in the high half and 0 in the low half, so a linker UID
    // found later was put there by the pass. Input 1 and outputs 10 and 11 are those of
    // TwoOutputAssembly, and all requests use the same package object, which is what makes their
    // UIDs collide.
    explicit LinkRequests(size_t count)
    {
        const std::vector<uint8_t> assembly = TwoOutputAssembly();
        package = SubstancePackageData::Create(assembly.data(), assembly.size());
        for (size_t i = 0; i < count; ++i)
        {
            ProceduralMaterialData* request = TALVO_NEW(ProceduralMaterialData, kMemSubstance)();
            request->SetPackageData(package);
            request->m_PrototypeName = "Moss";
            request->instanceID = uint32_t(100 + i);
            request->m_Inputs.resize(1);
            request->m_Inputs[0].name = "tone";
            request->m_Inputs[0].internalType = loom::kInputFloat1;
            request->m_Inputs[0].internalIdentifier = 1;
            request->outputs.resize(2);
            request->outputs[0].substanceTextureUID = 10ull << 32;
            request->outputs[1].substanceTextureUID = 11ull << 32;
            for (ProceduralOutputDesc& output : request->outputs)
            {
                output.engineFormat = kTexFormatRGBA32;
                output.mipmaps = 1;
            }
            requests.push_back(request);
        }
    }
    // The requests go first because they point at the package. The reference taken when the
    // package was created is given back last.
    ~LinkRequests()
    {
        for (ProceduralMaterialData* request : requests)
            ProceduralMaterialData::Destroy(request);
        package->Release();
    }
    SubstancePackageData* package = nullptr;
    std::vector<ProceduralMaterialData*> requests;
};

TEST(SubstanceLink, TwoMaterialsOfOnePrototypeRenumberTheSecondCopyAndShareTheLinkedData)
{
    ::SubstanceSystem system(1);
    LinkRequests link(2);
    // Both requests go through one call. The shared linked data and the renumbering checked below
    // come from being linked together; two separate calls would not put the copies into the same
    // link.
    PackSubstances(link.requests, system);
    ProceduralMaterialData& first = *link.requests[0];
    ProceduralMaterialData& second = *link.requests[1];
    ASSERT_FALSE(first.IsBroken());
    ASSERT_FALSE(second.IsBroken());
    // The first copy keeps the package's UIDs; the second copy's were renumbered by the
    // linker and reached the request through the callback, package halves untouched.
    EXPECT_EQ(1u, first.m_Inputs[0].linkedIdentifier);
    EXPECT_NE(1u, second.m_Inputs[0].linkedIdentifier);
    EXPECT_NE(0u, second.m_Inputs[0].linkedIdentifier);
    EXPECT_EQ(1u, second.m_Inputs[0].internalIdentifier);
    EXPECT_EQ(10u, first.outputs[0].shuffleSourceUID);
    EXPECT_EQ(11u, first.outputs[1].shuffleSourceUID);
    EXPECT_NE(10u, second.outputs[0].shuffleSourceUID);
    EXPECT_NE(11u, second.outputs[1].shuffleSourceUID);
    EXPECT_NE(second.outputs[0].shuffleSourceUID, second.outputs[1].shuffleSourceUID);
    EXPECT_EQ(10u, second.outputs[0].PackageUID());
    EXPECT_EQ(11u, second.outputs[1].PackageUID());
    // One linked data set for both, holding both copies' inputs.
    ASSERT_NE(nullptr, first.linkedData);
    EXPECT_EQ(first.linkedData, second.linkedData);
    // One reference per request, so destroying either request leaves the data alive for the other.
    EXPECT_EQ(2, first.linkedData->GetRefCount());
    // The shared data holds an input for each copy, so the two "tone" inputs need different
    // indices. With the same index, setting one material's value would change the other's.
    EXPECT_NE(first.m_Inputs[0].internalIndex, second.m_Inputs[0].internalIndex);
    std::set<uint32_t> outputUIDs;
    for (const ProceduralMaterialData* request : link.requests)
        for (const ProceduralOutputDesc& output : request->outputs)
            outputUIDs.insert(output.LinkerUID());
    // Two requests with two outputs each must give four different linker UIDs; a smaller set would
    // mean that two textures are told apart by nothing.
    EXPECT_EQ(4u, outputUIDs.size());
    system.Update(true);
}

// Each kit call of the pass failing in turn: the material is broken with one error that
// names the failed step, and a pass past the last call links it.
TEST(SubstanceLink, AnInjectedKitErrorBreaksTheMaterialWithOneError)
{
    ::SubstanceSystem system(1);
    bool linkedOnce = false;
    std::set<std::string> steps;
    // The failure moves one kit call further each round until it lies past the last call and the
    // pass links. The bound of 40 only stops a loop that would never get there: should the pass
    // come to make 40 calls or more, it has to be raised.
    for (uint64_t failing = 1; failing <= 40 && !linkedOnce; ++failing)
    {
        // New requests for every round, because one broken by the round before would say nothing
        // about this one.
        LinkRequests link(1);
        LogCapture log;
        loom::SetFailingCall(failing);
        PackSubstances(link.requests, system);
        // Failing is switched off straight after the pass, so the kit calls of the checks and of
        // the clean-up at the end of the round are not affected.
        loom::SetFailingCall(0);
        ProceduralMaterialData& request = *link.requests[0];
        if (!request.IsBroken())
        {
            EXPECT_NE(nullptr, request.linkedData) << failing;
            linkedOnce = true;
            continue;
        }
        EXPECT_EQ(nullptr, request.linkedData) << failing;
        ASSERT_EQ(1u, log.messages().size()) << failing;
        const std::string text = log.messages()[0].text;
        // Several calls can fail with the same text, for example when a step runs once per output.
        // The set keeps one of each, so it lists the steps and not the calls.
        steps.insert(text);
        EXPECT_TRUE(text.rfind("Failed to pack substance", 0) == 0 || text == "Failed to initialize substance linker")
            << failing << ": " << text;
    }
    EXPECT_TRUE(linkedOnce);
    // Every step of the pass that calls the kit.
    const std::set<std::string> expected = {"Failed to initialize substance linker",
                                            "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                                            "Failed to pack substance (ShuffleOutputs, 100)",
                                            "Failed to pack substances (substanceLinkerHandleSelectOutputs)",
                                            "Failed to pack substance (Substance_Linker_Select_Select, 100)",
                                            "Failed to pack substances (substanceLinkerHandleLink)",
                                            "Failed to pack substances (substanceHandleInit)",
                                            "Failed to pack substances (SubstanceInputDesc)"};
    // The comparison goes both ways: a message that no longer appears fails it, and so does a new
    // one. A step added to the pass with its own message needs an entry in the list above.
    EXPECT_EQ(expected, steps);
    system.Update(true);
}

// A 16 x 8 RGBA8 output of its whole chain.
SubstanceResult MakeResult(std::vector<uint8_t>& storage)
{
    // As with the other fixture's result, the pixels stay in the caller's storage, which must
    // outlive the result. The chain of 16 x 8 goes down to 1 x 1 in five levels, and the byte
    // pattern wraps at 256.
    SubstanceResult result;
    result.width = 16;
    result.height = 8;
    result.format = loom::kFormatRGBA8;
    result.mipCount = 0;
    storage.resize(loom::GetChainSize(loom::kFormatRGBA8, 16, 8, 0));
    for (size_t i = 0; i < storage.size(); ++i)
        storage[i] = uint8_t(i * 7);
    result.pixels = storage.data();
    result.dataSize = storage.size();
    return result;
}

// The cache's files go through the engine's file system.
class SubstanceCache : public ProceduralMaterial
{
};

// Without padding, the bytes 1, 23 and 12, 3 would both be written as "123" and two materials
// would share a folder. With three digits each they give "001023" and "012003". Sixteen bytes of
// three digits make the 48 characters.
TEST_F(SubstanceCache, FolderNamesPadEveryByteSoTwoHashesNeverShareOne)
{
    Hash128 a;
    Hash128 b;
    a.Bytes()[0] = 1;
    a.Bytes()[1] = 23;
    b.Bytes()[0] = 12;
    b.Bytes()[1] = 3;
    EXPECT_NE(GetSubstanceCacheFolderName(a), GetSubstanceCacheFolderName(b));
    EXPECT_EQ(48u, GetSubstanceCacheFolderName(a).size());
    EXPECT_EQ(0, std::strncmp(GetSubstanceCacheFolderName(a).c_str(), "001023000", 9));
}

TEST_F(SubstanceCache, AWrittenFileReadsBackAndCorruptFilesAreRefused)
{
    std::vector<uint8_t> storage;
    const SubstanceResult result = MakeResult(storage);
    const std::vector<uint8_t> file = EncodeCachedOutput(result);
    ASSERT_GT(file.size(), kSubstanceCacheHeaderSize);
    SubstanceResult read;
    ASSERT_TRUE(DecodeCachedOutput(file.data(), file.size(), read));
    EXPECT_EQ(16, read.width);
    EXPECT_EQ(0, read.mipCount);
    ASSERT_EQ(storage.size(), read.dataSize);
    EXPECT_EQ(0, std::memcmp(storage.data(), read.pixels, storage.size()));
    // A successful decode hands over pixels of its own, unlike the result that was encoded, so
    // they have to be freed here.
    FreeSubstanceResult(read);

    struct Corruption
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Every entry starts as a copy of the good file and is spoilt in one place, so a refusal can
    // be put down to that one check.
    std::vector<Corruption> corrupt;
    corrupt.push_back({"bad magic", file});
    corrupt.back().bytes[0] ^= 0xFF;
    corrupt.push_back({"one byte too many", file});
    corrupt.back().bytes.push_back(0);
    corrupt.push_back({"short compressed data", std::vector<uint8_t>(file.begin(), file.end() - 1)});
    corrupt.push_back({"lying raw size", file});
    // Flipping one bit at byte 16 makes the recorded raw size disagree with the pixels that the
    // rest of the header describes, while the file's length stays right.
    corrupt.back().bytes[16] ^= 0x04;
    // The raw size at byte 16 is part of the header, so a cut after 12 bytes ends inside it. The
    // decoder has to check the length before it reads the later fields.
    corrupt.push_back({"header alone", std::vector<uint8_t>(file.begin(), file.begin() + 12)});
    corrupt.push_back({"unknown format", file});
    corrupt.back().bytes[8] = 5;
    for (const Corruption& c : corrupt)
    {
        SubstanceResult refused;
        EXPECT_FALSE(DecodeCachedOutput(c.bytes.data(), c.bytes.size(), refused)) << c.what;
        // A refused file must leave no pixels behind, since a caller that was told false has no
        // reason to free any.
        EXPECT_EQ(nullptr, refused.pixels) << c.what;
    }
}

TEST_F(SubstanceCache, ACorruptFileOnDiskIsDeletedAndNotRead)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talvo-substance-cache-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> storage;
    const SubstanceResult result = MakeResult(storage);
    std::vector<uint8_t> file = EncodeCachedOutput(result);
    // The extra byte is the whole damage. Taking it off again further down makes the same bytes
    // readable, which shows that the earlier refusals were due to it and not to the path or the
    // output.
    file.push_back(0);
    const std::string path = (folder / "10.cache").string();
    ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), path.c_str()));
    std::map<int32_t, SubstanceResult> results;
    ProceduralOutputDesc output;
    // The instance ID is the key under which the result is filed, so the pixels are found at 5 in
    // the map, while the UID 10 matches the name of the file.
    output.textureInstanceID = 5;
    output.substanceTextureUID = 10ull << 32;
    EXPECT_FALSE(ReadCachedOutput(path.c_str(), results, output, true));
    EXPECT_FALSE(ReadCachedOutput(path.c_str(), results, output, false));
    EXPECT_TRUE(results.empty());
    file.pop_back();
    ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), path.c_str()));
    EXPECT_TRUE(ReadCachedOutput(path.c_str(), results, output, false));
    ASSERT_EQ(1u, results.size());
    FreeSubstanceResult(results[5]);
    std::filesystem::remove_all(folder);
}
// A material's outputs of different sizes written to its folder of the download cache and
// read back: every one gives its own pixels again, and the folder's entry counts the bytes
// of its files.
TEST_F(SubstanceCache, OutputsOfDifferentSizesReadBackAsWrittenThroughTheDownloadCache)
{
    const std::filesystem::path library = std::filesystem::temp_directory_path() / "talvo-substance-cache-library";
    std::filesystem::remove_all(library);
    std::filesystem::create_directories(library);
    // The folder has to be set before the manager is asked for on the next line, so that the
    // manager works in this test's own library and not in the user's cache.
    SetCachesDirectoryPath(library.string().c_str());
    GetDownloadCacheManager();
    ProceduralMaterialData request;
    request.m_LoadingBehavior = int32_t(ProceduralLoadingBehavior::LoadAtStartCached);
    request.m_Hash.Bytes()[0] = 42;
    // Three different sizes make sure that no output can be read with the dimensions or length of
    // another.
    const uint16_t sides[][2] = {{64, 64}, {16, 8}, {32, 32}};
    // The results below point into these vectors. The outer vector gets its full length at once
    // and does not grow, so the pointers stay good until the files are written.
    std::vector<std::vector<uint8_t>> storage(3);
    std::map<int32_t, SubstanceResult> results;
    for (size_t i = 0; i < 3; ++i)
    {
        ProceduralOutputDesc output;
        output.textureInstanceID = int32_t(10 + i);
        output.substanceTextureUID = uint64_t(100 + i) << 32;
        request.outputs.push_back(output);
        SubstanceResult result;
        result.width = sides[i][0];
        result.height = sides[i][1];
        result.format = loom::kFormatRGBA8;
        result.mipCount = 0;
        storage[i].resize(loom::GetChainSize(loom::kFormatRGBA8, result.width, result.height, 0));
        // The factor differs per output (3, 4 and 5), and mixing in the position divided by 128
        // keeps the pattern from repeating every 256 bytes. Swapped files or shifted data
        // therefore show up in the comparison.
        for (size_t b = 0; b < storage[i].size(); ++b)
            storage[i][b] = uint8_t((b * (i + 3)) ^ (b >> 7));
        result.pixels = storage[i].data();
        result.dataSize = storage[i].size();
        results[output.textureInstanceID] = result;
    }
    WriteCachedOutputs(request, results);
    EXPECT_NE(0u, request.m_Flags & kProceduralFlagCacheWritten);
    const std::string folder = GetSubstanceCacheFolderPath(request, false).c_str();
    int64_t bytes = 0;
    // The files are named after the package UID, 100 to 102, not after the instance IDs 10 to 12
    // that key the results. Their lengths on disk are added up because the data is stored
    // compressed, so the pixel sizes would not give the entry's size.
    for (size_t i = 0; i < 3; ++i)
        bytes += int64_t(GetFileLength((folder + "/" + std::to_string(100 + i) + ".cache").c_str()));
    bool listed = false;
    for (const DownloadCacheEntry& entry : GetDownloadCacheManager()->GetCurrentCache()->GetEntries())
        if (std::string(entry.path.c_str()) == folder)
        {
            listed = true;
            EXPECT_EQ(bytes, entry.size);
        }
    EXPECT_TRUE(listed);

    std::map<int32_t, SubstanceResult> read;
    std::set<uint32_t> cached;
    // The read fills two things: the results by instance ID, and the package UIDs of the outputs
    // that came from the cache. Both have to be complete, as an output missing from the set would
    // look as if it still had to be generated.
    ASSERT_TRUE(ReadCachedOutputs(request, read, cached));
    EXPECT_EQ((std::set<uint32_t>{100, 101, 102}), cached);
    ASSERT_EQ(3u, read.size());
    for (size_t i = 0; i < 3; ++i)
    {
        const SubstanceResult& back = read[int32_t(10 + i)];
        EXPECT_EQ(sides[i][0], back.width) << i;
        ASSERT_EQ(storage[i].size(), back.dataSize) << i;
        EXPECT_EQ(0, std::memcmp(storage[i].data(), back.pixels, back.dataSize)) << i;
        // The pixels read back were allocated by the read and are freed one by one; those that
        // were written belong to the storage vectors and are not.
        FreeSubstanceResult(read[int32_t(10 + i)]);
    }
    // The manager goes first, while its folder still exists, then the path is reset for later
    // tests, and the folder is removed last.
    DestroyDownloadCacheManager();
    SetCachesDirectoryPath(nullptr);
    std::filesystem::remove_all(library);
}
} // namespace procedural_test
