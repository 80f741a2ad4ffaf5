/*
 * Drives texture uploads, sub-image updates, sampler settings and texture binds through m_Device,
 * then checks the outcome from the other side: bytes read back from the native texture, the exact
 * console text, or the calls recorded by the render encoder. Identifiers come from NewID, which
 * remembers them so that TearDown can delete them. Source data mostly comes from Bytes, a
 * predictable pattern, and ReadLevel fetches a level for comparison. The console text gathers
 * across uploads, so tests that compare it clear it first. The last test also needs an open frame
 * and render pass before it can count binds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

namespace
{
class MetalTextures : public MetalDeviceTest
{
protected:
    // The deletes go through m_Device, so they run before the base class's TearDown. This also
    // covers a test that a failed ASSERT ends early.
    void TearDown() override
    {
        for (TextureID id : m_Textures)
            m_Device->DeleteTexture(id);
        MetalDeviceTest::TearDown();
    }
    // The identifier is recorded before any upload uses it, so one whose upload is refused is
    // deleted as well.
    TextureID NewID()
    {
        m_Textures.push_back(m_Device->CreateTextureID());
        return m_Textures.back();
    }
    // Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Neighbouring bytes
    // differ, which exposes shifted data, and the sequence repeats after 256 bytes.
    static std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    }
    // Level l of the texture behind the identifier, read through the native pointer.
    std::vector<uint8_t> ReadLevel(TextureID id, uint32_t level, uint32_t slice = 0)
    {
        auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
        // An identifier without a native texture and a failed read both give an empty vector.
        // Callers that use std::equal on the result's own range must rule that out first, since an
        // empty range compares equal to anything.
        if (texture == nullptr)
            return {};
        // The buffer is sized by the texture's own count for the level, not by the uploaded data,
        // so comparing whole vectors checks the level's size too.
        std::vector<uint8_t> bytes(texture->LevelBytesPerImage(level));
        const mtl::Region region = mtl::MakeRegion2D(0, 0, texture->LevelWidth(level), texture->LevelHeight(level));
        if (!texture->GetBytes(bytes.data(), 0, region, level, slice))
            return {};
        return bytes;
    }
    std::vector<TextureID> m_Textures;
};

TEST_F(MetalTextures, UploadsOfEachFamilyReadBackEqual)
{
    struct Case
    {
        TextureFormat format;
        int32_t width, height, mips;
        uint32_t pixelFormat;
    };
    // Each row pairs a source format with the native pixel format it must map to. Where mips is
    // above 1 the data holds the whole chain: RGBA32 at 8x8 with 4 levels takes 256 + 64 + 16 + 4
    // = 340 bytes.
    const Case cases[] = {
        {kTexFormatAlpha8, 8, 4, 1, mtl::kPixelFormatA8Unorm},
        {kTexFormatRGBA32, 8, 8, 4, mtl::kPixelFormatRGBA8Unorm},
        {kTexFormatBGRA32, 4, 4, 1, mtl::kPixelFormatBGRA8Unorm},
        {kTexFormatRGB16, 4, 4, 1, mtl::kPixelFormatB5G6R5Unorm},
        {kTexFormatRGBAHalf, 4, 2, 2, mtl::kPixelFormatRGBA16Float},
        {kTexFormatRFloat, 4, 4, 1, mtl::kPixelFormatR32Float},
        {kTexFormatRGBAFloat, 2, 2, 1, mtl::kPixelFormatRGBA32Float},
        {kTexFormatETC2_RGB, 8, 8, 2, mtl::kPixelFormatETC2_RGB8},
        {kTexFormatEAC_RG, 8, 8, 1, mtl::kPixelFormatEAC_RG11Unorm},
        {kTexFormatPVRTC4_RGBA, 16, 16, 2, mtl::kPixelFormatPVRTC_RGBA_4BPP},
    };
    for (const Case& c : cases)
    {
        const TextureID id = NewID();
        // The PVRTC case gets 256 bytes more than its computed chain, and data.size() passes them
        // on, so an upload must accept data longer than it needs.
        const size_t size = static_cast<size_t>(CalculateMipChainSize64(c.width, c.height, c.format, c.mips)) +
                            (c.format == kTexFormatPVRTC4_RGBA ? 256 : 0);
        const std::vector<uint8_t> data = Bytes(size, static_cast<uint8_t>(c.format));
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), c.width, c.height, c.format, c.mips, 0, 0, 0);
        auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
        ASSERT_NE(texture, nullptr) << c.format;
        EXPECT_EQ(c.pixelFormat, texture->PixelFormat()) << c.format;
        const std::vector<uint8_t> level0 = ReadLevel(id, 0);
        ASSERT_FALSE(level0.empty()) << c.format;
        // Level 0 lies first in the data, so its bytes are compared with the start of the buffer,
        // whatever the number of levels.
        EXPECT_TRUE(std::equal(level0.begin(), level0.end(), data.begin())) << c.format;
    }
}

TEST_F(MetalTextures, FormatsTheCapsLackAreDecompressedWithTheirFamilysWarning)
{
    struct Case
    {
        TextureFormat format;
        const char* family;
    };
    // DXT and ATC have no decoder here: their textures stay blank.
    for (const Case& c : {Case{kTexFormatDXT5, "DXT"}, Case{kTexFormatETC1_RGB, "ETC"}, Case{kTexFormatATC_RGBA, "ATC"},
                          Case{kTexFormatASTC_RGBA_4x4, "ASTC"}})
    {
        // The warning is compared as the whole console text, so output from the previous format
        // has to go first.
        Console().clear();
        const TextureID id = NewID();
        // An 8x8 image is four 4x4 blocks: 32 bytes at 8 bytes a block for ETC1, 64 at 16 bytes a
        // block. The floor of 64 gives every case at least that much.
        const std::vector<uint8_t> data(static_cast<size_t>(std::max(CalculateImageSize(8, 8, c.format), 64)), 0x55);
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), data.size(), 8, 8, c.format, 1, 0, 0, 1);
        EXPECT_EQ(std::string("WARNING: ") + c.family + " texture format is not supported, decompressing texture\n",
                  Console());
        auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
        ASSERT_NE(texture, nullptr) << c.family;
        EXPECT_EQ(mtl::kPixelFormatRGBA8Unorm, texture->PixelFormat()) << "never the sRGB variant";
        // What the shared decoder makes of the blocks.
        std::vector<uint8_t> expected(8 * 8 * 4, 0);
        // A decoder that gives up may have written part of its output, so the expectation is set
        // back to zero, matching the blank texture.
        if (!DecompressNativeTextureFormat(c.format, 8, 8, data.data(), 8, 8, expected.data()))
            std::fill(expected.begin(), expected.end(), 0);
        EXPECT_EQ(expected, ReadLevel(id, 0)) << c.family;
    }
    // Crunched data has neither a decoder nor a size rule: the family's warning, then a
    // refusal rather than a texture as large as the header alone says.
    Console().clear();
    // As plain RGBA32, 4096x4096 would take 64 MiB, against the 64 bytes supplied here. The
    // refusal must leave no native texture behind the identifier.
    const TextureID crunched = NewID();
    const std::vector<uint8_t> blob(64, 0x55);
    m_Device->UploadTexture2D(crunched, kTexDim2D, blob.data(), blob.size(), 4096, 4096, kTexFormatCrunchedRGBA, 1, 0,
                              0, 1);
    EXPECT_EQ("WARNING: Crunch texture format is not supported, decompressing texture\n"
              "Metal: texture upload refused: crunched data has no decoder\n",
              Console());
    EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(crunched));
}

TEST_F(MetalTextures, RGB24IsConvertedAndPVRTCUploadsWithoutRowBytes)
{
    const TextureID rgb = NewID();
    // Four tightly packed RGB pixels, 12 bytes with no padding between the two rows. The converted
    // level is 16 bytes, each pixel gaining an alpha of 255.
    const uint8_t pixels[4 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    m_Device->UploadTexture2D(rgb, kTexDim2D, pixels, sizeof(pixels), 2, 2, kTexFormatRGB24, 1, 0, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}),
              ReadLevel(rgb, 0));

    // PVRTC of 8x8: one level of 32 bytes is below the format's minimum size of 8 at 4 bpp.
    const TextureID pvr = NewID();
    const std::vector<uint8_t> data = Bytes(32, 3);
    m_Device->UploadTexture2D(pvr, kTexDim2D, data.data(), data.size(), 8, 8, kTexFormatPVRTC4_RGB, 1, 0, 0, 0);
    EXPECT_EQ(data, ReadLevel(pvr, 0));
}

TEST_F(MetalTextures, BlockDataOfUnevenSidesIsTakenAsItIsStored)
{
    // Stored block data of sides that are not multiples of 4 ends inside its last blocks:
    // the texture gets what there is, the rest of those blocks zero, and nothing past the
    // data is read (the data sits at the end of its buffer).
    struct Case
    {
        TextureFormat format;
        int32_t width, height;
        uint32_t pixelFormat;
    };
    // For example, 12x10 in ETC2_RGB touches 3 by 3 blocks of 8 bytes, so the level holds 72 bytes
    // although 10 rows do not fill the last row of blocks.
    for (const Case& c : {Case{kTexFormatETC2_RGB, 12, 10, mtl::kPixelFormatETC2_RGB8},
                          Case{kTexFormatEAC_RG, 6, 5, mtl::kPixelFormatEAC_RG11Unorm},
                          Case{kTexFormatETC2_RGBA, 10, 6, mtl::kPixelFormatEAC_RGBA8}})
    {
        const size_t stored = static_cast<size_t>(CalculateImageSize(c.width, c.height, c.format));
        const std::vector<uint8_t> data = Bytes(stored, 5);
        std::vector<uint8_t> buffer(data);
        const TextureID id = NewID();
        m_Device->UploadTexture2D(id, kTexDim2D, buffer.data(), buffer.size(), c.width, c.height, c.format, 1, 0, 0, 0);
        auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
        ASSERT_NE(texture, nullptr) << c.format;
        EXPECT_EQ(c.pixelFormat, texture->PixelFormat());
        const std::vector<uint8_t> level = ReadLevel(id, 0);
        // Besides proving that there is a tail to check, this keeps the next two comparisons
        // inside the level, and it stops the test if the read came back empty.
        ASSERT_GT(level.size(), stored) << c.format;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), level.begin())) << c.format;
        EXPECT_TRUE(std::all_of(level.begin() + stored, level.end(), [](uint8_t b) { return b == 0; })) << c.format;
    }
}

TEST_F(MetalTextures, CubeAnd3DUploadsFillEveryFaceAndSlice)
{
    const TextureID cube = NewID();
    // One face is 4 * 4 * 4 = 64 bytes. The six lie back to back, so face f starts at f * 64 and
    // is read back as slice f.
    const size_t face = CalculateImageSize(4, 4, kTexFormatRGBA32);
    const std::vector<uint8_t> faces = Bytes(face * 6, 1);
    m_Device->UploadTextureCube(cube, faces.data(), faces.size(), face, 4, kTexFormatRGBA32, 1, 0, 0);
    for (uint32_t f = 0; f < 6; ++f)
        EXPECT_TRUE(std::equal(faces.begin() + f * face, faces.begin() + (f + 1) * face, ReadLevel(cube, 0, f).begin()))
            << f;
    const TextureID volume = NewID();
    const std::vector<uint8_t> slices = Bytes(4 * 4 * 4 * 3, 9);
    m_Device->UploadTexture3D(volume, slices.data(), slices.size(), 4, 4, 3, kTexFormatRGBA32, 1, 0);
    auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(volume));
    ASSERT_NE(texture, nullptr);
    // ReadLevel reads a region at depth 0, so the last slice is fetched by hand. At z = 2 it
    // starts at 2 * 64 = 128 in the source, and its rows are 4 texels of 4 bytes, 16 in all.
    std::vector<uint8_t> last(64);
    mtl::Region region = mtl::MakeRegion2D(0, 0, 4, 4);
    region.z = 2;
    ASSERT_TRUE(texture->GetBytes(last.data(), 16, region, 0));
    EXPECT_TRUE(std::equal(last.begin(), last.end(), slices.begin() + 128));
}

TEST_F(MetalTextures, HostileSizesAndRegionsAreRefused)
{
    const std::vector<uint8_t> data(64 * 64 * 4, 1);
    struct Case
    {
        int32_t width, height, mips;
        size_t bytes;
    };
    // The byte counts passed stay within the 16384 bytes of data. The first case offers 1023 bytes
    // where 1024 are needed, the second 256 where the four levels need 340.
    const Case cases[] = {
        {16, 16, 1, 16 * 16 * 4 - 1}, // one byte short
        {8, 8, 4, 8 * 8 * 4},         // the chain needs more than one level
        {1 << 20, 4, 1, data.size()}, // wider than any texture
        {-4, 4, 1, data.size()},
    };
    for (const Case& c : cases)
    {
        Console().clear();
        const TextureID id = NewID();
        m_Device->UploadTexture2D(id, kTexDim2D, data.data(), c.bytes, c.width, c.height, kTexFormatRGBA32, c.mips, 0,
                                  0, 0);
        EXPECT_EQ(nullptr, m_Device->GetNativeTexturePointer(id)) << c.width << " " << c.bytes;
        // Only the common start of the message is looked for, as the reason after it may differ
        // from case to case.
        EXPECT_NE(std::string::npos, Console().find("Metal: texture upload refused")) << Console();
    }
    // Sub-images outside the texture or longer than their data write nothing.
    const TextureID id = NewID();
    m_Device->UploadTexture2D(id, kTexDim2D, data.data(), 8 * 8 * 4, 8, 8, kTexFormatRGBA32, 1, 0, 0, 0);
    const std::vector<uint8_t> before = ReadLevel(id, 0);
    // The texture is filled with ones and the patch is all zero, so a single byte written by a
    // refused update would show.
    const uint8_t patch[16] = {};
    // Three refusals in turn: 7 + 2 passes the side of 8, 15 bytes are too few for four RGBA32
    // texels, and level 1 does not exist in a texture with one level.
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch), 0, 7, 7, 2, 2, kTexFormatRGBA32, 0);
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch) - 1, 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch), 1, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(before, ReadLevel(id, 0));
    // Here 6 + 2 = 8 just fits. The last texel, at (7, 7), starts at byte (7 * 8 + 7) * 4 = 252
    // and must now be zero.
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch), 0, 6, 6, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(0, ReadLevel(id, 0)[(7 * 8 + 7) * 4]);
}

TEST_F(MetalTextures, AnUploadOfAnotherSizeReplacesTheTextureAndKeepsItsSampler)
{
    const TextureID id = NewID();
    // Both images are 64 bytes long, so only the sides, 4x4 against 8x2, can tell the upload that
    // the texture must be replaced.
    const std::vector<uint8_t> small = Bytes(4 * 4 * 4, 1), large = Bytes(8 * 2 * 4, 2);
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), small.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->SetTextureParams(id, kTexDim2D, 2, 1, 4, 0, false, 0, 0);
    // The same shape is written in place.
    auto* first = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), small.size(), 4, 4, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(first, m_Device->GetNativeTexturePointer(id));
    Console().clear();
    m_Device->UploadTexture2D(id, kTexDim2D, large.data(), large.size(), 8, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    auto* texture = static_cast<mtl::Texture*>(m_Device->GetNativeTexturePointer(id));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(8u, texture->Width());
    EXPECT_EQ(large, ReadLevel(id, 0));
    EXPECT_EQ("", Console());
    // Byte 4 of the sampler settings still holds the 2 given to SetTextureParams before the
    // replacement.
    EXPECT_EQ(2, FindMetalTexture(id)->sampler[4]);
}

TEST_F(MetalTextures, TwoHundredFiftySixEntriesUseTwoPoolBlocks)
{
    // The pool may already hold blocks from earlier tests, so the expected count is two or the
    // earlier count, whichever is larger.
    const size_t before = GetTextureEntryPool().BlockCount();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // NewID keeps all 256 identifiers until TearDown, so their entries are alive together and none
    // can be reused within the loop.
    for (int i = 0; i < 256; ++i)
        m_Device->UploadTexture2D(NewID(), kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    EXPECT_EQ(std::max<size_t>(before, 2), GetTextureEntryPool().BlockCount());
}

TEST_F(MetalTextures, SamplersAreSharedPerSettingsAndBindsAreNotRepeated)
{
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const TextureID a = NewID(), b = NewID(), c = NewID();
    for (TextureID id : {a, b, c})
        m_Device->UploadTexture2D(id, kTexDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    m_Device->SetTextureParams(a, kTexDim2D, 1, 1, 0, 0, false, 0, 0);
    m_Device->SetTextureParams(b, kTexDim2D, 1, 1, 0, 0, false, 0, 0);
    m_Device->SetTextureParams(c, kTexDim2D, 1, 1, 0, 0, true, 0, 0);
    mtl::SamplerState* sa = m_Device->GetSamplerState(FindMetalTexture(a)->sampler);
    mtl::SamplerState* sb = m_Device->GetSamplerState(FindMetalTexture(b)->sampler);
    mtl::SamplerState* sc = m_Device->GetSamplerState(FindMetalTexture(c)->sampler);
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc) << "bit 0 of the flags byte gives its own state";
    EXPECT_EQ("Sampler_flt1_wrap1", sc->Label());
    // Three textures, but only two distinct settings, so the cache holds two states.
    EXPECT_EQ(2u, m_Device->GetSamplerCacheSize());
    // Bytes SetTextureParams never writes are cached all the same.
    const uint8_t odd[8] = {0, 0, 0, 0, 1, 7, 0, 0}, odder[8] = {0, 0, 3, 0, 1, 1, 0, 0};
    EXPECT_EQ(m_Device->GetSamplerState(odd), m_Device->GetSamplerState(odd));
    EXPECT_EQ(m_Device->GetSamplerState(odder), m_Device->GetSamplerState(odder));
    EXPECT_NE(m_Device->GetSamplerState(odder), sa);
    // The two hand-made keys add one state each, 2 + 2 = 4. Asking for the same bytes again adds
    // nothing.
    EXPECT_EQ(4u, m_Device->GetSamplerCacheSize());

    m_Device->BeginMetalFrame(nullptr, nullptr);
    m_Device->EnsureRenderPass();
    // The first two entries are valid and share one texture. The 40 in the third and the -1 in the
    // fourth are out of range.
    const GfxTextureBinding bindings[] = {{0, 0, a.m_ID}, {1, 1, a.m_ID}, {40, 0, b.m_ID}, {2, -1, b.m_ID}};
    const auto fragmentBinds = [this]
    {
        int count = 0;
        // The search is tied to position 0, so only calls that begin with the name count. The
        // total runs over everything the encoder has recorded, so later checks compare it with an
        // earlier count.
        for (const std::string& call : m_Device->GetRenderEncoder()->Calls())
            count += call.rfind("setFragmentTexture", 0) == 0 ? 1 : 0;
        return count;
    };
    m_Device->SetTextures(kShaderFragment, 4, bindings);
    m_Device->SetTextures(kShaderFragment, 2, bindings);
    EXPECT_EQ(2, fragmentBinds()) << "the same identifier again binds nothing; units outside the table are refused";
    EXPECT_EQ(a, m_Device->GetBoundTexture(kShaderFragment, 1));

    // Once the state is invalidated, the next draw sends the remembered bindings again.
    UseSimplePrograms();
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    range.vertexCount = 3;
    VertexDeclaration* declaration = Declaration();
    const VertexChannelBindings inputs = Inputs({{0, kVertexChannelPosition}});
    const VertexStreamSource stream = Stream(12, 36);
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, inputs);
    // The baseline is taken after the first draw, so any binds that draw makes itself do not
    // disturb the later comparisons.
    const int afterDraw = fragmentBinds();
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, inputs);
    EXPECT_EQ(afterDraw, fragmentBinds()) << "nothing was invalidated";
    m_Device->InvalidateState();
    // After invalidation, setting the same identifiers still sends nothing. The resend waits for
    // the draw, which is why the count is checked both before and after it.
    m_Device->SetTextures(kShaderFragment, 2, bindings);
    EXPECT_EQ(afterDraw, fragmentBinds()) << "the identifiers are still remembered";
    m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, inputs);
    EXPECT_EQ(afterDraw + 2, fragmentBinds()) << "units 0 and 1 sent again";
    m_Device->EndRenderPass();
    // The pass is ended before the frame. A command buffer, if one is returned, is committed and
    // then released here.
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}
} // namespace
