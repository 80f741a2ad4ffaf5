// Script events: the order of persistent and runtime listeners, changes during an
// invocation, the argument modes of persistent listeners, method lookup, runtime
// listeners' argument checks, deserialization, shared forms closed by reflection and
// what an invocation allocates.
#include <gtest/gtest.h>

#include "Managed/TalvoEngine/Tests/BehaviourTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using BehaviourTests::Calls;
using BehaviourTests::ClickEvent;
using BehaviourTests::DerivedTarget;
using BehaviourTests::EventTarget;
using BehaviourTests::PlainListener;
using BehaviourTests::SlideEvent;
using BehaviourTests::StoredListener;
using TalvoEngine::Events::CachedRuntimeListener;
using TalvoEngine::Events::ListenerArgument;
using TalvoEngine::Events::ListenerCallState;
using TalvoEngine::Events::ListenerMode;
using TalvoEngine::Events::PersistentListener;
using TalvoEngine::Events::PersistentListenerGroup;
using TalvoEngine::Events::RuntimeListenerBase;
using TalvoEngine::Events::ScriptEventAction;
using TalvoEngine::Events::ScriptEventBase;
using TalvoEngine::Events::ScriptEventDefinition;
using ManagedTests::BoundWrapper;
using ManagedTests::Glow;
using ManagedTests::RaisedClass;
using Calls0 = ScriptEventAction<>;
using CallsFloat = ScriptEventAction<float>;

namespace
{
// The test listeners write a line of text into the shared Calls() log when they run. The tests
// check which listeners ran, in what order and with what values by comparing that log.
class EventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs before every test, so the registration has to bear being repeated within one
        // process.
        BehaviourTests::RegisterBehaviourTestImage();
        Calls().clear();
    }
    void TearDown() override { Calls().clear(); }

    // Empties the log as it returns it, so each check sees just the calls since the last one. A
    // bare Take() drops what came before.
    static std::vector<std::string> Take()
    {
        std::vector<std::string> calls = Calls();
        Calls().clear();
        return calls;
    }
    // The lambda keeps the pointer, not the text, so the name has to outlive the delegate; the
    // callers pass literals. Each call makes a new delegate, so a test that wants to remove one
    // has to hold on to it.
    static Calls0* Named(const char* name)
    {
        return aot::MakeDelegate<Calls0>([name]() { Calls().push_back(name); });
    }
};

// The empty fixtures add nothing but a suite name, which groups the tests of events apart from
// those of single listeners.
class ScriptEvent : public EventFixture
{
};
class RuntimeListener : public EventFixture
{
};

// Makes an event for an argument list that has no named class of its own, such as the one over a
// single float.
template <typename... T>
TalvoEngine::Events::ScriptEvent<T...>* NewEvent()
{
    return aot::New<TalvoEngine::Events::ScriptEvent<T...>>();
}

// Puts the entry straight into the stored data, as loading would, without telling the event. An
// event that has already been invoked does not see it until OnAfterDeserialize runs, so add
// entries before the first Invoke or call that method afterwards.
void AddStored(ScriptEventBase* event, PersistentListener* listener)
{
    event->m_PersistentListenerGroup->m_Entries->Add(listener);
}

// An empty list gives an array of length 0, while {nullptr} gives one null element. The argument
// checks answer these with different exceptions, so the two must stay distinct.
aot::Array<System::Object*>* ArgumentArray(std::initializer_list<System::Object*> values)
{
    auto* array = aot::Array<System::Object*>::New(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (System::Object* value : values)
        array->Items()[i++] = value;
    return array;
}

// The box has exactly the class of int32_t. The checks on arguments go by that class: a boxed int
// is not accepted for a float, nor a boxed float for an int.
System::Object* BoxedInt(int32_t value)
{
    return aot::Box(aot::ClassOf<int32_t>(), &value);
}
System::Object* BoxedFloat(float value)
{
    return aot::Box(aot::ClassOf<float>(), &value);
}
} // namespace

TEST_F(ScriptEvent, PersistentListenersRunFirstAndAdditionsWaitForTheNextInvocation)
{
    ClickEvent* event = aot::New<ClickEvent>();
    // A runtime listener added before the first invocation still runs after the stored one.
    event->AddListener(Named("runtime"));
    // Stored after the runtime listener was added and still expected first, so the order comes
    // from the kind of listener, not from the time it was added.
    AddStored(event, StoredListener(BoundWrapper<EventTarget>(-2), "OnNothing", ListenerMode::NoArgument));
    bool added = false;
    // The lambda holds the local flag by reference, so the event must not be invoked after this
    // test's scope ends.
    event->AddListener(aot::MakeDelegate<Calls0>([event, &added]() {
        Calls().push_back("adder");
        // Lets one addition through; without the flag the list would grow by another listener on
        // every invocation.
        if (!added)
            event->AddListener(Named("late"));
        added = true;
    }));

    // The first run adds "late" while the list is being worked through, yet it is missing from
    // this result and appears at the end of the next one.
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"nothing", "runtime", "adder"}));
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"nothing", "runtime", "adder", "late"}));
}

