/*
 * Shows a camera's newest frame as a native texture, while the camera itself is run through
 * function pointers kept in one file-wide provider. Play stores the opaque controller that the
 * provider's start returns, and Stop hands it back; a non-null controller is what counts as
 * playing. Frames take a separate path: WebCamFrameArrived passes them to ReceiveFrame, which
 * records the handle and size and registers the handle with the graphics device.
 */
#include "Runtime/Player/WebCamTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
WebCamProvider gProvider;

// The frame of the player loop a frame arriving now is shown in: between two loops, the
// next one.
int32_t CurrentLoopFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}
} // namespace

void SetWebCamProvider(const WebCamProvider& provider)
{
    gProvider = provider;
}

const WebCamProvider& GetWebCamProvider()
{
    return gProvider;
}

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

// Only stores the wishes: Play reads them when it starts a camera, so a running one keeps its old
// settings until Stop and another Play.
void WebCamTexture::SetRequestedSize(int32_t width, int32_t height, float fps)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFPS = fps;
}

bool WebCamTexture::Play()
{
    if (m_Controller != nullptr)
        return true;
    if (gProvider.start == nullptr)
    {
        WarningString("A webcam texture cannot play: this player has no cameras");
        return false;
    }
    // The provider says why when it cannot.
    m_Controller = gProvider.start(*this, m_DeviceName, m_RequestedWidth, m_RequestedHeight, m_RequestedFPS);
    return m_Controller != nullptr;
}

void WebCamTexture::Stop()
{
    // The member is cleared before the provider is called, so a Stop made from inside that call
    // finds null and does not release the controller twice.
    void* controller = m_Controller;
    m_Controller = nullptr;
    if (controller != nullptr && gProvider.stop != nullptr)
        gProvider.stop(controller);
}

void WebCamTexture::ReceiveFrame(intptr_t handle, int32_t width, int32_t height)
{
    m_Handle = handle;
    m_Width = width;
    m_Height = height;
    ++m_Frames;
    // Frames arrive between loops: the time manager counts the next one when it starts.
    m_UpdatedInFrame = CurrentLoopFrame() + 1;
    if (GfxDevice* device = GetTextureDevice(); device != nullptr && handle != 0)
        device->RegisterNativeTexture(GetTextureID(), handle, kTexDim2D);
}

bool WebCamTexture::DidUpdateThisFrame() const
{
    // A frame arriving at count 41 is stamped 42, so this is true while the count is 42 and false
    // from 43 on.
    return m_Frames > 0 && m_UpdatedInFrame == CurrentLoopFrame();
}

void WebCamTexture::PrepareForDestroy()
{
    // The provider was given a reference to this texture, so the camera is stopped before the
    // texture goes away.
    Stop();
    if (GfxDevice* device = GetTextureDevice())
        device->UnregisterNativeTexture(GetTextureID());
    Texture::PrepareForDestroy();
}

void WebCamFrameArrived(intptr_t textureHandle, WebCamTexture* texture, int32_t width, int32_t height)
{
    if (texture != nullptr)
        texture->ReceiveFrame(textureHandle, width, height);
}

void RegisterWebCamTextureClass()
{
    RegisterClass<WebCamTexture>();
}
