// The stored forms of Texture2D, Cubemap and Texture3D: round trips through every reader,
// byte-swapped and older layouts, serialized files, and stored data that lies.
#include "Runtime/Graphics/Tests/TextureTestSupport.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Texture2DTransfer.h"
#include "Runtime/Graphics/TextureAsyncUpload.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

using namespace texture_test;

namespace
{
// Stream offsets of a Texture2D named "tex" (4-byte length, 3 characters, 1 byte of padding).
constexpr size_t kWidthOffset = 8;
// From the width at 8 on, the header is a run of 4-byte slots, so each offset here is the previous
// one plus 4. A longer or shorter name would shift them all.
constexpr size_t kHeightOffset = 12;
constexpr size_t kImageSizeOffset = 16;
constexpr size_t kFormatOffset = 20;
constexpr size_t kMipCountOffset = 24;
// The slot is four bytes wide although the flag is a bool, so a PutInt here overwrites the flag
// together with what pads it up to the image count at 32.
constexpr size_t kReadableOffset = 28;
constexpr size_t kImageCountOffset = 32;
constexpr size_t kDimensionOffset = 36;
// The dimension ends at 40; the 24 bytes from there to this count have no constants of their own.
// Inline pixels follow directly after the count.
constexpr size_t kByteCountOffset = 64;
constexpr size_t kDataOffset = 68;

// Overwrites four bytes in the machine's own byte order, so it suits blobs from WriteFields and
// not the swapped ones. Nothing checks the range: offset + 4 must not exceed the size of the blob.
void PutInt(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

int32_t GetInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    // memcpy rather than a pointer cast, because the offset into a byte array promises no
    // alignment for an int32_t.
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// The same blob with its pixels moved out: byte count 0 and a stream of the given size.
dynamic_array<uint8_t> WithStreamedPixels(const dynamic_array<uint8_t>& inlineBlob, const char* path,
                                          uint32_t streamSize)
{
    // Read from the source before anything is replaced; the check near the end uses it to catch a
    // blob that had no inline pixels to move out.
    const int32_t byteCount = GetInt(inlineBlob, kByteCountOffset);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    out.assign(inlineBlob.begin(), inlineBlob.begin() + kByteCountOffset);
    const size_t pathLength = std::strlen(path);
    // Four integers, namely byte count, stream offset, stream size and path length, then the path
    // padded to a multiple of 4. "pixels.resS" has 11 characters and takes 12, so the tail is 28
    // bytes; an empty path leaves 16.
    const size_t tail = 4 + 4 + 4 + 4 + (pathLength + 3) / 4 * 4;
    // The zero fill supplies the padding behind the path, which is copied below without a
    // terminator.
    out.resize(kByteCountOffset + tail, 0);
    PutInt(out, kByteCountOffset, 0);
    // The stream offset is 0 here; a caller whose pixels start further into the resource patches
    // this slot afterwards.
    PutInt(out, kByteCountOffset + 4, 0);
    PutInt(out, kByteCountOffset + 8, static_cast<int32_t>(streamSize));
    PutInt(out, kByteCountOffset + 12, static_cast<int32_t>(pathLength));
    std::memcpy(out.data() + kByteCountOffset + 16, path, pathLength);
    EXPECT_GT(byteCount, 0);
    return out;
}

// The version 1 layout: m_MipMap instead of m_MipCount.
struct StoredVersion1Texture
{
    static const char* GetTypeName() { return "Texture2D"; }
    static constexpr bool kMayHoldReferences = false;

    EngineString name = "old";
    // 60 is not a power of two, which is what makes the level count depend on the device's
    // npotSupport.
    int32_t width = 60;
    int32_t height = 60;
    int32_t imageSize = 0;
    int32_t format = kTexFormatRGBA32;
    bool mipMap = true;
    bool readable = true;
    int32_t imageCount = 1;
    dynamic_array<uint8_t> pixels = dynamic_array<uint8_t>(kMemTempAlloc);

    // One function serves both the type tree and the byte stream in BuildStoredTexture, so the
    // described layout and the written bytes cannot drift apart. The order of the calls is the
    // stored layout.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(width, "m_Width");
        transfer.Transfer(height, "m_Height");
        transfer.Transfer(imageSize, "m_CompleteImageSize");
        transfer.Transfer(format, "m_TextureFormat");
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        // The two bools take one byte each; without this padding the image count would start two
        // bytes early.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount");
        int32_t byteCount = static_cast<int32_t>(pixels.size());
        transfer.TransferTypeless(byteCount, "image data");
        transfer.TransferTypelessData(byteCount, pixels.data());
    }
};

// Runs the record twice, first to describe its fields in the tree and then to write their bytes.
// The version goes into the tree alone: the byte pass writes no number for it, so the old layout
// is recognised through the tree.
void BuildStoredTexture(StoredVersion1Texture& record, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    TypeTreeBuildTransfer build(tree, 0);
    build.BeginTransfer("Base", "Texture2D", nullptr, 0);
    build.SetVersion(1);
    record.Transfer(build);
    build.EndTransfer();
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer write;
    write.GetCachedWriter().InitWrite(writer);
    record.Transfer(write);
    // The writer is cached, so it has to be completed before the copy, or bytes still waiting in
    // its cache could be missing from the result.
    write.GetCachedWriter().CompleteWriting();
    writer.CopyTo(bytes);
}

// Copies the pixels out, so the result outlives the texture. A texture without a pixel block gives
// an empty vector, which means two such textures compare equal.
std::vector<uint8_t> Pixels(const Texture2D& texture)
{
    const SharedTextureData* data = texture.GetSharedTextureData();
    return data != nullptr ? std::vector<uint8_t>(data->GetData(), data->GetData() + data->GetDataSize())
                           : std::vector<uint8_t>();
}
} // namespace

