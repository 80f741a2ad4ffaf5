/*
 * Holds the terrain renderers' shared start-up data and hands it out through getters. It is filled
 * in two phases: during static initialisation the constructor of s_NameRegistration registers the
 * property names, and later InitTerrainRendererStartup creates the node pool and the buffer slots,
 * which CleanupTerrainRendererStartup destroys. The name getters read file-level objects, while
 * the pool and slot getters return null until start-up has run and again after clean-up.
 */
#include "Runtime/Shaders/TerrainShaderNames.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"

namespace
{
// These must stay above s_NameRegistration: objects in one source file are constructed in order of
// definition, so they exist when its constructor fills them.
TerrainDetailPropertyNames g_Detail;
TerrainSplatPropertyNames g_Splat;
TerrainTreePropertyNames g_Tree;
FastPropertyName g_MainTex;

// Names are literals: before the name table exists the registrations wait in its queue,
// which keeps the pointers.
struct TerrainNameRegistration
{
    TerrainNameRegistration()
    {
        // "_MainTex" is registered three times, into g_MainTex, g_Detail and g_Splat, so each
        // group of names is complete by itself.
        FastPropertyName::Init(g_MainTex, "_MainTex");

        FastPropertyName::Init(g_Detail.cutoff, "_Cutoff");
        FastPropertyName::Init(g_Detail.mainTex, "_MainTex");
        FastPropertyName::Init(g_Detail.maxDistanceSqr, "_maxDistanceSqr");
        FastPropertyName::Init(g_Detail.cameraPosition, "_CameraPosition");
        FastPropertyName::Init(g_Detail.waveAndDistance, "_WaveAndDistance");
        FastPropertyName::Init(g_Detail.wavingTint, "_WavingTint");
        FastPropertyName::Init(g_Detail.cameraRight, "_CameraRight");
        FastPropertyName::Init(g_Detail.cameraUp, "_CameraUp");

        // The numbered names are written out as literals, not formatted in the loop, because a
        // queued registration keeps the pointer and a temporary buffer would be gone by the time
        // it is read.
        static const char* const kSplat[4] = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        static const char* const kNormal[4] = {"_Normal0", "_Normal1", "_Normal2", "_Normal3"};
        static const char* const kSpecular[4] = {"_Specular0", "_Specular1", "_Specular2", "_Specular3"};
        static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        FastPropertyName::Init(g_Splat.control, "_Control");
        FastPropertyName::Init(g_Splat.specColor, "_SpecColor");
        FastPropertyName::Init(g_Splat.shininess, "_Shininess");
        FastPropertyName::Init(g_Splat.smoothness, "_Smoothness");
        FastPropertyName::Init(g_Splat.specularTex, "_SpecularTex");
        FastPropertyName::Init(g_Splat.metallicTex, "_MetallicTex");
        for (int i = 0; i < 4; ++i)
        {
            FastPropertyName::Init(g_Splat.splat[i], kSplat[i]);
            FastPropertyName::Init(g_Splat.normal[i], kNormal[i]);
            FastPropertyName::Init(g_Splat.specular[i], kSpecular[i]);
            FastPropertyName::Init(g_Splat.metallic[i], kMetallic[i]);
            FastPropertyName::Init(g_Splat.smoothnessN[i], kSmoothness[i]);
        }
        FastPropertyName::Init(g_Splat.mainTex, "_MainTex");

        FastPropertyName::Init(g_Tree.wind, "_Wind");
        FastPropertyName::Init(g_Tree.windQuality, "_WindQuality");
        FastPropertyName::Init(g_Tree.windEnabled, "_WindEnabled");
        // Names the same property as windQuality, kept in a field of its own.
        FastPropertyName::Init(g_Tree.qualityWindQuality, "_WindQuality");
        static const char* const kDirections[4] = {"_TerrainTreeLightDirections0", "_TerrainTreeLightDirections1",
                                                   "_TerrainTreeLightDirections2", "_TerrainTreeLightDirections3"};
        static const char* const kColors[4] = {"_TerrainTreeLightColors0", "_TerrainTreeLightColors1",
                                               "_TerrainTreeLightColors2", "_TerrainTreeLightColors3"};
        for (int i = 0; i < 4; ++i)
        {
            FastPropertyName::Init(g_Tree.lightDirections[i], kDirections[i]);
            FastPropertyName::Init(g_Tree.lightColors[i], kColors[i]);
        }
        FastPropertyName::Init(g_Tree.billboardCameraRight, "_TreeBillboardCameraRight");
        FastPropertyName::Init(g_Tree.billboardCameraUp, "_TreeBillboardCameraUp");
        FastPropertyName::Init(g_Tree.billboardCameraFront, "_TreeBillboardCameraFront");
        FastPropertyName::Init(g_Tree.billboardCameraPos, "_TreeBillboardCameraPos");
        FastPropertyName::Init(g_Tree.billboardDistances, "_TreeBillboardDistances");
    }
};
TerrainNameRegistration s_NameRegistration;

// The offset (x, 0, z) sits at index (1 - z) * 3 + (x + 1): (1, 0, 0) is at 3 + 2 = 5, and index 4
// is the patch itself.
const Vector3f kNeighbourOffsets[9] = {
    Vector3f(-1, 0, 1),  Vector3f(0, 0, 1),  Vector3f(1, 0, 1),  //
    Vector3f(-1, 0, 0),  Vector3f(0, 0, 0),  Vector3f(1, 0, 0),  //
    Vector3f(-1, 0, -1), Vector3f(0, 0, -1), Vector3f(1, 0, -1), //
};

MemoryPool* g_QuadTreeNodePool = nullptr;
TerrainBufferSlot* g_Slots[kTerrainBufferSlotCount] = {};

InitCleanupRegistration s_Registration(&InitTerrainRendererStartup, &CleanupTerrainRendererStartup, 0);
} // namespace

