// Transforms: the conveniences computed from the internal calls (Translate, Rotate, LookAt,
// Euler setters, forward), the child enumeration, the parent warning of rectangle
// transforms, and the tracked-reference equality; against a small stub hierarchy.
#include <gtest/gtest.h>

#include <cmath>

#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/QuaternionStubs.h"
#include "Managed/TalvoEngine/Tests/TransformStubs.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Each component gets its own non-fatal check, so one failing call reports x, y and z together.
// The tolerance of 1e-5 absorbs float rounding: the expected vectors are whole numbers, while the
// actual ones have passed through sines, cosines and the rounded 0.70710677.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Same rotation (q and -q alike).
void ExpectSameRotation(Quaternion actual, Quaternion expected, const char* what)
{
    // For unit quaternions the dot is the cosine of half the angle between the two rotations, and
    // fabs folds the -1 of an opposite sign onto 1. The cosine is flat near 1, so 1e-5 here still
    // admits a difference of about half a degree.
    EXPECT_NEAR(std::fabs(Quaternion::Dot(actual, expected)), 1.0f, 1e-5f) << what;
}

class ManagedTransform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StubTransforms::Install();
        InstallQuaternionCalls();
    }
};

// A turn by 90 degrees holds the sine and cosine of the half angle, 45 degrees, in y and w. It
// carries +Z onto +X, which the expected vectors below rely on.
const Quaternion kQuarterTurnAboutY(0.0f, 0.70710677f, 0.0f, 0.70710677f);
} // namespace

// Self space by hand: the turn takes (0, 0, 1) to (1, 0, 0), and (1, 2, 3) plus that is (2, 2, 3).
// In the last case (0, 0, 2) becomes (2, 0, 0), which gives (3, 2, 3).
TEST_F(ManagedTransform, TranslateInWorldAndSelfSpace)
{
    struct Case
    {
        const char* what;
        Space space;
        Vector3 translation;
        Vector3 expected;
    };
    const Case cases[] = {
        {"world space adds the vector unchanged", Space::World, Vector3(0, 0, 1), Vector3(1, 2, 4)},
        {"self space turns it by the rotation first", Space::Self, Vector3(0, 0, 1), Vector3(2, 2, 3)},
        {"any other value counts as self space", static_cast<Space>(7), Vector3(0, 0, 2), Vector3(3, 2, 3)},
    };
    for (const Case& c : cases)
    {
        // Installing again gives each case an empty write log; without it the count of one would
        // fail from the second case on.
        StubTransforms::Install();
        Transform* t = StubTransforms::Make<Transform>(-2);
        // Values set directly on the stub's record do not enter the write log, so the single write
        // counted below comes from Translate.
        StubTransforms::Of(t).position = Vector3(1, 2, 3);
        StubTransforms::Of(t).rotation = kQuarterTurnAboutY;
        t->Translate(c.translation, c.space);
        ExpectNear(StubTransforms::Of(t).position, c.expected, c.what);
        EXPECT_EQ(1u, StubTransforms::Writes().size()) << c.what << ": one write of the position";
    }
}