TEST_F(ScriptEvent, AListenerRemovedDuringAnInvocationStillRunsInIt)
{
    ClickEvent* event = aot::New<ClickEvent>();
    // Kept in a variable because the lambda below has to remove this very delegate.
    Calls0* second = Named("second");
    event->AddListener(aot::MakeDelegate<Calls0>([event, second]() {
        Calls().push_back("first");
        event->RemoveListener(second);
    }));
    event->AddListener(second);
    // The first listener removes the second before its turn has come. The second still runs, so a
    // removal made inside an invocation takes effect with the next one.
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"first", "second"}));
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"first"}));
}

TEST_F(ScriptEvent, OneRemoveListenerTakesEveryCopyOfTheDelegate)
{
    auto* event = NewEvent<float>();
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    CallsFloat* bound = aot::BindDelegate<CallsFloat, &EventTarget::OnFloat>(target);
    // Adding does not look for duplicates: the same delegate twice means two calls per invocation.
    event->AddListener(bound);
    event->AddListener(bound);
    // Another target with the same method stays.
    event->AddListener(aot::BindDelegate<CallsFloat, &PlainListener::OnFloat>(aot::New<PlainListener>()));
    event->Invoke(1.5f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"float 1.5", "float 1.5", "plain 1.5"}));
    // One removal takes out both copies. The other listener also has a method called OnFloat but
    // belongs to another object and class, so it stays.
    event->RemoveListener(bound);
    event->Invoke(2.0f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"plain 2"}));
    // Removing what is not there changes nothing.
    event->RemoveListener(bound);
    event->Invoke(3.0f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"plain 3"}));
}

TEST_F(ScriptEvent, PersistentListenersPassTheirModesArgument)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    Glow* glow = BoundWrapper<Glow>(-8);
    // One row per stored listener. The store function fills the argument field that the mode
    // reads, and null leaves all fields at their defaults; a null type name leaves that field
    // unset. The functions capture nothing so that they convert to plain pointers, which is why
    // the shared object is passed in.
    struct Case
    {
        const char* method;
        ListenerMode mode;
        void (*store)(ListenerArgument* arguments, Glow* glow);
        const char* typeName;
        const char* expected;
    };
    const Case cases[] = {
        {"OnNothing", ListenerMode::NoArgument, nullptr, nullptr, "nothing"},
        {"OnFloat", ListenerMode::EventDefined, nullptr, nullptr, "float 0.25"}, // the event's own argument
        {"OnInt", ListenerMode::Int32, [](ListenerArgument* a, Glow*) { a->m_IntArgument = 7; }, nullptr, "int 7"},
        {"OnFloat", ListenerMode::Single, [](ListenerArgument* a, Glow*) { a->m_FloatArgument = 2.5f; }, nullptr, "float 2.5"},
        {"OnText", ListenerMode::Text, [](ListenerArgument* a, Glow*) { a->m_StringArgument = System::String::New("wood"); }, nullptr, "text wood"},
        {"OnFlag", ListenerMode::Boolean, [](ListenerArgument* a, Glow*) { a->m_BoolArgument = true; }, nullptr, "flag true"},
        {"OnObject", ListenerMode::EngineObject, [](ListenerArgument* a, Glow* g) { a->m_ObjectArgument = g; }, nullptr, "object -8"},
        {"OnGlow", ListenerMode::EngineObject, [](ListenerArgument* a, Glow* g) { a->m_ObjectArgument = g; }, "ManagedTests.Glow, ManagedTests", "glow -8"},
        // The method takes a base class of the stored type.
        {"OnComponent", ListenerMode::EngineObject, [](ListenerArgument* a, Glow* g) { a->m_ObjectArgument = g; },
         "ManagedTests.Glow, ManagedTests, Version=1.0.0.0", "component -8"},
        // A live object of an unrelated class passes null.
        {"OnGlow", ListenerMode::EngineObject, [](ListenerArgument* a, Glow*) { a->m_ObjectArgument = BoundWrapper<ManagedTests::Rigid>(-10); },
         "ManagedTests.Glow, ManagedTests", "glow null"},
        // A destroyed object of the type is passed on as it is.
        {"OnGlow", ListenerMode::EngineObject, [](ListenerArgument* a, Glow*) { a->m_ObjectArgument = BoundWrapper<Glow>(-12, 0); },
         "ManagedTests.Glow, ManagedTests", "glow -12"},
        {"OnHidden", ListenerMode::Int32, [](ListenerArgument* a, Glow*) { a->m_IntArgument = 3; }, nullptr, "hidden 3"},
    };
    // Each row gets its own event, so the expected text is the whole log and a listener of one row
    // cannot appear in another.
    for (const Case& c : cases)
    {
        auto* event = NewEvent<float>();
        PersistentListener* listener = StoredListener(target, c.method, c.mode);
        if (c.store != nullptr)
            c.store(listener->m_Arguments, glow);
        if (c.typeName != nullptr)
            listener->m_Arguments->m_ObjectArgumentTypeName = System::String::New(c.typeName);
        AddStored(event, listener);
        // The value 0.25 should show up in the EventDefined row alone. The Single row calls the
        // same method but has to report its stored 2.5, which tells the two sources apart.
        event->Invoke(0.25f);
        EXPECT_EQ(Take(), (std::vector<std::string>{c.expected})) << c.method << " mode " << static_cast<int32_t>(c.mode);
    }
}

