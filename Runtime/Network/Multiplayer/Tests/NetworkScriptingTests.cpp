// The script side of the multiplayer layer and the observed kinds beyond Transform: the
// managed BitStream over a real serializer (values, defaults, the stream that must not be
// kept), the identifiers' managed members, rigid bodies and legacy animations synchronised
// through their module interfaces (stand-ins here), and network instantiation received
// from a server, with its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Network.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/NetworkBindings.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"
#include "Runtime/Scripting/LogAndRandomBindings.h"
#include "Runtime/Scripting/ScriptingBackend.h"

using namespace multiplayer_test;

namespace
{
std::vector<std::string>& ScriptingLog()
{
    static std::vector<std::string> lines;
    return lines;
}

void CaptureScriptingLog(const char* message, const char*, LogType, bool)
{
    ScriptingLog().push_back(message);
}

void StartManagedNetworkAPI()
{
    if (!aot::IsInitialized())
    {
        aot::InitOptions options;
        ASSERT_TRUE(aot::Initialize(options));
    }
    static aot::Image* const image = RegisterTalvoEngineImage();
    (void)image;
    const std::pair<const char*, aot::InternalCallFunction> calls[] = {
        {"TalvoEngine.BitStream::Serializeb", aot::NativeCall<&BitStream_CUSTOM_Serializeb>()},
        {"TalvoEngine.BitStream::Serializec", aot::NativeCall<&BitStream_CUSTOM_Serializec>()},
        {"TalvoEngine.BitStream::Serializes", aot::NativeCall<&BitStream_CUSTOM_Serializes>()},
        {"TalvoEngine.BitStream::Serializei", aot::NativeCall<&BitStream_CUSTOM_Serializei>()},
        {"TalvoEngine.BitStream::Serializef", aot::NativeCall<&BitStream_CUSTOM_Serializef>()},
        {"TalvoEngine.BitStream::INTERNAL_CALL_Serializeq",
         aot::NativeCall<&BitStream_CUSTOM_INTERNAL_CALL_Serializeq>()},
        {"TalvoEngine.BitStream::INTERNAL_CALL_Serializev",
         aot::NativeCall<&BitStream_CUSTOM_INTERNAL_CALL_Serializev>()},
        {"TalvoEngine.BitStream::INTERNAL_CALL_Serializen",
         aot::NativeCall<&BitStream_CUSTOM_INTERNAL_CALL_Serializen>()},
        {"TalvoEngine.BitStream::get_isReading", aot::NativeCall<&BitStream_CUSTOM_get_isReading>()},
        {"TalvoEngine.BitStream::get_isWriting", aot::NativeCall<&BitStream_CUSTOM_get_isWriting>()},
        {"TalvoEngine.BitStream::Serialize", aot::NativeCall<&BitStream_CUSTOM_Serialize>()},
        {"TalvoEngine.NetworkViewID::INTERNAL_get_unassigned",
         aot::NativeCall<&NetworkViewID_CUSTOM_INTERNAL_get_unassigned>()},
        {"TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString",
         aot::NativeCall<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString>()},
        {"TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare",
         aot::NativeCall<&NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare>()},
        {"TalvoEngine.NetworkView::INTERNAL_CALL_Find", aot::NativeCall<&NetworkView_CUSTOM_INTERNAL_CALL_Find>()},
        {"TalvoEngine.NetworkMessageInfo::NullNetworkView",
         aot::NativeCall<&NetworkMessageInfo_CUSTOM_NullNetworkView>()},
        // Managed errors reach the engine's log, as in the player.
        {"TalvoEngine.DebugLogHandler::Internal_Log", aot::NativeCall<&DebugLogHandler_CUSTOM_Internal_Log>()},
    };
    for (const auto& [name, function] : calls)
        ScriptingRegisterInternalCall(name, function);
}

std::string Text(System::String* text)
{
    return text != nullptr ? std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringRef>(text)).c_str()) : "null";
}

std::string RaisedMessage(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const aot::ManagedException& e)
    {
        return std::string(e.Get()->GetClass()->fullName) + ": " + Text(static_cast<System::Exception*>(e.Get())->get_Message());
    }
    return "nothing";
}

