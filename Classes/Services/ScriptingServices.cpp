/*
 * Connects scripts to cameras, and script caches to the release of their command lists, by handing
 * function pointers to the engine. A script's image filter arrives as a ScriptImageFilter, is
 * turned into the camera's own ImageFilter, and reaches the script again when RunScriptImageFilter
 * is called back. Installing and removing share one function that differs only in the table it
 * sets.
 */
#include "Classes/Services/ScriptingServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"

namespace
{
// A script on a camera's game object filters the camera's picture (OnRenderImage), and
// every camera render calls the scripts that draw after the scene (OnRenderObject).
void RunScriptImageFilter(Object& component, RenderTexture* source, RenderTexture* destination)
{
    // A component that is not a MonoBehaviour is passed over, and nothing is drawn into
    // destination here.
    if (MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&component))
        behaviour->RenderImageFilter(source, destination);
}

// Adding and removing both convert through here, so a removal describes its filter with the same
// field values as the addition did, provided the behaviour and both flags are unchanged.
ImageFilter CameraImageFilterOf(const ScriptImageFilter& filter)
{
    ImageFilter cameraFilter;
    // The behaviour is recorded by instance ID, not by pointer; a filter without one gets 0.
    cameraFilter.componentInstanceID = filter.behaviour != nullptr ? filter.behaviour->GetInstanceID() : 0;
    cameraFilter.callback = &RunScriptImageFilter;
    cameraFilter.transformsToLDR = filter.transformsToLDR;
    cameraFilter.opaque = filter.opaque;
    return cameraFilter;
}
} // namespace

static void ConnectScriptingCameraHooks(bool install)
{
    // The table is replaced whole: with install false, the default-constructed one is set.
    ScriptingCameraHooks hooks;
    if (install)
    {
        hooks.addImageFilter = [](Component& component, const ScriptImageFilter& filter)
        {
            if (Camera* camera = ObjectCast<Camera>(&component))
                camera->AddImageFilter(CameraImageFilterOf(filter));
        };
        hooks.removeImageFilter = [](Component& component, const ScriptImageFilter& filter)
        {
            if (Camera* camera = ObjectCast<Camera>(&component))
                camera->RemoveImageFilter(CameraImageFilterOf(filter));
        };
        hooks.addRenderObjectReceiver = [](BehaviourListNode& node)
        {
            // Without a render manager the node is not added anywhere.
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->AddOnRenderObjectCallback(node);
        };
    }
    SetScriptingCameraHooks(hooks);
}

void InstallScriptingCameraHooks()
{
    ConnectScriptingCameraHooks(true);
}

void RemoveScriptingCameraHooks()
{
    ConnectScriptingCameraHooks(false);
}

void InstallScriptCommandListRelease()
{
    MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);
}

void RemoveScriptCommandListRelease()
{
    MonoScriptCache::SetCommandListsRelease(nullptr);
}
