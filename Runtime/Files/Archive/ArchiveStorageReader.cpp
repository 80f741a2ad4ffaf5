/*
 * Opens an archive, parses its metadata and serves reads by position in the uncompressed data.
 * Initialize reads the header and block list and builds offset tables; Read uses these to find the
 * blocks a request covers, and ReadFromBlock takes each part straight from the file or from a
 * cache of decoded blocks. A cache entry's busy flag gives one thread sole use of it and its users
 * count keeps it from being reassigned, so whole blocks can be shared while streamed blocks serve
 * one reader at a time. Where the metadata holds no directory, Read passes the bytes it returns to
 * a parser until the directory is found or given up. Separate mutexes guard the file, the cache
 * and that search.
 */
#include "Runtime/Files/Archive/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/MemoryFile.h"

namespace
{
// Streamed blocks are decoded in windows of at most this size, and their compressed bytes are read
// in pieces of at most this size.
constexpr uint32_t kStreamWindowSize = 131072;
// Marks a cache entry that holds no block. It is not an index, so it must be tested for before
// looking into the block list.
constexpr uint32_t kNoBlock = 0xffffffffu;
// Decompressed sizes claimed by untrusted metadata are checked against what the
// compressed bytes can possibly expand to before anything is allocated.
constexpr uint64_t kMaxLz4Ratio = 256;
// LZMA reaches about 7000:1 on endless repeats; short inputs far less.
constexpr uint64_t kMaxLzmaRatio = 8192;
// Gives short inputs some room: 10 compressed bytes may claim up to 10 * 8192 + 65536 = 147456.
constexpr uint64_t kLzmaRatioSlack = 65536;
constexpr uint64_t kMaxLzmaWholeSize = 512ull * 1024 * 1024;
constexpr uint64_t kMaxLzmaBlocksInfoSize = 64ull * 1024 * 1024;
// A legacy directory that has not parsed after this many bytes is not coming.
constexpr uint64_t kMaxDirectoryAccumulation = 16ull * 1024 * 1024;

// Tells whether a claimed size could be real. For LZ4, 100 compressed bytes may claim up to 100 *
// 256 + 64 = 25664. The sizes are widened to 64 bits, so the products of 32-bit sizes cannot
// overflow. The cap concerns LZMA alone and is chosen by the caller.
bool PlausibleExpansion(CompressionType type, uint64_t compressed, uint64_t uncompressed, uint64_t lzmaCap)
{
    switch (type)
    {
    case kCompressionNone:
        return uncompressed == compressed;
    case kCompressionLz4:
    case kCompressionLz4HC:
        return uncompressed <= compressed * kMaxLz4Ratio + 64;
    case kCompressionLzma:
        return uncompressed <= lzmaCap && uncompressed <= compressed * kMaxLzmaRatio + kLzmaRatioSlack;
    default:
        return false;
    }
}

// Tries once and does not wait. Callers hold m_CacheMutex, which ReleaseBlock needs before it
// clears the flag, so waiting here would lock both threads up. Whoever gets 1 must store 0 later.
int32_t TryAcquire(std::atomic<int32_t>& flag)
{
    int32_t expected = 0;
    return flag.compare_exchange_strong(expected, 1, std::memory_order_seq_cst) ? 1 : 0;
}
} // namespace

ArchiveStorageReader::ArchiveStorageReader()
    : m_UncompressedOffsets(kMemDynamicArray), m_CompressedOffsets(kMemDynamicArray),
      m_DirectoryAccumulator(nullptr), m_DirectoryRead(false), m_Accessor(nullptr), m_DataStart(0), m_OpenCount(0),
      m_SkipLzmaSizeField(false), m_CachedBlocks(kMemFile), m_StampCounter(0), m_Decompressors()
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryAccumulator != nullptr)
        TALVO_DELETE(m_DirectoryAccumulator, kMemFile);
    // Comes before the decompressors go, because each stream context is destroyed through the
    // decompressor of its type.
    DestroyCachedBlocks();
    for (IDecompressor*& decompressor : m_Decompressors)
    {
        if (decompressor != nullptr)
            DestroyDecompressor(decompressor, kMemFile);
        decompressor = nullptr;
    }
    if (m_Accessor != nullptr)
        TALVO_DELETE(m_Accessor, kMemFile);
    m_Accessor = nullptr;
}

// The last table entry is the sum of all block sizes. Before BuildOffsets has run there is no
// table and the size is 0.
uint64_t ArchiveStorageReader::GetUncompressedSize() const
{
    return m_UncompressedOffsets.empty() ? 0 : m_UncompressedOffsets.back();
}

int32_t ArchiveStorageReader::Initialize(const char* path, uint64_t offset)
{
    return Initialize(FileEntry(path), offset);
}

