// Rectangle transforms: the rectangle from anchors, size and pivot, the tolerant
// setters, local moves turned into anchored positions, the order of the dimension
// messages, re-parenting that keeps the world pose, and the stored form.
#include "Runtime/Scene/Tests/SceneTestSupport.h"

#include <cmath>
#include <cstring>

#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace scene_test;

namespace
{
// Listens to three messages on behalf of the MonoBehaviour that MakeRect puts on its objects.
// RecordMessage fills the shared MessageLog, which the tests clear right before the step they want
// to observe.
class RectTransformTest : public SceneTest
{
protected:
    void RegisterMessageHandlers() override
    {
        RegisterMessageHandler(MonoBehaviour::kClassID, kOnRectTransformDimensionsChange, &RecordMessage, 0);
        RegisterMessageHandler(MonoBehaviour::kClassID, kOnTransformChanged, &RecordMessage, 0);
        RegisterMessageHandler(MonoBehaviour::kClassID, kOnRectTransformRemoved, &RecordMessage, 0);
    }

    // A game object with a rectangle transform and a recording behaviour.
    static GameObject* MakeRect(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, "RectTransform", "MonoBehaviour", nullptr);
        // Passing false keeps the local values instead of the world pose, so a child starts under
        // its parent with its own default anchors, size and pivot.
        if (parent != nullptr)
            Tr(go)->SetParent(Tr(parent), false);
        return go;
    }
    static RectTransform* Rt(GameObject* go) { return UI::AsRectTransform(Tr(go)); }

    // Names of the receivers in the order in which the message reached them, a name appearing once
    // per delivery. An empty list means that nobody received it.
    static std::vector<std::string> Received(const char* message)
    {
        std::vector<std::string> names;
        for (const MessageRecord& record : MessageLog())
            if (record.message == message)
                names.push_back(record.gameObject);
        return names;
    }
};

// The rectangles are results of arithmetic, so the comparison allows a few units in the last place
// instead of asking for equal bits.
void ExpectRect(const Rectf& actual, const Rectf& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.width, expected.width);
    EXPECT_FLOAT_EQ(actual.height, expected.height);
}
} // namespace

// Without a rectangle above it, the size delta alone gives the size. With the default 100 by 100
// and the pivot at 0.5, the lower corner lies at -0.5 * 100 = -50 on both axes, and the local
// position has no part in that.
TEST_F(RectTransformTest, NewRectUnderAPlainParentIsCentredOnItsPivot)
{
    GameObject* parent = Make("plain");
    GameObject* go = MakeRect("R", parent);
    RectTransform* rt = Rt(go);
    ASSERT_NE(nullptr, rt);
    EXPECT_TRUE(rt->GetWantsChangeNotification());
    rt->SetLocalPosition(Vector3f(0, 0, 7));
    ExpectRect(rt->GetRect(), Rectf(-50, -50, 100, 100));
    EXPECT_EQ(rt->GetLocalPosition(), Vector3f(0, 0, 7));
    EXPECT_EQ(nullptr, UI::AsRectTransform(Tr(parent)));
    EXPECT_EQ(nullptr, UI::AsRectTransform(nullptr));
    EXPECT_EQ(nullptr, rt->GetDrivenByObject());
}

// The rectangle is expressed relative to its own pivot. The child spans the parent's 200 by 100
// and adds a size delta of 0; its pivot in the middle puts the corner at (-100, -50), while the
// parent with its pivot at 0 starts at (0, 0).
TEST_F(RectTransformTest, StretchedAnchorsFillTheParentsRectangle)
{
    GameObject* parent = MakeRect("P");
    RectTransform* p = Rt(parent);
    p->SetSizeDelta(Vector2f(200, 100));
    p->SetPivot(Vector2f(0, 0));
    ExpectRect(p->GetRect(), Rectf(0, 0, 200, 100));
    GameObject* child = MakeRect("C", parent);
    RectTransform* c = Rt(child);
    c->SetAnchorMin(Vector2f(0, 0));
    c->SetAnchorMax(Vector2f(1, 1));
    c->SetSizeDelta(Vector2f(0, 0));
    ExpectRect(c->GetRect(), Rectf(-100, -50, 200, 100));
    EXPECT_EQ(c->GetLocalPosition(), Vector3f(100, 50, 0)) << "the centre of the parent's rectangle";
}

