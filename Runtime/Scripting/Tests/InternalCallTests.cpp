/*
 * Checks how managed code reaches native functions: registration and lookup of internal calls by
 * name, the errors raised when a call or a native object is absent, and the conventions for bools
 * and lists that cross the border. The fixture's tests mostly go through managed methods of the
 * Calls class, so the path from script to binding and back is covered, with exceptions returned
 * through ScriptingInvocation. The registry outlives a single test, so tests register under names
 * of their own. The convention tests at the end call the helpers directly.
 */
#include <gtest/gtest.h>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingTestLog.h"
#include "Runtime/Startup/RegistrationLists.h"
#include "Runtime/Time/TimeBindings.h"

using namespace ScriptingTests;

namespace
{
// Passes -1 instead of a parameter count, so one helper finds both ReadTime, invoked without
// arguments, and CallUnwrap, invoked with one.
ScriptingMethodRef CallsMethod(const char* name)
{
    return ScriptingClassGetMethodByName(FindScriptingClass("ScriptingTests.dll", "Scripts", "Calls"), name, -1);
}

// For a null or destroyed wrapper GetNativeObjectOrThrow raises the managed exception and does not
// return, so the dereference is reached only with a native object.
int32_t NativeUnwrap(ScriptingObjectRef wrapper)
{
    return *GetNativeObjectOrThrow<int32_t>(wrapper);
}

int32_t First()
{
    return 1;
}
// Returns another value than First, so the bodies differ and a linker that folds identical
// functions cannot give both one address, which the replacement test compares.
int32_t Second()
{
    return 2;
}

class InternalCallTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetManagedHelpers(log); }
    LogCapture log;
};

TEST_F(InternalCallTest, StartUpRegistersTheListedCallsSoManagedCodeResolvesThem)
{
    // Managed code asks with the signature; the name without it is what is registered.
    EXPECT_EQ(aot::LookupInternalCall("TalvoEngine.Time::get_time()"), aot::NativeCall<&Time_CUSTOM_get_time>().address);
    // Goes over the real start-up list, so an entry added there is checked without a change here;
    // the trace names the entry that fails.
    for (const InternalCallRegistration& entry : GetInternalCallRegistrations())
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(aot::LookupInternalCall(entry.name), entry.implementation().address);
    }

    // And through a managed wrapper: no time manager here, so the binding answers 0.
    ScriptingInvocation readTime(CallsMethod("ReadTime"));
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = readTime.Invoke(&exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<float*>(ScriptingUnbox(result)), 0.0f);
}

TEST_F(InternalCallTest, UnregisteredCallRaisesMissingMethodOnEveryCall)
{
    // The second round shows that a failed lookup leaves nothing behind that would make a later
    // call succeed or fail in another way.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ScriptingInvocation invocation(CallsMethod("ReadMissing"));
        // The exception is expected and is taken through the out parameter, so it is kept out of
        // the log.
        invocation.logException = false;
        ScriptingExceptionRef exception = nullptr;
        EXPECT_EQ(invocation.Invoke(&exception), nullptr);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "MissingMethodException");
        EXPECT_EQ(ScriptingStringToUTF8(exception->m_Message), "TalvoEngine.Nowhere::get_nothing()");
    }
}

TEST_F(InternalCallTest, RegisteringANameAgainReplacesIt)
{
    ScriptingRegisterInternalCall("ScriptingTests.Twice::Get", aot::NativeCall<&First>());
    ScriptingRegisterInternalCall("ScriptingTests.Twice::Get", aot::NativeCall<&Second>());
    // The lookup carries a parameter list although the name was registered without one and neither
    // function takes a parameter: the part from the bracket on plays no role in the match.
    EXPECT_EQ(aot::LookupInternalCall("ScriptingTests.Twice::Get(System.Int32)"), aot::NativeCall<&Second>().address);
    // Names are exact: another case or a missing namespace does not resolve.
    EXPECT_EQ(aot::LookupInternalCall("scriptingtests.Twice::Get()"), nullptr);
    EXPECT_EQ(aot::LookupInternalCall("Twice::Get()"), nullptr);
}

