/*
 * Lets managed scripts drive native objects: a call takes the script-side wrapper, finds the
 * native object behind it, converts the arguments, hands the work to an engine function and wraps
 * or converts what comes back. GetNativeObjectOrThrow is used where a missing native object must
 * raise, and ScriptingObjectGetCachedPtr where null is an expected input that the code deals with
 * or passes on. Component calls first step to the owning game object, which can be null, and then
 * do the same work as their GameObject counterparts. Typed component searches fill in a
 * ScriptingTypeQuery for GetComponentsImplementation, and tag names go through
 * TagFromScriptingString. No state is kept here between calls, and the code counts on the raising
 * functions not returning.
 */
#include "Runtime/Scripting/ObjectModelBindings.h"

#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Instantiate.h"
#include "Runtime/Scene/RuntimeSceneManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The result slot is the pointer-sized word before the address the caller passes. The
// slot is written before a null receiver raises, so the caller never reads a stale value.
void FastPathInto(GameObject* gameObject, ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    // The cast comes before the subtraction so that it steps back one whole pointer, not one byte:
    // with 8-byte pointers, a resultEnd of 0x1008 gives the slot at 0x1000.
    ScriptingObjectRef* slot = static_cast<ScriptingObjectRef*>(resultEnd) - 1;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        // Control must not come back from this call, since the line after the block dereferences
        // gameObject.
        RaiseNullReferenceForObject(self);
    }
    *slot = GetComponentFastPath(*gameObject, type);
}

// The first component of a game object is always its Transform (or RectTransform).
ScriptingObjectRef TransformOf(GameObject& gameObject)
{
    // An empty component list gives null, so index 0 is read only when it exists.
    if (gameObject.GetComponentCount() == 0)
        return nullptr;
    return GetOrCreateScriptingObject(&gameObject.GetComponentAtIndex(0));
}

// Gives null both when the wrapper has no native component and when the component has no game
// object. It doesn't raise, because FastPathInto has to clear the result slot before any exception
// leaves the call.
GameObject* GameObjectOfComponent(ScriptingObjectRef self)
{
    Component* component = static_cast<Component*>(ScriptingObjectGetCachedPtr(self));
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}
} // namespace

ScriptingObjectRef Component_CUSTOM_get_gameObject(ScriptingObjectRef self)
{
    // A missing component raises here, but a component without a game object does not: its null
    // pointer goes on to GetOrCreateScriptingObject. Component_CUSTOM_get_transform treats the
    // same case as an error.
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    return GetOrCreateScriptingObject(gameObject);
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    FastPathInto(GameObjectOfComponent(self), self, type, resultEnd);
}

void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    // Read without the throwing helper, so that a null receiver reaches FastPathInto and the slot
    // is written before the exception.
    GameObject* gameObject = static_cast<GameObject*>(ScriptingObjectGetCachedPtr(self));
    FastPathInto(gameObject, self, type, resultEnd);
}

void Component_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                  int32_t)
{
    // Two failures are kept apart: a missing component raises, while a component with no game
    // object drops the message without an error.
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject != nullptr)
        SendMessageToScripts(*gameObject, methodName.ToUTF8().c_str(), value);
}

void GameObject_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                   int32_t)
{
    // The temporary UTF-8 string lives until the end of the full expression, so the c_str()
    // pointer is valid for the whole send but not after it.
    SendMessageToScripts(*GetNativeObjectOrThrow<GameObject>(self), methodName.ToUTF8().c_str(), value);
}

uint32_t TagFromScriptingString(ScriptingStringArg tag)
{
    // Null has its own exception type and must be caught before ToUTF8 is called on the argument.
    if (tag.IsNull())
        RaiseNullReferenceException("Tag: tag name is null.");
    const EngineString name = tag.ToUTF8();
    const TagManager* tags = GetTagManager();
    // With no tag manager the number becomes -1, so that case ends in the same "is not defined"
    // error as an unknown name.
    const int32_t number = tags != nullptr ? tags->StringToTag(name.c_str()) : -1;
    // Negative numbers have to stop here: cast to unsigned, -1 would turn into 4294967295, and
    // callers that narrow to 16 bits would see 65535 as if it were a tag.
    if (number < 0)
        RaiseTalvoException("Tag: %s is not defined.", name.c_str());
    return static_cast<uint32_t>(number);
}

