// A network view's stored fields: read back as written, a damaged synchronisation mode or
// view type replaced by the defaults, and the seed corpus of the view fields fuzz entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace multiplayer_test;

namespace
{
class NetworkViewFieldsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartNetworkObjectModel();
        manager = NewNetworkManager();
    }
    void TearDown() override { StopNetworkObjectModel(); }

    NetworkManager* manager = nullptr;
};

TEST_F(NetworkViewFieldsTest, StoredFieldsReadBackAndDamagedModesFallBack)
{
    NetworkView* source = NewNetworkView(*manager, "source", NetworkViewID::Scene(7, 0));
    source->SetStateSynchronization(kNetworkSyncUnreliable);
    dynamic_array<uint8_t> bytes = WriteFields(*source);
    NetworkView* read = NewNetworkView(*manager, "read", NetworkViewID::Unassigned());
    GameObject* reader = read->GetGameObjectPtr();
    ASSERT_TRUE(ReadFields(*read, bytes));
    // The stored owner is the source's object, which does not list the copy.
    read->SetGameObjectInternal(reader);
    EXPECT_EQ(read->GetStateSynchronization(), kNetworkSyncUnreliable);
    EXPECT_EQ(read->GetViewID(), NetworkViewID::Scene(7, 0));

    // The synchronisation mode is the one word that differs from the same view written in
    // another mode; a value past the known modes reads as the default.
    source->SetStateSynchronization(kNetworkSyncOff);
    const dynamic_array<uint8_t> other = WriteFields(*source);
    ASSERT_EQ(other.size(), bytes.size());
    const int32_t wrongMode = 77;
    bool patched = false;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        if (std::memcmp(bytes.data() + at, other.data() + at, 4) != 0)
        {
            std::memcpy(bytes.data() + at, &wrongMode, 4);
            patched = true;
        }
    }
    ASSERT_TRUE(patched);
    ASSERT_TRUE(ReadFields(*read, bytes));
    read->SetGameObjectInternal(reader);
    EXPECT_EQ(read->GetStateSynchronization(), kNetworkSyncReliableDeltaCompressed);
}

// The seed corpus of the entry (Tests/Fuzz/Corpus/NetworkViewFields; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): scene and allocated views in each mode, with a state update
// of a Transform's position after them. Every seed reads back whole.
TEST_F(NetworkViewFieldsTest, FieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/Network/Multiplayer", "NetworkViewFields");
    struct Source
    {
        const char* name;
        NetworkViewID id;
        int32_t mode;
        uint8_t fixture;
    };
    const Source sources[] = {
        {"scene-delta", NetworkViewID::Scene(1, 0), kNetworkSyncReliableDeltaCompressed, 4},
        {"allocated-unreliable-server", NetworkViewID::Allocated(9), kNetworkSyncUnreliable, 5},
        {"scene-off-two-views", NetworkViewID::Scene(2, 0), kNetworkSyncOff, 6},
    };
    // A delta-coded position update: a changed flag and three floats.
    RakNet::BitStream update;
    update.Write(true);
    for (float value : {1.0f, 2.0f, 3.0f})
        update.Write(value);
    for (const Source& source : sources)
    {
        NetworkView* view = NewNetworkView(*manager, source.name, source.id);
        view->SetStateSynchronization(source.mode);
        const dynamic_array<uint8_t> bytes = WriteFields(*view);
        ASSERT_LT(bytes.size(), 256u);
        NetworkView* read = NewNetworkView(*manager, "read", NetworkViewID::Unassigned());
        GameObject* reader = read->GetGameObjectPtr();
        EXPECT_TRUE(ReadFields(*read, bytes)) << source.name;
        read->SetGameObjectInternal(reader);
        for (uint8_t reader = 0; reader < 3; ++reader)
        {
            std::vector<uint8_t> input = {static_cast<uint8_t>(source.fixture * 3 + reader),
                                          static_cast<uint8_t>(bytes.size())};
            input.insert(input.end(), bytes.begin(), bytes.end());
            input.insert(input.end(), update.GetData(), update.GetData() + update.GetNumberOfBytesUsed());
            seeds.Add(std::string(source.name) + (reader == 0 ? "" : reader == 1 ? "-swapped" : "-tree"), input);
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace
