/*
 * Exercises transforms on small hierarchies: local and world setters, reparenting, sibling order,
 * cached matrices, path lookup and the repair of damaged links. The message tests register Light
 * and AudioSource handlers that record each delivery, clear the log after setup and compare the
 * exact sequence, so both the order and the change masks are pinned. Other tests read the journal
 * of component callbacks or capture log output. Masks appear as plain numbers: 1 position, 2
 * rotation, 8 scale, 0x20 parenting and 0x100 inherited from an ancestor.
 */
#include <cmath>

#include "Runtime/Scene/Tests/SceneTestSupport.h"

using namespace scene_test;

namespace
{
// Checks each component on its own, so a failure names the axis. Tests with longer chains or
// scaled parents pass a wider tolerance than the default.
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Light components listen for the transform messages in these tests.
class TransformMessageTest : public SceneTest
{
protected:
    // Delivery depends on the component class, so an object without a Light or AudioSource leaves
    // no trace in the log. Tests use this to choose which objects are heard.
    void RegisterMessageHandlers() override
    {
        // Only this message is registered with an int parameter, which carries the change mask.
        RegisterMessageHandler(Light::kClassID, kOnTransformChanged, &RecordMessage, kMessageParameterInt);
        RegisterMessageHandler(Light::kClassID, kOnTransformParentChanged, &RecordMessage, 0);
        RegisterMessageHandler(Light::kClassID, kOnTransformChildrenChanged, &RecordMessage, 0);
        RegisterMessageHandler(Light::kClassID, kOnBeforeTransformParentChanged, &RecordMessage, 0);
        RegisterMessageHandler(Light::kClassID, kOnDidRemoveComponent, &RecordMessage, 0);
        RegisterMessageHandler(AudioSource::kClassID, kOnDidRemoveComponent, &RecordMessage, 0);
    }

    // Flattens the log to "object:message", with ":mask" added when the recorded mask is not
    // negative, as in "C:OnTransformChanged:32". Messages without an int parameter are expected in
    // the short form.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const MessageRecord& record : MessageLog())
            out.push_back(record.gameObject + ":" + record.message +
                          (record.mask >= 0 ? ":" + std::to_string(record.mask) : ""));
        return out;
    }
};
} // namespace

TEST_F(TransformMessageTest, ReparentKeepingWorldPose)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* c = Make("C", a);
    Tr(a)->SetLocalPosition(Vector3f(1, 2, 3));
    Tr(b)->SetLocalPosition(Vector3f(-4, 0, 1));
    Tr(b)->SetLocalEulerAngles(Vector3f(0, 90, 0));
    Tr(b)->SetLocalScale(Vector3f(2, 2, 2));
    Tr(c)->SetLocalPosition(Vector3f(0, 1, 0));
    Add<Light>(c);
    Add<Light>(a);
    Add<Light>(b);
    Vector3f before = Tr(c)->GetPosition();
    Quaternionf rotation = Tr(c)->GetRotation();
    // Adding components and moving objects above may have logged messages; only those of the
    // reparenting count.
    MessageLog().clear();

    ASSERT_TRUE(Tr(c)->SetParent(Tr(b), true));
    ExpectNear(before, Tr(c)->GetPosition());
    EXPECT_TRUE(SameRotationApproximately(rotation, Tr(c)->GetRotation(), 1e-5f));
    // The world scale stays 1 below a parent scaled by 2, so the local scale must have become 0.5.
    ExpectNear(Vector3f(1, 1, 1), Tr(c)->GetWorldScale());
    // With the pose kept, the mask is the parenting bit alone, 0x20 = 32. The moved object hears
    // first, then the old father, then the new one.
    EXPECT_EQ((std::vector<std::string>{"C:OnBeforeTransformParentChanged", "C:OnTransformChanged:32",
                                        "C:OnTransformParentChanged", "A:OnTransformChildrenChanged",
                                        "B:OnTransformChildrenChanged"}),
              Messages());
}