TEST_F(TextureTest, Texture2DRoundTripsThroughEveryReader)
{
    // The full chain of 8 x 4 has four levels, 8x4, 4x2, 2x1 and 1x1: 32 + 8 + 2 + 1 = 43 texels,
    // or 172 bytes in RGBA32.
    Texture2D* original = NewFilledTexture(8, 4, kTexFormatRGBA32, kTextureCreateMipMaps);
    original->GetSettings().m_FilterMode = 2;
    // -0.5 is exact in binary floating point, so it can be compared with plain equality after the
    // round trip.
    original->GetSettings().m_MipBias = -0.5f;
    original->SetLightmapFormat(4);
    original->SetStoredColorSpace(1);
    const dynamic_array<uint8_t> bytes = WriteFields(*original);
    EXPECT_EQ(GetInt(bytes, kWidthOffset), 8);
    EXPECT_EQ(GetInt(bytes, kMipCountOffset), 4);
    EXPECT_EQ(GetInt(bytes, kByteCountOffset), CalculateFullMipChainSize(8, 4, kTexFormatRGBA32));

    TypeTree tree;
    BuildObjectTypeTree(*original, tree, 0);
    // Reader 0 takes the stream as it stands; reader 1 goes through the type tree built above.
    // Both have to arrive at the same texture.
    for (int reader = 0; reader < 2; ++reader)
    {
        // Named differently from the original, so the name check below proves that the stored name
        // was read.
        Texture2D* read = NewTexture2D("other");
        if (reader == 0)
            EXPECT_TRUE(ReadFields(*read, bytes));
        else
            ReadFieldsWithTree(*read, tree, bytes);
        EXPECT_STREQ(read->GetName(), "tex");
        EXPECT_EQ(read->GetDataWidth(), 8);
        EXPECT_EQ(read->GetMipmapCount(), 4);
        EXPECT_EQ(read->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_EQ(read->GetSettings().m_FilterMode, 2);
        EXPECT_EQ(read->GetSettings().m_MipBias, -0.5f);
        EXPECT_EQ(read->GetLightmapFormat(), 4);
        EXPECT_EQ(read->GetStoredColorSpace(), 1);
        EXPECT_EQ(Pixels(*read), Pixels(*original));
        EXPECT_FALSE(read->IsUploaded()) << "reading uploads nothing";
        // The device is touched at awake and not while reading, so the two steps are checked
        // separately.
        read->AwakeAfterLoad(3);
        EXPECT_TRUE(read->IsUploaded());
    }

    // A texture without data writes format 0 and one level.
    Texture2D* empty = NewTexture2D();
    const dynamic_array<uint8_t> emptyBytes = WriteFields(*empty);
    EXPECT_EQ(GetInt(emptyBytes, kFormatOffset), 0);
    EXPECT_EQ(GetInt(emptyBytes, kMipCountOffset), 1);
    Texture2D* emptyRead = NewTexture2D();
    LogCapture log;
    EXPECT_TRUE(ReadFields(*emptyRead, emptyBytes));
    // Width 0 lies within the accepted 0 to 16384, and format 0 is no error for a texture without
    // texels, so an empty texture must read back silently.
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(emptyRead->GetDataWidth(), 0);
}

// Width and format come back unchanged, while the texels come back with the two bytes of each
// 16-bit value exchanged: over the whole trip the pixel data is swapped once.
TEST_F(TextureTest, SwappedStreamsReverseNumbersAndSixteenBitTexels)
{
    Texture2D* original = NewFilledTexture(2, 2, kTexFormatRGB16);
    const dynamic_array<uint8_t> swapped = WriteFieldsSwapped(*original);
    Texture2D* read = NewTexture2D();
    EXPECT_TRUE(ReadFields<SwappedStreamReadTransfer>(*read, swapped));
    EXPECT_EQ(read->GetDataWidth(), 2);
    EXPECT_EQ(read->GetTextureFormat(), kTexFormatRGB16);
    std::vector<uint8_t> expected = Pixels(*original);
    // RGB16 uses 2 bytes per texel, so 2 x 2 texels make 8 bytes and four exchanges.
    for (size_t i = 0; i + 1 < expected.size(); i += 2)
        std::swap(expected[i], expected[i + 1]);
    EXPECT_EQ(Pixels(*read), expected);
}

TEST_F(TextureTest, Version1MipFlagCountsLevelsOfTheDeviceSize)
{
    // With npotSupport 1 the 60 counts as 64, which has seven levels (64, 32, 16, 8, 4, 2, 1).
    // With 2 the size stays 60 and has six (60, 30, 15, 7, 3, 1).
    for (int32_t npot : {1, 2})
    {
        GetGraphicsCaps().npotSupport = npot;
        StoredVersion1Texture stored;
        // Sized for seven levels in both rounds. In the six-level round the image is then larger
        // than its levels need, which is accepted; a smaller one would be refused.
        stored.imageSize = CalculateMipChainSize(60, 60, kTexFormatRGBA32, 7);
        stored.pixels.resize(static_cast<size_t>(stored.imageSize), 0x42);
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        BuildStoredTexture(stored, tree, bytes);
        Texture2D* read = NewTexture2D();
        LogCapture log;
        ReadFieldsWithTree(*read, tree, bytes);
        EXPECT_TRUE(log.Errors().empty());
        EXPECT_EQ(read->GetMipmapCount(), npot == 1 ? 7 : 6);
        EXPECT_STREQ(read->GetName(), "old");
        ASSERT_NE(read->GetSharedTextureData(), nullptr);
        EXPECT_EQ(read->GetSharedTextureData()->GetData()[0], 0x42);
    }
}

TEST_F(TextureTest, StoredHeadersThatDoNotFitTheirBytesLeaveTheTextureWithoutPixels)
{
    // The sound blob is one image with one level of 4 * 4 * 4 = 64 bytes, and a 4 x 4 texture can
    // have up to three levels. The numbers in the reasons below follow from this.
    Texture2D* original = NewFilledTexture(4, 4, kTexFormatRGBA32);
    const dynamic_array<uint8_t> good = WriteFields(*original);
    const std::string prefix = "Texture 'tex' is read without pixels: ";
    struct Case
    {
        const char* what;
        size_t offset;
        int32_t value;
        std::string reason;
    };
    // Each case changes one header field. The arithmetic must not wrap: 2147483647 images of 64
    // bytes need 137438953408, which does not fit in 32 bits. Three levels is a legal count for 4
    // x 4 but needs 64 + 16 + 4 = 84 bytes, so it fails on the image size instead.
    const Case cases[] = {
        {"wide", kWidthOffset, 16385, "its size 16385x4 is outside 0 to 16384"},
        {"negative", kHeightOffset, -4, "its size 4x-4 is outside 0 to 16384"},
        {"format", kFormatOffset, 25, "its format 25 is not a texture format"},
        {"no levels", kMipCountOffset, 0, "its mip count 0 is outside 1 to 3"},
        {"too many levels", kMipCountOffset, 20, "its mip count 20 is outside 1 to 3"},
        {"short image", kImageSizeOffset, 10, "its image size 10 is smaller than its 1 mip levels (64 bytes)"},
        {"long image", kImageSizeOffset, 128, "it stores 64 bytes but its 1 images need 128"},
        {"huge image", kImageSizeOffset, 0x7FFFFFFF, "it stores 64 bytes but its 1 images need 2147483647"},
        {"many images", kImageCountOffset, 0x7FFFFFFF,
         "it stores 64 bytes but its 2147483647 images need 137438953408"},
        {"no images", kImageCountOffset, 0, "its image count 0 is below 1"},
        {"levels beyond the bytes", kMipCountOffset, 3,
         "its image size 64 is smaller than its 3 mip levels (84 bytes)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy per case, so that damage from one case does not carry into the next.
        dynamic_array<uint8_t> bytes(good);
        PutInt(bytes, c.offset, c.value);
        // The target already has pixels of its own; a refused read must drop them as well and not
        // leave the old image under a new header.
        Texture2D* read = NewFilledTexture(2, 2, kTexFormatAlpha8);
        LogCapture log;
        EXPECT_TRUE(ReadFields(*read, bytes)) << "the bytes are consumed all the same";
        // Equality with a one-element list demands exactly one error, so the first fault found
        // ends the checking.
        EXPECT_EQ(log.Errors(), std::vector<std::string>{prefix + c.reason});
        EXPECT_EQ(read->GetSharedTextureData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        EXPECT_FALSE(read->IsUploaded());
        // What was read is usable: an awake, pixel reads and a write all run.
        read->AwakeAfterLoad(3);
        std::vector<ColorRGBA32> out(16);
        EXPECT_FALSE(read->GetPixels32(0, out.data(), 16));
        WriteFields(*read);
    }

    // An unknown dimension is not handed to the device.
    dynamic_array<uint8_t> bytes(good);
    // Nothing about the pixels is wrong here, so the texture is kept and the dimension falls back
    // to kTexDim2D.
    PutInt(bytes, kDimensionOffset, 77);
    Texture2D* read = NewTexture2D();
    EXPECT_TRUE(ReadFields(*read, bytes));
    EXPECT_EQ(read->GetDimension(), kTexDim2D);
}

TEST_F(TextureTest, PixelsInAStreamNeedAStreamThatHoldsThem)
{
    Texture2D* original = NewFilledTexture(4, 4, kTexFormatRGBA32);
    original->SetIsReadable(false);
    // A texture marked non-readable still writes its pixels inline while it holds them;
    // WithStreamedPixels expects that of its source.
    const dynamic_array<uint8_t> good = WriteFields(*original);
    const std::string prefix = "Texture 'tex' is read without pixels: ";
    struct Case
    {
        const char* path;
        uint32_t size;
        std::string error; // empty: accepted
        // The defaults repeat what the blob already holds, so patching height and image size below
        // changes nothing except in the case that sets its own values.
        int32_t height = 4;
        int32_t imageSize = 64;
    };
    // A stream of exactly 64 bytes is enough and 63 is one too few. A size with an empty path
    // counts as no pixel data at all.
    const Case cases[] = {
        {"pixels.resS", 64, ""},
        {"pixels.resS", 63, "its stream holds 63 bytes but its 1 images need 64"},
        {"", 64, "it stores no pixel data for its 1 images of 64 bytes"},
        // No texels: the rest of the header goes unchecked, so its stream must not be read
        // (an upload of a forged negative size once wrapped the device's copy).
        {"pixels.resS", 64, "it streams 64 bytes but has no texels", 0, -768},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.error);
        dynamic_array<uint8_t> bytes = WithStreamedPixels(good, c.path, c.size);
        PutInt(bytes, kHeightOffset, c.height);
        PutInt(bytes, kImageSizeOffset, c.imageSize);
        Texture2D* read = NewTexture2D();
        LogCapture log;
        EXPECT_TRUE(ReadFields(*read, bytes));
        if (c.error.empty())
        {
            EXPECT_TRUE(log.Errors().empty());
            ASSERT_NE(read->GetSharedTextureData(), nullptr);
            EXPECT_FALSE(read->GetSharedTextureData()->HasData()) << "the header alone: nothing allocated";
            EXPECT_EQ(read->GetDataWidth(), 4);
            EXPECT_EQ(read->GetStreamData().path, EngineString(c.path));
        }
        else
        {
            EXPECT_EQ(log.Errors(), std::vector<std::string>{prefix + c.error});
            EXPECT_EQ(read->GetSharedTextureData(), nullptr);
            // The path is cleared along with the pixels, so a later upload has no refused stream
            // to go back to.
            EXPECT_TRUE(read->GetStreamData().path.empty());
        }
    }
}

TEST_F(TextureTest, CubemapStoresItsSourceTextures)
{
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32));
    Texture2D* face = NewTexture2D();
    // Just slot 3 of the six is filled, so the index has to survive as well as the reference.
    cube->GetSourceTextures()[3] = face;
    const dynamic_array<uint8_t> bytes = WriteFields(*cube);
    Cubemap* read = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    EXPECT_TRUE(ReadFields(*read, bytes));
    EXPECT_EQ(read->GetImageCount(), 6);
    ASSERT_EQ(read->GetSourceTextures().size(), 6u);
    // The reference is compared by instance ID, so the check does not depend on resolving it to an
    // object.
    EXPECT_EQ(read->GetSourceTextures()[3].GetInstanceID(), face->GetInstanceID());
    device.ClearCalls();
    read->AwakeAfterLoad(3);
    // The six faces go to the device in a single call.
    EXPECT_EQ(device.CountCalls("UploadTextureCube"), 1u);
}

