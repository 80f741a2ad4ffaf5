/*
 * Checks how serialized files are opened: the tables read from sound files, and the result code,
 * error text and log messages for damaged ones. Most tests take the fixture's Sample builder,
 * alter a field or patch the built bytes, open the result and look at the file's tables or its
 * GetErrorText. The first test ties FileBuilder to the real writer by comparing their output byte
 * for byte, which gives the hand-built files of the other tests their weight. Further tests cover
 * class substitution, script extraction and reading from disk through the file system and the
 * async read manager.
 */
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace sfile_test
{
namespace
{
// Needed only for its type tree. The objects in the sample files are filler of 8, 12 and 3 bytes
// that need not match it, as opening a file does not interpret object data.
struct Pair
{
    static const char* GetTypeName() { return "Pair"; }
    static constexpr bool kMayHoldReferences = false;
    int32_t a = 0;
    float b = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

class SerializedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The builders made by Sample keep pointers to m_Tree, so it belongs to the fixture and
        // lives through the whole test.
        Pair pair;
        BuildTree(pair, m_Tree);
    }
    // Two objects of class 21 and one of class 28, with the pair's tree for key 21.
    FileBuilder Sample(uint32_t version, bool bigEndian) const
    {
        FileBuilder builder;
        builder.version = version;
        builder.bigEndian = bigEndian;
        // Eight different byte values in one half of the hash mean that a wrong byte or word order
        // changes what is read back.
        builder.types.push_back({21, &m_Tree, Hash128(), Hash128(0x0706050403020100ull, 0)});
        builder.types.push_back({28, &m_Tree, Hash128(), Hash128()});
        // Each object has its own length and fill byte, so a wrong start or size cannot yield the
        // expected bytes. The lengths also force padding between objects.
        builder.objects.push_back({1, 21, 21, -1, 0, Bytes(8, 0xAA)});
        builder.objects.push_back({5, 21, 21, -1, 0, Bytes(12, 0xBB)});
        // 64-bit path IDs from version 14 on; the table is in ascending order.
        builder.objects.push_back({version >= 14 ? -3000000000ll : 9, 28, 28, -1, 0, Bytes(3, 0xCC)});
        // The reader refuses IDs that are not ascending. The order becomes -3000000000, 1, 5 from
        // version 14 on and 1, 5, 9 before, so an index into objects means a different object
        // depending on the version.
        std::sort(builder.objects.begin(), builder.objects.end(),
                  [](const auto& a, const auto& b) { return a.pathID < b.pathID; });
        FileBuilder::External external;
        external.path = "library/other.assets";
        external.guid[0] = 0x11223344;
        external.guid[3] = 7;
        external.type = 3;
        builder.externals.push_back(external);
        return builder;
    }
    TypeTree m_Tree{kMemTypeTree};
};

// Objects sit where the table says, with the data offset added.
void ExpectObjectBytes(SerializedFile& file, const Bytes& bytes, const FileBuilder& builder)
{
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(file.GetObjects().size(), builder.objects.size());
    for (const FileBuilder::ObjectEntry& entry : builder.objects)
    {
        const SerializedObjectInfo* info = file.FindObject(entry.pathID);
        ASSERT_NE(info, nullptr) << entry.pathID;
        EXPECT_EQ(info->classID, entry.classID);
        EXPECT_EQ(info->typeKey, entry.typeKey);
        ASSERT_EQ(info->byteSize, entry.data.size());
        // Checked before the iterators below are formed, since a range beyond the vector would be
        // undefined. The sum is made in 64 bits so that it cannot wrap.
        ASSERT_LE(uint64_t(info->byteStart) + info->byteSize, bytes.size());
        EXPECT_EQ(Bytes(bytes.begin() + info->byteStart, bytes.begin() + info->byteStart + info->byteSize), entry.data);
    }
}
} // namespace

