// Reflection: shared generic forms closed at run time, constructors, methods found and
// called by name, delegates made through metadata, type names with assemblies, stack
// traces over the shadow stack, the unhandled-exception event and DateTime.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/AotRuntime/AotDateTime.h"
#include "Platform/AotRuntime/AotDiagnostics.h"
#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;
using System::Collections::Generic::List;

namespace
{
// Returns the full class name of the managed exception that body raises, or "nothing" if it
// returns normally. The parameter is a plain function pointer, so the lambdas passed in cannot
// capture and have to build their objects themselves.
std::string RaisedName(void (*body)())
{
    try
    {
        body();
    }
    catch (const aot::ManagedException& e)
    {
        return e.Get()->GetClass()->fullName;
    }
    return "nothing";
}

// Turns classes into the array of type objects that the lookups take. An empty list gives an array
// of length 0, which asks for a member without parameters.
aot::Array<System::Type*>* Types(std::initializer_list<aot::Class*> classes)
{
    auto* types = aot::Array<System::Type*>::New(static_cast<int32_t>(classes.size()));
    int32_t i = 0;
    for (aot::Class* klass : classes)
        types->Items()[i++] = aot::ClassGetSystemType(klass);
    return types;
}

System::Object* BoxInt(int32_t value)
{
    return aot::Box(aot::ClassOf<int32_t>(), &value);
}
} // namespace

TEST(AotReflection, ReferenceArgumentsCloseTheSharedFormIntoAClassOfItsOwn)
{
    TestImage();
    System::Type* definition = aot::ClassGetSystemType(HolderDefinition());
    System::Type* closed = definition->MakeGenericType(Types({System::String::StaticClass()}));
    aot::Class* klass = closed->m_Impl;
    // No compiled Holder exists for String, so closing the definition makes a new class instead of
    // handing out the shared form.
    ASSERT_NE(klass, SharedHolder::StaticClass());
    EXPECT_EQ(klass->fullName, "AotTests.Holder`1<System.String>");
    EXPECT_EQ(klass->genericDefinition, HolderDefinition());
    // A second request returns the same type object, so comparing types by address keeps working
    // for classes made at run time.
    EXPECT_EQ(definition->MakeGenericType(Types({System::String::StaticClass()})), closed); // made once
    // Its members name the real argument.
    EXPECT_EQ(aot::ClassGetFieldByName(klass, "m_Value")->type->klass, System::String::StaticClass());
    aot::Method* constructor = closed->GetConstructor(Types({System::String::StaticClass()}));
    ASSERT_NE(constructor, nullptr);
    // The constructor takes a String, and an Object argument does not convert down to it.
    EXPECT_EQ(closed->GetConstructor(Types({System::Object::StaticClass()})), nullptr);

    // An instance runs the shared code under its own class word.
    System::String* text = System::String::New("held");
    // A reference argument is passed as the object pointer itself, not as the address of a
    // variable holding it.
    void* arguments[] = {text};
    System::Object* made = aot::ConstructorInvoke(constructor, arguments);
    EXPECT_EQ(made->GetClass(), klass);
    EXPECT_EQ(made->GetType(), closed);
    // The object's own class is klass, but it has the shared form's layout, so its members can be
    // read through that type.
    auto* holder = static_cast<SharedHolder*>(made);
    // The object must carry klass before the constructor body runs. With the shared form's class
    // in place at that moment, a different argument would be recorded here.
    EXPECT_EQ(holder->m_SeenArgument, System::String::StaticClass()) << "the constructor saw the shared form's arguments";
    EXPECT_EQ(holder->Held(), text); // a virtual call through the class's own table
    EXPECT_TRUE(aot::ClassIsAssignableFrom(klass, made->GetClass()));
    EXPECT_EQ(aot::As<System::Object*>(made), made);

    // A compiled instance wins; value types without one are not made up.
    EXPECT_EQ(definition->MakeGenericType(Types({Base::StaticClass()}))->m_Impl, Holder<Base*>::StaticClass());
    // Code shared between reference types cannot serve an int, and no compiled instance exists for
    // it, so the request is refused.
    EXPECT_EQ(RaisedName([] { aot::ClassGetSystemType(HolderDefinition())->MakeGenericType(Types({aot::ClassOf<int32_t>()})); }),
              "System.NotSupportedException");
    // Base is an ordinary class, not a generic definition, so there is nothing to close.
    EXPECT_EQ(RaisedName([] { aot::TypeObjectOf<Base>()->MakeGenericType(Types({Base::StaticClass()})); }), "System.InvalidOperationException");
    // Two arguments for a definition with one parameter.
    EXPECT_EQ(RaisedName([] { aot::ClassGetSystemType(HolderDefinition())->MakeGenericType(Types({Base::StaticClass(), Base::StaticClass()})); }),
              "System.ArgumentException");
}

