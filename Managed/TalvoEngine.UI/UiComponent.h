#pragma once

// The base of every UI script component, and the small helpers the framework shares.
// The engine delivers its messages by name; the defaults do nothing.

#include <string>

#include "Managed/TalvoEngine/Attributes.h"
#include "Managed/TalvoEngine/GameObject.h"
#include "Platform/AotRuntime/AotCollections.h"

namespace TalvoEngine::UI
{
class UiComponent : public MonoBehaviour
{
    AOT_CLASS(UiComponent, MonoBehaviour)
    UiComponent() {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled and on an object active in the hierarchy.
    virtual bool IsLive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}

    // The native component has been destroyed.
    bool IsGone() { return TalvoEngine::Object::op_Equality(this, nullptr); }
};

// Engine equality: a destroyed object counts as null.
inline bool Alive(TalvoEngine::Object* object)
{
    return TalvoEngine::Object::op_Implicit(object);
}
inline bool Same(TalvoEngine::Object* a, TalvoEngine::Object* b)
{
    return TalvoEngine::Object::op_Equality(a, b);
}

// An object's text for the diagnostic texts ("Null" for none).
std::string TextOf(System::Object* object);
std::string TextOf(float value);

// A component's menu path in the editor, as a class attribute initialiser.
template <aot::LiteralText Path, int32_t Order = 0>
void MenuPath(System::Object* attribute)
{
    auto* menu = static_cast<AddComponentMenu*>(attribute);
    menu->m_AddComponentMenu = AOT_STRING(Path.value);
    menu->m_Ordering = Order;
}
} // namespace TalvoEngine::UI
