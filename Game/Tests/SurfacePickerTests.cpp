// The surface list's carousel: preparation and centring on the default item, scale and
// turn by distance, draw order, the glide that waits for lifted fingers, and choosing.
#include "Game/Tests/ToolScene.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Game/SurfacePicker.h"
#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace GameTests;
using ManagedTests::Stub;
using TalvoEngine::Quaternion;
using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

namespace
{
// Opens the picker over a row of items built by AddItems and steps it by hand. Coroutines are
// collected in started and advance when a test calls MoveNext; Update runs when a test sends it.
// Sibling order, rotations and the canvas groups' interactable flags are recorded by stubs, so
// draw order and turn can be read back. The view, settings and manager come from the base fixture.
class SurfacePickerTest : public ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
             TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
            [this](TalvoEngine::MonoBehaviour*, System::Object* routine) -> TalvoEngine::Coroutine* {
                // Kept in starting order and not stepped, so a test can check the state between
                // Open and the first step of the centring.
                started.push_back(aot::CastClass<System::Collections::IEnumerator*>(routine));
                return nullptr;
            });
        // Sibling order is the parent's list of children.
        auto move = [](TalvoEngine::Transform* t, bool first) {
            Entity& child = GameWorld::Of(t);
            std::vector<int32_t>& siblings = GameWorld::OfId(child.parent).children;
            // The child has to be in its parent's list already, as the result of find is erased
            // unchecked. The insert position is taken after the erase, which invalidates earlier
            // iterators.
            siblings.erase(std::find(siblings.begin(), siblings.end(), child.id));
            siblings.insert(first ? siblings.begin() : siblings.end(), child.id);
        };
        // The helper is local to SetUp and the stubs outlive it, so they hold it by copy.
        Stub<"TalvoEngine.Transform::SetAsFirstSibling()", void(TalvoEngine::Transform*)>::Set(
            [move](TalvoEngine::Transform* t) { move(t, true); });
        Stub<"TalvoEngine.Transform::SetAsLastSibling()", void(TalvoEngine::Transform*)>::Set(
            [move](TalvoEngine::Transform* t) { move(t, false); });
        Stub<"TalvoEngine.Transform::INTERNAL_get_localRotation(TalvoEngine.Quaternion&)", void(TalvoEngine::Transform*, Quaternion*)>::Set(
            [this](TalvoEngine::Transform* t, Quaternion* q) {
                // A transform that was never turned reads as the identity rotation.
                auto it = rotations.find(t->m_InstanceID);
                *q = it != rotations.end() ? it->second : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
            });
        Stub<"TalvoEngine.Transform::INTERNAL_set_localRotation(TalvoEngine.Quaternion&)", void(TalvoEngine::Transform*, Quaternion*)>::Set(
            [this](TalvoEngine::Transform* t, Quaternion* q) { rotations[t->m_InstanceID] = *q; });
        // Turns about the vertical axis only.
        Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(TalvoEngine.Vector3&,TalvoEngine.Quaternion&)",
             void(Vector3*, Quaternion*)>::Set([](Vector3* e, Quaternion* q) {
            *q = Quaternion(0.0f, std::sin(e->y * 0.5f), 0.0f, std::cos(e->y * 0.5f));
        });
        Stub<"TalvoEngine.Quaternion::INTERNAL_CALL_Lerp(TalvoEngine.Quaternion&,TalvoEngine.Quaternion&,System.Single,TalvoEngine."
             "Quaternion&)",
             void(Quaternion*, Quaternion*, float, Quaternion*)>::Set([](Quaternion* a, Quaternion* b, float t, Quaternion* q) {
            // Clamped, so a speed that overshoots lands on the target and not beyond it.
            t = std::clamp(t, 0.0f, 1.0f);
            float y = a->y + (b->y - a->y) * t, w = a->w + (b->w - a->w) * t;
            // A straight blend of two unit quaternions is shorter than one: halfway between yaws
            // of 0 and 90 degrees, y = 0.354 and w = 0.854 give a length of 0.924. Dividing by it
            // makes the result a rotation again.
            float length = std::sqrt(y * y + w * w);
            *q = Quaternion(0.0f, y / length, 0.0f, w / length);
        });
        Stub<"TalvoEngine.CanvasGroup::set_interactable(System.Boolean)", void(TalvoEngine::CanvasGroup*, int32_t)>::Set(
            [this](TalvoEngine::CanvasGroup* g, int32_t on) { interactable[g->m_InstanceID] = on != 0; });

        // The width of 1000 sets the scale of the tests' numbers: items stand 0.6 of it apart,
        // 600, so item 12 rests at 7200.
        pickerObject = GameWorld::MakeRectObject("Surface Picker", nullptr, Vector2(1000.0f, 300.0f));
        picker = pickerObject->AddComponent<Game::SurfacePicker>();
        picker->rotateSpeed = 100.0f;
        picker->scaleSpeed = 100.0f;
        TalvoEngine::GameObject* contentObject = GameWorld::MakeRectObject("Content", pickerObject);
        picker->content = aot::CastClass<TalvoEngine::RectTransform*>(contentObject->get_transform());
        picker->centerMarker = GameWorld::MakeRectObject("Centre", pickerObject)->get_transform();
        DeltaTime() = 0.01f; // with the speeds above, every blend reaches its target
    }

    // count items under the content, item i with its own sprite and its first child's image.
    void AddItems(int32_t count)
    {
        TalvoEngine::GameObject* contentObject = picker->content->get_gameObject();
        for (int32_t i = 0; i < count; ++i)
        {
            TalvoEngine::GameObject* item = GameWorld::MakeRectObject("Item", contentObject, Vector2(300.0f, 200.0f));
            auto* sprite = GameWorld::MakeAsset<TalvoEngine::Sprite>("Thumbnail");
            // The sprite goes on the item's own image, while the image of the "Picture" child is
            // left without one. Preparation has to copy it over, which the opening test checks.
            item->AddComponent<TalvoEngine::UI::Image>()->set_sprite(sprite);
            sprites.push_back(sprite);
            item->AddComponent<TalvoEngine::CanvasGroup>();
            item->AddComponent<TalvoEngine::UI::Button>();
            item->AddComponent<Game::SurfaceListItem>();
            // The item's first and only child, which is where preparation looks for the picture.
            GameWorld::MakeRectObject("Picture", item)->AddComponent<TalvoEngine::UI::Image>();
        }
    }
    // Reads the picker's own array, which is null until Open has filled it from the content's
    // children. Before that, tests go through the content's children.
    TalvoEngine::GameObject* Item(int32_t i) { return (*picker->items)[i]; }
    int32_t Id(int32_t i) { return Item(i)->get_transform()->m_InstanceID; }
    // Opens the picker and runs its centring to the end.
    void OpenAndCentre()
    {
        picker->Open(false);
        ASSERT_FALSE(started.empty());
        // The centring turns tracking on in its last step, so it has to be run out before Update
        // is expected to follow the row.
        while (started.back()->MoveNext())
        {
        }
    }
    // The items' indices from the bottom of the draw order to the top.
    std::vector<int32_t> DrawOrder()
    {
        std::vector<int32_t> order;
        // Children are drawn in list order, the last one on top. Their IDs are turned back into
        // item indices, so the result can be compared with plain numbers.
        for (int32_t id : GameWorld::Of(picker->content).children)
            for (int32_t i = 0; i < picker->itemCount; ++i)
                if (Id(i) == id)
                    order.push_back(i);
        return order;
    }
    float Yaw(int32_t i)
    {
        auto it = rotations.find(Id(i));
        if (it == rotations.end())
            return 0.0f;
        // Undoes the half angle stored in the quaternion and converts radians to degrees: for -70
        // degrees, y = -0.574 and w = 0.819 give atan2 = -35 degrees, doubled to -70.
        return 2.0f * std::atan2(it->second.y, it->second.w) * 57.29578f;
    }

    TalvoEngine::GameObject* pickerObject = nullptr;
    Game::SurfacePicker* picker = nullptr;
    std::vector<TalvoEngine::Sprite*> sprites;
    std::vector<System::Collections::IEnumerator*> started;
    // Keyed by the transform's instance ID, unlike interactable below, which is keyed by the
    // canvas group's.
    std::map<int32_t, Quaternion> rotations;
    std::map<int32_t, bool> interactable;
};
} // namespace

