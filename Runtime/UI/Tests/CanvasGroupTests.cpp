// Canvas groups: what they store and clamp, when they announce a change below them, and
// the alpha the renderers and canvases take from them.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Scripting/Tests/BindingTestSupport.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/UI/CanvasBindings.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace ui_test;
using namespace UI;
using ScriptingTests::FakeEngineWrapper;

namespace
{
// Reports whether the call left through a managed exception. Only that type is caught, so an
// exception of another type passes on to the test framework instead of counting as a refusal.
template <class Function>
bool RaisesManagedException(Function call)
{
    try
    {
        call();
    }
    catch (const aot::ManagedException&)
    {
        return true;
    }
    return false;
}

// Builds a small hierarchy, root canvas, then panel, then nested canvas, and lets tests put groups
// on the panel. The nested canvas is the listener: a group change announced below the panel shows
// up as "nested" in the message log, which the tests read through Messages().
class CanvasGroupTest : public CanvasFixture
{
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        root = MakeCanvas("root");
        panel = CreateGameObject("panel", "RectTransform", nullptr);
        TransformOf(*panel).SetParent(&TransformOf(*root), false);
        // A canvas below the panel records the group message for its object.
        nested = MakeCanvas("nested", &TransformOf(*panel));
        // Building the hierarchy may itself leave messages, so each test starts with an empty log.
        GroupMessages().clear();
    }

    // Hands back the log and empties it, so each call reports only what arrived since the one
    // before. Tests also call it just to throw away messages that a preparing step caused.
    static std::vector<std::string> Messages()
    {
        std::vector<std::string> received = GroupMessages();
        GroupMessages().clear();
        return received;
    }

    Canvas* root = nullptr;
    GameObject* panel = nullptr;
    Canvas* nested = nullptr;
};

TEST_F(CanvasGroupTest, AlphaIsComparedUnclampedSoAnOutOfRangeValueNotifiesEachTime)
{
    CanvasGroup* group = AddGroup(*panel);
    // Adding the group announces itself; that message is dropped so that the next check sees only
    // the alpha change.
    Messages();

    group->SetAlpha(1.5f);
    EXPECT_EQ(1.0f, group->GetAlpha());
    EXPECT_EQ(std::vector<std::string>{"nested"}, Messages());
    // The setter compares the raw argument with the clamped value it stored: 1.5 was stored as 1,
    // and 1.5 differs from 1, so the same call notifies again. Passing 1 matches the stored value
    // and stays silent.
    group->SetAlpha(1.5f);
    EXPECT_EQ(std::vector<std::string>{"nested"}, Messages()) << "1.5 still differs from the stored 1";
    group->SetAlpha(1.0f);
    EXPECT_TRUE(Messages().empty());
    group->SetAlpha(-2.0f);
    EXPECT_EQ(0.0f, group->GetAlpha());
    Messages();

    group->SetInteractable(true);
    EXPECT_TRUE(Messages().empty()) << "the current value";
    group->SetInteractable(false);
    EXPECT_FALSE(group->GetInteractable());
    EXPECT_EQ(std::vector<std::string>{"nested"}, Messages());
}

TEST_F(CanvasGroupTest, EnablingAndParentingNotifyWhileTheObjectIsActive)
{
    CanvasGroup* group = AddGroup(*panel);
    EXPECT_FALSE(Messages().empty()) << "added to an active object";

    group->SetEnabled(false);
    EXPECT_EQ(std::vector<std::string>{"nested"}, Messages());
    group->SetEnabled(true);
    EXPECT_EQ(std::vector<std::string>{"nested"}, Messages());

    // The arriving child is checked only for having caused some message, not for how many.
    GameObject* other = CreateGameObject("other", "RectTransform", nullptr);
    TransformOf(*other).SetParent(&TransformOf(*panel), false);
    EXPECT_FALSE(Messages().empty()) << "a child arrived";

    // Deactivating the panel may leave messages of its own, so the log is emptied before the alpha
    // changes. The new alpha is still stored; only the announcement is missing.
    panel->SetActive(false);
    Messages();
    group->SetAlpha(0.25f);
    EXPECT_TRUE(Messages().empty()) << "an inactive object hears nothing";
    EXPECT_EQ(0.25f, group->GetAlpha());
}

