#pragma once

// What draws: the renderer base (enabled state, materials, sorting), lights and sorting
// layers.

#include "Managed/TalvoEngine/GameObject.h"
#include "Managed/TalvoEngine/Material.h"

namespace TalvoEngine
{
class Renderer : public Component
{
    AOT_CLASS(Renderer, Component)
    Renderer() {}

    void set_enabled(bool value);
    // The renderer's own copy of its first material, made on first access.
    Material* get_material();
    // A renderer with fewer than two material slots is left with exactly one; slot 0
    // takes the material.
    void set_material(Material* value);
    void set_sharedMaterial(Material* value);
    // A new array of the renderer's own copies, one per slot.
    aot::Array<Material*>* get_materials();
    int32_t get_sortingLayerID();
    int32_t get_sortingOrder();
};

// Draws the mesh of the game object's mesh filter with the renderer's materials.
class MeshRenderer final : public Renderer
{
    AOT_CLASS(MeshRenderer, Renderer)
    MeshRenderer() {}
};

class Light final : public Behaviour
{
    AOT_CLASS(Light, Behaviour)
    Light() {}

    Color get_color();
    void set_color(Color value);
};

struct SortingLayer
{
    AOT_STRUCT(SortingLayer)
    // The drawing order of a sorting layer, from its ID.
    static int32_t GetLayerValueFromID(int32_t id);

    int32_t m_Id;
};
static_assert(sizeof(SortingLayer) == 4);
} // namespace TalvoEngine
