#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Graphics/Texture.h"

// A texture whose image is the newest frame of a camera of the device. It holds no pixels:
// the shell's camera capture hands every frame's texture handle to WebCamFrameArrived,
// which makes that handle the texture's native texture (a 2D external texture) and marks
// the frame. Not stored in files. Playing goes through the camera provider the player
// installs (the shell's capture controller); without one nothing plays. Main thread only.
class WebCamTexture;

// What playing a webcam texture needs of the shell: start the camera for the texture
// (device name, requested size and rate) and answer an opaque controller, or null with one
// warning saying why (no camera, capture denied, no input); stop and release that controller.
struct WebCamProvider
{
    void* (*start)(WebCamTexture& texture, const std::string& device, int32_t width, int32_t height,
                   float fps) = nullptr;
    void (*stop)(void* controller) = nullptr;
};
void SetWebCamProvider(const WebCamProvider& provider);
const WebCamProvider& GetWebCamProvider();

class WebCamTexture : public Texture
{
    TALVO_OBJECT_CLASS(WebCamTexture, Texture, 317, false)

public:
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    void ApplySettings() override {}
    void UploadToGfxDevice() override {}
    void UnloadFromGfxDevice(bool) override {}
    bool ExtractImage(ImageReference&, int32_t, bool, int32_t) const override { return false; }

    // The camera asked for (empty: the first), the size and rate asked for.
    void SetDeviceName(const std::string& name) { m_DeviceName = name; }
    const std::string& GetDeviceName() const { return m_DeviceName; }
    void SetRequestedSize(int32_t width, int32_t height, float fps);
    // Starts the camera; false, with one warning saying why, when it cannot.
    bool Play();
    // Stops the camera and releases its controller; the last frame stays the texture's.
    void Stop();
    bool IsPlaying() const { return m_Controller != nullptr; }
    // The provider's controller while playing (the shell's capture controller).
    void* GetController() const { return m_Controller; }

    // A new frame: its texture handle and size.
    void ReceiveFrame(intptr_t handle, int32_t width, int32_t height);
    intptr_t GetNativeHandle() const { return m_Handle; }
    uint64_t GetFrameCount() const { return m_Frames; }
    // Whether a frame arrived since the previous frame of the player loop (the frames are
    // counted by the time manager; a frame arriving between two loops belongs to the next).
    bool DidUpdateThisFrame() const;

    void PrepareForDestroy() override;

private:
    std::string m_DeviceName;
    int32_t m_RequestedWidth = 640;
    int32_t m_RequestedHeight = 480;
    float m_RequestedFPS = 30.0f;
    void* m_Controller = nullptr;
    intptr_t m_Handle = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint64_t m_Frames = 0;
    int32_t m_UpdatedInFrame = -1;
};

// The engine's camera-frame entry: the handle becomes the webcam texture's native texture.
void WebCamFrameArrived(intptr_t textureHandle, WebCamTexture* texture, int32_t width, int32_t height);

void RegisterWebCamTextureClass();
