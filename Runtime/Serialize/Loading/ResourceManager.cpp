#include "Runtime/Serialize/Loading/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
constexpr int32_t kMonoScriptClassID = 115;

BuiltinResourceManager* g_BuiltinManager = nullptr;
bool g_BuiltinResourcesInitialized = false;

void InitBuiltinManager(void*)
{
    CreateBuiltinResourceManager();
}

void CleanupBuiltinManager(void*)
{
    DestroyBuiltinResourceManager();
}

const InitCleanupRegistration s_ResourceManagerRegistration(&InitBuiltinManager, &CleanupBuiltinManager, 0);

struct BuiltinRow
{
    int64_t localID;
    const char* name;
    int32_t classID;
};

// The fixed table of the built-in file, in registration order.
const BuiltinRow kBuiltinRows[] = {
    {17, "Internal-ErrorShader.shader", 48},
    {62, "Camera-DepthNormalTexture.shader", 48},
    {64, "Internal-PrePassCollectShadows.shader", 48},
    {65, "Internal-CombineDepthNormals.shader", 48},
    {66, "Internal-BlitCopy.shader", 48},
    {68, "Internal-Clear.shader", 48},
    {69, "Internal-Colored.shader", 48},
    {70, "Internal-SplashShadowCaster.shader", 48},
    {71, "Internal-SplashShadowBlur.shader", 48},
    {72, "Internal-SplashShadowReceiver.shader", 48},
    {73, "Internal-SplashShadowReceiverSimple.shader", 48},
    {102, "Internal-Flare.shader", 48},
    {105, "Internal-Halo.shader", 48},
    {10001, "Soft.psd", 28},
    {9000, "Internal-GUITextureClip.shader", 48},
    {9001, "Internal-GUITextureClipText.shader", 48},
    {9002, "Internal-GUITexture.shader", 48},
    {9003, "Internal-GUITextureBlit.shader", 48},
    {10100, "Arial.ttf", 21},
    {10101, "Font.shader", 48},
    {10102, "Arial.ttf", 128},
    {10103, "Arial.ttf", 28},
    {10202, "Cube.fbx", 43},
    {10206, "New-Cylinder.fbx", 43},
    {10207, "New-Sphere.fbx", 43},
    {10208, "New-Capsule.fbx", 43},
    {10209, "New-Plane.fbx", 43},
    {10210, "Quad.fbx", 43},
    {10211, "icosphere.fbx", 43},
    {10212, "icosahedron.fbx", 43},
    {10213, "pyramid.fbx", 43},
    {10200, "Sphere.fbx", 43},
    {10203, "Cylinder.fbx", 43},
    {10204, "Plane.fbx", 43},
    {10205, "Capsule.fbx", 43},
    {10401, "EscToExit_back.png", 28},
    {10402, "EscToExit_text.png", 28},
    {10411, "WarningSign.psd", 28},
    {10753, "Sprites-Default.shader", 48},
    {10754, "Sprites-Default.mat", 21},
    {11000, "GameSkin/GameSkin.guiskin", 114},
    {11001, "GameSkin/box.png", 28},
    {11002, "GameSkin/button active.png", 28},
    {11003, "GameSkin/button hover.png", 28},
    {11004, "GameSkin/button on hover.png", 28},
    {11005, "GameSkin/button on.png", 28},
    {11006, "GameSkin/button.png", 28},
    {11007, "GameSkin/horizontal scrollbar thumb.png", 28},
    {11008, "GameSkin/horizontal scrollbar.png", 28},
    {11009, "GameSkin/horizontalslider.png", 28},
    {11010, "GameSkin/slider thumb active.png", 28},
    {11011, "GameSkin/slider thumb.png", 28},
    {11012, "GameSkin/slidert humb hover.png", 28},
    {11013, "GameSkin/toggle active.png", 28},
    {11014, "GameSkin/toggle hover.png", 28},
    {11015, "GameSkin/toggle on hover.png", 28},
    {11016, "GameSkin/toggle on.png", 28},
    {11017, "GameSkin/toggle on active.png", 28},
    {11018, "GameSkin/toggle.png", 28},
    {11019, "GameSkin/vertical scrollbar thumb.png", 28},
    {11020, "GameSkin/vertical scrollbar.png", 28},
    {11021, "GameSkin/verticalslider.png", 28},
    {11022, "GameSkin/window on.png", 28},
    {11023, "GameSkin/window.png", 28},
    {11024, "GameSkin/textfield.png", 28},
    {11025, "GameSkin/textfield on.png", 28},
    {11026, "GameSkin/textfield hover.png", 28},
    {11998, "DeveloperConsole", 115},
    {11999, "UserAuthorizationDialog", 115},
    {12001, "GUISkin", 115},
};

// The few resources that may be asked for before graphics have registered the table.
const char* const kEarlyResourceNames[] = {
    "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};

bool EntryLess(const BuiltinResourceManager::Entry& a, const char* name, int32_t classID)
{
    const int order = std::strcmp(a.name, name);
    return order != 0 ? order < 0 : a.classID < classID;
}

int32_t ClassIDOfInstanceID(int32_t instanceID)
{
    if (Object* object = FindObjectInMap(instanceID))
        return object->GetCachedClassID();
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr ? manager->GetClassIDOfInstanceID(instanceID) : -1;
}
} // namespace

// ResourceManager ------------------------------------------------------------------------

template <class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
        SortDependencies();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

