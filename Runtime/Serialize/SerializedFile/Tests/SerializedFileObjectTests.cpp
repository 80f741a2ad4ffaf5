/*
 * Packs Sample objects into serialized file bytes, opens those bytes and reads each object back
 * into a second Sample. Most tests follow one path: fill or hand-build the object data, let a
 * writer or FileBuilder wrap it into a file, open it, call ReadObject and compare the fields. A
 * LogCapture made just before the step under test shows whether that step logged anything. The
 * cases cover matching layouts, an older stored layout, data longer than the object, both byte
 * orders, hidden built-in objects, script mismatch messages and the listing of objects.
 */
#include "Runtime/Serialize/SerializedFile/Tests/ObjectTestSupport.h"

namespace sfile_test
{
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Sample)

namespace
{
// The layout Sample had before m_Scale was added.
struct SampleV1
{
    static const char* GetTypeName() { return "Sample"; }
    static constexpr bool kMayHoldReferences = false;
    int32_t m_Value = 0;
    EngineString m_Label;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Label, "m_Label");
        transfer.Align();
    }
};
} // namespace

TEST_F(ObjectFileTest, ObjectsReadBackThroughTheFile)
{
    Sample* source = Make<Sample>();
    source->m_Value = 42;
    // Differs from the 1.5 that Reset gives, so a scale that was never read would show. As a power
    // of two it is stored exactly and can be compared without a tolerance.
    source->m_Scale = 0.25f;
    source->m_Label = "hello";
    SerializedFileWriter writer;
    writer.AddObject(7, *source);
    // Declared ahead of the handle because the open file still reads from these bytes; locals are
    // destroyed in reverse order, so the file is released first.
    const Bytes bytes = FileBytes(writer);

    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    LogCapture log;
    Sample* target = Make<Sample>();
    file->ReadObject(7, false, true, *target);
    EXPECT_EQ(target->m_Value, 42);
    EXPECT_EQ(target->m_Scale, 0.25f);
    EXPECT_STREQ(target->m_Label.c_str(), "hello");
    EXPECT_TRUE(target->IsPersistent());
    EXPECT_EQ(target->GetHideFlags(), 0u);
    EXPECT_EQ(file->FindType(Sample::kClassID)->m_EqualState, SerializedType::kEqual);
    EXPECT_TRUE(log.Messages().empty());

    // An absent identifier leaves the object alone.
    target->m_Value = 5;
    file->ReadObject(8, false, true, *target);
    EXPECT_EQ(target->m_Value, 5);
}

TEST_F(ObjectFileTest, AnOlderStoredLayoutIsReadByFieldName)
{
    SampleV1 old;
    old.m_Value = 17;
    old.m_Label = "old";
    TypeTree tree(kMemTypeTree);
    BuildTree(old, tree);
    // The tree and the data both come from SampleV1's Transfer, so the file describes exactly the
    // bytes it holds: the value, the label and the alignment, with no scale.
    const Bytes data = WriteValue(old);
    SerializedFileWriter writer;
    // The old tree is registered under the live class ID. The reader then finds a stored layout
    // for Sample that differs from the current one and has to match fields by name.
    writer.AddType(Sample::kClassID, &tree);
    writer.AddObjectData(1, Sample::kClassID, Sample::kClassID, -1, data.data(), data.size());
    const Bytes bytes = FileBytes(writer);

    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    LogCapture log;
    Sample* target = Make<Sample>();
    // Neither the stored data nor Reset yields 9, so finding 1.5 afterwards proves the field was
    // reset rather than left alone.
    target->m_Scale = 9;
    // Both flags are the opposite of those in the other reads, and the object is expected to be
    // non-persistent afterwards.
    file->ReadObject(1, true, false, *target);
    EXPECT_EQ(target->m_Value, 17);
    EXPECT_STREQ(target->m_Label.c_str(), "old");
    // Not stored: the value Reset gives.
    EXPECT_EQ(target->m_Scale, 1.5f);
    EXPECT_FALSE(target->IsPersistent());
    EXPECT_EQ(file->FindType(Sample::kClassID)->m_EqualState, SerializedType::kDifferent);
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(ObjectFileTest, ANativeReadThatStopsShortIsReported)
{
    Sample* source = Make<Sample>();
    source->m_Label = "abc";
    Bytes data = WriteObject(*source);
    // Taken before the data grows. The read consumes this many bytes while the file's table
    // promises four more, and the message has to quote both numbers.
    const size_t readSize = data.size();
    data.resize(data.size() + 4, 0);
    SerializedFileWriter writer(false);
    writer.AddObjectData(1, Sample::kClassID, Sample::kClassID, -1, data.data(), data.size());
    const Bytes bytes = FileBytes(writer);

    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    LogCapture log;
    Sample* target = Make<Sample>();
    file->ReadObject(1, false, true, *target);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Mismatched serialization in the builtin class 'Sample'. (Read " +
                                     std::to_string(readSize) + " bytes but expected " + std::to_string(readSize + 4) +
                                     " bytes)");
}

TEST_F(ObjectFileTest, BigEndianFilesReadTheSameValues)
{
    Sample* layout = Make<Sample>();
    TypeTree tree(kMemTypeTree);
    // The tree comes from the live class, so the bytes put by hand below must follow its order:
    // value, scale, label.
    BuildObjectTypeTree(*layout, tree, 0);
    for (bool bigEndian : {false, true})
    {
        ByteSink sink;
        // The sink and the builder must use the same order; otherwise the file would announce one
        // byte order and its object data would have the other.
        sink.bigEndian = bigEndian;
        // This is 0xFFFE1DC0, stored as C0 1D FE FF or FF FE 1D C0. A missing swap would give
        // 0xC01DFEFF, so the mistake cannot go unnoticed.
        sink.Put(int32_t(-123456));
        sink.Put(3.5f);
        sink.PutString("swap");
        FileBuilder builder;
        builder.bigEndian = bigEndian;
        builder.types.push_back({Sample::kClassID, &tree, Hash128(), Hash128()});
        builder.objects.push_back({2, Sample::kClassID, Sample::kClassID, -1, 0, sink.bytes});
        const Bytes bytes = builder.Build();
        FileHandle file;
        ASSERT_EQ(OpenBytes(*file, bytes), 0);
        LogCapture log;
        Sample* target = Make<Sample>();
        file->ReadObject(2, false, true, *target);
        EXPECT_EQ(target->m_Value, -123456);
        EXPECT_EQ(target->m_Scale, 3.5f);
        EXPECT_STREQ(target->m_Label.c_str(), "swap");
        EXPECT_TRUE(log.Messages().empty());
    }
}

TEST_F(ObjectFileTest, BuiltinResourceObjectsAreHidden)
{
    Sample* source = Make<Sample>();
    SerializedFileWriter writer(false);
    writer.SetVersionString("built by another version");
    writer.AddObject(1, *source);
    const Bytes bytes = FileBytes(writer);
    FileHandle file;
    // The option lets the file open despite its foreign version string, and it makes objects read
    // from the file carry the six low hide flag bits. Without it the first test gets flags of 0.
    ASSERT_EQ(OpenBytes(*file, bytes, SerializedFile::kBuiltinResourcesFileOption), 0);
    Sample* target = Make<Sample>();
    file->ReadObject(1, false, true, *target);
    EXPECT_EQ(target->GetHideFlags(), 0x3Fu);
}

TEST_F(ObjectFileTest, ScriptLayoutMismatchNamesTheScriptWhenKnown)
{
    Sample* behaviour = Make<Sample>();
    FileHandle file;
    {
        LogCapture log;
        // The size expected comes before the size read: 20 and 12 turn into "Read 12 bytes but
        // expected 20 bytes". The report needs no opened file.
        file->ReportSerializationLayoutMismatch(114, 20, 12, *behaviour);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0],
                  "A script behaviour (script unknown or not yet loaded) has a different serialization layout when "
                  "loading. (Read 12 bytes but expected 20 bytes)\nDid you #ifdef TALVO_EDITOR a section of your "
                  "serialized properties in any of your scripts?");
    }
    // The callback is set through a free function and not on the file, so it stays in force until
    // it is cleared at the end of the test.
    SetSerializedFileScriptClassNameFunction(
        [](Object&, EngineString& name)
        {
            name = "Game.BurnTool";
            return true;
        });
    {
        LogCapture log;
        file->ReportSerializationLayoutMismatch(114, 20, 12, *behaviour);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_NE(log.Messages()[0].find("(probably Game.BurnTool?)"), std::string::npos);
    }
    SetSerializedFileScriptClassNameFunction(nullptr);
}

TEST_F(ObjectFileTest, ObjectsWithAFactoryAreListed)
{
    SerializedFileWriter writer(false);
    // Four zero bytes are enough, since the objects are only listed and never read.
    const uint8_t data[4] = {};
    writer.AddObjectData(1, Sample::kClassID, Sample::kClassID, -1, data, 4);
    // Class 999 has no factory, so object 2 must be missing from the list while 1 and 3 keep their
    // order.
    writer.AddObjectData(2, 999, 999, -1, data, 4);
    writer.AddObjectData(3, TextAsset::kClassID, TextAsset::kClassID, -1, data, 4);
    const Bytes bytes = FileBytes(writer);
    FileHandle file;
    ASSERT_EQ(OpenBytes(*file, bytes), 0);
    dynamic_array<int64_t> ids(kMemTempAlloc);
    file->ListObjectsWithFactory(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 3);
}
} // namespace sfile_test
