/*
 * Turns a stored screenshot request into a PNG on disk in two stages. RequestScreenshot keeps one
 * path and factor in a file-wide variable; CaptureScreenshotAtEndOfFrame consumes it, fills an
 * image from the device and clears the request whether or not the capture worked. Image and path
 * then travel as one heap job to a single save thread, which deletes the job when done. For a
 * factor of 2 or more, the frame is rendered factor x factor times through the installed hooks and
 * the captures are interleaved into one larger image.
 */
#include "Runtime/Graphics/ScreenCapture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Threads/SizedThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
ScreenCaptureHooks g_ScreenCaptureHooks;

struct ScreenshotRequest
{
    char* path = nullptr;
    int32_t superSize = 1;
};
ScreenshotRequest g_ScreenshotRequest;

// Carries its own copy of the path, so ClearRequest can free the request's string while the file
// is still being written.
struct ScreenshotSaveJob
{
    std::string path;
    ImageBuffer image;
};

Thread& ScreenshotSaveThread()
{
    static Thread s_Thread;
    return s_Thread;
}

// Thread entry point that takes ownership of the job: it is deleted here whether or not the
// encoding succeeds.
void* SaveScreenshot(void* userData)
{
    ScreenshotSaveJob* job = static_cast<ScreenshotSaveJob*>(userData);
    // The file holds colour only: the back buffer's alpha says nothing about the picture.
    job->image.ConvertImage(job->image.GetWidth(), job->image.GetHeight(), kTexFormatRGB24, kImageBlitCopy);
    if (!job->image.IsValid() || !EncodeImageToPNGFile(job->image, job->path.c_str()))
        ErrorString("Failed to store screen shot");
    TALVO_DELETE(job, kMemTempAlloc);
    return nullptr;
}

// Frees the path under the label it was allocated with. The reset leaves a null path, which
// IsScreenshotPending reads as no request.
void ClearRequest()
{
    if (g_ScreenshotRequest.path != nullptr)
        TALVO_FREE(kMemString, g_ScreenshotRequest.path);
    g_ScreenshotRequest = ScreenshotRequest();
}

// Mip biases and anisotropy sharpen the textures for a frame rendered n times larger.
class SuperSizeTextureState
{
public:
    explicit SuperSizeTextureState(int32_t factor)
    {
        Texture::GetAnisoLimits(m_AnisoMin, m_AnisoMax);
        Texture::SetAnisoLimits(16, 16);
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindLoadedObjectsOfClass(Texture::kClassID, textures, false);
        // Factor 2 gives -1 - 1 = -2 and factor 4 gives -1 - 2 = -3, so each doubling of the
        // factor selects one mip level sharper.
        const float extraBias = -1.0f - std::log2(static_cast<float>(factor));
        for (Object* object : textures)
        {
            Texture& texture = static_cast<Texture&>(*object);
            // The old bias is saved before it is changed, and by instance ID rather than pointer,
            // because frames are rendered before the destructor looks the texture up again.
            m_Biases.emplace_back(texture.GetInstanceID(), texture.GetSettings().m_MipBias);
            if (dynamic_cast<Texture2D*>(&texture) != nullptr && texture.HasMipMap())
                texture.GetSettings().m_MipBias += extraBias;
            texture.ApplySettings();
        }
    }

    // Restores the saved limits and biases. A texture that is no longer found under its ID is
    // skipped.
    ~SuperSizeTextureState()
    {
        Texture::SetAnisoLimits(m_AnisoMin, m_AnisoMax);
        for (const auto& [id, bias] : m_Biases)
        {
            if (Texture* texture = dynamic_cast<Texture*>(FindObjectInMap(id)))
            {
                texture->GetSettings().m_MipBias = bias;
                texture->ApplySettings();
            }
        }
    }

private:
    int32_t m_AnisoMin = 1;
    int32_t m_AnisoMax = 1;
    std::vector<std::pair<int32_t, float>> m_Biases;
};

