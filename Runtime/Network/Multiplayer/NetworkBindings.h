#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/Multiplayer/NetworkTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Internal calls of TalvoEngine.NetworkPlayer, TalvoEngine.NetworkViewID, TalvoEngine.NetworkView,
// TalvoEngine.NetworkMessageInfo and TalvoEngine.BitStream. Managed booleans travel as 0 or 1 in 32 bits.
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
int32_t NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* viewID);
void NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* viewID, int32_t* player);
ScriptingStringRef NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_GetString(const NetworkViewID* viewID);
int32_t NetworkViewID_CUSTOM_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b);

// The wrapper of the view with that ID, or null after "View ID %s not found during lookup.
// Strange behaviour may occur".
ScriptingObjectRef NetworkView_CUSTOM_INTERNAL_CALL_Find(const NetworkViewID* viewID);
// Always null: a message without a view has no view.
ScriptingObjectRef NetworkMessageInfo_CUSTOM_NullNetworkView(const void* self);

// A BitStream's first field is the serializer of the running pass (null outside it); each
// call raises System.NullReferenceException "CHECK_PTR" without one. Values come by
// reference: read when writing, filled when reading.
void BitStream_CUSTOM_Serializeb(ScriptingObjectRef self, int32_t* value);
void BitStream_CUSTOM_Serializec(ScriptingObjectRef self, uint16_t* value);
void BitStream_CUSTOM_Serializes(ScriptingObjectRef self, int16_t* value);
void BitStream_CUSTOM_Serializei(ScriptingObjectRef self, int32_t* value);
void BitStream_CUSTOM_Serializef(ScriptingObjectRef self, float* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializeq(ScriptingObjectRef self, Quaternionf* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializev(ScriptingObjectRef self, Vector3f* value, float maxDelta);
void BitStream_CUSTOM_INTERNAL_CALL_Serializen(ScriptingObjectRef self, NetworkViewID* value);
int32_t BitStream_CUSTOM_get_isReading(ScriptingObjectRef self);
int32_t BitStream_CUSTOM_get_isWriting(ScriptingObjectRef self);
void BitStream_CUSTOM_Serialize(ScriptingObjectRef self, ScriptingStringRef* value);
