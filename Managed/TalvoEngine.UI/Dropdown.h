/*
 * Declares the dropdown together with its option data, change event and per-item component.
 * Dropdown holds its options through an OptionDataList and tracks an open popup in m_DropdownList,
 * m_Blocker and m_Items. Show fills those three and Hide, with its delayed coroutine, clears them.
 * The virtual create and destroy pairs let a derived class replace how the popup's objects are
 * made.
 */
#pragma once

// The drop-down control: a caption showing the chosen option and, when opened, a list built
// by copying a prepared template (one toggle item per option) over a full-canvas blocker
// that closes it. The list fades in and out; it is destroyed after its fade-out.

#include "Managed/TalvoEngine.UI/ColorTween.h"
#include "Managed/TalvoEngine.UI/Toggle.h"
#include "Managed/TalvoEngine.UI/UiText.h"
#include "Platform/AotRuntime/AotCoroutine.h"

namespace TalvoEngine::UI
{
class Dropdown;

// One entry of the list. Text and image are each optional; a null image leaves the matching image
// component switched off.
class OptionData final : public System::Object
{
    AOT_CLASS(OptionData, System::Object)
    OptionData() {}
    explicit OptionData(System::String* text) : m_Text(text) {}
    explicit OptionData(Sprite* image) : m_Image(image) {}
    OptionData(System::String* text, Sprite* image) : m_Text(text), m_Image(image) {}

    System::String* get_text() { return m_Text; }
    void set_text(System::String* value) { m_Text = value; }
    Sprite* get_image() { return m_Image; }
    void set_image(Sprite* value) { m_Image = value; }

    System::String* m_Text = nullptr;
    Sprite* m_Image = nullptr;
};

// Wraps the option list in an object of its own, which is serialized as a single field of
// Dropdown.
class OptionDataList final : public System::Object
{
    AOT_CLASS(OptionDataList, System::Object)
    using Options = System::Collections::Generic::List<OptionData*>;
    // Starts with an empty list, so a new dropdown can count and add options straight away.
    OptionDataList() { m_Options = aot::New<Options>(); }

    Options* get_options() { return m_Options; }
    void set_options(Options* value) { m_Options = value; }

    Options* m_Options;
};

// Carries the index of the newly chosen option to its listeners.
class DropdownEvent final : public Events::ScriptEvent<int32_t>
{
    AOT_CLASS(DropdownEvent, Events::ScriptEvent<int32_t>)
    DropdownEvent() {}
};

// On the template's item and on each item of an open list.
class DropdownItem : public UiComponent, public IPointerEnterReceiver, public ICancelReceiver
{
    AOT_CLASS(DropdownItem, UiComponent)
    DropdownItem() {}

    Text* get_text() { return m_Text; }
    void set_text(Text* value) { m_Text = value; }
    Image* get_image() { return m_Image; }
    void set_image(Image* value) { m_Image = value; }
    RectTransform* get_rectTransform() { return m_RectTransform; }
    void set_rectTransform(RectTransform* value) { m_RectTransform = value; }
    Toggle* get_toggle() { return m_Toggle; }
    void set_toggle(Toggle* value) { m_Toggle = value; }

    void PointerEntered(PointerEventArgs* eventData) override;
    void Cancelled(UiEventArgs* eventData) override;

    // SetupTemplate fills these on the template's item. Show reads them from the copied list,
    // using the parent of m_RectTransform as the content that holds the rows.
    Text* m_Text;
    Image* m_Image;
    RectTransform* m_RectTransform;
    Toggle* m_Toggle;
};

class Dropdown : public Selectable, public IPointerClickReceiver, public ISubmitReceiver, public ICancelReceiver
{
    AOT_CLASS(Dropdown, Selectable)
    using ItemList = System::Collections::Generic::List<DropdownItem*>;
    using Options = OptionDataList::Options;
    Dropdown();

