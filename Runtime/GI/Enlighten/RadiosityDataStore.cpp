/*
 * Reads baked lighting blocks from disk into entries kept by hash, builds run-time buffers from
 * them on demand and frees both again. Each loader reads into a local pointer first and swaps it
 * into the entry only once the read has worked. A complete system or probe set is listed as new,
 * CommitNewData moves it to the loaded sets, and the two removal calls compare just those loaded
 * sets with the wanted hashes. Entries hold raw owning pointers, so their memory is given back
 * through Release, which the unload calls run before they erase an entry.
 */
#include "Runtime/GI/Enlighten/RadiosityDataStore.h"

#include <cstring>

// ---- RadiosityData ------------------------------------------------------------------------------

bool RadiosityData::CreateRuntimeBuffers()
{
    // All three source blocks must be present, because the sizes and contents of the buffers below
    // are derived from them.
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    // These three buffers are tested one by one, so a call after a partial failure makes only
    // those still null.
    if (dynamicMaterialWorkspace == nullptr)
    {
        // A size of zero hands a null block to the create call. When creation fails, the block
        // still belongs to this function and is freed here; when it succeeds, Release frees the
        // returned pointer, so the code relies on that pointer being the start of the block. The
        // two buffers below follow the same pattern.
        const uint32_t size = Enlighten::CalcDynamicMaterialWorkspaceSize(materialData);
        void* block = size > 0 ? Geo::GeoAlloc(size, "dynamicMaterialWorkspaceSize 16") : nullptr;
        dynamicMaterialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(materialData, block);
        if (dynamicMaterialWorkspace == nullptr)
            Geo::GeoFree(block, "dynamicMaterialWorkspace");
    }
    if (albedoBuffer == nullptr)
    {
        const uint32_t size = Enlighten::CalcAlbedoBufferSize(inputWorkspace);
        void* block = size > 0 ? Geo::GeoAlloc(size, "albedoBuffersSize 16") : nullptr;
        albedoBuffer = Enlighten::CreateAlbedoBuffer(inputWorkspace, block);
        if (albedoBuffer == nullptr)
            Geo::GeoFree(block, "albedoBuffer");
    }
    if (emissionBuffer == nullptr)
    {
        const uint32_t size = Enlighten::CalcEmissiveBufferSize(inputWorkspace);
        void* block = size > 0 ? Geo::GeoAlloc(size, "emissiveBuffersSize 16") : nullptr;
        emissionBuffer = Enlighten::CreateEmissiveBuffer(inputWorkspace, block);
        if (emissionBuffer == nullptr)
            Geo::GeoFree(block, "emissiveBuffer");
    }
    int32_t width = 0, height = 0;
    // If the size can't be obtained, the texel arrays stay as they are; on a first run that means
    // null, and the function returns false.
    if (Enlighten::GetTextureSize(systemCore, 1, &width, &height))
    {
        // Both arrays are replaced on each run that gets here, so a texel pointer fetched earlier
        // must not be kept across another run.
        Geo::GeoFree(albedoTextureData, "albedoTextureData");
        Geo::GeoFree(emissionTextureData, "emissiveTextureData");
        // Four bytes per texel, so a 4 by 4 texture takes 64 bytes. Casting before multiplying
        // keeps the product in size_t instead of 32-bit int.
        const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        albedoTextureData = static_cast<uint8_t*>(Geo::GeoAlloc(bytes, "width*height*4 16"));
        emissionTextureData = static_cast<uint8_t*>(Geo::GeoAlloc(bytes, "width*height*4 16"));
        if (albedoTextureData != nullptr)
            std::memset(albedoTextureData, 0, bytes);
        if (emissionTextureData != nullptr)
            std::memset(emissionTextureData, 0, bytes);
    }
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissionBuffer != nullptr &&
           albedoTextureData != nullptr && emissionTextureData != nullptr;
}

// One creation attempt covers all five buffers, whichever getter triggers it. Its result is not
// looked at here: the field is returned as it stands, null after a failure, and the next call
// tries again.
uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        CreateRuntimeBuffers();
    return albedoTextureData;
}

uint8_t* RadiosityData::GetEmissionTextureData()
{
    if (emissionTextureData == nullptr)
        CreateRuntimeBuffers();
    return emissionTextureData;
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        CreateRuntimeBuffers();
    return dynamicMaterialWorkspace;
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        CreateRuntimeBuffers();
    return albedoBuffer;
}

