#pragma once

// The record that ties a scene's renderers to the precomputed real-time lighting data:
// renderer records grouped by system, systems grouped by scene, probe-set hashes, system
// atlases (the real-time lightmaps) and terrain chunk grids. Scenes loaded additively
// are appended as scene ranges with every index fixed up; an unloaded scene's part is cut
// out again. A lookup by renderer instance ID is rebuilt after every change.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class Object;
class Renderer;

// A run of entries that came from one loaded scene.
struct LightingSceneRange
{
    int32_t sceneHandle;
    int32_t firstIndex;
    int32_t count;
};

// How renderers' lightmap indices move after a run of entries was removed: the delta
// (negative) applies to indices at or above the threshold. Packed as delta in the high
// half and threshold in the low half of 64 bits.
struct LightmapIndexShift
{
    int32_t delta = 0;
    uint32_t threshold = 0xFFFFFFFFu;

    static LightmapIndexShift None() { return {}; }
    uint64_t Packed() const { return (static_cast<uint64_t>(static_cast<uint32_t>(delta)) << 32) | threshold; }
    static LightmapIndexShift FromPacked(uint64_t packed)
    {
        return {static_cast<int32_t>(static_cast<uint32_t>(packed >> 32)), static_cast<uint32_t>(packed)};
    }
    bool MovesAnything() const { return delta != 0; }
};

struct EnlightenRendererInformation
{
    static const char* GetTypeName() { return "EnlightenRendererInformation"; }

    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t systemId = 0;
    Hash128 instanceHash;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
        transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(systemId, "systemId");
        transfer.Transfer(instanceHash, "instanceHash");
    }
};

struct EnlightenSystemInformation
{
    static const char* GetTypeName() { return "EnlightenSystemInformation"; }

    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rendererIndex, "rendererIndex");
        transfer.Transfer(rendererSize, "rendererSize");
        transfer.Transfer(atlasIndex, "atlasIndex");
        transfer.Transfer(atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(inputSystemHash, "inputSystemHash");
        transfer.Transfer(radiositySystemHash, "radiositySystemHash");
    }
};

struct EnlightenSystemAtlasInformation
{
    static const char* GetTypeName() { return "EnlightenSystemAtlasInformation"; }

    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(atlasSize, "atlasSize");
        transfer.Transfer(atlasHash, "atlasHash");
        transfer.Transfer(firstSystemId, "firstSystemId");
    }
};

struct EnlightenTerrainChunksInformation
{
    static const char* GetTypeName() { return "EnlightenTerrainChunksInformation"; }

    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstSystemId, "firstSystemId");
        transfer.Transfer(numChunksInX, "numChunksInX");
        transfer.Transfer(numChunksInY, "numChunksInY");
    }
};

class EnlightenSceneMapping
{
public:
    static const char* GetTypeName() { return "EnlightenSceneMapping"; }

    struct RendererLookupEntry
    {
        int32_t instanceID;
        int32_t recordIndex;
    };

    EnlightenSceneMapping();

    // Queries of the real-time lighting ----------------------------------------------------
    const EnlightenRendererInformation* FindRendererInformation(int32_t instanceID) const;
    // The system's first renderer record; null for an index outside the systems.
    const EnlightenRendererInformation* GetSystemRenderers(int32_t systemIndex) const;
    int32_t GetSystemRendererCount(int32_t systemIndex) const;
    Hash128 GetInputSystemHashOfRenderer(int32_t instanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbeSetHashes(dynamic_array<Hash128>& out) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    bool FindTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystem, int32_t* chunksInX = nullptr,
                           int32_t* chunksInY = nullptr) const;
    bool GetTerrainChunkST(int32_t terrainInstanceID, Vector4f& st, const Hash128& inputSystemHash) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& chunksInX, int32_t& chunksInY) const;

    // Scenes --------------------------------------------------------------------------------
    int32_t FindSceneRange(int32_t sceneHandle) const;
    // One range covering every system (none without systems).
    void ResetSceneRanges(int32_t sceneHandle);
    // Appends the other mapping's records as the scene's range (its probe sets excepted).
    void AddScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Cuts out the range's records and answers how renderers' real-time lightmap indices
    // move: nothing when the range was the last one.
    LightmapIndexShift RemoveScene(int32_t rangeIndex);
    void RebuildRendererLookup();

    // Every index a record holds lies inside the arrays it names (a stored mapping is
    // checked before use).
    bool IsConsistent() const;
    void Clear();

    int32_t GetSystemCount() const { return static_cast<int32_t>(m_Systems.size()); }
    int32_t GetSystemAtlasCount() const { return static_cast<int32_t>(m_SystemAtlases.size()); }

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const dynamic_array<LightingSceneRange>& GetSceneRanges() const { return m_SceneRanges; }
    const std::vector<RendererLookupEntry>& GetRendererLookup() const { return m_RendererLookup; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The renderer instance ID of a chunk grid's first system's first record; 0 when it has none.
    int32_t TerrainOfChunks(const EnlightenTerrainChunksInformation& chunks) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<LightingSceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    std::vector<RendererLookupEntry> m_RendererLookup;
    // The same entries in an open-addressing table (a power of two at least twice their
    // count, linear probing, -1 records free): the lighting asks for a record per
    // renderer and frame, and one or two probes beat a search over the sorted list.
    std::vector<RendererLookupEntry> m_RendererSlots;
    uint32_t m_RendererSlotShift = 32;
};

// The real-time lightmap scale and offset of a renderer: the record's own, composed with the
// inverse of the renderer's tiling when its mesh is part of a static batch.
class BaseRenderer;
Vector4f ComputeDynamicLightmapST(const BaseRenderer* renderer, const EnlightenRendererInformation& record);

template <class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::IsReading())
    {
        // A damaged mapping would index its arrays out of range later: drop it whole.
        if (!IsConsistent())
        {
            ErrorString("The real-time lighting data of a scene refers outside itself and was dropped.");
            Clear();
        }
        RebuildRendererLookup();
    }
}
