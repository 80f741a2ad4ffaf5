/*
 * Keeps lighting blocks by hash and works out cheaply which of them are no longer wanted.
 * SortedHashSet puts off sorting and hashing until a reader needs them, and DiffSortedSets walks
 * two such sets side by side. RadiosityDataStore holds the blocks in maps and tracks their hashes
 * in separate new and loaded sets, so a hash can have an entry in a map before it appears in
 * either set. The data structs are plain bundles of owning pointers and need an explicit Release.
 */
#pragma once

// The loaded real-time lighting data, by system or probe-set hash, with the run-time
// buffers the albedo and emission paths need; and the sorted, hashed key sets through
// which the scene data code compares what is loaded with what the scenes map.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Platform/Enlighten/Enlighten.h"
#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Containers/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"

// A growable array of entries whose first 16 bytes are the key: sorted lazily (keys as two
// unsigned 64-bit words), de-duplicated (the first of equal keys stays) and hashed over the
// sorted keys (SpookyHash V2 128, seeds 0, 0). Two sets are equal when their hashes are.
template <class T>
class SortedHashSet
{
public:
    // Appends without looking for an equal key, so filling a set stays cheap; duplicates remain in
    // the array until the next call to Sorted.
    void Add(const T& entry)
    {
        m_Entries.push_back(entry);
        m_NeedsSort = true;
        m_HashStale = true;
    }
    // Moves the last entry into the removed one's place.
    bool Remove(const Hash128& key)
    {
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            if (KeyOf(m_Entries[i]) == key)
            {
                m_Entries[i] = m_Entries.back();
                m_Entries.pop_back();
                m_NeedsSort = true;
                m_HashStale = true;
                return true;
            }
        }
        return false;
    }
    // The binary search needs sorted entries, hence the call to Sorted, which may reorder the
    // array although this method is const. Concurrent readers therefore need a lock too.
    bool Contains(const Hash128& key) const
    {
        const std::vector<T>& entries = Sorted();
        auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                      [](const T& entry, const Hash128& k) { return KeyOf(entry) < k; });
        return found != entries.end() && KeyOf(*found) == key;
    }
    // The returned pointer refers into the array, so it holds only until the set is next changed.
    const T* Find(const Hash128& key) const
    {
        const std::vector<T>& entries = Sorted();
        auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                      [](const T& entry, const Hash128& k) { return KeyOf(entry) < k; });
        return found != entries.end() && KeyOf(*found) == key ? &*found : nullptr;
    }
    const std::vector<T>& Sorted() const
    {
        if (m_NeedsSort)
        {
            // The sort is stable so that, among equal keys, the entry added first comes first and
            // is the one unique keeps. Keys added as 5, 3, 5 become 3, 5, 5 and then 3, 5 with the
            // earlier 5. The hash needs no marking here, because whatever set m_NeedsSort has
            // marked it stale already.
            std::stable_sort(m_Entries.begin(), m_Entries.end(),
                             [](const T& a, const T& b) { return KeyOf(a) < KeyOf(b); });
            m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(),
                                        [](const T& a, const T& b) { return KeyOf(a) == KeyOf(b); }),
                            m_Entries.end());
            m_NeedsSort = false;
        }
        return m_Entries;
    }
    const Hash128& GetHash() const
    {
        if (m_HashStale)
        {
            const std::vector<T>& entries = Sorted();
            // Only the keys are hashed, packed without gaps, so sets with different entry types
            // but the same keys get the same hash.
            std::vector<Hash128> keys;
            keys.reserve(entries.size());
            for (const T& entry : entries)
                keys.push_back(KeyOf(entry));
            // The hash must start from the same seeds each time; without this reset the previous
            // result could leak into the next one.
            m_Hash = Hash128();
            SpookyHash::Hash128(keys.data(), keys.size() * sizeof(Hash128), m_Hash);
            m_HashStale = false;
        }
        return m_Hash;
    }
    template <class U>
    bool SameContent(const SortedHashSet<U>& other) const
    {
        // Says nothing about the rest of the entries: two sets with equal keys and different
        // payloads count as the same.
        return GetHash() == other.GetHash();
    }
    // Sorts first, because duplicates still waiting in the array would be counted otherwise.
    size_t Size() const { return Sorted().size(); }
    // Needs no sort, since removing duplicates never empties a set that has entries.
    bool Empty() const { return m_Entries.empty(); }
    void Clear()
    {
        m_Entries.clear();
        m_Entries.shrink_to_fit();
        m_NeedsSort = false;
        m_HashStale = true;
    }

    // Requires T to begin with its 16 key bytes. Copying them out avoids reading the entry through
    // a pointer of another type.
    static Hash128 KeyOf(const T& entry)
    {
        Hash128 key;
        std::memcpy(static_cast<void*>(&key), static_cast<const void*>(&entry), sizeof(Hash128));
        return key;
    }

