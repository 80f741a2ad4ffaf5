#pragma once

// What the script data tests share: expected streams built value by value, writing and
// reading with stream transfers, the native stores behind the test's handle classes and
// the fixture that installs them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scripting/ScriptingEngineHooks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedFile.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/Serialization/RectOffset.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Scripting/Serialization/ScriptFieldRules.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Scripting/Serialization/Tests/ScriptDataTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace script_data_test
{
using script_component_test::FlaggedLog;
using script_component_test::ScriptComponentTest;

// The expected stream, value by value.
class Bytes
{
public:
    template <class T>
    Bytes& Put(T value)
    {
        const size_t at = m_Data.size();
        m_Data.resize(at + sizeof(T));
        std::memcpy(m_Data.data() + at, &value, sizeof(T));
        return *this;
    }
    Bytes& Int(int32_t value) { return Put(value); }
    Bytes& Pad()
    {
        while (m_Data.size() % 4 != 0)
            m_Data.push_back(0);
        return *this;
    }
    Bytes& Text(const std::string& text)
    {
        Int(static_cast<int32_t>(text.size()));
        m_Data.insert(m_Data.end(), text.begin(), text.end());
        return Pad();
    }
    Bytes& Floats(std::initializer_list<float> values)
    {
        for (float value : values)
            Put(value);
        return *this;
    }
    Bytes& Reference(int32_t fileID, int64_t pathID) { return Int(fileID).Put(pathID); }
    Bytes& Append(const std::vector<uint8_t>& bytes)
    {
        m_Data.insert(m_Data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
};

inline std::vector<uint8_t> Collect(const BlockMemoryCacheWriter& writer)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Writes with a stream transfer; `body` receives it.
template <class Body>
std::vector<uint8_t> WriteWith(int32_t flags, Body body)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer transfer;
    transfer.SetFlagsAndTarget(flags);
    transfer.GetCachedWriter().InitWrite(writer);
    body(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return Collect(writer);
}

inline std::vector<uint8_t> WriteScript(ScriptingObjectRef instance, MonoScriptCache* cache = nullptr, int32_t flags = 0)
{
    return WriteWith(flags, [&](StreamWriteTransfer& transfer) {
        TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), cache);
    });
}

// The native stores behind the test's handle classes, freed after each test.
struct NativeStores
{
    std::vector<std::unique_ptr<AnimationCurve>> curves;
    std::vector<std::unique_ptr<Gradient>> gradients;
    std::vector<std::unique_ptr<::RectOffset>> offsets;
};
inline NativeStores*& Stores()
{
    static NativeStores* stores = nullptr;
    return stores;
}

template <class Native, class Wrapper>
void InitHandle(Wrapper* wrapper, std::vector<std::unique_ptr<Native>>& store)
{
    store.push_back(std::make_unique<Native>());
    wrapper->m_Ptr = store.back().get();
}
inline void InitCurve(TalvoEngine::AnimationCurve* wrapper, System::Array*)
{
    InitHandle(wrapper, Stores()->curves);
}
inline void InitGradient(TalvoEngine::Gradient* wrapper)
{
    InitHandle(wrapper, Stores()->gradients);
}
inline void InitRectOffset(TalvoEngine::RectOffset* wrapper)
{
    InitHandle(wrapper, Stores()->offsets);
}

class ScriptDataTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        Stores() = &m_Stores;
        // The handles' constructors keep their natives in this test's stores; the engine's
        // own registrations come back when the test ends, for the tests after it.
        const aot::InternalCallFunction standIns[] = {aot::NativeCall<&InitCurve>(),
                                        aot::NativeCall<&InitGradient>(),
                                        aot::NativeCall<&InitRectOffset>()};
        for (size_t i = 0; i < std::size(kHandleInits); ++i)
        {
            m_EngineHandleInits[i] = aot::LookupInternalCallFunction(kHandleInits[i]);
            ScriptingRegisterInternalCall(kHandleInits[i], standIns[i]);
        }
    }
    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        for (size_t i = 0; i < std::size(kHandleInits); ++i)
            ScriptingRegisterInternalCall(kHandleInits[i], m_EngineHandleInits[i]);
        Stores() = nullptr;
    }

    static constexpr const char* kHandleInits[] = {"TalvoEngine.AnimationCurve::Init", "TalvoEngine.Gradient::Init",
                                                   "TalvoEngine.RectOffset::Init"};
    aot::InternalCallFunction m_EngineHandleInits[std::size(kHandleInits)] = {};

    static ScriptingClassRef Zoo() { return GameClass("Zoo"); }

    // Names of the commands of the class's write list, children included; hooks as "<hook>".
    static std::vector<std::string> ListNames(ScriptingClassRef klass, uint8_t kind = kScriptTransferStreamWrite)
    {
        ScriptCommandBuildContext context;
        context.declaringClass = context.instanceClass = klass;
        context.engineClasses = &GetEngineScriptingClasses();
        context.key = ScriptCommandListKey::ForKind(kind);
        ScriptCommandList list;
        BuildScriptCommands(context, list, false);
        std::vector<std::string> names;
        for (const ScriptCommand& command : list.commands)
            names.push_back(command.data.hookMethod != nullptr ? "<hook>" : command.data.fieldName);
        return names;
    }

    // Reports of the reader that the stream is damaged, taken from the log.
    size_t CorruptionReports()
    {
        size_t count = 0;
        for (const auto& message : log.messages)
            count += message.message.find("is corrupted!") != std::string::npos ? 1 : 0;
        log.messages.clear();
        return count;
    }

    static std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        for (const auto& message : FlaggedLog())
        {
            if (message.flags == kLogFlagError)
                errors.push_back(message.text);
        }
        return errors;
    }

    NativeStores m_Stores;
};

