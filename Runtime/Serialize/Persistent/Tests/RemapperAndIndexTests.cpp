/*
 * Checks how a file index and a local ID become an instance ID and back, first on a bare
 * InstanceIDRemapper and then through the fixture's persistent manager. Most expected numbers
 * follow from one rule: a new persistent ID is the highest so far plus 2, so adding, dropping or
 * moving a call shifts the numbers after it. An identifier that can be given no ID yields 0. The
 * path tests rely on the fixture making a new manager each time, which is why their first file
 * index is 0 and their first ID is 2.
 */
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <cstdint>

namespace persistent_test
{
namespace
{
SerializedObjectIdentifier Id(int32_t file, int64_t local)
{
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = file;
    identifier.localIdentifierInFile = local;
    return identifier;
}
} // namespace

TEST(InstanceIDRemapper, AssignsEvenIDsOnceAndMapsBothWays)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(0, 7)), 2);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(1, 7)), 4);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(0, 7)), 2);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 4);
    // File index -1 means no file. The call uses up no ID either, as the next new one below is 6,
    // directly after 4.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(-1, 7)), 0);

    SerializedObjectIdentifier back;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(4, back));
    EXPECT_EQ(back, Id(1, 7));
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(6, back));
    // A failed lookup resets the output; Id(1, 7) from the successful lookup above does not
    // linger.
    EXPECT_EQ(back, Id(-1, 0));

    remapper.Remove(100); // no mapping: nothing changes
    EXPECT_EQ(remapper.GetMappingCount(), 2u);
    // Removing frees the mapping but not the number: the highest stays 4, so the same identifier
    // next gets 6 and not 2 again.
    remapper.Remove(2);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(2, back));
    // A forgotten identifier gets a fresh ID.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(0, 7)), 6);

    remapper.SetHighestInstanceID(10000);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(3, 1)), 10002);
}

TEST(InstanceIDRemapper, RemoveCompleteFileIndexForgetsOnlyThatFile)
{
    InstanceIDRemapper remapper;
    remapper.SerializedObjectIdentifierToInstanceID(Id(1, 5));  // 2
    // Outside a preallocated range a negative local ID is mapped like any other.
    remapper.SerializedObjectIdentifierToInstanceID(Id(2, -3)); // 4
    remapper.SerializedObjectIdentifierToInstanceID(Id(2, 9));  // 6
    remapper.SerializedObjectIdentifierToInstanceID(Id(3, 1));  // 8
    dynamic_array<int32_t> removed(kMemTempAlloc);
    remapper.RemoveCompleteFileIndex(2, removed);
    ASSERT_EQ(removed.size(), 2u);
    // The order is checked too: the removed IDs come out ascending.
    EXPECT_EQ(removed[0], 4);
    EXPECT_EQ(removed[1], 6);
    SerializedObjectIdentifier back;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(2, back));
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(4, back));
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(8, back));
    EXPECT_EQ(remapper.GetMappingCount(), 2u);
}

TEST(InstanceIDRemapper, PreallocatedRangeMapsWithoutEntries)
{
    InstanceIDRemapper remapper;
    remapper.SetHighestInstanceID(10000);
    int32_t start = 0;
    // The range begins at the highest ID plus 2, and local ID n maps to start + 2 * n. Here 5
    // gives the end, 10002 + 10 = 10012, and 3 gives 10008.
    ASSERT_TRUE(remapper.PreallocateRange(7, 5, start));
    EXPECT_EQ(start, 10002);
    EXPECT_EQ(remapper.GetRangeEnd(), 10012);
    EXPECT_EQ(remapper.GetHighestInstanceID(), 10012);

    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(7, 3)), 10008);
    SerializedObjectIdentifier back;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(10008, back));
    EXPECT_EQ(back, Id(7, 3));
    // IDs in the range are computed both ways from its start, so none of them is stored as a
    // mapping.
    EXPECT_EQ(remapper.GetMappingCount(), 0u);
    // Local IDs beyond the range are not the range's.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(7, 6)), 0);
    // A damaged reference's identifier is compared before it is doubled.
    for (int64_t huge : {int64_t(8070450532247930083), INT64_MAX, INT64_MAX / 2 + 1, int64_t(-1)})
        EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(7, huge)), 0) << huge;
    // Other files continue above the range.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(8, 1)), 10014);

    // A second range while one is active is refused.
    EXPECT_FALSE(remapper.PreallocateRange(9, 1, start));
    // The range's IDs stop resolving, but the highest ID does not fall back, so later IDs cannot
    // repeat those the range gave out.
    remapper.ClearPreallocatedRange();
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(10008, back));
    EXPECT_EQ(remapper.GetHighestInstanceID(), 10014);
}

