#pragma once

#include <cstdint>
#include <vector>

#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Network/Multiplayer/NetworkTypes.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class BitStreamSerializer;
class NetworkManager;

enum NetworkStateSynchronization : int32_t
{
    kNetworkSyncOff = 0,
    kNetworkSyncReliableDeltaCompressed = 1,
    kNetworkSyncUnreliable = 2,
};

// Gives a game object its network identity and synchronises the state of the one
// component it observes (a rigid body, a Transform, a legacy Animation or a script that
// packs its own state; other kinds are reported as unsupported) with the
// players in its scope, delta-coded against the last state sent or received.
class NetworkView : public Behaviour
{
    TALVO_OBJECT_CLASS(NetworkView, Behaviour, 148, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    NetworkView(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkView() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();

    // The manager this view belongs to; the project's (slot 13) unless one was given (a
    // second manager in one process).
    NetworkManager* GetManager() const;
    void SetManager(NetworkManager* manager);

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& viewID);
    Component* GetObserved() const;
    void SetObserved(Component* observed) { m_Observed = observed; }
    int32_t GetGroup() const { return m_Group; }
    void SetGroup(int32_t group) { m_Group = group >= 0 && group < 32 ? group : 0; }
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int32_t mode);
    const RakNet::PeerAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

    void SetScope(int32_t slot, bool inScope);
    bool CheckScope(int32_t slot);
    void SetInitialStateSent(int32_t slot, bool sent);
    bool GetInitialStateSent(int32_t slot) const;
    void ClearNetworkState();

    void SendState(const RakNet::PeerAddress& address, bool broadcast);
    void SendStateToAllButOwner() { SendState(m_OwnerAddress, true); }
    void ReceiveState(RakNet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID);

private:
    void UnlinkFromManager();
    // Header and state of one message; the serializer's changed flag.
    bool PackState(RakNet::BitStream& stream, uint8_t messageID, std::vector<uint8_t>* newState,
                   const std::vector<uint8_t>* baseline);
    // Reads or writes the observed component's state; false for an unsupported kind.
    bool SerializeObserved(BitStreamSerializer& serializer, const NetworkMessageInfo& info, bool& missing);
    // One packed message to a player (through the proxy when the player is relayed); initial
    // says which message it is for the log.
    bool SendTo(const RakNet::BitStream& stream, const struct NetworkPlayerRecord& player, bool reliable, bool initial);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    RakNet::PeerAddress m_OwnerAddress;
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kNetworkSyncReliableDeltaCompressed;
    std::vector<uint8_t> m_SentState;
    std::vector<uint8_t> m_ReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_InScope;
    bool m_InitialStateReceived = false;
    NetworkManager* m_Manager = nullptr;
    bool m_InSyncList = false;
    bool m_InAllViews = false;
};