// Any failure after the file is open closes it again. A short result is returned without an error
// message, unlike an unsupported one.
int32_t ArchiveStorageReader::Initialize(const FileEntry& entry, uint64_t offset)
{
    m_FileEntry = entry;
    if (!OpenFile())
        return kArchiveReadUnsupported;
    int32_t result = ReadMetadata(offset);
    // Has to run before the directory is checked, since ValidateDirectory takes the total size
    // from these tables.
    if (result == kArchiveReadOk && !BuildOffsets())
        result = kArchiveReadUnsupported;
    // A directory found later, while data is read, is checked by TryParseLegacyDirectory instead.
    if (result == kArchiveReadOk && IsDirectoryRead() && !ValidateDirectory(m_Directory))
        result = kArchiveReadUnsupported;
    if (result != kArchiveReadOk)
    {
        if (result == kArchiveReadUnsupported)
            ErrorString(FormatString("Unable to read header from archive file: %s", m_FileEntry.GetPath()).c_str());
        CloseFile();
        return result;
    }
    return kArchiveReadOk;
}

// Reads the metadata in the way its signature calls for and leaves m_DataStart at the first data
// byte. In the web form the directory stays unread here, as it lies in the compressed data.
int32_t ArchiveStorageReader::ReadMetadata(uint64_t offset)
{
    if (!m_Accessor->Seek(static_cast<int64_t>(offset), kSeekBegin))
        return kArchiveReadUnsupported;
    m_Header = ArchiveStorageHeader();
    m_Header.archiveOffset = offset;
    if (ReadArchiveSignature(*m_Accessor, m_Header) != kArchiveReadOk)
        return kArchiveReadUnsupported;

    int32_t result;
    if (m_Header.IsSignature(kArchiveOldSignature) || m_Header.IsSignature(kArchiveRawSignature))
    {
        result = ReadOldArchiveMetadata(*m_Accessor, m_Header, m_BlocksInfo, m_Directory);
        if (result == kArchiveReadOk)
            m_DirectoryRead = true;
    }
    else if (m_Header.IsSignature(kArchiveWebSignatureText))
        result = ReadLegacyHeader(*m_Accessor, m_Header, m_BlocksInfo);
    else
    {
        result = ReadArchiveHeader(*m_Accessor, m_Header);
        if (result == kArchiveReadOk)
            result = ReadCurrentFormBlocksInfo(offset);
    }
    if (result != kArchiveReadOk)
        return result;

    // A position in the file, not in the archive: an archive at 100 with its data at 60 gives 160.
    // The compressed block offsets count from here.
    m_DataStart = offset + m_Header.GetDataOffset();
    if (m_DataStart > m_Accessor->Size() || !m_Accessor->Seek(static_cast<int64_t>(m_DataStart), kSeekBegin))
        return kArchiveReadShort;

    // The first block of this form opens with 5 property bytes and an 8-byte size field. ReadRaw
    // hides the field, so the block must shrink to match, for example from 1000 to 992. This has
    // to happen before BuildOffsets, so that later blocks are also counted without the field.
    if (m_Header.IsSignature(kArchiveWebSignatureText) && !m_BlocksInfo.blocks.empty() &&
        m_BlocksInfo.blocks[0].compressedSize > 8)
    {
        m_SkipLzmaSizeField = true;
        m_BlocksInfo.blocks[0].compressedSize -= 8;
    }
    return kArchiveReadOk;
}

