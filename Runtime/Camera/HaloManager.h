#pragma once

#include <cstdint>

#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Light;

// One glow around a light.
struct HaloEntry
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    // Scratch: the position in the view space of the camera being drawn.
    Vector3f viewPosition{0.0f, 0.0f, 0.0f};
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

// Every light's halo, drawn among the transparent objects (queue 3000) as a small fan of
// triangles around the light's view position, all halos of a camera in one draw built on
// geometry jobs of 64 halos each.
class HaloManager : public Renderable
{
public:
    static constexpr int32_t kRenderQueue = 3000;
    static constexpr int32_t kHalosPerJob = 64;
    static constexpr int32_t kVerticesPerHalo = 21;

    HaloManager();

    // Handles grow along the list (1 for the first); never 0.
    int32_t AddHalo();
    // An unknown handle changes nothing.
    void UpdateHalo(int32_t handle, const Vector3f& position, const ColorRGBA32& color, uint32_t layerMask,
                    const Light* owner, float size);
    void DeleteHalo(int32_t handle);

    void AddAsRenderNode(RenderNodeQueue& queue) override;
    // Nothing for a replacement-shader render or while "Hidden/Internal-Halo" is missing.
    void RenderRenderable(Camera& camera, void* passContext) override;

    const dynamic_array<HaloEntry>& GetHalos() const { return m_Halos; }

private:
    dynamic_array<HaloEntry> m_Halos;
    PPtr<Talvo::Material> m_Material;
};

// Made with the render manager and destroyed with it.
void CreateHaloManager();
void DestroyHaloManager();
// Null outside that lifetime.
HaloManager* GetHaloManager();

// The 21 vertices of one halo (view position, size and colour) written to out: a strip
// around the centre, faded near the camera, joined to its neighbours by degenerate
// triangles.
void WriteHaloVertices(const HaloEntry& halo, EffectVertex* out);
