/*
 * Checks two separate tools: lists whose links are recorded on both sides, and the welding of
 * equal vertices. In the list tests, ExpectConsistent follows each entry to its peer and back
 * after links are added, moved or removed. The weld tests hand WeldVertices positions, optional
 * attributes and 16-bit indices, which it compacts and rewrites in place, while remap receives the
 * new index of each old vertex. Its result tells whether anything merged, and refused input also
 * gives false but logs an error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Core/Containers/WeldVertices.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace
{
// Owners are only compared here, never dereferenced.
Object* FakeOwner(uintptr_t id)
{
    // The factor 16 gives distinct, aligned pointer values; an id of 0 would give null.
    return reinterpret_cast<Object*>(id * 16);
}

// Checks the symmetric invariant of a list against all its peers.
void ExpectConsistent(const MutualLinkList& list)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const MutualLinkList::Entry& e = list[i];
        // A negative backIndex marks the peer as a single MutualLink; otherwise the peer is a list
        // and backIndex is the matching slot in it. The casts below are right only after this
        // test.
        if (e.backIndex < 0)
        {
            const MutualLink* link = static_cast<const MutualLink*>(e.peer);
            EXPECT_EQ(link->GetList(), &list);
            EXPECT_EQ(link->GetIndex(), int32_t(i));
        }
        else
        {
            const MutualLinkList* peer = static_cast<const MutualLinkList*>(e.peer);
            // Stops before a slot past the peer's end is read. ASSERT returns from this helper
            // only, so the calling test carries on.
            ASSERT_LT(size_t(e.backIndex), peer->size());
            EXPECT_EQ((*peer)[size_t(e.backIndex)].peer, &list);
            EXPECT_EQ((*peer)[size_t(e.backIndex)].backIndex, int32_t(i));
        }
    }
}

TEST(MutualLinkList, DoubleLinkAndClearRemovesBothSides)
{
    MutualLinkList clip(FakeOwner(1)), animator(FakeOwner(2)), other(FakeOwner(3));
    MutualLinkList::Link(clip, other);
    MutualLinkList::Link(clip, animator);
    // The repeat is deliberate: linking the same pair twice makes two separate links, so clip
    // holds one entry for other and two for animator.
    MutualLinkList::Link(clip, animator);
    MutualLinkList::Link(other, animator);
    EXPECT_EQ(clip.size(), 3u);
    EXPECT_EQ(animator.size(), 3u);
    ExpectConsistent(clip);
    ExpectConsistent(animator);
    ExpectConsistent(other);

    // Clearing one list must also take its entries out of the peers: two from clip and one from
    // other, which leaves those two linked only to each other.
    MutualLinkList::Clear(animator);
    EXPECT_EQ(animator.size(), 0u);
    ASSERT_EQ(clip.size(), 1u);
    EXPECT_EQ(clip.GetPeerOwner(0), FakeOwner(3));
    ASSERT_EQ(other.size(), 1u);
    ExpectConsistent(clip);
    ExpectConsistent(other);
}

TEST(MutualLinkList, RemoveAtMovesTheLastEntry)
{
    MutualLinkList list(FakeOwner(1));
    MutualLink a(FakeOwner(10)), b(FakeOwner(11)), c(FakeOwner(12));
    MutualLink::LinkTo(list, a);
    MutualLink::LinkTo(list, b);
    MutualLink::LinkTo(list, c);

    MutualLinkList::RemoveAt(list, 2); // the last: nothing moves
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(a.GetIndex(), 0);
    EXPECT_EQ(b.GetIndex(), 1);
    // c was removed from this side only; unlink it by hand as a caller would.
    MutualLink::LinkTo(list, c);
    // The last entry, c in slot 2, fills the freed slot 0, so the index stored in c must change
    // with it.
    MutualLinkList::RemoveAt(list, 0);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(c.GetIndex(), 0);
    EXPECT_EQ(list.GetPeerOwner(0), FakeOwner(12));
    ExpectConsistent(list);
    MutualLinkList::RemoveAt(list, 7); // out of range: ignored
    EXPECT_EQ(list.size(), 2u);
}

TEST(MutualLinkList, LinkToMovesBetweenListsAndDestructorsUnlink)
{
    MutualLinkList first(FakeOwner(1)), second(FakeOwner(2));
    MutualLink link(FakeOwner(10));
    MutualLink::LinkTo(first, link);
    // A link belongs to one list at a time, so linking it again takes it out of the first list.
    MutualLink::LinkTo(second, link);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(link.GetList(), &second);
    {
        MutualLink temporary(FakeOwner(11));
        MutualLink::LinkTo(second, temporary);
        MutualLinkList peer(FakeOwner(3));
        MutualLinkList::Link(second, peer);
        EXPECT_EQ(second.size(), 3u);
    }
    // The destructors of temporary and peer have removed their entries from second, which would
    // otherwise point at dead objects.
    EXPECT_EQ(second.size(), 1u);
    ExpectConsistent(second);
    MutualLinkList::Clear(second);
    // Clearing from the list's side resets the link as well; index -1 stands for not linked.
    EXPECT_FALSE(link.IsLinked());
    EXPECT_EQ(link.GetIndex(), -1);
}

TEST(MutualLinkList, SelfLinkStaysConsistent)
{
    MutualLinkList list(FakeOwner(1));
    // Both ends of this link land in the same list, so one call adds two entries. Clear then has
    // to remove a pair whose other half is in the very list it is emptying.
    MutualLinkList::Link(list, list);
    ASSERT_EQ(list.size(), 2u);
    ExpectConsistent(list);
    MutualLinkList::Clear(list);
    EXPECT_EQ(list.size(), 0u);
}

TEST(MutualLinkList, ReverseVisitSurvivesUnlinkingReceivers)
{
    MutualLinkList clip(FakeOwner(1));
    std::vector<std::unique_ptr<MutualLink>> storage;
    for (uintptr_t i = 0; i < 6; ++i)
    {
        storage.push_back(std::make_unique<MutualLink>(FakeOwner(100 + i)));
        MutualLink::LinkTo(clip, *storage.back());
    }

    // The receiver at owner 105 (visited first) unlinks itself and two others; the one at
    // 102 unlinks itself.
    std::vector<Object*> visited;
    // Slots 0 to 5 start as owners 100 to 105. After 105, 100 and 103 are unlinked the list reads
    // 104, 101, 102, so the visit goes on from slot 2. Owner 102 then unlinks itself, leaving slot
    // 1 with 101 and slot 0 with 104.
    clip.ForEachPeerOwnerReverse(
        [&](Object* owner)
        {
            visited.push_back(owner);
            if (owner == FakeOwner(105))
            {
                MutualLink::Unlink(*storage[5]);
                MutualLink::Unlink(*storage[0]);
                MutualLink::Unlink(*storage[3]);
            }
            if (owner == FakeOwner(102))
                MutualLink::Unlink(*storage[2]);
            ASSERT_LE(clip.size(), 6u);
        });
    // Every peer still linked when its turn came was visited once.
    // 104 moved into slot 0 when 100 left, so it comes last.
    std::vector<Object*> expected = {FakeOwner(105), FakeOwner(102), FakeOwner(101), FakeOwner(104)};
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(clip.size(), 2u);
    ExpectConsistent(clip);
}

TEST(WeldVertices, MergesRepeatedPositions)
{
    dynamic_array<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    dynamic_array<uint16_t> indices = {0, 1, 2, 3};
    dynamic_array<uint16_t> remap;
    // Vertex 1 merges into vertex 0, and the later ones close up in their old order: 2 becomes 1
    // and 3 becomes 2. The indices named each vertex once in order, so they end up equal to remap.
    EXPECT_TRUE(WeldVertices(positions, nullptr, indices, remap));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], Vector3f(0, 0, 0));
    EXPECT_EQ(positions[1], Vector3f(1, 0, 0));
    EXPECT_EQ(positions[2], Vector3f(0, 1, 0));
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 0, 1, 2}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 0, 1, 2}));
}

TEST(WeldVertices, NothingToMergeLeavesInputAlone)
{
    dynamic_array<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 2, 3), Vector3f(-1, 2, 3)};
    dynamic_array<uint16_t> indices = {2, 1, 0};
    dynamic_array<uint16_t> remap;
    EXPECT_FALSE(WeldVertices(positions, nullptr, indices, remap));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[2], Vector3f(-1, 2, 3));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{2, 1, 0}));
    // With nothing merged, remap is still filled, as the identity.
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 2}));

    dynamic_array<Vector3f> none;
    dynamic_array<uint16_t> noIndices;
    // Empty input merges nothing, and the three entries left in remap by the call above must be
    // gone.
    EXPECT_FALSE(WeldVertices(none, nullptr, noIndices, remap));
    EXPECT_TRUE(remap.empty());
}

TEST(WeldVertices, NegativeZeroEqualsZero)
{
    // Many vertices so that 0 and -0 would fall in different buckets if hashed as bits.
    dynamic_array<Vector3f> positions;
    // These x values run from 10 to 73, so none matches the two vertices added next at indices 64
    // and 65.
    for (int i = 0; i < 64; ++i)
        positions.push_back(Vector3f(float(i) + 10.0f, 1.0f, 2.0f));
    positions.push_back(Vector3f(0.0f, 0.0f, 5.0f));
    positions.push_back(Vector3f(-0.0f, 0.0f, 5.0f));
    dynamic_array<uint16_t> indices = {64, 65};
    dynamic_array<uint16_t> remap;
    EXPECT_TRUE(WeldVertices(positions, nullptr, indices, remap));
    EXPECT_EQ(positions.size(), 65u);
    EXPECT_EQ(indices[0], 64);
    EXPECT_EQ(indices[1], 64);
}

TEST(WeldVertices, AttributesMustMatchToo)
{
    dynamic_array<Vector3f> positions = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    dynamic_array<WeldVertexAttributes> attributes;
    attributes.push_back(WeldVertexAttributes{{0.5f, 0, 0, 0}, {1, 2, 3, 4}});
    attributes.push_back(WeldVertexAttributes{{0.5f + 5e-7f, 0, 0, 0}, {1, 2, 3, 4}}); // within tolerance
    attributes.push_back(WeldVertexAttributes{{0.5f, 0, 0, 0}, {1, 2, 3, 5}});         // a word differs
    dynamic_array<uint16_t> indices = {0, 1, 2};
    dynamic_array<uint16_t> remap;
    // Vertex 1 merges into 0 and vertex 2 becomes 1. Attributes are compacted along with the
    // positions, so attributes[1] is the former third entry, whose last word is 5.
    EXPECT_TRUE(WeldVertices(positions, &attributes, indices, remap));
    EXPECT_EQ(positions.size(), 2u);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1].words[3], 5u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 0, 1}));
}

TEST(WeldVertices, RefusesWhatSixteenBitIndicesCannotAddress)
{
    LogCapture capture;
    dynamic_array<uint16_t> remap;

    // All these vertices are equal and would weld into one, yet the count before merging decides,
    // and the input stays untouched.
    dynamic_array<Vector3f> tooMany(kMaxWeldVertices + 1, Vector3f(0, 0, 0));
    dynamic_array<uint16_t> indices = {0, 1};
    EXPECT_FALSE(WeldVertices(tooMany, nullptr, indices, remap));
    EXPECT_EQ(tooMany.size(), kMaxWeldVertices + 1);
    EXPECT_TRUE(remap.empty());

    dynamic_array<Vector3f> few = {Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    // Two vertices allow indices 0 and 1, so 2 is just past the end. The call is refused before
    // the equal vertices are merged.
    dynamic_array<uint16_t> badIndices = {0, 2};
    EXPECT_FALSE(WeldVertices(few, nullptr, badIndices, remap));
    EXPECT_EQ(few.size(), 2u);
    EXPECT_EQ(badIndices[1], 2);

    // One attribute entry for two positions: given attributes must cover the vertices.
    dynamic_array<WeldVertexAttributes> shortAttributes(1);
    dynamic_array<uint16_t> fine = {0, 1};
    EXPECT_FALSE(WeldVertices(few, &shortAttributes, fine, remap));
    EXPECT_EQ(capture.messages().size(), 3u);
    for (const auto& message : capture.messages())
        EXPECT_EQ(message.type, kLogTypeError);

    // Exactly the limit is fine: every remap value still fits.
    dynamic_array<Vector3f> limit;
    // Remainder and quotient by 256 give each vertex its own x and y, for example 257 gives (1,
    // 1), so the copy made below is the only duplicate.
    for (size_t i = 0; i < kMaxWeldVertices; ++i)
        limit.push_back(Vector3f(float(i % 256), float(i / 256), 0.0f));
    limit[kMaxWeldVertices - 1] = limit[0];
    // The highest index a full-size mesh can use; its vertex equals the first one, so it must be
    // rewritten to 0.
    dynamic_array<uint16_t> lastIndex = {uint16_t(kMaxWeldVertices - 1)};
    EXPECT_TRUE(WeldVertices(limit, nullptr, lastIndex, remap));
    EXPECT_EQ(limit.size(), kMaxWeldVertices - 1);
    EXPECT_EQ(lastIndex[0], 0);
}
} // namespace