TEST_F(InternalCallTest, UnwrappingAReceiverWithoutNativeObjectRaisesAnEmptyNullReference)
{
    ScriptingRegisterInternalCall("ScriptingTests.Natives::Unwrap", aot::NativeCall<&NativeUnwrap>());
    // A plain int32 stands for the native object; the wrapper holds its address, so it has to live
    // until the invocation is over.
    int32_t native = 77;
    ScriptingObjectRef alive = ScriptingObjectNew(TalvoEngine::Object::StaticClass());
    ScriptingObjectSetInstanceID(alive, -2);
    ScriptingObjectSetCachedPtr(alive, &native);
    // Keeps an instance ID but gets no native address, which is what a wrapper looks like once its
    // native object is gone.
    ScriptingObjectRef destroyed = ScriptingObjectNew(TalvoEngine::Object::StaticClass());
    ScriptingObjectSetInstanceID(destroyed, -4);

    ScriptingInvocation ok(CallsMethod("CallUnwrap"));
    ok.arguments.AddObject(alive);
    EXPECT_EQ(ok.InvokeInt(nullptr), 77);

    // The cast gives both list elements the same type; a bare nullptr next to a ScriptingObjectRef
    // would leave the loop's type undeducible.
    for (ScriptingObjectRef wrapper : {static_cast<ScriptingObjectRef>(nullptr), destroyed})
    {
        ScriptingInvocation invocation(CallsMethod("CallUnwrap"));
        invocation.arguments.AddObject(wrapper);
        invocation.logException = false;
        ScriptingExceptionRef exception = nullptr;
        invocation.Invoke(&exception);
        ASSERT_NE(exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "NullReferenceException");
        EXPECT_EQ(ScriptingStringToUTF8(exception->m_Message), "");
    }
}

// Incoming values can be any integer, so 2 and -1 count as true; outgoing ones are held to 1 and
// 0.
TEST(InternalCallConventions, BoolsAreAnyNonZeroInAndExactlyOneOut)
{
    EXPECT_TRUE(ScriptingBoolIn(2));
    EXPECT_TRUE(ScriptingBoolIn(-1));
    EXPECT_FALSE(ScriptingBoolIn(0));
    EXPECT_EQ(ScriptingBoolOut(true), 1);
    EXPECT_EQ(ScriptingBoolOut(false), 0);
}

TEST(InternalCallConventions, FillingAListKeepsALongEnoughArrayAndBumpsTheVersionOnce)
{
    using ObjectList = System::Collections::Generic::List<System::Object*>;
    // Room for 4: the three items added below and the later fill with two both fit, so the array
    // has no reason to change until six arrive.
    ObjectList* list = aot::New<ObjectList>(4);
    ScriptingObjectRef a = ScriptingStringNew("a");
    ScriptingObjectRef b = ScriptingStringNew("b");
    ScriptingObjectRef c = ScriptingStringNew("c");
    list->Add(a);
    list->Add(a);
    list->Add(a);
    // Taken after the three Add calls, which may change the version themselves, so the difference
    // below belongs to the fill alone.
    const int32_t version = ScriptingListGetVersion(list);
    ScriptingArrayRef items = ScriptingListGetItems(list);

    const ScriptingObjectRef two[] = {b, c};
    ScriptingFillList(list, System::Object::StaticClass(), two, 2);
    EXPECT_EQ(ScriptingListGetItems(list), items); // filled in place
    EXPECT_EQ(ScriptingListGetSize(list), 2);
    EXPECT_EQ(ScriptingListGetVersion(list), version + 1);
    EXPECT_EQ(ScriptingArrayGetElement(items, 0), b);
    EXPECT_EQ(ScriptingArrayGetElement(items, 1), c);
    EXPECT_EQ(ScriptingArrayGetElement(items, 2), a); // left unless asked to clear
    // Slot 2 lies beyond the size of 2 and is not visible through the list, but a reference left
    // there keeps its object reachable for the collector; the last argument clears it.
    ScriptingFillList(list, System::Object::StaticClass(), two, 2, true);
    EXPECT_EQ(ScriptingArrayGetElement(items, 2), nullptr);

    const ScriptingObjectRef six[] = {a, b, c, a, b, c};
    // Six items do not fit in 4 slots, so a new array replaces the old one. It is exactly 6 long,
    // with no spare room as doubling would give.
    ScriptingFillList(list, System::Object::StaticClass(), six, 6);
    ScriptingArrayRef grown = ScriptingListGetItems(list);
    EXPECT_NE(grown, items);
    EXPECT_EQ(ScriptingArrayLength(grown), 6);
    EXPECT_EQ(ScriptingListGetSize(list), 6);
    EXPECT_EQ(list->get_Item(5), c);

    ScriptingListData data = ScriptingReadList(list);
    EXPECT_EQ(data.items, grown);
    EXPECT_EQ(data.count, 6);
    EXPECT_EQ(ScriptingReadList(nullptr).count, 0);
    // A count beyond the array (a corrupted list) is never read past the array.
    int32_t bogus = 1000;
    // Writes the size field directly, as no list method would set 1000 over an array of 6.
    // ScriptingReadList then answers with the smaller of the two, 6.
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListSizeOffset, &bogus, sizeof(bogus));
    EXPECT_EQ(ScriptingReadList(list).count, 6);
}
} // namespace
