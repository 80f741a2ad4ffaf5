// Script components read from serialized files through the persistent manager, with the
// bridge's loading answers installed as the player installs them: the script and the
// managed instance come before the component's fields, the awake queue orders by the
// script's execution order, and layout messages name the script class.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Serialize/SerializedFile/Writer/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFlags.h"

using namespace script_component_test;

namespace
{
constexpr int64_t kScriptPathID = 2;
constexpr int64_t kBehaviourPathID = 3;

// Bytes in the stored layout of a file (little-endian, as this machine).
class LoadTestBytes
{
public:
    LoadTestBytes& Int(int32_t value) { return Raw(&value, 4); }
    LoadTestBytes& Long(int64_t value) { return Raw(&value, 8); }
    LoadTestBytes& Byte(uint8_t value) { return Raw(&value, 1); }
    LoadTestBytes& Text(const char* text)
    {
        Int(static_cast<int32_t>(std::strlen(text)));
        Raw(text, std::strlen(text));
        return Align();
    }
    LoadTestBytes& Align()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const dynamic_array<uint8_t>& Bytes() const { return m_Bytes; }

private:
    LoadTestBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    dynamic_array<uint8_t> m_Bytes = dynamic_array<uint8_t>(kMemTempAlloc);
};

class ScriptLoadTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        ScriptComponentTest::SetUp();
        m_Persistent = CreatePathNamePersistentManager();
        m_Folder = std::filesystem::temp_directory_path() / ("talvo-script-load-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        SetPrepareScriptForLoadFunction(&PrepareScriptComponentForLoad);
        SetScriptExecutionOrderFunction(&GetScriptComponentExecutionOrder);
        SetSerializedFileScriptClassNameFunction(&DescribeScriptComponentClass);
    }
    void TearDown() override
    {
        SetSerializedFileScriptClassNameFunction(nullptr);
        SetScriptExecutionOrderFunction(nullptr);
        SetPrepareScriptForLoadFunction(nullptr);
        ScriptComponentTest::TearDown();
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // A file holding the script asset of the Game class (execution order 7) and a script
    // component without game object naming it; `trailing` extra bytes follow the
    // component's fields.
    std::string WriteScriptFile(const char* fileName, const char* className, int64_t scriptPathID, int trailing)
    {
        MonoScript* script = ScriptAsset(className);
        script->SetExecutionOrder(7);
        SerializedFileWriter writer;
        EXPECT_TRUE(writer.AddObject(kScriptPathID, *script));
        // The component's type as the class describes it without script fields.
        MonoBehaviour* shape =
            static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        TypeTree tree(kMemTypeTree);
        BuildObjectTypeTree(*shape, tree, kTransferFileReferences);
        DestroyObject(shape);
        writer.AddType(MonoBehaviour::kClassID, &tree);
        LoadTestBytes bytes;
        bytes.Int(0).Long(0);               // m_GameObject
        bytes.Byte(1).Align();              // m_Enabled
        bytes.Int(0).Long(scriptPathID);    // m_Script, in this file
        bytes.Text("Stored settings");      // m_Name
        for (int i = 0; i < trailing; ++i)
            bytes.Byte(0);
        const int16_t scriptType = writer.AddScriptType(0, scriptPathID);
        writer.AddObjectData(kBehaviourPathID, MonoBehaviour::kClassID, MonoBehaviour::kClassID, scriptType,
                             bytes.Bytes().data(), bytes.Bytes().size());
        const std::string path = (m_Folder / fileName).string();
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        DestroyObject(script);
        return path;
    }

    std::vector<std::string> Logged(LogType type) const
    {
        std::vector<std::string> found;
        for (const ScriptingTests::HandledMessage& message : log.messages)
        {
            if (message.type == type)
                found.push_back(message.message);
        }
        return found;
    }
    std::vector<std::string> Errors() const { return Logged(kLogTypeError); }

    template <class T>
    T* Load(const std::string& path, int64_t localID)
    {
        return ObjectCast<T>(
            LookupObjectByInstanceID(m_Persistent->SerializedObjectIdentifierToInstanceID(path, localID), kLookupMayLoad));
    }

    PersistentManager* m_Persistent = nullptr;
    std::filesystem::path m_Folder;
};
} // namespace