// A managed stream over one serialization pass.
TalvoEngine::BitStream* StreamOver(BitStreamSerializer& serializer)
{
    TalvoEngine::BitStream* stream = aot::New<TalvoEngine::BitStream>();
    stream->m_Ptr = &serializer;
    return stream;
}

class ManagedBitStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartManagedNetworkAPI();
        ScriptingLog().clear();
        RegisterLogHandler(&CaptureScriptingLog);
    }
    void TearDown() override { UnregisterLogHandler(&CaptureScriptingLog); }
};
} // namespace

TEST_F(ManagedBitStreamTest, ValuesWrittenByAScriptReadBackThroughEveryOverload)
{
    RakNet::BitStream wire;
    {
        BitStreamSerializer writer(wire, false);
        TalvoEngine::BitStream* stream = StreamOver(writer);
        EXPECT_TRUE(stream->get_isWriting());
        EXPECT_FALSE(stream->get_isReading());
        bool flag = true;
        char16_t letter = u'\u0141'; // only the low byte travels
        int16_t small = -1234;
        int32_t number = 123456789;
        float ratio = 0.25f;
        TalvoEngine::Vector3 where(1.0f, 2.0f, 3.0f);
        TalvoEngine::Quaternion turn(0.0f, 0.0f, 0.0f, 1.0f);
        TalvoEngine::NetworkPlayer player = TalvoEngine::NetworkPlayer::get_unassigned();
        TalvoEngine::NetworkViewID id{4, 77, 1};
        System::String* name = System::String::New("birch \xc3\xa5");
        stream->Serialize(flag);
        stream->Serialize(letter);
        stream->Serialize(small);
        stream->Serialize(number);
        stream->Serialize(ratio);
        stream->Serialize(where);
        stream->Serialize(turn);
        stream->Serialize(player);
        stream->Serialize(id);
        stream->Serialize(name);
    }
    BitStreamSerializer reader(wire, true);
    TalvoEngine::BitStream* stream = StreamOver(reader);
    EXPECT_TRUE(stream->get_isReading());
    bool flag = false;
    char16_t letter = u'\u0700';
    int16_t small = 0;
    int32_t number = 0;
    float ratio = 0.0f;
    TalvoEngine::Vector3 where;
    TalvoEngine::Quaternion turn;
    TalvoEngine::NetworkPlayer player;
    player.index = 5;
    TalvoEngine::NetworkViewID id{};
    System::String* name = nullptr;
    stream->Serialize(flag);
    stream->Serialize(letter);
    stream->Serialize(small);
    stream->Serialize(number);
    stream->Serialize(ratio);
    stream->Serialize(where);
    stream->Serialize(turn);
    stream->Serialize(player);
    stream->Serialize(id);
    stream->Serialize(name);
    EXPECT_TRUE(reader.ReadOK());
    EXPECT_TRUE(flag);
    EXPECT_EQ(letter, u'\u0741'); // the high byte stays the reader's own
    EXPECT_EQ(small, -1234);
    EXPECT_EQ(number, 123456789);
    EXPECT_EQ(ratio, 0.25f);
    EXPECT_EQ(where.z, 3.0f);
    EXPECT_EQ(turn.w, 1.0f);
    EXPECT_EQ(player.index, -1);
    EXPECT_EQ(id.levelPrefix, 4);
    EXPECT_EQ(id.viewNumber, 77);
    EXPECT_EQ(id.viewKind, 1);
    EXPECT_EQ(Text(name), "birch \xc3\xa5");
}

