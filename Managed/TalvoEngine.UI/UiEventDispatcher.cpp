#include "Managed/TalvoEngine.UI/UiEventDispatcher.h"

namespace TalvoEngine::UI
{
#define TALVO_UI_DEFINE_RECEIVER(Receiver, Operation)                         \
    AOT_DEFINE_CLASS(Receiver, "TalvoEngine.UI", #Receiver)                   \
    {                                                                         \
        d.Interface<IUiEventReceiver>();                                      \
        AOT_METHOD(Operation);                                                \
    }

AOT_DEFINE_CLASS(IUiEventReceiver, "TalvoEngine.UI", "IUiEventReceiver") {}
TALVO_UI_DEFINE_RECEIVER(IPointerEnterReceiver, PointerEntered)
TALVO_UI_DEFINE_RECEIVER(IPointerExitReceiver, PointerExited)
TALVO_UI_DEFINE_RECEIVER(IPointerDownReceiver, PointerPressed)
TALVO_UI_DEFINE_RECEIVER(IPointerUpReceiver, PointerReleased)
TALVO_UI_DEFINE_RECEIVER(IPointerClickReceiver, PointerClicked)
TALVO_UI_DEFINE_RECEIVER(IDragInitReceiver, DragInitialized)
TALVO_UI_DEFINE_RECEIVER(IDragBeginReceiver, DragBegan)
TALVO_UI_DEFINE_RECEIVER(IDragReceiver, Dragged)
TALVO_UI_DEFINE_RECEIVER(IDragEndReceiver, DragEnded)
TALVO_UI_DEFINE_RECEIVER(IDropReceiver, Dropped)
TALVO_UI_DEFINE_RECEIVER(IScrollReceiver, Scrolled)
TALVO_UI_DEFINE_RECEIVER(ISelectionUpdateReceiver, SelectionUpdated)
TALVO_UI_DEFINE_RECEIVER(ISelectReceiver, Selected)
TALVO_UI_DEFINE_RECEIVER(IDeselectReceiver, Deselected)
TALVO_UI_DEFINE_RECEIVER(IMoveReceiver, Moved)
TALVO_UI_DEFINE_RECEIVER(ISubmitReceiver, Submitted)
TALVO_UI_DEFINE_RECEIVER(ICancelReceiver, Cancelled)
#undef TALVO_UI_DEFINE_RECEIVER

aot::Class* ReceiverCallDefinition()
{
    static aot::Class* const s_Definition = aot::NewGenericDefinition("TalvoEngine.UI", "ReceiverCall`1", 1);
    return s_Definition;
}

void RaiseWrongArgs(UiEventArgs* eventArgs, aot::Class* expected)
{
    std::string message = "Event arguments of type " + aot::ObjectGetClass(eventArgs)->fullName + " cannot be used as " + expected->fullName + ".";
    aot::RaiseArgument(message.c_str());
}

void LogWrongReceiver(System::Object* entry, aot::Class* expected, System::Exception* castFailure)
{
    std::string message = "Type " + expected->fullName + " expected, but the receiver is of type " + aot::ObjectGetClass(entry)->fullName + ".";
    Debug::LogException(aot::New<System::Exception>(System::String::New(message.c_str()), castFailure));
}

void LogReceiverException(System::Exception* exception)
{
    Debug::LogException(exception);
}

System::Object* UiEventDispatcher::s_Calls[17] = {};
UiObjectPool<UiEventDispatcher::ReceiverList>* UiEventDispatcher::s_ReceiverListPool = nullptr;

namespace
{
void ClearReceiverList(UiEventDispatcher::ReceiverList* list)
{
    aot::Checked(list)->Clear();
}

// The static call of one kind: pointer and move kinds check their record first.
template <typename T, typename R, void (T::*Operation)(R*)>
void CallReceiver(T* receiver, UiEventArgs* eventArgs)
{
    if constexpr (std::is_same_v<R, UiEventArgs>)
        (aot::Checked(receiver)->*Operation)(eventArgs);
    else
        (aot::Checked(receiver)->*Operation)(UiEventDispatcher::CheckArgs<R>(eventArgs));
}

template <typename T, typename R, void (T::*Operation)(R*)>
System::Object* MakeCall()
{
    return aot::BindStaticDelegate<ReceiverCall<T>, &CallReceiver<T, R, Operation>>();
}
} // namespace

void UiEventDispatcher::EnsureInitialized()
{
    if (s_ReceiverListPool != nullptr)
        return;
    s_Calls[0] = MakeCall<IPointerEnterReceiver, PointerEventArgs, &IPointerEnterReceiver::PointerEntered>();
    s_Calls[1] = MakeCall<IPointerExitReceiver, PointerEventArgs, &IPointerExitReceiver::PointerExited>();
    s_Calls[2] = MakeCall<IPointerDownReceiver, PointerEventArgs, &IPointerDownReceiver::PointerPressed>();
    s_Calls[3] = MakeCall<IPointerUpReceiver, PointerEventArgs, &IPointerUpReceiver::PointerReleased>();
    s_Calls[4] = MakeCall<IPointerClickReceiver, PointerEventArgs, &IPointerClickReceiver::PointerClicked>();
    s_Calls[5] = MakeCall<IDragInitReceiver, PointerEventArgs, &IDragInitReceiver::DragInitialized>();
    s_Calls[6] = MakeCall<IDragBeginReceiver, PointerEventArgs, &IDragBeginReceiver::DragBegan>();
    s_Calls[7] = MakeCall<IDragReceiver, PointerEventArgs, &IDragReceiver::Dragged>();
    s_Calls[8] = MakeCall<IDragEndReceiver, PointerEventArgs, &IDragEndReceiver::DragEnded>();
    s_Calls[9] = MakeCall<IDropReceiver, PointerEventArgs, &IDropReceiver::Dropped>();
    s_Calls[10] = MakeCall<IScrollReceiver, PointerEventArgs, &IScrollReceiver::Scrolled>();
    s_Calls[11] = MakeCall<ISelectionUpdateReceiver, UiEventArgs, &ISelectionUpdateReceiver::SelectionUpdated>();
    s_Calls[12] = MakeCall<ISelectReceiver, UiEventArgs, &ISelectReceiver::Selected>();
    s_Calls[13] = MakeCall<IDeselectReceiver, UiEventArgs, &IDeselectReceiver::Deselected>();
    s_Calls[14] = MakeCall<IMoveReceiver, MoveEventArgs, &IMoveReceiver::Moved>();
    s_Calls[15] = MakeCall<ISubmitReceiver, UiEventArgs, &ISubmitReceiver::Submitted>();
    s_Calls[16] = MakeCall<ICancelReceiver, UiEventArgs, &ICancelReceiver::Cancelled>();
    s_ReceiverListPool = aot::New<UiObjectPool<ReceiverList>>(
        nullptr, aot::BindStaticDelegate<UiObjectPool<ReceiverList>::Callback, &ClearReceiverList>());
}

UiObjectPool<UiEventDispatcher::ReceiverList>* UiEventDispatcher::ReceiverLists()
{
    EnsureInitialized();
    return s_ReceiverListPool;
}

#define TALVO_UI_CALL_GETTER(index, Interface, name)                      \
    ReceiverCall<Interface>* UiEventDispatcher::name()                    \
    {                                                                     \
        EnsureInitialized();                                              \
        return static_cast<ReceiverCall<Interface>*>(s_Calls[index]);     \
    }
TALVO_UI_CALL_GETTER(0, IPointerEnterReceiver, get_enterCall)
TALVO_UI_CALL_GETTER(1, IPointerExitReceiver, get_exitCall)
TALVO_UI_CALL_GETTER(2, IPointerDownReceiver, get_downCall)
TALVO_UI_CALL_GETTER(3, IPointerUpReceiver, get_upCall)
TALVO_UI_CALL_GETTER(4, IPointerClickReceiver, get_clickCall)
TALVO_UI_CALL_GETTER(5, IDragInitReceiver, get_dragInitCall)
TALVO_UI_CALL_GETTER(6, IDragBeginReceiver, get_dragBeginCall)
TALVO_UI_CALL_GETTER(7, IDragReceiver, get_dragCall)
TALVO_UI_CALL_GETTER(8, IDragEndReceiver, get_dragEndCall)
TALVO_UI_CALL_GETTER(9, IDropReceiver, get_dropCall)
TALVO_UI_CALL_GETTER(10, IScrollReceiver, get_scrollCall)
TALVO_UI_CALL_GETTER(11, ISelectionUpdateReceiver, get_selectionUpdateCall)
TALVO_UI_CALL_GETTER(12, ISelectReceiver, get_selectCall)
TALVO_UI_CALL_GETTER(13, IDeselectReceiver, get_deselectCall)
TALVO_UI_CALL_GETTER(14, IMoveReceiver, get_moveCall)
TALVO_UI_CALL_GETTER(15, ISubmitReceiver, get_submitCall)
TALVO_UI_CALL_GETTER(16, ICancelReceiver, get_cancelCall)
#undef TALVO_UI_CALL_GETTER

void UiEventDispatcher::BuildAncestorChain(GameObject* root, TransformList* chain)
{
    aot::Checked(chain)->Clear();
    if (!Alive(root))
        return;
    for (Transform* t = root->get_transform(); Alive(t); t = t->get_parent())
        chain->Add(t);
}

AOT_DEFINE_CLASS(UiEventDispatcher, "TalvoEngine.UI", "UiEventDispatcher")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_ReceiverListPool).Flags(aot::kFieldPrivate | aot::kFieldStatic);
    AOT_METHOD(BuildAncestorChain);
    AOT_METHOD(get_enterCall);
    AOT_METHOD(get_exitCall);
    AOT_METHOD(get_downCall);
    AOT_METHOD(get_upCall);
    AOT_METHOD(get_clickCall);
    AOT_METHOD(get_dragInitCall);
    AOT_METHOD(get_dragBeginCall);
    AOT_METHOD(get_dragCall);
    AOT_METHOD(get_dragEndCall);
    AOT_METHOD(get_dropCall);
    AOT_METHOD(get_scrollCall);
    AOT_METHOD(get_selectionUpdateCall);
    AOT_METHOD(get_selectCall);
    AOT_METHOD(get_deselectCall);
    AOT_METHOD(get_moveCall);
    AOT_METHOD(get_submitCall);
    AOT_METHOD(get_cancelCall);
}

