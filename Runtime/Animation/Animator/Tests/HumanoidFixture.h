/*
 * Assembles humanoid test scenes from the shared node table and clip builders. The objects and the
 * avatar image come from the same table, so the hierarchy's names match the paths the avatar
 * knows. MakeWalker ties root, avatar and clip together through a new controller, and Node finds a
 * bone again by its path.
 */
#pragma once

// The Animator test world with humanoids: the avatar, the walk clip, a humanoid's hierarchy
// and an Animator playing the walk.

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Animator/Tests/AnimatorTestFixture.h"
#include "Runtime/Animation/Animator/Tests/HumanoidTestSupport.h"

namespace animator_test
{
class HumanoidFixture : public AnimatorFixture
{
protected:
    // The humanoid's hierarchy under a new root, each bone at its rest place.
    GameObject* MakeHumanoid(const char* name)
    {
        const std::vector<HumanoidNode>& layout = HumanoidNodes();
        std::vector<GameObject*> objects(layout.size(), nullptr);
        objects[0] = MakeObject(name);
        for (size_t i = 1; i < layout.size(); ++i)
        {
            // Parents stand before their children in the table, so the parent object already
            // exists here; a child listed earlier would be handed a null parent.
            objects[i] = MakeObject(layout[i].name, objects[static_cast<size_t>(layout[i].parent)]);
            Tr(objects[i])->SetLocalPosition(Vector3f(layout[i].x, layout[i].y, layout[i].z));
        }
        return objects[0];
    }

    Avatar* MakeHumanoidAvatar()
    {
        auto* avatar = static_cast<Avatar*>(CreateObjectOfClass(Avatar::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Humanoid");
        const std::vector<uint8_t> image = BuildHumanoidAvatarImage();
        EXPECT_TRUE(avatar->SetAvatarImage(image.data(), image.size()));
        return avatar;
    }

    AnimationClip* MakeWalk()
    {
        auto* clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("walk");
        // Three frames at 2 a second last (3 - 1) / 2 = 1 second.
        SetHumanClip(*clip, HumanWalkCurves(), 2.0f, true);
        return clip;
    }

    // A humanoid playing the walk on every layer (layer 0's state with foot IK).
    Animator* MakeWalker(GameObject* root, std::vector<LayerSpec> layers, Avatar* avatar, AnimationClip* walk)
    {
        ControllerSpec spec;
        // Clip 0 is the one entry of the list passed to MakeController.
        StateSpec state = ClipState("Walk", 0);
        state.footIK = true;
        spec.states = {state};
        spec.layers = std::move(layers);
        Animator* animator = AddAnimator(root);
        animator->SetAvatar(avatar);
        animator->SetController(MakeController(spec, {walk}));
        return animator;
    }

    // Walks the path part by part. For "Hips/LeftUpperLeg" the first pass takes characters 0 to 3
    // and moves start to 5; the second finds no slash, takes the rest and ends the loop. A part
    // with no matching child gives null, and an empty path gives the root.
    static Transform* Node(GameObject* root, const char* name)
    {
        const std::string path = HumanoidNodePath(HumanoidNodeOf(name));
        Transform* t = Tr(root);
        size_t start = 0;
        while (t != nullptr && start < path.size())
        {
            const size_t end = path.find('/', start);
            const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            Transform* found = nullptr;
            for (int32_t i = 0; i < t->GetChildrenCount(); ++i)
                if (part == t->GetChild(i).GetGameObject().GetName())
                    found = &t->GetChild(i);
            t = found;
            start = end == std::string::npos ? path.size() : end + 1;
        }
        return t;
    }
};
} // namespace animator_test
