// The physics raycasters over the physics query seam: the cast camera, its depth and
// layers, hits sorted by distance (3D) or kept in order (2D) and appended after what the
// list already holds; the registry.
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Renderer.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace UiTests;
using ManagedTests::Stub;

namespace
{
struct Query
{
    Ray ray;
    float length = 0.0f;
    int32_t mask = 0;
    int calls = 0;
};
Query s_Query;
// The hits the seam answers, kept alive through their colliders' wrappers in the scene.
std::vector<RaycastHit> s_Hits;
// Each seam returns its own hit type, hence a second list. Both outlive a test and are emptied in
// TearDown.
std::vector<RaycastHit2D> s_Hits2D;

aot::Array<RaycastHit>* ScriptedCast(Ray ray, float length, int32_t mask)
{
    // The old count is read before the record is overwritten, so ray, length and mask describe the
    // latest cast while calls keeps adding up.
    s_Query = Query{ray, length, mask, s_Query.calls + 1};
    // Every call builds a new array, so a raycaster that sorts what it receives leaves s_Hits in
    // its scripted order. No scripted hits give an array of length zero, not null.
    auto* hits = aot::Array<RaycastHit>::New(static_cast<int32_t>(s_Hits.size()));
    for (size_t i = 0; i < s_Hits.size(); ++i)
        hits->Items()[i] = s_Hits[i];
    return hits;
}

// The 2D twin of ScriptedCast: same record, but it answers from s_Hits2D, in the order the test
// put them there.
aot::Array<RaycastHit2D>* ScriptedCast2D(Ray ray, float length, int32_t mask)
{
    s_Query = Query{ray, length, mask, s_Query.calls + 1};
    auto* hits = aot::Array<RaycastHit2D>::New(static_cast<int32_t>(s_Hits2D.size()));
    for (size_t i = 0; i < s_Hits2D.size(); ++i)
        hits->Items()[i] = s_Hits2D[i];
    return hits;
}

// Routes both physics seams to the scripted casts for the length of a test and prepares a pointer
// and an empty result list to cast with.
class UiRaycasters : public UiWorldTest
{
protected:
    void SetUp() override
    {
        UiWorldTest::SetUp();
        // The seams are static function pointers shared by the whole test program. TearDown has to
        // put the NoHits functions back, or later tests would get this file's scripted hits.
        PhysicsQueries::raycastAll = &ScriptedCast;
        PhysicsQueries::rayIntersectionAll = &ScriptedCast2D;
        // s_Query is static too; without this reset the tests that expect exactly 0 or 1 calls
        // would depend on which test ran before.
        s_Query = Query{};
        m_System = Add<EventSystem>(MakeObject("System"));
        m_Pointer = aot::New<PointerEventArgs>(m_System);
        m_Pointer->location = Vector2(40.0f, 30.0f);
        m_Results = aot::New<HitList>();
    }
    void TearDown() override
    {
        PhysicsQueries::raycastAll = &PhysicsQueries::NoHits;
        PhysicsQueries::rayIntersectionAll = &PhysicsQueries::NoHits2D;
        // The hits point at colliders of this test's scene, so they go before the base class takes
        // its world down.
        s_Hits.clear();
        s_Hits2D.clear();
        UiWorldTest::TearDown();
    }
    // Each call adds a new Collider to the object. The distance is also written into the point's
    // x, and the normal faces -z so that the result's worldNormal can be recognised.
    static RaycastHit Hit3D(GameObject* go, float distance)
    {
        RaycastHit hit{};
        hit.m_Collider = Add<Collider>(go);
        hit.m_Distance = distance;
        hit.m_Point = Vector3(distance, 0.0f, 0.0f);
        hit.m_Normal = Vector3(0.0f, 0.0f, -1.0f);
        return hit;
    }

    EventSystem* m_System = nullptr;
    PointerEventArgs* m_Pointer = nullptr;
    HitList* m_Results = nullptr;
};
} // namespace

