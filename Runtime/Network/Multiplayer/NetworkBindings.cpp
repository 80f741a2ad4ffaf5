/*
 * Implements the script calls for players, view IDs, views and bit streams as thin adapters over
 * the network manager and the stream serializer. The player and view calls look up the manager
 * anew and answer with a neutral value, such as empty text, 0 or no index, when there is none. The
 * stream calls reach their serializer through the script object's handle record, so they work only
 * while a pass is running. Each serialize call serves both directions: the serializer's mode
 * decides whether the referenced value is sent or overwritten.
 */
#include "Runtime/Network/Multiplayer/NetworkBindings.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The length is passed along, so the text does not depend on a terminating zero.
ScriptingStringRef NewString(const std::string& text)
{
    return ScriptingStringNewWithLength(text.data(), text.size());
}

// Gives the serializer behind a script's stream object. The code after the check relies on the
// raise not returning, since it dereferences the pointer at once.
BitStreamSerializer& StreamOf(ScriptingObjectRef self)
{
    BitStreamSerializer* serializer = GetHandleRecord<BitStreamSerializer>(self);
    if (serializer == nullptr)
        RaiseNullReferenceException("CHECK_PTR");
    return *serializer;
}
} // namespace

// The relayed case is tested before the player table, because the table holds no proxy address
// under that index. An index that matches no player gives empty text, and the false passed to
// ToString leaves out the port, which has a call of its own.
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return NewString("");
    // The relayed server is reached at the proxy's address.
    if (index == kProxiedServerPlayerIndex && manager->IsServer() && manager->GetUseProxy())
        return NewString(manager->GetProxyAddress().ToString(false));
    const NetworkPlayerRecord* player = manager->FindPlayer(index);
    return NewString(player != nullptr ? player->address.ToString(false) : "");
}

// Follows the same order as the address lookup, so that address and port describe the same
// endpoint: both come from the proxy, or both from the player's record. 0 stands for an unknown
// player or no manager.
int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && index == kProxiedServerPlayerIndex && manager->IsServer() && manager->GetUseProxy())
        return manager->GetRelayPort();
    const NetworkPlayerRecord* player = manager != nullptr ? manager->FindPlayer(index) : nullptr;
    return player != nullptr ? player->address.port : 0;
}

// Asks the peer for the address under which the server sees this machine, which behind a NAT
// differs from the local one. The answer depends on the stored server address, so it has a meaning
// only once that is set.
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetExternalIP()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return NewString("");
    return NewString(manager->GetPeer()->GetExternalID(manager->GetServerAddress()).ToString(false));
}

int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPeer()->GetExternalID(manager->GetServerAddress()).port : 0;
}

ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetLocalIP()
{
    return NewString(GetLocalIP());
}

// An inactive peer has no bound socket, hence 0 until a server or a connection has started it.
int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !manager->GetPeer()->IsActive())
        return 0;
    return manager->GetOwnAddress().port;
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetPlayerIndex() : kNoPlayerIndex;
}

// Text "0" stands for no player here, unlike the address call, which gives empty text. For a
// relayed server the GUID is that of the proxy connection.
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && index == kProxiedServerPlayerIndex && manager->IsServer() && manager->GetUseProxy())
        return NewString(manager->GetPeer()->GetGuidFromSystemAddress(manager->GetProxyAddress()).ToString());
    const NetworkPlayerRecord* player = manager != nullptr ? manager->FindPlayer(index) : nullptr;
    return NewString(player != nullptr ? player->guid : "0");
}

ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetLocalGUID()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return NewString(manager != nullptr ? manager->GetLocalGUIDText() : "0");
}

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(NetworkViewID* result)
{
    *result = NetworkViewID::Unassigned();
}

int32_t NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return ScriptingBoolOut(manager != nullptr && manager->IsMine(*viewID));
}

// Ownership comes from the ID allocator's batches and not from a view object, so an ID can have an
// owner even when no view uses it.
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, int32_t* player)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    *player = manager != nullptr ? manager->GetViewIDAllocator().FindOwner(*viewID) : kNoPlayerIndex;
}

