/*
 * Bridges managed textures and strings to the byte vectors and UTF-8 text of the nativeutils
 * functions. A pick runs from encoded bytes through a managed array into a texture, and ends in
 * one ImagePicked call whatever the outcome. Sharing goes the other way, from texture to PNG
 * bytes.
 */
#include "Game/NativeUtilities.h"

#include <string>
#include <vector>

#include "Managed/TalvoEngine/Debug.h"
#include "Platform/NativeUtilities/NativeUtilities.h"

AOT_DEFINE_CLASS(Game::ImagePickResult, "", "ImagePickResult")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(success);
    AOT_FIELD(image);
}

AOT_DEFINE_CLASS(Game::ImagePickedHandler, "", "ImagePickedHandler") {}

AOT_DEFINE_CLASS(Game::NativeUtilities, "", "NativeUtilities")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(ImagePicked).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(add_ImagePicked);
    AOT_METHOD(remove_ImagePicked);
    AOT_METHOD(PickImage);
    AOT_METHOD(Share);
}

namespace Game
{
void NativeUtilities::PickImage(int32_t source)
{
    auto* result = aot::New<ImagePickResult>();
    std::vector<uint8_t> bytes;
    std::string refusal;
    if (nativeutils::PickImage(source, bytes, &refusal))
    {
        auto* data = aot::Array<uint8_t>::New(static_cast<int32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->Items());
        // The decoder sizes the texture from the file.
        auto* image = aot::New<TalvoEngine::Texture2D>(2, 2);
        if (image->LoadImage(data))
        {
            result->success = true;
            result->image = image;
        }
        else
        {
            // The player picked something: say why nothing shows.
            TalvoEngine::Debug::LogWarning(AOT_STRING(kUnreadablePicture));
            // The result never receives this texture, so no handler could release it; it is
            // destroyed here and result->image stays null.
            TalvoEngine::Object::Destroy(image);
        }
    }
    else if (!refusal.empty())
    {
        // The picker refused the picture the player picked: say why nothing shows.
        TalvoEngine::Debug::LogWarning(System::String::New(refusal.c_str()));
    }
    // A cancelled or refused pick is reported too, with success false, so a caller waiting for an
    // answer gets one. With no handler added the delegate is null and the result is dropped.
    if (ImagePicked != nullptr)
        ImagePicked->Invoke(result);
}

void NativeUtilities::Share(System::String* text, TalvoEngine::Texture2D* image)
{
    std::vector<uint8_t> png;
    if (TalvoEngine::Object::op_Implicit(image))
        if (aot::Array<uint8_t>* encoded = image->EncodeToPNG())
            png.assign(encoded->begin(), encoded->end());
    // A null text becomes an empty string, and png stays empty without a usable image or when
    // encoding gives null.
    nativeutils::Share(text != nullptr ? aot::StringToUTF8(text) : std::string(), png);
}
} // namespace Game
