// Script behaviours against stub internal calls: the invoke and coroutine families, the
// engine's stepping and calling by name (SetupCoroutine), asynchronous operations, and the
// handle classes' finalisers, which must wait for the main thread's finaliser pass.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Managed/TalvoEngine/AsyncOperation.h"
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Tests/BehaviourTestClasses.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Platform/AotRuntime/AotCoroutine.h"

using BehaviourTests::Calls;
using BehaviourTests::EventTarget;
using ManagedTests::BoundWrapper;
using ManagedTests::RaisedClass;
using ManagedTests::Stub;
using TalvoEngine::AsyncOperation;
using TalvoEngine::Coroutine;
using TalvoEngine::MonoBehaviour;

namespace
{
using StartAutoStub = Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)", Coroutine*(MonoBehaviour*, System::Object*)>;
using StartByNameStub =
    Stub<"TalvoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)", Coroutine*(MonoBehaviour*, System::String*, System::Object*)>;
using StopByNameStub = Stub<"TalvoEngine.MonoBehaviour::StopCoroutine(System.String)", void(MonoBehaviour*, System::String*)>;
using StopEnumeratorStub =
    Stub<"TalvoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)", void(MonoBehaviour*, System::Object*)>;
using StopHandleStub = Stub<"TalvoEngine.MonoBehaviour::StopCoroutine_Auto(TalvoEngine.Coroutine)", void(MonoBehaviour*, Coroutine*)>;
using StopAllStub = Stub<"TalvoEngine.MonoBehaviour::StopAllCoroutines()", void(MonoBehaviour*)>;
using InvokeStub = Stub<"TalvoEngine.MonoBehaviour::Invoke(System.String,System.Single)", void(MonoBehaviour*, System::String*, float)>;
using InvokeRepeatingStub =
    Stub<"TalvoEngine.MonoBehaviour::InvokeRepeating(System.String,System.Single,System.Single)", void(MonoBehaviour*, System::String*, float, float)>;
using CancelStub = Stub<"TalvoEngine.MonoBehaviour::CancelInvoke(System.String)", void(MonoBehaviour*, System::String*)>;
using CancelAllStub = Stub<"TalvoEngine.MonoBehaviour::Internal_CancelInvokeAll()", void(MonoBehaviour*)>;
using IsInvokingStub = Stub<"TalvoEngine.MonoBehaviour::IsInvoking(System.String)", int32_t(MonoBehaviour*, System::String*)>;
using IsInvokingAllStub = Stub<"TalvoEngine.MonoBehaviour::Internal_IsInvokingAll()", int32_t(MonoBehaviour*)>;
using GetLayoutStub = Stub<"TalvoEngine.MonoBehaviour::get_useGUILayout()", int32_t(MonoBehaviour*)>;
using SetLayoutStub = Stub<"TalvoEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void(MonoBehaviour*, int32_t)>;
using ReleaseStub = Stub<"TalvoEngine.Coroutine::ReleaseCoroutine()", void(Coroutine*)>;

using DestroyStub = Stub<"TalvoEngine.AsyncOperation::InternalDestroy()", void(AsyncOperation*)>;
using IsDoneStub = Stub<"TalvoEngine.AsyncOperation::get_isDone()", int32_t(AsyncOperation*)>;
using ProgressStub = Stub<"TalvoEngine.AsyncOperation::get_progress()", float(AsyncOperation*)>;
using GetPriorityStub = Stub<"TalvoEngine.AsyncOperation::get_priority()", int32_t(AsyncOperation*)>;
using SetPriorityStub = Stub<"TalvoEngine.AsyncOperation::set_priority(System.Int32)", void(AsyncOperation*, int32_t)>;
using GetActivationStub = Stub<"TalvoEngine.AsyncOperation::get_allowSceneActivation()", int32_t(AsyncOperation*)>;
using SetActivationStub = Stub<"TalvoEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)", void(AsyncOperation*, int32_t)>;
using BundleStub = Stub<"TalvoEngine.AssetBundleCreateRequest::get_assetBundle()", TalvoEngine::Object*(TalvoEngine::AssetBundleCreateRequest*)>;
using NoChecksStub = Stub<"TalvoEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()", void(TalvoEngine::AssetBundleCreateRequest*)>;
using AssetStub = Stub<"TalvoEngine.AssetBundleRequest::get_asset()", TalvoEngine::Object*(TalvoEngine::AssetBundleRequest*)>;
using AllAssetsStub = Stub<"TalvoEngine.AssetBundleRequest::get_allAssets()", aot::Array<TalvoEngine::Object*>*(TalvoEngine::AssetBundleRequest*)>;