TEST_F(ScriptEvent, ListenersThatCannotBeCalledAreLeftOut)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    auto* event = NewEvent<float>();
    // This method takes an int, as the mode does, so being static is the one thing that keeps it
    // out.
    AddStored(event, StoredListener(target, "OnStatic", ListenerMode::Int32));    // static methods are not found
    AddStored(event, StoredListener(target, "OnAnything", ListenerMode::Int32));  // a primitive where the method takes an object
    AddStored(event, StoredListener(target, "OnText", ListenerMode::Int32));      // no such parameter list
    AddStored(event, StoredListener(target, "Missing", ListenerMode::NoArgument));
    AddStored(event, StoredListener(target, "", ListenerMode::NoArgument));
    AddStored(event, StoredListener(BoundWrapper<EventTarget>(-4, 0), "OnNothing", ListenerMode::NoArgument)); // destroyed target
    // A null entry in the stored list has to be passed over, not followed.
    AddStored(event, nullptr);
    PersistentListener* off = StoredListener(target, "OnNothing", ListenerMode::NoArgument);
    // Target, method and mode are a combination that runs in other tests, so the call state alone
    // keeps this one out.
    off->m_CallState = ListenerCallState::Off;
    AddStored(event, off);
    PersistentListener* unknownMode = StoredListener(target, "OnNothing", ListenerMode::NoArgument);
    // Again just one thing differs from a working listener, here a mode outside those the event
    // knows.
    unknownMode->m_Mode = static_cast<ListenerMode>(7);
    AddStored(event, unknownMode);
    AddStored(event, StoredListener(target, "OnAnything", ListenerMode::Text)); // a string is an object: this one stays
    // All entries sit in one event, with the working one last. Its single line shows that each
    // entry before it was dropped without an exception and without ending the list early. Its text
    // argument was never set, hence null.
    event->Invoke(1.0f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"anything null"}));
}

TEST_F(ScriptEvent, DeserializingRebuildsStoredListenersAndKeepsRuntimeOnes)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    ClickEvent* event = aot::New<ClickEvent>();
    AddStored(event, StoredListener(target, "OnNothing", ListenerMode::NoArgument));
    event->AddListener(Named("runtime"));
    // The first invocation builds callable listeners from the stored data and keeps them, which
    // the next steps depend on.
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"nothing", "runtime"}));

    // New stored data: the built listeners go, the next invocation builds the new ones.
    event->m_PersistentListenerGroup = aot::New<PersistentListenerGroup>();
    AddStored(event, StoredListener(target, "OnVirtual", ListenerMode::NoArgument));
    // The group has been replaced, yet the old listener still runs: the event does not compare its
    // stored data with what it built.
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"nothing", "runtime"})) << "built once per load";
    // Drops what was built from the old data but not the runtime listener, so the next Invoke
    // reads the new group and "runtime" still follows.
    event->OnAfterDeserialize();
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"base virtual", "runtime"}));

    // A target destroyed after the build stays in the list but is skipped.
    target->m_CachedPtr = nullptr;
    // The target was alive when the list was built, so it is the check at each call that skips it.
    // A target already destroyed at build time is left out there.
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"runtime"}));
}

TEST_F(ScriptEvent, EventDefinedListenersBindTheOverrideOfTheTargetsClass)
{
    auto* event = NewEvent<>();
    // The method is looked up by name and then bound to the target. The plain EventTarget reports
    // "base virtual" for the same name, so that text here would mean the override had been missed.
    AddStored(event, StoredListener(BoundWrapper<DerivedTarget>(-6), "OnVirtual", ListenerMode::EventDefined));
    event->Invoke();
    EXPECT_EQ(Take(), (std::vector<std::string>{"derived virtual"}));
}

TEST_F(ScriptEvent, AWrongArgumentTypeStopsTheInvocationAtThatListener)
{
    auto* event = NewEvent<float>();
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    event->AddListener(aot::BindDelegate<CallsFloat, &EventTarget::OnFloat>(target));
    event->AddListener(aot::BindDelegate<CallsFloat, &PlainListener::OnFloat>(aot::New<PlainListener>()));
    // The qualified call hands over an untyped array, which the typed Invoke(float) would not
    // allow. The first listener refuses the boxed int, and the empty log shows that the second was
    // not reached.
    EXPECT_EQ(RaisedClass([&] { event->ScriptEventBase::Invoke(ArgumentArray({BoxedInt(3)})); }), "System.ArgumentException");
    EXPECT_TRUE(Take().empty());
    // The number of arguments has to match exactly, and a surplus one is refused, not ignored. In
    // the next check a null stands where a float is needed, which raises a different exception
    // because there is no box to read.
    EXPECT_EQ(RaisedClass([&] { event->ScriptEventBase::Invoke(ArgumentArray({BoxedFloat(1.0f), BoxedFloat(2.0f)})); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([&] { event->ScriptEventBase::Invoke(ArgumentArray({nullptr})); }), "System.NullReferenceException");
    EXPECT_TRUE(Take().empty());
    // An exception of a listener comes out of Invoke; the later ones do not run.
    auto* throwing = NewEvent<>();
    // The event does not catch what a listener raises: the exception reaches the caller of Invoke
    // unchanged and "after" never gets its turn.
    throwing->AddListener(aot::MakeDelegate<Calls0>([]() { aot::RaiseInvalidOperation("listener failed"); }));
    throwing->AddListener(Named("after"));
    EXPECT_EQ(RaisedClass([&] { throwing->Invoke(); }), "System.InvalidOperationException");
    EXPECT_TRUE(Take().empty());
}

TEST_F(ScriptEvent, TypeNameIsTheRuntimeClassAndTextNamesIt)
{
    SlideEvent* event = aot::New<SlideEvent>();
    // The class that was actually made is named, not the generic event it derives from.
    EXPECT_EQ(aot::StringToUTF8(event->m_EventTypeName), "BehaviourTests.SlideEvent");
    // The text is the object's usual name, a space and the stored type name; for this class the
    // two are the same, so the name appears twice.
    EXPECT_EQ(aot::StringToUTF8(event->ToString()), "BehaviourTests.SlideEvent BehaviourTests.SlideEvent");
    // Made the engine's way, without a constructor first.
    System::Object* loaded = aot::ObjectNew(SlideEvent::StaticClass());
    // ObjectNew only allocates; the constructor run by this call is what fills in the type name.
    aot::ObjectConstruct(loaded);
    EXPECT_EQ(aot::StringToUTF8(static_cast<SlideEvent*>(loaded)->m_EventTypeName), "BehaviourTests.SlideEvent");
}

TEST_F(ScriptEvent, TypeNamesAreCutBeforeTheirAssemblyDetails)
{
    // The cut is made at whichever detail comes first in the text, along with its comma. The
    // second row has PublicKeyToken before Version, so a search that stopped at Version would
    // leave the token in the name. Names without details stay whole.
    const std::pair<const char*, const char*> cases[] = {
        {"ManagedTests.Glow, ManagedTests, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", "ManagedTests.Glow, ManagedTests"},
        {"ManagedTests.Glow, ManagedTests, PublicKeyToken=null, Version=1.0.0.0", "ManagedTests.Glow, ManagedTests"},
        {"ManagedTests.Glow, ManagedTests, Culture=neutral", "ManagedTests.Glow, ManagedTests"},
        {"ManagedTests.Glow, ManagedTests", "ManagedTests.Glow, ManagedTests"},
        {"ManagedTests.Glow", "ManagedTests.Glow"},
        {"", ""},
    };
    for (const auto& [stored, kept] : cases)
    {
        auto* arguments = aot::New<ListenerArgument>();
        // Loading writes the raw field and then calls OnAfterDeserialize, which does the cutting;
        // the test follows the same order.
        arguments->m_ObjectArgumentTypeName = System::String::New(stored);
        arguments->OnAfterDeserialize();
        EXPECT_EQ(aot::StringToUTF8(arguments->get_objectArgumentTypeName()), kept) << stored;
    }
    auto* empty = aot::New<ListenerArgument>();
    // The name was never set here, so the cut has to cope with null and leave it null, not turn it
    // into an empty string.
    empty->OnBeforeSerialize();
    EXPECT_EQ(empty->get_objectArgumentTypeName(), nullptr);
}

TEST_F(ScriptEvent, SharedFormsCloseOverReferenceTypesThroughReflection)
{
    // The event over two strings is not compiled: reflection closes the shared form.
    auto* typeArguments = aot::Array<System::Type*>::New(2);
    // Both parameters are closed over strings. The shared form serves reference types, which all
    // have the same size in an argument slot.
    typeArguments->Items()[0] = aot::TypeObjectOf<System::String>();
    typeArguments->Items()[1] = aot::TypeObjectOf<System::String>();
    // The definition is the open class with two parameters; the `2 in the full name is their
    // number. The closed name has to list the actual types, even though the code behind it is
    // shared.
    System::Type* eventType = aot::ClassGetSystemType(ScriptEventDefinition(2))->MakeGenericType(typeArguments);
    EXPECT_EQ(eventType->m_Impl->fullName, "TalvoEngine.Events.ScriptEvent`2<System.String,System.String>");
    System::Object* made = aot::ObjectNew(eventType->m_Impl);
    aot::ObjectConstruct(made);
    // There is no C++ type to cast to for this closed form, so the test works through the base
    // class and its virtual methods.
    auto* event = aot::FromObject<ScriptEventBase*>(made);
    EXPECT_EQ(aot::StringToUTF8(event->m_EventTypeName), "TalvoEngine.Events.ScriptEvent`2<System.String,System.String>");

    // Its own methods, called through its own class word.
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    // The lookup takes the parameter types from the event's own class, two strings here, so
    // finding OnPair shows that the closed arguments are known at run time.
    aot::Method* pair = event->FindMethodImpl(System::String::New("OnPair"), target);
    ASSERT_NE(pair, nullptr);
    // The listener has to be closed over the same types as the event; the class name checked below
    // confirms it.
    RuntimeListenerBase* listener = event->GetDelegate(target, pair);
    EXPECT_EQ(listener->GetClass()->fullName, "TalvoEngine.Events.RuntimeListener`2<System.String,System.String>");
    EXPECT_TRUE(listener->Find(target, pair));
    listener->Invoke(ArgumentArray({System::String::New("a"), System::String::New("b")}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"pair a b"}));
    // The target is an object but not a string. Shared code could hold any reference, so it must
    // check against the closed class, or a wrong object would reach the method as a string.
    EXPECT_EQ(RaisedClass([&] { listener->Invoke(ArgumentArray({System::String::New("a"), target})); }), "System.ArgumentException");
    // Both methods also have to work on a class closed at run time; the type name set by the
    // constructor is still there after deserializing.
    event->OnAfterDeserialize();
    EXPECT_EQ(aot::StringToUTF8(event->ToString()),
              "TalvoEngine.Events.ScriptEvent`2<System.String,System.String> TalvoEngine.Events.ScriptEvent`2<System.String,System.String>");

    // A stored listener with the event's own arguments.
    AddStored(event, StoredListener(target, "OnPair", ListenerMode::EventDefined));
    // This is the event's first invocation, so the entry just stored is picked up by the build.
    // The null is accepted, unlike for a value type, because the parameter is a reference.
    event->Invoke(ArgumentArray({System::String::New("c"), nullptr}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"pair c null"}));
}

