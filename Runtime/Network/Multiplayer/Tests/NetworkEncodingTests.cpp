#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Network/Multiplayer/NetworkViewIDAllocator.h"

TEST(NetworkViewIDTest, EachFormTakesItsWidthAndRoundTrips)
{
    struct Case
    {
        NetworkViewID id;
        size_t bits;
    };
    const Case cases[] = {
        {NetworkViewID::Scene(5, 3), 16},
        {NetworkViewID::Scene(1024, 3), 32},
        {NetworkViewID::Scene(5, 16), 32},
        {NetworkViewID::Scene(16383, 32767), 32},
        {NetworkViewID::Allocated(16383), 16},
        {NetworkViewID::Allocated(16384), 32},
        {NetworkViewID::Allocated(NetworkViewID::kMaxAllocatedID), 32},
    };
    for (const Case& c : cases)
    {
        RakNet::BitStream stream;
        ASSERT_TRUE(c.id.Write(stream)) << c.id.ToString();
        EXPECT_EQ(c.bits, stream.GetNumberOfBitsUsed()) << c.id.ToString();
        NetworkViewID back;
        ASSERT_TRUE(back.Read(stream));
        EXPECT_EQ(c.id, back) << c.id.ToString();
    }
    // Short scene form: 0 0, prefix 3 in 4 bits, ID 5 in 10 bits (low byte first).
    RakNet::BitStream stream;
    NetworkViewID::Scene(5, 3).Write(stream);
    EXPECT_EQ(0x0C, stream.GetData()[0]); // 00 0011 00
    EXPECT_EQ(0x14, stream.GetData()[1]); // 000101 00: the ID's low byte, then its two high bits
    EXPECT_EQ("SceneID: 5 Level Prefix: 3", NetworkViewID::Scene(5, 3).ToString());
    EXPECT_EQ("AllocatedID: 7", NetworkViewID::Allocated(7).ToString());
}

TEST(NetworkViewIDTest, IDsTheWireCannotCarryAreRefusedAndCutStreamsFail)
{
    for (const NetworkViewID& id : {NetworkViewID::Scene(16384, 0), NetworkViewID::Scene(1, 32768),
                                    NetworkViewID::Allocated(NetworkViewID::kMaxAllocatedID + 1)})
    {
        RakNet::BitStream stream;
        EXPECT_FALSE(id.Write(stream));
        EXPECT_EQ(0u, stream.GetNumberOfBitsUsed());
    }
    // 15 bits, and a long form cut after its header.
    const uint8_t bytes[] = {0x80, 0x00, 0x00};
    RakNet::BitStream shortStream(bytes, 1);
    NetworkViewID id = NetworkViewID::Allocated(9);
    EXPECT_FALSE(id.Read(shortStream));
    RakNet::BitStream cutLong(bytes, 3);
    EXPECT_FALSE(id.Read(cutLong));
    EXPECT_EQ(NetworkViewID::Allocated(9), id) << "a failed read leaves the ID alone";
    EXPECT_EQ(0u, cutLong.GetReadOffset());

    // The never-written 64-bit form is taken whole and reads as number 0.
    std::vector<uint8_t> wide(8, 0xFF);
    wide[0] = 0xE0; // 1 1 1 then zeros
    RakNet::BitStream wideStream(wide.data(), wide.size());
    ASSERT_TRUE(id.Read(wideStream));
    EXPECT_EQ(NetworkViewID::Allocated(0), id);
    EXPECT_EQ(64u, wideStream.GetReadOffset());
}

TEST(NetworkEncodingTest, PeerAddressesAreComplementedBytesAndABigEndianPort)
{
    RakNet::PeerAddress address;
    ASSERT_TRUE(address.SetBinaryAddress("10.0.0.1"));
    address.port = 0x1234;
    RakNet::BitStream stream;
    WritePeerAddress(stream, address);
    ASSERT_EQ(48u, stream.GetNumberOfBitsUsed());
    const uint8_t expected[] = {0xF5, 0xFF, 0xFF, 0xFE, 0x12, 0x34};
    EXPECT_EQ(0, std::memcmp(expected, stream.GetData(), 6));
    RakNet::PeerAddress back;
    ASSERT_TRUE(ReadPeerAddress(stream, back));
    EXPECT_EQ(address, back);
    EXPECT_FALSE(ReadPeerAddress(stream, back));
}