const TerrainDetailPropertyNames& GetTerrainDetailPropertyNames()
{
    return g_Detail;
}

const TerrainSplatPropertyNames& GetTerrainSplatPropertyNames()
{
    return g_Splat;
}

const TerrainTreePropertyNames& GetTerrainTreePropertyNames()
{
    return g_Tree;
}

FastPropertyName GetTerrainMainTexPropertyName()
{
    return g_MainTex;
}

MemoryPool* GetQuadTreeNodeRendererPool()
{
    return g_QuadTreeNodePool;
}

TerrainBufferSlot* GetTerrainBufferSlot(int index)
{
    // An index outside 0 to 15 gives null, as does a valid one while the slots do not exist, so
    // callers have to test the result.
    return index >= 0 && index < kTerrainBufferSlotCount ? g_Slots[index] : nullptr;
}

const Vector3f* GetTerrainNeighbourOffsets()
{
    return kNeighbourOffsets;
}

void InitTerrainRendererStartup(void*)
{
    // The pool pointer marks start-up as done; without this test a second call would overwrite the
    // pool and slot pointers and leak what they held.
    if (g_QuadTreeNodePool != nullptr)
        return;
    // A bubble of 7,200 bytes has room for at most 27 blocks of 264 bytes (7,128).
    g_QuadTreeNodePool = TALVO_NEW(MemoryPool, kMemPoolAlloc)(false, "QuadTreeNodeRenderer", 264, 7200, kMemTerrain, 16);
    for (TerrainBufferSlot*& slot : g_Slots)
        slot = TALVO_NEW(TerrainBufferSlot, kMemDefault)();
}

void CleanupTerrainRendererStartup(void*)
{
    for (TerrainBufferSlot*& slot : g_Slots)
    {
        if (slot == nullptr)
            continue;
        // The slot has no destructor that releases its buffer, so the buffer is freed first.
        // Whoever fills a slot must allocate the buffer under kMemVertexData.
        FreeLabelled(slot->buffer, kMemVertexData);
        TALVO_DELETE(slot, kMemDefault);
        slot = nullptr;
    }
    if (g_QuadTreeNodePool != nullptr)
    {
        TALVO_DELETE(g_QuadTreeNodePool, kMemPoolAlloc);
        // Null again lets a later InitTerrainRendererStartup rebuild both the pool and the slots.
        g_QuadTreeNodePool = nullptr;
    }
}