TEST_F(CanvasGroupTest, CheckConsistencyClampsAndLetsNaNThrough)
{
    CanvasGroup* group = AddGroup(*panel);
    struct Case
    {
        float stored;
        float expected;
    };
    const Case cases[] = {{2.0f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}};
    for (const Case& c : cases)
    {
        group->SetAlpha(c.stored);
        group->CheckConsistency();
        EXPECT_EQ(c.expected, group->GetAlpha()) << c.stored;
    }
    group->SetAlpha(std::numeric_limits<float>::quiet_NaN());
    group->CheckConsistency();
    // NaN equals nothing, itself included, so it has to be tested with isnan rather than compared
    // with an expected value.
    EXPECT_TRUE(std::isnan(group->GetAlpha()));
}

// GroupAlpha walks from the first transform up to the second, which is not visited, multiplying
// the alphas of the groups it meets. The third argument is a factor applied when the walk gets to
// the stop without being ended by a group that ignores its parents.
TEST_F(CanvasGroupTest, GroupAlphaTakesTheFirstEnabledGroupPerObjectAndStopsAtIgnoreParentGroups)
{
    GameObject* child = CreateGameObject("child", "RectTransform", nullptr);
    TransformOf(*child).SetParent(&TransformOf(*panel), false);
    Transform& rootTransform = TransformOf(*root);
    Transform& childTransform = TransformOf(*child);

    CanvasGroup* first = AddGroup(*panel, 0.5f);
    CanvasGroup* second = AddGroup(*panel, 0.1f);
    // The panel holds 0.5 and 0.1: the result is 0.5, neither 0.1 nor the product 0.05.
    EXPECT_FLOAT_EQ(0.5f, GroupAlpha(&childTransform, &rootTransform, 1.0f)) << "only the first group of an object";
    (void)second;

    CanvasGroup* own = AddGroup(*child, 0.5f);
    own->SetStoredIgnoreParentGroups(true);
    // The child's own group ends the walk at once, giving 0.5. Without that stop the result would
    // be 0.5 * 0.5 * 0.2 = 0.05.
    EXPECT_FLOAT_EQ(0.5f, GroupAlpha(&childTransform, &rootTransform, 0.2f)) << "the factor is not applied";
    EXPECT_FLOAT_EQ(0.5f, GroupAlpha(&TransformOf(*panel), &rootTransform, 1.0f));

    // The field is written directly, past SetEnabled. The walk now skips the child's group, takes
    // 0.5 from the panel, gets to the root and applies the factor: 0.5 * 0.2 = 0.1.
    own->GetEnabledField() = 0;
    EXPECT_FLOAT_EQ(0.5f * 0.2f, GroupAlpha(&childTransform, &rootTransform, 0.2f))
        << "a disabled group gives neither its alpha nor its stop";

    // The panel's second group is still enabled with 0.1, yet the result is 1: a disabled first
    // group does not hand over to the next one on the same object.
    first->GetEnabledField() = 0;
    EXPECT_FLOAT_EQ(1.0f, GroupAlpha(&childTransform, &rootTransform, 1.0f))
        << "the second group of the object is never looked at";
    // With start and stop equal, no object is visited and the factor comes back unchanged.
    EXPECT_FLOAT_EQ(1.0f, GroupAlpha(&childTransform, &childTransform, 1.0f)) << "stop at the start";
}

