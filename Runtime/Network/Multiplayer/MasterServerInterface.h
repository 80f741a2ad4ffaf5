#pragma once

#include <cstdint>
#include <string>

#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// The master-server client's manager (slot 14). Its host registration and host-list
// queries are not built in this player; it keeps its settings, owns its query peer and
// takes part in the per-frame update and the shutdown at quit.
class MasterServerInterface : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155, false)
    // No fields of its own: stored as its base.
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void PrepareForDestroy() override;
    void ShutdownNetworkOnQuit() override;
    void UpdateNetwork() override;

    const RakNet::PeerAddress& GetMasterAddress() const { return m_MasterAddress; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    int32_t GetRowID() const { return m_RowID; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }

private:
    RakNet::RakPeerInterface* m_QueryPeer = nullptr;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    bool m_PendingUpdate = false;
    RakNet::PeerAddress m_MasterAddress;
    int32_t m_UpdateRate = 10;
    bool m_DedicatedServer = false;
    uint32_t m_UpdateCount = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();