TEST_F(ScriptEvent, InvokingAllocatesOnlyTheBoxedArgument)
{
    auto* event = NewEvent<float>();
    // Eight listeners share one argument, so a box made for each listener instead of each
    // invocation would take about eight times the bytes measured for the plain boxes.
    for (int i = 0; i < 8; ++i)
        event->AddListener(aot::BindDelegate<CallsFloat, &PlainListener::OnFloat>(aot::New<PlainListener>()));
    // Done before measuring, so that the one-time cost of building the list is not counted against
    // the calls.
    event->Invoke(1.0f); // builds the execution list
    Take();
    // The collector counts what it hands out a block at a time: compare many calls with as
    // many boxes, give or take the blocks in hand.
    constexpr int kCalls = 2000;
    // Two blocks, 8192 bytes. Even 8 extra bytes per invocation would come to 16000 over the 2000
    // calls, so the slack does not hide an allocation made each time.
    constexpr uint64_t kBlockSlack = 2 * 4096;
    float value = 2.0f;
    uint64_t before = aot::CollectedHeapAllocatedBytes();
    // The yardstick: the bytes taken by 2000 boxed floats, read from the same counter as the
    // invocations.
    for (int i = 0; i < kCalls; ++i)
        aot::Box(aot::ClassOf<float>(), &value);
    const uint64_t boxBytes = aot::CollectedHeapAllocatedBytes() - before;
    before = aot::CollectedHeapAllocatedBytes();
    for (int i = 0; i < kCalls; ++i)
        event->Invoke(value);
    const uint64_t invokeBytes = aot::CollectedHeapAllocatedBytes() - before;
    // A counter that never moved would make the comparison below pass without showing anything.
    EXPECT_GT(boxBytes, 0u);
    // An upper limit, not an equality, because an event may also write into a box it already has
    // and so allocate less.
    EXPECT_LE(invokeBytes, boxBytes + kBlockSlack);
    // All 8 * 2000 = 16000 calls really took place, so the low figure does not come from skipped
    // listeners.
    EXPECT_EQ(Take().size(), static_cast<size_t>(8 * kCalls));
}

