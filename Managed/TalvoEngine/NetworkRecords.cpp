/*
 * Script-facing networking calls are passed on to the engine here, through internal calls found by
 * their signature strings, and the classes are registered for the runtime at the end. A player is
 * only an index, so its address, port and GUID are fetched from the engine on each read. A view ID
 * crosses as three integers by address, and a message info reaches its view by handing its stored
 * ID to the lookup. The stream methods take references because one call serves both directions:
 * the engine takes the value when writing and fills it in when reading.
 */
#include "Managed/TalvoEngine/NetworkRecords.h"

#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/Network.h"

using namespace TalvoEngine;

// ---- NetworkPlayer ------------------------------------------------------------------------------

NetworkPlayer::NetworkPlayer(System::String* ip, int32_t port)
{
    (void)ip;
    (void)port;
    // The constructor logs and does not raise, so the caller still receives a record. Its index is
    // 0, which is not the unassigned value -1, so it does not compare equal to get_unassigned().
    Debug::LogError(AOT_STRING("Creating a NetworkPlayer from an address and port is not supported: players are named "
                               "by the index the server gives them"));
    index = 0;
}

NetworkPlayer NetworkPlayer::get_unassigned()
{
    // The defaulted constructor leaves index unset, so it has to be written before the record is
    // returned.
    NetworkPlayer player;
    player.index = -1;
    return player;
}

namespace
{
// The engine is asked for the local index on each call and nothing is cached, so the answer
// follows a change of index.
bool IsLocalNetworkPlayer(int32_t index)
{
    return index == AOT_ICALL(int32_t (*)(), NetworkCalls::GetPlayerIndex)();
}
} // namespace

System::String* NetworkPlayer::get_ipAddress()
{
    // The local player is answered by a call that takes no index. If the engine reports 2 as the
    // local index, a record with index 2 gets the local address, while index 3 is looked up among
    // the players by number.
    if (IsLocalNetworkPlayer(index))
        return AOT_ICALL(System::String* (*)(), NetworkCalls::GetLocalIP)();
    return AOT_ICALL(System::String* (*)(int32_t), NetworkCalls::GetIPAddress)(index);
}

int32_t NetworkPlayer::get_port()
{
    // The same local or indexed choice as for the address, so the two getters describe the same
    // player.
    if (IsLocalNetworkPlayer(index))
        return AOT_ICALL(int32_t (*)(), NetworkCalls::GetLocalPort)();
    return AOT_ICALL(int32_t (*)(int32_t), NetworkCalls::GetPort)(index);
}

System::String* NetworkPlayer::get_guid()
{
    // A read costs two internal calls: the local index first, then whichever GUID call fits.
    if (IsLocalNetworkPlayer(index))
        return AOT_ICALL(System::String* (*)(), NetworkCalls::GetLocalGUID)();
    return AOT_ICALL(System::String* (*)(int32_t), NetworkCalls::GetGUID)(index);
}

// Static and without an index: the external address is asked for as a whole, not for a particular
// record.
System::String* NetworkPlayer::get_externalIP()
{
    return AOT_ICALL(System::String* (*)(), NetworkCalls::GetExternalIP)();
}

int32_t NetworkPlayer::get_externalPort()
{
    return AOT_ICALL(int32_t (*)(), NetworkCalls::GetExternalPort)();
}

System::String* NetworkPlayer::ToString()
{
    // The text is the bare index, so the unassigned player prints as -1.
    return System::Int64ToString(index);
}

bool NetworkPlayer::Equals(System::Object* other)
{
    // The exact class is tested before unboxing, because the cast below reads the boxed bytes as a
    // player without a check of its own. A boxed integer 3 is therefore not equal to player 3, and
    // null gives false.
    if (other == nullptr || other->GetClass() != NetworkPlayer::StaticClass())
        return false;
    return static_cast<const NetworkPlayer*>(aot::Unbox(other))->index == index;
}

// ---- NetworkViewID ------------------------------------------------------------------------------

NetworkViewID NetworkViewID::get_unassigned()
{
    return icall::GetValue(AOT_ICALL(void (*)(NetworkViewID*), NetworkCalls::GetUnassigned));
}

bool NetworkViewID::get_isMine()
{
    // The engine gets the address of a copy, so this record stays as it was whatever the call does
    // with its argument.
    NetworkViewID self = *this;
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(NetworkViewID*), NetworkCalls::IsMine)(&self));
}

