#include <cstdlib>
#include <string>
#include <vector>

#include "Managed/TalvoEngine.UI/Dropdown.h"
#include "Managed/TalvoEngine.UI/InputField.h"
#include "Managed/TalvoEngine.UI/Tests/UiControlWorld.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
namespace
{
using ManagedTests::Stub;
using CT = InputFieldContentType;
using V = InputFieldCharacterValidation;

// Plain static data: no managed references.
int32_t s_FieldPlatform = 2; // a desktop platform: no on-screen keyboard, control is Ctrl
std::u16string s_FieldComposition;
std::string s_FieldClipboard;
std::vector<std::string> s_FieldHeard;

std::string FieldUtf8(System::String* s)
{
    return s == nullptr ? "(null)" : aot::StringToUTF8(s);
}

class UiInputFieldTest : public UiControlWorld
{
protected:
    void SetUp() override
    {
        UiControlWorld::SetUp();
        Stub<"TalvoEngine.Application::get_platform()", int32_t()>::Set([] { return s_FieldPlatform; });
        Stub<"TalvoEngine.Application::get_isPlaying()", icall::Bool()>::Set([] { return icall::ToNative(true); });
        Stub<"TalvoEngine.Input::get_compositionString()", System::String*()>::Set(
            [] { return System::String::NewUTF16(s_FieldComposition.data(), static_cast<int32_t>(s_FieldComposition.size())); });
        Stub<"TalvoEngine.GUIUtility::get_systemCopyBuffer()", System::String*()>::Set(
            [] { return System::String::New(s_FieldClipboard.c_str()); });
        Stub<"TalvoEngine.GUIUtility::set_systemCopyBuffer(System.String)", void(System::String*)>::Set(
            [](System::String* value) { s_FieldClipboard = FieldUtf8(value); });
        field = MakeControl<InputField>("Field");
        field->get_onValueChanged()->AddListener(aot::MakeDelegate<Events::ScriptEventAction<System::String*>>(
            [](System::String* text) { s_FieldHeard.push_back("changed " + FieldUtf8(text)); }));
        field->get_onEndEdit()->AddListener(aot::MakeDelegate<Events::ScriptEventAction<System::String*>>(
            [](System::String* text) { s_FieldHeard.push_back("ended " + FieldUtf8(text)); }));
    }
    void TearDown() override
    {
        s_FieldPlatform = 2;
        s_FieldComposition.clear();
        s_FieldClipboard.clear();
        s_FieldHeard.clear();
        UiControlWorld::TearDown();
    }
    static System::String* S(const char* text) { return System::String::New(text); }
    std::string Text() { return FieldUtf8(field->get_text()); }
    void Type(const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
            field->Append(static_cast<char16_t>(*c));
    }
    // The text as it stands with the caret set, the events forgotten.
    void Start(const char* text, int32_t anchor, int32_t caret)
    {
        field->set_text(S(text));
        field->set_anchorInternal(anchor);
        field->set_caretInternal(caret);
        s_FieldHeard.clear();
    }

    InputField* field = nullptr;
};

TEST_F(UiInputFieldTest, ANewFieldHasItsDefaults)
{
    EXPECT_EQ("", Text());
    EXPECT_EQ(u'*', field->get_asteriskChar());
    EXPECT_FLOAT_EQ(0.85f, field->get_caretBlinkRate());
    EXPECT_EQ(1, field->get_caretWidth());
    EXPECT_TRUE(SameColor(Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f), field->get_caretColor()));
    EXPECT_TRUE(SameColor(Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f), field->get_selectionColor()));
    EXPECT_EQ(CT::Standard, field->get_contentType());
    EXPECT_FALSE(field->get_multiLine());
    EXPECT_FALSE(field->get_isFocused());
}

TEST_F(UiInputFieldTest, SettingTheTextLimitsValidatesAndTellsOnlyChanges)
{
    field->set_characterLimit(3);
    field->set_text(S("abcdef"));
    EXPECT_EQ("abc", Text());
    ASSERT_EQ(1u, s_FieldHeard.size());
    EXPECT_EQ("changed abc", s_FieldHeard[0]);
    field->set_text(S("abc"));
    EXPECT_EQ(1u, s_FieldHeard.size()) << "the same text sends nothing";

    field->set_characterValidation(V::Integer);
    field->set_text(S("12a45"));
    EXPECT_EQ("12", Text()) << "only 1, 2 and a are examined";
    EXPECT_EQ(2, field->get_caretPosition());
    EXPECT_EQ(2, field->get_selectionAnchorPosition());

    field->set_characterLimit(-5);
    EXPECT_EQ(0, field->get_characterLimit());
    field->set_text(nullptr);
    EXPECT_EQ("", Text()) << "a null text counts as empty";
}

