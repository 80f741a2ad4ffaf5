#pragma once

// The managed side of the device utilities: picking a photo (delivered as a texture through
// the ImagePicked notification) and the share sheet (given a text and a texture).

#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace Game
{
// What a pick delivers: whether an image came, and the image.
class ImagePickResult final : public System::Object
{
    AOT_CLASS(ImagePickResult, System::Object)
    ImagePickResult() {}
    bool success;
    TalvoEngine::Texture2D* image;
};

class ImagePickedHandler final : public aot::DelegateOf<void(ImagePickResult*)>
{
    AOT_CLASS(ImagePickedHandler, aot::DelegateOf<void(ImagePickResult*)>)
    ImagePickedHandler() {}
};

class NativeUtilities final : public System::Object
{
    AOT_CLASS(NativeUtilities, System::Object)
    NativeUtilities() {}

    static constexpr int32_t kSavedPhotosAlbum = 1;
    // Logged when a picked file cannot be shown (the file's path after it), or when the
    // album holds nothing to pick (the album's after it): the game has no text of its own
    // for either.
    static constexpr const char* kUnreadablePicture = "The picked picture could not be opened: it is not a PNG or JPEG image that can be read: ";
    static constexpr const char* kEmptyAlbum = "There is no picture to pick: the album holds no PNG or JPEG file: ";

    static void add_ImagePicked(ImagePickedHandler* handler) { ImagePicked = aot::CombineDelegates(ImagePicked, handler); }
    static void remove_ImagePicked(ImagePickedHandler* handler) { ImagePicked = aot::RemoveDelegate(ImagePicked, handler); }
    // Asks the device for an image from source; the answer comes through ImagePicked,
    // without success when the player cancelled or the image could not be decoded (which
    // is logged as a warning naming the file, kUnreadablePicture), or when there was no
    // picture to pick (kEmptyAlbum, naming the album).
    static void PickImage(int32_t source);
    // Presents the share sheet with the text and the image (encoded as PNG; null: none).
    static void Share(System::String* text, TalvoEngine::Texture2D* image);

    static inline ImagePickedHandler* ImagePicked = nullptr;
};
} // namespace Game
