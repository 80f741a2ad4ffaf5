/*
 * Checks the forward loop from its parts up to a whole run: which passes it may use, how it orders
 * opaque and transparent entries, when two draw states count as equal, and what it issues around
 * an empty object list. The order tests build objects by hand and sort entries that refer to them
 * by index, so the object array must stay in place while its entries are sorted. The run tests
 * install a recording device and gather events and drawn renderables in one shared log, whose
 * order is what they compare. The last tests hold a shortcut for lists of mostly equal transparent
 * objects against std::sort with the full comparison, which serves as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/CameraRenderTestSupport.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/RuntimeShader.h"

namespace
{
using camera_test::AddCameraEventProbes;
using camera_test::CameraFixture;
using camera_test::CameraRenderFixture;

// A pass of one light mode, owned by the test.
struct OwnedPass
{
    // Sets the two properties of a pass that these tests vary; the rest of the pass keeps its
    // defaults.
    explicit OwnedPass(int32_t lightMode, bool softVegetation = false)
    {
        pass.state.lightMode = lightMode;
        pass.requiresSoftVegetation = softVegetation;
    }
    Vantrel::Pass pass;
};

TEST(ForwardPassUsable, LightModesBySubShaderKindLightmapsAndLights)
{
    // Columns: vertex-lit sub-shader unlit, vertex-lit lightmapped (RGBM off), vertex-lit
    // lightmapped (RGBM on), forward without additional lights, forward with one.
    struct Case
    {
        int32_t lightMode;
        bool expected[5];
    };
    // An Always pass is usable in every column. The vertex-lit modes split by lightmapping and
    // then by RGBM, so exactly one of the three fits each vertex-lit column. ForwardAdd needs at
    // least one additional light, which is all that separates the last two columns.
    const Case cases[] = {
        {kForwardLightModeAlways, {true, true, true, true, true}},
        {kForwardLightModeVertex, {true, false, false, false, false}},
        {kForwardLightModeVertexLM, {false, true, false, false, false}},
        {kForwardLightModeVertexLMRGBM, {false, false, true, false, false}},
        {kForwardLightModeForwardBase, {false, false, false, true, true}},
        {kForwardLightModeForwardAdd, {false, false, false, false, true}},
        {6, {false, false, false, false, false}},
        {8, {false, false, false, false, false}},
        {11, {false, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        OwnedPass owned(c.lightMode);
        const Vantrel::Pass& pass = owned.pass;
        // The arguments that vary are the sub-shader and lightmap flags, whether RGBM is on, and
        // the number of additional lights. The leading 0 is the soft vegetation setting, which
        // does not matter for these passes.
        EXPECT_EQ(c.expected[0], IsForwardPassUsable(0, pass, kForwardLightVertexLitSubShader, false, 0)) << c.lightMode;
        EXPECT_EQ(c.expected[1], IsForwardPassUsable(0, pass, kForwardLightVertexLitSubShader | kForwardLightLightmapped,
                                                     false, 0))
            << c.lightMode;
        EXPECT_EQ(c.expected[2], IsForwardPassUsable(0, pass, kForwardLightVertexLitSubShader | kForwardLightLightmapped,
                                                     true, 0))
            << c.lightMode;
        EXPECT_EQ(c.expected[3], IsForwardPassUsable(0, pass, 0, false, 0)) << c.lightMode;
        EXPECT_EQ(c.expected[4], IsForwardPassUsable(0, pass, 0, false, 1)) << c.lightMode;
    }
}

TEST(ForwardPassUsable, APassNeedingSoftVegetationWaitsForTheQualityLevel)
{
    OwnedPass owned(kForwardLightModeForwardBase, true);
    // Only the first argument differs between the two calls, so it alone decides whether the pass
    // may be used.
    EXPECT_FALSE(IsForwardPassUsable(0, owned.pass, 0, false, 0));
    EXPECT_TRUE(IsForwardPassUsable(1, owned.pass, 0, false, 0));
}

// An object with no shader, material or static batch, so that tests change only the fields they
// are about. Objects made with the same arguments are equal in every field.
RenderObjectData MakeObject(float sortDistance, int16_t queue = 2000)
{
    RenderObjectData object{};
    object.queueIndex = queue;
    object.subShaderIndex = 0;
    // Zero would name the first lightmap, so an object without lightmaps needs 0xFFFF in both
    // places.
    object.lightmapIndices[0] = 0xFFFF;
    object.lightmapIndices[1] = 0xFFFF;
    object.sortDistance = sortDistance;
    object.sortingKey = 0x80008000u;
    return object;
}

// Sorts one first-pass entry per object and returns the object indices in drawing order. The
// buckets flag matters only for the opaque order.
std::vector<int32_t> SortedObjects(const std::vector<RenderObjectData>& objects, bool opaque, bool buckets = false)
{
    std::vector<ForwardPassEntry> entries;
    for (size_t i = 0; i < objects.size(); ++i)
        entries.push_back(ForwardPassEntry{nullptr, static_cast<int32_t>(i), ForwardPassEntry::kFirstPass});
    if (opaque)
        std::sort(entries.begin(), entries.end(), ForwardOpaqueLess{objects.data(), buckets});
    else
        std::sort(entries.begin(), entries.end(), ForwardTransparentLess{objects.data()});
    std::vector<int32_t> order;
    for (const ForwardPassEntry& entry : entries)
        order.push_back(entry.objectIndex);
    return order;
}

TEST(ForwardOrders, TransparentObjectsDrawFarthestFirstWithinTheirQueueAndKey)
{
    // sortDistance grows as objects come nearer.
    std::vector<RenderObjectData> objects = {MakeObject(-5.0f, 3000), MakeObject(-20.0f, 3000),
                                             MakeObject(-1.0f, 3000), MakeObject(-50.0f, 3100),
                                             MakeObject(-2.0f, 2900)};
    // Queue 2900 leads with object 4, then queue 3000 runs from -20 through -5 to -1. Object 3 is
    // the farthest of all at -50, yet comes last because its queue is 3100.
    EXPECT_EQ((std::vector<int32_t>{4, 1, 0, 2, 3}), SortedObjects(objects, false));
    // The sorting key comes before everything.
    objects[2].sortingKey = 0x7FFF0000u;
    // 0x7FFF0000 is below the 0x80008000 of the others, so object 2 moves to the front past the
    // lower queue; the rest keep their order.
    EXPECT_EQ((std::vector<int32_t>{2, 4, 1, 0, 3}), SortedObjects(objects, false));
}

TEST(ForwardOrders, OpaqueObjectsGroupByStateThenDrawNearestFirst)
{
    // Two states (lightmap indices), each with a near and a far object.
    std::vector<RenderObjectData> objects = {MakeObject(-10.0f), MakeObject(-2.0f), MakeObject(-10.0f),
                                             MakeObject(-2.0f)};
    objects[0].lightmapIndices[0] = 3;
    objects[1].lightmapIndices[0] = 3;
    // Lightmap index 3 sorts before 0xFFFF, so objects 1 and 0 come first. Within each pair the
    // one at -2 goes before the one at -10.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2}), SortedObjects(objects, true));
    // Statically batched objects come first (descending batch index).
    objects[2].staticBatchIndex = 7;
    // The lightmap index still outranks the batch: 1 and 0 stay in front, and object 2 only passes
    // object 3, although 3 is nearer.
    EXPECT_EQ((std::vector<int32_t>{1, 0, 2, 3}), SortedObjects(objects, true));
    // Distance buckets (the exponent byte) come before the state: 1.5 and 100 differ there.
    std::vector<RenderObjectData> bucketed = {MakeObject(100.0f), MakeObject(1.5f)};
    bucketed[1].lightmapIndices[0] = 0;
    // Lightmap 0 against 0xFFFF puts object 1 first by state. With buckets it is first as well,
    // since 1.5 has the exponent byte 127 and 100 has 133, and the lower byte goes first.
    EXPECT_EQ((std::vector<int32_t>{1, 0}), SortedObjects(bucketed, true, false));
    EXPECT_EQ((std::vector<int32_t>{1, 0}), SortedObjects(bucketed, true, true));
    // 0.01 has the exponent byte 120, below the 127 of 1.5. State and bucket now disagree, so the
    // flag changes the result: object 0 leads only when buckets are on.
    bucketed[0].sortDistance = 0.01f;
    EXPECT_EQ((std::vector<int32_t>{1, 0}), SortedObjects(bucketed, true, false));
    EXPECT_EQ((std::vector<int32_t>{0, 1}), SortedObjects(bucketed, true, true));
}

TEST(ForwardOrders, FirstPassesComeBeforeLaterPassesOfTheSameKey)
{
    const std::vector<RenderObjectData> objects = {MakeObject(-1.0f), MakeObject(-3.0f)};
    // The packed word holds the pass index in its low bits, the light mode from bit 8 up, and the
    // two flags apart from both. The later pass is listed first, so the sort has to move it.
    std::vector<ForwardPassEntry> entries = {
        {nullptr, 0, 1u | (kForwardLightModeForwardAdd << 8) | ForwardPassEntry::kMultiPass},
        {nullptr, 1, 0u | (kForwardLightModeForwardBase << 8) | ForwardPassEntry::kFirstPass | ForwardPassEntry::kMultiPass},
        {nullptr, 0, 0u | (kForwardLightModeForwardBase << 8) | ForwardPassEntry::kFirstPass | ForwardPassEntry::kMultiPass},
    };
    std::sort(entries.begin(), entries.end(), ForwardOpaqueLess{objects.data(), false});
    EXPECT_TRUE(entries[0].IsFirstPass());
    EXPECT_TRUE(entries[1].IsFirstPass());
    // Both first passes go ahead of the additive pass, even though that pass belongs to the nearer
    // object. Between the two, object 0 at -1 precedes object 1 at -3.
    EXPECT_EQ(0, entries[0].objectIndex) << "nearer first";
    EXPECT_EQ(kForwardLightModeForwardAdd, entries[2].GetLightMode());
    EXPECT_EQ(1, entries[2].GetPassIndex());
    EXPECT_TRUE(entries[2].IsMultiPass());
}

TEST(ForwardState, LODFadesShareAStateWithinOneSixteenth)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    // 0.50 and 0.55 are 0.05 apart, within 0.0625; 0.57 is 0.07 away and is not. Zero is a case of
    // its own: 0.01 is well within a sixteenth of it, yet an object that does not fade shares no
    // state with one that does. Fades of opposite sign never match here, while -0.0 and 0.0 do.
    for (const Case& c : {Case{0.50f, 0.55f, true}, Case{0.50f, 0.57f, false}, Case{-0.5f, -0.5000005f, true},
                          Case{0.0f, 0.01f, false}, Case{-0.0f, 0.0f, true}, Case{-0.5f, 0.5f, false}})
    {
        ForwardDrawState a, b;
        a.lodFade = c.a;
        b.lodFade = c.b;
        EXPECT_EQ(c.equal, ForwardStateEquals(a, b)) << c.a << " " << c.b;
    }
}

TEST(ForwardState, LightBlocksCompareByContent)
{
    ForwardLightBlock first{};
    ForwardLightBlock second{};
    ForwardDrawState a, b;
    // Two blocks at different addresses with the same zeroed content, so comparing the pointers
    // would give the wrong answer.
    a.lights = &first;
    b.lights = &second;
    EXPECT_TRUE(ForwardStateEquals(a, b));
    second.sh[4] = 0.25f;
    EXPECT_FALSE(ForwardStateEquals(a, b));
    // Both states share one block again, which leaves the top bit of the sub-shader index as their
    // only difference.
    b.lights = &first;
    b.subShaderIndex = static_cast<uint16_t>(a.subShaderIndex ^ 0x8000);
    EXPECT_FALSE(ForwardStateEquals(a, b)) << "odd negative scale is part of the state";
}

// A renderable that notes its queue when drawn.
class NotingRenderable : public Renderable
{
public:
    // Keeps a reference to the log, so the log has to outlive the renderable; the function-local
    // static in HookLog does.
    NotingRenderable(std::vector<std::string>& log, int32_t queue) : log(log), queue(queue) {}
    void AddAsRenderNode(RenderNodeQueue&) override {}
    void RenderRenderable(Camera&, void*) override { log.push_back("renderable " + std::to_string(queue)); }
    std::vector<std::string>& log;
    int32_t queue;
};

// One log for both the camera event callbacks and the renderables, so that their order relative to
// each other can be checked. It lives as long as the process, so each test has to start by
// clearing it.
std::vector<std::string>& HookLog()
{
    static std::vector<std::string> log;
    return log;
}

class ForwardRenderLoopRunTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The device is a member of the fixture, so TearDown has to uninstall it before the
        // fixture is destroyed.
        SetGfxDevice(&device);
        HookLog().clear();
    }

    Camera* MakeProbedCamera(const char* name)
    {
        Camera* camera = MakeCamera(name);
        // Each camera event writes its number to the log, which shows where the loop issues its
        // command buffers.
        AddCameraEventProbes(*camera, [](int32_t event) { HookLog().push_back("command buffers " + std::to_string(event)); });
        return camera;
    }
    void TearDown() override
    {
        for (auto& renderable : renderables)
            GetRenderManager().RemoveRenderable(renderable.get());
        SetGfxDevice(nullptr);
        CameraFixture::TearDown();
    }
    void AddRenderable(int32_t queue)
    {
        // The unique_ptr keeps the renderable at one address while the vector grows, which the
        // pointer given to the manager needs.
        renderables.push_back(std::make_unique<NotingRenderable>(HookLog(), queue));
        GetRenderManager().AddRenderable(queue, renderables.back().get());
    }

    RecordingGfxDevice device;
    std::vector<std::unique_ptr<NotingRenderable>> renderables;
};

TEST_F(ForwardRenderLoopRunTest, AnEmptyListRunsItsEventsAndTheRenderablesOfItsQueueRange)
{
    Camera* camera = MakeProbedCamera("Main");
    // The queues are spread over both ranges: 1000 and 2500 belong to the opaque run, 2600 and
    // 3000 to the transparent one, and 5000 is drawn by neither.
    for (int32_t queue : {1000, 2500, 2600, 3000, 5000})
        AddRenderable(queue);
    RenderLoopContext context;
    context.camera = camera;
    context.renderQueueStart = kOpaqueQueueRangeStart;
    context.renderQueueEnd = kOpaqueQueueRangeEnd;
    RenderObjectDataList objects(kMemTempAlloc);
    ActiveLights lights;
    DoForwardRenderLoop(context, objects, true, false, lights, true, 0);
    // Events 10 and 11 bracket the opaque run, and the renderables come between them in queue
    // order, even though there is no object to draw.
    EXPECT_EQ((std::vector<std::string>{"command buffers 10", "renderable 1000", "renderable 2500",
                                        "command buffers 11"}),
              HookLog());

    // The transparent run: renderables below its start are passed over, the halo's queue
    // 3000 is drawn.
    HookLog().clear();
    context.renderQueueStart = kTransparentQueueRangeStart;
    context.renderQueueEnd = kTransparentQueueRangeEnd;
    DoForwardRenderLoop(context, objects, false, false, lights, false, 0);
    EXPECT_EQ((std::vector<std::string>{"command buffers 16", "renderable 2600", "renderable 3000",
                                        "command buffers 17"}),
              HookLog());

    // Skipping renderables leaves them all out.
    HookLog().clear();
    context.skipRenderables = 1;
    DoForwardRenderLoop(context, objects, false, false, lights, false, 0);
    // The events do not depend on the renderables: both are still issued when the latter are
    // skipped.
    EXPECT_EQ((std::vector<std::string>{"command buffers 16", "command buffers 17"}), HookLog());
    // The view matrix is the camera's at the end.
    EXPECT_FALSE(device.CallsNamed("SetViewMatrix").empty());
}

// Transparent lists sorted by the tied-object path (where it takes them) and by std::sort
// over ForwardTransparentLess come out in the same order, entry for entry.
class ForwardTransparentSortTest : public CameraRenderFixture
{
protected:
    void SetUp() override
    {
        CameraRenderFixture::SetUp();
        // Three distinct shaders and materials let objects differ in either field. All the
        // materials are made from the first shader; an object's shader field is set on its own and
        // need not match its material.
        for (Shader*& shader : shaders)
            shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        for (Talvo::Material*& material : materials)
            material = Talvo::Material::CreateMaterial(shaders[0], 0);
    }

    // The marks' object: every field the order reads the same.
    RenderObjectData Mark() const
    {
        RenderObjectData object = MakeObject(-4.0f, 3000);
        object.shader = shaders[0];
        object.material = materials[0];
        // Starts at 2 so that Odd can lower this unsigned field by one without wrapping.
        object.secondaryOrder = 2;
        object.materialIndex = 0;
        return object;
    }

    // One field of a mark changed, by kind (0 to 19: each field lower or higher).
    RenderObjectData Odd(int kind) const
    {
        // Half the kind picks the field and its lowest bit the direction: kind 4 gives a
        // sortDistance of -4.5 and kind 5 gives -3.5. Kinds 18 and 19 build the same object, with
        // both shader and material replaced.
        RenderObjectData object = Mark();
        const bool higher = (kind & 1) != 0;
        switch (kind / 2)
        {
        case 0: object.sortingKey += higher ? 1 : -1; break;
        case 1: object.queueIndex += higher ? 1 : -1; break;
        case 2: object.sortDistance += higher ? 0.5f : -0.5f; break;
        case 3: object.secondaryOrder += higher ? 1 : -1; break;
        // The mark's 0 has nothing below it in an unsigned field, so the other variant is 0xFFFF.
        case 4: object.materialIndex = higher ? 1 : 0xFFFF; break;
        case 5: object.lightmapIndices[higher ? 1 : 0] = 3; break;
        case 6: object.staticBatchIndex = higher ? 5 : -5; break;
        // The lower variants here and in the next case are null, so both sorts also meet objects
        // without a shader or without a material.
        case 7: object.shader = higher ? shaders[1] : nullptr; break;
        case 8: object.material = higher ? materials[1] : nullptr; break;
        default: object.material = materials[2]; object.shader = shaders[2]; break;
        }
        return object;
    }

    // Entries as the loop makes them: object order, first pass first.
    static std::vector<ForwardPassEntry> EntriesOf(const std::vector<RenderObjectData>& objects,
                                                   const std::vector<int>& passCounts)
    {
        std::vector<ForwardPassEntry> entries;
        // An object with two passes yields entry 0 with both flags and entry 1 with the multi-pass
        // flag only; a single pass carries just the first-pass flag. The light mode bits stay
        // zero.
        for (size_t i = 0; i < objects.size(); ++i)
            for (int pass = 0; pass < passCounts[i]; ++pass)
                entries.push_back(ForwardPassEntry{
                    nullptr, static_cast<int32_t>(i),
                    static_cast<uint32_t>(pass) | (pass == 0 ? ForwardPassEntry::kFirstPass : 0u) |
                        (passCounts[i] > 1 ? ForwardPassEntry::kMultiPass : 0u)});
        return entries;
    }

    // Sorts both ways and compares; true when the tied path took the list.
    static bool SortsAlike(const std::vector<RenderObjectData>& objects, const std::vector<ForwardPassEntry>& entries,
                           const char* what)
    {
        std::vector<ForwardPassEntry> expected = entries;
        std::sort(expected.begin(), expected.end(), ForwardTransparentLess{objects.data()});
        std::vector<ForwardPassEntry> actual = entries;
        // When the tied path declines, the full sort goes on with this same array, so a refusal
        // must not have lost or duplicated an entry.
        const bool tied = SortTiedForwardTransparentEntries(actual.data(), actual.data() + actual.size(), objects.data());
        if (!tied)
            std::sort(actual.begin(), actual.end(), ForwardTransparentLess{objects.data()});
        bool same = expected.size() == actual.size();
        // Comparing entry for entry works only because the order leaves no two entries tied;
        // std::sort makes no promise about the order of equal ones.
        for (size_t i = 0; same && i < expected.size(); ++i)
            same = expected[i].objectIndex == actual[i].objectIndex && expected[i].packed == actual[i].packed;
        EXPECT_TRUE(same) << what;
        return tied;
    }

    Shader* shaders[3] = {};
    Talvo::Material* materials[3] = {};
};

TEST_F(ForwardTransparentSortTest, TiedMarksWithAFewOthersSortAsTheFullOrderDoes)
{
    // A fixed seed gives the same sequence of random numbers on every run, so a failing case can
    // be repeated.
    std::mt19937 random(103);
    struct Case
    {
        const char* what;
        size_t marks;
        size_t others;   // odd objects, of every kind in turn, at random places
        bool multiPass;  // every third object has a second pass
        bool shuffled;   // entries not in object order
        bool tied;       // the tied path takes the list
    };
    // Two cases sit on either side of the limit with 2400 entries each: 300 others are exactly one
    // eighth and are accepted, while 301 are refused. The last list has 203 entries and is refused
    // for its length, despite holding only three others.
    const Case cases[] = {
        {"marks alone", 3000, 0, false, false, true},
        {"marks and one of each kind", 3000, 20, false, false, true},
        {"second passes", 3000, 60, true, false, true},
        {"shuffled", 3000, 60, true, true, true},
        {"one in eight others", 2100, 300, false, true, true},
        {"more than one in eight", 2099, 301, false, true, false},
        {"too short", 200, 3, false, false, false},
    };
    for (const Case& c : cases)
    {
        std::vector<RenderObjectData> objects(c.marks, Mark());
        // Runs parallel to objects and gets an insertion at the same place each time, so it still
        // tells marks from others after the positions have shifted.
        std::vector<bool> odd(c.marks, false);
        for (size_t i = 0; i < c.others; ++i)
        {
            // The position may equal the size, so an odd object can also land at the very end.
            const ptrdiff_t at = static_cast<ptrdiff_t>(random() % (objects.size() + 1));
            objects.insert(objects.begin() + at, Odd(static_cast<int>(i % 20)));
            odd.insert(odd.begin() + at, true);
        }
        std::vector<int> passCounts(objects.size(), 1);
        if (c.multiPass)
            for (size_t i = 0; i < passCounts.size(); i += 3)
                passCounts[i] = 2;
        std::vector<ForwardPassEntry> entries = EntriesOf(objects, passCounts);
        if (c.shuffled)
            std::shuffle(entries.begin(), entries.end(), random);
        // The middle entry, which the path compares with, is a mark's.
        ForwardPassEntry& middle = entries[entries.size() / 2];
        // With an odd object as the reference, few entries would tie with it and the path would
        // refuse a list the case expects it to take. Marks outnumber the others in every case, so
        // the search always finds one to swap in.
        if (odd[static_cast<size_t>(middle.objectIndex)])
            std::swap(middle, *std::find_if(entries.begin(), entries.end(), [&](const ForwardPassEntry& entry)
                                            { return !odd[static_cast<size_t>(entry.objectIndex)]; }));
        EXPECT_EQ(c.tied, SortsAlike(objects, entries, c.what)) << c.what;
    }
}

TEST_F(ForwardTransparentSortTest, RandomListsAndAnOddReferenceSortAsTheFullOrderDoes)
{
    std::mt19937 random(7);
    // Every field from two or three values, so objects tie on any prefix of the order.
    for (int round = 0; round < 20; ++round)
    {
        std::vector<RenderObjectData> objects;
        // Grows from 0 percent in the first round to 95 in the last. It is an upper limit, since
        // an object picked here can still draw the mark's value for every field.
        const uint32_t oddPercent = static_cast<uint32_t>(round * 5);
        for (int i = 0; i < 1500; ++i)
        {
            RenderObjectData object = Mark();
            if (random() % 100 < oddPercent)
            {
                object.sortingKey += random() % 2;
                object.queueIndex = static_cast<int16_t>(object.queueIndex + random() % 2);
                object.sortDistance = (random() % 2) != 0 ? -4.0f : -1.0f;
                object.secondaryOrder = static_cast<uint16_t>(random() % 3);
                object.materialIndex = static_cast<uint16_t>(random() % 2);
                object.lightmapIndices[0] = (random() % 2) != 0 ? 0xFFFF : 1;
                object.staticBatchIndex = static_cast<int32_t>(random() % 2);
                object.shader = shaders[random() % 3];
                object.material = materials[random() % 3];
            }
            objects.push_back(object);
        }
        std::vector<int> passCounts(objects.size());
        for (int& count : passCounts)
            count = 1 + static_cast<int>(random() % 3);
        std::vector<ForwardPassEntry> entries = EntriesOf(objects, passCounts);
        std::shuffle(entries.begin(), entries.end(), random);
        // The result is left unchecked because either path may take a random list; what matters is
        // that the order comes out the same.
        SortsAlike(objects, entries, ("random round " + std::to_string(round)).c_str());
    }
    // A list whose middle entry is one of a few odd objects is left to the full sort, whole.
    std::vector<RenderObjectData> objects(1000, Mark());
    // With one pass per object, 1000 entries have their middle at index 500, exactly this object.
    // Its sortDistance is -4.5, so it ties with none of the 999 marks.
    objects[500] = Odd(4);
    EXPECT_FALSE(SortsAlike(objects, EntriesOf(objects, std::vector<int>(objects.size(), 1)), "odd reference"));
}
} // namespace
