// The scene lighting manager and the real-time lighting's scene mapping: merging scenes
// loaded additively, cutting them out again, handing the data to a newly active scene,
// the stored layout with its older forms, and stored mappings that point outside
// themselves.
#include <gtest/gtest.h>

// The scene manager's header first: it keeps the loading declarations in order.
#include "Runtime/Scene/RuntimeSceneManager.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace lighting_test
{
// A render record with no component around it.
class RenderRecord : public BaseRenderer
{
public:
    RenderRecord() : BaseRenderer(1) {}
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override {}
};

namespace
{
std::vector<std::string>& Logged()
{
    // The log outlives a single test because it is a function-local static, so SetUp has to clear
    // it before each one.
    static std::vector<std::string> logged;
    return logged;
}
// Keeps just the message text and drops the other arguments, so the expectations compare wording
// and order but not the log type.
void Capture(const char* message, const char*, LogType, bool)
{
    Logged().push_back(message);
}

// The second half is the complement of the first, so different values give different hashes and no
// value gives a hash with both halves zero.
Hash128 HashOf(uint64_t value)
{
    return Hash128(value, ~value);
}

// A mapping of `systems` systems, each with `renderersPerSystem` records of consecutive
// renderer IDs from firstRenderer and its own atlas; input hashes count from hashBase.
EnlightenSceneMapping MakeMapping(int32_t systems, int32_t renderersPerSystem, int32_t firstRenderer, uint64_t hashBase,
                                  int32_t atlases = -1)
{
    EnlightenSceneMapping mapping;
    // A negative count asks for one atlas per system, while an explicit 0 means a mapping with no
    // atlases at all.
    if (atlases < 0)
        atlases = systems;
    for (int32_t s = 0; s < systems; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = static_cast<uint32_t>(s * renderersPerSystem);
        system.rendererSize = static_cast<uint32_t>(renderersPerSystem);
        // Systems beyond the last atlas share it: four systems over two atlases get the indices 0,
        // 1, 1, 1.
        system.atlasIndex = atlases == 0 ? 0 : std::min(s, atlases - 1);
        system.inputSystemHash = HashOf(hashBase + static_cast<uint64_t>(s));
        // The offset of 1000 keeps these hashes apart from the input hashes. With hashBase 1,
        // system 1 has input hash HashOf(2) and radiosity hash HashOf(1002).
        system.radiositySystemHash = HashOf(1000 + hashBase + static_cast<uint64_t>(s));
        mapping.GetSystems().push_back(system);
        for (int32_t r = 0; r < renderersPerSystem; ++r)
        {
            EnlightenRendererInformation record;
            record.renderer.SetInstanceID(firstRenderer + s * renderersPerSystem + r);
            record.systemId = s;
            mapping.GetRenderers().push_back(record);
        }
    }
    for (int32_t a = 0; a < atlases; ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = std::min(a, systems - 1);
        mapping.GetSystemAtlases().push_back(atlas);
    }
    mapping.GetProbesets().push_back(HashOf(hashBase + 500));
    // The records were pushed straight into the array, which leaves the lookup untouched.
    // FindRendererInformation works from that lookup, so it is built before the mapping is handed
    // out.
    mapping.RebuildRendererLookup();
    return mapping;
}

class LightingTest : public ::testing::Test
{
protected:
    // Registers the three classes the tests create before the engine classes are initialised and
    // the init callbacks run. The log is cleared and captured last, so messages from this set-up
    // do not end up in the expectations.
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>,
                               &LightmapSettings::InitializeClass, nullptr, &LightmapSettings::CleanupClass);
        RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, nullptr, nullptr, nullptr);
        RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        RunClassInitCallbacks();
        RegisterBasicTypeConversions();
        Logged().clear();
        RegisterLogHandler(&Capture);
    }

    void TearDown() override
    {
        // Emptied before the objects go, so the manager slot is not left pointing at destroyed
        // settings.
        SetGameManager(kLightmapSettingsManagerSlot, nullptr);
        // Capturing stops here, so whatever the teardown below logs is not recorded.
        UnregisterLogHandler(&Capture);
        // The objects have to go while their classes and the object model still exist; both are
        // cleaned up right after this loop.
        for (Object* object : m_Made)
            DestroyObject(object);
        RunClassCleanupCallbacks();
        CleanupObjectModel();
        ClearConversionFunctions();
    }

    // Creates a settings object with the given number of default-constructed lightmaps. It does
    // not become the current manager; a test that needs that puts it into the manager slot itself.
    LightmapSettings* MakeSettings(int32_t lightmaps = 0)
    {
        auto* settings = static_cast<LightmapSettings*>(
            CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(settings);
        settings->GetLightmaps().resize(static_cast<size_t>(lightmaps));
        return settings;
    }

    // A renderer component of the scene: a mesh renderer.
    MeshRenderer* MakeRenderer(uint16_t lightmapIndex, uint16_t dynamicIndex)
    {
        auto* renderer = static_cast<MeshRenderer*>(
            CreateObjectOfClass(MeshRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(renderer);
        // Both indices are written directly, so a test can start from any value, including 0xFFFE
        // and 0xFFFF, which stay unchanged when scenes are merged or removed.
        renderer->m_LightmapIndex = lightmapIndex;
        renderer->m_LightmapIndexDynamic = dynamicIndex;
        return renderer;
    }

    // Objects made by the two helpers above. TearDown destroys each of them, so a test must not
    // destroy one itself.
    std::vector<Object*> m_Made;
};

// Flattens the ranges into handle, first index and count, one triple after another, so a whole
// range list compares as one vector. {7, 0, 4, 8, 4, 2} reads as scene 7 with entries 0 to 3 and
// scene 8 with entries 4 and 5.
std::vector<int32_t> RangesOf(const dynamic_array<LightingSceneRange>& ranges)
{
    std::vector<int32_t> flat;
    for (const LightingSceneRange& range : ranges)
        flat.insert(flat.end(), {range.sceneHandle, range.firstIndex, range.count});
    return flat;
}
} // namespace

TEST(EnlightenSceneMapping, LookupsKeepTheFirstRecordAndQueriesStayInRange)
{
    // Renderers 100 to 103 in two runs of two, with input hashes HashOf(1) and HashOf(2). Renaming
    // record 3 below leaves the IDs 100, 101, 102, 100, so the lookup holds three entries for four
    // records.
    EnlightenSceneMapping mapping = MakeMapping(2, 2, 100, 1);
    mapping.GetRenderers()[3].renderer.SetInstanceID(100); // a second record for renderer 100
    // Editing a record does not update the lookup, so it has to be rebuilt before the next search.
    mapping.RebuildRendererLookup();
    EXPECT_EQ(&mapping.GetRenderers()[0], mapping.FindRendererInformation(100)) << "the lower record wins";
    EXPECT_EQ(nullptr, mapping.FindRendererInformation(99));
    EXPECT_EQ(3u, mapping.GetRendererLookup().size());

    // System indices just below and just above the valid 0 and 1 give null or a zero count instead
    // of reading past the array.
    EXPECT_EQ(nullptr, mapping.GetSystemRenderers(-1));
    EXPECT_EQ(nullptr, mapping.GetSystemRenderers(2));
    EXPECT_EQ(0, mapping.GetSystemRendererCount(2));
    EXPECT_EQ(&mapping.GetRenderers()[2], mapping.GetSystemRenderers(1));
    // Renderer 102 is record 2, which belongs to system 1, whose input hash is HashOf(1 + 1). An
    // unknown renderer gives the default hash.
    EXPECT_EQ(HashOf(2), mapping.GetInputSystemHashOfRenderer(102));
    EXPECT_EQ(Hash128(), mapping.GetInputSystemHashOfRenderer(7));
    EXPECT_EQ(1, mapping.FindSystemIndex(HashOf(2)));
    EXPECT_EQ(-1, mapping.FindSystemIndex(HashOf(9)));
    EXPECT_EQ(&mapping.GetSystemAtlases()[1], mapping.FindSystemAtlas(HashOf(2)));
    EXPECT_EQ(nullptr, mapping.GetSystemAtlas(nullptr));
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    ASSERT_EQ(2u, hashes.size());
    EXPECT_EQ(HashOf(1002), hashes[1]);
}

TEST(EnlightenSceneMapping, AddingAndRemovingScenesFixesEveryIndex)
{
    EnlightenSceneMapping mapping = MakeMapping(4, 0, 1, 10, 2);
    for (int32_t s = 0; s < 4; ++s)
        mapping.GetSystems()[s].rendererIndex = 0;
    // Six records over the four systems: 2, 1, 2, 1.
    mapping = MakeMapping(4, 1, 1, 10, 2);
    // Makes everything present so far one range that belongs to scene 7: first system 0, four
    // systems.
    mapping.ResetSceneRanges(7);

    // Both added systems share atlas 0, and their records name renderers 50 and 51.
    EnlightenSceneMapping added = MakeMapping(2, 1, 50, 20, 1);
    EnlightenRendererInformation extra;
    extra.renderer.SetInstanceID(99);
    extra.systemId = 1;
    added.GetRenderers().push_back(extra);
    // The extra record sits directly behind system 1's own, so the run has to grow to two for the
    // system to cover it.
    added.GetSystems()[1].rendererSize = 2;
    // A one by one grid that starts at the added scene's system 1, which shows whether the merge
    // moves terrain references too.
    EnlightenTerrainChunksInformation chunks{1, 1, 1};
    added.GetTerrainChunks().push_back(chunks);

    const int32_t recordsBefore = static_cast<int32_t>(mapping.GetRenderers().size());
    // The added scene's indices are local to it, so each kind moves by the number of entries
    // already present: systems by four, records by four, atlases by two.
    mapping.AddScene(8, added);
    EXPECT_EQ((std::vector<int32_t>{7, 0, 4, 8, 4, 2}), RangesOf(mapping.GetSceneRanges()));
    EXPECT_EQ(static_cast<uint32_t>(recordsBefore), mapping.GetSystems()[4].rendererIndex);
    // Local atlas 0 plus the two atlases already there.
    EXPECT_EQ(2, mapping.GetSystems()[4].atlasIndex);
    EXPECT_EQ(4, mapping.GetRenderers()[recordsBefore].systemId);
    // This is the extra record, local index 2 and local system 1, so it lands at record 6 and in
    // system 5.
    EXPECT_EQ(5, mapping.GetRenderers()[recordsBefore + 2].systemId);
    EXPECT_EQ(4, mapping.GetSystemAtlases()[2].firstSystemId);
    // The terrain's first system moves with the systems, from 1 to 5.
    EXPECT_EQ(5, mapping.GetTerrainChunks()[0].firstSystemId);
    EXPECT_EQ(1u, mapping.GetProbesets().size()) << "probe sets are not appended";
    EXPECT_EQ(5, mapping.FindRendererInformation(99)->systemId) << "the lookup knows the new records";

    // Removing the first scene moves the second to the front; the atlases shift by the
    // removed atlas count from a1 on.
    const LightmapIndexShift shift = mapping.RemoveScene(0);
    // RemoveScene takes the position in the range list, not the scene handle. Scene 7 owned
    // atlases 0 and 1, so an atlas index of 2 or more has to drop by two: 2 becomes 0.
    EXPECT_EQ(-2, shift.delta);
    EXPECT_EQ(2u, shift.threshold);
    // The threshold survives being packed into a single value and unpacked again.
    EXPECT_EQ(LightmapIndexShift::FromPacked(shift.Packed()).threshold, shift.threshold);
    EXPECT_EQ((std::vector<int32_t>{8, 0, 2}), RangesOf(mapping.GetSceneRanges()));
    ASSERT_EQ(2, mapping.GetSystemCount());
    // The merge is undone for the scene that stays: its first record, first system and atlas are
    // back at 0 and the terrain's first system is back at 1.
    EXPECT_EQ(0u, mapping.GetSystems()[0].rendererIndex);
    EXPECT_EQ(0, mapping.GetSystems()[0].atlasIndex);
    EXPECT_EQ(0, mapping.GetRenderers()[0].systemId);
    EXPECT_EQ(0, mapping.GetSystemAtlases()[0].firstSystemId);
    EXPECT_EQ(1, mapping.GetTerrainChunks()[0].firstSystemId);
    // Renderer 1 belonged to the removed scene, so the lookup must have forgotten it as well.
    EXPECT_EQ(nullptr, mapping.FindRendererInformation(1));
    EXPECT_TRUE(mapping.IsConsistent());

    // The last range shifts nothing; a terrain inside it goes with it.
    const LightmapIndexShift last = mapping.RemoveScene(0);
    EXPECT_FALSE(last.MovesAnything());
    // With nothing behind the removed range, the threshold is the largest 32-bit value, which no
    // 16-bit renderer index can reach.
    EXPECT_EQ(0xFFFFFFFFu, last.threshold);
    EXPECT_TRUE(mapping.GetTerrainChunks().empty());
    EXPECT_EQ(0, mapping.GetSystemCount());
}

TEST(EnlightenSceneMapping, TerrainChunksAreFoundByTerrainAndHash)
{
    // System s holds renderer 300 + s and input hash HashOf(40 + s), which makes every system easy
    // to name below.
    EnlightenSceneMapping mapping = MakeMapping(9, 1, 300, 40);
    // The terrain's grid starts at system 1: 4 x 2 systems whose first record names renderer 301.
    mapping.GetTerrainChunks().push_back({1, 4, 2});
    // The grid uses 4 x 2 = 8 systems from system 1 on, so it ends exactly at system 8, the last
    // one.
    EXPECT_TRUE(mapping.IsConsistent());
    Vector4f st;
    // HashOf(46) is system 6, the sixth cell of the grid at offset 5. Counting along x first, 5 %
    // 4 gives column 1 and 5 / 4 gives row 1. The scale is 1/4 by 1/2, so the offset is 0.25 and
    // 0.5.
    ASSERT_TRUE(mapping.GetTerrainChunkST(301, st, HashOf(40 + 1 + 5)));
    EXPECT_EQ(0.25f, st.x);
    EXPECT_EQ(0.5f, st.y);
    EXPECT_EQ(0.25f, st.z);
    EXPECT_EQ(0.5f, st.w);
    // Renderer 300 belongs to system 0, which lies outside the grid, so a hash from inside the
    // grid does not help.
    EXPECT_FALSE(mapping.GetTerrainChunkST(300, st, HashOf(46)));
    int32_t first = -1, x = 0, y = 0;
    // The terrain is found through the renderer named by the first record of its first system; the
    // first system and the grid size come back through the arguments.
    ASSERT_TRUE(mapping.FindTerrainChunks(301, first, &x, &y));
    EXPECT_EQ(1, first);
    EXPECT_TRUE(mapping.GetTerrainChunkCounts(HashOf(41), x, y));
    EXPECT_EQ(4, x);
    EXPECT_EQ(2, y);
}

TEST(EnlightenSceneMapping, StaticBatchesUndoTheRenderersOwnTiling)
{
    // A mesh ID other than zero marks the renderer as part of a static batch, and that is what
    // separates it from the plain record further down.
    class Batched final : public RenderRecord
    {
    public:
        int32_t GetStaticBatchMeshID() const override { return 3; }
    };
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    Batched batched;
    batched.m_LightmapTilingOffsetDynamic = Vector4f(2.0f, 4.0f, 1.0f, 2.0f);
    // The record's scale is divided by the renderer's own: 0.5 / 2 = 0.25 and 0.25 / 4 = 0.0625.
    // The offset then loses the renderer's offset times that new scale: 0.1 - 0.25 = -0.15 and 0.2
    // - 0.125 = 0.075.
    const Vector4f st = ComputeDynamicLightmapST(&batched, record);
    EXPECT_FLOAT_EQ(0.25f, st.x);
    EXPECT_FLOAT_EQ(0.0625f, st.y);
    EXPECT_FLOAT_EQ(0.1f - 0.5f * 1.0f / 2.0f, st.z);
    EXPECT_FLOAT_EQ(0.2f - 0.25f * 2.0f / 4.0f, st.w);
    RenderRecord plain;
    // Without a batch, or without a renderer at all, the record's tiling comes back unchanged.
    EXPECT_EQ(0.5f, ComputeDynamicLightmapST(&plain, record).x);
    EXPECT_EQ(0.5f, ComputeDynamicLightmapST(nullptr, record).x);
}

TEST(LightmapBarycentric, SolvesInThePlaneOfTheLargestNormalComponent)
{
    float w[3];
    // The normal points along z, so the weights are solved in x and y, and the point's height of 5
    // above the triangle has no effect. The first weight is what the other two leave: 1 - 0.25 -
    // 0.25 = 0.5.
    ComputeTriangleBarycentric(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.25f, 0.25f, 5), w);
    EXPECT_FLOAT_EQ(0.5f, w[0]);
    EXPECT_FLOAT_EQ(0.25f, w[1]);
    EXPECT_FLOAT_EQ(0.25f, w[2]);
    // Normal (1, 1, 0): a tie between x and y goes to the yz plane.
    ComputeTriangleBarycentric(Vector3f(0, 0, 0), Vector3f(1, -1, 0), Vector3f(0, 0, 1), Vector3f(0.5f, -0.5f, 0), w);
    // In y and z the corners are (0, 0), (-1, 0) and (0, 1) and the point is (-0.5, 0), halfway
    // between the first two, so the third corner gets no weight.
    EXPECT_FLOAT_EQ(0.5f, w[0]);
    EXPECT_FLOAT_EQ(0.5f, w[1]);
    EXPECT_FLOAT_EQ(0.0f, w[2]);
}

