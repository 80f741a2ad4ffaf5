// The LOD group component: its record in the manager following its transform, its
// renderers' level masks on their scene nodes (set, moved and cleared), renderers leaving
// its list, the stored values brought in range, and a real cull choosing its levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/LODGroup.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace lod_group_test
{
// A concrete renderer with a unit box.
class LevelRenderer final : public Renderer
{
    // Registered below like an engine class, so that AddComponent can create it by its class ID.
    TALVO_OBJECT_CLASS(LevelRenderer, Renderer, 23, false)
public:
    LevelRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, 1) {}
    // Nothing is drawn: the tests look only at scene nodes and at what a cull keeps.
    void Render(int32_t, const VertexChannelBindings&) override {}
    // Extents of half a unit, fixed, so bounds depend on the object's transform alone.
    void UpdateLocalAABB() override { m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
};

// Seconds of the LOD manager's clock; each cull of the tests moves it on by a little more
// than the manager's millisecond, so that every cull selects anew.
double g_LODClock = 0.0;
// A plain function, since SetClock takes a function pointer. No test sets the time back, so it
// only moves forward from one cull to the next.
double TestLODClock()
{
    return g_LODClock;
}

// Gives each test the camera fixture's world plus a LOD manager on a clock the tests control. The
// helpers build renderers and groups on objects of their own and run a full cull; whatever a test
// leaves behind is destroyed in TearDown.
class LODGroupComponent : public camera_test::CameraFixture
{
protected:
    void RegisterMoreClasses() override
    {
        // The base class is registered before the LevelRenderer that derives from it.
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass,
                               &Renderer::PostInitializeClass, &Renderer::CleanupClass);
        RegisterClassCallbacks(LevelRenderer::kClassID, &RegisterClass<LevelRenderer>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(LODGroup::kClassID, &RegisterLODGroupClass, &LODGroup::InitializeClass, nullptr,
                               nullptr);
    }
    void SetUp() override
    {
        CameraFixture::SetUp();
        // Runs once the classes above are registered, so that their post-initialize callbacks,
        // such as Renderer's, are included.
        RunClassPostInitCallbacks();
        // The manager has to exist before the first group, because a group's record lives in it.
        CreateLODGroupManager();
        LODGroupManager::SetClock(&TestLODClock);
    }
    void TearDown() override
    {
        // Settles queued renderer updates while the renderers they refer to still exist.
        Renderer::ProcessPendingRenderers(true);
        // IDs are collected first and destroyed afterwards. Destroying one object can take others
        // on the list with it, and an ID, unlike a pointer, does not dangle when that happens.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        LODGroupManager::SetClock(nullptr);
        // Comes after the objects, since a group being destroyed still has to give up its record
        // here.
        DestroyLODGroupManager();
        CameraFixture::TearDown();
    }

    // The renderer's node is not ready for NodeOf yet; tests call ProcessPendingRenderers(true)
    // before they look at it.
    static LevelRenderer* MakeRenderer(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        static_cast<Transform*>(go->GetTransform())->SetPosition(position);
        auto* renderer = static_cast<LevelRenderer*>(AddComponent(*go, LevelRenderer::kClassID, nullptr, nullptr));
        return renderer;
    }

    // A group on its own object; level i ends at ends[i] and lists renderers[i].
    static LODGroup* MakeGroup(const Vector3f& position, const std::vector<float>& ends,
                               const std::vector<std::vector<Renderer*>>& renderers)
    {
        GameObject* go = CreateGameObject("group", "Transform", nullptr);
        static_cast<Transform*>(go->GetTransform())->SetPosition(position);
        EngineString error;
        // The error text is kept so that a refused component says why in the test output.
        auto* group = static_cast<LODGroup*>(AddComponent(*go, LODGroup::kClassID, nullptr, &error));
        EXPECT_NE(nullptr, group) << error.c_str();
        group->SetLevels(Levels(ends, renderers));
        return group;
    }

    // Turns plain lists into levels. The renderer lists may be fewer than the ends, and the levels
    // left over then list nobody, which is how tests make groups without renderers.
    static dynamic_array<LODLevel> Levels(const std::vector<float>& ends,
                                          const std::vector<std::vector<Renderer*>>& renderers)
    {
        dynamic_array<LODLevel> levels(kMemTempAlloc);
        for (size_t i = 0; i < ends.size(); ++i)
        {
            LODLevel level;
            level.end = ends[i];
            if (i < renderers.size())
            {
                // Levels refer to renderers by instance ID and not by pointer, so the renderers
                // have to exist before the group is given its levels.
                for (Renderer* renderer : renderers[i])
                    level.renderers.push_back(PPtr<Renderer>(renderer->GetInstanceID()));
            }
            levels.push_back(level);
        }
        return levels;
    }

    // Reads the live node in the renderer scene. The reference is best used at once, because
    // adding or removing renderers may move nodes.
    static const SceneNode& NodeOf(const Renderer& renderer)
    {
        return GetRendererScene().GetNode(renderer.GetSceneHandle());
    }

    // The renderers a cull of the camera keeps.
    static std::vector<BaseRenderer*> Cull(Camera& camera)
    {
        // New or changed renderers reach the scene only here; without it the cull would miss those
        // just made.
        Renderer::ProcessPendingRenderers(true);
        // Ten milliseconds, well past the manager's one. With no step a second cull could reuse
        // the levels chosen for the camera's former position or bias.
        g_LODClock += 0.01;
        CullResults results;
        Camera::CullDefault(camera, results);
        // The pointers are copied out because the cull results end with this function.
        std::vector<BaseRenderer*> out;
        for (const VisibleRenderer& visible : results.visibleRenderers)
            out.push_back(visible.renderer);
        return out;
    }
};

TEST_F(LODGroupComponent, RendererMasksHaveABitPerLevelListingThem)
{
    LevelRenderer* both = MakeRenderer("both", Vector3f(0, 0, 0));
    LevelRenderer* middle = MakeRenderer("middle", Vector3f(0, 0, 0));
    LevelRenderer* outside = MakeRenderer("outside", Vector3f(0, 0, 0));
    LODGroup* group = MakeGroup(Vector3f(0, 0, 0), {10, 20, 40}, {{both}, {middle}, {both}});
    // Index 0 means a group has no record, so a live group has to be above it.
    ASSERT_GT(group->GetRecordIndex(), 0);
    const RendererLODMask inTwo = CalculateRendererLODMask(*group, *both);
    // Listed in levels 0 and 2, so bits 0 and 2 are set: 1 + 4 = 5.
    EXPECT_EQ(0b101u, inTwo.mask);
    EXPECT_EQ(group->GetRecordIndex(), inTwo.recordIndex);
    EXPECT_EQ(0b010u, CalculateRendererLODMask(*group, *middle).mask);
    // A renderer the group does not list gets an empty mask, not an error.
    EXPECT_EQ(0u, CalculateRendererLODMask(*group, *outside).mask);
    EXPECT_EQ(group, both->GetLODGroup());
    EXPECT_EQ(nullptr, outside->GetLODGroup());
}

TEST_F(LODGroupComponent, RemovingARendererSwapsTheLastEntryIn)
{
    LevelRenderer* a = MakeRenderer("a", Vector3f(0, 0, 0));
    LevelRenderer* b = MakeRenderer("b", Vector3f(0, 0, 0));
    LevelRenderer* c = MakeRenderer("c", Vector3f(0, 0, 0));
    LODGroup* group = MakeGroup(Vector3f(0, 0, 0), {10, 20}, {{a, b}, {c}});
    // The claimed list runs through the levels in order, which gives a and b from level 0 and then
    // c from level 1.
    ASSERT_EQ((dynamic_array<Renderer*>{a, b, c}), group->GetClaimedRenderers());
    Renderer::ProcessPendingRenderers(true);
    ASSERT_NE(0u, NodeOf(*a).lodMask);

    RemoveRendererFromLODList(*group, *a);
    // The last entry, c, fills the place of a, so removal does not keep the order and an index
    // into this list does not outlive it.
    EXPECT_EQ((dynamic_array<Renderer*>{c, b}), group->GetClaimedRenderers());
    EXPECT_EQ(nullptr, a->GetLODGroup());
    EXPECT_EQ(0u, NodeOf(*a).lodMask) << "shown outside any group";
    EXPECT_EQ(0, NodeOf(*a).lodGroupIndex);

    // A destroyed renderer leaves the list by itself.
    DestroyObjectImmediate(&c->GetGameObject(), true);
    // Now c was at the front and b was last, so b moves into its place.
    EXPECT_EQ((dynamic_array<Renderer*>{b}), group->GetClaimedRenderers());
}

TEST_F(LODGroupComponent, TheRecordFollowsTheTransformAndItsScale)
{
    LODGroup* group = MakeGroup(Vector3f(1, 2, 3), {10, 20}, {});
    group->SetReferencePoint(Vector3f(0, 1, 0));
    LODGroupRecord& record = GetLODGroupManager()->GetRecord(group->GetRecordIndex());
    // The reference point is local to the group: (0, 1, 0) plus the position (1, 2, 3).
    EXPECT_EQ(Vector3f(1, 3, 3), record.referencePoint);
    EXPECT_EQ(2, record.lodCount);
    EXPECT_EQ(10.0f, record.endValues[0]);
    // The end of the last level doubles as the value past which the whole group is culled.
    EXPECT_EQ(20.0f, record.cullValue);
    EXPECT_EQ(group, record.owner);

    Transform& transform = *static_cast<Transform*>(group->GetGameObject().GetTransform());
    transform.SetPosition(Vector3f(5, 0, 0));
    // Uneven scale on purpose. The reference point is scaled per axis, so its y of 1 becomes 3,
    // while the level ends take the single largest factor: 10 x 3 = 30.
    transform.SetLocalScale(Vector3f(1, 3, 2));
    const LODGroupRecord& moved = GetLODGroupManager()->GetRecord(group->GetRecordIndex());
    EXPECT_EQ(Vector3f(5, 3, 0), moved.referencePoint);
    EXPECT_EQ(30.0f, moved.endValues[0]) << "scaled by the largest scale";
    group->SetGroupSize(0.5f);
    // Group size multiplies on top of the transform's scale: 10 x 3 x 0.5 = 15.
    EXPECT_EQ(15.0f, GetLODGroupManager()->GetRecord(group->GetRecordIndex()).endValues[0]);
}

TEST_F(LODGroupComponent, NodesCarryRecordAndMaskAndLoseThemWhenTheGroupGoes)
{
    LevelRenderer* first = MakeRenderer("first", Vector3f(0, 0, 0));
    LevelRenderer* second = MakeRenderer("second", Vector3f(0, 0, 0));
    LODGroup* a = MakeGroup(Vector3f(0, 0, 0), {10}, {{first}});
    // Level 0 is empty and the renderer is in level 1, so its mask is 2. That tells it apart from
    // the first group's mask of 1.
    LODGroup* b = MakeGroup(Vector3f(0, 0, 0), {10, 20}, {{}, {second}});
    Renderer::ProcessPendingRenderers(true);
    // Records are handed out in order of creation, starting at 1.
    ASSERT_EQ(1, a->GetRecordIndex());
    ASSERT_EQ(2, b->GetRecordIndex());
    EXPECT_EQ(1, NodeOf(*first).lodGroupIndex);
    EXPECT_EQ(1u, NodeOf(*first).lodMask);
    EXPECT_EQ(2, NodeOf(*second).lodGroupIndex);
    EXPECT_EQ(2u, NodeOf(*second).lodMask);
    EXPECT_EQ(GetLODGroupManager()->GetSlot(), NodeOf(*second).lodGroupManagerIndex);

    // The first group switched off: its renderer shows always, the second group's record
    // moves into the freed place and its renderers' nodes follow.
    a->SetEnabled(false);
    // One group is left, yet the count is 2, because the reserved entry 0 is counted as well.
    EXPECT_EQ(2, GetLODGroupManager()->GetRecordCount());
    EXPECT_EQ(0, a->GetRecordIndex());
    // Records are kept packed, so a record index can change whenever another group goes. Code that
    // stores one, as the nodes do, has to be told.
    EXPECT_EQ(1, b->GetRecordIndex());
    EXPECT_EQ(0u, NodeOf(*first).lodMask);
    EXPECT_EQ(1, NodeOf(*second).lodGroupIndex);
    // The owner pointer leads from a moved record back to its group, whose index then matches
    // again.
    EXPECT_EQ(b, GetLODGroupManager()->GetRecord(1).owner);
    // Back on: a new record at the end.
    a->SetEnabled(true);
    // Switching back on does not restore the old index: place 1 belongs to the second group now.
    EXPECT_EQ(2, a->GetRecordIndex());
    EXPECT_EQ(2, NodeOf(*first).lodGroupIndex);
    // Destroyed: nothing is left pointing at it.
    DestroyObjectImmediate(&b->GetGameObject(), true);
    EXPECT_EQ(nullptr, second->GetLODGroup());
    EXPECT_EQ(0u, NodeOf(*second).lodMask);
    // The same move the other way round: the second group's place 1 is freed and the last record,
    // this group's, drops into it.
    EXPECT_EQ(1, a->GetRecordIndex());
    EXPECT_EQ(1, NodeOf(*first).lodGroupIndex);
}

TEST_F(LODGroupComponent, StoredValuesAreBroughtInRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case gives the ends and the forced level as stored, then the ends and the mask expected
    // in the record. A forced mask of 0 means levels are chosen by view, otherwise it has the bit
    // of the one forced level: level 1 gives 2, level 5 gives 32. Level 40 does not fit and
    // becomes 0x100.
    const struct
    {
        const char* name;
        std::vector<float> ends;
        int32_t forced;
        std::vector<float> expected;
        int32_t forcedMask;
    } cases[] = {
        {"increasing kept", {1, 2, 3}, -1, {1, 2, 3}, 0},
        {"equal and falling values raised", {5, 5, 2}, -1, {5, std::nextafter(5.0f, inf),
                                                            std::nextafter(std::nextafter(5.0f, inf), inf)}, 0},
        {"negative start at 0", {-4, 1}, -1, {0, 1}, 0},
        {"not a number: level 0 only", {1, nan, 3}, -1, {1, 1, 3}, 1},
        {"minus infinity: level 0 only", {-inf, 2}, -1, {0, 2}, 1},
        {"infinity ends never", {1, inf, 3}, -1, {1, inf, inf}, 0},
        {"nine levels keep eight", {1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"forced level", {1, 2}, 1, {1, 2}, 2},
        {"forced past the levels shows nothing", {1, 2}, 5, {1, 2}, 32},
        {"forced past a mask's bits", {1, 2}, 40, {1, 2}, 0x100},
        {"below -1 is no forcing", {1, 2}, -7, {1, 2}, 0},
    };
    // Ends have to rise for level selection to work, so a value that does not is raised to the
    // next float above the one before: 5, 5, 2 becomes 5 and the two floats after it. Nothing lies
    // above infinity, so levels behind an infinite end are infinite too. Ends that are not a
    // number or minus infinity also force level 0, and a ninth level is dropped.
    for (const auto& c : cases)
    {
        LODGroup* group = MakeGroup(Vector3f(0, 0, 0), c.ends, {});
        group->SetForcedLevel(c.forced);
        const LODGroupRecord& record = GetLODGroupManager()->GetRecord(group->GetRecordIndex());
        ASSERT_EQ(static_cast<int32_t>(c.expected.size()), record.lodCount) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(c.expected[i], record.endValues[i]) << c.name << " level " << i;
        EXPECT_EQ(c.forcedMask, record.forcedLODMask) << c.name;
        // Starts with all bits set, so a mask that is never written fails the check below.
        uint8_t mask = 0xFF;
        float fade = 0;
        SelectLODForGroup(record, 0, 1, mask, fade, 1.5f, 0.0f);
        // Covers the two cases forced past the last level. The selected mask is a byte and the
        // group has two levels, so only its low two bits matter and both have to be clear.
        if (c.forcedMask >= 32)
        {
            EXPECT_EQ(0u, mask & ((1u << record.lodCount) - 1u)) << c.name << ": no level of the group shows";
        }
        // Each case removes its group, so records do not pile up over the table.
        DestroyObjectImmediate(&group->GetGameObject(), true);
    }
    // The fade words only count with the fade kind that asks for them; band widths scale.
    LODGroup* group = MakeGroup(Vector3f(0, 0, 0), {10, 20}, {});
    dynamic_array<LODLevel> levels = group->GetLevels();
    levels[0].fade = kLODFadeCrossFade;
    // A fade word holds either the cross-fade marker or the bits of a float band width, so 2.0 is
    // stored by its bits and not converted to the integer 2.
    levels[1].fade = std::bit_cast<uint32_t>(2.0f);
    group->SetLevels(levels);
    group->SetGroupSize(3.0f);
    // The index is kept rather than a reference to the record, which is fetched anew after each
    // change.
    const int32_t index = group->GetRecordIndex();
    // The levels do have fade words, but the group's fade kind is still none, so the record holds
    // 0.
    EXPECT_EQ(0u, GetLODGroupManager()->GetRecord(index).fadeParameters[0]);
    group->SetFadeKind(LODGroup::kFadeByLevel);
    EXPECT_EQ(kLODFadeCrossFade, GetLODGroupManager()->GetRecord(index).fadeParameters[0]);
    // The band width scales with the group size, 2 x 3 = 6, while the cross-fade marker above is
    // passed on unscaled; as a bit pattern it would lose its meaning.
    EXPECT_EQ(6.0f, std::bit_cast<float>(GetLODGroupManager()->GetRecord(index).fadeParameters[1]));
    // An unknown kind falls back to no fading and is not stored as given.
    group->SetFadeKind(7);
    EXPECT_EQ(LODGroup::kFadeNone, group->GetFadeKind());
}

TEST_F(LODGroupComponent, LODBiasTwoKeepsFinerLevelsTwiceAsFarOverARealCull)
{
    Camera* camera = MakeCamera("Main");
    // The camera at the origin looks along +z with a 60 degree field: the view is
    // 2 tan(30) x distance high, 23.09 at 20 units.
    LevelRenderer* fine = MakeRenderer("fine", Vector3f(0, 0, 20));
    LevelRenderer* coarse = MakeRenderer("coarse", Vector3f(0, 0, 20));
    // Belongs to no group and is expected in every case, so when neither level shows at 40 units
    // it proves that the cull itself still worked.
    LevelRenderer* ungrouped = MakeRenderer("ungrouped", Vector3f(0, 0, 20));
    MakeGroup(Vector3f(0, 0, 20), {15, 40}, {{fine}, {coarse}});
    const struct
    {
        float bias;
        float distance;
        std::vector<BaseRenderer*> visible;
    } cases[] = {
        {1.0f, 20.0f, {coarse, ungrouped}},
        {2.0f, 20.0f, {fine, ungrouped}},
        {1.0f, 10.0f, {fine, ungrouped}},
        {2.0f, 30.0f, {coarse, ungrouped}},
        {1.0f, 40.0f, {ungrouped}},
        {2.0f, 60.0f, {coarse, ungrouped}},
    };
    // The view height, about 1.155 x distance, is divided by the bias and compared with the ends
    // 15 and 40. At 20 units 23.09 is past 15 and selects coarse, but bias 2 halves it to 11.55
    // and selects fine. At 40 units 46.19 is past 40 and the group vanishes, while at 60 with bias
    // 2 it is 34.64 and coarse still shows.
    for (const auto& c : cases)
    {
        GetLODGroupManager()->SetLODBias(c.bias);
        // The camera moves and the group stays at z = 20, so a distance of 60 puts the camera at z
        // = -40.
        TransformOf(*camera).SetPosition(Vector3f(0, 0, 20.0f - c.distance));
        std::vector<BaseRenderer*> visible = Cull(*camera);
        // Only which renderers are visible counts, not their order. Both lists are sorted by
        // address because addresses differ from run to run.
        std::sort(visible.begin(), visible.end());
        std::vector<BaseRenderer*> expected = c.visible;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, visible) << "bias " << c.bias << " at " << c.distance;
    }
}
// The seed corpus of the group's fields entry (Tests/Fuzz/Corpus/LODGroupFields; rewritten
// with TALVO_WRITE_FUZZ_SEEDS): groups of one to three levels, fading or forced, through the
// stream and the tree readers; each reads back whole.
TEST_F(LODGroupComponent, FuzzSeedsReadBackAndAreWritten)
{
    // Collects the inputs as they are made; they reach the disk only through WriteIfAsked at the
    // end.
    FuzzSeeds seeds("Runtime/Camera", "LODGroupFields");
    LevelRenderer* a = MakeRenderer("a", Vector3f(0, 0, 10));
    LevelRenderer* b = MakeRenderer("b", Vector3f(0, 0, 10));
    const struct
    {
        const char* name;
        std::vector<float> ends;
        int32_t fadeKind;
        int32_t forced;
        uint8_t distance;
    } kinds[] = {
        {"one-level", {5}, LODGroup::kFadeNone, -1, 3},
        {"three-levels-cross-fading", {2, 4, 8}, LODGroup::kFadeByLevel, -1, 9},
        {"forced", {2, 4}, LODGroup::kFadeNone, 1, 1},
    };
    for (const auto& kind : kinds)
    {
        std::vector<std::vector<Renderer*>> renderers;
        // Even levels list a and odd ones b, so with three levels a appears twice and the stored
        // data includes a renderer shared between levels.
        for (size_t i = 0; i < kind.ends.size(); ++i)
            renderers.push_back({i % 2 == 0 ? static_cast<Renderer*>(a) : b});
        LODGroup* group = MakeGroup(Vector3f(0, 0, 10), kind.ends, renderers);
        dynamic_array<LODLevel> levels = group->GetLevels();
        // Set for every kind, also those without fading, so that the stored bytes carry a fade
        // word the group does not use.
        levels[0].fade = kLODFadeCrossFade;
        group->SetLevels(levels);
        group->SetFadeKind(kind.fadeKind);
        group->SetForcedLevel(kind.forced);
        const dynamic_array<uint8_t> bytes = WriteFields(*group);
        GameObject* go = CreateGameObject("copy", "Transform", nullptr);
        auto* copy = static_cast<LODGroup*>(AddComponent(*go, LODGroup::kClassID, nullptr, nullptr));
        ASSERT_TRUE(ReadFields(*copy, bytes)) << kind.name;
        // The fields just read were written by a component on another object, so the copy is tied
        // to its own object again before that object is destroyed below.
        copy->SetGameObjectInternal(go);
        EXPECT_EQ(kind.ends.size(), copy->GetLevels().size());
        EXPECT_EQ(kind.fadeKind, copy->GetFadeKind());
        EXPECT_EQ(kind.forced, copy->GetForcedLevel());
        for (uint8_t reader : {0, 2})
        {
            // The first byte picks the reader. The second has its lowest bit set and the distance
            // in the bits above it: distance 9 gives 1 + 18 = 19. The group's fields follow
            // unchanged.
            std::vector<uint8_t> input = {reader, static_cast<uint8_t>(1 | (kind.distance << 1))};
            input.insert(input.end(), bytes.begin(), bytes.end());
            // The reader number is part of the name, so the two seeds of a kind do not overwrite
            // each other; three kinds make six seeds.
            seeds.Add(std::string(kind.name) + "-" + std::to_string(reader), input);
        }
        DestroyObjectImmediate(go, true);
        DestroyObjectImmediate(&group->GetGameObject(), true);
    }
    // Has to hold on ordinary runs too, when no writing was asked for.
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace lod_group_test
