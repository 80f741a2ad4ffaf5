// The on-screen keyboard over the headless host, through the engine's keyboard functions.
#include "Classes/Tests/AppShellTestSupport.h"

#include "Classes/UI/Keyboard.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/Foundation/FoundationText.h"

using namespace uikit;

namespace
{
// Each test starts with the app launched, which is what creates the keyboard instance that
// Keyboard() dereferences. Type and Show run the main loop until it is idle, so the checks after
// them see the finished state.
struct KeyboardTest : AppShellFixture
{
    void SetUp() override
    {
        AppShellFixture::SetUp();
        LaunchAndStart();
    }
    KeyboardDelegate& Keyboard() { return *KeyboardDelegate::Existing(); }
    void Type(const std::string& text)
    {
        Application::Shared().PostText(text);
        RunLoop::Main().RunUntilIdle();
    }
    // Opens with autocorrection on, plain text and appearance 0. It neither shows the keyboard nor
    // runs the loop, so a test can look at the state between opening and showing.
    void Open(int32_t type, bool multiline, const char* text = nullptr)
    {
        OnScreenKeyboardOpen(type, 1, multiline, false, 0, text, "name");
    }
    void Show()
    {
        OnScreenKeyboardShow();
        RunLoop::Main().RunUntilIdle();
    }
};
} // namespace

// A second Initialize must be reported through the assertion observer. The observer holds a
// reference to the local vector, so it is taken off again before the vector goes out of scope.
TEST_F(KeyboardTest, TheLaunchMakesTheOneInstance)
{
    ASSERT_NE(KeyboardDelegate::Existing(), nullptr);
    std::vector<std::string> failures;
    SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    KeyboardDelegate::Initialize();
    SetAssertionObserver(nullptr);
    EXPECT_EQ(failures, std::vector<std::string>{"[KeyboardDelegate Initialize] called after creating keyboard"});
}

TEST_F(KeyboardTest, NullTextOpensEmptyAndCancelGivesBackTheOpeningText)
{
    Open(0, false, nullptr);
    // Null comes back as an empty string, and the input already counts as active before Show.
    EXPECT_STREQ(OnScreenKeyboardGetText(), "");
    EXPECT_TRUE(OnScreenKeyboardIsActive());
    EXPECT_FALSE(OnScreenKeyboardIsDone());

    // Opening again needs no hide first: the new text replaces the old one. The keyboard remembers
    // "log" as the opening text, so after "logs" a cancel returns to it, whereas Done below keeps
    // the typed "oaks".
    Open(0, false, "log");
    EXPECT_EQ(Keyboard().GetTextField()->Placeholder(), "name");
    Show();
    ASSERT_TRUE(Keyboard().GetTextField()->IsFirstResponder());
    Type("s");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "logs");
    Keyboard().FieldToolbar()->Items()[2]->Press(); // Cancel
    EXPECT_TRUE(OnScreenKeyboardCanceled());
    EXPECT_TRUE(OnScreenKeyboardIsDone()) << "a cancel is done too";
    EXPECT_STREQ(OnScreenKeyboardGetText(), "log");
    EXPECT_FALSE(Keyboard().GetTextField()->IsFirstResponder());

    Open(0, false, "oak");
    Show();
    Type("s");
    Keyboard().FieldToolbar()->Items()[1]->Press(); // Done
    EXPECT_TRUE(OnScreenKeyboardIsDone());
    EXPECT_FALSE(OnScreenKeyboardCanceled());
    EXPECT_STREQ(OnScreenKeyboardGetText(), "oaks");
}

// In the single-line field a return ends the input and is not added to the text; the multi-line
// view in the next test keeps it as a character.
TEST_F(KeyboardTest, ReturnInTheFieldIsDone)
{
    Open(0, false, "ash");
    Show();
    Type("\n");
    EXPECT_TRUE(OnScreenKeyboardIsDone());
    EXPECT_STREQ(OnScreenKeyboardGetText(), "ash");
}

TEST_F(KeyboardTest, PictographsAreRefusedInTheFieldOnly)
{
    Open(0, false, "");
    Show();
    // The refused character must leave no trace and must not block what follows, so only the "a"
    // typed after it remains.
    Type("\u2600");
    Type("a");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "a");

    Open(0, true, "");
    Show();
    ASSERT_TRUE(Keyboard().GetTextView()->IsFirstResponder());
    EXPECT_EQ(Keyboard().GetTextView()->InputAccessoryView(), Keyboard().ViewToolbar());
    Type("\u2600\n");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "\u2600\n");
}

// The expected flags follow the function's own ranges, not Unicode's emoji property: U+2100 and
// U+1D000 count although neither is an emoji. "1" with U+20E3 counts because of the second
// character, while "e" with U+0301 shows that a combining mark alone is not enough. "ok" with
// U+2764 needs the walk to go on past ordinary letters.
TEST_F(KeyboardTest, PictographTestWalksComposedSequences)
{
    struct Case
    {
        const char* text;
        bool pictographic;
    };
    const Case cases[] = {
        {"a", false},
        {"\U0001F600", true},  // surrogate pair in the range
        {"\U0001FA00", false}, // past it
        {"\U0001D000", true},
        {"1\u20E3", true},     // keycap
        {"e\u0301", false},    // combining mark
        {"\u270A\uFE0F", true}, // raised fist with a variation selector
        {"\u2100", true},
        {"\u2980", false},
        {"\u2950", true},
        {"\u2B50", true},
        {"\u2B04", false},
        {"ok\u2764", true},
        {"", false},
    };
    // The function reads UTF-16, so U+1F600 reaches it as the pair D83D DE00. The lone half below
    // is built directly, since valid UTF-8 cannot express one.
    for (const Case& c : cases)
        EXPECT_EQ(HasPictographicCharacter(foundation::UTF8ToUTF16(c.text)), c.pictographic) << c.text;
    // A lone high surrogate is no pictograph.
    EXPECT_FALSE(HasPictographicCharacter(std::u16string(1, char16_t(0xD83D))));
}

// The autocorrection argument and the resulting trait run opposite ways: 0 gives trait 1, and 1
// gives trait 0. Capitalisation is not an argument at all but follows from the keyboard type: type
// 3 gives 0, type 0 gives 2.
TEST_F(KeyboardTest, TheMappingOfTheEngineArguments)
{
    OnScreenKeyboardOpen(3, 0, false, true, 1, "x", "");
    const TextInputTraits& traits = Keyboard().GetTextField()->Traits();
    EXPECT_EQ(traits.keyboardType, 3);
    EXPECT_EQ(traits.autocorrectionType, 1) << "no autocorrection";
    EXPECT_EQ(traits.keyboardAppearance, 1);
    EXPECT_TRUE(traits.secureTextEntry);
    EXPECT_EQ(traits.autocapitalizationType, 0) << "URLs are not capitalised";
    OnScreenKeyboardOpen(0, 1, false, false, 0, "x", "");
    EXPECT_EQ(Keyboard().GetTextField()->Traits().autocorrectionType, 0);
    EXPECT_EQ(Keyboard().GetTextField()->Traits().autocapitalizationType, 2);
}

TEST_F(KeyboardTest, ShownFieldSitsAboveTheKeyboard)
{
    Open(0, false, "birch");
    Show();
    TalvoView* view = TalvoGetMainView();
    ASSERT_NE(view, nullptr);
    Toolbar* toolbar = Keyboard().FieldToolbar();
    EXPECT_EQ(toolbar->Superview(), view);
    EXPECT_FALSE(toolbar->IsHidden());
    // The keyboard frame comes in screen coordinates and must be converted before it is compared
    // with frames inside the view. With a keyboard top of 300 and a status bar of 20, the 64-point
    // toolbar starts at 300 - 64 - 20 = 216 and ends at 280; the union checked last also covers
    // the 20 points between them.
    const Rect keyboard = view->ConvertRectFromView(Application::Shared().KeyboardFrame(), nullptr);
    const double statusBar = Application::Shared().StatusBarFrame().height;
    EXPECT_EQ(toolbar->Frame(), (Rect{0, keyboard.y - 64 - statusBar, keyboard.width, 64}));
    EXPECT_EQ(Keyboard().GetTextField()->Frame().width, keyboard.width - 154);
    // The area holds the keyboard and the toolbar.
    EXPECT_EQ(Keyboard().QueryArea(), RectUnion(keyboard, toolbar->Frame()));
}

// The hide request is a wish that the keyboard type can overrule: type 4 keeps its field and
// toolbar visible, type 0 hides both. The return key follows the outcome, not the request: 0 while
// the field is visible, 9 when it is hidden.
TEST_F(KeyboardTest, HideInputKeepsNumberPadsVisible)
{
    OnScreenKeyboardSetHideInput(true);
    Open(4, false, "12");
    Show();
    EXPECT_FALSE(Keyboard().InputHidden());
    EXPECT_FALSE(Keyboard().FieldToolbar()->IsHidden());
    EXPECT_EQ(Keyboard().GetTextField()->Traits().returnKeyType, 0);

    // The request made at the top outlives this hide, so the second Open takes it up without
    // setting it again.
    Keyboard().Hide();
    RunLoop::Main().RunUntilIdle();
    Open(0, false, "pine");
    Show();
    EXPECT_TRUE(Keyboard().InputHidden());
    EXPECT_TRUE(Keyboard().FieldToolbar()->IsHidden());
    EXPECT_TRUE(Keyboard().GetTextField()->IsHidden());
    EXPECT_EQ(Keyboard().GetTextField()->Traits().returnKeyType, 9);
    // Typed text still reaches the hidden field.
    Type("s");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "pines");

    // Turned off while active: applied at once.
    OnScreenKeyboardSetHideInput(false);
    EXPECT_FALSE(Keyboard().FieldToolbar()->IsHidden());
}

