// The texture bindings called as managed code calls them: the readability check in front
// of every pixel access, image loading on textures that are not readable, the PNG round
// trip, the screen-read permission and a refused script texture leaving nothing behind.
#include <cstring>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Graphics/Bindings/TextureBindings.h"
#include "Runtime/Graphics/Image/Tests/PngTestFiles.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

using namespace texture_test;
using ScriptingTests::FakeEngineWrapper;
using ScriptingTests::RaisedMessage;

namespace
{
ScriptingArrayRef ByteArray(const std::vector<uint8_t>& bytes)
{
    // Element size is 1 byte, so the managed length equals bytes.size().
    ScriptingArrayRef array = ScriptingArrayNew(aot::ClassOf<uint8_t>(), 1, static_cast<int>(bytes.size()));
    // An empty vector gives a zero-length array, which has no element 0 to take the address of, so
    // the copy is skipped.
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

// Reads level 0 back as RGBA32 so that two textures can be compared texel by texel. A failed read
// is reported by the EXPECT but does not stop the test; the caller then still gets a vector of the
// texture's size.
std::vector<ColorRGBA32> Pixels(const Texture2D& texture)
{
    std::vector<ColorRGBA32> pixels(static_cast<size_t>(texture.GetDataWidth() * texture.GetDataHeight()));
    EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), static_cast<int32_t>(pixels.size())));
    return pixels;
}

// The message carries the texture's name, so a test that compares against this text has to call
// its texture "locked".
const char* const kNotReadable = "Texture 'locked' is not readable, the texture memory can not be accessed from "
                                 "scripts. You can make the texture readable in the Texture Import Settings.";

class TextureBindingsTest : public TextureTest
{
protected:
    // The screen-read permission is process-wide and outlives the fixture. Without this reset, the
    // test that clears it would make ReadPixels fail in whatever test runs next in the same
    // process.
    void TearDown() override
    {
        SetScreenReadAllowed(true);
        TextureTest::TearDown();
    }
};
} // namespace

// Locks the texture through Apply itself and then tries the pixel calls one after the other. The
// width is read first to show that a size query passes through the binding normally.
TEST_F(TextureBindingsTest, PixelAccessIsRefusedOnTexturesThatAreNotReadable)
{
    Texture2D* texture = NewTexture2D("locked");
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    FakeEngineWrapper self(texture);
    EXPECT_EQ(4, Texture_CUSTOM_Internal_GetWidth(self.Ref()));

    // Apply(false, true) leaves the texture unreadable: every pixel access is refused after.
    EXPECT_EQ("", RaisedMessage([&] { Texture2D_CUSTOM_Apply(self.Ref(), 0, 1); }));
    EXPECT_FALSE(texture->IsReadable());
    ColorRGBAf color;
    const Rectf source(0, 0, 4, 4);
    // The null colour array does no harm here: the readability check raises before the array is
    // looked at. The same holds for the colour and rectangle pointers below.
    EXPECT_EQ(kNotReadable, RaisedMessage([&] { Texture2D_CUSTOM_SetPixels(self.Ref(), 0, 0, 1, 1, nullptr, 0); }));
    // Apply checks readability too, so the call that locked the texture cannot be repeated on it.
    EXPECT_EQ(kNotReadable, RaisedMessage([&] { Texture2D_CUSTOM_Apply(self.Ref(), 0, 0); }));
    EXPECT_EQ(kNotReadable, RaisedMessage([&] { Texture2D_CUSTOM_EncodeToPNG(self.Ref()); }));
    EXPECT_EQ(kNotReadable,
              RaisedMessage([&] { Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(self.Ref(), 0.5f, 0.5f, &color); }));
    EXPECT_EQ(kNotReadable,
              RaisedMessage([&] { Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(self.Ref(), &source, 0, 0, 0); }));
}

