// The lens-flare asset: its stored form through every reader, the elements it drops when
// loaded (a cell its layout does not have, a layout outside 0 to 5, sizes, positions or
// colours that are not numbers), texture coordinates that never leave the atlas, and the
// seeds of its fuzz entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/Fuzz/FlareFieldsFuzzTarget.h"
#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using camera_test::CameraLog;
using namespace render_effects_test;

namespace
{
// Builds flares with predictable contents and the type trees needed to read them back by field.
// The tree is a member, so a reference to it stays usable while the test runs, but its contents
// change with each call to Tree.
class FlareFieldsTest : public RenderEffectsFixture
{
protected:
    // Fields are assigned directly and nothing is validated, which lets tests build layouts such
    // as -1 or 6. Elements are dropped later, in AwakeAfterLoad.
    Flare& MakeStoredFlare(int32_t layout, int32_t elements)
    {
        Flare& flare = *NewFlare();
        flare.SetName("Sun flare");
        flare.textureLayout = layout;
        flare.useFog = 1;
        for (int32_t i = 0; i < elements; ++i)
        {
            FlareElement element;
            element.imageIndex = i;
            // Each value follows from the index, so a misplaced element can be recognised: element
            // 7 gets position 1.75, size 17 and both flags set, element 8 gets 2.0, 18 and both
            // clear. Quarters and whole numbers are exact in a float, so tests can compare with
            // ==.
            element.position = 0.25f * static_cast<float>(i);
            element.size = 10.0f + static_cast<float>(i);
            element.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
            element.rotate = static_cast<uint8_t>(i & 1);
            element.zoom = static_cast<uint8_t>((i >> 1) & 1);
            flare.elements.push_back(element);
        }
        return flare;
    }

    TypeTree& Tree(Flare& flare)
    {
        // The tree is destroyed and built again in the same storage, so nodes from an earlier
        // flare cannot mix with the new ones. Nodes obtained before this call are dead afterwards.
        m_Tree.~TypeTree();
        new (&m_Tree) TypeTree(kMemTypeTree);
        BuildObjectTypeTree(flare, m_Tree, 0);
        return m_Tree;
    }

    TypeTree m_Tree{kMemTypeTree};
};
} // namespace

TEST_F(FlareFieldsTest, TheStoredFormReadsBackThroughEveryReader)
{
    // Layout 4 is given nine elements with cells 0 to 8, one for every cell it has.
    Flare& stored = MakeStoredFlare(4, 9);
    const dynamic_array<uint8_t> bytes = WriteFields(stored);
    for (int reader = 0; reader < 2; ++reader)
    {
        Flare& read = *NewFlare();
        if (reader == 0)
            ASSERT_TRUE(ReadFields(read, bytes));
        else
            ReadFieldsWithTree(read, Tree(stored), bytes);
        // Reading just fills the fields; this call is what checks the elements, so the counts
        // below also prove that no valid one is dropped.
        read.AwakeAfterLoad(0);
        EXPECT_STREQ("Sun flare", read.GetName());
        EXPECT_EQ(4, read.textureLayout);
        EXPECT_EQ(1, read.useFog);
        ASSERT_EQ(9u, read.elements.size()) << "every cell of a 3 x 3 grid is there";
        EXPECT_EQ(8, read.elements[8].imageIndex);
        EXPECT_EQ(2.0f, read.elements[8].position);
        EXPECT_EQ(18.0f, read.elements[8].size);
        EXPECT_EQ(1, read.elements[7].rotate);
        EXPECT_EQ(1, read.elements[7].zoom);
    }
    // One check covers both readers: neither load may have logged a warning.
    EXPECT_TRUE(CameraLog().empty());
}

