#include "Classes/Services/NativeUtilityServices.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Classes/PickedPictureCodec.h"
#include "Classes/PlayerServices.h"
#include "Platform/Foundation/FoundationText.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Platform/ScreenManager.h"

namespace
{
// The game's photo picker and share sheet: on this platform an album folder and an outbox
// folder (PlayerPhotoAlbumFolder, PlayerShareOutboxFolder). The album turns a photo stored
// sideways upright, and one larger than the game can use small enough, with the engine's
// own codecs (PickedPictureCodec.h).

// What the game can use of a picture: no side above the device's largest texture, nor above
// the screen's longer side in pixels (the picture is shown on the screen; a device holds its
// screen either way up).
int32_t UsablePictureSide()
{
    int32_t side = kMaxDecodedImageSide;
    if (HasGfxDevice() && GetGraphicsCaps().maxTextureSize > 0)
        side = std::min(side, GetGraphicsCaps().maxTextureSize);
    if (const ScreenManager* screen = GetScreenManager())
    {
        const int32_t longer = std::max(screen->GetWidth(), screen->GetHeight());
        if (longer > 0)
            side = std::min(side, longer);
    }
    return side;
}

// The environment's folder, else this one of the user's data folder, where the saved work's
// "Documents" is too, so that "+" and Share do what they say without any setting.
std::string UserFolderOr(const char* variable, const char* name)
{
    if (const char* folder = std::getenv(variable); folder != nullptr && *folder != '\0')
        return folder;
    const std::string documents = foundation::GetUserDirectory(foundation::kDocumentDirectory);
    if (documents.empty())
        return std::string();
    const size_t slash = documents.rfind('/');
    return (slash == std::string::npos ? documents : documents.substr(0, slash)) + "/" + name;
}
} // namespace

void InstallNativeUtilities()
{
    nativeutils::SetPictureCodec(MakePickedPictureCodec(&UsablePictureSide));
    ConfigureNativeUtilityFolders(false);
}

void RemoveNativeUtilities()
{
    nativeutils::Reset();
}

void ConfigureNativeUtilityFolders(bool announce)
{
    nativeutils::Config config;
    config.photoAlbumFolder = PlayerPhotoAlbumFolder();
    config.shareOutbox = PlayerShareOutboxFolder();
    nativeutils::Configure(config);
    // "+" and Share work without any setting: where they look is said once, and the album
    // is there to put pictures in.
    const char* albumSetting = std::getenv("TALVO_PHOTO_ALBUM");
    const char* outboxSetting = std::getenv("TALVO_SHARE_OUTBOX");
    if (!announce || config.photoAlbumFolder.empty() ||
        (albumSetting != nullptr && *albumSetting != '\0' && outboxSetting != nullptr && *outboxSetting != '\0'))
        return;
    std::error_code ignored; // a home that takes nothing is said by the saved work's folder
    std::filesystem::create_directories(config.photoAlbumFolder, ignored);
    if (ConsoleTypeShown(kConsoleLog))
        std::printf("talvo-player: \"+\" picks the first picture in '%s'; Share writes into '%s'\n",
                    config.photoAlbumFolder.c_str(), config.shareOutbox.c_str());
}

std::string PlayerPhotoAlbumFolder()
{
    return UserFolderOr("TALVO_PHOTO_ALBUM", "Album");
}

std::string PlayerShareOutboxFolder()
{
    return UserFolderOr("TALVO_SHARE_OUTBOX", "Outbox");
}
