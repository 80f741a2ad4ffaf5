/*
 * Brings up the parts of the engine that legacy clips need, in one fixed sequence. The class
 * callbacks are registered first, because the later initialisation steps work on the classes known
 * by then; the message tables and the binding cache follow. It has no guard against a second call,
 * so an entry calls it once, from its initialise function.
 */
#pragma once

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"

// What the fuzz entries that play legacy clips need of the engine: the object model with
// clips, transforms, the Animation component, renderers, materials and meshes, the
// message tables and the binding cache.
inline void StartLegacyAnimationFuzzObjectModel()
{
    InitializeObjectModel();
    RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Transform::kClassID, [] { Transform::RegisterClassAndHooks(); }, nullptr, nullptr, nullptr);
    // Animation and Renderer also pass an initialise and a cleanup callback; the other classes
    // here only register themselves.
    RegisterClassCallbacks(Animation::kClassID, &RegisterAnimationClass, &Animation::InitializeClass, nullptr,
                           &Animation::CleanupClass);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
    RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SkinnedMeshRenderer::kClassID, &RegisterSkinnedMeshRendererClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
    InitPropertyNameTable();
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    // The class callbacks run between the creation of the dispatch table and its building, so what
    // they add to it is there when it is built.
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateAnimationBindingCache();
}
