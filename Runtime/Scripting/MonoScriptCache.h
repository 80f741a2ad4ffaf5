#pragma once

#include <atomic>
#include <cstdint>

// The record that every script asset and script component of one managed class shares,
// reference counted and entered in the scripting manager's script-cache map under the
// hash of its key. Here: the count, the key hash and their life in the map; the class,
// its kind and its message table come with the script classes.
class MonoScriptCache
{
public:
    // A new record with reference count 1 (label ScriptManager).
    static MonoScriptCache* Create(int32_t keyHash);

    int32_t GetKeyHash() const { return m_KeyHash; }
    int32_t GetRefCount() const { return m_RefCount.load(); }

    // Adds a reference, then enters the record in the map unless its hash has an entry.
    void Retain();
    // Drops a reference. When only the map still holds the record, the map lets go
    // (RemoveMonoScriptCache), which drops the last one; at 0 the record is freed.
    void Release();

private:
    explicit MonoScriptCache(int32_t keyHash) : m_KeyHash(keyHash) {}
    ~MonoScriptCache() = default;
    static void Destroy(MonoScriptCache* cache);

    std::atomic<int32_t> m_RefCount{1};
    int32_t m_KeyHash;
};
