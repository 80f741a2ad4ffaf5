#include "Runtime/Objects/ComponentRequirements.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
struct Row
{
    int32_t a;
    int32_t b;
};

// Class IDs are stable numbers of the file format; rows may name classes this build
// does not register, and they stay as data.
const Row kRequirementRows[] = {
    {25, 4},   {33, 4},   {12, 4},   {15, 4},   {76, 4},   {198, 4},  {199, 4},  {20, 4},   {108, 4},  {212, 4},
    {54, 4},   {50, 4},   {53, 4},   {230, 4},  {230, 50}, {247, 50}, {133, 4},  {82, 4},   {81, 4},   {167, 4},
    {169, 180}, {168, 180}, {170, 180}, {164, 180}, {165, 180}, {166, 180}, {102, 4},  {102, 23}, {56, 4},   {57, 54},
    {75, 54},  {124, 20}, {92, 20},  {122, 4},  {223, 224}, {183, 4},  {183, 137},
};

const Row kConflictRows[] = {
    {33, 102},  {102, 33},  {33, 212},  {23, 212},  {212, 33},  {212, 23},  {54, 50},   {54, 53},   {54, 230},
    {56, 50},   {56, 53},   {56, 230},  {57, 50},   {57, 53},   {57, 230},  {75, 50},   {75, 53},   {75, 230},
    {50, 54},   {50, 56},   {50, 57},   {50, 75},   {53, 54},   {53, 56},   {53, 57},   {53, 75},   {230, 54},
    {230, 56},  {230, 57},  {230, 75},  {246, 54},  {246, 56},  {246, 57},  {248, 54},  {248, 56},  {248, 248},
};

const int32_t kAllowMultiple[] = {231, 232, 255, 256, 233, 254, 257, 234, 235, 247, 59, 138, 144, 153,
                                  145, 82,  191, 45,  114, 148, 65,  135, 136, 64,  58,  61,  68,  60};

struct Tables
{
    dynamic_array<int32_t> required[kClassMatrixSize];
    dynamic_array<int32_t> conflicting[kClassMatrixSize];
    dynamic_array<int32_t> empty;
};

Tables* gTables = nullptr;

void InsertSorted(dynamic_array<int32_t>& list, int32_t value)
{
    int32_t* position = std::lower_bound(list.begin(), list.end(), value);
    if (position != list.end() && *position == value)
        return;
    list.insert(position, value);
}

void AddRow(dynamic_array<int32_t>* table, const Row& row)
{
    if (row.a < 0 || row.b < 0 || row.a >= kClassMatrixSize)
        return;
    InsertSorted(table[row.a], row.b);
    dynamic_array<int32_t> derived(kMemTempAlloc);
    FindDerivedClassIDs(row.a, derived, false);
    for (int32_t classID : derived)
    {
        if (classID >= 0 && classID < kClassMatrixSize)
            InsertSorted(table[classID], row.b);
    }
}

Tables& BuildComponentRequirementTables()
{
    if (gTables == nullptr)
    {
        void* memory = TALVO_MALLOC_ALIGNED(kMemResource, sizeof(Tables), 16);
        gTables = new (memory) Tables();
        for (int32_t i = 0; i < kClassMatrixSize; ++i)
        {
            gTables->required[i].set_memory_label(kMemResource);
            gTables->conflicting[i].set_memory_label(kMemResource);
        }
        for (const Row& row : kRequirementRows)
            AddRow(gTables->required, row);
        for (const Row& row : kConflictRows)
            AddRow(gTables->conflicting, row);
    }
    return *gTables;
}

const char* NameOf(int32_t classID)
{
    const char* name = ClassNameFromID(classID);
    return name != nullptr ? name : "";
}

struct AddContext
{
    AddContext(GameObject& go, EngineString* errorText) : gameObject(go), error(errorText) {}

    GameObject& gameObject;
    dynamic_array<ComponentRequest> addList{kMemTempAlloc};
    dynamic_array<ComponentRequest> planned{kMemTempAlloc};
    EngineString* error;

    bool Refuse(const EngineString& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    }
};

bool HasPlannedDerivedFrom(const AddContext& context, int32_t base)
{
    for (const ComponentRequest& request : context.planned)
    {
        if (IsDerivedFromClassID(request.classID, base))
            return true;
    }
    return false;
}

bool CollectRequiredComponent(AddContext& context, const ComponentRequest& request);