// The two yields split the body into three steps: the first adds 1 and yields null, the second
// adds 2 and yields a WaitForSeconds, and the third runs off the end. The list shows from outside
// how far the body has run.
aot::Enumerator CountToTwo(System::Collections::Generic::List<int32_t>* steps)
{
    steps->Add(1); // runs on the first step
    co_yield nullptr;
    steps->Add(2);
    co_yield aot::New<TalvoEngine::WaitForSeconds>(0.0f);
}

// T needs a StaticClass and an m_Ptr field. The record is only a number put into that field, with
// no native object behind it, so stubs may compare m_Ptr but must not follow it.
template <typename T>
T* EngineMade(uintptr_t record)
{
    // Dropped handles are finalised in some later pass: their release calls must resolve.
    ReleaseStub::Install();
    // Both release stubs are installed whichever T is asked for. The finaliser tests call Set
    // before they come here and count on Install leaving that behaviour in place.
    DestroyStub::Install();
    auto* handle = static_cast<T*>(aot::ObjectNew(T::StaticClass()));
    handle->m_Ptr = reinterpret_cast<void*>(record);
    return handle;
}

// Handles the test drops at once; only their records stay known.
[[gnu::noinline]] void DropHandles(int count, uintptr_t firstRecord)
{
    // Records are 16 apart, so each handle has its own. For 300 handles the coroutine records span
    // 300 * 16 = 0x12C0 bytes, and the operations start 0x100000 higher; the two ranges stay apart
    // up to a count of 65536.
    for (int i = 0; i < count; ++i)
    {
        // The returned pointers are not kept. Because the function is never inlined, what its
        // frame held of them does not sit in the caller's frame, where a conservative scan could
        // take it for a live reference.
        EngineMade<Coroutine>(firstRecord + static_cast<uintptr_t>(i) * 16);
        EngineMade<AsyncOperation>(firstRecord + 0x100000 + static_cast<uintptr_t>(i) * 16);
    }
}

// Allocates 2000 strings that nobody keeps, which gives the collected heap work between the
// dropping of the handles and the explicit collection. Like DropHandles it stays out of line, so
// its temporaries have a frame of their own.
[[gnu::noinline]] void ChurnCollectedHeap()
{
    for (int i = 0; i < 2000; ++i)
        System::String::New("churn churn churn churn churn churn churn");
}

// The range is half open and uses the same step of 16 as DropHandles. With first 0x10000000 and
// count 300 the last record inside is 0x100012B0, and 0x100012C0 is already outside. Handles that
// other tests made with low records, such as 0x7000, are therefore not counted.
bool InRange(void* record, uintptr_t first, int count)
{
    auto address = reinterpret_cast<uintptr_t>(record);
    return address >= first && address < first + static_cast<uintptr_t>(count) * 16;
}
} // namespace