TEST_F(UiRaycasters, CameraDepthAndLayersComeFromTheCastCamera)
{
    GameObject* eye = MakeObject("Eye");
    PhysicsRaycaster* raycaster = Add<PhysicsRaycaster>(eye);
    // With neither an own nor a main camera the getters still answer, with fixed values: no
    // camera, the depth below and a layer mask of -1, which has all bits set. Cast must return
    // before it reaches the seam.
    EXPECT_EQ(raycaster->get_castCamera(), nullptr);
    EXPECT_EQ(raycaster->get_cameraDepth(), 16777215);
    EXPECT_EQ(raycaster->get_effectiveLayers(), -1);
    raycaster->Cast(m_Pointer, m_Results);
    EXPECT_EQ(s_Query.calls, 0) << "no camera, no query";

    Camera* main = Add<Camera>(MakeObject("Main"));
    SetMainCamera(main);
    // The same raycaster answered null a moment ago and will answer its own camera below, so a
    // null or main camera found once must not be remembered for good.
    EXPECT_EQ(raycaster->get_castCamera(), main) << "the main camera stands in for a missing own one";
    Camera* own = Add<Camera>(eye);
    // A negative fraction tells truncation from flooring: -1.5 becomes -1 here, while floor would
    // give -2.
    SetCameraDepth(own, -1.5f);
    EXPECT_EQ(raycaster->get_castCamera(), own);
    EXPECT_EQ(raycaster->get_cameraDepth(), -1) << "truncated toward zero";
    EXPECT_EQ(raycaster->get_layerFilter(), -1);
    raycaster->set_layerFilter(0x30);
    EXPECT_EQ(raycaster->get_effectiveLayers(), 0x30);
    // INT32_MIN is the smallest value the type holds, so no raycaster's priority can be lower than
    // these two.
    EXPECT_EQ(raycaster->get_sortOrderPriority(), INT32_MIN);
    EXPECT_EQ(raycaster->get_renderOrderPriority(), INT32_MIN);
}

TEST_F(UiRaycasters, HitsAreSortedByDistanceAndAppendedAfterTheListsEntries)
{
    GameObject* eye = MakeObject("Eye");
    Add<Camera>(eye);
    PhysicsRaycaster* raycaster = Add<PhysicsRaycaster>(eye);
    GameObject* near = MakeObject("Near");
    GameObject* middle = MakeObject("Middle");
    GameObject* far = MakeObject("Far");
    // Distances 9, 2, 4 are neither ascending nor descending, so passing the array through or
    // reversing it fails; only sorting gives 2, 4, 9.
    s_Hits = {Hit3D(far, 9.0f), Hit3D(near, 2.0f), Hit3D(middle, 4.0f)};
    // One entry is already in the list, so the three hits must land at positions 1 to 3 and leave
    // position 0 alone.
    m_Results->Add(RaycastResult{});

    raycaster->Cast(m_Pointer, m_Results);
    EXPECT_EQ(s_Query.calls, 1);
    EXPECT_EQ(s_Query.length, 100.0f) << "far minus near clip";
    EXPECT_EQ(s_Query.mask, -1);
    // In this world the ray starts at the pointer's x, which shows that the cast was built from
    // the event's location.
    EXPECT_EQ(s_Query.ray.m_Origin.x, 40.0f);
    ASSERT_EQ(m_Results->get_Count(), 4);
    const GameObject* order[] = {near, middle, far};
    // The offset of 1 steps over the earlier entry. listIndex continues the list's own numbering:
    // the nearest hit gets 1, not 0.
    for (int32_t i = 0; i < 3; ++i)
    {
        RaycastResult hit = m_Results->get_Item(i + 1);
        EXPECT_EQ(hit.m_GameObject, order[i]) << i;
        EXPECT_EQ(hit.listIndex, static_cast<float>(i + 1)) << i;
        EXPECT_EQ(hit.raycaster, raycaster);
        EXPECT_EQ(hit.screenPoint.x, 40.0f);
        EXPECT_EQ(hit.worldNormal.z, -1.0f);
        EXPECT_EQ(hit.drawDepth + hit.sortingLayerId + hit.orderInLayer, 0);
    }
    EXPECT_EQ(m_Results->get_Item(1).hitDistance, 2.0f);

    // Without physics in the player the seam answers nothing.
    PhysicsQueries::raycastAll = &PhysicsQueries::NoHits;
    m_Results->Clear();
    raycaster->Cast(m_Pointer, m_Results);
    EXPECT_EQ(m_Results->get_Count(), 0);
}

