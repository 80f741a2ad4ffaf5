#include "Platform/NativeUtilities/NativeUtilities.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdint>
#include <string>
#include <system_error>

#include "Runtime/Core/Files/UserFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace nativeutils
{
namespace
{
namespace fs = std::filesystem;

struct State
{
    Config config;
    PictureCodec codec;
    int32_t shares = 0;
    ShareRecord last;
};

State& GetState()
{
    static State s_State;
    return s_State;
}

bool IsImageName(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// Reads at most limit bytes; a file that grows past the limit while read is refused too.
// Only a regular file is read: refusedKind names what stood there instead.
bool ReadWholeFile(const fs::path& path, uint64_t limit, std::vector<uint8_t>& bytes, const char*& refusedKind)
{
    const user_files::ReadResult read =
        user_files::ReadWhole(path.c_str(), static_cast<size_t>(std::min<uint64_t>(limit, SIZE_MAX)));
    refusedKind = read.kind;
    if (!read.ok)
        return false;
    bytes.assign(read.bytes.begin(), read.bytes.end());
    return true;
}

// Written whole and synced under a name of its own, then renamed into place; never into a
// FIFO or device standing at either name.
bool WriteWholeFile(const fs::path& path, const void* data, size_t size)
{
    const std::string bytes(static_cast<const char*>(data), size);
    return user_files::ReplaceWhole(path.c_str(), bytes, ".part", nullptr).ok;
}
} // namespace

void Configure(const Config& config)
{
    GetState().config = config;
}

const Config& GetConfig()
{
    return GetState().config;
}

void SetPictureCodec(const PictureCodec& codec)
{
    GetState().codec = codec;
}

bool PickImage(int32_t source, std::vector<uint8_t>& bytes, std::string* refusal)
{
    bytes.clear();
    if (refusal != nullptr)
        refusal->clear();
    const std::string& folder = GetState().config.photoAlbumFolder;
    if (source != kSourceSavedPhotosAlbum || folder.empty())
        return false;
    std::error_code error;
    std::vector<fs::path> images;
    // Anything but a folder that bears a picture's name: a FIFO, device or socket among them
    // is refused (it would hold the picker, or feed it without end) and the next one taken.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (!it->is_directory(error) && IsImageName(it->path()))
            images.push_back(it->path());
    std::sort(images.begin(), images.end());
    bool read = false;
    for (const fs::path& image : images)
    {
        const char* refusedKind = nullptr;
        read = ReadWholeFile(image, kMaxPickedImageBytes, bytes, refusedKind);
        if (read || refusedKind == nullptr)
            break;
        WarningString("The picture '" + image.string() + "' is not picked: it is " + refusedKind + ", not a regular file.");
    }
    if (!read)
    {
        bytes.clear();
        return false;
    }
    const int32_t orientation = ReadJpegOrientation(bytes.data(), bytes.size());
    const PictureCodec& codec = GetState().codec;
    if (codec.decode == nullptr || codec.encodePNG == nullptr)
        return true;
    const int32_t usable = codec.usableSide != nullptr ? codec.usableSide() : 0;
    int32_t width = 0;
    int32_t height = 0;
    const bool tooLarge = usable > 0 && codec.measure != nullptr && codec.measure(bytes, width, height) &&
                          (width > usable || height > usable);
    if (orientation == kOrientationUpright && !tooLarge)
        return true;
    PickedPixels stored;
    std::vector<uint8_t> handed;
    if (codec.decode(bytes, tooLarge ? usable : 0, stored) && codec.encodePNG(OrientUpright(stored, orientation), handed))
    {
        bytes = std::move(handed);
        return true;
    }
    if (!tooLarge)
        return true;
    // Handed over whole it would cost the app its full size: the pick is refused instead.
    bytes.clear();
    if (refusal != nullptr)
        *refusal = "The picked picture is " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels, larger than the " + std::to_string(usable) +
                   " a side this device can use, and cannot be scaled down; it is not used.";
    return false;
}

bool Share(const std::string& text, const std::vector<uint8_t>& png)
{
    State& state = GetState();
    int32_t number = ++state.shares;
    state.last = ShareRecord{text, png, {}};
    if (state.config.shareOutbox.empty())
        return true;
    fs::path outbox(state.config.shareOutbox);
    std::error_code error;
    fs::create_directories(outbox, error);
    std::string stem = "share-" + std::to_string(number);
    fs::path textFile = outbox / (stem + ".txt");
    if (!WriteWholeFile(textFile, text.data(), text.size()))
        return false;
    state.last.files.push_back(textFile.string());
    if (png.empty())
        return true;
    fs::path imageFile = outbox / (stem + ".png");
    if (!WriteWholeFile(imageFile, png.data(), png.size()))
        return false;
    state.last.files.push_back(imageFile.string());
    return true;
}

int32_t GetShareCount()
{
    return GetState().shares;
}

const ShareRecord& GetLastShare()
{
    return GetState().last;
}

void Reset()
{
    GetState() = State();
}
} // namespace nativeutils