TEST_F(LightingTest, AdditiveScenesAppendAndUnloadingMovesTheRenderersBack)
{
    LightmapSettings* active = MakeSettings(3);
    active->GetEnlightenSceneMapping() = MakeMapping(2, 1, 500, 1);
    // Called after the lightmaps and the mapping are filled, since the range of scene 1 takes its
    // count from what is there: three lightmaps.
    active->InitSceneRanges(1);
    // The callbacks invoked below take no settings object, so they can reach the active one just
    // through this slot.
    SetGameManager(kLightmapSettingsManagerSlot, active);

    LightmapSettings* loaded = MakeSettings(2);
    loaded->GetEnlightenSceneMapping() = MakeMapping(1, 1, 600, 30);
    loaded->SetLightmapsMode(2);
    MeshRenderer* lit = MakeRenderer(0, 1);
    // These two values stand for no lightmap, so neither loading nor unloading may shift them.
    MeshRenderer* unlit = MakeRenderer(0xFFFE, 0xFFFF);
    // The queue carries the loaded scene's objects, its own settings and its renderers, to the
    // callback.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    queue.Add(*lit);
    queue.Add(*unlit);

    GetEngineEventCallbacks().sceneLoaded.Invoke(2, queue, 1);
    // Index 0 moves past the three lightmaps of the active scene. The dynamic index counts atlases
    // instead, so it moves by two, from 1 to 3.
    EXPECT_EQ(3, lit->m_LightmapIndex);
    EXPECT_EQ(3, lit->m_LightmapIndexDynamic) << "one past A's two atlases";
    EXPECT_EQ(0xFFFE, unlit->m_LightmapIndex);
    EXPECT_EQ(0xFFFF, unlit->m_LightmapIndexDynamic);
    EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2, 3, 2}), RangesOf(active->GetLightmapRanges()));
    EXPECT_EQ(5, active->GetLightmapTextureIDCount());
    EXPECT_EQ(3, active->GetEnlightenSceneMapping().GetSystemCount());
    // The active settings keep their own mode when the loaded ones differ, and the difference is
    // reported once.
    EXPECT_EQ(1, active->GetLightmapsMode());
    EXPECT_EQ((std::vector<std::string>{"The loaded level has a different lightmaps mode than the current one. "
                                        "Current: 1. Loaded: 2. Will use: 1."}),
              Logged());

    // Unloading the first scene moves the second's entries and renderers back.
    GetEngineEventCallbacks().sceneUnloaded.Invoke(1);
    // Each index goes back by what scene 1 had put in front of it: 3 - 3 = 0 for lightmaps and 3 -
    // 2 = 1 for atlases.
    EXPECT_EQ(0, lit->m_LightmapIndex);
    EXPECT_EQ(1, lit->m_LightmapIndexDynamic);
    EXPECT_EQ(0xFFFE, unlit->m_LightmapIndex);
    EXPECT_EQ((std::vector<int32_t>{2, 0, 2}), RangesOf(active->GetLightmapRanges()));
    EXPECT_EQ(2u, active->GetLightmaps().size());

    // The last scene shifts nothing.
    GetEngineEventCallbacks().sceneUnloaded.Invoke(2);
    // The renderer keeps its index although the lightmap list is now empty, because no later scene
    // had to move.
    EXPECT_EQ(0, lit->m_LightmapIndex);
    EXPECT_TRUE(active->GetLightmaps().empty());
    GetEngineEventCallbacks().sceneUnloaded.Invoke(9); // a scene with no ranges: nothing
}