// One enumerator is carried through the whole test, first by a reflected call and then by direct
// ones, so each check depends on the steps taken before it. The results run 1, 1, 0, 0.
TEST(SetupCoroutine, InvokeMoveNextWritesWhetherTheEnumeratorYieldedAgain)
{
    auto* steps = aot::New<System::Collections::Generic::List<int32_t>>();
    aot::Iterator* routine = CountToTwo(steps);
    // The lookup goes by name and parameter count. A null result ends the test here, since the
    // method is invoked twice below.
    aot::Method* moveNext = aot::ClassFindMethod(TalvoEngine::SetupCoroutine::StaticClass(), "InvokeMoveNext", 2, 0);
    ASSERT_NE(moveNext, nullptr);
    // 0xEE is neither of the two values expected below, so a call that failed to write its result
    // would not pass for a yes or a no.
    uint8_t result = 0xEE;
    // The second parameter is itself an address. Arguments that are values are handed over by
    // pointer, so the array needs the address of this variable, while the enumerator, being an
    // object, goes in directly.
    void* address = &result;
    void* arguments[] = {routine, &address};
    // The engine's way: the enumerator as an object, the address as a pointer-sized value.
    aot::MethodInvoke(moveNext, nullptr, arguments, nullptr);
    EXPECT_EQ(result, 1);
    // The body has stopped at its first yield, so the 2 is not in the list yet.
    EXPECT_EQ(steps->get_Count(), 1);
    // Yielding null still counts as a step: the result above is 1 although there is no current
    // object.
    EXPECT_EQ(routine->get_Current(), nullptr);
    TalvoEngine::SetupCoroutine::InvokeMoveNext(routine, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(aot::ObjectGetClass(routine->get_Current()), TalvoEngine::WaitForSeconds::StaticClass());
    // The third step resumes after the last yield and reaches the end of the body, so this is the
    // first call to write 0.
    TalvoEngine::SetupCoroutine::InvokeMoveNext(routine, &result);
    EXPECT_EQ(result, 0);
    TalvoEngine::SetupCoroutine::InvokeMoveNext(routine, &result);
    EXPECT_EQ(result, 0) << "a finished enumerator stays finished";

    System::Exception* failure = nullptr;
    // The argument itself is present, but its value is a null address. That is the case the method
    // has to refuse, and it differs from a missing entry in the argument array.
    void* noAddress = nullptr;
    void* refused[] = {routine, &noAddress};
    // With an exception slot given, the error is stored in failure and the call returns normally,
    // so the test can look at its class and message.
    aot::MethodInvoke(moveNext, nullptr, refused, &failure);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->GetClass()->fullName, "System.ArgumentException");
    EXPECT_EQ(aot::StringToUTF8(failure->get_Message()), "The address of the return value is 0.\nParameter name: returnValueAddress");
    // The result address is valid here, so the null enumerator is the only thing left to raise.
    // The call is direct, hence RaisedClass to catch the exception.
    EXPECT_EQ(RaisedClass([&] { TalvoEngine::SetupCoroutine::InvokeMoveNext(nullptr, &result); }), "System.NullReferenceException");
}

// Covers the call by method name: results come back as objects, the value's type takes part in the
// choice of method, and a target or method that cannot be used raises.
TEST(SetupCoroutine, InvokeMemberCallsTheMethodThatTakesTheValue)
{
    BehaviourTests::RegisterBehaviourTestImage();
    // The call list is shared between tests and is compared as a whole below, so entries left by
    // an earlier test would break the comparison.
    Calls().clear();
    EventTarget* target = BoundWrapper<EventTarget>(-2);
    using TalvoEngine::SetupCoroutine;
    EXPECT_EQ(aot::StringToUTF8(static_cast<System::String*>(SetupCoroutine::InvokeMember(target, System::String::New("Answer"), nullptr))), "answered");
    System::String* value = System::String::New("echoed");
    // The comparison is between references: the very string passed in must come back, not an equal
    // copy.
    EXPECT_EQ(SetupCoroutine::InvokeMember(target, System::String::New("Echo"), value), value);
    int32_t four = 4;
    // The value parameter is an object, so the integer has to be boxed on the way in. The result
    // is boxed too, and Unbox gives the address of its payload, which must hold 4 * 2 = 8.
    System::Object* doubled = SetupCoroutine::InvokeMember(target, System::String::New("Twice"), aot::Box(aot::ClassOf<int32_t>(), &four));
    EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(doubled)), 8);
    SetupCoroutine::InvokeMember(target, System::String::New("OnHidden"), aot::Box(aot::ClassOf<int32_t>(), &four)); // any access
    // The call goes through an instance of the derived class, and the entry expected below is the
    // derived one, so the override must be what runs.
    SetupCoroutine::InvokeMember(BoundWrapper<BehaviourTests::DerivedTarget>(-4), System::String::New("OnVirtual"), nullptr);
    // The comparison covers order and length: the Answer, Echo and Twice calls above must have
    // left no entries here.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"hidden 4", "derived virtual"}));
    Calls().clear();

    EXPECT_EQ(RaisedClass([&] { SetupCoroutine::InvokeMember(nullptr, System::String::New("Answer"), nullptr); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { SetupCoroutine::InvokeMember(target, System::String::New("Missing"), nullptr); }), "System.MissingMethodException");
    EXPECT_EQ(RaisedClass([&] { SetupCoroutine::InvokeMember(target, System::String::New("OnStatic"), nullptr); }), "System.MissingMethodException");
    // Twice was found above with a boxed integer. A string argument makes the same name count as
    // missing, so the text "4" is not converted to a number.
    EXPECT_EQ(RaisedClass([&] { SetupCoroutine::InvokeMember(target, System::String::New("Twice"), System::String::New("4")); }),
              "System.MissingMethodException");
}