TEST_F(SerializedFileTest, WriterOutputReadsBackAndMatchesTheHandBuiltLayout)
{
    SerializedFileWriter writer;
    FileBuilder builder = Sample(15, false);
    // After sorting, index 1 is the object with path ID 1. Its script index refers to the second
    // entry of the list in the next line.
    builder.objects[1].scriptTypeIndex = 1;
    builder.scriptTypes = {{0, 11000}, {1, -5000000000ll}};
    // The returned index is the value an object stores as its scriptTypeIndex, so the order of
    // these calls must match the builder's list.
    EXPECT_EQ(writer.AddScriptType(0, 11000), 0);
    EXPECT_EQ(writer.AddScriptType(1, -5000000000ll), 1);
    for (const FileBuilder::Type& type : builder.types)
        writer.AddType(type.key, type.tree, type.scriptID, type.hash);
    // Objects are added in the builder's sorted order, so both sides lay out the data alike.
    for (const FileBuilder::ObjectEntry& object : builder.objects)
        writer.AddObjectData(object.pathID, object.classID, object.typeKey, object.scriptTypeIndex, object.data.data(),
                             object.data.size());
    FileIdentifier external;
    external.pathName = builder.externals[0].path;
    std::memcpy(external.guid, builder.externals[0].guid, 16);
    external.type = builder.externals[0].type;
    // Externals are numbered from 1, unlike script types, which start at 0. The reference added to
    // the opened file at the end continues this count with 2.
    EXPECT_EQ(writer.AddExternal(external), 1);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    writer.WriteToBuffer(written);
    const Bytes bytes(written.begin(), written.end());
    // Compares header, metadata, padding and data at once. A change to the layout in either the
    // writer or the builder fails here first.
    EXPECT_EQ(bytes, builder.Build());

    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0) << file->GetErrorText().c_str();
    EXPECT_STREQ(file->GetVersionString().c_str(), "5.3.5p8");
    EXPECT_EQ(file->GetTargetPlatform(), 9);
    EXPECT_TRUE(file->HasTypeTrees());
    EXPECT_FALSE(file->IsSwapped());
    ExpectObjectBytes(*file, bytes, builder);
    ASSERT_NE(file->FindType(21), nullptr);
    ASSERT_NE(file->FindType(21)->m_OldType, nullptr);
    // The tree was read from the file into an object of its own, so it is compared by content, not
    // by address.
    EXPECT_TRUE(TypeTreesEqual(*file->FindType(21)->m_OldType, m_Tree));
    EXPECT_EQ(file->FindType(21)->m_TypeHash, Hash128(0x0706050403020100ull, 0));
    ASSERT_EQ(file->GetExternalReferences().size(), 1u);
    EXPECT_EQ(file->GetExternalReferences()[0].pathName, "library/other.assets");
    EXPECT_EQ(file->GetExternalReferences()[0].guid[0], 0x11223344u);
    EXPECT_EQ(file->GetExternalReferences()[0].guid[3], 7u);
    EXPECT_EQ(file->GetExternalReferences()[0].type, 3);

    ASSERT_EQ(file->GetScriptTypes().size(), 2u);
    EXPECT_EQ(file->GetScriptTypes()[1].localSerializedFileIndex, 1);
    EXPECT_EQ(file->GetScriptTypes()[1].localIdentifierInFile, -5000000000ll);
    EXPECT_TRUE(file->HasObject(5));
    EXPECT_FALSE(file->HasObject(6));
    EXPECT_EQ(file->GetClassIDOfObject(-3000000000ll), 28);
    int32_t classID = 0;
    LocalSerializedObjectIdentifier script;
    MemoryLabel label = kMemDefault;
    // Object 5 has no script, and the identifier comes back with file index -1. Object 1 further
    // down resolves its index 1 to the second script type.
    ASSERT_TRUE(file->GetProduceData(5, classID, script, label));
    EXPECT_EQ(classID, 21);
    EXPECT_EQ(script.localSerializedFileIndex, -1);
    EXPECT_EQ(label, kMemBaseObject);
    ASSERT_TRUE(file->GetProduceData(1, classID, script, label));
    EXPECT_EQ(script.localSerializedFileIndex, 1);
    EXPECT_EQ(script.localIdentifierInFile, -5000000000ll);
    // An unknown path ID is answered with false rather than with an error.
    EXPECT_FALSE(file->GetProduceData(6, classID, script, label));
    EXPECT_EQ(file->AddExternalReference("library/added.assets"), 2);
}

// Every version the reader knows, in both byte orders, reads the same tables.
TEST_F(SerializedFileTest, EveryVersionAndByteOrderReadsTheSameTables)
{
    // Covers both layouts and both tree forms. The tables must come out the same although the
    // bytes differ greatly between versions.
    for (uint32_t version = 2; version <= 15; ++version)
    {
        for (bool bigEndian : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "version " << version << (bigEndian ? " big" : " little"));
            const FileBuilder builder = Sample(version, bigEndian);
            const Bytes bytes = builder.Build();
            FileHandle file;
            ASSERT_EQ(OpenBytes(*file, bytes), 0) << file->GetErrorText().c_str();
            EXPECT_EQ(file->IsSwapped(), bigEndian);
            EXPECT_EQ(file->GetFormatVersion(), version);
            // Versions before 7 have no version string in the metadata, so the reader reports an
            // empty one.
            EXPECT_STREQ(file->GetVersionString().c_str(), version >= 7 ? "5.3.5p8" : "");
            ExpectObjectBytes(*file, bytes, builder);
            ASSERT_NE(file->FindType(21), nullptr);
            ASSERT_NE(file->FindType(21)->m_OldType, nullptr);
            // This has to hold even for version 3, whose nodes are stored without their index and
            // meta flag.
            EXPECT_TRUE(TypeTreesEqual(*file->FindType(21)->m_OldType, m_Tree));
            ASSERT_EQ(file->GetExternalReferences().size(), 1u);
            EXPECT_EQ(file->GetExternalReferences()[0].pathName, "library/other.assets");
            // The guid is stored from version 5 on; for older files the reader leaves it zero.
            EXPECT_EQ(file->GetExternalReferences()[0].guid[0], version >= 5 ? 0x11223344u : 0u);
            // Type hashes do not exist in older files, so there is nothing to compare before 13.
            if (version >= 13)
            {
                EXPECT_EQ(file->FindType(21)->m_TypeHash, Hash128(0x0706050403020100ull, 0));
            }
        }
    }
}

TEST_F(SerializedFileTest, BigEndianIdentifiersAreFourBigEndianWords)
{
    Bytes bytes = Sample(15, true).Build();
    // Version string (8), platform (4), flag (1), type count (4), first key (4).
    const size_t hashAt = 20 + 8 + 4 + 1 + 4 + 4;
    // Writes a known pattern over the stored hash, at byte 41, so the result does not depend on
    // how the builder swaps words.
    for (uint8_t i = 0; i < 16; ++i)
        bytes[hashAt + i] = i;
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    const uint8_t* hash = file->FindType(21)->m_TypeHash.Bytes();
    // The stored bytes 00 01 02 03 form the big-endian word 0x00010203, which a little-endian host
    // keeps in memory as 03 02 01 00. The order of the words themselves does not change.
    const uint8_t expected[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
    EXPECT_EQ(std::memcmp(hash, expected, 16), 0);
}

TEST_F(SerializedFileTest, Version14PadsThePathIDAndVersion13DoesNot)
{
    // "5.3.5p8" (8 bytes) + platform + flag + count puts the object count at 1 mod 4
    // without types, so the first 64-bit path ID needs 3 bytes of padding.
    for (uint32_t version : {13u, 14u})
    {
        FileBuilder builder;
        builder.version = version;
        builder.typeTrees = false;
        builder.objects.push_back({77, 21, 21, -1, 0, Bytes(4, 1)});
        const Bytes bytes = builder.Build();
        // This gives 41 for version 13, which has an extra zero word after the types, and 37 for
        // version 14.
        const size_t countAt = 20 + 8 + 4 + 1 + 4 + (version == 13 ? 4 : 0);
        // For version 14 the count ends at 41, which is 21 bytes into the metadata; 3 zeros bring
        // that to 24 and the ID to byte 44. For version 13 the ID follows at once, at byte 45.
        const size_t pathAt = countAt + 4 + (version == 14 ? 3 : 0);
        EXPECT_EQ((pathAt - 20) % 4, version == 14 ? 0u : 1u);
        // The file is little-endian, so the lowest byte of the ID comes first.
        EXPECT_EQ(bytes[pathAt], 77);
        if (version == 14)
        {
            EXPECT_EQ(bytes[pathAt - 1] | bytes[pathAt - 2] | bytes[pathAt - 3], 0);
        }
        FileHandle file;
        ASSERT_EQ(OpenBytes(*file, bytes), 0);
        EXPECT_TRUE(file->HasObject(77));
    }
}

TEST_F(SerializedFileTest, OldFilesKeepTheirMetadataAtTheEnd)
{
    FileBuilder builder = Sample(8, true);
    Bytes bytes = builder.Build();
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    // The byte order came from the first metadata byte, not the header.
    EXPECT_TRUE(file->IsSwapped());
    // The header byte stays 0 in a big-endian file of this version, so a reader that trusted it
    // would take the wrong order.
    EXPECT_EQ(bytes[16], 0);

    // An object that runs into the metadata fails the read.
    builder.objects[1].placementOverride = true;
    // Byte 24 is where the first object really starts. Adding the size of the whole file puts the
    // end 24 bytes beyond the file, and so past the start of the metadata.
    builder.objects[1].byteStart = 24;
    builder.objects[1].byteSize = static_cast<uint32_t>(bytes.size());
    const Bytes overlapping = builder.Build();
    FileHandle bad;
    LogCapture log;
    EXPECT_EQ(OpenBytes(*bad, overlapping), -1);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_NE(std::string(bad->GetErrorText().c_str()).find("Invalid serialized file 'Data/test.assets'"),
              std::string::npos);
}

// Each damaged header fails with -1 (1 for a newer format), quietly, and keeps an error
// text naming the file.
TEST_F(SerializedFileTest, HeaderChecks)
{
    const Bytes good = Sample(15, false).Build();
    const Bytes old = Sample(8, false).Build();
    struct Case
    {
        const char* what;
        Bytes bytes;
        int32_t expected;
    };
    std::vector<Case> cases;
    // One byte less than the 20-byte header.
    cases.push_back({"shorter than a header", Bytes(good.begin(), good.begin() + 19), -1});
    // Takes the bytes by value, so each case damages its own copy and the original stays usable.
    auto patched = [](Bytes bytes, size_t at, uint32_t value)
    {
        PutBE32(bytes, at, value);
        return bytes;
    };
    cases.push_back({"version 1", patched(good, 8, 1), -1});
    cases.push_back({"version 0", patched(good, 8, 0), -1});
    // The reader knows versions up to 15. A newer one is told apart from damage by the code 1.
    cases.push_back({"version 16", patched(good, 8, 16), 1});
    // Adding the 20 header bytes to this in 32 bits would wrap to 19 and look like a tiny block,
    // so the check has to hold against overflow.
    cases.push_back({"metadata size all ones", patched(good, 0, 0xFFFFFFFFu), -1});
    cases.push_back({"data offset past the file", patched(good, 12, static_cast<uint32_t>(good.size() + 1)), -1});
    cases.push_back({"file size past the end", patched(good, 4, static_cast<uint32_t>(good.size() + 1)), -1});
    cases.push_back({"file size 0", patched(good, 4, 0), -1});
    // A size equal to that of the file is too large by the 20 bytes of the header.
    cases.push_back({"metadata past the file", patched(good, 0, static_cast<uint32_t>(good.size())), -1});
    Bytes badOrder = good;
    // Byte 16 may be 0 or 1 and nothing else.
    badOrder[16] = 2;
    cases.push_back({"byte order 2", badOrder, -1});
    // Old metadata begins with the byte order, so its size is at least 1 and 0 cannot be right.
    cases.push_back({"old: metadata size 0", patched(old, 0, 0), -1});
    cases.push_back({"old: metadata larger than the file", patched(old, 0, static_cast<uint32_t>(old.size() + 1)), -1});
    cases.push_back({"old: file size past the end", patched(old, 4, static_cast<uint32_t>(old.size() + 4)), -1});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, c.bytes), c.expected);
        EXPECT_NE(std::string(file->GetErrorText().c_str()).find("Data/test.assets"), std::string::npos);
        EXPECT_TRUE(log.Messages().empty());
        // A file of a newer format must still be named in the text, but the wording for invalid
        // files is asked for only with code -1.
        if (c.expected == -1)
        {
            EXPECT_NE(std::string(file->GetErrorText().c_str()).find("Invalid serialized file 'Data/test.assets'"),
                      std::string::npos);
            // A refused file must not leave a partly filled object table behind.
            EXPECT_TRUE(file->GetObjects().empty());
        }
    }
}