// Loads the blocks info chunk, unpacks it if needed and parses it from memory. The buffers are
// temporary and freed before returning.
int32_t ArchiveStorageReader::ReadCurrentFormBlocksInfo(uint64_t offset)
{
    const int64_t blocksInfoOffset = m_Header.GetBlocksInfoOffset();
    if (blocksInfoOffset < 0)
        return kArchiveReadUnsupported;
    const uint64_t start = offset + static_cast<uint64_t>(blocksInfoOffset);
    const uint64_t fileSize = m_Accessor->Size();
    const uint32_t compressedSize = m_Header.compressedBlocksInfoSize;
    const uint32_t uncompressedSize = m_Header.uncompressedBlocksInfoSize;
    // The start is compared first so that the subtraction cannot wrap below zero.
    if (start > fileSize || fileSize - start < compressedSize)
        return kArchiveReadShort;
    if (!m_Accessor->Seek(static_cast<int64_t>(start), kSeekBegin))
        return kArchiveReadShort;

    const CompressionType type = static_cast<CompressionType>(m_Header.flags & kArchiveCompressionMask);
    IDecompressor* decompressor = nullptr;
    // Stored info of equal sizes needs no decompressor. Stored info of unequal sizes also enters
    // here and is refused, either for lack of a decompressor or by PlausibleExpansion.
    if (type != kCompressionNone || compressedSize != uncompressedSize)
    {
        decompressor = CreateDecompressor(type, kMemTempAlloc);
        if (decompressor == nullptr)
            return kArchiveReadUnsupported;
        // Tested before the output buffer is allocated, so an impossible size costs no memory.
        if (!PlausibleExpansion(type, compressedSize, uncompressedSize, kMaxLzmaBlocksInfoSize))
        {
            DestroyDecompressor(decompressor, kMemTempAlloc);
            return kArchiveReadUnsupported;
        }
    }

    // The chunk is parsed from memory so that no count in it can reach past it.
    uint8_t* packed = static_cast<uint8_t*>(TALVO_MALLOC(kMemTempAlloc, compressedSize + 1));
    uint64_t got = 0;
    int32_t result = kArchiveReadOk;
    if (!m_Accessor->Read(compressedSize, packed, &got) || got != compressedSize)
        result = kArchiveReadShort;
    // Stored info is parsed where it was read. Both pointers are then the same, which is why the
    // cleanup compares them before freeing.
    uint8_t* plain = packed;
    if (result == kArchiveReadOk && decompressor != nullptr)
    {
        plain = static_cast<uint8_t*>(TALVO_MALLOC(kMemTempAlloc, uncompressedSize + 1));
        size_t sourceSize = compressedSize;
        size_t outputSize = uncompressedSize;
        if (!decompressor->Decompress(packed, &sourceSize, plain, &outputSize) || outputSize != uncompressedSize)
            result = kArchiveReadShort;
    }
    if (decompressor != nullptr)
        DestroyDecompressor(decompressor, kMemTempAlloc);

    if (result == kArchiveReadOk)
    {
        SingleBlockMemoryFileData* data =
            TALVO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, plain, uncompressedSize, false);
        {
            // The inner scope ends the handler and its accessor before the data object is released
            // and the buffer under it is freed.
            MemoryDataAccessorHandler handler(kMemTempAlloc, data);
            FileAccessor chunk;
            if (!handler.OpenAccessor(chunk, kFileRead))
                result = kArchiveReadShort;
            if (result == kArchiveReadOk)
                result = ReadBlocksInfo(chunk, m_Header, m_BlocksInfo);
            // The directory follows the block list in the same chunk, so the accessor is already
            // at the right place.
            if (result == kArchiveReadOk && (m_Header.flags & kArchiveDirectoryWithBlocksInfo) != 0)
                result = ReadDirectory(chunk, m_Header, m_Directory);
            chunk.Close();
        }
        data->Release(kMemTempAlloc);
        if (result == kArchiveReadOk)
            m_DirectoryRead = true;
    }
    if (plain != packed)
        TALVO_FREE(kMemTempAlloc, plain);
    TALVO_FREE(kMemTempAlloc, packed);
    return result;
}

// Both tables hold running sums with one entry more than there are blocks. Blocks of 100 and 50
// bytes give 0, 100 and 150, where each entry is a block's start and the last is the total.
bool ArchiveStorageReader::BuildOffsets()
{
    const size_t count = m_BlocksInfo.blocks.size();
    m_UncompressedOffsets.resize(count + 1);
    m_CompressedOffsets.resize(count + 1);
    m_UncompressedOffsets[0] = 0;
    m_CompressedOffsets[0] = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const StorageBlock& block = m_BlocksInfo.blocks[i];
        // Stored bytes are copied straight from the file: they must all be there.
        if (block.GetCompressionType() == kCompressionNone && block.uncompressedSize > block.compressedSize)
            return false;
        m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + block.uncompressedSize;
        m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + block.compressedSize;
    }
    return true;
}

// Checks that each node lies within the data and that no two files overlap. It needs the tables
// from BuildOffsets.
bool ArchiveStorageReader::ValidateDirectory(const ArchiveDirectory& directory) const
{
    const uint64_t total = GetUncompressedSize();
    dynamic_array<std::pair<uint64_t, uint64_t>> extents(kMemTempAlloc);
    for (const ArchiveNode& node : directory)
    {
        // Written as a subtraction because offset + size could wrap around. With a total of 100
        // and an offset of 90, any size above 10 is refused.
        if (node.offset > total || node.size > total - node.offset)
            return false;
        // Directories and empty files hold no bytes, so they may share an offset with other nodes.
        if ((node.flags & kNodeDirectory) == 0 && node.size > 0)
            extents.push_back(std::make_pair(node.offset, node.size));
    }
    // Files never share bytes; overlapping extents mean a forged directory.
    std::sort(extents.begin(), extents.end());
    // After sorting, comparing neighbours is enough. Extents (0, 100) and (100, 50) only touch and
    // pass, while (0, 101) and (100, 50) overlap. The sums cannot wrap, as each extent was checked
    // against the total.
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i - 1].first + extents[i - 1].second > extents[i].first)
            return false;
    return true;
}

bool ArchiveStorageReader::HasStreamedCompressedBlocks() const
{
    for (const StorageBlock& block : m_BlocksInfo.blocks)
        if (block.GetCompressionType() != kCompressionNone && block.IsStreamed())
            return true;
    return false;
}

// Opens are counted: the first one opens the file and later ones share its accessor.
bool ArchiveStorageReader::OpenFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount++ == 0)
    {
        FileAccessor* accessor = TALVO_NEW(FileAccessor, kMemFile)();
        if (!accessor->Open(m_FileEntry, kFileRead))
        {
            ErrorString(FormatString("Unable to open archive file: %s", m_FileEntry.GetPath()).c_str());
            TALVO_DELETE(accessor, kMemFile);
            return false;
        }
        m_Accessor = accessor;
    }
    return m_Accessor != nullptr;
}

