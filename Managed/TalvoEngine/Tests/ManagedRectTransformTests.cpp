// Rectangle transforms and their utility: corner arrays, offsets and edge layouts derived
// from the five stored vectors, the driven-properties event the engine raises by name,
// and the screen-point conversions; against a small stub hierarchy.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/Camera.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/QuaternionStubs.h"
#include "Managed/TalvoEngine/Tests/TransformStubs.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// Compares each component within 1e-4, since corner positions come out of float arithmetic. The
// checks do not stop the test, so a wrong corner still lets the later ones report under their own
// label.
void ExpectVector(Vector3 actual, Vector3 expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Gives each test one stub rectangle with instance id -2. Tests compare the whole write list and
// the whole log, so both have to be empty when SetUp is done; a test that makes several calls
// clears the write list between them.
class ManagedRectTransform : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StubTransforms::Install();
        InstallQuaternionCalls();
        m_Rect = StubTransforms::Make<RectTransform>(-2);
    }
    // The event is a static field, so a handler left on it would outlive the test and be called by
    // the next one that sends the event.
    void TearDown() override { RectTransform::reapplyDrivenProperties = nullptr; }

    StubTransformValues& Values() { return StubTransforms::Of(m_Rect); }

    RectTransform* m_Rect = nullptr;
};

// A corner array with a marker in every element.
aot::Array<Vector3>* MarkedCorners(int32_t length)
{
    // The index goes into z, so a check on an untouched element shows both that it was not
    // overwritten and that it is still in its own place.
    aot::Array<Vector3>* corners = aot::Array<Vector3>::New(length);
    for (int32_t i = 0; i < length; ++i)
        corners->Items()[i] = Vector3(99.0f, 99.0f, static_cast<float>(i));
    return corners;
}

// The handlers append here in the order they run, so the final text shows both that order and the
// instance id each was given.
std::string g_Reapplied;
} // namespace

TEST_F(ManagedRectTransform, CornersRunFromBottomLeftClockwise)
{
    // Position and size, not two corners: x runs from -50 to -50 + 100 = 50, and y from -25 to -25
    // + 50 = 25.
    Values().rect = Rect(-50.0f, -25.0f, 100.0f, 50.0f);
    // Two elements more than the four corners, so a write past the fourth would show.
    aot::Array<Vector3>* corners = MarkedCorners(6);
    m_Rect->GetLocalCorners(corners);
    const Vector3 local[4] = {Vector3(-50, -25, 0), Vector3(-50, 25, 0), Vector3(50, 25, 0), Vector3(50, -25, 0)};
    for (int i = 0; i < 4; ++i)
        ExpectVector(corners->Items()[i], local[i], "local corner " + std::to_string(i));
    ExpectVector(corners->Items()[4], Vector3(99, 99, 4), "past the fourth: untouched");
    ExpectVector(corners->Items()[5], Vector3(99, 99, 5), "past the fourth: untouched");

    // World corners: each through the transform's point conversion.
    Values().position = Vector3(10, 20, 30);
    // The same array is filled again, so the local corners are overwritten. With only a position
    // set, the first corner becomes (-50 + 10, -25 + 20, 0 + 30) = (-40, -5, 30).
    m_Rect->GetWorldCorners(corners);
    for (int i = 0; i < 4; ++i)
        ExpectVector(corners->Items()[i], local[i] + Vector3(10, 20, 30), "world corner " + std::to_string(i));
    // An array longer than needed is accepted without a message.
    EXPECT_TRUE(StubTransforms::Log().empty());
}

TEST_F(ManagedRectTransform, ShortOrNullCornerArraysAreLoggedAndLeftAlone)
{
    Values().rect = Rect(0, 0, 1, 1);
    // One element short. The markers checked below show that the corners which would fit are not
    // written either.
    aot::Array<Vector3>* three = MarkedCorners(3);
    m_Rect->GetLocalCorners(three);
    m_Rect->GetWorldCorners(three);
    m_Rect->GetLocalCorners(nullptr);
    m_Rect->GetWorldCorners(nullptr);
    for (int i = 0; i < 3; ++i)
        ExpectVector(three->Items()[i], Vector3(99, 99, static_cast<float>(i)), "untouched");
    // The calls alternate local, world, local, world. Entries 0 and 2 are thus GetLocalCorners
    // with a short and with a null array, and entries 1 and 3 are GetWorldCorners; each function
    // uses one text for both cases.
    ASSERT_EQ(4u, StubTransforms::Log().size());
    EXPECT_EQ(StubTransforms::Log()[0], StubTransforms::Log()[2]);
    EXPECT_EQ(StubTransforms::Log()[1], StubTransforms::Log()[3]);
    EXPECT_NE(StubTransforms::Log()[0], StubTransforms::Log()[1]) << "each function has its own text";
    // A find result of 0 means the entry begins with the prefix; finding it further in would not
    // pass.
    EXPECT_EQ(0u, StubTransforms::Log()[0].find("0|")) << "an error";
    EXPECT_EQ(0u, StubTransforms::Log()[1].find("0|")) << "an error";
}

TEST_F(ManagedRectTransform, EdgeAndSizeLayouts)
{
    Values().pivot = Vector2(0.5f, 0.5f);
    Values().anchorMin = Vector2(0.2f, 0.3f);
    Values().anchorMax = Vector2(0.4f, 0.6f);
    Values().sizeDelta = Vector2(7, 8);
    Values().anchoredPosition = Vector2(1, 2);
    // The right edge puts both x anchors at 1 and makes the x size 100. The position is measured
    // to the pivot, so it is -(10 + 100 * (1 - 0.5)) = -60. The y values 0.3, 0.6, 8 and 2 are
    // written back as they were.
    m_Rect->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Right, 10.0f, 100.0f);
    EXPECT_EQ((std::vector<std::string>{"anchorMin 1 0.3", "anchorMax 1 0.6", "sizeDelta 100 8", "anchoredPosition -60 2"}),
              StubTransforms::Writes());

    StubTransforms::Writes().clear();
    // The bottom edge works on y from the other side: anchors 0, position 5 + 40 * 0.5 = 25. The x
    // values are those the first call left, so the two layouts add up.
    m_Rect->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Bottom, 5.0f, 40.0f);
    EXPECT_EQ((std::vector<std::string>{"anchorMin 1 0", "anchorMax 1 0", "sizeDelta 100 40", "anchoredPosition -60 25"}),
              StubTransforms::Writes());

    // Under a parent 800 wide with anchors 0.25 and 0.75 along x.
    RectTransform* parent = StubTransforms::Make<RectTransform>(-4);
    StubTransforms::AddChild(parent, m_Rect);
    StubTransforms::Of(parent).rect = Rect(-400, -300, 800, 600);
    Values().anchorMin = Vector2(0.25f, 0.0f);
    Values().anchorMax = Vector2(0.75f, 1.0f);
    StubTransforms::Writes().clear();
    // The stored size is relative to the distance between the anchors, so the wanted size loses
    // that part: 200 - 800 * (0.75 - 0.25) = -200. Vertically the anchors span the whole parent:
    // 50 - 600 * 1 = -550.
    m_Rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 200.0f);
    m_Rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 50.0f);
    EXPECT_EQ((std::vector<std::string>{"sizeDelta -200 40", "sizeDelta -200 -550"}), StubTransforms::Writes());

    // An axis of 2 is refused by the vector indexer before anything is written.
    StubTransforms::Writes().clear();
    // Both calls are checked against one empty write list, so the index has to be refused before
    // the first setter runs; otherwise the rectangle would be left half changed.
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { m_Rect->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(2), 1.0f); }));
    EXPECT_EQ("System.IndexOutOfRangeException",
              RaisedClass([&] { RectTransformUtility::FlipLayoutOnAxis(m_Rect, 2, false, false); }));
    EXPECT_TRUE(StubTransforms::Writes().empty());

    // Without a rectangle parent the parent size is zero.
    StubTransforms::RemoveChildAt(parent, 0);
    EXPECT_EQ(0.0f, m_Rect->GetParentSize().x);
}