TEST(AotReflection, BaseConstructorsSeeTheObjectsOwnClass)
{
    TestImage();
    // In plain C++ an object counts as its base class while the base constructor runs. Managed
    // code expects GetType to name the final class even then, so the class has to be in place
    // before any constructor starts.
    EXPECT_EQ(aot::New<TypeRecorderChild>()->m_Seen, aot::TypeObjectOf<TypeRecorderChild>());
    EXPECT_EQ(aot::New<TypeRecorder>()->m_Seen, aot::TypeObjectOf<TypeRecorder>());
    // The engine's way: allocated first, then the default constructor.
    System::Object* object = aot::ObjectNew(TypeRecorderChild::StaticClass());
    // Constructs in place on memory that already has its class, and must leave that class as it
    // was, which the last check confirms.
    aot::ObjectConstruct(object);
    EXPECT_EQ(static_cast<TypeRecorderChild*>(object)->m_Seen, aot::TypeObjectOf<TypeRecorderChild>());
    EXPECT_EQ(object->GetClass(), TypeRecorderChild::StaticClass());
}

TEST(AotReflection, GetMethodFindsInstanceMethodsByParameterTypes)
{
    TestImage();
    constexpr int32_t kInstanceAnyAccess = aot::kBindingInstance | aot::kBindingPublic | aot::kBindingNonPublic; // 52
    System::Type* derived = aot::TypeObjectOf<Derived>();
    // The search starts at Derived and also covers inherited methods: the overload with one int is
    // found in Base.
    aot::Method* one = derived->GetMethod(System::String::New("Get"), kInstanceAnyAccess, Types({aot::ClassOf<int32_t>()}));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->parameters.size(), 1u);
    EXPECT_EQ(one->klass, Base::StaticClass());
    // The empty array selects the overload without parameters and does not mean "any overload".
    EXPECT_EQ(derived->GetMethod(System::String::New("Get"), kInstanceAnyAccess, Types({}))->parameters.size(), 0u);
    // The overload with two ints is declared by Derived itself, so the parameter types decide
    // which class the result comes from.
    EXPECT_EQ(derived->GetMethod(System::String::New("Get"), kInstanceAnyAccess, Types({aot::ClassOf<int32_t>(), aot::ClassOf<int32_t>()}))->klass,
              Derived::StaticClass());
    // Static methods are not instance methods; wrong parameter types find nothing.
    EXPECT_EQ(derived->GetMethod(System::String::New("StaticGet"), kInstanceAnyAccess, Types({})), nullptr);
    // The same name is found once the flags ask for static methods, so the null above came from
    // the flags and not from the name.
    EXPECT_NE(derived->GetMethod(System::String::New("StaticGet"), aot::kBindingStatic | aot::kBindingPublic, Types({})), nullptr);
    EXPECT_EQ(derived->GetMethod(System::String::New("Get"), kInstanceAnyAccess, Types({System::String::StaticClass()})), nullptr);
    // A reference parameter takes a derived class.
    EXPECT_NE(aot::TypeObjectOf<Calls>()->GetMethod(System::String::New("Throw"), aot::kBindingStatic | aot::kBindingPublic,
                                                     Types({System::String::StaticClass()})),
              nullptr);
}