// Must be matched with OpenFile; further calls do nothing. The last close deletes the cache
// entries without looking at busy or users, so no read may be under way then.
void ArchiveStorageReader::CloseFile()
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount <= 0)
        return;
    if (--m_OpenCount == 0)
    {
        // Deleting the accessor closes the file.
        if (m_Accessor != nullptr)
            TALVO_DELETE(m_Accessor, kMemFile);
        m_Accessor = nullptr;
        // Takes m_CacheMutex while m_FileMutex is held. Code that holds m_CacheMutex must
        // therefore not ask for m_FileMutex, or two threads could block each other.
        DestroyCachedBlocks();
    }
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_CachedBlocks.size();
}

void ArchiveStorageReader::DestroyCachedBlocks()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock* entry : m_CachedBlocks)
    {
        if (entry->streamContext != nullptr)
        {
            // Uses the type recorded when the context was made, since an entry does not otherwise
            // remember which codec it belongs to.
            if (IDecompressor* decompressor = GetDecompressor(entry->contextType))
                decompressor->DestroyStreamContext(entry->streamContext);
        }
        TALVO_DELETE(entry, kMemFile);
    }
    m_CachedBlocks.clear();
}

// Creates each decompressor on first use and keeps it for later reads of that type. The result is
// null for a type outside the five slots or one that has no decompressor.
IDecompressor* ArchiveStorageReader::GetDecompressor(CompressionType type)
{
    if (static_cast<uint32_t>(type) >= 5)
        return nullptr;
    // DestroyCachedBlocks and AssignBlock call this with the mutex already held, so it must be one
    // that the same thread can lock again.
    Mutex::AutoLock lock(m_CacheMutex);
    if (m_Decompressors[type] == nullptr)
        m_Decompressors[type] = CreateDecompressor(type, kMemFile);
    return m_Decompressors[type];
}

// Returns false for a position at or past the end and for a failed read or decode. Data that is
// not there yet is no failure: the call succeeds with fewer bytes than asked for, possibly none,
// and can be repeated later.
bool ArchiveStorageReader::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    const size_t blockCount = m_BlocksInfo.blocks.size();
    if (blockCount == 0 || position >= GetUncompressedSize())
        return false;
    if (size == 0)
    {
        *read = 0;
        return true;
    }
    // Finds the last block that starts at or before the position. With offsets 0, 100 and 150,
    // position 99 falls in block 0 and position 100 in block 1. Empty blocks at the same start are
    // passed over.
    size_t block = static_cast<size_t>(
        std::upper_bound(m_UncompressedOffsets.begin(), m_UncompressedOffsets.end(), position) -
        m_UncompressedOffsets.begin() - 1);
    const uint64_t startPosition = position;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    bool first = true;
    while (copied < size && block < blockCount)
    {
        const StorageBlock& info = m_BlocksInfo.blocks[block];
        const uint32_t offsetInBlock = first ? static_cast<uint32_t>(position - m_UncompressedOffsets[block]) : 0;
        first = false;
        const uint64_t wanted = std::min<uint64_t>(info.uncompressedSize - offsetInBlock, size - copied);
        // One call moves less than 4 GiB; larger requests continue in the next pass.
        const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(wanted, 0x80000000u));
        uint32_t got = 0;
        if (length > 0 && !ReadFromBlock(static_cast<uint32_t>(block), offsetInBlock, length, out + copied, &got))
            return false;
        copied += got;
        if (length > 0 && got == 0)
            break;
        // The block gave less than it holds, so its data is not all there. Going on to the next
        // block would leave a hole in the buffer.
        if (got < length)
            break;
        // Also true when the request ends inside the block; then the loop condition stops the next
        // pass.
        if (offsetInBlock + got < info.uncompressedSize)
        {
            // Only part of a huge block was moved: stay in it.
            position = m_UncompressedOffsets[block] + offsetInBlock + got;
            // Makes the next pass work out its offset from the updated position instead of
            // starting at 0. In a 3 GiB block the second pass thus begins at 2 GiB.
            first = true;
            continue;
        }
        ++block;
    }
    // Needs the original start, because position may have moved while a huge block was read.
    if (copied > 0 && !IsDirectoryRead())
        AccumulateDirectoryData(startPosition, buffer, copied);
    *read = copied;
    return true;
}