AOT_DEFINE_ENUM(TriggerEventId, "TalvoEngine.UI", "TriggerEventId", {"PointerEnter", 0}, {"PointerExit", 1}, {"PointerDown", 2},
                {"PointerUp", 3}, {"PointerClick", 4}, {"DragInit", 5}, {"DragBegin", 6}, {"Drag", 7}, {"DragEnd", 8}, {"Drop", 9},
                {"Scroll", 10}, {"SelectionUpdate", 11}, {"Select", 12}, {"Deselect", 13}, {"Move", 14}, {"Submit", 15},
                {"Cancel", 16})

AOT_DEFINE_CLASS(TriggerScriptEvent, "TalvoEngine.UI", "TriggerScriptEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
}

AOT_DEFINE_CLASS(TriggerEntry, "TalvoEngine.UI", "TriggerEntry")
{
    d.Flags(aot::kTypeAttrSerializable);
    AOT_FIELD(eventId);
    AOT_FIELD(callback);
}

EventTrigger::EntryList* EventTrigger::get_triggers()
{
    if (m_Triggers == nullptr)
        m_Triggers = aot::New<EntryList>();
    return m_Triggers;
}

void EventTrigger::Fire(TriggerEventId id, UiEventArgs* eventArgs)
{
    EntryList* entries = get_triggers();
    int32_t count = entries->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        TriggerEntry* entry = entries->get_Item(i);
        if (entry != nullptr && entry->eventId == id && entry->callback != nullptr)
            entry->callback->Invoke(eventArgs);
    }
}