TEST_F(TransformMessageTest, ReparentWithoutKeepingWorldPose)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* c = Make("C", a);
    Tr(b)->SetLocalPosition(Vector3f(5, 0, 0));
    Tr(c)->SetLocalPosition(Vector3f(0, 1, 0));
    Add<Light>(c);
    MessageLog().clear();
    ASSERT_TRUE(Tr(c)->SetParent(Tr(b), false));
    EXPECT_EQ(Vector3f(0, 1, 0), Tr(c)->GetLocalPosition());
    // The local offset (0, 1, 0) is kept and now counts from B at (5, 0, 0).
    ExpectNear(Vector3f(5, 1, 0), Tr(c)->GetPosition());
    ASSERT_GE(MessageLog().size(), 2u);
    // Entry 0 is the before-change message, so entry 1 holds the mask: 0x20 | 8 | 2 | 1 = 0x2B,
    // because the world pose may move in every respect.
    EXPECT_EQ(0x2B, MessageLog()[1].mask);

    // Same parent: true, nothing sent. Under its own child: false, nothing logged.
    MessageLog().clear();
    LogCapture log;
    EXPECT_TRUE(Tr(c)->SetParent(Tr(b), false));
    // C already hangs below B, so walking up from C meets B itself and the request is turned down
    // before a message goes out.
    EXPECT_FALSE(Tr(b)->SetParent(Tr(c), false));
    EXPECT_TRUE(MessageLog().empty());
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(Tr(c), &Tr(b)->GetChild(0));
}