TEST_F(ManagedRectTransform, OffsetsMoveOneEdgeAndKeepTheOther)
{
    Values().pivot = Vector2(0.25f, 0.5f);
    Values().sizeDelta = Vector2(100, 40);
    Values().anchoredPosition = Vector2(10, 0);
    // An offset is the position less or plus the part of the size on that side of the pivot: 10 -
    // 100 * 0.25 = -15 and 10 + 100 * 0.75 = 85. These values are exact in binary, so plain
    // equality will do.
    EXPECT_EQ(-15.0f, m_Rect->get_offsetMin().x);
    EXPECT_EQ(85.0f, m_Rect->get_offsetMax().x);

    // The minimum moves by -10, so the width grows by 10 to 110. To hold the maximum at 85 the
    // position has to move by -10 * 0.75 to 2.5: 2.5 - 27.5 = -25 and 2.5 + 82.5 = 85. The y value
    // equals the present one, so y does not change.
    m_Rect->set_offsetMin(Vector2(-25.0f, -20.0f));
    EXPECT_EQ(-25.0f, m_Rect->get_offsetMin().x);
    EXPECT_EQ(85.0f, m_Rect->get_offsetMax().x) << "the other edge stays";
    EXPECT_EQ(110.0f, Values().sizeDelta.x);
    // The mirror case: the width grows to 120 and the position moves by 10 * 0.25 to 5, which
    // gives 5 - 30 = -25 and 5 + 90 = 95.
    m_Rect->set_offsetMax(Vector2(95.0f, 20.0f));
    EXPECT_EQ(95.0f, m_Rect->get_offsetMax().x);
    EXPECT_EQ(-25.0f, m_Rect->get_offsetMin().x) << "the other edge stays";
    EXPECT_EQ(120.0f, Values().sizeDelta.x);
}

TEST_F(ManagedRectTransform, ReapplyDrivenPropertiesReachesItsHandlersInOrder)
{
    RectTransform::SendReapplyDrivenProperties(m_Rect); // nobody listens: nothing
    g_Reapplied.clear();
    auto first = aot::MakeDelegate<RectTransform::ReapplyDrivenProperties>(
        [](RectTransform* driven) { g_Reapplied += "a" + std::to_string(driven->m_InstanceID); });
    auto second = aot::MakeDelegate<RectTransform::ReapplyDrivenProperties>(
        [](RectTransform* driven) { g_Reapplied += "b" + std::to_string(driven->m_InstanceID); });
    RectTransform::add_reapplyDrivenProperties(first);
    RectTransform::add_reapplyDrivenProperties(second);
    RectTransform::SendReapplyDrivenProperties(m_Rect);
    EXPECT_EQ("a-2b-2", g_Reapplied);
    // Removal needs the same delegates that were added, hence the two variables. With the last one
    // gone the field is null again, the state in which sending does nothing.
    RectTransform::remove_reapplyDrivenProperties(first);
    RectTransform::remove_reapplyDrivenProperties(second);
    EXPECT_EQ(nullptr, RectTransform::reapplyDrivenProperties);

    // The engine finds it by name.
    EXPECT_NE(nullptr, aot::ClassGetMethodByName(RectTransform::StaticClass(), "SendReapplyDrivenProperties", 1));
}

TEST_F(ManagedRectTransform, FlipsMirrorOneAxisOrSwapBoth)
{
    RectTransform* child = StubTransforms::Make<RectTransform>(-6);
    Transform* plainChild = StubTransforms::Make<Transform>(-8);
    StubTransforms::AddChild(m_Rect, child);
    StubTransforms::AddChild(m_Rect, plainChild);
    Values().pivot = Vector2(0.25f, 0.5f);
    Values().anchoredPosition = Vector2(10, 20);
    Values().anchorMin = Vector2(0.1f, 0.2f);
    Values().anchorMax = Vector2(0.3f, 0.4f);
    // A pivot off the centre, so that mirroring x from 1 to 0 can be seen while y stays 0.
    StubTransforms::Of(child).pivot = Vector2(1.0f, 0.0f);

    // Mirroring x takes the pivot to 1 - 0.25 = 0.75 and negates the position. The anchors also
    // trade places, 1 - 0.3 = 0.7 and 1 - 0.1 = 0.9, so the minimum stays below the maximum. The
    // child's -0 is the negated zero, which prints with its sign.
    RectTransformUtility::FlipLayoutOnAxis(m_Rect, 0, false, true);
    EXPECT_EQ((std::vector<std::string>{"pivot 0 0", "anchoredPosition -0 0", "anchorMin 1 0", "anchorMax 1 0",
                                        "pivot 0.75 0.5", "anchoredPosition -10 20", "anchorMin 0.7 0.2", "anchorMax 0.9 0.4"}),
              StubTransforms::Writes())
        << "the rectangle child first, never kept in place; the plain child skipped";

    StubTransforms::Writes().clear();
    // Swapping starts from the pivot the flip above left, (0.75, 0.5). Keeping in place writes
    // just the pivot and the size, not the position or anchors, and without recursion the child is
    // not touched.
    RectTransformUtility::FlipLayoutAxes(m_Rect, true, false);
    EXPECT_EQ((std::vector<std::string>{"pivot 0.5 0.75", "sizeDelta 0 0"}), StubTransforms::Writes()) << "kept in place";

    StubTransforms::Writes().clear();
    // The managed object still exists with its native pointer gone, which is how a destroyed
    // engine object looks; a plain null test would let it through.
    m_Rect->m_CachedPtr = nullptr;
    RectTransformUtility::FlipLayoutAxes(m_Rect, false, true);
    RectTransformUtility::FlipLayoutOnAxis(nullptr, 0, false, true);
    EXPECT_TRUE(StubTransforms::Writes().empty()) << "a destroyed or null rectangle is left alone";
    EXPECT_EQ(3.0f, RectTransformUtility::GetTransposed(Vector2(4, 3)).x);
}