TEST_F(SurfacePickerTest, OpeningPreparesTheItemsAndCentresOnTheDefaultOne)
{
    AddItems(13);
    for (int32_t i = 0; i < 13; ++i)
        GameWorld::OfId(GameWorld::Of(picker->content).children[static_cast<size_t>(i)]).position = Vector3(600.0f * i, 0.0f, 0.0f);
    picker->Open(false);
    ASSERT_NE(picker->items, nullptr) << "the content's children become the items";
    EXPECT_EQ(picker->itemCount, 13);
    EXPECT_EQ(picker->offsets->Length(), 13);
    for (int32_t i = 0; i < 13; ++i)
    {
        auto* child = Item(i)->get_transform()->GetChild(0)->GetComponent<TalvoEngine::UI::Image>();
        EXPECT_EQ(child->get_sprite(), sprites[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(Item(i)->GetComponent<Game::SurfaceListItem>()->image, child);
    }
    // Each item's click chooses its own surface.
    Item(12)->GetComponent<TalvoEngine::UI::Button>()->get_onClick()->Invoke();
    EXPECT_EQ(view->surfaceListOpen, false) << "the default item closes the list";
    // Item 4 has to report 4: a handler that shared one loop counter with the others would report
    // the same index for every item.
    Item(4)->GetComponent<TalvoEngine::UI::Button>()->get_onClick()->Invoke();
    EXPECT_EQ(settings->get_SurfaceIndex(), 4);
    // Drops what the first Open and the clicks started, so the count below belongs to the next
    // Open alone.
    started.clear();
    picker->Open(false);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(picker->initialized);
    // The first step moves the content left by the default item's position, 12 x 600 = 7200, and
    // leaves tracking off; the second one ends the routine and turns it on.
    ASSERT_TRUE(started[0]->MoveNext());
    EXPECT_EQ(picker->get_CenterIndex(), 12);
    EXPECT_EQ(picker->content->get_anchoredPosition().x, -7200.0f);
    EXPECT_FALSE(picker->tracking) << "the first frames keep the centre";
    EXPECT_FALSE(started[0]->MoveNext());
    EXPECT_TRUE(picker->tracking);

    // Opening again only centres again.
    picker->set_CenterIndex(3);
    picker->Open(false);
    EXPECT_FALSE(picker->tracking);
    ASSERT_EQ(started.size(), 2u);
    started[1]->MoveNext();
    EXPECT_EQ(picker->get_CenterIndex(), 12);
}

TEST_F(SurfacePickerTest, AnEmptyListIsReportedAndAShortOneNeverTracks)
{
    // An empty array differs from null: Open logs the kNoItems message and returns without
    // throwing, without marking itself initialised and without starting the centring.
    picker->items = aot::Array<TalvoEngine::GameObject*>::New(0);
    picker->Open(false);
    EXPECT_FALSE(picker->initialized);
    ASSERT_FALSE(GameWorld::Log().empty());
    EXPECT_NE(GameWorld::Log().back().find(Game::SurfacePicker::kNoItems), std::string::npos);
    EXPECT_TRUE(started.empty());

    // No list at all is a fault of the scene.
    picker->items = nullptr;
    EXPECT_THROW(picker->Open(false), aot::ManagedException);

    AddItems(5);
    // Five items are enough for Open to prepare them and start the centring. The throw comes in
    // the first step, which reaches for the default index 12, so the step that turns tracking on
    // is not reached.
    picker->Open(false);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_THROW(started[0]->MoveNext(), aot::ManagedException) << "item 12 is missing";
    EXPECT_FALSE(picker->tracking);
}

TEST_F(SurfacePickerTest, TheDrawOrderPutsTheCentreOnTopAndTheFarItemsBelow)
{
    // 25 items put twelve on either side of the default one, so both halves of the order are
    // checked.
    AddItems(25);
    OpenAndCentre();
    std::vector<int32_t> expected;
    // From the bottom: 24 down to 13, then 0 up to 12. On both sides a nearer item covers a
    // farther one, and the whole side before the centre lies above the side after it.
    for (int32_t i = 24; i >= 13; --i)
        expected.push_back(i);
    for (int32_t i = 0; i <= 12; ++i)
        expected.push_back(i);
    EXPECT_EQ(DrawOrder(), expected);
}

TEST_F(SurfacePickerTest, ItemsShrinkAndTurnWithTheirDistanceFromTheCentre)
{
    AddItems(13);
    OpenAndCentre();
    // The picker is 1000 wide: items stand 600 apart. Put item 12 on the marker.
    for (int32_t i = 0; i < 13; ++i)
        GameWorld::Of(Item(i)->get_transform()).position = Vector3(600.0f * i, 0.0f, 0.0f);
    // The marker at 0: item 12 lies 200 to its right, item 11 400 to its left.
    GameWorld::Of(picker->content).position = Vector3(-7000.0f, 0.0f, 0.0f);
    // One Update is enough, as the blend factor is speed times frame time, 100 x 0.01 = 1.
    GameWorld::SendMessage(picker, "Update");
    struct Case
    {
        int32_t item;
        float scale;
        float yaw;
        bool interactable;
    };
    // The first two scales fit 1 / (1 + distance / 400): 200 away gives 0.667 and 400 away 0.5.
    // Item 0, 7000 away, has 0.5 as well, so shrinking stops at half. Only the nearest item stays
    // upright and takes input.
    const Case cases[] = {
        {12, 1.0f / 1.5f, 0.0f, true}, // 200 away and the nearest: upright
        {11, 1.0f / 2.0f, -70.0f, false}, // 400 away, before the centre
        {0, 0.5f, -70.0f, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(GameWorld::Of(Item(c.item)->get_transform()).localScale.x, c.scale, 1e-4f) << c.item;
        EXPECT_NEAR(Yaw(c.item), c.yaw, 0.05f) << c.item;
        EXPECT_EQ(interactable[Item(c.item)->GetComponent<TalvoEngine::CanvasGroup>()->m_InstanceID], c.interactable) << c.item;
    }
    EXPECT_EQ(picker->get_CenterIndex(), 12);
    // Each item is placed at its index times 0.6 of the picker's width.
    EXPECT_EQ(Item(5)->get_transform()->get_localPosition().x, 3000.0f);
}

TEST_F(SurfacePickerTest, TheRowGlidesToTheNearestItemOnlyOnceTheFingersLift)
{
    AddItems(13);
    OpenAndCentre();
    // The player dragged the row so that item 9 is nearest the marker (at 0).
    for (int32_t i = 0; i < 13; ++i)
        GameWorld::Of(Item(i)->get_transform()).position = Vector3(600.0f * i, 0.0f, 0.0f);
    // Item 9 now lies at 5400 - 5350 = 50 from the marker, item 8 at -550 and item 10 at 650.
    GameWorld::Of(picker->content).position = Vector3(-5350.0f, 0.0f, 0.0f);
    Touches() = {MakeTouch(0, TalvoEngine::TouchPhase::Moved, 100.0f, 100.0f)};
    // The nearest item is followed even under a finger; it is the movement of the row that waits.
    GameWorld::SendMessage(picker, "Update");
    EXPECT_EQ(picker->get_CenterIndex(), 9);
    EXPECT_EQ(picker->content->get_anchoredPosition().x, -5350.0f) << "no glide under a finger";
    Touches().clear();
    // 100 x 0.01 = 1 again, so the glide ends within a single Update, at -9 x 600 = -5400.
    picker->glideSpeed = 100.0f;
    GameWorld::SendMessage(picker, "Update");
    EXPECT_EQ(picker->get_CenterIndex(), 9);
    EXPECT_EQ(picker->content->get_anchoredPosition().x, -5400.0f) << "item 9 comes to rest in the middle";
}

TEST_F(SurfacePickerTest, ChoosingTheDefaultItemOnlyClosesOtherItemsClearAndChangeTheSurface)
{
    int32_t closings = 0;
    // Replaces the fixture's stub for this test: here the number of closing routines counts, not
    // their steps.
    Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)",
         TalvoEngine::Coroutine*(TalvoEngine::MonoBehaviour*, System::Object*)>::Set(
        [&](TalvoEngine::MonoBehaviour*, System::Object*) -> TalvoEngine::Coroutine* {
            ++closings;
            return nullptr;
        });
    view->surfaceListRoot->SetActive(true);
    // Neither the default index nor the one chosen later, so a change by either choice would show.
    settings->set_SurfaceIndex(4);
    manager->AddDot(Vector3(10.0f, 10.0f, 0.0f), 1.0f);
    ASSERT_EQ(MarkCount(), 1);

    // The default item hides the list and starts the closing routine, but leaves the mark and the
    // surface alone.
    picker->OnSurfaceChosen(12);
    EXPECT_EQ(MarkCount(), 1);
    EXPECT_EQ(settings->get_SurfaceIndex(), 4) << "the default item changes nothing, whatever the surface";
    EXPECT_FALSE(view->surfaceListRoot->get_activeSelf());
    EXPECT_EQ(closings, 1);

    picker->OnSurfaceChosen(7);
    // The cleared marks are gone once the pending destruction has been carried out, so the flush
    // comes before the count.
    GameWorld::Flush();
    EXPECT_EQ(MarkCount(), 0);
    EXPECT_EQ(settings->get_SurfaceIndex(), 7);
    // The list's root was already hidden by the first choice; the second still starts a closing
    // routine of its own.
    EXPECT_EQ(closings, 2);
}