// Reads compressed bytes at an offset from m_DataStart, counted as though the hidden size field
// did not exist. The lock keeps CloseFile from deleting the accessor in the middle of a read.
bool ArchiveStorageReader::ReadRaw(uint64_t offset, uint64_t size, void* buffer, uint64_t* read)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_Accessor == nullptr)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    // Reading 10 bytes at offset 3 takes bytes 3 and 4 first. The other 8, at offset 5, come from
    // 13 onwards in the file.
    if (m_SkipLzmaSizeField)
    {
        // The 5 property bytes stay; the 8-byte size field after them is skipped.
        if (offset <= 4)
        {
            const uint64_t head = std::min<uint64_t>(size, 5 - offset);
            uint64_t got = 0;
            if (!m_Accessor->ReadAt(m_DataStart + offset, head, out, &got))
                return false;
            total += got;
            // The head came up short, so reading past the field would put later bytes in the wrong
            // place.
            if (got < head)
            {
                *read = total;
                return true;
            }
            offset += head;
            size -= head;
        }
        if (size == 0)
        {
            *read = total;
            return true;
        }
        offset += 8;
    }
    uint64_t got = 0;
    if (!m_Accessor->ReadAt(m_DataStart + offset, size, out + total, &got))
        return false;
    *read = total + got;
    return true;
}

// Returns false for a real failure only; missing data gives true with a smaller count. The request
// must lie within the block, which Read ensures.
bool ArchiveStorageReader::ReadFromBlock(uint32_t block, uint32_t offsetInBlock, uint32_t length, uint8_t* buffer,
                                         uint32_t* copied)
{
    const StorageBlock& info = m_BlocksInfo.blocks[block];
    *copied = 0;
    // Stored bytes need no decoding and bypass the cache, whether or not the block is streamed.
    if (info.GetCompressionType() == kCompressionNone)
    {
        uint64_t got = 0;
        if (!ReadRaw(m_CompressedOffsets[block] + offsetInBlock, length, buffer, &got))
            return false;
        *copied = static_cast<uint32_t>(got);
        return true;
    }

    int32_t status = kBlockOk;
    const uint32_t needEnd = offsetInBlock + length;
    CachedBlock* entry = FindCachedBlock(block, offsetInBlock, needEnd);
    if (entry == nullptr)
        entry = AcquireBlock(block, offsetInBlock, needEnd, &status);
    // No entry and no negative status means the block's bytes are not all there, so the caller
    // gets success with nothing copied.
    if (entry == nullptr)
        return status >= 0;

    const bool streamed = info.IsStreamed();
    uint32_t done = 0;
    while (done < length)
    {
        const uint64_t at = uint64_t(offsetInBlock) + done;
        const uint64_t windowEnd = uint64_t(entry->windowOffset) + entry->data.size();
        // With a window from 131072 to 262144, position 200000 is found 68928 bytes into the
        // entry's data.
        if (at >= entry->windowOffset && at < windowEnd)
        {
            const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(windowEnd - at, length - done));
            memcpy(buffer + done, entry->data.data() + (at - entry->windowOffset), piece);
            done += piece;
        }
        else if (streamed && at >= windowEnd)
        {
            // Windows move forward only. A read at 300000 with a fresh entry decodes the windows
            // at 0 and 131072, passes over them and copies from the third. When a chunk comes up
            // short, the bytes it did decode stay in the entry for a later read.
            status = DecodeNextChunk(entry);
            if (status != kBlockOk || entry->data.empty())
                break;
        }
        else
            break;
    }
    ReleaseBlock(entry);
    *copied = done;
    return status >= 0;
}

// The returned entry is counted in users, and for a streamed block its busy flag is held as well.
// ReleaseBlock must be called for it.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t offsetInBlock,
                                                                         uint32_t needEnd)
{
    const bool streamed = m_BlocksInfo.blocks[block].IsStreamed();
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock* entry : m_CachedBlocks)
    {
        if (entry->blockIndex != block)
            continue;
        if (streamed)
        {
            // Another reader is moving this window. Skipping it lets AcquireBlock set up a second
            // entry for the same block, so two readers do not disturb each other.
            if (!TryAcquire(entry->busy))
                continue;
            const uint64_t windowEnd = uint64_t(entry->windowOffset) + entry->data.size();
            // A position exactly at the window's end is accepted: it is the normal case of a
            // sequential read, and the next chunk serves it.
            if (entry->blockIndex == block && offsetInBlock >= entry->windowOffset && offsetInBlock <= windowEnd)
            {
                entry->users.fetch_add(1);
                entry->stamp = ++m_StampCounter;
                return entry;
            }
            entry->busy.store(0);
            continue;
        }
        // Counted before the lock is dropped so that nobody reassigns it meanwhile.
        entry->users.fetch_add(1);
        // The thread that decodes the block may need this mutex before it can clear the busy flag,
        // as it does after a failure, so waiting with the mutex held would never end.
        m_CacheMutex.Unlock();
        while (entry->busy.load() != 0)
            Thread::Sleep(0.01);
        m_CacheMutex.Lock();
        // A block decoded only up to an earlier point is decoded again, whole this time.
        if (entry->blockIndex != block || entry->data.size() < needEnd)
        {
            entry->users.fetch_sub(1);
            return nullptr;
        }
        entry->stamp = ++m_StampCounter;
        return entry;
    }
    return nullptr;
}