TEST(BitStreamSerializerTest, FloatsWithinThePrecisionKeepTheirBaselineSoSmallMovesAddUp)
{
    const float precision = 0.01f;
    std::vector<uint8_t> state(4, 0); // baseline 0.0f
    const float moves[] = {0.006f, 0.012f, 0.018f};
    const bool changed[] = {false, true, false};
    for (int i = 0; i < 3; ++i)
    {
        RakNet::BitStream stream;
        std::vector<uint8_t> next;
        BitStreamSerializer writer(stream, &next, state.data(), static_cast<int32_t>(state.size()), false);
        float value = moves[i];
        writer.Serialize(value, precision);
        EXPECT_EQ(changed[i], writer.HasChanged()) << i;
        state = next;
    }
    float stored = 0;
    std::memcpy(&stored, state.data(), 4);
    EXPECT_FLOAT_EQ(0.012f, stored);

    // Exactly the precision is unchanged; precision 0 is bit-exact.
    RakNet::BitStream stream;
    std::vector<uint8_t> next;
    const float zero = 0.0f;
    BitStreamSerializer exact(stream, &next, reinterpret_cast<const uint8_t*>(&zero), 4, false);
    float tiny = 1e-30f;
    exact.Serialize(tiny, 0.0f);
    EXPECT_TRUE(exact.HasChanged());
}

TEST(BitStreamSerializerTest, DeltaStatesRoundTripBetweenAWriterAndAReader)
{
    std::vector<uint8_t> sent, received;
    for (int pass = 0; pass < 3; ++pass)
    {
        bool flag = pass == 1;
        int32_t number = pass == 2 ? 7 : 3;
        Vector3f position(1.0f, 2.0f, static_cast<float>(pass));
        NetworkViewID id = NetworkViewID::Allocated(pass == 0 ? 4 : 40);
        std::string name = pass == 0 ? "wood" : "ember";

        RakNet::BitStream stream;
        std::vector<uint8_t> nextSent;
        BitStreamSerializer writer(stream, &nextSent, sent.data(), static_cast<int32_t>(sent.size()), false);
        writer.Serialize(flag);
        writer.Serialize(number);
        writer.Serialize(position, 1e-5f);
        writer.Serialize(id);
        writer.Serialize(name);
        sent = nextSent;

        bool readFlag = false;
        int32_t readNumber = 0;
        Vector3f readPosition(0, 0, 0);
        NetworkViewID readID;
        std::string readName;
        std::vector<uint8_t> nextReceived;
        BitStreamSerializer reader(stream, &nextReceived, received.data(), static_cast<int32_t>(received.size()), true);
        reader.Serialize(readFlag);
        reader.Serialize(readNumber);
        reader.Serialize(readPosition, 1e-5f);
        reader.Serialize(readID);
        reader.Serialize(readName);
        ASSERT_TRUE(reader.ReadOK()) << pass;
        EXPECT_EQ(flag, readFlag);
        EXPECT_EQ(number, readNumber);
        EXPECT_EQ(position.z, readPosition.z);
        EXPECT_EQ(id, readID);
        EXPECT_EQ(name, readName);
        EXPECT_EQ(nextSent, nextReceived) << "both sides keep the same baseline";
        received = nextReceived;
    }
}

