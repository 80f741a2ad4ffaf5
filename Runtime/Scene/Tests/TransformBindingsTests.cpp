// The transform and rect-transform bindings over real transforms, called as managed code
// calls them: a wrapper with its native object at the engine's offset and the values by
// address. The raised exceptions need the scripting runtime and are checked by the
// player's script-services test.
#include "Runtime/Scene/Tests/SceneTestSupport.h"

#include <cmath>
#include <cstring>

#include "Runtime/SceneBindings/TransformBindings.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

using namespace scene_test;

namespace
{
using FakeWrapper = ScriptingTests::FakeEngineWrapper;

// Adds nothing to SceneTest; it gives these tests their own suite name.
class TransformBindingsTest : public SceneTest
{
};

// Compares each axis separately within 1e-4, so a failure shows which one is off, along with the
// label of the step.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

TEST_F(TransformBindingsTest, ValuesTravelByAddress)
{
    GameObject* parent = Make("parent");
    GameObject* child = Make("child", parent);
    Tr(parent)->SetPosition(Vector3f(10, 0, 0));
    // Stands in for the managed object: the bindings receive self.Ref() and find the native
    // transform through it.
    FakeWrapper self(Tr(child));

    const Vector3f position(1, 2, 3);
    Transform_CUSTOM_INTERNAL_set_position(self.Ref(), &position);
    Vector3f out;
    Transform_CUSTOM_INTERNAL_get_position(self.Ref(), &out);
    ExpectNear(out, position, "world position");
    // The parent sits at (10, 0, 0) with no rotation or scale, so world (1, 2, 3) becomes local (1
    // - 10, 2, 3) = (-9, 2, 3).
    Transform_CUSTOM_INTERNAL_get_localPosition(self.Ref(), &out);
    ExpectNear(out, Vector3f(-9, 2, 3), "local position under the moved parent");

    const Vector3f scale(2, 2, 2);
    Transform_CUSTOM_INTERNAL_set_localScale(self.Ref(), &scale);
    Transform_CUSTOM_INTERNAL_get_localScale(self.Ref(), &out);
    ExpectNear(out, scale, "scale");

    // A local rotation is normalised; one too short to normalise becomes the identity.
    const Quaternionf doubled(0, 0, 0, 2);
    Transform_CUSTOM_INTERNAL_set_localRotation(self.Ref(), &doubled);
    Quaternionf rotation;
    Transform_CUSTOM_INTERNAL_get_localRotation(self.Ref(), &rotation);
    EXPECT_FLOAT_EQ(1.0f, rotation.w);
    // Dividing this by its length would give (0, 1, 0, 0), whose w is 0. Reading back a w of 1
    // therefore shows that the identity was used instead.
    const Quaternionf tiny(0, 1e-7f, 0, 0);
    Transform_CUSTOM_INTERNAL_set_localRotation(self.Ref(), &tiny);
    Transform_CUSTOM_INTERNAL_get_localRotation(self.Ref(), &rotation);
    EXPECT_FLOAT_EQ(1.0f, rotation.w);

    Matrix4x4f worldToLocal;
    Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(self.Ref(), &worldToLocal);
    ExpectNear(worldToLocal.MultiplyPoint3(position), Vector3f(0, 0, 0), "world to local takes the position to the origin");
    // With scale 2 and no rotation the point goes to 2 * (1, 2, 3) + (1, 2, 3) = (3, 6, 9), and
    // the inverse gives (1, 2, 3) again. The scale set earlier matters: it makes the round trip
    // cover more than an offset.
    Transform_CUSTOM_INTERNAL_CALL_TransformPoint(self.Ref(), &position, &out);
    Vector3f back;
    Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(self.Ref(), &out, &back);
    ExpectNear(back, position, "point there and back");
}

TEST_F(TransformBindingsTest, LocalEulerAnglesWrapOnceIntoRange)
{
    GameObject* go = Make("turned");
    FakeWrapper self(Tr(go));
    struct Case
    {
        const char* what;
        Vector3f degrees;
        Vector3f expected;
    };
    const Case cases[] = {
        {"negative angles come back positive", Vector3f(0, -90, 0), Vector3f(0, 270, 0)},
        {"a whole turn comes back as none", Vector3f(0, 0, 360), Vector3f(0, 0, 0)},
        {"plain angles stay", Vector3f(10, 20, 30), Vector3f(10, 20, 30)},
    };
    for (const Case& c : cases)
    {
        // The cases share one transform, so each set has to replace the rotation left by the case
        // before it.
        Transform_CUSTOM_INTERNAL_set_localEulerAngles(self.Ref(), &c.degrees);
        Vector3f out;
        Transform_CUSTOM_INTERNAL_get_localEulerAngles(self.Ref(), &out);
        // The tolerance is wider than in ExpectNear because the angles pass through a quaternion
        // and back.
        EXPECT_NEAR(out.x, c.expected.x, 1e-2f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-2f) << c.what;
        // Only z is reduced modulo 360, so a whole turn passes whether it is read back as 0 or as
        // 360.
        EXPECT_NEAR(std::fmod(out.z, 360.0f), c.expected.z, 1e-2f) << c.what;
    }
}

TEST_F(TransformBindingsTest, LookAtFallsBackToTheShortestArcAndIgnoresATooCloseTarget)
{
    GameObject* go = Make("looker");
    FakeWrapper self(Tr(go));
    // Away from the origin, so a target mistaken for a direction would show: (1, 1, 5) has to give
    // the direction (0, 0, 4).
    Tr(go)->SetPosition(Vector3f(1, 1, 1));

    const Vector3f up(0, 1, 0);
    const Vector3f ahead(1, 1, 5);
    Transform_CUSTOM_INTERNAL_CALL_LookAt(self.Ref(), &ahead, &up);
    ExpectNear(Tr(go)->TransformDirection(Vector3f(0, 0, 1)), Vector3f(0, 0, 1), "already looking along +Z");

    // From (1, 1, 1) this target lies at (3, 0, 0), so local +Z has to turn onto world +X.
    const Vector3f right(4, 1, 1);
    Transform_CUSTOM_INTERNAL_CALL_LookAt(self.Ref(), &right, &up);
    ExpectNear(Tr(go)->TransformDirection(Vector3f(0, 0, 1)), Vector3f(1, 0, 0), "looks along +X");

    // Straight up along the up vector: no look rotation exists, the arc from +Z is taken.
    const Vector3f above(1, 9, 1);
    // The direction (0, 8, 0) is parallel to up, so their cross product is zero and yields no
    // sideways axis to build a rotation from.
    Transform_CUSTOM_INTERNAL_CALL_LookAt(self.Ref(), &above, &up);
    ExpectNear(Tr(go)->TransformDirection(Vector3f(0, 0, 1)), Vector3f(0, 1, 0), "looks up");

    // A target on the transform itself changes nothing.
    const Quaternionf before = Tr(go)->GetRotation();
    const Vector3f here(1, 1, 1);
    // The direction has zero length here. The rotation compared against is the upward one from the
    // previous step, so a reset to the identity would be noticed.
    Transform_CUSTOM_INTERNAL_CALL_LookAt(self.Ref(), &here, &up);
    EXPECT_TRUE(CompareApproximately(before, Tr(go)->GetRotation()));
}

TEST_F(TransformBindingsTest, SiblingOrderChildrenAndParents)
{
    GameObject* parent = Make("parent");
    GameObject* a = Make("a", parent);
    GameObject* b = Make("b", parent);
    GameObject* c = Make("c", parent);
    FakeWrapper parentWrapper(Tr(parent));
    FakeWrapper aWrapper(Tr(a));
    FakeWrapper cWrapper(Tr(c));
    EXPECT_EQ(3, Transform_CUSTOM_get_childCount(parentWrapper.Ref()));
    // The order starts as a, b, c. Moving a to the end gives b, c, a, and moving c to the front
    // gives c, b, a.
    Transform_CUSTOM_SetAsLastSibling(aWrapper.Ref());
    Transform_CUSTOM_SetAsFirstSibling(cWrapper.Ref());
    EXPECT_EQ(Tr(c), &Tr(parent)->GetChild(0));
    EXPECT_EQ(Tr(b), &Tr(parent)->GetChild(1));
    EXPECT_EQ(Tr(a), &Tr(parent)->GetChild(2));
    // The result is an integer, 1 or 0, and the relation runs one way: the parent is not a child
    // of its child.
    EXPECT_EQ(1, Transform_CUSTOM_IsChildOf(aWrapper.Ref(), parentWrapper.Ref()));
    EXPECT_EQ(0, Transform_CUSTOM_IsChildOf(parentWrapper.Ref(), aWrapper.Ref()));

    // Re-parenting: keep the world pose, or keep the local values; a destroyed parent
    // (no native object) makes a root.
    Tr(parent)->SetPosition(Vector3f(5, 0, 0));
    GameObject* other = Make("other");
    Tr(other)->SetPosition(Vector3f(0, 3, 0));
    FakeWrapper otherWrapper(Tr(other));
    // The last argument of 1 keeps the world pose. Since a has followed its parent to (5, 0, 0),
    // its local position under other at (0, 3, 0) becomes (5, -3, 0), which the next step builds
    // on.
    Transform_CUSTOM_SetParent(aWrapper.Ref(), otherWrapper.Ref(), 1);
    ExpectNear(Tr(a)->GetPosition(), Vector3f(5, 0, 0), "world pose kept");
    Transform_CUSTOM_SetParent(aWrapper.Ref(), parentWrapper.Ref(), 0);
    ExpectNear(Tr(a)->GetPosition(), Vector3f(10, -3, 0), "local values kept: (5, -3, 0) under the parent at (5, 0, 0)");
    FakeWrapper gone(nullptr);
    // The wrapper exists but holds no native object. The call below passes no wrapper at all, and
    // a has to be a root after both.
    Transform_CUSTOM_set_parentInternal(aWrapper.Ref(), gone.Ref());
    EXPECT_EQ(nullptr, Tr(a)->GetParent());
    Transform_CUSTOM_set_parentInternal(aWrapper.Ref(), nullptr);
    EXPECT_EQ(nullptr, Tr(a)->GetParent());
}

// Writes the values through the bindings, reads them back, and then checks the rectangle that
// follows from them.
TEST_F(TransformBindingsTest, RectTransformValues)
{
    GameObject* go = CreateGameObject("panel", "RectTransform", nullptr);
    auto* rect = UI::AsRectTransform(Tr(go));
    // Stops the test here on null, since the wrapper and the calls below need a real rect
    // transform.
    ASSERT_NE(nullptr, rect);
    FakeWrapper self(rect);

    const Vector2f size(200, 100);
    RectTransform_CUSTOM_INTERNAL_set_sizeDelta(self.Ref(), &size);
    // A pivot of (0, 0) puts the rectangle's corner at the local origin, hence the expected x of
    // 0; a centred pivot would give -100 for a width of 200.
    const Vector2f pivot(0, 0);
    RectTransform_CUSTOM_INTERNAL_set_pivot(self.Ref(), &pivot);
    const Vector2f position(30, 40);
    RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(self.Ref(), &position);
    Vector2f out;
    RectTransform_CUSTOM_INTERNAL_get_sizeDelta(self.Ref(), &out);
    EXPECT_EQ(size, out);
    RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(self.Ref(), &out);
    EXPECT_EQ(position, out);
    Rectf r;
    // The panel has no parent to stretch against, so its size is the size delta alone, 200 by 100.
    // The anchored position (30, 40) does not show up in r.x because the rectangle is in local
    // space.
    RectTransform_CUSTOM_INTERNAL_get_rect(self.Ref(), &r);
    EXPECT_FLOAT_EQ(0.0f, r.x);
    EXPECT_FLOAT_EQ(200.0f, r.width);
    EXPECT_FLOAT_EQ(100.0f, r.height);
}