bool CollectComponentsToAdd(AddContext& context, int32_t classID, ScriptingClassRef scriptClass)
{
    GameObject& go = context.gameObject;
    if (go.IsDestroying())
        return context.Refuse("Can't add component to object that is being destroyed.");
    const char* className = NameOf(classID);
    if (!IsDerivedFromClassID(classID, kClassIDComponent))
        return context.Refuse(
            FormatString("Can't add component because '%s' is not derived from Component.", className));
    if (Component* existing = go.FindConflictingComponent(classID))
        return context.Refuse(
            FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                         className, go.GetName(), existing->GetClassName()));
    const dynamic_array<int32_t>& conflicts = GetConflictingComponentClasses(classID);
    for (const ComponentRequest& request : context.planned)
    {
        for (int32_t conflict : conflicts)
        {
            if (IsDerivedFromClassID(request.classID, conflict))
                return context.Refuse(
                    FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!",
                                 className, go.GetName(), NameOf(conflict)));
        }
    }
    if (!CanAddComponentOfClass(go, classID))
        return context.Refuse(FormatString(
            "Can't add component '%s' to %s because such a component is already added to the game object!", className,
            go.GetName()));
    if (go.IsPersistent() && (go.GetHideFlags() & 8) != 0)
        return context.Refuse(FormatString("Can't add component '%s' to %s because the game object is a generated "
                                           "prefab and can only be modified through an AssetPostprocessor.",
                                           className, go.GetName()));
    const ClassInfo* info = FindClassInfo(classID);
    if (info != nullptr && info->isAbstract)
        return context.Refuse(FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                                           "type that is derived from '%s' instead.",
                                           className, className));

    context.planned.push_back(ComponentRequest{classID, scriptClass});

    // Copied: the recursion below may not touch the table, but keep the walk independent of it.
    dynamic_array<int32_t> required(GetRequiredComponentClasses(classID), kMemTempAlloc);
    for (int32_t requiredClass : required)
    {
        if (go.FindComponentOfClass(requiredClass) != nullptr || HasPlannedDerivedFrom(context, requiredClass))
            continue;
        if (!CollectRequiredComponent(context, ComponentRequest{requiredClass, nullptr}))
            return false;
    }

    // A script class's own checks and the components its attributes require.
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (classID == kClassIDMonoBehaviour && hooks.checkScriptToAdd != nullptr)
    {
        dynamic_array<ComponentRequest> scriptRequired(kMemTempAlloc);
        EngineString refusal;
        if (!hooks.checkScriptToAdd(go, scriptClass, context.planned, scriptRequired, refusal))
            return context.Refuse(refusal);
        for (const ComponentRequest& request : scriptRequired)
        {
            if (!CollectRequiredComponent(context, request))
                return false;
        }
    }

    context.addList.push_back(ComponentRequest{classID, scriptClass});
    return true;
}

// A requirement nothing satisfies yet: an abstract class is refused with its concrete
// candidates, anything else is collected like a requested component.
bool CollectRequiredComponent(AddContext& context, const ComponentRequest& request)
{
    const ClassInfo* requiredInfo = FindClassInfo(request.classID);
    if (requiredInfo != nullptr && requiredInfo->isAbstract)
    {
        dynamic_array<int32_t> candidates(kMemTempAlloc);
        FindDerivedClassIDs(request.classID, candidates, true);
        EngineString list;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            if (i != 0)
                list += " or ";
            list += FormatString("'%s'", NameOf(candidates[i]));
        }
        return context.Refuse(
            FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                         list.c_str(), context.gameObject.GetName()));
    }
    return CollectComponentsToAdd(context, request.classID, request.scriptClass);
}

Component* ProduceComponent(GameObject& go, int32_t classID, ScriptingClassRef scriptClass, EngineString* error)
{
    if (classID == kClassIDTransform && go.FindComponentOfExactClass(kClassIDTransform) != nullptr)
    {
        if (error != nullptr)
            *error = FormatString("Can't add a %s component because one is already added.", "Transform");
        return nullptr;
    }
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    Component* component = ObjectCast<Component>(object);
    if (component == nullptr)
    {
        if (object != nullptr)
            DestroyObject(object);
        if (error != nullptr)
            *error = FormatString("Can't add component because the component '%s' can't be produced.", NameOf(classID));
        return nullptr;
    }
    int32_t instanceID = component->GetInstanceID();
    component->Reset();
    go.AddComponentInternal(component);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (hooks.setScriptClass != nullptr && IsScriptComponentObject(*component))
    {
        hooks.setScriptClass(*component, scriptClass);
        // An unusable script may have taken the component with it.
        if (FindObjectInMap(instanceID) != component)
            return nullptr;
    }
    component->Reset();
    component->ResetAfterCreation();
    if (IsTransformClassID(classID))
        go.EnsureSingleTransform(classID == kClassIDTransform, true);
    MessagePayload payload = MessagePayload::FromPointer(component, kClassIDComponent);
    go.SendMessage(kOnDidAddComponent, payload);
    // A message handler may have destroyed it.
    if (FindObjectInMap(instanceID) != component)
        return nullptr;
    component->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return component;
}