TEST_F(TextureTest, Texture3DRoundTripsAndRefusesBlocksThatDoNotFit)
{
    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    volume->SetName("vol");
    // Three levels, 4x2x2, 2x1x1 and 1x1x1: 16 + 2 + 1 = 19 texels of 3 bytes, 57 bytes in all.
    // The fill therefore never repeats a value.
    ASSERT_TRUE(volume->Init(4, 2, 2, kTexFormatRGB24, true));
    for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetData()[i] = static_cast<uint8_t>(i);
    const dynamic_array<uint8_t> good = WriteFields(*volume);
    Texture3D* read = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    EXPECT_TRUE(ReadFields(*read, good));
    ASSERT_EQ(read->GetDataSize(), volume->GetDataSize());
    EXPECT_EQ(0, std::memcmp(read->GetData(), volume->GetData(), volume->GetDataSize()));
    EXPECT_EQ(read->GetMipmapCount(), 3);
    read->AwakeAfterLoad(3);
    EXPECT_TRUE(read->IsUploaded());

    // m_Name "vol": the header starts at offset 8.
    struct Case
    {
        size_t offset;
        int32_t value;
        std::string reason;
    };
    // Offsets 8, 12 and 16 are width, height and depth, 20 the format and 24 the mip count. Unlike
    // a Texture2D, a volume may not have size 0. In the last case each value is legal by itself,
    // but doubling the width gives 32 + 4 + 2 = 38 texels, or 114 bytes, against the 57 stored.
    const Case cases[] = {
        {8, 0, "its size 0x2x2 is outside 1 to 16384"},
        {16, 99999, "its size 4x2x99999 is outside 1 to 16384"},
        {20, 12, "its format 12 is not a volume format"},
        {24, 9, "its mip count 9 is outside 1 to 3"},
        {8, 8, "it stores 57 bytes but its 3 mip levels need 114"},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(good);
        PutInt(bytes, c.offset, c.value);
        Texture3D* damaged = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        LogCapture log;
        EXPECT_TRUE(ReadFields(*damaged, bytes));
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Texture 'vol' is read without pixels: " + c.reason});
        EXPECT_EQ(damaged->GetData(), nullptr);
        damaged->AwakeAfterLoad(3);
        EXPECT_FALSE(damaged->IsUploaded());
    }
}