TEST_F(LightingTest, AppendingStopsAtTheLightmapLimitAndCachesFallBackToBlack)
{
    // Nine below the limit of 65533. Ten more would make 65534 and are refused as a whole, so the
    // size stays as it was; nine more fill the list exactly. The highest index is then 65532,
    // below the 0xFFFE and 0xFFFF that renderers use for no lightmap.
    LightmapSettings* settings = MakeSettings(65524);
    dynamic_array<LightmapData> ten(kMemTempAlloc);
    ten.resize(10);
    settings->AppendLightmaps(4, ten);
    EXPECT_EQ(65524u, settings->GetLightmaps().size());
    EXPECT_EQ(
        (std::vector<std::string>{"Can't append 10 lightmaps, since that would exceed the 65533 lightmaps limit. "}),
        Logged());
    dynamic_array<LightmapData> nine(kMemTempAlloc);
    nine.resize(9);
    settings->AppendLightmaps(4, nine);
    EXPECT_EQ(65533u, settings->GetLightmaps().size());

    LightmapSettings* small = MakeSettings(1);
    small->RebuildLightmapTextureIDs();
    // A lightmap slot without a texture is cached as the black texture, whereas an index past the
    // cache gives default IDs.
    EXPECT_EQ(GetBlackTextureID(), small->GetLightmapTextureIDs(0).indirectLightmap);
    EXPECT_EQ(TextureID(), small->GetLightmapTextureIDs(1).lightmap) << "past the cache: the fallback pair";
    // No real-time textures were set here, so even index 0 is past the end and gives default IDs.
    EXPECT_EQ(TextureID(), small->GetRealtimeLightmapTextureIDs(0).ids[2]);
}

