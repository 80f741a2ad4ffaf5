/*
 * Implements an option picker whose popup is copied from a template object each time it opens.
 * Click and submit lead to Show, which validates the template, copies it, adds the items, fits the
 * list to the canvas, starts the fade-in and puts a blocker behind it. Picking an item runs
 * OnSelectItem, which passes the index to set_value and then calls Hide. Hide starts the fade-out
 * and leaves destruction to a coroutine; until that ends the list still counts as open, so Show
 * does nothing. Changes to the options or visuals end in RefreshShownValue, which redraws the
 * caption.
 */
#include "Managed/TalvoEngine.UI/Dropdown.h"

#include <algorithm>
#include <string>

#include "Managed/TalvoEngine.UI/Button.h"
#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/GraphicRaycaster.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/RectTransform.h"

namespace TalvoEngine::UI
{
OptionData* Dropdown::s_NoOptionData = nullptr;

namespace
{
bool IsInside(Transform* child, Transform* ancestor)
{
    // The walk starts at the child itself, so an object counts as inside itself. SetupTemplate
    // therefore accepts an item text that sits on the toggle's own object.
    for (Transform* t = child; Alive(t); t = t->get_parent())
        if (Same(t, ancestor))
            return true;
    return false;
}

RectTransform* DropdownRectOf(Component* component)
{
    return aot::As<RectTransform*>(component->get_transform());
}

RectTransform* DropdownRectOf(GameObject* go)
{
    return aot::As<RectTransform*>(go->get_transform());
}
} // namespace

// ---------------------------------------------------------------- item

void DropdownItem::PointerEntered(PointerEventArgs*)
{
    // Hovering moves the selection to this item, so the pointer and the navigation keys work on
    // the same current item.
    if (EventSystem* system = EventSystem::get_current())
        system->SelectObject(get_gameObject(), system->get_sharedEventArgs());
}

void DropdownItem::Cancelled(UiEventArgs*)
{
    // The owner is found by walking up the hierarchy. That works when the template lies below the
    // dropdown, because Show places the list under the template's parent.
    Dropdown* dropdown = GetComponentInParent<Dropdown>();
    if (Alive(dropdown))
        dropdown->Hide();
}

// ---------------------------------------------------------------- options and value

OptionData* Dropdown::NoOptionData()
{
    // Created on first use and then shared by all dropdowns. Its text and image are null, which is
    // what makes an empty dropdown show a blank caption.
    if (s_NoOptionData == nullptr)
        s_NoOptionData = aot::New<OptionData>();
    return s_NoOptionData;
}

Dropdown::Dropdown()
{
    // These exist from construction on, so options and listeners can be added before Awake. The
    // tween runner has to wait for Awake.
    m_Options = aot::New<OptionDataList>();
    m_OnValueChanged = aot::New<DropdownEvent>();
    m_Items = aot::New<ItemList>();
}

void Dropdown::set_template(RectTransform* value)
{
    m_Template = value;
    RefreshShownValue();
}

void Dropdown::set_captionText(Text* value)
{
    m_CaptionText = value;
    RefreshShownValue();
}

void Dropdown::set_captionImage(Image* value)
{
    m_CaptionImage = value;
    RefreshShownValue();
}

void Dropdown::set_itemText(Text* value)
{
    m_ItemText = value;
    RefreshShownValue();
}

void Dropdown::set_itemImage(Image* value)
{
    m_ItemImage = value;
    RefreshShownValue();
}

void Dropdown::set_options(Options* value)
{
    // The holder object stays and only its inner list is replaced. The caller's list is kept by
    // pointer, so changing it later needs a RefreshShownValue call to reach the caption.
    aot::Checked(m_Options)->m_Options = value;
    RefreshShownValue();
}

void Dropdown::set_value(int32_t value)
{
    const int32_t count = get_options()->get_Count();
    // During play an unchanged value or an empty option list ends here without an event. Outside
    // play the value is stored and the event raised even when nothing changed.
    if (Application::get_isPlaying() && (value == m_Value || count == 0))
        return;
    // With 3 options a value of 7 becomes 2 and -1 becomes 0. The max keeps the upper bound at 0
    // for an empty list, because clamp needs a low bound that is not above the high one.
    m_Value = std::clamp(value, 0, std::max(0, count - 1));
    // The caption is refreshed before the event, so listeners already see the new text and image.
    RefreshShownValue();
    aot::Checked(m_OnValueChanged)->Invoke(m_Value);
}

void Dropdown::AddOptions(Options* options)
{
    // The given option objects themselves are added, so they stay shared with the caller's list.
    // The string and sprite overloads wrap each entry in a new OptionData instead.
    for (int32_t i = 0; i < aot::Checked(options)->get_Count(); ++i)
        get_options()->Add(options->get_Item(i));
    RefreshShownValue();
}

void Dropdown::AddOptions(System::Collections::Generic::List<System::String*>* options)
{
    for (int32_t i = 0; i < aot::Checked(options)->get_Count(); ++i)
        get_options()->Add(aot::New<OptionData>(options->get_Item(i)));
    RefreshShownValue();
}

void Dropdown::AddOptions(System::Collections::Generic::List<Sprite*>* options)
{
    for (int32_t i = 0; i < aot::Checked(options)->get_Count(); ++i)
        get_options()->Add(aot::New<OptionData>(options->get_Item(i)));
    RefreshShownValue();
}

void Dropdown::ClearOptions()
{
    // m_Value is left alone here; with no options the refresh falls back to the blank one.
    get_options()->Clear();
    RefreshShownValue();
}

void Dropdown::RefreshShownValue()
{
    OptionData* shown = NoOptionData();
    Options* options = get_options();
    // Only the index used for display is clamped. With m_Value 4 and 2 options, option 1 is shown
    // while m_Value stays 4.
    if (options->get_Count() > 0)
        shown = options->get_Item(std::clamp(m_Value, 0, options->get_Count() - 1));
    if (Alive(m_CaptionText))
        m_CaptionText->set_text(shown != nullptr && shown->m_Text != nullptr ? shown->m_Text : System::String::Empty());
    if (Alive(m_CaptionImage))
    {
        Sprite* sprite = shown != nullptr ? shown->m_Image : nullptr;
        m_CaptionImage->set_sprite(sprite);
        // An option without a sprite switches the image off, and a later option with one switches
        // it back on.
        m_CaptionImage->set_enabled(Alive(sprite));
    }
}

void Dropdown::Awake()
{
    Selectable::Awake();
    // The runner is bound to this component. Until it exists AlphaFadeList returns early, so
    // nothing fades before Awake.
    m_AlphaTweenRunner = aot::New<TweenRunner<FloatTween>>();
    m_AlphaTweenRunner->Init(this);
    if (Alive(m_CaptionImage))
        m_CaptionImage->set_enabled(Alive(m_CaptionImage->get_sprite()));
    // The template is only a pattern to copy, so it stays hidden except while Show or
    // SetupTemplate works on it.
    if (Alive(m_Template))
        m_Template->get_gameObject()->SetActive(false);
}

void Dropdown::SetupTemplate()
{
    // Cleared first so that each early return leaves it false and the next Show tries the setup
    // again.
    m_ValidTemplate = false;
    if (!Alive(m_Template))
    {
        Debug::LogError(AOT_STRING("The dropdown has no template: assign the rect transform of its list template."), this);
        return;
    }
    GameObject* templateObject = m_Template->get_gameObject();
    // Kept active while it is searched and fitted with components; both the error exit and the
    // normal end switch it off again.
    templateObject->SetActive(true);
    Toggle* itemToggle = m_Template->GetComponentInChildren<Toggle>();
    const char* error = nullptr;
    // The search may return a toggle on the template object itself, hence the second test: the
    // item has to be a separate child because it is repeated per option. This check must stay
    // first, since the later ones dereference the toggle.
    if (!Alive(itemToggle) || Same(itemToggle->get_transform(), m_Template))
        error = "The dropdown's template has no item: it needs a child object with a Toggle component.";
    else if (!Alive(aot::As<RectTransform*>(itemToggle->get_transform()->get_parent())))
        error = "The dropdown's template item must sit under a rect transform.";
    else if (Alive(m_ItemText) && !IsInside(m_ItemText->get_transform(), itemToggle->get_transform()))
        error = "The dropdown's item text must be a child of the template's item.";
    else if (Alive(m_ItemImage) && !IsInside(m_ItemImage->get_transform(), itemToggle->get_transform()))
        error = "The dropdown's item image must be a child of the template's item.";
    if (error != nullptr)
    {
        Debug::LogError(System::String::New(error), m_Template);
        templateObject->SetActive(false);
        return;
    }
    // The references are stored on the template's item so that the copies made from it know their
    // own text, image, toggle and rect.
    DropdownItem* item = itemToggle->get_gameObject()->AddComponent<DropdownItem>();
    item->m_Text = m_ItemText;
    item->m_Image = m_ItemImage;
    item->m_Toggle = itemToggle;
    item->m_RectTransform = DropdownRectOf(itemToggle);
    // A canvas of its own with overridden sorting lifts the list above UI that has a lower order,
    // whatever its place in the hierarchy.
    Canvas* popupCanvas = GetOrAddComponent<Canvas>(templateObject);
    popupCanvas->set_overrideSorting(true);
    popupCanvas->set_sortingOrder(kListSortingOrder);
    // A nested canvas needs its own raycaster to receive pointer hits, and the canvas group
    // supplies the alpha that the fade drives.
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    m_ValidTemplate = true;
}

void Dropdown::PointerClicked(PointerEventArgs*)
{
    Show();
}

void Dropdown::Submitted(UiEventArgs*)
{
    Show();
}

void Dropdown::Cancelled(UiEventArgs*)
{
    Hide();
}

// ---------------------------------------------------------------- the list

void Dropdown::Show()
{
    // A list that is still fading out is alive too, so a click during the fade does not open a
    // second one.
    if (!IsLive() || !IsInteractable() || Alive(m_DropdownList))
        return;
    if (!m_ValidTemplate)
    {
        SetupTemplate();
        if (!m_ValidTemplate)
            return;
    }
    // Borrowed from a pool, so both the early return and the normal path have to release it.
    auto* canvases = UiListPool<Canvas*>::Get();
    get_gameObject()->GetComponentsInParent<Canvas>(false, canvases);
    if (canvases->get_Count() == 0)
    {
        UiListPool<Canvas*>::Release(canvases);
        return;
    }
    // Read before the release, because the list's contents cannot be relied on once it is back in
    // the pool.
    Canvas* rootCanvas = canvases->get_Item(0);
    UiListPool<Canvas*>::Release(canvases);

    GameObject* templateObject = m_Template->get_gameObject();
    templateObject->SetActive(true);
    m_DropdownList = CreateDropdownList(templateObject);
    m_DropdownList->set_name(AOT_STRING(kListName));
    m_DropdownList->SetActive(true);
    RectTransform* listRect = DropdownRectOf(m_DropdownList);
    // Passing false keeps the local placement, so the copy lands exactly where the template lies
    // under the same parent.
    listRect->SetParent(m_Template->get_parent(), false);

    DropdownItem* itemTemplate = m_DropdownList->GetComponentInChildren<DropdownItem>();
    if (!Alive(itemTemplate))
    {
        // A derived list maker that dropped the item: nothing to fill.
        DestroyDropdownList(m_DropdownList);
        m_DropdownList = nullptr;
        templateObject->SetActive(false);
        return;
    }
    RectTransform* content = aot::As<RectTransform*>(itemTemplate->m_RectTransform->get_parent());
    itemTemplate->get_gameObject()->SetActive(true);

    Rect contentRect = content->get_rect();
    Rect itemRect = itemTemplate->m_RectTransform->get_rect();
    Vector3 itemLocal = itemTemplate->m_RectTransform->get_localPosition();
    // Margins between the item and the edges of its content. If the content spans y -14 to 14 and
    // a 20 high item spans -10 to 10 at local y 0, offsetMin.y is -10 + 14 = 4 and offsetMax.y is
    // 10 - 14 = -4.
    Vector2 offsetMin(itemRect.get_xMin() - contentRect.get_xMin() + itemLocal.x, itemRect.get_yMin() - contentRect.get_yMin() + itemLocal.y);
    Vector2 offsetMax(itemRect.get_xMax() - contentRect.get_xMax() + itemLocal.x, itemRect.get_yMax() - contentRect.get_yMax() + itemLocal.y);
    Vector2 itemSize = itemRect.get_size();

    m_Items->Clear();
    Toggle* previous = nullptr;
    Options* options = get_options();
    for (int32_t i = 0; i < options->get_Count(); ++i)
    {
        OptionData* option = options->get_Item(i);
        DropdownItem* item = AddItem(option, m_Value == i, itemTemplate, m_Items);
        if (!Alive(item))
            continue;
        Toggle* toggle = item->m_Toggle;
        if (!Alive(toggle))
            continue;
        // Set before the listener is added, so building the list does not run OnSelectItem and
        // close it again.
        toggle->set_isOn(m_Value == i);
        Dropdown* self = this;
        toggle->onValueChanged->AddListener(
            aot::MakeDelegate<Events::ScriptEventAction<bool>>([self, toggle](bool) { self->OnSelectItem(toggle); }));
        // Selecting the current option lets keyboard or gamepad navigation start from it.
        if (toggle->get_isOn())
            toggle->Select();
        if (previous != nullptr)
        {
            // Chains neighbours explicitly: down and right lead to the next item, up and left to
            // the previous one, with no wrap at the ends. The previous item's navigation is read
            // back first because it already holds the link to its own predecessor.
            Navigation previousNavigation = previous->get_navigation();
            Navigation navigation = toggle->get_navigation();
            previousNavigation.m_Mode = Navigation::Mode::Explicit;
            navigation.m_Mode = Navigation::Mode::Explicit;
            previousNavigation.m_SelectOnDown = toggle;
            previousNavigation.m_SelectOnRight = toggle;
            navigation.m_SelectOnLeft = previous;
            navigation.m_SelectOnUp = previous;
            previous->set_navigation(previousNavigation);
            toggle->set_navigation(navigation);
        }
        previous = toggle;
    }

    Vector2 contentSize = content->get_sizeDelta();
    // Room for all items plus both margins. With the margins 4 and -4 and three items of 20, this
    // gives 4 + 60 + 4 = 68. It equals the height only while the content's vertical anchors
    // coincide.
    contentSize.y = offsetMin.y + itemSize.y * static_cast<float>(m_Items->get_Count()) - offsetMax.y;
    content->set_sizeDelta(contentSize);

    // The list only ever shrinks. At 150 high with content of 68, extra is 82 and is taken off;
    // longer content leaves the list height as designed.
    const float extra = listRect->get_rect().get_height() - content->get_rect().get_height();
    if (extra > 0.0f)
    {
        Vector2 size = listRect->get_sizeDelta();
        listRect->set_sizeDelta(Vector2(size.x, size.y - extra));
    }

    // The corners are taken once, before any flip, and compared in the canvas's local space. A
    // horizontal flip therefore does not affect the vertical test, and one corner outside is
    // enough to flip that axis.
    auto* corners = aot::Array<Vector3>::New(4);
    listRect->GetWorldCorners(corners);
    RectTransform* rootRect = DropdownRectOf(rootCanvas);
    Rect rootBounds = rootRect->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (int32_t i = 0; i < 4; ++i)
        {
            Vector3 corner = rootRect->InverseTransformPoint((*corners)[i]);
            const float value = axis == 0 ? corner.x : corner.y;
            const float min = axis == 0 ? rootBounds.get_xMin() : rootBounds.get_yMin();
            const float max = axis == 0 ? rootBounds.get_xMax() : rootBounds.get_yMax();
            if (value < min || value > max)
            {
                outside = true;
                break;
            }
        }
        if (outside)
            RectTransformUtility::FlipLayoutOnAxis(listRect, axis, false, false);
    }

