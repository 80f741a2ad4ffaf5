/*
 * Checks how text assets and preload data are stored and read back, down to single bytes, layout
 * flags and reference IDs. Text assets are written into a serialized file in memory, which is
 * opened and read into a second object, once with the current layout and once with an older one.
 * Preload data skips the file: it goes through a memory block, through hand-assembled bytes in
 * both byte orders, and through a remap pass that rewrites its references in place. Targets often
 * start with contents of their own, so a test can tell what a read replaced from what it left
 * alone.
 */
#include "Runtime/Serialize/SerializedFile/Tests/ObjectTestSupport.h"

namespace sfile_test
{
namespace
{
// A text asset stored before m_PathName existed.
struct TextAssetV1
{
    // Gives the old layout's tree the same root type name as the current class, whose root is also
    // "TextAsset".
    static const char* GetTypeName() { return "TextAsset"; }
    static constexpr bool kMayHoldReferences = false;
    EngineString m_Name;
    EngineString m_Script;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Script, "m_Script");
        transfer.Align();
    }
};

class CountingFunctor : public GenerateIDFunctor
{
public:
    // Records the ID it is asked about and answers that ID plus one, so a test can see both which
    // references were visited and whether the answer was written back.
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1;
    }
    std::vector<int32_t> seen;
};
} // namespace

TEST_F(ObjectFileTest, TextAssetKeepsEveryByteOfItsScript)
{
    TextAsset* source = Make<TextAsset>();
    // Five bytes with zeros inside and no terminator. Code that took the text for a C string would
    // keep only the "a", which is why the size is passed along and the result is compared with
    // memcmp.
    const char script[] = {'a', 0, 'b', 0, 'c'};
    EXPECT_TRUE(source->SetScriptText(script, sizeof(script)));
    source->SetPathName("Assets/notes.bytes");
    source->SetName("notes");
    EXPECT_TRUE(source->GetScriptName().empty());

    SerializedFileWriter writer;
    writer.AddObject(4, *source);
    const Bytes bytes = FileBytes(writer);
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    // Capturing starts after the file is open, so the final check covers messages from the read,
    // not from opening.
    LogCapture log;
    TextAsset* target = Make<TextAsset>();
    file->ReadObject(4, false, true, *target);
    ASSERT_EQ(target->GetScriptText().size(), sizeof(script));
    EXPECT_EQ(std::memcmp(target->GetScriptText().data(), script, sizeof(script)), 0);
    EXPECT_STREQ(target->GetPathName().c_str(), "Assets/notes.bytes");
    EXPECT_STREQ(target->GetName(), "notes");
    EXPECT_TRUE(log.Messages().empty());

    // Layout: m_Name, m_Script (flags 0x4000001), m_PathName (flag 1), texts padded.
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*source, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "TextAsset");
    TypeTreeIterator child = root.Children();
    const char* names[] = {"m_Name", "m_Script", "m_PathName"};
    for (const char* name : names)
    {
        ASSERT_FALSE(child.IsNull());
        EXPECT_STREQ(child.Name(), name);
        EXPECT_STREQ(child.Type(), "string");
        // The alignment flag is looked for on the string's Array child, not on the string node
        // itself.
        EXPECT_NE(FindByPath(child, "Array").GetNode().m_MetaFlag & kMetaAlignAfter, 0u) << name;
        child = child.Next();
    }
    // Masking and comparing with the same value requires both bits to be set; a plain non-zero
    // test would pass with one.
    EXPECT_EQ(FindByPath(root, "m_Script").GetNode().m_MetaFlag & 0x4000001u, 0x4000001u);
    EXPECT_EQ(FindByPath(root, "m_PathName").GetNode().m_MetaFlag & 1u, 1u);
}

TEST_F(ObjectFileTest, TextAssetStoredWithoutPathNameKeepsItsPathName)
{
    TextAssetV1 old;
    old.m_Name = "legacy";
    old.m_Script = "text";
    TypeTree tree(kMemTypeTree);
    BuildTree(old, tree);
    const Bytes data = WriteValue(old);
    SerializedFileWriter writer;
    // Registers the old tree as the stored layout for the class, so the file describes two fields
    // while the object being read has three.
    writer.AddType(TextAsset::kClassID, &tree);
    writer.AddObjectData(1, TextAsset::kClassID, TextAsset::kClassID, -1, data.data(), data.size());
    const Bytes bytes = FileBytes(writer);
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    TextAsset* target = Make<TextAsset>();
    // A marker set before the read. The stored tree has no m_PathName, so the read must leave this
    // value as it is.
    target->SetPathName("kept");
    file->ReadObject(1, false, true, *target);
    EXPECT_STREQ(target->GetScriptText().c_str(), "text");
    EXPECT_STREQ(target->GetName(), "legacy");
    EXPECT_STREQ(target->GetPathName().c_str(), "kept");
}

