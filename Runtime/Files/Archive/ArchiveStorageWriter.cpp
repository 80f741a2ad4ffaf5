/*
 * Builds an archive file from data blocks, a node directory and a header whose sizes are known
 * only at the end. The expected order is Open, then BeginBlock, Write and EndBlock for each run of
 * data, AddNode for the directory entries, and Finalize to complete the file. Written bytes go
 * either through WriteChunk, which makes independent blocks of bounded size, or through
 * CompressStream, which feeds one long block. Both paths update the same running CRC, compressed
 * byte total and block list, from which Finalize derives the metadata and checks the file size.
 * When the blocks info must come first, the data waits in a ".tmp" file beside the target until
 * the metadata has been written.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/Compression/Compression.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/MemoryFile.h"

namespace
{
const size_t kStreamOutputSize = 131072;
const size_t kCopyPieceSize = 32768;
// Applies only to the blocks info and directory; data blocks use the level given to BeginBlock.
const int32_t kBlocksInfoCompressionLevel = 5;

// Must equal the byte count that WriteBlocksInfo produces, because the buffer is allocated from it
// and the final position is compared with it. Three blocks give 20 + 30 = 50 bytes.
uint64_t SerializedBlocksInfoSize(const StorageBlocksInfo& info)
{
    return 20 + 10 * uint64_t(info.blocks.size());
}

// Has to match what WriteDirectory emits, for the same reason. A single node with a path of 5
// characters gives 4 + 21 + 5 = 30 bytes; an empty directory still takes 4.
uint64_t SerializedDirectorySize(const ArchiveDirectory& directory)
{
    uint64_t size = 4;
    for (const ArchiveNode& node : directory)
        size += 21 + node.path.size();
    return size;
}

// Exclusive end of a range, held at UINT64_MAX instead of wrapping, so that a huge range cannot
// appear to end before it starts.
uint64_t RangeEnd(uint64_t offset, uint64_t size)
{
    return size > UINT64_MAX - offset ? UINT64_MAX : offset + size;
}

// The path is the only argument passed on, so a format may hold at most one %s. Messages that need
// more values call ErrorString directly.
void LogWriterError(const char* format, const char* path)
{
    ErrorString(FormatString(format, path));
}

// Treats a short write as a failure, so callers may add the full size to their totals after
// success.
bool WriteAll(FileAccessor& accessor, const void* data, uint64_t size)
{
    uint64_t written = 0;
    return accessor.Write(size, data, &written) && written == size;
}
} // namespace

ArchiveStorageWriter::ArchiveStorageWriter()
    : m_CompressedTotal(0), m_Crc(CRC32Begin()), m_CompressionLevel(kDefaultCompressionLevel), m_BlockSize(0),
      m_Compressor(nullptr), m_StreamContext(nullptr), m_Pending(kMemDynamicArray), m_Output(kMemDynamicArray),
      m_BlockFlags(0), m_BlockBegun(false), m_Opened(false)
{
}

// Only releases resources. An archive that has not been through Finalize is closed without its
// metadata and header being written.
ArchiveStorageWriter::~ArchiveStorageWriter()
{
    ReleaseCompressor();
    if (m_Accessor.IsOpen())
        m_Accessor.Close();
}

// The stream context is destroyed by the compressor that made it, so it has to go first. Both
// pointers end up null, which makes repeated calls harmless and tells BeginBlock to create a new
// compressor.
void ArchiveStorageWriter::ReleaseCompressor()
{
    if (m_Compressor != nullptr)
    {
        if (m_StreamContext != nullptr)
            m_Compressor->DestroyStreamContext(m_StreamContext);
        DestroyCompressor(m_Compressor, kMemFile);
    }
    m_StreamContext = nullptr;
    m_Compressor = nullptr;
}

// Extends the file to the header size and moves behind it, leaving room for the header that
// Finalize writes last. The position check confirms that the next write lands directly after the
// reserved bytes.
bool ArchiveStorageWriter::ReserveHeader()
{
    const uint64_t headerSize = m_Header.GetHeaderSize();
    return m_Accessor.SetLength(headerSize) && m_Accessor.Seek(0, kSeekEnd) && m_Accessor.Position() == headerSize;
}

bool ArchiveStorageWriter::Open(const char* path, bool blocksInfoFirst, bool webSignature)
{
    m_Path = path != nullptr ? path : "";
    m_NodeNames.clear();
    m_BlocksInfo.blocks.clear();
    m_Directory.clear();
    m_CompressedTotal = 0;
    m_Crc = CRC32Begin();
    m_Header = ArchiveStorageHeader();
    // This flag also records the layout for later: Finalize asks IsBlocksInfoFirst whether a
    // temporary file has to be merged.
    m_Header.flags = blocksInfoFirst ? 0u : uint32_t(kArchiveBlocksInfoAtEnd);
    if (webSignature)
        m_Header.SetWebSignature();
    // Stays false until the target is ready, so Finalize refuses to run after a failed Open.
    m_Opened = false;

    // With the blocks info first, its size is unknown while data arrives, so the data goes to a
    // temporary file that holds no header. Otherwise data is written straight to its final place
    // behind the reserved header.
    EngineString target = m_Path;
    if (blocksInfoFirst)
        target += ".tmp";
    if (m_Accessor.IsOpen())
        m_Accessor.Close();
    if (!m_Accessor.OpenPath(target.c_str(), kFileWrite))
    {
        LogWriterError("Unable to open archive file for writing: '%s'", target.c_str());
        return false;
    }
    if (!blocksInfoFirst && !ReserveHeader())
    {
        LogWriterError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
        return false;
    }
    m_Opened = true;
    return true;
}

bool ArchiveStorageWriter::BeginBlock(bool streamed, CompressionType compression, int32_t level, uint32_t blockSize)
{
    // A block still open is ended here, so its buffered bytes are written under its own flags and
    // compressor before these are replaced.
    if (m_BlockBegun && !EndBlock(true))
        return false;
    if (!streamed && blockSize == 0)
    {
        LogWriterError("Block size must not be zero in the archive '%s'!", m_Path.c_str());
        return false;
    }
    // The compression type shares a 16-bit flags field with the other block flags; a value outside
    // the mask would spill into them.
    if ((compression & ~kBlockCompressionMask) != 0)
    {
        LogWriterError("Unknown compression for the archive '%s'!", m_Path.c_str());
        return false;
    }

    // A compressor of the same type is reused across blocks. For a streamed block the existing
    // context is offered to CreateStreamContext, which may hand back the same one or another; in
    // the latter case the old one is destroyed. If that call fails, everything is released and the
    // creation code further down starts afresh.
    bool keep = m_Compressor != nullptr && m_Compressor->GetCompressionType() == compression;
    if (keep && streamed)
    {
        void* context = m_StreamContext;
        keep = m_Compressor->CreateStreamContext(&context, level);
        if (keep && context != m_StreamContext)
        {
            if (m_StreamContext != nullptr)
                m_Compressor->DestroyStreamContext(m_StreamContext);
            m_StreamContext = context;
        }
    }
    if (!keep)
        ReleaseCompressor();
    else if (!streamed && m_StreamContext != nullptr)
    {
        m_Compressor->DestroyStreamContext(m_StreamContext);
        m_StreamContext = nullptr;
    }

    m_BlockSize = streamed ? kStreamedBlockSize : blockSize;
    m_CompressionLevel = level;
    // Reached with no compressor either on first use, after a change of type, or after reuse
    // failed. Without compression m_Compressor stays null, which the write paths take as the sign
    // to store bytes as they are.
    if (compression != kCompressionNone && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compression, kMemFile);
        if (m_Compressor == nullptr)
            return false;
        if (streamed)
        {
            void* context = nullptr;
            if (!m_Compressor->CreateStreamContext(&context, level))
            {
                ReleaseCompressor();
                return false;
            }
            m_StreamContext = context;
        }
    }

    m_BlockFlags = uint16_t((streamed ? kBlockStreamed : 0) | (uint16_t(compression) & kBlockCompressionMask));
    m_CurrentBlock = StorageBlock();
    m_CurrentBlock.flags = m_BlockFlags;
    m_Pending.clear();
    m_BlockBegun = true;
    return true;
}

// Records the finished block and resets the working one. The flags are restored from m_BlockFlags
// because WriteChunk may have cleared the compression bits for a chunk that did not shrink.
void ArchiveStorageWriter::AppendCurrentBlock()
{
    m_BlocksInfo.blocks.push_back(m_CurrentBlock);
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    m_CurrentBlock.flags = m_BlockFlags;
}

// For blocks that are not streamed, cuts the input into chunks of exactly m_BlockSize, however the
// caller splits its calls. With a block size of 100, writes of 30 and 250 bytes buffer 30, fill up
// with 70 and write a chunk, write 100 directly, and leave 80 pending for the next Write or
// EndBlock.
bool ArchiveStorageWriter::Write(const void* data, uint64_t size)
{
    if (!m_BlockBegun)
    {
        LogWriterError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if ((m_BlockFlags & kBlockStreamed) != 0)
    {
        if (!m_Pending.empty())
        {
            LogWriterError("Compression buffer must not be used for the streamed block!", m_Path.c_str());
            return false;
        }
        return CompressStream(bytes, size_t(size), false);
    }

    while (size > 0)
    {
        // The direct path is open only while nothing is pending; otherwise the new bytes would
        // overtake the buffered ones.
        if (m_Pending.empty() && size >= m_BlockSize)
        {
            // A whole chunk of the caller's memory goes out without a copy.
            if (!WriteChunk(bytes, m_BlockSize))
                return false;
            bytes += m_BlockSize;
            size -= m_BlockSize;
            continue;
        }
        const uint64_t room = uint64_t(m_BlockSize) - m_Pending.size();
        const size_t take = size_t(size < room ? size : room);
        const size_t oldSize = m_Pending.size();
        m_Pending.resize_uninitialized(oldSize + take);
        memcpy(m_Pending.data() + oldSize, bytes, take);
        bytes += take;
        size -= take;
        if (m_Pending.size() == m_BlockSize)
        {
            bool written = WriteChunk(m_Pending.data(), m_Pending.size());
            m_Pending.clear();
            if (!written)
                return false;
        }
    }
    return true;
}

// Writes one independent block and records it. An empty chunk succeeds without adding a block, so
// EndBlock adds nothing when the data was an exact multiple of the block size.
bool ArchiveStorageWriter::WriteChunk(const uint8_t* data, size_t size)
{
    if (size == 0)
        return true;
    // The CRC covers uncompressed bytes, so it does not depend on the compression type, the level
    // or the chunk size.
    m_Crc = UpdateCRC32(m_Crc, data, size);

    const uint8_t* chosen = data;
    size_t chosenSize = size;
    uint16_t flags = m_BlockFlags;
    bool compressed = false;
    if (m_Compressor != nullptr)
    {
        m_Output.resize_uninitialized(size);
        // Goes in as the capacity of the output buffer and comes back as the compressed size. A
        // result that is not strictly smaller is dropped: 1000 bytes that compress to 1000 are
        // stored raw.
        size_t outputSize = size;
        if (m_Compressor->Compress(data, size, m_Output.data(), &outputSize, m_CompressionLevel) && outputSize < size)
        {
            chosen = m_Output.data();
            chosenSize = outputSize;
            compressed = true;
        }
    }
    // The choice is made per chunk, so raw and compressed blocks can follow each other. Clearing
    // the bits marks this block as stored, whatever type BeginBlock was given.
    if (!compressed)
        flags = uint16_t(flags & ~kBlockCompressionMask);

    if (!WriteAll(m_Accessor, chosen, chosenSize))
    {
        LogWriterError("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str());
        return false;
    }
    // Counts the data bytes as they lie in the file. The header's total size, the check of the
    // copied temporary data and the final size check all rest on it.
    m_CompressedTotal += chosenSize;
    m_CurrentBlock.uncompressedSize = uint32_t(size);
    m_CurrentBlock.compressedSize = uint32_t(chosenSize);
    m_CurrentBlock.flags = flags;
    AppendCurrentBlock();
    return true;
}

// Feeds the open streamed block, whose sizes grow over many calls until a final call records it.
// EndBlock makes that call with no data, only to drain what the compressor still holds.
bool ArchiveStorageWriter::CompressStream(const uint8_t* data, size_t size, bool final)
{
    if (size > 0)
        m_Crc = UpdateCRC32(m_Crc, data, size);

    uint64_t consumedTotal = 0;
    uint64_t producedTotal = 0;
    if (m_Compressor != nullptr)
    {
        m_Output.resize_uninitialized(kStreamOutputSize);
        size_t offset = 0;
        for (;;)
        {
            size_t inputSize = size - offset;
            size_t outputSize = kStreamOutputSize;
            // The end is signalled only once no input is left, so the compressor never sees it
            // together with unread bytes.
            const bool last = final && inputSize == 0;
            if (!m_Compressor->CompressStream(m_StreamContext, data + offset, &inputSize, m_Output.data(), &outputSize,
                                              last))
            {
                LogWriterError("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
            if (outputSize > 0 && !WriteAll(m_Accessor, m_Output.data(), outputSize))
            {
                LogWriterError("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
                return false;
            }
            offset += inputSize;
            producedTotal += outputSize;
            // Without final, the loop ends as soon as the input is consumed, and output may remain
            // inside the compressor. With final it continues until a call produces nothing: 300000
            // held bytes, if each call fills the buffer, leave as 131072, 131072 and 37856,
            // followed by an empty call.
            if (offset >= size && (!final || outputSize == 0))
                break;
            // A compressor that neither consumes nor produces would spin for ever.
            if (inputSize == 0 && outputSize == 0)
            {
                LogWriterError("Failed to compress stream when creating archive '%s'!", m_Path.c_str());
                return false;
            }
        }
        consumedTotal = offset;
    }
    else if (size > 0)
    {
        if (!WriteAll(m_Accessor, data, size))
        {
            LogWriterError("Failed to write compressed stream to the archive '%s'!", m_Path.c_str());
            return false;
        }
        consumedTotal = size;
        producedTotal = size;
    }

    // Block sizes are 32-bit on disk: a longer streamed block cannot be described.
    if (uint64_t(m_CurrentBlock.uncompressedSize) + consumedTotal > UINT32_MAX ||
        uint64_t(m_CurrentBlock.compressedSize) + producedTotal > UINT32_MAX)
    {
        LogWriterError("Streamed block is too large for the archive '%s'!", m_Path.c_str());
        return false;
    }
    m_CompressedTotal += producedTotal;
    m_CurrentBlock.uncompressedSize += uint32_t(consumedTotal);
    m_CurrentBlock.compressedSize += uint32_t(producedTotal);
    // A streamed block that received no data and produced no output leaves no entry in the block
    // list.
    if (final && (m_CurrentBlock.uncompressedSize != 0 || m_CurrentBlock.compressedSize != 0))
        AppendCurrentBlock();
    return true;
}

// Flushes the rest of the open block. For chunked blocks the pending bytes become a last, shorter
// block, and final plays no part. The block counts as ended even when the flush fails, so a
// further Write needs a new BeginBlock.
bool ArchiveStorageWriter::EndBlock(bool final)
{
    if (!m_BlockBegun)
    {
        LogWriterError("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str());
        return false;
    }
    bool ok;
    if ((m_BlockFlags & kBlockStreamed) != 0)
        ok = CompressStream(nullptr, 0, final);
    else
    {
        ok = WriteChunk(m_Pending.data(), m_Pending.size());
        m_Pending.clear();
    }
    m_BlockBegun = false;
    return ok;
}

// Registers a named range in the directory that Finalize writes. Ranges are compared only with
// those of other nodes, not with the amount of data written, so a node may be added before or
// after its bytes. Open clears the directory, so nodes belong after it.
bool ArchiveStorageWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    EngineString name(path != nullptr ? path : "");
    // Readers refuse longer paths, so such a node would make the archive unreadable.
    if (name.size() > kArchiveMaxStringLength)
    {
        ErrorString(FormatString("Node path is too long for the archive: '%s'", m_Path.c_str()));
        return false;
    }
    // The stored value is the index the node takes in m_Directory once it is appended. The
    // insertion doubles as the check for duplicate names.
    if (!m_NodeNames.emplace(name, m_Directory.size()).second)
    {
        ErrorString(FormatString("Node '%s' already exists in the archive", name.c_str()));
        return false;
    }
    if (size > UINT64_MAX - offset)
    {
        ErrorString(FormatString("Node '%s' lies beyond the end of any archive", name.c_str()));
        return false;
    }
    const uint64_t end = offset + size;
    for (const ArchiveNode& node : m_Directory)
    {
        // Ranges are half open, so neighbours may touch: a node at 0 with size 100 and one at 100
        // with size 50 are accepted, while a start at 99 is refused.
        if (offset < RangeEnd(node.offset, node.size) && node.offset < end)
        {
            ErrorString(FormatString("Node '%s' overlaps with existing node '%s' in the archive", name.c_str(),
                                     node.path.c_str()));
            return false;
        }
    }
    ArchiveNode node;
    node.offset = offset;
    node.size = size;
    node.flags = flags;
    node.path = name;
    m_Directory.push_back(node);
    return true;
}

// Serializes the block list and directory into memory, compresses them if that helps, writes them
// at the current file position and fills in the header fields that describe them. The header
// itself is not written here.
bool ArchiveStorageWriter::WriteBlocksInfoAndDirectory()
{
    // The header stores this size in 32 bits, so larger metadata is refused before anything is
    // allocated.
    const uint64_t size = SerializedBlocksInfoSize(m_BlocksInfo) + SerializedDirectorySize(m_Directory);
    if (size > UINT32_MAX)
        return false;

    uint8_t* buffer = static_cast<uint8_t*>(TALVO_MALLOC(kMemTempAlloc, size_t(size)));
    if (buffer == nullptr)
        return false;
    // The inner scope ends the handler and accessor before the buffer is compressed and later
    // freed.
    bool serialized = false;
    {
        SingleBlockMemoryFileData* data =
            TALVO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, buffer, size, false);
        MemoryDataAccessorHandler handler(kMemTempAlloc, data);
        data->Release(kMemTempAlloc);
        FileAccessor memory;
        if (handler.OpenAccessor(memory, kFileReadWrite))
        {
            // The position must land exactly on the computed size; this catches a size function
            // that no longer matches its serializer.
            serialized = WriteBlocksInfo(memory, m_BlocksInfo) && WriteDirectory(memory, m_Directory) &&
                         memory.Position() == size;
            memory.Close();
        }
    }

    // The raw buffer is the default. A compressor that is unavailable, fails or does not shrink
    // the data is therefore no error: the metadata is stored uncompressed and the compression
    // flags stay 0.
    const uint8_t* chunk = buffer;
    uint64_t chunkSize = size;
    uint32_t compressionFlags = 0;
    uint8_t* compressed = nullptr;
    if (serialized)
    {
        ICompressor* compressor = CreateCompressor(kCompressionLz4HC, kMemTempAlloc);
        if (compressor != nullptr)
        {
            compressed = static_cast<uint8_t*>(TALVO_MALLOC(kMemTempAlloc, size_t(size)));
            size_t compressedSize = size_t(size);
            if (compressed != nullptr &&
                compressor->Compress(buffer, size_t(size), compressed, &compressedSize, kBlocksInfoCompressionLevel) &&
                compressedSize < size)
            {
                chunk = compressed;
                chunkSize = compressedSize;
                compressionFlags = kCompressionLz4HC;
            }
            DestroyCompressor(compressor, kMemTempAlloc);
        }
    }

    bool written = serialized && WriteAll(m_Accessor, chunk, chunkSize);
    if (written)
    {
        // Replaces only the compression and directory bits, so the layout flag set by Open
        // survives. The total size is the sum of header, metadata and data: 50 + 200 + 1000 bytes
        // would give 1250.
        m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveCompressionMask | kArchiveDirectoryWithBlocksInfo)) |
                         kArchiveDirectoryWithBlocksInfo | compressionFlags;
        m_Header.compressedBlocksInfoSize = uint32_t(chunkSize);
        m_Header.uncompressedBlocksInfoSize = uint32_t(size);
        m_Header.size = chunkSize + m_Header.GetHeaderSize() + m_CompressedTotal;
    }
    if (compressed != nullptr)
        TALVO_FREE(kMemTempAlloc, compressed);
    TALVO_FREE(kMemTempAlloc, buffer);
    return written;
}

// Completes the archive and returns the CRC through crc, which is left untouched on failure and
// may be null.
bool ArchiveStorageWriter::Finalize(uint32_t* crc)
{
    if (!m_Opened)
    {
        LogWriterError("Unable to open archive file for writing: '%s'", m_Path.c_str());
        return false;
    }
    // An archive without any block is valid; only an open block needs ending.
    if (m_BlockBegun && !EndBlock(true))
    {
        LogWriterError("Unable to process final block of to archive file: '%s'", m_Path.c_str());
        return false;
    }

    const bool blocksInfoFirst = IsBlocksInfoFirst();
    EngineString temporaryPath = m_Path;
    temporaryPath += ".tmp";
    if (blocksInfoFirst)
    {
        // The temporary file must be closed before it is read back, and the same accessor then
        // moves on to the final path, where the header space is reserved afresh.
        if (!m_Accessor.Close())
        {
            LogWriterError("Failed to close temporary archive file: '%s'", temporaryPath.c_str());
            return false;
        }
        if (!m_Accessor.OpenPath(m_Path.c_str(), kFileWrite))
        {
            LogWriterError("Unable to open final archive file for writing: %s", m_Path.c_str());
            return false;
        }
        if (!ReserveHeader())
        {
            LogWriterError("Unable to reserve header in the archive file: '%s'", m_Path.c_str());
            return false;
        }
    }

    // Taken after the open block has been ended. The metadata, the header and the copy from the
    // temporary file do not enter it.
    const uint32_t finalCrc = CRC32End(m_Crc);
    if (!WriteBlocksInfoAndDirectory())
    {
        LogWriterError("Unable to write directory to archive file: '%s'", m_Path.c_str());
        return false;
    }

    if (blocksInfoFirst)
    {
        FileAccessor temporary;
        if (!temporary.OpenPath(temporaryPath.c_str(), kFileRead))
        {
            LogWriterError("Unable to open temporary archive file for reading: '%s'", temporaryPath.c_str());
            return false;
        }
        uint8_t* piece = static_cast<uint8_t*>(TALVO_MALLOC(kMemTempAlloc, kCopyPieceSize));
        uint64_t copied = 0;
        bool copyFailed = piece == nullptr;
        while (!copyFailed)
        {
            uint64_t read = 0;
            // The end of the file reads as nothing; a failure that read nothing shows as a
            // count that falls short of the data written.
            temporary.Read(kCopyPieceSize, piece, &read);
            if (read == 0)
                break;
            if (!WriteAll(m_Accessor, piece, read))
            {
                copyFailed = true;
                break;
            }
            copied += read;
        }
        if (piece != nullptr)
            TALVO_FREE(kMemTempAlloc, piece);
        // The copy loop stops at any read that returns nothing, so comparing the count with the
        // bytes written is what tells a complete copy from one cut short.
        if (copyFailed || copied != m_CompressedTotal)
        {
            temporary.Close();
            LogWriterError("Copying data failed when creating archive file: '%s'", m_Path.c_str());
            return false;
        }
        // Removed only after the byte count has confirmed that the data is in the final file, and
        // closed first because it is still open for reading.
        temporary.Close();
        DeletePathRecursive(temporaryPath.c_str());
    }

    // The header goes in last, into the space reserved at the start, because its sizes and flags
    // were settled only when the metadata was written.
    if (!m_Accessor.Seek(0, kSeekBegin))
    {
        LogWriterError("Unable to seek archive file: '%s'", m_Path.c_str());
        return false;
    }
    if (!WriteArchiveHeader(m_Accessor, m_Header))
    {
        LogWriterError("Unable to write header to archive file: '%s'", m_Path.c_str());
        return false;
    }
    // Compares the real file length with the sum of the parts, which exposes missing bytes as well
    // as surplus ones.
    const uint64_t expected = m_CompressedTotal + m_Header.GetHeaderSize() + m_Header.compressedBlocksInfoSize;
    const uint64_t actual = m_Accessor.Size();
    if (actual != expected)
    {
        ErrorString(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
                                 (unsigned long long)expected, (unsigned long long)actual));
        return false;
    }
    if (!m_Accessor.Close())
    {
        LogWriterError("Failed to close archive file: '%s'", m_Path.c_str());
        return false;
    }
    // A second Finalize without a new Open is refused from here on.
    m_Opened = false;
    if (crc != nullptr)
        *crc = finalCrc;
    return true;
}
