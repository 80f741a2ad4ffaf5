/*
 * Checks how scrollbars, sliders and scroll views turn pointer, key, wheel and value changes into
 * positions and events. The fixtures replace engine transform and activity calls with reads and
 * writes of stored places, so what a control writes as an anchored position is what it later reads
 * back as a local position or a matrix. Each Make helper builds the object tree, fills the
 * control's fields, calls Awake, enables it and only then adds a listener. The listeners append to
 * static lists shared by all controls of a test, and TearDown empties them.
 */
#include <vector>

#include "Managed/TalvoEngine.UI/ScrollRect.h"
#include "Managed/TalvoEngine.UI/Slider.h"
#include "Managed/TalvoEngine.UI/Tests/UiControlWorld.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
using icall::Bool;
using ManagedTests::Stub;

namespace
{
// Values raised by the bars and sliders of the running test, in order. The listeners are lambdas
// without captures, so they can write only to static storage.
std::vector<float> s_Values;
// Normalised positions raised by the views that MakeView built.
std::vector<Vector2> s_Positions;
// Each object's own active flag, keyed by its record index. An object without an entry counts as
// active.
std::map<int, bool> s_ActiveSelf;

// Anchored and local positions of the tests' rectangles are their world positions (every
// parent sits at the origin), so moving content moves what the view sees.
class UiSlides : public UiControlWorld
{
protected:
    void SetUp() override
    {
        // The base goes first, so that the stubs set below come after whatever it installs. The
        // lambdas capture nothing, so the helpers they call, such as PlaceOf and RecordOf, have to
        // be static.
        UiControlWorld::SetUp();
        // Anchored and local position share one stored place: a write through either is seen
        // through both, and it replaces the whole stored vector.
        Stub<"TalvoEngine.RectTransform::INTERNAL_get_anchoredPosition(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
            [](RectTransform* r, Vector2* out) { *out = Vector2::op_Implicit(PlaceOf(r->get_gameObject()).position); });
        Stub<"TalvoEngine.RectTransform::INTERNAL_set_anchoredPosition(TalvoEngine.Vector2&)", void(RectTransform*, Vector2*)>::Set(
            [](RectTransform* r, Vector2* in) { PlaceOf(r->get_gameObject()).position = Vector2::op_Implicit(*in); });
        Stub<"TalvoEngine.Transform::INTERNAL_get_localPosition(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
            [](Transform* t, Vector3* out) { *out = PlaceOf(t->get_gameObject()).position; });
        Stub<"TalvoEngine.Transform::INTERNAL_set_localPosition(TalvoEngine.Vector3&)", void(Transform*, Vector3*)>::Set(
            [](Transform* t, Vector3* in) { PlaceOf(t->get_gameObject()).position = *in; });
        Stub<"TalvoEngine.Transform::INTERNAL_get_worldToLocalMatrix(TalvoEngine.Matrix4x4&)", void(Transform*, Matrix4x4*)>::Set(
            [](Transform* t, Matrix4x4* out) {
                // Only the object's own position is used, with no walk up the parents, which holds
                // while every parent sits at the origin.
                Vector3 at = PlaceOf(t->get_gameObject()).position;
                *out = Matrix4x4();
                // An identity matrix whose translation, in elements 12 to 14, takes the position
                // away. For content at (0, 200), a world point at y -200 becomes local y -400.
                out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
                out->m[12] = -at.x;
                out->m[13] = -at.y;
                out->m[14] = -at.z;
            });
        Stub<"TalvoEngine.GameObject::get_activeSelf()", Bool(GameObject*)>::Set([](GameObject* go) {
            auto found = s_ActiveSelf.find(RecordOf(go));
            return icall::ToNative(found == s_ActiveSelf.end() || found->second);
        });
        Stub<"TalvoEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, Bool)>::Set([](GameObject* go, Bool value) {
            // Two stores must agree: this map answers get_activeSelf, while the fixture's
            // SetActive updates the scene's own flag.
            s_ActiveSelf[RecordOf(go)] = icall::FromNative(value);
            SetActive(go, icall::FromNative(value));
        });
    }
    void TearDown() override
    {
        s_Values.clear();
        s_Positions.clear();
        // Record indices start again at 0 in the next test, so an entry left here would make an
        // unrelated new object read as inactive.
        s_ActiveSelf.clear();
        UiControlWorld::TearDown();
    }
    // Works for the events of both scrollbars and sliders, as either takes a listener with one
    // float.
    template <typename E>
    static void Listen(E* event)
    {
        event->AddListener(aot::MakeDelegate<Events::ScriptEventAction<float>>([](float value) { s_Values.push_back(value); }));
    }
    // A rectangle at a place: its local rectangle and its position.
    GameObject* Place(const char* name, GameObject* parent, Rect rect, Vector2 position = Vector2::get_zero())
    {
        GameObject* go = MakeUi(name, parent);
        PlaceOf(go).rect = rect;
        PlaceOf(go).position = Vector2::op_Implicit(position);
        return go;
    }
    // The left button is the default because it is the one the controls drag with; tests pass
    // Right to show that a control ignores it.
    PointerEventArgs* At(float x, float y, PointerButton button = PointerButton::Left)
    {
        PointerEventArgs* pointer = Pointer(button);
        pointer->location = Vector2(x, y);
        return pointer;
    }
    // A bar 200 x 20 at the origin with a 40 x 20 handle.
    Scrollbar* MakeBar(SlideDirection direction = SlideDirection::LeftToRight)
    {
        // The handle is 40 of the track's 200 units, which matches the bar's size of 0.2 and
        // leaves 160 units of travel.
        GameObject* bar = Place("Bar", m_Canvas->get_gameObject(), Rect(0.0f, 0.0f, 200.0f, 20.0f));
        GameObject* handle = Place("Handle", bar, Rect(0.0f, 0.0f, 40.0f, 20.0f));
        RectOf(handle)->set_sizeDelta(Vector2(40.0f, 20.0f));
        auto* scrollbar = Add<Scrollbar>(bar, false);
        // The handle and direction are written before Awake and Enable, so both run on a complete
        // bar.
        scrollbar->m_HandleRect = RectOf(handle);
        scrollbar->m_Direction = direction;
        scrollbar->Awake();
        Enable(scrollbar);
        // Listening starts last, so nothing raised while the bar is set up gets into s_Values.
        Listen(scrollbar->get_onValueChanged());
        return scrollbar;
    }
};