GameObject* CreateGameObjectV(const char* name, bool activate, bool setHideFlags, uint32_t hideFlags,
                              const char* firstComponent, va_list names)
{
    void* memory = TALVO_MALLOC_ALIGNED(kMemBaseObject, sizeof(GameObject), 16);
    GameObject* go = new (memory) GameObject(kMemBaseObject, kCreateObjectDefault);
    Object::AssignRuntimeInstanceID(go);
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    if (activate)
        go->Activate();
    for (const char* component = firstComponent; component != nullptr; component = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByName(*go, component, &error) == nullptr)
            LogString(error.c_str(), 0, "", component == firstComponent ? 687 : 695, 1, 0);
    }
    return go;
}
} // namespace

const dynamic_array<int32_t>& GetRequiredComponentClasses(int32_t classID)
{
    Tables& tables = BuildComponentRequirementTables();
    if (classID < 0 || classID >= kClassMatrixSize)
        return tables.empty;
    return tables.required[classID];
}

const dynamic_array<int32_t>& GetConflictingComponentClasses(int32_t classID)
{
    Tables& tables = BuildComponentRequirementTables();
    if (classID < 0 || classID >= kClassMatrixSize)
        return tables.empty;
    return tables.conflicting[classID];
}

bool IsMultipleComponentAllowed(int32_t classID)
{
    BuildComponentRequirementTables();
    return std::find(std::begin(kAllowMultiple), std::end(kAllowMultiple), classID) != std::end(kAllowMultiple);
}

bool CanAddComponentOfClass(const GameObject& gameObject, int32_t classID)
{
    return (gameObject.CountDerivedComponents(classID) == 0 || IsMultipleComponentAllowed(classID)) &&
           gameObject.FindConflictingComponent(classID) == nullptr;
}

void ResetComponentRequirements()
{
    if (gTables == nullptr)
        return;
    gTables->~Tables();
    TALVO_FREE(kMemResource, gTables);
    gTables = nullptr;
}

Component* AddComponent(GameObject& gameObject, int32_t classID, ScriptingClassRef scriptClass, EngineString* error)
{
    AddContext context(gameObject, error);
    if (!CollectComponentsToAdd(context, classID, scriptClass))
        return nullptr;
    Component* result = nullptr;
    for (const ComponentRequest& request : context.addList)
    {
        EngineString ownError;
        result = ProduceComponent(gameObject, request.classID, request.scriptClass, error != nullptr ? &ownError : nullptr);
        if (error != nullptr && !ownError.empty())
            *error += ownError;
    }
    return result;
}

Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error)
{
    if (name == nullptr)
        return nullptr;
    if (std::strncmp(name, "TalvoEngine.", 12) == 0)
        name += 12;
    int32_t classID = ClassIDFromName(name);
    if (classID != -1 && IsDerivedFromClassID(classID, kClassIDComponent))
        return AddComponent(gameObject, classID, nullptr, error);
    const ScriptComponentHooks& hooks = GetScriptComponentHooks();
    if (hooks.findScriptClassByName != nullptr)
    {
        if (ScriptingClassRef scriptClass = hooks.findScriptClassByName(name))
            return AddComponent(gameObject, kClassIDMonoBehaviour, scriptClass, error);
    }
    if (error != nullptr)
    {
        if (classID == -1)
            *error = FormatString("Can't add component because class '%s' doesn't exist!", name);
        else
            *error = FormatString("Can't add component because '%s' is not derived from Component.", name);
    }
    return nullptr;
}

void AddComponentsByName(GameObject& gameObject, const char* firstName, ...)
{
    if (firstName == nullptr)
        return;
    va_list names;
    va_start(names, firstName);
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            LogString(error.c_str(), 0, "", name == firstName ? 687 : 695, 1, 0);
    }
    va_end(names);
}

GameObject* CreateGameObject(const char* name, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject* go = CreateGameObjectV(name, true, false, 0, firstComponent, names);
    va_end(names);
    return go;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags,
                                          const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject* go = CreateGameObjectV(name, activate, true, hideFlags, firstComponent, names);
    va_end(names);
    return go;
}
