#pragma once

// Rendering path 2, the light pre-pass: a base pass writes normals and specular power
// ("Deferred NormalsSpec"), depth and a per-object stencil mark; the lights are added one
// by one into "Light Buffer" through the pre-pass lighting material; a final pass draws
// every object again reading "_LightBuffer". Objects without a pre-pass sub-shader are
// left to the forward loop.

#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/LightingPathLight.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"

class Shader;
namespace Talvo
{
class Material;
}

// The pre-pass object order (see the loop); total up to equal draws.
struct PrePassObjectLess
{
    bool frontToBack;
    bool operator()(const RenderObjectData& a, const RenderObjectData& b) const;
};

// The lighting material of the graphics settings' light pre-pass shader (2 passes), made
// on first use; null while the settings name no usable shader.
Talvo::Material* GetPrePassLightingMaterial();
// Forgets the material (engine clean-up; the material itself stays with the objects).
void ClearPrePassLightingMaterial();
// Interns the names the pre-pass loop sets (start-up).
void InitPrePassPropertyNames();