TEST_F(RuntimeListener, ConstructionChecksTargetThenMethod)
{
    aot::Method* method = aot::ClassFindMethod(EventTarget::StaticClass(), "OnNothing", 0, 0);
    // With both missing the constructor still has to raise; the two cases below leave out one at a
    // time and read the message to see which parameter was named.
    EXPECT_EQ(RaisedClass([&] { aot::New<TalvoEngine::Events::RuntimeListener<>>(nullptr, nullptr); }), "System.ArgumentNullException");
    try
    {
        aot::New<TalvoEngine::Events::RuntimeListener<>>(BoundWrapper<EventTarget>(-2), nullptr);
        // Without this the test would pass when the constructor accepts the null, since the check
        // on the message sits in the catch block.
        FAIL() << "nothing was raised";
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(aot::StringToUTF8(e.Get()->get_Message()), "Value cannot be null.\nParameter name: method");
    }
    try
    {
        // The method is valid here, so the message has to name the target, the other of the two
        // parameters.
        aot::New<TalvoEngine::Events::RuntimeListener<>>(nullptr, method);
        FAIL() << "nothing was raised";
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(aot::StringToUTF8(e.Get()->get_Message()), "Value cannot be null.\nParameter name: target");
    }
    // A method that does not fit the listener's delegate type.
    aot::Method* onInt = aot::ClassFindMethod(EventTarget::StaticClass(), "OnInt", 1, 0);
    // OnInt takes an int while this listener's delegate passes a float. The mismatch is refused
    // when the listener is made, so it cannot turn up later during an invocation.
    EXPECT_EQ(RaisedClass([&] { aot::New<TalvoEngine::Events::RuntimeListener<float>>(BoundWrapper<EventTarget>(-2), onInt); }),
              "System.ArgumentException");
}

TEST_F(RuntimeListener, ArgumentsAreCheckedConvertedAndOnlyLiveTargetsCalled)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    aot::Method* onInt = aot::ClassFindMethod(EventTarget::StaticClass(), "OnInt", 1, 0);
    auto* listener = aot::New<TalvoEngine::Events::RuntimeListener<int32_t>>(target, onInt);
    EXPECT_TRUE(listener->Find(target, onInt));
    // Both wrappers carry the id -2, so a comparison by id would find them equal. Find compares
    // references, and a removal based on equal ids would take out another object's listener.
    EXPECT_FALSE(listener->Find(BoundWrapper<EventTarget>(-2), onInt)) << "the same reference, not an equal one";
    // The target fits and the method also takes one parameter, so the method itself has to be
    // compared too.
    EXPECT_FALSE(listener->Find(target, aot::ClassFindMethod(EventTarget::StaticClass(), "Twice", 1, 0)));

    listener->Invoke(ArgumentArray({BoxedInt(4)}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"int 4"}));
    // No conversion between number types: 4.0 would fit an int exactly and is still refused.
    EXPECT_EQ(RaisedClass([&] { listener->Invoke(ArgumentArray({BoxedFloat(4.0f)})); }), "System.ArgumentException");
    // Too few arguments raise the same exception as a wrong type, while a null in place of a value
    // type raises the null reference one.
    EXPECT_EQ(RaisedClass([&] { listener->Invoke(ArgumentArray({})); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([&] { listener->Invoke(ArgumentArray({nullptr})); }), "System.NullReferenceException");
    try
    {
        listener->Invoke(ArgumentArray({System::String::New("four")}));
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(aot::StringToUTF8(e.Get()->get_Message()), "An argument of type System.String was passed where System.Int32 is expected.");
    }

    // References: null passes, a subclass passes, another class does not.
    aot::Method* onObject = aot::ClassFindMethod(EventTarget::StaticClass(), "OnObject", 1, 0);
    // A listener over a reference type, to set its rules against those of the int listener above:
    // null is a legal value here and the class check accepts derived classes.
    auto* objects = aot::New<TalvoEngine::Events::RuntimeListener<TalvoEngine::Object*>>(target, onObject);
    objects->Invoke(ArgumentArray({nullptr}));
    objects->Invoke(ArgumentArray({BoundWrapper<Glow>(-8)}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"object null", "object -8"}));
    EXPECT_EQ(RaisedClass([&] { objects->Invoke(ArgumentArray({System::String::New("x")})); }), "System.ArgumentException");

    // A destroyed engine target is skipped; a plain object and a static method are not.
    target->m_CachedPtr = nullptr;
    // The argument is right and the target is gone. This is passed over in silence, not raised, so
    // one destroyed object does not keep the other listeners of an event from running.
    listener->Invoke(ArgumentArray({BoxedInt(5)}));
    EXPECT_TRUE(Take().empty());
    // The answer depends on the delegate's target, not on its method: an engine object counts as
    // callable while its native side exists, a plain object has no such side, and a static method
    // has no target at all.
    EXPECT_FALSE(RuntimeListenerBase::AllowInvoke(aot::BindDelegate<CallsFloat, &EventTarget::OnFloat>(target)));
    EXPECT_TRUE(RuntimeListenerBase::AllowInvoke(aot::BindDelegate<CallsFloat, &PlainListener::OnFloat>(aot::New<PlainListener>())));
    EXPECT_TRUE(RuntimeListenerBase::AllowInvoke(aot::BindStaticDelegate<ScriptEventAction<int32_t>, &EventTarget::OnStatic>()));
}

TEST_F(RuntimeListener, CachedListenersPassTheirStoredArgument)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    // The 9 is handed over once, at construction, and used for every call from then on.
    auto* cached = aot::New<CachedRuntimeListener<int32_t>>(target, aot::ClassFindMethod(EventTarget::StaticClass(), "OnInt", 1, 0), 9);
    // The passed arguments are not looked at, neither for null nor, in the next call, for their
    // number. That lets a stored int listener sit in an event with any argument list.
    cached->Invoke(nullptr);
    cached->Invoke(ArgumentArray({BoxedInt(1), BoxedInt(2)}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"int 9", "int 9"}));
}

