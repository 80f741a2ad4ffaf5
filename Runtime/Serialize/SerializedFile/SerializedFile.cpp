/*
 * Opens a serialized file and reads its objects. Opening takes a reader, decodes the big-endian
 * header, loads the metadata block and parses it in the file's byte order into tables of types,
 * objects, scripts and external references; a refused parse empties those tables again. The tables
 * then answer lookups by local ID. ReadObject uses them to find an object's bytes and chooses
 * between a read by the stored type tree, a byte-swapped read and a plain one. Initialization must
 * have succeeded before the lookups can find anything.
 */
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/SerializedFile/ResourceImage.h"

namespace
{
const char kScriptExtractionFailure[] = "Script extraction failure";

// Both hooks are null until their setters are called, and the code that uses them tests for null
// first. Without them objects can still be read, but script types are not compared and mismatch
// messages name no script class.
ScriptClassNameFunction gScriptClassNameFunction = nullptr;
ScriptTypeFunction gScriptTypeFunction = nullptr;

template <class T>
void ReverseValue(T& value)
{
    ReverseBytes(value);
}

// A cursor over the metadata block. Every fixed-size read is checked against the end
// of the block; only strings may stop at the end.
template <bool kSwap>
class MetadataCursor
{
public:
    MetadataCursor(const uint8_t* begin, const uint8_t* cursor, const uint8_t* end)
        : m_Begin(begin), m_Cursor(cursor), m_End(end)
    {
    }

    template <class T>
    bool Read(T& value)
    {
        // A refused read leaves both the value and the cursor as they were, so the position
        // reported for the failure is where the missing value would have started.
        if (Remaining() < sizeof(T))
            return false;
        std::memcpy(&value, m_Cursor, sizeof(T));
        m_Cursor += sizeof(T);
        // Single bytes have no order to reverse, so the flags take the same path in both
        // instantiations.
        if constexpr (kSwap && sizeof(T) > 1)
            ReverseValue(value);
        return true;
    }

    // 16-byte identifiers: four 32-bit words, each in the file's byte order.
    bool ReadWords(uint32_t (&words)[4])
    {
        // Failing part way leaves the cursor behind the words already read. Callers give up on the
        // whole metadata then, so nothing is rewound.
        for (uint32_t& word : words)
        {
            if (!Read(word))
                return false;
        }
        return true;
    }
    bool ReadHash(Hash128& hash)
    {
        uint32_t words[4];
        if (!ReadWords(words))
            return false;
        // The words keep their order and only the bytes inside each are reversed: in a swapped
        // file 00 01 02 03 becomes 03 02 01 00, and the next word follows it unchanged in place.
        std::memcpy(hash.Bytes(), words, sizeof(words));
        return true;
    }

    // Up to the NUL or the end of the block; passes the NUL. Never fails.
    template <class S>
    void ReadString(S* out)
    {
        const uint8_t* start = m_Cursor;
        // With nothing left in the block the search covers 0 bytes and finds no NUL, so the result
        // is an empty string and the cursor stays at the end.
        const void* nul = std::memchr(m_Cursor, 0, Remaining());
        const uint8_t* stop = nul != nullptr ? static_cast<const uint8_t*>(nul) : m_End;
        // A null out skips the string while still moving the cursor past it.
        if (out != nullptr)
            out->assign(reinterpret_cast<const char*>(start), static_cast<size_t>(stop - start));
        m_Cursor = nul != nullptr ? stop + 1 : m_End;
    }

    // Padding up to a multiple of 4, counted from the start of the block.
    bool Align4()
    {
        // At offset 6 this gives 2 bytes of padding, at offset 8 none. The offset is only right
        // for a reader that begins at the start of the metadata; the one in
        // SerializedType::ReadMetadata begins in the middle of it and must not be used for
        // alignment.
        const size_t offset = static_cast<size_t>(m_Cursor - m_Begin);
        const size_t padding = (4 - (offset & 3)) & 3;
        if (Remaining() < padding)
            return false;
        m_Cursor += padding;
        return true;
    }

