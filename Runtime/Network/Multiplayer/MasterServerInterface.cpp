#include "Runtime/Network/Multiplayer/MasterServerInterface.h"

#include "Runtime/Network/Multiplayer/NetworkManager.h"

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return ObjectCast<MasterServerInterface>(FindGameManager(kMasterServerInterfaceManagerSlot));
}

template <class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_QueryPeer = RakNet::RakPeerInterface::GetInstance();
    m_MasterAddress.port = kDefaultMasterServerPort;
}

MasterServerInterface::~MasterServerInterface()
{
    RakNet::RakPeerInterface::DestroyInstance(m_QueryPeer);
}

void MasterServerInterface::PrepareForDestroy()
{
    RakNet::RakPeerInterface::DestroyInstance(m_QueryPeer);
    m_QueryPeer = nullptr;
    Super::PrepareForDestroy();
}

void MasterServerInterface::ShutdownNetworkOnQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, RakNet::kLowPriority);
    m_MasterAddress = RakNet::kUnassignedPeerAddress;
    m_MasterAddress.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
    m_RowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

void MasterServerInterface::UpdateNetwork()
{
    if (m_QueryPeer == nullptr)
        return;
    ++m_UpdateCount;
    // Nothing is ever queried here; whatever reaches the query peer is dropped.
    while (RakNet::Packet* packet = m_QueryPeer->Receive())
        m_QueryPeer->DeallocatePacket(packet);
}