TEST(AotReflection, InvokeMemberCallsTheMethodThatTakesTheArguments)
{
    TestImage();
    // The lookup flags of 52 plus 256 for invoking make 308. The lambdas below write that number
    // out.
    constexpr int32_t kInvokeInstance = aot::kBindingInvokeMethod | aot::kBindingInstance | aot::kBindingPublic | aot::kBindingNonPublic; // 308
    Derived* target = aot::New<Derived>();
    System::Type* type = target->GetType();
    // Reads the result as an int32, so it fits only methods that return one.
    auto unbox = [](System::Object* boxed) { return *static_cast<int32_t*>(aot::Unbox(boxed)); };

    // A null argument array means a call without arguments, which picks the parameterless Get.
    EXPECT_EQ(unbox(type->InvokeMember(System::String::New("Get"), kInvokeInstance, nullptr, target, nullptr, nullptr, nullptr, nullptr)), 10);
    auto* one = aot::Array<System::Object*>::New(1);
    one->Items()[0] = BoxInt(7);
    // The number of arguments chooses the overload: one argument comes back as 7, and below 3 and
    // 4 give 7 as well.
    EXPECT_EQ(unbox(type->InvokeMember(System::String::New("Get"), kInvokeInstance, nullptr, target, one, nullptr, nullptr, nullptr)), 7);
    auto* two = aot::Array<System::Object*>::New(2);
    two->Items()[0] = BoxInt(3);
    two->Items()[1] = BoxInt(4);
    EXPECT_EQ(unbox(type->InvokeMember(System::String::New("Get"), kInvokeInstance, nullptr, target, two, nullptr, nullptr, nullptr)), 7);
    // Called through the base's method, the override runs.
    EXPECT_EQ(unbox(aot::TypeObjectOf<Base>()->InvokeMember(System::String::New("Virt"), kInvokeInstance, nullptr, target, nullptr, nullptr, nullptr,
                                                            nullptr)),
              2);

    // The lambda cannot capture target, so each of these cases makes its own.
    EXPECT_EQ(RaisedName([] {
                  aot::TypeObjectOf<Derived>()->InvokeMember(System::String::New("Nothing"), 308, nullptr, aot::New<Derived>(), nullptr, nullptr, nullptr,
                                                             nullptr);
              }),
              "System.MissingMethodException");
    // The name exists but no overload takes a string. This is reported as a missing method, just
    // like an unknown name, and not as a failed conversion.
    EXPECT_EQ(RaisedName([] {
                  auto* text = aot::Array<System::Object*>::New(1);
                  text->Items()[0] = System::String::New("not a number");
                  aot::TypeObjectOf<Derived>()->InvokeMember(System::String::New("Get"), 308, nullptr, aot::New<Derived>(), text, nullptr, nullptr, nullptr);
              }),
              "System.MissingMethodException");
    // An instance method without a target raises a managed exception instead of running on a null
    // object.
    EXPECT_EQ(RaisedName([] {
                  aot::TypeObjectOf<Derived>()->InvokeMember(System::String::New("Get"), 308, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
              }),
              "System.NullReferenceException");
    // The method's own exception comes out as it is.
    EXPECT_EQ(RaisedName([] {
                  auto* message = aot::Array<System::Object*>::New(1);
                  message->Items()[0] = System::String::New("from the method");
                  aot::TypeObjectOf<Calls>()->InvokeMember(System::String::New("Throw"), aot::kBindingInvokeMethod | aot::kBindingStatic | aot::kBindingPublic,
                                                           nullptr, nullptr, message, nullptr, nullptr, nullptr);
              }),
              "System.ArgumentException");
}

TEST(AotReflection, CreateDelegateBindsMatchingMethodsOnly)
{
    TestImage();
    auto* seen = aot::New<List<int32_t>>();
    Listener* listener = aot::New<Listener>();
    // The listener adds what it receives to this list, which is how the test sees that the call
    // arrived.
    listener->m_Seen = seen;
    listener->m_Id = 3;
    aot::Method* onValue = aot::ClassFindMethod(Listener::StaticClass(), "OnValue", 1, 0);
    System::Delegate* made = System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), listener, onValue);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), Handler::StaticClass());
    EXPECT_EQ(made->get_Target(), listener);
    EXPECT_EQ(made->get_Method(), onValue);
    static_cast<Handler*>(made)->Invoke(5);
    ASSERT_EQ(seen->get_Count(), 1);
    // Id 3 and value 5 show up together as 305, so both the bound target and the argument reached
    // the method.
    EXPECT_EQ(seen->get_Item(0), 305);

    // A C++-bound delegate names the same method.
    EXPECT_EQ((aot::BindDelegate<Handler, &Listener::OnValue>(listener)->get_Method()), onValue);

    // The wrong result, parameter count, target or delegate type.
    aot::Method* get = aot::ClassFindMethod(Base::StaticClass(), "Get", 1, 0);
    // Parameter and target both fit here; only the int result clashes with a delegate that returns
    // nothing. The false at the end asks for null on a mismatch instead of an exception.
    EXPECT_EQ(System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), aot::New<Base>(), get, false), nullptr);
    aot::Method* noArguments = aot::ClassFindMethod(Base::StaticClass(), "Get", 0, 0);
    // One parameter too few for the delegate.
    EXPECT_EQ(System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), aot::New<Base>(), noArguments, false), nullptr);
    // The method belongs to Listener, so an instance of Base cannot be its target.
    EXPECT_EQ(System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), aot::New<Base>(), onValue, false), nullptr);
    // An instance method cannot be bound without a target.
    EXPECT_EQ(System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), nullptr, onValue, false), nullptr);
    // The mismatch from above again, but without the last argument: raising is the default.
    EXPECT_EQ(RaisedName([] {
                  System::Delegate::CreateDelegate(aot::TypeObjectOf<Handler>(), aot::New<Base>(), aot::ClassFindMethod(Base::StaticClass(), "Get", 1, 0));
              }),
              "System.ArgumentException");
    // Method and target go together, but Base is not a delegate type.
    EXPECT_EQ(RaisedName([] {
                  System::Delegate::CreateDelegate(aot::TypeObjectOf<Base>(), aot::New<Listener>(), aot::ClassFindMethod(Listener::StaticClass(), "OnValue", 1, 0));
              }),
              "System.ArgumentException");
}