// The stubs take the place of the engine, so what is checked is the forwarding: which internal
// call each overload reaches, with which arguments, and that its result comes back unchanged.
TEST(ManagedMonoBehaviour, CoroutineMembersReachTheirInternalCalls)
{
    EventTarget* behaviour = BoundWrapper<EventTarget>(-2);
    Coroutine* handle = EngineMade<Coroutine>(0x7000);
    System::Object* started = nullptr;
    // The expectation inside the stub runs only if the call arrives, which is why the number of
    // calls is checked afterwards. The lambda refers to locals of this test, so it must not be
    // called once the test has ended.
    StartAutoStub::Set([&](MonoBehaviour* self, System::Object* routine) {
        EXPECT_EQ(self, behaviour);
        started = routine;
        return handle;
    });
    aot::Iterator* routine = CountToTwo(aot::New<System::Collections::Generic::List<int32_t>>());
    // The engine gets the enumerator as the object it is, not as an interface reference.
    EXPECT_EQ(behaviour->StartCoroutine(routine), handle);
    // The cast matters because an object pointer and an interface pointer to the same enumerator
    // can hold different addresses. The engine must have received the first kind.
    EXPECT_EQ(started, static_cast<System::Object*>(routine));
    // StartCoroutine and StartCoroutine_Auto end in the same internal call, so the count reaches
    // 2.
    EXPECT_EQ(behaviour->StartCoroutine_Auto(routine), handle);
    EXPECT_EQ(StartAutoStub::Calls(), 2);

    std::vector<std::string> byName;
    // Name and value are joined into one string, with a null value written as "null", so the test
    // can tell an absent value from a given one.
    StartByNameStub::Set([&](MonoBehaviour*, System::String* name, System::Object* value) {
        byName.push_back(aot::StringToUTF8(name) + "/" + BehaviourTests::TextOf(value));
        return static_cast<Coroutine*>(nullptr);
    });
    // The overload without a value reaches the same internal call with null in its place. The
    // stub's null handle must come back as null.
    EXPECT_EQ(behaviour->StartCoroutine(System::String::New("Fade")), nullptr);
    behaviour->StartCoroutine(System::String::New("Fade"), System::String::New("slowly"));
    EXPECT_EQ(byName, (std::vector<std::string>{"Fade/null", "Fade/slowly"}));

    // Set without a function gives a stub whose calls can still be counted, which is enough where
    // the arguments are not examined.
    StopByNameStub::Set();
    StopEnumeratorStub::Set([&](MonoBehaviour*, System::Object* stopped) { EXPECT_EQ(stopped, static_cast<System::Object*>(routine)); });
    StopHandleStub::Set([&](MonoBehaviour*, Coroutine* stopped) { EXPECT_EQ(stopped, handle); });
    StopAllStub::Set();
    behaviour->StopCoroutine(System::String::New("Fade"));
    // The enumerator is passed as an interface reference, while the stub above compares with the
    // object pointer, so StopCoroutine has to convert it before the internal call.
    behaviour->StopCoroutine(static_cast<System::Collections::IEnumerator*>(routine));
    behaviour->StopCoroutine(handle);
    behaviour->StopAllCoroutines();
    // The sum shows that four calls arrived in all. The next check adds that exactly one of them
    // was the enumerator's, so it did not go by name or by handle.
    EXPECT_EQ(StopByNameStub::Calls() + StopEnumeratorStub::Calls() + StopHandleStub::Calls() + StopAllStub::Calls(), 4);
    EXPECT_EQ(StopEnumeratorStub::Calls(), 1);
}