ScriptingStringRef Object_CUSTOM_get_name(ScriptingObjectRef self)
{
    return ScriptingStringNew(GetNativeObjectOrThrow<Object>(self)->GetName());
}

void Object_CUSTOM_set_name(ScriptingObjectRef self, ScriptingStringArg name)
{
    // The receiver is resolved before the name is converted, so a missing object raises without
    // any string work.
    Object* object = GetNativeObjectOrThrow<Object>(self);
    object->SetName(name.ToUTF8().c_str());
}

int32_t Object_CUSTOM_get_hideFlags(ScriptingObjectRef self)
{
    return static_cast<int32_t>(GetNativeObjectOrThrow<Object>(self)->GetHideFlags());
}

void Object_CUSTOM_set_hideFlags(ScriptingObjectRef self, int32_t flags)
{
    GetNativeObjectOrThrow<Object>(self)->SetHideFlags(static_cast<uint32_t>(flags));
}

ScriptingObjectRef Component_CUSTOM_get_transform(ScriptingObjectRef self)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    // The check is needed because TransformOf takes a reference and can't be given a null game
    // object.
    if (gameObject == nullptr)
        RaiseTalvoException("The component is not attached to any game object!");
    return TransformOf(*gameObject);
}

int32_t Component_CUSTOM_CompareTag(ScriptingObjectRef self, ScriptingStringArg tag)
{
    // The name is converted first: a bad name raises before a bad receiver.
    const uint32_t number = TagFromScriptingString(tag);
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    // Tags are compared as numbers, not as text. A component without a game object answers false,
    // whereas an undefined tag name has already raised by this point.
    return ScriptingBoolOut(gameObject != nullptr && gameObject->GetTag() == number);
}

ScriptingObjectRef GameObject_CUSTOM_get_transform(ScriptingObjectRef self)
{
    return TransformOf(*GetNativeObjectOrThrow<GameObject>(self));
}

int32_t GameObject_CUSTOM_get_layer(ScriptingObjectRef self)
{
    return static_cast<int32_t>(GetNativeObjectOrThrow<GameObject>(self)->GetLayer());
}

void GameObject_CUSTOM_set_layer(ScriptingObjectRef self, int32_t layer)
{
    // A negative layer is as far out of range as one above 31.
    GetNativeObjectOrThrow<GameObject>(self)->SetLayer(static_cast<uint32_t>(layer));
}

void GameObject_CUSTOM_SetActive(ScriptingObjectRef self, int32_t active)
{
    GetNativeObjectOrThrow<GameObject>(self)->SetActive(ScriptingBoolIn(active));
}

int32_t GameObject_CUSTOM_get_activeSelf(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<GameObject>(self)->IsSelfActive());
}

int32_t GameObject_CUSTOM_get_activeInHierarchy(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<GameObject>(self)->IsActive());
}

ScriptingStringRef GameObject_CUSTOM_get_tag(ScriptingObjectRef self)
{
    const uint32_t number = GetNativeObjectOrThrow<GameObject>(self)->GetTag();
    const TagManager* tags = GetTagManager();
    // A number whose name is empty counts as undefined, and so does any number when there is no
    // tag manager. The null test must come first, as the second half dereferences tags.
    if (tags == nullptr || tags->TagToString(number).empty())
        RaiseTalvoException("GameObject has undefined tag!");
    const EngineString& name = tags->TagToString(number);
    return ScriptingStringNewWithLength(name.c_str(), name.size());
}