TEST_F(TransformMessageTest, ChangesAreDeliveredOnceAndOnlyToListeners)
{
    GameObject* root = Make("R");
    GameObject* child = Make("C", root);
    GameObject* quiet = Make("Q", root);
    Add<Light>(child);
    // Adding the Light is enough to switch the flag on, since its class handles the change
    // message.
    EXPECT_TRUE(Tr(child)->GetWantsChangeNotification());
    EXPECT_FALSE(Tr(quiet)->GetWantsChangeNotification());
    MessageLog().clear();

    // Equal value: nothing.
    Tr(root)->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_TRUE(MessageLog().empty());

    // Deferred writes collect, then one delivery per transform.
    Tr(child)->SetLocalRotationDeferred(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    Tr(root)->SetLocalPositionDeferred(Vector3f(1, 0, 0));
    Tr(root)->SetLocalPositionDeferred(Vector3f(2, 0, 0));
    // One call on the root covers the tree: the root sends its own change and the child's pending
    // one is merged on the way down.
    Tr(root)->SendPendingChanges();
    // The child had its own change: the inherited bit is cleared.
    EXPECT_EQ((std::vector<std::string>{"C:OnTransformChanged:3"}), Messages());
    MessageLog().clear();
    Tr(root)->SendPendingChanges();
    EXPECT_TRUE(MessageLog().empty());

    Tr(root)->SetLocalPosition(Vector3f(3, 0, 0));
    // With no pending change of its own the child keeps the inherited bit: 1 | 0x100 = 257.
    EXPECT_EQ((std::vector<std::string>{"C:OnTransformChanged:257"}), Messages());
}

TEST_F(TransformMessageTest, SiblingOrder)
{
    GameObject* root = Make("R");
    GameObject* a = Make("A", root);
    GameObject* b = Make("B", root);
    GameObject* c = Make("C", root);
    auto order = [&]() {
        std::string names;
        for (int32_t i = 0; i < Tr(root)->GetChildrenCount(); ++i)
            names += Tr(root)->GetChild(i).GetName();
        return names;
    };
    // A negative index means the last place. A is taken out first, which leaves BC, and goes in at
    // 2.
    Tr(a)->SetSiblingIndex(-1);
    EXPECT_EQ("BCA", order());
    Tr(a)->SetSiblingIndex(0);
    EXPECT_EQ("ABC", order());
    // An index past the end is clamped to the last place in the same way.
    Tr(a)->SetSiblingIndex(1000);
    EXPECT_EQ("BCA", order());
    // Only C moves: taking it out of BCA leaves BA, and putting it first gives CBA.
    Tr(c)->SetSiblingIndex(0);
    EXPECT_EQ("CBA", order());
    EXPECT_EQ(1, Tr(b)->GetSiblingIndex());
}

TEST_F(SceneTest, ReparentDuringActivationIsRefused)
{
    GameObject* parent = Make("P");
    GameObject* child = Make("C");
    Add<Light>(child);
    // The callback below has no captures, so what it needs lives in static variables.
    static Transform* moving;
    static Transform* newParent;
    moving = Tr(child);
    newParent = Tr(parent);
    // Deactivating the parent... here: the callback runs while P is being walked.
    Transform* pt = Tr(parent);
    ASSERT_TRUE(Tr(child)->SetParent(pt, false));
    newParent = Tr(Make("N"));
    // Runs for the Light on C while P is still marked as activating, which is the state SetParent
    // must refuse.
    OnDeactivate() = [](Recorder*) { EXPECT_FALSE(moving->SetParent(newParent, false)); };
    LogCapture log;
    parent->Deactivate(0);
    OnDeactivate() = nullptr;
    // One refused attempt gives one log entry, and the child stays below P.
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("Cannot change GameObject hierarchy while activating or deactivating the parent.", log.Messages()[0]);
}

TEST_F(SceneTest, ReparentUnderInactiveParentDeactivates)
{
    GameObject* parent = Make("P");
    // The parent is inactive before the child arrives, so the child's state can only change
    // through the reparenting.
    parent->Deactivate(0);
    GameObject* child = Make("C");
    Add<Light>(child);
    Journal().clear();
    Tr(child)->SetParent(Tr(parent), true);
    EXPECT_FALSE(child->IsActive());
    // The Light is deactivated once, by the activation update that goes with a parenting change.
    EXPECT_EQ((std::vector<std::string>{"C:Light:deactivate0"}), Journal());
}

TEST_F(SceneTest, MatrixCacheAfterDeepEdits)
{
    // A chain of 40, edited in the middle; the cached result must equal the product.
    std::vector<GameObject*> chain;
    chain.push_back(Make("N0"));
    for (int i = 1; i < 40; ++i)
    {
        chain.push_back(Make(("N" + std::to_string(i)).c_str(), chain.back()));
        Transform* t = Tr(chain.back());
        t->SetLocalPosition(Vector3f(0.1f * i, 0.5f, -0.2f));
        t->SetLocalEulerAngles(Vector3f(3.0f * i, 7.0f, 1.0f));
        // Links 7, 14, 21, 28 and 35 are scaled, so both the scaled and the unscaled form of the
        // local matrix are used along the chain.
        t->SetLocalScale(i % 7 == 0 ? Vector3f(1.0f, 1.1f, 0.9f) : Vector3f(1, 1, 1));
    }
    // Multiplies the local matrices from the root down without touching any cache, as an
    // independent reference for the cached result.
    auto product = [&](int last) {
        Matrix4x4f m;
        for (int i = 0; i <= last; ++i)
        {
            Transform* t = Tr(chain[i]);
            Matrix4x4f local;
            local.SetTRS(t->GetLocalPosition(), t->GetLocalRotation(), t->GetLocalScale());
            m = m * local;
        }
        return m;
    };
    Transform* deepest = Tr(chain.back());
    EXPECT_TRUE(CompareApproximately(product(39), deepest->GetLocalToWorldMatrix(), 1e-3f));
    // The deepest 31 and the 31st ancestor are cached; above it nothing is.
    EXPECT_TRUE(Tr(chain[8])->IsMatrixCacheValid());
    // The walk up from link 39 gathers 31 links, 39 down to 9. Link 8 is then computed on its own,
    // and 7 to 0 are only read.
    EXPECT_TRUE(Tr(chain[9])->IsMatrixCacheValid());
    EXPECT_FALSE(Tr(chain[7])->IsMatrixCacheValid());
    EXPECT_FALSE(Tr(chain[0])->IsMatrixCacheValid());

    // An edit drops the caches of link 20 and everything below it, while link 19 does not depend
    // on it and stays valid.
    Tr(chain[20])->SetLocalPosition(Vector3f(5, 5, 5));
    EXPECT_TRUE(Tr(chain[19])->IsMatrixCacheValid());
    EXPECT_FALSE(Tr(chain[21])->IsMatrixCacheValid());
    // The second query climbs only from link 39 to 20 and builds on the matrix still cached at 19.
    EXPECT_TRUE(CompareApproximately(product(39), deepest->GetLocalToWorldMatrix(), 1e-3f));
    EXPECT_TRUE(CompareApproximately(product(25), Tr(chain[25])->GetLocalToWorldMatrix(), 1e-3f));
    // GetPosition walks the fathers without the cache, so agreement here checks one method against
    // the other.
    ExpectNear(deepest->GetPosition(), deepest->GetLocalToWorldMatrix().GetPosition(), 1e-3f);
    Vector3f p(1, 2, 3);
    // The point goes out to world space and back through all 40 links, which needs the inverse
    // steps in exactly the reverse order.
    ExpectNear(p, deepest->InverseTransformPoint(deepest->TransformPoint(p)), 1e-3f);
    ExpectNear(deepest->GetWorldToLocalMatrix().MultiplyPoint3(p), deepest->InverseTransformPoint(p), 1e-3f);
}

TEST_F(SceneTest, TransformTypes)
{
    GameObject* parent = Make("P");
    GameObject* child = Make("C", parent);
    Matrix4x4f m;
    Tr(parent)->SetLocalScale(Vector3f(1, -1, 1));
    Tr(child)->SetLocalScale(Vector3f(-1, 1, 1));
    // A single mirrored axis gives 2 | 4 = 6.
    EXPECT_EQ(6, Tr(child)->GetLocalTransformType());
    // Two mirrored transforms cancel: the odd-negative bits 4 ^ 4 give 0 and only nonuniform, 2,
    // is left.
    EXPECT_EQ(2, Tr(child)->CalculateLocalToWorldMatrix(m));
    Tr(parent)->SetLocalScale(Vector3f(1, 3, 1));
    Tr(child)->SetLocalScale(Vector3f(2, 2, 2));
    // Nonuniform above uniform gives 2 | 1 = 3, from which the uniform bit is dropped, leaving 2.
    EXPECT_EQ(2, Tr(child)->CalculateLocalToWorldMatrix(m));
    Tr(parent)->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_EQ(1, Tr(child)->CalculateLocalToWorldMatrix(m));
    // Equal but negative factors still mirror, so they count as nonuniform with the odd-negative
    // flag and not as uniform.
    Tr(child)->SetLocalScale(Vector3f(-2, -2, -2));
    EXPECT_EQ(6, Tr(child)->CalculateLocalToWorldMatrix(m));

    // A zero axis has no inverse; its reciprocal is taken as 0, so x comes back as 0 instead of
    // infinity.
    Tr(child)->SetLocalScale(Vector3f(0, 1, 1));
    Vector3f local = Tr(child)->InverseTransformPoint(Vector3f(7, 1, 1));
    EXPECT_EQ(0.0f, local.x);
}

TEST_F(SceneTest, EulerRoundTrips)
{
    Transform* t = Tr(Make("T"));
    // The angles lie in the range the getter returns, 0 up to 360, with x below 90 where the split
    // into three angles is unique.
    const Vector3f cases[] = {Vector3f(10, 20, 30), Vector3f(0, 270, 0), Vector3f(45, 0, 350), Vector3f(80, 120, 5)};
    for (const Vector3f& angles : cases)
    {
        t->SetLocalEulerAngles(angles);
        ExpectNear(angles, t->GetLocalEulerAngles(), 1e-2f);
    }
    // A turn of -90 degrees is reported as 270, since negative angles are moved up by a full turn.
    t->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), -1.5707964f));
    EXPECT_NEAR(270.0f, t->GetLocalEulerAngles().y, 1e-2f);
    // A quaternion of length 0 cannot be normalized and becomes the identity.
    t->SetLocalRotationNormalized(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity, t->GetLocalRotation());
}