// Alpha is kept in two places. A renderer's instruction holds the groups between the renderer and
// its canvas, while the canvas holds the groups from its own object upwards. Keeping the two apart
// prevents a group from being counted twice.
TEST_F(CanvasGroupTest, RenderersTakeTheGroupAlphaBelowTheirCanvas)
{
    AddGroup(*root->GetGameObjectPtr(), 0.5f);
    CanvasGroup* group = AddGroup(*panel, 0.5f);
    CanvasRenderer* renderer = MakeRenderer("image", TransformOf(*nested));
    GetPlayerLoopHooks().canvasWillRender();
    // A renderer directly below the root with a group that ignores its parents: the root's
    // own group is the canvas's business.
    CanvasRenderer* direct = MakeRenderer("direct", TransformOf(*root));
    CanvasGroup* directGroup = AddGroup(direct->GetGameObject(), 0.5f);
    directGroup->SetStoredIgnoreParentGroups(true);
    // The direct renderer and its group were made after the first update, so a second one is
    // needed before its instruction can be read.
    GetPlayerLoopHooks().canvasWillRender();
    EXPECT_FLOAT_EQ(0.5f, root->GetInstruction(direct->GetMainInstruction()).groupAlpha);
    EXPECT_FLOAT_EQ(0.5f, root->GetCanvasGroupAlpha());
    // 0.5 from the panel times 0.5 from the root's group gives 0.25.
    EXPECT_FLOAT_EQ(0.25f, nested->GetCanvasGroupAlpha()) << "the panel's group, times the root canvas's";
    EXPECT_FLOAT_EQ(1.0f, nested->GetInstruction(renderer->GetMainInstruction()).groupAlpha)
        << "nothing between the renderer and its canvas";

    // The canvas's alpha follows the group without another update step: 0 * 0.5 = 0.
    group->SetAlpha(0.0f);
    EXPECT_FLOAT_EQ(0.0f, nested->GetCanvasGroupAlpha());
}

TEST_F(CanvasGroupTest, BindingsReadAndWriteAndRefuseDeadReceivers)
{
    CanvasGroup* group = AddGroup(*panel);
    FakeEngineWrapper self(group);
    CanvasGroup_Set_alpha(self.Ref(), 0.75f);
    EXPECT_EQ(0.75f, CanvasGroup_Get_alpha(self.Ref()));
    CanvasGroup_Set_interactable(self.Ref(), 0);
    EXPECT_EQ(0, CanvasGroup_Get_interactable(self.Ref()));
    // These two flags were not written through the bindings, so they show the values a new group
    // starts with.
    EXPECT_EQ(1, CanvasGroup_Get_blocksRaycasts(self.Ref()));
    EXPECT_EQ(0, CanvasGroup_Get_ignoreParentGroups(self.Ref()));

    // Two kinds of dead receiver are refused: a wrapper whose native object is gone, and a null
    // reference in place of the wrapper.
    FakeEngineWrapper gone(nullptr);
    EXPECT_TRUE(RaisesManagedException([&] { CanvasGroup_Get_alpha(gone.Ref()); }));
    EXPECT_TRUE(RaisesManagedException([&] { CanvasGroup_Set_interactable(nullptr, 1); }));
}