// Every refusal answers its code and keeps its reason in the error text; the log gets
// only the messages of its own that a few refusals have, once each, and nothing else.
TEST_F(SerializedFileTest, RefusalsLogOnlyTheirOwnMessages)
{
    const std::string kHeaderInvalid = "Fatal error while reading file. Header is invalid!";
    const Bytes good = Sample(15, false).Build();
    auto patched = [](Bytes bytes, size_t at, uint32_t value)
    {
        PutBE32(bytes, at, value);
        return bytes;
    };
    // A tree nested 50 levels below its root: too deep for the recursive stored form.
    TypeTree deep(kMemTypeTree);
    // Each round hangs the new node below the previous one, giving a single chain instead of 50
    // siblings.
    TypeTreeIterator node = deep.Root();
    for (int level = 0; level < 50; ++level)
    {
        node = deep.AddChildNode(node);
        deep.SetType(node, "int");
        deep.SetName(node, "v");
    }
    // Version 9 is used because it stores trees in the nested form, where the depth matters.
    FileBuilder deepFile = Sample(9, false);
    deepFile.types[0].tree = &deep;
    // A blob-form tree whose field name lies outside its string buffer.
    TypeTree badName(kMemTypeTree);
    Pair pair;
    BuildTree(pair, badName);
    // Node 0 is the root, so this is the first field. Its name is an offset into the string
    // buffer, and 0x7FFF lies far past the few characters held there.
    badName.GetNode(1).m_Name = 0x7FFF;
    FileBuilder badNameFile = Sample(15, false);
    badNameFile.types[0].tree = &badName;
    FileBuilder otherTarget = Sample(15, false);
    otherTarget.platform = 13;
    FileBuilder otherVersion = Sample(15, false);
    // The version string is compared only for files without type trees, so they have to go for
    // this case to fail.
    otherVersion.typeTrees = false;
    otherVersion.versionString = "5.3.4f1";
    FileBuilder misplaced = Sample(15, false);
    misplaced.objects[0].placementOverride = true;
    misplaced.objects[0].byteStart = 0;
    // A size of 1 MiB from start 0 is far more than the file holds.
    misplaced.objects[0].byteSize = 0x100000;
    FileBuilder noScriptTree = Sample(10, false);
    // The sample stores types 21 and 28 only. An object of class 114 then has no tree that could
    // tell where its script reference lies.
    noScriptTree.objects = {{1, 114, 114, -1, 0, Bytes(20, 0)}};

    struct Case
    {
        const char* what;
        Bytes bytes;
        int32_t code;
        // Compared as a whole list, so an extra message, a repeated one or a missing one fails the
        // case.
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"shorter than a header", Bytes(good.begin(), good.begin() + 19), -1, {}},
        {"format version 1", patched(good, 8, 1), -1, {}},
        {"format version 16", patched(good, 8, 16), 1, {}},
        {"metadata past the file", patched(good, 0, static_cast<uint32_t>(good.size())), -1, {}},
        {"metadata cut short", patched(good, 0, 30), -1, {}},
        {"object outside the file", misplaced.Build(), -1, {}},
        {"another build target", otherTarget.Build(), -1,
         {"The file can not be loaded because it was created for another build target that is not compatible with "
          "this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used "
          "by.\nFile's Build target is: 13\n"}},
        {"another engine version", otherVersion.Build(), -1,
         {"Invalid serialized file version. File: \"Data/test.assets\". Expected version: 5.3.5p8. Actual version: "
          "5.3.4f1."}},
        {"type tree nested too deep", deepFile.Build(), -1, {kHeaderInvalid}},
        {"type tree name outside its buffer", badNameFile.Build(), -1, {kHeaderInvalid}},
        {"script component without a stored type", noScriptTree.Build(), -1, {"Script extraction failure"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, c.bytes), c.code);
        EXPECT_EQ(log.Messages(), c.messages);
        const std::string error = file->GetErrorText().c_str();
        EXPECT_NE(error.find("Data/test.assets"), std::string::npos) << error;
        if (c.code == -1)
        {
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the text begins with the prefix.
            EXPECT_EQ(error.rfind("Invalid serialized file 'Data/test.assets': ", 0), 0u) << error;
        }
    }
}