void GameObject_CUSTOM_set_tag(ScriptingObjectRef self, ScriptingStringArg tag)
{
    // The receiver is checked before the tag name, the reverse of Component_CUSTOM_CompareTag:
    // when both are bad, the receiver's exception is the one raised.
    GameObject* gameObject = GetNativeObjectOrThrow<GameObject>(self);
    // Tags are stored in 16 bits, so a number above 65535 would lose its high bits here; negative
    // ones were already rejected by TagFromScriptingString.
    gameObject->SetTag(static_cast<uint16_t>(TagFromScriptingString(tag)));
}

void Object_CUSTOM_Destroy(ScriptingObjectRef object, float delaySeconds)
{
    // The request carries the instance ID instead of a native pointer, and nothing here raises if
    // the native object is already gone.
    DestroyObjectFromScripting(ScriptingObjectGetInstanceID(object), delaySeconds);
}

void Object_CUSTOM_DestroyImmediate(ScriptingObjectRef object, int32_t)
{
    // Whether assets may go is read and not used: scripts never destroy assets here.
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(object));
    // A wrapper without a native object passes null on instead of raising.
    DestroyObjectFromScriptingImmediate(native, false);
}

ScriptingArrayRef Object_CUSTOM_FindObjectsOfType(ScriptingObjectRef type)
{
    return FindAllObjectsOfType(type, kFindSceneObjectsOnly);
}

ScriptingArrayRef Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectRef type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectRef object)
{
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(object));
    // A null or already destroyed object is ignored without an exception.
    if (native != nullptr)
        GetRuntimeSceneManager().DontDestroyOnLoad(native);
}

ScriptingStringRef Object_CUSTOM_ToString(ScriptingObjectRef self)
{
    // The pointer may be null, and DescribeObject receives it as it is, so asking for the text of
    // a destroyed object doesn't raise here.
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(self));
    const EngineString text = DescribeObject(native);
    return ScriptingStringNewWithLength(text.c_str(), text.size());
}

int32_t Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // ID 0 is answered at once and never reaches either lookup.
    if (instanceID == 0)
        return ScriptingBoolOut(false);
    // Loaded objects are looked up first; the persistent manager is asked only when that fails. An
    // object that is on disk but not loaded therefore still counts as existing.
    if (FindObjectInMap(instanceID) != nullptr)
        return ScriptingBoolOut(true);
    return ScriptingBoolOut(GetPersistentManager().IsObjectAvailableOnDisk(instanceID));
}

ScriptingObjectRef Component_CUSTOM_GetComponent(ScriptingObjectRef self, ScriptingStringArg typeName)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return GetComponentByTypeName(*gameObject, typeName.ToUTF8().c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectRef self, ScriptingObjectRef type,
                                                    ScriptingObjectRef resultList)
{
    // Matches are delivered through the caller's resultList, so the return value is dropped. The
    // game object isn't checked here and can be null for a detached component, unlike in the
    // GameObject queries below.
    ScriptingTypeQuery query;
    query.gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    query.systemType = type;
    query.resultList = resultList;
    query.includeInactive = true;
    GetComponentsImplementation(query);
}

void Component_CUSTOM_SendMessageUpwards(ScriptingObjectRef self, ScriptingStringArg methodName,
                                         ScriptingObjectRef value, int32_t)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject != nullptr)
        SendMessageUpwardsToScripts(*gameObject, methodName.ToUTF8().c_str(), value);
}

void Component_CUSTOM_BroadcastMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                       int32_t)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject != nullptr)
        BroadcastMessageToScripts(*gameObject, methodName.ToUTF8().c_str(), value);
}

ScriptingObjectRef GameObject_CUSTOM_GetComponent(ScriptingObjectRef self, ScriptingObjectRef type)
{
    // Fields not assigned keep the defaults of ScriptingTypeQuery. Here recursive is left alone,
    // which is what sets this search apart from the InChildren and InParent forms.
    ScriptingTypeQuery query;
    query.gameObject = GetNativeObjectOrThrow<GameObject>(self);
    query.systemType = type;
    query.single = true;
    query.includeInactive = true;
    query.searchTypeAsArrayElementType = true;
    return GetComponentsImplementation(query);
}

