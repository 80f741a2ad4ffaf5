/*
 * Parses and writes an archive's metadata: signature, header, block table and directory.
 * ReadArchiveSignature comes first, because the signature it stores in the header decides which
 * reader fits: ReadArchiveHeader for the current form, ReadLegacyHeader for the older web and raw
 * forms, ReadOldArchiveMetadata for the raw and the old form in one pass. The readers go on from
 * the accessor's current position, so the order of calls is part of the format. A reader that
 * fails leaves what it had parsed so far in its output, which counts only after kArchiveReadOk.
 */
#include "Runtime/Files/Archive/ArchiveFormat.h"

#include <cstring>

#include "Runtime/Files/FileEntry.h"

// These constants would have internal linkage by default; the extern declarations in the included
// header make them visible to other sources.
const char* const kArchiveSignature = "TalvoFS";
const char* const kArchiveWebSignatureText = "TalvoWeb";
const char* const kArchiveRawSignature = "TalvoRaw";
const char* const kArchiveOldSignature = "TalvoArchive";

namespace
{
// The longest signature is "TalvoArchive"; anything longer is not an archive.
constexpr size_t kMaxSignatureLength = 15;
// Smallest stored size of one record, used to bound a count before memory is taken for it. A block
// is 4 + 4 + 2 bytes, a node 8 + 8 + 4 plus the NUL of an empty path, a legacy node that NUL plus
// 4 + 4.
constexpr uint32_t kBlockRecordSize = 10;
constexpr uint32_t kNodeRecordMinSize = 21;
constexpr uint32_t kLegacyNodeRecordMinSize = 9;

// Yields 0 when the position is at or past the end; a plain subtraction would wrap to a huge value
// and let every count check pass.
uint64_t Remaining(FileAccessor& accessor)
{
    const uint64_t size = accessor.Size();
    const uint64_t position = accessor.Position();
    return position < size ? size - position : 0;
}

// A read that succeeds but delivers fewer bytes counts as failure, so callers never use a partly
// filled buffer.
bool ReadBytes(FileAccessor& accessor, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    return accessor.Read(size, buffer, &read) && read == size;
}

bool ReadU16(FileAccessor& accessor, uint16_t& value)
{
    uint8_t b[2];
    if (!ReadBytes(accessor, b, 2))
        return false;
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool ReadU32(FileAccessor& accessor, uint32_t& value)
{
    uint8_t b[4];
    if (!ReadBytes(accessor, b, 4))
        return false;
    // Each byte is widened before the shift: a uint8_t promotes to signed int, where shifting a
    // byte of 0x80 or more by 24 would leave the positive range. Bytes 00 00 01 02 give 258.
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return true;
}

// The high half comes first in the file, and the short-circuit of || keeps the two reads in that
// order.
bool ReadU64(FileAccessor& accessor, uint64_t& value)
{
    uint32_t high, low;
    if (!ReadU32(accessor, high) || !ReadU32(accessor, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

// Checks the remaining bytes before moving, so a stored count that is too large fails here and the
// position stays where it was.
bool Skip(FileAccessor& accessor, uint64_t count)
{
    if (Remaining(accessor) < count)
        return false;
    return accessor.Seek(static_cast<int64_t>(count), kSeekCurrent);
}

// kArchiveReadOk, kArchiveReadShort when the file ends first, kArchiveReadUnsupported
// when the text is longer than maxLength.
int32_t ReadString(FileAccessor& accessor, EngineString& out, size_t maxLength)
{
    out.clear();
    for (;;)
    {
        char c;
        if (!ReadBytes(accessor, &c, 1))
            return kArchiveReadShort;
        if (c == '\0')
            return kArchiveReadOk;
        // Tested after the NUL check, so a text of exactly maxLength characters still passes. With
        // a limit of 15, fifteen characters and a NUL are accepted and a sixteenth character is
        // refused. The limit also stops a file without any NUL from growing the string without
        // end.
        if (out.size() >= maxLength)
            return kArchiveReadUnsupported;
        out += c;
    }
}

bool WriteBytes(FileAccessor& accessor, const void* data, uint64_t size)
{
    uint64_t written = 0;
    return accessor.Write(size, data, &written) && written == size;
}

bool WriteU32(FileAccessor& accessor, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(accessor, b, 4);
}

bool WriteU64(FileAccessor& accessor, uint64_t value)
{
    return WriteU32(accessor, uint32_t(value >> 32)) && WriteU32(accessor, uint32_t(value));
}

// The extra byte is the NUL of c_str(), which ReadString needs to find the end.
bool WriteString(FileAccessor& accessor, const EngineString& text)
{
    return WriteBytes(accessor, text.c_str(), text.size() + 1);
}

// A node record must lie inside the data it describes; checked by the storage reader,
// which knows the data size. Here only the path is bounded.
int32_t ReadNode(FileAccessor& accessor, ArchiveNode& node)
{
    if (!ReadU64(accessor, node.offset) || !ReadU64(accessor, node.size) || !ReadU32(accessor, node.flags))
        return kArchiveReadShort;
    return ReadString(accessor, node.path, kArchiveMaxStringLength);
}
} // namespace

bool ArchiveStorageHeader::IsSignature(const char* text) const
{
    return signature == text;
}

bool ArchiveStorageHeader::IsLegacy() const
{
    // "TalvoWeb" with the web flag is the current form written under the web signature.
    return IsSignature(kArchiveRawSignature) ||
           (IsSignature(kArchiveWebSignatureText) && (flags & kArchiveWebSignature) == 0);
}

uint64_t ArchiveStorageHeader::GetHeaderSize() const
{
    if (flags & kArchiveWebSignature)
        return versionPattern.size() + engineVersion.size() + 36;
    // 27 is the three NULs, the 4-byte version, the 8-byte size and three 4-byte fields. With the
    // default texts the header takes 5 + 7 + 7 + 27 = 46 bytes. It must change together with
    // WriteArchiveHeader and ReadArchiveHeader.
    return versionPattern.size() + engineVersion.size() + signature.size() + 27;
}

int64_t ArchiveStorageHeader::GetBlocksInfoOffset() const
{
    if (flags & kArchiveBlocksInfoAtEnd)
    {
        // A size of 0 means unknown, and a size below the chunk's own would wrap the subtraction.
        // Otherwise size 1000 with a chunk of 120 gives offset 880.
        if (size == 0 || size < compressedBlocksInfoSize)
            return -1;
        return static_cast<int64_t>(size - compressedBlocksInfoSize);
    }
    return static_cast<int64_t>(GetHeaderSize());
}

// Finds the first data byte, counted from the archive start; archiveOffset is left for the caller
// to add. A 46-byte header followed by 120 bytes of blocks info gives 166, or 46 when the blocks
// info lies at the end.
uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    uint64_t offset;
    if (IsSignature(kArchiveOldSignature))
        return oldDataOffset;
    // In the legacy forms compressedBlocksInfoSize holds the whole header size, as set by
    // ReadLegacyHeader, so starting from 0 avoids counting the header twice.
    if (IsLegacy())
        offset = 0;
    else
        offset = GetHeaderSize();
    if ((flags & kArchiveBlocksInfoAtEnd) == 0)
        offset += compressedBlocksInfoSize;
    return offset;
}

uint64_t ArchiveStorageHeader::GetMetadataEnd() const
{
    if (IsLegacy())
        return compressedBlocksInfoSize;
    const int64_t blocksInfo = GetBlocksInfoOffset();
    // 0 stands for an unknown end, since GetBlocksInfoOffset could not place the chunk.
    if (blocksInfo < 0)
        return 0;
    return static_cast<uint64_t>(blocksInfo) + compressedBlocksInfoSize;
}

// Both changes belong together: with the web text but without the flag, IsLegacy would take the
// header for the older layout.
void ArchiveStorageHeader::SetWebSignature()
{
    signature = kArchiveWebSignatureText;
    flags |= kArchiveWebSignature;
}

// Identifies the form and prepares the header for the matching reader, leaving the accessor just
// after the signature's NUL. A text that is cut off or too long is reported as unsupported, not as
// a short read. An unknown text is still stored in header.signature.
int32_t ReadArchiveSignature(FileAccessor& accessor, ArchiveStorageHeader& header)
{
    EngineString text;
    if (ReadString(accessor, text, kMaxSignatureLength) != kArchiveReadOk)
        return kArchiveReadUnsupported;
    header.signature = text;
    if (text == kArchiveSignature)
        return kArchiveReadOk;
    if (text == kArchiveOldSignature || text == kArchiveRawSignature)
    {
        // Clears the compression bits and the directory bit, then sets the directory bit again;
        // higher bits stay.
        header.flags = (header.flags & ~0x7fu) | kArchiveDirectoryWithBlocksInfo;
        return kArchiveReadOk;
    }
    if (text == kArchiveWebSignatureText)
    {
        // The web text is shared by two layouts, told apart by the version that follows. Version 6
        // means the current form, so the signature is replaced by the one ReadArchiveHeader
        // accepts and the flag remembers where it came from. Any other version keeps the web text,
        // which IsLegacy then recognises.
        const uint64_t position = accessor.Position();
        uint32_t version = 0;
        if (ReadU32(accessor, version) && version == kArchiveFormatVersion)
        {
            header.signature = kArchiveSignature;
            header.flags |= kArchiveWebSignature;
        }
        // The version was only peeked at; the header reader that follows reads it again as its
        // first field.
        if (!accessor.Seek(static_cast<int64_t>(position), kSeekBegin))
            return kArchiveReadShort;
        header.flags &= ~0x7fu;
        return kArchiveReadOk;
    }
    return kArchiveReadUnsupported;
}

// Expects ReadArchiveSignature to have run, with the accessor at the version field. Versions below
// the current one are accepted. The flag word from the file replaces the flags set while reading
// the signature.
int32_t ReadArchiveHeader(FileAccessor& accessor, ArchiveStorageHeader& header)
{
    if (!header.IsSignature(kArchiveSignature))
        return kArchiveReadUnsupported;
    if (!ReadU32(accessor, header.formatVersion))
        return kArchiveReadShort;
    if (header.formatVersion > kArchiveFormatVersion)
        return kArchiveReadUnsupported;
    int32_t result = ReadString(accessor, header.versionPattern, kArchiveMaxStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineVersion, kArchiveMaxStringLength);
    if (result != kArchiveReadOk)
        return result;
    if (!ReadU64(accessor, header.size) || !ReadU32(accessor, header.compressedBlocksInfoSize) ||
        !ReadU32(accessor, header.uncompressedBlocksInfoSize) || !ReadU32(accessor, header.flags))
        return kArchiveReadShort;
    // Equal sizes are allowed; a chunk that would shrink when unpacked is treated as malformed.
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return kArchiveReadUnsupported;
    return kArchiveReadOk;
}

// Reads the older web and raw header and turns it into the current structures: one block that
// covers all the data, and size fields from which GetDataOffset gives the right result.
int32_t ReadLegacyHeader(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlocksInfo& blocksInfo)
{
    const bool web = header.IsSignature(kArchiveWebSignatureText);
    if (!web && !header.IsSignature(kArchiveRawSignature))
        return kArchiveReadUnsupported;
    if (!ReadU32(accessor, header.formatVersion))
        return kArchiveReadShort;
    int32_t result = ReadString(accessor, header.versionPattern, kArchiveMaxStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineVersion, kArchiveMaxStringLength);
    if (result != kArchiveReadOk)
        return result;
    if (header.formatVersion >= 4 && !Skip(accessor, 20))
        return kArchiveReadShort;
    uint32_t headerSize = 0, firstCount = 0, entryCount = 0;
    if (!Skip(accessor, 4) || !ReadU32(accessor, headerSize) || !ReadU32(accessor, firstCount) ||
        !ReadU32(accessor, entryCount))
        return kArchiveReadShort;
    if (firstCount > entryCount)
        return kArchiveReadShort;
    if (entryCount == 0)
        return kArchiveReadUnsupported; // no sizes for the data at all
    // Dividing the remaining bytes, instead of multiplying the count, cannot overflow. It also
    // proves that all the 8-byte size pairs are present; with three pairs, the skip below passes
    // 16 bytes and lands on the third.
    if (Remaining(accessor) / 8 < entryCount)
        return kArchiveReadShort;
    uint32_t compressed = 0, uncompressed = 0;
    // Only the last pair counts; skip straight to it.
    if (!Skip(accessor, uint64_t(entryCount - 1) * 8) || !ReadU32(accessor, compressed) ||
        !ReadU32(accessor, uncompressed))
        return kArchiveReadShort;
    // Version 1 stores no complete size, so 0 remains as the mark for unknown.
    header.size = 0;
    if (header.formatVersion >= 2)
    {
        uint32_t completeSize = 0;
        if (!ReadU32(accessor, completeSize))
            return kArchiveReadShort;
        header.size = completeSize;
    }
    if (header.formatVersion >= 3 && !Skip(accessor, 4))
        return kArchiveReadShort;

    // The web form is a single LZMA stream; for the raw form the compression bits stay zero.
    StorageBlock block;
    block.uncompressedSize = uncompressed;
    block.compressedSize = compressed;
    block.flags = static_cast<uint16_t>(uint32_t(kBlockStreamed) | (web ? uint32_t(kCompressionLzma) : 0u));
    blocksInfo.blocks.clear();
    blocksInfo.blocks.push_back(block);
    // The header size stands in for the blocks-info size, and flags of 0 keep the end-of-file bit
    // clear, so GetDataOffset returns exactly headerSize. The cleared web flag also keeps IsLegacy
    // true for the web text.
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    header.flags = 0;
    return kArchiveReadOk;
}

int32_t ReadLegacyDirectory(FileAccessor& accessor, ArchiveDirectory& directory)
{
    directory.clear();
    uint32_t count = 0;
    if (!ReadU32(accessor, count))
        return kArchiveReadShort;
    // Must come before reserve, or a corrupt count could ask for gigabytes. With 90 bytes left, at
    // most 10 nodes are believed.
    if (Remaining(accessor) / kLegacyNodeRecordMinSize < count)
        return kArchiveReadShort;
    directory.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        const int32_t result = ReadString(accessor, node.path, kArchiveMaxStringLength);
        if (result != kArchiveReadOk)
            return result;
        uint32_t offset = 0, size = 0;
        if (!ReadU32(accessor, offset) || !ReadU32(accessor, size))
            return kArchiveReadShort;
        node.offset = offset;
        node.size = size;
        // Legacy records carry no flag word, so the flag is derived from the name: "level0" gets
        // kNodeSerializedFile, "data.bin" gets 0.
        node.flags = IsSerializedFileName(node.path.c_str()) ? uint32_t(kNodeSerializedFile) : 0u;
        directory.push_back(node);
    }
    return kArchiveReadOk;
}

int32_t ReadOldArchiveMetadata(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlocksInfo& blocksInfo,
                               ArchiveDirectory& directory)
{
    if (header.IsSignature(kArchiveRawSignature))
    {
        const int32_t result = ReadLegacyHeader(accessor, header, blocksInfo);
        if (result != kArchiveReadOk)
            return result;
        // In the raw form the directory sits at the very start of the data, uncompressed, so it
        // can be read straight from the file.
        if (!accessor.Seek(static_cast<int64_t>(header.archiveOffset + header.GetDataOffset()), kSeekBegin))
            return kArchiveReadShort;
        return ReadLegacyDirectory(accessor, directory);
    }
    if (!header.IsSignature(kArchiveOldSignature))
        return kArchiveReadUnsupported;

    const uint64_t fileSize = accessor.Size();
    uint64_t metadata = 0;
    if (!ReadU64(accessor, metadata))
        return kArchiveReadShort;
    // Compared by subtraction because adding a huge stored offset to archiveOffset could wrap and
    // pass. archiveOffset itself must not exceed the file size.
    if (metadata > fileSize - header.archiveOffset)
        return kArchiveReadShort;
    if (!accessor.Seek(static_cast<int64_t>(header.archiveOffset + metadata), kSeekBegin))
        return kArchiveReadShort;
    if (!ReadU32(accessor, header.formatVersion))
        return kArchiveReadShort;
    if (header.formatVersion != 5)
        return kArchiveReadUnsupported;
    int32_t result = ReadString(accessor, header.versionPattern, kArchiveMaxStringLength);
    if (result == kArchiveReadOk)
        result = ReadString(accessor, header.engineVersion, kArchiveMaxStringLength);
    if (result != kArchiveReadOk)
        return result;
    uint32_t chunk = 0, dataOffset = 0, nodeCount = 0;
    if (!Skip(accessor, 24) || !ReadU32(accessor, chunk))
        return kArchiveReadShort;
    // The chunk offset counts from the metadata start. The check on metadata above keeps this
    // subtraction from going below zero.
    if (uint64_t(chunk) > fileSize - header.archiveOffset - metadata)
        return kArchiveReadShort;
    if (!accessor.Seek(static_cast<int64_t>(header.archiveOffset + metadata + chunk), kSeekBegin))
        return kArchiveReadShort;
    if (!ReadU32(accessor, dataOffset) || !ReadU32(accessor, nodeCount))
        return kArchiveReadShort;
    if (Remaining(accessor) / kNodeRecordMinSize < nodeCount)
        return kArchiveReadShort;
    directory.clear();
    directory.reserve(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        ArchiveNode node;
        result = ReadNode(accessor, node);
        if (result != kArchiveReadOk)
            return result;
        directory.push_back(node);
    }
    uint32_t blockCount = 0;
    if (!ReadU32(accessor, blockCount))
        return kArchiveReadShort;
    // The end marker count leaves the block sizes unknown: nothing can be read.
    if (blockCount == 0xffffffffu)
        return kArchiveReadUnsupported;
    blocksInfo.blocks.clear();
    if (blockCount != 0)
    {
        // Each table has one entry more than there are blocks, as sizes come from neighbouring
        // offsets. An entry takes 24 bytes in total: 8 in the first table of uncompressed offsets,
        // 16 in the second. The sum is made in 64 bits so that adding 1 cannot wrap.
        const uint64_t entries = uint64_t(blockCount) + 1;
        if (Remaining(accessor) / 24 < entries)
            return kArchiveReadShort;
        dynamic_array<uint64_t> offsets(kMemTempAlloc);
        offsets.resize(static_cast<size_t>(entries));
        for (uint64_t& offset : offsets)
            if (!ReadU64(accessor, offset))
                return kArchiveReadShort;
        blocksInfo.blocks.resize(blockCount);
        uint64_t previousCompressed = 0;
        for (uint64_t i = 0; i < entries; ++i)
        {
            uint64_t compressedOffset = 0;
            uint32_t type = 0, streamed = 0;
            if (!ReadU64(accessor, compressedOffset) || !ReadU32(accessor, type) || !ReadU32(accessor, streamed))
                return kArchiveReadShort;
            if (i > 0)
            {
                // Offsets must grow and each difference must fit the 32-bit block sizes.
                const uint64_t uncompressed = offsets[i] - offsets[i - 1];
                const uint64_t compressed = compressedOffset - previousCompressed;
                // The unsigned differences may already have wrapped, so the order of the offsets
                // is tested before either is stored. Uncompressed offsets 0, 100, 250 with
                // compressed offsets 0, 60, 200 give blocks of 100/60 and 150/140 bytes.
                if (offsets[i] < offsets[i - 1] || compressedOffset < previousCompressed ||
                    uncompressed > 0xffffffffu || compressed > 0xffffffffu)
                    return kArchiveReadUnsupported;
                blocksInfo.blocks[i - 1].uncompressedSize = static_cast<uint32_t>(uncompressed);
                blocksInfo.blocks[i - 1].compressedSize = static_cast<uint32_t>(compressed);
            }
            // The final entry just closes the last block; its type and streamed fields are read to
            // move past them and then dropped.
            if (i < blockCount)
                blocksInfo.blocks[i].flags =
                    static_cast<uint16_t>((type & kBlockCompressionMask) | ((streamed & 1) ? uint32_t(kBlockStreamed) : 0u));
            previousCompressed = compressedOffset;
        }
    }
    // This form stores its data offset outright, and GetDataOffset returns it unchanged.
    header.oldDataOffset = dataOffset;
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    header.flags = kArchiveDirectoryWithBlocksInfo;
    return kArchiveReadOk;
}

// Starts at the 16-byte hash, which is stored for the caller and not compared with anything here.
// The count is checked against 10 bytes per record before the table is resized.
int32_t ReadBlocksInfo(FileAccessor& accessor, const ArchiveStorageHeader&, StorageBlocksInfo& blocksInfo)
{
    uint32_t count = 0;
    if (!ReadBytes(accessor, blocksInfo.hash, sizeof(blocksInfo.hash)) || !ReadU32(accessor, count))
        return kArchiveReadShort;
    if (Remaining(accessor) / kBlockRecordSize < count)
        return kArchiveReadShort;
    blocksInfo.blocks.clear();
    blocksInfo.blocks.resize(count);
    for (StorageBlock& block : blocksInfo.blocks)
        if (!ReadU32(accessor, block.uncompressedSize) || !ReadU32(accessor, block.compressedSize) ||
            !ReadU16(accessor, block.flags))
            return kArchiveReadShort;
    return kArchiveReadOk;
}

// Picks the node layout from the header. The old form is refused because ReadOldArchiveMetadata
// already delivers its directory along with the blocks.
int32_t ReadDirectory(FileAccessor& accessor, const ArchiveStorageHeader& header, ArchiveDirectory& directory)
{
    if (header.IsLegacy())
        return ReadLegacyDirectory(accessor, directory);
    if (header.IsSignature(kArchiveOldSignature))
        return kArchiveReadUnsupported;
    uint32_t count = 0;
    if (!ReadU32(accessor, count))
        return kArchiveReadShort;
    if (Remaining(accessor) / kNodeRecordMinSize < count)
        return kArchiveReadShort;
    directory.clear();
    directory.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node;
        const int32_t result = ReadNode(accessor, node);
        if (result != kArchiveReadOk)
            return result;
        directory.push_back(node);
    }
    return kArchiveReadOk;
}

// Field order and widths mirror ReadArchiveSignature followed by ReadArchiveHeader. The signature
// is written as held, so a header read from the web form writes the plain text unless
// SetWebSignature is called first.
bool WriteArchiveHeader(FileAccessor& accessor, const ArchiveStorageHeader& header)
{
    return WriteString(accessor, header.signature) && WriteU32(accessor, header.formatVersion) &&
           WriteString(accessor, header.versionPattern) && WriteString(accessor, header.engineVersion) &&
           WriteU64(accessor, header.size) && WriteU32(accessor, header.compressedBlocksInfoSize) &&
           WriteU32(accessor, header.uncompressedBlocksInfoSize) && WriteU32(accessor, header.flags);
}

// Writes the layout ReadBlocksInfo expects, big-endian flags included. A failure midway leaves the
// bytes already written in place.
bool WriteBlocksInfo(FileAccessor& accessor, const StorageBlocksInfo& blocksInfo)
{
    if (!WriteBytes(accessor, blocksInfo.hash, sizeof(blocksInfo.hash)) ||
        !WriteU32(accessor, static_cast<uint32_t>(blocksInfo.blocks.size())))
        return false;
    for (const StorageBlock& block : blocksInfo.blocks)
    {
        const uint8_t flags[2] = {uint8_t(block.flags >> 8), uint8_t(block.flags)};
        if (!WriteU32(accessor, block.uncompressedSize) || !WriteU32(accessor, block.compressedSize) ||
            !WriteBytes(accessor, flags, 2))
            return false;
    }
    return true;
}

// Writes the current node layout, not the legacy one. Paths must stay within
// kArchiveMaxStringLength, or ReadNode will refuse them later.
bool WriteDirectory(FileAccessor& accessor, const ArchiveDirectory& directory)
{
    if (!WriteU32(accessor, static_cast<uint32_t>(directory.size())))
        return false;
    for (const ArchiveNode& node : directory)
        if (!WriteU64(accessor, node.offset) || !WriteU64(accessor, node.size) || !WriteU32(accessor, node.flags) ||
            !WriteString(accessor, node.path))
            return false;
    return true;
}

// Consumes at most 16 bytes even of an unrelated file, thanks to the length limit. The position is
// not restored, so a caller that goes on to parse must seek back.
bool IsArchiveSignature(FileAccessor& accessor)
{
    EngineString text;
    if (ReadString(accessor, text, kMaxSignatureLength) != kArchiveReadOk)
        return false;
    return text == kArchiveSignature || text == kArchiveWebSignatureText || text == kArchiveRawSignature ||
           text == kArchiveOldSignature;
}

bool IsSerializedFileName(const char* path)
{
    const char* name = strrchr(path, '/');
    // Cutting off the folders first keeps a dot in a folder name from counting: "a.b/level0" has
    // no extension and returns true.
    name = name != nullptr ? name + 1 : path;
    const char* dot = strrchr(name, '.');
    // A trailing dot, as in "level0.", counts as no extension. The comparison below is
    // case-sensitive, so "x.Assets" returns false.
    if (dot == nullptr || dot[1] == '\0')
        return true;
    return strcmp(dot + 1, "assets") == 0 || strcmp(dot + 1, "sharedAssets") == 0;
}