AOT_DEFINE_CLASS(EventTrigger, "TalvoEngine.UI", "EventTrigger")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Attribute<AddComponentMenu>(&MenuPath<"Event/Event Trigger">);
    d.Interface<IPointerEnterReceiver>();
    d.Interface<IPointerExitReceiver>();
    d.Interface<IPointerDownReceiver>();
    d.Interface<IPointerUpReceiver>();
    d.Interface<IPointerClickReceiver>();
    d.Interface<IDragInitReceiver>();
    d.Interface<IDragBeginReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<IDragEndReceiver>();
    d.Interface<IDropReceiver>();
    d.Interface<IScrollReceiver>();
    d.Interface<ISelectionUpdateReceiver>();
    d.Interface<ISelectReceiver>();
    d.Interface<IDeselectReceiver>();
    d.Interface<IMoveReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Interface<ICancelReceiver>();
    AOT_FIELD(m_Triggers).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"delegates">);
    AOT_METHOD(get_triggers);
    AOT_METHOD(set_triggers);
    AOT_METHOD(get_delegates).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(set_delegates).Attribute<ObsoleteInPlayerAttribute>();
    AOT_METHOD(Fire);
    AOT_METHOD(PointerEntered);
    AOT_METHOD(PointerExited);
    AOT_METHOD(PointerPressed);
    AOT_METHOD(PointerReleased);
    AOT_METHOD(PointerClicked);
    AOT_METHOD(DragInitialized);
    AOT_METHOD(DragBegan);
    AOT_METHOD(Dragged);
    AOT_METHOD(DragEnded);
    AOT_METHOD(Dropped);
    AOT_METHOD(Scrolled);
    AOT_METHOD(SelectionUpdated);
    AOT_METHOD(Selected);
    AOT_METHOD(Deselected);
    AOT_METHOD(Moved);
    AOT_METHOD(Submitted);
    AOT_METHOD(Cancelled);
}
} // namespace TalvoEngine::UI