// Takes over the least recently used idle entry, or adds one when all are in use, and decodes into
// it. The cache therefore grows with the number of entries needed at once and not with the number
// of blocks.
ArchiveStorageReader::CachedBlock* ArchiveStorageReader::AcquireBlock(uint32_t block, uint32_t offsetInBlock,
                                                                      uint32_t needEnd, int32_t* status)
{
    CachedBlock* chosen = nullptr;
    bool whole = false;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (CachedBlock* entry : m_CachedBlocks)
        {
            // Taking the flag keeps the entry from changing while it is compared. The best
            // candidate keeps its flag; the others get theirs back.
            if (!TryAcquire(entry->busy))
                continue;
            // Someone is still copying from this entry or waiting for it, so its data must stay.
            if (entry->users.load() != 0)
            {
                entry->busy.store(0);
                continue;
            }
            if (chosen == nullptr || entry->stamp < chosen->stamp)
            {
                if (chosen != nullptr)
                    chosen->busy.store(0);
                chosen = entry;
            }
            else
                entry->busy.store(0);
        }
        if (chosen == nullptr)
        {
            chosen = TALVO_NEW(CachedBlock, kMemFile)();
            chosen->busy.store(1);
            m_CachedBlocks.push_back(chosen);
        }
        // A read into the middle of a block decodes only as far as it needs. A read from
        // the block's start (where a sequential pass enters every block) and a second
        // visit to a partly decoded block decode all of it, so a block read from start to
        // end is decoded once, and never more than twice.
        whole = offsetInBlock == 0 || chosen->blockIndex == block;
        AssignBlock(chosen, block);
        // The busy flag is still set while the block is decoded below without the mutex. Others
        // who want the same whole block find this entry and wait for it.
        chosen->users.store(1);
    }

    const bool streamed = m_BlocksInfo.blocks[block].IsStreamed();
    *status = streamed ? DecodeNextChunk(chosen) : ReadWholeBlock(chosen, needEnd, whole);
    // A short streamed entry is kept, because its window and decoder state let a later call
    // continue. A short whole block has nothing usable and is given up, to be tried again from the
    // start.
    if (*status < 0 || (*status == kBlockShort && !streamed))
    {
        Mutex::AutoLock lock(m_CacheMutex);
        AssignBlock(chosen, kNoBlock);
        // Subtracted rather than set to 0, since threads waiting in FindCachedBlock have counted
        // themselves too.
        chosen->users.fetch_sub(1);
        chosen->busy.store(0);
        return nullptr;
    }
    // A whole block no longer changes and can be shared from now on. A streamed entry stays busy
    // until ReleaseBlock, because reading moves its window.
    if (!streamed)
        chosen->busy.store(0);
    return chosen;
}

// The caller must hold m_CacheMutex and the entry's busy flag. Everything about the previous block
// is reset except a stream context of the same type, which is handed to CreateStreamContext again
// instead of being destroyed.
void ArchiveStorageReader::AssignBlock(CachedBlock* entry, uint32_t newIndex)
{
    const StorageBlock* next = newIndex != kNoBlock ? &m_BlocksInfo.blocks[newIndex] : nullptr;
    const bool nextStreamed = next != nullptr && next->IsStreamed() && next->GetCompressionType() != kCompressionNone;
    if (entry->streamContext != nullptr && (!nextStreamed || next->GetCompressionType() != entry->contextType))
    {
        if (IDecompressor* decompressor = GetDecompressor(entry->contextType))
            decompressor->DestroyStreamContext(entry->streamContext);
        entry->streamContext = nullptr;
    }
    entry->blockIndex = newIndex;
    entry->windowOffset = 0;
    entry->data.clear();
    if (nextStreamed)
    {
        entry->contextType = next->GetCompressionType();
        if (IDecompressor* decompressor = GetDecompressor(entry->contextType))
        {
            // Without a context the entry is still assigned; DecodeNextChunk then reports the
            // failure.
            if (!decompressor->CreateStreamContext(&entry->streamContext, next->uncompressedSize))
                entry->streamContext = nullptr;
        }
    }
    entry->input.clear();
    entry->inputPosition = 0;
    entry->compressedRead = 0;
    entry->stamp = ++m_StampCounter;
}

