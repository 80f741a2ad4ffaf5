/*
 * Keeps one observed component in step between peers. SendState sorts the players into those who
 * need a full initial state and those who get an update, PackState writes the message header, and
 * SerializeObserved writes the values; ReceiveState runs the same SerializeObserved in the reading
 * direction. In delta mode each side keeps the last state as a baseline, so an initial state has
 * to come before updates. Two flags record which of the manager's lists the view belongs to and
 * let it move between managers or unlink once. Per-player scope and initial-state marks are
 * indexed by the player's scope slot.
 */
#include "Runtime/Network/Multiplayer/NetworkView.h"

#include <algorithm>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
constexpr float kPositionPrecision = 1e-5f;
constexpr float kRotationPrecision = 1e-4f;
constexpr float kAnimationPrecision = 0.01f;
// Observed kinds this layer reaches through module interfaces rather than their headers.
constexpr int32_t kRigidbodyClassID = 54;
constexpr int32_t kAnimationClassID = 111;

// Eight bytes of timestamp, four of sender and twelve of view ID make 24 with no padding. A new or
// moved field stops the build here instead of shifting what scripts read.
static_assert(sizeof(NetworkMessageInfo) == 24 && offsetof(NetworkMessageInfo, sender) == 8 &&
                  offsetof(NetworkMessageInfo, viewID) == 12,
              "the message info crosses to scripts as its bytes");

// Matches derived classes as well as the class itself.
bool ObservesClass(const Component& observed, int32_t classID)
{
    return IsDerivedFromClassID(observed.GetCachedClassID(), classID);
}

// A script's own state: OnSerializeNetworkView gets a stream that is live only for the call.
void SerializeScriptState(MonoBehaviour& behaviour, BitStreamSerializer& serializer, const NetworkMessageInfo& info,
                          int32_t context)
{
    GameObject* object = behaviour.GetGameObjectPtr();
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    ScriptingMethodRef method = behaviour.GetMethod(kScriptMessageOnSerializeNetworkView);
    ScriptingObjectRef instance = behaviour.GetInstance();
    // With no active object, handler or script instance, nothing is read or written; the caller
    // still treats the script as a supported kind.
    if (object == nullptr || !object->IsActive() || method == nullptr || instance == nullptr || engine == nullptr ||
        engine->bitStream == nullptr)
        return;
    ScriptingObjectRef stream = ScriptingObjectNew(engine->bitStream);
    if (stream == nullptr)
        return;
    SetHandleRecord(stream, &serializer);
    // The argument is passed by a non-const pointer, so the info is copied; the copy lives until
    // the call has returned.
    NetworkMessageInfo copy = info;
    ScriptingInvocation invocation(method);
    invocation.target = instance;
    invocation.logContextInstanceID = context;
    invocation.arguments.AddObject(stream);
    // The handler may take the stream alone or the stream and the message info.
    if (ScriptingMethodGetParameterCount(method) > 1)
        invocation.arguments.AddStruct(&copy);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
    // A script can keep the stream object after the call. Clearing the record stops it from
    // reaching a serializer that no longer exists.
    SetHandleRecord(stream, nullptr);
}

// A legacy animation's states: enabled, weight and time of each, applied once all are read.
bool SerializeAnimationStates(Object& animation, BitStreamSerializer& serializer)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return false;
    // The count is not sent. Each side uses its own animation's count, so both need the same
    // states in the same order for the values to line up. A negative count is taken as none.
    const int32_t count = std::max(provider->GetStateCount(animation), 0);
    std::vector<AnimationStateRecord> states(static_cast<size_t>(count));
    if (serializer.IsWriting() && count > 0)
        provider->GetStates(animation, states.data(), count);
    for (AnimationStateRecord& state : states)
    {
        bool enabled = state.enabled != 0;
        serializer.Serialize(enabled);
        state.enabled = enabled ? 1 : 0;
        serializer.Serialize(state.weight, kAnimationPrecision);
        serializer.Serialize(state.time, kAnimationPrecision);
    }
    // A stream that ran out changes no state of the animation.
    if (serializer.IsReading() && serializer.ReadOK() && count > 0)
        provider->SetStates(animation, states.data(), count);
    return true;
}

// A view ID as files store it: number and kind.
struct StoredNetworkViewID
{
    static const char* GetTypeName() { return "NetworkViewID"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;
};

// Has the signature the callback needs; only the name is used, the method is ignored.
void RegisterRPCMethod(const char* name, ScriptingMethodRef)
{
    NetworkManager::RegisterScriptRPCName(name);
}
} // namespace

