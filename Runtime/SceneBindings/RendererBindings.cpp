/*
 * Forwards managed renderer calls to the native Renderer: the receiver is unwrapped first, then
 * the renderer's own accessor does the work. Both material setters share one helper and so behave
 * alike, while the two material getters go through GetInstantiatedMaterial and return wrappers of
 * what it yields.
 */
#include "Runtime/SceneBindings/RendererBindings.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
Renderer& ThisRenderer(ScriptingObjectRef self)
{
    return *GetNativeObjectOrThrow<Renderer>(self);
}

// Slot 0 takes the material; a renderer without slots gets one, the others are kept.
void SetFirstMaterial(ScriptingObjectRef self, ScriptingObjectRef material)
{
    Renderer& renderer = ThisRenderer(self);
    // Slot 0 has to exist before SetMaterial(0, ...) below. With 0 slots the count becomes 1; with
    // 3 it stays 3, and slots 1 and 2 keep their materials.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    // The slot receives an instance ID in a PPtr, so unlike self the material does not pass
    // through the throwing unwrap.
    renderer.SetMaterial(0, PPtr<Material>(ScriptingObjectGetInstanceID(material)));
}
} // namespace

void Renderer_CUSTOM_set_enabled(ScriptingObjectRef self, int32_t enabled)
{
    ThisRenderer(self).SetEnabled(ScriptingBoolIn(enabled));
}

ScriptingObjectRef Renderer_CUSTOM_get_material(ScriptingObjectRef self)
{
    return GetOrCreateScriptingObject(ThisRenderer(self).GetInstantiatedMaterial(0, false));
}

void Renderer_CUSTOM_set_material(ScriptingObjectRef self, ScriptingObjectRef material)
{
    SetFirstMaterial(self, material);
}

void Renderer_CUSTOM_set_sharedMaterial(ScriptingObjectRef self, ScriptingObjectRef material)
{
    SetFirstMaterial(self, material);
}

ScriptingArrayRef Renderer_CUSTOM_get_materials(ScriptingObjectRef self)
{
    Renderer& renderer = ThisRenderer(self);
    const int32_t count = renderer.GetMaterialCount();
    ScriptingArrayRef array =
        ScriptingArrayNew(GetScriptingClassForClassID(Material::kClassID), sizeof(ScriptingObjectRef), count);
    // The material is fetched before the array is tested, so every slot is instantiated even when
    // there is no array to fill.
    for (int32_t i = 0; i < count; ++i)
    {
        Material* copy = renderer.GetInstantiatedMaterial(i, false);
        // No array without the managed Material class (an image that lacks it).
        if (array != nullptr)
            ScriptingArraySetElement(array, i, GetOrCreateScriptingObject(copy));
    }
    return array;
}

int32_t Renderer_CUSTOM_get_sortingLayerID(ScriptingObjectRef self)
{
    return ThisRenderer(self).GetSortingLayerID();
}

int32_t Renderer_CUSTOM_get_sortingOrder(ScriptingObjectRef self)
{
    return ThisRenderer(self).GetSortingOrder();
}