TEST_F(SerializedFileTest, AnEndOffsetBeyondTheDataIsCutToTheData)
{
    const Bytes good = Sample(15, false).Build();
    const Bytes cut(good.begin(), good.end() - 4);
    LogCapture log;
    FileHandle file;
    // The end offset and the file size in the header both name the full length, while the data is
    // 4 bytes shorter. The end is first cut to the data, and then the header's size no longer
    // fits.
    EXPECT_EQ(OpenBytes(*file, cut, 0, 0, static_cast<uint32_t>(good.size())), -1);
    EXPECT_NE(std::string(file->GetErrorText().c_str()).find("runs past the end of the data"), std::string::npos);
    EXPECT_EQ(file->GetEndOffset(), cut.size());
}

// Metadata cut short at any point before its last fields fails cleanly instead of
// being read past (the sanitizers check the "cleanly").
TEST_F(SerializedFileTest, TruncatedMetadataNeverReadsPastTheBlock)
{
    // These versions differ in what the metadata holds: 9 has no script types, 11 adds them, 14
    // pads 64-bit path IDs and 15 adds the stripped byte.
    for (uint32_t version : {9u, 11u, 14u, 15u})
    {
        for (bool bigEndian : {false, true})
        {
            FileBuilder builder = Sample(version, bigEndian);
            // Without externals the metadata ends in a 4-byte count of zero and one empty string
            // of 1 byte. Stopping two bytes short keeps 3 of the 4 count bytes, so even the
            // longest cut must fail.
            builder.externals.clear();
            const Bytes good = builder.Build();
            const uint32_t metadataSize = GetBE32(good, 0);
            LogCapture log;
            // Keeping all but the last two bytes still cuts into the external count.
            for (uint32_t size = 0; size + 2 <= metadataSize; ++size)
            {
                Bytes bytes = good;
                // Only the size in the header shrinks. The bytes behind it are still there, so
                // reading too far would find plausible data, and the reader must go by the size.
                PutBE32(bytes, 0, size);
                FileHandle file;
                EXPECT_EQ(OpenBytes(*file, bytes), -1) << "version " << version << " size " << size;
            }
        }
    }
}