    const int32_t n = m_Items->get_Count();
    for (int32_t i = 0; i < n; ++i)
    {
        RectTransform* itemTransform = m_Items->get_Item(i)->m_RectTransform;
        Vector2 anchorMin = itemTransform->get_anchorMin();
        Vector2 anchorMax = itemTransform->get_anchorMax();
        // Both vertical anchors move to the content's bottom edge, so the positions below are
        // measured upwards from there.
        itemTransform->set_anchorMin(Vector2(anchorMin.x, 0.0f));
        itemTransform->set_anchorMax(Vector2(anchorMax.x, 0.0f));
        Vector2 position = itemTransform->get_anchoredPosition();
        // Item 0 goes on top. With n = 3, height 20, margin 4 and pivot 0.5, item 0 sits at 4 + 40
        // + 10 = 54 and item 2 at 4 + 0 + 10 = 14.
        position.y = offsetMin.y + itemSize.y * static_cast<float>(n - 1 - i) + itemSize.y * itemTransform->get_pivot().y;
        itemTransform->set_anchoredPosition(position);
        Vector2 size = itemTransform->get_sizeDelta();
        itemTransform->set_sizeDelta(Vector2(size.x, itemSize.y));
    }

    AlphaFadeList(kFadeSeconds, 0.0f, 1.0f);
    templateObject->SetActive(false);
    // The list's own pattern item is hidden, not destroyed, because OnSelectItem counts on it
    // still being the first child.
    itemTemplate->get_gameObject()->SetActive(false);
    // Comes after the list exists, since the blocker takes its sorting from the list's canvas.
    m_Blocker = CreateBlocker(rootCanvas);
}