TEST_F(SceneTest, WorldSettersUnderScaledRotatedParent)
{
    GameObject* parent = Make("P");
    GameObject* child = Make("C", parent);
    Tr(parent)->SetLocalPosition(Vector3f(1, 2, 3));
    Tr(parent)->SetLocalEulerAngles(Vector3f(30, 40, 50));
    Tr(parent)->SetLocalScale(Vector3f(2, 3, 4));
    // The parent's scale differs per axis and is rotated, so the setter gives the right place only
    // if it undoes translation, rotation and scale in that order.
    Tr(child)->SetPosition(Vector3f(-3, 4, 9));
    ExpectNear(Vector3f(-3, 4, 9), Tr(child)->GetPosition(), 1e-3f);
    Quaternionf q = NormalizeSafe(AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.3f));
    // The parent's scale plays no part here: the local rotation is found from rotations alone.
    Tr(child)->SetRotation(q);
    EXPECT_TRUE(SameRotationApproximately(q, Tr(child)->GetRotation(), 1e-5f));
}

TEST_F(SceneTest, Paths)
{
    GameObject* car = Make("Car");
    GameObject* wheel = Make("Wheel", car);
    GameObject* left = Make("Left", car);
    GameObject* a1 = Make("A", car);
    GameObject* a2 = Make("A", car);
    GameObject* deep = Make("X", a2);
    Make("Wheel"); // a root of the same name
    (void)a1;
    EXPECT_EQ(Tr(car), Tr(wheel)->FindRelativeTransformWithPath(".."));
    // The rest of the path after "../" is resolved from the father, which reaches a sibling.
    EXPECT_EQ(Tr(left), Tr(wheel)->FindRelativeTransformWithPath("../Left"));
    // The first "A" has no child X: the search backtracks to the second.
    EXPECT_EQ(Tr(deep), Tr(car)->FindRelativeTransformWithPath("A/X"));
    EXPECT_EQ(nullptr, Tr(car)->FindRelativeTransformWithPath("A/Y"));
    EXPECT_EQ(Tr(car), Transform::FindTransformWithAbsolutePath("/Car"));
    // A part must match the whole name, so "Ca" does not find "Car".
    EXPECT_EQ(nullptr, Transform::FindTransformWithAbsolutePath("/Ca"));
    EXPECT_EQ(Tr(deep), Transform::FindTransformWithAbsolutePath("/Car/A/X"));
    // Two objects are called "Wheel". The leading slash admits only the one without a father.
    Transform* rootWheel = Transform::FindTransformWithAbsolutePath("/Wheel");
    ASSERT_NE(nullptr, rootWheel);
    EXPECT_EQ(nullptr, rootWheel->GetParent());
    // The name of the transform passed as root is left out of the path, which makes it fit for
    // FindRelativeTransformWithPath on that same transform.
    EXPECT_EQ("A/X", std::string(Tr(deep)->CalculateTransformPath(Tr(car)).c_str()));
    EXPECT_EQ(2, Tr(deep)->GetDepth());
    EXPECT_TRUE(Tr(deep)->IsChildOf(Tr(car)));
}

