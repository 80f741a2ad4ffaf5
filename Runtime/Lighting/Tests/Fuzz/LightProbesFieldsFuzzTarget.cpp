/*
 * Feeds arbitrary bytes to a light-probe asset's field readers and then queries the result.
 * Initialisation must come first, because it creates the one asset and type tree that later inputs
 * share. A run empties that asset, reads the fields with one of three readers, wakes it as loading
 * does, and asks for lighting by position and by probe index. Nothing is returned or compared, so
 * a run shows a problem by crashing or tripping a check.
 */
#include "Runtime/Lighting/Tests/Fuzz/LightProbesFieldsFuzzTarget.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Lighting/LightProbeData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
LightProbeData* g_FuzzProbes = nullptr;
TypeTree* g_FuzzProbesTree = nullptr;

// Bounds the lookups per input: each walks at most one step per cell.
constexpr size_t kMaxFuzzPoints = 64;

// The cache is declared before the transfer, so it outlives the reader working on it, and End
// closes the reading while both still exist. The three branches differ in the transfer type and in
// the asset method that matches it.
void ReadLightProbeFields(LightProbeData& probes, const TypeTree& tree, uint8_t reader, const uint8_t* bytes,
                          size_t size)
{
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        probes.ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        probes.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        probes.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}
} // namespace

void LightProbesFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    // The class has to be registered before the engine classes are initialised, and the asset can
    // be created by class ID after that.
    RegisterClassCallbacks(LightProbeData::kClassID, &RegisterLightProbeDataClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterBasicTypeConversions();
    g_FuzzProbes = static_cast<LightProbeData*>(
        CreateObjectOfClass(LightProbeData::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzProbesTree = new TypeTree();
    // The tree is built from the live asset, so it describes the current field layout and not an
    // older stored one.
    BuildObjectTypeTree(*g_FuzzProbes, *g_FuzzProbesTree, 0);
}

int LightProbesFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    RunLightProbesFieldsFuzzInput(*g_FuzzProbes, *g_FuzzProbesTree, data, size);
    return 0;
}

void RunLightProbesFieldsFuzzInput(LightProbeData& probes, const TypeTree& tree, const uint8_t* data, size_t size)
{
    // Five bytes are the reader choice and the field count; anything shorter has no complete
    // header.
    if (size < 5)
        return;
    uint32_t fieldBytes = 0;
    // The count sits at an odd offset, so it is copied out instead of read through a cast pointer.
    std::memcpy(&fieldBytes, data + 1, 4);
    const size_t left = size - 5;
    // A 41-byte input with count 12 leaves 36 bytes: 12 for fields and 24 for two points. With
    // count 100 the fields take all 36 and no point remains.
    const size_t fields = std::min<size_t>(fieldBytes, left);
    // The asset is reused, so what the previous input left is dropped first; otherwise a result
    // could depend on earlier inputs.
    probes.GetPositions().clear();
    probes.GetTetrahedra().clear();
    probes.GetHullRays().clear();
    probes.GetBakedCoefficients().clear();
    probes.GetProbeSets().clear();
    probes.SetRealtimeSH(nullptr);
    ReadLightProbeFields(probes, tree, data[0] % 3, data + 5, fields);
    probes.AwakeAfterLoad(0);

    // Probe lighting at the input's points, each lookup starting where the last ended, and
    // at each probe itself.
    const uint8_t* points = data + 5 + fields;
    const size_t pointCount = std::min((size - 5 - fields) / 12, kMaxFuzzPoints);
    // The raw count doubles as the first hint, so the search may start at a cell that does not
    // exist: 0xFFFFFFFF becomes -1.
    int32_t hint = static_cast<int32_t>(fieldBytes);
    float weights[4];
    SphericalHarmonicsL2 out;
    for (size_t i = 0; i < pointCount; ++i)
    {
        float xyz[3];
        // The bits are taken as they are, so coordinates may be NaN or infinite.
        std::memcpy(xyz, points + i * 12, 12);
        probes.Interpolate(Vector3f(xyz[0], xyz[1], xyz[2]), hint, weights, out, 0.5f);
    }
    const int32_t probeCount = probes.GetProbeCount();
    for (int32_t p = 0; p < probeCount && p < static_cast<int32_t>(kMaxFuzzPoints); ++p)
        probes.Interpolate(probes.GetPositions()[static_cast<size_t>(p)], hint, weights, out, 1.0f);

    // A real-time part of the right size, then every probe and one past each end.
    dynamic_array<SphericalHarmonicsL2> realtime(kMemTempAlloc);
    realtime.resize(static_cast<size_t>(probeCount));
    probes.SetRealtimeSH(&realtime);
    // With 3 probes this asks for -1 to 3; with 100 it stops at 64.
    for (int32_t p = -1; p <= probeCount && p <= static_cast<int32_t>(kMaxFuzzPoints); ++p)
        probes.GetProbeSH(p, out, 1.0f);
    for (const LightProbeSetRecord& record : probes.GetProbeSets())
        (void)probes.FindProbeSetOffset(record.identifier);
    // The asset was given the address of a local array, so it must be detached before that array
    // is destroyed.
    probes.SetRealtimeSH(nullptr);
}