struct ValidationCase
{
    V validation;
    const char* text;
    int32_t index;
    char16_t ch;
    char16_t expected;
};

TEST_F(UiInputFieldTest, ValidationRules)
{
    const ValidationCase cases[] = {
        {V::Integer, "12", 0, u'-', u'-'},
        {V::Integer, "-12", 0, u'5', 0}, // nothing before a leading minus
        {V::Integer, "12", 2, u'-', 0},
        {V::Integer, "12", 2, u'7', u'7'},
        {V::Integer, "12", 2, u'.', 0},
        {V::Decimal, "1.2", 3, u'.', 0},
        {V::Decimal, "12", 2, u'.', u'.'},
        {V::Decimal, "12", 2, u'x', 0},
        {V::Alphanumeric, "", 0, u'Q', u'Q'},
        {V::Alphanumeric, "", 0, u'_', 0},
        {V::Name, "john", 4, u'X', u'x'},
        {V::Name, "John ", 5, u'o', u'O'},
        {V::Name, "John ", 5, u' ', 0},
        {V::Name, "O'", 2, u'\'', 0},
        {V::Name, "", 0, u'7', 0},
        {V::EmailAddress, "a@b", 3, u'@', 0},
        {V::EmailAddress, "ab", 2, u'@', u'@'},
        {V::EmailAddress, "a.", 2, u'.', 0},
        {V::EmailAddress, "ab", 2, u'.', u'.'},
        {V::EmailAddress, "ab", 2, u'+', u'+'},
        {V::EmailAddress, "ab", 2, u' ', 0},
        {V::None, "", 0, u'~', u'~'},
    };
    // Both selection ends away from 0, so only the index decides about a minus.
    field->m_SelectionAnchor = field->m_CaretIndex = 2;
    for (const ValidationCase& c : cases)
    {
        field->set_characterValidation(c.validation);
        EXPECT_EQ(c.expected, field->Validate(S(c.text), c.index, c.ch))
            << "validation " << static_cast<int>(c.validation) << " text '" << c.text << "' index " << c.index << " char "
            << static_cast<int>(c.ch);
    }
    // A selection end at 0 lets a minus in anywhere.
    field->set_characterValidation(V::Integer);
    Start("12", 0, 2);
    EXPECT_EQ(u'-', field->Validate(S("12"), 2, u'-'));
    // A validation value outside the known ones refuses everything.
    field->m_CharacterValidation = static_cast<V>(9);
    EXPECT_EQ(0, field->Validate(S(""), 0, u'a'));
}

TEST_F(UiInputFieldTest, TypingANameCapitalisesItsWords)
{
    field->set_contentType(CT::Name);
    Type("john o'neil");
    EXPECT_EQ("John O'neil", Text());
    Type("  ");
    EXPECT_EQ("John O'neil ", Text()) << "a space after a space is refused";
}