GameObject* Dropdown::CreateBlocker(Canvas* rootCanvas)
{
    auto* blocker = aot::New<GameObject>(AOT_STRING(kBlockerName));
    RectTransform* rect = blocker->AddComponent<RectTransform>();
    rect->SetParent(rootCanvas->get_transform(), false);
    // Anchors in opposite corners with a zero size delta stretch the blocker over the whole
    // canvas, also when the canvas is resized.
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));
    Canvas* blockerCanvas = blocker->AddComponent<Canvas>();
    blockerCanvas->set_overrideSorting(true);
    Canvas* listCanvas = Alive(m_DropdownList) ? m_DropdownList->GetComponent<Canvas>() : nullptr;
    if (Alive(listCanvas))
    {
        blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
        // One step below the list: 30000 for the list gives 29999 here. Clicks on the list reach
        // its items, while clicks beside it land on the blocker.
        blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    }
    else
    {
        blockerCanvas->set_sortingOrder(kListSortingOrder - 1);
    }
    blocker->AddComponent<GraphicRaycaster>();
    // Fully transparent, yet needed: the graphic is what the raycaster can hit, and without it the
    // button would get no clicks.
    blocker->AddComponent<Image>()->set_color(Color(0.0f, 0.0f, 0.0f, 0.0f));
    Button* button = blocker->AddComponent<Button>();
    button->get_onClick()->AddListener(aot::BindDelegate<Events::ScriptEventAction<>, &Dropdown::Hide>(this));
    return blocker;
}

