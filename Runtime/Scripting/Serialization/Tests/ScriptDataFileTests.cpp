// Script data through serialized files: script components of two classes written into
// one file, with and without type trees, read back through the persistent manager on
// the main thread and with the loading thread's reads; references within the file and
// into another file; one type record per script class; a stored layout of an older
// class read by name; files of the other byte order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"

namespace script_data_test
{
namespace
{
// Scripts come before the components that use them, as in a player's data: a component
// read before its script has no class to read its fields into yet.
constexpr int64_t kZooScript = 2;
constexpr int64_t kZooBehaviour = 3;
constexpr int64_t kLinksBehaviour = 4;
constexpr int64_t kInside = 5;
constexpr int64_t kLinksScript = 1;
constexpr int64_t kOutside = 1;
// What a reference to "outside" is written as before it is pointed there.
constexpr int32_t kOutsideMarker = 0x7a7a7a7a;

class ScriptDataFileTest : public ScriptDataFileWorld
{
protected:
    ScriptDataFileTest() : ScriptDataFileWorld("talvo-script-data-") {}

    // Each round writes and loads files of its own.
    std::string PathOf(const char* name) const { return (m_Folder / (std::to_string(m_Round) + name)).string(); }

    // A game object alone, as its file stores it.
    static GameObject* Loose(const char* name)
    {
        GameObject* go = static_cast<GameObject*>(
            CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(name);
        return go;
    }

    // The component's own fields (no game object, enabled, the script in this file, no
    // name), then the script's fields.
    static std::vector<uint8_t> StoredBehaviour(int64_t scriptPathID, const std::vector<uint8_t>& scriptFields)
    {
        Bytes bytes;
        bytes.Reference(0, 0).Put<uint8_t>(1).Pad().Reference(0, scriptPathID).Text("");
        bytes.Append(scriptFields);
        return bytes.Data();
    }

    // A script component of the Game class with its script asset.
    static MonoBehaviour* Behaviour(const char* name, const char* className)
    {
        MonoBehaviour* behaviour = AddScript(MakeObject(name), className);
        behaviour->SetScript(PPtr<MonoScript>(ScriptAsset(className)));
        return behaviour;
    }

    // The new class's component, stored with the old class's layout (a type record of its
    // own) and the given script fields; its script is in the file too.
    static void AddOldLayoutBehaviour(SerializedFileWriter& writer, int64_t scriptPathID, int64_t pathID,
                                      const std::vector<uint8_t>& scriptFields)
    {
        constexpr int32_t kOldLayoutKey = -100;
        MonoBehaviour* old = Behaviour("Old keeper", "ZooOld");
        MonoBehaviour* fresh = Behaviour("New keeper", "ZooNew");
        TypeTree oldTree(kMemTypeTree);
        BuildObjectTypeTree(*old, oldTree, kTransferFileReferences);
        writer.AddType(kOldLayoutKey, &oldTree, Hash128());
        ASSERT_TRUE(writer.AddObject(scriptPathID, *static_cast<MonoScript*>(fresh->GetScript())));
        ASSERT_TRUE(writer.AddObject(pathID, *fresh));
        const std::vector<uint8_t> bytes = StoredBehaviour(scriptPathID, scriptFields);
        writer.AddObjectData(pathID, MonoBehaviour::kClassID, kOldLayoutKey, writer.GetScriptTypeIndexOfObject(pathID),
                             bytes.data(), bytes.size());
    }

    // Adds the live behaviour for its type record and script type, then its stored bytes.
    static void AddBehaviour(SerializedFileWriter& writer, int64_t pathID, MonoBehaviour& behaviour,
                             const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(writer.AddObject(pathID, behaviour));
        writer.AddObjectData(pathID, MonoBehaviour::kClassID, writer.GetTypeKeyOfObject(pathID),
                             writer.GetScriptTypeIndexOfObject(pathID), bytes.data(), bytes.size());
    }

    // The zoo and the links, both naming "outside" and "inside".
    void WriteFiles(bool typeTrees)
    {
        ++m_Round;
        SerializedFileWriter outside(typeTrees);
        ASSERT_TRUE(outside.AddObject(kOutside, *Loose("Outside")));
        ASSERT_TRUE(outside.WriteToFile(PathOf("outside.assets").c_str()));

        SerializedFileWriter writer(typeTrees);
        FileIdentifier external;
        external.pathName = PathOf("outside.assets");
        ASSERT_EQ(1, writer.AddExternal(external));
        ASSERT_TRUE(writer.AddObject(kInside, *Loose("Inside")));

        MonoBehaviour* zooBehaviour = Behaviour("Zoo keeper", "Zoo");
        MonoBehaviour* linksBehaviour = Behaviour("Links keeper", "ZooLinks");
        ASSERT_TRUE(writer.AddObject(kZooScript, *static_cast<MonoScript*>(zooBehaviour->GetScript())));
        ASSERT_TRUE(writer.AddObject(kLinksScript, *static_cast<MonoScript*>(linksBehaviour->GetScript())));

        // The zoo's references point outside: written as a marker, then rewritten.
        Game::Zoo* zoo = static_cast<Game::Zoo*>(zooBehaviour->GetInstance());
        TalvoEngine::Object* marker = aot::New<TalvoEngine::Object>();
        marker->m_InstanceID = kOutsideMarker;
        FillZoo(zoo, marker);
        std::vector<uint8_t> zooFields = WriteScript(zoo);
        const std::vector<uint8_t> written = Bytes().Reference(kOutsideMarker, 0).Data();
        const std::vector<uint8_t> pointed = Bytes().Reference(1, kOutside).Data();
        int replaced = 0;
        for (auto at = std::search(zooFields.begin(), zooFields.end(), written.begin(), written.end());
             at != zooFields.end(); at = std::search(at, zooFields.end(), written.begin(), written.end()))
        {
            std::copy(pointed.begin(), pointed.end(), at);
            ++replaced;
        }
        ASSERT_EQ(2, replaced);
        AddBehaviour(writer, kZooBehaviour, *zooBehaviour, StoredBehaviour(kZooScript, zooFields));

        // The links: a game object where a transform belongs (null), the game object in
        // this file, and an array of transforms given a game object and nothing.
        Bytes links;
        links.Reference(0, kInside).Reference(0, kInside).Int(2).Reference(1, kOutside).Reference(0, 0);
        AddBehaviour(writer, kLinksBehaviour, *linksBehaviour, StoredBehaviour(kLinksScript, links.Data()));
        ASSERT_TRUE(writer.WriteToFile(PathOf("both.assets").c_str()));
    }

    // Layout and corruption reports of the reads.
    size_t ReadProblems()
    {
        size_t count = 0;
        for (const auto& message : log.messages)
            count += message.message.find("serialization layout") != std::string::npos ||
                             message.message.find("corrupted") != std::string::npos
                         ? 1
                         : 0;
        return count;
    }

    int32_t InstanceIDOf(const char* file, int64_t pathID)
    {
        return m_Persistent->SerializedObjectIdentifierToInstanceID(PathOf(file), pathID);
    }

    // The whole file on the loading thread, or its scripts one by one on this one.
    void Load(const char* file, std::initializer_list<int64_t> scripts, bool loadingThread)
    {
        if (loadingThread)
        {
            LoadProgress progress;
            ASSERT_EQ(0, m_Persistent->LoadFileCompletelyThreaded(PathOf(file), nullptr, nullptr, -1, false, progress));
            m_Persistent->IntegrateAllThreadedObjects();
        }
        else
        {
            for (const int64_t script : scripts)
                ASSERT_NE(nullptr, LookupObjectByInstanceID(InstanceIDOf(file, script), kLookupMayLoad));
        }
    }
    MonoBehaviour* Loaded(const char* file, int64_t pathID)
    {
        return ObjectCast<MonoBehaviour>(LookupObjectByInstanceID(InstanceIDOf(file, pathID), kLookupMayLoad));
    }
    // The script object of a loaded script component (null, and a failure, without one).
    template <class T>
    T* LoadedScript(const char* file, int64_t pathID)
    {
        MonoBehaviour* behaviour = Loaded(file, pathID);
        T* script = behaviour != nullptr ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
        EXPECT_NE(nullptr, script) << "no script object at " << pathID;
        return script;
    }

    void ExpectRead(bool loadingThread)
    {
        Load("both.assets", {kZooScript, kLinksScript}, loadingThread);
        MonoBehaviour* zooBehaviour = Loaded("both.assets", kZooBehaviour);
        MonoBehaviour* linksBehaviour = Loaded("both.assets", kLinksBehaviour);
        ASSERT_NE(nullptr, zooBehaviour);
        ASSERT_NE(nullptr, linksBehaviour);
        ASSERT_NE(nullptr, zooBehaviour->GetInstance());
        ASSERT_NE(nullptr, linksBehaviour->GetInstance());
        ScriptingObjectRef outside = InstanceIDToScriptingObject(InstanceIDOf("outside.assets", kOutside));
        ScriptingObjectRef inside = InstanceIDToScriptingObject(InstanceIDOf("both.assets", kInside));
        ASSERT_NE(nullptr, outside);
        ASSERT_NE(nullptr, inside);
        ExpectZooRead(static_cast<Game::Zoo*>(zooBehaviour->GetInstance()), outside);
        const Game::ZooLinks* links = static_cast<Game::ZooLinks*>(linksBehaviour->GetInstance());
        EXPECT_EQ(nullptr, links->child) << "a game object is no transform";
        EXPECT_EQ(inside, links->owner);
        ASSERT_NE(nullptr, links->children);
        ASSERT_EQ(2, links->children->Length());
        EXPECT_EQ(nullptr, links->children->Items()[0]);
        EXPECT_EQ(nullptr, links->children->Items()[1]);
    }

    int m_Round = 0;
};
} // namespace

TEST_F(ScriptDataFileTest, TwoScriptClassesInOneFileReadBackWithAndWithoutTypeTrees)
{
    for (const bool typeTrees : {true, false})
    {
        for (const bool loadingThread : {false, true})
        {
            SCOPED_TRACE(std::string(typeTrees ? "type trees" : "no type trees") +
                         (loadingThread ? ", loading thread" : ", main thread"));
            WriteFiles(typeTrees);
            ExpectRead(loadingThread);
            EXPECT_EQ(0u, ReadProblems());
        }
    }
}

TEST_F(ScriptDataFileTest, AStoredScriptLayoutThatDiffersIsReadByName)
{
    constexpr int64_t kNewScript = 1, kNewBehaviour = 2;
    for (const bool loadingThread : {false, true})
    {
        SCOPED_TRACE(loadingThread ? "loading thread" : "main thread");
        ++m_Round;
        SerializedFileWriter writer;
        AddOldLayoutBehaviour(writer, kNewScript, kNewBehaviour, WriteScript(FillOldZoo(nullptr)));
        ASSERT_TRUE(writer.WriteToFile(PathOf("differs.assets").c_str()));

        Load("differs.assets", {kNewScript}, loadingThread);
        const Game::ZooNew* read = LoadedScript<Game::ZooNew>("differs.assets", kNewBehaviour);
        ASSERT_NE(nullptr, read);
        ExpectOldZooReadIntoNew(read);
        EXPECT_EQ(0u, ReadProblems());
    }
}

TEST_F(ScriptDataFileTest, ScriptComponentsOfAFileOfTheOtherByteOrderAreRead)
{
    constexpr int64_t kNewScript = 6, kNewBehaviour = 7;
    MonoBehaviour* zooBehaviour = Behaviour("Zoo keeper", "Zoo");
    MonoBehaviour* old = Behaviour("Old keeper", "ZooOld");
    MonoBehaviour* fresh = Behaviour("New keeper", "ZooNew");
    MonoScript* zooScript = static_cast<MonoScript*>(zooBehaviour->GetScript());
    MonoScript* newScript = static_cast<MonoScript*>(fresh->GetScript());
    TypeTree scriptTree(kMemTypeTree), zooTree(kMemTypeTree), oldTree(kMemTypeTree);
    BuildObjectTypeTree(*zooScript, scriptTree, kTransferFileReferences);
    BuildObjectTypeTree(*zooBehaviour, zooTree, kTransferFileReferences);
    BuildObjectTypeTree(*old, oldTree, kTransferFileReferences);
    // Each object written natively, then turned around by its stored layout.
    auto swapped = [](std::vector<uint8_t> bytes, const TypeTree& tree) {
        SwapByTree(bytes, tree);
        return bytes;
    };
    auto scriptBytes = [&](MonoScript& script) {
        BlockMemoryCacheWriter memory(kMemTempAlloc);
        WriteObjectToMemory(script, memory, kTransferFileReferences);
        return swapped(Collect(memory), scriptTree);
    };
    Game::Zoo* zoo = static_cast<Game::Zoo*>(zooBehaviour->GetInstance());
    FillZoo(zoo, nullptr);

    sfile_test::FileBuilder builder;
    builder.bigEndian = true;
    builder.types = {{MonoScript::kClassID, &scriptTree, Hash128(), Hash128()},
                     {-1, &zooTree, Hash128(), Hash128()},
                     {-2, &oldTree, Hash128(), Hash128()}};
    builder.scriptTypes = {{0, kZooScript}, {0, kNewScript}};
    builder.objects.push_back({kZooScript, MonoScript::kClassID, MonoScript::kClassID, -1, 0, scriptBytes(*zooScript)});
    builder.objects.push_back({kZooBehaviour, -1, MonoBehaviour::kClassID, 0, 0,
                               swapped(StoredBehaviour(kZooScript, WriteScript(zoo)), zooTree)});
    builder.objects.push_back({kNewScript, MonoScript::kClassID, MonoScript::kClassID, -1, 0, scriptBytes(*newScript)});
    // A layout that differs is read by name, reversed all the same.
    builder.objects.push_back({kNewBehaviour, -2, MonoBehaviour::kClassID, 1, 0,
                               swapped(StoredBehaviour(kNewScript, WriteScript(FillOldZoo(nullptr))), oldTree)});
    const std::vector<uint8_t> file = builder.Build();
    for (const bool loadingThread : {false, true})
    {
        SCOPED_TRACE(loadingThread ? "loading thread" : "main thread");
        ++m_Round;
        std::ofstream(PathOf("other-order.assets"), std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        Load("other-order.assets", {kZooScript, kNewScript}, loadingThread);
        const Game::Zoo* readZoo = LoadedScript<Game::Zoo>("other-order.assets", kZooBehaviour);
        const Game::ZooNew* readNew = LoadedScript<Game::ZooNew>("other-order.assets", kNewBehaviour);
        ASSERT_NE(nullptr, readZoo);
        ASSERT_NE(nullptr, readNew);
        EXPECT_TRUE(Loaded("other-order.assets", kZooBehaviour)->GetEnabled());
        ExpectZooRead(readZoo, nullptr);
        ExpectOldZooReadIntoNew(readNew);
        EXPECT_EQ(0u, ReadProblems());
    }
}

TEST_F(ScriptDataFileTest, ADamagedCountInAStoredLayoutThatDiffersNamesTheFile)
{
    constexpr int64_t kNewScript = 1, kNewBehaviour = 2;
    ++m_Round;
    SerializedFileWriter writer;
    // The first array count of the old layout (`gone`, after two ints) made absurd.
    std::vector<uint8_t> scriptFields = WriteScript(FillOldZoo(nullptr));
    const uint32_t absurd = 0xffffffffu;
    std::memcpy(scriptFields.data() + 8, &absurd, 4);
    AddOldLayoutBehaviour(writer, kNewScript, kNewBehaviour, scriptFields);
    ASSERT_TRUE(writer.WriteToFile(PathOf("damaged.assets").c_str()));

    Load("damaged.assets", {kNewScript}, false);
    const Game::ZooNew* read = LoadedScript<Game::ZooNew>("damaged.assets", kNewBehaviour);
    ASSERT_NE(nullptr, read);
    bool named = false;
    for (const auto& message : log.messages)
        named = named || (message.message.find("corrupted") != std::string::npos &&
                          message.message.find(PathOf("damaged.assets")) != std::string::npos);
    EXPECT_TRUE(named) << "the damage is reported with the file's name";
    EXPECT_EQ(2, read->second) << "what comes before it is read";
}

TEST_F(ScriptDataFileTest, EachScriptClassHasItsOwnTypeRecordAndScript)
{
    SerializedFileWriter writer;
    MonoBehaviour* first = Behaviour("First", "Zoo");
    MonoBehaviour* second = Behaviour("Second", "ZooLinks");
    MonoBehaviour* third = AddScript(MakeObject("Third"), "Zoo");
    third->SetScript(first->GetScript());
    ASSERT_TRUE(writer.AddObject(kZooScript, *static_cast<MonoScript*>(first->GetScript())));
    ASSERT_TRUE(writer.AddObject(kLinksScript, *static_cast<MonoScript*>(second->GetScript())));
    ASSERT_TRUE(writer.AddObject(10, *first));
    ASSERT_TRUE(writer.AddObject(11, *second));
    ASSERT_TRUE(writer.AddObject(12, *third));
    const int32_t zooKey = writer.GetTypeKeyOfObject(10);
    const int32_t linksKey = writer.GetTypeKeyOfObject(11);
    EXPECT_LT(zooKey, 0);
    EXPECT_LT(linksKey, 0);
    EXPECT_NE(zooKey, linksKey);
    EXPECT_EQ(zooKey, writer.GetTypeKeyOfObject(12));
    EXPECT_EQ(writer.GetScriptTypeIndexOfObject(10), writer.GetScriptTypeIndexOfObject(12));
    EXPECT_NE(writer.GetScriptTypeIndexOfObject(10), writer.GetScriptTypeIndexOfObject(11));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.WriteToBuffer(bytes);
    SerializedFile* file = CreateSerializedFile();
    ASSERT_EQ(0, file->InitializeReadFromCache(TALVO_NEW(MemoryCacheReader, kMemFile)(bytes.data(), bytes.size()),
                                               ResourceImageGroup(), 0));
    // The stored trees are the ones the components build now, their script fields last.
    const struct
    {
        int32_t key;
        MonoBehaviour* behaviour;
        int64_t scriptPathID;
    } cases[] = {{zooKey, first, kZooScript}, {linksKey, second, kLinksScript}};
    for (const auto& c : cases)
    {
        const SerializedType* type = file->FindType(c.key);
        ASSERT_NE(nullptr, type);
        ASSERT_NE(nullptr, type->m_OldType);
        TypeTree rebuilt(kMemTypeTree);
        BuildObjectTypeTree(*c.behaviour, rebuilt, kTransferFileReferences);
        EXPECT_TRUE(TypeTreesEqual(*type->m_OldType, rebuilt));
        Hash128 scriptID;
        int32_t scriptInstanceID = 0;
        ASSERT_TRUE(DescribeScriptComponentType(*c.behaviour, scriptID, scriptInstanceID));
        EXPECT_EQ(scriptID, type->m_ScriptID);
        EXPECT_EQ(c.behaviour->GetScript().GetInstanceID(), scriptInstanceID);
    }
    const SerializedObjectInfo* info = file->FindObject(11);
    ASSERT_NE(nullptr, info);
    ASSERT_GE(info->scriptTypeIndex, 0);
    EXPECT_EQ(kLinksScript, file->GetScriptTypes()[static_cast<size_t>(info->scriptTypeIndex)].localIdentifierInFile);
    file->Release();
}
} // namespace script_data_test
