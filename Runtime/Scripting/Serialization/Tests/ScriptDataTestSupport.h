#pragma once

// What the script data tests share: expected streams built value by value, writing and
// reading with stream transfers, the native stores behind the test's handle classes and
// the fixture that installs them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
        ScriptingRegisterInternalCall("TalvoEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&InitCurve));
        ScriptingRegisterInternalCall("TalvoEngine.Gradient::Init", reinterpret_cast<const void*>(&InitGradient));
        ScriptingRegisterInternalCall("TalvoEngine.RectOffset::Init", reinterpret_cast<const void*>(&InitRectOffset));
    }
    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        Stores() = nullptr;
    }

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


// Sets every kind of zoo field to something other than its default (references to
// `target`), and checks a zoo read back from such a one.
void FillZoo(Game::Zoo* zoo, ScriptingObjectRef target);
void ExpectZooRead(const Game::Zoo* zoo, ScriptingObjectRef target);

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
} // namespace script_data_test