TEST_F(SerializedFileTest, HugeCountsAndBadObjectPlacementFail)
{
    struct Case
    {
        const char* what;
        std::function<void(FileBuilder&)> damage;
        const char* message;
        // Index of the entry the reader should blame. With the first two swapped the IDs run 1,
        // -3000000000, 5, and the fault is noticed at the second, hence the 1 in that case.
        size_t failingEntry = 0;
    };
    const std::vector<Case> cases = {
        {"object past the file",
         [](FileBuilder& b)
         {
             b.objects[0].placementOverride = true;
             b.objects[0].byteStart = 0;
             b.objects[0].byteSize = 0x100000;
         },
         "outside its bound"},
        {"start plus size overflows",
         [](FileBuilder& b)
         {
             b.objects[0].placementOverride = true;
             // The end is 0x100000010, which wraps to 0x10 in 32 bits and would then seem to lie
             // inside the file.
             b.objects[0].byteStart = 0xFFFFFFF0u;
             b.objects[0].byteSize = 0x20;
         },
         "outside its bound"},
        {"path IDs out of order", [](FileBuilder& b) { std::swap(b.objects[0], b.objects[1]); }, "out of order", 1},
        {"script type index past the list", [](FileBuilder& b) { b.objects[0].scriptTypeIndex = 0; },
         "names script type 0 of 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileBuilder builder = Sample(15, false);
        c.damage(builder);
        const Bytes bytes = builder.Build();
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, bytes), -1);
        const std::string error = file->GetErrorText().c_str();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("Data/test.assets"), std::string::npos);
        EXPECT_TRUE(log.Messages().empty());
        // Where the reader stopped: the object, its class and the byte of its entry, inside
        // the metadata block after the 20-byte header.
        const std::string detail = file->GetFailureDetail().c_str();
        const FileBuilder::ObjectEntry& failing = builder.objects[c.failingEntry];
        const std::string place = ", at object " + std::to_string(failing.pathID) + " of class " + std::to_string(failing.classID) +
                                  ", whose entry is at byte ";
        const size_t at = detail.find(place);
        ASSERT_NE(at, std::string::npos) << detail;
        // The reason comes first in the detail and the place after it.
        EXPECT_LT(detail.find(c.message), at) << detail;
        // The conversion stops at the first character that is not a digit, so any text after the
        // number does no harm.
        const unsigned long entryByte = std::stoul(detail.substr(at + place.size()));
        EXPECT_GE(entryByte, 20u) << detail;
        // The entry's position counts from the start of the file, so the upper bound is the
        // header's 20 bytes plus the metadata size.
        EXPECT_LT(entryByte, 20u + GetBE32(bytes, 0)) << detail;
    }

    // Counts patched in place: the type count, the object count.
    const FileBuilder builder = Sample(15, false);
    const Bytes good = builder.Build();
    // Byte 33: the header, the 8-byte version string, the platform and the tree flag come before
    // it.
    const size_t typeCountAt = 20 + 8 + 4 + 1;
    for (size_t at : {typeCountAt})
    {
        // The largest positive count, one that is negative as a signed number, and one of ordinary
        // size that is still far more than the block can hold.
        for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 100000u})
        {
            Bytes bytes = good;
            std::memcpy(bytes.data() + at, &count, 4);
            LogCapture log;
            FileHandle file;
            EXPECT_EQ(OpenBytes(*file, bytes), -1);
            const std::string error = file->GetErrorText().c_str();
            // Either reason will do: the count may be refused as such, or the reading of the types
            // may run into bytes that make no sense.
            EXPECT_TRUE(error.find("does not fit the metadata") != std::string::npos ||
                        error.find("malformed") != std::string::npos)
                << error;
        }
    }
    FileBuilder noTypes;
    noTypes.typeTrees = false;
    noTypes.objects.push_back({1, 21, 21, -1, 0, Bytes(4, 0)});
    const Bytes base = noTypes.Build();
    // Without types the object count follows the type count directly, at byte 37.
    const size_t objectCountAt = 20 + 8 + 4 + 1 + 4;
    // The metadata holds a single entry, so even 1000 is too many, and -1 must not be taken for a
    // large unsigned number.
    for (int32_t count : {0x7FFFFFFF, -1, 1000})
    {
        Bytes bytes = base;
        std::memcpy(bytes.data() + objectCountAt, &count, 4);
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, bytes), -1);
        EXPECT_NE(std::string(file->GetErrorText().c_str()).find("object count"), std::string::npos);
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(SerializedFileTest, TargetPlatformAndEngineVersionChecks)
{
    {
        FileBuilder builder = Sample(15, false);
        builder.platform = 13;
        const Bytes bytes = builder.Build();
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, bytes), -1);
        // The message is logged once, although the same refusal also goes into the error text.
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0],
                  "The file can not be loaded because it was created for another build target that is not compatible "
                  "with this platform.\nPlease make sure to build AssetBundles using the build target platform that "
                  "it is used by.\nFile's Build target is: 13\n");
    }
    struct Case
    {
        const char* version;
        bool typeTrees;
        int32_t options;
        bool loads;
    };
    // The version string matters only without type trees and without the built-in resources
    // option. When it has a second line, that number decides in place of the text: 2 loads
    // whatever comes before it, 3 does not.
    const Case cases[] = {
        {"5.3.5p8", false, 0, true},
        {"5.3.4f1", false, 0, false},
        {"anything\n2", false, 0, true},
        {"x\n3", false, 0, false},
        {"5.3.4f1", true, 0, true},
        {"", true, 0, true},
        {"5.3.4f1", false, SerializedFile::kBuiltinResourcesFileOption, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        FileBuilder builder = Sample(15, false);
        builder.versionString = c.version;
        builder.typeTrees = c.typeTrees;
        const Bytes bytes = builder.Build();
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, bytes, c.options), c.loads ? 0 : -1);
        if (!c.loads)
        {
            // Only refused files must log. The message quotes the version string in full,
            // including a line break and what follows it.
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], std::string("Invalid serialized file version. File: \"Data/test.assets\". "
                                                     "Expected version: 5.3.5p8. Actual version: ") +
                                             c.version + ".");
        }
    }
}

