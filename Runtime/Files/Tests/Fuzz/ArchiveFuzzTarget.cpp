/*
 * Feeds raw byte strings to three consumers of archive data: the low-level reader, a mounted
 * archive file system and the streaming converter. Each entry except the converter's first stores
 * its input as a memory file, then opens, reads and closes it as ordinary code would.
 * MakeFuzzFileSystem must have run, or the caller must have set up a file system with memory
 * files, before an entry is called. Read budgets and a cap on visited nodes bound the work. The
 * entries return 0 whatever the input, so a rejected archive is a normal outcome.
 */
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzTarget.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageConverter.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileEntry.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Enough to touch every block of the small seeds without letting a forged size make a
// single input slow.
constexpr uint64_t kMaxBytesReadPerInput = 256 * 1024;
// Counts listing items, folders included, because the counter advances before the folder test.
constexpr uint32_t kMaxNodesVisited = 64;

// False means the path could not be opened, and the callers then drop the input. An empty input
// still leaves a file behind, so the readers also meet a file of no bytes.
bool StoreInput(const char* path, const uint8_t* data, size_t size)
{
    FileAccessor file;
    if (!file.OpenPath(path, kFileWrite))
        return false;
    uint64_t written = 0;
    if (size > 0)
        file.Write(size, data, &written);
    file.Close();
    return true;
}

// Shared by the three Initialize functions; the static flag makes a second call a no-op, so a
// program may call more than one of them.
void MakeFuzzFileSystem()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    PrepareEngineForFuzzing();
    RegisterMemoryFileSystem();
    CreateFileSystem();
    SetMemoryFileSystemFactory(nullptr);
    GetFileSystem()->AcquireMemoryFileSystem();
}

// Reads from the file until the budget or the file ends.
void ReadAlong(FileAccessor& file, uint64_t& budget)
{
    uint8_t buffer[4096];
    while (budget > 0)
    {
        uint64_t got = 0;
        // The test for zero bytes matters even when Read succeeds: without progress the budget
        // would never shrink and the loop would not end.
        if (!file.Read(std::min<uint64_t>(sizeof(buffer), budget), buffer, &got) || got == 0)
            break;
        // The budget is unsigned; subtracting at most what is left keeps it from wrapping to a
        // huge value.
        budget -= std::min(budget, got);
    }
}

class FuzzConverterListener : public IArchiveStorageConverterListener
{
public:
    bool OnReaderCreated(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        // Re-encoding reads every block; an unchanged copy only moves bytes.
        return converter.BeginConversion("mem:/fuzz-converted", m_Target, 16384);
    }
    bool OnDirectoryRead(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
    // Stays in force only for an empty input; otherwise the first input byte replaces it.
    CompressionType m_Target = kCompressionLz4;
};
} // namespace

void ArchiveFuzzInitialize()
{
    MakeFuzzFileSystem();
}

int ArchiveFuzzOneInput(const uint8_t* data, size_t size)
{
    if (!StoreInput("mem:/fuzz-input", data, size))
        return 0;
    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    // Zero is the success result here. A failed reader skips the reads and CloseFile but is still
    // released below.
    if (reader->Initialize("mem:/fuzz-input", 0) == 0)
    {
        std::vector<uint8_t> buffer(4096);
        uint64_t budget = kMaxBytesReadPerInput;
        // The stream from the start (this also completes a legacy directory) ...
        const uint64_t total = reader->GetUncompressedSize();
        // The position moves by the bytes delivered, not by those requested. Requests are limited
        // by buffer and budget but not by the total: with a total of 5000, the second read starts
        // at 4096 and asks for 4096 bytes although 904 remain.
        for (uint64_t at = 0; at < total && budget > 0;)
        {
            uint64_t got = 0;
            if (!reader->Read(at, std::min<uint64_t>(buffer.size(), budget), buffer.data(), &got) || got == 0)
                break;
            at += got;
            budget -= std::min(budget, got);
        }
        // ... then the start of every node, as the archive file system would.
        if (reader->IsDirectoryRead())
        {
            for (const ArchiveNode& node : reader->GetDirectory())
            {
                uint64_t got = 0;
                // The cap of 512 keeps a forged node size within the 4096-byte buffer. These reads
                // do not draw on the budget.
                if (node.size > 0)
                    reader->Read(node.offset, std::min<uint64_t>(node.size, 512), buffer.data(), &got);
            }
        }
        reader->CloseFile();
    }
    reader->Release(kMemFile);
    return 0;
}