TEST_F(LightingTest, ActivatingAnotherSceneHandsTheDataOver)
{
    RuntimeSceneManager scenes;
    LightmapSettings* from = MakeSettings(2);
    from->GetEnlightenSceneMapping() = MakeMapping(1, 1, 700, 5);
    LightmapTextureIDTriple triple{};
    triple.ids[0] = TextureID(12);
    from->SetRealtimeLightmapTextureIDs(&triple, 1);
    // Just the stored ID is compared later, so 77 does not have to name an existing object.
    from->GetLightProbesReference().SetInstanceID(77);
    LightmapSettings* to = MakeSettings(0);
    to->SetLightmapsMode(0);
    LoadedScene* previous = scenes.CreateAndActivateEmptyScene();
    LoadedScene* next = scenes.CreateEmptyScene();
    FillManagerTableClassIDs();
    const SceneLoadedObject fromObject{from->GetInstanceID(), LightmapSettings::kClassID};
    const SceneLoadedObject toObject{to->GetInstanceID(), LightmapSettings::kClassID};
    // Each scene is handed its own settings by instance ID and class, which is how the scene
    // change below finds the source and the target.
    LoadedScene::ExtractLevelGameManagers(*previous, &fromObject, 1);
    LoadedScene::ExtractLevelGameManagers(*next, &toObject, 1);

    LightmapSettings::OnActiveSceneChanged(previous, next);
    EXPECT_EQ(2u, to->GetLightmaps().size());
    EXPECT_EQ(2, to->GetLightmapTextureIDCount());
    // The real-time textures move along with the baked lightmaps, and the mapping arrives with a
    // lookup that still finds renderer 700.
    EXPECT_EQ(TextureID(12), to->GetRealtimeLightmapTextureIDs(0).ids[0]);
    EXPECT_EQ(1, to->GetEnlightenSceneMapping().GetSystemCount());
    EXPECT_NE(nullptr, to->GetEnlightenSceneMapping().FindRendererInformation(700));
    EXPECT_EQ(77, to->GetLightProbesReference().GetInstanceID());
    EXPECT_EQ(0, to->GetLightmapsMode()) << "the mode is the scene's own";
    LightmapSettings::OnActiveSceneChanged(nullptr, next); // nothing
}
} // namespace lighting_test

