#pragma once

// The managed half of the player's network test: a script that packs its own state in
// OnSerializeNetworkView (a count, a heat and a name), takes remote calls (one with a byte
// array), hears of its own network instantiation, and logs what the identifiers and message
// info tell it. Kept
// apart from the engine's headers (the managed API has classes of the same names); objects
// cross as managed wrappers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/AotRuntime/AotCore.h"

namespace player_network
{
aot::Class* NetworkProbeClass();
// Adds the probe to the game object of that managed wrapper; the probe's managed object.
System::Object* AddNetworkProbe(System::Object* gameObject);
// The values a probe writes when its stream writes.
void SetNetworkProbeState(System::Object* probe, int32_t count, float heat, const char* name);

struct NetworkProbeReport
{
    int32_t readCount = -1;
    float readHeat = 0.0f;
    std::string readName;
    int32_t reads = 0;
    int32_t writes = 0;
    int32_t ignited = 0;        // the argument of the last remote call
    // Each call with a byte array, in arrival order: its length and FNV-1a hash.
    std::vector<std::pair<int32_t, uint64_t>> burned;
    int32_t instantiations = 0; // OnNetworkInstantiate calls
    int32_t instantiateSender = -9;
    bool keptStreamRaised = false;
};
const NetworkProbeReport& GetNetworkProbeReport();
// The FNV-1a hash the probe keeps of a byte array.
uint64_t HashBytes(const uint8_t* bytes, size_t length);
// Runs the script's use of the identifiers (NetworkViewID, NetworkPlayer, NetworkView.Find,
// NetworkMessageInfo) for the view ID given; each answer is logged with Debug.Log.
void LogNetworkAnswers(int32_t viewNumber);
} // namespace player_network