// Decodes a PNG into one texture, encodes that texture, decodes the result into a second one and
// compares the two. The comparison is between decoded pixels, not PNG bytes, so the encoder may
// choose another compression than the test file's.
TEST_F(TextureBindingsTest, LoadedImagesEncodeBackToTheSamePixels)
{
    png_test_files::PngSpec spec;
    // Width and height differ, so swapping them anywhere on the way would show up.
    spec.width = 5;
    spec.height = 3;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const std::vector<uint8_t> png = png_test_files::WritePng(spec);

    // Loading needs no readable texture, and can make the texture unreadable.
    Texture2D* locked = NewTexture2D("locked");
    locked->SetIsReadable(false);
    FakeEngineWrapper lockedSelf(locked);
    // The last argument 1 asks for the texture to stay unreadable after the load; the size check
    // below proves that the image did arrive.
    EXPECT_EQ(1, Texture2D_CUSTOM_LoadImage(lockedSelf.Ref(), ByteArray(png), 1));
    EXPECT_EQ(5, locked->GetDataWidth());
    EXPECT_FALSE(locked->IsReadable());

    Texture2D* first = NewTexture2D("first");
    FakeEngineWrapper firstSelf(first);
    // Passing 0 keeps the pixels readable, which EncodeToPNG needs in the next step.
    ASSERT_EQ(1, Texture2D_CUSTOM_LoadImage(firstSelf.Ref(), ByteArray(png), 0));
    ScriptingArrayRef encoded = Texture2D_CUSTOM_EncodeToPNG(firstSelf.Ref());
    ASSERT_NE(nullptr, encoded);
    std::vector<uint8_t> bytes(static_cast<size_t>(ScriptingArrayLength(encoded)));
    std::memcpy(bytes.data(), ScriptingArrayElementPtr(encoded, 0, 1), bytes.size());

    Texture2D* second = NewTexture2D("second");
    FakeEngineWrapper secondSelf(second);
    ASSERT_EQ(1, Texture2D_CUSTOM_LoadImage(secondSelf.Ref(), ByteArray(bytes), 0));
    const std::vector<ColorRGBA32> before = Pixels(*first), after = Pixels(*second);
    // ASSERT rather than EXPECT, because the loop below indexes both vectors with the size of the
    // first.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], after[i]) << i;

    // Bytes that are no image are answered with 0 and raise no exception, unlike a refused pixel
    // access.
    EXPECT_EQ(0, Texture2D_CUSTOM_LoadImage(secondSelf.Ref(), ByteArray({1, 2, 3}), 0)) << "not an image";
}

// The texture is readable, so the refusal can come only from the permission. The second attempt
// shows that a refusal does not switch the permission back on.
TEST_F(TextureBindingsTest, ScreenReadsAreRefusedOnceThePermissionIsCleared)
{
    Texture2D* texture = NewTexture2D("target");
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32));
    FakeEngineWrapper self(texture);
    const Rectf source(0, 0, 4, 4);
    SetScreenReadAllowed(false);
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ("Reading from the screen is not allowed when you have used a downloaded texture without proper "
                  "crossdomain.xml authorization",
                  RaisedMessage([&] { Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(self.Ref(), &source, 0, 0, 0); }));
    }
}

// Counts the loaded Texture2D objects before and after the refused call; an object that was
// created but not destroyed again would make the counts differ.
TEST_F(TextureBindingsTest, AScriptTextureOfInvalidSizeLeavesNothingBehind)
{
    dynamic_array<Object*> before(kMemTempAlloc), after(kMemTempAlloc);
    FindLoadedObjectsOfClass(Texture2D::kClassID, before, false);
    // Zeroed memory is enough as the managed object because a refused size raises before
    // BindScriptingWrapper would touch it.
    alignas(8) unsigned char wrapper[32] = {};
    LogCapture log;
    EXPECT_EQ("Failed to create texture because of invalid parameters.", RaisedMessage([&] {
                  Texture2D_CUSTOM_Internal_Create(reinterpret_cast<ScriptingObjectRef>(wrapper), 16385, 4,
                                                   kTexFormatRGBA32, 0, 0, 0);
              }));
    FindLoadedObjectsOfClass(Texture2D::kClassID, after, false);
    EXPECT_EQ(before.size(), after.size());
}

// Checks both sides of each step: 0 or fewer bits give format 0, 1 to 16 give format 1, and 17 or
// more give format 2. So 17 bits already moves up to the format that 24 and 32 bits get.
TEST_F(TextureBindingsTest, RenderTextureDepthBitsPickADepthFormat)
{
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    FakeEngineWrapper self(texture);
    const struct
    {
        int32_t bits;
        int32_t format;
    } cases[] = {{-8, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}, {32, 2}};
    for (const auto& c : cases)
    {
        RenderTexture_CUSTOM_set_depth(self.Ref(), c.bits);
        EXPECT_EQ(c.format, texture->GetDepthFormat()) << c.bits;
    }
    // Different values for width and height reveal a setter or getter that is wired to the other
    // one.
    RenderTexture_CUSTOM_Internal_SetWidth(self.Ref(), 64);
    RenderTexture_CUSTOM_Internal_SetHeight(self.Ref(), 32);
    EXPECT_EQ(64, RenderTexture_CUSTOM_Internal_GetWidth(self.Ref()));
    EXPECT_EQ(32, RenderTexture_CUSTOM_Internal_GetHeight(self.Ref()));
}
