/*
 * Holds what a run asked of the shell (captures, a movie, a camera) and carries it out from the
 * present step. The setters only store the requests; BeforeEnginePresent counts the frame, hands
 * matching captures to the engine, and starts the camera and the movie once the display link has
 * fired. Camera and movie are one-shot: starting one clears its request. All state is file-level
 * and unlocked, and lasts until ResetPlayerShellRequests.
 */
#include "Classes/PlayerShellRequests.h"

#include <utility>

#include "Classes/Talvo/FullScreenVideoPlayer.h"
#include "Classes/TalvoAppController.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Player/WebCamTexture.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
std::vector<PlayerCaptureRequest> gCaptures;
PlayerMovieRequest gMovie;
PlayerCameraRequest gCamera;
// The ID is kept instead of a pointer, so PlayerWebCamTexture looks the object up each time and
// holds no reference to a texture that may be gone.
int32_t gWebCamTextureID = 0;
const char* const kWebCamTextureProperty = "_WebCamTex";

// Only materials loaded at this moment are given the texture; one loaded later does not get it
// from here.
void StartCameraRequest()
{
    WebCamTexture* texture = CreateRuntimeTexture<WebCamTexture>(kAwakeFromLoadCreatedFromCode, kMemTexture);
    texture->SetHideFlags(61);
    texture->SetName("WebCamTexture");
    texture->SetDeviceName(gCamera.device);
    texture->SetRequestedSize(gCamera.width, gCamera.height, gCamera.fps);
    gWebCamTextureID = texture->GetInstanceID();
    texture->Play();
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindLoadedObjectsOfClass(Talvo::Material::kClassID, materials, false);
    const FastPropertyName property = GetPropertyNameID(kWebCamTextureProperty);
    for (Object* object : materials)
    {
        // The cast relies on the search above having asked for the Material class ID.
        Talvo::Material& material = static_cast<Talvo::Material&>(*object);
        if (material.HasProperty(property))
            material.SetTexture(property, texture);
    }
}
uint64_t gPresented = 0;
bool gOwnsProcess = false;

// The largest image a capture writes, a side.
constexpr int64_t kMaxCaptureSide = 16384;

void StoreCapture(const PlayerCaptureRequest& request)
{
    const int32_t factor = request.factor < 1 ? 1 : request.factor;
    const ScreenManager* screen = GetScreenManager();
    // 64-bit sizes keep the products below from overflowing. Without a screen manager both are 0
    // and the limit check passes.
    const int64_t width = screen != nullptr ? screen->GetWidth() : 0;
    const int64_t height = screen != nullptr ? screen->GetHeight() : 0;
    // A side of exactly the limit is allowed: 4096 pixels at factor 4 give 16384 and pass, at
    // factor 5 they give 20480 and the capture is refused.
    if (width * factor > kMaxCaptureSide || height * factor > kMaxCaptureSide)
    {
        ErrorString(FormatString("Screen capture of frame %llu refused: %lld x %lld at factor %d exceeds %lld pixels a side",
                           static_cast<unsigned long long>(request.frame), static_cast<long long>(width),
                           static_cast<long long>(height), factor, static_cast<long long>(kMaxCaptureSide)));
        return;
    }
    RequestScreenshot(request.path.c_str(), factor);
}
} // namespace

void SetPlayerCaptureRequests(std::vector<PlayerCaptureRequest> requests)
{
    gCaptures = std::move(requests);
}

void SetPlayerMovieRequest(PlayerMovieRequest request)
{
    gMovie = std::move(request);
}

void SetPlayerCameraRequest(PlayerCameraRequest request)
{
    gCamera = std::move(request);
}

WebCamTexture* PlayerWebCamTexture()
{
    // A null lookup stays null through dynamic_cast, and so does an object of another class.
    return dynamic_cast<WebCamTexture*>(FindObjectInMap(gWebCamTextureID));
}

void BeforeEnginePresent()
{
    // Counted before the comparison, so the first presented frame is 1 and a request for frame 0
    // finds no match.
    ++gPresented;
    for (const PlayerCaptureRequest& request : gCaptures)
    {
        // Served requests stay in the list; the growing count keeps them from matching again.
        if (request.frame == gPresented)
            StoreCapture(request);
    }
    // The movie starts with the first frame of the display refresh: frames of the launch
    // run before the host's clock does.
    TalvoAppController* controller = TalvoAppController::Current();
    uikit::DisplayLink* link = controller != nullptr ? controller->GetDisplayLink() : nullptr;
    if (gCamera.requested && link != nullptr && link->FireCount() > 0)
    {
        // Cleared before the start, so later frames do not make a second texture.
        gCamera.requested = false;
        StartCameraRequest();
    }
    if (!gMovie.address.empty() && link != nullptr && link->FireCount() > 0)
    {
        // The block runs after gMovie has been reset, so it carries its own copy; reading the
        // global there would find an empty address.
        const PlayerMovieRequest movie = gMovie;
        uikit::DispatchMainAsync(
            [movie] { TalvoPlayFullScreenMovie(movie.address.c_str(), {0, 0, 0, 1}, movie.control, movie.scaling); });
        gMovie = PlayerMovieRequest();
    }
}

uint64_t EnginePresentCount()
{
    return gPresented;
}

// Whether the player owns the process is left as it was, since that describes the program and not
// the run's requests.
void ResetPlayerShellRequests()
{
    gCaptures.clear();
    gMovie = PlayerMovieRequest();
    gCamera = PlayerCameraRequest();
    gWebCamTextureID = 0;
    gPresented = 0;
}

void SetPlayerOwnsProcess(bool owns)
{
    gOwnsProcess = owns;
}

bool PlayerOwnsProcess()
{
    return gOwnsProcess;
}