ScriptingStringRef NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID)
{
    return NewString(viewID->ToString());
}

int32_t NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b)
{
    return ScriptingBoolOut(*a == *b);
}

// Looks only through the manager's synced and unsynced lists, so a view on neither list counts as
// missing.
ScriptingObjectRef NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // A script asking for a missing view always hears of it, whatever the debug level.
    NetworkView* view = manager->FindView(*viewID, false);
    if (view == nullptr)
    {
        ErrorString(std::string("View ID ") + viewID->ToString().c_str() +
                    " not found during lookup. Strange behaviour may occur");
        return nullptr;
    }
    return GetOrCreateScriptingObject(view);
}

ScriptingObjectRef NetworkMessageInfo_CUSTOM_NullNetworkView(const void*)
{
    return nullptr;
}

// The value travels through a local bool, so any nonzero input counts as true. The variable is
// written back in both directions: a 5 that is sent comes back as 1.
void BitStream_CUSTOM_Serializeb(ScriptingObjectRef self, int32_t* value)
{
    BitStreamSerializer& stream = StreamOf(self);
    bool flag = *value != 0;
    stream.Serialize(flag);
    *value = flag ? 1 : 0;
}

// Only the low byte of the character travels. When reading, the high byte of the caller's variable
// is kept: a received 0x41 turns 0x2000 into 0x2041. When writing, the variable stays as it was.
void BitStream_CUSTOM_Serializec(ScriptingObjectRef self, uint16_t* value)
{
    BitStreamSerializer& stream = StreamOf(self);
    uint8_t low = static_cast<uint8_t>(*value & 0xFF);
    stream.Serialize(low);
    if (stream.IsReading())
        *value = static_cast<uint16_t>((*value & 0xFF00) | low);
}

// The width of the referenced type picks the Serialize overload here and in the calls below, so
// changing a parameter's type changes what goes over the wire.
void BitStream_CUSTOM_Serializes(ScriptingObjectRef self, int16_t* value)
{
    StreamOf(self).Serialize(*value);
}

void BitStream_CUSTOM_Serializei(ScriptingObjectRef self, int32_t* value)
{
    StreamOf(self).Serialize(*value);
}

// maxDelta is handed on unchanged here and in the quaternion and vector calls; how it is applied
// is up to the serializer.
void BitStream_CUSTOM_Serializef(ScriptingObjectRef self, float* value, float maxDelta)
{
    StreamOf(self).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectRef self, Quaternionf* value, float maxDelta)
{
    StreamOf(self).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectRef self, Vector3f* value, float maxDelta)
{
    StreamOf(self).Serialize(*value, maxDelta);
}

void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectRef self, NetworkViewID* value)
{
    StreamOf(self).Serialize(*value);
}

int32_t BitStream_CUSTOM_get_isReading(ScriptingObjectRef self)
{
    return ScriptingBoolOut(StreamOf(self).IsReading());
}

int32_t BitStream_CUSTOM_get_isWriting(ScriptingObjectRef self)
{
    return ScriptingBoolOut(StreamOf(self).IsWriting());
}

// Script strings are converted only in the direction that needs it: to UTF-8 before writing, and
// to a new script string after reading. While reading, the old string is never looked at.
void BitStream_CUSTOM_Serialize(ScriptingObjectRef self, ScriptingStringRef* value)
{
    BitStreamSerializer& stream = StreamOf(self);
    std::string text;
    if (stream.IsWriting())
    {
        const EngineString utf8 = ScriptingStringToUTF8(*value);
        // Copied with its size, so a zero character inside the string does not cut it short.
        text.assign(utf8.c_str(), utf8.size());
    }
    stream.Serialize(text);
    // The reference is replaced only when reading; a writing script keeps the very string it
    // passed in.
    if (stream.IsReading())
        *value = NewString(text);
}