// A setter compares axis by axis with a tolerance that is partly fixed and partly grows with the
// value. At 1000 the relative part allows about 1e-3, so 9e-4 is ignored; at 5 the fixed 8e-5
// decides, so 2e-4 goes through.
TEST_F(RectTransformTest, SettersIgnoreChangesWithinTheTolerance)
{
    GameObject* go = MakeRect("R");
    RectTransform* rt = Rt(go);
    rt->SetAnchoredPosition(Vector2f(1000, 5));
    MessageLog().clear();
    struct Case
    {
        Vector2f value;
        bool changes;
    };
    const Case cases[] = {
        {Vector2f(1000.0f, 5.0f + 7e-5f), false},     // below 8e-5
        {Vector2f(1000.0f + 9e-4f, 5.0f), false},     // below 1e-6 of 1000
        {Vector2f(1000.0f, 5.0f + 2e-4f), true},
    };
    // The cases build on each other: the first two must leave (1000, 5) in place, or the third
    // would start from another value.
    for (const Case& c : cases)
    {
        MessageLog().clear();
        const Vector2f before = rt->GetAnchoredPosition();
        rt->SetAnchoredPosition(c.value);
        EXPECT_EQ(rt->GetAnchoredPosition() != before, c.changes);
        EXPECT_EQ(!MessageLog().empty(), c.changes);
    }
    // A move changes the position, not the rectangle: no dimension message.
    EXPECT_TRUE(Received("OnRectTransformDimensionsChange").empty());
    // The log was cleared at the start of the last case, so it holds the messages of that one
    // change.
    ASSERT_EQ(Received("OnTransformChanged").size(), 1u);
    EXPECT_EQ(MessageLog()[0].mask, 0x41);
}

// The object has no parent, so x and y of the local position equal the anchored position. The z
// value has no counterpart there and stays with the local position.
TEST_F(RectTransformTest, MovingTheLocalPositionMovesTheAnchoredPosition)
{
    GameObject* go = MakeRect("R");
    RectTransform* rt = Rt(go);
    rt->SetAnchoredPosition(Vector2f(3, 4));
    const Rectf rect = rt->GetRect();
    MessageLog().clear();
    rt->SetLocalPosition(Vector3f(10, 20, 5));
    EXPECT_EQ(rt->GetAnchoredPosition(), Vector2f(10, 20));
    EXPECT_EQ(rt->GetLocalPosition(), Vector3f(10, 20, 5));
    ExpectRect(rt->GetRect(), rect);
    EXPECT_TRUE(Received("OnRectTransformDimensionsChange").empty());
    // Layout moves (0x40) are not re-derived.
    rt->OnTransformChanged(kPositionChanged | kChangedFromLoadOrLayout);
    rt->OnTransformChanged(kPositionChanged | kSiblingOrderChanged);
    EXPECT_EQ(rt->GetAnchoredPosition(), Vector2f(10, 20));
}

// G sits in C and C in P, both stretched, while F hangs on a single point. A new size of P
// therefore reaches G and C, deepest first, and F hears nothing.
TEST_F(RectTransformTest, ChildrenHearOfNewDimensionsBeforeTheirParent)
{
    GameObject* parent = MakeRect("P");
    GameObject* child = MakeRect("C", parent);
    GameObject* grandchild = MakeRect("G", child);
    GameObject* fixedChild = MakeRect("F", parent); // anchored at a point: size unchanged
    for (GameObject* go : {child, grandchild})
    {
        Rt(go)->SetAnchorMin(Vector2f(0, 0));
        Rt(go)->SetAnchorMax(Vector2f(1, 1));
    }
    Rt(fixedChild)->GetRect();
    MessageLog().clear();
    // P becomes 300 by 80, C 400 by 180 and G 500 by 280. The centred pivot puts G's corner at
    // minus half of that, (-250, -140).
    Rt(parent)->SetSizeDelta(Vector2f(300, 80));
    EXPECT_EQ(Received("OnRectTransformDimensionsChange"), (std::vector<std::string>{"G", "C", "P"}));
    // Each stretched level adds its own size delta of 100.
    ExpectRect(Rt(grandchild)->GetRect(), Rectf(-250, -140, 500, 280));
}