TEST_F(ManagedRectTransform, ScreenPointsMeetTheRectanglesPlane)
{
    // Without a camera: from (x, y, -100) along +Z.
    Ray ray = RectTransformUtility::ScreenPointToRay(nullptr, Vector2(100.0f, 50.0f));
    ExpectVector(ray.get_origin(), Vector3(100, 50, -100), "origin");
    ExpectVector(ray.get_direction(), Vector3(0, 0, 1), "direction");

    struct Case
    {
        const char* what;
        Vector3 position;
        Quaternion rotation;
        bool hit;
        Vector2 local;
    };
    // The ray starts at z = -100. In the first case it meets the plane z = 5 at (100, 50, 5),
    // which is (10, 10) from the rectangle's position. The second turns the plane 90 degrees about
    // Y, so its normal is at right angles to the ray. In the third the plane would be met at
    // distance -100.
    const Case cases[] = {
        {"facing the ray", Vector3(90, 40, 5), Quaternion(0, 0, 0, 1), true, Vector2(10, 10)},
        {"edge-on: parallel to the ray", Vector3(90, 40, 5), Quaternion(0, 0.70710677f, 0, 0.70710677f), false, Vector2()},
        {"behind the ray's origin", Vector3(90, 40, -200), Quaternion(0, 0, 0, 1), false, Vector2()},
    };
    for (const Case& c : cases)
    {
        Values().position = c.position;
        Values().rotation = c.rotation;
        // Starting from 7 shows that a miss sets the result to zero and does not leave the
        // caller's value.
        Vector2 local(7, 7);
        EXPECT_EQ(c.hit, RectTransformUtility::ScreenPointToLocalPointInRectangle(m_Rect, Vector2(100, 50), nullptr, local)) << c.what;
        EXPECT_NEAR(local.x, c.local.x, 1e-3f) << c.what;
        EXPECT_NEAR(local.y, c.local.y, 1e-3f) << c.what;
    }

    // The three engine calls pass their values by address.
    Stub<"TalvoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(TalvoEngine.Vector2&,TalvoEngine.Transform,TalvoEngine."
         "Canvas,TalvoEngine.Vector2&)",
         void(Vector2*, Transform*, Canvas*, Vector2*)>::Set([](Vector2* in, Transform*, Canvas*, Vector2* out) {
        *out = Vector2(in->x + 0.5f, in->y);
    });
    // The stub adds 0.5 to x, so 3.5 shows that the point reached the call and that the value
    // written through the last pointer came back.
    EXPECT_EQ(3.5f, RectTransformUtility::PixelAdjustPoint(Vector2(3, 4), m_Rect, nullptr).x);
    Stub<"TalvoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(TalvoEngine.RectTransform,TalvoEngine."
         "Vector2&,TalvoEngine.Camera)",
         int32_t(RectTransform*, Vector2*, Camera*)>::Set([](RectTransform*, Vector2* point, Camera*) { return point->x > 0 ? 1 : 0; });
    // The engine call answers with an integer, which the wrapper turns into a bool. Opposite signs
    // of x show that the answer follows the point passed.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(m_Rect, Vector2(1, 0), nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(m_Rect, Vector2(-1, 0), nullptr));
    EXPECT_NE(nullptr, RectTransformUtility::s_Corners);
    EXPECT_EQ(4, RectTransformUtility::s_Corners->Length());
}