// Feeds damaged blobs through reading, awake, pixel access and writing. Results are mostly
// ignored, because damage may or may not be refused; what counts is that each call returns without
// touching memory it should not.
TEST_F(TextureTest, RandomlyDamagedTextureStreamsLoadSafely)
{
    // The seed is fixed and the engine's sequence is defined by the standard, so a failing round
    // repeats on the next run.
    std::mt19937 random(20240517);
    std::vector<dynamic_array<uint8_t>> sources;
    sources.push_back(WriteFields(*NewFilledTexture(8, 8, kTexFormatRGBA32, kTextureCreateMipMaps)));
    sources.push_back(WriteFields(*NewFilledTexture(12, 8, kTexFormatETC2_RGBA, kTextureCreateMipMaps)));
    sources.push_back(WriteFields(*NewFilledTexture(16, 16, kTexFormatPVRTC4_RGB)));
    // The 8 x 8 chain needs (64 + 16 + 4 + 1) * 4 = 340 bytes, so a stream of 400 passes the size
    // check until the damage changes something.
    sources.push_back(WithStreamedPixels(sources[0], "pixels.resS", 400));
    Cubemap* cube = CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGB24, kTextureCreateMipMaps));
    const dynamic_array<uint8_t> cubeBytes = WriteFields(*cube);
    Texture3D* volume = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    ASSERT_TRUE(volume->Init(4, 4, 4, kTexFormatAlpha8, true));
    const dynamic_array<uint8_t> volumeBytes = WriteFields(*volume);

    // Set after the blobs are written, so it governs the reads: the 12 x 8 source then has a
    // stored size that is not a power of two.
    GetGraphicsCaps().npotSupport = 1;
    // 600 rounds over six kinds give each kind 100: 0 to 3 pick from sources, 4 is the cubemap and
    // 5 the volume.
    for (int round = 0; round < 600; ++round)
    {
        const int kind = round % 6;
        const dynamic_array<uint8_t>& good = kind < 4 ? sources[kind] : kind == 4 ? cubeBytes : volumeBytes;
        dynamic_array<uint8_t> bytes(good);
        const int mutations = 1 + static_cast<int>(random() % 4);
        // A truncation can leave the blob empty, and the modulo by its size would then divide by
        // zero, so the loop stops there.
        for (int m = 0; m < mutations && !bytes.empty(); ++m)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 4)
            {
            case 0:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 2:
                if (at + 4 <= bytes.size())
                {
                    const uint32_t values[4] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, static_cast<uint32_t>(random())};
                    // Rounded down to a multiple of 4, so the value lands on a whole header slot:
                    // at = 10 overwrites bytes 8 to 11. The range check above is made before
                    // rounding and stays sufficient, as rounding only moves the write down.
                    std::memcpy(bytes.data() + (at & ~size_t(3)), &values[random() % 4], 4);
                }
                break;
            default:
                // Cuts the blob off at a random point, so reading runs out of bytes in the header
                // or in the pixels.
                bytes.resize(at);
                break;
            }
        }
        // Refusals are expected here, so the messages are captured and deliberately not compared.
        LogCapture quiet;
        if (kind == 5)
        {
            Texture3D* read = CreateTexture3D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
            ReadFields(*read, bytes);
            read->AwakeAfterLoad(3);
            read->UpdateImageData(true);
            ImageBuffer slice(4, 4, kTexFormatRGBA32);
            read->ExtractImage(slice, kImageBlitCopy, false, 0);
            WriteFields(*read);
            DestroyObject(read);
        }
        else
        {
            // A Cubemap is handled through its Texture2D base, so both kinds share the calls
            // below.
            Texture2D* read = kind == 4 ? CreateCubemap(kAwakeFromLoadCreatedFromCode, kMemBaseObject) : NewTexture2D();
            ReadFields(*read, bytes);
            read->AwakeAfterLoad(3);
            // Room for 1024 colours, while the largest undamaged source has 256 texels. A damaged
            // header may claim more, which is why the capacity is passed along with the pointer.
            std::vector<ColorRGBA32> out(16 * 16 * 4);
            read->GetPixels32(0, out.data(), static_cast<int32_t>(out.size()));
            // Level 1 need not exist: the PVRTC source has a single level, and damage can remove
            // the others.
            read->GetPixels32(1, out.data(), static_cast<int32_t>(out.size()));
            // Exactly the 2 x 2 block read and written below; a larger block would need a larger
            // array.
            ColorRGBAf pixels[4];
            read->GetPixels(0, 0, 2, 2, 0, pixels, 0);
            read->SetPixels(0, 0, 2, 2, 4, pixels, 0, 0);
            read->GetPixelBilinear(0, 0.3f, 0.7f);
            read->Apply(true, false);
            WriteFields(*read);
            // Destroyed in the same round, so 600 textures do not pile up.
            DestroyObject(read);
        }
        // A fatal failure inside a called helper returns from that helper alone, so the loop has
        // to look for it and stop.
        if (HasFatalFailure())
            return;
    }
}