EngineString ToLowerResourcePath(std::string_view path)
{
    EngineString lowered(path.data(), path.size());
    for (size_t i = 0; i < lowered.size(); ++i)
    {
        const char c = lowered[i];
        if (c >= 'A' && c <= 'Z')
            lowered[i] = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

ResourceManager::Range ResourceManager::FindResourcesByPath(std::string_view path) const
{
    return m_Container.equal_range(ToLowerResourcePath(path));
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
                     { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

const ResourceManager_Dependency* ResourceManager::FindDependencies(int32_t instanceID) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), instanceID,
                               [](const ResourceManager_Dependency& entry, int32_t id)
                               { return entry.m_Object.GetInstanceID() < id; });
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*it;
}

void ResourceManager::CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& list) const
{
    if (std::find(list.begin(), list.end(), instanceID) != list.end())
        return;
    list.push_back(instanceID);
    const ResourceManager_Dependency* record = FindDependencies(instanceID);
    if (record == nullptr)
        return;
    for (const PPtr<Object>& dependency : record->m_Dependencies)
        CollectDependencies(dependency.GetInstanceID(), list);
}

void ResourceManager::PreloadDependencies(int32_t instanceID) const
{
    // Pass 0 resolves only scripts, pass 1 everything, so scripts are loaded before the
    // objects that use them. Each pass has its own visited set, so cycles end.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::set<int32_t> visited;
        std::vector<int32_t> stack;
        auto visit = [&](auto& self, int32_t id) -> void
        {
            if (visited.count(id) != 0)
                return;
            const ResourceManager_Dependency* record = FindDependencies(id);
            if (record == nullptr)
                return;
            visited.insert(id);
            for (const PPtr<Object>& dependency : record->m_Dependencies)
            {
                const int32_t dependencyID = dependency.GetInstanceID();
                if (pass == 1 || ClassIDOfInstanceID(dependencyID) == kMonoScriptClassID)
                    LookupObjectByInstanceID(dependencyID, kLookupMayLoad);
                self(self, dependencyID);
            }
        };
        visit(visit, instanceID);
    }
}

void ResourceManager::AddResource(std::string_view path, int32_t instanceID)
{
    m_Container.insert(Container::value_type(ToLowerResourcePath(path), PPtr<Object>(instanceID)));
}

void ResourceManager::SetDependencies(int32_t instanceID, const std::vector<int32_t>& dependencies)
{
    ResourceManager_Dependency record;
    record.m_Object.SetInstanceID(instanceID);
    for (int32_t dependency : dependencies)
        record.m_Dependencies.push_back(PPtr<Object>(dependency));
    m_DependentAssets.push_back(record);
    SortDependencies();
}

ResourceManager* GetResourceManagerPtr()
{
    return ObjectCast<ResourceManager>(FindGameManager(kResourceManagerManagerSlot));
}

ResourceManager& GetResourceManager()
{
    return *GetResourceManagerPtr();
}

void RegisterResourceManagerClass()
{
    RegisterClassCallbacks(ResourceManager::kClassID, &RegisterClass<ResourceManager>, nullptr, nullptr, nullptr);
}

// BuiltinResourceManager -----------------------------------------------------------------

const char* const BuiltinResourceManager::kResourcePath = "Library/talvo default resources";

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_ResourcePath = kResourcePath;
    m_Registered = true;
    m_Entries.clear();
    PersistentManager* manager = GetPersistentManagerPtr();
    const std::string path(kResourcePath);
    for (const BuiltinRow& row : kBuiltinRows)
    {
        const int32_t instanceID =
            manager != nullptr ? manager->SerializedObjectIdentifierToInstanceID(path, row.localID) : 0;
        m_Entries.push_back(Entry{row.name, row.classID, row.localID, instanceID});
    }
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
                     [](const Entry& a, const Entry& b) { return EntryLess(a, b.name, b.classID); });
    g_BuiltinResourcesInitialized = true;
}

const BuiltinResourceManager::Entry* BuiltinResourceManager::Find(int32_t classID, const char* name) const
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), 0,
                               [&](const Entry& entry, int) { return EntryLess(entry, name, classID); });
    if (it == m_Entries.end() || it->classID != classID || std::strcmp(it->name, name) != 0)
        return nullptr;
    return &*it;
}

int32_t BuiltinResourceManager::GetResourceInstanceID(int32_t classID, const char* name) const
{
    const Entry* entry = Find(classID, name);
    return entry != nullptr ? entry->instanceID : 0;
}

Object* BuiltinResourceManager::GetResource(int32_t classID, const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (!m_Registered)
    {
        bool early = false;
        for (const char* earlyName : kEarlyResourceNames)
            early |= std::strcmp(earlyName, name) == 0;
        if (!early)
            return nullptr;
    }
    const int32_t instanceID = GetResourceInstanceID(classID, name);
    Object* object = instanceID != 0 ? LookupObjectByInstanceID(instanceID, kLookupMayLoad) : nullptr;
    if (object != nullptr && IsDerivedFromClassID(object->GetCachedClassID(), classID))
        return object;
    EngineString message("The resource ");
    message += name;
    message += " could not be loaded from the resource file!";
    ErrorString(message);
    return nullptr;
}

void BuiltinResourceManager::DestroyBuiltinResources()
{
    for (const Entry& entry : m_Entries)
    {
        if (Object* object = FindObjectInMap(entry.instanceID))
            DestroyObject(object);
    }
    m_Entries.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (g_BuiltinManager == nullptr)
        CreateBuiltinResourceManager();
    return *g_BuiltinManager;
}

void CreateBuiltinResourceManager()
{
    if (g_BuiltinManager == nullptr)
        g_BuiltinManager = TALVO_NEW(BuiltinResourceManager, kMemResource)();
}

void DestroyBuiltinResourceManager()
{
    if (g_BuiltinManager == nullptr)
        return;
    TALVO_DELETE(g_BuiltinManager, kMemResource);
    g_BuiltinManager = nullptr;
    g_BuiltinResourcesInitialized = false;
}

bool AreBuiltinResourcesInitialized()
{
    return g_BuiltinResourcesInitialized;
}
