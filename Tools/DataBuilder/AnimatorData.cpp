/*
 * These helpers put animation objects into a scene under construction and hand them to the scene
 * builder as assets or as a component. Controllers and avatars take the same path: make the
 * object, name it, load its byte image, and only then place it.
 */
#include "Tools/DataBuilder/AnimatorData.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"

void AddAnimationClip(SceneBuilder& scene, AnimationClip& clip)
{
    scene.AddAsset(clip);
}

PelorinController* AddAnimatorController(SceneBuilder& scene, const char* name, const std::vector<uint8_t>& image,
                                         const std::vector<AnimationClip*>& clips)
{
    PelorinController* controller = scene.Build().Make<PelorinController>();
    if (controller == nullptr)
        return nullptr;
    controller->SetName(name);
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    for (AnimationClip* clip : clips)
        list.push_back(PPtr<AnimationClip>(clip));
    controller->SetAnimationClips(list);
    // The image goes in before the controller is placed, so a refused one fails the build and
    // never becomes an asset of the scene.
    if (!controller->SetControllerImage(image.data(), image.size()))
    {
        scene.Build().Fail(std::string("the controller '") + name + "' has a damaged constant");
        return nullptr;
    }
    scene.AddAsset(*controller);
    return controller;
}

Avatar* AddAvatar(SceneBuilder& scene, const char* name, const std::vector<uint8_t>& image)
{
    Avatar* avatar = scene.Build().Make<Avatar>();
    if (avatar == nullptr)
        return nullptr;
    avatar->SetName(name);
    // Same order as for a controller: a refused image leaves an avatar that was made but not
    // placed.
    if (!avatar->SetAvatarImage(image.data(), image.size()))
    {
        scene.Build().Fail(std::string("the avatar '") + name + "' has a damaged constant");
        return nullptr;
    }
    scene.AddAsset(*avatar);
    return avatar;
}

Animator* AddAnimator(SceneBuilder& scene, GameObject& gameObject, PelorinController* controller, Avatar* avatar,
                      const AnimatorFields& fields)
{
    // When the builder gives no component, the fields are skipped and the null goes on to the
    // caller.
    Animator* animator = scene.Add<Animator>(gameObject);
    if (animator != nullptr)
        animator->SetStoredFields(controller, avatar, fields.cullingMode, fields.updateMode, fields.applyRootMotion,
                                  fields.hasTransformHierarchy);
    return animator;
}
