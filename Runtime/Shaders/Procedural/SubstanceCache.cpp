/*
 * Stores computed texture outputs as LZ4 files and reads them back in place of computing them
 * again. ReadCachedOutputs fills the result map and notes the UIDs it found; WriteCachedOutputs
 * later takes that set and writes just the outputs that are not in it. Both keep the folder's
 * entry info, a list of file names, in step with the files, and remove the folder once the list is
 * empty. One scratch buffer serves all files of a call. Pixels in a result map are owned by it and
 * go back through FreeSubstanceResult.
 */
#include "Runtime/Shaders/Procedural/SubstanceCache.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "Platform/Loom/Loom.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Shaders/Procedural/SubstanceSystem.h"

namespace
{
template <class T>
T ReadAt(const uint8_t* bytes, size_t offset)
{
    // Copying through memcpy lets a field be read at any offset without an alignment or aliasing
    // problem. The bytes keep the order of the machine, as WriteAt leaves them.
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T>
void WriteAt(uint8_t* bytes, size_t offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

void* AllocatePixels(size_t size)
{
    // Without a system the fallback asks for null on exhaustion, which the decoder treats as an
    // ordinary failure.
    if (SubstanceSystem* system = GetSubstanceSystem())
        return system->OnMalloc(size, 16);
    return AllocateLabelled(size, 16, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

EngineString CacheFilePath(const EngineString& folder, const ProceduralOutputDesc& output)
{
    return FormatString("%s/%u.cache", folder.c_str(), output.PackageUID());
}

EngineString CacheFileName(const ProceduralOutputDesc& output)
{
    return FormatString("%u.cache", output.PackageUID());
}

bool UsesCache(const ProceduralMaterialData& request)
{
    // A stale flag turns off reading and writing alike, since both entry points ask here first.
    return IsCachedBehavior(request.m_LoadingBehavior) && !request.Has(kProceduralFlagCacheStale);
}
} // namespace

EngineString GetSubstanceCacheFolderName(const Hash128& hash)
{
    EngineString name;
    // The zero padding is what keeps names distinct: bytes 1, 23 give "001023" and bytes 12, 3
    // give "012003", while unpadded both would be "123". Sixteen bytes make 48 characters.
    for (int32_t i = 0; i < 16; ++i)
        name += FormatString("%03u", unsigned(hash.Bytes()[i]));
    return name;
}

EngineString GetSubstanceCacheFolderPath(const ProceduralMaterialData& request, bool create)
{
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    if (cache == nullptr)
        return EngineString();
    return cache->GetFolderPath(GetSubstanceCacheFolderName(request.m_Hash).c_str(), create);
}

bool DecodeCachedOutput(const uint8_t* bytes, size_t size, SubstanceResult& result)
{
    // Whatever result held is overwritten without being freed, so it must own no pixels on entry.
    // Its fields are set again only at the end, so each failure leaves it empty.
    result = SubstanceResult{};
    if (bytes == nullptr || size < kSubstanceCacheHeaderSize || ReadAt<uint32_t>(bytes, 0) != kSubstanceCacheMagic)
        return false;
    const uint32_t compressed = ReadAt<uint32_t>(bytes, 12);
    const uint32_t raw = ReadAt<uint32_t>(bytes, 16);
    // The sum is made in 64 bits because a compressed size near the 32-bit limit would wrap and
    // could match a short buffer. With 100 compressed bytes the size must be exactly 120; a cut or
    // extended file fails.
    if (compressed == 0 || raw == 0 || uint64_t(compressed) + kSubstanceCacheHeaderSize != size)
        return false;
    const uint16_t width = ReadAt<uint16_t>(bytes, 4);
    const uint16_t height = ReadAt<uint16_t>(bytes, 6);
    const uint8_t format = bytes[8];
    const uint8_t mipCount = bytes[10];
    // The raw size must be what the description says the pixels are, so an upload of them
    // never reads past what was decoded.
    if (!loom::IsPixelFormat(format) || width == 0 || height == 0 ||
        mipCount > loom::GetFullMipCount(width, height) ||
        loom::GetChainSize(format, width, height, mipCount) != raw)
        return false;
    void* pixels = AllocatePixels(raw);
    if (pixels == nullptr)
        return false;
    size_t in = compressed;
    size_t out = raw;
    Lz4Decompressor lz4;
    // Both sizes go in as limits and come back as the amounts used. A block that fills less than
    // raw would leave pixels unset, and one that ends early means the bytes are not what the
    // header describes.
    if (!lz4.Decompress(bytes + kSubstanceCacheHeaderSize, &in, pixels, &out) || out != raw || in != compressed)
    {
        TALVO_FREE(kMemSubstance, pixels);
        return false;
    }
    result.pixels = pixels;
    result.width = width;
    result.height = height;
    result.format = format;
    result.further = bytes[9];
    result.mipCount = mipCount;
    result.dataSize = raw;
    return true;
}

namespace
{
// One file read whole into scratch (kept by the caller for the next file, so the bytes are
// neither cleared nor faulted in again) and decoded.
bool ReadCachedOutputInto(const char* path, std::map<int32_t, SubstanceResult>& results,
                          const ProceduralOutputDesc& output, bool validateOnly, dynamic_array<uint8_t>& scratch)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileRead, 0))
        return false;
    const uint64_t length = file.Size();
    uint8_t header[kSubstanceCacheHeaderSize];
    uint64_t got = 0;
    // The tests run in order and stop at the first failure, so the header is read only from a file
    // long enough to have one. The upper limit is the most a 32-bit compressed size can describe,
    // plus the header. A truncated file is caught here, before a buffer of its full length is
    // made.
    const bool valid = length >= kSubstanceCacheHeaderSize && length <= (uint64_t(1) << 32) + kSubstanceCacheHeaderSize &&
                       file.ReadAt(0, sizeof(header), header, &got) && got == sizeof(header) &&
                       ReadAt<uint32_t>(header, 0) == kSubstanceCacheMagic &&
                       uint64_t(ReadAt<uint32_t>(header, 12)) + kSubstanceCacheHeaderSize == length;
    // Neither case touches results: an entry already there for this texture stays.
    if (validateOnly || !valid)
    {
        file.Close();
        return valid;
    }
    scratch.resize_uninitialized(size_t(length));
    // The header is already in memory, so it is copied and the file is read on from byte 20.
    std::memcpy(scratch.data(), header, sizeof(header));
    const uint64_t rest = length - sizeof(header);
    const bool read = file.ReadAt(sizeof(header), rest, scratch.data() + sizeof(header), &got) && got == rest;
    file.Close();
    SubstanceResult decoded;
    if (!read || !DecodeCachedOutput(scratch.data(), size_t(length), decoded))
    {
        // Here, unlike after a bad header, an older result for the same texture is dropped too, so
        // the map does not offer it as the outcome of this read.
        auto found = results.find(output.textureInstanceID);
        if (found != results.end())
        {
            FreeSubstanceResult(found->second);
            results.erase(found);
        }
        return false;
    }
    SubstanceResult& slot = results[output.textureInstanceID];
    // A new slot is empty and an old one may own pixels that the assignment would lose. After it
    // the map owns the decoded pixels.
    FreeSubstanceResult(slot);
    slot = decoded;
    return true;
}
} // namespace

bool ReadCachedOutput(const char* path, std::map<int32_t, SubstanceResult>& results,
                      const ProceduralOutputDesc& output, bool validateOnly)
{
    dynamic_array<uint8_t> scratch(kMemSubstance);
    return ReadCachedOutputInto(path, results, output, validateOnly, scratch);
}

bool ReadCachedOutputs(ProceduralMaterialData& request, std::map<int32_t, SubstanceResult>& results,
                       std::set<uint32_t>& cached)
{
    if (!UsesCache(request))
        return false;
    const EngineString folder = GetSubstanceCacheFolderPath(request, false);
    int64_t time = 0;
    std::vector<EngineString> names;
    // These early exits leave results and cached as they came in.
    if (folder.empty() || !ReadEntryInfo(folder.c_str(), &time, &names) || names.empty())
        return false;
    // Results are gathered apart and swapped in after the loop, so the caller's map is replaced as
    // a whole and its old pixels are freed once.
    std::map<int32_t, SubstanceResult> local;
    dynamic_array<uint8_t> scratch(kMemSubstance);
    bool all = true;
    for (const ProceduralOutputDesc& output : request.outputs)
    {
        // Results are keyed by texture instance ID, so an output without one has no place in the
        // map. It does not count as a miss.
        if (output.textureInstanceID == 0)
            continue;
        const EngineString path = CacheFilePath(folder, output);
        if (ReadCachedOutputInto(path.c_str(), local, output, false, scratch))
        {
            cached.insert(output.PackageUID());
            continue;
        }
        // A missing or bad file is removed from the disk and from the list, and the loop goes on.
        // With three outputs and one bad file, two still come from the cache, their UIDs are in
        // cached, and the function returns false.
        DeletePathRecursive(path.c_str());
        const EngineString name = CacheFileName(output);
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
        all = false;
    }
    for (auto& [textureID, result] : results)
        FreeSubstanceResult(result);
    results = std::move(local);
    if (names.empty())
    {
        DeletePathRecursive(folder.c_str());
        return false;
    }
    // Entries are dated by the calendar (kept across runs, as the download cache's).
    WriteEntryInfo(folder.c_str(), names, int64_t(std::time(nullptr)));
    if (DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache())
        cache->TouchEntry(folder.c_str(), int64_t(std::time(nullptr)));
    return all;
}

namespace
{
// The file of a result written into file (its storage kept for the next result); false on
// failure, with file empty.
bool EncodeCachedOutputInto(const SubstanceResult& result, dynamic_array<uint8_t>& file)
{
    // Emptied first, so that a failure cannot leave the previous result's bytes in the shared
    // buffer.
    file.resize_uninitialized(0);
    const uint64_t raw = loom::GetChainSize(result.format, result.width, result.height, result.mipCount);
    // The pixel buffer may be larger than its mip chain but not smaller, or the compressor would
    // read past it. The last test keeps raw within its 32-bit header field.
    if (result.pixels == nullptr || raw == 0 || raw > result.dataSize || raw > 0xFFFFFFFFull)
        return false;
    Lz4Compressor lz4;
    const size_t bound = lz4.GetMaxCompressedSize(size_t(raw));
    // Only the block's own bytes are written before they are read: nothing to clear.
    file.resize_uninitialized(kSubstanceCacheHeaderSize + bound);
    // Goes in as the room available and comes back as the block's length, which the header and the
    // final resize need.
    size_t compressed = bound;
    if (!lz4.Compress(result.pixels, size_t(raw), file.data() + kSubstanceCacheHeaderSize, &compressed, 0) ||
        compressed == 0)
    {
        ErrorString("LZ4 compression failure during cache data compression");
        file.resize_uninitialized(0);
        return false;
    }
    WriteAt<uint32_t>(file.data(), 0, kSubstanceCacheMagic);
    WriteAt<uint16_t>(file.data(), 4, result.width);
    WriteAt<uint16_t>(file.data(), 6, result.height);
    file[8] = result.format;
    file[9] = result.further;
    file[10] = result.mipCount;
    file[11] = 0;
    WriteAt<uint32_t>(file.data(), 12, uint32_t(compressed));
    WriteAt<uint32_t>(file.data(), 16, uint32_t(raw));
    // Cuts the worst-case buffer to the bytes used: a block of 400 bytes gives a file of 420, the
    // exact length the reader demands.
    file.resize_uninitialized(kSubstanceCacheHeaderSize + compressed);
    return true;
}

bool WriteCachedOutputWith(const char* folder, const ProceduralOutputDesc& output, const SubstanceResult& result,
                           EngineString& path, dynamic_array<uint8_t>& file)
{
    // Set before anything can fail, because WriteCachedOutputs deletes this path on failure,
    // including a file written in part.
    path = CacheFilePath(folder, output);
    if ((output.uploadState == kProceduralUploadBaked || output.uploadState == kProceduralUploadGenerated) &&
        IsExistingFile(path.c_str()))
    {
        // An empty buffer together with true means that the file on disk was kept; the caller then
        // takes its size from the disk.
        file.resize_uninitialized(0);
        return true;
    }
    if (!EncodeCachedOutputInto(result, file))
        return false;
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    // Room is asked for with the compressed size, before the file is created.
    if (cache != nullptr && !cache->FreeSpace(int64_t(file.size())))
        return false;
    if (!WriteBytesToFile(file.data(), file.size(), path.c_str()))
    {
        ErrorString("Error while writing compressed cache data");
        return false;
    }
    return true;
}
} // namespace

std::vector<uint8_t> EncodeCachedOutput(const SubstanceResult& result)
{
    dynamic_array<uint8_t> file(kMemSubstance);
    if (!EncodeCachedOutputInto(result, file))
        return {};
    return std::vector<uint8_t>(file.begin(), file.end());
}

bool WriteCachedOutput(const char* folder, const ProceduralOutputDesc& output, const SubstanceResult& result,
                       EngineString& path)
{
    dynamic_array<uint8_t> file(kMemSubstance);
    return WriteCachedOutputWith(folder, output, result, path, file);
}

void WriteCachedOutputs(ProceduralMaterialData& request, std::map<int32_t, SubstanceResult>& results,
                        const std::set<uint32_t>& cached)
{
    // The written flag makes a second call for the same request do nothing.
    if (!UsesCache(request) || request.Has(kProceduralFlagCacheWritten))
        return;
    const EngineString folder = GetSubstanceCacheFolderPath(request, true);
    if (folder.empty())
        return;
    int64_t time = 0;
    std::vector<EngineString> names;
    // The return value is not needed: a new folder has no files listed, and names starts out
    // empty.
    ReadEntryInfo(folder.c_str(), &time, &names);
    dynamic_array<uint8_t> file(kMemSubstance);
    std::map<EngineString, int64_t> written;
    for (auto& [textureID, result] : results)
    {
        const ProceduralOutputDesc* output = nullptr;
        for (const ProceduralOutputDesc& each : request.outputs)
            if (each.textureInstanceID == textureID)
                output = &each;
        // Skips results that belong to no output of the request and those that were read from the
        // cache, whose files are already in place.
        if (output == nullptr || cached.count(output->PackageUID()) != 0)
            continue;
        EngineString path;
        const EngineString name = CacheFileName(*output);
        if (WriteCachedOutputWith(folder.c_str(), *output, result, path, file))
        {
            // A file that replaces an older one is already listed; a second entry would count its
            // size twice in the total.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            // What was just written needs no look at the disk for its size.
            if (!file.empty())
                written[name] = int64_t(file.size());
        }
        else
        {
            DeletePathRecursive(path.c_str());
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
        }
    }
    if (names.empty())
    {
        // Returns without setting the written flag, so a later call may try again.
        DeletePathRecursive(folder.c_str());
        return;
    }
    DownloadCache* cache = GetDownloadCacheManager()->GetCurrentCache();
    int64_t total = 0;
    for (const EngineString& name : names)
    {
        const auto known = written.find(name);
        // The total covers all files listed, not just those of this call: a new file of 420 bytes
        // beside an older one of 1000 gives 1420.
        total += known != written.end() ? known->second : int64_t(GetFileLength((folder + "/" + name).c_str()));
    }
    if (cache != nullptr)
        cache->AddEntry(folder.c_str(), total);
    WriteEntryInfo(folder.c_str(), names, int64_t(std::time(nullptr)));
    // Set last, once the files, the cache entry and the list have been dealt with.
    request.m_Flags |= kProceduralFlagCacheWritten;
}
