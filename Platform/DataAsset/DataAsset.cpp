/*
 * Looks up an asset by name below a catalog folder and serves ranges of its bytes through an open
 * descriptor. CreateWithName passes a name through three gates: the spelling check, the resolved
 * path's position under the resolved root, and the type of the opened file. The root is shared by
 * the whole process behind a mutex and the availability flag is atomic; changing either affects
 * later lookups, not assets already open.
 */
#include "Platform/DataAsset/DataAsset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace dataasset
{
namespace
{
constexpr size_t kMaxNameLength = 1023;

std::atomic<bool> gAvailable{true};
std::mutex gRootMutex;
std::string gRoot;

std::string DefaultRoot()
{
    char buffer[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return "AssetCatalog";
    std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // "/opt/app/game" gives "/opt/app/AssetCatalog".
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/AssetCatalog";
}

bool RealPath(const std::string& path, std::string& out)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return false;
    out = resolved;
    std::free(resolved);
    return true;
}
} // namespace

bool IsCatalogName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/')
        return false;
    // Looks at no more than 1024 bytes, enough to tell an allowed 1023 from anything longer.
    const size_t length = strnlen(name, kMaxNameLength + 1);
    if (length > kMaxNameLength)
        return false;
    size_t start = 0;
    // Runs one step past the last character so that the final component is checked too. For "a/",
    // i = 1 ends "a" and sets start to 2, then i = 2 finds an empty component and refuses the
    // name.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && name[i] == '\\')
            return false;
        if (i < length && name[i] != '/')
            continue;
        const size_t componentLength = i - start;
        if (componentLength == 0)
            return false;
        if ((componentLength == 1 && name[start] == '.') ||
            (componentLength == 2 && name[start] == '.' && name[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

std::unique_ptr<DataAsset> DataAsset::CreateWithName(const char* name)
{
    if (!IsDataAssetAvailable() || !IsCatalogName(name))
        return nullptr;
    std::string root;
    if (!RealPath(GetAssetCatalogRoot(), root))
        return nullptr;
    std::string path;
    // Resolving both root and path lets the prefix test below compare real locations. Its test for
    // '/' after the root keeps out a sibling such as "AssetCatalog2".
    if (!RealPath(root + "/" + name, path))
        return nullptr;
    // A link may not lead out of the catalog.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // Asks the open descriptor, not the path, so type and length belong to the very file that will
    // be read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
    {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<DataAsset>(new DataAsset(fd, static_cast<uint64_t>(info.st_size)));
}

DataAsset::~DataAsset()
{
    close(m_Fd);
}

bool DataAsset::GetBytes(void* buffer, uint64_t offset, uint64_t length) const
{
    // Written as a subtraction because offset + length could wrap. With 10 bytes, offset 8 and
    // length 3 fail as 3 > 2, while offset 10 and length 0 pass.
    if (offset > m_Length || length > m_Length - offset)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < length)
    {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - done, 1u << 30));
        // pread may return less than asked, hence the loop; it leaves the file position alone, so
        // concurrent reads do not disturb each other.
        const ssize_t n = pread(m_Fd, out + done, chunk, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the file shrank under us
        done += static_cast<uint64_t>(n);
    }
    return true;
}

bool IsDataAssetAvailable()
{
    return gAvailable.load();
}

void SetDataAssetAvailableForTesting(bool available)
{
    gAvailable.store(available);
}

void SetAssetCatalogRoot(const char* path)
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    gRoot = path != nullptr ? path : "";
}

std::string GetAssetCatalogRoot()
{
    std::lock_guard<std::mutex> lock(gRootMutex);
    if (gRoot.empty())
        gRoot = DefaultRoot();
    return gRoot;
}
} // namespace dataasset