TEST_F(UiSlides, ScrollbarStepsQuantiseAndRaiseOnlyOnChange)
{
    Scrollbar* bar = MakeBar();
    bar->set_numberOfSteps(3);
    struct Case
    {
        float input;
        float shown;
    };
    // Three steps allow 0, 0.5 and 1, and an input goes to the nearest: 0.3 x 2 = 0.6 rounds to 1,
    // giving 0.5, while 0.2 x 2 = 0.4 rounds to 0. The last input lies below the range and is
    // clamped to 0.
    const Case cases[] = {{0.3f, 0.5f}, {0.2f, 0.0f}, {0.8f, 1.0f}, {-3.0f, 0.0f}};
    for (const Case& c : cases)
    {
        bar->set_value(c.input);
        EXPECT_FLOAT_EQ(c.shown, bar->get_value()) << c.input;
    }
    // Each case shows a value different from the one before it, so four inputs give four events.
    // Cases added above must keep to this or the list gets shorter than the table.
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f, 1.0f, 0.0f}), s_Values);
    // The same step again: nothing raised.
    bar->set_value(0.1f);
    // 0.1 rounds to step 0, which the bar already shows, so the count stays at four.
    EXPECT_EQ(4u, s_Values.size());
    // One step or none: continuous.
    bar->set_numberOfSteps(1);
    bar->set_value(0.3f);
    EXPECT_FLOAT_EQ(0.3f, bar->get_value());
}

