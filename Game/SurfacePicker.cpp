/*
 * Drives a row of surface items in which the one nearest the marker is enlarged and faces the
 * player. The first successful Open gathers the items, wires their buttons and starts the
 * centring; later calls only centre again. Update then scales, turns and places the items each
 * frame and glides the content towards centerIndex. While tracking is on, the nearest item becomes
 * centerIndex, so a drag selects an item and the row settles on it after release. Items are
 * identified by their index in the array, since their sibling order keeps changing.
 */
#include "Game/SurfacePicker.h"

#include "Game/BurnMarkManager.h"
#include "Game/DrawingSettings.h"
#include "Game/WorkPieceView.h"
#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/MeshEffects.h"
#include "Managed/TalvoEngine.UI/ScrollRect.h"
#include "Managed/TalvoEngine/Canvas.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/Quaternion.h"
#include "Platform/AotRuntime/AotCoroutine.h"

using TalvoEngine::Vector2;
using TalvoEngine::Vector3;

AOT_DEFINE_CLASS(Game::SurfaceListItem, "", "SurfaceListItem")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(image).Flags(aot::kFieldPrivate);
    AOT_METHOD(Prepare);
}

AOT_DEFINE_CLASS(Game::SurfacePicker, "", "SurfacePicker")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(content);
    AOT_FIELD(items);
    AOT_FIELD(centerMarker);
    AOT_FIELD(offsets).Flags(aot::kFieldPrivate);
    AOT_FIELD(distances).Flags(aot::kFieldPrivate);
    AOT_FIELD(centerIndex).Flags(aot::kFieldPrivate);
    AOT_FIELD(itemCount).Flags(aot::kFieldPrivate);
    AOT_FIELD(glideSpeed).Flags(aot::kFieldPrivate);
    AOT_FIELD(initialized).Flags(aot::kFieldPrivate);
    AOT_FIELD(tracking).Flags(aot::kFieldPrivate);
    AOT_FIELD(rotateSpeed);
    AOT_FIELD(scaleSpeed);
    AOT_FIELD(sideAngle);
    AOT_METHOD(Open);
    AOT_METHOD(get_CenterIndex);
    AOT_METHOD(set_CenterIndex);
    AOT_METHOD(OnSurfaceChosen);
    AOT_METHOD(Update).Flags(aot::kMethodPrivate);
    AOT_METHOD(CenterOnDefault).Flags(aot::kMethodPrivate);
    AOT_METHOD(ReorderSiblings).Flags(aot::kMethodPrivate);
    AOT_METHOD(GlideContentTo).Flags(aot::kMethodPrivate);
}

