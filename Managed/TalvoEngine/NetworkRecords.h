#pragma once

// The records of the legacy networking layer that the engine's class cache requires by
// name. Only their layouts live here; their members come with the network API.

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
struct NetworkPlayer
{
    AOT_STRUCT(NetworkPlayer)
    int32_t index; // -1: unassigned
};
static_assert(sizeof(NetworkPlayer) == 4);

// The same layout as the native view ID; all zero is the unassigned ID.
struct NetworkViewID
{
    AOT_STRUCT(NetworkViewID)
    int32_t levelPrefix;
    int32_t viewNumber;
    int32_t viewKind; // 1: a scene object's ID
};
static_assert(sizeof(NetworkViewID) == 12);

// What a received message carries; crosses to native code as its bytes.
struct NetworkMessageInfo
{
    AOT_STRUCT(NetworkMessageInfo)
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