TEST_F(UiSlides, ScrollbarPlacesItsHandleByValueSizeAndDirection)
{
    struct Case
    {
        SlideDirection direction;
        Vector2 min;
        Vector2 max;
    };
    // At size 0.2 the handle spans 0.2 to 0.4 along its axis. The reversed directions mirror this:
    // 1 - 0.2 - 0.2 = 0.6 up to 0.8. Across the axis the anchors stay at 0 and 1, so the handle
    // fills the bar's thickness.
    const Case cases[] = {
        {SlideDirection::LeftToRight, Vector2(0.2f, 0.0f), Vector2(0.4f, 1.0f)},
        {SlideDirection::RightToLeft, Vector2(0.6f, 0.0f), Vector2(0.8f, 1.0f)},
        {SlideDirection::BottomToTop, Vector2(0.0f, 0.2f), Vector2(1.0f, 0.4f)},
        {SlideDirection::TopToBottom, Vector2(0.0f, 0.6f), Vector2(1.0f, 0.8f)},
    };
    for (const Case& c : cases)
    {
        // The direction is given to a new bar each time, so no case starts from anchors that an
        // earlier one left.
        Scrollbar* bar = MakeBar(c.direction);
        bar->set_value(0.25f); // movement 0.25 x (1 - 0.2) = 0.2
        RectTransform* handle = bar->get_handleRect();
        EXPECT_TRUE(handle->get_anchorMin() == c.min) << static_cast<int>(c.direction);
        EXPECT_TRUE(handle->get_anchorMax() == c.max) << static_cast<int>(c.direction);
    }
}

TEST_F(UiSlides, ScrollbarDragFollowsThePointerUnlessTheHandleFillsTheTrack)
{
    Scrollbar* bar = MakeBar();
    bar->DragBegan(At(300.0f, 10.0f)); // off the handle: no grab offset
    bar->Dragged(At(80.0f, 10.0f));
    EXPECT_FLOAT_EQ(0.5f, bar->get_value()); // 80 of the 160 the handle can travel
    bar->Dragged(At(80.0f, 10.0f, PointerButton::Right));
    // Far past the end of the track: 500 of 160 is more than the whole travel, so the value is
    // clamped to 1.
    bar->Dragged(At(500.0f, 10.0f));
    EXPECT_FLOAT_EQ(1.0f, bar->get_value());

    Scrollbar* full = MakeBar();
    // A handle of size 1 leaves 200 x (1 - 1) = 0 units of travel. The pointer's place cannot be
    // made a fraction of that, so the drag must leave the value alone.
    full->set_size(1.0f);
    full->Dragged(At(80.0f, 10.0f));
    EXPECT_FLOAT_EQ(0.0f, full->get_value());
}

TEST_F(UiSlides, HoldingTheTrackPagesEveryFrameUntilReleased)
{
    Scrollbar* bar = MakeBar();
    // x 150 lies to the right of the handle at 0..40, so holding there pages upward.
    PointerEventArgs* press = At(150.0f, 10.0f);
    bar->PointerPressed(press);
    for (int frame = 0; frame < 3; ++frame)
        Step();
    // Each frame adds one page, the bar's size: 0.2 + 0.2 + 0.2 = 0.6. The tolerance covers the
    // rounding of the repeated sum.
    EXPECT_NEAR(0.6f, bar->get_value(), 1e-5f);
    bar->PointerReleased(press);
    // Settle gives paging that outlived the release a chance to show itself; the value must not
    // have moved on.
    Settle();
    EXPECT_NEAR(0.6f, bar->get_value(), 1e-5f);
    EXPECT_EQ(0, Running());
    // A press on the handle itself does not page.
    Scrollbar* other = MakeBar();
    // (20, 10) is inside the handle's rectangle of 0..40 x 0..20.
    PointerEventArgs* onHandle = At(20.0f, 10.0f);
    other->PointerPressed(onHandle);
    Step();
    EXPECT_FLOAT_EQ(0.0f, other->get_value());
    other->PointerReleased(onHandle);
    Settle();
}

TEST_F(UiSlides, ScrollbarMoveKeysStepAlongItsOwnAxis)
{
    Scrollbar* bar = MakeBar();
    auto* move = aot::New<MoveEventArgs>(m_System);
    move->direction = NavDirection::Right;
    bar->Moved(move);
    // Without steps one key press moves the value by 0.1.
    EXPECT_FLOAT_EQ(0.1f, bar->get_value());
    move->direction = NavDirection::Up; // not its axis: the selection would move instead
    bar->Moved(move);
    EXPECT_FLOAT_EQ(0.1f, bar->get_value());
    // Five steps lie 1 / (5 - 1) = 0.25 apart. The held 0.1 counts as step 0, so one move to the
    // right shows 0.25.
    bar->set_numberOfSteps(5);
    move->direction = NavDirection::Right;
    bar->Moved(move);
    EXPECT_FLOAT_EQ(0.25f, bar->get_value());
}