TEST_F(ObjectFileTest, PreloadDataArraysTakeTheStoredCounts)
{
    PreloadData* source = Make<PreloadData>();
    PreloadData* target = Make<PreloadData>();
    // The target starts with 5 assets and 3 dependencies and is reused by each case, so the asset
    // count goes 5, 3, 0, 7 and the dependency count 3, 2, 0, 4. Shrinking, emptying and growing
    // are all covered, and leftovers from an earlier case would show.
    for (int32_t i = 0; i < 5; ++i)
        target->m_Assets.push_back(PPtr<Object>(100 + i));
    target->m_Dependencies.resize(3);

    struct Case
    {
        std::vector<int32_t> assets;
        std::vector<std::string> dependencies;
    };
    const Case cases[] = {
        {{10, -4, 0}, {"a", "bundle-b"}}, {{}, {}}, {{7, 8, 9, 10, 11, 12, 13}, {"x", "y", "z", "w"}}};
    for (const Case& c : cases)
    {
        source->m_Assets.clear();
        for (int32_t id : c.assets)
            source->m_Assets.push_back(PPtr<Object>(id));
        source->m_Dependencies.clear();
        for (const std::string& name : c.dependencies)
            source->m_Dependencies.emplace_back(name.c_str(), kMemString);

        // Without file references an ID travels as itself.
        BlockMemoryCacheWriter writer(kMemTempAlloc);
        WriteObjectToMemory(*source, writer, 0);
        ASSERT_TRUE(ReadObjectFromMemory(*target, writer, 0));
        dynamic_array<int32_t> ids(kMemTempAlloc);
        target->GetAssetInstanceIDs(ids);
        EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), c.assets);
        ASSERT_EQ(target->m_Dependencies.size(), c.dependencies.size());
        for (size_t i = 0; i < c.dependencies.size(); ++i)
            EXPECT_STREQ(target->m_Dependencies[i].c_str(), c.dependencies[i].c_str());
    }
    EXPECT_TRUE(target->IgnoresGarbageDependencies());
}

TEST_F(ObjectFileTest, PreloadDataReadsTheSameFromEitherByteOrder)
{
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*Make<PreloadData>(), tree, 0);
    const TypeTreeIterator pathID = FindByPath(tree.Root(), "m_Assets.Array.data.m_PathID");
    ASSERT_FALSE(pathID.IsNull());
    EXPECT_STREQ(pathID.Type(), "SInt64");
    EXPECT_EQ(pathID.GetNode().m_MetaFlag & 1u, 1u);
    EXPECT_STREQ(FindByPath(tree.Root(), "m_Assets.Array.data").Type(), "PPtr<Object>");
    EXPECT_STREQ(FindByPath(tree.Root(), "m_Dependencies.Array.data").Type(), "string");

    for (bool bigEndian : {false, true})
    {
        ByteSink sink;
        sink.bigEndian = bigEndian;
        sink.PutString("preload");
        // The asset count, followed by two references of a 32-bit and a 64-bit part each. The
        // instance ID sits in the first part with the second zero, so 44 and -6 must come back as
        // they are; the negative one also checks the sign.
        sink.Put(int32_t(2));
        sink.Put(int32_t(44));
        sink.Put(int64_t(0));
        sink.Put(int32_t(-6));
        sink.Put(int64_t(0));
        sink.Put(int32_t(2));
        sink.PutString("one");
        sink.PutString("three");
        MemoryCacheReader cache(sink.bytes.data(), sink.bytes.size());
        PreloadData* target = Make<PreloadData>();
        uint64_t end = 0;
        // The two transfers are separate types with their own read methods, hence the repeated
        // setup. Pairing big-endian bytes with the swapping one presumes a little-endian host.
        if (bigEndian)
        {
            SwappedStreamReadTransfer transfer;
            transfer.SetFlagsAndLabel(0, kMemBaseObject);
            transfer.GetCachedReader().InitRead(cache, 0, sink.bytes.size());
            target->ReadFieldsSwapped(transfer);
            end = transfer.GetCachedReader().End();
        }
        else
        {
            StreamReadTransfer transfer;
            transfer.SetFlagsAndLabel(0, kMemBaseObject);
            transfer.GetCachedReader().InitRead(cache, 0, sink.bytes.size());
            target->ReadFields(transfer);
            end = transfer.GetCachedReader().End();
        }
        // The reader must stop exactly at the last byte; a field read with the wrong width or
        // padding would move this position.
        EXPECT_EQ(end, sink.bytes.size());
        EXPECT_STREQ(target->GetName(), "preload");
        ASSERT_EQ(target->m_Assets.size(), 2u);
        EXPECT_EQ(target->m_Assets[0].GetInstanceID(), 44);
        EXPECT_EQ(target->m_Assets[1].GetInstanceID(), -6);
        ASSERT_EQ(target->m_Dependencies.size(), 2u);
        EXPECT_STREQ(target->m_Dependencies[1].c_str(), "three");
    }
}

TEST_F(ObjectFileTest, PreloadDataRemapVisitsEveryAsset)
{
    PreloadData* data = Make<PreloadData>();
    data->m_Assets.push_back(PPtr<Object>(2));
    data->m_Assets.push_back(PPtr<Object>(0));
    data->m_Assets.push_back(PPtr<Object>(-8));
    CountingFunctor functor;
    PPtrRemapTransfer transfer(0, &functor, true);
    data->RemapPPtrs(transfer);
    // The ID 0 must reach the functor too, in its place between the others, rather than being
    // skipped.
    EXPECT_EQ(functor.seen, (std::vector<int32_t>{2, 0, -8}));
    // -8 plus one is -7, which shows that the functor's answer was stored back into the array.
    EXPECT_EQ(data->m_Assets[2].GetInstanceID(), -7);
}
} // namespace sfile_test
