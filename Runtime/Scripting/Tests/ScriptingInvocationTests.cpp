/*
 * Covers calls from native into managed code: a ScriptingInvocation takes a method, a target and
 * an argument block, checks them against the method's signature, runs it and hands back a boxed
 * result or an exception. Failures come out through the out parameter and lastException, and are
 * logged with the context ID unless logException is off. The tests invoke small methods of Calls,
 * Thing and Vector3 whose results depend on what arrived. The later ones cover refused arguments,
 * receiver checks that must hold across repeated calls, and the rule that a thread must be
 * attached before it calls a script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"

using namespace ScriptingTests;

namespace
{
ScriptingClassRef CallsClass()
{
    return FindScriptingClass("ScriptingTests.dll", "Scripts", "Calls");
}

ScriptingMethodRef InvocationCallsMethod(const char* name)
{
    // With -1 the parameter count is left open, which lets the tests fetch Mixed with ten
    // parameters and Nothing with none by name alone.
    return ScriptingClassGetMethodByName(CallsClass(), name, -1);
}

class ScriptingInvocationTest : public ::testing::Test
{
protected:
    // The managed helpers keep static state between tests, so each test starts by resetting them
    // and tying them to its own log.
    void SetUp() override { ResetManagedHelpers(log); }
    LogCapture log;
};

// Each of the first eight arguments adds to its own decimal range of the result, so a lost or
// swapped one shows in the total: 1 + 20 + 50 + 3000 + 10000 + 600000 + 4000000 + 10000000 =
// 14613071. The last two decide the sign.
TEST_F(ScriptingInvocationTest, TenArgumentsOfEveryKindArriveInOrder)
{
    TalvoEngine::Vector3 vector{1, 2, 3};
    aot::Array<int32_t>* array = aot::Array<int32_t>::New(4);
    ScriptingInvocation invocation(InvocationCallsMethod("Mixed"));
    ASSERT_NE(invocation.method, nullptr);
    invocation.arguments.AddBoolean(true);
    invocation.arguments.AddInt(2);
    invocation.arguments.AddFloat(0.5f);
    // The call returns the managed string it made from the UTF-8 text, so the caller can look at
    // exactly what is passed.
    ScriptingStringRef passed = invocation.arguments.AddString("abc");
    invocation.arguments.AddObject(nullptr);
    invocation.arguments.AddStruct(&vector);
    invocation.arguments.AddArray(array->AsObject());
    invocation.arguments.AddEnum(1);
    invocation.arguments.AddLong(-1);
    invocation.arguments.AddIntPtr(reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(ScriptingStringToUTF8(passed), "abc");
    EXPECT_TRUE(invocation.Check());

    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = invocation.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    int64_t value;
    // The boxed result is a 64-bit integer, so all eight bytes of the payload are copied out.
    std::memcpy(&value, ScriptingUnbox(result), sizeof(value));
    // bool 1, int 2 -> 20, float .5 -> 50, "abc" -> 3000, null -> 10000, 1+2+3 -> 600000,
    // 4 elements -> 4000000, enum 1 -> 10000000; positive only when -1 and the pointer arrived.
    EXPECT_EQ(value, 14613071);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ScriptingInvocationTest, ValueAndReferenceResults)
{
    ScriptingInvocation makeVector(InvocationCallsMethod("MakeVector"));
    makeVector.arguments.AddFloat(2.0f);
    ScriptingObjectRef boxed = makeVector.InvokeObject();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(boxed), TalvoEngine::Vector3::StaticClass());
    // Points into the box, so it is valid only as long as the boxed object is. MakeVector(2) fills
    // in 2, 4 and 6.
    const auto* vector = static_cast<const TalvoEngine::Vector3*>(ScriptingUnbox(boxed));
    EXPECT_EQ(vector->x, 2.0f);
    EXPECT_EQ(vector->y, 4.0f);
    EXPECT_EQ(vector->z, 6.0f);

    ScriptingInvocation echo(InvocationCallsMethod("Echo"));
    // The two bytes C3 A9 form one character; the round trip through a managed string has to give
    // the same two bytes back, followed by the mark Echo appends.
    echo.arguments.AddString("h\xC3\xA9");
    EXPECT_EQ(ScriptingStringToUTF8(static_cast<ScriptingStringRef>(echo.InvokeObject())), "h\xC3\xA9!");

    // The block on the stack keeps its new string alive through a collection.
    ScriptingInvocation kept(InvocationCallsMethod("Echo"));
    kept.arguments.AddString("kept");
    // Has to run between adding the argument and the call. The string returned by AddString was
    // dropped, so this test holds no other reference to it.
    ScriptingCollectGarbage();
    EXPECT_EQ(ScriptingStringToUTF8(static_cast<ScriptingStringRef>(kept.InvokeObject())), "kept!");

    ScriptingInvocation nothing(InvocationCallsMethod("Nothing"));
    ScriptingExceptionRef exception = nullptr;
    // A method without a result also returns null, so a null result alone does not mean failure;
    // the exception tells the two apart.
    EXPECT_EQ(nothing.Invoke(&exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(ScriptingInvocationTest, InstanceAndValueTypeTargets)
{
    ScriptingClassRef thingClass = FindScriptingClass("ScriptingTests.dll", "Scripts", "Thing");
    ScriptingObjectRef thing = ScriptingObjectNew(thingClass);
    // The constructor sets the value to 5; without this call the new object would still hold 0 and
    // both checks below would fail.
    ScriptingObjectConstructAndLog(thing);
    ScriptingInvocation get(thingClass, "Get");
    get.target = thing;
    // Passing null for the exception is allowed when the caller does not want it.
    EXPECT_EQ(get.InvokeInt(nullptr), 5);

    ScriptingInvocation count(InvocationCallsMethod("CountThing"));
    count.arguments.AddObject(thing);
    EXPECT_EQ(count.InvokeInt(nullptr), 5);

    // A value-type receiver is passed as the address of the value itself.
    TalvoEngine::Vector3 vector{1, 2, 4};
    ScriptingInvocation sum(ScriptingClassGetMethodByName(TalvoEngine::Vector3::StaticClass(), "Sum", 0));
    // The cast only satisfies the parameter type. This address has no object header, so code that
    // took it for an object would read the vector's floats as its class.
    sum.target = reinterpret_cast<ScriptingObjectRef>(&vector);
    ScriptingObjectRef result = sum.InvokeObject();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<float*>(ScriptingUnbox(result)), 7.0f);

    // Without a value to call on, the call is refused instead of reading near address 0.
    ScriptingInvocation noValue(sum.method);
    // The exception is expected here, so it is kept out of the log.
    noValue.logException = false;
    ScriptingExceptionRef exception = nullptr;
    EXPECT_EQ(noValue.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
}

TEST_F(ScriptingInvocationTest, InvokeBoolAndInt)
{
    ScriptingInvocation positive(InvocationCallsMethod("IsPositive"));
    positive.arguments.AddInt(3);
    EXPECT_TRUE(positive.InvokeBool(nullptr));

    ScriptingInvocation negative(InvocationCallsMethod("IsPositive"));
    negative.arguments.AddInt(-3);
    EXPECT_FALSE(negative.InvokeBool(nullptr));

    ScriptingInvocation throwing(InvocationCallsMethod("Throw"));
    throwing.arguments.AddString("no");
    throwing.logException = false;
    ScriptingExceptionRef exception = nullptr;
    // An exception also yields false, the same as a real false result, so a caller who needs the
    // difference must look at the exception.
    EXPECT_FALSE(throwing.InvokeBool(&exception));
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(throwing.InvokeInt(&exception), 0);

    // A method without a result, or of another type, reads as false / 0.
    ScriptingInvocation nothing(InvocationCallsMethod("Nothing"));
    EXPECT_FALSE(nothing.InvokeBool(nullptr));
    ScriptingInvocation vector(InvocationCallsMethod("MakeVector"));
    vector.arguments.AddFloat(1);
    // The result's type is checked before it is read. Taking the first four bytes of the boxed
    // vector as an int would give 1065353216, the bit pattern of 1.0f, instead of 0.
    EXPECT_EQ(vector.InvokeInt(nullptr), 0);
}

TEST_F(ScriptingInvocationTest, ThrownExceptionIsCaughtStoredAndLoggedWithContext)
{
    ScriptingInvocation invocation(InvocationCallsMethod("Throw"));
    invocation.arguments.AddString("bad value");
    // The ID comes back as the entry's instanceID, which links the log line to the object the call
    // was made for.
    invocation.logContextInstanceID = 42;
    ScriptingExceptionRef exception = nullptr;
    EXPECT_EQ(invocation.Invoke(&exception), nullptr);
    ASSERT_NE(exception, nullptr);
    // The exception is available in two places, and both refer to the same object.
    EXPECT_EQ(invocation.lastException, exception);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");

    ASSERT_EQ(log.entries.size(), 1u);
    const LoggedEntry& entry = log.entries[0];
    EXPECT_EQ(entry.message, "ArgumentException: bad value");
    // The console receives the raw trace, while the entry's stackTrace has passed through the
    // managed postprocessing, which the test helper marks with its prefix.
    EXPECT_EQ(entry.consoleStackTrace, "Scripts.Calls:Throw ()\n");
    EXPECT_EQ(entry.stackTrace, "post:Scripts.Calls:Throw ()\n");
    EXPECT_EQ(entry.errorNumber, 0);
    EXPECT_EQ(entry.file, "currently not available on tarnix");
    EXPECT_EQ(entry.line, -1);
    EXPECT_EQ(entry.flags, 0x20104);
    EXPECT_EQ(entry.instanceID, 42);

    // With logging off the caller still gets the exception, and nothing is written.
    ScriptingInvocation quiet(InvocationCallsMethod("Throw"));
    quiet.arguments.AddString("quiet");
    quiet.logException = false;
    EXPECT_EQ(quiet.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    EXPECT_NE(quiet.lastException, nullptr);
    // Still the one entry of the first call.
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(ScriptingInvocationTest, StackTraceListsManagedFramesInnermostFirst)
{
    ScriptingInvocation invocation(InvocationCallsMethod("ThrowFromFrames"));
    invocation.logContextInstanceID = -8;
    // InvokeObject has no out parameter for the exception, so the test reads the failure from the
    // log entry.
    invocation.InvokeObject();
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "InvalidOperationException: deep failure");
    // One line for each managed frame, with the throwing method first and its caller after it,
    // each ending in a newline.
    EXPECT_EQ(log.entries[0].consoleStackTrace, "Scripts.Helper:Inner ()\nScripts.Calls:ThrowFromFrames ()\n");
    EXPECT_EQ(log.entries[0].instanceID, -8);
}

TEST_F(ScriptingInvocationTest, MissingOrNullMethodIsHandled)
{
    ScriptingInvocation byName("ScriptingTests.dll", "Scripts", "Calls", "Sum");
    EXPECT_EQ(byName.method, InvocationCallsMethod("Sum"));

    ScriptingInvocation missingMethod("ScriptingTests.dll", "Scripts", "Calls", "NoSuchMethod");
    ScriptingInvocation missingClass("ScriptingTests.dll", "Scripts", "NoSuchClass", "Sum");
    // The cast selects the constructor that takes a class; a failed class lookup would hand over
    // the same null.
    ScriptingInvocation fromNullClass(static_cast<ScriptingClassRef>(nullptr), "Sum");
    ScriptingInvocationNoArgs noArgs;
    // The list needs a single element type, so the pointers are cast to the base class that
    // ScriptingInvocation shares with the variant without arguments.
    for (ScriptingInvocationNoArgs* invocation : {static_cast<ScriptingInvocationNoArgs*>(&missingMethod),
                                                  static_cast<ScriptingInvocationNoArgs*>(&missingClass),
                                                  static_cast<ScriptingInvocationNoArgs*>(&fromNullClass), &noArgs})
    {
        EXPECT_EQ(invocation->method, nullptr);
        // A value other than null shows that Invoke clears the out parameter even when there is
        // nothing to call. Starting from null, the check below would pass either way.
        ScriptingExceptionRef exception = reinterpret_cast<ScriptingExceptionRef>(0x1);
        EXPECT_EQ(invocation->Invoke(&exception), nullptr);
        EXPECT_EQ(exception, nullptr);
    }
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(log.messages.empty()); // lookups by name are silent
}

// Arguments that do not fit are refused before the call: the runtime's invokers
// trust their argument pointers, so running them would read garbage or crash.
TEST_F(ScriptingInvocationTest, MismatchedArgumentsAreRefusedNotRun)
{
    ScriptingClassRef thingClass = FindScriptingClass("ScriptingTests.dll", "Scripts", "Thing");
    // Left unconstructed, because the checks look at its class and not at its fields.
    ScriptingObjectRef other = ScriptingObjectNew(FindScriptingClass("ScriptingTests.dll", "Scripts", "Other"));
    ScriptingObjectRef thing = ScriptingObjectNew(thingClass);

    struct Case
    {
        const char* what;
        ScriptingMethodRef method;
        ScriptingObjectRef target;
        // A plain function pointer, so the lambdas below cannot capture anything; the object of
        // the wrong class has to reach them as the second parameter.
        void (*fill)(ScriptingArguments&, ScriptingObjectRef);
        const char* message;
    };
    const Case cases[] = {
        {"too few", InvocationCallsMethod("Sum"), nullptr, [](ScriptingArguments& a, ScriptingObjectRef) { a.AddInt(1); }, "Parameter count mismatch."},
        {"none for two", InvocationCallsMethod("Sum"), nullptr, [](ScriptingArguments&, ScriptingObjectRef) {}, "Parameter count mismatch."},
        {"string for int", InvocationCallsMethod("Sum"), nullptr,
         [](ScriptingArguments& a, ScriptingObjectRef) {
             // The second argument fits, so the message must name the first, and it counts from 0.
             a.AddString("1");
             a.AddInt(2);
         },
         "Argument 0 does not match the parameter's type."},
        {"int for string", InvocationCallsMethod("Echo"), nullptr, [](ScriptingArguments& a, ScriptingObjectRef) { a.AddInt(7); },
         "Argument 0 does not match the parameter's type."},
        {"float for bool", InvocationCallsMethod("IsPositive"), nullptr, [](ScriptingArguments& a, ScriptingObjectRef) { a.AddFloat(1); },
         "Argument 0 does not match the parameter's type."},
        {"object of another class", InvocationCallsMethod("CountThing"), nullptr,
         [](ScriptingArguments& a, ScriptingObjectRef o) { a.AddObject(o); },
         "Object of type 'Scripts.Other' cannot be converted to type 'Scripts.Thing'."},
        {"target of another class", ScriptingClassGetMethodByName(thingClass, "Get", 0), other,
         [](ScriptingArguments&, ScriptingObjectRef) {}, "Object does not match target type."},
        {"eleven arguments", InvocationCallsMethod("Mixed"), nullptr,
         [](ScriptingArguments& a, ScriptingObjectRef) {
             // One more than the ten that Mixed takes. An int does not fit its string parameter
             // either, yet the count is what gets reported, so it is checked before the types.
             for (int i = 0; i < 11; ++i)
                 a.AddInt(i);
         },
         "Parameter count mismatch."},
    };
    int32_t context = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied for each case so that exactly one entry is expected every time.
        log.entries.clear();
        ScriptingInvocation invocation(c.method);
        invocation.target = c.target;
        // A new ID for each case, starting at 101, ties the entry found below to this invocation
        // and not to an earlier one.
        invocation.logContextInstanceID = ++context;
        c.fill(invocation.arguments, other);
        ScriptingExceptionRef exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, std::string("ArgumentException: ") + c.message);
        EXPECT_EQ(log.entries[0].instanceID, context);
    }

    // Null references fit any reference parameter; a null receiver is the method's
    // own NullReferenceException.
    ScriptingInvocation nullArgument(InvocationCallsMethod("CountThing"));
    nullArgument.arguments.AddObject(nullptr);
    // The -1 is CountThing's own answer to null, which shows that the method ran; a refused call
    // would have given 0.
    EXPECT_EQ(nullArgument.InvokeInt(nullptr), -1);
    ScriptingInvocation nullTarget(ScriptingClassGetMethodByName(thingClass, "Get", 0));
    ScriptingExceptionRef exception = nullptr;
    nullTarget.logException = false;
    nullTarget.Invoke(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
    (void)thing;
}

// The receiver checks of a call without arguments are made once per receiver class: a
// receiver of another class, a null one or a value target after calls that passed must
// still be refused, and the calls that passed must keep passing.
TEST_F(ScriptingInvocationTest, ReceiverChecksHoldAfterCallsThatPassed)
{
    ScriptingClassRef thingClass = FindScriptingClass("ScriptingTests.dll", "Scripts", "Thing");
    ScriptingObjectRef thing = ScriptingObjectNew(thingClass);
    ScriptingObjectConstructAndLog(thing);
    ScriptingObjectRef other = ScriptingObjectNew(FindScriptingClass("ScriptingTests.dll", "Scripts", "Other"));
    // Fetched once and used for every call below, so that a check remembered for this method is
    // the one being tested.
    ScriptingMethodRef get = ScriptingClassGetMethodByName(thingClass, "Get", 0);
    // The second round repeats the good calls after the refusals, so a refusal must not spoil a
    // receiver that passed before.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        // The first call makes the receiver check, and the second relies on what it left behind.
        for (int call = 0; call < 2; ++call)
        {
            ScriptingExceptionRef exception = nullptr;
            ScriptingObjectRef result = ScriptingMethodInvokeNoArgs(get, thing, &exception);
            ASSERT_EQ(exception, nullptr);
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(*static_cast<int32_t*>(ScriptingUnbox(result)), 5);
        }
        struct Wrong
        {
            ScriptingObjectRef target;
            const char* exception;
        };
        // The wrong receiver comes twice, with null in between, so being refused once must not
        // count as having been checked and accepted.
        for (const Wrong& wrong : {Wrong{other, "ArgumentException"}, Wrong{nullptr, "NullReferenceException"}, Wrong{other, "ArgumentException"}})
        {
            ScriptingExceptionRef exception = nullptr;
            EXPECT_EQ(ScriptingMethodInvokeNoArgs(get, wrong.target, &exception), nullptr);
            ASSERT_NE(exception, nullptr);
            EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), wrong.exception);
        }
    }
    // These calls go to ScriptingMethodInvokeNoArgs directly, which returns the exception without
    // logging it; the log entries seen in the other tests come from ScriptingInvocation.
    EXPECT_TRUE(log.entries.empty());

    // A value-type method's target is the value itself, never an object with a class word:
    // calls that passed do not let a missing value through.
    TalvoEngine::Vector3 vector{1, 2, 4};
    ScriptingMethodRef sum = ScriptingClassGetMethodByName(TalvoEngine::Vector3::StaticClass(), "Sum", 0);
    for (int call = 0; call < 2; ++call)
    {
        ScriptingExceptionRef exception = nullptr;
        ScriptingObjectRef result = ScriptingMethodInvokeNoArgs(sum, reinterpret_cast<ScriptingObjectRef>(&vector), &exception);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(*static_cast<float*>(ScriptingUnbox(result)), 7.0f);
    }
    ScriptingExceptionRef exception = nullptr;
    // The address passed twice just before, so this call would read from address 0 if the earlier
    // result were reused.
    EXPECT_EQ(ScriptingMethodInvokeNoArgs(sum, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
}

TEST_F(ScriptingInvocationTest, CheckAndAdjustArgumentCount)
{
    ScriptingInvocation one(InvocationCallsMethod("Echo"));
    one.arguments.AddString("a");
    one.arguments.AddString("b");
    one.arguments.AddString("c");
    EXPECT_FALSE(one.Check());
    // Invoke would answer a wrong count with an ArgumentException; this variant just returns null
    // and does not run the method.
    EXPECT_EQ(one.InvokeIfArgumentsMatch(), nullptr);
    EXPECT_TRUE(log.entries.empty()); // refused silently
    // Cuts surplus arguments from the end: of a, b and c only the first is left, as the result
    // below shows.
    one.AdjustArgumentCount();
    EXPECT_EQ(one.arguments.GetCount(), 1);
    EXPECT_TRUE(one.Check());
    EXPECT_EQ(ScriptingStringToUTF8(static_cast<ScriptingStringRef>(one.InvokeIfArgumentsMatch())), "a!");

    ScriptingInvocation ten(InvocationCallsMethod("Mixed"));
    ten.arguments.AddInt(1);
    ten.arguments.AddInt(2);
    ten.arguments.AddInt(3);
    ten.AdjustArgumentCount();
    // The adjustment only removes. Three arguments for ten parameters stay three, and nothing is
    // filled in for the rest.
    EXPECT_EQ(ten.arguments.GetCount(), 3);

    // The same invocation may run again with the same arguments.
    ScriptingInvocation sum(InvocationCallsMethod("Sum"));
    sum.arguments.AddInt(20);
    sum.arguments.AddInt(22);
    EXPECT_EQ(sum.InvokeInt(nullptr), 42);
    // The first run leaves both the method and the argument block as they were, so 20 + 22 is
    // added again.
    EXPECT_EQ(sum.InvokeInt(nullptr), 42);
}

// (Unused where the release build skips the case below.)
[[maybe_unused]] int32_t SumOfTwoAndThree()
{
    // The lookup and the call both happen on the calling thread, so the thread that runs this
    // helper is the one that the check judges.
    ScriptingInvocation sum(InvocationCallsMethod("Sum"));
    sum.arguments.AddInt(2);
    sum.arguments.AddInt(3);
    return sum.InvokeInt(nullptr);
}

// A worker that calls a script without being attached stops the process at once, naming
// the method: script code must never run beside the main thread's unnoticed. The same call
// from an attached worker, as the loading thread and the mixer's filters make, runs.
using ScriptingInvocationDeathTest = ScriptingInvocationTest;
// The suite name ends in DeathTest, which makes googletest run it ahead of the ordinary suites,
// while the alias keeps the same fixture.
TEST_F(ScriptingInvocationDeathTest, AScriptCalledFromAWorkerThatIsNotAttachedStopsTheProcess)
{
#if defined(NDEBUG)
    GTEST_SKIP() << "the release build leaves the thread check out";
#else
    // Stays 0 if the worker may not call managed code, so the check for 5 also fails when
    // attaching did not work.
    int32_t attachedSum = 0;
    std::thread attached(
        [&]
        {
            // Declared before the call so that the attachment lasts until the script has returned.
            ScriptingThreadAttachScope attach;
            if (attach.CanCallManagedCode())
                attachedSum = SumOfTwoAndThree();
        });
    // The join comes before the read, so the worker's write to attachedSum has finished by then.
    attached.join();
    EXPECT_EQ(attachedSum, 5);

    // The child starts afresh: this process already runs the collector's threads.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child runs the test program again and goes through this test from its top,
    // so the attached call above is made there too before the fatal one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The join inside the block makes the child wait for the worker to reach the check. Without it
    // the thread object would be destroyed while joinable, which ends the process as well, but
    // without the expected message. The pattern escapes the dot so that it matches only a dot.
    EXPECT_DEATH(
        {
            std::thread worker([] { SumOfTwoAndThree(); });
            worker.join();
        },
        "Managed method Calls\\.Sum called off the main thread by a thread not attached to scripting");
    // The flag is global to the process, so the saved value is put back for any death test that
    // follows.
    GTEST_FLAG_SET(death_test_style, style);
#endif
}
} // namespace