// A slider 200 x 20 with a fill area holding the fill, and a handle area holding the handle.
class UiSliders : public UiSlides
{
protected:
    // Fill and handle each get an area of their own as parent, because the anchors the slider
    // writes are fractions of the parent. Without a handle the slider has only its fill to show
    // the value.
    Slider* MakeSlider(SlideDirection direction = SlideDirection::LeftToRight, bool withHandle = true)
    {
        GameObject* root = Place("Slider", m_Canvas->get_gameObject(), Rect(0.0f, 0.0f, 200.0f, 20.0f));
        GameObject* fillArea = Place("Fill Area", root, Rect(0.0f, 0.0f, 200.0f, 20.0f));
        GameObject* fill = Place("Fill", fillArea, Rect(0.0f, 0.0f, 200.0f, 20.0f));
        auto* slider = Add<Slider>(root, false);
        slider->m_FillRect = RectOf(fill);
        if (withHandle)
        {
            GameObject* handleArea = Place("Handle Area", root, Rect(0.0f, 0.0f, 200.0f, 20.0f));
            // The rectangle -10..10 placed at x 100 covers 90..110, the middle of the track, where
            // a value of 0.5 belongs.
            slider->m_HandleRect = RectOf(Place("Handle", handleArea, Rect(-10.0f, 0.0f, 20.0f, 20.0f), Vector2(100.0f, 0.0f)));
        }
        slider->m_Direction = direction;
        // As in MakeBar, the fields come before Awake and the listener comes after Enable.
        slider->Awake();
        Enable(slider);
        Listen(slider->get_onValueChanged());
        return slider;
    }
};

TEST_F(UiSliders, WholeNumbersRoundHalvesToEven)
{
    Slider* slider = MakeSlider();
    // The range has to be widened first: under the default maximum of 1 the larger inputs would be
    // clamped before rounding could be seen.
    slider->set_maxValue(10.0f);
    slider->set_wholeNumbers(true);
    const float inputs[] = {2.5f, 3.5f, 12.0f, -1.0f};
    // 2.5 and 3.5 are both halves and go to the even neighbours 2 and 4. 12 and -1 lie outside
    // 0..10 and end at its limits.
    const float stored[] = {2.0f, 4.0f, 10.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        slider->set_value(inputs[i]);
        EXPECT_FLOAT_EQ(stored[i], slider->get_value()) << inputs[i];
    }
}

TEST_F(UiSliders, FillAndHandleFollowTheNormalisedValue)
{
    Slider* slider = MakeSlider();
    slider->set_value(0.25f);
    // The fill stretches from 0 to the value, so its far anchor moves. The handle's two anchors
    // meet at the value on the sliding axis, so it has no stretch there.
    EXPECT_TRUE(slider->get_fillRect()->get_anchorMax() == Vector2(0.25f, 1.0f));
    EXPECT_TRUE(slider->get_handleRect()->get_anchorMin() == Vector2(0.25f, 0.0f));
    EXPECT_TRUE(slider->get_handleRect()->get_anchorMax() == Vector2(0.25f, 1.0f));

    Slider* reversed = MakeSlider(SlideDirection::TopToBottom);
    reversed->set_value(0.25f);
    // In a reversed direction the fill grows from the far end: it covers 1 - 0.25 = 0.75 up to 1,
    // so here the near anchor moves.
    EXPECT_TRUE(reversed->get_fillRect()->get_anchorMin() == Vector2(0.0f, 0.75f));
    EXPECT_TRUE(reversed->get_handleRect()->get_anchorMin() == Vector2(0.0f, 0.75f));

    // No range: an empty fill.
    Slider* flat = MakeSlider();
    flat->set_maxValue(0.0f);
    // With minimum and maximum both 0, (value - min) / (max - min) would be 0 / 0; the expected
    // answer is 0.
    EXPECT_FLOAT_EQ(0.0f, flat->get_normalizedValue());
    EXPECT_TRUE(flat->get_fillRect()->get_anchorMax() == Vector2(0.0f, 1.0f));
}