// Serialized files --------------------------------------------------------------------------

namespace
{
// Adds what loading from disk needs to the texture fixture: file system, asynchronous reads, a
// persistent manager, the upload services and a temporary folder for each test.
class TextureFileTest : public TextureTest
{
protected:
    void SetUp() override
    {
        // The file system and the read manager come up before the base fixture and go down after
        // it, so they are there for as long as textures exist.
        CreateFileSystem();
        CreateAsyncReadManager();
        TextureTest::SetUp();
        m_Manager = CreatePathNamePersistentManager();
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/texture_testXXXXXX";
        const char* folder = mkdtemp(pattern);
        // The returned pointer refers to the local array, hence the copy. On failure the folder
        // stays empty, which the tests check first.
        m_Folder = folder != nullptr ? folder : "";
        InstallTextureUploadServices();
    }

    void TearDown() override
    {
        RemoveTextureUploadServices();
        // Loaded objects are not destroyed by the tests themselves. They are collected into a list
        // first and destroyed from it, while the managers they came from still exist.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(Object::kClassID, objects, false);
        for (Object* object : objects)
            DestroyObjectLocked(object);
        DestroyAsyncUploadManager();
        DestroyPersistentManager();
        TextureTest::TearDown();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        // With an error code, remove_all reports a failure instead of throwing, so a file left
        // behind does not fail the test.
        std::error_code ignored;
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder, ignored);
    }