void Dropdown::DestroyBlocker(GameObject* blocker)
{
    Object::Destroy(blocker);
}

GameObject* Dropdown::CreateDropdownList(GameObject* templateObject)
{
    return aot::As<GameObject*>(Object::Instantiate(templateObject));
}

void Dropdown::DestroyDropdownList(GameObject* dropdownList)
{
    Object::Destroy(dropdownList);
}

DropdownItem* Dropdown::CreateItem(DropdownItem* itemTemplate)
{
    return aot::As<DropdownItem*>(Object::Instantiate(itemTemplate));
}

DropdownItem* Dropdown::AddItem(OptionData* option, bool, DropdownItem* itemTemplate, ItemList* items)
{
    DropdownItem* item = CreateItem(itemTemplate);
    if (!Alive(item))
        return nullptr;
    // Falls back to the object's own transform when the copied item carries no rect reference.
    item->m_RectTransform = Alive(item->m_RectTransform) ? item->m_RectTransform : DropdownRectOf(item);
    item->m_RectTransform->SetParent(itemTemplate->m_RectTransform->get_parent(), false);
    item->get_gameObject()->SetActive(true);
    // The count is read before the item is added, so numbering starts at 0, as in "Item 0: Red".
    // An option without text gives just "Item 0".
    std::string name = std::string(kItemPrefix) + std::to_string(items->get_Count());
    System::String* itemName = System::String::New(name.c_str());
    if (option != nullptr && option->m_Text != nullptr)
        itemName = System::String::Concat(System::String::Concat(itemName, AOT_STRING(kItemSeparator)), option->m_Text);
    item->get_gameObject()->set_name(itemName);
    // The copy may inherit a toggle that is on, so it starts off and Show then sets the real
    // state.
    if (Alive(item->m_Toggle))
        item->m_Toggle->set_isOn(false);
    if (Alive(item->m_Text))
        item->m_Text->set_text(option != nullptr ? option->m_Text : nullptr);
    if (Alive(item->m_Image))
    {
        Sprite* sprite = option != nullptr ? option->m_Image : nullptr;
        item->m_Image->set_sprite(sprite);
        item->m_Image->set_enabled(Alive(sprite));
    }
    // Show sizes the content and places the rows from this list, so an item that is missing here
    // gets no row.
    items->Add(item);
    return item;
}