TEST_F(UiRaycasters, TwoDimensionalHitsKeepTheirOrderAndTakeTheRenderersLayer)
{
    // No collider has a body here, and the results are expected to name the colliders' own
    // objects.
    Stub<"TalvoEngine.Collider2D::get_attachedRigidbody()", Rigidbody2D*(Collider2D*)>::Set([](Collider2D*) { return nullptr; });
    // Eye sits at z = -4 and everything else at z = 6, so the distance expected further down is 6
    // - (-4) = 10.
    Stub<"TalvoEngine.Transform::INTERNAL_get_position(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
        [](Transform* self, Vector3* out) { *out = self->get_gameObject()->get_name()->EqualsUTF8("Eye") ? Vector3(0, 0, -4) : Vector3(0, 0, 6); });
    // The position stub above tells objects apart by name, so get_name needs an answer as well.
    Stub<"TalvoEngine.Object::get_name()", System::String*(TalvoEngine::Object*)>::Set([](TalvoEngine::Object* self) { return self->ToString(); });
    // These two stubs answer 12 and 3 for whichever renderer asks, so the zeros expected for Bare
    // can only come from its having no Renderer.
    Stub<"TalvoEngine.Renderer::get_sortingLayerID()", int32_t(Renderer*)>::Set([](Renderer*) { return 12; });
    Stub<"TalvoEngine.Renderer::get_sortingOrder()", int32_t(Renderer*)>::Set([](Renderer*) { return 3; });

    GameObject* eye = MakeObject("Eye");
    Add<Camera>(eye);
    Physics2DRaycaster* raycaster = Add<Physics2DRaycaster>(eye);
    GameObject* sprite = MakeObject("Sprite");
    Add<Renderer>(sprite);
    GameObject* bare = MakeObject("Bare");
    RaycastHit2D first{};
    first.m_Collider = Add<Collider2D>(sprite);
    first.m_Point = Vector2(1.0f, 2.0f);
    RaycastHit2D second{};
    second.m_Collider = Add<Collider2D>(bare);
    // Neither hit was given a distance. The one in the result has to be worked out from the two
    // objects' positions.
    s_Hits2D = {first, second};

    raycaster->Cast(m_Pointer, m_Results);
    ASSERT_EQ(m_Results->get_Count(), 2);
    RaycastResult a = m_Results->get_Item(0);
    RaycastResult b = m_Results->get_Item(1);
    EXPECT_EQ(a.m_GameObject, sprite);
    EXPECT_EQ(a.sortingLayerId, 12);
    EXPECT_EQ(a.orderInLayer, 3);
    EXPECT_EQ(a.worldPosition.y, 2.0f);
    // A 2D hit point has only x and y; z stays 0 although the collider's object is at z = 6.
    EXPECT_EQ(a.worldPosition.z, 0.0f);
    EXPECT_EQ(a.hitDistance, 10.0f) << "from the camera's object to the collider's";
    EXPECT_EQ(b.m_GameObject, bare);
    EXPECT_EQ(b.sortingLayerId, 0) << "no renderer, no layer";
    EXPECT_EQ(b.orderInLayer, 0);
    EXPECT_EQ(b.listIndex, 1.0f);
}

TEST_F(UiRaycasters, TheRegistryHoldsEnabledRaycastersOnceInOrder)
{
    GameObject* eye = MakeObject("Eye");
    PhysicsRaycaster* first = Add<PhysicsRaycaster>(eye);
    PhysicsRaycaster* second = Add<PhysicsRaycaster>(MakeObject("Other"));
    first->OnEnable();
    second->OnEnable();
    // Enabling a second time must neither add another entry nor move the first one to the end.
    first->OnEnable();
    auto* all = RaycasterRegistry::AllRaycasters();
    ASSERT_EQ(all->get_Count(), 2);
    EXPECT_EQ(all->get_Item(0), first);
    // The list fetched above is live: the same pointer shows the removal, and the remaining
    // raycaster moves up to index 0.
    first->OnDisable();
    EXPECT_EQ(all->get_Count(), 1);
    EXPECT_EQ(all->get_Item(0), second);
}
