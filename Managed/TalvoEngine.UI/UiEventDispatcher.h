#pragma once

// How events reach components: one receiver interface per event kind, a static call per
// kind, and the dispatcher that finds the live receivers on an object or up its
// ancestors. EventTrigger receives every kind and runs script callbacks per kind.

#include "Managed/TalvoEngine.UI/UiCollections.h"
#include "Managed/TalvoEngine.UI/UiEventArgs.h"
#include "Managed/TalvoEngine/ScriptEvent.h"

namespace TalvoEngine::UI
{
// Every receiver interface extends this marker (virtually: a component may implement
// many kinds and is still one receiver).
class IUiEventReceiver
{
    AOT_INTERFACE(IUiEventReceiver)
    // Makes the marker polymorphic, so a reference converts to and from its object; not
    // part of the managed interface.
    virtual void ReceiverMarker() {}
};

#define TALVO_UI_RECEIVER(Interface, Operation, Args)        \
    class Interface : public virtual IUiEventReceiver         \
    {                                                         \
        AOT_INTERFACE(Interface)                              \
        virtual void Operation(Args* eventArgs) = 0;          \
    };

TALVO_UI_RECEIVER(IPointerEnterReceiver, PointerEntered, PointerEventArgs)
TALVO_UI_RECEIVER(IPointerExitReceiver, PointerExited, PointerEventArgs)
TALVO_UI_RECEIVER(IPointerDownReceiver, PointerPressed, PointerEventArgs)
TALVO_UI_RECEIVER(IPointerUpReceiver, PointerReleased, PointerEventArgs)
TALVO_UI_RECEIVER(IPointerClickReceiver, PointerClicked, PointerEventArgs)
TALVO_UI_RECEIVER(IDragInitReceiver, DragInitialized, PointerEventArgs)
TALVO_UI_RECEIVER(IDragBeginReceiver, DragBegan, PointerEventArgs)
TALVO_UI_RECEIVER(IDragReceiver, Dragged, PointerEventArgs)
TALVO_UI_RECEIVER(IDragEndReceiver, DragEnded, PointerEventArgs)
TALVO_UI_RECEIVER(IDropReceiver, Dropped, PointerEventArgs)
TALVO_UI_RECEIVER(IScrollReceiver, Scrolled, PointerEventArgs)
TALVO_UI_RECEIVER(ISelectionUpdateReceiver, SelectionUpdated, UiEventArgs)
TALVO_UI_RECEIVER(ISelectReceiver, Selected, UiEventArgs)
TALVO_UI_RECEIVER(IDeselectReceiver, Deselected, UiEventArgs)
TALVO_UI_RECEIVER(IMoveReceiver, Moved, MoveEventArgs)
TALVO_UI_RECEIVER(ISubmitReceiver, Submitted, UiEventArgs)
TALVO_UI_RECEIVER(ICancelReceiver, Cancelled, UiEventArgs)
#undef TALVO_UI_RECEIVER

aot::Class* ReceiverCallDefinition();

// Calls one receiver's operation for one kind.
template <typename T>
class ReceiverCall final : public aot::DelegateOf<void(T*, UiEventArgs*)>
{
    AOT_CLASS(ReceiverCall, aot::DelegateOf<void(T*, UiEventArgs*)>)
    ReceiverCall() {}

private:
    static void Describe(aot::ClassBuilder<ReceiverCall>& d)
    {
        using Self = ReceiverCall;
        d.Flags(aot::kTypeAttrSealed);
        d.GetClass()->genericDefinition = ReceiverCallDefinition();
        d.GetClass()->genericArguments.push_back(aot::ClassOf<T>());
        AOT_METHOD(Invoke).Virtual();
    }
};

template <typename T>
aot::Class* ReceiverCall<T>::StaticClass()
{
    static aot::ClassSlot slot;
    return aot::GetOrBuildClass<ReceiverCall>(slot, "TalvoEngine.UI", "ReceiverCall`1", &ReceiverCall::Describe);
}

// Raises the argument error of a record of the wrong type for its kind.
[[noreturn]] void RaiseWrongArgs(UiEventArgs* eventArgs, aot::Class* expected);
// Logs a receiver entry that is not of the kind's interface.
void LogWrongReceiver(System::Object* entry, aot::Class* expected, System::Exception* castFailure);
// Logs what a receiver threw.
void LogReceiverException(System::Exception* exception);

class UiEventDispatcher final : public System::Object
{
    AOT_CLASS(UiEventDispatcher, System::Object)
    using ReceiverList = System::Collections::Generic::List<IUiEventReceiver*>;
    using TransformList = System::Collections::Generic::List<Transform*>;

