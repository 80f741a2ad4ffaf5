#pragma once

#include <cstdint>

#include "Runtime/Network/Multiplayer/NetworkTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Internal calls of TalvoEngine.NetworkPlayer and TalvoEngine.NetworkViewID.
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetIPAddress(int32_t index);
int32_t NetworkPlayer_CUSTOM_Internal_GetPort(int32_t index);
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetExternalIP();
int32_t NetworkPlayer_CUSTOM_Internal_GetExternalPort();
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetLocalIP();
int32_t NetworkPlayer_CUSTOM_Internal_GetLocalPort();
int32_t NetworkPlayer_CUSTOM_Internal_GetPlayerIndex();
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetGUID(int32_t index);
ScriptingStringRef NetworkPlayer_CUSTOM_Internal_GetLocalGUID();

void NetworkViewID_CUSTOM_INTERNAL_get_unassigned(NetworkViewID* result);
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID);
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, int32_t* player);
ScriptingStringRef NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID);
bool NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b);
