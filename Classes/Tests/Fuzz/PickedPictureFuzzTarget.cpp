/*
 * Runs each input through the album pick and into a texture, and aborts when a result breaks the
 * size limit. PickedPictureFuzzInitialize has to come first, since it installs the device, the
 * album folder and the codec that every later input uses. Each input then replaces the album's one
 * photo and sets the graphics limits afresh.
 */
#include "Classes/Tests/Fuzz/PickedPictureFuzzTarget.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/PickedPictureCodec.h"
#include "Platform/NativeUtilities/NativeUtilities.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Support/PrivateTempFolder.h"

namespace
{
// The album, removed with the process.
PrivateTempFolder& PickedPictureFuzzAlbum()
{
    static PrivateTempFolder s_Album("picked-picture-fuzz");
    return s_Album;
}

// Handed to the codec as a function, so the codec and the graphics caps work to the same limit.
int32_t PickedPictureFuzzUsableSide()
{
    return kPickedPictureFuzzLargestTexture;
}
} // namespace

void PickedPictureFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeTextureClassesForTests();
    // Static because the engine keeps using the device after this function returns.
    static RecordingGfxDevice s_Device;
    SetGfxDevice(&s_Device);
    nativeutils::Config config;
    config.photoAlbumFolder = PickedPictureFuzzAlbum().String();
    nativeutils::Configure(config);
    nativeutils::SetPictureCodec(MakePickedPictureCodec(&PickedPictureFuzzUsableSide));
}

int PickedPictureFuzzOneInput(const uint8_t* data, size_t size)
{
    {
        // The decoders look at the bytes, not the name.
        std::ofstream photo(PickedPictureFuzzAlbum() / "photo.jpg", std::ios::binary | std::ios::trunc);
        // The enclosing block closes the stream, so the whole photo is written out before the pick
        // reads it.
        photo.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The reset comes first, or it would undo the limit set on the next line.
    ResetGraphicsCaps();
    GetGraphicsCaps().maxTextureSize = kPickedPictureFuzzLargestTexture;
    ClearLogOnceSet();

    std::vector<uint8_t> picked;
    std::string refusal;
    if (!nativeutils::PickImage(nativeutils::kSourceSavedPhotosAlbum, picked, &refusal))
    {
        if (!picked.empty())
            std::abort(); // a refused pick hands nothing over
        return 0;
    }
    // Whatever the file claims, the game is handed nothing larger than it can use.
    int32_t width = 0;
    int32_t height = 0;
    // A size that cannot be read is no failure here; the texture check below still applies. A side
    // of 2048 passes, 2049 aborts.
    if (ReadImageFileSize(picked.data(), picked.size(), width, height) &&
        (width > kPickedPictureFuzzLargestTexture || height > kPickedPictureFuzzLargestTexture))
        std::abort();
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    LoadImageIntoTexture(*texture, picked.data(), picked.size(), false, false);
    if (texture->GetDataWidth() > kPickedPictureFuzzLargestTexture ||
        texture->GetDataHeight() > kPickedPictureFuzzLargestTexture)
        std::abort();
    // Frees the texture, so that memory does not grow from input to input.
    DestroyObject(texture);
    return 0;
}
