// Script components read from serialized files through the persistent manager, with the
// bridge's loading answers installed as the player installs them: the script and the
// managed instance come before the component's fields, the awake queue orders by the
// script's execution order, and layout messages name the script class.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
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
    dynamic_array<uint8_t> m_Bytes{kMemTempAlloc};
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
