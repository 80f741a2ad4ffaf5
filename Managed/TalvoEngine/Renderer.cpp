/*
 * Forwards renderer, light and sorting layer members to the engine through internal calls named by
 * their managed signatures, then registers the classes and those members with the runtime's
 * metadata. No result is kept on this side, so each getter asks the engine again. Booleans are
 * converted to the internal calls' own Bool type, and a color crosses through a pointer instead of
 * by value.
 */
#include "Managed/TalvoEngine/Renderer.h"

namespace TalvoEngine
{
// ---- Renderer ---------------------------------------------------------------------------------

void Renderer::set_enabled(bool value)
{
    // The text holds the full managed signature, so a change of parameters has to be made in the
    // text and in the function pointer type together.
    AOT_ICALL(void (*)(Renderer*, icall::Bool), "TalvoEngine.Renderer::set_enabled(System.Boolean)")
    (this, icall::ToNative(value));
}

Material* Renderer::get_material()
{
    return AOT_ICALL(Material * (*)(Renderer*), "TalvoEngine.Renderer::get_material()")(this);
}

void Renderer::set_material(Material* value)
{
    AOT_ICALL(void (*)(Renderer*, Material*), "TalvoEngine.Renderer::set_material(TalvoEngine.Material)")(this, value);
}

void Renderer::set_sharedMaterial(Material* value)
{
    AOT_ICALL(void (*)(Renderer*, Material*), "TalvoEngine.Renderer::set_sharedMaterial(TalvoEngine.Material)")
    (this, value);
}

aot::Array<Material*>* Renderer::get_materials()
{
    return AOT_ICALL(aot::Array<Material*> * (*)(Renderer*), "TalvoEngine.Renderer::get_materials()")(this);
}

int32_t Renderer::get_sortingLayerID()
{
    return AOT_ICALL(int32_t(*)(Renderer*), "TalvoEngine.Renderer::get_sortingLayerID()")(this);
}

int32_t Renderer::get_sortingOrder()
{
    return AOT_ICALL(int32_t(*)(Renderer*), "TalvoEngine.Renderer::get_sortingOrder()")(this);
}

// ---- Light ------------------------------------------------------------------------------------

Color Light::get_color()
{
    // The internal call returns nothing and fills a Color through its second argument;
    // icall::GetValue turns that into a return value.
    return icall::GetValue(
        AOT_ICALL(void (*)(Light*, Color*), "TalvoEngine.Light::INTERNAL_get_color(TalvoEngine.Color&)"), this);
}

void Light::set_color(Color value)
{
    icall::SetValue(AOT_ICALL(void (*)(Light*, Color*), "TalvoEngine.Light::INTERNAL_set_color(TalvoEngine.Color&)"),
                    this, value);
}

// ---- SortingLayer -----------------------------------------------------------------------------

int32_t SortingLayer::GetLayerValueFromID(int32_t id)
{
    // A static member, so the ID is the first argument and no instance pointer comes before it.
    return AOT_ICALL(int32_t(*)(int32_t), "TalvoEngine.SortingLayer::GetLayerValueFromID(System.Int32)")(id);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Renderer, "TalvoEngine", "Renderer")
{
    AOT_METHOD(set_enabled);
    AOT_METHOD(get_material);
    AOT_METHOD(set_material);
    AOT_METHOD(set_sharedMaterial);
    AOT_METHOD(get_materials);
    AOT_METHOD(get_sortingLayerID);
    AOT_METHOD(get_sortingOrder);
}

// Registers no members of its own; enabled state, materials and sorting are registered on
// Renderer.
AOT_DEFINE_CLASS(TalvoEngine::MeshRenderer, "TalvoEngine", "MeshRenderer")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(TalvoEngine::Light, "TalvoEngine", "Light")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_color);
    AOT_METHOD(set_color);
}

AOT_DEFINE_CLASS(TalvoEngine::SortingLayer, "TalvoEngine", "SortingLayer")
{
    AOT_FIELD(m_Id).Flags(aot::kFieldPrivate);
    AOT_METHOD(GetLayerValueFromID);
}
