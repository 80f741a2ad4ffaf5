// Physic materials in the kit: their values and combine modes written into kit materials,
// the default material with and without a named one, and their kit materials released
// and applied again when the scene is rebuilt after a level load.
#include <cmath>
#include <limits>

#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
class PhysicMaterialTest : public PhysicsFixture
{
};
} // namespace

TEST_F(PhysicMaterialTest, ValuesAndCombineModesReachTheKitMaterial)
{
    struct Case
    {
        float bounciness;
        int32_t frictionCombine;
        int32_t bounceCombine;
        float expectedRestitution;
        int32_t expectedFrictionCombine;
        int32_t expectedBounceCombine;
    } cases[] = {
        {0.5f, kPhysicMaterialCombineMinimum, kPhysicMaterialCombineMaximum, 0.5f, PxCombineMode::eMIN, PxCombineMode::eMAX},
        {1.5f, kPhysicMaterialCombineMultiply, kPhysicMaterialCombineAverage, 1.0f, PxCombineMode::eMULTIPLY,
         PxCombineMode::eAVERAGE},
        {-0.25f, 7, -1, 0.0f, PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE},
        {std::numeric_limits<float>::quiet_NaN(), kPhysicMaterialCombineMaximum, kPhysicMaterialCombineMinimum, 0.0f,
         PxCombineMode::eMAX, PxCombineMode::eMIN},
    };
    for (const Case& c : cases)
    {
        PhysicMaterialRecord material;
        material.dynamicFriction = 0.2f;
        material.staticFriction = 0.3f;
        material.bounciness = c.bounciness;
        material.frictionCombine = c.frictionCombine;
        material.bounceCombine = c.bounceCombine;
        material.AwakeAfterLoad(0);
        ASSERT_NE(material.GetPhysXMaterial(), nullptr);
        for (PxMaterial* target : {material.GetPhysXMaterial(), GetPhysXDefaultMaterial()})
        {
            if (target == GetPhysXDefaultMaterial())
                ApplyToDefaultPhysXMaterial(material);
            EXPECT_FLOAT_EQ(target->getDynamicFriction(), 0.2f);
            EXPECT_FLOAT_EQ(target->getStaticFriction(), 0.3f);
            EXPECT_FLOAT_EQ(target->getRestitution(), c.expectedRestitution);
            EXPECT_EQ(target->getFrictionCombineMode(), c.expectedFrictionCombine);
            EXPECT_EQ(target->getRestitutionCombineMode(), c.expectedBounceCombine);
        }
    }
}

TEST_F(PhysicMaterialTest, TheDefaultMaterialIsTheNamedOneOrTheBuiltInValues)
{
    PxMaterial* first = GetPhysXDefaultMaterial();
    manager->ApplyDefaultMaterial();
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getStaticFriction(), 0.6f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.0f);
    PhysicMaterialRecord ice;
    ice.instanceID = 4242;
    ice.dynamicFriction = ice.staticFriction = 0.05f;
    ice.bounciness = 0.25f;
    manager->SetDefaultMaterialID(4242);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.05f);
    EXPECT_FLOAT_EQ(first->getRestitution(), 0.25f);
    // A name that no live material carries falls back to the built-in values.
    manager->SetDefaultMaterialID(99);
    EXPECT_FLOAT_EQ(first->getDynamicFriction(), 0.6f);
}

TEST_F(PhysicMaterialTest, ASceneRebuildReleasesAndReappliesMaterialHandles)
{
    PhysicMaterialRecord rubber;
    rubber.bounciness = 0.8f;
    rubber.AwakeAfterLoad(0);
    const uint32_t materials = GetPhysXSDK()->getNbMaterials();
    // Something changes the kit material behind the record's back.
    rubber.GetPhysXMaterial()->setRestitution(0.1f);
    PxScene* before = GetPhysXScene();
    manager->RecreateSceneAfterLevelLoad();
    ASSERT_NE(GetPhysXScene(), nullptr);
    EXPECT_NE(GetPhysXScene(), nullptr);
    (void)before;
    ASSERT_NE(rubber.GetPhysXMaterial(), nullptr);
    EXPECT_FLOAT_EQ(rubber.GetPhysXMaterial()->getRestitution(), 0.8f);
    EXPECT_EQ(GetPhysXSDK()->getNbMaterials(), materials);
    // A scene with a body in it is kept, and so are the handles.
    AddBody(Make("Body", Vector3f::zero));
    PxMaterial* kept = rubber.GetPhysXMaterial();
    kept->setRestitution(0.1f);
    manager->RecreateSceneAfterLevelLoad();
    EXPECT_EQ(rubber.GetPhysXMaterial(), kept);
    EXPECT_FLOAT_EQ(kept->getRestitution(), 0.1f);
}
