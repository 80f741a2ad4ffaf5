// Remote calls of the multiplayer layer: script calls arriving, relayed and buffered by
// the server, run on the target's scripts; the engine's own calls for view-ID batches and
// network destruction.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// The largest array parameter a call may carry, 1,048,576 bytes. DecodeRPCArguments refuses only
// sizes above it, so 262,144 four-byte elements still pass and one more does not.
constexpr uint32_t kMaxRPCArrayBytes = 1u << 20;

// Guards the set of script call names. It is not recursive, so it must be released before calling
// anything that registers a name.
std::mutex gScriptRPCNamesMutex;
// The set is built on first use, which keeps it clear of static initialisation order. It is
// returned unlocked: callers hold gScriptRPCNamesMutex for as long as they use the reference.
std::set<std::string>& ScriptRPCNames()
{
    static std::set<std::string> names;
    return names;
}

// The handlers are free functions with no manager of their own, so the manager is found through
// the peer that received the call. The result may be null, and each handler tests it first.
NetworkManager* ManagerOf(RakNet::RPCParameters* parameters)
{
    return NetworkManager::FromPeer(parameters->recipient);
}

// Script calls: the target view, the mode, the relay target, then the parameters.
void ScriptRPCHandler(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(parameters);
    if (manager == nullptr)
        return;
    const std::string name = parameters->functionName;
    // The bit count is rounded up to whole bytes: 13 bits become 2 bytes. The stream can therefore
    // show up to 7 padding bits after the real data.
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    uint8_t modeBits = 0;
    // Must read in the order SendScriptRPC writes: view ID, then three mode bits. modeBits starts
    // at zero because only its low three bits are filled.
    if (!viewID.Read(stream) || !stream.ReadBits(&modeBits, 3))
    {
        manager->LogError(0, "Malformed RPC '%s' from %s", name.c_str(), parameters->sender.ToString().c_str());
        return;
    }
    // The low two bits pick the target: 0 the server, 1 the others, 2 the others plus the caller,
    // 3 one player. Bit 4 asks for buffering. Mode 6 is thus 4 + 2: everyone, buffered.
    const int32_t mode = modeBits;
    manager->LogInfo(2, 0, "Received RPC '%s'- mode %d - sender %s", name.c_str(), mode & 3,
                     parameters->sender.ToString().c_str());
    NetworkPlayerRecord* sender = manager->FindPlayer(parameters->sender);
    // A client takes calls from its server only; a server from its players only. The group
    // test needs the sender's record: a sender without one counts as disabled.
    if (sender == nullptr)
    {
        manager->LogInfo(1, 0, "NetworkPlayer instance not found for address %s, probably not connected",
                         parameters->sender.ToString().c_str());
        return;
    }
    if (manager->IsClient() && parameters->sender != manager->GetServerAddress())
    {
        manager->LogError(0, "RPC '%s' from %s, which is not a connected player, was ignored", name.c_str(),
                          parameters->sender.ToString().c_str());
        return;
    }
    // Null stands for a call without a time and is passed on as such to the relays. Otherwise it
    // points into the packet's parameters, so it must not outlive this handler.
    const RakNet::RakNetTime* timestamp = parameters->hasTimestamp ? &parameters->remoteTimestamp : nullptr;
    // Only calls to one player carry the extra relay bit, followed by a player index when the bit
    // is set. For the other targets the parameters start right after the mode.
    if ((mode & 3) == 3)
    {
        bool relay = false;
        if (!stream.ReadBit(relay))
        {
            manager->LogError(0, "Malformed RPC '%s' from %s", name.c_str(), parameters->sender.ToString().c_str());
            return;
        }
        if (relay)
        {
            int32_t target = 0;
            // The role is tested first, so a client refuses the request without reading the index.
            // A packet that ends before the index takes the same way out.
            if (!manager->IsServer() || !stream.Read(target))
            {
                manager->LogError(0, "RPC '%s' asked to be relayed by a peer that is not the server", name.c_str());
                return;
            }
            manager->LogInfo(2, 0, "Relay RPC to specifc target - player ID %s", std::to_string(target).c_str());
            // The packet is rebuilt with the relay bit cleared and the player index dropped, so
            // the receiver goes on to run the call instead of trying to relay it again.
            // WriteUnread then adds the parameters, which the reads above have left untouched.
            RakNet::BitStream forwarded;
            viewID.Write(forwarded);
            forwarded.WriteBits(&modeBits, 3);
            forwarded.Write0();
            forwarded.WriteUnread(stream);
            manager->RelayRPCToPlayer(name, forwarded, target, timestamp);
            // A relayed call ends here: the server neither runs nor buffers it.
            return;
        }
    }
    NetworkView* view = manager->FindView(viewID);
    if (view == nullptr)
    {
        manager->LogError(0, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", name.c_str(),
                          viewID.ToString().c_str());
        return;
    }
    // Each group is one bit of the sender's mask. A view in group 3 tests bit value 8, and a
    // cleared bit drops the call before it is relayed, buffered or run.
    if ((sender->groupMask & (1u << view->GetGroup())) == 0)
    {
        manager->LogInfo(1, view->GetInstanceID(), "RPC %s is ignored since the group of the network view is disabled.",
                         name.c_str());
        return;
    }
    // A second stream over the same packet, because the first has been read past its header.
    // Receivers of the relayed call need the view ID and mode in front again.
    RakNet::BitStream whole(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    manager->RelayRPC(name, mode, viewID, view->GetGroup(), timestamp, parameters->sender, whole);
    // The relay's sends may have run scripts; look the view up again.
    view = manager->FindView(viewID, false);
    if (view == nullptr || view->GetGameObjectPtr() == nullptr)
        return;
    // Milliseconds become seconds, so 2500 gives 2.5. The value -1.0 marks a call that came
    // without a time.
    const double time = timestamp != nullptr ? static_cast<double>(*timestamp) / 1000.0 : -1.0;
    // The read position now stands at the first parameter, which is where InvokeRPC starts
    // decoding.
    manager->InvokeRPC(*view->GetGameObjectPtr(), name, stream, sender->playerIndex, viewID, time, view);
}

// Client to server: a further batch of view IDs for the requester.
void RequestViewIDBatchHandler(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(parameters);
    if (manager == nullptr || !manager->IsServer())
        return;
    // The requester is known by its address alone, as the request has no payload. The index found
    // here becomes the owner of the new batch.
    const int32_t player = manager->FindPlayerIndex(parameters->sender);
    if (player == kNoPlayerIndex)
    {
        manager->LogError(0, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // A negative result means that no batch could be assigned. It has to be caught before the cast
    // to unsigned below, which would turn it into a huge batch number.
    const int64_t batch = manager->GetViewIDAllocator().AssignBatch(player);
    if (batch < 0)
    {
        manager->LogError(0, "Failed to send RPC batch to client!");
        return;
    }
    RakNet::BitStream reply;
    // Written as 32 unsigned bits, the same type that ReceiveViewIDBatchHandler reads.
    reply.Write(static_cast<uint32_t>(batch));
    const NetworkPlayerRecord* record = manager->FindPlayer(player);
    if (record != nullptr && manager->SendRPCToPlayer("__RPCReceiveViewIDBatch", &reply, *record, nullptr))
        manager->LogInfo(2, 0, "Sent batch %d of size %d to %d\n", static_cast<int>(batch),
                         static_cast<int>(manager->GetViewIDAllocator().GetBatchSize()), player);
    else
        manager->LogError(0, "Failed to send RPC batch to client!");
}

// The client's half of the exchange begun by RequestViewIDBatch. The batch number goes to the
// allocator, and the count of outstanding requests drops by one.
void ReceiveViewIDBatchHandler(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(parameters);
    if (manager == nullptr)
        return;
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t batch = 0;
    // The order of the tests matters: ReceiveBatch changes the allocator, so it runs only once the
    // number has been read and the sender is known to be this client's server.
    if (!stream.Read(batch) || !manager->IsClient() || parameters->sender != manager->GetServerAddress() ||
        !manager->GetViewIDAllocator().ReceiveBatch(batch))
    {
        manager->LogError(0, "Failed receiving RPC batch index");
        return;
    }
    // Balances the +1 made when the request was sent. A refused reply returns above and leaves the
    // count as it was.
    manager->GetViewIDAllocator().AddPendingBatchRequest(-1);
}

// Destroys the local copy of the object, then, on the server, passes the same request to the other
// players. The sender is left out because NetworkDestroy has already removed its own copy.
void NetworkDestroyHandler(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(parameters);
    if (manager == nullptr)
        return;
    NetworkPlayerRecord* sender = manager->FindPlayer(parameters->sender);
    if (sender == nullptr || (manager->IsClient() && parameters->sender != manager->GetServerAddress()))
        return;
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        manager->LogError(0, "Malformed network destroy from %s", parameters->sender.ToString().c_str());
        return;
    }
    manager->LogInfo(2, 0, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Stays 0 when the view is not found here. The server still forwards the request in that case,
    // as a request for group 0.
    int32_t group = 0;
    NetworkView* view = manager->FindView(viewID);
    // The owner is tested on the server only; a client has already made sure above that the
    // request came from its server.
    if (view != nullptr && manager->IsServer() && manager->GetViewIDAllocator().FindOwner(viewID) != sender->playerIndex)
    {
        // A client destroys only what it owns.
        manager->LogError(view->GetInstanceID(), "Player %d may not destroy the network view '%s'",
                          sender->playerIndex, viewID.ToString().c_str());
        return;
    }
    if (view != nullptr)
    {
        // Read before the destruction, since the view goes away with its object and the forwarding
        // below needs the group.
        group = view->GetGroup();
        if (GameObject* object = view->GetGameObjectPtr())
            DestroyGameObjectHierarchy(*object);
    }
    else
        manager->LogError(0, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                          viewID.ToString().c_str());
    if (manager->IsServer())
    {
        // Copies exactly the bits that arrived. A 50-bit request occupies 7 bytes, and forwarding
        // the bytes as they are would send 56 bits.
        RakNet::BitStream forwarded(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
        RakNet::BitStream exact;
        exact.WriteBits(forwarded.GetData(), parameters->numberOfBitsOfData, false);
        manager->SendRPCToOthers("__RPCNetworkDestroy", exact, parameters->sender, nullptr, group);
    }
}

// Reads the group, lets NetworkInstantiate build the object from the rest of the stream, and
// relays the packet only if that returns true.
void NetworkInstantiateHandler(RakNet::RPCParameters* parameters)
{
    NetworkManager* manager = ManagerOf(parameters);
    if (manager == nullptr)
        return;
    NetworkPlayerRecord* sender = manager->FindPlayer(parameters->sender);
    // A client takes instantiations from its server only; a server from its players only.
    if (sender == nullptr)
    {
        manager->LogInfo(1, 0, "NetworkPlayer instance not found for address %s, probably not connected",
                         parameters->sender.ToString().c_str());
        return;
    }
    if (manager->IsClient() && parameters->sender != manager->GetServerAddress())
    {
        manager->LogError(0, "Network.Instantiate from %s, which is not a connected player, was ignored",
                          parameters->sender.ToString().c_str());
        return;
    }
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    int32_t group = 0;
    if (!stream.Read(group))
    {
        manager->LogError(0, "Malformed Network.Instantiate from %s", parameters->sender.ToString().c_str());
        return;
    }
    // The range test has to come before the shift, because shifting a 32-bit value by 32 or more,
    // or by a negative number, is undefined. Groups 0 to 31 are valid.
    if (group < 0 || group > 31 || (sender->groupMask & (1u << group)) == 0)
    {
        manager->LogInfo(1, 0, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    const double time = parameters->hasTimestamp ? static_cast<double>(parameters->remoteTimestamp) / 1000.0 : -1.0;
    // False means a malformed or refused request, which must not reach other players. True also
    // covers an asset this machine does not have, so the server still relays it to peers that may.
    if (!manager->NetworkInstantiate(stream, sender->playerIndex, time))
        return;
    RakNet::BitStream whole(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    RakNet::BitStream exact;
    exact.WriteBits(whole.GetData(), parameters->numberOfBitsOfData, false);
    // Mode 6 is target 2 plus the buffer bit 4: the request goes to the other players and is kept
    // for SendBufferedRPCs. It is stored with no view ID, so only a removal by player or group
    // finds it. On a client RelayRPC just logs.
    manager->RelayRPC("__RPCNetworkInstantiate", 6, NetworkViewID::Unassigned(), group,
                      parameters->hasTimestamp ? &parameters->remoteTimestamp : nullptr, parameters->sender, exact);
}

// The network views of a hierarchy, depth first: a game object's components in order, then
// each child in order.
void CollectNetworkViews(Transform& transform, std::vector<NetworkView*>& views)
{
    // The order of this walk is part of the protocol. NetworkInstantiate pairs the n-th view with
    // the n-th ID received, so a different order here would give views the wrong IDs.
    GameObject& object = transform.GetGameObject();
    for (int32_t i = 0; i < object.GetComponentCount(); ++i)
        if (NetworkView* view = ObjectCast<NetworkView>(&object.GetComponentAtIndex(i)))
            views.push_back(view);
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNetworkViews(transform.GetChild(i), views);
}

// The same depth-first walk for scripts. The whole list is gathered before any script is called,
// so scripts do not run in the middle of the walk.
void CollectBehaviours(Transform& transform, std::vector<MonoBehaviour*>& behaviours)
{
    GameObject& object = transform.GetGameObject();
    for (int32_t i = 0; i < object.GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&object.GetComponentAtIndex(i)))
            behaviours.push_back(behaviour);
    for (int32_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectBehaviours(transform.GetChild(i), behaviours);
}

// Arguments decoded for one call; released with it.
struct RPCArgumentArena
{
    // Each argument has a heap block of its own, so pointers already handed out stay valid while
    // more blocks are added.
    std::deque<std::unique_ptr<uint8_t[]>> blocks;
    void* Hold(const void* data, size_t size)
    {
        // At least one byte is allocated, so a size of zero still yields a distinct block.
        blocks.push_back(std::make_unique<uint8_t[]>(std::max<size_t>(size, 1)));
        std::memcpy(blocks.back().get(), data, size);
        return blocks.back().get();
    }
};

// The managed layout of the message info handed to scripts.
struct ManagedMessageInfo
{
    // The struct is copied as raw bytes, so the order and width of the fields must match the
    // managed type. One 8-byte double and four 4-byte integers make 24 bytes, with no padding
    // between them.
    double timestamp;
    int32_t sender;
    int32_t levelPrefix;
    int32_t viewNumber;
    int32_t viewKind;
};

// Element type codes of the common language runtime, compared with what ScriptingTypeGetTypeCode
// returns. Only types that the decoder handles are listed.
enum : int
{
    kTypeCodeBoolean = 2,
    kTypeCodeU1 = 5,
    kTypeCodeI4 = 8,
    kTypeCodeR4 = 12,
    kTypeCodeString = 14,
    kTypeCodeSZArray = 29,
};

// The element size of an array parameter the wire carries; 0 when unsupported.
int ArrayElementSize(ScriptingClassRef element, const EngineScriptingClasses& engine)
{
    if (element == nullptr)
        return 0;
    if (element == engine.networkPlayer)
        return 4;
    // A view ID is three 32-bit integers and a vector is three floats, so both take 12 bytes.
    if (element == engine.networkViewID || (engine.vector3 != nullptr && element == engine.vector3))
        return 12;
    if (engine.quaternion != nullptr && element == engine.quaternion)
        return 16;
    // Other elements are told apart by type code. Strings and nested arrays fall to the default
    // and give 0, which makes the decoder refuse the array.
    switch (ScriptingTypeGetTypeCode(ScriptingClassGetType(element)))
    {
        case kTypeCodeBoolean:
        case kTypeCodeU1:
            return 1;
        case kTypeCodeI4:
        case kTypeCodeR4:
            return 4;
        default:
            return 0;
    }
}

// Reads the method's parameters from the stream into the invocation; false on a
// mismatch (unsupported type or the stream running out).
bool DecodeRPCArguments(ScriptingMethodRef method, RakNet::BitStream& stream, const NetworkMessageInfo& info,
                        ScriptingInvocation& invocation, RPCArgumentArena& arena)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (engine == nullptr)
        return false;
    // The reader works on the caller's stream and shares its read position. The string decoder and
    // the array size test below can therefore use the stream directly between reads.
    BitStreamSerializer reader(stream, true);
    const int count = ScriptingMethodGetParameterCount(method);
    for (int i = 0; i < count; ++i)
    {
        // The declared parameter types alone decide how the bits are read, since no type marks are
        // taken from the stream. Sender and receiver must agree on the method's signature.
        ScriptingTypeRef type = ScriptingMethodGetParameterType(method, i);
        const int code = ScriptingTypeGetTypeCode(type);
        ScriptingClassRef klass = ScriptingClassFromType(type);
        if (code == kTypeCodeBoolean)
        {
            bool value = false;
            reader.Serialize(value);
            invocation.arguments.AddBoolean(value);
        }
        else if (code == kTypeCodeI4)
        {
            int32_t value = 0;
            reader.Serialize(value);
            invocation.arguments.AddInt(value);
        }
        else if (code == kTypeCodeR4)
        {
            float value = 0.0f;
            reader.Serialize(value);
            invocation.arguments.AddFloat(value);
        }
        else if (code == kTypeCodeString)
        {
            // One character more than the longest string, for the terminating zero.
            std::vector<char> text(BitStreamSerializer::kMaxStringLength + 1);
            const bool ok = RakNet::StringCompressor::Instance()->DecodeString(
                text.data(), BitStreamSerializer::kMaxStringLength + 1, &stream);
            // A string that fails to decode is added as null, so the arguments after it keep their
            // positions.
            invocation.arguments.AddObject(ok ? reinterpret_cast<ScriptingObjectRef>(ScriptingStringNew(text.data()))
                                              : nullptr);
        }
        else if (klass != nullptr && klass == engine->networkPlayer)
        {
            int32_t index = 0;
            reader.Serialize(index);
            // The value is kept in the arena because the local variable ends with this branch,
            // while the call runs only after this method has returned.
            invocation.arguments.AddStruct(arena.Hold(&index, sizeof(index)));
        }
        else if (klass != nullptr && klass == engine->networkViewID)
        {
            NetworkViewID id;
            reader.Serialize(id);
            // Three integers in the order prefix, number, kind, the same order ManagedMessageInfo
            // uses for its view fields.
            const int32_t fields[3] = {static_cast<int32_t>(id.levelPrefix), static_cast<int32_t>(id.m_ID),
                                       static_cast<int32_t>(id.m_Type)};
            invocation.arguments.AddStruct(arena.Hold(fields, sizeof(fields)));
        }
        else if (klass != nullptr && engine->vector3 != nullptr && klass == engine->vector3)
        {
            Vector3f value(0, 0, 0);
            reader.Serialize(value);
            const float fields[3] = {value.x, value.y, value.z};
            invocation.arguments.AddStruct(arena.Hold(fields, sizeof(fields)));
        }
        else if (klass != nullptr && engine->quaternion != nullptr && klass == engine->quaternion)
        {
            Quaternionf value;
            reader.Serialize(value);
            const float fields[4] = {value.x, value.y, value.z, value.w};
            invocation.arguments.AddStruct(arena.Hold(fields, sizeof(fields)));
        }
        else if (klass != nullptr && klass == engine->networkMessageInfo)
        {
            // Nothing is read from the stream here: the receiver fills in the message info itself.
            // A method taking an int and a message info consumes only the int.
            const ManagedMessageInfo managed{info.timestamp, info.sender, static_cast<int32_t>(info.viewID.levelPrefix),
                                             static_cast<int32_t>(info.viewID.m_ID),
                                             static_cast<int32_t>(info.viewID.m_Type)};
            invocation.arguments.AddStruct(arena.Hold(&managed, sizeof(managed)));
        }
        else if (code == kTypeCodeSZArray)
        {
            ScriptingClassRef element = ScriptingTypeGetClassOrElementClass(type);
            const int elementSize = ArrayElementSize(element, *engine);
            int32_t length = 0;
            reader.Serialize(length);
            // All tests come before the allocation, so a false length cannot reserve memory. The
            // products use 64 bits because 2^30 four-byte elements would wrap to 0 in 32 bits. The
            // last test wants the data to be there: 100 integers need 3,200 unread bits. A length
            // of 0 passes and gives an empty array.
            if (elementSize == 0 || !reader.ReadOK() || length < 0 ||
                static_cast<uint64_t>(length) * static_cast<uint64_t>(elementSize) > kMaxRPCArrayBytes ||
                static_cast<uint64_t>(length) * static_cast<uint64_t>(elementSize) * 8 > stream.GetNumberOfUnreadBits())
                return false;
            std::vector<uint8_t> bytes(static_cast<size_t>(length) * static_cast<size_t>(elementSize));
            reader.Serialize(bytes.data(), bytes.size());
            ScriptingArrayRef array = ScriptingArrayNew(element, elementSize, length);
            if (array == nullptr)
                return false;
            // An empty array has no element 0 to point at, so the copy is skipped.
            if (!bytes.empty())
                std::memcpy(ScriptingArrayElementPtr(array, 0, elementSize), bytes.data(), bytes.size());
            invocation.arguments.AddArray(array);
        }
        else
            return false;
        // Tested after each parameter, so decoding stops at the first read that fails and no later
        // parameter is built from missing data.
        if (!reader.ReadOK())
            return false;
    }
    // Every read may have succeeded and the call still be refused, if the argument list has marked
    // itself as overflowed.
    return !invocation.arguments.overflowed;
}
} // namespace

// Prepares a peer to receive calls: first the engine's own handlers, then the script names
// recorded so far. Script names share one handler, which tells them apart by the function name in
// the packet.
void RegisterNetworkManagerRPCs(RakNet::RakPeerInterface& peer)
{
    peer.RegisterAsRemoteProcedureCall("__RPCReceiveViewIDBatch", &ReceiveViewIDBatchHandler);
    peer.RegisterAsRemoteProcedureCall("__RPCRequestViewIDBatch", &RequestViewIDBatchHandler);
    peer.RegisterAsRemoteProcedureCall("__RPCNetworkDestroy", &NetworkDestroyHandler);
    peer.RegisterAsRemoteProcedureCall("__RPCNetworkInstantiate", &NetworkInstantiateHandler);
    // Held across the loop, because an insertion from another thread would otherwise change the
    // set during iteration.
    std::lock_guard<std::mutex> lock(gScriptRPCNamesMutex);
    for (const std::string& name : ScriptRPCNames())
        peer.RegisterAsRemoteProcedureCall(name.c_str(), &ScriptRPCHandler);
}

// Records the name for peers set up later and registers it with this manager's peer. A null or
// empty name is ignored, and a repeated one leaves the set unchanged.
void NetworkManager::RegisterRPC(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(gScriptRPCNamesMutex);
        ScriptRPCNames().insert(name);
    }
    m_Peer->RegisterAsRemoteProcedureCall(name, &ScriptRPCHandler);
}

// Records a name for the whole process and passes it to the managers alive now. With none alive
// the name is still kept, and RegisterNetworkManagerRPCs picks it up when a peer is set up.
void NetworkManager::RegisterScriptRPCName(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return;
    {
        // The inner block releases the lock before the loop. RegisterRPC takes the same mutex, and
        // holding it here would deadlock.
        std::lock_guard<std::mutex> lock(gScriptRPCNamesMutex);
        ScriptRPCNames().insert(name);
    }
    for (NetworkManager* manager : GetLiveManagers())
        manager->RegisterRPC(name);
}

// The server's distribution step, for calls that arrived and for its own. It sends to the other
// players, stores the call, or does both, depending on the mode. It never runs the call itself.
void NetworkManager::RelayRPC(const std::string& name, int32_t mode, const NetworkViewID& viewID, int32_t group,
                              const RakNet::RakNetTime* timestamp, const RakNet::PeerAddress& sender,
                              const RakNet::BitStream& stream)
{
    LogInfo(2, 0, "Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode, sender.ToString().c_str());
    if (!IsServer())
        return;
    const int32_t target = mode & 3;
    // Target 0 stays on the server, and target 3 goes through RelayRPCToPlayer instead, so neither
    // is sent from here.
    if (target == 1 || target == 2)
        SendRPCToOthers(name, stream, sender, timestamp, group);
    // Buffering does not depend on the target. Mode 4 sends to nobody but is still stored, while
    // mode 1 is sent and forgotten.
    if ((mode & 4) != 0)
    {
        BufferedRPC entry;
        entry.name = name;
        entry.viewID = viewID;
        // For the server's own calls the sender is its own address, so its own index is used
        // rather than a search by address.
        entry.senderIndex = sender == GetOwnAddress() ? m_PlayerIndex : FindPlayerIndex(sender);
        entry.group = group;
        // The entry needs its own copy of the bytes, because the stream passed in belongs to the
        // caller and ends with the current call.
        entry.stream = std::make_unique<RakNet::BitStream>(stream.GetData(), stream.GetNumberOfBytesUsed());
        m_RPCBuffer.push_back(std::move(entry));
        LogInfo(1, 0, "Added RPC '%s' to buffer.", name.c_str());
    }
}

void NetworkManager::SendRPCToOthers(const std::string& name, const RakNet::BitStream& stream,
                                     const RakNet::PeerAddress& excluded, const RakNet::RakNetTime* timestamp,
                                     int32_t group)
{
    // Works on a copy of the list, since sending may run scripts, and a change to m_Players during
    // the loop would invalidate the iteration.
    const std::vector<NetworkPlayerRecord> players = m_Players;
    for (const NetworkPlayerRecord& player : players)
    {
        // Skips the excluded peer, players on their way out and players whose mask has the group
        // switched off. Masking with 31 keeps the shift in range: group 33 would test bit 1.
        if (player.address == excluded || player.disconnecting || (player.groupMask & (1u << (group & 31))) == 0)
            continue;
        // A failed send is logged and the loop goes on, so one unreachable player does not cost
        // the others the call.
        if (!SendRPCToPlayer(name.c_str(), &stream, player, timestamp))
        {
            if (player.relayedThroughProxy)
                LogError(0, "Couldn't send RPC function '%s' through proxy\n", name.c_str());
            else
                LogError(0, "Couldn't send RPC function '%s'\n", name.c_str());
        }
    }
}

void NetworkManager::RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& stream, int32_t playerIndex,
                                      const RakNet::RakNetTime* timestamp)
{
    // Serves both a client's relayed request and the server's own call to one player. The index
    // may come from the network, so one that matches no player is logged and the call dropped.
    NetworkPlayerRecord* player = FindPlayer(playerIndex);
    if (player == nullptr)
    {
        LogError(0, "Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), playerIndex);
        return;
    }
    if (player->relayedThroughProxy)
        LogInfo(2, 0, "Server sending proxied relay specific target RPC '%s' to %s", name.c_str(),
                player->address.ToString().c_str());
    if (!SendRPCToPlayer(name.c_str(), &stream, *player, timestamp))
        LogError(0, "Couldn't relay RPC call '%s'", name.c_str());
}

void NetworkManager::SendBufferedRPCs(const NetworkPlayerRecord& player)
{
    // Buffer entries hold no send time, so all of them go out stamped with the moment of this
    // replay.
    const RakNet::RakNetTime now = RakNet::GetTime();
    // Entries are sent in the order they were stored. An instantiation thus comes before the
    // buffered calls that followed it and may need its views.
    for (const BufferedRPC& entry : m_RPCBuffer)
        if (!SendRPCToPlayer(entry.name.c_str(), entry.stream.get(), player, &now))
            LogError(0, player.relayedThroughProxy ? "Couldn't send buffered RPCs to proxied client"
                                                   : "Couldn't send buffered RPCs to client");
}

// The buffer is kept by the server, so a client sends the three filters there as a message and the
// server erases the matching entries.
void NetworkManager::RemoveRPCs(int32_t playerIndex, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (IsClient())
    {
        // The packet stream is a shared member, so it must be emptied first or the bytes of an
        // earlier message would go out in front.
        m_PacketStream.Reset();
        m_PacketStream.Write(static_cast<uint8_t>(kMsgRemoveRPCs));
        m_PacketStream.Write(playerIndex);
        viewID.Write(m_PacketStream);
        m_PacketStream.Write(groupMask);
        if (m_Peer->Send(&m_PacketStream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ServerAddress, false))
            LogInfo(1, 0, "Sent remove RPCs player command to server");
        else
            LogError(0, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // An entry must pass all three filters. An unassigned view ID matches any view and
        // kNoPlayerIndex any player. An entry in group 2 needs mask bit value 4, so a mask of 0
        // removes nothing.
        const bool matches = (groupMask & (1u << (it->group & 31))) != 0 &&
                             (viewID.IsUnassigned() || it->viewID == viewID) &&
                             (playerIndex == kNoPlayerIndex || it->senderIndex == playerIndex);
        if (!matches)
        {
            ++it;
            continue;
        }
        // Logged before the erase, which destroys the entry whose name and IDs are printed.
        LogInfo(1, 0, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                it->viewID.ToString().c_str(), it->senderIndex, it->group);
        // The erase returns the next entry, so the iterator is advanced only in the branch that
        // keeps one.
        it = m_RPCBuffer.erase(it);
        ++removed;
    }
    LogInfo(1, 0, "%d RPC function were removed with RemoveRPC", removed);
}

bool NetworkManager::SendScriptRPC(const char* name, const NetworkViewID& viewID, int32_t mode, int32_t targetPlayer,
                                   const RakNet::BitStream& parameters)
{
    // The mode has to fit the three bits written below, hence the range 0 to 7. A view ID that
    // cannot be represented is refused before anything is written.
    if (name == nullptr || m_PeerType == kNetworkDisconnected || !viewID.IsRepresentable() || mode < 0 || mode > 7)
        return false;
    RakNet::BitStream stream;
    // Header first, then parameters, in the order ScriptRPCHandler reads them. A change here needs
    // the same change there and in the packet it rebuilds for relaying.
    viewID.Write(stream);
    const uint8_t modeBits = static_cast<uint8_t>(mode);
    stream.WriteBits(&modeBits, 3);
    const int32_t target = mode & 3;
    if (target == 3)
    {
        // From a client the server relays to the player; a server sends directly.
        const bool relay = IsClient() && targetPlayer != m_Players.front().playerIndex;
        // The bit is written even when it is 0, because the receiver reads it for every call with
        // target 3. A client calling player 3 writes 1 and then 3; if player 3 is the first in its
        // list it writes only 0, and the server runs the call itself.
        stream.WriteBit(relay);
        if (relay)
            stream.Write(targetPlayer);
    }
    RakNet::BitStream copy(parameters.GetData(), parameters.GetNumberOfBytesUsed());
    // Appends only the bits in use: 35 bits of parameters add 35 bits, not the 40 of their five
    // bytes.
    stream.WriteBits(copy.GetData(), parameters.GetNumberOfBitsUsed(), false);
    const RakNet::RakNetTime now = RakNet::GetTime();
    if (IsClient())
    {
        // A client sends everything to its server, whatever the target; the mode in the packet
        // tells the server what to do next.
        const bool sent = m_Peer->RPC(name, &stream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ServerAddress,
                                      false, &now);
        // With target 2 the caller runs the call here, because the server leaves the sender out
        // when it relays.
        if (target == 2)
            if (NetworkView* view = FindView(viewID))
                if (GameObject* object = view->GetGameObjectPtr())
                {
                    // A fresh stream holding the parameters alone, since InvokeRPC expects no view
                    // ID or mode in front of them.
                    RakNet::BitStream local(parameters.GetData(), parameters.GetNumberOfBytesUsed());
                    InvokeRPC(*object, name, local, m_PlayerIndex, viewID, static_cast<double>(now) / 1000.0, view);
                }
        return sent;
    }
    // Server: a call to the server itself runs here; others are sent and buffered as relayed calls.
    NetworkView* view = FindView(viewID);
    // Without a local view the call is still sent, as a call in group 0.
    const int32_t group = view != nullptr ? view->GetGroup() : 0;
    // Remains true throughout the server's path, where failed sends are logged by the relay
    // methods instead of being returned.
    bool sent = true;
    if (target == 3)
    {
        // The server's own call to one player goes straight out with the relay bit at 0. It
        // bypasses RelayRPC, so it is not buffered even in mode 7.
        RelayRPCToPlayer(name, stream, targetPlayer, &now);
    }
    else if (target != 0)
        RelayRPC(name, mode, viewID, group, &now, GetOwnAddress(), stream);
    else if ((mode & 4) != 0)
        RelayRPC(name, mode, viewID, group, &now, GetOwnAddress(), stream);
    // Targets 0 and 2 include the server, and RelayRPC has excluded the server's own address, so
    // the call is run directly here.
    if ((target == 0 || target == 2) && view != nullptr && view->GetGameObjectPtr() != nullptr)
    {
        RakNet::BitStream local(parameters.GetData(), parameters.GetNumberOfBytesUsed());
        InvokeRPC(*view->GetGameObjectPtr(), name, local, m_PlayerIndex, viewID, static_cast<double>(now) / 1000.0,
                  view);
    }
    return sent;
}

// Runs the call on every script of this one object that has a method of the name; children are not
// searched. The result tells whether a method was run, and a mismatch or an exception ends the
// search early.
bool NetworkManager::InvokeRPC(GameObject& object, const std::string& name, RakNet::BitStream& stream, int32_t sender,
                               const NetworkViewID& viewID, double timestamp, NetworkView* view)
{
    const int32_t context = view != nullptr ? view->GetInstanceID() : 0;
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    // Remembers where the parameters begin, so that each matching script can decode them anew.
    const size_t start = stream.GetReadOffset();
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = sender;
    info.viewID = viewID;
    bool invoked = false;
    for (int32_t i = 0; i < object.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&object.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        ScriptingClassRef klass = behaviour->GetClass();
        if (klass == nullptr)
        {
            LogError(context, "RPC call failed because the script couldn't be loaded. The function was '%s'.",
                     name.c_str());
            return false;
        }
        // The search covers base classes and instance methods only. A script without the method is
        // passed over, and an error follows only if no script ran it.
        ScriptingMethodRef method = FindScriptingMethodInHierarchy(klass, name.c_str(), kScriptingSearchInstanceOnly);
        if (method == nullptr)
            continue;
        // The attribute is what opens a method to remote calls. Without it, or when the engine's
        // classes are not available to check it, the method is not run.
        if (engine == nullptr || engine->rpc == nullptr || !ScriptingMethodHasAttribute(method, engine->rpc))
        {
            LogError(context,
                     "RPC call failed because the function '%s' in '%s' does not have the RPC attribute. You need to add "
                     "the RPC attribute in front of the function declaration",
                     name.c_str(), ScriptingClassGetName(klass));
            return invoked;
        }
        ScriptingObjectRef instance = behaviour->GetInstance();
        if (instance == nullptr)
            continue;
        // The previous script's decoding has moved the read position to the end, so without this a
        // second script would find no parameters.
        stream.SetReadOffset(start);
        ScriptingInvocation invocation(method);
        invocation.target = instance;
        invocation.logContextInstanceID = context;
        // Declared inside the loop so that the decoded arguments last until Invoke has returned
        // and are released before the next script.
        RPCArgumentArena arena;
        if (!DecodeRPCArguments(method, stream, info, invocation, arena))
        {
            LogError(context,
                     "Failed to invoke arriving RPC method because the parameters didn't match the function "
                     "declaration. '%s' of '%s'.",
                     name.c_str(), ScriptingClassGetName(klass));
            return invoked;
        }
        ScriptingExceptionRef exception = nullptr;
        ScriptingObjectRef result = invocation.Invoke(&exception);
        invoked = true;
        // An exception ends the call for the remaining scripts, though the method still counts as
        // invoked.
        if (exception != nullptr)
            return invoked;
        // A method may return an enumerator, in which case it continues as a coroutine of its
        // script.
        if (result != nullptr)
            behaviour->StartCoroutineIfEnumerator(method, result);
    }
    if (!invoked)
        LogError(context, "RPC call failed because the function '%s' does not exist in any script attached to'%s'",
                 name.c_str(), object.GetName());
    return invoked;
}

// Builds a prefab's copy from the stream and gives its views the IDs sent along. False means the
// request was malformed, not allowed or did not fit the prefab. True means it may be passed on,
// even if nothing could be made here.
bool NetworkManager::NetworkInstantiate(RakNet::BitStream& stream, int32_t senderIndex, double timestamp)
{
    BitStreamSerializer reader(stream, true);
    NetworkAssetGUID guid;
    for (uint32_t& word : guid.data)
    {
        // The serializer reads signed integers; the cast back to unsigned keeps the same 32 bits.
        int32_t value = 0;
        reader.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    uint8_t componentIndex = 0;
    reader.Serialize(componentIndex);
    Vector3f position(0, 0, 0);
    Quaternionf rotation = Quaternionf::identity;
    reader.Serialize(position);
    reader.Serialize(rotation);
    int32_t count = 0;
    reader.Serialize(count);
    // Each packed ID takes at least 16 bits: a count the bytes cannot hold is refused
    // before anything is made.
    if (!reader.ReadOK() || count < 0 || static_cast<uint64_t>(count) * 16 > stream.GetNumberOfUnreadBits())
    {
        LogError(0, "Malformed Network.Instantiate from player %d", senderIndex);
        return false;
    }
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(count));
    for (NetworkViewID& viewID : viewIDs)
        if (!viewID.Read(stream))
        {
            LogError(0, "Malformed Network.Instantiate from player %d", senderIndex);
            return false;
        }
    // A server takes a player's word only for IDs that player owns and that are not in use.
    if (IsServer())
        for (const NetworkViewID& viewID : viewIDs)
            if (m_Allocator.FindOwner(viewID) != senderIndex || FindView(viewID, false) != nullptr)
            {
                LogError(0, "Network.Instantiate from player %d names the view ID '%s', which it may not use",
                         senderIndex, viewID.ToString().c_str());
                return false;
            }

    // A missing asset is a matter of this machine alone, so the result is true and a server still
    // relays the request.
    const auto found = m_AssetToPrefab.find(guid);
    if (found == m_AssetToPrefab.end())
    {
        LogError(0, "Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                    "project");
        return true;
    }
    GameObject* prefab = found->second;
    if (prefab == nullptr)
    {
        LogError(0, "Network.Instantiate sent component but found asset is not a prefab.");
        return true;
    }
    Object* source = prefab;
    // The index 255 means that the game object itself was instantiated; any other value picks one
    // of the prefab's components by position.
    if (componentIndex != 255)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            LogError(0, "Network.Instantiate component index is out of bounds.");
            return true;
        }
        source = &prefab->GetComponentAtIndex(componentIndex);
    }
    Transform* prefabTransform = static_cast<Transform*>(prefab->GetTransform());
    if (prefabTransform == nullptr)
        return true;
    // The prefab's views are counted before cloning, so a mismatch can be refused without having
    // to remove a half-made object.
    std::vector<NetworkView*> prefabViews;
    CollectNetworkViews(*prefabTransform, prefabViews);
    if (prefabViews.size() != viewIDs.size())
    {
        // Nothing is made: views without IDs, or IDs without views, would leave the peers
        // disagreeing about which objects exist.
        LogError(0, "Network.Instantiate received non-matching number of view id's as contained in prefab");
        return false;
    }

    TempRemapTable table;
    // The clone is made without being woken, so that its views can receive their IDs before any
    // script of the object runs.
    Object* clone = InstantiateSingleObjectNoAwake(source, position, rotation, table);
    GameObject* cloneObject = ObjectCast<GameObject>(clone);
    // Cloning a component yields a component, so the game object is reached through it.
    if (cloneObject == nullptr)
        if (Component* component = ObjectCast<Component>(clone))
            cloneObject = component->GetGameObjectPtr();
    Transform* cloneTransform = cloneObject != nullptr ? static_cast<Transform*>(cloneObject->GetTransform()) : nullptr;
    if (cloneTransform == nullptr)
    {
        // The clones exist even on this path and must still be woken.
        AwakeClones(table);
        return true;
    }
    std::vector<NetworkView*> views;
    CollectNetworkViews(*cloneTransform, views);
    for (size_t i = 0; i < views.size() && i < viewIDs.size(); ++i)
    {
        // The manager is set before the ID, and only when this is not the manager
        // GetNetworkManagerPtr returns.
        if (this != GetNetworkManagerPtr())
            views[i]->SetManager(this);
        views[i]->SetViewID(viewIDs[i]);
    }
    // From here on scripts may run, and they find the views already carrying their IDs.
    AwakeClones(table);

    // The scripts hear of their arrival with who sent it and when; the message names no view.
    std::vector<MonoBehaviour*> behaviours;
    CollectBehaviours(*cloneTransform, behaviours);
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderIndex;
    for (MonoBehaviour* behaviour : behaviours)
    {
        ScriptingObjectRef instance = behaviour->GetInstance();
        // A script without an instance is reported and passed over; the others still get the
        // message.
        if (instance == nullptr)
        {
            LogError(behaviour->GetInstanceID(), "Network instantiated object, %s, has a missing script component attached",
                     cloneObject->GetName());
            continue;
        }
        ScriptingMethodRef method = behaviour->GetMethod(kScriptMessageOnNetworkInstantiate);
        if (method == nullptr)
            continue;
        ScriptingInvocation invocation(method);
        invocation.target = instance;
        invocation.logContextInstanceID = behaviour->GetInstanceID();
        // Each script gets its own copy, so one that changes the info does not affect the next.
        // The copy stays alive until Invoke returns.
        NetworkMessageInfo copy = info;
        invocation.arguments.AddStruct(&copy);
        ScriptingExceptionRef exception = nullptr;
        // The exception is collected but does not end the loop, unlike in InvokeRPC: the remaining
        // scripts are still told.
        invocation.Invoke(&exception);
    }
    return true;
}

// Keeps both directions of the mapping in step. A null prefab is stored too: NetworkInstantiate
// then finds the asset but reports that it is not a prefab.
void NetworkManager::SetNetworkPrefab(const NetworkAssetGUID& guid, GameObject* prefab)
{
    m_AssetToPrefab[guid] = prefab;
    m_PrefabToAsset[prefab != nullptr ? prefab->GetInstanceID() : 0] = guid;
}

void NetworkManager::RequestViewIDBatch()
{
    if (!IsClient())
        return;
    // The request is empty because the server identifies the player by address. The pending count
    // rises only if the request was sent, and ReceiveViewIDBatchHandler lowers it again.
    if (m_Peer->RPC("__RPCRequestViewIDBatch", nullptr, RakNet::kHighPriority, RakNet::kReliableOrdered, 0,
                    m_ServerAddress, false, nullptr))
        m_Allocator.AddPendingBatchRequest(1);
}

void NetworkManager::NetworkDestroy(const NetworkViewID& viewID)
{
    RakNet::BitStream stream;
    // An ID that cannot be written stops everything, including the local destruction.
    if (!viewID.Write(stream))
        return;
    NetworkView* view = FindView(viewID);
    // A view unknown here gives group 0, and the request is sent all the same.
    const int32_t group = view != nullptr ? view->GetGroup() : 0;
    // A client asks the server, which checks the owner and informs the rest. The server informs
    // all players itself; the unassigned address means that nobody is excluded. With neither role
    // only the local object goes.
    if (IsClient())
        m_Peer->RPC("__RPCNetworkDestroy", &stream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ServerAddress,
                    false, nullptr);
    else if (IsServer())
        SendRPCToOthers("__RPCNetworkDestroy", stream, RakNet::kUnassignedPeerAddress, nullptr, group);
    // Done last, because the group had to be read from the view before it is destroyed with its
    // object.
    if (view != nullptr && view->GetGameObjectPtr() != nullptr)
        DestroyGameObjectHierarchy(*view->GetGameObjectPtr());
}
