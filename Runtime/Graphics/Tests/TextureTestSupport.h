#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture2DTransfer.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace texture_test
{
// A recording device that can hold on to the shared pixel data it is handed, as a device
// still uploading on another thread would.
class HoldingDevice : public RecordingGfxDevice
{
public:
    ~HoldingDevice() override { ReleaseHeld(); }
    void ReleaseSharedTextureData(ThreadSharedObject* data) override
    {
        if (holdSharedData && data != nullptr)
        {
            held.push_back(data);
            return;
        }
        RecordingGfxDevice::ReleaseSharedTextureData(data);
    }
    void ReleaseHeld()
    {
        for (ThreadSharedObject* data : held)
            data->Release(kMemTexture);
        held.clear();
    }

    bool holdSharedData = false;
    std::vector<ThreadSharedObject*> held;
};

// The object model with the texture classes registered, a recording device as the current
// device and caps of a device with full non-power-of-two support; the texture policies
// are put back afterwards.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeTextureClassesForTests();
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxTextureSize = 4096;
        caps.npotSupport = 2;
        caps.has3DTextures = 1;
        SetGfxDevice(&device);
        ClearLogOnceSet();
    }

    void TearDown() override
    {
        device.ReleaseHeld();
        device.holdSharedData = false;
        DestroyBuiltinTextures();
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        SetGfxDevice(nullptr);
        Texture::SetMasterTextureLimit(0, false);
        Texture::SetAnisotropicFilteringMode(1, true);
        SetTextureReloadHooks(TextureReloadHooks());
        ResetGraphicsCaps();
        ClearLogOnceSet();
    }

    // A new runtime texture (reset, woken as made from code).
    static Texture2D* NewTexture2D(const char* name = "tex")
    {
        Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
        texture->SetName(name);
        return texture;
    }
    static Texture2D* NewFilledTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTexture2D();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags));
        uint8_t* data = texture->GetSharedTextureData()->GetData();
        for (size_t i = 0; i < texture->GetSharedTextureData()->GetDataSize(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 3);
        return texture;
    }

    std::vector<std::string> Calls(const std::string& name) const { return device.CallsNamed(name); }

    HoldingDevice device;
};

// A Texture2D's fields as a big-endian build would have stored them.
inline dynamic_array<uint8_t> WriteFieldsSwapped(Texture2D& texture)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    serialize_test::SwappingWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    texture.Transfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    return bytes;
}
} // namespace texture_test