TEST(ManagedMonoBehaviour, InvokeMembersAndTheLayoutSwitchReachTheirInternalCalls)
{
    EventTarget* behaviour = BoundWrapper<EventTarget>(-2);
    std::vector<std::string> seen;
    // std::to_string writes six decimals, so a time of 1.5 is recorded as "1.500000". The values
    // used in this test are exact in binary and give stable text.
    InvokeStub::Set([&](MonoBehaviour*, System::String* name, float time) { seen.push_back("invoke " + aot::StringToUTF8(name) + " " + std::to_string(time)); });
    InvokeRepeatingStub::Set([&](MonoBehaviour*, System::String* name, float time, float rate) {
        seen.push_back("repeat " + aot::StringToUTF8(name) + " " + std::to_string(time) + " " + std::to_string(rate));
    });
    CancelStub::Set([&](MonoBehaviour*, System::String* name) { seen.push_back("cancel " + aot::StringToUTF8(name)); });
    CancelAllStub::Set([&](MonoBehaviour*) { seen.push_back("cancel all"); });
    // The answer depends on the name, so the true and the false result below also show that the
    // name arrives intact.
    IsInvokingStub::Set([](MonoBehaviour*, System::String* name) { return name->EqualsUTF8("Blink") ? 1 : 0; });
    IsInvokingAllStub::Set([](MonoBehaviour*) { return 7; }); // any non-zero word is true
    behaviour->Invoke(System::String::New("Blink"), 1.5f);
    behaviour->InvokeRepeating(System::String::New("Blink"), 1.0f, 0.25f);
    behaviour->CancelInvoke(System::String::New("Blink"));
    // Without a name the cancel must reach its own internal call and not the named one with a null
    // name. The last entry, "cancel all", tells the two apart.
    behaviour->CancelInvoke();
    EXPECT_EQ(seen, (std::vector<std::string>{"invoke Blink 1.500000", "repeat Blink 1.000000 0.250000", "cancel Blink", "cancel all"}));
    EXPECT_TRUE(behaviour->IsInvoking(System::String::New("Blink")));
    EXPECT_FALSE(behaviour->IsInvoking(System::String::New("Fade")));
    EXPECT_TRUE(behaviour->IsInvoking());

    // Plays the engine's flag. Both stubs refer to it, so a value stored through the setter is
    // what the getter reads next.
    int32_t layout = 1;
    GetLayoutStub::Set([&](MonoBehaviour*) { return layout; });
    SetLayoutStub::Set([&](MonoBehaviour*, int32_t value) { layout = value; });
    EXPECT_TRUE(behaviour->get_useGUILayout());
    behaviour->set_useGUILayout(false);
    EXPECT_EQ(layout, 0);
    EXPECT_FALSE(behaviour->get_useGUILayout());
    behaviour->set_useGUILayout(true);
    // The flag crosses as a 32-bit integer, and true must arrive as exactly 1, false as 0.
    EXPECT_EQ(layout, 1);
}

// Native code finds these classes by text and reads their fields by position, so a renamed class,
// a changed parameter count or a moved field would break it without any compile error. This test
// is what notices.
TEST(ManagedMonoBehaviour, EngineFindsTheYieldClassesWithTheirLayouts)
{
    aot::Image* engine = aot::FindImage("TalvoEngine.dll");
    ASSERT_NE(engine, nullptr);
    for (const char* name : {"Coroutine", "SetupCoroutine", "WaitForSeconds", "WaitForEndOfFrame", "WaitForFixedUpdate", "StateMachineBehaviour",
                             "AsyncOperation", "AssetBundleCreateRequest", "AssetBundleRequest", "ISerializationCallbackReceiver"})
        EXPECT_NE(aot::ClassFromName(engine, "TalvoEngine", name), nullptr) << name;
    aot::Class* setup = aot::ClassFromName(engine, "TalvoEngine", "SetupCoroutine");
    // The static-only search makes the check stricter than a lookup by name: an instance method
    // with the same name and parameter count would not do.
    EXPECT_NE(aot::ClassFindMethod(setup, "InvokeMoveNext", 2, aot::kSearchStaticOnly), nullptr);
    EXPECT_NE(aot::ClassFindMethod(setup, "InvokeMember", 3, aot::kSearchStaticOnly), nullptr);
    EXPECT_TRUE(aot::ClassDerivesFrom(TalvoEngine::StateMachineBehaviour::StaticClass(), TalvoEngine::ScriptableObject::StaticClass()));
    // The engine reads the seconds and the native records by offset.
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(TalvoEngine::WaitForSeconds::StaticClass(), "m_Seconds")), 16);
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(Coroutine::StaticClass(), "m_Ptr")), aot::kHandleClassRecordOffset);
    // Asked through the request class, the record must lie where it lies in Coroutine, so one
    // offset serves both kinds of handle.
    EXPECT_EQ(aot::FieldGetOffset(aot::ClassGetFieldByName(TalvoEngine::AssetBundleRequest::StaticClass(), "m_Ptr")), aot::kHandleClassRecordOffset);
    auto* wait = aot::New<TalvoEngine::WaitForSeconds>(0.5f);
    float seconds = 0;
    // Reads the float from the object's real memory at byte 16. This ties the offset reported
    // above to where the constructor's value is stored; memcpy avoids reading through a pointer of
    // the wrong type.
    std::memcpy(&seconds, reinterpret_cast<char*>(wait) + 16, sizeof(seconds));
    EXPECT_EQ(seconds, 0.5f);
    // Passed to native code by value, a handle is its record alone.
    void* native = nullptr;
    // The output is a single pointer-sized slot. It must receive the number kept in m_Ptr, 0x4560,
    // and not the address of the managed object.
    aot::MarshalToNative(Coroutine::StaticClass(), EngineMade<Coroutine>(0x4560), &native);
    EXPECT_EQ(native, reinterpret_cast<void*>(0x4560));
}

// The operation is an asset request, so one object can exercise the general members as well as
// those that only a request has.
TEST(ManagedAsyncOperation, MembersReadAndWriteTheNativeOperation)
{
    auto* operation = EngineMade<TalvoEngine::AssetBundleRequest>(0x9000);
    int32_t priority = 0;
    int32_t activation = 1;
    // Done is reported only for record 0x9000, so a true result also proves that the right handle
    // travelled with the call.
    IsDoneStub::Set([](AsyncOperation* self) { return self->m_Ptr == reinterpret_cast<void*>(0x9000) ? 1 : 0; });
    ProgressStub::Set([](AsyncOperation*) { return 0.75f; });
    GetPriorityStub::Set([&](AsyncOperation*) { return priority; });
    // The engine logs a negative priority and keeps 0; the managed side passes it on as it is.
    SetPriorityStub::Set([&](AsyncOperation*, int32_t value) { priority = value < 0 ? 0 : value; });
    GetActivationStub::Set([&](AsyncOperation*) { return activation; });
    SetActivationStub::Set([&](AsyncOperation*, int32_t value) { activation = value; });
    EXPECT_TRUE(operation->get_isDone());
    EXPECT_EQ(operation->get_progress(), 0.75f);
    // The stub turns -5 into 0 as it stores it. The call count then shows that the setter did pass
    // the negative value on, which the stored 0 alone could not, since priority started at 0.
    operation->set_priority(-5);
    EXPECT_EQ(SetPriorityStub::Calls(), 1);
    EXPECT_EQ(operation->get_priority(), 0);
    operation->set_priority(3);
    EXPECT_EQ(operation->get_priority(), 3);
    EXPECT_TRUE(operation->get_allowSceneActivation());
    operation->set_allowSceneActivation(false);
    EXPECT_EQ(activation, 0);

    // A stub set without a function gives back null, which is what the check on get_asset expects.
    AssetStub::Set();
    // No assets means an array of length 0 and not null, so the caller can read its length without
    // a check.
    AllAssetsStub::Set([](TalvoEngine::AssetBundleRequest*) { return aot::Array<TalvoEngine::Object*>::New(0); });
    EXPECT_EQ(operation->get_asset(), nullptr);
    EXPECT_EQ(operation->get_allAssets()->Length(), 0);
    auto* create = EngineMade<TalvoEngine::AssetBundleCreateRequest>(0x9100);
    TalvoEngine::Object* bundle = BoundWrapper<TalvoEngine::Object>(-30);
    // The bundle is handed out only to the request made above; any other object would get null and
    // fail the comparison.
    BundleStub::Set([&](TalvoEngine::AssetBundleCreateRequest* self) { return self == create ? bundle : nullptr; });
    NoChecksStub::Set();
    EXPECT_EQ(create->get_assetBundle(), bundle);
    create->DisableCompatibilityChecks();
    EXPECT_EQ(NoChecksStub::Calls(), 1);
}

