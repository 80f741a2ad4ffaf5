// What skinned renderers reach of an Animator without a transform hierarchy through the
// animation module: bone hashes matched against the avatar's skeleton (the error naming the
// avatar, "NULL" without one), the refusal with a hierarchy, the Animator's fence, and the
// skin matrices in their three forms against products computed here, from the written pose
// or, for an Animator that was not written this frame, from the default pose where the
// avatar stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator/AnimatorSkinning.h"
#include "Runtime/Animation/Animator/Tests/HumanoidFixture.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"

using namespace animator_test;

namespace
{
// Column-major 4x4 products, written out.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // The result goes to a separate matrix, so a product of products such as Product(Product(a,
    // b), c) never reads entries it has already overwritten. Entry (row, column) sums a's row
    // against b's column, so b is applied to a vector first and a after it.
    Matrix4x4f out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.Get(row, k) * b.Get(k, column);
            out.Get(row, column) = sum;
        }
    return out;
}

// The pose's columns are read as x, y and z only. The bottom row is written here as 0, 0, 0, 1, so
// whatever the fourth components hold cannot reach a comparison.
Matrix4x4f FromPose(const pelorin::float4x4& m)
{
    Matrix4x4f out;
    const float4 columns[4] = {m.c0, m.c1, m.c2, m.c3};
    for (int c = 0; c < 4; ++c)
    {
        out.Get(0, c) = columns[c].x;
        out.Get(1, c) = columns[c].y;
        out.Get(2, c) = columns[c].z;
        out.Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return out;
}

// The inverse of a rotation-and-translation matrix: the transposed rotation, the
// translation moved back through it.
Matrix4x4f RigidInverse(const Matrix4x4f& m)
{
    // Only the top three rows are written. The bottom row stays as the constructor leaves it, and
    // since all sixteen entries of the products are compared it has to be 0, 0, 0, 1.
    Matrix4x4f out;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.Get(row, column) = m.Get(column, row);
    // Runs after the rotation is complete, because it reads the transposed rows from out. With a
    // quarter turn about z and a translation of (1, 0, 0), the transposed rows are (0, 1, 0), (-1,
    // 0, 0) and (0, 0, 1), and the translation becomes (0, 1, 0). A matrix with scale would need a
    // true inverse.
    for (int row = 0; row < 3; ++row)
        out.Get(row, 3) = -(out.Get(row, 0) * m.Get(0, 3) + out.Get(row, 1) * m.Get(1, 3) + out.Get(row, 2) * m.Get(2, 3));
    return out;
}

// Compares all sixteen entries and prints the index of the one that differs. A tolerance of 0 asks
// for exact equality, which the identity checks use.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], tolerance) << i;
}

class SkinningBridgeTest : public HumanoidFixture
{
protected:
    // A humanoid Animator without a transform hierarchy: its root and the exposed hips.
    Animator* MakeOptimised(GameObject*& root, bool visible = true)
    {
        root = MakeObject("optimised");
        GameObject* hips = MakeObject("Hips", root);
        Tr(hips)->SetLocalPosition(Vector3f(0, 1, 0));
        Animator* animator = AddAnimator(root);
        animator->SetHasTransformHierarchy(false);
        if (!visible)
            animator->SetCullingMode(kAnimatorCullUpdateTransforms); // no renderer: never visible
        animator->SetAvatar(MakeHumanoidAvatar());
        ControllerSpec spec;
        spec.states = {ClipState("Walk", 0)};
        animator->SetController(MakeController(spec, {MakeWalk()}));
        return animator;
    }

    // Fills the job by hand, as a renderer's job would be, and runs it at once. The vectors behind
    // bones and out have to stay alive until the call returns. A null mesh means there are no bind
    // poses to multiply in.
    std::vector<Matrix4x4f> Compute(Animator& animator, const std::vector<uint16_t>& bones, int32_t root, bool world,
                                    const SharedMeshData* mesh)
    {
        // Sized before the job takes its data pointer: the job writes one matrix for each bone
        // straight into this storage.
        std::vector<Matrix4x4f> out(bones.size());
        AnimatorSkinJobData job{&animator, bones.data(), root, static_cast<int32_t>(bones.size()),
                                const_cast<SharedMeshData*>(mesh), static_cast<uint8_t>(world ? 1 : 0), out.data()};
        ComputeAnimatorSkinMatrices(job);
        return out;
    }

    PelorinAnimation module;
};

