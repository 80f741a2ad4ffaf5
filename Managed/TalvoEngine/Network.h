#pragma once

// The script side of state synchronisation and network views: a BitStream is handed to
// OnSerializeNetworkView (and to calls) and is usable only during that call; the engine
// clears its native stream afterwards, so a kept stream raises "CHECK_PTR".

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/NetworkRecords.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Managed/TalvoEngine/Vector.h"

namespace TalvoEngine
{
struct BitStreamCalls
{
    static constexpr char Serializeb[] = "TalvoEngine.BitStream::Serializeb(System.Int32&)";
    static constexpr char Serializec[] = "TalvoEngine.BitStream::Serializec(System.Char&)";
    static constexpr char Serializes[] = "TalvoEngine.BitStream::Serializes(System.Int16&)";
    static constexpr char Serializei[] = "TalvoEngine.BitStream::Serializei(System.Int32&)";
    static constexpr char Serializef[] = "TalvoEngine.BitStream::Serializef(System.Single&,System.Single)";
    static constexpr char Serializeq[] =
        "TalvoEngine.BitStream::INTERNAL_CALL_Serializeq(TalvoEngine.BitStream,TalvoEngine.Quaternion&,System.Single)";
    static constexpr char Serializev[] =
        "TalvoEngine.BitStream::INTERNAL_CALL_Serializev(TalvoEngine.BitStream,TalvoEngine.Vector3&,System.Single)";
    static constexpr char Serializen[] =
        "TalvoEngine.BitStream::INTERNAL_CALL_Serializen(TalvoEngine.BitStream,TalvoEngine.NetworkViewID&)";
    static constexpr char SerializeString[] = "TalvoEngine.BitStream::Serialize(System.String&)";
    static constexpr char IsReading[] = "TalvoEngine.BitStream::get_isReading()";
    static constexpr char IsWriting[] = "TalvoEngine.BitStream::get_isWriting()";
};

class BitStream final : public System::Object
{
    AOT_CLASS(BitStream, System::Object)
    BitStream() {}

    // The float32 closest to 1e-5.
    static constexpr float kDefaultMaxDelta = 9.99999975e-06f;

    void Serialize(bool& value);
    void Serialize(char16_t& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value) { Serialize(value, kDefaultMaxDelta); }
    void Serialize(float& value, float maxDelta);
    void Serialize(Quaternion& value) { Serialize(value, kDefaultMaxDelta); }
    void Serialize(Quaternion& value, float maxDelta) { Serializeq(value, maxDelta); }
    void Serialize(Vector3& value) { Serialize(value, kDefaultMaxDelta); }
    void Serialize(Vector3& value, float maxDelta) { Serializev(value, maxDelta); }
    void Serialize(NetworkPlayer& value);
    void Serialize(NetworkViewID& value) { Serializen(value); }
    void Serialize(System::String*& value);
    void Serializeq(Quaternion& value, float maxDelta);
    void Serializev(Vector3& value, float maxDelta);
    void Serializen(NetworkViewID& value);
    bool get_isReading();
    bool get_isWriting();

    void* m_Ptr; // the native stream of the running serialisation, null outside it
};
static_assert(AOT_OFFSETOF(BitStream, m_Ptr) == 16);

class NetworkView final : public Behaviour
{
    AOT_CLASS(NetworkView, Behaviour)
    NetworkView() {}

    // The view registered under the ID, or null (the engine logs the miss).
    static NetworkView* Find(NetworkViewID viewID);
};
} // namespace TalvoEngine