TEST_F(SceneTest, ConsistencyCheckRepairsChildrenAndBreaksLoadedCycles)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B", a);
    LogCapture log;
    // B is now listed twice below A, while its father link is still right.
    Tr(a)->GetChildrenInternal().push_back(Tr(b));
    Tr(a)->CheckConsistency();
    EXPECT_EQ(1, Tr(a)->GetChildrenCount());
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency: Transform child is linked multiple times to parent; removed "
                                        "extraneous links from parent"}),
              log.Messages());

    // Loaded data whose father links form a loop: A -> B -> A.
    log.Clear();
    // Both directions of the false link are set by hand, since SetParent would refuse to put A
    // below its own child.
    Tr(a)->SetParentInternal(Tr(b));
    Tr(b)->GetChildrenInternal().push_back(Tr(a));
    Tr(a)->CheckConsistency();
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("CheckConsistency: Transform parent chain forms a loop; detaching the transform from its parent",
              log.Messages()[0]);
    // The transform that was checked becomes the root; B keeps A as its father, and A is gone from
    // B's list.
    EXPECT_EQ(nullptr, Tr(a)->GetParent());
    EXPECT_EQ(0, Tr(b)->GetChildrenCount());
    // World queries terminate again.
    ExpectNear(Vector3f(0, 0, 0), Tr(b)->GetPosition());
    Matrix4x4f m;
    Tr(b)->CalculateLocalToWorldMatrix(m);
}

TEST_F(SceneTest, ConsistencyCheckClearsNonFiniteValues)
{
    Transform* t = Tr(Make("T"));
    // Both non-finite kinds are covered; the finite y must come through unchanged.
    t->SetLocalPosition(Vector3f(NAN, 1, INFINITY));
    t->CheckConsistency();
    EXPECT_EQ(Vector3f(0, 1, 0), t->GetLocalPosition());
}

