#pragma once

// The persistent manager's header first: it keeps the object model's declarations apart.
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/FieldTraits.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// Resource paths are ordered bytewise, a shorter prefix first.
struct ResourcePathLess
{
    bool operator()(const EngineString& a, const EngineString& b) const
    {
        return std::string_view(a.c_str(), a.size()) < std::string_view(b.c_str(), b.size());
    }
};

// Multimaps travel like maps: an array of (key, value) pairs.
template <class K, class V, class Cmp, class A>
struct ContainerElement<std::multimap<K, V, Cmp, A>>
{
    using Type = std::pair<K, V>;
};
template <class K, class V, class Cmp, class A>
struct FieldTraits<std::multimap<K, V, Cmp, A>>
    : AssociativeFieldTraits<std::multimap<K, V, Cmp, A>, &serialize_detail::MapName>
{
};

struct ResourceManager_Dependency
{
    static const char* GetTypeName() { return "ResourceManager_Dependency"; }
    static constexpr uint64_t kMinimumStreamSize = 16;

    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

// The project-wide table of loadable resources: path to objects, and each resource's
// dependencies.
class ResourceManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(ResourceManager, GlobalGameManager, 147, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::multimap<EngineString, PPtr<Object>, ResourcePathLess> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    bool IgnoresGarbageDependencies() const override { return true; }

    // Entries whose path equals the given one lowered (A-Z only).
    Range FindResourcesByPath(std::string_view path) const;
    Range GetAllResources() const { return Range(m_Container.begin(), m_Container.end()); }
    // Appends the ID (once) and then, depth first, every dependency it has.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& list) const;
    // Loads a resource's dependencies, scripts first, before the resource reaches scripts.
    void PreloadDependencies(int32_t instanceID) const;

    // For building the table in code (tests, tools). Keeps the dependency table sorted.
    void AddResource(std::string_view path, int32_t instanceID);
    void SetDependencies(int32_t instanceID, const std::vector<int32_t>& dependencies);
    Container& GetContainer() { return m_Container; }
    const std::vector<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    const ResourceManager_Dependency* FindDependencies(int32_t instanceID) const;
    void SortDependencies();

    std::vector<ResourceManager_Dependency> m_DependentAssets;
    Container m_Container;
};

// The manager in its slot of the manager table; null when not loaded.
ResourceManager* GetResourceManagerPtr();
ResourceManager& GetResourceManager();
void RegisterResourceManagerClass();

// Lower-cases A-Z only (resource paths are stored so).
EngineString ToLowerResourcePath(std::string_view path);

// The engine's own assets in "Library/talvo default resources", found by name and class.
class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* name;
        int32_t classID;
        int64_t localID;
        int32_t instanceID;
    };

    static const char* const kResourcePath;

    void RegisterBuiltinResources();
    int32_t GetResourceInstanceID(int32_t classID, const char* name) const;
    Object* GetResource(int32_t classID, const char* name) const;
    template <class T>
    T* GetResource(const char* name) const
    {
        return static_cast<T*>(GetResource(T::kClassID, name));
    }
    void DestroyBuiltinResources();

    bool IsRegistered() const { return m_Registered; }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    const Entry* Find(int32_t classID, const char* name) const;

    std::vector<Entry> m_Entries;
    EngineString m_ResourcePath;
    bool m_Registered = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();
void CreateBuiltinResourceManager();
void DestroyBuiltinResourceManager();
bool AreBuiltinResourcesInitialized();
