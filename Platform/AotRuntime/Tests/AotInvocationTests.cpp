/*
 * Exercises the border between native code and managed methods: invoking methods through argument
 * blocks, resolving internal calls by name, carrying managed exceptions through C++ unwinding, and
 * keeping the frames that stack traces are built from. Arguments go in as an array of pointers,
 * and results come back as objects, with exceptions either stored in a slot or thrown as
 * ManagedException. Registered internal calls outlive the test that made them, so a test that
 * depends on a name registers it again. Frames belong to the running thread, and the tests that
 * count or print them need to start with none.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "Platform/AotRuntime/Tests/AotTestClasses.h"

using namespace AotTests;

namespace
{
// NativeAdd and NativeMul share a signature, so either can be registered under the same name, and
// the arguments 2 and 3 tell them apart: 5 against 6.
int32_t NativeAdd(int32_t a, int32_t b)
{
    return a + b;
}
int32_t NativeMul(int32_t a, int32_t b)
{
    return a * b;
}

// The lookup belongs to this call site and happens on the first call; later calls reuse the
// address. The function type given to the macro has to match the registered function, since the
// name is only text.
int32_t CallAdd(int32_t a, int32_t b)
{
    return AOT_ICALL(int32_t (*)(int32_t, int32_t), "AotTests.Native::Add(System.Int32,System.Int32)")(a, b);
}
// The name string doubles as the message of the exception raised when the lookup fails, so it must
// stay equal to the text the test expects.
int32_t CallMissing()
{
    return AOT_ICALL(int32_t (*)(), "AotTests.Native::Missing(System.String[])")();
}

// Its destructor runs while an exception is in flight, after the raise and before the handler. The
// strings made before the collection give it something to free, and those made after it would
// overwrite the exception's memory had that been freed too. Nothing may throw out of this
// destructor, because a second exception during unwinding ends the process.
struct CollectOnUnwind
{
    ~CollectOnUnwind()
    {
        for (int i = 0; i < 2000; ++i)
            System::String::New("garbage made while unwinding");
        aot::CollectGarbage();
        for (int i = 0; i < 2000; ++i)
            System::String::New("more garbage made while unwinding");
    }
};

[[gnu::noinline]] void ThrowWithMessage()
{
    // Must be constructed before the raise, since unwinding destroys only objects that already
    // exist.
    CollectOnUnwind collector;
    aot::RaiseArgument("survives the collection");
}
} // namespace

TEST(AotInvocation, ArgumentBlocksReachTheMethodInOrder)
{
    aot::Method* mixed = aot::ClassFindMethod(Calls::StaticClass(), "Mixed", 10, 0);
    ASSERT_NE(mixed, nullptr);
    uint8_t flag = 2; // any non-zero byte is true
    int32_t i = 3;
    float f = 0.5f;
    System::String* s = System::String::New("four");
    Vec2 v{1.0f, 2.0f};
    aot::Array<int32_t>* a = aot::Array<int32_t>::New(6);
    int32_t e = 2;
    int64_t l = -1;
    void* p = reinterpret_cast<void*>(0x1234);
    // Value types, the enum-like int and the raw pointer go in as the address of a variable, while
    // the string and the array go in as the object itself. A null reference is a plain null entry.
    void* args[10] = {&flag, &i, &f, s, nullptr, &v, a, &e, &l, &p};
    System::Exception* exception = nullptr;
    System::Object* result = aot::MethodInvoke(mixed, nullptr, args, &exception);
    EXPECT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetClass(), aot::ClassOf<int64_t>());
    // The terms follow the arguments in order: the flag gives 1, i gives 3 times 10, f 0.5 times
    // 100, the string's length 4 times 1000, the null 10000, the vector's sum 3 times 100000, the
    // array's length 6 times 1000000 and e 2 times 10000000. A swapped or misread argument changes
    // the sum.
    EXPECT_EQ(*static_cast<int64_t*>(aot::Unbox(result)), 1 + 30 + 50 + 4000 + 10000 + 300000 + 6000000 + 20000000);
    EXPECT_EQ(v.x, 42.0f); // structures travel by pointer

    // Out parameter of a reference type: the slot's address.
    aot::Method* out = aot::ClassFindMethod(Calls::StaticClass(), "OutString", 1, 0);
    System::String* written = nullptr;
    // Here the method needs somewhere to store a reference, so the entry is the address of the
    // variable and not the object it holds.
    void* outArgs[1] = {&written};
    EXPECT_EQ(aot::MethodInvoke(out, nullptr, outArgs, &exception), nullptr); // void gives null
    ASSERT_NE(written, nullptr);
    EXPECT_TRUE(written->EqualsUTF8("written"));
}

TEST(AotInvocation, ValueTypeReceiversComeAsTheAddressLessTheHeader)
{
    Vec2 v{1.5f, 2.0f};
    aot::Method* sum = aot::ClassFindMethod(Vec2::StaticClass(), "Sum", 0, 0);
    aot::Method* scale = aot::ClassFindMethod(Vec2::StaticClass(), "Scale", 1, 0);
    // An object's data starts right after its header, so the method adds the header size to the
    // receiver and lands on v. The bytes before v are no real header: this pointer is good only as
    // a receiver and must not be used as an object.
    void* target = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&v) - aot::kObjectHeaderSize);
    System::Object* result = aot::MethodInvoke(sum, target, nullptr, nullptr);
    EXPECT_EQ(*static_cast<float*>(aot::Unbox(result)), 3.5f);
    float factor = 2.0f;
    void* args[1] = {&factor};
    // The receiver is v itself and not a copy, so scaling by 2 turns 1.5 and 2.0 into 3.0 and 4.0
    // in place.
    aot::MethodInvoke(scale, target, args, nullptr);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 4.0f);
}

TEST(AotInvocation, ExceptionsAreCaughtIntoTheSlotWithAStackTrace)
{
    aot::Method* thrower = aot::ClassFindMethod(Calls::StaticClass(), "Throw", 1, 0);
    void* args[1] = {System::String::New("bad argument")};
    System::Exception* exception = nullptr;
    EXPECT_EQ(aot::MethodInvoke(thrower, nullptr, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), System::ArgumentException::StaticClass());
    EXPECT_TRUE(aot::ClassIsSubclassOf(exception->GetClass(), System::Exception::StaticClass()));
    EXPECT_EQ(aot::StringToUTF8(exception->get_Message()), "bad argument");
    // The innermost frame comes first. The trace is read from the exception after the call has
    // returned, when the frames themselves are gone.
    EXPECT_EQ(aot::StringToUTF8(exception->get_StackTrace()), "AotTests.Calls:ThrowInner ()\nAotTests.Calls:Throw ()\n");
    EXPECT_EQ(aot::CurrentStackTrace(), ""); // frames are popped on the way out

    // Without a slot the exception propagates.
    EXPECT_THROW(aot::MethodInvoke(thrower, nullptr, args, nullptr), aot::ManagedException);

    // A null receiver of an instance method is a NullReferenceException.
    aot::Method* get = aot::ClassFindMethod(Base::StaticClass(), "Get", 0, 0);
    // The slot still holds the argument exception from the first call, so the class check below is
    // what shows that this call stored a new one.
    aot::MethodInvoke(get, nullptr, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass(), System::NullReferenceException::StaticClass());
}

TEST(AotInvocation, AnExceptionSurvivesACollectionWhileUnwinding)
{
    try
    {
        ThrowWithMessage();
        FAIL() << "no exception";
    }
    catch (const aot::ManagedException& e)
    {
        // By now the frames that raised the exception are gone, and e has to keep the managed
        // object alive through this second collection. The pointer is fetched only afterwards.
        aot::CollectGarbage();
        System::Exception* exception = e.Get();
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->GetClass(), System::ArgumentException::StaticClass());
        EXPECT_EQ(aot::StringToUTF8(exception->get_Message()), "survives the collection");
    }
}

TEST(AotInvocation, InternalCallsResolveByFullNameThenByShortName)
{
    aot::RegisterInternalCall("AotTests.Native::Add", aot::NativeCall<&NativeAdd>());
    // No entry has this signature, so the lookup drops the part from the parenthesis on and finds
    // the short name.
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Add(System.Int32,System.Int32)"), aot::NativeCall<&NativeAdd>().address);
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Add"), aot::NativeCall<&NativeAdd>().address);
    // Names are compared whole, so a prefix of a registered name finds nothing.
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Ad"), nullptr);
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Other(System.Int32)"), nullptr);

    // A full-signature entry wins over the short one.
    aot::RegisterInternalCall("AotTests.Native::Add(System.Int64)", aot::NativeCall<&NativeMul>());
    // The short name still leads to NativeAdd at this point, so getting NativeMul shows that the
    // full text is tried first.
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Add(System.Int64)"), aot::NativeCall<&NativeMul>().address);

    // The name is copied.
    std::string transient = "AotTests.Native::Copied";
    aot::RegisterInternalCall(transient.c_str(), aot::NativeCall<&NativeAdd>());
    // Had the table kept the pointer, it would no longer read the registered name after this.
    transient.assign("XXXXXXXXXXXXXXXXXXXXXXX");
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Copied()"), aot::NativeCall<&NativeAdd>().address);

    // The wrapper resolves once and keeps the address: a later registration does not reach it.
    EXPECT_EQ(CallAdd(2, 3), 5);
    // This leaves NativeMul under the short name when the test ends, which is why the next test
    // registers NativeAdd again.
    aot::RegisterInternalCall("AotTests.Native::Add", aot::NativeCall<&NativeMul>());
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Add"), aot::NativeCall<&NativeMul>().address); // replaced
    // NativeMul would give 6 here.
    EXPECT_EQ(CallAdd(2, 3), 5);
}

TEST(AotInvocation, AMissingInternalCallRaisesMissingMethodOnEveryCall)
{
    // The second round shows that a failed lookup is not remembered as a usable address: the call
    // raises again instead of jumping to null.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        try
        {
            CallMissing();
            FAIL() << "no exception";
        }
        catch (const aot::ManagedException& e)
        {
            EXPECT_EQ(e.Get()->GetClass(), System::MissingMethodException::StaticClass());
            EXPECT_EQ(aot::StringToUTF8(e.Get()->get_Message()), "AotTests.Native::Missing(System.String[])");
        }
    }
    // Other wrappers keep working.
    aot::RegisterInternalCall("AotTests.Native::Add", aot::NativeCall<&NativeAdd>());
    EXPECT_EQ(aot::LookupInternalCall("AotTests.Native::Add(System.Int32,System.Int32)"), aot::NativeCall<&NativeAdd>().address);
}

TEST(AotInvocation, ExceptionObjectsCarryMessageInnerAndDefaultText)
{
    auto* inner = aot::New<System::InvalidOperationException>(System::String::New("inner"));
    auto* outer = aot::New<System::Exception>(System::String::New("outer"), inner);
    EXPECT_EQ(outer->get_InnerException(), inner);
    // Each exception prints its full class name and message, and the arrow leads from the outer
    // one to its cause.
    EXPECT_EQ(aot::StringToUTF8(outer->ToString()), "System.Exception: outer ---> System.InvalidOperationException: inner");
    EXPECT_EQ(aot::StringToUTF8(aot::New<System::NotSupportedException>()->get_Message()),
              "Exception of type 'System.NotSupportedException' was thrown.");
    try
    {
        aot::RaiseByName("System.Security", "SecurityException", "refused");
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(e.Get()->GetClass(), System::Security::SecurityException::StaticClass());
        // Copies of the C++ exception refer to the same managed object, so identity holds however
        // often the runtime copies it on the way to a handler.
        aot::ManagedException copy(e);
        EXPECT_EQ(copy.Get(), e.Get());
    }
    // The class is found but does not derive from Exception, so a plain System.Exception is made
    // and the message is kept. An unknown name, below, falls back to the same class.
    System::Exception* fromImage = aot::ExceptionFromName(TestImage(), "AotTests", "Derived", "not an exception class");
    EXPECT_EQ(fromImage->GetClass(), System::Exception::StaticClass());
    EXPECT_EQ(aot::StringToUTF8(fromImage->get_Message()), "not an exception class");
    try
    {
        aot::RaiseByName("System", "NoSuchException", "fallback");
    }
    catch (const aot::ManagedException& e)
    {
        EXPECT_EQ(e.Get()->GetClass(), System::Exception::StaticClass());
    }
}

TEST(AotInvocation, StackTracesHoldEveryFramePastTheInlineArray)
{
    // Frames are kept inline up to the array's capacity and in a list beyond it; the
    // trace and popping back are the same either side of the boundary.
    const int32_t capacity = aot::FrameStack::kCapacity;
    static const char* const kNames[] = {"Deep.Frame:A", "Deep.Frame:B", "Deep.Frame:C"};
    // The depths end one short of the inline array, exactly at its end, one past it, and far into
    // the list.
    for (int32_t depth : {capacity - 1, capacity, capacity + 1, 2 * capacity + 5})
    {
        SCOPED_TRACE(depth);
        for (int32_t i = 0; i < depth; ++i)
            aot::PushFrame(kNames[i % 3]);
        const std::string trace = aot::CurrentStackTrace();
        EXPECT_EQ(static_cast<int32_t>(std::count(trace.begin(), trace.end(), '\n')), depth);
        // Names repeat in threes from the bottom, so the newest frame has index (depth - 1) % 3: a
        // depth of 5 ends on index 1, which is B.
        EXPECT_EQ(trace.substr(0, trace.find('\n')), std::string(kNames[(depth - 1) % 3]) + " ()");
        // The bottom frame is printed last, and its line with the newline is 16 characters long.
        EXPECT_EQ(trace.substr(trace.size() - 16), "Deep.Frame:A ()\n");
        // Leaves the two oldest frames, A below B. For the deeper rounds this pops from the list
        // back into the inline array.
        for (int32_t i = 0; i < depth - 2; ++i)
            aot::PopFrame();
        EXPECT_EQ(aot::CurrentStackTrace(), "Deep.Frame:B ()\nDeep.Frame:A ()\n");
        aot::PopFrame();
        aot::PopFrame();
        aot::PopFrame(); // one more than pushed changes nothing
        // The extra pop must not take the count below zero, or the next round would start from a
        // wrong depth.
        EXPECT_EQ(aot::CurrentStackTrace(), "");
    }
}

// A scope's frame ends as a pop would end it, whatever ran inside: balanced frames on
// either side of the inline array's end, a frame left behind (the scope then takes that
// one), a frame popped too many (the scope then takes the one below), and a thread that
// detaches inside the scope (nothing is kept after).
TEST(AotInvocation, AFrameScopeEndsAsAPopWould)
{
    const int32_t capacity = aot::FrameStack::kCapacity;
    struct Case
    {
        const char* what;
        int32_t below; // frames pushed before the scope
        std::function<void()> inside;
        int32_t framesAfter;
        const char* topAfter; // null: no frames
    };
    // A scope's end removes whatever is on top, not its own frame by name. With a frame left
    // behind, the stack is B, S, L and the end takes L, leaving 2 with S on top. With one pop too
    // many, B, B, S loses S inside and a B at the end, leaving 1. For the boundary rows, capacity
    // - 1 frames below put S in the last inline slot and the next frame in the list.
    const Case cases[] = {
        {"nothing inside", 1, [] {}, 1, "Below.Frame:B ()"},
        {"balanced scopes inside", 1, [] { aot::FrameScope inner("Inner.Frame:I"); aot::FrameScope innermost("Inner.Frame:J"); }, 1, "Below.Frame:B ()"},
        {"scope at the last inline slot", capacity - 1, [] { aot::FrameScope past("Inner.Frame:I"); }, capacity - 1, "Below.Frame:B ()"},
        {"scope past the inline array", capacity, [] { aot::FrameScope past("Inner.Frame:I"); }, capacity, "Below.Frame:B ()"},
        {"scopes across the inline array's end", capacity - 2, [] { aot::FrameScope a("Inner.Frame:I"); aot::FrameScope b("Inner.Frame:J"); }, capacity - 2, "Below.Frame:B ()"},
        {"a frame left behind", 1, [] { aot::PushFrame("Left.Frame:L"); }, 2, "Scope.Frame:S ()"},
        {"a frame left behind past the array", capacity - 1, [] { aot::PushFrame("Left.Frame:L"); }, capacity, "Scope.Frame:S ()"},
        {"one pop too many", 2, [] { aot::PopFrame(); }, 1, "Below.Frame:B ()"},
        {"one pop too many at the bottom", 0, [] { aot::PopFrame(); }, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < c.below; ++i)
            aot::PushFrame("Below.Frame:B");
        {
            // The inner block ends the scope before anything is counted.
            aot::FrameScope scope("Scope.Frame:S");
            c.inside();
        }
        const std::vector<aot::FrameInfo> frames = aot::CurrentFrames();
        EXPECT_EQ(static_cast<int32_t>(frames.size()), c.framesAfter);
        const std::string trace = aot::CurrentStackTrace();
        // With no frames the trace is empty and has no first line, so the whole text is compared
        // with an empty string.
        EXPECT_EQ(c.topAfter != nullptr ? trace.substr(0, trace.find('\n')) : trace, c.topAfter != nullptr ? c.topAfter : "");
        // Some rows leave frames behind on purpose; they are cleared here so that each row starts
        // from an empty stack.
        while (!aot::CurrentFrames().empty())
            aot::PopFrame();
        // The next frame lands at the bottom again.
        aot::PushFrame("Next.Frame:N");
        // After a pop at the bottom this also shows that the count stopped at zero.
        EXPECT_EQ(aot::CurrentStackTrace(), "Next.Frame:N ()\n");
        aot::PopFrame();
    }

    // A new thread starts unattached, which lets the test cover both states and detach without
    // disturbing the thread that runs the tests.
    std::thread other([] {
        // Not attached: a scope keeps nothing and leaves nothing.
        {
            aot::FrameScope scope("Scope.Frame:S");
            EXPECT_TRUE(aot::CurrentFrames().empty());
        }
        aot::ThreadRecord* record = aot::ThreadAttach(aot::GetDomain());
        {
            aot::FrameScope outer("Scope.Frame:S");
            aot::FrameScope scope("Scope.Frame:T");
            EXPECT_EQ(aot::CurrentFrames().size(), 2u);
            // Both scopes are still open here. Their ends then run on a detached thread and must
            // find nothing to pop; record is not used again until it is assigned anew.
            aot::ThreadDetach(record);
        }
        EXPECT_TRUE(aot::CurrentFrames().empty());
        record = aot::ThreadAttach(aot::GetDomain());
        // Attaching again starts with an empty stack, and no frames come back from the earlier
        // attachment.
        EXPECT_TRUE(aot::CurrentFrames().empty());
        {
            aot::FrameScope scope("Scope.Frame:S");
            EXPECT_EQ(aot::CurrentStackTrace(), "Scope.Frame:S ()\n");
        }
        EXPECT_TRUE(aot::CurrentFrames().empty());
        aot::ThreadDetach(record);
    });
    // Destroying a thread that has not been joined would end the process.
    other.join();
}

// Small Int32 and Boolean results share one box per value and allocate nothing; larger
// values and every Box() get boxes of their own; nothing writes into a shared box.
TEST(AotInvocation, SmallResultsShareBoxesThatAreNeverWrittenThrough)
{
    aot::Method* add = aot::ClassFindMethod(Calls::StaticClass(), "Add", 2, 0);
    ASSERT_NE(add, nullptr);
    // The parameters are the lambda's own copies, so their addresses hold for the length of the
    // call. With no exception slot, a failure in the method would be thrown.
    auto invokeAdd = [add](int32_t a, int32_t b) {
        void* args[2] = {&a, &b};
        return aot::MethodInvoke(add, nullptr, args, nullptr);
    };
    struct Case
    {
        int32_t a;
        int32_t b;
        bool shared;
    };
    // The sums sit on both sides of the shared range, which runs from -128 to 1023: 1000 + 23 is
    // the last shared value and 1000 + 24 the first that gets its own box.
    for (const Case& c : {Case{1, 2, true}, Case{-128, 0, true}, Case{1000, 23, true}, Case{-129, 0, false}, Case{1000, 24, false},
                          Case{200000, 1, false}})
    {
        SCOPED_TRACE(c.a + c.b);
        System::Object* first = invokeAdd(c.a, c.b);
        System::Object* second = invokeAdd(c.a, c.b);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(aot::ObjectGetClass(first), aot::ClassOf<int32_t>());
        EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(first)), c.a + c.b);
        EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(second)), c.a + c.b);
        // Two calls with equal sums give the same pointer only when the box is shared.
        EXPECT_EQ(first == second, c.shared);
        EXPECT_EQ(aot::IsSharedBox(first), c.shared);
    }

    System::Object* three = invokeAdd(1, 2);
    // Read after the first call for 3, so that whatever that call may have allocated is not
    // counted. The thousand calls that follow must add no bytes at all.
    const uint64_t before = aot::CollectedHeapAllocatedBytes();
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(invokeAdd(1, 2), three);
    EXPECT_EQ(aot::CollectedHeapAllocatedBytes(), before);

    // Box() never answers a shared box; a private copy is a box of its own to write.
    int32_t value = 3;
    System::Object* boxed = aot::Box(aot::ClassOf<int32_t>(), &value);
    EXPECT_NE(boxed, three);
    EXPECT_FALSE(aot::IsSharedBox(boxed));
    // A box that is already private comes back as it is; only a shared one is copied.
    EXPECT_EQ(aot::UnsharedBox(boxed), boxed);
    System::Object* copy = aot::UnsharedBox(three);
    // Has to stop the test on failure: the write below would otherwise change the box that every
    // small result of 3 shares.
    ASSERT_NE(copy, three);
    EXPECT_EQ(aot::ObjectGetClass(copy), aot::ClassOf<int32_t>());
    *static_cast<int32_t*>(aot::Unbox(copy)) = 99;
    EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(three)), 3);

    // Booleans: one box each, still right after a collection.
    EXPECT_EQ(aot::ResultToObject(true), aot::SharedBooleanBox(true));
    EXPECT_EQ(aot::ResultToObject(false), aot::SharedBooleanBox(false));
    // The boxes are asked for again after the collection instead of being held in locals, so the
    // runtime itself has to keep them alive.
    aot::CollectGarbage();
    // A boxed Boolean holds one byte, so it is read as uint8_t.
    EXPECT_EQ(*static_cast<uint8_t*>(aot::Unbox(aot::SharedBooleanBox(true))), 1);
    EXPECT_EQ(*static_cast<uint8_t*>(aot::Unbox(aot::SharedBooleanBox(false))), 0);
    EXPECT_EQ(*static_cast<int32_t*>(aot::Unbox(invokeAdd(1, 2))), 3);
    EXPECT_TRUE(aot::SharedBooleanBox(true)->Equals(aot::ResultToObject(true)));
}