    template <typename R>
    static R* CheckArgs(UiEventArgs* eventArgs)
    {
        R* typed = aot::As<R*>(aot::Checked(eventArgs));
        if (typed == nullptr)
            RaiseWrongArgs(eventArgs, aot::ClassOf<R>());
        return typed;
    }

    template <typename T>
    static bool Accepts(Component* component)
    {
        if (aot::As<T*>(component) == nullptr)
            return false;
        if (Behaviour* behaviour = aot::As<Behaviour*>(component))
            return behaviour->get_isActiveAndEnabled();
        return true;
    }

    template <typename T>
    static void CollectReceivers(GameObject* target, ReceiverList* results)
    {
        if (results == nullptr)
            aot::RaiseArgumentNull("results");
        if (!Alive(target) || !target->get_activeInHierarchy())
            return;
        auto* components = UiListPool<Component*>::Get();
        target->GetComponents<Component>(components);
        for (int32_t i = 0; i < components->get_Count(); ++i)
        {
            Component* component = components->get_Item(i);
            if (Accepts<T>(component))
                results->Add(aot::FromObject<IUiEventReceiver*>(component));
        }
        UiListPool<Component*>::Release(components);
    }

    template <typename T>
    static bool HasReceiver(GameObject* target)
    {
        ReceiverList* list = ReceiverLists()->Get();
        CollectReceivers<T>(target, list);
        int32_t count = list->get_Count();
        ReceiverLists()->Release(list);
        return count != 0;
    }

    // Exceptions of receivers are logged one by one; the others still run.
    template <typename T>
    static bool Deliver(GameObject* target, UiEventArgs* eventArgs, ReceiverCall<T>* call)
    {
        ReceiverList* list = ReceiverLists()->Get();
        CollectReceivers<T>(target, list);
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            System::Object* entry = aot::ToObject(list->get_Item(i));
            T* receiver = nullptr;
            try
            {
                receiver = aot::CastClass<T*>(entry);
            }
            catch (const aot::ManagedException& failure)
            {
                LogWrongReceiver(entry, aot::ClassOf<T>(), failure.Get());
                continue;
            }
            try
            {
                aot::Checked(call)->Invoke(receiver, eventArgs);
            }
            catch (const aot::ManagedException& thrown)
            {
                LogReceiverException(thrown.Get());
            }
        }
        int32_t count = list->get_Count();
        ReceiverLists()->Release(list);
        return count > 0;
    }

    // Each walk borrows its own chain, so a receiver that delivers upward again cannot
    // change the chain an outer walk is reading.
    template <typename T>
    static GameObject* DeliverUpward(GameObject* root, UiEventArgs* eventArgs, ReceiverCall<T>* call)
    {
        TransformList* chain = UiListPool<Transform*>::Get();
        BuildAncestorChain(root, chain);
        GameObject* taken = nullptr;
        for (int32_t i = 0; i < chain->get_Count() && taken == nullptr; ++i)
        {
            GameObject* go = chain->get_Item(i)->get_gameObject();
            if (Deliver<T>(go, eventArgs, call))
                taken = go;
        }
        UiListPool<Transform*>::Release(chain);
        return taken;
    }

    template <typename T>
    static GameObject* FindReceiver(GameObject* root)
    {
        if (!Alive(root))
            return nullptr;
        for (Transform* t = root->get_transform(); Alive(t); t = t->get_parent())
        {
            GameObject* go = t->get_gameObject();
            if (HasReceiver<T>(go))
                return go;
        }
        return nullptr;
    }

    static void BuildAncestorChain(GameObject* root, TransformList* chain);

    static ReceiverCall<IPointerEnterReceiver>* get_enterCall();
    static ReceiverCall<IPointerExitReceiver>* get_exitCall();
    static ReceiverCall<IPointerDownReceiver>* get_downCall();
    static ReceiverCall<IPointerUpReceiver>* get_upCall();
    static ReceiverCall<IPointerClickReceiver>* get_clickCall();
    static ReceiverCall<IDragInitReceiver>* get_dragInitCall();
    static ReceiverCall<IDragBeginReceiver>* get_dragBeginCall();
    static ReceiverCall<IDragReceiver>* get_dragCall();
    static ReceiverCall<IDragEndReceiver>* get_dragEndCall();
    static ReceiverCall<IDropReceiver>* get_dropCall();
    static ReceiverCall<IScrollReceiver>* get_scrollCall();
    static ReceiverCall<ISelectionUpdateReceiver>* get_selectionUpdateCall();
    static ReceiverCall<ISelectReceiver>* get_selectCall();
    static ReceiverCall<IDeselectReceiver>* get_deselectCall();
    static ReceiverCall<IMoveReceiver>* get_moveCall();
    static ReceiverCall<ISubmitReceiver>* get_submitCall();
    static ReceiverCall<ICancelReceiver>* get_cancelCall();