// Groups come from scene files: mutated stored fields (flipped bits, forged alphas, cut
// records) read, clamp what can be clamped, and a frame with a renderer below them runs.
TEST_F(CanvasGroupTest, MutatedStoredFieldsReadAndRunAFrame)
{
    CanvasGroup* stored = AddGroup(*panel, 0.5f);
    stored->SetStoredIgnoreParentGroups(true);
    const dynamic_array<uint8_t> original = WriteFields(*stored);
    std::mt19937 random(225);
    const float forged[] = {std::nanf(""), INFINITY, -INFINITY, 3.0e38f, -1.0f, 2.0f, 1e-30f};
    // Each of the three mutations gets 40 of the 120 rounds, and the fixed seed above makes them
    // repeatable.
    for (int round = 0; round < 120; ++round)
    {
        dynamic_array<uint8_t> bytes(original);
        switch (round % 3)
        {
        case 0:
            for (int flips = 0; flips < 3; ++flips)
                bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:
        {
            const size_t offset = 4 * (random() % (bytes.size() / 4));
            const float value = forged[random() % std::size(forged)];
            std::memcpy(&bytes[offset], &value, 4);
            break;
        }
        default:
            bytes.resize(random() % bytes.size());
        }
        auto* group = static_cast<CanvasGroup*>(
            CreateObjectOfClass(CanvasGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        ReadFields(*group, bytes);
        // The stored game object reference is the file's business; the group goes on its own.
        group->SetGameObjectInternal(nullptr);
        // The read fills the alpha without going through SetAlpha, so this call is what brings it
        // into range: a forged 2 becomes 1 and -1 becomes 0. NaN is not clamped, which is why the
        // next check accepts it.
        group->CheckConsistency();
        EXPECT_TRUE(std::isnan(group->GetAlpha()) || (group->GetAlpha() >= 0.0f && group->GetAlpha() <= 1.0f));
        // The checked group joins a fresh object below the root and gets a renderer beneath it, so
        // the frame has to carry its alpha into a renderer's instruction.
        GameObject* go = CreateGameObject("read", "RectTransform", nullptr);
        TransformOf(*go).SetParent(&TransformOf(*root), false);
        go->AddComponentInternal(group);
        MakeRenderer("child", TransformOf(*go));
        GetPlayerLoopHooks().canvasWillRender();
        GetPlayerLoopHooks().canvasRenderOverlays(0);
        // The object goes before the next round, so damaged groups do not pile up below the root.
        DestroyObject(go);
    }
}
// The seed corpus of the canvas group's fields entry (Tests/Fuzz/CanvasGroupFields;
// rewritten with TALVO_WRITE_FUZZ_SEEDS): a half-faded group that ignores its parents, and
// a panel's rect transform with a father and a child, through each stream reader. Each
// reads back whole.
TEST_F(CanvasGroupTest, FieldsFuzzSeedsReadBackAndAreWritten)
{
    FuzzSeeds seeds("Runtime/UI", "CanvasGroupFields");
    CanvasGroup* stored = AddGroup(*panel, 0.5f);
    stored->SetStoredIgnoreParentGroups(true);
    const dynamic_array<uint8_t> group = WriteFields(*stored);
    auto* copy =
        static_cast<CanvasGroup*>(CreateObjectOfClass(CanvasGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadFields(*copy, group));
    EXPECT_EQ(0.5f, copy->GetAlpha());
    EXPECT_TRUE(copy->GetIgnoreParentGroups());
    // The copy read the panel as its game object but was never added to it, so the reference is
    // dropped before the copy is destroyed.
    copy->SetGameObjectInternal(nullptr);
    DestroyObject(copy);
    auto& rect = static_cast<RectTransform&>(TransformOf(*panel));
    // Values set by hand give the record something other than an untouched rect. The panel already
    // has the root as its father and the nested canvas as its child.
    rect.SetAnchorMin(Vector2f(0.25f, 0.25f));
    rect.SetSizeDelta(Vector2f(40.0f, 20.0f));
    const dynamic_array<uint8_t> transform = WriteFields(rect);
    for (uint8_t reader : {0, 1})
    {
        const auto add = [&](const char* name, uint8_t component, const dynamic_array<uint8_t>& bytes) {
            // The first byte tells the reader in bit 0 and the component in bit 1: the swapped
            // rect transform starts with 1 | 2 = 3, the plain group with 0. The field bytes that
            // follow are the same for both readers.
            std::vector<uint8_t> input = {static_cast<uint8_t>(reader | component)};
            input.insert(input.end(), bytes.begin(), bytes.end());
            seeds.Add(std::string(name) + (reader == 1 ? "-swapped" : ""), input);
        };
        add("group", 0, group);
        add("rect-transform", 2, transform);
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace
