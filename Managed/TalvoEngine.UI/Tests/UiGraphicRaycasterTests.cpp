// The graphic raycaster on overlay, camera and world canvases: the viewport test, draw
// depth order and list indices, reversed and edge-on graphics, blocking colliders.
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

using namespace UiTests;

namespace
{
float s_Blocking3D = -1.0f; // distance of the 3D hit, negative for none
float s_Blocking2D = -1.0f; // fraction of the 2D hit, negative for none
// Length given to the latest query of either kind; it has a meaning only once a query has been
// made.
float s_AskedLength = 0.0f;
// Counts 2D and 3D queries together, so zero proves that no blocking test was made at all.
int s_Asked = 0;

// Answers the 3D query with the scripted distance. Zero counts as a hit right at the start of the
// ray; only a negative value is a miss.
bool Cast3D(Ray, float length, int32_t, float& distance)
{
    ++s_Asked;
    s_AskedLength = length;
    distance = s_Blocking3D;
    return s_Blocking3D >= 0.0f;
}

// The 2D query reports a fraction of the ray and not a distance: 0.2 on a ray of length 100 means
// a collider at 20.
bool Cast2D(Vector2, Vector2, float length, int32_t, float& fraction)
{
    ++s_Asked;
    s_AskedLength = length;
    fraction = s_Blocking2D;
    return s_Blocking2D >= 0.0f;
}

class UiGraphicRaycasting : public UiGraphicWorld
{
protected:
    void SetUp() override
    {
        UiGraphicWorld::SetUp();
        s_Blocking3D = -1.0f;
        s_Blocking2D = -1.0f;
        s_Asked = 0;
        // Installed after the base set-up; the base class's TearDown puts the no-hit functions
        // back, so these do not reach other tests.
        PhysicsQueries::raycast = &Cast3D;
        PhysicsQueries::raycast2D = &Cast2D;
        m_Canvas = MakeCanvas("Canvas");
        m_Raycaster = Enable(Add<GraphicRaycaster>(m_Canvas->get_gameObject(), false));
        m_System = Add<EventSystem>(MakeObject("System"));
        m_Pointer = aot::New<PointerEventArgs>(m_System);
        // Well inside the 200 by 100 screen, so the viewport test passes unless a test moves the
        // pointer.
        m_Pointer->location = Vector2(50, 50);
        m_Results = aot::New<HitList>();
    }
    TestGraphic* Graphic(const char* name, int32_t depth, float z = 0.0f)
    {
        GameObject* go = MakeUi(name, m_Canvas->get_gameObject());
        PlaceOf(go).position = Vector3(0, 0, z);
        TestGraphic* graphic = AddGraphic<TestGraphic>(go);
        // Written straight into the renderer's record, which is where the depth getter reads it;
        // no canvas works out a depth here.
        RendererOf(graphic).depth = depth;
        return graphic;
    }
    // A camera canvas (render mode 1) seen by a camera whose rays go along +z from z = -10.
    Camera* UseCamera(int32_t mode = 1)
    {
        Camera* camera = Add<Camera>(MakeObject("Camera"));
        CanvasOf(m_Canvas).renderMode = mode;
        CanvasOf(m_Canvas).worldCamera = camera;
        return camera;
    }
    // Empties the shared list before casting, so the names are those of this one cast, in the
    // order the raycaster left them.
    std::vector<std::string> Cast()
    {
        m_Results->Clear();
        m_Raycaster->Cast(m_Pointer, m_Results);
        std::vector<std::string> names;
        for (int32_t i = 0; i < m_Results->get_Count(); ++i)
            names.push_back(TextOf(m_Results->get_Item(i).m_GameObject));
        return names;
    }

    Canvas* m_Canvas = nullptr;
    GraphicRaycaster* m_Raycaster = nullptr;
    EventSystem* m_System = nullptr;
    PointerEventArgs* m_Pointer = nullptr;
    HitList* m_Results = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(UiGraphicRaycasting, OverlayHitsComeTopmostFirstWithContinuingListIndices)
{
    Graphic("Low", 1);
    Graphic("High", 5);
    // A depth of -1 keeps this graphic out of the results, just as the refusal of raycasts does
    // for the next one.
    TestGraphic* loose = Graphic("Detached", -1);
    TestGraphic* ignored = Graphic("Ignored", 9);
    ignored->set_acceptsRaycasts(false);
    m_Raycaster->set_blockingObjects(GraphicRaycaster::RaycastBlockers::AllColliders);
    // A collider at distance 0 would hide every graphic if the overlay asked for one.
    s_Blocking3D = 0.0f;
    // An entry already in the list must survive: Cast appends, so High lands at place 1 and its
    // list index continues from there.
    m_Results->Add(RaycastResult{});
    m_Raycaster->Cast(m_Pointer, m_Results);
    ASSERT_EQ(3, m_Results->get_Count());
    EXPECT_EQ("High", TextOf(m_Results->get_Item(1).m_GameObject));
    EXPECT_EQ(1.0f, m_Results->get_Item(1).listIndex);
    EXPECT_EQ(5, m_Results->get_Item(1).drawDepth);
    EXPECT_EQ("Low", TextOf(m_Results->get_Item(2).m_GameObject));
    EXPECT_EQ(2.0f, m_Results->get_Item(2).listIndex);
    EXPECT_EQ(0.0f, m_Results->get_Item(2).hitDistance);
    EXPECT_EQ(0, s_Asked); // overlays ignore blocking colliders
    EXPECT_EQ(nullptr, m_Raycaster->get_castCamera());
    (void)loose;
}

TEST_F(UiGraphicRaycasting, TheViewportEdgeIsInsideAndOnePixelFurtherIsNot)
{
    GameObject* wide = MakeUi("Wide", m_Canvas->get_gameObject());
    // Larger than the screen, so the graphic contains both points and only the viewport test can
    // turn the second one away.
    PlaceOf(wide).rect = Rect(0, 0, 400, 400);
    AddGraphic<TestGraphic>(wide);
    // On a screen 200 wide, x = 200 is exactly 1 in viewport terms and still inside; 201 gives
    // 1.005 and falls out.
    m_Pointer->location = Vector2(200, 100);
    EXPECT_EQ(Names{"Wide"}, Cast());
    m_Pointer->location = Vector2(201, 100);
    EXPECT_TRUE(Cast().empty());
}

TEST_F(UiGraphicRaycasting, ReversedGraphicsAreSkippedUnlessAllowed)
{
    TestGraphic* turned = Graphic("Turned", 1);
    PlaceOf(turned->get_gameObject()).rotation = Quaternion(0, 1, 0, 0); // 180° about y
    EXPECT_TRUE(Cast().empty());
    // The turned graphic still covers the pointer, so switching this one rule off is enough to
    // bring it back.
    m_Raycaster->set_ignoreReversedGraphics(false);
    EXPECT_EQ(Names{"Turned"}, Cast());
}

TEST_F(UiGraphicRaycasting, CameraCanvasDistancesAndBlockingColliders)
{
    UseCamera();
    Graphic("Far", 1, 5.0f);   // 15 along the ray
    Graphic("Near", 2, -7.0f); // 3 along the ray
    // The ray starts at z = -10, so this graphic lies 10 behind its start and never appears,
    // although its depth is the highest.
    Graphic("Behind", 3, -20.0f);
    m_Raycaster->set_blockingObjects(GraphicRaycaster::RaycastBlockers::Colliders3D);
    // The collider at 4 lies between the two: Near at 3 stays, Far at 15 is hidden.
    s_Blocking3D = 4.0f;
    EXPECT_EQ(Names{"Near"}, Cast());
    EXPECT_EQ(3.0f, m_Results->get_Item(0).hitDistance);
    EXPECT_EQ(100.0f, s_AskedLength); // far 100.5 - near 0.5

    // Both kinds: a 2D hit replaces the 3D distance even when farther.
    m_Raycaster->set_blockingObjects(GraphicRaycaster::RaycastBlockers::AllColliders);
    // A 3D distance of 2 alone would hide both graphics. The 2D hit at 20 takes its place, and 3
    // and 15 are both nearer than that.
    s_Blocking3D = 2.0f;
    s_Blocking2D = 0.2f; // 20 of 100
    EXPECT_EQ((Names{"Near", "Far"}), Cast());
    // With the 2D query missing, the 3D distance of 2 counts again and hides both.
    s_Blocking2D = -1.0f;
    EXPECT_TRUE(Cast().empty());
}

TEST_F(UiGraphicRaycasting, EdgeOnGraphicsAreNotHitAndRaysWithoutDirectionAreNotBlocked)
{
    UseCamera();
    TestGraphic* edgeOn = Graphic("EdgeOn", 1, 5.0f);
    // Turned 90° about y: facing across the ray, so no crossing point.
    PlaceOf(edgeOn->get_gameObject()).rotation = Quaternion(0, 0.70710677f, 0, 0.70710677f);
    // The reversed test is switched off so that only the lack of a crossing point can reject the
    // graphic.
    m_Raycaster->set_ignoreReversedGraphics(false);
    EXPECT_TRUE(Cast().empty());

    // A screen-space canvas whose camera is missing casts like an overlay: no blocking test.
    CanvasOf(m_Canvas).worldCamera = nullptr;
    Graphic("Flat", 2);
    m_Raycaster->set_blockingObjects(GraphicRaycaster::RaycastBlockers::Colliders3D);
    s_Blocking3D = 0.0f;
    Names hits = Cast();
    EXPECT_EQ(0, s_Asked);
    // EdgeOn is now hit as well: without a camera no crossing point along a ray is needed.
    EXPECT_EQ(2u, hits.size());
}

TEST_F(UiGraphicRaycasting, WorldCanvasWithoutCameraUsesTheMainCamera)
{
    Camera* main = Add<Camera>(MakeObject("Main"));
    SetMainCamera(main);
    CanvasOf(m_Canvas).renderMode = 2;
    EXPECT_EQ(main, m_Raycaster->get_castCamera());
    // Only an overlay canvas offers its sorting order as a priority; in world mode the lowest
    // value is returned, so the priority decides nothing.
    EXPECT_EQ(INT32_MIN, m_Raycaster->get_sortOrderPriority());
    CanvasOf(m_Canvas).renderMode = 0;
    CanvasOf(m_Canvas).sortingOrder = 4;
    EXPECT_EQ(4, m_Raycaster->get_sortOrderPriority());
}
} // namespace
