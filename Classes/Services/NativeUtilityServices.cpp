#include "Classes/Services/NativeUtilityServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Classes/PlayerServices.h"
#include "Platform/Foundation/FoundationText.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// The game's photo picker and share sheet: on this platform an album folder and an outbox
// folder (PlayerPhotoAlbumFolder, PlayerShareOutboxFolder).
// The album turns a photo stored sideways upright with the engine's own codecs: it decodes
// the JPEG into pixels, turns them, and hands the game a PNG of the upright picture.
bool DecodePickedPicture(const std::vector<uint8_t>& file, nativeutils::PickedPixels& pixels)
{
    ImageBuffer image;
    if (!DecodeImageFromMemory(file.data(), file.size(), image))
        return false;
    ImageBuffer rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    rgb.BlitImage(image);
    pixels.width = rgb.GetWidth();
    pixels.height = rgb.GetHeight();
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    pixels.rgb.resize(rowBytes * static_cast<size_t>(pixels.height));
    // Engine images keep their bottom row first.
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(&pixels.rgb[rowBytes * static_cast<size_t>(y)], rgb.GetRowPtr(pixels.height - 1 - y), rowBytes);
    return true;
}

bool EncodePickedPicture(const nativeutils::PickedPixels& pixels, std::vector<uint8_t>& file)
{
    ImageBuffer rgb(pixels.width, pixels.height, kTexFormatRGB24);
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    if (!rgb.IsValid() || pixels.rgb.size() != rowBytes * static_cast<size_t>(pixels.height))
        return false;
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(rgb.GetRowPtr(pixels.height - 1 - y), &pixels.rgb[rowBytes * static_cast<size_t>(y)], rowBytes);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(rgb, bytes))
        return false;
    file.assign(bytes.begin(), bytes.end());
    return true;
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

void InstallNativeUtilities(bool install)
{
    if (!install)
    {
        nativeutils::Reset();
        return;
    }
    nativeutils::SetPictureCodec({&DecodePickedPicture, &EncodePickedPicture});
    ConfigureNativeUtilityFolders(false);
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