TEST(AotReflection, ClosuresAreTargetsOfTheirOwn)
{
    auto* seen = aot::New<List<int32_t>>();
    // Both delegates come from this one lambda expression and differ only in the captured offset.
    // They therefore share a method but need separate targets.
    auto make = [seen](int32_t offset) { return aot::MakeDelegate<Handler>([seen, offset](int32_t v) { seen->Add(offset + v); }); };
    Handler* first = make(100);
    Handler* second = make(200);
    EXPECT_NE(first->get_Target(), nullptr);
    EXPECT_NE(first->get_Target(), second->get_Target());
    EXPECT_EQ(first->get_Method(), second->get_Method()); // one lambda expression
    EXPECT_NE(first->get_Method(), nullptr);
    // The captures live in a managed Closure object, which serves as the delegate's target.
    EXPECT_EQ(aot::ObjectGetClass(first->get_Target()), aot::Closure::StaticClass());
    // Collects while the closures hold the list in their captures. The call that follows has to
    // find both closures and the list intact.
    aot::CollectGarbage();
    aot::CombineDelegates(first, second)->Invoke(1);
    // The combined delegate calls its parts in the order given: 100 + 1, then 200 + 1.
    std::vector<int32_t> got(seen->begin(), seen->end());
    EXPECT_EQ(got, (std::vector<int32_t>{101, 201}));
}

