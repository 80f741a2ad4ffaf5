// The managed touch-screen keyboard's internal calls over the shell's one keyboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Platform/iOS/KeyboardBindings.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

namespace keyboard_bindings_test
{
using ScriptingTests::FakeHandleObject;

// The shell callbacks capture nothing, so what they note goes into one static list that the tests
// read back.
std::vector<std::string>& KeyboardCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// The shell's keyboard, noting what the engine asks of it.
ShellCallbacks KeyboardShell()
{
    // The list outlives a test, so it is emptied here, which SetUp reaches before each test.
    KeyboardCalls().clear();
    ShellCallbacks shell;
    shell.keyboardOpen = [](int32_t type, int32_t autocorrection, bool multiline, bool secure, int32_t appearance,
                            const char* text, const char* placeholder)
    {
        // A longer line would be cut at 255 characters, never written past the buffer.
        char line[256];
        std::snprintf(line, sizeof(line), "open %d %d %d %d %d '%s' '%s'", type, autocorrection, multiline, secure,
                      appearance, text, placeholder);
        KeyboardCalls().push_back(line);
    };
    shell.keyboardShow = [] { KeyboardCalls().push_back("show"); };
    shell.keyboardHide = [] { KeyboardCalls().push_back("hide"); };
    shell.keyboardSetText = [](const char* text) { KeyboardCalls().push_back(std::string("text ") + text); };
    // The four queries leave no entry in the list, so the expected lists hold changes only. Their
    // answers, "typed" and true, differ from the "" and false of a keyboard without a record, so a
    // test can tell which of the two replied.
    shell.keyboardGetText = [] { return "typed"; };
    shell.keyboardIsActive = [] { return true; };
    shell.keyboardIsDone = [] { return true; };
    shell.keyboardCanceled = [] { return true; };
    return shell;
}

class KeyboardBindingTest : public ScriptingTests::ManagedRuntimeTest
{
protected:
    void SetUp() override { SetShellCallbacks(KeyboardShell()); }
    void TearDown() override
    {
        // Runs while the test's shell is still installed, so a show set off here reaches the
        // recording callbacks.
        ShowPendingKeyboard(); // forgets a pending show
        SetShellCallbacks(ShellCallbacks());
    }
    // A null reference is spelled "(null)", so that a test expecting "" fails if it gets null
    // instead of an empty string.
    static std::string Text(ScriptingStringRef string) { return string != nullptr ? ScriptingStringToUTF8(string).c_str() : "(null)"; }
};

TEST_F(KeyboardBindingTest, TheConstructorOpensTheShellsKeyboardAndTheCallsReachIt)
{
    FakeHandleObject managed;
    // Any non-zero word is true.
    const KeyboardConstructorArguments arguments{3, 2, 0, 1, 0};
    TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(managed.Ref(), &arguments,
                                                                            ScriptingStringNew("hello"),
                                                                            ScriptingStringNew("name"));
    // The native keyboard tied to the managed object; the assertion below guards the calls made
    // through it.
    const KeyboardOnScreen* keyboard = managed.Record<KeyboardOnScreen>();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->GetKeyboardType(), 3);
    EXPECT_STREQ(keyboard->GetPlaceholder().c_str(), "name");
    EXPECT_TRUE(keyboard->GetAutocorrection());
    EXPECT_TRUE(keyboard->GetSecure());
    EXPECT_TRUE(IsKeyboardShowPending()) << "shown at the shell's next repaint";
    // The arguments {3, 2, 0, 1, 0} arrive in order, with autocorrection 2 turned into 1. There is
    // no "show" entry, because the constructor opens the keyboard and leaves showing it pending.
    EXPECT_EQ(KeyboardCalls(), std::vector<std::string>{"open 3 1 0 1 0 'hello' 'name'"});

    KeyboardCalls().clear();
    // The text is asked of the shell, so the answer is "typed" and not the "hello" given to the
    // constructor.
    EXPECT_EQ(Text(TouchScreenKeyboard_CUSTOM_get_text(managed.Ref())), "typed");
    TouchScreenKeyboard_CUSTOM_set_text(managed.Ref(), ScriptingStringNew("burnt"));
    EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_active(managed.Ref()), 1);
    EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_done(managed.Ref()), 1);
    EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_wasCanceled(managed.Ref()), 1);
    TouchScreenKeyboard_CUSTOM_set_active(managed.Ref(), 0);
    // 7 stands for any non-zero word: it has to show the keyboard just as 1 would.
    TouchScreenKeyboard_CUSTOM_set_active(managed.Ref(), 7);
    EXPECT_EQ(KeyboardCalls(), (std::vector<std::string>{"text burnt", "hide", "show"}));
    TouchScreenKeyboard_CUSTOM_Destroy(managed.Ref());
}

// After Destroy (and for no object at all) the keyboard is no error: "" (not null), false,
// and changes that reach nothing.
TEST_F(KeyboardBindingTest, WithoutItsRecordTheKeyboardAnswersEmptyValues)
{
    FakeHandleObject managed;
    const KeyboardConstructorArguments arguments{0, 0, 0, 0, 0};
    // Null text and placeholder are accepted by the constructor.
    TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(managed.Ref(), &arguments, nullptr, nullptr);
    TouchScreenKeyboard_CUSTOM_Destroy(managed.Ref());
    EXPECT_EQ(managed.Record<KeyboardOnScreen>(), nullptr);
    // A repeated Destroy and one for no object have no result to compare; they just have to return
    // without touching a record.
    TouchScreenKeyboard_CUSTOM_Destroy(managed.Ref());
    TouchScreenKeyboard_CUSTOM_Destroy(nullptr);

    // Drops the "open" entry from the constructor, so that the final check for an empty list
    // covers the calls in the loop alone.
    KeyboardCalls().clear();
    // A destroyed object and a null reference reach the bindings in different ways but must get
    // the same answers.
    for (ScriptingObjectRef self : {managed.Ref(), static_cast<ScriptingObjectRef>(nullptr)})
    {
        SCOPED_TRACE(self == nullptr ? "no object" : "destroyed");
        EXPECT_EQ(Text(TouchScreenKeyboard_CUSTOM_get_text(self)), "");
        EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_active(self), 0);
        EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_done(self), 0);
        EXPECT_EQ(TouchScreenKeyboard_CUSTOM_get_wasCanceled(self), 0);
        TouchScreenKeyboard_CUSTOM_set_text(self, ScriptingStringNew("lost"));
        TouchScreenKeyboard_CUSTOM_set_active(self, 1);
    }
    EXPECT_TRUE(KeyboardCalls().empty());
}
} // namespace keyboard_bindings_test
