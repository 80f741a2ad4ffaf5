#pragma once

// The device utilities the game reaches from managed code: picking an image from the photo
// album and handing a text and an image to the share sheet. On a device these show the
// system's own screens; here the album is a folder and the share sheet an outbox folder,
// both chosen by the player at start-up (TALVO_PHOTO_ALBUM, TALVO_SHARE_OUTBOX).
//
// Calls come on the main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NativeUtilities/PictureOrientation.h"

namespace nativeutils
{
// The album's image source number as the game passes it.
constexpr int32_t kSourceSavedPhotosAlbum = 1;
// A picked file larger than this is refused (an album photo is a few megabytes).
constexpr uint64_t kMaxPickedImageBytes = 64ull * 1024 * 1024;

// The image codec the album hands pictures over with. A JPEG whose EXIF orientation is not
// upright is decoded, turned, and handed over as a PNG of the upright pixels, as the
// device's picker hands an app an upright picture; a picture larger than the app can use
// (usableSide: the device's largest texture and its screen) is decoded scaled down to fit
// and handed over as a PNG, as the device's picker hands an app a usable image, so that a
// huge photo never costs its full size. The program gives the album its codec (the player:
// the engine's own); without one, photos are handed over as stored.
struct PictureCodec
{
    // A file into pixels at most maxSide a side (scaled down to fit); false when it cannot
    // be decoded so.
    bool (*decode)(const std::vector<uint8_t>& file, int32_t maxSide, PickedPixels& pixels) = nullptr;
    // Pixels into a PNG file; false when that fails.
    bool (*encodePNG)(const PickedPixels& pixels, std::vector<uint8_t>& file) = nullptr;
    // The sides the file's header gives; false when it is no picture the codec reads.
    bool (*measure)(const std::vector<uint8_t>& file, int32_t& width, int32_t& height) = nullptr;
    // The largest side a picture handed to the app may have now; 0 or no function: any.
    int32_t (*usableSide)() = nullptr;
};

struct Config
{
    // The album: the picker takes the first image file (.png, .jpg, .jpeg, by name). Empty:
    // every pick is cancelled, as when the player closes the picker.
    std::string photoAlbumFolder;
    // Where the share sheet puts what it is given; empty: it only remembers the last share.
    std::string shareOutbox;
};
void Configure(const Config& config);
const Config& GetConfig();
// Kept apart from the folders, which come from the environment.
void SetPictureCodec(const PictureCodec& codec);

// Asks for an image from source. True with the picture's file when one was picked: its
// bytes as stored, or a PNG of it upright (a JPEG stored turned or mirrored) and scaled to
// the usable side (a picture larger than that), when the codec can decode it; an upright
// one it cannot decode is handed over as stored, for the game to refuse. False when the
// pick was cancelled: an unknown source, no album, no image in it, a file too large or
// unreadable, or a picture larger than the usable side that the codec cannot scale, which
// also says why in refusal (when given).
bool PickImage(int32_t source, std::vector<uint8_t>& bytes, std::string* refusal = nullptr);

// What the share sheet was last given.
struct ShareRecord
{
    std::string text;
    std::vector<uint8_t> png;
    // The files written into the outbox (text first), none without an outbox.
    std::vector<std::string> files;
};
// Presents the share sheet with text and an encoded image (empty: none). Each share is
// numbered; the outbox gets "share-<n>.txt" and "share-<n>.png", each written to a
// temporary name and renamed once complete. False when the outbox could not be written.
bool Share(const std::string& text, const std::vector<uint8_t>& png);
int32_t GetShareCount();
const ShareRecord& GetLastShare();

// Forgets the configuration, the codec and the shares (tests, shutdown).
void Reset();
} // namespace nativeutils
