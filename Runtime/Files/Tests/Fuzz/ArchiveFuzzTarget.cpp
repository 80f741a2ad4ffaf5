#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzTarget.h"

#include <algorithm>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileEntry.h"

namespace
{
// Enough to touch every block of the small seeds without letting a forged size make a
// single input slow.
constexpr uint64_t kMaxBytesReadPerInput = 256 * 1024;
} // namespace

int ArchiveFuzzOneInput(const uint8_t* data, size_t size)
{
    {
        FileAccessor file;
        if (!file.OpenPath("mem:/fuzz-input", kFileWrite))
            return 0;
        uint64_t written = 0;
        if (size > 0)
            file.Write(size, data, &written);
        file.Close();
    }

    ArchiveStorageReader* reader = TALVO_NEW(ArchiveStorageReader, kMemFile)();
    if (reader->Initialize("mem:/fuzz-input", 0) == 0)
    {
        std::vector<uint8_t> buffer(4096);
        uint64_t budget = kMaxBytesReadPerInput;
        // The stream from the start (this also completes a legacy directory) ...
        const uint64_t total = reader->GetUncompressedSize();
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
                if (node.size > 0)
                    reader->Read(node.offset, std::min<uint64_t>(node.size, 512), buffer.data(), &got);
            }
        }
        reader->CloseFile();
    }
    reader->Release(kMemFile);
    return 0;
}