namespace Game
{
namespace
{
TalvoEngine::RectTransform* RectOf(TalvoEngine::GameObject* item)
{
    return aot::CastClass<TalvoEngine::RectTransform*>(aot::Checked(item)->get_transform());
}

aot::Enumerator CenteringOnDefault(SurfacePicker* picker)
{
    // Needs more items than kDefaultCenterIndex, as the index is used unchanged here and in
    // ReorderSiblings.
    picker->set_CenterIndex(SurfacePicker::kDefaultCenterIndex);
    TalvoEngine::RectTransform* content = aot::Checked(picker->content);
    float x = RectOf((*aot::Checked(picker->items))[SurfacePicker::kDefaultCenterIndex])->get_anchoredPosition().x;
    // Minus the item's x brings the item to the centre in one jump: an item at 300 puts the
    // content at -300.
    content->set_anchoredPosition(Vector2(-x, content->get_anchoredPosition().y));
    co_yield aot::New<TalvoEngine::WaitForSeconds>(0.01f);
    picker->tracking = true;
}
} // namespace

// Needs an Image on the item and on its first child. The sprite is set on the item alone; the
// child takes it over from there.
void SurfaceListItem::Prepare()
{
    TalvoEngine::GameObject* child = aot::Checked(get_transform()->GetChild(0))->get_gameObject();
    image = child->GetComponent<TalvoEngine::UI::Image>();
    aot::Checked(image)->set_sprite(aot::Checked(GetComponent<TalvoEngine::UI::Image>())->get_sprite());
    // The child's effect may have looked for its graphic before the sprite was there.
    if (auto* effect = child->GetComponent<TalvoEngine::UI::BaseMeshEffect>())
    {
        effect->cachedGraphic = nullptr;
        effect->get_hostGraphic();
    }
}

void SurfacePicker::Open(bool animate)
{
    (void)animate;
    if (initialized)
    {
        // Off until the coroutine's short wait is over; otherwise Update could replace the default
        // index with the item that was nearest before the jump.
        tracking = false;
        StartCoroutine(CenterOnDefault());
        return;
    }
    if (content == nullptr)
        content = aot::Checked(GetComponent<TalvoEngine::UI::ScrollRect>())->get_content();
    if (!TalvoEngine::Object::op_Implicit(centerMarker))
        TalvoEngine::Debug::LogError(AOT_STRING(kNoCenterMarker));
    // Items assigned beforehand take precedence over the children. The children are read before
    // ReorderSiblings moves them, so the array keeps their initial order.
    if ((items == nullptr || items->Length() == 0) && aot::Checked(content)->get_childCount() > 0)
    {
        int32_t count = content->get_childCount();
        items = aot::Array<TalvoEngine::GameObject*>::New(count);
        for (int32_t i = 0; i < count; ++i)
            (*items)[i] = content->GetChild(i)->get_gameObject();
    }
    if (aot::Checked(items)->Length() == 0)
    {
        TalvoEngine::Debug::LogError(AOT_STRING(kNoItems));
        // Leaves initialized false, so the next Open tries the whole setup again.
        return;
    }
    itemCount = items->Length();
    offsets = aot::Array<float>::New(itemCount);
    distances = aot::Array<float>::New(itemCount);
    for (int32_t i = 0; i < itemCount; ++i)
    {
        TalvoEngine::GameObject* item = aot::Checked((*items)[i]);
        aot::Checked(item->GetComponent<SurfaceListItem>())->Prepare();
        SurfacePicker* self = this;
        // The index is captured by value, so each button reports its own array position wherever
        // its sibling order moves it. The initialized flag keeps later Open calls from adding a
        // second listener.
        aot::Checked(item->GetComponent<TalvoEngine::UI::Button>())
            ->get_onClick()
            ->AddListener(aot::MakeDelegate<TalvoEngine::Events::ScriptEventAction<>>([self, i] { self->OnSurfaceChosen(i); }));
    }
    // Has to follow the setup above, because centring reorders the items by way of itemCount and
    // the array.
    StartCoroutine(CenterOnDefault());
    initialized = true;
}

void SurfacePicker::set_CenterIndex(int32_t value)
{
    centerIndex = value;
    ReorderSiblings();
}

// With five items and centre 2 the siblings end up as 4, 3, 0, 1, 2.
void SurfacePicker::ReorderSiblings()
{
    // Bottom to top: the items after the centre, farthest first, then those before it in
    // order, the centre item last so that it is drawn over its neighbours.
    for (int32_t i = 0; i < itemCount; ++i)
    {
        TalvoEngine::Transform* item = aot::Checked((*items)[i])->get_transform();
        if (i > centerIndex)
            item->SetAsFirstSibling();
        else
            item->SetAsLastSibling();
    }
    aot::Checked((*items)[centerIndex])->get_transform()->SetAsLastSibling();
}

void SurfacePicker::Update()
{
    if (TalvoEngine::Input::GetKeyDownInt(kReportKey))
    {
        Vector2 at = aot::Checked(content)->get_anchoredPosition();
        TalvoEngine::Debug::Log(aot::Box(aot::ClassOf<Vector2>(), &at));
    }
    if (aot::Checked(items)->Length() == 0)
        return;
    float deltaTime = TalvoEngine::Time::get_deltaTime();
    float markerX = aot::Checked(centerMarker)->get_transform()->get_position().x;
    for (int32_t i = 0; i < itemCount; ++i)
    {
        TalvoEngine::Transform* item = aot::Checked((*items)[i])->get_transform();
        (*offsets)[i] = markerX - item->get_position().x;
        (*distances)[i] = TalvoEngine::Mathf::Abs((*offsets)[i]);
        // Gives 1 at the marker and 0.5 at kHalfScaleDistance. Farther out it stays at 0.5, where
        // the fraction alone would fall to 0.25 at three times that distance.
        float scale = TalvoEngine::Mathf::Max(0.5f, 1.0f / ((*distances)[i] / kHalfScaleDistance + 1.0f));
        // Closes a share of the remaining gap per frame: a deltaTime of 0.02 and a scaleSpeed of 5
        // make it a tenth.
        item->set_localScale(Vector3::Lerp(item->get_localScale(), Vector3(scale, scale, 1.0f), deltaTime * scaleSpeed));
    }
    float nearest = TalvoEngine::Mathf::Min(distances);
    // Taken from the current width each frame, so the row follows a change of the picker's size.
    float spacing = aot::CastClass<TalvoEngine::RectTransform*>(get_transform())->get_rect().get_width() * kItemSpacing;
    for (int32_t j = 0; j < itemCount; ++j)
    {
        TalvoEngine::GameObject* itemObject = (*items)[j];
        TalvoEngine::Transform* item = aot::Checked(itemObject)->get_transform();
        auto* group = aot::Checked(itemObject->GetComponent<TalvoEngine::CanvasGroup>());
        // The exact comparison works because nearest is one of these very values, so at least one
        // item takes the other branch. On a tie both do, and while tracking the later one ends up
        // as centerIndex.
        if ((*distances)[j] != nearest)
        {
            float yaw = j < centerIndex ? -sideAngle : sideAngle;
            item->set_localRotation(TalvoEngine::Quaternion::Lerp(item->get_localRotation(), TalvoEngine::Quaternion::Euler(0.0f, yaw, 0.0f),
                                                                  rotateSpeed * deltaTime));
            // Off-centre buttons do not respond: an item has to be brought to the marker before it
            // can be chosen.
            group->set_interactable(false);
        }
        else
        {
            group->set_interactable(true);
            item->set_localRotation(TalvoEngine::Quaternion::Lerp(item->get_localRotation(), TalvoEngine::Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                                                                  rotateSpeed * deltaTime));
            // During the wait in CenteringOnDefault the index stays put and the glide below still
            // aims at the default item.
            if (tracking)
                set_CenterIndex(j);
        }
        TalvoEngine::RectTransform* rect = RectOf(itemObject);
        // With a spacing of 500, item 2 is put at 1000 and the call after the loop aims the
        // content at -1000.
        rect->set_anchoredPosition(Vector2(static_cast<float>(j) * spacing, rect->get_anchoredPosition().y));
    }
    GlideContentTo(-RectOf((*items)[centerIndex])->get_anchoredPosition().x);
}

void SurfacePicker::GlideContentTo(float x)
{
    // A finger on the screen is dragging the row.
    if (TalvoEngine::Input::get_touchCount() > 0)
        return;
    TalvoEngine::RectTransform* rect = aot::Checked(content);
    Vector2 at = rect->get_anchoredPosition();
    // Only x moves; the target repeats the current y, so the row's height is kept.
    rect->set_anchoredPosition(Vector2::Lerp(at, Vector2(x, at.y), TalvoEngine::Time::get_deltaTime() * glideSpeed));
}

// The array index goes to the settings unchanged as the surface index, so the items have to stand
// in the same order as the surfaces.
void SurfacePicker::OnSurfaceChosen(int32_t index)
{
    // The default item is the way back without changing anything.
    if (index != kDefaultCenterIndex)
    {
        BurnMarkManager::get_Instance()->ClearMarks();
        DrawingSettings::get_Instance()->set_SurfaceIndex(index);
    }
    WorkPieceView::get_Instance()->CloseSurfaceList();
}

System::Collections::IEnumerator* SurfacePicker::CenterOnDefault()
{
    return CenteringOnDefault(this);
}
} // namespace Game