TEST_F(ManagedTransform, RotateInSelfAndWorldSpace)
{
    Transform* t = StubTransforms::Make<Transform>(-2);
    // A reference, not a copy: the checks after each Rotate read the new values through it.
    StubTransformValues& v = StubTransforms::Of(t);
    v.localRotation = kQuarterTurnAboutY;
    v.rotation = kQuarterTurnAboutY;
    const Quaternion aboutX = Quaternion::Euler(90.0f, 0.0f, 0.0f);

    t->Rotate(Vector3(90.0f, 0.0f, 0.0f), Space::Self);
    ExpectSameRotation(v.localRotation, kQuarterTurnAboutY * aboutX, "self: local rotation times the turn");
    // Comparing the log with a list made of its own first entry passes only when there is exactly
    // one entry.
    EXPECT_EQ(std::vector<std::string>{StubTransforms::Writes().front()}, StubTransforms::Writes());
    // A find result of 0 means the entry starts with this name, so the local rotation was written
    // and not the world one.
    EXPECT_EQ(0u, StubTransforms::Writes().front().find("localRotation"));

    // In world axes the turn comes before the current rotation: r * (r^-1 * q * r) = q * r.
    StubTransforms::Writes().clear();
    t->Rotate(Vector3(90.0f, 0.0f, 0.0f), Space::World);
    // The expected value still starts from the plain quarter turn, so the self-space call above
    // must have left the stub's world rotation untouched. Quaternion products do not commute,
    // which is why swapping the factors tells the two spaces apart.
    ExpectSameRotation(v.rotation, aboutX * kQuarterTurnAboutY, "world: the turn applied before the rotation");
    // Fatal on purpose: front() on an empty log would be undefined.
    ASSERT_EQ(1u, StubTransforms::Writes().size());
    EXPECT_EQ(0u, StubTransforms::Writes().front().find("rotation"));
}

TEST_F(ManagedTransform, EulerSettersForwardAndLookAt)
{
    Transform* t = StubTransforms::Make<Transform>(-2);
    t->set_eulerAngles(Vector3(0.0f, 90.0f, 0.0f));
    ExpectSameRotation(StubTransforms::Of(t).rotation, kQuarterTurnAboutY, "eulerAngles through Quaternion.Euler");
    ExpectNear(t->get_eulerAngles(), Vector3(0.0f, 90.0f, 0.0f), "eulerAngles read back");
    ExpectNear(t->get_forward(), Vector3(1.0f, 0.0f, 0.0f), "forward is the rotated +Z");

    // LookAt at a transform passes its position; a destroyed or null target does nothing.
    Transform* target = StubTransforms::Make<Transform>(-4);
    StubTransforms::Of(target).position = Vector3(5, 6, 7);
    StubTransforms::Writes().clear();
    t->LookAt(target, Vector3(0, 1, 0));
    // Clearing the cached pointer makes the managed object count as destroyed while the object
    // itself stays readable.
    target->m_CachedPtr = nullptr;
    t->LookAt(target, Vector3(0, 1, 0));
    // The cast selects the overload that takes a transform, since LookAt also accepts a point.
    t->LookAt(static_cast<Transform*>(nullptr), Vector3(0, 1, 0));
    t->LookAt(Vector3(1, 2, 3), Vector3(0, 0, 1));
    // Four calls leave two entries. Each lists the point and then the up vector, so the first
    // shows the target's position 5 6 7 passed on.
    EXPECT_EQ((std::vector<std::string>{"LookAt 5 6 7 0 1 0", "LookAt 1 2 3 0 0 1"}), StubTransforms::Writes());
}

TEST_F(ManagedTransform, EnumeratorCountsTheChildrenAfreshAtEveryStep)
{
    Transform* parent = StubTransforms::Make<Transform>(-2);
    Transform* children[4];
    for (int i = 0; i < 4; ++i)
    {
        // The instance ids are -10, -12, -14 and -16, so an id tells which child was returned even
        // after the indices shift.
        children[i] = StubTransforms::Make<Transform>(-10 - 2 * i);
        StubTransforms::AddChild(parent, children[i]);
    }
    System::Collections::IEnumerator* e = parent->GetEnumerator();
    // Before the first step the current child is asked for index -1, which the engine refuses.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedClass([&] { e->get_Current(); }));
    // The request reached the engine call with the index unchanged; the enumerator itself does not
    // check the range.
    EXPECT_EQ(std::vector<int32_t>{-1}, StubTransforms::ChildRequests());

    std::vector<int32_t> seen;
    // After the first step the list is -12, -14, -16. Index 1 gives -14, index 2 gives -16, and
    // index 3 is no longer below the count, so -12 is skipped and the loop ends after three steps.
    while (e->MoveNext())
    {
        seen.push_back(aot::CastClass<Transform*>(e->get_Current())->m_InstanceID);
        // The list shrinks under the enumeration: the child just seen goes away.
        if (seen.size() == 1)
            StubTransforms::RemoveChildAt(parent, 0);
    }
    // 4 children, the first removed after it was seen: index 1 is now the third child.
    EXPECT_EQ((std::vector<int32_t>{-10, -14, -16}), seen);
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedClass([&] { e->get_Current(); })) << "past the end";

    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    // Reset goes back to before the first child, so the next step reads index 0, which is -12 now
    // that -10 is gone.
    EXPECT_EQ(-12, aot::CastClass<Transform*>(e->get_Current())->m_InstanceID);
}

