#include "Runtime/Scripting/ResourceBindings.h"

// The loading headers first: they keep the persistent manager's declarations in order.
#include "Runtime/Serialize/Loading/LoadOperation.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"

#include <cstring>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// TalvoEngine.ResourceRequest: the operation handle, then the path and type as asked.
constexpr int32_t kResourceRequestPathOffset = kScriptingHandleRecordOffset + 8;
constexpr int32_t kResourceRequestTypeOffset = kScriptingHandleRecordOffset + 16;

void StoreReference(ScriptingObjectRef object, int32_t offset, const void* reference)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &reference, sizeof(reference));
}

// The entry's object as the requested class: the object's own wrapper when it is one, else
// the first component of that class on a stored game object.
ScriptingObjectRef ResourceAsClass(Object& object, ScriptingClassRef requested, ScriptingObjectRef systemType)
{
    ScriptingObjectRef wrapper = GetOrCreateScriptingObject(&object);
    if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), requested))
        return wrapper;
    GameObject* gameObject = dynamic_cast<GameObject*>(&object);
    if (gameObject == nullptr)
        return nullptr;
    ScriptingTypeQuery query;
    query.gameObject = gameObject;
    query.systemType = systemType;
    query.single = true;
    query.includeInactive = true;
    query.searchTypeAsArrayElementType = true;
    return GetComponentsImplementation(query);
}
} // namespace

EngineString ResourcePathFromScripting(ScriptingStringArg path)
{
    EngineString text = path.ToUTF8();
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\\')
            text[i] = '/';
    return text;
}

namespace
{
void (*g_ResourceLoadWait)() = nullptr;

void WaitForLoadedWork()
{
    if (g_ResourceLoadWait != nullptr)
        g_ResourceLoadWait();
}
} // namespace

void SetResourceLoadWait(void (*wait)())
{
    g_ResourceLoadWait = wait;
}

ScriptingObjectRef Resources_CUSTOM_Load(ScriptingStringArg path, ScriptingObjectRef systemType)
{
    ScriptingClassRef requested = ScriptingClassFromSystemType(RaiseIfNullArgument(systemType));
    const EngineString resourcePath = ResourcePathFromScripting(path);
    ResourceManager* resources = GetResourceManagerPtr();
    if (resources == nullptr || requested == nullptr)
    {
        WaitForLoadedWork();
        return nullptr;
    }
    const ResourceManager::Range range = resources->FindResourcesByPath({resourcePath.c_str(), resourcePath.size()});
    for (ResourceManager::Container::const_iterator entry = range.first; entry != range.second; ++entry)
    {
        Object* object = entry->second; // loads it when needed
        if (object == nullptr)
            continue;
        resources->PreloadDependencies(object->GetInstanceID());
        if (ScriptingObjectRef result = ResourceAsClass(*object, requested, systemType))
        {
            // Procedural materials it loaded are generated before the script sees them.
            WaitForLoadedWork();
            return result;
        }
    }
    WaitForLoadedWork();
    return nullptr;
}

ScriptingObjectRef Resources_CUSTOM_LoadAsync(ScriptingStringArg path, ScriptingObjectRef systemType)
{
    const EngineString resourcePath = ResourcePathFromScripting(path);
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    // Without the managed request class nobody could watch the load: none is started.
    if (classes == nullptr || classes->resourceRequest == nullptr)
        return nullptr;
    ScriptingObjectRef request = ScriptingObjectNew(classes->resourceRequest);
    LoadResourceOperation* operation = LoadResourceOperation::Create({resourcePath.c_str(), resourcePath.size()});
    SetHandleRecord(request, operation);
    StoreReference(request, kResourceRequestPathOffset, path.GetRaw());
    StoreReference(request, kResourceRequestTypeOffset, systemType);
    return request;
}