// Fills the entry with the full block or, for a read into its middle, with a prefix that reaches
// at least needEnd. It runs without m_CacheMutex and relies on the busy flag for sole use of the
// entry.
int32_t ArchiveStorageReader::ReadWholeBlock(CachedBlock* entry, uint32_t needEnd, bool whole)
{
    const StorageBlock& info = m_BlocksInfo.blocks[entry->blockIndex];
    const uint32_t uncompressed = info.uncompressedSize;
    const uint32_t compressed = info.compressedSize;
    const uint64_t offset = m_CompressedOffsets[entry->blockIndex];
    const CompressionType type = info.GetCompressionType();
    IDecompressor* decompressor = GetDecompressor(type);
    // Equal sizes mean the block was stored as it is, whatever its type says, so it can be read
    // without a decompressor.
    if (decompressor == nullptr && compressed != uncompressed)
        return kBlockDecodeFailed;
    if (compressed != uncompressed && !PlausibleExpansion(type, compressed, uncompressed, kMaxLzmaWholeSize))
        return kBlockDecodeFailed;
    {
        // The compressed bytes must be in the file before room is made for them.
        Mutex::AutoLock lock(m_FileMutex);
        if (m_Accessor == nullptr)
            return kBlockReadFailed;
        const uint64_t fileSize = m_Accessor->Size();
        // While an archive is still arriving, this makes a read wait until the whole block is
        // there. The first comparison keeps the subtraction from wrapping.
        if (m_DataStart + offset > fileSize || fileSize - m_DataStart - offset < compressed)
            return kBlockShort;
    }
    entry->data.resize_uninitialized(uncompressed);
    entry->windowOffset = 0;
    uint64_t got = 0;
    if (compressed == uncompressed)
    {
        if (!ReadRaw(offset, compressed, entry->data.data(), &got))
            return kBlockReadFailed;
        return got == compressed ? kBlockOk : kBlockShort;
    }
    entry->input.resize_uninitialized(compressed);
    if (!ReadRaw(offset, compressed, entry->input.data(), &got))
        return kBlockReadFailed;
    if (got != compressed)
        return kBlockShort;
    // A read of 1000 bytes at 20000 in a 131072-byte block needs only the first 21000 bytes
    // decoded.
    if (!whole && needEnd < uncompressed)
    {
        size_t produced = 0;
        if (!decompressor->DecompressPrefix(entry->input.data(), compressed, entry->data.data(), uncompressed, needEnd,
                                            &produced) ||
            produced < needEnd || produced > uncompressed)
            return kBlockDecodeFailed;
        // The size tells FindCachedBlock how far the block is decoded, so it must match what was
        // really produced.
        entry->data.resize_uninitialized(produced);
        entry->input.clear_dealloc();
        return kBlockOk;
    }
    size_t sourceSize = compressed;
    size_t outputSize = uncompressed;
    if (!decompressor->Decompress(entry->input.data(), &sourceSize, entry->data.data(), &outputSize) ||
        outputSize != uncompressed)
        return kBlockDecodeFailed;
    entry->input.clear_dealloc();
    return kBlockOk;
}

// Replaces the entry's window with the next one. A block of 300000 bytes is decoded in windows of
// 131072, 131072 and 37856.
int32_t ArchiveStorageReader::DecodeNextChunk(CachedBlock* entry)
{
    const StorageBlock& info = m_BlocksInfo.blocks[entry->blockIndex];
    const uint32_t uncompressed = info.uncompressedSize;
    const uint32_t compressed = info.compressedSize;
    const uint64_t offset = m_CompressedOffsets[entry->blockIndex];
    IDecompressor* decompressor = GetDecompressor(info.GetCompressionType());
    if (decompressor == nullptr || entry->streamContext == nullptr)
        return kBlockDecodeFailed;

    // Advances by what the last call really decoded. If that chunk stopped short after 5000 bytes,
    // this one begins 5000 further on and not a full window.
    entry->windowOffset += static_cast<uint32_t>(entry->data.size());
    const uint32_t window = std::min(uncompressed - entry->windowOffset, kStreamWindowSize);
    entry->data.resize_uninitialized(window);
    // The end of the block is no error; the caller recognises it by the empty data.
    if (window == 0)
        return kBlockOk;
    uint32_t produced = 0;
    int32_t status = kBlockOk;
    while (produced < window)
    {
        // Refilled only when all held input is used up, because the new piece overwrites the old
        // one.
        if (entry->inputPosition >= entry->input.size() && entry->compressedRead < compressed)
        {
            const uint32_t piece = std::min(compressed - entry->compressedRead, kStreamWindowSize);
            entry->input.resize_uninitialized(piece);
            uint64_t got = 0;
            if (!ReadRaw(offset + entry->compressedRead, piece, entry->input.data(), &got))
            {
                status = kBlockReadFailed;
                break;
            }
            entry->input.resize_uninitialized(static_cast<size_t>(got));
            entry->inputPosition = 0;
            // Counts the bytes that came, not those asked for, so that a later call resumes at the
            // right place once more of the file is there.
            entry->compressedRead += static_cast<uint32_t>(got);
        }
        const uint32_t unconsumed = static_cast<uint32_t>(entry->input.size()) - entry->inputPosition;
        // Tells the decoder that no input follows and that this window completes the block.
        const bool last = entry->compressedRead == compressed &&
                          uint64_t(entry->windowOffset) + window == uncompressed;
        // On the last window the decoder is still called without input, as it may hold back output
        // of its own. In other cases an empty input means the file is short.
        if (unconsumed == 0 && !last)
        {
            status = kBlockShort;
            break;
        }
        size_t sourceSize = unconsumed;
        size_t outputSize = window - produced;
        if (!decompressor->DecompressStream(entry->streamContext, entry->input.data() + entry->inputPosition,
                                            &sourceSize, entry->data.data() + produced, &outputSize, last))
        {
            status = kBlockDecodeFailed;
            break;
        }
        // The decoder neither used nor produced anything. Calling it again would loop forever.
        if (sourceSize == 0 && outputSize == 0)
        {
            status = kBlockShort;
            break;
        }
        entry->inputPosition += static_cast<uint32_t>(sourceSize);
        produced += static_cast<uint32_t>(outputSize);
    }
    // Cut to what was decoded even when stopping early, since readers take the window's end from
    // this size.
    entry->data.resize_uninitialized(produced);
    return status;
}