TEST(BitStreamSerializerTest, BoolsAlwaysCostABitAndPlainWritesAlwaysChange)
{
    const uint8_t wasTrue = 1;
    RakNet::BitStream stream;
    std::vector<uint8_t> next;
    BitStreamSerializer same(stream, &next, &wasTrue, 1, false);
    bool value = true;
    same.Serialize(value);
    EXPECT_FALSE(same.HasChanged());
    EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
    value = false;
    same.Serialize(value); // baseline past its end reads as false
    EXPECT_FALSE(same.HasChanged());

    RakNet::BitStream plain;
    BitStreamSerializer writer(plain, false);
    int16_t unchanged = 0;
    writer.Serialize(unchanged);
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(16u, plain.GetNumberOfBitsUsed());
}

TEST(BitStreamSerializerTest, AStringThatCannotBeDecodedIsEmptyPlainAndKeepsThePreviousWithDelta)
{
    // A length of 9000 characters, far beyond the stream.
    const uint8_t bad[] = {0x23, 0x28, 'a'};
    RakNet::BitStream plainStream(bad, sizeof(bad));
    BitStreamSerializer plain(plainStream, true);
    std::string text = "old";
    plain.Serialize(text);
    EXPECT_EQ("", text);
    EXPECT_FALSE(plain.ReadOK()) << "an undecodable string is a failed read";

    // A string that decodes leaves the stream readable.
    RakNet::BitStream goodStream;
    BitStreamSerializer writer(goodStream, false);
    std::string good = "birch";
    writer.Serialize(good);
    BitStreamSerializer reader(goodStream, true);
    std::string read;
    reader.Serialize(read);
    EXPECT_EQ("birch", read);
    EXPECT_TRUE(reader.ReadOK());

    // Baseline "old"; a changed bit, then the same undecodable string.
    std::vector<uint8_t> baseline = {3, 0, 0, 0, 'o', 'l', 'd'};
    RakNet::BitStream deltaStream;
    deltaStream.Write1();
    deltaStream.WriteBits(bad, 24);
    std::vector<uint8_t> next;
    BitStreamSerializer delta(deltaStream, &next, baseline.data(), static_cast<int32_t>(baseline.size()), true);
    std::string kept;
    delta.Serialize(kept);
    EXPECT_EQ("old", kept);
    EXPECT_FALSE(delta.ReadOK());

    // A byte block longer than the stream fails without being read.
    RakNet::BitStream shortStream(bad, sizeof(bad));
    BitStreamSerializer blocks(shortStream, true);
    uint8_t block[8] = {};
    blocks.Serialize(block, sizeof(block));
    EXPECT_FALSE(blocks.ReadOK());
}

TEST(NetworkViewIDAllocatorTest, OwnersFollowTheBatchesOnServerAndClient)
{
    NetworkViewIDAllocator server;
    server.Reset(50, 100, 0, 0);
    EXPECT_EQ(0, server.AssignBatch(0));
    EXPECT_EQ(1, server.AssignBatch(1));
    EXPECT_EQ(1, server.FindOwner(NetworkViewID::Allocated(60)));
    EXPECT_EQ(-1, server.FindOwner(NetworkViewID::Allocated(100))) << "beyond the last batch";
    EXPECT_EQ(0, server.FindOwner(NetworkViewID::Scene(3, 0)));

    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 4);
    ASSERT_TRUE(client.ReceiveBatch(1));
    EXPECT_EQ(0, client.FindOwner(NetworkViewID::Allocated(120)));
    ASSERT_TRUE(client.ReceiveBatch(2));
    EXPECT_EQ(4, client.FindOwner(NetworkViewID::Allocated(120)));
    EXPECT_FALSE(client.ReceiveBatch(2)) << "a batch arrives once";
    EXPECT_FALSE(client.ReceiveBatch(0xFFFFFFFFu)) << "a batch beyond the wire's numbers";
    EXPECT_EQ(100u, client.GetAvailableCount());
    EXPECT_EQ(NetworkViewID::Allocated(50), client.AllocateViewID());

    // The numbering stops where the wire does.
    NetworkViewIDAllocator full;
    full.Reset(1u << 28, 100, 0, 0);
    EXPECT_EQ(0, full.AssignBatch(0));
    EXPECT_EQ(1, full.AssignBatch(0));
    EXPECT_EQ(-1, full.AssignBatch(0));
}