TEST_F(SkinningBridgeTest, BonesTheSkeletonLacksAreRefusedWithTheErrorNamingTheAvatar)
{
    GameObject* root = nullptr;
    Animator* animator = MakeOptimised(root);
    // The order of the hashes is the order of the answers, so indices[0] belongs to the hips and
    // indices[1] to the foot.
    const uint32_t hashes[] = {HumanoidNodeID(HumanoidNodeOf("Hips")), HumanoidNodeID(HumanoidNodeOf("LeftFoot"))};
    uint16_t indices[2] = {0, 0};
    ASSERT_TRUE(module.GetBoneSkeletonIndices(*animator, hashes, 2, indices));
    EXPECT_EQ(HumanoidNodeOf("Hips"), indices[0]);
    EXPECT_EQ(HumanoidNodeOf("LeftFoot"), indices[1]);
    EXPECT_TRUE(module.GetBoneSkeletonIndices(*animator, hashes, 0, indices)) << "nothing to bind binds";

    // The first hash is a good one. A single unknown bone is enough to refuse the whole request.
    const uint32_t wrong[] = {hashes[0], ComputeAnimationNameHash("Tail")};
    const std::string expected = std::string("The input bones do not match the skeleton of the Avatar(Humanoid).\n") +
                                 "Please check if the Avatar is generated in optimized mode, or if the Avatar is valid for "
                                 "the attached SkinnedMeshRenderer.";
    {
        // The block ends this capture before the avatar reference is taken away, so the second
        // refusal is counted on its own below.
        LogCapture log;
        EXPECT_FALSE(module.GetBoneSkeletonIndices(*animator, wrong, 2, indices));
        EXPECT_EQ(std::vector<std::string>{expected}, log.Errors());
    }
    // The avatar reference gone while the skeleton is still bound: "NULL".
    animator->SetStoredFields(animator->GetController(), nullptr, 0, 0, false, false);
    LogCapture log;
    EXPECT_FALSE(module.GetBoneSkeletonIndices(*animator, wrong, 2, indices));
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, log.Errors()[0].find("Avatar(NULL)"));
}

TEST_F(SkinningBridgeTest, AnAnimatorWithItsTransformsRefusesAndTheFenceIsTheAnimators)
{
    GameObject* root = MakeHumanoid("walker");
    Animator* animator = MakeWalker(root, {LayerSpec()}, MakeHumanoidAvatar(), MakeWalk());
    const uint32_t hashes[] = {HumanoidNodeID(HumanoidNodeOf("Hips"))};
    uint16_t index = 0;
    LogCapture log;
    EXPECT_FALSE(module.GetBoneSkeletonIndices(*animator, hashes, 1, &index));
    EXPECT_TRUE(log.Errors().empty()) << "the renderer uses its bone transforms instead";
    ASSERT_NE(nullptr, module.GetAnimatorSkinningData(*animator));
    // The fence is compared by address: the skinning data points at the Animator's own fence, so a
    // wait through it is a wait on this Animator's work.
    EXPECT_EQ(&animator->GetJobFence(), module.GetAnimatorSkinningData(*animator)->jobFence);
    // Another behaviour is no Animator.
    Behaviour* other = static_cast<Behaviour*>(AddComponent(*MakeObject("other"), behaviour_test::TestBehaviour::kClassID,
                                                            nullptr, nullptr));
    EXPECT_EQ(nullptr, module.GetAnimatorSkinningData(*other));
    EXPECT_FALSE(module.GetBoneSkeletonIndices(*other, hashes, 1, &index));
}

TEST_F(SkinningBridgeTest, AnAnimatorNotWrittenThisFrameGivesItsDefaultPoseWhereTheAvatarStands)
{
    // The bones stand at the avatar's default offsets from the root at (3, 0, 0). The hips at (0,
    // 1, 0) come out at (3, 1, 0), the foot at (-0.1, 0.1, 0) comes out at (2.9, 0.1, 0), and
    // neither is rotated.
    GameObject* root = nullptr;
    Animator* animator = MakeOptimised(root, false);
    Tr(root)->SetPosition(Vector3f(3, 0, 0));
    Frame(0.1f);
    ASSERT_FALSE(animator->IsVisible());
    // Without this check the test could pass on a written pose and say nothing about the fallback.
    ASSERT_FALSE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
    const uint16_t hips = static_cast<uint16_t>(HumanoidNodeOf("Hips"));
    const uint16_t foot = static_cast<uint16_t>(HumanoidNodeOf("LeftFoot"));
    const std::vector<Matrix4x4f> world = Compute(*animator, {hips, foot}, 0, true, nullptr);
    Matrix4x4f expectedHips = Matrix4x4f::identity;
    expectedHips.SetPosition(Vector3f(3, 1, 0));
    ExpectMatrixNear(expectedHips, world[0]);
    Matrix4x4f expectedFoot = Matrix4x4f::identity;
    expectedFoot.SetPosition(Vector3f(2.9f, 0.1f, 0.0f));
    ExpectMatrixNear(expectedFoot, world[1]);
}