    // Whether count entries of at least minimumSize bytes each can still follow.
    bool CanHold(int32_t count, size_t minimumSize) const
    {
        // The sign is tested before the cast, since a negative count would turn into a huge one.
        // The product is formed in 64 bits, so the largest count times 25 bytes cannot wrap around
        // and pass.
        return count >= 0 && static_cast<uint64_t>(count) * minimumSize <= Remaining();
    }

    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }
    // Returned by reference so that a type record or type tree parser can move this reader past
    // the bytes it consumed.
    const uint8_t*& Cursor() { return m_Cursor; }
    const uint8_t* End() const { return m_End; }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

uint32_t ReadBigEndian32(const uint8_t* bytes)
{
    // Puts the number together from single bytes, so the result does not depend on the host's byte
    // order: 00 00 00 0F gives 15.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Frees a metadata buffer on every way out.
class MetadataBuffer
{
public:
    // A block can be empty: below version 9 a metadata size of 1 covers just the byte-order byte
    // and leaves 0 bytes to load. One byte is allocated then.
    explicit MetadataBuffer(size_t size)
        : m_Data(static_cast<uint8_t*>(TALVO_MALLOC(kMemSerialization, size > 0 ? size : 1)))
    {
    }
    ~MetadataBuffer() { TALVO_FREE(kMemSerialization, m_Data); }
    MetadataBuffer(const MetadataBuffer&) = delete;
    MetadataBuffer& operator=(const MetadataBuffer&) = delete;
    uint8_t* Data() { return m_Data; }

private:
    uint8_t* m_Data;
};
} // namespace

void SetSerializedFileScriptClassNameFunction(ScriptClassNameFunction function)
{
    gScriptClassNameFunction = function;
}

ScriptClassNameFunction GetSerializedFileScriptClassNameFunction()
{
    return gScriptClassNameFunction;
}

void SetSerializedFileScriptTypeFunction(ScriptTypeFunction function)
{
    gScriptTypeFunction = function;
}

ScriptTypeFunction GetSerializedFileScriptTypeFunction()
{
    return gScriptTypeFunction;
}

// SerializedType ---------------------------------------------------------------------------

SerializedType::~SerializedType()
{
    // The type record owns its stored tree, which has to come from kMemTypeTree because it is
    // released under that label.
    if (m_OldType != nullptr)
        TALVO_DELETE(m_OldType, kMemTypeTree);
}

template <bool kSwap>
bool SerializedType::ReadMetadata(uint32_t formatVersion, bool typeTreeFlag, int32_t key, const uint8_t*& cursor,
                                  const uint8_t* end)
{
    m_ClassID = key;
    // Works on a copy of the cursor. The caller's cursor only moves once the hashes have been read
    // in full.
    MetadataCursor<kSwap> reader(cursor, cursor, end);
    if (formatVersion >= 13)
    {
        // Only a negative key carries a script hash in front of the type hash. From version 13 on,
        // key -1 is followed by 32 bytes of hashes and key 1 by 16; older versions store neither.
        if (key < 0 && !reader.ReadHash(m_ScriptID))
            return false;
        if (!reader.ReadHash(m_TypeHash))
            return false;
    }
    // The tree parsers below continue from the caller's cursor, so it has to be brought up to date
    // first.
    cursor = reader.Cursor();
    if (!typeTreeFlag)
        return true;

    // GetType hands back the existing record when a key occurs twice or the file is opened again,
    // so a tree may already be here and would otherwise leak.
    if (m_OldType != nullptr)
        TALVO_DELETE(m_OldType, kMemTypeTree);
    m_OldType = TALVO_NEW(TypeTree, kMemTypeTree)(kMemTypeTree);
    bool ok;
    // Versions 10, 12 and everything from 13 on store the tree as a blob; the others, 11 among
    // them, store it node by node.
    if (formatVersion >= 13 || formatVersion == 10 || formatVersion == 12)
        ok = m_OldType->ReadBlob(cursor, end, kSwap);
    else
        ok = m_OldType->ReadNodeRecursive(m_OldType->Root(), cursor, end, static_cast<int32_t>(formatVersion), kSwap);
    if (!ok)
    {
        // No partly read tree is kept, so a non-null m_OldType means a tree that was parsed to its
        // end.
        TALVO_DELETE(m_OldType, kMemTypeTree);
        m_OldType = nullptr;
    }
    return ok;
}

// The template is defined in this source file, so both byte orders are instantiated here for use
// from other translation units.
template bool SerializedType::ReadMetadata<false>(uint32_t, bool, int32_t, const uint8_t*&, const uint8_t*);
template bool SerializedType::ReadMetadata<true>(uint32_t, bool, int32_t, const uint8_t*&, const uint8_t*);

// SerializedFile ---------------------------------------------------------------------------

SerializedFile* CreateSerializedFile()
{
    return TALVO_NEW(SerializedFile, kMemSerialization)();
}

SerializedFile::SerializedFile() : m_Objects(kMemSerialization), m_ScriptTypes(kMemDynamicArray) {}

SerializedFile::~SerializedFile()
{
    // The file owns its reader and deletes it under kMemFile. A reader passed to
    // InitializeReadFromCache must therefore have been allocated with that label.
    if (m_Reader != nullptr)
        TALVO_DELETE(m_Reader, kMemFile);
    ReleaseResourceImages();
}

void SerializedFile::ReleaseResourceImages()
{
    // The slots hold untyped pointers to ResourceImage objects that this file owns. Clearing each
    // slot makes a second call harmless, and empty slots are accepted.
    for (void*& image : m_ResourceImages.images)
    {
        DestroyResourceImage(static_cast<ResourceImage*>(image));
        image = nullptr;
    }
}

void SerializedFile::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes by other owners visible before the destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TALVO_DELETE(this, kMemSerialization);
}

void SerializedFile::ClearTables()
{
    // After this a failed file looks like one without objects: FindObject returns null, and the
    // calls that build on it report that nothing was found.
    m_Objects.clear_dealloc();
    m_Types.clear();
    m_ScriptTypes.clear_dealloc();
    m_Externals.clear();
    m_HasTypeTrees = false;
}

int32_t SerializedFile::Fail(const char* reason)
{
    // Refusals are quiet apart from the few messages of their own (build target, engine
    // version, damaged type tree, script extraction); the reason stays for the caller.
    m_ErrorText = FormatString("Invalid serialized file '%s': %s.", m_Path.c_str(), reason);
    // The reason may point into m_FailReason, so that string must stay untouched until both texts
    // are built. An empty m_FailPlace means that parsing had not reached the metadata yet.
    m_FailureDetail = FormatString("%s, at %s", reason, m_FailPlace.empty() ? "the header" : m_FailPlace.c_str());
    ClearTables();
    return kSerializedFileReadFailed;
}

bool SerializedFile::ReadBytes(void* destination, uint64_t position, uint64_t size)
{
    // The position is tested first so that the subtraction cannot wrap below zero. In a file of
    // 100 bytes, 20 bytes at position 90 are refused because only 10 remain.
    if (m_Reader == nullptr || position > m_Reader->GetFileSize() || size > m_Reader->GetFileSize() - position)
        return false;
    if (size > 0)
        m_Reader->ReadDirect(destination, position, size);
    return true;
}