ScriptingObjectRef GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectRef self, ScriptingObjectRef type,
                                                           int32_t includeInactive)
{
    ScriptingTypeQuery query;
    query.gameObject = GetNativeObjectOrThrow<GameObject>(self);
    query.systemType = type;
    query.recursive = true;
    query.single = true;
    query.includeInactive = ScriptingBoolIn(includeInactive);
    query.searchTypeAsArrayElementType = true;
    return GetComponentsImplementation(query);
}

ScriptingObjectRef GameObject_CUSTOM_GetComponentInParent(ScriptingObjectRef self, ScriptingObjectRef type)
{
    // This is the one query here that leaves includeInactive at its default; the script has no
    // parameter to change it.
    ScriptingTypeQuery query;
    query.gameObject = GetNativeObjectOrThrow<GameObject>(self);
    query.systemType = type;
    query.recursive = true;
    query.single = true;
    query.searchParents = kSearchParents;
    query.searchTypeAsArrayElementType = true;
    return GetComponentsImplementation(query);
}

ScriptingObjectRef GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectRef self, ScriptingObjectRef type,
                                                          int32_t useSearchTypeAsArrayReturnType, int32_t recursive,
                                                          int32_t includeInactive, int32_t searchParents,
                                                          ScriptingObjectRef resultList)
{
    // The general form: the script chooses every option except single, which stays at its default.
    // Integer flags go through ScriptingBoolIn, and searchParents picks between the two direction
    // constants.
    ScriptingTypeQuery query;
    query.gameObject = GetNativeObjectOrThrow<GameObject>(self);
    query.systemType = type;
    query.resultList = resultList;
    query.recursive = ScriptingBoolIn(recursive);
    query.includeInactive = ScriptingBoolIn(includeInactive);
    query.searchParents = ScriptingBoolIn(searchParents) ? kSearchParents : kSearchChildren;
    query.searchTypeAsArrayElementType = ScriptingBoolIn(useSearchTypeAsArrayReturnType);
    return GetComponentsImplementation(query);
}

ScriptingObjectRef GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringArg tag)
{
    // An undefined tag raises before the search starts. A defined tag that no object carries is
    // not an error here: whatever the search returns goes straight to the wrapper lookup.
    GameObject* found = FindGameObjectWithTag(static_cast<uint16_t>(TagFromScriptingString(tag)));
    return GetOrCreateScriptingObject(found);
}

ScriptingObjectRef GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectRef self, ScriptingObjectRef type)
{
    return AddComponentFromScripting(*GetNativeObjectOrThrow<GameObject>(self), type);
}

void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectRef self, ScriptingStringArg name)
{
    // Only a null name gets the default text. The result is held in a local so that c_str() stays
    // valid during the creation call.
    const EngineString text = name.IsNull() ? EngineString("New Game Object") : name.ToUTF8();
    // The object is created with a Transform from the start, which keeps the rule TransformOf
    // depends on: component 0 is the transform.
    GameObject* gameObject = CreateGameObject(text.c_str(), "Transform", nullptr);
    // The script object already exists as self, so the new native object is tied to it rather than
    // given a second wrapper through GetOrCreateScriptingObject.
    if (gameObject != nullptr && self != nullptr)
        BindScriptingWrapper(self, *gameObject);
}

ScriptingObjectRef Object_CUSTOM_Internal_CloneSingle(ScriptingObjectRef original)
{
    Object* clone = CloneSingleObject(GetNativeObjectOrThrow<Object>(original));
    return GetOrCreateScriptingObject(clone);
}

ScriptingObjectRef Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectRef original,
                                                                          const Vector3f* position,
                                                                          const Quaternionf* rotation)
{
    // Resolved in its own statement so that a missing original raises before a null position or
    // rotation. Between those two the order is open, because C++ doesn't fix the order in which
    // arguments are evaluated.
    Object* source = GetNativeObjectOrThrow<Object>(original);
    Object* clone = InstantiateSingleObject(source, *RaiseIfNullArgument(position), *RaiseIfNullArgument(rotation));
    return GetOrCreateScriptingObject(clone);
}
