/*
 * Writes two info texts taken from one input into a private cache folder, parses them directly,
 * then opens, indexes, touches and evicts a real DownloadCache over them. Broken expectations end
 * the process with abort, which a fuzzer reports as a crash. The folder is made once per process
 * and kept in gLibrary, while the entry below it is rebuilt for each input. A file placed beside
 * the cache serves as a witness that eviction stayed inside.
 */
#include "Runtime/Files/Tests/Fuzz/DownloadCacheInfoFuzzTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/ShellPaths.h"

namespace
{
// Empty until the first initialization, which makes it the "already done" flag as well. It is a
// global so that the captureless exit handler can reach it; being constructed before that handler
// is registered, it is still alive when the handler runs.
std::string gLibrary;

void WriteText(const std::string& path, std::string_view text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    // An empty view may hold a null pointer, so the write is skipped; opening with "wb" has
    // already left an empty file.
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// True for files and folders alike; a link counts only if its target exists.
bool Exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}
} // namespace

void DownloadCacheInfoFuzzInitialize()
{
    // A host program or test may already have a file system, which is then kept.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    if (!gLibrary.empty())
        return;
    const char* temporary = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. The process id keeps fuzzers running in
    // parallel out of each other's folders.
    gLibrary = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/talvo-cache-info-fuzz-" +
               std::to_string(getpid());
    ::mkdir(gLibrary.c_str(), 0700);
    // The folder goes with the process (a replay or a fuzzer ends by returning from main).
    std::atexit([] {
        // The overload with an error code reports failure without throwing, which matters inside
        // an exit handler.
        std::error_code ignored;
        std::filesystem::remove_all(gLibrary, ignored);
    });
    // A file beside the cache: nothing the info files say may reach it.
    WriteText(gLibrary + "/outside", "kept");
}

int DownloadCacheInfoFuzzOneInput(const uint8_t* data, size_t size)
{
    // Cheap to repeat, and it lets a caller skip the separate initialization.
    DownloadCacheInfoFuzzInitialize();
    SetCachesDirectoryPath(gLibrary.c_str());
    ::mkdir(gLibrary.c_str(), 0700);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // For "ab", NUL, "cd" the entry gets "ab" and the cache gets "cd". Without a NUL the whole
    // input goes to the entry and the cache text is empty; a second NUL simply stays in the cache
    // text.
    const size_t nul = input.find('\0');
    const std::string_view entryText = input.substr(0, nul);
    const std::string_view cacheText = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const std::string shared = gLibrary + "/TalvoCache/Shared";
    const std::string entry = shared + "/entry@3";
    ::mkdir((gLibrary + "/TalvoCache").c_str(), 0700);
    ::mkdir(shared.c_str(), 0700);
    ::mkdir(entry.c_str(), 0700);
    WriteText(entry + "/__info", entryText);
    WriteText(entry + "/data", "bytes");
    WriteText(shared + "/__info", cacheText);

    int64_t time = 0;
    std::vector<EngineString> names;
    if (ReadEntryInfo(entry.c_str(), &time, &names))
    {
        for (const EngineString& name : names)
            if (!IsSafeCacheFileName(name.c_str()) || std::strchr(name.c_str(), '/') != nullptr)
                std::abort();
    }
    // The names' reader and the time's reader agree on the time.
    int64_t timeAlone = -1;
    // Compared only if this read succeeds; the starting -1 is never tested by itself.
    if (ReadEntryInfo(entry.c_str(), &timeAlone, nullptr) && timeAlone != time)
        std::abort();
    int64_t expiration = 0, oldest = 0;
    ReadCacheInfo(shared.c_str(), &expiration, &oldest);

    {
        DownloadCache cache;
        cache.Init("Shared", true);
        // The entries are inspected only after indexing has finished.
        cache.WaitForIndex();
        for (const DownloadCacheEntry& indexed : cache.GetEntries())
        {
            // The compared prefix includes the slash, so a sibling folder whose name merely starts
            // with "Shared" does not pass.
            if (indexed.path.compare(0, shared.size() + 1, (shared + "/").c_str()) != 0)
                std::abort();
            if (indexed.size < 0)
                std::abort();
        }
        cache.TouchEntry(entry.c_str(), time);
        // Room asked for: every entry may go, nothing else.
        cache.SetMaximumBytes(1);
        cache.FreeSpace(1);
        if (cache.GetBytesUsed() < 0)
            std::abort();
    }
    if (!Exists(gLibrary + "/outside"))
        std::abort();
    // The next input starts from a fresh entry.
    std::remove((entry + "/__info").c_str());
    // The folder can only be removed once empty, so its files go first. Eviction may already have
    // taken them; the failures are ignored.
    std::remove((entry + "/data").c_str());
    ::rmdir(entry.c_str());
    return 0;
}