TEST_F(ManagedTransform, SettingTheParentOfARectTransformWarnsAndStillReparents)
{
    Transform* plain = StubTransforms::Make<Transform>(-2);
    RectTransform* rect = StubTransforms::Make<RectTransform>(-4);
    Transform* parent = StubTransforms::Make<Transform>(-6);

    plain->set_parent(parent);
    EXPECT_TRUE(StubTransforms::Log().empty());
    rect->set_parent(parent);
    ASSERT_EQ(1u, StubTransforms::Log().size());
    EXPECT_EQ(0u, StubTransforms::Log()[0].find("2|")) << "a warning";
    EXPECT_NE(std::string::npos, StubTransforms::Log()[0].find("SetParent(parent, false)"));
    // The instance id of the context object is the part after the last bar of a log entry.
    EXPECT_EQ("-4", StubTransforms::Log()[0].substr(StubTransforms::Log()[0].rfind('|') + 1)) << "with the rect transform as context";
    rect->set_parent(nullptr);
    plain->SetParent(parent);
    rect->SetParent(parent, false);
    // The property and the method reach different engine calls. The number after a SetParent id is
    // its flag: 1 when the argument is left out, 0 when false is passed.
    EXPECT_EQ((std::vector<std::string>{"parent -6", "parent -6", "parent null", "SetParent -6 1", "SetParent -6 0"}),
              StubTransforms::Writes());
    // The total matches the two set_parent calls on the rectangle: clearing the parent counts as
    // setting it, and SetParent adds no entry.
    EXPECT_EQ(2u, StubTransforms::Log().size());
}

TEST(ManagedTrackedReference, EqualityByNativeRecord)
{
    // The records are plain numbers turned into pointers, so the code under test may compare them
    // but must not read through them.
    auto make = [](uintptr_t native) {
        auto* handle = static_cast<TrackedReference*>(aot::ObjectNew(TrackedReference::StaticClass()));
        handle->m_Native = reinterpret_cast<void*>(native);
        return handle;
    };
    TrackedReference* a = make(0x40);
    TrackedReference* sameAsA = make(0x40);
    TrackedReference* b = make(0x80);
    TrackedReference* gone = make(0);
    EXPECT_TRUE(TrackedReference::op_Equality(a, sameAsA));
    EXPECT_FALSE(TrackedReference::op_Equality(a, b));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
    // A handle whose record is null equals a null handle from either side, so scripts can test a
    // dead handle against null.
    EXPECT_TRUE(TrackedReference::op_Equality(gone, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, gone));
    EXPECT_FALSE(TrackedReference::op_Equality(nullptr, a));
    EXPECT_TRUE(TrackedReference::op_Inequality(a, nullptr));
    EXPECT_TRUE(a->Equals(sameAsA));
    // Another class counts as null: it equals only a handle whose record is gone.
    EXPECT_FALSE(a->Equals(System::String::New("x")));
    EXPECT_TRUE(gone->Equals(System::String::New("x")));
    // The hash is the record's address, 0x40 here, so two handles of one record hash alike, as
    // equal objects must.
    EXPECT_EQ(0x40, a->GetHashCode());
    EXPECT_EQ(a->GetHashCode(), sameAsA->GetHashCode());
}