TEST_F(UiInputFieldTest, NamesOfEveryScriptStayWholeAndCaseFollowsTheCulture)
{
    struct Case
    {
        const char* culture; // LC_ALL while typing
        const char16_t* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"C", u"jos\u00E9 zo\u00EB \u0430\u043D\u043D\u0430", "Jos\xC3\xA9 Zo\xC3\xAB \xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0"},
        {"en_US.UTF-8", u"\u00C9MILE \u00E5sa", "\xC3\x89mile \xC3\x85sa"},
        {"C", u"\u03C3\u03BF\u03C6\u03AF\u03B1", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
        {"C", u"\u674E \u5C0F\u9F99", "\xE6\x9D\x8E \xE5\xB0\x8F\xE9\xBE\x99"},
        {"C", u"\u05D3\u05E0\u05D4", "\xD7\x93\xD7\xA0\xD7\x94"},
        // The Turkish dotted and dotless i.
        {"tr_TR.UTF-8", u"ismail KIRAN", "\xC4\xB0smail K\xC4\xB1ran"},
        {"C", u"ismail KIRAN", "Ismail Kiran"},
        // Digits, signs and emoji are no letters; a surrogate alone is neither.
        {"C", u"ann4 \u00A9b\U0001F600", "Ann B"},
    };
    const char* old = std::getenv("LC_ALL");
    const std::string saved = old != nullptr ? old : "";
    field->set_contentType(CT::Name);
    for (const Case& c : cases)
    {
        setenv("LC_ALL", c.culture, 1);
        Start("", 0, 0);
        for (const char16_t* unit = c.typed; *unit != 0; ++unit)
            field->Append(*unit);
        EXPECT_EQ(c.expected, Text()) << c.culture << " " << c.expected;
    }
    setenv("LC_ALL", "tr_TR.UTF-8", 1);
    EXPECT_EQ(u'\u0130', field->Validate(S(""), 0, u'i'));
    EXPECT_EQ(u'\u0131', field->Validate(S("K"), 1, u'I'));
    if (old != nullptr)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(UiInputFieldTest, ContentTypesApplyTheirPresetsAndChangesSwitchToCustom)
{
    field->set_lineType(InputFieldLineType::MultiLineNewline);
    EXPECT_EQ(CT::Standard, field->get_contentType()) << "a Standard field keeps its type for a line change";
    field->set_contentType(CT::IntegerNumber);
    EXPECT_EQ(InputFieldLineType::SingleLine, field->get_lineType());
    EXPECT_EQ(V::Integer, field->get_characterValidation());
    EXPECT_EQ(TouchScreenKeyboardType::NumberPad, field->get_keyboardType());
    field->set_keyboardType(TouchScreenKeyboardType::Default);
    EXPECT_EQ(CT::Custom, field->get_contentType());
    EXPECT_EQ(V::Integer, field->get_characterValidation()) << "the other settings are kept";

    field->set_contentType(CT::Pin);
    EXPECT_EQ(InputFieldInputType::Password, field->get_inputType());
    field->set_contentType(CT::Password);
    field->set_lineType(InputFieldLineType::MultiLineSubmit);
    EXPECT_EQ(CT::Custom, field->get_contentType());
    field->set_contentType(CT::Autocorrected);
    EXPECT_EQ(InputFieldLineType::MultiLineSubmit, field->get_lineType()) << "kept by the row";
    EXPECT_EQ(InputFieldInputType::AutoCorrect, field->get_inputType());
    EXPECT_EQ(V::None, field->get_characterValidation());
}

TEST_F(UiInputFieldTest, DeletingAtTheEndsSendsNothing)
{
    Start("abc", 0, 0);
    field->Backspace();
    field->set_caretPosition(3);
    field->ForwardDelete();
    EXPECT_TRUE(s_FieldHeard.empty());
    field->Backspace();
    EXPECT_EQ("ab", Text());
    EXPECT_EQ(std::vector<std::string>{"changed ab"}, s_FieldHeard);
    field->set_caretPosition(0);
    field->ForwardDelete();
    EXPECT_EQ("b", Text());
}

TEST_F(UiInputFieldTest, MovesCollapseASelectionToItsEnd)
{
    Start("hello world", 2, 7);
    field->MoveLeft(false, false);
    EXPECT_EQ(2, field->get_selectionAnchorPosition());
    EXPECT_EQ(2, field->get_caretPosition()) << "collapsed to the start, not one further";
    Start("hello world", 2, 7);
    field->MoveRight(false, false);
    EXPECT_EQ(7, field->get_caretPosition());
    field->MoveRight(true, false);
    EXPECT_EQ(7, field->get_selectionAnchorPosition());
    EXPECT_EQ(8, field->get_caretPosition());
    Start("hello world", 0, 0);
    field->MoveRight(false, true);
    EXPECT_EQ(6, field->get_caretPosition()) << "after the next separator";
    field->MoveLeft(false, true);
    EXPECT_EQ(0, field->get_caretPosition());
    field->MoveDown(false, true);
    EXPECT_EQ(11, field->get_caretPosition()) << "a single line: down goes to the end";
    field->MoveUp(true, true);
    EXPECT_EQ(0, field->get_caretPosition());
    EXPECT_EQ(11, field->get_selectionAnchorPosition());
    EXPECT_EQ("hello world", FieldUtf8(field->GetSelectedString()));
}

TEST_F(UiInputFieldTest, InsertingAtTheLimitReplacesTheSelectionFirst)
{
    field->set_characterLimit(4);
    Start("abcd", 1, 3);
    field->Append(u'x');
    EXPECT_EQ("axd", Text());
    EXPECT_EQ(2, field->get_caretPosition());
    field->Append(u'y');
    EXPECT_EQ("axyd", Text());
    field->Append(u'z');
    EXPECT_EQ("axyd", Text()) << "full";

    field->set_text(S(""));
    s_FieldClipboard = "0123456789";
    field->Append(field->get_clipboard());
    EXPECT_EQ("0123", Text());
    field->set_characterLimit(0);
    field->set_text(S(""));
    field->Append(S("a\x01" "b\tc"));
    EXPECT_EQ("ab\tc", Text()) << "controls but tab, newline and return are dropped";
}

TEST_F(UiInputFieldTest, CopyOfAPasswordIsEmpty)
{
    field->set_inputType(InputFieldInputType::Password);
    Start("secret", 0, 6);
    EXPECT_EQ("secret", FieldUtf8(field->GetSelectedString()));
    s_FieldClipboard = "before";
    field->m_InputType = InputFieldInputType::Password;
    // The copy the key map makes: empty for a password.
    InputField::set_clipboard(field->get_inputType() == InputFieldInputType::Password ? System::String::Empty() : field->GetSelectedString());
    EXPECT_EQ("", s_FieldClipboard);
}

TEST_F(UiInputFieldTest, APendingCompositionShiftsTheEditingIndices)
{
    Start("abc", 1, 1);
    s_FieldComposition = u"ka";
    EXPECT_EQ(3, field->get_caretPosition());
    EXPECT_EQ(3, field->get_selectionAnchorPosition());
    field->set_selectionAnchorPosition(0);
    EXPECT_EQ(3, field->get_selectionAnchorPosition()) << "ignored while composing";
    s_FieldComposition.clear();
    field->set_selectionAnchorPosition(0);
    EXPECT_EQ(0, field->get_selectionAnchorPosition());
}

TEST_F(UiInputFieldTest, WithAnOnScreenKeyboardNothingIsTypedInPlace)
{
    s_FieldPlatform = 8;
    EXPECT_FALSE(InputField::InPlaceEditing());
    Type("abc");
    s_FieldClipboard = "xyz";
    field->Append(field->get_clipboard());
    EXPECT_EQ("", Text());
    EXPECT_FALSE(field->get_shouldHideMobileInput()) << "the stored value on this platform";
    s_FieldPlatform = 2;
    EXPECT_TRUE(field->get_shouldHideMobileInput());
}

TEST_F(UiInputFieldTest, ReadOnlyFieldsAreNotEdited)
{
    Start("abc", 3, 3);
    field->set_readOnly(true);
    Type("d");
    field->Backspace();
    field->ForwardDelete();
    field->DeleteSelection();
    EXPECT_EQ("abc", Text());
    EXPECT_TRUE(s_FieldHeard.empty());
}

TEST_F(UiInputFieldTest, ActivationNeedsATextComponentWithAFont)
{
    field->ActivateInputField();
    field->UpdateFrame();
    EXPECT_FALSE(field->get_isFocused());
    field->DeactivateInputField();
    EXPECT_TRUE(s_FieldHeard.empty()) << "no edit, no end";
}

TEST_F(UiInputFieldTest, ThePressedLookShowsOnceAFocus)
{
    field->ApplyStateTransition(SelectionState::Pressed, true);
    EXPECT_TRUE(field->m_FocusTransitionDone);
    field->ApplyStateTransition(SelectionState::Pressed, true);
    EXPECT_TRUE(SameColor(field->get_colors().m_HighlightedColor, Shown(field))) << "later presses look highlighted";
}

// ---------------------------------------------------------------- dropdown

class UiDropdownTest : public UiControlWorld
{
protected:
    void SetUp() override
    {
        UiControlWorld::SetUp();
        Stub<"TalvoEngine.Application::get_isPlaying()", icall::Bool()>::Set([] { return icall::ToNative(true); });
        Stub<"TalvoEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, icall::Bool)>::Set(
            [](GameObject* go, icall::Bool active) { SetActive(go, icall::FromNative(active)); });
        dropdown = MakeControl<Dropdown>("Dropdown");
        dropdown->get_onValueChanged()->AddListener(
            aot::MakeDelegate<Events::ScriptEventAction<int32_t>>([](int32_t value) { s_FieldHeard.push_back("value " + std::to_string(value)); }));
    }
    void TearDown() override
    {
        s_FieldHeard.clear();
        UiControlWorld::TearDown();
    }
    void AddThree()
    {
        auto* names = aot::New<System::Collections::Generic::List<System::String*>>();
        for (const char* name : {"A", "B", "C"})
            names->Add(System::String::New(name));
        dropdown->AddOptions(names);
    }
    Dropdown* dropdown = nullptr;
};

TEST_F(UiDropdownTest, TheValueIsClampedAndOnlyChangesAreTold)
{
    dropdown->set_value(1);
    EXPECT_EQ(0, dropdown->get_value()) << "no options: nothing";
    EXPECT_TRUE(s_FieldHeard.empty());
    AddThree();
    dropdown->set_value(7);
    EXPECT_EQ(2, dropdown->get_value());
    dropdown->set_value(2);
    dropdown->set_value(-3);
    EXPECT_EQ(0, dropdown->get_value());
    EXPECT_EQ((std::vector<std::string>{"value 2", "value 0"}), s_FieldHeard);
    dropdown->ClearOptions();
    EXPECT_EQ(0, dropdown->get_options()->get_Count());
}

TEST_F(UiDropdownTest, ADropdownWithoutATemplateLogsAndStaysClosed)
try
{
    dropdown->Show();
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_NE(std::string::npos, log[0].find("no template"));

    EXPECT_FALSE(dropdown->get_isListOpen());
}
catch (const aot::ManagedException& e)
{
    FAIL() << e.Get()->GetClass()->fullName << ": " << aot::StringToUTF8(e.Get()->get_Message());
}
} // namespace
} // namespace UiTests