TEST_F(SerializedFileTest, ClassIDsAreSubstitutedAndTheBuiltinScriptBecomesItsOwnClass)
{
    FileBuilder builder;
    builder.typeTrees = false;
    // The first four objects have plain class IDs that the reader replaces: 241, 243, 245 and 1012
    // become 240, 273, 272 and 1011.
    builder.objects.push_back({1, 241, 241, -1, 0, Bytes(4, 0)});
    builder.objects.push_back({2, 243, 243, -1, 0, Bytes(4, 0)});
    builder.objects.push_back({3, 245, 245, -1, 0, Bytes(4, 0)});
    builder.objects.push_back({4, 1012, 1012, -1, 0, Bytes(4, 0)});
    // Here the key is -1 and the class 114, and the next number picks a script type, so objects 5
    // to 8 use entries 0 to 3 of the list below.
    builder.objects.push_back({5, -1, 114, 0, 0, Bytes(4, 0)});
    builder.objects.push_back({6, -1, 114, 1, 0, Bytes(4, 0)});
    builder.objects.push_back({7, -1, 114, 2, 0, Bytes(4, 0)});
    builder.objects.push_back({8, -1, 114, 3, 0, Bytes(4, 0)});
    // Each pair is an external's number and a path ID. The first two name 12000 in a built-in file
    // and turn into class 218. The third has another path ID and the fourth points to no external,
    // so both remain 114.
    builder.scriptTypes = {{1, 12000}, {2, 12000}, {2, 12001}, {0, 12000}};
    FileBuilder::External byPath;
    byPath.path = "library/talvo default resources";
    FileBuilder::External byGuid;
    // This path is not the built-in one, so the external has to be recognised by its guid alone.
    byGuid.path = "elsewhere";
    byGuid.guid[0] = 0x1234;
    byGuid.guid[3] = 14;
    builder.externals = {byPath, byGuid};
    const Bytes bytes = builder.Build();
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0) << file->GetErrorText().c_str();
    const int32_t expected[] = {240, 273, 272, 1011, 218, 218, 114, 114};
    for (int64_t id = 1; id <= 8; ++id)
        EXPECT_EQ(file->GetClassIDOfObject(id), expected[id - 1]) << id;
    // An object that became its own class gives up its script index, while object 7 keeps the
    // index 2 it was stored with.
    EXPECT_EQ(file->FindObject(5)->scriptTypeIndex, -1);
    EXPECT_EQ(file->FindObject(7)->scriptTypeIndex, 2);
    int32_t classID = 0;
    LocalSerializedObjectIdentifier script;
    MemoryLabel label;
    ASSERT_TRUE(file->GetProduceData(7, classID, script, label));
    EXPECT_EQ(script.localSerializedFileIndex, 2);
    EXPECT_EQ(script.localIdentifierInFile, 12001);
}

namespace
{
// An old script component layout: fixed fields before m_Script.
struct OldBehaviour
{
    static const char* GetTypeName() { return "MonoBehaviour"; }
    static constexpr bool kMayHoldReferences = false;
    int32_t gameObjectFile = 0;
    int32_t gameObjectPath = 0;
    uint8_t enabled = 0;
    int32_t scriptFile = 0;
    int32_t scriptPath = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObjectFile, "m_GameObjectFile");
        transfer.Transfer(gameObjectPath, "m_GameObjectPath");
        transfer.Transfer(enabled, "m_Enabled");
        // The fields so far take 4 + 4 + 1 = 9 bytes; aligning moves the script reference to byte
        // 12, where BehaviourBytes puts it.
        transfer.Align();
        transfer.Transfer(scriptFile, "m_Script");
        transfer.Transfer(scriptPath, "m_ScriptPath");
    }
};
// Its name comes first and has no fixed length, so the position of m_Script cannot be worked out
// from the tree alone.
struct VariableBehaviour
{
    static const char* GetTypeName() { return "MonoBehaviour"; }
    static constexpr bool kMayHoldReferences = false;
    EngineString name;
    int64_t script = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(script, "m_Script");
    }
};

Bytes BehaviourBytes(int32_t scriptFile, int32_t scriptPath, bool bigEndian)
{
    // m_GameObject (8), m_Enabled (1) padded to 12, then the script pair.
    Bytes bytes(20, 0);
    int32_t words[2] = {scriptFile, scriptPath};
    // Each word is reversed separately. The other bytes are zero and read the same in either
    // order.
    for (int32_t& word : words)
    {
        if (bigEndian)
            ReverseBytes(word);
    }
    std::memcpy(bytes.data() + 12, words, 8);
    return bytes;
}
} // namespace