TEST_F(UiSliders, AFilledImageShowsTheValueByItsFillAmount)
{
    Slider* slider = MakeSlider(SlideDirection::LeftToRight, false);
    Image* image = AddGraphic<Image>(slider->get_fillRect()->get_gameObject());
    image->set_drawMode(ImageDrawMode::Fill);
    // The image was added after the slider had been set up, so the slider must look up its parts
    // again before it can drive the fill amount.
    slider->UpdateCachedReferences();
    slider->set_value(0.4f);
    EXPECT_FLOAT_EQ(0.4f, image->get_fillFraction());
    // The anchors stay at the full area. Shrinking them as well would apply the value twice.
    EXPECT_TRUE(slider->get_fillRect()->get_anchorMin() == Vector2::get_zero());
    EXPECT_TRUE(slider->get_fillRect()->get_anchorMax() == Vector2::get_one());
}

TEST_F(UiSliders, LoweringTheMaximumClampsWithAnEvent)
{
    Slider* slider = MakeSlider();
    slider->set_maxValue(10.0f);
    slider->set_value(8.0f);
    // Drops the event raised by the 8, so that the next check sees only what lowering the maximum
    // raises.
    s_Values.clear();
    slider->set_maxValue(5.0f);
    EXPECT_FLOAT_EQ(5.0f, slider->get_value());
    EXPECT_EQ((std::vector<float>{5.0f}), s_Values);
    // min above max: every value becomes min.
    slider->set_minValue(7.0f);
    // The held 5 is below the new minimum of 7 and is lifted to it, although 7 is above the
    // maximum of 5.
    EXPECT_FLOAT_EQ(7.0f, slider->get_value());
}

TEST_F(UiSliders, AClickOnTheTrackJumpsAndAClickOnTheHandleGrabs)
{
    Slider* slider = MakeSlider();
    slider->set_value(0.5f); // the handle stands at x 90..110
    // The press is inside the handle, so it must not change the value; a jump would give 104 / 200
    // = 0.52.
    slider->PointerPressed(At(100.0f + 4.0f, 10.0f));
    EXPECT_FLOAT_EQ(0.5f, slider->get_value());
    // The drag keeps the grab point 4 units right of the handle's origin.
    slider->Dragged(At(154.0f, 10.0f));
    // 154 less the grab offset of 4 is 150, and 150 / 200 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, slider->get_value());

    Slider* other = MakeSlider();
    other->PointerPressed(At(50.0f, 10.0f));
    // 50 misses the handle at 90..110, so the value jumps to 50 / 200 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, other->get_value());
    other->PointerPressed(At(50.0f, 10.0f, PointerButton::Right));
    // If the right button were followed, this drag would give 150 / 200 = 0.75.
    other->Dragged(At(150.0f, 10.0f, PointerButton::Right));
    EXPECT_FLOAT_EQ(0.25f, other->get_value());
}

TEST_F(UiSliders, AnAutomaticVerticalSliderKeepsItsOwnAxisKeys)
{
    Slider* slider = MakeSlider(SlideDirection::BottomToTop);
    auto* move = aot::New<MoveEventArgs>(m_System);
    move->direction = NavDirection::Up;
    slider->Moved(move);
    EXPECT_FLOAT_EQ(0.1f, slider->get_value());
    // No neighbour is offered upward, so the Up key changes the value and does not move the
    // selection away.
    EXPECT_EQ(nullptr, slider->FindSelectableOnUp());
    // Left is across the slider's axis and must leave the value as it is.
    move->direction = NavDirection::Left;
    slider->Moved(move);
    EXPECT_FLOAT_EQ(0.1f, slider->get_value());
    move->direction = NavDirection::Down;
    slider->Moved(move);
    EXPECT_FLOAT_EQ(0.0f, slider->get_value());
}

// A scroll view over a 400 x 400 viewport centred on the origin; the content is 400 x 800,
// its top level with the view's top at first (content rectangle -200..200 x -800..0 around
// its position (0, 200)).
class UiScrollViews : public UiSlides
{
protected:
    ScrollRect* MakeView(ScrollMovement movement, float contentHeight = 800.0f)
    {
        GameObject* root = Place("Scroll View", m_Canvas->get_gameObject(), Rect(-200.0f, -200.0f, 400.0f, 400.0f));
        GameObject* viewport = Place("Viewport", root, Rect(-200.0f, -200.0f, 400.0f, 400.0f));
        // The content hangs down from its position: its top is at y 200 and its bottom at 200 -
        // contentHeight, so -600 for the default 800. That hides 400 units. A height of 400 fits
        // the view exactly.
        GameObject* content = Place("Content", viewport, Rect(-200.0f, -contentHeight, 400.0f, contentHeight), Vector2(0.0f, 200.0f));
        auto* view = Add<ScrollRect>(root, false);
        view->m_Content = RectOf(content);
        view->m_Viewport = RectOf(viewport);
        view->m_MovementType = movement;
        view->Awake();
        Enable(view);
        view->get_onValueChanged()->AddListener(
            aot::MakeDelegate<Events::ScriptEventAction<Vector2>>([](Vector2 position) { s_Positions.push_back(position); }));
        return view;
    }
    // The content's rectangle has its top at local 0, so this is also the height of its top edge:
    // 200 when the top is shown and 600 when the bottom is.
    static float Top(ScrollRect* view) { return view->get_content()->get_anchoredPosition().y; }
    // Leaves the drag open. A test about what follows the release has to call DragEnded itself.
    void Drag(ScrollRect* view, float fromY, float toY)
    {
        view->DragInitialized(At(0.0f, fromY));
        view->DragBegan(At(0.0f, fromY));
        view->Dragged(At(0.0f, toY));
    }
};

TEST_F(UiScrollViews, DraggingPastTheTopStopsStretchesOrGoesFree)
{
    struct Case
    {
        ScrollMovement movement;
        float top;
    };
    // Dragged 100 units down from the top edge of a 400-unit view: an elastic view shows
    // (1 - 1 / (100 x 0.55 / 400 + 1)) x 400 = 48.35 units of the overshoot.
    const Case cases[] = {
        {ScrollMovement::Clamped, 200.0f},
        {ScrollMovement::Elastic, 200.0f - 48.352f},
        {ScrollMovement::Unrestricted, 100.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.movement));
        ScrollRect* view = MakeView(c.movement);
        Drag(view, 0.0f, -100.0f);
        EXPECT_NEAR(c.top, Top(view), 0.01f);
        // Inside the range every kind follows the pointer.
        Drag(view, 0.0f, 150.0f);
        // The second drag starts from where the first left the content. It ends at 350, 301.65 or
        // 250, all within the range 200 to 600, so neither clamping nor stretching has a part in
        // it.
        EXPECT_NEAR(c.top + 150.0f, Top(view), 0.01f);
    }
}

TEST_F(UiScrollViews, AnElasticViewSpringsBackAfterRelease)
{
    ScrollRect* view = MakeView(ScrollMovement::Elastic);
    Drag(view, 0.0f, -100.0f);
    view->DragEnded(At(0.0f, -100.0f));
    // With the speed removed, only the spring can move the content, from 151.65 back to 200.
    view->set_velocity(Vector2::get_zero());
    SetUnscaledStep(0.02f);
    // 100 frames of 0.02 make two seconds.
    for (int frame = 0; frame < 100; ++frame)
        view->LateUpdate();
    EXPECT_NEAR(200.0f, Top(view), 0.5f);
    EXPECT_FALSE(s_Positions.empty());
}

TEST_F(UiScrollViews, InertiaDeceleratesAndStopsBelowOneUnitPerSecond)
{
    ScrollRect* view = MakeView(ScrollMovement::Unrestricted);
    view->set_velocity(Vector2(0.0f, 100.0f));
    SetUnscaledStep(0.1f);
    // Each frame of 0.1 s keeps about 0.8185 of the speed (0.135 to the power 0.1), so ten frames
    // take 100 down to 13.5.
    for (int frame = 0; frame < 10; ++frame)
        view->LateUpdate();
    EXPECT_NEAR(13.5f, view->get_velocity().y, 0.05f); // 13.5 % after one second
    // One frame takes 1.05 to about 0.86, which is below 1, so the speed becomes exactly 0 and
    // does not fade on for ever.
    view->set_velocity(Vector2(0.0f, 1.05f));
    view->LateUpdate();
    EXPECT_EQ(0.0f, view->get_velocity().y);
    // A potential left drag stops the coasting; another button does not.
    view->set_velocity(Vector2(0.0f, 50.0f));
    view->DragInitialized(At(0.0f, 0.0f, PointerButton::Right));
    EXPECT_EQ(50.0f, view->get_velocity().y);
    view->DragInitialized(At(0.0f, 0.0f));
    EXPECT_EQ(0.0f, view->get_velocity().y);
}

TEST_F(UiScrollViews, AFrameWithoutTimeDoesNotMeasureADragSpeed)
{
    ScrollRect* view = MakeView(ScrollMovement::Unrestricted);
    // Leaves the drag open, with 50 units moved that the next LateUpdate could measure.
    Drag(view, 0.0f, 50.0f);
    SetUnscaledStep(0.0f);
    view->LateUpdate();
    Vector2 speed = view->get_velocity();
    // A plain distance / time would give 50 / 0 for y and 0 / 0 for x, so both infinity and NaN
    // are ruled out.
    EXPECT_TRUE(std::isfinite(speed.x) && std::isfinite(speed.y));
}

TEST_F(UiScrollViews, TheWheelScrollsTheAxisTheViewHas)
{
    ScrollRect* view = MakeView(ScrollMovement::Unrestricted);
    view->set_scrollSensitivity(10.0f);
    PointerEventArgs* wheel = At(0.0f, 0.0f);
    wheel->scrollAmount = Vector2(0.0f, 1.0f);
    view->Scrolled(wheel);
    // A wheel amount of 1 at sensitivity 10 lowers the content by 10: 200 - 10 = 190.
    EXPECT_FLOAT_EQ(190.0f, Top(view));
    view->set_horizontal(true);
    view->set_vertical(false);
    view->Scrolled(wheel);
    // With only the horizontal axis on, the same vertical wheel amount moves x by -10 and leaves y
    // at 190.
    EXPECT_FLOAT_EQ(-10.0f, view->get_content()->get_anchoredPosition().x);
    EXPECT_FLOAT_EQ(190.0f, Top(view));
    // A right-button drag moves nothing.
    view->DragBegan(At(0.0f, 0.0f, PointerButton::Right));
    view->Dragged(At(0.0f, 90.0f, PointerButton::Right));
    // Had the drag been followed, the top would be at 190 + 90 = 280.
    EXPECT_FLOAT_EQ(190.0f, Top(view));
}

TEST_F(UiScrollViews, NormalisedPositionReadsAndMovesTheContent)
{
    ScrollRect* view = MakeView(ScrollMovement::Clamped);
    EXPECT_FLOAT_EQ(1.0f, view->get_verticalNormalizedPosition()); // showing the top
    view->set_verticalNormalizedPosition(0.0f);
    EXPECT_FLOAT_EQ(600.0f, Top(view)); // the bottom edge at the view's bottom
    view->set_verticalNormalizedPosition(0.5f);
    // Half of the 400 hidden units: 200 + 0.5 x 400 = 400.
    EXPECT_FLOAT_EQ(400.0f, Top(view));
    // Changes of 0.01 or less are ignored.
    view->set_verticalNormalizedPosition(0.5f - 0.005f / 400.0f);
    // The new position differs by 0.005 units. EXPECT_FLOAT_EQ allows only about 0.0001 at 400, so
    // a move that small would still fail here.
    EXPECT_FLOAT_EQ(400.0f, Top(view));

    // Content exactly as tall as the view: position 0.
    ScrollRect* fits = MakeView(ScrollMovement::Clamped, 400.0f);
    EXPECT_FLOAT_EQ(0.0f, fits->get_verticalNormalizedPosition());
}

