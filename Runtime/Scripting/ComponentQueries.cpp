#include "Runtime/Scripting/ComponentQueries.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
enum class SearchKind
{
    EngineClass,
    ScriptClass,
    Interface,
};

// The kind of the searched type, decided once per query.
class ComponentMatcher
{
public:
    explicit ComponentMatcher(ScriptingClassRef klass) : m_Class(klass)
    {
        m_Manager = FindMonoManager();
        m_ClassID = m_Manager != nullptr ? m_Manager->ScriptingClassToClassID(klass) : -1;
        if (m_ClassID != -1)
            m_Kind = SearchKind::EngineClass;
        else if (!ScriptingClassIsInterface(klass))
            m_Kind = SearchKind::ScriptClass;
        else
            m_Kind = SearchKind::Interface;
    }

    bool Matches(GameObject& gameObject, int32_t index) const
    {
        const int32_t classID = gameObject.GetComponentClassIDAtIndex(index);
        Component& component = gameObject.GetComponentAtIndex(index);
        switch (m_Kind)
        {
        case SearchKind::EngineClass:
            return IsDerivedFromClassID(classID, m_ClassID);
        case SearchKind::ScriptClass:
            return classID == kClassIDMonoBehaviour &&
                   ScriptingClassDerivesFrom(static_cast<MonoBehaviour&>(component).GetClass(), m_Class);
        case SearchKind::Interface:
        {
            ScriptingClassRef managed = classID == kClassIDMonoBehaviour
                                            ? static_cast<MonoBehaviour&>(component).GetClass()
                                            : (m_Manager != nullptr ? m_Manager->ClassIDToScriptingClass(classID) : nullptr);
            return managed != nullptr && ScriptingClassIsSubclassOf(managed, m_Class);
        }
        }
        return false;
    }

private:
    ScriptingClassRef m_Class;
    const MonoManager* m_Manager;
    int32_t m_ClassID;
    SearchKind m_Kind;
};

struct ComponentSearch
{
    const ComponentMatcher& matcher;
    bool single;
    dynamic_array<Component*>& found;

    // True when a single search is done.
    bool Visit(GameObject& gameObject)
    {
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!matcher.Matches(gameObject, i))
                continue;
            found.push_back(&gameObject.GetComponentAtIndex(i));
            if (single)
                return true;
        }
        return false;
    }

    // Depth first in child order; a child whose own active flag is off is skipped with
    // its subtree unless inactive objects count.
    bool VisitChildren(GameObject& gameObject, bool includeInactive)
    {
        const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
        Component* transform = gameObject.GetTransform();
        if (hooks == nullptr || transform == nullptr)
            return false;
        for (int32_t i = 0; i < hooks->getChildCount(transform); ++i)
        {
            Component* childTransform = hooks->getChild(transform, i);
            GameObject* child = childTransform != nullptr ? childTransform->GetGameObjectPtr() : nullptr;
            if (child == nullptr || (!includeInactive && !child->IsSelfActive()))
                continue;
            if (Visit(*child) || VisitChildren(*child, includeInactive))
                return true;
        }
        return false;
    }
};

ScriptingObjectRef WrapperOf(Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (ScriptingObjectRef cached = component->GetScriptingWrapper())
        return cached;
    return GetOrCreateScriptingObject(component);
}
} // namespace

ScriptingObjectRef GetComponentsImplementation(const ScriptingTypeQuery& query)
{
    if (query.systemType == nullptr)
        RaiseArgumentException("Type cannot be null.");
    const ScriptingClassRef klass = ScriptingClassFromSystemType(query.systemType);
    const ComponentMatcher matcher(klass);
    dynamic_array<Component*> found(kMemTempAlloc);
    if (!query.single)
        found.reserve(10);
    ComponentSearch search{matcher, query.single, found};

    GameObject* start = query.gameObject;
    if (start != nullptr)
    {
        if (!query.recursive)
        {
            search.Visit(*start);
        }
        else if (query.searchParents == kSearchParents)
        {
            // Inactive ancestors are climbed past without being searched.
            for (GameObject* current = start; current != nullptr; current = GetParentGameObject(*current))
            {
                if ((query.includeInactive || current->IsActive()) && search.Visit(*current))
                    break;
            }
        }
        else if (!search.Visit(*start))
        {
            search.VisitChildren(*start, query.includeInactive);
        }
    }

    if (query.single)
        return WrapperOf(found.empty() ? nullptr : found[0]);

    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const ScriptingClassRef elementClass =
        query.searchTypeAsArrayElementType ? klass : (engine != nullptr ? engine->component : nullptr);
    const int count = static_cast<int>(found.size());
    dynamic_array<ScriptingObjectRef> wrappers(kMemTempAlloc);
    wrappers.resize(found.size(), nullptr);
    for (int i = 0; i < count; ++i)
        wrappers[i] = WrapperOf(found[i]);
    if (query.resultList != nullptr)
    {
        ScriptingFillList(query.resultList, elementClass, wrappers.data(), count, true);
        return nullptr;
    }
    ScriptingArrayRef array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectRef), count);
    for (int i = 0; array != nullptr && i < count; ++i)
        ScriptingArraySetElement(array, i, wrappers[i]);
    return array;
}

ScriptingObjectRef GetComponentFastPath(GameObject& gameObject, ScriptingObjectRef systemType)
{
    const MonoManager* manager = FindMonoManager();
    const ScriptingClassRef klass = ScriptingClassFromSystemType(systemType);
    const int32_t classID = manager != nullptr && klass != nullptr ? manager->ScriptingClassToClassID(klass) : -1;
    if (classID == -1)
    {
        ScriptingTypeQuery query;
        query.gameObject = &gameObject;
        query.systemType = systemType;
        query.single = true;
        query.includeInactive = true;
        query.searchTypeAsArrayElementType = true;
        return GetComponentsImplementation(query);
    }
    return WrapperOf(gameObject.FindComponentOfClass(classID));
}

ScriptingObjectRef GetComponentByTypeName(GameObject& gameObject, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const int32_t classID = ClassIDFromName(name);
    if (classID != -1 && IsDerivedFromClassID(classID, kClassIDComponent))
        return WrapperOf(gameObject.FindComponentOfClass(classID));

    ScriptingClassRef klass = nullptr;
    MonoManager* manager = FindMonoManager();
    if (MonoScript* script = manager != nullptr ? FindMonoScriptByClassName(manager->GetScripts(), name) : nullptr)
        klass = script->GetClass();
    if (klass == nullptr && name[0] != '\0')
    {
        // The last script component whose full class name is the name gives the class.
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = CastToMonoBehaviour(&gameObject.GetComponentAtIndex(i));
            if (behaviour != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    if (klass == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = CastToMonoBehaviour(&gameObject.GetComponentAtIndex(i));
        ScriptingObjectRef instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && ScriptingClassDerivesFrom(ScriptingObjectGetClass(instance), klass))
            return instance;
    }
    return nullptr;
}