TEST_F(TransformMessageTest, ParentChangeReachesWholeSubtree)
{
    GameObject* a = Make("A");
    GameObject* b = Make("B");
    GameObject* child = Make("C", a);
    GameObject* grandChild = Make("G", child);
    Add<Light>(child);
    Add<Light>(grandChild);
    MessageLog().clear();
    // A and B carry no Light, so their children-changed messages do not show in the expected list.
    ASSERT_TRUE(Tr(child)->SetParent(Tr(b), true));
    std::vector<std::string> messages = Messages();
    // Before-change to the moving subtree, then the masks: own 0x20, inherited 0x121.
    EXPECT_EQ((std::vector<std::string>{"C:OnBeforeTransformParentChanged", "G:OnBeforeTransformParentChanged",
                                        "C:OnTransformChanged:32", "C:OnTransformParentChanged",
                                        "G:OnTransformChanged:289", "G:OnTransformParentChanged"}),
              messages);
}

TEST_F(TransformMessageTest, MessagesDownADamagedHierarchyReachOnlyWhatTheListsHoldSoundly)
{
    // Lists as damaged data leaves them before the loader's check: a missing child, a child
    // that names another father (here the root itself, a loop), a missing component and a
    // component listed under another class's ID.
    GameObject* a = Make("A");
    GameObject* child = Make("C", a);
    GameObject* other = Make("O");
    Light* light = Add<Light>(a);
    Add<Light>(child);
    Light* mislabelled = Add<Light>(other);
    // The walk must skip this entry without calling through it.
    Tr(a)->GetChildrenInternal().push_back(nullptr);
    Tr(a)->GetChildrenInternal().push_back(Tr(other));
    // A has no father, so A does not name C as its father and the walk ends here instead of
    // circling.
    Tr(child)->GetChildrenInternal().push_back(Tr(a));
    auto& list = a->GetComponentContainerInternal();
    list.push_back({Light::kClassID, nullptr});
    // The entry claims the AudioSource ID but points to a Light, so handlers picked by that ID
    // would be called on the wrong class.
    list.push_back({AudioSource::kClassID, mislabelled});
    MessageLog().clear();
    MessagePayload payload;
    Tr(a)->SendMessageToHierarchy(kOnTransformParentChanged, payload);
    // O is listed below A but has no father link to A, so it hears nothing although it has a
    // Light.
    EXPECT_EQ((std::vector<std::string>{"A:OnTransformParentChanged", "C:OnTransformParentChanged"}), Messages());
    // A handler only receives its own class: the light listed as an audio source gets
    // nothing of the audio source's.
    MessageLog().clear();
    MessagePayload removed;
    a->SendMessage(kOnDidRemoveComponent, removed);
    EXPECT_EQ((std::vector<std::string>{"A:OnDidRemoveComponent"}), Messages());
    // Caches are invalidated over the same sound links only.
    Tr(a)->InvalidateMatrixCaches();
    EXPECT_FALSE(Tr(child)->IsMatrixCacheValid());
    // Takes the false entries off again, each list from its end, so that only the real links
    // remain.
    list.pop_back();
    list.pop_back();
    Tr(child)->GetChildrenInternal().pop_back();
    Tr(a)->GetChildrenInternal().pop_back();
    Tr(a)->GetChildrenInternal().pop_back();
    EXPECT_EQ(light, a->QueryComponent<Light>());
}

TEST_F(TransformMessageTest, RemovingAComponentTellsTheRemainingOnes)
{
    // Light and AudioSource both listen for OnDidRemoveComponent here.
    GameObject* go = Make("G");
    Light* light = Add<Light>(go);
    Add<AudioSource>(go);
    MessageLog().clear();
    // Removal detaches the Light without destroying it, which is why the pointer can still be read
    // below.
    go->RemoveComponentAtIndex(go->GetComponentIndex(light));
    EXPECT_EQ(nullptr, light->GetGameObjectPtr());
    // Only the AudioSource, still on the object, hears it.
    EXPECT_EQ((std::vector<std::string>{"G:OnDidRemoveComponent"}), Messages());
    MessageLog().clear();
    // The removed Light no longer hears anything sent to its old game object.
    Tr(go)->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(MessageLog().empty());
    // The Light no longer belongs to a game object, so the test destroys it itself.
    DestroyObject(light);
}