TEST_F(KeyboardTest, AFrameBelowTheViewHidesTheEditViewAndZeroesTheArea)
{
    Open(0, false, "elm");
    Show();
    // Makes sure there is an area to lose; otherwise the empty one expected below would prove
    // nothing.
    ASSERT_NE(Keyboard().QueryArea(), Rect());
    TalvoView* view = TalvoGetMainView();
    // The frame starts exactly at the view's bottom edge, so none of it overlaps the view: with a
    // height of 480 it would span 480 to 696. It is converted to screen coordinates because the
    // notification carries those.
    const Rect below = view->ConvertRectToView({0, view->Bounds().height, view->Bounds().width, 216}, nullptr);
    Ref<Dictionary> info = New<Dictionary>();
    info->Set(kKeyboardFrameEndUserInfoKey, MakeBox(below));
    NotificationCenter::Default().Post(kKeyboardDidChangeFrameNotification, nullptr, info.Get());
    EXPECT_TRUE(Keyboard().FieldToolbar()->IsHidden());
    EXPECT_EQ(Keyboard().QueryArea(), Rect());
    EXPECT_FALSE(OnScreenKeyboardIsActive()) << "the field toolbar is never the first responder";
}

// No toolbar item is pressed here; losing first responder is enough to make the input inactive and
// done and to empty the area.
TEST_F(KeyboardTest, TheSystemHidingTheKeyboardEndsTheInput)
{
    Open(0, false, "fir");
    Show();
    Keyboard().GetTextField()->ResignFirstResponder();
    RunLoop::Main().RunUntilIdle();
    EXPECT_FALSE(OnScreenKeyboardIsActive());
    EXPECT_TRUE(OnScreenKeyboardIsDone()) << "the field ending its editing is Done";
    EXPECT_EQ(Keyboard().QueryArea(), Rect());
}

TEST_F(KeyboardTest, SetTextReplacesTheWholeText)
{
    Open(0, true, "first");
    OnScreenKeyboardSetText("second");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "second");

    // The 7.x path replaces through the selection.
    Device::Current().SetSystemVersion("7.1");
    // The flags are worked out from the version string, so they have to be computed again after it
    // changes for the next SetText to take the older path.
    ComputeIOSVersionFlags();
    OnScreenKeyboardSetText("third");
    EXPECT_STREQ(OnScreenKeyboardGetText(), "third");
    // The caret ends up behind the five characters of "third" with nothing selected.
    EXPECT_EQ(Keyboard().GetTextView()->SelectedRange(), (TextRange{5, 0}));
}

// Here losing first responder must not end the input as it does when the system hides the
// keyboard: it stays active through the rotation, and that is how FinishReorientation knows to put
// the toolbar back and focus the field.
TEST_F(KeyboardTest, ReorientationTakesTheControlsOffAndBack)
{
    Open(0, false, "yew");
    Show();
    KeyboardDelegate::StartReorientation();
    EXPECT_FALSE(Keyboard().GetTextField()->IsFirstResponder());
    EXPECT_EQ(Keyboard().FieldToolbar()->Superview(), nullptr);
    KeyboardDelegate::FinishReorientation();
    RunLoop::Main().RunUntilIdle();
    EXPECT_TRUE(Keyboard().GetTextField()->IsFirstResponder());
    EXPECT_EQ(Keyboard().FieldToolbar()->Superview(), TalvoGetMainView());
    // Inactive: nothing happens.
    Keyboard().Hide();
    RunLoop::Main().RunUntilIdle();
    KeyboardDelegate::StartReorientation();
    KeyboardDelegate::FinishReorientation();
    EXPECT_FALSE(Keyboard().GetTextField()->IsFirstResponder());
}

// Uses no fixture, so no app is launched, and Destroy makes sure that no instance is left from an
// earlier test in the process. The calls must then do nothing, the text must be an empty string
// rather than null, and none of them may create an instance on the way.
TEST(KeyboardWithoutInstance, QueriesAnswerNothing)
{
    KeyboardDelegate::Destroy();
    OnScreenKeyboardShow();
    OnScreenKeyboardHide();
    EXPECT_STREQ(OnScreenKeyboardGetText(), "");
    EXPECT_FALSE(OnScreenKeyboardIsActive());
    EXPECT_FALSE(OnScreenKeyboardIsDone());
    EXPECT_FALSE(OnScreenKeyboardCanceled());
    EXPECT_EQ(KeyboardDelegate::Existing(), nullptr);
}