    // Turns a file path and the ID given to the writer into an instance ID, then loads that object
    // on demand. Callers check the result for null before using it.
    template <class T>
    T* Load(const std::string& path, int64_t localID)
    {
        return ObjectCast<T>(
            m_Manager->LoadObjectOnDemand(m_Manager->SerializedObjectIdentifierToInstanceID(path, localID)));
    }

    PersistentManager* m_Manager = nullptr;
    std::string m_Folder;
};
} // namespace

TEST_F(TextureFileTest, TexturesLoadFromFilesAndUploadOnAwake)
{
    ASSERT_FALSE(m_Folder.empty());
    Texture2D* inlinePixels = NewFilledTexture(4, 4, kTexFormatRGBA32);
    inlinePixels->SetName("inline");
    // A second texture whose pixels live in a resource file beside the serialized file.
    Texture2D* streamed = NewFilledTexture(8, 8, kTexFormatRGBA32); // named "tex": the offsets above
    // Copied now, because the texture is destroyed before the upload is compared.
    const std::vector<uint8_t> streamedPixels = Pixels(*streamed);
    const std::string resourcePath = m_Folder + "/textures.resS";
    {
        // The 32 bytes of 0xEE in front put the pixels at offset 32; a load that ignored the
        // stream offset would upload 0xEE values and fail the comparison.
        std::vector<uint8_t> resource(32, 0xEE);
        resource.insert(resource.end(), streamedPixels.begin(), streamedPixels.end());
        FILE* file = std::fopen(resourcePath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(resource.data(), 1, resource.size(), file);
        std::fclose(file);
    }
    dynamic_array<uint8_t> streamedBytes =
        WithStreamedPixels(WriteFields(*streamed), resourcePath.c_str(), static_cast<uint32_t>(streamedPixels.size()));
    PutInt(streamedBytes, kByteCountOffset + 4, 32); // the stream's offset
    PutInt(streamedBytes, kReadableOffset, 0);

    SerializedFileWriter writer;
    writer.AddObject(1, *inlinePixels);
    // The streamed texture goes in as ready-made bytes, since its blob was patched by hand and no
    // longer matches a live object.
    writer.AddObjectData(2, Texture2D::kClassID, Texture2D::kClassID, -1, streamedBytes.data(), streamedBytes.size());
    const std::string path = m_Folder + "/sharedassets0.assets";
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    // Both originals go before anything is loaded, so the checks below see only what comes out of
    // the files.
    DestroyObject(inlinePixels);
    DestroyObject(streamed);

    device.ClearCalls();
    Texture2D* loaded = Load<Texture2D>(path, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetName(), "inline");
    // No awake is called here: loading through the manager includes it, and the upload with it.
    EXPECT_TRUE(loaded->IsUploaded());

    Texture2D* loadedStreamed = Load<Texture2D>(path, 2);
    ASSERT_NE(loadedStreamed, nullptr);
    EXPECT_TRUE(loadedStreamed->IsUploaded());
    EXPECT_EQ(loadedStreamed->GetSharedTextureData(), nullptr) << "streamed pixels are never kept";
    // Asserted first, because at() on the next line would throw for an ID the device does not
    // know.
    ASSERT_EQ(device.GetTextures().count(loadedStreamed->GetTextureID().m_ID), 1u);
    EXPECT_EQ(device.GetTextures().at(loadedStreamed->GetTextureID().m_ID).bytes, streamedPixels);
    EXPECT_EQ(Texture::FindTextureByID(loadedStreamed->GetTextureID()), loadedStreamed);
}

TEST_F(TextureFileTest, ANonReadableTextureIsReadAgainToUploadItAgain)
{
    ASSERT_FALSE(m_Folder.empty());
    Texture2D* original = NewFilledTexture(4, 4, kTexFormatRGBA32);
    original->SetIsReadable(false);
    // Taken while the CPU copy still exists; it is the reference for the upload after the context
    // loss.
    const std::vector<uint8_t> pixels = Pixels(*original);
    SerializedFileWriter writer;
    writer.AddObject(1, *original);
    const std::string path = m_Folder + "/level0";
    ASSERT_TRUE(writer.WriteToFile(path.c_str()));
    DestroyObject(original);

    Texture2D* loaded = Load<Texture2D>(path, 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetSharedTextureData(), nullptr) << "dropped after its upload";
    // Changed in memory alone. The file still holds the old settings, so reading it again could
    // overwrite this value.
    loaded->GetSettings().m_FilterMode = 0;
    device.ClearCalls();
    // A context loss: every texture goes and comes back; this one from its file.
    device.ReloadResourcesAfterContextLoss(GfxDevice::kReloadTextures);
    EXPECT_EQ(device.CountCalls("DeleteTexture"), 1u);
    ASSERT_EQ(device.CountCalls("UploadTexture2D"), 1u);
    // The CPU copy was already gone before the reload, so matching bytes can only have come from
    // the file.
    EXPECT_EQ(device.GetTextures().at(loaded->GetTextureID().m_ID).bytes, pixels);
    EXPECT_EQ(loaded->GetFilterMode(), 0) << "the settings of before the reload";
    // The pixels read for the second upload are dropped again, as after the first.
    EXPECT_EQ(loaded->GetSharedTextureData(), nullptr);
}
