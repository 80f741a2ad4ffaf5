#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/UIKit/UIKit.h"

// Buttons, toolbars and their items.
namespace uikit
{
// Control events and states (the platform's bit values).
constexpr uint32_t kControlEventTouchUpInside = 64;
constexpr uint32_t kControlStateNormal = 0;

class Control : public View
{
    UIKIT_OBJECT_CLASS(Control)
public:
    using View::View;
    // Actions run in the order added for any of their events.
    void AddTarget(std::function<void()> action, uint32_t controlEvents);
    // Sends target and selector(Control*) for the events.
    void AddTarget(Object* target, std::string selector, uint32_t controlEvents);
    // What a touch does: runs the actions registered for any of the events, in order.
    void SendActionsForControlEvents(uint32_t controlEvents);

private:
    struct Action
    {
        uint32_t events;
        std::function<void()> block;
        Object* target; // not retained, as the platform's targets
        std::string selector;
    };
    std::vector<Action> m_Actions;
};

class Button : public Control
{
    UIKIT_OBJECT_CLASS(Button)
public:
    static constexpr int64_t kButtonTypeCustom = 0;
    static constexpr int64_t kButtonTypeRoundedRect = 1;

    Button() = default;
    explicit Button(int64_t buttonType) : m_Type(buttonType) {}

    int64_t ButtonType() const { return m_Type; }
    void SetTitle(const std::string& title, uint32_t state);
    // Empty when no title was set for the state.
    std::string Title(uint32_t state) const;

private:
    int64_t m_Type = kButtonTypeCustom;
    std::vector<std::pair<uint32_t, std::string>> m_Titles;
};

// An item of a toolbar: a system item (Done, Cancel, ...) with a target and action, or a
// view of its own.
class BarButtonItem : public Object
{
    UIKIT_OBJECT_CLASS(BarButtonItem)
public:
    enum SystemItem : int64_t
    {
        kSystemItemDone = 0,
        kSystemItemCancel = 1,
        kSystemItemFlexibleSpace = 5,
    };
    BarButtonItem() = default;
    // The target is not retained.
    BarButtonItem(int64_t systemItem, Object* target, std::string action)
        : m_SystemItem(systemItem), m_Target(target), m_Action(std::move(action))
    {
    }
    explicit BarButtonItem(View* customView) : m_CustomView(customView) {}

    int64_t SystemItem() const { return m_SystemItem; }
    View* CustomView() const { return m_CustomView.Get(); }
    Object* Target() const { return m_Target; }
    const std::string& Action() const { return m_Action; }
    // A tap: the target gets action(BarButtonItem*).
    void Press();

private:
    int64_t m_SystemItem = -1;
    Ref<View> m_CustomView;
    Object* m_Target = nullptr;
    std::string m_Action;
};

class Toolbar : public View
{
    UIKIT_OBJECT_CLASS(Toolbar)
public:
    using View::View;
    // Custom views of the items become subviews of the toolbar.
    void SetItems(std::vector<Ref<BarButtonItem>> items);
    const std::vector<Ref<BarButtonItem>>& Items() const { return m_Items; }

private:
    std::vector<Ref<BarButtonItem>> m_Items;
};
} // namespace uikit
