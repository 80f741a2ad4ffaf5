#include "Runtime/Network/Multiplayer/NetworkBindings.h"

#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
ScriptingStringRef NewString(const std::string& text)
{
    return ScriptingStringNew(text.c_str());
}
} // namespace

ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return NewString("");
    const NetworkPlayerRecord* player = manager->FindPlayer(index);
    return NewString(player != nullptr ? player->address.ToString(false) : "");
}

int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    const NetworkPlayerRecord* player = manager != nullptr ? manager->FindPlayer(index) : nullptr;
    return player != nullptr ? player->address.port : 0;
}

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

ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index)
{
    NetworkManager* manager = GetNetworkManagerPtr();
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

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr && manager->IsMine(*viewID);
}

void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, int32_t* player)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    *player = manager != nullptr ? manager->GetViewIDAllocator().FindOwner(*viewID) : kNoPlayerIndex;
}

ScriptingStringRef NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID)
{
    return NewString(viewID->ToString());
}

bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b)
{
    return *a == *b;
}