TEST(InstanceIDRemapper, RefusesRangesThatWouldOverflowIntoRuntimeIDs)
{
    struct Case
    {
        int32_t highest;
        int64_t largest;
        bool accepted;
    };
    // A range fits if highest + 2 + 2 * largest is at most 0x7FFFFFFE. From 0, a largest ID of
    // 0x3FFFFFFE ends exactly there and one more gives 0x80000000. From 0x7FFFFFF0, 6 adds 14 and
    // just fits, while 8 adds 18 and does not.
    const Case cases[] = {
        {0, 0x3FFFFFFE, true},            // ends exactly at the largest persistent ID
        {0, 0x3FFFFFFF, false},           // one more wraps past INT32_MAX
        {0x7FFFFFF0, 8, false},           // near the top already
        {0x7FFFFFF0, 6, true},            // fits exactly
        {10000, int64_t(1) << 40, false}, // a 64-bit local ID is refused, not truncated
        {10000, INT64_MAX, false},        // the product itself would overflow
        {10000, -1, false},               // negative local IDs have no place in a range
    };
    for (const Case& test : cases)
    {
        InstanceIDRemapper remapper;
        remapper.SetHighestInstanceID(test.highest);
        // Starting at -1 shows that an accepted call really sets the output.
        int32_t start = -1;
        EXPECT_EQ(remapper.PreallocateRange(1, test.largest, start), test.accepted)
            << test.highest << " " << test.largest;
        if (!test.accepted)
        {
            // A refusal must leave the remapper as it was, with no half-made range and the same
            // highest ID.
            EXPECT_FALSE(remapper.HasPreallocatedRange());
            EXPECT_EQ(remapper.GetHighestInstanceID(), test.highest);
        }
        else
        {
            // A sum that wrapped would be negative, and negative numbers belong to the runtime
            // IDs.
            EXPECT_GT(start, 0);
            EXPECT_GT(remapper.GetRangeEnd(), 0);
        }
    }
}

TEST(InstanceIDRemapper, StopsHandingOutIDsAtTheTop)
{
    InstanceIDRemapper remapper;
    // Leaves room for exactly one more ID; the request after that gets 0 and an error instead of
    // wrapping.
    remapper.SetHighestInstanceID(InstanceIDRemapper::kMaxPersistentInstanceID - 2);
    LogCapture log;
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(0, 1)), InstanceIDRemapper::kMaxPersistentInstanceID);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID(Id(0, 2)), 0);
    EXPECT_TRUE(log.Contains("Out of persistent instance IDs."));
}

using PathIndexTest = PersistentFixture;

TEST_F(PathIndexTest, PathsDifferingOnlyInAsciiCaseShareAnIndex)
{
    // Asking with false does not register the path: after two such lookups the first registration
    // still gets index 0.
    EXPECT_EQ(m_Manager->PathToFileIndex(std::string("Data/Level0"), false), -1);
    EXPECT_EQ(m_Manager->PathToFileIndex(std::string("Data/Level0"), false), -1); // nothing registered
    const int32_t first = m_Manager->PathToFileIndex(std::string("Data/Level0"), true);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(m_Manager->PathToFileIndex(std::string("data/LEVEL0"), true), first);
    EXPECT_EQ(m_Manager->PathToFileIndex(EngineString("DATA/level0"), false), first);
    // The path keeps the spelling it was first registered with.
    EXPECT_EQ(m_Manager->FileIndexToPath(first), "Data/Level0");
    // Only A to Z fold: other characters stay distinct.
    const int32_t accented = m_Manager->PathToFileIndex(std::string("Data/\xC3\x84"), true);
    // The last bytes, 0x84 and 0xA4, differ by 0x20 just as "A" and "a" do, so a fold that reached
    // beyond A to Z would merge the two paths.
    EXPECT_NE(m_Manager->PathToFileIndex(std::string("Data/\xC3\xA4"), true), accented);
    EXPECT_NE(m_Manager->PathToFileIndex(std::string("Data/Level0 "), true), first);
}

TEST_F(PathIndexTest, PathRemapsAreCaseInsensitiveAndKeepTheFirstPair)
{
    m_Manager->SetPathRemap("globalgamemanagers", "/bundle/Data/globalgamemanagers");
    // Apart from case this is the same key, so the first target stays in force.
    m_Manager->SetPathRemap("GlobalGameManagers", "/elsewhere");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("GLOBALGAMEMANAGERS"), "/bundle/Data/globalgamemanagers");
    m_Manager->SetPathRemap("GLOBALgamemanagers", "");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("/abs/globalgamemanagers"), "/abs/globalgamemanagers");
}

TEST_F(PathIndexTest, LocalReferencesWithoutFilesResolveToNothing)
{
    LocalPPtrIdentifier none;
    none.m_FileID = 3;
    none.m_PathID = 0;
    // Path ID 0 is the null reference whatever the file ID says; here file 3 does not exist and no
    // path is registered yet.
    EXPECT_EQ(m_Manager->LocalToInstanceID(0, none), 0);
    m_Manager->PathToFileIndex(std::string("a"), true);
    LocalPPtrIdentifier unknownFile;
    unknownFile.m_FileID = 5;
    unknownFile.m_PathID = 9;
    EXPECT_EQ(m_Manager->LocalToInstanceID(0, unknownFile), 0);
    // References that fail to resolve must leave no mapping behind.
    EXPECT_EQ(m_Manager->GetRemapper().GetMappingCount(), 0u);
    // No file is being written: no reference can be numbered.
    LocalPPtrIdentifier written =
        m_Manager->InstanceIDToLocal(m_Manager->SerializedObjectIdentifierToInstanceID("a", 4));
    // The object does have an instance ID at this point; the result is empty only because no file
    // is being written.
    EXPECT_EQ(written.m_FileID, 0);
    EXPECT_EQ(written.m_PathID, 0);
}

TEST_F(PathIndexTest, ReservingBuiltinIDsMovesBothCounters)
{
    EXPECT_EQ(m_Manager->SerializedObjectIdentifierToInstanceID("x", 1), 2);
    m_Manager->ReserveBuiltinInstanceIDs();
    EXPECT_EQ(m_Manager->SerializedObjectIdentifierToInstanceID("x", 2), 10002);
    // Runtime IDs count downwards from zero and persistent ones upwards, so the two cannot meet.
    EXPECT_EQ(TakeRuntimeInstanceID(), -10002);
    EXPECT_EQ(GetPersistentManagerPtr(), m_Manager);
}
} // namespace persistent_test
