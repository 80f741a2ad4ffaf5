#include "Runtime/Serialize/SerializedFile/Tests/ObjectTestSupport.h"

#include "Tests/Fuzz/FuzzSeeds.h"

#include <cstdarg>

namespace sfile_test
{
TALVO_IMPLEMENT_OBJECT_SERIALIZE(Sample)

namespace
{
// A fixed-seed xorshift: the same mutations on every run.
struct Random
{
    uint32_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t Below(uint32_t bound) { return Next() % bound; }
};

// Keeps thousands of expected errors off the console while the mutations run.
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

struct Base
{
    std::string name;
    Bytes bytes;
};

std::vector<Base> BaseFiles(Object& text, Object& sample)
{
    std::vector<Base> bases;
    SerializedFileWriter writer;
    writer.AddObject(1, text);
    writer.AddObject(2, sample);
    writer.AddObject(3, text);
    bases.push_back({"writer", FileBytes(writer)});

    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(sample, tree, 0);
    for (uint32_t version : {15u, 12u, 9u, 8u})
    {
        ByteSink sink;
        sink.bigEndian = version != 12;
        sink.Put(int32_t(5));
        sink.Put(2.0f);
        sink.PutString("fuzz");
        FileBuilder builder;
        builder.version = version;
        builder.bigEndian = sink.bigEndian;
        builder.types.push_back({Sample::kClassID, &tree, Hash128(), Hash128()});
        builder.objects.push_back({4, Sample::kClassID, Sample::kClassID, -1, 0, sink.bytes});
        builder.objects.push_back({6, Sample::kClassID, Sample::kClassID, -1, 0, sink.bytes});
        FileBuilder::External external;
        external.path = "library/talvo default resources";
        builder.externals.push_back(external);
        bases.push_back({"built-v" + std::to_string(version) + (sink.bigEndian ? "-big-endian" : ""),
                         builder.Build()});
    }

    // A script component stored before the script asset it names (local IDs 3 and 5), with
    // its script type record, in both byte orders: the loader reads the script first.
    for (const bool bigEndian : {false, true})
    {
        constexpr int32_t kComponentClass = 114;
        constexpr int32_t kScriptClass = 115;
        ByteSink component;
        component.bigEndian = bigEndian;
        component.Put(int32_t(0)); // m_GameObject
        component.Put(int64_t(0));
        component.Put(uint8_t(1)); // m_Enabled
        component.Put(uint8_t(0));
        component.Put(uint16_t(0));
        component.Put(int32_t(0)); // m_Script: local ID 5 of this file
        component.Put(int64_t(5));
        component.PutString("");   // m_Name
        component.Put(int32_t(42)); // the script's one int
        ByteSink script;
        script.bigEndian = bigEndian;
        script.PutString("Stored"); // m_Name
        script.PutString("");       // the script text
        script.Put(int32_t(0));     // execution order
        for (int i = 0; i < 4; ++i)
            script.Put(uint32_t(0)); // properties hash
        script.PutString("Stored");
        script.PutString("Game");
        script.PutString("Game.dll");
        script.Put(uint32_t(0)); // not an editor script, padded
        FileBuilder builder;
        builder.version = 15;
        builder.bigEndian = bigEndian;
        builder.typeTrees = false;
        Hash128 scriptID;
        scriptID.u64[0] = 0x5107ed;
        builder.types.push_back({-1, nullptr, scriptID, Hash128()});
        builder.types.push_back({kScriptClass, nullptr, Hash128(), Hash128()});
        builder.scriptTypes.push_back({0, 5});
        builder.objects.push_back({3, -1, kComponentClass, 0, 0, component.bytes});
        builder.objects.push_back({5, kScriptClass, kScriptClass, -1, 0, script.bytes});
        bases.push_back({std::string("component-before-script") + (bigEndian ? "-big-endian" : ""), builder.Build()});
    }
    return bases;
}
} // namespace

// Damaged headers and metadata must give an answer (usually -1) and tables that stay
// inside the file, never a crash, a hang or a read past the data.
TEST_F(ObjectFileTest, MutatedHeadersAndMetadataAreRefusedOrConsistent)
{
    TextAsset* text = Make<TextAsset>();
    text->SetScriptText(EngineString("some text"));
    Sample* sample = Make<Sample>();
    sample->m_Label = "label";
    const std::vector<Base> bases = BaseFiles(*text, *sample);

    SetConsoleCallback(&QuietConsole);
    LogCapture log;
    Random random{0x2545F491u};
    const uint32_t kBoundaries[] = {0, 1, 3, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 20};
    int opened = 0;
    for (const Base& base : bases)
    {
        // The header and the metadata: after the header from version 9 on, at the end before.
        const uint32_t metadataSize = GetBE32(base.bytes, 0);
        const bool atEnd = GetBE32(base.bytes, 8) < 9;
        const size_t region = std::min<size_t>(base.bytes.size(), 20 + metadataSize + 1);
        for (int iteration = 0; iteration < 1500; ++iteration)
        {
            Bytes bytes = base.bytes;
            const uint32_t edits = 1 + random.Below(4);
            for (uint32_t e = 0; e < edits; ++e)
            {
                size_t at = random.Below(static_cast<uint32_t>(region));
                if (atEnd && at >= 20)
                    at = base.bytes.size() - 1 - random.Below(metadataSize);
                switch (random.Below(3))
                {
                case 0:
                    bytes[at] = static_cast<uint8_t>(random.Next());
                    break;
                case 1:
                    bytes[at] ^= static_cast<uint8_t>(1u << random.Below(8));
                    break;
                default:
                    if (at + 4 <= bytes.size())
                    {
                        const uint32_t value = kBoundaries[random.Below(8)];
                        std::memcpy(bytes.data() + at, &value, 4);
                    }
                    break;
                }
            }
            if (random.Below(8) == 0)
                bytes.resize(random.Below(static_cast<uint32_t>(bytes.size())));

            FileHandle file;
            const int32_t result = OpenBytes(*file, bytes);
            ASSERT_TRUE(result == 0 || result == 1 || result == -1);
            if (result != 0)
                continue;
            ++opened;
            for (const SerializedObjectInfo& info : file->GetObjects())
            {
                ASSERT_LE(uint64_t(info.byteStart) + info.byteSize, bytes.size());
                // Reading may report mismatches, but must stay within the object.
                Object* target = nullptr;
                if (info.classID == Sample::kClassID)
                    target = Make<Sample>();
                else if (info.classID == TextAsset::kClassID)
                    target = Make<TextAsset>();
                if (target != nullptr)
                {
                    file->ReadObject(info.localIdentifierInFile, false, true, *target);
                    DestroyObject(target);
                }
            }
        }
    }
    SetConsoleCallback(nullptr);
    // Some mutations hit bytes that do not matter; the rest were refused.
    EXPECT_GT(opened, 0);
}

// The seed corpus of the serialized-file fuzz entry (Tests/Fuzz/Corpus/SerializedFile;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): the base files above, each of which opens
// cleanly.
TEST_F(ObjectFileTest, SeedCorporaOpenAndAreWritten)
{
    TextAsset* text = Make<TextAsset>();
    text->SetScriptText(EngineString("some text"));
    Sample* sample = Make<Sample>();
    sample->m_Label = "label";
    FuzzSeeds seeds("Runtime/Serialize/SerializedFile", "SerializedFile");
    for (const Base& base : BaseFiles(*text, *sample))
    {
        FileHandle file;
        EXPECT_EQ(OpenBytes(*file, base.bytes), 0) << base.name;
        seeds.Add(base.name, base.bytes);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace sfile_test