void Dropdown::Hide()
{
    if (Alive(m_DropdownList))
    {
        AlphaFadeList(kFadeSeconds, 0.0f);
        if (IsLive())
            StartCoroutine(DelayedDestroyDropdownList(kFadeSeconds));
    }
    // The blocker goes at once, not after the fade, so the UI behind it can be clicked while the
    // list fades.
    if (Alive(m_Blocker))
        DestroyBlocker(m_Blocker);
    m_Blocker = nullptr;
    // Selection returns to the dropdown, because the item that held it is about to disappear.
    Select();
}

void Dropdown::AlphaFadeList(float duration, float alpha)
{
    if (!Alive(m_DropdownList))
        return;
    CanvasGroup* group = m_DropdownList->GetComponent<CanvasGroup>();
    if (!Alive(group))
        return;
    // Starting from the current alpha avoids a jump: closing at 0.4 during the fade-in continues
    // from 0.4 down to 0.
    AlphaFadeList(duration, group->get_alpha(), alpha);
}

void Dropdown::AlphaFadeList(float duration, float start, float end)
{
    if (end == start || m_AlphaTweenRunner == nullptr)
        return;
    FloatTween tween{};
    tween.m_Duration = duration;
    tween.m_StartValue = start;
    tween.m_TargetValue = end;
    // Runs on unscaled time so that a paused game still fades the list, in step with the real-time
    // wait in DelayedDestroyDropdownList.
    tween.m_IgnoreTimeScale = true;
    tween.AddOnChangedCallback(aot::BindDelegate<Events::ScriptEventAction<float>, &Dropdown::SetAlpha>(this));
    m_AlphaTweenRunner->StartTween(tween);
}

