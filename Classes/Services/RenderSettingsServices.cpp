/*
 * Connects the graphics settings to the render and halo managers, and the flares to their assets
 * and to 3D physics. One function does both directions: with install it sets captureless lambdas
 * as plain function pointers, without it typed nulls. The flare callbacks find their object or
 * physics interface anew at each call.
 */
#include "Classes/Services/RenderSettingsServices.h"

#include <cstdint>

#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Settings/GraphicsSettings.h"

static void ConnectRenderSettingsServices(bool install)
{
    GraphicsSettingsHooks graphics = GetGraphicsSettingsHooks();
    graphics.createRenderManager = install ? []
    {
        CreateRenderManager();
        CreateHaloManager();
    } : static_cast<void (*)()>(nullptr);
    graphics.destroyRenderManager = install ? []
    {
        // Teardown runs against the order of creation: the halo manager and the skybox's buffers
        // go while the render manager still exists.
        DestroyHaloManager();
        ReleaseSkyboxBuffers();
        DestroyRenderManager();
    } : static_cast<void (*)()>(nullptr);
    SetGraphicsSettingsHooks(graphics);

    // A light's flare is the Flare asset it names; colliders of the 3D physics hide it.
    SetFlareLookup(install ? [](int32_t instanceID) -> const Flare*
    {
        // Instance ID 0 means no flare and skips the lookup, which may otherwise load the asset.
        return instanceID != 0 ? ObjectCast<Flare>(LookupObjectByInstanceID(instanceID, kLookupMayLoad)) : nullptr;
    } : static_cast<FlareLookupFunction>(nullptr));
    SetFlareRaycast(install ? [](const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                 uint32_t layerMask)
    {
        IRaycast* physics = GetIRaycast();
        const float length = Magnitude(direction);
        // Written as a negated comparison so that a NaN length is turned away along with zero,
        // before the division below.
        if (physics == nullptr || !(length > 0.0f))
            return false;
        // The direction is made unit length and maxDistance is passed on unscaled: (0, 0, 2)
        // becomes (0, 0, 1) with the same reach.
        return physics->RaycastFirstGameObject(origin, direction / length, maxDistance, layerMask) != nullptr;
    } : static_cast<FlareRaycastFunction>(nullptr));
}

void InstallRenderSettingsServices()
{
    ConnectRenderSettingsServices(true);
}

void RemoveRenderSettingsServices()
{
    ConnectRenderSettingsServices(false);
}