// Leaves result at factor times the width and height of rect. A false return means an image could
// not be allocated or a capture failed; result may then be partly filled and the caller drops it.
bool CaptureSuperSize(GfxDevice& device, const RectInt& rect, int32_t factor, ImageBuffer& result)
{
    const int32_t width = rect.width;
    const int32_t height = rect.height;
    ImageBuffer scratch(width, height, kTexFormatRGBA32);
    result.ReformatImage(width * factor, height * factor, kTexFormatRGBA32);
    if (!scratch.IsValid() || !result.IsValid())
        return false;
    const bool sRGBWrite = device.GetSRGBWrite();
    const ScreenCaptureHooks& hooks = g_ScreenCaptureHooks;
    if (hooks.beginSuperSize != nullptr)
        hooks.beginSuperSize();
    bool captured = true;
    {
        // The inner block ends the texture state's lifetime before endSuperSize runs, also when a
        // failed capture stops the loops early.
        SuperSizeTextureState textures(factor);
        for (int32_t i = 0; i < factor && captured; ++i)
        {
            for (int32_t j = 0; j < factor && captured; ++j)
            {
                if (hooks.offsetCameras != nullptr)
                    hooks.offsetCameras(i, j, factor);
                if (hooks.renderFrame != nullptr)
                    hooks.renderFrame();
                captured = device.CaptureScreenshot(rect.x, rect.y, width, height, scratch.GetImageData());
                for (int32_t r = 0; r < height && captured; ++r)
                {
                    const uint8_t* source = scratch.GetRowPtr(r);
                    // Pass (i, j) supplies one pixel of each factor x factor block. With factor 2,
                    // i = 1 and j = 0, source row 3, column 5 lands in row 7, column 10.
                    uint8_t* destination = result.GetRowPtr(r * factor + i) + static_cast<ptrdiff_t>(j) * 4;
                    for (int32_t c = 0; c < width; ++c)
                        std::memcpy(destination + static_cast<ptrdiff_t>(c) * factor * 4, source + c * 4, 4);
                }
            }
        }
    }
    if (hooks.endSuperSize != nullptr)
        hooks.endSuperSize();
    device.SetSRGBWrite(sRGBWrite);
    return captured;
}
} // namespace

void SetScreenCaptureHooks(const ScreenCaptureHooks& hooks)
{
    g_ScreenCaptureHooks = hooks;
}

const ScreenCaptureHooks& GetScreenCaptureHooks()
{
    return g_ScreenCaptureHooks;
}

// Copies the path, so the caller's string need not outlive the call. A null path cancels a pending
// request.
void RequestScreenshot(const char* path, int32_t superSize)
{
    ClearRequest();
    if (path == nullptr)
        return;
    const size_t length = std::strlen(path);
    char* copy = static_cast<char*>(TALVO_MALLOC(kMemString, length + 1));
    std::memcpy(copy, path, length + 1);
    g_ScreenshotRequest.path = copy;
    g_ScreenshotRequest.superSize = superSize;
}

bool IsScreenshotPending()
{
    return g_ScreenshotRequest.path != nullptr;
}

void CaptureScreenshotAtEndOfFrame()
{
    if (!IsScreenshotPending())
        return;
    ScreenshotSaveJob* job = nullptr;
    GfxDevice* device = PeekGfxDevice();
    const RectInt rect = GetScreenRectForRenderTextures();
    const int32_t factor = g_ScreenshotRequest.superSize;
    // A screen without area, or a factor whose image could not be addressed, has nothing
    // to capture.
    const int64_t pixels = static_cast<int64_t>(rect.width) * rect.height * std::max(factor, 1) * std::max(factor, 1);
    // The limit is 2^28 pixels, or 1 GiB at four bytes each. A 1920 x 1080 screen passes with
    // factor 11 (250,905,600 pixels) and is refused with factor 12 (298,598,400). Factors below 1
    // count as 1 here and take the plain path below.
    if (device != nullptr && rect.width > 0 && rect.height > 0 && factor <= 16 && pixels <= (int64_t(1) << 28))
    {
        job = TALVO_NEW(ScreenshotSaveJob, kMemTempAlloc)();
        job->path = g_ScreenshotRequest.path;
        bool captured = false;
        if (factor < 2)
        {
            job->image.ReformatImage(rect.width, rect.height, kTexFormatRGBA32);
            captured = job->image.IsValid() &&
                       device->CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, job->image.GetImageData());
        }
        else
        {
            captured = CaptureSuperSize(*device, rect, factor, job->image);
        }
        if (!captured)
        {
            TALVO_DELETE(job, kMemTempAlloc);
            job = nullptr;
        }
    }
    if (job != nullptr)
    {
        // One thread object serves all saves, so the previous save must finish before Run is
        // called again. A second capture made soon after the first therefore waits here for the
        // first file.
        Thread& thread = ScreenshotSaveThread();
        thread.WaitForExit(true);
        thread.Run(&SaveScreenshot, job, platform::BuildStackSize(128 * 1024)); // the PNG codec's state is on the heap
    }
    else
    {
        ErrorString("Failed to capture screen shot");
    }
    ClearRequest();
}

void WaitForScreenshotSave()
{
    ScreenshotSaveThread().WaitForExit(true);
}