int32_t SerializedFile::InitializeRead(const char* path, const ResourceImageGroup& resourceImages, uint64_t blockSize,
                                       int32_t options, uint32_t startOffset, uint32_t endOffset)
{
    // The reader is allocated under kMemFile because that is the label it is deleted with.
    // Ownership passes to this object in the call below.
    CacheReaderBase* cache = TALVO_NEW(FileCacherRead, kMemFile)(path, blockSize);
    return InitializeReadFromCache(cache, resourceImages, options, startOffset, endOffset);
}

int32_t SerializedFile::InitializeReadFromCache(CacheReaderBase* cache, const ResourceImageGroup& resourceImages,
                                                int32_t options, uint32_t startOffset, uint32_t endOffset)
{
    if (m_Reader != nullptr)
        TALVO_DELETE(m_Reader, kMemFile);
    // Takes ownership of the reader, which must not be null since its path and size are asked for
    // at once. An earlier reader has just been deleted, so pointers to it are no longer valid.
    m_Reader = cache;
    m_Path = cache->GetPathName();
    m_StartOffset = startOffset;
    // An end beyond the underlying data would let the checks pass for bytes that are
    // not there.
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(cache->GetFileSize(), 0xFFFFFFFFu));
    // With 1000 bytes of data an end offset of 5000 becomes 1000, while 600 stays 600. Offsets are
    // 32-bit here, so data past 4 GiB - 1 cannot be reached.
    m_EndOffset = endOffset == kUseFileLength ? length : std::min(endOffset, length);
    ReleaseResourceImages();
    // Takes over the images in the group. The previous ones are released just before, as their
    // slots are overwritten here.
    m_ResourceImages = resourceImages;
    m_Options = options | kTransferSerializedFileOptions;
    // The texts of an earlier attempt are cleared because Fail and ReadMetadata treat an empty
    // m_FailPlace as not set yet.
    m_ErrorText.clear();
    m_FailPlace.clear();
    m_FailureDetail.clear();
    return ReadHeaderAndMetadata();
}

int32_t SerializedFile::ReadHeaderAndMetadata()
{
    // The offsets are widened to 64 bits so that sums such as start plus file size cannot wrap in
    // the checks below.
    const uint64_t start = m_StartOffset;
    const uint64_t end = m_EndOffset;
    if (end < SerializedFileHeader::kSize || end < start + SerializedFileHeader::kSize)
        return Fail(FormatString("the file is too small (%llu bytes) to hold a header",
                                 static_cast<unsigned long long>(end > start ? end - start : 0))
                        .c_str());

    uint8_t raw[SerializedFileHeader::kSize];
    if (!ReadBytes(raw, start, sizeof(raw)))
        return Fail("the header lies outside the file");
    SerializedFileHeader header;
    // The header is big-endian whatever the byte order of the metadata is. It has to be decodable
    // before that order is known.
    header.metadataSize = ReadBigEndian32(raw);
    header.fileSize = ReadBigEndian32(raw + 4);
    header.version = ReadBigEndian32(raw + 8);
    header.dataOffset = ReadBigEndian32(raw + 12);
    header.endianess = raw[16];
    m_FormatVersion = header.version;

    if (header.metadataSize == 0xFFFFFFFFu || header.version == 1 || header.version == 0)
        return Fail(FormatString("format version %u, metadata size %u", header.version, header.metadataSize).c_str());
    // A newer file returns its own code and skips Fail, so the caller can tell it from a damaged
    // one. Nothing beyond the header has been read at this point.
    if (header.version > kCurrentSerializedFileVersion)
    {
        m_ErrorText = FormatString("Serialized file '%s' has format version %u; this engine reads up to %u.",
                                   m_Path.c_str(), header.version, kCurrentSerializedFileVersion);
        m_FailureDetail = FormatString("format version %u, newer than the %u this engine reads, at the header", header.version,
                                       kCurrentSerializedFileVersion);
        return kSerializedFileReadNewerVersion;
    }

    uint64_t metadataPosition;
    uint64_t metadataSize;
    uint32_t dataOffset;
    uint32_t objectBound;
    uint8_t endianess;
    if (header.version < 9)
    {
        // Below version 9 the file ends with its metadata. With a file size of 1000 and a metadata
        // size of 200, the byte order is at 800, the metadata fills 801 to 999, and objects must
        // end by 800. A metadata size of 0 would leave no room for the byte-order byte.
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return Fail(
                FormatString("metadata size %u does not fit the file size %u", header.metadataSize, header.fileSize)
                    .c_str());
        if (start + header.fileSize > end)
            return Fail(FormatString("file size %u runs past the end of the data (%llu bytes)", header.fileSize,
                                     static_cast<unsigned long long>(end - start))
                            .c_str());
        // The metadata sits at the end; its first byte is the byte order.
        const uint64_t metadataStart = start + header.fileSize - header.metadataSize;
        if (!ReadBytes(&endianess, metadataStart, 1))
            return Fail("the metadata lies outside the file");
        metadataPosition = metadataStart + 1;
        metadataSize = header.metadataSize - 1u;
        // In this layout object positions count from the start of the file, so nothing is added to
        // them.
        dataOffset = 0;
        objectBound = header.fileSize - header.metadataSize;
    }
    else
    {
        // From version 9 on the metadata follows the header directly and the objects are found
        // relative to the data offset. The offset may equal the file size, which leaves room only
        // for objects of size 0.
        if (header.dataOffset > header.fileSize)
            return Fail(
                FormatString("data offset %u lies past the file size %u", header.dataOffset, header.fileSize).c_str());
        if (start + header.fileSize > end)
            return Fail(FormatString("file size %u runs past the end of the data (%llu bytes)", header.fileSize,
                                     static_cast<unsigned long long>(end - start))
                            .c_str());
        if (header.fileSize == 0 || header.fileSize == 0xFFFFFFFFu)
            return Fail(FormatString("file size %u", header.fileSize).c_str());
        // The metadata must lie inside the file it describes.
        if (uint64_t(SerializedFileHeader::kSize) + header.metadataSize > header.fileSize)
            return Fail(
                FormatString("metadata size %u runs past the file size %u", header.metadataSize, header.fileSize)
                    .c_str());
        endianess = header.endianess;
        metadataPosition = start + SerializedFileHeader::kSize;
        metadataSize = header.metadataSize;
        dataOffset = header.dataOffset;
        // Measured from the start of this file, like the object positions it is compared with;
        // m_StartOffset is added only when bytes are actually read.
        objectBound = header.fileSize;
    }
    if (endianess > kSerializedFileBigEndian)
        return Fail(FormatString("unknown byte order %u", endianess).c_str());
    // Values are reversed for big-endian files only, so the unswapped path takes the file's
    // little-endian values as the host's own.
    m_Swap = endianess == kSerializedFileBigEndian;

    MetadataBuffer buffer(static_cast<size_t>(metadataSize));
    if (!ReadBytes(buffer.Data(), metadataPosition, metadataSize))
        return Fail("the metadata lies outside the file");

    // A reason left over from an earlier attempt would otherwise be reported when this one fails
    // without a reason.
    m_FailReason.clear();
    // Has to be set before parsing, because ReadMetadata adds it to its cursor to name the file
    // position of a failure.
    m_MetadataPosition = metadataPosition;
    const bool ok = m_Swap ? ReadMetadata<true>(header.version, dataOffset, buffer.Data(), metadataSize, objectBound)
                           : ReadMetadata<false>(header.version, dataOffset, buffer.Data(), metadataSize, objectBound);
    if (!ok)
        return Fail(m_FailReason.empty() ? "malformed metadata" : m_FailReason.c_str());
    // Versions up to 10 have no script table, so it is built from the objects. This must come
    // before SubstituteClassIDs, which needs the script indices and changes the class ID that
    // ExtractScriptTypes looks for.
    if (header.version <= 10 && !ExtractScriptTypes())
    {
        m_FailPlace = "the script types of the objects";
        return Fail(m_FailReason.c_str());
    }
    SubstituteClassIDs();
    return kSerializedFileReadOK;
}