void Dropdown::SetAlpha(float alpha)
{
    // The tween can call back after the list has gone, so the list is checked on each step.
    if (!Alive(m_DropdownList))
        return;
    CanvasGroup* group = m_DropdownList->GetComponent<CanvasGroup>();
    if (Alive(group))
        group->set_alpha(alpha);
}

aot::Enumerator Dropdown::DelayedDestroyDropdownList(float delay)
{
    // Real time is used to match the fade, which ignores the time scale.
    const float end = Time::get_realtimeSinceStartup() + delay;
    while (Time::get_realtimeSinceStartup() < end)
        co_yield nullptr;
    // Items get their DestroyItem call while the list that holds them still exists, which lets an
    // override take them out first.
    for (int32_t i = 0; i < m_Items->get_Count(); ++i)
    {
        DropdownItem* item = m_Items->get_Item(i);
        if (Alive(item))
            DestroyItem(item);
    }
    m_Items->Clear();
    if (Alive(m_DropdownList))
        DestroyDropdownList(m_DropdownList);
    // Clearing this marks the list as closed and lets Show open a new one.
    m_DropdownList = nullptr;
}

void Dropdown::OnSelectItem(Toggle* toggle)
{
    // Clicking the option that is already chosen switches its toggle off; it is turned back on so
    // one item stays marked.
    if (!toggle->get_isOn())
        toggle->set_isOn(true);
    Transform* transform = toggle->get_transform();
    Transform* parent = transform->get_parent();
    int32_t index = -1;
    for (int32_t i = 0; Alive(parent) && i < parent->get_childCount(); ++i)
        if (Same(parent->GetChild(i), transform))
        {
            index = i;
            break;
        }
    // Child 0 is the hidden pattern item, so options start at child 1: child index 2 means option
    // 1. An index of 0 or -1 is no option and is ignored.
    if (index < 1)
        return;
    set_value(index - 1);
    Hide();
}