Enlighten::EmissiveBuffer* RadiosityData::GetEmissionBuffer()
{
    if (emissionBuffer == nullptr)
        CreateRuntimeBuffers();
    return emissionBuffer;
}

// Asks for the same size that CreateRuntimeBuffers uses for the texel arrays, but creates nothing.
// Without a system core it returns false and leaves width and height untouched.
bool RadiosityData::GetAlbedoTextureSize(int32_t& width, int32_t& height) const
{
    return systemCore != nullptr && Enlighten::GetTextureSize(systemCore, 1, &width, &height);
}

// Each block goes back through the call that matches how it was obtained, and the final assignment
// sets all the pointers to null, so the entry can be filled again.
void RadiosityData::Release()
{
    Enlighten::ReleaseInputWorkspace(inputWorkspace);
    Geo::GeoFree(visibilityData, "Enlighten visibility");
    Enlighten::ReleaseRadSystemCore(systemCore);
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(materialData);
    if (rgbxTexture != nullptr)
        rgbxTexture->Release();
    DestroyGIImageBlock(ecmImage);
    Geo::GeoFree(dynamicMaterialWorkspace, "dynamicMaterialWorkspace");
    Geo::GeoFree(albedoBuffer, "albedoBuffer");
    Geo::GeoFree(emissionBuffer, "emissiveBuffer");
    Geo::GeoFree(albedoTextureData, "albedoTextureData");
    Geo::GeoFree(emissionTextureData, "emissiveTextureData");
    *this = RadiosityData();
}

void ProbeSetData::Release()
{
    Enlighten::ReleaseRadProbeSetCore(core);
    DestroyProbeSetPositions(positions);
    core = nullptr;
    positions = nullptr;
}

// ---- Store ---------------------------------------------------------------------------------------

bool RadiosityDataStore::LoadInputWorkspace(const char* folder, const Hash128& hash)
{
    // Reading into a local means a failed read neither disturbs the block already held nor creates
    // an empty entry for the hash.
    Enlighten::InputWorkspace* block = nullptr;
    if (!ReadEnlightenDataFile(block, folder, hash, kDefaultSolverType))
        return false;
    // Creates the entry if this is the first file to arrive for the hash, so the load calls of one
    // system may fill it in steps. Only LoadSystemCore lists the system as new.
    RadiosityData& data = SystemEntry(hash);
    Enlighten::ReleaseInputWorkspace(data.inputWorkspace);
    data.inputWorkspace = block;
    return true;
}

bool RadiosityDataStore::LoadVisibilityData(const char* folder, const Hash128& hash)
{
    // Visibility is an untyped block with its own reader, and it is freed with GeoFree rather than
    // with a typed release call.
    void* block = nullptr;
    if (!ReadEnlightenVisibilityFile(block, folder, hash))
        return false;
    RadiosityData& data = SystemEntry(hash);
    Geo::GeoFree(data.visibilityData, "Enlighten visibility");
    data.visibilityData = block;
    return true;
}

bool RadiosityDataStore::LoadMaterialData(const char* folder, const Hash128& hash)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData* block = nullptr;
    if (!ReadEnlightenDataFile(block, folder, hash))
        return false;
    RadiosityData& data = SystemEntry(hash);
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(data.materialData);
    data.materialData = block;
    return true;
}

// Loads three files as one unit: the core, the RGBX texture and the image. The type of the pointer
// passed to ReadEnlightenDataFile is what tells the last two reads apart.
bool RadiosityDataStore::LoadSystemCore(const char* folder, const Hash128& hash)
{
    Enlighten::RadSystemCore* core = nullptr;
    if (!ReadEnlightenDataFile(core, folder, hash, kDefaultSolverType))
        return false;
    RadiosityData& data = SystemEntry(hash);
    Enlighten::ReleaseRadSystemCore(data.systemCore);
    data.systemCore = core;
    Enlighten::RgbxTexture* texture = nullptr;
    if (!ReadEnlightenDataFile(texture, folder, hash))
    {
        // Drops the whole entry, including the core just stored and any input workspace,
        // visibility or material data loaded before under this hash. The reference data dangles
        // from here on, so the function must return at once.
        UnloadSystem(hash);
        return false;
    }
    if (data.rgbxTexture != nullptr)
        data.rgbxTexture->Release();
    data.rgbxTexture = texture;
    GIImageBlock* image = nullptr;
    if (!ReadEnlightenDataFile(image, folder, hash))
    {
        UnloadSystem(hash);
        return false;
    }
    DestroyGIImageBlock(data.ecmImage);
    data.ecmImage = image;
    // Comes last, so that a hash is listed as new only when all three parts are in place.
    m_NewSystems.Add(hash);
    return true;
}

