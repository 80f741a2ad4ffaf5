#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Shaders/FastPropertyName.h"

class MemoryPool;

// What the terrain renderers register at start-up: the property names of waving grass,
// splat maps, tree wind and tree rendering (interned with the static data), the pool of
// quad-tree node renderers and sixteen buffer slots (made by the start-up registry at
// order 0), and the 3 x 3 neighbourhood of a terrain patch.
struct TerrainDetailPropertyNames
{
    FastPropertyName cutoff, mainTex, maxDistanceSqr, cameraPosition, waveAndDistance, wavingTint, cameraRight,
        cameraUp;
};
struct TerrainSplatPropertyNames
{
    FastPropertyName control, specColor, shininess, smoothness, specularTex, metallicTex;
    FastPropertyName splat[4], normal[4], specular[4], metallic[4], smoothnessN[4];
    FastPropertyName mainTex;
};
struct TerrainTreePropertyNames
{
    FastPropertyName wind, windQuality, windEnabled; // tree wind
    FastPropertyName qualityWindQuality;             // tree wind quality
    FastPropertyName lightDirections[4], lightColors[4];
    FastPropertyName billboardCameraRight, billboardCameraUp, billboardCameraFront, billboardCameraPos,
        billboardDistances;
};

const TerrainDetailPropertyNames& GetTerrainDetailPropertyNames();
const TerrainSplatPropertyNames& GetTerrainSplatPropertyNames();
const TerrainTreePropertyNames& GetTerrainTreePropertyNames();
// "_MainTex" as another module of the group registers it.
FastPropertyName GetTerrainMainTexPropertyName();

// One of the sixteen start-up slots: a count and a buffer, both empty until a renderer
// fills them.
struct TerrainBufferSlot
{
    int32_t count = 0;
    void* buffer = nullptr;
};
constexpr int kTerrainBufferSlotCount = 16;

// "QuadTreeNodeRenderer": 264-byte blocks in 7,200-byte bubbles. Null outside start-up
// and shutdown, as are the slots.
MemoryPool* GetQuadTreeNodeRendererPool();
TerrainBufferSlot* GetTerrainBufferSlot(int index);

// (x, 0, z) for the 3 x 3 neighbourhood in the x-z plane, rows from z = +1 to z = -1,
// each from x = -1 to x = +1.
const Vector3f* GetTerrainNeighbourOffsets();

// The start-up pair (registry order 0).
void InitTerrainRendererStartup(void* userData = nullptr);
void CleanupTerrainRendererStartup(void* userData = nullptr);