private:
    // These are mutable because the const readers do the postponed sorting and hashing.
    mutable std::vector<T> m_Entries;
    mutable bool m_NeedsSort = false;
    // Starts as true so that a set that was never filled computes its hash on first request and
    // matches one that was emptied by Clear.
    mutable bool m_HashStale = true;
    mutable Hash128 m_Hash;
};

// Walks two sorted sets: keys only in desired go to added, keys only in current to removed.
template <class A, class B>
void DiffSortedSets(const SortedHashSet<A>& desired, const SortedHashSet<B>& current, std::vector<Hash128>& added,
                    std::vector<B>& removed)
{
    // Both outputs are appended to, not cleared. Note that added receives bare keys, while removed
    // receives whole entries of the current set.
    const std::vector<A>& want = desired.Sorted();
    const std::vector<B>& have = current.Sorted();
    size_t i = 0, j = 0;
    while (i < want.size() || j < have.size())
    {
        // The end tests come before the key comparisons, so neither array is read past its end.
        // With 1, 3 desired and 2, 3 current, 1 is smaller and goes to added, 2 is then smaller
        // than 3 and goes to removed, and the two 3s are skipped together.
        if (j == have.size() || (i < want.size() && SortedHashSet<A>::KeyOf(want[i]) < SortedHashSet<B>::KeyOf(have[j])))
            added.push_back(SortedHashSet<A>::KeyOf(want[i++]));
        else if (i == want.size() || SortedHashSet<B>::KeyOf(have[j]) < SortedHashSet<A>::KeyOf(want[i]))
            removed.push_back(have[j++]);
        else
        {
            ++i;
            ++j;
        }
    }
}

// Copying this struct copies just the pointers, so only one copy may ever be released.
struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    void* visibilityData = nullptr;
    Enlighten::RadSystemCore* systemCore = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Enlighten::RgbxTexture* rgbxTexture = nullptr;
    GIImageBlock* ecmImage = nullptr;
    // The last five fields are run-time buffers made by CreateRuntimeBuffers; the six above hold
    // what was read from files.
    uint8_t* albedoTextureData = nullptr;
    uint8_t* emissionTextureData = nullptr;
    Enlighten::DynamicMaterialWorkspace* dynamicMaterialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::EmissiveBuffer* emissionBuffer = nullptr;

    // Creating getters: the run-time buffers are made on first use (null when the blocks
    // they come from are missing).
    uint8_t* GetAlbedoTextureData();
    uint8_t* GetEmissionTextureData();
    Enlighten::DynamicMaterialWorkspace* GetDynamicMaterialWorkspace();
    Enlighten::AlbedoBuffer* GetAlbedoBuffer();
    Enlighten::EmissiveBuffer* GetEmissionBuffer();
    bool GetAlbedoTextureSize(int32_t& width, int32_t& height) const;
    void Release();

private:
    bool CreateRuntimeBuffers();
};

// Owns both blocks in the same way as RadiosityData: erasing it without Release would leak them.
struct ProbeSetData
{
    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
    void Release();
};

class RadiosityDataStore
{
public:
    RadiosityDataStore() = default;
    ~RadiosityDataStore() { UnloadAll(); }
    // Copying is disabled because two stores would release the same blocks.
    RadiosityDataStore(const RadiosityDataStore&) = delete;
    RadiosityDataStore& operator=(const RadiosityDataStore&) = delete;

    bool LoadInputWorkspace(const char* folder, const Hash128& hash);
    bool LoadVisibilityData(const char* folder, const Hash128& hash);
    bool LoadMaterialData(const char* folder, const Hash128& hash);
    bool LoadSystemCore(const char* folder, const Hash128& hash);
    bool LoadProbeSet(const char* folder, const Hash128& hash);
    void UnloadSystem(const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    void CommitNewData();
    void RemoveSystemsNotIn(const SortedHashSet<Hash128>& desired);
    void RemoveProbeSetsNotIn(const SortedHashSet<Hash128>& desired);
    void UnloadAll();

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);
    // The returned sets are live and change with later loads, commits and unloads.
    const SortedHashSet<Hash128>& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHashSet<Hash128>& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    const SortedHashSet<Hash128>& GetNewSystems() const { return m_NewSystems; }
    const SortedHashSet<Hash128>& GetNewProbeSets() const { return m_NewProbeSets; }

private:
    // Inserts an empty entry when the hash is unknown, so it is meant for loaders that already
    // hold a block to store.
    RadiosityData& SystemEntry(const Hash128& hash) { return m_SystemData[hash]; }

    SortedHashSet<Hash128> m_LoadedSystems;
    SortedHashSet<Hash128> m_NewSystems;
    // The load functions keep a reference to an entry while they work, and map references stay
    // valid when other entries are inserted.
    std::map<Hash128, RadiosityData> m_SystemData;
    SortedHashSet<Hash128> m_LoadedProbeSets;
    SortedHashSet<Hash128> m_NewProbeSets;
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};