// Works like LoadSystemCore with two files: a missing core leaves the store unchanged, while
// missing positions remove the whole probe set.
bool RadiosityDataStore::LoadProbeSet(const char* folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadEnlightenDataFile(core, folder, hash, kDefaultSolverType))
        return false;
    ProbeSetData& data = m_ProbeSetData[hash];
    Enlighten::ReleaseRadProbeSetCore(data.core);
    data.core = core;
    ProbeSetPositions* positions = nullptr;
    if (!ReadEnlightenDataFile(positions, folder, hash))
    {
        UnloadProbeSet(hash);
        return false;
    }
    DestroyProbeSetPositions(data.positions);
    data.positions = positions;
    m_NewProbeSets.Add(hash);
    return true;
}

void RadiosityDataStore::UnloadSystem(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    if (found != m_SystemData.end())
    {
        // Release has to come before erase, since RadiosityData has no destructor that would free
        // its blocks.
        found->second.Release();
        m_SystemData.erase(found);
    }
    m_LoadedSystems.Remove(hash);
    m_NewSystems.Remove(hash);
}

void RadiosityDataStore::UnloadProbeSet(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    if (found != m_ProbeSetData.end())
    {
        found->second.Release();
        m_ProbeSetData.erase(found);
    }
    m_LoadedProbeSets.Remove(hash);
    m_NewProbeSets.Remove(hash);
}

// A hash that was loaded before and has been reloaded is added a second time here; the set merges
// the two when it next sorts. Callers that need to know what is new must read the new sets before
// this call empties them.
void RadiosityDataStore::CommitNewData()
{
    for (const Hash128& hash : m_NewSystems.Sorted())
        m_LoadedSystems.Add(hash);
    for (const Hash128& hash : m_NewProbeSets.Sorted())
        m_LoadedProbeSets.Add(hash);
    m_NewSystems.Clear();
    m_NewProbeSets.Clear();
}

void RadiosityDataStore::RemoveSystemsNotIn(const SortedHashSet<Hash128>& desired)
{
    // Compares cached hashes, so the usual case of nothing having changed skips the diff.
    if (m_LoadedSystems.SameContent(desired))
        return;
    std::vector<Hash128> added;
    std::vector<Hash128> removed;
    // With A and B loaded and B and C desired, removed gets A and added gets C. The added list is
    // ignored here, as this function only unloads. Systems not yet committed are not considered.
    DiffSortedSets(desired, m_LoadedSystems, added, removed);
    // The list holds copies of the hashes, so UnloadSystem can change m_LoadedSystems while this
    // loop runs.
    for (const Hash128& hash : removed)
        UnloadSystem(hash);
}

void RadiosityDataStore::RemoveProbeSetsNotIn(const SortedHashSet<Hash128>& desired)
{
    if (m_LoadedProbeSets.SameContent(desired))
        return;
    std::vector<Hash128> added;
    std::vector<Hash128> removed;
    DiffSortedSets(desired, m_LoadedProbeSets, added, removed);
    for (const Hash128& hash : removed)
        UnloadProbeSet(hash);
}

void RadiosityDataStore::UnloadAll()
{
    // The entries are released first because clearing the map frees only its nodes, not the blocks
    // they point to. The store is empty afterwards and can be used again.
    for (auto& entry : m_SystemData)
        entry.second.Release();
    m_SystemData.clear();
    for (auto& entry : m_ProbeSetData)
        entry.second.Release();
    m_ProbeSetData.clear();
    m_LoadedSystems.Clear();
    m_NewSystems.Clear();
    m_LoadedProbeSets.Clear();
    m_NewProbeSets.Clear();
}

// Never creates an entry, unlike SystemEntry. The pointer stays valid while other systems come and
// go, because map nodes don't move, and ends when this system is unloaded.
RadiosityData* RadiosityDataStore::FindSystemData(const Hash128& hash)
{
    auto found = m_SystemData.find(hash);
    return found != m_SystemData.end() ? &found->second : nullptr;
}

ProbeSetData* RadiosityDataStore::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSetData.find(hash);
    return found != m_ProbeSetData.end() ? &found->second : nullptr;
}