TEST(EnlightenSceneMapping, RendererLookupFindsEveryIDAndNothingBetweenThemAtEverySize)
{
    // Small sizes one by one, from an empty record set, cover the cases where a table is empty,
    // just full or has just grown.
    for (int32_t size = 0; size <= 17; ++size)
    {
        EnlightenSceneMapping mapping;
        mapping.GetRenderers().resize(static_cast<size_t>(size));
        // Stored out of order, as a merged scene leaves them.
        for (int32_t i = 0; i < size; ++i)
            mapping.GetRenderers()[static_cast<size_t>(i)].renderer.SetInstanceID(10 * (size - i));
        mapping.RebuildRendererLookup();
        for (int32_t i = 0; i < size; ++i)
        {
            const int32_t id = 10 * (size - i);
            EXPECT_EQ(&mapping.GetRenderers()[static_cast<size_t>(i)], mapping.FindRendererInformation(id))
                << "size " << size << " id " << id;
        }
        // Probes halfway between the stored IDs, and also below the first and above the last. For
        // size 2 the stored IDs are 20 and 10 and the probes are 5, 15 and 25.
        for (int32_t id = 5; id <= 10 * size + 5; id += 10)
            EXPECT_EQ(nullptr, mapping.FindRendererInformation(id)) << "size " << size << " id " << id;
        EXPECT_EQ(nullptr, mapping.FindRendererInformation(INT32_MIN));
        EXPECT_EQ(nullptr, mapping.FindRendererInformation(INT32_MAX));
    }
}