template <bool kSwap>
bool SerializedFile::ReadMetadata(uint32_t formatVersion, uint32_t dataOffset, const uint8_t* metadata, size_t size,
                                  uint32_t objectBound)
{
    m_FormatVersion = formatVersion;
    MetadataCursor<kSwap> reader(metadata, metadata, metadata + size);
    // The byte of the file the reader is at.
    auto fileByte = [&](const uint8_t* at) { return static_cast<unsigned long long>(m_MetadataPosition + (at - metadata)); };
    auto fail = [&](EngineString reason)
    {
        // The current position becomes the place only if failAtObject has not already named an
        // object, whose description says more than the cursor does.
        m_FailReason = reason;
        if (m_FailPlace.empty())
            m_FailPlace = FormatString("byte %llu of the metadata", fileByte(reader.Cursor()));
        return false;
    };
    // Inside the object table: the object whose entry starts at `entry`.
    auto failAtObject = [&](EngineString reason, const SerializedObjectInfo& info, uint16_t classID, const uint8_t* entry)
    {
        m_FailPlace = FormatString("object %lld of class %d, whose entry is at byte %llu",
                                   static_cast<long long>(info.localIdentifierInFile), int(classID), fileByte(entry));
        return fail(reason);
    };

    if (formatVersion >= 7)
        reader.ReadString(&m_VersionString);
    if (formatVersion >= 8)
    {
        if (!reader.Read(m_TargetPlatform))
            return fail("the metadata ends before the target platform");
        // This refusal logs a message of its own besides setting the reason, since the file may be
        // intact and merely built for another platform.
        if (m_TargetPlatform != kSerializedFileTargetPlatform)
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target "
                                     "that is not compatible with this platform.\nPlease make sure to build "
                                     "AssetBundles using the build target platform that it is used by.\nFile's "
                                     "Build target is: %d\n",
                                     m_TargetPlatform));
            return fail(FormatString("build target %d", m_TargetPlatform));
        }
    }

    // Types.
    bool typeTreeFlag = false;
    int32_t typeCount = 0;
    if (formatVersion >= 13)
    {
        uint8_t flag = 0;
        if (!reader.Read(flag) || !reader.Read(typeCount))
            return fail("the metadata ends inside the type section");
        // From version 13 on the flag is separate from the count, so a file can list types with
        // their hashes and still carry no trees. Before that, having entries at all implies trees.
        typeTreeFlag = flag != 0;
    }
    else
    {
        if (!reader.Read(typeCount))
            return fail("the metadata ends inside the type section");
        typeTreeFlag = typeCount > 0;
    }
    // Every entry takes at least its 4-byte key.
    if (!reader.CanHold(typeCount, 4))
        return fail(FormatString("type count %d does not fit the metadata", typeCount));
    m_HasTypeTrees = typeTreeFlag;
    for (int32_t i = 0; i < typeCount; ++i)
    {
        int32_t key = 0;
        if (!reader.Read(key))
            return fail("the metadata ends inside the type section");
        // A key that occurs twice yields the same record again, and the later entry overwrites the
        // earlier one.
        SerializedType& type = GetType(key);
        if (!type.ReadMetadata<kSwap>(formatVersion, typeTreeFlag, key, reader.Cursor(), reader.End()))
            return fail(FormatString("the stored type of type key %d is malformed", key));
    }

    // Versions 7 to 13 keep four bytes here that are not used. They must be consumed, or the
    // object count would be read from the wrong place.
    if (formatVersion >= 7 && formatVersion <= 13)
    {
        int32_t unused = 0;
        if (!reader.Read(unused))
            return fail("the metadata ends before the object table");
    }

    // Objects.
    int32_t objectCount = 0;
    if (!reader.Read(objectCount))
        return fail("the metadata ends before the object table");
    // The sum of the fields without padding: version 14 has an 8-byte ID, three 4-byte values and
    // two 2-byte values, 24 in all. Version 15 adds the stripped byte, and older versions have a
    // 4-byte ID, which gives 20.
    const size_t minimumEntry = formatVersion >= 15 ? 25 : (formatVersion >= 14 ? 24 : 20);
    if (!reader.CanHold(objectCount, minimumEntry))
        return fail(FormatString("object count %d does not fit the metadata", objectCount));
    m_Objects.clear();
    // The count has passed CanHold, so the memory reserved stays in proportion to the metadata
    // really present, even when the count is damaged.
    m_Objects.reserve(static_cast<size_t>(objectCount));
    // Where each entry starts, for a later check that names its object.
    dynamic_array<uint32_t> entryBytes(kMemTempAlloc);
    entryBytes.reserve(static_cast<size_t>(objectCount));
    for (int32_t i = 0; i < objectCount; ++i)
    {
        SerializedObjectInfo info;
        const uint8_t* entry = reader.Cursor();
        bool ok;
        if (formatVersion >= 14)
        {
            // IDs have 8 bytes from version 14 on and start at a multiple of 4. The padding
            // matters from version 15 on, where each entry ends with a single byte.
            ok = reader.Align4() && reader.Read(info.localIdentifierInFile);
        }
        else
        {
            int32_t pathID = 0;
            ok = reader.Read(pathID);
            info.localIdentifierInFile = pathID;
        }
        uint32_t byteStart = 0;
        uint16_t classID = 0;
        // Once one read fails, the chain skips the others, and the single test below covers the
        // whole entry.
        ok = ok && reader.Read(byteStart) && reader.Read(info.byteSize) && reader.Read(info.typeKey) &&
             reader.Read(classID);
        if (formatVersion >= 11)
        {
            ok = ok && reader.Read(info.scriptTypeIndex);
        }
        else
        {
            int16_t unused = 0;
            ok = ok && reader.Read(unused);
            // Marks the object as having no script until ExtractScriptTypes fills in an index.
            info.scriptTypeIndex = -1;
        }
        if (formatVersion >= 15)
            ok = ok && reader.Read(info.stripped);
        if (!ok)
            return fail("the metadata ends inside the object table");
        info.classID = classID;

        // With a data offset of 4096, a stored start of 100 and a size of 50, the object lies at
        // [4196, 4246). The sums are formed in 64 bits, so values near the 32-bit limit are caught
        // by the test below and do not wrap.
        const uint64_t absoluteStart = uint64_t(byteStart) + dataOffset;
        const uint64_t objectEnd = absoluteStart + info.byteSize;
        if (absoluteStart > 0xFFFFFFFFu || objectEnd > 0xFFFFFFFFu || objectEnd > objectBound)
            return failAtObject(FormatString("object %lld lies at [%llu, %llu), outside its bound %u",
                                             static_cast<long long>(info.localIdentifierInFile),
                                             static_cast<unsigned long long>(absoluteStart),
                                             static_cast<unsigned long long>(objectEnd), objectBound),
                                info, classID, entry);
        info.byteStart = static_cast<uint32_t>(absoluteStart);
        // Lookups search the table by halves, so it must be sorted.
        if (!m_Objects.empty() && m_Objects.back().localIdentifierInFile >= info.localIdentifierInFile)
            return failAtObject(FormatString("object %lld is out of order in the object table",
                                             static_cast<long long>(info.localIdentifierInFile)),
                                info, classID, entry);
        m_Objects.push_back(info);
        // Kept in step with m_Objects, so the same index finds an object and its entry in the
        // metadata.
        entryBytes.push_back(static_cast<uint32_t>(entry - metadata));
    }

    // Script types.
    if (formatVersion >= 11)
    {
        int32_t scriptCount = 0;
        if (!reader.Read(scriptCount))
            return fail("the metadata ends before the script types");
        // An entry is a 4-byte file index plus an 8-byte ID from version 14 on, or a 4-byte ID
        // before that; padding is left out of the minimum.
        if (!reader.CanHold(scriptCount, formatVersion >= 14 ? 12 : 8))
            return fail(FormatString("script type count %d does not fit the metadata", scriptCount));
        m_ScriptTypes.clear();
        m_ScriptTypes.reserve(static_cast<size_t>(scriptCount));
        for (int32_t i = 0; i < scriptCount; ++i)
        {
            LocalSerializedObjectIdentifier script;
            bool ok = reader.Read(script.localSerializedFileIndex);
            if (formatVersion >= 14)
            {
                // The padding sits between the index and the ID. An index at offset 41 ends at 45,
                // so 3 bytes are skipped and the ID starts at 48.
                ok = ok && reader.Align4() && reader.Read(script.localIdentifierInFile);
            }
            else
            {
                int32_t id = 0;
                ok = ok && reader.Read(id);
                script.localIdentifierInFile = id;
            }
            if (!ok)
                return fail("the metadata ends inside the script types");
            m_ScriptTypes.push_back(script);
        }
        // The objects come before the script table in the file, so their indices can only be
        // checked now. With two scripts -1, 0 and 1 are valid, where -1 stands for no script.
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            const SerializedObjectInfo& info = m_Objects[i];
            if (info.scriptTypeIndex < -1 || info.scriptTypeIndex >= scriptCount)
                return failAtObject(FormatString("object %lld names script type %d of %d",
                                                 static_cast<long long>(info.localIdentifierInFile), info.scriptTypeIndex,
                                                 scriptCount),
                                    info, static_cast<uint16_t>(info.classID), metadata + entryBytes[i]);
        }
    }

    // External references.
    int32_t externalCount = 0;
    if (!reader.Read(externalCount))
        return fail("the metadata ends before the external references");
    // The fixed part is 16 bytes of guid and 4 of type from version 5 on. Each string counts as
    // one byte for its NUL: one string before version 6, two from then on, hence 1, 21 and 22.
    const size_t minimumExternal = formatVersion >= 6 ? 22 : (formatVersion >= 5 ? 21 : 1);
    if (!reader.CanHold(externalCount, minimumExternal))
        return fail(FormatString("external reference count %d does not fit the metadata", externalCount));
    m_Externals.clear();
    for (int32_t i = 0; i < externalCount; ++i)
    {
        FileIdentifier identifier;
        // The typed null picks the string type for the template and makes ReadString skip the
        // text. The cursor still has to pass it to reach the guid.
        if (formatVersion >= 6)
            reader.ReadString(static_cast<std::string*>(nullptr));
        if (formatVersion >= 5)
        {
            if (!reader.ReadWords(identifier.guid) || !reader.Read(identifier.type))
                return fail("the metadata ends inside the external references");
        }
        reader.ReadString(&identifier.pathName);
        m_Externals.push_back(std::move(identifier));
    }
    if (formatVersion >= 5)
        reader.ReadString(static_cast<std::string*>(nullptr));

    // Files without type trees can only be read by the engine version that wrote them.
    if (!m_Objects.empty() && !m_HasTypeTrees && (m_Options & kBuiltinResourcesFileOption) == 0)
    {
        const char* text = m_VersionString.c_str();
        const char* lineFeed = std::strchr(text, '\n');
        // When the version text has a line feed, only the part after it counts and must be exactly
        // "2"; otherwise the whole text must equal this engine's version string.
        const bool matches =
            lineFeed != nullptr ? std::strcmp(lineFeed + 1, "2") == 0 : std::strcmp(text, kEngineVersionString) == 0;
        if (!matches)
        {
            const EngineString cachePath = m_Reader != nullptr ? m_Reader->GetPathName() : m_Path;
            ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: %s. Actual "
                                     "version: %s.",
                                     cachePath.c_str(), kEngineVersionString, text));
            return fail(FormatString("engine version \"%s\"", text));
        }
    }
    return true;
}