// Ends one use of an entry returned by FindCachedBlock or AcquireBlock.
void ArchiveStorageReader::ReleaseBlock(CachedBlock* entry)
{
    // Read before the count drops, because after that a whole block's entry may be given to
    // another block at once.
    const bool streamed =
        entry->blockIndex != kNoBlock && m_BlocksInfo.blocks[entry->blockIndex].IsStreamed();
    {
        Mutex::AutoLock lock(m_CacheMutex);
        entry->stamp = ++m_StampCounter;
    }
    entry->users.fetch_sub(1);
    if (streamed)
        entry->busy.store(0);
}

// Collects decoded data from its start until the directory can be parsed. Both Read's callers and
// their order are arbitrary, so pieces may repeat, overlap or leave gaps.
void ArchiveStorageReader::AccumulateDirectoryData(uint64_t position, const void* data, uint64_t count)
{
    Mutex::AutoLock lock(m_DirectoryMutex);
    // Tested again under the lock, as another reader may have finished the search since Read
    // looked.
    if (IsDirectoryRead())
        return;
    // The first read often holds the whole directory, so it is tried in the caller's buffer before
    // anything is copied. The view must not outlast this call.
    if (position == 0 && m_DirectoryAccumulator == nullptr)
    {
        SingleBlockMemoryFileData* view =
            TALVO_NEW(SingleBlockMemoryFileData, kMemTempAlloc)(kMemTempAlloc, const_cast<void*>(data), count, false);
        const bool parsed = TryParseLegacyDirectory(view);
        view->Release(kMemTempAlloc);
        if (parsed)
            return;
    }
    if (m_DirectoryAccumulator == nullptr)
    {
        MultiBlocksMemoryFileData* store =
            TALVO_NEW(MultiBlocksMemoryFileData, kMemFile)(kMemFile, kMemoryFileBlockSize);
        m_DirectoryAccumulator = TALVO_NEW(MemoryFile, kMemFile)(kMemFile, store, kFileReadWrite);
        store->Release(kMemFile);
    }
    const uint64_t size = m_DirectoryAccumulator->Size();
    // Only bytes that continue what is held are taken: the accumulator never has gaps.
    if (position > size || position + count <= size)
        return;
    // With 1000 bytes held, a read of 500 at 800 skips 200 and adds 300. A read at 1200 is
    // ignored, because 1000 to 1199 are missing.
    const uint64_t skip = size - position;
    uint64_t written = 0;
    m_DirectoryAccumulator->WriteAt(size, count - skip, static_cast<const uint8_t*>(data) + skip, &written);
    // Parses again from the first byte each time. Success deletes the accumulator, so it must not
    // be touched afterwards.
    if (TryParseLegacyDirectory(m_DirectoryAccumulator->GetData()))
        return;
    if (m_DirectoryAccumulator->Size() > kMaxDirectoryAccumulation)
    {
        ErrorString(FormatString("Unable to read header from archive file: %s", m_FileEntry.GetPath()).c_str());
        TALVO_DELETE(m_DirectoryAccumulator, kMemFile);
        m_DirectoryAccumulator = nullptr;
        // Ends the search with an empty directory, so later reads stop collecting.
        m_DirectoryRead.store(true, std::memory_order_release);
    }
}

// Returns true when the search is over, which includes a directory that is malformed or fails its
// check: it is logged and left empty. False means that more data is needed. The caller holds
// m_DirectoryMutex.
bool ArchiveStorageReader::TryParseLegacyDirectory(MemoryFileData* data)
{
    ArchiveDirectory directory(kMemFile);
    int32_t result;
    {
        MemoryDataAccessorHandler handler(kMemTempAlloc, data);
        FileAccessor accessor;
        if (!handler.OpenAccessor(accessor, kFileRead))
            return false;
        // Parsed into a local directory so that a half-read one does not reach m_Directory.
        result = ReadDirectory(accessor, m_Header, directory);
        accessor.Close();
    }
    if (result == kArchiveReadShort)
        return false; // more data needed
    if (result != kArchiveReadOk || !ValidateDirectory(directory))
    {
        ErrorString(FormatString("Unable to read header from archive file: %s", m_FileEntry.GetPath()).c_str());
        directory.clear();
    }
    m_Directory = directory;
    if (m_DirectoryAccumulator != nullptr)
    {
        TALVO_DELETE(m_DirectoryAccumulator, kMemFile);
        m_DirectoryAccumulator = nullptr;
    }
    // Set after m_Directory is complete, because other threads read the directory without a lock
    // once they see this flag.
    m_DirectoryRead.store(true, std::memory_order_release);
    return true;
}
