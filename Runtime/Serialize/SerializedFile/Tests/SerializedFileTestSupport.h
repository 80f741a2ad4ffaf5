/*
 * Gives the tests two ways to obtain a serialized file and one way to open it. FileBuilder lays
 * out bytes for format versions 2 to 15 in either byte order; OpenBytes wraps such bytes in a
 * memory cache with a fixed path and starts the read on a file held by a FileHandle. Byte vectors
 * are the common currency, so a test can patch a finished file with PutBE32 before opening it. The
 * bytes must be declared before the handle that reads them.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace sfile_test
{
using Bytes = std::vector<uint8_t>;

// A memory cache that names itself like a file, so that messages can be checked for it.
class NamedMemoryCache : public MemoryCacheReader
{
public:
    NamedMemoryCache(const Bytes& bytes, uint64_t blockSize = 256)
        : MemoryCacheReader(bytes.data(), bytes.size(), blockSize)
    {
    }
    // Error texts and log messages quote this path, and the tests search for that literal, so the
    // two have to change together.
    EngineString GetPathName() const override { return EngineString("Data/test.assets"); }
};

inline const char* kTestPath = "Data/test.assets";

// Opens bytes as a serialized file; the bytes must outlive the file.
inline int32_t OpenBytes(SerializedFile& file, const Bytes& bytes, int32_t options = 0, uint32_t start = 0,
                         uint32_t end = SerializedFile::kUseFileLength)
{
    CacheReaderBase* cache = TALVO_NEW(NamedMemoryCache, kMemFile)(bytes);
    // Answers 0 when the file was read, -1 when it was refused and 1 when its format version is
    // newer than the reader knows.
    return file.InitializeReadFromCache(cache, ResourceImageGroup(), options, start, end);
}

// Holds a file and releases it.
struct FileHandle
{
    // A new file starts with one reference, which belongs to the handle and is given up in the
    // destructor. A test that calls Retain has to match it with a Release of its own.
    SerializedFile* file = CreateSerializedFile();
    ~FileHandle() { file->Release(); }
    SerializedFile* operator->() { return file; }
    SerializedFile& operator*() { return *file; }
};

// Header words are big-endian whatever order the body uses: 0x11223344 is stored as 11 22 33 44.
// The four bytes must already exist, because nothing is resized here.
inline void PutBE32(Bytes& bytes, size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value >> 24);
    bytes[at + 1] = static_cast<uint8_t>(value >> 16);
    bytes[at + 2] = static_cast<uint8_t>(value >> 8);
    bytes[at + 3] = static_cast<uint8_t>(value);
}
inline uint32_t GetBE32(const Bytes& bytes, size_t at)
{
    // Each byte is widened to unsigned before the shift. Left as a promoted int, a byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           uint32_t(bytes[at + 3]);
}

// Builds serialized files of any format version in either byte order, field by field,
// so that older layouts and big-endian files can be made without the writer.
struct FileBuilder
{
    struct Type
    {
        // A negative key makes the metadata carry the script ID before the hash, from version 13
        // on.
        int32_t key = 0;
        // Borrowed, not owned: the tree must live until Build has run, and it must be set whenever
        // trees are written, since it is dereferenced then.
        const TypeTree* tree = nullptr;
        Hash128 scriptID;
        Hash128 hash;
    };
    struct ObjectEntry
    {
        // Versions before 14 store only the low 32 bits, so a test for them has to use an ID that
        // fits.
        int64_t pathID = 0;
        // The key and the class are separate entries and may differ: a script object can have key
        // -1 and class 114.
        int32_t typeKey = 0;
        uint16_t classID = 0;
        int16_t scriptTypeIndex = -1;
        uint8_t stripped = 0;
        Bytes data;
        // When set, these go into the table instead of where the data was put.
        bool placementOverride = false;
        // Goes into the table unchanged when the override is set, while the data itself is still
        // laid out as usual. This lets a test make a table that lies about an otherwise sound
        // file.
        uint32_t byteStart = 0;
        uint32_t byteSize = 0;
    };
    struct External
    {
        std::string path;
        uint32_t guid[4] = {0, 0, 0, 0};
        int32_t type = 0;
    };

    uint32_t version = 15;
    bool bigEndian = false;
    // This version string and the platform below are the ones the reader accepts; tests change
    // them to get a file refused.
    std::string versionString = "5.3.5p8";
    int32_t platform = 9;
    // Versions 13 and later: whether type trees follow; before 13 they follow types.
    bool typeTrees = true;
    std::vector<Type> types;
    std::vector<ObjectEntry> objects;
    std::vector<std::pair<int32_t, int64_t>> scriptTypes;
    std::vector<External> externals;

    // The value is the function's own copy, so it can be reversed in place. The number of bytes
    // written is the size of T, which is why callers cast to the exact stored type. The unswapped
    // form is the host's order, taken to be little-endian.
    template <class T>
    void Put(Bytes& out, T value) const
    {
        if (bigEndian)
            ReverseBytes(value);
        const size_t at = out.size();
        out.resize(at + sizeof(T));
        std::memcpy(out.data() + at, &value, sizeof(T));
    }
    // Text is stored with a closing zero and no length, so an empty string still takes one byte.
    void PutText(Bytes& out, const std::string& text) const
    {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    void PutWords(Bytes& out, const uint32_t (&words)[4]) const
    {
        for (uint32_t word : words)
            Put(out, word);
    }
    void PutHash(Bytes& out, const Hash128& hash) const
    {
        // The 16 bytes are treated as four words. In a big-endian file each word is reversed by
        // itself and the words keep their order.
        uint32_t words[4];
        std::memcpy(words, hash.Bytes(), 16);
        PutWords(out, words);
    }
    // The flat form: both counts, then the nodes in index order, then the string buffer. The
    // counts come first because the sizes of the two blocks follow from them.
    void PutBlob(Bytes& out, const TypeTree& tree) const
    {
        Put(out, static_cast<int32_t>(tree.GetNodeCount()));
        Put(out, static_cast<int32_t>(tree.GetStringBuffer().size()));
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        {
            const TypeTreeNode& node = tree.GetNode(static_cast<uint32_t>(i));
            // Fields are put one at a time rather than by copying the node, so that each gets the
            // right byte order and no struct padding reaches the file.
            Put(out, node.m_Version);
            Put(out, node.m_Level);
            Put(out, node.m_IsArray);
            Put(out, node.m_Type);
            Put(out, node.m_Name);
            Put(out, node.m_ByteSize);
            Put(out, node.m_Index);
            Put(out, node.m_MetaFlag);
        }
        out.insert(out.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
    }
    // The nested form: a node with its type and name as inline text, its child count, then each
    // child written the same way, depth first. There is no string buffer.
    void PutRecursive(Bytes& out, TypeTreeIterator it) const
    {
        const TypeTreeNode& node = it.GetNode();
        PutText(out, it.Type());
        PutText(out, it.Name());
        Put(out, node.m_ByteSize);
        // Version 3 keeps only the array flag and version; version 2 has an extra word.
        if (version == 3)
        {
            // The casts fix the stored width at 32 bits, whereas the flat form keeps the width of
            // the node's own field.
            Put(out, static_cast<int32_t>(node.m_IsArray));
            Put(out, static_cast<int32_t>(node.m_Version));
        }
        else
        {
            if (version == 2)
                Put(out, int32_t(0));
            Put(out, node.m_Index);
            Put(out, static_cast<int32_t>(node.m_IsArray));
            Put(out, static_cast<int32_t>(node.m_Version));
            Put(out, node.m_MetaFlag);
        }
        int32_t children = 0;
        // The children are walked twice because their count has to be stored ahead of them.
        for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
            ++children;
        Put(out, children);
        for (TypeTreeIterator child = it.Children(); !child.IsNull(); child = child.Next())
            PutRecursive(out, child);
    }
    // Adds zeros until the distance from base is a multiple of alignment, which must not be 0. A
    // size of 21 with base 0 and alignment 4 grows to 24; an aligned size stays as it is.
    static void Pad(Bytes& out, size_t base, size_t alignment)
    {
        while ((out.size() - base) % alignment != 0)
            out.push_back(0);
    }

    // The metadata proper; objectStarts are the table's byte starts.
    Bytes Metadata(const std::vector<uint32_t>& objectStarts) const
    {
        Bytes out;
        if (version >= 7)
            PutText(out, versionString);
        if (version >= 8)
            Put(out, platform);
        // Before version 13 there is no flag to store, so trees are written whenever there are
        // types.
        const bool withTrees = version >= 13 ? typeTrees : !types.empty();
        if (version >= 13)
            Put(out, static_cast<uint8_t>(typeTrees ? 1 : 0));
        Put(out, static_cast<int32_t>(types.size()));
        for (const Type& type : types)
        {
            Put(out, type.key);
            if (version >= 13)
            {
                if (type.key < 0)
                    PutHash(out, type.scriptID);
                PutHash(out, type.hash);
            }
            if (withTrees)
            {
                // The choice is not a simple threshold: 10 and 12 use the flat form, while 11 uses
                // the nested one like 9 and earlier.
                if (version >= 13 || version == 10 || version == 12)
                    PutBlob(out, *type.tree);
                else
                    PutRecursive(out, type.tree->Root());
            }
        }
        // Versions 7 to 13 have one more word between the types and the objects; code that
        // computes offsets must count these 4 bytes.
        if (version >= 7 && version <= 13)
            Put(out, int32_t(0));
        Put(out, static_cast<int32_t>(objects.size()));
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const ObjectEntry& object = objects[i];
            if (version >= 14)
            {
                // The padding counts from the start of the metadata. In the newer layout that is
                // byte 20 of the file, itself a multiple of 4, so the ID is aligned in the file
                // too.
                Pad(out, 0, 4);
                Put(out, object.pathID);
            }
            else
            {
                Put(out, static_cast<int32_t>(object.pathID));
            }
            // From version 9 on this start is relative to the data offset; before that it counts
            // from the start of the file.
            Put(out, object.placementOverride ? object.byteStart : objectStarts[i]);
            Put(out, object.placementOverride ? object.byteSize : static_cast<uint32_t>(object.data.size()));
            Put(out, object.typeKey);
            Put(out, object.classID);
            // The field takes up two bytes in each version and is merely zero before 11.
            Put(out, version >= 11 ? object.scriptTypeIndex : int16_t(0));
            if (version >= 15)
                Put(out, object.stripped);
        }
        if (version >= 11)
        {
            Put(out, static_cast<int32_t>(scriptTypes.size()));
            for (const auto& [fileIndex, pathID] : scriptTypes)
            {
                Put(out, fileIndex);
                if (version >= 14)
                {
                    Pad(out, 0, 4);
                    Put(out, pathID);
                }
                else
                {
                    Put(out, static_cast<int32_t>(pathID));
                }
            }
        }
        Put(out, static_cast<int32_t>(externals.size()));
        for (const External& external : externals)
        {
            // The entry grew from its front: versions 2 to 4 hold only the path, 5 adds the guid
            // and type, and 6 adds an empty string ahead of them.
            if (version >= 6)
                PutText(out, "");
            if (version >= 5)
            {
                PutWords(out, external.guid);
                Put(out, external.type);
            }
            PutText(out, external.path);
        }
        if (version >= 5)
            PutText(out, "");
        return out;
    }

    // Assembles the whole file in one of two layouts. From version 9 on the order is header,
    // metadata, padding, object data; before that it is header, object data, metadata. The header
    // holds the metadata size at byte 0, the file size at 4, the version at 8 and, in the newer
    // layout, the data offset at 12 and the byte order at 16.
    Bytes Build() const
    {
        Bytes out(20, 0);
        std::vector<uint32_t> starts;
        if (version >= 9)
        {
            // Two passes: the object table's starts do not change the metadata's size.
            Bytes metadata = Metadata(std::vector<uint32_t>(objects.size(), 0));
            // The first pass only reserves the right amount of room, so that the data offset and
            // the object starts can be worked out.
            out.insert(out.end(), metadata.begin(), metadata.end());
            Pad(out, 0, 16);
            const uint32_t dataOffset = static_cast<uint32_t>(out.size());
            Bytes data;
            for (const ObjectEntry& object : objects)
            {
                // Starts are rounded up to 8 within the data block. Objects of 3, 8 and 12 bytes
                // get the starts 0, 8 and 16.
                Pad(data, 0, 8);
                starts.push_back(static_cast<uint32_t>(data.size()));
                data.insert(data.end(), object.data.begin(), object.data.end());
            }
            metadata = Metadata(starts);
            // Overwrites the reserved block with the real starts. This fits because a start takes
            // 4 bytes whatever its value.
            std::memcpy(out.data() + 20, metadata.data(), metadata.size());
            out.insert(out.end(), data.begin(), data.end());
            PutBE32(out, 0, static_cast<uint32_t>(metadata.size()));
            PutBE32(out, 12, dataOffset);
            out[16] = bigEndian ? 1 : 0;
        }
        else
        {
            for (const ObjectEntry& object : objects)
            {
                // Here starts count from the file's beginning. The 20-byte header is padded to 24,
                // so objects of 8, 12 and 3 bytes start at 24, 32 and 48.
                Pad(out, 0, 8);
                starts.push_back(static_cast<uint32_t>(out.size()));
                out.insert(out.end(), object.data.begin(), object.data.end());
            }
            const Bytes metadata = Metadata(starts);
            // The byte order sits in front of the metadata and counts as part of it, hence the
            // extra 1 in the size. As this block ends the file, its start is the file size less
            // the metadata size.
            out.push_back(bigEndian ? 1 : 0);
            out.insert(out.end(), metadata.begin(), metadata.end());
            PutBE32(out, 0, static_cast<uint32_t>(metadata.size() + 1));
        }
        // Written last, when nothing more will be appended.
        PutBE32(out, 4, static_cast<uint32_t>(out.size()));
        PutBE32(out, 8, version);
        return out;
    }
};

// A tree built from a structure's Transfer, rooted at "Base".
template <class T>
void BuildTree(T& value, TypeTree& tree)
{
    tree.Reset();
    // Running the value's Transfer with this object records the fields as tree nodes instead of
    // moving any data.
    TypeTreeBuildTransfer transfer(tree, 0);
    transfer.Transfer(value, "Base");
}
} // namespace sfile_test