template bool SerializedFile::ReadMetadata<false>(uint32_t, uint32_t, const uint8_t*, size_t, uint32_t);
template bool SerializedFile::ReadMetadata<true>(uint32_t, uint32_t, const uint8_t*, size_t, uint32_t);

SerializedType& SerializedFile::GetType(int32_t key)
{
    // try_emplace leaves an existing record alone and returns it, so a lookup never discards a
    // stored tree.
    return m_Types.try_emplace(key).first->second;
}

const SerializedType* SerializedFile::FindType(int32_t key) const
{
    // Unlike GetType this never adds a record, so asking for an unknown key leaves the table
    // unchanged and gives null.
    auto it = m_Types.find(key);
    return it != m_Types.end() ? &it->second : nullptr;
}

bool SerializedFile::ExtractScriptTypes()
{
    // Finds each script component's m_Script reference by walking the top-level fields of its
    // stored type and adding up their sizes. It then reads the reference from the object's bytes
    // and gives equal references the same index in m_ScriptTypes.
    for (SerializedObjectInfo& info : m_Objects)
    {
        if (info.classID != kSerializedMonoBehaviourClassID)
            continue;
        auto failExtraction = [this, &info](const char* why)
        {
            ErrorString(kScriptExtractionFailure);
            m_FailReason = FormatString("%s (object %lld: %s)", kScriptExtractionFailure,
                                        static_cast<long long>(info.localIdentifierInFile), why);
            return false;
        };
        const SerializedType* type = FindType(info.typeKey);
        if (type == nullptr || type->m_OldType == nullptr)
            return failExtraction("no stored type");

        int64_t offset = 0;
        bool found = false;
        for (TypeTreeIterator child = type->m_OldType->Root().Children(); !child.IsNull(); child = child.Next())
        {
            const TypeTreeNode& node = child.GetNode();
            // A negative size means the length depends on the object's data, so the position of
            // the fields after it cannot be worked out from the type alone.
            if (node.m_ByteSize < 0)
                return failExtraction("a field of variable size comes before m_Script");
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                found = true;
                break;
            }
            offset += node.m_ByteSize;
            // Fields marked this way are padded to a multiple of 4 after their bytes: an offset of
            // 5 becomes 8, and 8 stays 8. Leaving this out would shift the m_Script position for
            // everything behind a short field.
            if ((node.m_MetaFlag & kMetaAlignAfter) != 0)
                offset = (offset + 3) & ~int64_t(3);
        }
        if (!found)
            return failExtraction("no m_Script field");
        // The stored layout may claim more than the object holds.
        if (offset + 8 > static_cast<int64_t>(info.byteSize))
            return failExtraction("m_Script lies outside the object's bytes");

        int32_t words[2];
        // byteStart already contains the data offset, so only the start of this file within the
        // underlying data is added.
        if (!ReadBytes(words, uint64_t(m_StartOffset) + info.byteStart + static_cast<uint64_t>(offset), sizeof(words)))
            return failExtraction("m_Script lies outside the file");
        // These bytes come straight from the reader and not through a MetadataCursor, so the byte
        // order has to be corrected here.
        if (m_Swap)
        {
            ReverseBytes(words[0]);
            ReverseBytes(words[1]);
        }
        LocalSerializedObjectIdentifier script;
        script.localSerializedFileIndex = words[0];
        script.localIdentifierInFile = words[1];
        // Searches for an equal reference first, so components that share a script share one entry
        // and the table grows only with distinct scripts.
        size_t index = 0;
        while (index < m_ScriptTypes.size() && !(m_ScriptTypes[index] == script))
            ++index;
        if (index == m_ScriptTypes.size())
        {
            // Indices are stored in 16 signed bits. The limit keeps the largest one at 32766, so
            // the cast below never turns an index negative.
            if (index >= 0x7FFF)
                return failExtraction("too many scripts");
            m_ScriptTypes.push_back(script);
        }
        info.scriptTypeIndex = static_cast<int16_t>(index);
    }
    return true;
}

