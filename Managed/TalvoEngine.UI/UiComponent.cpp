/*
 * Holds the non-template code behind the UI framework's shared helpers: the generic definitions of
 * the three container types, the pool's error log, the text helpers and the runtime description of
 * UiComponent.
 */
#include "Managed/TalvoEngine.UI/UiComponent.h"

#include <cstdio>

#include "Managed/TalvoEngine.UI/UiCollections.h"

namespace TalvoEngine::UI
{
// The function static is made on the first call, so every element type's class refers to one
// shared definition. The two functions below work the same way.
aot::Class* UiIndexedSetDefinition()
{
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.UI", "UiIndexedSet`1", 1);
    return s_Definition;
}

aot::Class* UiObjectPoolDefinition()
{
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.UI", "UiObjectPool`1", 1);
    return s_Definition;
}

aot::Class* UiListPoolDefinition()
{
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.UI", "UiListPool`1", 1);
    return s_Definition;
}

void LogRefusedRelease(bool isNull)
{
    Debug::LogError(isNull ? AOT_STRING("Internal error. Trying to release null to the pool; the release is refused.")
                           : AOT_STRING("Internal error. Trying to release an object that is already in the pool; the release is refused."));
}

std::string TextOf(System::Object* object)
{
    // Tested first because ToString cannot be called on null; messages then read "Null".
    if (object == nullptr)
        return "Null";
    return aot::StringToUTF8(object->ToString());
}

std::string TextOf(float value)
{
    char text[32];
    // Six significant digits hide the float's rounding: 0.1f prints as 0.1. The longest results,
    // such as -1.17549e-38, fit the buffer easily.
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}

AOT_DEFINE_CLASS(UiComponent, "TalvoEngine.UI", "UiComponent")
{
    d.Flags(aot::kTypeAttrAbstract);
    AOT_METHOD(Awake);
    AOT_METHOD(OnEnable);
    AOT_METHOD(Start);
    AOT_METHOD(OnDisable);
    AOT_METHOD(OnDestroy);
    AOT_METHOD(IsLive);
    AOT_METHOD(OnRectTransformDimensionsChange);
    AOT_METHOD(OnBeforeTransformParentChanged);
    AOT_METHOD(OnTransformParentChanged);
    AOT_METHOD(OnDidApplyAnimationProperties);
    AOT_METHOD(OnCanvasGroupChanged);
    AOT_METHOD(OnCanvasHierarchyChanged);
    AOT_METHOD(IsGone);
}
} // namespace TalvoEngine::UI
