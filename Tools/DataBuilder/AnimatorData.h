#pragma once

// Animator data for player data built in code: animator controllers and avatars (their
// constants as laid-out byte images, their clips) and Animators on game objects. The
// game's own scenes use none; tests write their scenes with them.

#include <cstdint>
#include <vector>

#include "Tools/DataBuilder/PlayerDataBuild.h"

class AnimationClip;
class Avatar;
class Animator;
class PelorinController;

struct AnimatorFields
{
    int32_t cullingMode = 0; // always animate
    int32_t updateMode = 0;  // with the frame's time
    bool applyRootMotion = false;
    bool hasTransformHierarchy = true;
};

// A clip placed as an asset of the scene's file (its curves, muscle constant and bindings
// as made by the caller).
void AddAnimationClip(SceneBuilder& scene, AnimationClip& clip);
// A controller of this file with its constant (copied, checked) and its clips (which must
// be placed somewhere in the build). Null (the build failed) when the image is refused.
PelorinController* AddAnimatorController(SceneBuilder& scene, const char* name, const std::vector<uint8_t>& image,
                                         const std::vector<AnimationClip*>& clips);
// An avatar of this file with its constant (copied, checked).
Avatar* AddAvatar(SceneBuilder& scene, const char* name, const std::vector<uint8_t>& image);
// An Animator on the game object playing the controller (may be null) over the avatar (may
// be null).
Animator* AddAnimator(SceneBuilder& scene, GameObject& gameObject, PelorinController* controller, Avatar* avatar,
                      const AnimatorFields& fields = AnimatorFields());
