#include "Platform/NativeUtilities/NativeUtilities.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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
bool ReadWholeFile(const fs::path& path, uint64_t limit, std::vector<uint8_t>& bytes)
{
    std::error_code error;
    uint64_t size = fs::file_size(path, error);
    if (error || size > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<uint8_t> read(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(size)))
        return false;
    if (in.peek() != std::ifstream::traits_type::eof())
        return false;
    bytes = std::move(read);
    return true;
}

bool WriteWholeFile(const fs::path& path, const void* data, size_t size)
{
    fs::path part = path;
    part += ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        if (size > 0)
            out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.flush();
        if (!out)
        {
            out.close();
            std::error_code ignored;
            fs::remove(part, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(part, path, error);
    if (error)
    {
        fs::remove(part, error);
        return false;
    }
    return true;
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
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && IsImageName(it->path()))
            images.push_back(it->path());
    if (images.empty())
        return false;
    std::sort(images.begin(), images.end());
    if (!ReadWholeFile(images.front(), kMaxPickedImageBytes, bytes))
        return false;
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