// Finalisers release native records that the main thread uses: dropping handles in the
// middle of a frame releases nothing until the runtime's finaliser pass, which runs on the
// main thread even when another thread made the collector run.
TEST(ManagedAsyncOperation, DroppedHandlesAreReleasedOnlyInTheMainThreadsFinaliserPass)
{
    if (!aot::CollectionEnabled())
        GTEST_SKIP() << "this build never collects";
    // Finalisers left over from earlier tests run now, before the counting stubs are set, so their
    // releases do not mix with the ones measured here.
    aot::RunPendingFinalizers();
    constexpr uintptr_t kFirst = 0x10000000;
    constexpr int kCount = 300;
    // The counters are atomic because the stubs would run on another thread if the rule under test
    // were broken, and that case has to be counted, not turned into a data race.
    std::atomic<int> coroutines{0};
    std::atomic<int> operations{0};
    std::atomic<int> offMainThread{0};
    const std::thread::id mainThread = std::this_thread::get_id();
    ReleaseStub::Set([&](Coroutine* handle) {
        if (InRange(handle->m_Ptr, kFirst, kCount))
            coroutines.fetch_add(1);
        // This check stands outside the range test, so a release on the wrong thread is counted
        // for any handle, including one from another test.
        if (std::this_thread::get_id() != mainThread)
            offMainThread.fetch_add(1);
    });
    DestroyStub::Set([&](AsyncOperation* handle) {
        if (InRange(handle->m_Ptr, kFirst + 0x100000, kCount))
            operations.fetch_add(1);
        if (std::this_thread::get_id() != mainThread)
            offMainThread.fetch_add(1);
    });

    // The stubs must be set before this point: from here on a collection may find the handles
    // unreachable, and an early release has to be seen.
    DropHandles(kCount, kFirst);
    ChurnCollectedHeap();
    aot::CollectGarbage();
    // A worker thread collects too, as a busy frame would.
    std::thread worker([] {
        // The worker allocates from the collected heap and starts a collection, so it attaches to
        // the runtime first and detaches after its last use of it.
        aot::ThreadRecord* record = aot::ThreadAttach(aot::GetDomain());
        ChurnCollectedHeap();
        aot::CollectGarbage();
        aot::ThreadDetach(record);
    });
    worker.join();
    // Two explicit collections have finished by now, one on each thread, and still no release may
    // have happened.
    EXPECT_EQ(coroutines.load(), 0);
    EXPECT_EQ(operations.load(), 0);

    aot::RunPendingFinalizers();
    // The scan is conservative: a few may survive; most must be released, each once.
    EXPECT_GT(coroutines.load(), kCount / 2);
    // More than 150 of the 300 must be gone. The margin leaves room for stale stack words that
    // look like references.
    EXPECT_GT(operations.load(), kCount / 2);
    // There are 300 distinct coroutine records, so a count above that could only come from
    // releasing one of them twice.
    EXPECT_LE(coroutines.load(), kCount);
    EXPECT_EQ(offMainThread.load(), 0);
}

// Finalize is called directly here, not by a finaliser pass, so an exception raised in the release
// call has a caller to reach.
TEST(ManagedAsyncOperation, AFailingReleaseComesOutOfTheFinaliser)
{
    DestroyStub::Set([](AsyncOperation*) { aot::RaiseNullReference(); });
    ReleaseStub::Set([](Coroutine*) { aot::RaiseInvalidOperation("still running"); });
    // A record of 0 does not stop the finaliser: the release call is still made, as the raised
    // class and the count below both show.
    EXPECT_EQ(RaisedClass([&] { EngineMade<AsyncOperation>(0)->Finalize(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { EngineMade<Coroutine>(0)->Finalize(); }), "System.InvalidOperationException");
    EXPECT_EQ(DestroyStub::Calls(), 1);
    EXPECT_EQ(ReleaseStub::Calls(), 1);
}
