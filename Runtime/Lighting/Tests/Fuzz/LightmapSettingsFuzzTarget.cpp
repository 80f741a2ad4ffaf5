/*
 * Feeds arbitrary bytes to the lightmap settings' field readers, then runs the scene-merging code
 * on what was read. Initialisation creates two managers that later inputs share: one receives the
 * stored fields, the other plays the active scene's manager. A run reads and wakes the first,
 * queries its scene mapping, then adds its data to the second under scene handles 1 and 2 and
 * removes both parts. Results are discarded, so a problem shows as a crash or a failed check.
 */
#include "Runtime/Lighting/Tests/Fuzz/LightmapSettingsFuzzTarget.h"

#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// These stay null until initialisation and are reused from input to input, which is why a run
// starts by emptying them.
LightmapSettings* g_Stored = nullptr;
LightmapSettings* g_Active = nullptr;
TypeTree* g_Tree = nullptr;

void ReadStoredFields(LightmapSettings& settings, const TypeTree& tree, uint8_t reader, const uint8_t* bytes,
                      size_t size)
{
    // The cache has to outlive the transfer that reads from it, hence its place outside the
    // branches.
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        settings.ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        settings.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        settings.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}

LightmapSettings* MakeSettings()
{
    // The cast holds because the object is created with this class's own ID, which must be
    // registered by then.
    return static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void LightmapSettingsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterBasicTypeConversions();
    g_Stored = MakeSettings();
    g_Active = MakeSettings();
    g_Tree = new TypeTree();
    // One tree is enough: it describes the class's layout, and the active manager is never read
    // from bytes.
    BuildObjectTypeTree(*g_Stored, *g_Tree, 0);
}

int LightmapSettingsFuzzOneInput(const uint8_t* data, size_t size)
{
    RunLightmapSettingsFuzzInput(*g_Stored, *g_Active, *g_Tree, data, size);
    return 0;
}

void RunLightmapSettingsFuzzInput(LightmapSettings& stored, LightmapSettings& active, const TypeTree& tree,
                                  const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    // The mapping and the lightmap list are emptied explicitly, in addition to Reset, so fields
    // that a short input does not reach start out empty.
    stored.GetEnlightenSceneMapping().Clear();
    stored.GetLightmaps().clear();
    stored.Reset();
    // The first byte picks the reader and the rest are field bytes; a one-byte input therefore
    // reads from an empty buffer.
    ReadStoredFields(stored, tree, data[0] % 3, data + 1, size - 1);
    stored.AwakeAfterLoad(0);

    EnlightenSceneMapping& mapping = stored.GetEnlightenSceneMapping();
    mapping.ResetSceneRanges(1);
    // The loop runs one past each end: with 2 systems it asks for -1, 0, 1 and 2, so the
    // out-of-range answers are covered too.
    for (int32_t s = -1; s <= mapping.GetSystemCount(); ++s)
    {
        (void)mapping.GetSystemRenderers(s);
        (void)mapping.GetSystemRendererCount(s);
    }
    // Looking up each record by its own instance ID gives the searches an entry to find, even when
    // the stored IDs are arbitrary or repeated.
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        (void)mapping.GetInputSystemHashOfRenderer(record.renderer.GetInstanceID());
        Vector4f st;
        (void)mapping.GetTerrainChunkST(record.renderer.GetInstanceID(), st, Hash128());
        int32_t first = 0;
        (void)mapping.FindTerrainChunks(record.renderer.GetInstanceID(), first);
    }
    for (const EnlightenSystemInformation& system : mapping.GetSystems())
        (void)mapping.FindSystemAtlas(system.inputSystemHash);
    (void)stored.GetLightmapTextureIDs(0);

    // Merged into an active manager twice, then both parts cut out again.
    active.GetEnlightenSceneMapping().Clear();
    // Unlike the stored manager, the active one is not Reset; its mapping and lightmap list are
    // emptied here.
    active.GetLightmaps().clear();
    active.AppendLightmaps(1, stored.GetLightmaps());
    // The two scenes receive the same data in opposite order: scene 1 adds its lightmaps before
    // its mapping, scene 2 its mapping before its lightmaps. The source is a separate manager, so
    // the lists being copied from are not the ones growing.
    active.GetEnlightenSceneMapping().AddScene(1, mapping);
    active.GetEnlightenSceneMapping().AddScene(2, mapping);
    active.AppendLightmaps(2, stored.GetLightmaps());
    (void)active.GetEnlightenSceneMapping().RemoveScene(0);
    (void)active.RemoveLightmapsOfScene(1);
    (void)active.GetEnlightenSceneMapping().RemoveScene(0);
    (void)active.RemoveLightmapsOfScene(2);
}