// Stored listeners come from scene files: any mode, call state, method name, type name and
// stored object. Mangled data is left out, passes null or is refused with
// System.ArgumentException; it never reaches a method as the wrong type or breaks the event.
TEST_F(ScriptEvent, MangledStoredListenersAreLeftOutOrRefused)
{
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    Glow* glow = BoundWrapper<Glow>(-8);
    // Methods that fit the object mode, methods that fit other modes, a static one, an empty name
    // and the start of a real name that is no method itself.
    const char* const methods[] = {"OnGlow", "OnObject", "OnComponent", "OnInt", "OnText", "OnAnything", "OnNothing", "OnStatic", "", "On"};
    const std::string seedName = "ManagedTests.Glow, ManagedTests, Version=1.0.0.0, Culture=neutral";
    // Characters that have a meaning in type names, letters of the name itself and two bytes above
    // 0x7F. Edits put these bytes in one at a time, so the text can also be malformed UTF-8.
    const char alphabet[] = ",+.[]*&= \t/GlowManagedTests\xC3\xA9";
    // Live and destroyed objects of the named class and of an unrelated one, a null, and the
    // target itself.
    TalvoEngine::Object* const objects[] = {glow, BoundWrapper<ManagedTests::Rigid>(-10), BoundWrapper<Glow>(-12, 0),
                                            BoundWrapper<ManagedTests::Rigid>(-14, 0), nullptr, target};
    // A fixed seed gives the same 400 listeners in every run, so a failure can be repeated.
    ManagedTests::TestRandom next(0x2545F491u);
    int glowCalls = 0;
    for (int round = 0; round < 400; ++round)
    {
        // The + 1 makes the full length possible, so the kept part runs from nothing to the whole
        // name.
        std::string typeName = seedName.substr(0, next(static_cast<uint32_t>(seedName.size()) + 1));
        for (uint32_t edits = next(6); edits > 0; --edits)
        {
            // An empty name has no position to draw, so 0 is used, which is where an insertion may
            // still go.
            size_t at = typeName.empty() ? 0 : next(static_cast<uint32_t>(typeName.size()));
            // The - 1 leaves out the terminating zero of the array; drawn into the name it would
            // end the text early when it is passed on by c_str().
            char c = alphabet[next(sizeof(alphabet) - 1)];
            switch (next(3))
            {
            // Insertion also works on an empty name; the other two edits need a character to work
            // on and are skipped without one.
            case 0: typeName.insert(typeName.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            case 1: if (!typeName.empty()) typeName.erase(at, 1); break;
            default: if (!typeName.empty()) typeName[at] = c; break;
            }
        }
        // One draw after the other: the order of a call's arguments is the compiler's.
        const ListenerMode mode = static_cast<ListenerMode>(static_cast<int32_t>(next(10)) - 2);
        const char* method = methods[next(std::size(methods))];
        PersistentListener* listener = StoredListener(target, method, mode);
        listener->m_CallState = static_cast<ListenerCallState>(next(4));
        listener->m_Arguments->m_ObjectArgument = objects[next(std::size(objects))];
        listener->m_Arguments->m_ObjectArgumentTypeName = System::String::New(typeName.c_str());
        // Cuts the name as loading a scene would, so the event sees it in the form it has at run
        // time.
        listener->m_Arguments->OnAfterDeserialize();
        auto* event = NewEvent<float>();
        AddStored(event, listener);
        // RaisedClass answers "nothing" when no exception came out, so the next line allows two
        // outcomes: a quiet invocation, or the refusal of the arguments.
        const std::string raised = RaisedClass([&] { event->Invoke(0.5f); });
        EXPECT_TRUE(raised == "nothing" || raised == "System.ArgumentException") << typeName << ": " << raised;
        for (const std::string& call : Take())
        {
            const bool glowCall = call.rfind("glow ", 0) == 0;
            glowCalls += glowCall ? 1 : 0;
            // The named objects are -8 and the destroyed -12. An id of -10 or -14 would mean that
            // an object of the unrelated class had reached a method declared for the other one.
            EXPECT_TRUE(!glowCall || call == "glow -8" || call == "glow -12" || call == "glow null") << typeName << ": " << call;
        }
        // With the flag false, a name that cannot be read must not raise, whatever the edits made
        // of it.
        EXPECT_EQ(RaisedClass([&] { System::Type::GetType(System::String::New(typeName.c_str()), false); }), "nothing") << typeName;
    }
    EXPECT_GT(glowCalls, 0); // some mangled names still name the class
}

namespace EventArgumentTests
{
// A listener of a kind the event does not know: it keeps every argument it is passed.
class KeepingListener final : public RuntimeListenerBase
{
    AOT_CLASS(KeepingListener, RuntimeListenerBase)
    KeepingListener() { m_Kept = aot::New<System::Collections::Generic::List<System::Object*>>(); }
    // Keeps the passed reference itself, not a copy of the value, so a box written again later
    // would change what was kept.
    void Invoke(aot::Array<System::Object*>* args) override { m_Kept->Add(aot::Checked(args)->Items()[0]); }
    // Matches no target and method, so removing a delegate from the event cannot take this
    // listener out.
    bool Find(System::Object*, aot::Method*) override { return false; }
    System::Collections::Generic::List<System::Object*>* m_Kept;
};
} // namespace EventArgumentTests

AOT_DEFINE_CLASS(EventArgumentTests::KeepingListener, "EventArgumentTests", "KeepingListener")
{
    AOT_FIELD(m_Kept);
}

// The event writes a new argument into its last box only while every listener that saw
// that box reads it during its call alone; a listener that may keep arguments gets a new
// box each time, and what it kept never changes.
TEST_F(ScriptEvent, ArgumentBoxesAreWrittenAgainOnlyWhileNoListenerCanKeepThem)
{
    SlideEvent* event = aot::New<SlideEvent>();
    std::vector<float> seen;
    event->AddListener(aot::MakeDelegate<CallsFloat>([&seen](float value) { seen.push_back(value); }));
    event->Invoke(1.0f);
    // The event keeps its argument array between invocations, so the box it used last can be
    // picked up from there.
    System::Object* box = event->m_InvokeArray->Items()[0];
    event->Invoke(2.0f);
    // The one listener receives a plain float and cannot hold on to the box, so the second call
    // writes 2 into it and allocates nothing new.
    EXPECT_EQ(event->m_InvokeArray->Items()[0], box);
    EXPECT_EQ(*static_cast<float*>(aot::Unbox(box)), 2.0f);

    auto* keeper = aot::New<EventArgumentTests::KeepingListener>();
    // AddCall takes a finished listener, the way to bring in a kind that the event cannot vouch
    // for.
    event->AddCall(keeper);
    // Together with the 6 below, the keeper sees four calls. The older listener goes on receiving
    // every value, so changing how boxes are made does not disturb it.
    for (float value : {3.0f, 4.0f, 5.0f})
        event->Invoke(value);
    event->Invoke(6.0f);
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}));
    ASSERT_EQ(keeper->m_Kept->get_Count(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        System::Object* kept = keeper->m_Kept->get_Item(i);
        // The change takes effect with the first call after the keeper was added; otherwise it
        // would hold the box that was written again before.
        EXPECT_NE(kept, box);
        EXPECT_EQ(aot::ObjectGetClass(kept), aot::ClassOf<float>());
        EXPECT_EQ(*static_cast<float*>(aot::Unbox(kept)), 3.0f + static_cast<float>(i));
        // Compares each kept box with all the earlier ones, since a box used twice would show the
        // later value in both places.
        for (int32_t j = 0; j < i; ++j)
            EXPECT_NE(kept, keeper->m_Kept->get_Item(j));
    }
    EXPECT_EQ(*static_cast<float*>(aot::Unbox(box)), 2.0f); // the box of before, untouched

    // A listener that changes the list and invokes the event again while it runs: every
    // call still sees its own value, in order.
    SlideEvent* nested = aot::New<SlideEvent>();
    std::vector<float> order;
    auto* lateKeeper = aot::New<EventArgumentTests::KeepingListener>();
    nested->AddListener(aot::MakeDelegate<CallsFloat>([&order, nested, lateKeeper](float value) {
        order.push_back(value);
        // Holds for the value 10 alone, so the listener is added once and the inner call with 11
        // does not start another.
        if (value == 10.0f)
        {
            nested->AddCall(lateKeeper);
            nested->Invoke(11.0f);
        }
    }));
    nested->Invoke(9.0f);
    // The outer call logs 10, adds the keeper and starts the inner call, which logs 11 and hands
    // the keeper its box. The outer call then goes on to the keeper as well. With the 12 that
    // follows, the keeper holds 11, 11 and 12.
    nested->Invoke(10.0f);
    nested->Invoke(12.0f);
    EXPECT_EQ(order, (std::vector<float>{9.0f, 10.0f, 11.0f, 12.0f}));
    // The keeper runs in the inner call and, the list being rebuilt under the outer one,
    // again in the outer call, which passes what the array holds then: the inner box.
    ASSERT_EQ(lateKeeper->m_Kept->get_Count(), 3);
    // The same box twice, not two boxes of equal value; the call with 12 then has to use a new
    // one, because the keeper still holds this.
    EXPECT_EQ(lateKeeper->m_Kept->get_Item(0), lateKeeper->m_Kept->get_Item(1));
    EXPECT_NE(lateKeeper->m_Kept->get_Item(1), lateKeeper->m_Kept->get_Item(2));
    EXPECT_EQ(*static_cast<float*>(aot::Unbox(lateKeeper->m_Kept->get_Item(0))), 11.0f);
    EXPECT_EQ(*static_cast<float*>(aot::Unbox(lateKeeper->m_Kept->get_Item(2))), 12.0f);
}
