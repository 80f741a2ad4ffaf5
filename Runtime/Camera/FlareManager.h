#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Camera/EffectGeometry.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;

// Flares are found through this seam by the instance ID a light refers to (null, or no
// function: nothing draws); the player looks the Flare asset up.
using FlareLookupFunction = const Flare* (*)(int32_t instanceID);
void SetFlareLookup(FlareLookupFunction lookup);

// Visibility rays of flares: true when a collider in layerMask lies on the ray within
// maxDistance. Without one (no physics) nothing occludes.
using FlareRaycastFunction = bool (*)(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                      uint32_t layerMask);
void SetFlareRaycast(FlareRaycastFunction raycast);

struct FlareEntry
{
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    // World position; for a directional flare the light's forward direction.
    Vector3f position{0.0f, 0.0f, 0.0f};
    int32_t flare = 0;
    uint32_t layerMask = 0xFFFFFFFFu;
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    uint8_t directional = 0;
    uint8_t inUse = 1;
};

// Every light's lens flare and, per camera that shows flares, how bright each one is now.
// Cameras fade flares in while nothing blocks the ray to them and out when something does.
class FlareManager
{
public:
    static constexpr int32_t kEntriesPerVisibilityJob = 10;
    static constexpr int32_t kElementsPerGeometryJob = 64;

    FlareManager();

    // The first free slot (brightness 0 for every camera), else a new one.
    int32_t AddFlare();
    // A slot outside the list changes nothing.
    void UpdateFlare(int32_t slot, int32_t flareInstanceID, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed);
    void DeleteFlare(int32_t slot);

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // For the render manager's current camera: visibility, then the flares with any
    // brightness, grouped into one draw per run of flares sharing a texture.
    void RenderFlares();
    void UpdateVisibility(Camera& camera);

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null for a camera without flares.
    const dynamic_array<float>* GetBrightness(const Camera& camera) const;

private:
    std::map<const Camera*, dynamic_array<float>> m_CameraBrightness;
    dynamic_array<FlareEntry> m_Entries;
    PPtr<Talvo::Material> m_Material;
};

// Made on first use, destroyed at engine shutdown.
FlareManager& GetFlareManager();
FlareManager* FindFlareManager();
void DestroyFlareManager();

// The four vertices of one element: view position of the flare, element brightness, the
// entry's colour, the atlas layout and half a texel of the texture.
struct FlareElementSlot
{
    FlareElement element;
    float brightness;
    ColorRGBAf entryColor;
    int32_t textureLayout;
    Vector3f viewPosition;
    float halfTexelX;
    float halfTexelY;
};
void WriteFlareVertices(const FlareElementSlot& slot, EffectVertex* out);

// A camera shows lens flares while its game object has an enabled flare layer.
class FlareLayer : public Behaviour
{
    TALVO_OBJECT_CLASS(FlareLayer, Behaviour, 124, false)

public:
    FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;
};

// What the camera's render calls after its scene: draws the flares when the camera's game
// object has an enabled flare layer.
void RenderFlaresForCamera(Camera& camera);
