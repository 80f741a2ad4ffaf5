// The texture that stands for a frame rendered below the display's resolution.
#include <gtest/gtest.h>

#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Player/LowerResBlitTexture.h"

namespace
{
// The least that makes ScreenManager concrete: fixed answers and empty actions.
// GetLowerResBlitTexture is inherited, so the tests exercise the base class's own handling of the
// texture.
class FixedScreenManager : public ScreenManager
{
public:
    bool SetResolutionImmediate(int32_t, int32_t, bool, int32_t) override { return true; }
    Resolution GetDisplayResolution() const override { return Resolution(); }
    int32_t GetWidth() const override { return 640; }
    int32_t GetHeight() const override { return 480; }
    int32_t GetCursorLockMode() const override { return 0; }
    void ApplyCursorVisibility(bool) override {}
    void ApplyCursorLock(bool) override {}
};

class LowerResBlitTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTextureClassesForTests();
        // The map is not torn down in TearDown, so a later test in the same process finds it
        // initialized.
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        // Objects are gathered first and destroyed afterwards, so the search does not run over a
        // changing set. They must go before the class callbacks and the object model they depend
        // on, and the device stays set until the end.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        SetGfxDevice(nullptr);
    }

    RecordingGfxDevice device;
    // Destroyed after TearDown, when the texture it handed out is already gone.
    FixedScreenManager screen;
};

TEST_F(LowerResBlitTextureTest, MadeOnceAsAHiddenRuntimeTexture)
{
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
    EXPECT_EQ(texture, FindObjectInMap(texture->GetInstanceID())) << "known to the object map";
    // It reports the class ID of the base Texture rather than one of its own.
    EXPECT_EQ(Texture::kClassID, texture->GetClassID());
    EXPECT_EQ(61u, texture->GetHideFlags());
    EXPECT_EQ(kMemBaseObject, texture->GetMemoryLabel());
    EXPECT_TRUE(texture->GetTextureID().IsValid());
}

TEST_F(LowerResBlitTextureTest, OwnsNoPixels)
{
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    EXPECT_EQ(kTexDim2D, texture->GetDimension());
    EXPECT_EQ(0, texture->GetDataWidth());
    texture->SetDataSize(480, 320);
    EXPECT_EQ(480, texture->GetDataWidth());
    EXPECT_EQ(320, texture->GetDataHeight());

    // Forgets earlier calls, so the empty list checked below speaks only for the four calls that
    // follow.
    device.ClearCalls();
    texture->UploadToGfxDevice();
    texture->UnloadFromGfxDevice(true);
    texture->ApplySettings();
    texture->SetFilterMode(0);
    EXPECT_TRUE(device.Calls().empty()) << "nothing of it reaches the device";
    ImageReference image;
    EXPECT_FALSE(texture->ExtractImage(image, 0, false, 0));
}

TEST_F(LowerResBlitTextureTest, DestroyingItForgetsTheNativeTexture)
{
    LowerResBlitTexture* texture = screen.GetLowerResBlitTexture();
    // Read before the destruction, because the texture pointer is invalid afterwards.
    const TextureID id = texture->GetTextureID();
    // Only the address of this local is used, as a non-null native handle.
    int native = 0;
    device.RegisterNativeTexture(id, reinterpret_cast<intptr_t>(&native), kTexDim2D);
    // Proves the mapping existed; without it the null result after destruction would show nothing.
    ASSERT_EQ(&native, TextureIdMap::QueryNativeTexture(id));
    DestroyObject(texture);
    EXPECT_EQ(nullptr, TextureIdMap::QueryNativeTexture(id));
}
} // namespace