// Script data read from serialized files through the persistent manager: the file system,
// the read manager, a persistent manager and a folder of the test's own, and the bridge's
// loading answers installed as the player installs them.
class ScriptDataFileWorld : public ScriptDataTest
{
protected:
    explicit ScriptDataFileWorld(const char* folderPrefix) : m_FolderPrefix(folderPrefix) {}
    void SetUp() override
    {
        CreateFileSystem();
        CreateAsyncReadManager();
        ScriptDataTest::SetUp();
        m_Persistent = CreatePathNamePersistentManager();
        m_Folder = std::filesystem::temp_directory_path() / (m_FolderPrefix + std::to_string(getpid()));
        std::filesystem::create_directories(m_Folder);
        SetPrepareScriptForLoadFunction(&PrepareScriptComponentForLoad);
        SetSerializedFileScriptClassNameFunction(&DescribeScriptComponentClass);
        SetSerializedFileScriptTypeFunction(&DescribeScriptComponentType);
    }
    void TearDown() override
    {
        SetSerializedFileScriptTypeFunction(nullptr);
        SetSerializedFileScriptClassNameFunction(nullptr);
        SetPrepareScriptForLoadFunction(nullptr);
        ScriptDataTest::TearDown();
        DestroyPersistentManager();
        DestroyAsyncReadManager();
        DestroyFileSystem();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    PersistentManager* m_Persistent = nullptr;
    std::filesystem::path m_Folder;

private:
    std::string m_FolderPrefix;
};


// Sets every kind of zoo field to something other than its default (references to
// `target`), and checks a zoo read back from such a one.
void FillZoo(Game::Zoo* zoo, ScriptingObjectRef target);
void ExpectZooRead(const Game::Zoo* zoo, ScriptingObjectRef target);
// The older zoo with every field set (its reference to `gameObject`), and what the newer
// class reads of it by name.
Game::ZooOld* FillOldZoo(ScriptingObjectRef gameObject);
void ExpectOldZooReadIntoNew(const Game::ZooNew* fresh);

// Reads the bytes into the instance with a stream transfer (StreamReadTransfer, or
// SwappedStreamReadTransfer for bytes of the other order) of the given flags.
template <class Transfer = StreamReadTransfer>
void ReadScript(const std::vector<uint8_t>& bytes, ScriptingObjectRef instance, MonoScriptCache* cache = nullptr,
                int32_t flags = 0, uint64_t blockSize = MemoryCacheReader::kDefaultBlockSize)
{
    MemoryCacheReader reader(bytes.data(), bytes.size(), blockSize);
    Transfer transfer;
    transfer.SetFlagsAndLabel(flags, kMemBaseObject);
    transfer.GetCachedReader().InitRead(reader, 0, bytes.size());
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), cache);
    transfer.GetCachedReader().End();
}
// The test writer of the other byte order: a stream written natively, then every value
// of 2, 4 or 8 bytes reversed where the class's type tree places it (counts included; a
// 32-bit colour's bytes keep their order in every stream).
class StreamSwapper
{
public:
    StreamSwapper(std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    void Swap(TypeTreeIterator node)
    {
        const TypeTreeNode& fields = node.GetNode();
        if (fields.m_IsArray != 0)
        {
            int32_t count = 0;
            if (m_Position + 4 <= m_Bytes.size())
                std::memcpy(&count, m_Bytes.data() + m_Position, 4);
            Reverse(4);
            TypeTreeIterator element = node.Children().Next();
            for (int32_t i = 0; i < count; ++i)
                Swap(element);
        }
        else if (node.Children().IsNull())
        {
            const int32_t size = fields.m_ByteSize;
            if ((size == 2 || size == 4 || size == 8) && std::string(node.Name()) != "rgba")
                Reverse(static_cast<size_t>(size));
            else
                m_Position += static_cast<size_t>(size);
        }
        else
        {
            for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
                Swap(child);
        }
        if ((fields.m_MetaFlag & kMetaAlignAfter) != 0)
            m_Position = (m_Position + 3) & ~size_t(3);
    }
    size_t Position() const { return m_Position; }

private:
    void Reverse(size_t size)
    {
        if (m_Position + size <= m_Bytes.size())
            std::reverse(m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Position),
                         m_Bytes.begin() + static_cast<std::ptrdiff_t>(m_Position + size));
        m_Position += size;
    }