TEST_F(SkinningBridgeTest, TheThreeFormsOfTheWrittenPose)
{
    GameObject* root = nullptr;
    Animator* animator = MakeOptimised(root);
    Tr(root)->SetPosition(Vector3f(-1, 0, 2));
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    ASSERT_TRUE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
    // The reference the three forms are checked against. It is read after the last frame, and no
    // frame runs between this line and the comparisons.
    const pelorin::SkeletonMatrixPose& pose = *animator->GetAvatarOutput()->m_SkeletonMatrixOutput;
    const int32_t rootBone = HumanoidNodeOf("Hips");
    const std::vector<uint16_t> bones = {static_cast<uint16_t>(HumanoidNodeOf("LeftLowerLeg")),
                                         static_cast<uint16_t>(HumanoidNodeOf("Head")),
                                         static_cast<uint16_t>(HumanoidNodeOf("RightHand"))};
    SharedMeshData mesh(kMemTempAlloc);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // Each bind pose has its own x offset (0, 0.1, 0.2) and all share a turn of 0.4 radians
        // about z. Mixed-up bones change the offset, and a product taken in the wrong order
        // changes the result because of the turn.
        Matrix4x4f bind = Matrix4x4f::identity;
        bind.SetPosition(Vector3f(0.1f * static_cast<float>(i), -0.2f, 0.3f));
        bind.Get(0, 0) = bind.Get(1, 1) = std::cos(0.4f);
        bind.Get(0, 1) = -std::sin(0.4f);
        bind.Get(1, 0) = std::sin(0.4f);
        mesh.m_BindPose.push_back(bind);
    }
    // The mesh is passed here too, yet the result is expected to equal the bare node matrix below:
    // the world form leaves the bind poses out.
    const std::vector<Matrix4x4f> world = Compute(*animator, bones, rootBone, true, &mesh);
    const std::vector<Matrix4x4f> relative = Compute(*animator, bones, rootBone, false, nullptr);
    const std::vector<Matrix4x4f> skin = Compute(*animator, bones, rootBone, false, &mesh);
    const Matrix4x4f rootInverse = RigidInverse(FromPose(pose.m_X.Get()[rootBone]));
    for (size_t i = 0; i < bones.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Matrix4x4f node = FromPose(pose.m_X.Get()[bones[i]]);
        ExpectMatrixNear(node, world[i]);
        ExpectMatrixNear(Product(rootInverse, node), relative[i]);
        // Read from the right: the bind pose takes a vertex into the bone's space, the node takes
        // it to where the pose stands, and the root bone's inverse makes it relative to the hips.
        ExpectMatrixNear(Product(Product(rootInverse, node), mesh.m_BindPose[i]), skin[i]);
    }
    // The written pose stands where the Animator is; its exposed hips are placed under it.
    EXPECT_NEAR(pose.m_X.Get()[rootBone].c3.x + 1.0f, Tr(root)->GetChild(0).GetLocalPosition().x, 1e-4f);
    // The root stands at (-1, 0, 2), so the local position is the world position with 1 added to x
    // and 2 taken from z. This plain difference holds only while the root has no rotation or
    // scale.
    EXPECT_NEAR(pose.m_X.Get()[rootBone].c3.z - 2.0f, Tr(root)->GetChild(0).GetLocalPosition().z, 1e-4f);
}

TEST_F(SkinningBridgeTest, ABoneOutsideTheSkeletonOrNoPoseAtAllGivesIdentities)
{
    GameObject* root = nullptr;
    Animator* animator = MakeOptimised(root);
    Frame(0.1f);
    // Index 900 lies past the skeleton's nodes. It sits beside a valid bone, so the job has to
    // handle the bad index alone and still fill that slot.
    const std::vector<Matrix4x4f> out = Compute(*animator, {static_cast<uint16_t>(HumanoidNodeOf("Head")), 900}, 0, true,
                                                nullptr);
    ExpectMatrixNear(Matrix4x4f::identity, out[1], 0.0f);

    // An Animator with nothing to pose: the error, and identities.
    GameObject* bare = MakeObject("bare");
    Animator* empty = AddAnimator(bare);
    empty->SetHasTransformHierarchy(false);
    // Bound with neither an avatar nor a controller, so there is no pose to read, not even a
    // default one.
    empty->Rebind();
    LogCapture log;
    const std::vector<Matrix4x4f> none = Compute(*empty, {0, 1}, 0, false, nullptr);
    // One error for the whole job although two bones were asked for; both slots are still written.
    EXPECT_EQ(std::vector<std::string>{"no animated pose. thread failure."}, log.Errors());
    ExpectMatrixNear(Matrix4x4f::identity, none[0], 0.0f);
    ExpectMatrixNear(Matrix4x4f::identity, none[1], 0.0f);
}
} // namespace
