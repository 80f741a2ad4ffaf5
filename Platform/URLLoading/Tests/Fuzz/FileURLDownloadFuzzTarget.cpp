#include "Platform/URLLoading/Tests/Fuzz/FileURLDownloadFuzzTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "Platform/URLLoading/URLLoading.h"

namespace
{
std::string gFolder;

bool NamesAParentFolder(const std::string& path)
{
    return path.find("/../") != std::string::npos || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}
} // namespace

void FileURLDownloadFuzzInitialize()
{
    if (!gFolder.empty())
        return;
    const char* temporary = std::getenv("TMPDIR");
    gFolder = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/talvo-file-url-fuzz-" +
              std::to_string(getpid());
    ::mkdir(gFolder.c_str(), 0700);
    // The folder goes with the process (a replay or a fuzzer ends by returning from main).
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(gFolder, ignored);
    });
    ::mkdir((gFolder + "/d").c_str(), 0700);
    ::mkfifo((gFolder + "/p").c_str(), 0600);
    std::ofstream(gFolder + "/f");
    ::symlink((gFolder + "/f").c_str(), (gFolder + "/s").c_str());
}

int FileURLDownloadFuzzOneInput(const uint8_t* data, size_t size)
{
    using namespace uikit;
    FileURLDownloadFuzzInitialize();
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t nul = input.find('\0');
    const std::string_view path = input.substr(0, nul);
    const std::string_view content = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    {
        std::ofstream file(gFolder + "/f", std::ios::binary | std::ios::trunc);
        file.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    static const char* const kForms[] = {"file:", "file://", "file://localhost", "file://LocalHost",
                                         "file://elsewhere"};
    const std::string address = kForms[data[0] % 5] + gFolder + "/" + std::string(path);
    Ref<URL> url = URL::FromString(address);
    if (!url)
        return 0;
    // Only what lies inside the folder: the entry reads no other file of the machine.
    const std::string decoded = url->DecodedPath();
    if (decoded.compare(0, gFolder.size() + 1, gFolder + "/") != 0 || NamesAParentFolder(decoded))
        return 0;

    Ref<URLResponse> response;
    Ref<Error> error;
    Ref<Data> body = URLConnection::SendSynchronousRequest(New<MutableURLRequest>(url).Get(), &response, &error);
    if (error)
    {
        if (body)
            std::abort();
        switch (error->Code())
        {
        case kURLErrorFileDoesNotExist:
        case kURLErrorFileIsDirectory:
        case kURLErrorNoPermissionsToReadFile:
        case kURLErrorUnsupportedURL:
            return 0;
        default:
            std::abort();
        }
    }
    // A download that ends well delivers the named file whole, at its announced length.
    if (!response || !body)
        std::abort();
    std::ifstream named(decoded, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(named)), std::istreambuf_iterator<char>());
    if (bytes.size() != body->Length() ||
        std::string_view(reinterpret_cast<const char*>(body->Bytes()), body->Length()) != bytes)
        std::abort();
    if (response->ExpectedContentLength() != static_cast<int64_t>(bytes.size()))
        std::abort();
    return 0;
}
