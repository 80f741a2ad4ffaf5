#include "Managed/TalvoEngine/NetworkRecords.h"

using namespace TalvoEngine;

AOT_DEFINE_CLASS(NetworkPlayer, "TalvoEngine", "NetworkPlayer")
{
    AOT_FIELD(index);
}

AOT_DEFINE_CLASS(NetworkViewID, "TalvoEngine", "NetworkViewID")
{
    AOT_FIELD(levelPrefix);
    AOT_FIELD(viewNumber);
    AOT_FIELD(viewKind);
}

AOT_DEFINE_CLASS(NetworkMessageInfo, "TalvoEngine", "NetworkMessageInfo")
{
    AOT_FIELD(m_TimeStamp);
    AOT_FIELD(m_Sender);
    AOT_FIELD(m_ViewID);
}

AOT_DEFINE_CLASS(RPC, "TalvoEngine", "RPC") {}

AOT_DEFINE_CLASS(HostData, "TalvoEngine", "HostData")
{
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
}