TEST(AotReflection, TypeNamesResolveWithAndWithoutTheirAssembly)
{
    TestImage();
    // An expected null stands for a name that must not resolve.
    struct Case
    {
        const char* name;
        aot::Class* expected;
    };
    // Without an assembly only the core library is searched, so a test class has to name its own.
    // Spaces around the parts do not matter, and properties such as Version or Culture do not
    // prevent a match. A further part without an equals sign counts as a second assembly name and
    // spoils the whole name, and a comma with nothing after it does not fall back to the core
    // library.
    const Case cases[] = {
        {"System.String", System::String::StaticClass()},
        {"AotTests.Base, AotTests", Base::StaticClass()},
        {"  AotTests.Base ,  AotTests , Version=1.2.3.4, Culture=neutral, PublicKeyToken=null", Base::StaticClass()},
        {"AotTests.Base", nullptr},                              // not in the core library
        {"AotTests.Base, AotTests, TalvoEngine, Version=0.0.0.0", nullptr}, // a second assembly name
        {"AotTests.Base, Missing", nullptr},
        {"AotTests.Base, ", nullptr},
        {"System.Collections.Generic.List`1[[System.Int32]]", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        // With a name alone, a failed lookup returns null; the check after the loop passes true to
        // get an exception instead.
        System::Type* type = System::Type::GetType(System::String::New(c.name));
        EXPECT_EQ(type != nullptr ? type->m_Impl : nullptr, c.expected) << c.name;
    }
    EXPECT_EQ(RaisedName([] { System::Type::GetType(System::String::New("Nowhere.Nothing"), true); }), "System.TypeLoadException");
    // A null name is a wrong argument rather than a failed lookup, so it raises even without
    // asking for exceptions.
    EXPECT_EQ(RaisedName([] { System::Type::GetType(nullptr); }), "System.ArgumentNullException");
}

TEST(AotReflection, StackTracesReadTheShadowStack)
{
    TestImage();
    // This frame is removed when the scope ends. The two pushed after it need a PopFrame each, and
    // those must run before the scope ends because the frames form a stack.
    aot::FrameScope outer("AotTests.Base:Get");
    aot::PushFrame("AotTests.Calls:Add", "Assets/Calls.cs", 12);
    aot::PushFrame("Nowhere.Known:Method");

    auto* trace = aot::New<System::Diagnostics::StackTrace>(0, true);
    // At least three, since frames may already have been on the stack when the test began.
    ASSERT_GE(trace->get_FrameCount(), 3);
    // Frame 0 is the one pushed last. Its class does not exist, so it stays in the trace without a
    // method.
    EXPECT_EQ(trace->GetFrame(0)->GetMethod(), nullptr); // no such class
    System::Diagnostics::StackFrame* add = trace->GetFrame(1);
    ASSERT_NE(add->GetMethod(), nullptr);
    EXPECT_EQ(add->GetMethod()->name, "Add");
    EXPECT_EQ(add->GetMethod()->klass, Calls::StaticClass());
    EXPECT_EQ(aot::StringToUTF8(add->GetFileName()), "Assets/Calls.cs");
    EXPECT_EQ(add->GetFileLineNumber(), 12);
    EXPECT_EQ(trace->GetFrame(2)->GetMethod()->klass, Base::StaticClass());
    // The index one past the end returns null and does not raise.
    EXPECT_EQ(trace->GetFrame(trace->get_FrameCount()), nullptr);

    // Skips the newest frame, so index 0 is now Calls:Add. That frame was pushed with a file name,
    // and the null below comes from passing false.
    auto* skipped = aot::New<System::Diagnostics::StackTrace>(1, false);
    EXPECT_EQ(skipped->get_FrameCount(), trace->get_FrameCount() - 1);
    EXPECT_EQ(skipped->GetFrame(0)->GetFileName(), nullptr); // no file information asked for
    // Skipping more frames than there are leaves an empty trace.
    EXPECT_EQ(aot::New<System::Diagnostics::StackTrace>(1000, false)->get_FrameCount(), 0);
    aot::PopFrame();
    aot::PopFrame();

    // Frames pushed by invocation carry their method.
    aot::Method* add2 = aot::ClassFindMethod(Calls::StaticClass(), "Add", 2, 0);
    aot::PushFrame(add2);
    // The front of the list is the newest frame. Here the method is the one that was pushed, with
    // no lookup by name, so it is exact even for overloads.
    EXPECT_EQ(aot::FrameMethod(aot::CurrentFrames().front()), add2);
    aot::PopFrame();
}

TEST(AotReflection, UnhandledExceptionsReachTheDomainsHandlersInOrder)
{
    // Static, so that lambdas without captures can reach it. It also outlives the test body, hence
    // the clear before use.
    static std::vector<std::string> s_Seen;
    s_Seen.clear();
    System::AppDomain* domain = System::AppDomain::get_CurrentDomain();
    EXPECT_EQ(domain, System::AppDomain::get_CurrentDomain());
    // Without a handler the report returns false, which tells the caller that no one has dealt
    // with the exception.
    EXPECT_FALSE(aot::ReportUnhandledException(aot::New<System::Exception>(System::String::New("unseen")), false));

    // Added first on purpose: its own exception must not keep the second handler from running.
    auto* throwing = aot::MakeDelegate<System::UnhandledExceptionEventHandler>([](System::Object*, System::UnhandledExceptionEventArgs*) {
        s_Seen.push_back("throwing");
        aot::RaiseInvalidOperation("handler failed");
    });
    auto* recording = aot::MakeDelegate<System::UnhandledExceptionEventHandler>([](System::Object* sender, System::UnhandledExceptionEventArgs* e) {
        auto* exception = aot::As<System::Exception*>(e->get_ExceptionObject());
        s_Seen.push_back(aot::StringToUTF8(exception->get_Message()) + (e->get_IsTerminating() ? " terminating" : "") +
                         (sender == System::AppDomain::get_CurrentDomain() ? " from the domain" : ""));
    });
    static std::vector<std::string> s_Errors;
    s_Errors.clear();
    // Collects what the runtime reports, so the failure inside the first handler can be checked as
    // a message.
    aot::SetErrorHandler([](const char* message) { s_Errors.emplace_back(message); });
    domain->add_UnhandledException(throwing);
    domain->add_UnhandledException(recording);
    // Returns true because handlers were present, even though one of them failed.
    EXPECT_TRUE(aot::ReportUnhandledException(aot::New<System::Exception>(System::String::New("boom")), true));
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"throwing", "boom terminating from the domain"}));
    // Exactly one message, for the failing handler; the reported exception itself does not appear
    // here.
    ASSERT_EQ(s_Errors.size(), 1u);
    EXPECT_EQ(s_Errors[0], "An exception was thrown by a handler of unhandled exceptions: handler failed");

    // The domain is shared by the whole process, so handlers left behind would also run for
    // exceptions reported by later tests.
    domain->remove_UnhandledException(throwing);
    domain->remove_UnhandledException(recording);
    aot::SetErrorHandler(nullptr);
    // The same answer as at the start shows that both handlers are really gone.
    EXPECT_FALSE(aot::ReportUnhandledException(aot::New<System::Exception>(System::String::New("unseen")), false));
}

