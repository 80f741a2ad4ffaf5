/*
 * Gives the animation bindings access to managed script components through a table of plain
 * functions. A curve's script selects the component, and further functions supply its instance,
 * class and field layout. AnimationScriptReferenceField finds a reference field by name and
 * reports its offset; the get and set functions read or write such a field by address, trading
 * managed references for instance IDs.
 */
#include "Runtime/Animation/Legacy/AnimationScriptBinding.h"

#include <cstring>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"

namespace
{
// Matches by class, not by script asset: a curve made for a base script also finds a component
// whose class derives from it. With several matches the first in component order wins.
Object* AnimationScriptComponentWithScript(GameObject& gameObject, int32_t scriptInstanceID)
{
    // A reference that is no script asset counts as no script.
    MonoScript* script = ObjectCast<MonoScript>(LookupObjectByInstanceID(scriptInstanceID, kLookupMayLoad));
    const ScriptingClassRef scriptClass = script != nullptr ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&gameObject.GetComponentAtIndex(i));
        if (behaviour == nullptr)
            continue;
        const ScriptingClassRef klass = behaviour->GetClass();
        if (klass != nullptr && (klass == scriptClass || ScriptingClassDerivesFrom(klass, scriptClass)))
            return behaviour;
    }
    return nullptr;
}

void* AnimationScriptInstance(Object& component)
{
    MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
    return behaviour != nullptr ? static_cast<void*>(behaviour->GetInstance()) : nullptr;
}

const void* AnimationScriptClass(Object& component)
{
    MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
    return behaviour != nullptr ? static_cast<const void*>(behaviour->GetClass()) : nullptr;
}

// Resets the tree first, so an object that is no script component leaves it empty rather than with
// an earlier layout.
void AnimationScriptLayout(Object& component, TypeTree& tree)
{
    tree.Reset();
    MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component);
    if (behaviour == nullptr)
        return;
    // The native and script ranges have to be set on the transfer before BuildTypeTree describes
    // the fields through it.
    TypeTreeBuildTransfer transfer(tree, 0, tree.GetMemoryLabel());
    if (const ClassInfo* info = FindClassInfo(component.GetClassID()))
        transfer.SetNativeRange(&component, info->instanceSize);
    ScriptingObjectRef instance = behaviour->GetInstance();
    const ScriptingClassRef klass = behaviour->GetClass();
    // The script's fields are recorded relative to the managed instance (bit 31 set).
    if (instance != nullptr && klass != nullptr)
        transfer.SetScriptRange(instance, ScriptingClassGetInstanceSize(klass));
    component.BuildTypeTree(transfer);
}

// Accepts only fields whose type code is a plain class, so numbers and strings give false. The two
// outputs are written only on success.
bool AnimationScriptReferenceField(const void* scriptClass, const char* name, int32_t& offset, int32_t& classID)
{
    ScriptingFieldRef field =
        ScriptingClassGetFieldByName(const_cast<ScriptingClassRef>(static_cast<const aot::Class*>(scriptClass)), name);
    if (field == nullptr)
        return false;
    const ScriptingTypeRef type = ScriptingFieldGetType(field);
    if (ScriptingTypeGetTypeCode(type) != aot::kTypeClass)
        return false;
    const ScriptingClassRef fieldClass = ScriptingClassFromType(type);
    if (fieldClass == nullptr)
        return false;
    offset = ScriptingFieldGetOffset(field);
    classID = ScriptingClassToNativeClassID(fieldClass);
    return true;
}

// The bytes at the address are the managed reference itself. A null reference reads as instance ID
// 0.
int32_t AnimationScriptGetReference(const void* field)
{
    ScriptingObjectRef reference = nullptr;
    std::memcpy(&reference, field, sizeof(reference));
    return reference != nullptr ? ScriptingObjectGetInstanceID(reference) : 0;
}

// Stores the wrapper in every case and reports whether the reference changed, so writing the same
// object again returns false.
bool AnimationScriptSetReference(void* field, int32_t instanceID)
{
    ScriptingObjectRef previous = nullptr;
    std::memcpy(&previous, field, sizeof(previous));
    ScriptingObjectRef wrapper = InstanceIDToScriptingObject(instanceID);
    std::memcpy(field, &wrapper, sizeof(wrapper));
    return previous != wrapper;
}

// The entries are matched to the members of ScriptBindingSupport by position, so their order has
// to follow that declaration.
const ScriptBindingSupport kAnimationScriptSupport = {
    &AnimationScriptComponentWithScript, &AnimationScriptInstance,     &AnimationScriptClass,
    &AnimationScriptLayout,              &AnimationScriptReferenceField, &AnimationScriptGetReference,
    &AnimationScriptSetReference,
};
} // namespace

// Returns the same object on each call. CleanupAnimationModule depends on that: it compares
// addresses to tell whether this table is still the installed one.
const ScriptBindingSupport& GetAnimationScriptBindingSupport()
{
    return kAnimationScriptSupport;
}