// Behaviour's fields, then the synchronisation mode, the observed component and the ID
// (its number and kind; the level prefix is not stored).
template <class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    // The ID goes through a stand-alone struct so that the stored form has just these two fields.
    // When reading, the struct starts with the current values.
    StoredNetworkViewID stored;
    stored.m_ID = m_ViewID.m_ID;
    stored.m_Type = m_ViewID.m_Type;
    transfer.Transfer(stored, "m_ViewID");
    // Loaded data is put in range before use. An unknown mode becomes reliable delta compression,
    // and an unknown kind, such as 2, makes the whole ID unassigned.
    if constexpr (TransferFunction::IsReading())
    {
        m_ViewID.m_ID = stored.m_ID;
        m_ViewID.m_Type = stored.m_Type;
        if (m_StateSynchronization < kNetworkSyncOff || m_StateSynchronization > kNetworkSyncUnreliable)
            m_StateSynchronization = kNetworkSyncReliableDeltaCompressed;
        if (m_ViewID.m_Type > NetworkViewID::kScene)
            m_ViewID = NetworkViewID::Unassigned();
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

NetworkView::NetworkView(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

NetworkView::~NetworkView()
{
    // Does nothing if PrepareForDestroy has already unlinked the view.
    UnlinkFromManager();
}

// Connects script method registration to the manager's list of RPC names.
void NetworkView::InitializeClass()
{
    RegisterRPCMethodCallback(&RegisterRPCMethod);
}

NetworkManager* NetworkView::GetManager() const
{
    // A manager set on this view takes precedence over the global one.
    return m_Manager != nullptr ? m_Manager : GetNetworkManagerPtr();
}

void NetworkView::SetManager(NetworkManager* manager)
{
    // Looked up before m_Manager changes, because GetManager depends on it; later the old lists
    // could no longer be found.
    NetworkManager* old = GetManager();
    if (old != nullptr)
    {
        old->RemoveView(*this);
        old->RemoveFromAllViews(*this);
    }
    m_Manager = manager;
    NetworkManager* now = GetManager();
    if (now == nullptr || (now == old && manager == nullptr))
        return;
    // The flags are left alone while the view moves, so they still tell which lists it has to join
    // in the new manager.
    if (m_InAllViews)
        now->AddToAllViews(*this);
    if (m_InSyncList)
        now->AddView(*this, m_StateSynchronization != kNetworkSyncOff);
}

void NetworkView::Reset()
{
    Super::Reset();
    // A view on a game object observes that object's transform unless something else is already
    // chosen.
    if (m_Observed.IsNull() && GetGameObjectPtr() != nullptr)
        m_Observed = GetGameObjectPtr()->GetTransform();
}

void NetworkView::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // Set even when there is no manager yet, so that a later SetManager knows to add the view.
    m_InAllViews = true;
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    manager->AddToAllViews(*this);
    // The prefix is not part of the stored data, so a scene ID takes the manager's current one
    // when bit 0 of the mode is set. It keeps equal scene numbers under different prefixes apart,
    // since comparison includes the prefix.
    if ((mode & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.levelPrefix = manager->GetLevelPrefix();
}

void NetworkView::PrepareForDestroy()
{
    UnlinkFromManager();
    Super::PrepareForDestroy();
}

void NetworkView::UnlinkFromManager()
{
    // Once unlinked (PrepareForDestroy) the view may be deleted on the batch-delete thread,
    // where the manager may already be gone: it is not looked up again.
    if (!m_InSyncList && !m_InAllViews)
        return;
    if (NetworkManager* manager = GetManager())
    {
        manager->RemoveView(*this);
        manager->RemoveFromAllViews(*this);
    }
    // Cleared even if no manager was found, so a second call returns at once.
    m_InSyncList = false;
    m_InAllViews = false;
}

void NetworkView::AddToManager()
{
    // Recorded before the manager is looked up, so the wish to be listed survives having none. The
    // flag passed to AddView says whether the view synchronises at all.
    m_InSyncList = true;
    if (NetworkManager* manager = GetManager())
        manager->AddView(*this, m_StateSynchronization != kNetworkSyncOff);
}

void NetworkView::RemoveFromManager()
{
    m_InSyncList = false;
    if (NetworkManager* manager = GetManager())
        manager->RemoveView(*this);
}

void NetworkView::SetStateSynchronization(int32_t mode)
{
    // A mode out of range is ignored and the current one stays.
    if (mode < kNetworkSyncOff || mode > kNetworkSyncUnreliable)
        return;
    m_StateSynchronization = mode;
    // A listed view is added again because AddView is what tells the manager whether
    // synchronisation is on.
    if (m_InSyncList)
        AddToManager();
}

Component* NetworkView::GetObserved() const
{
    return m_Observed;
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    NetworkManager* manager = GetManager();
    // Without a manager only the ID changes; owner and scope stay as they were.
    if (manager == nullptr)
    {
        m_ViewID = viewID;
        return;
    }
    // Must run before the assignment below, as it prints the old ID.
    manager->LogInfo(2, GetInstanceID(), "Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                     m_ViewID.ToString().c_str(), viewID.ToString().c_str());
    m_OwnerAddress = manager->GetOwnerAddress(viewID);
    const size_t slots = static_cast<size_t>(manager->GetScopeSlotCount());
    // The list only grows, and new slots start in scope. With 2 entries and 4 slots, entries 0 and
    // 1 keep their values and 2 and 3 become true.
    if (m_InScope.size() < slots)
        m_InScope.resize(slots, true);
    m_ViewID = viewID;
}

void NetworkView::SetScope(int32_t slot, bool inScope)
{
    if (slot < 0)
        return;
    // Remembered before the resize, because the log text below depends on it.
    const bool grow = static_cast<size_t>(slot) >= m_InScope.size();
    // Slots skipped by the growth count as in scope: setting slot 5 on an empty list makes 0 to 4
    // true and gives 5 the requested value.
    if (grow)
        m_InScope.resize(static_cast<size_t>(slot) + 1, true);
    m_InScope[static_cast<size_t>(slot)] = inScope;
    if (NetworkManager* manager = GetManager())
        manager->LogInfo(1, GetInstanceID(), grow ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
                         slot, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

// Not a pure query: a slot not seen before is recorded as in scope and answers true. A negative
// slot is never in scope.
bool NetworkView::CheckScope(int32_t slot)
{
    if (slot < 0)
        return false;
    if (static_cast<size_t>(slot) < m_InScope.size())
        return m_InScope[static_cast<size_t>(slot)];
    SetScope(slot, true);
    return true;
}

void NetworkView::SetInitialStateSent(int32_t slot, bool sent)
{
    if (slot < 0)
        return;
    if (static_cast<size_t>(slot) >= m_InitialStateSent.size())
    {
        // Slots skipped by the growth count as not sent, the opposite default to scope, so those
        // players still get an initial state.
        m_InitialStateSent.resize(static_cast<size_t>(slot) + 1, false);
        m_InitialStateSent[static_cast<size_t>(slot)] = sent;
        return;
    }
    m_InitialStateSent[static_cast<size_t>(slot)] = sent;
    if (NetworkManager* manager = GetManager())
        manager->LogInfo(1, GetInstanceID(), "Initial state being sent to index %d", slot);
}

// An unknown or negative slot reads as not sent, and the list does not grow.
bool NetworkView::GetInitialStateSent(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_InitialStateSent.size() && m_InitialStateSent[static_cast<size_t>(slot)];
}

void NetworkView::ClearNetworkState()
{
    // With the marks gone, SendState treats each player as new and sends the initial state again.
    m_InitialStateSent.clear();
    m_OwnerAddress = RakNet::kUnassignedPeerAddress;
}

// Serves both directions, so the order of the Serialize calls is the wire format and must be the
// same on both peers. False means nothing could be synchronised; missing tells a vanished
// component from an unsupported one.
bool NetworkView::SerializeObserved(BitStreamSerializer& serializer, const NetworkMessageInfo& info, bool& missing)
{
    missing = false;
    Component* observed = GetObserved();
    if (observed == nullptr)
    {
        missing = true;
        return false;
    }
    if (ObservesClass(*observed, kRigidbodyClassID))
    {
        IPhysics* physics = GetIPhysics();
        if (physics == nullptr)
            return false;
        // The physics module owns the class; its interface takes the body as it is.
        Rigidbody& body = reinterpret_cast<Rigidbody&>(*observed);
        RigidbodyState state;
        // The body is read only when writing; when reading, the state starts at its defaults and
        // is filled from the stream.
        if (serializer.IsWriting())
            physics->GetRigidbodyState(body, state);
        serializer.Serialize(state.position, kPositionPrecision);
        serializer.Serialize(state.rotation, kRotationPrecision);
        serializer.Serialize(state.velocity, kPositionPrecision);
        serializer.Serialize(state.angularVelocity, kPositionPrecision);
        // Applied as a whole after the last value has arrived, so a cut message can't leave new
        // position with old velocity.
        if (serializer.IsReading() && serializer.ReadOK())
            physics->SetRigidbodyState(body, state);
        return true;
    }
    if (Transform* transform = ObjectCast<Transform>(observed))
    {
        // Local values are sent, so the object lands in the same world place only if its parent is
        // placed alike on both peers.
        Vector3f position = transform->GetLocalPosition();
        Quaternionf rotation = transform->GetLocalRotation();
        Vector3f scale = transform->GetLocalScale();
        serializer.Serialize(position, kPositionPrecision);
        serializer.Serialize(rotation, kRotationPrecision);
        serializer.Serialize(scale, kPositionPrecision);
        if (serializer.IsReading() && serializer.ReadOK())
            transform->SetLocalTRS(position, rotation, scale);
        return true;
    }
    if (ObservesClass(*observed, kAnimationClassID))
        return SerializeAnimationStates(*observed, serializer);
    if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(observed))
    {
        SerializeScriptState(*behaviour, serializer, info, GetInstanceID());
        // True means the kind is supported, whether or not the script had a handler to run.
        return true;
    }
    return false;
}

// Writes an optional relay marker, the timestamp marker and time, the message ID, the view ID and
// then the state. The result is false when the observed component can't be serialised, which is
// logged, or when the serializer saw no change.
bool NetworkView::PackState(RakNet::BitStream& stream, uint8_t messageID, std::vector<uint8_t>* newState,
                            const std::vector<uint8_t>* baseline)
{
    // A client that reaches its server through the proxy marks state for relaying.
    NetworkManager* manager = GetManager();
    if (manager != nullptr && manager->IsClient() && manager->GetUseProxy())
        stream.Write(static_cast<uint8_t>(kMsgProxyClientRelay));
    // By RakNet's convention the timestamp marker and time go ahead of the real message ID.
    stream.Write(static_cast<uint8_t>(RakNet::kPeerMsgTimestamp));
    stream.Write(static_cast<uint64_t>(RakNet::GetTime()));
    stream.Write(messageID);
    // The result needs no check: SendState has already turned away IDs that can't be packed.
    m_ViewID.Write(stream);
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDeltaCompressed;
    // Just the delta form uses the two state pointers, which must then be valid. In the other
    // modes newState stays empty.
    BitStreamSerializer serializer = delta ? BitStreamSerializer(stream, newState, baseline->data(),
                                                                 static_cast<int32_t>(baseline->size()), false)
                                           : BitStreamSerializer(stream, false);
    // Time and sender keep their defaults on the sending side; the script sees only the view ID
    // filled in.
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    bool missing = false;
    if (!SerializeObserved(serializer, info, missing))
    {
        if (manager != nullptr)
        {
            Component* observed = GetObserved();
            manager->LogError(GetInstanceID(),
                              "Network View synchronization of  %s is not supported. Pack the state manually from a "
                              "script.",
                              observed != nullptr ? observed->GetClassName() : "a missing component");
        }
        return false;
    }
    return serializer.HasChanged();
}

// The manager is used without a test, so callers must have made sure there is one.
bool NetworkView::SendTo(const RakNet::BitStream& stream, const NetworkPlayerRecord& player, bool reliable,
                         bool initial)
{
    NetworkManager* manager = GetManager();
    if (player.relayedThroughProxy)
        manager->LogInfo(2, GetInstanceID(),
                         initial ? "Sending initial state relay message through proxy, destination is %s"
                                 : "Sending state update relay message through proxy, destination is %s",
                         player.address.ToString().c_str());
    // Deltas build on one another and need each message in order. In the unreliable mode a late
    // message is dropped in favour of a newer one.
    return manager->SendToPlayer(stream, player, reliable ? RakNet::kReliableOrdered : RakNet::kUnreliableSequenced);
}

// With broadcast the address is the one player to leave out; without it, the only one to serve.
void NetworkView::SendState(const RakNet::PeerAddress& address, bool broadcast)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr || m_StateSynchronization == kNetworkSyncOff || !m_ViewID.IsRepresentable())
        return;
    std::vector<NetworkPlayerRecord> updates;
    std::vector<NetworkPlayerRecord> initials;
    const std::vector<NetworkPlayerRecord> players = manager->GetPlayers();
    for (const NetworkPlayerRecord& player : players)
    {
        const bool candidate = broadcast ? player.address != address : player.address == address;
        // Address and group narrow the list on the server only; a client goes on with whatever
        // players it has. Group 3 tests bit 3 of the mask, value 8.
        if (manager->IsServer() && (!candidate || (player.groupMask & (1u << m_Group)) == 0))
            continue;
        if (player.disconnecting || !CheckScope(player.scopeSlot))
            continue;
        if (GetInitialStateSent(player.scopeSlot))
            updates.push_back(player);
        else
        {
            initials.push_back(player);
            SetInitialStateSent(player.scopeSlot, true);
        }
    }
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDeltaCompressed;
    // Updates are packed before the initial states because they must be measured against the
    // baseline existing players hold, and the initial pass replaces it. If A already has its state
    // and B is new, A gets the difference from the old baseline and B the full values.
    if (!updates.empty())
    {
        RakNet::BitStream stream;
        std::vector<uint8_t> newState;
        const std::vector<uint8_t> baseline = m_SentState;
        // When nothing changed, nothing is sent and the baseline stays.
        if (PackState(stream, kMsgStateUpdate, &newState, &baseline))
        {
            for (const NetworkPlayerRecord& player : updates)
                if (!SendTo(stream, player, delta, false))
                    manager->LogError(GetInstanceID(), player.relayedThroughProxy ? "Failed to send relayed state update"
                                                                                  : "Failed to send state update");
            manager->LogInfo(2, GetInstanceID(), "Sending generic state update, broadcast %s, view ID '%s'\n",
                             broadcast ? "on" : "off", m_ViewID.ToString().c_str());
            m_SentState = std::move(newState);
        }
    }
    if (!initials.empty())
    {
        RakNet::BitStream stream;
        std::vector<uint8_t> newState;
        // An empty baseline leaves nothing to take a difference from, as the receiver also starts
        // from an empty one.
        const std::vector<uint8_t> empty;
        // The result is not used: a new player gets the initial message even if no change was
        // seen.
        PackState(stream, kMsgInitialState, &newState, &empty);
        for (const NetworkPlayerRecord& player : initials)
            if (!SendTo(stream, player, true, true))
                manager->LogError(GetInstanceID(), player.relayedThroughProxy ? "Failed to send relayed initial update"
                                                                              : "Failed to send initial update");
        manager->LogInfo(2, GetInstanceID(), "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                         broadcast ? "on" : "off", m_ViewID.ToString().c_str());
        m_SentState = std::move(newState);
    }
}

// Expects the stream just behind the view ID, since the serializer starts straight at the state.
void NetworkView::ReceiveState(RakNet::BitStream& stream, const NetworkMessageInfo& info, uint8_t messageID)
{
    NetworkManager* manager = GetManager();
    if (manager == nullptr)
        return;
    const bool delta = m_StateSynchronization == kNetworkSyncReliableDeltaCompressed;
    if (messageID == kMsgInitialState)
    {
        m_InitialStateReceived = true;
        // Matches the empty baseline the sender packed against; a leftover one would decode the
        // values wrongly.
        m_ReceivedState.clear();
    }
    else if (delta && !m_InitialStateReceived)
    {
        // Without a baseline a delta can't be decoded. The other modes keep no baseline and pass
        // without an initial state.
        manager->LogError(GetInstanceID(),
                          "Received state update for view ID %s but no initial state has ever been sent. Ignoring "
                          "message.\n",
                          m_ViewID.ToString().c_str());
        return;
    }
    std::vector<uint8_t> newState;
    // The old state is read while the new one is built in a separate buffer, so the early returns
    // below leave the stored baseline as it was.
    const std::vector<uint8_t> baseline = m_ReceivedState;
    BitStreamSerializer serializer = delta ? BitStreamSerializer(stream, &newState, baseline.data(),
                                                                 static_cast<int32_t>(baseline.size()), true)
                                           : BitStreamSerializer(stream, true);
    bool missing = false;
    if (!SerializeObserved(serializer, info, missing))
    {
        if (missing)
            manager->LogError(GetInstanceID(), "Receiving state for an object whose network view exists but the "
                                               "observed object no longer exists");
        else
            manager->LogError(GetInstanceID(), "Network View synchronization error. Received packet but the observed "
                                               "class is not supported as a synchronization type");
        return;
    }
    // A message that ended early must not become the baseline, or later deltas would build on
    // incomplete values.
    if (!serializer.ReadOK())
    {
        manager->LogError(GetInstanceID(), "Received a cut state update for view ID %s. Ignoring message.",
                          m_ViewID.ToString().c_str());
        return;
    }
    manager->LogInfo(2, GetInstanceID(), "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    // The decoded state is what the next delta is measured against, mirroring m_SentState on the
    // sender. Outside delta mode the baseline is kept empty.
    m_ReceivedState = delta ? std::move(newState) : std::vector<uint8_t>();
}