TEST_F(FlareFieldsTest, ElementsTheLayoutCannotDrawAreDroppedWithOneWarning)
{
    struct Case
    {
        const char* name;
        int32_t layout;
        int32_t imageIndex;
        float size;
        float colour;
        // Says whether the layout and values allow the case's own element; the valid element added
        // beside it is counted separately.
        bool kept;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"the last cell of layout 0", 0, 4, 1.0f, 1.0f, true},
        {"past layout 0", 0, 5, 1.0f, 1.0f, false},
        {"the last cell of layout 1", 1, 10, 1.0f, 1.0f, true},
        {"past layout 1", 1, 11, 1.0f, 1.0f, false},
        {"the one cell of layout 2", 2, 0, 1.0f, 1.0f, true},
        {"past layout 2", 2, 1, 1.0f, 1.0f, false},
        {"the last cell of layout 5", 5, 15, 1.0f, 1.0f, true},
        {"past layout 5", 5, 16, 1.0f, 1.0f, false},
        {"a negative cell", 3, -1, 1.0f, 1.0f, false},
        {"layout 6", 6, 0, 1.0f, 1.0f, false},
        {"a negative layout", -1, 0, 1.0f, 1.0f, false},
        {"a size that is not a number", 3, 0, nan, 1.0f, false},
        {"an infinite size", 3, 0, INFINITY, 1.0f, false},
        {"a colour that is not a number", 3, 0, 1.0f, nan, false},
    };
    for (const Case& c : cases)
    {
        Flare& flare = MakeStoredFlare(c.layout, 0);
        FlareElement bad;
        bad.imageIndex = c.imageIndex;
        bad.size = c.size;
        // The case's colour goes into green alone, so a single channel that is not a number must
        // be enough to drop the element.
        bad.color = ColorRGBAf(1.0f, c.colour, 1.0f, 1.0f);
        // A default element is drawable in every valid layout, so it shows that dropping one
        // element leaves its neighbour in place.
        FlareElement good;
        flare.elements.push_back(bad);
        flare.elements.push_back(good);
        // The log is compared as a whole below, so messages from the previous case must go first.
        CameraLog().clear();
        flare.AwakeAfterLoad(0);
        const bool layoutValid = c.layout >= 0 && c.layout <= 5;
        // Past layout 0, the good element alone remains: expected is 1 and the warning counts 1.
        // In layout 6 both go: expected is 0 and the warning counts 2, still in one message.
        const size_t expected = (c.kept ? 1u : 0u) + (layoutValid ? 1u : 0u);
        EXPECT_EQ(expected, flare.elements.size()) << c.name;
        if (expected == 2)
            EXPECT_TRUE(CameraLog().empty()) << c.name;
        else
            EXPECT_EQ(std::vector<std::string>{"The lens flare 'Sun flare' has " + std::to_string(2 - expected) +
                                               " elements it cannot draw; they are left out."},
                      CameraLog())
                << c.name;
    }
}

// The seed corpus of the flare entry (Tests/Fuzz/Corpus/FlareFields; rewritten with
// TALVO_WRITE_FUZZ_SEEDS): flares of every layout through the stream reader and their own
// type tree. Every seed reads back with all its elements, whose coordinates stay in the
// atlas; bounded mutations of them never crash and never leave it either.
TEST_F(FlareFieldsTest, FuzzSeedsKeepTheirElementsAndMutationsStayInTheAtlas)
{
    FuzzSeeds seeds("Runtime/Camera", "FlareFields");
    Flare& sample = MakeStoredFlare(0, 1);
    // One tree, built from a flare with a single element, serves the seeds of every layout; it has
    // to outlive the loops below.
    TypeTree& tree = Tree(sample);
    for (int32_t layout = 0; layout <= 5; ++layout)
    {
        const int32_t cells = GetFlareLayoutCellCount(layout);
        const dynamic_array<uint8_t> bytes = WriteFields(MakeStoredFlare(layout, cells));
        for (uint8_t reader : {0, 2})
        {
            // The reader choice is the first byte and the serialized fields follow. Six layouts
            // with two readers give twelve seeds.
            std::vector<uint8_t> input = {reader};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add("layout" + std::to_string(layout) + (reader == 0 ? "-stream" : "-tree"), input);
        }
    }
    Flare& target = *NewFlare();
    for (const auto& seed : seeds.Get())
    {
        EXPECT_TRUE(RunFlareFieldsFuzzInput(target, tree, seed.second.data(), seed.second.size())) << seed.first;
        // A full set of cells after loading means that nothing in the seed was dropped. Mutated
        // inputs are not held to this, as a flipped bit may well make an element invalid.
        EXPECT_EQ(static_cast<size_t>(GetFlareLayoutCellCount(target.textureLayout)), target.elements.size())
            << seed.first;
        // Seeding from the input's length makes every run draw the same numbers for a seed, so a
        // failure can be repeated.
        std::mt19937 random(static_cast<uint32_t>(seed.second.size()));
        for (int round = 0; round < 60; ++round)
        {
            std::vector<uint8_t> input = seed.second;
            // Up to three single bits are flipped, from index 1 on so that the chosen reader stays
            // the same. The size test also prevents a remainder by zero.
            for (int flip = 0; flip < 3 && input.size() > 1; ++flip)
                input[1 + random() % (input.size() - 1)] ^= static_cast<uint8_t>(1u << (random() % 8));
            // Cuts at most 15 bytes and always leaves one: for 10 bytes the remainder is 0 to 9,
            // so the reader byte survives.
            input.resize(input.size() - random() % std::min<size_t>(input.size(), 16));
            EXPECT_TRUE(RunFlareFieldsFuzzInput(target, tree, input.data(), input.size())) << seed.first;
        }
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