// Scene-sized record sets whose IDs crowd into the same slots of the lookup table
// (multiples of a large power of two, runs of neighbours, the extremes, repeats): each ID
// finds the first record that names it, as a walk over the records does, and IDs beside
// them find nothing.
TEST(EnlightenSceneMapping, RendererLookupAgreesWithAWalkOverTheRecordsForCrowdedIDs)
{
    std::vector<std::vector<int32_t>> cases;
    {
        std::vector<int32_t> spread; // as a loaded scene numbers its renderers
        // Even IDs from 10002 to 30000, so both neighbours of every ID are missing.
        for (int32_t i = 0; i < 10000; ++i)
            spread.push_back(2 * i + 10002);
        cases.push_back(spread);
    }
    {
        std::vector<int32_t> strided; // the same low bits everywhere
        for (int32_t i = -2000; i < 2000; ++i)
            strided.push_back(i * 65536);
        cases.push_back(strided);
    }
    {
        // INT32_MIN and 7 appear twice and 0 comes again from the loop, so repeats are covered
        // along with the extremes. The largest product, 2999 * 7919, still fits in 32 bits.
        std::vector<int32_t> mixed = {INT32_MIN, INT32_MAX, 0, -1, 1, INT32_MIN, 7, 7, -7};
        for (int32_t i = 0; i < 3000; ++i)
            mixed.push_back((i % 3 == 0 ? -1 : 1) * (i * 7919 % 100003));
        cases.push_back(mixed);
    }
    for (const std::vector<int32_t>& ids : cases)
    {
        EnlightenSceneMapping mapping;
        mapping.GetRenderers().resize(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            mapping.GetRenderers()[i].renderer.SetInstanceID(ids[i]);
        mapping.RebuildRendererLookup();
        // This map is the reference. It holds pointers into the mapping's records, so the record
        // array must not be resized while it is in use.
        std::map<int32_t, const EnlightenRendererInformation*> first; // emplace keeps the earlier record
        for (const EnlightenRendererInformation& record : mapping.GetRenderers())
            first.emplace(record.renderer.GetInstanceID(), &record);
        const auto firstNaming = [&](int64_t id) -> const EnlightenRendererInformation*
        {
            const auto at = first.find(static_cast<int32_t>(id));
            return at != first.end() ? at->second : nullptr;
        };
        for (int32_t id : ids)
        {
            // Comparing pointers proves that the first of several equal records was found, not
            // just one with the right ID. ASSERT ends the test at the first mismatch instead of
            // reporting thousands.
            ASSERT_EQ(firstNaming(id), mapping.FindRendererInformation(id)) << "id " << id;
            // The neighbours are computed in 64 bits because INT32_MIN - 1 and INT32_MAX + 1 would
            // overflow; the ones outside the range are skipped.
            for (int64_t beside : {int64_t{id} - 1, int64_t{id} + 1})
            {
                if (beside < INT32_MIN || beside > INT32_MAX)
                    continue;
                // A neighbour may itself be a stored ID, as with -1, 0 and 1, so it is checked
                // against the reference and not simply against null.
                ASSERT_EQ(firstNaming(beside), mapping.FindRendererInformation(static_cast<int32_t>(beside)))
                    << "id " << beside;
            }
        }
    }
}