bool SerializedFile::IsBuiltinScript(const LocalSerializedObjectIdentifier& script) const
{
    // The file index counts from 1, so index 1 means m_Externals[0] after the subtraction. Zero
    // and negative values name no external file and are turned away before they could wrap.
    if (script.localSerializedFileIndex <= 0 || script.localIdentifierInFile != kBuiltinScriptPathID)
        return false;
    const size_t index = static_cast<size_t>(script.localSerializedFileIndex - 1);
    if (index >= m_Externals.size())
        return false;
    const FileIdentifier& file = m_Externals[index];
    // Either the path or the guid is enough to recognize the file. The first guid word takes no
    // part in the comparison.
    if (file.pathName == kBuiltinResourcesPath)
        return true;
    return file.guid[1] == 0 && file.guid[2] == 0 && file.guid[3] == 14 && file.type == 0;
}

void SerializedFile::SubstituteClassIDs()
{
    for (SerializedObjectInfo& info : m_Objects)
    {
        // Only classID changes. typeKey keeps its stored value, so the object's type record can
        // still be found by the key the file used.
        switch (info.classID)
        {
        case kSerializedMonoBehaviourClassID:
            if (info.scriptTypeIndex >= 0 && static_cast<size_t>(info.scriptTypeIndex) < m_ScriptTypes.size() &&
                IsBuiltinScript(m_ScriptTypes[static_cast<size_t>(info.scriptTypeIndex)]))
            {
                info.classID = kSerializedBuiltinScriptClassID;
                // The object no longer counts as a script component, so GetProduceData must report
                // no script for it.
                info.scriptTypeIndex = -1;
            }
            break;
        case 241:
            info.classID = 240;
            break;
        case 243:
            info.classID = 273;
            break;
        case 245:
            info.classID = 272;
            break;
        case 1012:
            info.classID = 1011;
            break;
        default:
            break;
        }
    }
}

// Queries ----------------------------------------------------------------------------------

const SerializedObjectInfo* SerializedFile::FindObject(int64_t localID) const
{
    const SerializedObjectInfo* begin = m_Objects.begin();
    const SerializedObjectInfo* end = m_Objects.end();
    // The binary search relies on the strictly ascending IDs that ReadMetadata enforces. It yields
    // the first entry not below localID, which may be a different object or the end, so the match
    // is tested afterwards.
    const SerializedObjectInfo* it =
        std::lower_bound(begin, end, localID,
                         [](const SerializedObjectInfo& info, int64_t id) { return info.localIdentifierInFile < id; });
    return it != end && it->localIdentifierInFile == localID ? it : nullptr;
}

int32_t SerializedFile::GetClassIDOfObject(int64_t localID) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    // The class ID is the one after substitution, which can differ from the number stored in the
    // file.
    return info != nullptr ? info->classID : -1;
}

bool SerializedFile::GetProduceData(int64_t localID, int32_t& classID, LocalSerializedObjectIdentifier& script,
                                    MemoryLabel& label) const
{
    const SerializedObjectInfo* info = FindObject(localID);
    if (info == nullptr)
        return false;
    classID = info->classID;
    label = m_ObjectMemoryLabel;
    if (info->scriptTypeIndex >= 0 && static_cast<size_t>(info->scriptTypeIndex) < m_ScriptTypes.size())
    {
        script = m_ScriptTypes[static_cast<size_t>(info->scriptTypeIndex)];
    }
    else
    {
        // Index -1 with ID 0 is the answer for an object without a script. Both are written so
        // that the caller's old values do not survive.
        script.localSerializedFileIndex = -1;
        script.localIdentifierInFile = 0;
    }
    return true;
}

void SerializedFile::ListObjectsWithFactory(dynamic_array<int64_t>& localIDs) const
{
    // Appends to the list without clearing it. The order is that of the object table, so the IDs
    // added are ascending.
    localIDs.reserve(localIDs.size() + m_Objects.size());
    for (const SerializedObjectInfo& info : m_Objects)
    {
        const ClassInfo* classInfo = FindClassInfo(info.classID);
        if (classInfo != nullptr && classInfo->factory != nullptr)
            localIDs.push_back(info.localIdentifierInFile);
    }
}

int32_t SerializedFile::AddExternalReference(const char* path)
{
    FileIdentifier identifier;
    identifier.pathName = path != nullptr ? path : "";
    m_Externals.push_back(std::move(identifier));
    // The size after the insertion is the 1-based index of the new entry, the same numbering
    // script references use: the first reference added returns 1. Equal paths are not merged.
    return static_cast<int32_t>(m_Externals.size());
}

// Reading objects --------------------------------------------------------------------------

void SerializedFile::ReadObject(int64_t localID, bool onLoadingThread, bool persistent, Object& object)
{
    const SerializedObjectInfo* info = FindObject(localID);
    // An unknown ID or a missing reader leaves the object untouched, without any message.
    if (info == nullptr || m_Reader == nullptr)
        return;

    auto typeIt = m_Types.find(info->typeKey);
    SerializedType* type = typeIt != m_Types.end() ? &typeIt->second : nullptr;
    // A script type record describes one script class: its layout is only known once
    // the component's script is set.
    const bool scriptType = info->typeKey < 0 && object.GetClassID() == kSerializedMonoBehaviourClassID;
    // For other objects the stored type describes the object only if its class is the type key.
    // After a class substitution the two differ, so no comparison is made on that object's
    // account.
    bool comparable = object.GetClassID() == info->typeKey;
    // A script component whose script names no usable class reads its own fields only: the
    // script's stored fields are skipped (the missing script is reported when it wakes).
    bool skipsScriptFields = false;
    if (scriptType)
    {
        Hash128 scriptID;
        int32_t scriptInstanceID = 0;
        // Script components are comparable only when the hook accepts the object. The two output
        // values are not used here; only the result counts.
        comparable = gScriptTypeFunction != nullptr && gScriptTypeFunction(object, scriptID, scriptInstanceID);
        // Without a hook nothing is known about the script, so the size check below stays strict.
        skipsScriptFields = gScriptTypeFunction != nullptr && !comparable;
    }
    if (m_HasTypeTrees && type != nullptr && comparable && type->m_EqualState == SerializedType::kNotCompared)
    {
        // The comparison is made once per type record and its result kept in m_EqualState, so
        // later objects with the same key skip building a tree. The temporary tree describes the
        // object as this engine would lay it out now.
        TypeTree current(kMemTypeTree);
        BuildObjectTypeTree(object, current, m_Options | kTransferTreeForComparison);
        type->m_EqualState = type->m_OldType != nullptr && TypeTreesEqual(*type->m_OldType, current)
                                 ? SerializedType::kEqual
                                 : SerializedType::kDifferent;
    }

    int32_t flags = m_Options | kTransferFileReferences;
    if (m_Swap)
        flags |= kTransferSwapByteOrder;
    if (onLoadingThread)
        flags |= kTransferOnLoadingThread;
    object.SetIsPersistent(persistent);

    // From here on positions refer to the underlying data, which may hold this file at an offset.
    const uint64_t start = uint64_t(m_StartOffset) + info->byteStart;
    const uint64_t size = info->byteSize;
    // The slower read by name is used only for a layout known to differ. A type that was never
    // compared is read as a plain stream, like an equal one.
    if (type != nullptr && type->m_OldType != nullptr && type->m_EqualState == SerializedType::kDifferent)
    {
        // A read by name may find no stored value for some fields, so the object is reset before
        // the stored ones are filled in.
        object.Reset();
        TypeTreeReadTransfer transfer;
        transfer.Init(type->m_OldType->Root(), start, size, flags, object.GetMemoryLabel())
            .InitRead(*m_Reader, start, size);
        object.ReadFieldsWithTypeTree(transfer);
        // The end position minus the start is the number of bytes consumed. It is unsigned, and
        // the same measure is used in the two stream branches.
        const uint64_t read = transfer.GetCachedReader().End() - start;
        // Read by name, fields end wherever the stored tree puts them; only a read past
        // the object is a mismatch.
        if (read > size)
            ReportSerializationLayoutMismatch(info->classID, static_cast<int64_t>(size), static_cast<int64_t>(read),
                                              object);
    }
    else if (m_Swap)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(flags, object.GetMemoryLabel());
        transfer.GetCachedReader().InitRead(*m_Reader, start, size);
        object.ReadFieldsSwapped(transfer);
        const uint64_t read = transfer.GetCachedReader().End() - start;
        // A stream read has to use up the object exactly. If an object of 64 bytes is read to 48,
        // that is reported, unless the rest belongs to script fields skipped on purpose; reading
        // to 72 is always reported.
        if (read > size || (read < size && !skipsScriptFields))
            ReportSerializationLayoutMismatch(info->classID, static_cast<int64_t>(size), static_cast<int64_t>(read),
                                              object);
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(flags, object.GetMemoryLabel());
        // Only this branch gives the transfer the resource images. They stay owned by the file, so
        // they have to outlive the read.
        transfer.SetResourceImageGroup(m_ResourceImages);
        transfer.GetCachedReader().InitRead(*m_Reader, start, size);
        object.ReadFields(transfer);
        const uint64_t read = transfer.GetCachedReader().End() - start;
        if (read > size || (read < size && !skipsScriptFields))
            ReportSerializationLayoutMismatch(info->classID, static_cast<int64_t>(size), static_cast<int64_t>(read),
                                              object);
    }

    // Applied last, so hide flags set while the fields were read do not replace it.
    if ((m_Options & kBuiltinResourcesFileOption) != 0)
        object.SetHideFlags(Object::kHideFlagsMask);
}

void SerializedFile::ReportSerializationLayoutMismatch(int32_t classID, int64_t expectedSize, int64_t readSize,
                                                       Object& object)
{
    // Takes the substituted class ID, so a component turned into a builtin script class is
    // reported as a builtin class.
    if (classID == kSerializedMonoBehaviourClassID)
    {
        EngineString description("script unknown or not yet loaded");
        EngineString className;
        // The default description remains when there is no hook or the hook cannot name the class.
        if (gScriptClassNameFunction != nullptr && gScriptClassNameFunction(object, className))
            description = FormatString("probably %s?", className.c_str());
        // The sizes are narrowed to int to match the %d in the format text; passing 64-bit values
        // for it would be undefined.
        ErrorStringObject(FormatString("A script behaviour (%s) has a different serialization layout when loading. "
                                       "(Read %d bytes but expected %d bytes)\nDid you #ifdef TALVO_EDITOR a section "
                                       "of your serialized properties in any of your scripts?",
                                       description.c_str(), static_cast<int>(readSize), static_cast<int>(expectedSize)),
                          object.GetInstanceID());
    }
    else
    {
        ErrorStringObject(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but "
                                       "expected %d bytes)",
                                       ClassNameFromID(classID), static_cast<int>(readSize),
                                       static_cast<int>(expectedSize)),
                          object.GetInstanceID());
    }
}