    std::vector<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};

// The stored layout of a script object's fields, rooted at "Base" as a script
// component's would be (without the component's own fields).
inline void BuildScriptTree(ScriptingObjectRef instance, TypeTree& tree)
{
    TypeTreeBuildTransfer transfer(tree, 0);
    transfer.BeginTransfer("Base", "Script", nullptr, 0);
    TransferScriptInstance(transfer, instance, ScriptingObjectGetClass(instance), nullptr);
    transfer.EndTransfer();
}

// Native bytes turned into the other byte order where the tree places each value.
inline void SwapByTree(std::vector<uint8_t>& bytes, const TypeTree& tree)
{
    StreamSwapper swapper(bytes);
    swapper.Swap(tree.Root());
    EXPECT_EQ(bytes.size(), swapper.Position()) << "the tree describes the whole stream";
}

inline std::vector<uint8_t> WriteSwapped(ScriptingObjectRef instance)
{
    std::vector<uint8_t> bytes = WriteScript(instance);
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(instance, tree);
    SwapByTree(bytes, tree);
    return bytes;
}

// Bytes of the other order, value by value.
class SwappedBytes
{
public:
    template <class T>
    SwappedBytes& Put(T value)
    {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        for (size_t i = sizeof(T); i > 0; --i)
            m_Data.push_back(raw[i - 1]);
        return *this;
    }
    SwappedBytes& Raw(std::initializer_list<uint8_t> bytes)
    {
        m_Data.insert(m_Data.end(), bytes);
        return *this;
    }
    const std::vector<uint8_t>& Data() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
};
// An object's stored fields in this machine's byte order and in the other, with the
// transfer flags that read each.
struct StoredFields
{
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t flags;
};
inline std::vector<StoredFields> InBothByteOrders(ScriptingObjectRef instance)
{
    return {{"this byte order", WriteScript(instance), 0},
            {"the other byte order", WriteSwapped(instance), kTransferSwapByteOrder}};
}

// Reads the bytes into the instance by name against a stored layout of its fields (as
// BuildScriptTree makes), as a script component's read with a type tree does.
inline void ReadScriptWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, ScriptingObjectRef instance,
                               MonoScriptCache* cache = nullptr, int32_t flags = 0,
                               uint64_t blockSize = MemoryCacheReader::kDefaultBlockSize)
{
    MemoryCacheReader reader(bytes.data(), bytes.size(), blockSize);
    TypeTreeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), flags, kMemBaseObject).InitRead(reader, 0, bytes.size());
    ScriptingClassRef klass = ScriptingObjectGetClass(instance);
    if (transfer.BeginTransfer("Base", "Script", nullptr, true) != TypeTreeReadTransfer::kNotFound)
    {
        transfer.SetCurrentTypeName(ScriptingClassGetName(klass));
        TransferScriptInstance(transfer, instance, klass, cache);
        transfer.EndTransfer();
    }
    transfer.GetCachedReader().End();
}
} // namespace script_data_test
