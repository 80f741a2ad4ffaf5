/*
 * Runs the actions of controls and bar items, and keeps a toolbar's subviews in step with its
 * items. A control stores blocks and target/selector pairs in one list and goes through it on each
 * send, while a bar item has a single target and action. Both hold a reference to themselves while
 * sending, because an action may release its sender.
 */
#include "Platform/UIKit/Controls.h"

namespace uikit
{
Class& Control::StaticClass()
{
    static Class& cls = Class::Define("UIControl", &View::StaticClass(), FactoryFor<Control>(), nullptr);
    return cls;
}

void Control::AddTarget(std::function<void()> action, uint32_t controlEvents)
{
    m_Actions.push_back({controlEvents, std::move(action), nullptr, std::string()});
}

void Control::AddTarget(Object* target, std::string selector, uint32_t controlEvents)
{
    m_Actions.push_back({controlEvents, nullptr, target, std::move(selector)});
}

// Events are bit masks: an action registered for 64 runs once when 65 is sent. Actions added
// during the send wait for the next one, since the loop runs over a copy.
void Control::SendActionsForControlEvents(uint32_t controlEvents)
{
    Ref<Control> keep(this);
    const std::vector<Action> actions = m_Actions; // an action may change the list
    for (const Action& action : actions)
    {
        if ((action.events & controlEvents) == 0)
            continue;
        if (action.block)
            action.block();
        else if (action.target != nullptr)
            Send<void(Control*)>(action.target, action.selector, this);
    }
}

Class& Button::StaticClass()
{
    static Class& cls = Class::Define("UIButton", &Control::StaticClass(), FactoryFor<Button>(), nullptr);
    return cls;
}

void Button::SetTitle(const std::string& title, uint32_t state)
{
    for (auto& entry : m_Titles)
    {
        if (entry.first == state)
        {
            entry.second = title;
            return;
        }
    }
    m_Titles.emplace_back(state, title);
}

// Only an exact state matches; there is no fallback to the normal state's title.
std::string Button::Title(uint32_t state) const
{
    for (const auto& entry : m_Titles)
        if (entry.first == state)
            return entry.second;
    return std::string();
}

Class& BarButtonItem::StaticClass()
{
    static Class& cls = Class::Define("UIBarButtonItem", &Object::StaticClass(), FactoryFor<BarButtonItem>(), nullptr);
    return cls;
}

void BarButtonItem::Press()
{
    if (m_Target == nullptr || m_Action.empty())
        return;
    Ref<BarButtonItem> keep(this);
    // The registered signature decides the call: a method taking nothing is sent without the item,
    // anything else with it.
    MethodEntry entry;
    // The action may take the item or nothing.
    if (m_Target->GetClass().FindInstanceMethod(m_Action, entry) && entry.signature == typeid(void()))
        Send<void()>(m_Target, m_Action);
    else
        Send<void(Object*)>(m_Target, m_Action, this);
}

Class& Toolbar::StaticClass()
{
    static Class& cls = Class::Define("UIToolbar", &View::StaticClass(), FactoryFor<Toolbar>(), nullptr);
    return cls;
}

void Toolbar::SetItems(std::vector<Ref<BarButtonItem>> items)
{
    // Old views are detached while m_Items still holds them. One that has since moved to another
    // superview is left there.
    for (const Ref<BarButtonItem>& old : m_Items)
        if (View* view = old->CustomView(); view != nullptr && view->Superview() == this)
            view->RemoveFromSuperview();
    m_Items = std::move(items);
    for (const Ref<BarButtonItem>& item : m_Items)
        if (View* view = item->CustomView())
            AddSubview(view);
}
} // namespace uikit
