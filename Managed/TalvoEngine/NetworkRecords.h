#pragma once

// The managed face of the legacy networking layer: the player and view identifiers, the
// message info handed with every received state and call, the host record of a
// master-server list, and the stream scripts serialise their state with. Everything but
// a few conveniences is an internal call.

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
class NetworkView;

struct NetworkCalls
{
    static constexpr char GetIPAddress[] = "TalvoEngine.NetworkPlayer::Internal_GetIPAddress(System.Int32)";
    static constexpr char GetPort[] = "TalvoEngine.NetworkPlayer::Internal_GetPort(System.Int32)";
    static constexpr char GetExternalIP[] = "TalvoEngine.NetworkPlayer::Internal_GetExternalIP()";
    static constexpr char GetExternalPort[] = "TalvoEngine.NetworkPlayer::Internal_GetExternalPort()";
    static constexpr char GetLocalIP[] = "TalvoEngine.NetworkPlayer::Internal_GetLocalIP()";
    static constexpr char GetLocalPort[] = "TalvoEngine.NetworkPlayer::Internal_GetLocalPort()";
    static constexpr char GetPlayerIndex[] = "TalvoEngine.NetworkPlayer::Internal_GetPlayerIndex()";
    static constexpr char GetGUID[] = "TalvoEngine.NetworkPlayer::Internal_GetGUID(System.Int32)";
    static constexpr char GetLocalGUID[] = "TalvoEngine.NetworkPlayer::Internal_GetLocalGUID()";
    static constexpr char GetUnassigned[] = "TalvoEngine.NetworkViewID::INTERNAL_get_unassigned(TalvoEngine.NetworkViewID&)";
    static constexpr char IsMine[] = "TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine(TalvoEngine.NetworkViewID&)";
    static constexpr char GetOwner[] =
        "TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner(TalvoEngine.NetworkViewID&,TalvoEngine.NetworkPlayer&)";
    static constexpr char GetString[] = "TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString(TalvoEngine.NetworkViewID&)";
    static constexpr char Compare[] =
        "TalvoEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare(TalvoEngine.NetworkViewID&,TalvoEngine.NetworkViewID&)";
    static constexpr char Find[] = "TalvoEngine.NetworkView::INTERNAL_CALL_Find(TalvoEngine.NetworkViewID&)";
    static constexpr char NullNetworkView[] = "TalvoEngine.NetworkMessageInfo::NullNetworkView()";
};

struct NetworkPlayer
{
    AOT_STRUCT(NetworkPlayer)
    // The address and port are not used: a player is named by the index the server gave it.
    NetworkPlayer(System::String* ip, int32_t port);
    NetworkPlayer() = default;

    System::String* get_ipAddress();
    int32_t get_port();
    System::String* get_guid();
    static System::String* get_externalIP();
    static int32_t get_externalPort();
    static NetworkPlayer get_unassigned();
    System::String* ToString();
    int32_t GetHashCode() { return index; }
    bool Equals(System::Object* other);
    friend bool operator==(NetworkPlayer a, NetworkPlayer b) { return a.index == b.index; }
    friend bool operator!=(NetworkPlayer a, NetworkPlayer b) { return a.index != b.index; }

    int32_t index; // -1: unassigned
};
static_assert(sizeof(NetworkPlayer) == 4);

// The same layout as the native view ID; all zero is the unassigned ID.
struct NetworkViewID
{
    AOT_STRUCT(NetworkViewID)
    static NetworkViewID get_unassigned();
    bool get_isMine();
    NetworkPlayer get_owner();
    System::String* ToString();
    int32_t GetHashCode() { return levelPrefix ^ viewNumber ^ viewKind; }
    bool Equals(System::Object* other);
    friend bool operator==(NetworkViewID a, NetworkViewID b);
    friend bool operator!=(NetworkViewID a, NetworkViewID b) { return !(a == b); }

    int32_t levelPrefix;
    int32_t viewNumber;
    int32_t viewKind; // 1: a scene object's ID
};
static_assert(sizeof(NetworkViewID) == 12);
bool operator==(NetworkViewID a, NetworkViewID b);

// What a received message carries; crosses to native code as its bytes.
struct NetworkMessageInfo
{
    AOT_STRUCT(NetworkMessageInfo)
    double get_timestamp() { return m_TimeStamp; }
    NetworkPlayer get_sender() { return m_Sender; }
    // A message without a view logs an error and gives null.
    NetworkView* get_networkView();
    NetworkView* NullNetworkView();

    double m_TimeStamp;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};
static_assert(offsetof(NetworkMessageInfo, m_Sender) == 8 && offsetof(NetworkMessageInfo, m_ViewID) == 12 && sizeof(NetworkMessageInfo) == 24);

// Marks a script method that peers may call remotely.
class RPC final : public System::Attribute
{
    AOT_CLASS(RPC, System::Attribute)
    RPC() {}
};

// One host of a master-server list.
class HostData final : public System::Object
{
    AOT_CLASS(HostData, System::Object)
    HostData() {}

    bool get_useNat() { return m_Nat != 0; }
    void set_useNat(bool value) { m_Nat = value ? 1 : 0; }
    System::String* get_gameType() { return m_GameType; }
    void set_gameType(System::String* value) { m_GameType = value; }
    System::String* get_gameName() { return m_GameName; }
    void set_gameName(System::String* value) { m_GameName = value; }
    int32_t get_connectedPlayers() { return m_ConnectedPlayers; }
    void set_connectedPlayers(int32_t value) { m_ConnectedPlayers = value; }
    int32_t get_playerLimit() { return m_PlayerLimit; }
    void set_playerLimit(int32_t value) { m_PlayerLimit = value; }
    aot::Array<System::String*>* get_ip() { return m_IP; }
    void set_ip(aot::Array<System::String*>* value) { m_IP = value; }
    int32_t get_port() { return m_Port; }
    void set_port(int32_t value) { m_Port = value; }
    bool get_passwordProtected() { return m_PasswordProtected != 0; }
    void set_passwordProtected(bool value) { m_PasswordProtected = value ? 1 : 0; }
    System::String* get_comment() { return m_Comment; }
    void set_comment(System::String* value) { m_Comment = value; }
    System::String* get_guid() { return m_GUID; }
    void set_guid(System::String* value) { m_GUID = value; }

    int32_t m_Nat; // bool
    System::String* m_GameType;
    System::String* m_GameName;
    int32_t m_ConnectedPlayers;
    int32_t m_PlayerLimit;
    aot::Array<System::String*>* m_IP;
    int32_t m_Port;
    int32_t m_PasswordProtected; // bool
    System::String* m_Comment;
    System::String* m_GUID;
};
static_assert(AOT_OFFSETOF(HostData, m_Nat) == 16 && AOT_OFFSETOF(HostData, m_IP) == 48 && AOT_OFFSETOF(HostData, m_GUID) == 72);
} // namespace TalvoEngine