NetworkPlayer NetworkViewID::get_owner()
{
    NetworkViewID self = *this;
    NetworkPlayer player;
    // The defaulted constructor sets nothing; 0 gives the result a definite value before the
    // engine writes the owner through the pointer.
    player.index = 0;
    AOT_ICALL(void (*)(NetworkViewID*, NetworkPlayer*), NetworkCalls::GetOwner)(&self, &player);
    return player;
}

System::String* NetworkViewID::ToString()
{
    NetworkViewID self = *this;
    return AOT_ICALL(System::String* (*)(NetworkViewID*), NetworkCalls::GetString)(&self);
}

bool TalvoEngine::operator==(NetworkViewID a, NetworkViewID b)
{
    // Equality is the engine's decision, not a comparison of the three fields here. The operator
    // !=, Equals and the check in get_networkView all depend on it. The parameters are copies, so
    // their addresses are valid for the call.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(NetworkViewID*, NetworkViewID*), NetworkCalls::Compare)(&a, &b));
}

bool NetworkViewID::Equals(System::Object* other)
{
    // The class test must precede the unboxing, as for players.
    if (other == nullptr || other->GetClass() != NetworkViewID::StaticClass())
        return false;
    return *this == *static_cast<const NetworkViewID*>(aot::Unbox(other));
}

// ---- NetworkMessageInfo and NetworkView ---------------------------------------------------------

NetworkView* NetworkMessageInfo::get_networkView()
{
    // The unassigned ID is caught before Find is called, so the log explains the missing view
    // instead of reporting a failed lookup.
    if (m_ViewID == NetworkViewID::get_unassigned())
    {
        Debug::LogError(AOT_STRING("No NetworkView is assigned to this NetworkMessageInfo object. Note that this is "
                                   "expected in OnNetworkInstantiate()."));
        return NullNetworkView();
    }
    return NetworkView::Find(m_ViewID);
}

NetworkView* NetworkMessageInfo::NullNetworkView()
{
    return AOT_ICALL(NetworkView* (*)(NetworkMessageInfo*), NetworkCalls::NullNetworkView)(this);
}

NetworkView* NetworkView::Find(NetworkViewID viewID)
{
    return AOT_ICALL(NetworkView* (*)(NetworkViewID*), NetworkCalls::Find)(&viewID);
}

// ---- BitStream ----------------------------------------------------------------------------------

void BitStream::Serialize(bool& value)
{
    // The internal call works on a 32-bit integer, so it must not be given the address of the
    // narrower bool. The value goes out as 0 or 1, and after the call any nonzero number becomes
    // true.
    int32_t carried = value ? 1 : 0;
    AOT_ICALL(void (*)(BitStream*, int32_t*), BitStreamCalls::Serializeb)(this, &carried);
    value = carried != 0;
}

void BitStream::Serialize(char16_t& value)
{
    AOT_ICALL(void (*)(BitStream*, char16_t*), BitStreamCalls::Serializec)(this, &value);
}

void BitStream::Serialize(int16_t& value)
{
    AOT_ICALL(void (*)(BitStream*, int16_t*), BitStreamCalls::Serializes)(this, &value);
}

void BitStream::Serialize(int32_t& value)
{
    AOT_ICALL(void (*)(BitStream*, int32_t*), BitStreamCalls::Serializei)(this, &value);
}

void BitStream::Serialize(float& value, float maxDelta)
{
    // The overload without maxDelta arrives here with kDefaultMaxDelta; the limit is passed to the
    // engine unchanged.
    AOT_ICALL(void (*)(BitStream*, float*, float), BitStreamCalls::Serializef)(this, &value, maxDelta);
}

void BitStream::Serialize(NetworkPlayer& value)
{
    // A player has no stream call of its own and travels as a plain 32-bit integer, so -1 passes
    // like any other number. The copy back is what delivers a received index.
    int32_t index = value.index;
    Serialize(index);
    value.index = index;
}

void BitStream::Serialize(System::String*& value)
{
    // The address of the reference is passed, so a read can put a different string in the caller's
    // variable.
    AOT_ICALL(void (*)(BitStream*, System::String**), BitStreamCalls::SerializeString)(this, &value);
}

void BitStream::Serializeq(Quaternion& value, float maxDelta)
{
    // Both Serialize overloads for quaternions end here. The stream itself is passed as the
    // explicit first argument.
    AOT_ICALL(void (*)(BitStream*, Quaternion*, float), BitStreamCalls::Serializeq)(this, &value, maxDelta);
}