TEST_F(ManagedBitStreamTest, BooleanCarriedAsAnIntAndTheDefaultAndGivenPrecisions)
{
    // Serializeb takes any non-zero int as true and leaves 1 behind.
    RakNet::BitStream wire;
    BitStreamSerializer writer(wire, false);
    int32_t carried = 5;
    BitStream_CUSTOM_Serializeb(reinterpret_cast<ScriptingObjectRef>(StreamOver(writer)), &carried);
    EXPECT_EQ(carried, 1);

    // Delta-coded against a baseline of 1.0: within the precision the value is unchanged.
    struct Case
    {
        float value;
        bool givenPrecision;
        float precision;
        bool changed;
    } cases[] = {
        {1.0f + 0.5e-5f, false, 0.0f, false}, // within the default 1e-5
        {1.0f + 3e-5f, false, 0.0f, true},
        {1.4f, true, 0.5f, false}, // within the 0.5 given
        {1.6f, true, 0.5f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const float baselineValue = 1.0f;
        std::vector<uint8_t> baseline(sizeof(float));
        std::memcpy(baseline.data(), &baselineValue, sizeof(float));
        RakNet::BitStream deltaWire;
        std::vector<uint8_t> newState;
        BitStreamSerializer delta(deltaWire, &newState, baseline.data(), static_cast<int32_t>(baseline.size()), false);
        float value = c.value;
        if (c.givenPrecision)
            StreamOver(delta)->Serialize(value, c.precision);
        else
            StreamOver(delta)->Serialize(value);
        EXPECT_EQ(delta.HasChanged(), c.changed);
    }
}

TEST_F(ManagedBitStreamTest, AShortStreamLeavesTheValueAndAKeptStreamRaises)
{
    RakNet::BitStream wire;
    wire.Write(static_cast<uint8_t>(7)); // 8 bits: too short for an int
    BitStreamSerializer reader(wire, true);
    TalvoEngine::BitStream* stream = StreamOver(reader);
    int32_t number = 42;
    stream->Serialize(number);
    EXPECT_FALSE(reader.ReadOK());
    EXPECT_EQ(number, 42);

    // After its pass the engine clears the stream: every use is the null-reference error.
    stream->m_Ptr = nullptr;
    EXPECT_EQ(RaisedMessage([&] { stream->Serialize(number); }), "System.NullReferenceException: CHECK_PTR");
    EXPECT_EQ(RaisedMessage([&] { stream->get_isReading(); }), "System.NullReferenceException: CHECK_PTR");
    System::String* text = nullptr;
    EXPECT_EQ(RaisedMessage([&] { stream->Serialize(text); }), "System.NullReferenceException: CHECK_PTR");
}

TEST_F(ManagedBitStreamTest, IdentifiersPrintCompareAndHashAsScriptsSeeThem)
{
    using TalvoEngine::NetworkViewID;
    struct Case
    {
        NetworkViewID id;
        const char* text;
        int32_t hash;
    } cases[] = {
        {{1, 5, 1}, "SceneID: 5 Level Prefix: 1", 1 ^ 5 ^ 1},
        {{0, 7, 0}, "AllocatedID: 7", 7},
        {{9, 7, 0}, "AllocatedID: 7", 9 ^ 7},
        {{0, 0, 0}, "AllocatedID: 0", 0},
    };
    for (Case& c : cases)
    {
        EXPECT_EQ(Text(c.id.ToString()), c.text);
        EXPECT_EQ(c.id.GetHashCode(), c.hash);
    }
    NetworkViewID unassigned = NetworkViewID::get_unassigned();
    NetworkViewID sceneZero{0, 0, 1};
    EXPECT_TRUE(unassigned == NetworkViewID{});
    EXPECT_FALSE(unassigned == sceneZero); // the kind differs
    NetworkViewID zero{};
    EXPECT_TRUE(unassigned.Equals(aot::Box(NetworkViewID::StaticClass(), &zero)));
    EXPECT_FALSE(unassigned.Equals(System::String::New("AllocatedID: 0")));

    TalvoEngine::NetworkPlayer three;
    three.index = 3;
    TalvoEngine::NetworkPlayer other;
    other.index = 3;
    EXPECT_TRUE(three == other);
    EXPECT_TRUE(three.Equals(aot::Box(TalvoEngine::NetworkPlayer::StaticClass(), &other)));
    EXPECT_EQ(Text(TalvoEngine::NetworkPlayer::get_unassigned().ToString()), "-1");

    // A message info that names no view: an error and null.
    TalvoEngine::NetworkMessageInfo info{};
    EXPECT_EQ(info.get_networkView(), nullptr);
    EXPECT_EQ(ScriptingLog().size(), 1u);
}