TEST_F(ScriptLoadTest, ComponentsReadFromAFileGetTheirScriptAndInstanceBeforeTheirFields)
{
    // The script loaded first (the loader's usual order): the component is prepared as it
    // is produced. Loaded alone: its own read loads the script it names.
    for (const bool scriptFirst : {true, false})
    {
        SCOPED_TRACE(scriptFirst ? "script loaded first" : "component loaded alone");
        const std::string path = WriteScriptFile(scriptFirst ? "first.assets" : "alone.assets", "Settings",
                                                 kScriptPathID, 0);
        TakeJournal();
        MonoScript* script = scriptFirst ? Load<MonoScript>(path, kScriptPathID) : nullptr;
        MonoBehaviour* behaviour = Load<MonoBehaviour>(path, kBehaviourPathID);
        ASSERT_NE(nullptr, behaviour);
        if (script == nullptr)
            script = Load<MonoScript>(path, kScriptPathID);
        ASSERT_NE(nullptr, script);
        EXPECT_EQ(script->GetInstanceID(), behaviour->GetScript().GetInstanceID());
        EXPECT_EQ(script, static_cast<MonoScript*>(behaviour->GetScript()));
        ASSERT_NE(nullptr, behaviour->GetInstance());
        EXPECT_EQ(GameClass("Settings"), ScriptingObjectGetClass(behaviour->GetInstance()));
        EXPECT_STREQ("Stored settings", behaviour->GetName());
        // A ScriptableObject wakes and enables when loaded.
        EXPECT_EQ((std::vector<std::string>{Entry("Awake", behaviour), Entry("OnEnable", behaviour)}), TakeJournal());

        EXPECT_EQ(7, GetScriptExecutionOrder(behaviour->GetInstanceID()));
        EngineString name;
        EXPECT_TRUE(DescribeScriptComponentClass(*behaviour, name));
        EXPECT_EQ("Game.Settings", name);
    }
    // Nothing was reported missing on the way (the script read after its component named
    // no class yet).
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(Logged(kLogTypeWarning).empty()) << Logged(kLogTypeWarning)[0];
}

TEST_F(ScriptLoadTest, LayoutMessagesNameTheScriptClassAndMissingScriptsLeaveTheComponentInert)
{
    // Four stored bytes more than the fields: the message names the script's class.
    const std::string longer = WriteScriptFile("longer.assets", "Settings", kScriptPathID, 4);
    Load<MonoScript>(longer, kScriptPathID);
    MonoBehaviour* behaviour = Load<MonoBehaviour>(longer, kBehaviourPathID);
    ASSERT_NE(nullptr, behaviour);
    const std::vector<std::string> errors = Errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_NE(std::string::npos, errors[0].find("A script behaviour (probably Game.Settings?) has a different "
                                                      "serialization layout when loading. (Read 48 bytes but expected "
                                                      "52 bytes)"))
        << errors[0];
    log.Clear();

    // A component naming a script the file does not hold: no instance, one warning, and
    // the layout message cannot name a class.
    const std::string missing = WriteScriptFile("missing.assets", "Settings", 99, 0);
    MonoBehaviour* orphan = Load<MonoBehaviour>(missing, kBehaviourPathID);
    ASSERT_NE(nullptr, orphan);
    EXPECT_EQ(nullptr, orphan->GetInstance());
    EXPECT_EQ(nullptr, orphan->GetClass());
    EXPECT_EQ(0, GetScriptExecutionOrder(orphan->GetInstanceID()));
    EngineString name;
    EXPECT_FALSE(DescribeScriptComponentClass(*orphan, name));
    EXPECT_TRUE(Errors().empty());
}