    static UiObjectPool<ReceiverList>* ReceiverLists();

    // Made on the class's first use, the calls first.
    static System::Object* s_Calls[17];
    static UiObjectPool<ReceiverList>* s_ReceiverListPool;

private:
    static void EnsureInitialized();
};

enum class TriggerEventId : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    DragInit = 5,
    DragBegin = 6,
    Drag = 7,
    DragEnd = 8,
    Drop = 9,
    Scroll = 10,
    SelectionUpdate = 11,
    Select = 12,
    Deselect = 13,
    Move = 14,
    Submit = 15,
    Cancel = 16,
};
AOT_ENUM(TriggerEventId)

class TriggerScriptEvent final : public Events::ScriptEvent<UiEventArgs*>
{
    AOT_CLASS(TriggerScriptEvent, Events::ScriptEvent<UiEventArgs*>)
    TriggerScriptEvent() {}
};

class TriggerEntry final : public System::Object
{
    AOT_CLASS(TriggerEntry, System::Object)
    TriggerEntry()
    {
        eventId = TriggerEventId::PointerClick;
        callback = aot::New<TriggerScriptEvent>();
    }

    TriggerEventId eventId;
    TriggerScriptEvent* callback;
};

// Runs its entries' callbacks for each kind it receives.
class EventTrigger : public MonoBehaviour,
                     public IPointerEnterReceiver,
                     public IPointerExitReceiver,
                     public IPointerDownReceiver,
                     public IPointerUpReceiver,
                     public IPointerClickReceiver,
                     public IDragInitReceiver,
                     public IDragBeginReceiver,
                     public IDragReceiver,
                     public IDragEndReceiver,
                     public IDropReceiver,
                     public IScrollReceiver,
                     public ISelectionUpdateReceiver,
                     public ISelectReceiver,
                     public IDeselectReceiver,
                     public IMoveReceiver,
                     public ISubmitReceiver,
                     public ICancelReceiver
{
    AOT_CLASS(EventTrigger, MonoBehaviour)
    using EntryList = System::Collections::Generic::List<TriggerEntry*>;
    EventTrigger() {}

    EntryList* get_triggers();
    void set_triggers(EntryList* value) { m_Triggers = value; }
    // The old name of triggers, kept for old scripts.
    EntryList* get_delegates() { return get_triggers(); }
    void set_delegates(EntryList* value) { m_Triggers = value; }

    void Fire(TriggerEventId id, UiEventArgs* eventArgs);

    void PointerEntered(PointerEventArgs* e) override { Fire(TriggerEventId::PointerEnter, e); }
    void PointerExited(PointerEventArgs* e) override { Fire(TriggerEventId::PointerExit, e); }
    void PointerPressed(PointerEventArgs* e) override { Fire(TriggerEventId::PointerDown, e); }
    void PointerReleased(PointerEventArgs* e) override { Fire(TriggerEventId::PointerUp, e); }
    void PointerClicked(PointerEventArgs* e) override { Fire(TriggerEventId::PointerClick, e); }
    void DragInitialized(PointerEventArgs* e) override { Fire(TriggerEventId::DragInit, e); }
    void DragBegan(PointerEventArgs* e) override { Fire(TriggerEventId::DragBegin, e); }
    void Dragged(PointerEventArgs* e) override { Fire(TriggerEventId::Drag, e); }
    void DragEnded(PointerEventArgs* e) override { Fire(TriggerEventId::DragEnd, e); }
    void Dropped(PointerEventArgs* e) override { Fire(TriggerEventId::Drop, e); }
    void Scrolled(PointerEventArgs* e) override { Fire(TriggerEventId::Scroll, e); }
    void SelectionUpdated(UiEventArgs* e) override { Fire(TriggerEventId::SelectionUpdate, e); }
    void Selected(UiEventArgs* e) override { Fire(TriggerEventId::Select, e); }
    void Deselected(UiEventArgs* e) override { Fire(TriggerEventId::Deselect, e); }
    void Moved(MoveEventArgs* e) override { Fire(TriggerEventId::Move, e); }
    void Submitted(UiEventArgs* e) override { Fire(TriggerEventId::Submit, e); }
    void Cancelled(UiEventArgs* e) override { Fire(TriggerEventId::Cancel, e); }

    EntryList* m_Triggers;
};
} // namespace TalvoEngine::UI