// ---------------------------------------------------------------- metadata

AOT_DEFINE_CLASS(OptionData, "TalvoEngine.UI", "OptionData")
{
    d.Flags(aot::kTypeAttrSerializable);
    // Registered as nested in Dropdown, although the C++ class sits at namespace scope.
    d.DeclaringClass<Dropdown>();
    AOT_FIELD(m_Text).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Image).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_text);
    AOT_METHOD(set_text);
    AOT_METHOD(get_image);
    AOT_METHOD(set_image);
}

AOT_DEFINE_CLASS(OptionDataList, "TalvoEngine.UI", "OptionDataList")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<Dropdown>();
    AOT_FIELD(m_Options).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_options);
    AOT_METHOD(set_options);
}

AOT_DEFINE_CLASS(DropdownEvent, "TalvoEngine.UI", "DropdownEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<Dropdown>();
}

AOT_DEFINE_CLASS(DropdownItem, "TalvoEngine.UI", "DropdownItem")
{
    d.DeclaringClass<Dropdown>();
    d.Interface<IPointerEnterReceiver>();
    d.Interface<ICancelReceiver>();
    AOT_FIELD(m_Text).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Image).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_RectTransform).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Toggle).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_METHOD(get_text);
    AOT_METHOD(get_image);
    AOT_METHOD(get_rectTransform);
    AOT_METHOD(get_toggle);
    AOT_METHOD(PointerEntered).Virtual();
    AOT_METHOD(Cancelled).Virtual();
}

AOT_DEFINE_CLASS(Dropdown, "TalvoEngine.UI", "Dropdown")
{
    d.Interface<IPointerClickReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Interface<ICancelReceiver>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Dropdown", 35>);
    // Fields marked SerializeField are saved with the component although they are private.
    AOT_FIELD(m_Template).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CaptionText).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CaptionImage).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ItemText).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ItemImage).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Value).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_Options).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_OnValueChanged).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // From here on the fields describe an open list or are rebuilt at run time, so they are kept
    // out of saved data.
    AOT_FIELD(m_DropdownList).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Blocker).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_Items).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_AlphaTweenRunner).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_ValidTemplate).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_STATIC_FIELD(s_NoOptionData).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(get_template);
    AOT_METHOD(set_template);
    AOT_METHOD(get_captionText);
    AOT_METHOD(set_captionText);
    AOT_METHOD(get_captionImage);
    AOT_METHOD(set_captionImage);
    AOT_METHOD(get_itemText);
    AOT_METHOD(set_itemText);
    AOT_METHOD(get_itemImage);
    AOT_METHOD(set_itemImage);
    AOT_METHOD(get_options);
    AOT_METHOD(set_options);
    AOT_METHOD(get_onValueChanged);
    AOT_METHOD(set_onValueChanged);
    AOT_METHOD(get_value);
    AOT_METHOD(set_value);
    AOT_METHOD(ClearOptions);
    AOT_METHOD(RefreshShownValue);
    AOT_METHOD(Show);
    AOT_METHOD(Hide);
    AOT_METHOD(Awake).Virtual();
    AOT_METHOD(PointerClicked).Virtual();
    AOT_METHOD(Submitted).Virtual();
    AOT_METHOD(Cancelled).Virtual();
    // The create and destroy hooks are registered as virtual, matching their declarations, so a
    // derived dropdown can supply its own objects.
    AOT_METHOD(CreateBlocker).Virtual();
    AOT_METHOD(DestroyBlocker).Virtual();
    AOT_METHOD(CreateDropdownList).Virtual();
    AOT_METHOD(DestroyDropdownList).Virtual();
    AOT_METHOD(CreateItem).Virtual();
    AOT_METHOD(DestroyItem).Virtual();
}
} // namespace TalvoEngine::UI