TEST_F(SerializedFileTest, ScriptsOfOldFilesAreExtractedFromTheObjects)
{
    OldBehaviour layout;
    TypeTree tree(kMemTypeTree);
    BuildTree(layout, tree);
    // m_Script is a PPtr of (int, int) in these versions: 8 bytes. Widen the stored
    // node accordingly.
    tree.GetNode(FindByPath(tree.Root(), "m_Script")).m_ByteSize = 8;
    // Both versions come before 11, the first to store a list of script types, so the reader has
    // to build one. They also differ in tree form: nested for 9, flat for 10.
    for (uint32_t version : {9u, 10u})
    {
        for (bool bigEndian : {false, true})
        {
            FileBuilder builder;
            builder.version = version;
            builder.bigEndian = bigEndian;
            builder.types.push_back({114, &tree, Hash128(), Hash128()});
            // Objects 1 and 3 name the same script and must share an entry. The list follows first
            // appearance: (1, 500) at index 0, then (0, 77) at index 1.
            builder.objects.push_back({1, 114, 114, -1, 0, BehaviourBytes(1, 500, bigEndian)});
            builder.objects.push_back({2, 114, 114, -1, 0, BehaviourBytes(0, 77, bigEndian)});
            builder.objects.push_back({3, 114, 114, -1, 0, BehaviourBytes(1, 500, bigEndian)});
            FileBuilder::External builtin;
            builtin.path = "library/talvo default resources";
            builder.externals.push_back(builtin);
            const Bytes bytes = builder.Build();
            FileHandle file;
            ASSERT_EQ(OpenBytes(*file, bytes), 0) << file->GetErrorText().c_str();
            ASSERT_EQ(file->GetScriptTypes().size(), 2u);
            EXPECT_EQ(file->GetScriptTypes()[0].localSerializedFileIndex, 1);
            EXPECT_EQ(file->GetScriptTypes()[0].localIdentifierInFile, 500);
            EXPECT_EQ(file->GetScriptTypes()[1].localIdentifierInFile, 77);
            EXPECT_EQ(file->FindObject(1)->scriptTypeIndex, 0);
            EXPECT_EQ(file->FindObject(2)->scriptTypeIndex, 1);
            EXPECT_EQ(file->FindObject(3)->scriptTypeIndex, 0);
        }
    }

    // A field of variable size before m_Script, and an m_Script beyond the object's
    // bytes, both refuse the file.
    VariableBehaviour variable;
    TypeTree variableTree(kMemTypeTree);
    BuildTree(variable, variableTree);
    struct Case
    {
        const TypeTree* tree;
        size_t objectSize;
    };
    // The first case has enough data but no fixed script position. The second has a good tree, but
    // its 16 bytes end in the middle of the script pair at bytes 12 to 20.
    for (const Case& c : {Case{&variableTree, 20}, Case{&tree, 16}})
    {
        FileBuilder builder;
        builder.version = 10;
        builder.types.push_back({114, c.tree, Hash128(), Hash128()});
        Bytes data = BehaviourBytes(1, 500, false);
        data.resize(c.objectSize);
        builder.objects.push_back({1, 114, 114, -1, 0, data});
        const Bytes bytes = builder.Build();
        LogCapture log;
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, bytes), -1);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Script extraction failure"});
    }
}

TEST(SerializedFileOnDiskTest, OpensAFileAndAFileInsideALargerOne)
{
    char pattern[] = "/tmp/talvo-sfile-XXXXXX";
    // Creates the file and fills its real name into pattern. The descriptor is closed at once, as
    // the file is reopened by path.
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    // The file system is created before the read manager, and both must exist before a file is
    // opened by path. They are destroyed in the opposite order, after the files have been
    // released.
    CreateFileSystem();
    CreateAsyncReadManager();

    SerializedFileWriter writer(false);
    const uint8_t payload[6] = {1, 2, 3, 4, 5, 6};
    writer.AddObjectData(3, 49, 49, -1, payload, sizeof(payload));
    dynamic_array<uint8_t> written(kMemTempAlloc);
    writer.WriteToBuffer(written);
    // 100 bytes before and 50 after the file.
    Bytes container(100, 0);
    // All positions inside the written file now lie 100 bytes further on in the container, so a
    // reader that forgot the start offset would look in the filler.
    container.insert(container.end(), written.begin(), written.end());
    container.insert(container.end(), 50, 0);
    FILE* out = std::fopen(pattern, "wb");
    std::fwrite(container.data(), 1, container.size(), out);
    std::fclose(out);

    {
        SerializedFile* file = CreateSerializedFile();
        // The end is a position in the container, not a length, so it includes the 100 bytes in
        // front.
        EXPECT_EQ(file->InitializeRead(pattern, ResourceImageGroup(), SerializedFile::kDefaultBlockSize, 0, 100,
                                       static_cast<uint32_t>(100 + written.size())),
                  0)
            << file->GetErrorText().c_str();
        EXPECT_TRUE(file->HasObject(3));
        // The options passed were 0, so this bit was set while the file was being opened.
        EXPECT_EQ(file->GetOptions(), 0x100);
        // Creation gave one reference and this adds another, so two releases are needed; the first
        // must leave the file alive.
        file->Retain();
        EXPECT_EQ(file->GetRefCount(), 2);
        file->Release();
        file->Release();
    }
    {
        // The same file read as a file of its own starts with filler, not a header.
        LogCapture log;
        SerializedFile* file = CreateSerializedFile();
        EXPECT_EQ(file->InitializeRead(pattern, ResourceImageGroup(), SerializedFile::kDefaultBlockSize, 0), -1);
        // Reading through the file system, the error names the real path instead of the fixed one
        // of the memory cache.
        EXPECT_NE(std::string(file->GetErrorText().c_str()).find(pattern), std::string::npos);
        EXPECT_TRUE(log.Messages().empty());
        file->Release();
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
    std::remove(pattern);
}
} // namespace sfile_test