TEST_F(UiScrollViews, ScrollbarAndContentDriveEachOther)
{
    ScrollRect* view = MakeView(ScrollMovement::Clamped);
    Scrollbar* bar = MakeBar(SlideDirection::BottomToTop);
    view->set_verticalScrollbar(bar);
    // No frame runs in this test, so the bounds are measured by hand, and before the scrollbar is
    // updated from them.
    view->UpdateBounds();
    view->UpdateScrollbars(Vector2::get_zero());
    // The view shows 400 of 800 units, so the handle takes half of the bar. With BottomToTop the
    // value 1 stands for the top.
    EXPECT_FLOAT_EQ(0.5f, bar->get_size());
    EXPECT_FLOAT_EQ(1.0f, bar->get_value());
    bar->set_value(0.0f);
    EXPECT_FLOAT_EQ(600.0f, Top(view));
    // The content's move sets the bar again without a second event.
    s_Values.clear();
    // The bar already holds the value the content gives. An event here would send the change back
    // to the content and round again.
    view->UpdateScrollbars(Vector2::get_zero());
    EXPECT_TRUE(s_Values.empty());
    // Enabling again does not subscribe twice.
    Disable(view);
    Enable(view);
    Enable(view);
    bar->set_value(1.0f);
    EXPECT_FLOAT_EQ(200.0f, Top(view));
    view->set_verticalScrollbar(nullptr);
    // Once the bar is detached it must not drive the view; a listener left behind would move the
    // content to 600.
    bar->set_value(0.0f);
    EXPECT_FLOAT_EQ(200.0f, Top(view));
}

TEST_F(UiScrollViews, AnAutoHidingBarHidesWhenTheContentFits)
{
    ScrollRect* view = MakeView(ScrollMovement::Clamped, 400.0f);
    Scrollbar* bar = MakeBar(SlideDirection::BottomToTop);
    view->set_verticalScrollbar(bar);
    view->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHide);
    // Content and view are both 400 tall, so there is nothing to scroll and the frame update hides
    // the bar.
    view->LateUpdate();
    EXPECT_FALSE(bar->get_gameObject()->get_activeSelf());
    view->UpdateScrollbars(Vector2::get_zero());
    EXPECT_FLOAT_EQ(1.0f, bar->get_size());

    ScrollRect* tall = MakeView(ScrollMovement::Clamped);
    Scrollbar* shown = MakeBar(SlideDirection::BottomToTop);
    tall->set_verticalScrollbar(shown);
    tall->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHide);
    // 800 units in a view of 400 do need scrolling, so this bar stays shown.
    tall->LateUpdate();
    EXPECT_TRUE(shown->get_gameObject()->get_activeSelf());
}

TEST_F(UiScrollViews, ExpandingTheViewportNeedsEveryPartAsADirectChild)
{
    ScrollRect* view = MakeView(ScrollMovement::Clamped);
    GameObject* root = view->get_gameObject();
    GameObject* barObject = Place("Scrollbar Vertical", root, Rect(-10.0f, -200.0f, 20.0f, 400.0f));
    auto* bar = Enable(Add<Scrollbar>(barObject, false));
    view->set_verticalScrollbar(bar);
    view->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    view->set_verticalScrollbarSpacing(-3.0f);
    // The expand flag is worked out here from who is whose parent, so it has to run before
    // ApplyWidthLayout.
    view->UpdateCachedData();
    EXPECT_TRUE(view->m_VSliderExpand);
    view->ApplyWidthLayout();
    // The viewport gives up the bar's width plus the spacing: 20 + (-3) = 17.
    EXPECT_TRUE(view->get_viewport()->get_sizeDelta() == Vector2(-17.0f, 0.0f));

    // The viewport one level deeper: the bar still hides, the viewport keeps its size.
    ScrollRect* nested = MakeView(ScrollMovement::Clamped);
    GameObject* frame = Place("Frame", nested->get_gameObject(), Rect(-200.0f, -200.0f, 400.0f, 400.0f));
    GameObject* deepView = Place("Deep Viewport", frame, Rect(-200.0f, -200.0f, 400.0f, 400.0f));
    // The viewport's parent is now the frame and not the view's root, which is enough to turn
    // expanding off although the bar is still a direct child.
    nested->set_viewport(RectOf(deepView));
    auto* otherBar = Enable(Add<Scrollbar>(Place("Bar", nested->get_gameObject(), Rect(0, 0, 20, 400)), false));
    nested->set_verticalScrollbar(otherBar);
    nested->set_verticalScrollbarVisibility(ScrollbarVisibility::AutoHideAndExpandViewport);
    nested->UpdateCachedData();
    EXPECT_FALSE(nested->m_VSliderExpand);
}
} // namespace
} // namespace UiTests