// A file whose script component may come before its script asset: whichever comes first,
// the component is read with its instance, so its stored fields are kept; a stored layout
// without one of the class's fields is read by name (type trees), or named by the script
// in the layout message (streamed).
namespace
{
using script_data_test::Bytes;
using script_data_test::WriteScript;

enum StoredLayout
{
    kStoredAsTheClass,
    kStoredWithoutTheField, // the class's second field is not stored
    kStoredLonger,          // a field the class no longer has follows
};

constexpr int64_t kOrderBehaviour = 3;
constexpr int64_t kOrderLinked = 4;
constexpr int32_t kStoredKept = 42;

class ScriptFieldsLoadOrder : public script_data_test::ScriptDataFileWorld
{
protected:
    ScriptFieldsLoadOrder() : ScriptDataFileWorld("talvo-load-order-") {}

    static MonoBehaviour* LiveBehaviour(const char* className)
    {
        MonoBehaviour* behaviour =
            static_cast<MonoBehaviour*>(CreateObjectOfClass(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetScript(PPtr<MonoScript>(ScriptAsset(className)));
        return behaviour;
    }

    // The component's own fields (no game object, enabled, its script in this file, no
    // name), then the script's.
    static std::vector<uint8_t> Stored(int64_t scriptPathID, const std::vector<uint8_t>& fields)
    {
        Bytes bytes;
        bytes.Reference(0, 0).Put<uint8_t>(1).Pad().Reference(0, scriptPathID).Text("");
        bytes.Append(fields);
        return bytes.Data();
    }

    // The file: the script asset before or after the component, a game object the link
    // points at, and the component stored with its class's fields (filled by `fill`) or
    // with the layout that lacks the class's second field.
    std::string Write(const char* className, const std::function<void(ScriptingObjectRef)>& fill, bool scriptFirst,
                      StoredLayout layout, bool typeTrees)
    {
        const bool lacking = layout == kStoredWithoutTheField;
        const int64_t scriptPathID = scriptFirst ? 2 : 6;
        SerializedFileWriter writer(typeTrees);
        GameObject* linked =
            static_cast<GameObject*>(CreateObjectOfClass(GameObject::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        linked->SetName("Linked");
        EXPECT_TRUE(writer.AddObject(kOrderLinked, *linked));
        MonoBehaviour* live = LiveBehaviour(className);
        EXPECT_TRUE(writer.AddObject(scriptPathID, *static_cast<MonoScript*>(live->GetScript())));
        const int16_t scriptType = writer.AddScriptType(0, scriptPathID);
        std::vector<uint8_t> fields;
        int32_t typeKey = 0;
        if (lacking)
        {
            MonoBehaviour* old = LiveBehaviour("OrderKept");
            static_cast<Game::OrderKept*>(old->GetInstance())->kept = kStoredKept;
            fields = WriteScript(old->GetInstance());
            TypeTree tree(kMemTypeTree);
            BuildObjectTypeTree(*old, tree, kTransferFileReferences);
            typeKey = -100;
            writer.AddType(typeKey, &tree, Hash128());
        }
        else
        {
            fill(live->GetInstance());
            fields = WriteScript(live->GetInstance());
            EXPECT_TRUE(writer.AddObject(kOrderBehaviour, *live));
            typeKey = writer.GetTypeKeyOfObject(kOrderBehaviour);
            if (std::string(className) == "OrderLink")
            {
                // The link is the last field: the live writer knows no file for it.
                const std::vector<uint8_t> pointed = Bytes().Reference(0, kOrderLinked).Data();
                std::copy(pointed.begin(), pointed.end(), fields.end() - static_cast<std::ptrdiff_t>(pointed.size()));
            }
        }
        // Four bytes the class does not read (a field it no longer has).
        if (layout == kStoredLonger)
            fields.insert(fields.end(), {0x5a, 0x5a, 0x5a, 0x5a});
        const std::vector<uint8_t> bytes = Stored(scriptPathID, fields);
        writer.AddObjectData(kOrderBehaviour, MonoBehaviour::kClassID, typeKey, scriptType, bytes.data(), bytes.size());
        const std::string path =
            (m_Folder / (std::to_string(++m_Round) + "-" + className + ".assets")).string();
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    // The whole file on the loading thread, as a scene's shared assets load.
    MonoBehaviour* LoadComponent(const std::string& path)
    {
        LoadProgress progress;
        EXPECT_EQ(0, m_Persistent->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false, progress));
        m_Persistent->IntegrateAllThreadedObjects();
        return ObjectCast<MonoBehaviour>(LookupObjectByInstanceID(
            m_Persistent->SerializedObjectIdentifierToInstanceID(path, kOrderBehaviour), kLookupMayLoad));
    }
    ScriptingObjectRef LinkedWrapper(const std::string& path)
    {
        return InstanceIDToScriptingObject(m_Persistent->SerializedObjectIdentifierToInstanceID(path, kOrderLinked));
    }

    // The linked game object is stored bare, without its transform: the loader's check before
    // waking gives it one and says so. That repair is not what these cases look at.
    std::vector<std::string> AllErrors() const
    {
        std::vector<std::string> found;
        for (const ScriptingTests::HandledMessage& message : log.messages)
            if (message.type == kLogTypeError &&
                message.message.find("Transform component could not be found on game object. Adding one!") ==
                    std::string::npos)
                found.push_back(message.message);
        return found;
    }

    int m_Round = 0;
};

struct OrderKind
{
    const char* className;
    int32_t (*kept)(ScriptingObjectRef);
    std::function<void(ScriptingObjectRef)> fill;
    // Checks the second field: as stored, or (lacking) as the constructor left it.
    std::function<void(ScriptingObjectRef, bool lacking, ScriptingObjectRef linked)> expect;
};

template <class T>
int32_t KeptOf(ScriptingObjectRef instance)
{
    return static_cast<T*>(instance)->kept;
}

// The class's instance with its first field set as stored.
template <class T>
T* SetOrder(ScriptingObjectRef instance)
{
    T* order = static_cast<T*>(instance);
    order->kept = kStoredKept;
    return order;
}

System::String* OrderString(const char* text)
{
    return static_cast<System::String*>(ScriptingStringNew(text));
}
} // namespace

TEST_F(ScriptFieldsLoadOrder, StoredFieldsWhateverComesFirst)
{
    const OrderKind kinds[] = {
        {"OrderNumber", &KeptOf<Game::OrderNumber>, [](ScriptingObjectRef o) { SetOrder<Game::OrderNumber>(o)->number = 1234; },
         [](ScriptingObjectRef o, bool lacking, ScriptingObjectRef)
         { EXPECT_EQ(lacking ? 0 : 1234, static_cast<Game::OrderNumber*>(o)->number); }},
        {"OrderText", &KeptOf<Game::OrderText>, [](ScriptingObjectRef o) { SetOrder<Game::OrderText>(o)->text = OrderString("stored text"); },
         [](ScriptingObjectRef o, bool lacking, ScriptingObjectRef)
         {
             System::String* text = static_cast<Game::OrderText*>(o)->text;
             if (lacking)
                 EXPECT_EQ(nullptr, text);
             else
                 EXPECT_EQ("stored text", text != nullptr ? aot::StringToUTF8(text) : std::string("<null>"));
         }},
        {"OrderItem", &KeptOf<Game::OrderItem>,
         [](ScriptingObjectRef o)
         {
             Game::ZooItem* item = aot::New<Game::ZooItem>();
             item->id = 9;
             item->name = OrderString("stored item");
             SetOrder<Game::OrderItem>(o)->item = item;
         },
         [](ScriptingObjectRef o, bool lacking, ScriptingObjectRef)
         {
             Game::ZooItem* item = static_cast<Game::OrderItem*>(o)->item;
             if (lacking)
             {
                 // Read by name, a class field that is not stored is made as its
                 // constructor makes it.
                 ASSERT_NE(nullptr, item);
                 EXPECT_EQ(7, item->id);
                 return;
             }
             ASSERT_NE(nullptr, item);
             EXPECT_EQ(9, item->id);
             EXPECT_EQ("stored item", item->name != nullptr ? aot::StringToUTF8(item->name) : std::string("<null>"));
         }},
        {"OrderPoints", &KeptOf<Game::OrderPoints>,
         [](ScriptingObjectRef o)
         {
             aot::Array<Game::ZooPoint>* points = aot::Array<Game::ZooPoint>::New(2);
             points->Items()[0].x = 3;
             points->Items()[0].y = -4;
             points->Items()[1].x = 5;
             points->Items()[1].y = 600000;
             SetOrder<Game::OrderPoints>(o)->points = points;
         },
         [](ScriptingObjectRef o, bool lacking, ScriptingObjectRef)
         {
             aot::Array<Game::ZooPoint>* points = static_cast<Game::OrderPoints*>(o)->points;
             if (lacking)
             {
                 EXPECT_TRUE(points == nullptr || points->Length() == 0);
                 return;
             }
             ASSERT_NE(nullptr, points);
             ASSERT_EQ(2, points->Length());
             EXPECT_EQ(3, points->Items()[0].x);
             EXPECT_EQ(-4, points->Items()[0].y);
             EXPECT_EQ(5, points->Items()[1].x);
             EXPECT_EQ(600000, points->Items()[1].y);
         }},
        {"OrderLink", &KeptOf<Game::OrderLink>, [](ScriptingObjectRef o) { SetOrder<Game::OrderLink>(o); },
         [](ScriptingObjectRef o, bool lacking, ScriptingObjectRef linked)
         {
             ASSERT_NE(nullptr, linked);
             EXPECT_EQ(lacking ? nullptr : linked, static_cast<Game::OrderLink*>(o)->link);
         }},
    };
    for (const OrderKind& kind : kinds)
    {
        for (const bool scriptFirst : {true, false})
        {
            for (const StoredLayout layout : {kStoredAsTheClass, kStoredWithoutTheField, kStoredLonger})
            {
                for (const bool typeTrees : {true, false})
                {
                    const bool lacking = layout == kStoredWithoutTheField;
                    SCOPED_TRACE(std::string(kind.className) + (scriptFirst ? ", script first" : ", component first") +
                                 (layout == kStoredAsTheClass       ? ", stored as the class is"
                                  : layout == kStoredWithoutTheField ? ", stored without the field"
                                                                     : ", stored with a field more") +
                                 (typeTrees ? ", type trees" : ", streamed"));
                    log.Clear();
                    const std::string path = Write(kind.className, kind.fill, scriptFirst, layout, typeTrees);
                    MonoBehaviour* behaviour = LoadComponent(path);
                    ASSERT_NE(nullptr, behaviour);
                    ASSERT_NE(nullptr, behaviour->GetInstance()) << "the component read without its instance";
                    EXPECT_EQ(GameClass(kind.className), ScriptingObjectGetClass(behaviour->GetInstance()));
                    // The first field always equals the stored 42.
                    EXPECT_EQ(kStoredKept, kind.kept(behaviour->GetInstance()));
                    const std::vector<std::string> errors = AllErrors();
                    if (layout == kStoredLonger)
                    {
                        // The stored layout is longer than the class reads: the message names
                        // the script, and what the class has kept its stored values.
                        ASSERT_EQ(1u, errors.size());
                        EXPECT_NE(std::string::npos,
                                  errors[0].find(std::string("A script behaviour (probably Game.") + kind.className +
                                                 "?) has a different serialization layout when loading. (Read "))
                            << errors[0];
                        kind.expect(behaviour->GetInstance(), false, LinkedWrapper(path));
                        continue;
                    }
                    if (lacking && !typeTrees)
                    {
                        // Streamed, a shorter layout runs the reader out of the object's
                        // bytes: the file is reported, the missing field reads as nothing.
                        ASSERT_FALSE(errors.empty());
                        EXPECT_NE(std::string::npos, errors[0].find("is corrupted!")) << errors[0];
                        continue;
                    }
                    EXPECT_TRUE(errors.empty()) << errors[0];
                    kind.expect(behaviour->GetInstance(), lacking, LinkedWrapper(path));
                }
            }
        }
    }
}