    // Used both as the fade time and as the wait before the list is destroyed, so the fade can
    // finish first.
    static constexpr float kFadeSeconds = 0.15f;
    // Order of the list's canvas; the blocker uses one less, 29999, so that it stays behind the
    // list.
    static constexpr int32_t kListSortingOrder = 30000;
    static constexpr const char* kListName = "Dropdown List";
    static constexpr const char* kBlockerName = "Blocker";
    static constexpr const char* kItemPrefix = "Item ";
    static constexpr const char* kItemSeparator = ": ";

    RectTransform* get_template() { return m_Template; }
    void set_template(RectTransform* value);
    Text* get_captionText() { return m_CaptionText; }
    void set_captionText(Text* value);
    Image* get_captionImage() { return m_CaptionImage; }
    void set_captionImage(Image* value);
    Text* get_itemText() { return m_ItemText; }
    void set_itemText(Text* value);
    Image* get_itemImage() { return m_ItemImage; }
    void set_itemImage(Image* value);
    // Returns the live list, not a copy. Entries added through it appear in the caption only after
    // RefreshShownValue.
    Options* get_options() { return aot::Checked(m_Options)->m_Options; }
    void set_options(Options* value);
    DropdownEvent* get_onValueChanged() { return m_OnValueChanged; }
    void set_onValueChanged(DropdownEvent* value) { m_OnValueChanged = value; }
    int32_t get_value() { return m_Value; }
    void set_value(int32_t value);
    // Stays true during the fade-out, until DelayedDestroyDropdownList clears the pointer.
    bool get_isListOpen() { return Alive(m_DropdownList); }

    void AddOptions(Options* options);
    void AddOptions(System::Collections::Generic::List<System::String*>* options);
    void AddOptions(System::Collections::Generic::List<Sprite*>* options);
    void ClearOptions();
    void RefreshShownValue();
    void SetupTemplate();
    // A component already on the object is kept with its settings, so a template can bring its own
    // canvas or raycaster.
    template <typename T>
    static T* GetOrAddComponent(GameObject* go)
    {
        T* component = go->GetComponent<T>();
        return Alive(component) ? component : go->AddComponent<T>();
    }

    void Awake() override;
    void PointerClicked(PointerEventArgs* eventData) override;
    void Submitted(UiEventArgs* eventData) override;
    void Cancelled(UiEventArgs* eventData) override;

    void Show();
    void Hide();
    // An override of a create method should be paired with its destroy method, for example when
    // objects are pooled, because the default destroys what it is given.
    virtual GameObject* CreateBlocker(Canvas* rootCanvas);
    virtual void DestroyBlocker(GameObject* blocker);
    virtual GameObject* CreateDropdownList(GameObject* templateObject);
    virtual void DestroyDropdownList(GameObject* dropdownList);
    virtual DropdownItem* CreateItem(DropdownItem* itemTemplate);
    // Empty by default because the items are children of the list and go away with it.
    virtual void DestroyItem(DropdownItem* item) {}
    DropdownItem* AddItem(OptionData* option, bool selected, DropdownItem* itemTemplate, ItemList* items);
    void AlphaFadeList(float duration, float alpha);
    void AlphaFadeList(float duration, float start, float end);
    void SetAlpha(float alpha);
    aot::Enumerator DelayedDestroyDropdownList(float delay);
    void OnSelectItem(Toggle* toggle);

    // Serialized.
    RectTransform* m_Template;
    Text* m_CaptionText;
    Image* m_CaptionImage;
    Text* m_ItemText;
    Image* m_ItemImage;
    // Index into the options. It can lie beyond the end after options are removed;
    // RefreshShownValue clamps for display without changing it.
    int32_t m_Value;
    OptionDataList* m_Options;
    DropdownEvent* m_OnValueChanged;
    // Run time.
    GameObject* m_DropdownList;
    GameObject* m_Blocker;
    // Items of the open list in option order, emptied when the next list is built or the old one
    // is destroyed.
    ItemList* m_Items;
    TweenRunner<FloatTween>* m_AlphaTweenRunner;
    // Becomes true once SetupTemplate succeeds, so later openings skip the setup.
    bool m_ValidTemplate;

    // One instance serves all dropdowns, so writing to it would change the blank caption
    // everywhere.
    static OptionData* s_NoOptionData;
    static OptionData* NoOptionData();
};
} // namespace TalvoEngine::UI