void ArchiveFileSystemFuzzInitialize()
{
    MakeFuzzFileSystem();
}

int ArchiveFileSystemFuzzOneInput(const uint8_t* data, size_t size)
{
    if (!StoreInput("mem:/fuzz-archive", data, size))
        return 0;
    ArchiveFileSystem fileSystem("Fuzz/");
    if (!fileSystem.MountArchive("mem:/fuzz-archive", ""))
        return 0;
    // The mount refers to an object on this stack frame, so the path from here to the end must
    // pass through Unmount; the loop below therefore leaves with break or continue, never with
    // return.
    GetFileSystem()->Mount(&fileSystem);
    dynamic_array<FileEntryInfo> listing(kMemTempAlloc);
    FileEntry root("Fuzz/");
    fileSystem.Enumerate(root, listing, true, nullptr, 0);
    // One budget serves all files of the input. Once it is spent ReadAlong does nothing, but the
    // short reads at the end and middle still run for later nodes.
    uint64_t budget = kMaxBytesReadPerInput;
    uint32_t visited = 0;
    for (const FileEntryInfo& info : listing)
    {
        if (++visited > kMaxNodesVisited)
            break;
        FileEntry entry(info.path);
        if (entry.IsDirectory())
            continue;
        FileAccessor file;
        if (!file.OpenPath(info.path, kFileRead))
            continue;
        ReadAlong(file, budget);
        // Reads that start inside and at the end of the node.
        const uint64_t length = file.Size();
        uint8_t tail[64];
        uint64_t got = 0;
        // A 10-byte node seeks back 10 bytes, to its start, since stepping back a full 64 would
        // leave the file.
        if (file.Seek(-static_cast<int64_t>(std::min<uint64_t>(length, sizeof(tail))), kSeekEnd))
            file.Read(sizeof(tail), tail, &got);
        // For the same 10-byte node this starts at 5 and asks for 64 bytes, so the request crosses
        // the node's end.
        if (file.Seek(static_cast<int64_t>(length / 2), kSeekBegin))
            file.Read(sizeof(tail), tail, &got);
        file.Close();
    }
    GetFileSystem()->Unmount(&fileSystem);
    return 0;
}

void ArchiveConverterFuzzInitialize()
{
    MakeFuzzFileSystem();
}

int ArchiveConverterFuzzOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the target compression, so that both the unchanged copy and
    // the re-encoding see every form.
    FuzzConverterListener listener;
    // Only the lowest bit counts: 0x02 selects LZ4 and 0x03 selects no compression. The byte is
    // then removed so that the archive proper starts at offset 0.
    if (size > 0)
    {
        listener.m_Target = (data[0] & 1) != 0 ? kCompressionNone : kCompressionLz4;
        ++data;
        --size;
    }
    {
        // The inner scope destroys the converter before the output file is looked up and deleted.
        ArchiveStorageConverter converter(&listener, false);
        size_t offset = 0;
        size_t step = 0;
        int32_t result = 0;
        while (offset < size && result >= 0)
        {
            // Piece sizes run from 1 to 3000 and repeat for every run: steps 0, 1 and 2 give 1,
            // 1920 and 839 bytes. The leading 1 rules out an empty piece, which would stall the
            // loop.
            const size_t piece = std::min<size_t>(1 + (step * 7919) % 3000, size - offset);
            result = converter.FeedData(data + offset, piece);
            offset += piece;
            ++step;
        }
        uint32_t crc = 0;
        if (result >= 0)
            converter.Finish(&crc);
    }
    FileEntry output("mem:/fuzz-converted");
    // A conversion may have failed before making the file; deleting it when present keeps one
    // input's output from reaching the next.
    if (output.Exists())
        output.Delete(false);
    return 0;
}