void BitStream::Serializev(Vector3& value, float maxDelta)
{
    AOT_ICALL(void (*)(BitStream*, Vector3*, float), BitStreamCalls::Serializev)(this, &value, maxDelta);
}

void BitStream::Serializen(NetworkViewID& value)
{
    AOT_ICALL(void (*)(BitStream*, NetworkViewID*), BitStreamCalls::Serializen)(this, &value);
}

bool BitStream::get_isReading()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(BitStream*), BitStreamCalls::IsReading)(this));
}

bool BitStream::get_isWriting()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(BitStream*), BitStreamCalls::IsWriting)(this));
}

// ---- Metadata -----------------------------------------------------------------------------------

AOT_DEFINE_CLASS(NetworkPlayer, "TalvoEngine", "NetworkPlayer")
{
    AOT_FIELD(index);
    AOT_METHOD(get_ipAddress);
    AOT_METHOD(get_port);
    AOT_METHOD(get_guid);
    AOT_METHOD(get_externalIP);
    AOT_METHOD(get_externalPort);
    AOT_METHOD(get_unassigned);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
}

AOT_DEFINE_CLASS(NetworkViewID, "TalvoEngine", "NetworkViewID")
{
    AOT_FIELD(levelPrefix);
    AOT_FIELD(viewNumber);
    AOT_FIELD(viewKind);
    AOT_METHOD(get_unassigned);
    AOT_METHOD(get_isMine);
    AOT_METHOD(get_owner);
    AOT_METHOD(ToString).Virtual();
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
}

AOT_DEFINE_CLASS(NetworkMessageInfo, "TalvoEngine", "NetworkMessageInfo")
{
    AOT_FIELD(m_TimeStamp);
    AOT_FIELD(m_Sender);
    AOT_FIELD(m_ViewID);
    AOT_METHOD(get_timestamp);
    AOT_METHOD(get_sender);
    AOT_METHOD(get_networkView);
    AOT_METHOD(NullNetworkView);
}

AOT_DEFINE_CLASS(RPC, "TalvoEngine", "RPC") {}

AOT_DEFINE_CLASS(HostData, "TalvoEngine", "HostData")
{
    // m_Nat and m_PasswordProtected are registered as the integers they are stored as; the
    // conversion to bool happens only in their accessors.
    AOT_FIELD(m_Nat);
    AOT_FIELD(m_GameType);
    AOT_FIELD(m_GameName);
    AOT_FIELD(m_ConnectedPlayers);
    AOT_FIELD(m_PlayerLimit);
    AOT_FIELD(m_IP);
    AOT_FIELD(m_Port);
    AOT_FIELD(m_PasswordProtected);
    AOT_FIELD(m_Comment);
    AOT_FIELD(m_GUID);
    AOT_METHOD(get_useNat);
    AOT_METHOD(set_useNat);
    AOT_METHOD(get_gameType);
    AOT_METHOD(set_gameType);
    AOT_METHOD(get_gameName);
    AOT_METHOD(set_gameName);
    AOT_METHOD(get_connectedPlayers);
    AOT_METHOD(set_connectedPlayers);
    AOT_METHOD(get_playerLimit);
    AOT_METHOD(set_playerLimit);
    AOT_METHOD(get_ip);
    AOT_METHOD(set_ip);
    AOT_METHOD(get_port);
    AOT_METHOD(set_port);
    AOT_METHOD(get_passwordProtected);
    AOT_METHOD(set_passwordProtected);
    AOT_METHOD(get_comment);
    AOT_METHOD(set_comment);
    AOT_METHOD(get_guid);
    AOT_METHOD(set_guid);
}

AOT_DEFINE_CLASS(BitStream, "TalvoEngine", "BitStream")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    // Serialize is overloaded, so its name alone would be ambiguous: each entry picks one overload
    // by its full signature, and another overload needs an entry of its own.
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(bool&));
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(int32_t&));
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(float&, float));
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(Vector3&, float));
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(Quaternion&, float));
    AOT_METHOD_SIG(Serialize, void (BitStream::*)(System::String*&));
    AOT_METHOD(Serializeq);
    AOT_METHOD(Serializev);
    AOT_METHOD(Serializen);
    AOT_METHOD(get_isReading);
    AOT_METHOD(get_isWriting);
}

AOT_DEFINE_CLASS(NetworkView, "TalvoEngine", "NetworkView")
{
    AOT_METHOD(Find);
}