// Under A the width is 0.5 * 400 + 100 = 300 and the height 300 + 100 = 400. B is a plain
// transform with no rectangle to stretch over, so the stored values have to change for the size to
// stay the same.
TEST_F(RectTransformTest, ReparentingKeepsSizeAndWorldPivot)
{
    GameObject* from = MakeRect("A");
    Rt(from)->SetSizeDelta(Vector2f(400, 300));
    Tr(from)->SetLocalScale(Vector3f(2, 2, 2));
    GameObject* go = MakeRect("R", from);
    RectTransform* rt = Rt(go);
    rt->SetAnchorMin(Vector2f(0, 0));
    rt->SetAnchorMax(Vector2f(0.5f, 1));
    rt->SetAnchoredPosition(Vector2f(30, -10));
    const Rectf rect = rt->GetRect();
    const Vector3f world = rt->GetPosition();

    GameObject* to = Make("B");
    Tr(to)->SetLocalPosition(Vector3f(-5, 3, 0));
    // A quaternion holds the sine and cosine of half the angle: this is a turn of 0.6 radians
    // about z.
    Tr(to)->SetLocalRotation(Quaternionf(0, 0, std::sin(0.3f), std::cos(0.3f)));
    ASSERT_TRUE(rt->SetParent(Tr(to), true));
    EXPECT_NEAR(rt->GetRect().width, rect.width, 1e-3f);
    EXPECT_NEAR(rt->GetRect().height, rect.height, 1e-3f);
    const Vector3f after = rt->GetPosition();
    EXPECT_NEAR(after.x, world.x, 1e-3f);
    EXPECT_NEAR(after.y, world.y, 1e-3f);

    // Without keeping the pose the values stay and only the parent changes.
    const Vector2f anchored = rt->GetAnchoredPosition();
    ASSERT_TRUE(rt->SetParent(nullptr, false));
    EXPECT_EQ(rt->GetAnchoredPosition(), anchored);
}

// Adding the rectangle transform takes the place of the existing transform, so Tr(go) must be
// asked again afterwards; a pointer fetched before would name the old component.
TEST_F(RectTransformTest, ReplacingATransformKeepsItsPositionAsAnchoredPosition)
{
    GameObject* go = Make("G");
    Tr(go)->SetLocalPosition(Vector3f(1, 2, 3));
    RectTransform* rt = Add<RectTransform>(go);
    ASSERT_EQ(rt, Rt(go));
    EXPECT_EQ(rt->GetAnchoredPosition(), Vector2f(1, 2));
    EXPECT_EQ(rt->GetLocalPosition(), Vector3f(1, 2, 3));
}

