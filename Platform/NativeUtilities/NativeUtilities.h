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

namespace nativeutils
{
// The album's image source number as the game passes it.
constexpr int32_t kSourceSavedPhotosAlbum = 1;
// A picked file larger than this is refused (an album photo is a few megabytes).
constexpr uint64_t kMaxPickedImageBytes = 64ull * 1024 * 1024;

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

// Asks for an image from source. True with the file's bytes when one was picked; false
// when the pick was cancelled: an unknown source, no album, no image in it, a file too
// large or unreadable.
bool PickImage(int32_t source, std::vector<uint8_t>& bytes);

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

// Forgets the configuration and the shares (tests, shutdown).
void Reset();
} // namespace nativeutils