TEST(AotReflection, DateTimeCountsTicksFromYearOne)
{
    using System::DateTime;
    const DateTime epoch(1970, 1, 1);
    // A tick is 100 nanoseconds. From year 1 to 1970 there are 719162 days, and each has
    // 864000000000 ticks.
    EXPECT_EQ(epoch.get_Ticks(), 621355968000000000);
    // February 29 is valid because 2016 is a leap year. 23:59:59 is 82800 + 3540 + 59 = 86399
    // seconds into the day.
    EXPECT_EQ(DateTime(2016, 2, 29, 23, 59, 59).get_Ticks() - DateTime(2016, 2, 29).get_Ticks(), 86399 * DateTime::kTicksPerSecond);
    // 1.5 seconds are 1500 milliseconds of 10000 ticks each.
    EXPECT_EQ(epoch.AddSeconds(1.5).get_Ticks() - epoch.get_Ticks(), 15000000);
    EXPECT_EQ(epoch.AddSeconds(0.0004).get_Ticks(), epoch.get_Ticks()); // milliseconds, rounded
    // -0.6 milliseconds round to -1, which is 10000 ticks back, while the 0.4 above rounds to
    // nothing.
    EXPECT_EQ(epoch.AddSeconds(-0.0006).get_Ticks(), epoch.get_Ticks() - 10000);
    EXPECT_EQ(DateTime::Compare(epoch.AddSeconds(1), epoch), 1);
    EXPECT_EQ(epoch.CompareTo(epoch.AddSeconds(1)), -1);
    EXPECT_EQ(epoch.CompareTo(DateTime(1970, 1, 1)), 0);
    EXPECT_TRUE(aot::Box(DateTime::StaticClass(), &epoch)->Equals(aot::Box(DateTime::StaticClass(), &epoch)));

    // The plus sign turns each lambda into a function pointer, giving the list a single element
    // type. The rows cover February 29 outside a leap year, year 0, month 13, hour 24, a value
    // that is not a number, and steps past either end of the range: -1e11 seconds is over 3100
    // years, which leads from 1970 to before year 1.
    for (auto body : {+[] { DateTime(2015, 2, 29); }, +[] { DateTime(0, 1, 1); }, +[] { DateTime(2000, 13, 1); }, +[] { DateTime(2000, 1, 1, 24, 0, 0); },
                      +[] { DateTime(1970, 1, 1).AddSeconds(std::numeric_limits<double>::quiet_NaN()); },
                      +[] { DateTime(1970, 1, 1).AddSeconds(1e300); }, +[] { DateTime(1970, 1, 1).AddSeconds(-1e11); }})
        EXPECT_EQ(RaisedName(body), "System.ArgumentOutOfRangeException");
}
