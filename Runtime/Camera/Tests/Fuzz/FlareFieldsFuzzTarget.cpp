/*
 * Builds one flare and its type tree at start-up, then sends each input through one of three
 * readers into that same flare, wakes it and checks the texture coordinates of the elements it
 * kept. The per-input function passes the shared pair to RunFlareFieldsFuzzInput and aborts when
 * that returns false; other callers can pass a flare of their own. FlareFieldsFuzzInitialize has
 * to run first, since the entry dereferences both globals.
 */
#include "Runtime/Camera/Tests/Fuzz/FlareFieldsFuzzTarget.h"

#include <cstdlib>

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
Flare* g_FuzzFlare = nullptr;
TypeTree* g_FuzzFlareTree = nullptr;

void ReadFlareFields(Flare& flare, const TypeTree& tree, uint8_t reader, const uint8_t* bytes, size_t size)
{
    // Declared ahead of the transfers so that it outlives whichever one reads from it; each branch
    // bounds its read to the `size` bytes and ends the reader afterwards.
    MemoryCacheReader cache(bytes, size);
    if (reader == 2)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, size, 0, kMemBaseObject).InitRead(cache, 0, size);
        flare.ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (reader == 1)
    {
        SwappedStreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        flare.ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.SetFlagsAndLabel(0, kMemBaseObject);
        transfer.GetCachedReader().InitRead(cache, 0, size);
        flare.ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
}

bool InsideAtlas(float u)
{
    // Both comparisons are false for NaN, so a coordinate that is not a number counts as outside.
    return u >= 0.0f && u <= 1.0f;
}
} // namespace

void FlareFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Flare::kClassID, &RegisterClass<Flare>, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    RegisterBasicTypeConversions();
    g_FuzzFlare = static_cast<Flare*>(CreateObjectOfClass(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    g_FuzzFlareTree = new TypeTree();
    BuildObjectTypeTree(*g_FuzzFlare, *g_FuzzFlareTree, 0);
}

int FlareFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    // A coordinate outside the atlas is a finding.
    if (!RunFlareFieldsFuzzInput(*g_FuzzFlare, *g_FuzzFlareTree, data, size))
        std::abort();
    return 0;
}

bool RunFlareFieldsFuzzInput(Flare& flare, const TypeTree& tree, const uint8_t* data, size_t size)
{
    if (size < 1)
        return true;
    // The flare is reused, so what the last input stored is cleared first; a short input could
    // otherwise be judged on old elements.
    flare.elements.clear();
    flare.textureLayout = 0;
    flare.useFog = 0;
    ReadFlareFields(flare, tree, data[0] % 3, data + 1, size - 1);
    flare.AwakeAfterLoad(0);

    // Every element at full brightness, seen from the view's centre line and off it, with
    // the half-texel of a 64 x 32 atlas.
    bool inside = true;
    EffectVertex vertices[4];
    for (const FlareElement& element : flare.elements)
    {
        for (const Vector3f& view : {Vector3f(0.0f, 0.0f, 5.0f), Vector3f(2.0f, -1.0f, 10.0f)})
        {
            // The half-texels come to 0.5 / 64 = 0.0078125 across and 0.5 / 32 = 0.015625 down.
            const FlareElementSlot slot{element, 1.0f, ColorRGBAf(1, 1, 1, 1), flare.textureLayout, view,
                                        0.5f / 64.0f, 0.5f / 32.0f};
            WriteFlareVertices(slot, vertices);
            for (const EffectVertex& vertex : vertices)
                inside &= InsideAtlas(vertex.u) && InsideAtlas(vertex.v);
        }
    }
    return inside;
}