TEST_F(RectTransformTest, StoredFieldsRoundTripAndTheOldNameIsRead)
{
    GameObject* go = MakeRect("R");
    RectTransform* rt = Rt(go);
    rt->SetAnchorMin(Vector2f(0.1f, 0.2f));
    rt->SetAnchorMax(Vector2f(0.7f, 0.9f));
    rt->SetAnchoredPosition(Vector2f(3, 4));
    rt->SetSizeDelta(Vector2f(-5, 6));
    rt->SetPivot(Vector2f(0.25f, 1));
    const dynamic_array<uint8_t> bytes = WriteFields(*rt);
    // The ten floats close the stream, x before y.
    float tail[10];
    // The tail is copied out of the byte buffer because the bytes need not be aligned for floats.
    // The values are compared exactly, since storing them involves no arithmetic.
    ASSERT_GE(bytes.size(), sizeof(tail));
    std::memcpy(tail, bytes.data() + bytes.size() - sizeof(tail), sizeof(tail));
    const float expected[10] = {0.1f, 0.2f, 0.7f, 0.9f, 3, 4, -5, 6, 0.25f, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tail[i], expected[i]) << i;

    TypeTree tree;
    BuildObjectTypeTree(*rt, tree, 0);
    TypeTreeIterator field = tree.Root().Children();
    while (!field.IsNull() && std::strcmp(field.Name(), "m_AnchoredPosition") != 0)
        field = field.Next();
    ASSERT_FALSE(field.IsNull());
    // The field is renamed in the description only and the bytes stay as written. Reading then
    // meets data under the older name and has to bring it into the anchored position.
    tree.SetName(field, "m_Position");

    // This object belongs to no game object, so the test destroys it itself at the end.
    RectTransform* read =
        static_cast<RectTransform*>(CreateObjectOfClass(RectTransform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ReadFieldsWithTree(*read, tree, bytes);
    EXPECT_EQ(read->GetAnchoredPosition(), Vector2f(3, 4));
    EXPECT_EQ(read->GetSizeDelta(), Vector2f(-5, 6));
    EXPECT_EQ(read->GetPivot(), Vector2f(0.25f, 1));
    DestroyObject(read);
}

// The size delta goes back to 100 by 100, but GetRect must still answer the earlier (-5, -5, 10,
// 10): Reset restores the stored values without recomputing the rectangle.
TEST_F(RectTransformTest, ResetKeepsTheRectangleAndRestoresTheDefaults)
{
    GameObject* go = MakeRect("R");
    RectTransform* rt = Rt(go);
    rt->SetSizeDelta(Vector2f(10, 10));
    const Rectf rect = rt->GetRect();
    rt->Reset();
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_EQ(rt->GetAnchorMin(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rt->GetPivot(), Vector2f(0.5f, 0.5f));
    ExpectRect(rt->GetRect(), rect);
}

TEST_F(RectTransformTest, SizeFromASpriteRendererOnTheGameObject)
{
    GameObject* go = Make("S");
    Add<SpriteRenderer>(go);
    RectTransform* rt = Add<RectTransform>(go);
    // Without a sprite to measure: one unit square.
    rt->ResetAfterCreation();
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(1, 1));

    // The function writes size and pivot and returns true to say that it measured something. It is
    // installed globally, so it is taken out again below before other objects are measured.
    UI::SetSpriteRendererSizeFunction([](Component&, Vector2f& size, Vector2f& pivot) {
        size = Vector2f(2.5f, 4);
        pivot = Vector2f(0.2f, 0);
        return true;
    });
    rt->ResetAfterCreation();
    EXPECT_EQ(rt->GetSizeDelta(), Vector2f(2.5f, 4));
    EXPECT_EQ(rt->GetPivot(), Vector2f(0.2f, 0));
    UI::SetSpriteRendererSizeFunction(nullptr);

    // Without a sprite renderer nothing changes.
    GameObject* plain = MakeRect("P");
    Rt(plain)->ResetAfterCreation();
    EXPECT_EQ(Rt(plain)->GetSizeDelta(), Vector2f(100, 100));
}

// The message goes to the object itself first and then to its child, the reverse of the order for
// new dimensions. The argument of Deactivate decides: with 1 the hierarchy is told, with 2 it is
// not.
TEST_F(RectTransformTest, RemovingTheComponentAloneTellsTheHierarchy)
{
    GameObject* go = MakeRect("R");
    MakeRect("C", go);
    MessageLog().clear();
    Rt(go)->Deactivate(1);
    EXPECT_EQ(Received("OnRectTransformRemoved"), (std::vector<std::string>{"R", "C"}));
    MessageLog().clear();
    Rt(go)->Deactivate(2);
    EXPECT_TRUE(Received("OnRectTransformRemoved").empty());
}
