/*
 * Runs one input through three decoding passes: view IDs mixed with addresses, plain values, and
 * values delta-coded against a baseline. All passes read the same body bytes, but each has its own
 * stream and so starts at the first bit. The two serializer passes share ReadEveryValue, which
 * keeps their order of types the same.
 */
#include "Runtime/Network/Multiplayer/Tests/Fuzz/NetworkBitStreamFuzzTarget.h"

#include <string>
#include <vector>

#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
void ReadEveryValue(BitStreamSerializer& serializer)
{
    bool flag = false;
    uint8_t byte = 0;
    int16_t shortValue = 0;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    Vector3f vector(0, 0, 0);
    Quaternionf rotation;
    NetworkViewID viewID;
    std::string text;
    uint8_t block[16];
    // ReadOK is checked only between rounds, so after a failed read the rest of that round still
    // calls Serialize on the exhausted or rejected stream.
    for (int round = 0; round < 4 && serializer.ReadOK(); ++round)
    {
        serializer.Serialize(flag);
        serializer.Serialize(byte);
        serializer.Serialize(shortValue);
        serializer.Serialize(intValue);
        serializer.Serialize(floatValue, 0.01f);
        serializer.Serialize(vector, 1e-5f);
        serializer.Serialize(rotation, 1e-4f);
        serializer.Serialize(viewID);
        serializer.Serialize(text);
        serializer.Serialize(block, sizeof(block));
    }
}
} // namespace

void NetworkBitStreamFuzzInitialize()
{
    PrepareEngineForFuzzing();
}

int NetworkBitStreamFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The baseline length is clamped to what follows the first byte. With size 11, a first byte of
    // 3 gives 3 baseline and 7 body bytes, while 200 gives 10 and an empty body.
    const size_t baselineSize = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t* baseline = data + 1;
    const uint8_t* body = baseline + baselineSize;
    const size_t bodySize = size - 1 - baselineSize;

    RakNet::BitStream ids(body, bodySize);
    NetworkViewID viewID;
    RakNet::PeerAddress address;
    // The address read is tried only when the view ID read fails, and the loop ends once both fail
    // at the same point.
    while (viewID.Read(ids) || ReadPeerAddress(ids, address))
    {
    }

    RakNet::BitStream plain(body, bodySize);
    BitStreamSerializer plainReader(plain, true);
    ReadEveryValue(plainReader);

    RakNet::BitStream delta(body, bodySize);
    std::vector<uint8_t> newState;
    BitStreamSerializer deltaReader(delta, &newState, baseline, static_cast<int32_t>(baselineSize), true);
    ReadEveryValue(deltaReader);
    return 0;
}
